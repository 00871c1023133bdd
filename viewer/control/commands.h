// The command loop: one event a turn turned into a command code and handed
// to its handler.
#pragma once
#include <cstdint>

// commands.cpp: the loop, for the main block and the tests.
std::uint16_t getCommand();
void dispatchCommand(std::uint16_t code);
// Whether the code of this turn acts, at nowMs by the machine's clock. SPAN
// 1/2 and SCROLL, which repeat while held, act at the press and then, after
// 0.4 s held, 8 times a second; every other code acts on every turn.
bool heldCommandDue(std::uint16_t code, unsigned long long nowMs);
// Runs until command code 999.
void runCommandLoop();
void changeMenuPage(int step);
