/*
 * Answers questions about a data file's columns from a tree of summary nodes, and decides for each
 * file whether its index can be used, extended or must be built. DataIndex splits a range into the
 * few nodes that cover it, loads their groups from the store on demand and checks them; a failed
 * check marks the index damaged for good. The lower half keeps one index per real path in the
 * shared table indexes and compares its header with the file's present identity before handing it
 * out. indexDataFile is what builds or extends; the readyIndex functions only look.
 */
#include "viewer/dataout/index.h"

#include <algorithm>
#include <array>
#include <bit>
#include <filesystem>
#include <limits>
#include <random>
#include <system_error>

#include "platform/dos/dos.h"
#include "platform/runtime/runtime.h"
#include "viewer/recording/datafile.h"
#include "viewer/state/state.h"

namespace {

namespace fs = std::filesystem;

// Groups read and checked are kept up to this many bytes, then forgotten
// all together.
constexpr std::size_t groupsHeldBytes = 64u << 20;

// Packs the level into the top byte and the column into the low 9 bits, enough for the 256 columns
// indexLayoutOf allows. Level 1, group 2, column 3 gives 2^56 + 1024 + 3.
std::uint64_t groupKey(int level, std::int64_t g, std::size_t column) {
    return (static_cast<std::uint64_t>(level) << 56) | (static_cast<std::uint64_t>(g) << 9) | column;
}

}  // namespace

DataIndex::DataIndex(IndexHeader header, std::unique_ptr<IndexStore> store)
    : header_(std::move(header)), store_(std::move(store)) {}

// The record layout must match first: the same position in lines of another width would mean other
// bytes of the file.
int DataIndex::columnOf(const ChannelRecord& channel) const {
    if (channel.dataWidth != header_.dataWidth || channel.lineEndBytes != header_.lineEndBytes) return -1;
    for (std::size_t c = 0; c < header_.columns.size(); ++c)
        if (header_.columns[c] == IndexColumn{channel.copyIndex, channel.count}) return static_cast<int>(c);
    return -1;
}

// Offsets and checks of groups depend on the header, so groups loaded under the old one must not
// answer for the new one.
void DataIndex::replaceHeader(IndexHeader header) {
    header_ = std::move(header);
    groups_.clear();
    groupBytesHeld_ = 0;
}

// Nodes are read a group at a time: with 16 to a group, node 37 is node 5 of group 2. The pointer
// leads into groups_, and a later call may empty that map, so callers decode the node before
// asking for another. Once damaged_ is set, every call gives null without touching the store.
const char* DataIndex::node(int level, std::int64_t k, std::size_t column) {
    if (damaged_) return nullptr;
    const std::int64_t g = k >> header_.fanShift;
    const std::uint64_t key = groupKey(level, g, column);
    auto it = groups_.find(key);
    if (it == groups_.end()) {
        const std::size_t bytes = indexGroupBytes(header_, level);
        std::vector<char> group(bytes);
        if (!store_->read(level, indexGroupOffset(header_, level, g, column), group.data(), bytes) ||
            !indexGroupChecks(header_, level, g, column, group.data())) {
            damaged_ = true;
            return nullptr;
        }
        // Emptied before the new group goes in, so the pointer returned below stays good until the
        // next call.
        if (groupBytesHeld_ + bytes > groupsHeldBytes) {
            groups_.clear();
            groupBytesHeld_ = 0;
        }
        groupBytesHeld_ += bytes;
        it = groups_.emplace(key, std::move(group)).first;
    }
    return it->second.data() + static_cast<std::size_t>(k & (header_.fan() - 1)) * indexNodeBytes(level);
}

