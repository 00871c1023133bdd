// The command loop: one event a turn turned into a command code and handed
// to its handler.
#pragma once
#include <cstdint>

// commands.cpp: the loop, for the main block and the tests.
std::uint16_t getCommand();
void dispatchCommand(std::uint16_t code);
// Runs until command code 999.
void runCommandLoop();
void changeMenuPage(int step);
