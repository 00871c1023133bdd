// The format readers' test files, written once a run by write_samples.py
// (h5py, scipy, hdf5storage, Python's wave, flac), and the formulas of
// their values, computed here again with the same single IEEE operations.
#pragma once
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "platform/formats/formats.h"

namespace samples {

// The path of a test file of that name (written on the first call).
std::string file(const std::string& name);

constexpr int length = 1000;

inline double times(int i) { return i * 0.002; }
inline double volts(int i) {
    if (i == 3) return std::numeric_limits<double>::quiet_NaN();
    if (i == 4) return std::numeric_limits<double>::infinity();
    if (i == 5) return -0.0;
    return i * 0.37;
}
inline std::int64_t counts(int i) { return (std::int64_t{i} * 97) % 65536 - 32768; }
inline double grid(int i, int column) { return static_cast<float>(i * 0.5 + column); }
inline std::int64_t sound16(int i, int channel) {
    if (channel == 0) return (std::int64_t{i} * 131) % 65536 - 32768;
    if (channel == 1) return -((std::int64_t{i} * 7) % 32768);
    return i - 500;
}
inline std::int64_t sound24(int i) { return (std::int64_t{i} * 16411) % (1 << 24) - (1 << 23); }

// The same value: the same bits but for the NaNs' payload.
inline bool same(double a, double b) {
    if (std::isnan(a) || std::isnan(b)) return std::isnan(a) && std::isnan(b);
    return std::bit_cast<std::uint64_t>(a) == std::bit_cast<std::uint64_t>(b);
}

// Every value of a series, read in blocks of block values.
template <typename T>
std::vector<T> readAll(FormatFile& f, const SeriesInfo& s, std::size_t block) {
    std::vector<T> all(f.contents().length);
    for (std::size_t at = 0; at < all.size(); at += block) {
        const std::size_t n = std::min(block, all.size() - at);
        FormatStatus st;
        if constexpr (std::is_same_v<T, double>) st = f.readReals(s, at, std::span<double>(all.data() + at, n));
        else st = f.readIntegers(s, at, std::span<std::int64_t>(all.data() + at, n));
        EXPECT_TRUE(st.ok()) << st.message;
        if (!st.ok()) return {};
    }
    return all;
}

// The channels' names, in order.
std::vector<std::string> names(const FormatContents& c);
// The skipped items as "NAME: REASON".
std::vector<std::string> skipped(const FormatContents& c);

// The channel of that name (a failed expectation and nullptr when none).
const SeriesInfo* channel(const FormatContents& c, const std::string& name);

}  // namespace samples