// Climbs from level while peeling off nodes that do not fill a parent, at the left end into pieces
// and at the right end into right. With 16 nodes to a parent, 3 .. 40 gives nodes 3 .. 15, then
// node 1 of the next level for 16 .. 31, then 32 .. 40: 23 pieces instead of 38. The right ones
// are found backwards, so they are appended in reverse to restore record order.
void DataIndex::piecesOf(int level, std::int64_t first, std::int64_t last, std::vector<Piece>& pieces) const {
    pieces.clear();
    std::array<Piece, 512> right;  // at most fan() - 1 a level
    std::size_t rights = 0;
    const std::int64_t mask = header_.fan() - 1;
    std::int64_t i = first, j = last;
    for (int l = level; i <= j; ++l) {
        while (i <= j && (i & mask) != 0) pieces.push_back({l, i++});
        while (i <= j && ((j + 1) & mask) != 0) right[rights++] = {l, j--};
        if (i > j) break;
        i >>= header_.fanShift;
        j = ((j + 1) >> header_.fanShift) - 1;
    }
    while (rights > 0) pieces.push_back(right[--rights]);
}

// Relies on the pieces being in record order: the last value is simply that of the latest piece.
// The first piece sets the values outright, so the zeros or defaults of an empty span never enter
// the minimum. A range outside the index also gives false, without marking it damaged; on false,
// out is not to be used.
bool DataIndex::blockSpan(std::size_t column, std::int64_t first, std::int64_t last, IndexSpan& out) {
    out = IndexSpan{};
    if (first < 0 || last >= header_.blocks || first > last) return false;
    piecesOf(0, first, last, pieces_);
    bool any = false;
    for (const Piece& p : pieces_) {
        const char* bytes = node(p.level, p.k, column);
        if (!bytes) return false;
        const IndexNode n = decodeIndexNode(bytes, p.level);
        if (!any) {
            out.values = n.values;
            any = true;
        } else {
            out.values.low = std::min(out.values.low, n.values.low);
            out.values.high = std::max(out.values.high, n.values.high);
            out.values.last = n.values.last;
        }
        out.notNumbers += n.notNumbers;
    }
    return true;
}

// Descends only where some field holds no number, so a clean node of any level is one visit. Node
// 3 of level 2 stands for blocks 768 .. 1023 when each node has 16 children.
bool DataIndex::walkNode(int level, std::int64_t k, std::size_t column,
                         const std::function<void(std::int64_t, std::int64_t, const IndexSpan*)>& visit) {
    const char* bytes = node(level, k, column);
    if (!bytes) return false;
    const IndexNode n = decodeIndexNode(bytes, level);
    const std::int64_t from = k << (header_.fanShift * level);
    if (n.notNumbers == 0) {
        const IndexSpan span{n.values, 0};
        visit(from, from + (std::int64_t{1} << (header_.fanShift * level)) - 1, &span);
        return true;
    }
    if (level == 0) {
        visit(from, from, nullptr);
        return true;
    }
    for (std::int64_t c = k << header_.fanShift; c < (k + 1) << header_.fanShift; ++c)
        if (!walkNode(level - 1, c, column, visit)) return false;
    return true;
}

bool DataIndex::walkBlocks(std::size_t column, std::int64_t first, std::int64_t last,
                           const std::function<void(std::int64_t, std::int64_t, const IndexSpan*)>& visit) {
    if (first < 0 || last >= header_.blocks || first > last) return false;
    piecesOf(0, first, last, pieces_);
    // A copy, because pieces_ is shared scratch space: a visit that asks this index for another
    // range would refill it during the loop.
    const std::vector<Piece> pieces = pieces_;
    for (const Piece& p : pieces)
        if (!walkNode(p.level, p.k, column, visit)) return false;
    return true;
}

// Level 0 has no sums, so there sums is left untouched. Higher up, the node says where its sums
// lie in their own stream; an empty entry, one past the end, or one whose count of non-numbers
// differs from the node's makes the whole index damaged.
bool DataIndex::nodeAt(int level, std::int64_t k, std::size_t column, IndexNode& out, IndexSums* sums) {
    const char* at = node(level, k, column);
    if (!at) return false;
    out = decodeIndexNode(at, level);
    if (!sums || level == 0) return true;
    std::string bytes(out.statsLength, '\0');
    if (out.statsLength == 0 || out.statsOffset + out.statsLength > header_.statsBytes ||
        !store_->read(IndexStore::sumsStream, out.statsOffset, bytes.data(), bytes.size()) ||
        !decodeIndexSums(header_, level, k, column, bytes, *sums) || sums->notNumbers != out.notNumbers) {
        damaged_ = true;
        return false;
    }
    return true;
}

