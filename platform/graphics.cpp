/*
 * Gives the drawing interface bodies that draw nothing and keep no state. Registration echoes its
 * number, initGraph leaves driver and mode as they were, and queries for colours, sizes and dots
 * answer 0. graphResult reports grOk while graphicsOpen says false, so the two disagree after
 * initGraph. getImage leaves its buffer unwritten.
 */
#include "platform/graphics.h"
// placeholder until the graphics layer lands
int registerDriver(int driver) { return driver; }
int registerFont(int font) { return font; }
void initGraph(int&, int&, std::string_view) {}
int graphResult() { return grOk; }
std::string graphErrorMsg(int) { return {}; }
void closeGraph() {}
bool graphicsOpen() { return false; }
void clearDevice() {}
void setViewport(int, int, int, int, bool) {}
void setColor(int) {}
int getColor() { return 0; }
void setLineStyle(int, std::uint16_t, int) {}
void setFillStyle(int, int) {}
void bar(int, int, int, int) {}
void rectangle(int, int, int, int) {}
void line(int, int, int, int) {}
void moveTo(int, int) {}
void lineTo(int, int) {}
void setTextStyle(int, int, int) {}
void setTextJustify(int, int) {}
void outTextXY(int, int, std::string_view) {}
int textWidth(std::string_view) { return 0; }
int textHeight(std::string_view) { return 0; }
unsigned imageSize(int, int, int, int) { return 0; }
void getImage(int, int, int, int, void*) {}
void putImage(int, int, const void*, int) {}
int getPixel(int, int) { return 0; }
void putPixel(int, int, int) {}
