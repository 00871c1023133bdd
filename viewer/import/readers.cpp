#include "viewer/import/reader.h"

#include <array>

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

}  // namespace

const RecordingReader configurationReader{"configuration", configurationEndings, "", nullptr, nullptr, nullptr};

std::span<const RecordingReader* const> recordingReaders() { return readers; }

bool readerTakes(const RecordingReader& reader, std::string_view name) {
    for (std::string_view end : reader.endings) {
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

const RecordingReader& readerFor(std::string_view name) {
    for (const RecordingReader* reader : readers)
        if (readerTakes(*reader, name)) return *reader;
    return *readers.back();
}

const RecordingReader& converterFor(std::string_view name) {
    const RecordingReader& named = readerFor(name);
    if (named.convert != nullptr) return named;
    for (const RecordingReader* reader : readers)
        if (reader->convert != nullptr) return *reader;
    return named;
}
