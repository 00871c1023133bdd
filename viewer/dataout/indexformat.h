// The bytes of a data file's index: its header, the nodes of its levels in
// groups with a checksum each, and the statistics' sums of a node. What is
// written here is read back by the same program only (a cache), in the
// byte order of the machine; a checksum over every part tells a damaged or
// foreign one.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "viewer/dataout/sums.h"
#include "viewer/recording/datablock.h"

// indexformat.cpp: for index.cpp and indexbuild.cpp.

// A 64-bit check of bytes, different for every seed.
std::uint64_t indexChecksum(const void* bytes, std::size_t size, std::uint64_t seed);

// A column of the data file's records as its first line lays them out.
struct IndexColumn {
    std::uint16_t copyIndex = 0;  // from 1
    std::uint16_t count = 0;
    bool operator==(const IndexColumn&) const = default;
};

// What the index was made of and how it is laid out. Blocks hold
// 2^blockShift records, a node of level k + 1 holds 2^fanShift nodes of
// level k; only whole nodes are kept (the records after the last whole
// block are read from the data file).
struct IndexHeader {
    std::uint64_t generation = 0;  // new at every build: the groups of another build do not check
    std::string source;            // the data file's real path
    // The data file as it was when the index covered it.
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    std::uint64_t size = 0;
    std::int64_t modifiedNs = 0;
    std::int64_t changedNs = 0;
    // Its records.
    std::uint16_t dataWidth = 0;
    std::uint8_t lineEndBytes = 2;
    std::vector<IndexColumn> columns;
    std::uint8_t blockShift = 7;
    std::uint8_t fanShift = 4;
    std::int64_t blocks = 0;  // whole blocks of records indexed
    // Valid bytes of the statistics' stream.
    std::uint64_t statsBytes = 0;
    // Checks of the first and the last 4 KB of the records indexed (an
    // append keeps them).
    std::uint64_t headCheck = 0;
    std::uint64_t tailCheck = 0;

    std::uint32_t recordSize() const { return std::uint32_t{dataWidth} + lineEndBytes; }
    std::int64_t blockRecords() const { return std::int64_t{1} << blockShift; }
    std::int64_t fan() const { return std::int64_t{1} << fanShift; }
    std::int64_t indexedRecords() const { return blocks << blockShift; }
    // Whole nodes of a level (0: the blocks), and the levels that have one.
    std::int64_t nodes(int level) const { return blocks >> (fanShift * level); }
    int levels() const;
    // Groups of a level: fan() nodes each, the last one perhaps in part.
    std::int64_t groups(int level) const { return (nodes(level) + fan() - 1) >> fanShift; }
};
constexpr std::size_t indexCheckedBytes = 4096;

// The header's bytes, with their check; false when the bytes are no
// header of this program's (or fail their check).
std::string encodeIndexHeader(const IndexHeader& h);
bool decodeIndexHeader(std::string_view bytes, IndexHeader& h);

// A node of one column: the values of its records as the plot reads them
// (a field of no number as 0), and how many of its fields hold no number.
// From level 1 up, where the node's sums lie in the statistics' stream.
struct IndexNode {
    ValueRange values;
    std::uint32_t notNumbers = 0;
    std::uint64_t statsOffset = 0;
    std::uint32_t statsLength = 0;  // 0: none
};
// Bytes of a node of a level, and of a group of a level (its nodes and the check).
std::size_t indexNodeBytes(int level);
std::size_t indexGroupBytes(const IndexHeader& h, int level);
// Where group g of column c of a level lies in the level's stream.
std::uint64_t indexGroupOffset(const IndexHeader& h, int level, std::int64_t g, std::size_t c);
void encodeIndexNode(const IndexNode& node, int level, char* out);
IndexNode decodeIndexNode(const char* bytes, int level);
// The seed of a group's check: the build's, the level's, the group's and
// the column's, so that no group checks in another place.
std::uint64_t indexGroupSeed(const IndexHeader& h, int level, std::int64_t g, std::size_t c);
// Seals a group in place (its last 8 bytes the check), or checks it.
void sealIndexGroup(const IndexHeader& h, int level, std::int64_t g, std::size_t c, char* group);
bool indexGroupChecks(const IndexHeader& h, int level, std::int64_t g, std::size_t c, const char* group);

// The statistics' sums of one column of a node, and its non-numbers.
struct IndexSums {
    ChannelSums sums;
    std::int64_t notNumbers = 0;
};
// The bytes of node k of a level of column c, checked with the build's seed.
std::string encodeIndexSums(const IndexHeader& h, int level, std::int64_t k, std::size_t c, const IndexSums& s);
bool decodeIndexSums(const IndexHeader& h, int level, std::int64_t k, std::size_t c, std::string_view bytes,
                     IndexSums& s);
