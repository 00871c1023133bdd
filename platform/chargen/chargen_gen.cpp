// Build-time generator of the character generator's data: reads unifont's
// Japanese glyph file (indexed by Unicode), maps every JIS code to Unicode
// through glibc's iconv and writes two C++ sources: the 8 x 16 single-byte
// font with the 16 x 16 JIS font, and the JIS -> Unicode table (which the
// run-time library takes without the fonts).
// Usage: chargen_gen UNIFONT_JP_HEX GLYPHS_CPP UNICODE_CPP
#include <iconv.h>

#include <array>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <map>
#include <string>
#include <vector>

namespace {

struct Glyph {
    int width = 0;                   // 8 or 16
    std::array<std::uint8_t, 32> rows{};  // 16 rows of 1 or 2 bytes
};

bool readHexFile(const std::string& path, std::map<std::uint32_t, Glyph>& glyphs) {
    std::ifstream in(path);
    if (!in) return false;
    std::string line;
    while (std::getline(in, line)) {
        auto colon = line.find(':');
        if (colon == std::string::npos) continue;
        std::uint32_t cp = std::stoul(line.substr(0, colon), nullptr, 16);
        std::string hex = line.substr(colon + 1);
        while (!hex.empty() && (hex.back() == '\r' || hex.back() == ' ')) hex.pop_back();
        Glyph g;
        if (hex.size() == 32) g.width = 8;
        else if (hex.size() == 64) g.width = 16;
        else continue;
        for (std::size_t i = 0; i < hex.size() / 2; ++i)
            g.rows[i] = static_cast<std::uint8_t>(std::stoul(hex.substr(2 * i, 2), nullptr, 16));
        glyphs[cp] = g;
    }
    return true;
}

// JIS row/cell to Shift-JIS bytes.
void jisToSjis(int j1, int j2, unsigned char out[2]) {
    int s1 = ((j1 - 0x21) >> 1) + 0x81;
    if (s1 > 0x9F) s1 += 0x40;
    int s2;
    if (j1 & 1) s2 = j2 + 0x1F + (j2 >= 0x60 ? 1 : 0);
    else s2 = j2 + 0x7E;
    out[0] = static_cast<unsigned char>(s1);
    out[1] = static_cast<unsigned char>(s2);
}

std::uint32_t convert(iconv_t cd, const unsigned char sjis[2]) {
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
    char in[2] = {static_cast<char>(sjis[0]), static_cast<char>(sjis[1])};
    char out[16];
    char* ip = in;
    char* op = out;
    std::size_t il = 2, ol = sizeof out;
    if (iconv(cd, &ip, &il, &op, &ol) == static_cast<std::size_t>(-1) || il != 0) return 0;
    if (sizeof out - ol != 4) return 0;  // one character exactly
    auto* u = reinterpret_cast<unsigned char*>(out);
    std::uint32_t cp = u[0] | (u[1] << 8) | (u[2] << 16) | (static_cast<std::uint32_t>(u[3]) << 24);
    return cp > 0xFFFF ? 0 : cp;
}

// A 16-dot wide cell from a glyph: a wide glyph as it is; a narrow one
// centred, except box drawing, which is stretched so that its lines join.
std::array<std::uint8_t, 32> wideRows(std::uint32_t cp, const Glyph& g) {
    std::array<std::uint8_t, 32> r{};
    if (g.width == 16) return g.rows;
    bool stretch = cp >= 0x2500 && cp <= 0x257F;
    for (int y = 0; y < 16; ++y) {
        unsigned b = g.rows[y];
        unsigned w = 0;
        if (stretch) {
            for (int x = 0; x < 8; ++x)
                if (b & (0x80u >> x)) w |= 0xC000u >> (2 * x);
        } else {
            w = b << 4;
        }
        r[2 * y] = static_cast<std::uint8_t>(w >> 8);
        r[2 * y + 1] = static_cast<std::uint8_t>(w & 0xFF);
    }
    return r;
}

void writeBytes(std::FILE* f, const std::uint8_t* p, std::size_t n) {
    for (std::size_t i = 0; i < n; ++i) std::fprintf(f, "%s0x%02X", i ? "," : "", p[i]);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 4) {
        std::cerr << "usage: chargen_gen UNIFONT_JP_HEX GLYPHS_CPP UNICODE_CPP\n";
        return 2;
    }
    std::map<std::uint32_t, Glyph> glyphs;
    if (!readHexFile(argv[1], glyphs) || glyphs.empty()) {
        std::cerr << "chargen_gen: cannot read glyphs from " << argv[1] << "\n";
        return 1;
    }
    iconv_t cd = reinterpret_cast<iconv_t>(-1);
    for (const char* enc : {"CP932", "SHIFT_JIS", "SJIS"}) {
        cd = iconv_open("UTF-32LE", enc);
        if (cd != reinterpret_cast<iconv_t>(-1)) break;
    }
    if (cd == reinterpret_cast<iconv_t>(-1)) {
        std::cerr << "chargen_gen: iconv has no Shift-JIS conversion\n";
        return 1;
    }

