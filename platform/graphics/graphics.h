// The BGI-style graphics layer on four planes of 640 x 400 dots.
// Coordinates of drawing operations are relative to the viewport's corner;
// with clipping on nothing is drawn outside the viewport. End points of
// lines and rectangles are drawn.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// graphics.cpp: mode, viewport, lines, bars, images and dots, for the
// program and the tools.
// Result codes (BGI numbering).
constexpr int grOk = 0;
constexpr int grNoInitGraph = -1;
constexpr int grNotDetected = -2;
constexpr int grFileNotFound = -3;
constexpr int grInvalidDriver = -4;
constexpr int grNoLoadMem = -5;
constexpr int grNoScanMem = -6;
constexpr int grNoFloodMem = -7;
constexpr int grFontNotFound = -8;
constexpr int grNoFontMem = -9;
constexpr int grInvalidMode = -10;
constexpr int grError = -11;
constexpr int grIOError = -12;
constexpr int grInvalidFont = -13;
constexpr int grInvalidFontNum = -14;
constexpr int grInvalidVersion = -18;

// Drivers held in the program.
constexpr int driverPc98 = 1;
constexpr int driverPc98Hi = 2;
constexpr int detectDriver = 0;

// Fonts: 0 the 8 x 8 bitmap font (also double-byte characters), and the
// four stroked fonts held in the program.
constexpr int fontDefault = 0;
constexpr int fontTriplex = 1;
constexpr int fontSmall = 2;
constexpr int fontSansSerif = 3;
constexpr int fontGothic = 4;

// Line styles: 16-dot patterns, bit 15 on a line's first dot and repeated
// along its longer axis: solid, dotted (2 on, 2 off), centre line (a dash of
// 8, a dot of 2), dashed (5 on, 3 off), or the caller's pattern.
constexpr int lineSolid = 0;
constexpr int lineDotted = 1;
constexpr int lineCenter = 2;
constexpr int lineDashed = 3;
constexpr int lineUser = 4;
constexpr int lineNormal = 1;  // thicknesses
constexpr int lineThick = 3;
constexpr int fillEmpty = 0;  // fills with colour 0
constexpr int fillSolid = 1;
// Justification places the text's box (textWidth x textHeight) at x, y:
// left starts at x, centre at x - width / 2, right ends just before x; top
// starts at y, centre at y - height / 2, bottom stands on row y (ends just
// above it). The bitmap font's box is its cells; a stroked font's box runs
// from the top of its capitals to its baseline, descenders hang below.
constexpr int justifyLeft = 0;
constexpr int justifyCenter = 1;
constexpr int justifyRight = 2;
constexpr int justifyBottom = 0;
constexpr int justifyTop = 2;
constexpr int putCopy = 0;
constexpr int putXor = 1;
constexpr int putOr = 2;
constexpr int putAnd = 3;
constexpr int putNot = 4;  // copy of the inverted colours

// Registers a driver or font held in the program: its number, or a negative
// result code.
int registerDriver(int driver);
int registerFont(int font);

// Opens graphics mode (640 x 400, 16 colours on the standard machine); the
// result is read with graphResult. A failed screen gives a negative code.
void initGraph(int& driver, int& mode, std::string_view driverPath);
int graphResult();  // the last result, then reset to grOk
std::string graphErrorMsg(int code);
void closeGraph();
bool graphicsOpen();
// Back to the state initGraph sets (viewport whole screen with clipping,
// colour 15, solid thin lines, solid fill 15, font 0 size 1, left/top,
// current position 0, 0); the planes are kept.
void graphDefaults();

void clearDevice();  // whole screen colour 0
// The analog palette: colour (0..15) shows red, green and blue of 0..15
// each (out of range: cut to it). resetPalette, and initGraph, put the
// standard colours back.
void setRgbPalette(int color, int red, int green, int blue);
void resetPalette();
void setViewport(int x1, int y1, int x2, int y2, bool clip);
void setColor(int color);
int getColor();
void setLineStyle(int style, std::uint16_t pattern, int thickness);
void setFillStyle(int pattern, int color);
void bar(int x1, int y1, int x2, int y2);
void rectangle(int x1, int y1, int x2, int y2);
void line(int x1, int y1, int x2, int y2);
void moveTo(int x, int y);
void lineTo(int x, int y);
int getX();  // the current position, relative to the viewport
int getY();
// graphics_text.cpp: text, for the program.
// Sizes 1 to 10 (others are clamped); only horizontal text is drawn. Font 0
// at size n: 8n x 8n dots a character (codes 128 and above: the character
// generator's 8 x 16 pattern squeezed to 8 rows); a Shift-JIS double-byte
// character takes 16n x 8n dots, its 16 x 16 pattern from the character
// generator stretched n times across and n / 2 times down (row pairs merged
// at size 1). Stroked fonts (codes 32 to 127; others draw nothing):
// capitals 6n dots high (small font 4n), textHeight 6n + 1 (4n + 1).
void setTextStyle(int font, int direction, int size);
void setTextJustify(int horizontal, int vertical);
void outTextXY(int x, int y, std::string_view text);
int textWidth(std::string_view text);
int textHeight(std::string_view text);

// Image buffers: imageSize bytes hold the dots of the rectangle (corners in
// any order, relative to the viewport; dots off the screen read as 0).
// putImage writes them with the top left corner at x, y, clipped like all
// drawing, in mode putCopy, putXor, putOr, putAnd or putNot.
unsigned imageSize(int x1, int y1, int x2, int y2);
void getImage(int x1, int y1, int x2, int y2, void* buffer);
void putImage(int x, int y, const void* buffer, int mode);

// Dots in screen coordinates, without viewport (for tests and tools).
int getPixel(int x, int y);
void putPixel(int x, int y, int color);
