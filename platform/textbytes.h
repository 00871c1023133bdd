// The bytes of a Shift-JIS text as every layer reads them: which byte starts
// a double-byte character, and the capital of a letter. Shared by the DOS
// services, the code conversions, the run-time library and the console.
#pragma once
#include <cstdint>

// textbytes.cpp: for every layer above.
// First byte of a Shift-JIS double-byte character: 81h..9Fh and E0h..FCh.
bool isLeadByte(std::uint8_t b);

// The capital of a letter a..z; any other byte as it is.
char upCase(char c);
