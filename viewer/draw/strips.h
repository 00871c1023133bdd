// The stacked strips: the plot area cut into one strip a channel, one under
// the other in channel order, divided by dotted lines; each channel drawn
// from its lower value at its strip's bottom to its upper value at its top.
#pragma once
#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include "viewer/state/real.h"

// strips.cpp: for the plot, the scales, the markers' read-outs, the keys
// and the pictures of torvane-export.
// The most strips: with more channels, eight from the current one on.
constexpr std::uint32_t maxStrips = 8;
// A strip: its channel and the plot area's rows (0 at its top edge, 320 at
// its bottom) its upper and lower values lie on.
struct Strip {
    std::uint32_t channel = 0;
    int top = 0;
    int bottom = 0;
    bool operator==(const Strip&) const = default;
};
// Whether the strips are shown (key V), and shown or not.
bool stripsShown();
void showStrips(bool shown);
// The strips of count channels from first on, equal in height (within a
// row) with a row for the dotted line between two; one strip is the whole
// plot area.
std::vector<Strip> stripsOf(std::uint32_t first, std::uint32_t count);
// The strips shown: every channel up to eight; with more, eight from the
// current channel on (the last eight near the end). None in the overlaid
// view.
std::vector<Strip> stripLayout();
// Channel i's strip, or none (the overlaid view, or a channel without one).
std::optional<Strip> channelStrip(std::uint32_t channel);
// The rows of the dotted lines between strips.
std::vector<int> stripDividers(const std::vector<Strip>& strips);
// The value at screen row y in a strip's scale (beyond it, the scale
// carried on).
Real stripRowValue(const Strip& strip, Real lower, Real upper, int y);
// The text rows of the current channel's upper and lower values beside its
// strip; none in the overlaid view.
struct StripTextRows {
    int upper = 0;
    int lower = 0;
};
std::optional<StripTextRows> currentStripRows();
// The rows of the left column's marker read-outs (MKR1, v1, MKR2, v2,
// MKR2-1, difference): the Parts' unless the current strip's values stand
// on one of them, then the nearest block of rows that keeps clear of them.
std::array<int, 6> markerReadoutRows();
// Whether the strips shown now are others than the last plot drew (a
// channel chosen beyond them).
bool stripsMoved();

// strips.cpp: for the plot engine, in the plot area's viewport.
// A plot begins: the strips shown now are the ones it draws.
void startStrips();
// Whether channel i is drawn: every channel in the overlaid view, in strips
// those with a strip.
bool stripDrawn(std::uint32_t channel);
// The viewport set to channel i's strip (the plot area in the overlaid
// view); gives the rows from its upper value (0) to its lower one.
int enterStrip(std::uint32_t channel);
// The viewport back to the whole plot area.
void leaveStrip();
// The plot's channels drawn: the dotted lines between the strips, and at
// each strip's top left its channel's number and title in its colour.
void finishStrips();
