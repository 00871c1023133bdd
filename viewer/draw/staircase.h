// How the plot draws a trace: the staircase from point to point, merged a
// dot column at a time, and a trace's column runs kept until its turn.
#pragma once
#include <algorithm>
#include <cstdint>
#include <vector>

#include "platform/graphics/graphics.h"
#include "viewer/recording/datablock.h"
#include "viewer/recording/trace.h"
#include "viewer/state/layout.h"
#include "viewer/state/real.h"

// staircase.h: for plot.cpp and the peaks view (peaks.cpp).
// The staircase: from each point a horizontal line at the old height, then a
// vertical line to the new one. Merged, the vertical lines of one column are
// drawn as one line over the heights they reach, which gives the same dots;
// as the height falls or rises steadily with the value, only the column's
// smallest, largest and last values need a height.
//
// A gap (a point with no value) lifts the pen: the point before it holds its
// height up to the column before the gap's (its own column at least), and
// the next point with a value puts the pen down with a dot of its own, so
// that neither is joined across the gap.
class Staircase {
public:
    // Dotted: every other dot of the path, those where x + y is even (a
    // path of horizontal and vertical lines steps from one parity to the
    // other with each dot); merged only.
    enum class Stroke : std::uint8_t { solid, dotted };
    Staircase(bool merge, Real lower, Real yScale, int span, Stroke stroke = Stroke::solid)
        : merge_(merge), dotted_(stroke == Stroke::dotted), lower_(lower), yScale_(yScale), span_(span) {}

    int height(Real v) const { return plotCoordinate(span_ - (v - lower_) * yScale_); }

    // The first point (a gap too).
    void start(int x, Real v) {
        x_ = x;
        pen_ = isGap(v) ? Pen::up : Pen::down;
        if (pen_ == Pen::up) return;
        y_ = height(v);
        if (!merge_) moveTo(x_, y_);
    }
    // One point, a gap too (merged or not).
    void stepTo(int x, Real v) {
        if (isGap(v)) {
            gapAt(x);
            return;
        }
        if (!merge_) {
            const bool joined = pen_ == Pen::down;
            if (joined) lineTo(x, y_);
            y_ = height(v);
            if (!joined) moveTo(x, y_);
            lineTo(x, y_);  // after a gap: a dot of its own
            pen_ = Pen::down;
            x_ = x;
            return;
        }
        stepTo(x, ValueRange{v, v, v});
    }

    // Merged: the points of one column whose values span the range (none a
    // gap).
    void stepTo(int x, const ValueRange& values) {
        if (pen_ != Pen::down) {
            if (afterGap(x, values)) return;
        } else if (x != x_) {
            // Into the next column the horizontal line has no dot of its
            // own: the column just drawn holds its first, the run it
            // enters (drawn from this height) its last.
            const bool drawn = run_;
            flush();
            if (!drawn || x != x_ + 1) draw(x_, y_, x, y_);
            x_ = x;
        }
        if (!run_) {
            run_ = true;
            low_ = values.low;
            high_ = values.high;
        } else {
            low_ = std::min(low_, values.low);
            high_ = std::max(high_, values.high);
        }
        last_ = values.last;
    }

    // A gap at column x: the pen is lifted after the hold of the point
    // before it.
    void gapAt(int x) {
        if (pen_ == Pen::up) return;
        const int to = std::max(x_, x - 1);
        if (!merge_) {
            pen_ = Pen::up;
            lineTo(to, y_);
            return;
        }
        // Merged, a gap in the run's own column is held: the run may go on
        // in it (the points of many records a column, gaps among them).
        if (run_ && x == x_) {
            pen_ = Pen::gapHeld;
            return;
        }
        if (pen_ == Pen::gapHeld) {
            endAtGap();
            return;
        }
        pen_ = Pen::up;
        const bool drawn = run_;
        flush();
        // A run just drawn holds the dot of its own column.
        if (!drawn || to != x_) draw(x_, y_, to, y_);
    }

