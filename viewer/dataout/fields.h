// The channels' fields as texts and decimals: what the CSV, the statistics
// and the check of a recording read each field with. The number a field
// holds is the number core's (recording/numbertext.h), the quick way through
// a column of one layout recording/columnlayout.h's.
#pragma once
#include <string_view>

#include "viewer/recording/columnlayout.h"
#include "viewer/recording/config.h"
#include "viewer/recording/numbertext.h"

// fields.cpp: for the engines of dataout/ and torvane-export's chart.

// A channel's field of one record (the bytes of the line and its end):
// the count characters from copyIndex on, within the line.
std::string_view channelField(std::string_view record, const ChannelRecord& channel);
