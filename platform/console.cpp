/*
 * Gives the console functions empty bodies: output and cursor calls do nothing, the position reads
 * as column 1, row 1, no key is pending, and a line read is empty at once.
 */
#include "platform/console.h"
// placeholder until the console lands
void consoleTextMode() {}
void gotoXY(int, int) {}
int whereX() { return 1; }
int whereY() { return 1; }
void textColor(int) {}
void writeText(std::string_view) {}
void writeLineEnd() {}
void writeLine(std::string_view) {}
std::string readLine() { return {}; }
bool keyPressed() { return false; }
std::uint8_t readKey() { return 0; }
void clearScreen() {}
void setCursorForm(std::uint16_t) {}
void cursorOn() {}
void cursorOff() {}
bool cursorVisible() { return false; }
void delayMs(unsigned) {}
void keyboardPush(std::uint8_t) {}