    void finish() { flush(); }

private:
    // A line from (x1, y1): a dotted one's pattern starts on or off by the
    // parity of its first dot.
    void draw(int x1, int y1, int x2, int y2) const {
        if (dotted_) setLineStyle(lineUser, ((x1 + y1) & 1) == 0 ? 0xAAAA : 0x5555, 1);
        line(x1, y1, x2, y2);
    }

    // The run ends at a gap in its own column: drawn, and the pen lifted.
    void endAtGap() {
        flush();
        pen_ = Pen::up;
    }

    // Merged, points after a gap: true when they joined the run before it.
    [[gnu::noinline]] bool afterGap(int x, const ValueRange& values) {
        if (pen_ == Pen::gapHeld) {
            // Values that overlap the run's after a gap in its column: the
            // run's line covers both heights, as the two lines would.
            if (x == x_ && values.low <= high_ && values.high >= low_) {
                pen_ = Pen::down;
                low_ = std::min(low_, values.low);
                high_ = std::max(high_, values.high);
                last_ = values.last;
                return true;
            }
            endAtGap();
        }
        // Nothing is joined to the run: it starts at its own heights.
        pen_ = Pen::down;
        x_ = x;
        y_ = height(values.low);
        return false;
    }

    // Draws the column's run; y_ becomes the height of its last value.
    void flush() {
        if (!run_) return;
        int a = height(low_);
        int b = height(high_);
        draw(x_, std::min({y_, a, b}), x_, std::max({y_, a, b}));
        y_ = height(last_);
        run_ = false;
    }

    bool merge_;
    bool dotted_;
    Real lower_;
    Real yScale_;
    int span_;  // the rows from the upper value (row 0) to the lower one
    // Down: the last point had a value; gapHeld (merged): down, with a gap
    // after the run in its own column.
    enum class Pen : std::uint8_t { up, down, gapHeld };
    Pen pen_ = Pen::up;
    int x_ = 0;
    int y_ = 0;  // the height the column was entered at
    bool run_ = false;
    Real low_ = 0;
    Real high_ = 0;
    Real last_ = 0;
};

// A trace of a channel whose file an earlier channel of this plot read:
// its column runs (the merged staircase takes a column's points as one),
// kept until its turn. At most one run a dot column, or one a point where
// points lie a dot or more apart: about 481 whatever the file. Gaps split
// the runs; a trace that has more than keptRunsLimit of them is given up
// (dropped) and read in a pass of its own at its turn.
// A gap is a run whose x has gapColumn added: never the column of a run.
constexpr int gapColumn = 1 << 30;
struct ColumnRun {
    int x;
    ValueRange values;
    bool gap() const { return x >= gapColumn; }
};
constexpr std::size_t keptRunsLimit = 4 * (plotWidth + 1);
struct KeptTrace {
    bool kept = false;
    bool dropped = false;
    bool read = false;       // false: the file was cut before the first record
    std::int64_t count = 0;  // the record count the pass saw
    Real firstValue = 0;     // gapValue: the first point is a gap
    std::vector<ColumnRun> runs;

    // Where the records may have gaps: after a gap in a run's column,
    // values that overlap the run's join it, as the staircase takes them.
    void addAmongGaps(int x, const ValueRange& v) {
        const std::size_t n = runs.size();
        if (n >= 2 && runs[n - 1].x == x + gapColumn && runs[n - 2].x == x &&
            v.low <= runs[n - 2].values.high && v.high >= runs[n - 2].values.low)
            runs.pop_back();
        add(x, v);
    }
    void add(int x, const ValueRange& v) {
        if (runs.empty() || runs.back().x != x) {
            runs.push_back({x, v});
            return;
        }
        ValueRange& run = runs.back().values;
        run.low = std::min(run.low, v.low);
        run.high = std::max(run.high, v.high);
        run.last = v.last;
    }
    // Only the first of the gaps in a row lifts the pen. Only gaps make
    // more runs than there are columns: here the limit is looked at.
    void addGap(int x) {
        if (runs.empty() ? isGap(firstValue) : runs.back().gap()) return;
        if (runs.size() >= keptRunsLimit) dropped = true;
        else runs.push_back({x + gapColumn, {}});
    }
};
