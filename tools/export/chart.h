// The pictures torvane-export draws of a window of a recording: the screen
// torvane shows (PNG) and a vector chart for reports (SVG).
#pragma once
#include <cstdint>
#include <span>
#include <string>

// chart.cpp: for torvane-export's main.
// The window torvane starts with: the whole recording, its time texts as
// torvane starts them.
void startWindow();
// The start and stop typed as these texts (an empty one keeps that end),
// as torvane's start/stop entry takes them; false, and nothing changed,
// when they give no window (the same time twice).
bool typeWindow(const std::string& start, const std::string& stop);
// The screen as torvane's start-up draws it and its headless shot writes
// it, drawn in memory on a machine of its own: the bytes of a PNG file, or
// empty when it could not be made.
std::string screenPng();
// A vector chart of the window: the channels' traces in their screen
// colours, the screen's scale texts and titles, and a legend; width dots
// wide (the height follows).
std::string chartSvg(std::span<const std::uint32_t> channels, int width);
