// Build-time converter of the graphics layer's fonts into C++ data:
//   fontgen OUT.cpp BITMAP.psf.gz TRIPLEX.jhf SMALL.jhf SANSSERIF.jhf GOTHIC.jhf
// The bitmap font is a PSF1 8 x 8 console font (gzip), its glyphs looked up
// by Unicode for the ASCII codes 32..126. The stroked fonts are Hershey
// fonts in the .jhf form, 96 glyphs for codes 32..127.
#include <zlib.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace {

// Writes the message to stderr and yields exit code 1, so main can return its result directly.
int fail(const std::string& what) {
    std::fprintf(stderr, "fontgen: %s\n", what.c_str());
    return 1;
}

// Appends the unpacked bytes to the vector. zlib passes a file that is not compressed through
// unchanged, so a plain PSF is read as well.
bool readGzip(const std::string& path, std::vector<std::uint8_t>& bytes) {
    // The smart pointer closes the file on every way out of the loop below.
    std::unique_ptr<gzFile_s, int (*)(gzFile)> f(gzopen(path.c_str(), "rb"), gzclose);
    if (!f) return false;
    std::array<std::uint8_t, 4096> chunk{};
    for (;;) {
        const int n = gzread(f.get(), chunk.data(), chunk.size());
        if (n < 0) return false;
        if (n == 0) return true;
        bytes.insert(bytes.end(), chunk.begin(), chunk.begin() + n);
    }
}

// The 8 rows of the glyphs for codes 0..127 (blank where the font has none).
bool bitmapGlyphs(const std::vector<std::uint8_t>& psf, std::array<std::array<std::uint8_t, 8>, 128>& out,
                  std::string& error) {
    // The length is tested first, so the four header bytes read here and below exist.
    if (psf.size() < 4 || psf[0] != 0x36 || psf[1] != 0x04) {
        error = "not a PSF1 font";
        return false;
    }
    const int mode = psf[2];
    const int height = psf[3];
    const std::size_t glyphs = (mode & 1) ? 512 : 256;
    if (height != 8) {
        error = "the bitmap font is not 8 dots high";
        return false;
    }
    // Four header bytes and 8 bytes a glyph come before the Unicode table: 256 glyphs end at byte
    // 2052, 512 at 4100.
    const std::size_t tableStart = 4 + glyphs * 8;
    if (psf.size() < tableStart) {
        error = "PSF font cut short";
        return false;
    }
    std::map<unsigned, std::size_t> byUnicode;
    // Either of these bits announces a table that lists, glyph after glyph, the characters each
    // one serves.
    if (mode & 6) {
        std::size_t g = 0;
        bool inSequence = false;
        // Entries are 16 bits, low byte first. Testing p + 1 keeps an odd last byte from being
        // read as half an entry.
        for (std::size_t p = tableStart; p + 1 < psf.size() && g < glyphs; p += 2) {
            const unsigned u = psf[p] | psf[p + 1] << 8;
            if (u == 0xFFFF) {
                ++g;
                inSequence = false;
            } else if (u == 0xFFFE) {
                // What follows up to 0xFFFF are sequences of several characters; none of them
                // stands for the glyph alone, so they are skipped.
                inSequence = true;
            } else if (!inSequence && !byUnicode.count(u)) {
                // The first glyph that claims a character keeps it.
                byUnicode[u] = g;
            }
        }
    } else {
        // Without a table the glyph's position is its character code.
        for (unsigned u = 0; u < 256; ++u) byUnicode[u] = u;
    }
    // Codes 0..31 and 127 are not filled below and stay blank.
    for (auto& rows : out) rows.fill(0);
    for (unsigned code = 32; code < 127; ++code) {
        const auto it = byUnicode.find(code);
        if (it == byUnicode.end()) {
            error = "the bitmap font has no glyph for code " + std::to_string(code);
            return false;
        }
        // Glyph numbers are below the glyph count, so the read ends before tableStart; glyph 65
        // starts at byte 4 + 520 = 524.
        for (int r = 0; r < 8; ++r) out[code][r] = psf[4 + it->second * 8 + r];
    }
    return true;
}

// Coordinates are offsets from the letter R, which stands for 0; left and right are the glyph's
// edges on the x axis.
struct Glyph {
    int left = 0, right = 0;
    std::vector<std::pair<int, int>> points;  // x == penUp: a new stroke
};
// No ASCII character gives this offset (the lowest is 0 - 82), and it still fits the int8_t array
// that is written out.
constexpr int penUp = -128;

