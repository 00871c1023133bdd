// The registry's reader of HDF5 files: the channels of the root group (or
// the one asked for), converted as a whole and again whenever the file changes.
#include "platform/formats/hdf5file.h"
#include "viewer/import/formatimport.h"
#include "viewer/import/reader.h"
#include "viewer/import/report.h"

namespace {

FormatStatus openHdf5(const ConversionRequest& request, std::unique_ptr<FormatFile>& file) {
    return openHdf5File(request.source, request.group, file);
}

int convertHdf5(const ConversionRequest& request, Report& report, Conversion& made) {
    return convertFormatFile(openHdf5, request, report, made);
}

}  // namespace

const RecordingReader hdf5Reader{hdf5Names.what, hdf5Names.endings, "HDF5", convertHdf5, formatStateFits, formatChanged};
