/*
 * Chooses a reader for a recording by the ending of its name alone; no file is opened here. The
 * lookups walk one constant table from its front, so its order decides which reader wins, and its
 * last entry doubles as the answer for a name whose ending no reader knows. A second table names
 * the formats a build has no reader for, and is empty when the format readers are built in.
 */
#include "viewer/import/reader.h"

#include <array>
#include <string>

namespace {

constexpr std::string_view configurationEndings[] = {".cfg"};

// The readers asked in turn. A new format: its reader in a file of its own,
// declared in reader.h, and a line here before the configuration's (one
// over a format library among those the browser build leaves out).
constexpr std::array readers = {
    &csvReader,
#if TORVANE_FORMAT_READERS
    &hdf5Reader,
    &matReader,
    &soundReader,
#endif
    &configurationReader,
};

#if !TORVANE_FORMAT_READERS
constexpr FormatNames leftOut[] = {hdf5Names, matNames, soundNames};
#else
constexpr std::span<const FormatNames> leftOut;
#endif

}  // namespace

const RecordingReader configurationReader{"configuration", configurationEndings, "", nullptr, nullptr, nullptr};

std::span<const RecordingReader* const> recordingReaders() { return readers; }

bool endsInOneOf(std::span<const std::string_view> endings, std::string_view name) {
    for (std::string_view end : endings) {
        // A name shorter than the ending would make size() - end.size() wrap round, so it is
        // passed over first.
        if (name.size() < end.size()) continue;
        const std::string_view tail = name.substr(name.size() - end.size());
        bool same = true;
        for (std::size_t i = 0; i < end.size() && same; ++i) {
            char c = tail[i];
            if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
            same = c == end[i];
        }
        if (same) return true;
    }
    return false;
}

bool readerTakes(const RecordingReader& reader, std::string_view name) { return endsInOneOf(reader.endings, name); }

std::span<const FormatNames> formatsLeftOut() { return leftOut; }

const FormatNames* formatLeftOut(std::string_view name) {
    for (const FormatNames& f : leftOut)
        if (endsInOneOf(f.endings, name)) return &f;
    return nullptr;
}

std::string formatsRead() {
    std::string list;
    for (std::size_t k = 0; k < readers.size(); ++k) {
        if (k > 0) list += k + 1 == readers.size() ? " and " : ", ";
        list += std::string(readers[k]->what) + "s";
    }
    return list;
}

const RecordingReader& readerFor(std::string_view name) {
    for (const RecordingReader* reader : readers)
        if (readerTakes(*reader, name)) return *reader;
    // The configuration's reader must stay last in the table, for this line hands it out by
    // position.
    return *readers.back();
}

const RecordingReader& converterFor(std::string_view name) {
    const RecordingReader& named = readerFor(name);
    // The configuration's reader has no convert; a name that got it goes on to the first reader of
    // the table that has one.
    if (named.convert != nullptr) return named;
    for (const RecordingReader* reader : readers)
        if (reader->convert != nullptr) return *reader;
    return named;
}
