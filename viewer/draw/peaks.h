// The peaks view: every channel drawn from every record of the window, as
// MANU step 1 draws it, at the cost of a view of about 480 records: the
// values of each dot column come from the index of the data file (whole
// blocks) and from the records beside them (at most a block each side).
#pragma once
#include <cstdint>
#include <functional>
#include <span>
#include <vector>

#include "viewer/dataout/index.h"
#include "viewer/recording/datablock.h"
#include "viewer/recording/datafile.h"
#include "viewer/state/state.h"

// peaks.cpp: for the keys, start-up and the screen's composition.
bool peaksShown();
// P: the view on or off and the chart drawn again; turning it on makes the
// indexes first (ESC while they are made leaves everything as it was).
void togglePeaks();
// The view on from the first chart (--peaks, a recording of another format).
void startPeaksView();
// Before a plot in the peaks view: the index of every data file, made where
// missing or no longer fitting (a long one shows how far it got). ESC
// turns the view off; false then.
bool preparePeaks();
// The view's mark outside the plot area, written or blanked.
void showPeaksMark();

// peaks.cpp: for the plot engine.
// A field of the data file drawn in the peaks view: its index column, and
// what the trace's points are: the first record's point (a gap too), then
// for each dot column the smallest, largest and last value of its records,
// parted where the recording's non-numbers are gaps (a gap is a run whose
// low is gapValue), in the records' order.
struct PeakField {
    const ChannelRecord* channel = nullptr;
    std::size_t column = 0;
    Real first = 0;
    struct Run {
        int x;
        ValueRange values;
    };
    std::vector<Run> runs;
};
// The index of a channel's data file that fits the file open for the plot,
// and the channel's column in it; null when there is none.
DataIndex* peaksIndexOf(const ChannelRecord& channel, const ChannelData& data, std::size_t& column);
// Whether a trace of the layout is drawn from the index: its window holds
// many more records than the plot area has columns (else they are read).
bool peaksFromIndex(const TraceLayout& t, const DataIndex& index);
// The points of the fields of a trace of the layout (step 1) from the index
// and the open data file (count records); false when the index turned out
// damaged or the file was cut (the records are then read as a plot reads
// them).
bool peakFields(ChannelData& data, std::int64_t count, DataIndex& index, const TraceLayout& t,
                std::span<PeakField> fields);
// The same over records first .. last of any columns (column(k), of record
// k, grows with k; firstPoint: record first is the first point, apart),
// parted at every field of no number (a gap) where parted, else those read
// as 0.
bool peakColumns(ChannelData& data, std::int64_t count, DataIndex& index, std::int64_t first, std::int64_t last,
                 const std::function<int(std::int64_t)>& column, std::span<PeakField> fields, bool firstPoint,
                 bool parted);
// Records the peaks view read from data files (beside the index) since the
// run began: what tests and benchmarks see of its cost.
extern std::int64_t peaksRecordsRead;
// A plot found an index damaged: it is made again after the plot.
void peaksIndexDamaged();
// After a plot: an index found damaged made again, the mark written.
void peaksPlotted();
