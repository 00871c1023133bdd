/*
 * Turns a name from a command line into a configuration ready to load, converting the file first
 * when its reader has a convert function, and leaves the outcome in the global openedRecording. A
 * reference goes through the same opening and loading: the run's globals are set aside, the second
 * recording is loaded in their place, taken over as the reference, and the run is put back.
 * Pairing is a separate, later step, since it needs the channels of both. A reference that cannot
 * be loaded or pairs with nothing is dropped with one line in the report, and the run goes on
 * without it.
 */
#include "viewer/import/opening.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <utility>

#include "platform/dos/dos.h"
#include "viewer/import/cache.h"
#include "viewer/import/reader.h"
#include "viewer/recording/config.h"
#include "viewer/recording/reference.h"
#include "viewer/state/state.h"
#include "viewer/import/report.h"

namespace fs = std::filesystem;

// Overwritten by each openRecording, also by one that fails: then givenName is set while
// configFileName and textName stay empty.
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
    // Kept before the path is worked out, as the calls below may change errno.
    const int err = errno;
    std::error_code ec;
    std::string shown = fs::weakly_canonical(fs::absolute(host, ec), ec).string();
    if (ec) shown = host;
    report << shown << ": cannot be read (" << std::strerror(err) << ")\n";
    return true;
}

// A name as a shell word, so that the command suggested can be pasted.
std::string shellWord(const std::string& name) {
    // Left bare only if every character is in this list and the first is not a dash; an empty name
    // has to be quoted to remain a word at all.
    if (!name.empty() && name.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"
                                                "0123456789._/+-:,@%=") == std::string::npos &&
        name.front() != '-')
        return name;
    // A leading dash would be read as an option, so -a.csv becomes './-a.csv'.
    std::string word = name.starts_with("-") ? "./'" : "'";
    // Nothing can be escaped inside single quotes, so a quote closes the word, stands escaped and
    // opens it again: it's.csv becomes 'it'\''s.csv'.
    for (char c : name) word += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return word + "'";
}

// The run's recording set aside while another is loaded into the globals,
// and put back at the end.
class RunSetAside {
public:
    // Each exchange also empties or zeroes the global, so the other recording is loaded into blank
    // state and not on top of the run's channels.
    RunSetAside()
        : opened_(std::exchange(openedRecording, {})), converted_(std::exchange(convertedRecording, {})),
          chartTitle_(std::exchange(chartTitle, {})), horizontalTitle_(std::exchange(horizontalTitle, {})),
          horizontalUnit_(std::exchange(horizontalUnit, {})), samplePeriod_(std::exchange(samplePeriod, 0)),
          channelLineCount_(std::exchange(channelLineCount, 0)), channelCount_(std::exchange(channelCount, 0)),
          maxRecordCount_(std::exchange(maxRecordCount, 0)), channelTable_(std::exchange(channelTable, {})),
          channelLines_(std::exchange(channelLines, {})) {}
    RunSetAside(const RunSetAside&) = delete;
    RunSetAside& operator=(const RunSetAside&) = delete;
    // Overwrites what the other recording left in these globals; whatever is wanted of it must be
    // taken before this object's scope ends.
    ~RunSetAside() {
        openedRecording = std::move(opened_);
        convertedRecording = std::move(converted_);
        chartTitle = std::move(chartTitle_);
        horizontalTitle = std::move(horizontalTitle_);
        horizontalUnit = std::move(horizontalUnit_);
        samplePeriod = samplePeriod_;
        channelLineCount = channelLineCount_;
        channelCount = channelCount_;
        maxRecordCount = maxRecordCount_;
        channelTable = std::move(channelTable_);
        channelLines = std::move(channelLines_);
    }

private:
    OpenedRecording opened_;
    ConvertedRecording converted_;
    std::string chartTitle_;
    std::string horizontalTitle_;
    std::string horizontalUnit_;
    Real samplePeriod_;
    std::uint32_t channelLineCount_;
    std::uint32_t channelCount_;
    std::int32_t maxRecordCount_;
    std::vector<ChannelRecord> channelTable_;
    std::vector<ChannelLine> channelLines_;
};

