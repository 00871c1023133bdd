// A recording named on a command line: a configuration of its own, or a
// file of another format (a CSV or TSV text) opened through its reader's
// conversion in the user's cache. The viewer and torvane-export open every
// name through openRecording, so that both take the same files for the same
// name.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

class Report;

// opening.cpp: for the viewer's start-up and torvane-export.

struct RecordingReader;

// What openRecording opened.
struct OpenedRecording {
    const RecordingReader* reader = nullptr;  // the registry's for the name
    std::string givenName;       // as named
    std::string configFileName;  // the configuration to load (the import's for a text)
    std::string textName;        // the converted file as named; empty for a configuration
};
extern OpenedRecording openedRecording;

enum class RecordingStatus {
    opened,            // load openedRecording.configFileName
    notFound,          // no regular file of that name that opens: the caller says so
    notConfiguration,  // a file that is no configuration: notConfigurationMessage says so
    textFailed,        // a file that cannot be read or converted: said in report
};

// Opens name with the registry's reader for it: one that converts takes it
// into (or from) the cache by openConverted, whose findings go to report;
// any other name must be a configuration (isConfigurationFile), which is not
// read further here. exitCode receives the code a refusal ends with: 2 for
// notFound, 3 for notConfiguration (as when no channel data file is
// usable), the conversion's code for textFailed.
RecordingStatus openRecording(const std::string& name, bool follow, Report& report, int& exitCode);

// The one line that refuses a file that is no configuration, without the
// program's own prefix: it names the file and the command that imports it.
std::string notConfigurationMessage(const std::string& name);

// The recording name loaded as the reference (recording/reference.h), by
// the same opening and loading as the run's, with the run's recording and
// its opening as they were. It is opened before the run's own when that is
// followed from the cache (a conversion lets go of the cache folder held).
// False: not loaded, said in report after program's name, ending in what
// is done alone.
bool openReference(const std::string& name, Report& report, std::string_view program,
                   std::string_view alone = "the run is shown alone");
// After the run's loading: pairs its channels with the reference's
// (matchReference); a reference that pairs none is said once in report and
// forgotten. Gives how many were paired.
std::uint32_t pairReference(bool byTitle, Report& report, std::string_view program,
                            std::string_view alone = "the run is shown alone");

// Whether name leads to a file the opened recording reads: the name given,
// its configuration, the text, or the data file of any of its channel lines
// (also a line dropped at loading); the same of the reference. Only an
// existing file can be one.
bool isRecordingInput(std::string_view name);
