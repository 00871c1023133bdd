// The command loop: one event a turn turned into a command code and handed
// to its handler.
#pragma once

#include "viewer/state/layout.h"

// commands.cpp: the loop, for the main block and the tests. A new command:
// its code in CommandCode (state/layout.h), its region in the button or
// page tables or its key in commandKey, its handler in dispatchCommand.
CommandCode getCommand();
void dispatchCommand(CommandCode code);
// Whether the code of this turn acts, at nowMs by the machine's clock. SPAN
// 1/2 and SCROLL, which repeat while held, act at the press and then, after
// 0.4 s held, 8 times a second; every other code acts on every turn.
bool heldCommandDue(CommandCode code, unsigned long long nowMs);
// Runs until the quit code.
void runCommandLoop();
void changeMenuPage(int step);
