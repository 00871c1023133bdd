// The registry's reader of MATLAB files (versions 4 to 7.3): their numeric
// variables, converted as a whole and again whenever the file changes.
#include "platform/formats/matfile.h"
#include "viewer/import/formatimport.h"
#include "viewer/import/reader.h"
#include "viewer/import/report.h"

namespace {

FormatStatus openMat(const ConversionRequest& request, std::unique_ptr<FormatFile>& file) {
    return openMatFile(request.source, file);
}

int convertMat(const ConversionRequest& request, Report& report, Conversion& made) {
    return convertFormatFile(openMat, request, report, made);
}

}  // namespace

const RecordingReader matReader{matNames.what, matNames.endings, "MAT", convertMat, formatStateFits, formatChanged};
