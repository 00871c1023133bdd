#include "platform/machine.h"
// placeholder until the machine services land
std::array<std::uint16_t, textColumns * textRows> textCodes{};
std::array<std::uint16_t, textColumns * textRows> textAttributes{};
std::array<std::array<std::uint8_t, planeBytes>, 4> graphicsPlanes{};
bool highResolutionFlag() { return false; }
std::uint8_t crtReadMode() { return 0; }
void crtSetCharacterAccess(std::uint8_t) {}
int crtReadFontPattern(std::uint16_t, std::uint8_t* buffer) { buffer[0] = 1; buffer[1] = 2; return 18; }
bool keyboardSense() { return false; }
std::uint8_t keyboardRead() { return 0; }
void printerInitialise() {}
std::uint8_t printerOutput(std::uint8_t) { return 0; }
std::uint8_t printerReadStatus() { return 0; }