// Why the reference named did not open or load; empty when it did.
std::string referenceRefusal(const std::string& name, Report& report) {
    // Needed by the call but not passed on: a refused reference does not decide how the program
    // ends, so only the status counts here.
    int code = 0;
    switch (openRecording(name, false, report, code)) {
        case RecordingStatus::notFound: return name + " is not existed";
        case RecordingStatus::notConfiguration: return notConfigurationMessage(name);
        case RecordingStatus::textFailed: return name + " cannot be converted";
        case RecordingStatus::opened: break;
    }
    switch (loadConfiguration(openedRecording.configFileName, ConfigurationSummary::none)) {
        case ConfigurationStatus::noChannel: return name + " has no channel whose data file is there";
        case ConfigurationStatus::periodNotPositive: return name + ": its sampling period must be greater than 0";
        case ConfigurationStatus::loaded: break;
    }
    // Must happen here, while the globals still hold the reference. textName is set only when a
    // conversion was opened, so the last argument tells a converted file from a configuration.
    takeReferenceFromRecording(name, openedRecording.configFileName, !openedRecording.textName.empty());
    return {};
}

}  // namespace

bool openReference(const std::string& name, Report& report, std::string_view program, std::string_view alone) {
    // Any earlier reference goes first, so a failure below never leaves the old one in use.
    forgetReference();
    std::string refusal;
    {
        // The inner block puts the run back before anything else is done; the refusal is a string
        // of its own and outlasts it.
        const RunSetAside run;
        refusal = referenceRefusal(name, report);
    }
    if (refusal.empty()) return true;
    forgetReference();
    // With program P and a missing B.CFG this reads "P: the reference B.CFG is not existed; the
    // run is shown alone".
    report << program << ": the reference " << refusal << "; " << alone << "\n";
    return false;
}

std::uint32_t pairReference(bool byTitle, Report& report, std::string_view program, std::string_view alone) {
    // Silent, as there is nothing to pair: either no reference was opened or its refusal has been
    // reported.
    if (!reference.loaded) return 0;
    const std::uint32_t paired = matchReference(byTitle);
    if (paired == 0) {
        // Written before the reference is forgotten, because the line still needs its name.
        report << program << ": no channel of the reference " << reference.givenName << " pairs with one of the run ("
               << (byTitle ? "by title" : "by number") << "); " << alone << "\n";
        forgetReference();
    }
    return paired;
}

RecordingStatus openRecording(const std::string& name, bool follow, Report& report, int& exitCode) {
    openedRecording = OpenedRecording{};
    // Set back at once, so that a plain configuration or a refusal does not keep pointing at the
    // labels of an earlier conversion.
    recordingLabels = &noRecordingLabels;
    openedRecording.givenName = name;
    exitCode = 0;
    // Taken for a configuration, it would be refused as none.
    if (const FormatNames* format = formatLeftOut(name)) {
        report << name << ": " << format->what << "s are not read here; this build reads " << formatsRead() << "\n";
        exitCode = sourceUnreadable;
        return RecordingStatus::textFailed;
    }
    const RecordingReader& reader = readerFor(name);
    openedRecording.reader = &reader;
    // A reader without a convert function leaves the name to be taken as a configuration, below.
    if (reader.convert != nullptr) {
        if (!fileExists(name)) {
            std::int64_t bytes = 0;
            // Tells a missing file from one that is there but does not open: no size means
            // notFound, otherwise the open is tried to get the reason. Should that open succeed
            // after all, the conversion goes ahead.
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
        // Points into the global convertedRecording, so the labels change with whatever is
        // converted next.
        recordingLabels = &convertedRecording.made.labels;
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

// The name stands as given at the front and quoted in the command: my data.csv ends the line with
// torvane-import 'my data.csv'.
std::string notConfigurationMessage(const std::string& name) {
    return name + " is not a configuration (no TAB between its fields); a CSV or TSV text is imported by "
                  "torvane-import " +
           shellWord(name);
}

bool isRecordingInput(std::string_view name) {
    const OpenedRecording& r = openedRecording;
    // Names not set are empty and skipped, such as textName when a configuration was opened.
    for (const std::string* input : {&r.givenName, &r.configFileName, &r.textName})
        if (!input->empty() && dosSameFile(name, *input)) return true;
    for (const std::string* input : {&reference.givenName, &reference.configFileName})
        if (!input->empty() && dosSameFile(name, *input)) return true;
    for (const auto* lines : {&channelLines, &reference.channelLines})
        for (const ChannelLine& line : *lines)
            if (!line.fileName.empty() && dosSameFile(name, line.fileName)) return true;
    return false;
}
