// The registry's reader of sound files (WAV, FLAC): a channel per audio
// channel, converted as a whole and again whenever the file changes.
#include "platform/formats/soundfile.h"
#include "viewer/import/formatimport.h"
#include "viewer/import/reader.h"
#include "viewer/import/report.h"

namespace {

FormatStatus openSound(const ConversionRequest& request, std::unique_ptr<FormatFile>& file) {
    return openSoundFile(request.source, file);
}

int convertSound(const ConversionRequest& request, Report& report, Conversion& made) {
    return convertFormatFile(openSound, request, report, made);
}

}  // namespace

const RecordingReader soundReader{soundNames.what, soundNames.endings, "SOUND", convertSound, formatStateFits,
                                  formatChanged};
