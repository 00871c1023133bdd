// Prints the value ranges and column sums of many records as the plain loop
// takes them, and fails where a kernel set the processor has gives other
// bits: the browser build (with its SIMD128 loops) must print under node
// what the native build prints.
#include <array>
#include <cinttypes>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "viewer/recording/columnlayout.h"
#include "viewer/recording/datablock.h"
#include "viewer/recording/kernels.h"

namespace {

constexpr KernelSet sets[] = {KernelSet::scalar, KernelSet::simd128, KernelSet::avx2, KernelSet::avx512};

std::uint64_t bitsOf(Real v) {
    std::uint64_t b = 0;
    std::memcpy(&b, &v, sizeof b);
    return b;
}

// A right-aligned decimal of width characters, written without printf's
// doubles; now and then a text that is no plain number.
std::string field(std::mt19937& rng, std::size_t width, int decimals, long magnitude) {
    static const char* const odd[] = {"-", ".", "1e3", "- 5", "\t-3", "x", "00012.5", ":", "1.5.", ""};
    if (rng() % 97 == 0) {
        std::string t = odd[rng() % 10];
        return t.size() >= width ? t.substr(0, width) : std::string(width - t.size(), ' ') + t;
    }
    const long v = static_cast<long>(rng() % static_cast<unsigned long>(2 * magnitude + 1)) - magnitude;
    std::string digits = std::to_string(v < 0 ? -v : v);
    if (decimals > 0) {
        if (digits.size() <= static_cast<std::size_t>(decimals))
            digits.insert(0, static_cast<std::size_t>(decimals) + 1 - digits.size(), '0');
        digits.insert(digits.size() - static_cast<std::size_t>(decimals), ".");
    }
    if (v < 0) digits.insert(0, "-");
    if (digits.size() > width) digits = digits.substr(digits.size() - width);
    return std::string(width - digits.size(), ' ') + digits;
}

struct Round {
    std::string bytes;
    std::size_t size = 0, count = 0;
    std::vector<ChannelRecord> channels;
};

Round makeRound(std::mt19937& rng) {
    Round r;
    const std::size_t columns = 1 + rng() % 8;
    std::vector<std::size_t> widths;
    std::size_t at = 0;
    for (std::size_t c = 0; c < columns; ++c) {
        widths.push_back(2 + rng() % 14);
        ChannelRecord ch;
        ch.copyIndex = static_cast<std::uint16_t>(at + 1);
        ch.count = static_cast<std::uint16_t>(widths.back());
        r.channels.push_back(ch);
        at += widths.back() + 1;
    }
    for (ChannelRecord& ch : r.channels) ch.dataWidth = static_cast<std::uint16_t>(at);
    r.size = at + 2;
    r.count = 1 + rng() % 3000;
    int decimals = static_cast<int>(rng() % 4);
    long magnitude = 10;
    for (std::size_t i = 0; i < r.count; ++i) {
        if (rng() % 300 == 0) {  // another format
            decimals = static_cast<int>(rng() % 4);
            magnitude = std::array<long, 4>{10, 1000, 100000, 99999999}[rng() % 4];
        }
        for (std::size_t c = 0; c < columns; ++c) r.bytes += field(rng, widths[c], decimals, magnitude) + " ";
        r.bytes += "\r\n";
    }
    r.bytes += std::string(16, ' ');  // the column layout reads 16 bytes at a field
    return r;
}

std::vector<ValueRange> ranges(const Round& r) {
    std::vector<FieldValues> fields;
    for (const ChannelRecord& ch : r.channels) fields.push_back({&ch, {}});
    channelValueRanges(r.bytes.data(), r.count, r.size, fields);
    std::vector<ValueRange> out;
    for (const FieldValues& f : fields) out.push_back(f.values);
    return out;
}

// The first column's decimals summed run by run, each run while the fields
// keep the layout of its first (a field of none read alone): how many, and
// the sum, smallest and largest of their digits (each run in its own scale).
std::string layoutSums(const Round& r) {
    const ChannelRecord& ch = r.channels[0];
    const char* const column = r.bytes.data() + ch.copyIndex - 1;
    std::string scratch;
    DecimalSums sums;
    for (std::size_t i = 0; i < r.count;) {
        const std::string_view text(column + i * r.size, ch.count);
        ColumnLayout layout;
        const std::size_t n =
            layout.learn(text, readField(text, scratch))
                ? layout.readRun(text.data(), r.size, r.count - i, static_cast<std::int32_t>(i), sums)
                : 0;
        i += n == 0 ? 1 : n;
    }
    char text[96];
    std::snprintf(text, sizeof text, "%" PRId64 " %" PRId64 " %" PRId64 " %" PRId64, sums.count,
                  static_cast<std::int64_t>(sums.sum), sums.low, sums.high);
    return text;
}

bool same(const std::vector<ValueRange>& a, const std::vector<ValueRange>& b) {
    for (std::size_t s = 0; s < a.size(); ++s)
        if (bitsOf(a[s].low) != bitsOf(b[s].low) || bitsOf(a[s].high) != bitsOf(b[s].high) ||
            bitsOf(a[s].last) != bitsOf(b[s].last))
            return false;
    return true;
}

}  // namespace

int main() {
#if defined(__EMSCRIPTEN__) || defined(__aarch64__)
    if (!processorHas(KernelSet::simd128)) {
        std::fprintf(stderr, "kernel_ranges: built without the 128-bit loops\n");
        return 1;
    }
#endif
    std::mt19937 rng(36);
    int failed = 0;
    for (int round = 0; round < 200; ++round) {
        const Round r = makeRound(rng);
        forceKernels(KernelSet::scalar);
        const std::vector<ValueRange> plain = ranges(r);
        const std::string sums = layoutSums(r);
        std::printf("%d:", round);
        for (const ValueRange& v : plain)
            std::printf(" %016" PRIx64 " %016" PRIx64 " %016" PRIx64, bitsOf(v.low), bitsOf(v.high), bitsOf(v.last));
        std::printf(" | %s\n", sums.c_str());
        for (KernelSet set : sets) {
            if (set == KernelSet::scalar || !forceKernels(set)) continue;
            if (!same(ranges(r), plain) || layoutSums(r) != sums) {
                std::fprintf(stderr, "kernel_ranges: round %d: %s differs from the plain loop\n", round,
                             kernelSetName(set));
                ++failed;
            }
        }
    }
    forceKernels(fastestKernels());
    return failed == 0 ? 0 : 1;
}
