// The registry's reader of HDF5 files: the channels of the root group (or
// the one asked for), converted as a whole and again whenever the file changes.
#include "platform/formats/hdf5file.h"
#include "viewer/import/formatimport.h"
#include "viewer/import/reader.h"
#include "viewer/import/report.h"

namespace {

constexpr std::string_view hdf5Endings[] = {".h5", ".hdf5"};

FormatStatus openHdf5(const ConversionRequest& request, std::unique_ptr<FormatFile>& file) {
    return openHdf5File(request.source, request.group, file);
}

int convertHdf5(const ConversionRequest& request, Report& report, Conversion& made) {
    return convertFormatFile(openHdf5, request, report, made);
}

}  // namespace

const RecordingReader hdf5Reader{"HDF5 file", hdf5Endings, "HDF5", convertHdf5, formatStateFits, formatChanged};
