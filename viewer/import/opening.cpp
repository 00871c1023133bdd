#include "viewer/import/opening.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>

#include "platform/dos/dos.h"
#include "viewer/import/cache.h"
#include "viewer/import/reader.h"
#include "viewer/recording/config.h"
#include "viewer/state/state.h"
#include "viewer/import/report.h"

namespace fs = std::filesystem;

OpenedRecording openedRecording;

namespace {

const ViewerParts openedParts(openedRecording);

}  // namespace

namespace {

constexpr int exitNotFound = 2;
constexpr int exitNotConfiguration = 3;

// A source that is there but may not be read says why, in the words the
// import uses, before any cache folder is made for it. False: it reads.
bool textUnreadable(const std::string& name, Report& report) {
    const std::string host = hostPath(name);
    errno = 0;
    if (std::FILE* f = std::fopen(host.c_str(), "rb")) {
        std::fclose(f);
        return false;
    }
    const int err = errno;
    std::error_code ec;
    std::string shown = fs::weakly_canonical(fs::absolute(host, ec), ec).string();
    if (ec) shown = host;
    report << shown << ": cannot be read (" << std::strerror(err) << ")\n";
    return true;
}

// A name as a shell word, so that the command suggested can be pasted.
std::string shellWord(const std::string& name) {
    if (!name.empty() && name.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"
                                                "0123456789._/+-:,@%=") == std::string::npos &&
        name.front() != '-')
        return name;
    std::string word = name.starts_with("-") ? "./'" : "'";
    for (char c : name) word += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return word + "'";
}

}  // namespace

RecordingStatus openRecording(const std::string& name, bool follow, Report& report, int& exitCode) {
    openedRecording = OpenedRecording{};
    recordingLabels = RecordingLabels{};
    openedRecording.givenName = name;
    exitCode = 0;
    const RecordingReader& reader = readerFor(name);
    openedRecording.reader = &reader;
    if (reader.convert != nullptr) {
        if (!fileExists(name)) {
            std::int64_t bytes = 0;
            if (dosFileSize(name, bytes) != 0) {
                exitCode = exitNotFound;
                return RecordingStatus::notFound;
            }
            if (textUnreadable(name, report)) {
                exitCode = sourceUnreadable;
                return RecordingStatus::textFailed;
            }
        }
        // Its conversion in the cache is the configuration.
        if (const int code = openConverted(reader, hostPath(name), follow, report); code != 0) {
            exitCode = code;
            return RecordingStatus::textFailed;
        }
        openedRecording.textName = name;
        openedRecording.configFileName = convertedRecording.configDosName;
        recordingLabels = convertedRecording.made.labels;
        return RecordingStatus::opened;
    }
    if (!fileExists(name)) {
        exitCode = exitNotFound;
        return RecordingStatus::notFound;
    }
    // Read as a configuration, a delimited text gives a channel line for every
    // row, each naming a data file that is not there.
    if (!isConfigurationFile(name)) {
        exitCode = exitNotConfiguration;
        return RecordingStatus::notConfiguration;
    }
    openedRecording.configFileName = name;
    return RecordingStatus::opened;
}

std::string notConfigurationMessage(const std::string& name) {
    return name + " is not a configuration (no TAB between its fields); a CSV or TSV text is imported by "
                  "torvane-import " +
           shellWord(name);
}

bool isRecordingInput(std::string_view name) {
    const OpenedRecording& r = openedRecording;
    for (const std::string* input : {&r.givenName, &r.configFileName, &r.textName})
        if (!input->empty() && dosSameFile(name, *input)) return true;
    for (const ChannelLine& line : channelLines)
        if (!line.fileName.empty() && dosSameFile(name, line.fileName)) return true;
    return false;
}
