// The bytes of a block of delimited text where a cell can end or a quote
// open, found many at a time, so that the scanner jumps from one to the
// next instead of looking at every byte.
#pragma once
#include <cstddef>
#include <cstdint>

#include "viewer/recording/kernels.h"

// csvmarks.cpp: for the scanner (csvscan.h) and its tests.

// Words of marks for n bytes: bit i % 64 of word i / 64 is set where byte i
// is the delimiter, a CR, an LF, an end mark (26) or a quote; the bits past
// n are clear. Exactly the n bytes are read. The loop is that of the kernel
// set the readers take (kernelSet()): the 256- and 512-bit sets have loops
// of their own, the others look at the bytes one by one. markCsvBytesWith
// takes the set named, which the processor must have. Every set gives the
// same words.
constexpr std::size_t csvMarkWords(std::size_t n) { return (n + 63) / 64; }
void markCsvBytes(const char* p, std::size_t n, char delimiter, std::uint64_t* words);
void markCsvBytesWith(KernelSet set, const char* p, std::size_t n, char delimiter, std::uint64_t* words);

// The first mark at or after i; one must lie there.
inline std::size_t nextCsvMark(const std::uint64_t* words, std::size_t i) {
    std::size_t w = i / 64;
    std::uint64_t m = words[w] & (~std::uint64_t{0} << (i % 64));
    while (m == 0) m = words[++w];
    return w * 64 + static_cast<std::size_t>(__builtin_ctzll(m));
}