// A .jhf glyph: 5 columns of number, 3 of vertex count, then the pairs
// (the first one the left and right edges), which may run over lines.
bool readHershey(const std::string& path, std::vector<Glyph>& glyphs, std::string& error) {
    std::ifstream in(path);
    if (!in) {
        error = "cannot read " + path;
        return false;
    }
    std::string line;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.size() < 8) continue;
        const int count = std::stoi(line.substr(5, 3));
        std::string pairs = line.substr(8);
        // The count includes the pair of edges, so a count of 3 needs 6 characters.
        while (pairs.size() < static_cast<std::size_t>(2 * count) && std::getline(in, line)) {
            if (!line.empty() && line.back() == '\r') line.pop_back();
            pairs += line;
        }
        // A count below 1 is refused because the edge pair is read next. A negative one becomes a
        // huge size above, which reads the file to its end and fails here.
        if (pairs.size() < static_cast<std::size_t>(2 * count) || count < 1) {
            error = path + ": a glyph is cut short";
            return false;
        }
        Glyph g;
        // J gives -8 and Z gives 8.
        g.left = pairs[0] - 'R';
        g.right = pairs[1] - 'R';
        for (int i = 1; i < count; ++i) {
            const char cx = pairs[2 * i], cy = pairs[2 * i + 1];
            // A space followed by R is the mark for lifting the pen, not a point.
            if (cx == ' ' && cy == 'R')
                g.points.push_back({penUp, penUp});
            else
                g.points.push_back({cx - 'R', cy - 'R'});
        }
        glyphs.push_back(std::move(g));
    }
    // A glyph's place in the file gives its code, 32 for the first; glyphs beyond 96 are dropped.
    if (glyphs.size() < 96) {
        error = path + ": fewer than 96 glyphs";
        return false;
    }
    glyphs.resize(96);
    return true;
}

// Top and bottom of the capital H: the font's cap line and baseline.
std::pair<int, int> capitalBounds(const Glyph& h) {
    int top = 1000, bottom = -1000;
    for (auto [x, y] : h.points) {
        // The pen mark would otherwise count as a y of -128 and become the top; y grows downwards,
        // so the top is the smallest value.
        if (x == penUp) continue;
        top = std::min(top, y);
        bottom = std::max(bottom, y);
    }
    return {top, bottom};
}

}  // namespace

// All output is gathered in memory and the file is opened last, so a bad font leaves an earlier
// OUT.cpp untouched.
int main(int argc, char** argv) {
    if (argc != 7) return fail("usage: fontgen OUT.cpp BITMAP.psf.gz TRIPLEX SMALL SANSSERIF GOTHIC");
    std::string error;
    std::vector<std::uint8_t> psf;
    if (!readGzip(argv[2], psf)) return fail(std::string("cannot read ") + argv[2]);
    std::array<std::array<std::uint8_t, 8>, 128> bitmap{};
    if (!bitmapGlyphs(psf, bitmap, error)) return fail(std::string(argv[2]) + ": " + error);

    std::ostringstream out;
    out << "// Generated at build time by fontgen from " << argv[2] << " and the Hershey fonts.\n"
        << "#include \"platform/graphics/graphics_internal.h\"\n\nnamespace gfx {\n\n"
        << "const std::uint8_t bitmapFont[128][8] = {\n";
    for (const auto& rows : bitmap) {
        out << "    {";
        // Without the cast the byte would be printed as a character.
        for (int r = 0; r < 8; ++r) out << (r ? ", " : "") << static_cast<int>(rows[r]);
        out << "},\n";
    }
    out << "};\n\n";

    // The table names the arrays of all four fonts, so it is collected apart and written after
    // them.
    std::ostringstream table;
    table << "const StrokeFont strokeFonts[4] = {\n";
    for (int f = 0; f < 4; ++f) {
        std::vector<Glyph> glyphs;
        if (!readHershey(argv[3 + f], glyphs, error)) return fail(error);
        const auto [capTop, baseline] = capitalBounds(glyphs['H' - 32]);
        std::vector<int> data;
        std::vector<std::size_t> index;
        for (const auto& g : glyphs) {
            // Each glyph is stored as left, right, then its points; one with 3 points takes 8
            // values.
            index.push_back(data.size());
            data.push_back(g.left);
            data.push_back(g.right);
            for (auto [x, y] : g.points) {
                data.push_back(x);
                data.push_back(y);
            }
        }
        // A closing entry lets the end of glyph k be read as index k + 1, for the last glyph too.
        index.push_back(data.size());
        // Offsets are written as uint16_t, so the closing one must fit.
        if (data.size() > 65535) return fail(std::string(argv[3 + f]) + ": too many strokes");
        out << "static const std::int8_t strokes" << f << "[] = {";
        for (std::size_t i = 0; i < data.size(); ++i) out << (i % 24 ? " " : "\n    ") << data[i] << ",";
        out << "\n};\n\nstatic const std::uint16_t index" << f << "[] = {";
        for (std::size_t i = 0; i < index.size(); ++i) out << (i % 16 ? " " : "\n    ") << index[i] << ",";
        out << "\n};\n\n";
        table << "    {" << capTop << ", " << baseline << ", strokes" << f << ", index" << f << "},\n";
    }
    table << "};\n\n}  // namespace gfx\n";
    out << table.str();

    std::ofstream file(argv[1], std::ios::binary | std::ios::trunc);
    file << out.str();
    // Closing before the test makes an error in the last flush show up as well.
    file.close();
    if (!file) return fail(std::string("cannot write ") + argv[1]);
    return 0;
}