// first and last count nodes of level 1, not blocks: with 16 blocks to a node, 0 .. 1 means blocks
// 0 .. 31. Splitting starts at level 1, so each piece has sums.
bool DataIndex::sumsSpan(std::size_t column, std::int64_t first, std::int64_t last, IndexSums& out) {
    out = IndexSums{};
    if (first < 0 || last >= header_.nodes(1) || first > last) return false;
    piecesOf(1, first, last, pieces_);
    IndexNode n;
    IndexSums part;
    for (const Piece& p : pieces_) {
        if (!nodeAt(p.level, p.k, column, n, &part)) return false;
        out.sums.merge(part.sums);
        out.notNumbers += part.notNumbers;
    }
    return true;
}

// ---- the data files and their indexes ----

IndexSource indexSource(const std::string& dosName) {
    IndexSource s;
    s.host = hostPath(dosName);
    std::error_code ec;
    // The canonical path has links resolved, so several names of one file share one index. When it
    // cannot be resolved, found stays false.
    s.real = fs::canonical(s.host, ec).string();
    if (ec) return s;
    HostReader file;
    s.found = file.open(s.real) == 0 && file.identity(s.now) == 0 && s.now.regular;
    return s;
}

bool indexLayoutOf(const IndexSource& source, IndexHeader& h) {
    HostReader file;
    if (file.open(source.real) != 0) return false;
    std::array<char, 4096> first{};
    std::size_t got = 0;
    if (file.readAt(0, first.data(), first.size(), got) != 0) return false;
    std::size_t end = 0;
    while (end < got && first[end] != '\r' && first[end] != '\n' && first[end] != 26) ++end;
    h = IndexHeader{};
    h.source = source.real;
    // A line that meets LF first ends in one byte; CR, the DOS end mark 26 or no end within the
    // bytes read counts as two.
    h.lineEndBytes = end < got && first[end] == '\n' ? 1 : 2;
    const std::string_view line(first.data(), std::min<std::size_t>(end, maxLineLength));
    h.dataWidth = static_cast<std::uint16_t>(line.size());
    // Columns are taken from the first line alone, up to the first number for which locateColumn
    // leaves copyIndex 0.
    for (std::uint16_t k = 1; k <= 256; ++k) {
        IndexColumn c;
        locateColumn(line, k, c.copyIndex, c.count);
        if (c.copyIndex == 0) break;
        h.columns.push_back(c);
    }
    const std::int64_t records = static_cast<std::int64_t>(source.now.size / h.recordSize());
    if (h.columns.empty() || records < indexWorthRecords) return false;
    // Blocks large enough that the nodes of all columns take about 1/30 of
    // the records' bytes.
    const std::uint64_t wanted = 1100u * h.columns.size() / h.recordSize() + 1;
    // Rounds up to a power of two between 64 and 4096 records. 8 columns in records of 66 bytes
    // want 134, which gives a shift of 8, so 256 records.
    h.blockShift = static_cast<std::uint8_t>(std::clamp(static_cast<int>(std::bit_width(wanted - 1)), 6, 12));
    h.fanShift = 4;
    h.device = source.now.device;
    h.inode = source.now.inode;
    h.size = source.now.size;
    h.modifiedNs = source.now.modifiedNs;
    h.changedNs = source.now.changedNs;
    const std::int64_t most = std::numeric_limits<std::int32_t>::max();
    // Only whole blocks are indexed: 100000 records in blocks of 256 make 390 blocks, and the last
    // 160 records stay outside. As 16384 records are required and a block has at most 4096, there
    // are at least four blocks.
    h.blocks = std::min(records, most) >> h.blockShift;
    return true;
}

bool indexFits(const IndexHeader& h, const FileIdentity& now) {
    return h.device == now.device && h.inode == now.inode && h.size == now.size && h.modifiedNs == now.modifiedNs &&
           h.changedNs == now.changedNs;
}

