// The readers of recordings: which files each takes, and how one becomes a
// configuration the viewer loads. The recording's own configuration is read
// as it is; a reader of another format converts the file into a
// configuration and data files (through the user's cache for the viewer),
// and may add the rows that come later (follow mode). Start-up, follow mode,
// torvane-import, torvane-export and the browser page ask the registry.
#pragma once
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "viewer/import/conversion.h"

class Report;

// readers.cpp: the registry and the configuration's own reader; each other
// reader in a file of its own (csvreader.cpp).

struct RecordingReader {
    std::string_view what;                      // what it reads, for messages: "CSV or TSV text"
    std::span<const std::string_view> endings;  // of the names it takes, in lower case (any case matches)
    std::string_view stampTag;                  // names it in the stamp of its cache folders
    // Writes the files; gives conversionDone or an exit code, and says why
    // in report. Null: the file is a configuration itself.
    int (*convert)(const ConversionRequest& request, Report& report, Conversion& made) = nullptr;
    // Whether the reader's lines in a stamp hold together with the files.
    bool (*stateFits)(const Conversion& made) = nullptr;
    // Adds what the source gained since made.read to the data files. Null:
    // its recordings are not followed.
    AppendResult (*append)(Conversion& made, Report& report, std::int64_t& added) = nullptr;
};

// The formats read over a format library: what each reads and the endings
// of the names it takes, known to every build (the browser's has none of
// their readers and refuses their files by name).
struct FormatNames {
    std::string_view what;
    std::span<const std::string_view> endings;
};
inline constexpr std::string_view hdf5Endings[] = {".h5", ".hdf5"};
inline constexpr std::string_view matEndings[] = {".mat"};
inline constexpr std::string_view soundEndings[] = {".wav", ".flac"};
inline constexpr FormatNames hdf5Names{"HDF5 file", hdf5Endings};
inline constexpr FormatNames matNames{"MATLAB file", matEndings};
inline constexpr FormatNames soundNames{"WAV or FLAC sound", soundEndings};

// Every reader, in the order they are asked; the last, the configuration's,
// takes every name the others leave.
extern const RecordingReader csvReader;            // csvreader.cpp
// The readers over a format library; the browser build has none of them.
extern const RecordingReader hdf5Reader;           // hdf5reader.cpp
extern const RecordingReader matReader;            // matreader.cpp
extern const RecordingReader soundReader;          // soundreader.cpp
extern const RecordingReader configurationReader;  // readers.cpp
std::span<const RecordingReader* const> recordingReaders();

// Whether name ends in one of the endings, in any case.
bool endsInOneOf(std::span<const std::string_view> endings, std::string_view name);
// Whether name ends in one of the reader's endings, in any case.
bool readerTakes(const RecordingReader& reader, std::string_view name);
// The formats this build has no reader for; the one of a name (null:
// none); and what the build reads instead: "CSV or TSV texts and
// configurations".
std::span<const FormatNames> formatsLeftOut();
const FormatNames* formatLeftOut(std::string_view name);
std::string formatsRead();
// The reader of a name: the first that takes it, else the configuration's.
const RecordingReader& readerFor(std::string_view name);
// The reader that converts a file named so (torvane-import): the first that
// takes it, else the first that converts (a delimited text under another
// name).
const RecordingReader& converterFor(std::string_view name);
