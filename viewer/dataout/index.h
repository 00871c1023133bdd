// The index of a data file: for every column of its records and every block
// of records, the smallest, largest and last value as the plot reads them
// and the count of fields that hold no number; above the blocks coarser
// levels, each node holding 16 nodes of the level below, and from the first
// of them up the exact sums of the statistics. Any range of whole blocks is
// answered from O(log n) nodes; what lies beside them is read from the file.
//
// It is only a cache: kept in the user's cache folder (or in memory where
// none can be written), stamped with the data file's real path, size,
// times and inode, every part checked when it is read; anything that does
// not fit is built anew, and an index found damaged is never used.
#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/dos/privatefolder.h"
#include "viewer/dataout/cursor.h"
#include "viewer/dataout/indexformat.h"

// indexstore.cpp: where an index's parts are kept, for index*.cpp.
// Streams: the levels from 0 up, and the statistics' sums.
class IndexStore {
public:
    static constexpr int sumsStream = -1;
    virtual ~IndexStore() = default;
    // Exactly size bytes at offset; false when they are not all there.
    virtual bool read(int stream, std::uint64_t offset, char* out, std::size_t size) = 0;
    // Safe from several threads at once, each at its own offsets.
    virtual bool write(int stream, std::uint64_t offset, const char* data, std::size_t size) = 0;
    // The sums' stream: bytes added at its end (from several threads at
    // once); false when they cannot be written.
    virtual bool append(const std::string& bytes, std::uint64_t& offset) = 0;
    virtual std::uint64_t size(int stream) = 0;
    // Streams cut to size (levels beyond those given are removed).
    virtual bool cut(int levels, const std::vector<std::uint64_t>& levelBytes, std::uint64_t sumsBytes) = 0;
    virtual bool readHeader(std::string& bytes) = 0;
    // The header is the index's last word: written whole after everything
    // it describes; removed before a build.
    virtual bool writeHeader(const std::string& bytes) = 0;
    virtual bool removeHeader() = 0;
    // One writer at a time (over the runs of several viewers): false while
    // another holds it.
    virtual bool lockForWriting() = 0;
    virtual void unlockWriting() = 0;
    // Where it is kept: a folder, or "memory".
    virtual std::string where() const = 0;
};
std::unique_ptr<IndexStore> memoryIndexStore();
// The store of the index of source (a real path) in the cache: its folder
// made where missing (make), else only opened. Null, with why, where it
// cannot be used.
std::unique_ptr<IndexStore> cacheIndexStore(const std::string& source, std::string& why, bool make = true);
// The folder in which the indexes of every data file are kept (empty when
// the user has no cache folder).
std::string indexCacheRoot();

// index.cpp: a loaded index and what it answers.
struct IndexSpan {
    ValueRange values;
    std::int64_t notNumbers = 0;
};

class DataIndex {
public:
    DataIndex(IndexHeader header, std::unique_ptr<IndexStore> store);
    const IndexHeader& header() const { return header_; }
    IndexStore& store() { return *store_; }
    // The index's column of a channel's field; -1 when it has none.
    int columnOf(const ChannelRecord& channel) const;
    // Whole blocks indexed, and records in each.
    std::int64_t blocks() const { return header_.blocks; }
    std::int64_t blockRecords() const { return header_.blockRecords(); }
    // Records in a node of the first level, the smallest that holds sums.
    std::int64_t sumsRecords() const { return header_.blockRecords() << header_.fanShift; }
    // The values of whole blocks first .. last (below blocks()) of a column;
    // false when the index turned out damaged (it is then never used again).
    bool blockSpan(std::size_t column, std::int64_t first, std::int64_t last, IndexSpan& out);
    // Whole blocks first .. last in their order, as runs of blocks in which
    // no field holds a non-number (visit(from, to, &their values)) and
    // single blocks in which one does (visit(block, block, nullptr)).
    bool walkBlocks(std::size_t column, std::int64_t first, std::int64_t last,
                    const std::function<void(std::int64_t, std::int64_t, const IndexSpan*)>& visit);
    // The sums of whole nodes first .. last of the first level.
    bool sumsSpan(std::size_t column, std::int64_t first, std::int64_t last, IndexSums& out);
    // Node k of a level of a column, with its sums from level 1 up (sums
    // may be null); false when damaged.
    bool nodeAt(int level, std::int64_t k, std::size_t column, IndexNode& node, IndexSums* sums);
    bool damaged() const { return damaged_; }
    // The index now describes more of the file (extended): what was read
    // of it is forgotten.
    void replaceHeader(IndexHeader header);

private:
    // The node of a level (loaded with its group and checked); null when damaged.
    const char* node(int level, std::int64_t k, std::size_t column);
    // The nodes that make up nodes first .. last of a level, in record order.
    struct Piece {
        int level;
        std::int64_t k;
    };
    void piecesOf(int level, std::int64_t first, std::int64_t last, std::vector<Piece>& pieces) const;
    bool walkNode(int level, std::int64_t k, std::size_t column,
                  const std::function<void(std::int64_t, std::int64_t, const IndexSpan*)>& visit);

