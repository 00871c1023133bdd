// A recording of another format given to the viewer in place of a
// configuration: converted once by its reader into a folder of the user's
// cache, opened from there while the source is unchanged, and followed there
// while it grows (by a reader that can add to its files).
#pragma once
#include <cstdint>
#include <string>

#include "viewer/import/conversion.h"

class Report;

struct RecordingReader;

// cache.cpp: for the opening of a recording and follow mode.

// The cache of every source: $XDG_CACHE_HOME/torvane (an absolute one),
// else $HOME/.cache/torvane; empty when neither is set.
std::string cacheRoot();
// The folder of one source in root: its name (the characters a DOS path can
// hold) and a hash of its whole path, so that two sources never share one.
std::string cacheFolderOf(const std::string& root, const std::string& absoluteSource);

// The source that the files were made from: it is followed only while the
// same file holds the same bytes up to where the conversion read.
struct SourceMark {
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    std::uint64_t hash = 0;  // of the first and the last few KB before made.read
};

// The recording opened, filled by openConverted.
struct ConvertedRecording {
    const RecordingReader* reader = nullptr;
    bool open = false;
    bool follow = false;     // followed: what is not complete is left for later
    bool imported = false;   // false: the files of an earlier conversion were used
    std::string source;      // absolute host path
    std::string folder;      // its cache folder
    std::string configDosName;  // the configuration, as the viewer loads it
    Conversion made;
    SourceMark mark;
    std::uint64_t importId = 0;  // tells the conversion in the folder from one made later
};
extern ConvertedRecording convertedRecording;

// Exit code of a source that cannot be converted into the cache (the cache
// cannot be made or written, or the files get no DOS name).
constexpr int cacheFailed = 5;

// Converts the source at hostSource (as given) with reader into its cache
// folder, or takes the files there when they were made by the same reader
// from the same file as it is now (its size, times and bytes), on the same
// drives and for the same mode (follow: what is not complete left out). A
// reader that cannot add to its files is not followed. The cache and the
// source's folder must be the user's own that nobody else may write to; one
// viewer at a time writes a folder (the others wait). What the reader
// decides, and where the configuration is, go to report; a failure leaves
// none of the folders it made. Returns 0, the reader's exit code or
// cacheFailed.
int openConverted(const RecordingReader& reader, const std::string& hostSource, bool follow, Report& report);

enum class CacheFollowResult {
    unchanged,   // nothing new, or rows added to the data files
    reimported,  // the files were made anew: the configuration is to be loaded again
    failed,      // the source cannot be read or the files not written; said once in report
};
// Adds what the source gained to the cached data files, or converts the
// whole source again when it cannot be added to (another file has taken its
// name, its bytes read so far changed, the reader says so). Viewers
// following one source take turns: each adds only what the folder does not
// hold yet, and one that finds the source converted anew by another gives
// reimported as well. While another viewer is at the folder the look is
// left for the next one.
CacheFollowResult followConverted(Report& report);
