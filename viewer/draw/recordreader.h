// What a trace's pass over a file goes by: the records it reads, in
// chunks, and the points of a dot column. For the plot (plot.cpp) and the
// passes read ahead on other threads (readahead.cpp).
#pragma once
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <utility>

#include "viewer/recording/datafile.h"

// The most bytes of records taken apart at once: a piece every channel of
// the file takes its values from while it is still in the processor's
// cache.
constexpr std::size_t pieceBytes = 256 * 1024;

// recordreader.cpp: the bytes of records first, first + step, ... up to
// end, in turn: taken in place from the file's view where the records lie
// one after another, read into a buffer of the thread's own elsewhere.
class RecordReader {
public:
    using Records = std::pair<const char*, std::size_t>;
    RecordReader(ChannelData& data, std::int64_t first, std::int64_t step, std::int64_t end)
        : data_(data), first_(first), step_(step), end_(end) {}

    // The bytes of the next records on the step grid, one after another: at
    // least one and at most wanted of them; none when the file was cut
    // before them.
    Records take(std::size_t wanted);
    // After the records of the last take were taken apart: whether they
    // were the file's. False when the file was cut under its view: records
    // are then the same records read again (fewer or none where the file no
    // longer holds them), to be taken apart once more.
    bool held(Records& records);

private:
    void refill();

    ChannelData& data_;
    std::int64_t first_;
    std::int64_t step_;
    std::int64_t end_;
    const char* base_ = nullptr;
    bool viewed_ = false;    // base_ is in the file's view
    std::size_t taken_ = 0;  // records given so far
    std::size_t pos_ = 0;
    std::size_t len_ = 0;
};

// recordreader.h, inline: for both passes.
// The last point k .. points in column x, the column of point k: the
// column grows with the point, so a guess from the scale is corrected by
// the exact rule. next: the column of the point after it (below points).
template <class Column>
std::int64_t lastOfColumn(std::int64_t k, std::int64_t points, int x, const Column& column, Real pointsPerDot,
                          int xOffset, int& next) {
    Real guess = std::floor((x - xOffset + 0.5) * pointsPerDot);
    std::int64_t last = k;
    if (guess > static_cast<Real>(k)) last = guess < static_cast<Real>(points) ? static_cast<std::int64_t>(guess) : points;
    while (last > k && column(last) != x) --last;
    while (last < points && (next = column(last + 1)) == x) ++last;
    return last;
}
