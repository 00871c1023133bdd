/*
 * Gives each host call an empty answer: the functions that return a value return false, the others
 * do nothing, and both palettes hold only zeros.
 */
#include "platform/host.h"
// placeholder until the hosts land
bool hostOpenScreen() { return false; }
void hostCloseScreen() {}
bool hostScreenOpen() { return false; }
bool hostHeadless() { return false; }
void hostPoll(bool) {}
void hostDelay(unsigned) {}
void hostComposeScreen(std::uint32_t*, bool) {}
bool hostWriteScreenshot(const std::string&) { return false; }
bool hostWriteTextDump(const std::string&) { return false; }
void hostMirrorConsole(const std::string&) {}
const std::uint32_t graphicsPalette[16] = {};
const std::uint32_t textPalette[8] = {};