    IndexHeader header_;
    std::unique_ptr<IndexStore> store_;
    bool damaged_ = false;
    std::unordered_map<std::uint64_t, std::vector<char>> groups_;  // read and checked
    std::size_t groupBytesHeld_ = 0;
    std::vector<Piece> pieces_;
};

// index.cpp: the indexes of the recording's data files.
// A data file (a DOS name) given to the index: its host path, real path and
// what it is now.
struct IndexSource {
    bool found = false;
    std::string host;
    std::string real;
    FileIdentity now;
};
IndexSource indexSource(const std::string& dosName);
// The layout an index of the file would have, from its first line: false
// for a file that has no records to index.
bool indexLayoutOf(const IndexSource& source, IndexHeader& h);
// Whether an index of the layout covers the file as it is now: the same
// file, size and times.
bool indexFits(const IndexHeader& h, const FileIdentity& now);
// The checks of the first and the last 4 KB of the records h indexes, read
// from the file now; false when they cannot be read.
bool indexEdgeChecks(const std::string& hostPath, const IndexHeader& h, std::uint64_t& head, std::uint64_t& tail);
// Whether the file has only grown since (the same file, and the bytes the
// index checked where they were): what follow mode extends.
bool indexExtends(const IndexHeader& h, const FileIdentity& now, const std::string& hostPath);

// The index of a data file that fits it as it is now (loaded from the cache
// once, then kept for the run); null when there is none yet, or it no
// longer fits. A data file of fewer than indexWorthRecords records has none:
// it is read whole at less cost.
constexpr std::int64_t indexWorthRecords = 1 << 14;
DataIndex* readyIndex(const std::string& dosName);
// The same for a data file open for reading: its identity is that of the
// open file itself (the one the caller reads).
DataIndex* readyIndexOf(const std::string& dosName, int handle);
enum class IndexOutcome { ready, stopped, failed };
// Makes the index of the data file fit it: taken from the cache, extended
// with the records added since (in follow mode, where the file has only
// grown), or built anew; kept in memory where the cache cannot be written.
// progress as the statistics' (false stops it; nothing is then kept).
IndexOutcome indexDataFile(const std::string& dosName, const Progress& progress = {});
// Forgets the indexes loaded (they are read again from the cache).
void forgetIndexes();

// indexbuild.cpp: building and extending.
// Threads a build takes: 0 as many as the processor has (at most 16), else
// that many (tests and benchmarks compare).
extern unsigned indexBuildThreads;
// Builds the index of the file into store over its whole blocks, in one
// pass on several threads; header holds the layout and the file's identity
// (from which it takes the generation and the rest).
IndexOutcome buildIndex(IndexHeader& header, IndexStore& store, const std::string& hostPath,
                        const Progress& progress);
// Adds the blocks the file has gained since the index was built (the
// header then describes them).
IndexOutcome extendIndex(DataIndex& index, const FileIdentity& now, const std::string& hostPath,
                         const Progress& progress);
