// What a reader that converts a recording of another format is asked for,
// and what it gives back: a configuration and data files the viewer opens as
// they are, and what it needs to add the rows that come later.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "viewer/state/real.h"
#include "viewer/state/state.h"

// For the readers (csvreader.cpp), the cache and torvane-import.

struct ConversionRequest {
    std::string source;   // host path
    std::string folder;   // where the files go; empty: the working folder
    std::string name;     // NAME of NAME.CFG; empty: the source's name without its extension
    bool follow = false;  // the source may still grow: what is not complete is left for later
    bool force = false;   // files of the same names are replaced
    // torvane-import's choices, for a reader that has them.
    bool hasPeriod = false;
    Real period = 1;
    std::string periodText;  // as given, for the report
    std::string timeColumn;  // a column's name or number
    bool decimalComma = false;  // numbers have a decimal comma, whatever the delimiter
    std::string group;       // the HDF5 group of the channels; empty: the root
};

struct Conversion {
    std::string source;                   // host path, as requested
    std::string configFile;               // host path
    std::string configPath;               // the same as the report names it (in the folder as given)
    std::vector<std::string> dataFiles;   // host paths
    std::vector<std::uint64_t> dataSizes; // the bytes each holds as written
    std::uint64_t read = 0;               // the bytes of the source they hold: all unless followed
    std::string state;                    // the reader's own lines, for adding rows later
    RecordingLabels labels;               // what the configuration cannot hold
};

// Exit codes of a conversion, the viewer's where they fit; a reader may give
// others of its own.
constexpr int conversionDone = 0;
constexpr int conversionFailed = 1;      // a bad option, or the files cannot be written
constexpr int sourceUnreadable = 2;      // the source is not there or cannot be read

enum class AppendResult {
    done,      // every complete new row is written (added tells how many)
    reimport,  // the source changed otherwise: it is to be converted anew
    failed,    // the source could not be read or a data file not written
};
