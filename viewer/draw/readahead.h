// The passes over other data files read on a small pool of threads while
// the plot draws: each file's traces come ready as kept traces at its turn,
// so that channels in many files cost about what they cost in one.
#pragma once
#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

#include "viewer/draw/staircase.h"
#include "viewer/state/state.h"

// readahead.cpp: for the plot engine (plot.cpp), on its own thread.
// The threads that read ahead; 0 where passes are read on the plot's thread
// alone (the browser, a machine of one processor) or reading ahead is off.
std::size_t readAheadThreads();
// Off only to compare with the passes read in turn (the same dots).
extern bool plotReadsAhead;
// A channel's trace read ahead.
struct TraceAhead {
    std::uint32_t channel = 0;
    KeptTrace trace;
};
// A plot begins (the strips are started): the passes of the first channels
// of the files after the first file start, as many as there are threads.
// nextOfFile: the next channel of each channel's file (0: none).
void startReadingAhead(const std::vector<std::uint32_t>& nextOfFile);
// At the turn of channel i, drawn from n records laid out as t: the traces
// read ahead for it (first) and for later channels of its file; false when
// there are none to take: the pass was not read ahead, its file has changed
// since, a key came before it was done, or the trace had too many gaps to
// keep. The next file's pass starts.
bool takeTracesAhead(std::uint32_t i, std::int64_t n, const TraceLayout& t, std::vector<TraceAhead>& traces);
// The plot ends: passes not taken are stopped and let go.
void stopReadingAhead();
// How many files' traces the last plot took read ahead (for the tests).
std::size_t passesTakenAhead();
