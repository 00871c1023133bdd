// The rows of the statistics box below its head: the figures of the
// current channel, and with a reference paired with it the reference's and
// the difference's, each part of the same form.
#pragma once
#include <string>
#include <vector>

#include "viewer/dataout/compare.h"
#include "viewer/state/state.h"

// statsrows.cpp: for the statistics box (overlay.cpp).
// Four rows for the run's statistics st of a channel whose numbers have the
// form kind; with pairing (of that channel alone), four for the reference's
// figures in compared and four for the difference's.
std::vector<std::string> statisticsBoxRows(const ChannelStatistics& st, FormatKind kind, const ReferencePairing* pairing,
                                        const ComparedStatistics* compared);
