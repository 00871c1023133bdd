// The printer text channel: a buffered stream whose bytes go to the printer
// BIOS one by one.
#pragma once
#include <cstdint>
#include <string_view>

// printer.cpp: the channel, for start-up and the printer commands.
// Opened before the main block; initialises the printer.
void openPrinterStream();
// One write statement: the bytes are buffered (128) and sent when the buffer
// is full and at the end of the statement. A byte refused is error 160.
void printerWrite(std::string_view bytes);
// Whether the printer BIOS took a byte, by the status it answered.
bool printerByteAccepted(std::uint8_t status, bool highResolution);