    std::vector<std::array<std::uint8_t, 16>> narrow(256);
    auto narrowFrom = [&](int code, std::uint32_t cp) {
        auto it = glyphs.find(cp);
        if (it == glyphs.end() || it->second.width != 8) return;
        for (int y = 0; y < 16; ++y) narrow[code][y] = it->second.rows[y];
    };
    for (int c = 0x20; c <= 0x7E; ++c) narrowFrom(c, static_cast<std::uint32_t>(c));
    for (int c = 0xA1; c <= 0xDF; ++c) narrowFrom(c, 0xFF61u + static_cast<std::uint32_t>(c - 0xA1));

    constexpr int side = 94;
    std::vector<std::array<std::uint8_t, 32>> wide(side * side);
    std::vector<std::uint16_t> unicode(side * side);
    int mapped = 0;
    for (int j1 = 0x21; j1 <= 0x7E; ++j1) {
        // Rows 29h..2Bh are the half-width rows of the machine: left blank.
        if (j1 >= 0x29 && j1 <= 0x2B) continue;
        for (int j2 = 0x21; j2 <= 0x7E; ++j2) {
            unsigned char s[2];
            jisToSjis(j1, j2, s);
            std::uint32_t cp = convert(cd, s);
            if (cp == 0) continue;
            int i = (j1 - 0x21) * side + (j2 - 0x21);
            unicode[i] = static_cast<std::uint16_t>(cp);
            auto it = glyphs.find(cp);
            if (it != glyphs.end()) wide[i] = wideRows(cp, it->second);
            ++mapped;
        }
    }
    iconv_close(cd);
    if (mapped < 6000) {
        std::cerr << "chargen_gen: only " << mapped << " JIS codes mapped\n";
        return 1;
    }

    auto write = [&](const char* path, const auto& body) {
        std::string tmp = std::string(path) + ".tmp";
        std::FILE* f = std::fopen(tmp.c_str(), "w");
        if (!f) {
            std::cerr << "chargen_gen: cannot write " << tmp << "\n";
            return false;
        }
        std::fprintf(f, "// Generated by chargen_gen from %s. Do not edit.\n", argv[1]);
        std::fprintf(f, "#include \"platform/chargen/chargen.h\"\n\n");
        body(f);
        bool ok = std::fclose(f) == 0;
        if (!ok || std::rename(tmp.c_str(), path) != 0) {
            std::cerr << "chargen_gen: cannot write " << path << "\n";
            return false;
        }
        return true;
    };
    bool ok = write(argv[2], [&](std::FILE* f) {
        std::fprintf(f, "const std::uint8_t chargenNarrow[256][16] = {\n");
        for (auto& g : narrow) {
            std::fprintf(f, "{");
            writeBytes(f, g.data(), g.size());
            std::fprintf(f, "},\n");
        }
        std::fprintf(f, "};\n\nconst std::uint8_t chargenWide[%d][32] = {\n", side * side);
        for (auto& g : wide) {
            std::fprintf(f, "{");
            writeBytes(f, g.data(), g.size());
            std::fprintf(f, "},\n");
        }
        std::fprintf(f, "};\n");
    });
    ok = ok && write(argv[3], [&](std::FILE* f) {
        std::fprintf(f, "const std::uint16_t chargenWideUnicode[%d] = {\n", side * side);
        for (int i = 0; i < side * side; ++i)
            std::fprintf(f, "0x%04X,%s", unicode[i], (i % 16 == 15) ? "\n" : "");
        std::fprintf(f, "};\n");
    });
    if (!ok) return 1;
    return 0;
}
