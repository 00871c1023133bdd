// Prints what the floating-point conversions of <charconv> make of a table of
// values and texts, and of many doubles from spread bit patterns: the browser
// build (emscripten's library with the project's additions) must print what
// the native one does.
#include <charconv>
#include <cinttypes>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <limits>
#include <string>
#include <system_error>

namespace {

void show(double value) {
    char plain[64], scientific[64];
    const auto p = std::to_chars(plain, plain + sizeof plain, value);
    const auto s = std::to_chars(scientific, scientific + sizeof scientific, value, std::chars_format::scientific);
    std::printf("%.*s %.*s\n", static_cast<int>(p.ptr - plain), plain, static_cast<int>(s.ptr - scientific), scientific);
}

void read(const char* text) {
    double value = -1;
    const auto r = std::from_chars(text, text + std::strlen(text), value, std::chars_format::general);
    const char* ec = r.ec == std::errc() ? "ok" : r.ec == std::errc::result_out_of_range ? "range" : "invalid";
    std::uint64_t bits = 0;
    if (r.ec == std::errc()) std::memcpy(&bits, &value, sizeof bits);
    std::printf("%s -> %s %td %016" PRIx64 "\n", text, ec, r.ptr - text, bits);
}

}  // namespace

int main() {
    const double values[] = {0.0, -0.0, 1.0, -1.0, 0.5, 2.675, 1e22, 1e21, 123456789012345680000.0, 1e-7,
                             0.0001, 0.001, 12.5, 1200, 9007199254740993.0, 5e-324, 2.2250738585072014e-308,
                             1.7976931348623157e308, 0.1, 0.3, 1.0 / 3, 2.0 / 3, 100, 1e15, 1e16, 1e17,
                             1.7014118346046923e38, 2.9387358770557188e-39, 299792458, 6.02214076e23};
    for (double v : values) show(v);
    // powers of two, whose intervals are lopsided, and spread bit patterns
    for (int e = -1074; e <= 1023; e += 7) show(std::ldexp(1.0, e));
    std::uint64_t bits = 0x9E3779B97F4A7C15u;
    for (int i = 0; i < 20000; ++i) {
        bits = bits * 6364136223846793005u + 1442695040888963407u;
        double v;
        std::memcpy(&v, &bits, sizeof v);
        if (std::isfinite(v)) show(v);
    }
    for (const char* text : {"0", "1", "-2.5", "2.675e0", "1e308", "1e309", "1e-320", "1e-400", "0e999",
                             "123.456e-3", "1.7976931348623157e308", "4.9e-324", "2.4e-324", ".5", "5.",
                             "1e", "x", "1.5x", "00012", "1e+5", "  1", "+1"})
        read(text);
    return 0;
}
