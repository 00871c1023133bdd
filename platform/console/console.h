// The console on the 80 x 25 text screen: cursor, text colour, text output
// (Shift-JIS written as code words), line input, keys, clear, cursor forms
// and the millisecond pause. While graphics mode is closed, what is written
// is also mirrored to the host's standard error.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/machine/machine.h"  // the cursor forms

// console.cpp: for the program.
// 80 x 25, the function-key label line off.
void consoleTextMode();
void gotoXY(int column, int row);  // both from 1
int whereX();
int whereY();
void textColor(int color);  // 0..15; shown as the hue of color mod 8
// Reverse video for the characters written from now on (a blank cell left
// by clearing or scrolling never takes it).
void textReverse(bool on);
void writeText(std::string_view text);
void writeLineEnd();
void writeLine(std::string_view text);  // text, then a line end
// Echoed input from the cursor up to Enter; Backspace edits; at most 255.
std::string readLine();
bool keyPressed();
// The next character without echo; a special key gives 0, then its code.
std::uint8_t readKey();
// The next key whole: a character, or specialKey + the code of a special
// key, its two bytes taken together (a lone 0 gives specialKey).
constexpr int specialKey = 0x100;
int readWholeKey();
void clearScreen();  // all cells blank, cursor at column 1, row 1
// Cursor forms: cursorFormVisible a blinking cursor, cursorFormHidden none.
void setCursorForm(std::uint16_t form);
void cursorOn();
void cursorOff();
bool cursorVisible();
void delayMs(unsigned ms);
// The machine's clock in milliseconds from an arbitrary start (the pauses
// and the script's timeline move it in a headless run).
unsigned long long clockMs();