namespace {

// The checks of the first and the last indexCheckedBytes of the records
// indexed; false when they cannot be read.
bool edgeChecks(const std::string& hostPath, std::uint64_t bytes, std::uint64_t& head, std::uint64_t& tail) {
    HostReader file;
    if (file.open(hostPath) != 0) return false;
    std::array<char, indexCheckedBytes> buffer;
    // Fewer bytes than the buffer holds are taken whole, so bytes - n below cannot go under zero;
    // the two stretches may then overlap.
    const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(bytes, buffer.size()));
    std::size_t got = 0;
    if (file.readAt(0, buffer.data(), n, got) != 0 || got != n) return false;
    head = indexChecksum(buffer.data(), n, 1);
    if (file.readAt(bytes - n, buffer.data(), n, got) != 0 || got != n) return false;
    tail = indexChecksum(buffer.data(), n, 2);
    return true;
}

}  // namespace

bool indexEdgeChecks(const std::string& hostPath, const IndexHeader& h, std::uint64_t& head, std::uint64_t& tail) {
    // Measured to the end of the indexed records, not of the file, so records added later do not
    // move the tail that is compared.
    return edgeChecks(hostPath, static_cast<std::uint64_t>(h.indexedRecords()) * h.recordSize(), head, tail);
}

bool indexExtends(const IndexHeader& h, const FileIdentity& now, const std::string& hostPath) {
    // The times are not compared, since appending changes them. These cheap tests come before the
    // file is read.
    if (h.device != now.device || h.inode != now.inode || now.size < h.size) return false;
    std::uint64_t head = 0, tail = 0;
    return indexEdgeChecks(hostPath, h, head, tail) && head == h.headCheck && tail == h.tailCheck;
}

namespace {

// What the run knows of each data file's index, by the file's real path.
struct KnownIndex {
    std::unique_ptr<DataIndex> index;
    // Also set when the look found nothing, so a missing index is not searched for at every call.
    bool looked = false;         // the cache was looked at for this identity
    FileIdentity lookedAt;
};
struct Indexes {
    std::unordered_map<std::string, KnownIndex> byReal;
    std::unordered_map<std::string, std::string> realOf;  // by DOS name
};
Indexes indexes;
const ViewerReset indexesReset([] { forgetIndexes(); });

bool sameIdentity(const FileIdentity& a, const FileIdentity& b) {
    return a.device == b.device && a.inode == b.inode && a.size == b.size && a.modifiedNs == b.modifiedNs &&
           a.changedNs == b.changedNs;
}

// The index of the cache, when its header is whole and its streams hold
// what it says.
std::unique_ptr<DataIndex> cachedIndex(const std::string& real) {
    std::string why;
    std::unique_ptr<IndexStore> store = cacheIndexStore(real, why, false);  // looked at, nothing made
    std::string bytes;
    IndexHeader h;
    // The path in the header must be the one asked for, or the index would answer for another
    // file.
    if (!store || !store->readHeader(bytes) || !decodeIndexHeader(bytes, h) || h.source != real) return nullptr;
    // Only the lengths are tested here, and longer streams pass; the contents are checked group by
    // group when node loads them.
    for (int l = 0; l < h.levels(); ++l)
        if (store->size(l) < static_cast<std::uint64_t>(h.groups(l)) * h.columns.size() * indexGroupBytes(h, l))
            return nullptr;
    if (store->size(IndexStore::sumsStream) < h.statsBytes) return nullptr;
    return std::make_unique<DataIndex>(std::move(h), std::move(store));
}

// The known index of the file as it is now: the one loaded, or the cache's
// (looked at once for each identity of the file).
KnownIndex& knownIndex(const std::string& real, const FileIdentity& now) {
    KnownIndex& k = indexes.byReal[real];
    // A damaged index is dropped. Where the cache was already looked at for this identity it is
    // not loaded from there again, so indexDataFile builds a new one.
    if (k.index && k.index->damaged()) k.index.reset();
    const bool fits = k.index && indexFits(k.index->header(), now);
    if (!fits && !(k.looked && sameIdentity(k.lookedAt, now))) {
        k.looked = true;
        k.lookedAt = now;
        std::unique_ptr<DataIndex> cached = cachedIndex(real);
        // A cached index that does not fit is still kept when there is no other, or when it covers
        // more blocks: indexDataFile may extend it. Callers therefore test the fit themselves.
        if (cached && (!k.index || indexFits(cached->header(), now) ||
                       cached->header().blocks > k.index->header().blocks))
            k.index = std::move(cached);
    }
    return k;
}

// Resolves a name once and remembers the result, even an empty one, until readyIndex or
// indexDataFile sets it again or forgetIndexes clears it.
const std::string& realOf(const std::string& dosName) {
    auto it = indexes.realOf.find(dosName);
    if (it == indexes.realOf.end()) it = indexes.realOf.emplace(dosName, indexSource(dosName).real).first;
    return it->second;
}

}  // namespace

