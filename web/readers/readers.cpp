// Writes the page's list of the readers (readers.js): what each reads, the
// endings of the names it takes, whether it converts and whether it
// follows, as the registry has them, so that the page orders the files it is
// given as the viewer will open them, and the formats the build leaves out.
// Run under node at build time.
// Usage: readers OUT.js
#include <cstdio>
#include <fstream>
#include <string>
#include <string_view>

#include "viewer/import/reader.h"

namespace {

// A JavaScript string of plain text.
std::string quoted(std::string_view text) {
    std::string out = "'";
    for (char c : text) {
        if (c == '\'' || c == '\\') out += '\\';
        out += c;
    }
    return out + "'";
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fputs("usage: readers OUT.js\n", stderr);
        return 2;
    }
    std::string js = "// The registry's readers, written by the build (web/readers): the\n"
                     "// configuration's last, taking every name the others leave.\n"
                     "window.torvaneReaders = [\n";
    for (const RecordingReader* reader : recordingReaders()) {
        js += "  { what: " + quoted(reader->what) + ", endings: [";
        for (std::size_t k = 0; k < reader->endings.size(); ++k)
            js += (k ? ", " : "") + quoted(reader->endings[k]);
        js += std::string("], converts: ") + (reader->convert ? "true" : "false") +
              ", follows: " + (reader->append ? "true" : "false") + " },\n";
    }
    js += "];\n"
          "// The formats this build has no reader for: their files are refused by name.\n"
          "window.torvaneLeftOut = [";
    for (const FormatNames& f : formatsLeftOut()) {
        js += "\n  { what: " + quoted(f.what) + ", endings: [";
        for (std::size_t k = 0; k < f.endings.size(); ++k) js += (k ? ", " : "") + quoted(f.endings[k]);
        js += "] },";
    }
    js += "\n];\n";
    std::ofstream out(argv[1], std::ios::binary);
    out << js;
    out.close();
    if (!out) {
        std::fprintf(stderr, "readers: %s cannot be written\n", argv[1]);
        return 1;
    }
    return 0;
}
