// A CSV or TSV recording given to the viewer in place of a configuration:
// imported once into a folder of the user's cache, opened from there while
// the text is unchanged, and followed there while it grows.
#pragma once
#include <cstdint>
#include <iosfwd>
#include <string>
#include <string_view>

#include "viewer/import/csvimport.h"

// csvcache.cpp: for the viewer's start-up and follow mode.

// Whether name ends in ".csv" or ".tsv", in any case.
bool isCsvName(std::string_view name);

// The cache of every text: $XDG_CACHE_HOME/torvane (an absolute one), else
// $HOME/.cache/torvane; empty when neither is set.
std::string csvCacheRoot();
// The folder of one text in root: its name (the characters a DOS path can
// hold) and a hash of its whole path, so that two texts never share one.
std::string csvCacheFolder(const std::string& root, const std::string& absoluteSource);

// The text that rows were read from: it is followed only while the same file
// holds the same bytes up to where the rows read end.
struct CsvTextMark {
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    std::uint64_t hash = 0;  // of the first and the last few KB before state.nextOffset
};

// The text opened, filled by openCsvRecording.
struct CsvRecording {
    bool open = false;
    bool follow = false;     // its last line is left until it has its line end
    bool imported = false;   // false: the files of an earlier import were used
    std::string source;      // absolute host path
    std::string folder;      // its cache folder
    std::string configFile;  // host path of the configuration in it
    std::string configDosName;  // the same as the viewer loads it
    CsvImportState state;
    CsvTextMark text;
    std::uint64_t importId = 0;  // tells the import in the folder from one made later
};
extern CsvRecording csvRecording;

// Exit code of a text that cannot be imported into the cache (the cache
// cannot be made or written, or the files get no DOS name).
constexpr int csvCacheFailed = 5;

// Imports the text at hostSource (of dosName, as given) into its cache
// folder, or takes the files there when they were made from the same file
// as it is now (its size, times and bytes), on the same drives and for the
// same mode (follow: the last line without its line end left out). The
// cache and the text's folder must be the user's own that nobody else may
// write to; one viewer at a time writes a folder (the others wait). What
// the import decides, and where the configuration is, go to report; a
// failure leaves none of the folders it made. Returns 0, importNoHeader,
// importNoNumbers or csvCacheFailed.
int openCsvRecording(const std::string& hostSource, bool follow, std::ostream& report);

enum class CsvFollowResult {
    unchanged,   // nothing new, or rows added to the data files
    reimported,  // the files were made anew: the configuration is to be loaded again
    failed,      // the text cannot be read or the files not written; said once in report
};
// Adds the text's new complete rows to the cached data files, or imports
// the whole text again when it cannot be added to (another file has taken
// its name, its bytes read so far changed, a number is wider than its
// column). Viewers following one text take turns: each adds only the rows
// the folder does not hold yet, and one that finds the text imported anew
// by another gives reimported as well. While another viewer is at the
// folder the look is left for the next one.
CsvFollowResult followCsvRecording(std::ostream& report);