// The pointer belongs to the table: a later call for the same file may replace the index, and
// forgetIndexes destroys it.
DataIndex* readyIndex(const std::string& dosName) {
    const IndexSource s = indexSource(dosName);
    if (!s.found) return nullptr;
    indexes.realOf[dosName] = s.real;
    KnownIndex& k = knownIndex(s.real, s.now);
    return k.index && indexFits(k.index->header(), s.now) ? k.index.get() : nullptr;
}

// Only the path comes from the remembered name; size, times and inode are those of the handle, so
// a file since replaced under that name is judged by what the caller really reads.
DataIndex* readyIndexOf(const std::string& dosName, int handle) {
    FileIdentity now;
    if (identityOfOpenFile(handle, now) != 0 || !now.regular) return nullptr;
    const std::string& real = realOf(dosName);
    if (real.empty()) return nullptr;
    KnownIndex& k = knownIndex(real, now);
    return k.index && indexFits(k.index->header(), now) ? k.index.get() : nullptr;
}

// Tries the cheapest way first: an index that fits, then extending, then a build in the cache,
// then one in memory. A stop by progress is returned at once, while a failure moves on to the next
// way.
IndexOutcome indexDataFile(const std::string& dosName, const Progress& progress) {
    const IndexSource s = indexSource(dosName);
    IndexHeader h;
    // A short file has none, and nothing of the cache is looked at for it.
    if (!s.found || !indexLayoutOf(s, h)) return IndexOutcome::failed;
    indexes.realOf[dosName] = s.real;
    KnownIndex& k = knownIndex(s.real, s.now);
    if (k.index && indexFits(k.index->header(), s.now)) return IndexOutcome::ready;
    // Follow mode adds what the file gained; anything else is built anew.
    if (k.index && runOptions.followMode != 0 && indexExtends(k.index->header(), s.now, s.real)) {
        const IndexOutcome extended = extendIndex(*k.index, s.now, s.real, progress);
        if (extended != IndexOutcome::failed) return extended;
    }
    std::random_device random;
    // Random bits in both halves, mixed with the change time, make it very unlikely that two
    // builds share a generation.
    h.generation = (static_cast<std::uint64_t>(random()) << 32) ^ random() ^ static_cast<std::uint64_t>(s.now.changedNs);
    std::string why;
    std::unique_ptr<IndexStore> store = cacheIndexStore(s.real, why);
    if (store && !store->lockForWriting()) store.reset();  // another viewer builds it: this one keeps its own
    IndexOutcome built = IndexOutcome::failed;
    if (store) {
        k.index.reset();  // its files are about to change
        built = buildIndex(h, *store, s.real, progress);
        store->unlockWriting();
    }
    // Reached without a usable cache store or after a failed build in it; the memory store then
    // serves this run only.
    if (built == IndexOutcome::failed) {
        store = memoryIndexStore();
        built = buildIndex(h, *store, s.real, progress);
    }
    if (built != IndexOutcome::ready) return built;
    k.index = std::make_unique<DataIndex>(std::move(h), std::move(store));
    // Should this index later be dropped as damaged, the cache is looked at again even though the
    // file is unchanged.
    k.looked = false;
    return IndexOutcome::ready;
}

// Every DataIndex pointer handed out before is dead after this, and indexes kept only in memory
// have to be built again.
void forgetIndexes() { indexes = Indexes{}; }
