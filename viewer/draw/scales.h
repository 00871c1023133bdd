// Frame, logo, chart title and the time and value scales.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

#include "viewer/state/layout.h"
#include "viewer/state/real.h"

// scales.cpp: the parts of the screen around the plot area and the number
// texts, for the screen's composition, printing and the marker read-outs.
// colorMode: the scheme to draw in (1 colour, 0 monochrome).
void drawFrame(std::uint8_t colorMode);
void drawLogo(std::uint8_t show, std::uint8_t colorMode);
void drawTitle(std::uint8_t show, std::string_view text);
bool isPlainText(std::string_view text);
void showTimeScale();
// The reference's offset as its cells show it: REF, its sign and number,
// blanks while it is 0.
std::string referenceOffsetText();
void showValueScale();
// Writes the 8-character screen text of value at the text cursor, or at cell.
void formatValue(Real value, FormatKind kind);
void formatValueAt(TextCell cell, Real value, FormatKind kind);
// The text formatValue writes (empty for an unknown kind); a gap (a field
// that holds no number, in a recording whose non-numbers are gaps) is
// gapText.
std::string formatValueText(Real value, FormatKind kind);
constexpr std::string_view gapText = "  ----  ";
// "CH", the channel number and " " and the title, within 12 columns.
std::string channelLabel(std::uint32_t channel, std::string_view title);
