// The window's size and the picture in it: what the window module takes of
// the host besides its services (frontend.h), built into it.
#pragma once
#include <string>

// host_window_fit.cpp: the window's size and the picture in it, for the
// window.
// The scale the window opens at on a usable desktop of that size: the
// largest that fits, or PC98_SCALE (setting, may be null) reduced to that.
// note gets a line for standard error when the setting is not taken as it is.
int windowScale(const char* setting, int usableWidth, int usableHeight, std::string& note);
// Where the 640 x 400 picture lies in an output of that many pixels: the
// largest area of its shape, centred.
struct PictureArea {
    int x = 0, y = 0, width = 1, height = 1;
};
PictureArea pictureArea(int outputWidth, int outputHeight);
// An output pixel as the dot under it (the bars as the nearest edge), and a
// dot as the output pixel at its centre.
void outputToDot(const PictureArea& area, int px, int py, int& x, int& y);
void dotToOutput(const PictureArea& area, int x, int y, int& px, int& py);
