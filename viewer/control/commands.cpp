#include "viewer/control/commands.h"
// placeholder until the command loop lands
std::uint16_t getCommand() { return 999; }
void dispatchCommand(std::uint16_t) {}
void runCommandLoop() {}
void changeMenuPage(int) {}
