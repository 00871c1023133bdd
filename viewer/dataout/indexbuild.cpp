// Building an index in one pass over the data file: chunks of whole groups
// of blocks read and taken apart on several threads, each writing the
// levels within its chunk; the levels above put together here, chunk after
// chunk in their order, from the chunks' top nodes.
#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <system_error>
#include <thread>

#include "platform/runtime/runtime.h"
#include "viewer/dataout/index.h"
#include "viewer/recording/kernels.h"

namespace {

// A node being put together from its children, of one column.
struct OpenNode {
    ValueRange values;
    bool any = false;
    std::int64_t notNumbers = 0;
    ChannelSums sums;

    void add(const ValueRange& v, std::int64_t n) {
        if (!any) {
            values = v;
            any = true;
        } else {
            values.low = std::min(values.low, v.low);
            values.high = std::max(values.high, v.high);
            values.last = v.last;
        }
        notNumbers += n;
    }
};
using Nodes = std::vector<OpenNode>;  // a column each

// The fields of every column of the records, and their readers.
struct Fields {
    Fields(const IndexHeader& h, const Kernels& loops) {
        channels.resize(h.columns.size());
        for (std::size_t c = 0; c < channels.size(); ++c) {
            ChannelRecord& r = channels[c];
            r.dataWidth = h.dataWidth;
            r.lineEndBytes = h.lineEndBytes;
            r.copyIndex = h.columns[c].copyIndex;
            r.count = h.columns[c].count;
            readers.emplace_back(r, loops);
        }
        for (const ChannelRecord& r : channels) values.push_back({&r, {}});
        notNumbers.resize(channels.size());
    }
    std::vector<ChannelRecord> channels;
    std::vector<FieldValues> values;
    std::vector<FieldSumsReader> readers;
    std::vector<std::int64_t> notNumbers;
};

// Writes the levels lowest .. top - 1 of a part of the index, node after
// node, and gives the whole nodes of level top.
class TreeWriter {
public:
    TreeWriter(const IndexHeader& h, IndexStore& store, int lowest, int top, std::int64_t first)
        : h_(h), store_(store), lowest_(lowest), top_(top), columns_(h.columns.size()) {
        const auto levels = static_cast<std::size_t>(top + 1);
        next_.resize(levels);
        children_.assign(levels, 0);
        open_.assign(levels, Nodes{});
        for (int l = lowest + 1; l <= top; ++l) open_[static_cast<std::size_t>(l)] = Nodes(columns_);
        groups_.resize(levels);
        for (int l = lowest; l < top; ++l) {
            next_[static_cast<std::size_t>(l)] = first >> (h.fanShift * (l - lowest));
            groups_[static_cast<std::size_t>(l)].assign(columns_, std::vector<char>(indexGroupBytes(h, l), 0));
        }
    }

    // Where the sums of the blocks go (lowest is 0): the open node above them.
    ChannelSums& blockSums(std::size_t c) { return open_[1][c].sums; }

    // A block's values and non-numbers, their sums added to blockSums.
    void addBlock(const Fields& f) {
        const std::int64_t k = next_[0]++;
        const std::size_t at = static_cast<std::size_t>(k & (h_.fan() - 1)) * indexNodeBytes(0);
        for (std::size_t c = 0; c < columns_; ++c) {
            IndexNode n;
            n.values = f.values[c].values;
            n.notNumbers = static_cast<std::uint32_t>(f.notNumbers[c]);
            encodeIndexNode(n, 0, groups_[0][c].data() + at);
            open_[1][c].add(n.values, f.notNumbers[c]);
        }
        if ((k & (h_.fan() - 1)) == h_.fan() - 1) flushGroups(0, k >> h_.fanShift);
        childDone(1);
    }

    // A whole node of a level from lowest up (at least 1).
    void addNode(int level, Nodes& nodes) {
        const auto l = static_cast<std::size_t>(level);
        const std::int64_t k = next_[l]++;
        const std::size_t at = static_cast<std::size_t>(k & (h_.fan() - 1)) * indexNodeBytes(level);
        for (std::size_t c = 0; c < columns_; ++c) {
            IndexNode n;
            n.values = nodes[c].values;
            n.notNumbers = static_cast<std::uint32_t>(nodes[c].notNumbers);
            IndexSums s{nodes[c].sums, nodes[c].notNumbers};
            const std::string bytes = encodeIndexSums(h_, level, k, c, s);
            if (!store_.append(bytes, n.statsOffset)) failed_ = true;
            n.statsLength = static_cast<std::uint32_t>(bytes.size());
            encodeIndexNode(n, level, groups_[l][c].data() + at);
            if (level + 1 <= top_) {
                OpenNode& up = open_[l + 1][c];
                up.add(n.values, nodes[c].notNumbers);
                up.sums.merge(nodes[c].sums);
            }
        }
        if ((k & (h_.fan() - 1)) == h_.fan() - 1) flushGroups(level, k >> h_.fanShift);
        if (level + 1 <= top_) childDone(level + 1);
    }

    // Continues an index: the nodes of the groups and open nodes that hold
    // block first (a multiple of fan()) taken from it.
    bool resume(DataIndex& index, std::int64_t first) {
        for (int l = lowest_; l < top_; ++l) {
            const auto ls = static_cast<std::size_t>(l);
            const std::int64_t next = next_[ls];
            const std::int64_t from = next & ~(h_.fan() - 1);
            children_[ls + 1] = next - from;
            for (std::int64_t k = from; k < next; ++k)
                for (std::size_t c = 0; c < columns_; ++c) {
                    IndexNode n;
                    IndexSums s;
                    if (!index.nodeAt(l, k, c, n, l > 0 ? &s : nullptr)) return false;
                    encodeIndexNode(n, l, groups_[ls][c].data() + static_cast<std::size_t>(k - from) * indexNodeBytes(l));
                    if (l + 1 > top_) continue;
                    OpenNode& up = open_[ls + 1][c];
                    up.add(n.values, n.notNumbers);
                    if (l > 0) up.sums.merge(s.sums);
                }
        }
        return first % h_.fan() == 0;
    }

    // Writes the groups left in part.
    bool finish() {
        for (int l = lowest_; l < top_; ++l) {
            const std::int64_t next = next_[static_cast<std::size_t>(l)];
            if ((next & (h_.fan() - 1)) != 0) flushGroups(l, next >> h_.fanShift);
        }
        return !failed_;
    }

    bool failed() const { return failed_; }
    // The whole node of level top, when it came.
    bool emitted = false;
    Nodes top;

private:
    void childDone(int level) {
        const auto l = static_cast<std::size_t>(level);
        if (++children_[l] < h_.fan()) return;
        children_[l] = 0;
        if (level == top_) {
            top = std::move(open_[l]);
            emitted = true;
        } else {
            addNode(level, open_[l]);
        }
        open_[l] = Nodes(columns_);
    }

    void flushGroups(int level, std::int64_t g) {
        for (std::size_t c = 0; c < columns_; ++c) {
            std::vector<char>& group = groups_[static_cast<std::size_t>(level)][c];
            sealIndexGroup(h_, level, g, c, group.data());
            if (!store_.write(level, indexGroupOffset(h_, level, g, c), group.data(), group.size())) failed_ = true;
            std::fill(group.begin(), group.end(), 0);
        }
    }

    const IndexHeader& h_;
    IndexStore& store_;
    int lowest_;
    int top_;
    std::size_t columns_;
    std::vector<std::int64_t> next_;      // the next node of each level written
    std::vector<std::int64_t> children_;  // children of the open node of each level
    std::vector<Nodes> open_;
    std::vector<std::vector<std::vector<char>>> groups_;  // by level and column
    bool failed_ = false;
};

// The bytes of blocks first .. first + count - 1 read into buffer (with
// room after them for the readers); false when the file no longer holds them.
bool readBlocks(const HostReader& file, const IndexHeader& h, std::int64_t first, std::int64_t count,
                std::vector<char>& buffer) {
    const std::size_t bytes = static_cast<std::size_t>(count << h.blockShift) * h.recordSize();
    buffer.resize(bytes + 64);
    std::fill(buffer.begin() + static_cast<std::ptrdiff_t>(bytes), buffer.end(), 0);
    std::size_t got = 0;
    return file.readAt(static_cast<std::uint64_t>(first << h.blockShift) * h.recordSize(), buffer.data(), bytes, got) ==
               0 &&
           got == bytes;
}

// Takes apart count blocks from bytes (the first is block first).
void takeBlocks(const IndexHeader& h, const char* bytes, std::int64_t first, std::int64_t count, Fields& f,
                TreeWriter& tree) {
    const std::size_t size = h.recordSize();
    const auto records = static_cast<std::size_t>(h.blockRecords());
    for (std::int64_t b = 0; b < count; ++b) {
        const char* block = bytes + static_cast<std::size_t>(b) * records * size;
        const auto record = static_cast<std::int32_t>((first + b) << h.blockShift);
        channelValueRanges(block, records, size, f.values);
        for (std::size_t c = 0; c < f.channels.size(); ++c)
            f.notNumbers[c] = f.readers[c].read(block, size, static_cast<std::int64_t>(records), record, tree.blockSums(c));
        tree.addBlock(f);
    }
}

// The level whose nodes the chunks of work are: whole groups of at least
// 256 KB of records, fewer of them where the file is short.
int chunkLevel(const IndexHeader& h) {
    int level = 1;
    while (level < 3 && (static_cast<std::uint64_t>(h.blockRecords()) << (h.fanShift * level)) * h.recordSize() < (256u << 10))
        ++level;
    return level;
}

unsigned buildThreads(std::int64_t chunks) {
#if defined(__EMSCRIPTEN__) && !defined(__EMSCRIPTEN_PTHREADS__)
    (void)chunks;
    return 1;
#else
    const unsigned cores = indexBuildThreads != 0 ? indexBuildThreads : std::max(1u, std::thread::hardware_concurrency());
    return static_cast<unsigned>(std::min<std::int64_t>({chunks, cores, 16}));
#endif
}

bool tell(const Progress& progress, std::int64_t done, std::int64_t total) {
    return !progress || progress(total == 0 ? 1.0 : static_cast<double>(done) / static_cast<double>(total));
}

// The blocks from first on, on this thread alone, into a tree of every level.
IndexOutcome buildHere(const IndexHeader& h, const HostReader& file, TreeWriter& tree, std::int64_t first,
                       const Progress& progress) {
    Fields fields(h, kernels());
    // Blocks read at a time: about 4 MB.
    const auto blockBytes = static_cast<std::int64_t>(h.blockRecords() * h.recordSize());
    const std::int64_t step = std::clamp<std::int64_t>((4 << 20) / blockBytes, 1, h.fan() << h.fanShift);
    std::vector<char> buffer;
    for (std::int64_t b = first; b < h.blocks; b += step) {
        const std::int64_t count = std::min(step, h.blocks - b);
        if (!readBlocks(file, h, b, count, buffer)) return IndexOutcome::failed;
        takeBlocks(h, buffer.data(), b, count, fields, tree);
        if (tree.failed()) return IndexOutcome::failed;
        if (!tell(progress, b + count - first, h.blocks - first)) return IndexOutcome::stopped;
    }
    return tree.finish() ? IndexOutcome::ready : IndexOutcome::failed;
}

// The chunks of a build shared by its threads: each takes the next chunk
// not taken (at most window ahead of the one put together last), writes its
// levels and leaves its top node.
class ChunkWork {
public:
    ChunkWork(const IndexHeader& h, IndexStore& store, const HostReader& file, int level, std::int64_t chunks,
              unsigned threads)
        : h_(h), store_(store), file_(file), level_(level), chunks_(chunks),
          perChunk_(std::int64_t{1} << (h.fanShift * level)), window_(2 * static_cast<std::int64_t>(threads)),
          loops_(kernels()) {}

    // A thread's work, until every chunk is taken or the build stops.
    void work() {
        Fields fields(h_, loops_);
        std::vector<char> buffer;
        for (;;) {
            std::int64_t q = 0;
            {
                std::unique_lock lock(mutex_);
                changed_.wait(lock, [&] { return stop_ || claimed_ >= chunks_ || claimed_ < taken_ + window_; });
                if (stop_ || claimed_ >= chunks_) return;
                q = claimed_++;
            }
            const std::int64_t first = q * perChunk_;
            const std::int64_t count = std::min(perChunk_, h_.blocks - first);
            TreeWriter tree(h_, store_, 0, level_, first);
            bool ok = readBlocks(file_, h_, first, count, buffer);
            if (ok) takeBlocks(h_, buffer.data(), first, count, fields, tree);
            ok = ok && tree.finish();
            std::lock_guard lock(mutex_);
            if (!ok) failed_ = stop_ = true;
            if (ok && tree.emitted) done_[q] = std::move(tree.top);
            if (ok) finished_[q] = true;
            changed_.notify_all();
        }
    }

    // Waits a while for the next chunk in order: true when it came (whole:
    // with its top node in nodes). False when it has not come yet.
    bool takeNext(Nodes& nodes, bool& whole) {
        std::unique_lock lock(mutex_);
        changed_.wait_for(lock, std::chrono::milliseconds(20), [&] { return failed_ || finished_.count(taken_) > 0; });
        if (failed_ || finished_.count(taken_) == 0) return false;
        finished_.erase(taken_);
        const auto it = done_.find(taken_);
        whole = it != done_.end();
        if (whole) {
            nodes = std::move(it->second);
            done_.erase(it);
        }
        ++taken_;
        changed_.notify_all();
        return true;
    }

    std::int64_t taken() {
        std::lock_guard lock(mutex_);
        return taken_;
    }
    bool failed() {
        std::lock_guard lock(mutex_);
        return failed_;
    }
    void fail() {
        std::lock_guard lock(mutex_);
        failed_ = true;
    }
    void stop() {
        std::lock_guard lock(mutex_);
        stop_ = true;
        changed_.notify_all();
    }

private:
    const IndexHeader& h_;
    IndexStore& store_;
    const HostReader& file_;
    int level_;
    std::int64_t chunks_, perChunk_, window_;
    const Kernels& loops_;  // taken on the caller's thread: the others read nothing of the viewer's state
    std::mutex mutex_;
    std::condition_variable changed_;
    std::int64_t claimed_ = 0, taken_ = 0;
    bool stop_ = false, failed_ = false;
    std::map<std::int64_t, Nodes> done_;  // top nodes not put together yet (none for a partial chunk)
    std::map<std::int64_t, bool> finished_;
};

// The chunks on several threads; their top nodes put together here in order.
IndexOutcome buildOnThreads(const IndexHeader& h, IndexStore& store, const HostReader& file, int level,
                            std::int64_t chunks, unsigned threads, const Progress& progress) {
    ChunkWork work(h, store, file, level, chunks, threads);
    std::vector<std::thread> workers;
    for (unsigned t = 0; t < threads; ++t) {
        try {
            workers.emplace_back(&ChunkWork::work, &work);
        } catch (const std::system_error&) {
            break;  // as many as there are
        }
    }
    if (workers.empty()) work.fail();
    TreeWriter upper(h, store, level, std::max(level, h.levels()), 0);
    bool stopped = false;
    while (!stopped && !work.failed() && work.taken() < chunks) {
        Nodes nodes;
        bool whole = false;
        if (work.takeNext(nodes, whole) && whole) upper.addNode(level, nodes);
        if (upper.failed()) work.fail();
        if (work.taken() < chunks && !tell(progress, work.taken(), chunks)) stopped = true;
    }
    work.stop();
    for (std::thread& t : workers) t.join();
    if (work.failed()) return IndexOutcome::failed;
    if (stopped) return IndexOutcome::stopped;
    return upper.finish() ? IndexOutcome::ready : IndexOutcome::failed;
}

// The header of a build, written last: the file's edges checked as they are.
IndexOutcome seal(IndexHeader& h, IndexStore& store, const std::string& hostPath) {
    h.statsBytes = store.size(IndexStore::sumsStream);
    if (!indexEdgeChecks(hostPath, h, h.headCheck, h.tailCheck)) return IndexOutcome::failed;
    return store.writeHeader(encodeIndexHeader(h)) ? IndexOutcome::ready : IndexOutcome::failed;
}

std::vector<std::uint64_t> levelBytes(const IndexHeader& h) {
    std::vector<std::uint64_t> bytes;
    for (int l = 0; l < h.levels(); ++l)
        bytes.push_back(static_cast<std::uint64_t>(h.groups(l)) * h.columns.size() * indexGroupBytes(h, l));
    return bytes;
}

}  // namespace

unsigned indexBuildThreads = 0;

IndexOutcome buildIndex(IndexHeader& h, IndexStore& store, const std::string& hostPath, const Progress& progress) {
    HostReader file;
    if (file.open(hostPath) != 0) return IndexOutcome::failed;
    store.removeHeader();
    if (!store.cut(h.levels(), std::vector<std::uint64_t>(static_cast<std::size_t>(h.levels()), 0), 0))
        return IndexOutcome::failed;
    const int level = chunkLevel(h);
    const std::int64_t perChunk = std::int64_t{1} << (h.fanShift * level);
    const std::int64_t chunks = (h.blocks + perChunk - 1) / perChunk;
    const unsigned threads = buildThreads(chunks);
    IndexOutcome outcome = IndexOutcome::failed;
    if (threads > 1) {
        outcome = buildOnThreads(h, store, file, level, chunks, threads, progress);
    } else {
        TreeWriter tree(h, store, 0, std::max(1, h.levels()), 0);
        outcome = buildHere(h, file, tree, 0, progress);
    }
    if (outcome != IndexOutcome::ready) return outcome;
    return seal(h, store, hostPath);
}

IndexOutcome extendIndex(DataIndex& index, const FileIdentity& now, const std::string& hostPath,
                         const Progress& progress) {
    HostReader file;
    if (file.open(hostPath) != 0) return IndexOutcome::failed;
    const IndexHeader& old = index.header();
    IndexHeader h = old;
    h.size = now.size;
    h.modifiedNs = now.modifiedNs;
    h.changedNs = now.changedNs;
    const auto records = static_cast<std::int64_t>(now.size / h.recordSize());
    h.blocks = std::min<std::int64_t>(records, std::numeric_limits<std::int32_t>::max()) >> h.blockShift;
    if (!index.store().lockForWriting()) return IndexOutcome::failed;
    struct Unlock {
        IndexStore& store;
        ~Unlock() { store.unlockWriting(); }
    } unlock{index.store()};
    // From the last whole node of level 1: its sums are the first that
    // must be read again.
    const std::int64_t first = old.blocks & ~(old.fan() - 1);
    TreeWriter tree(h, index.store(), 0, std::max(1, h.levels()), first);
    if (!tree.resume(index, first)) return IndexOutcome::failed;
    if (!index.store().cut(old.levels(), levelBytes(old), old.statsBytes)) return IndexOutcome::failed;
    const IndexOutcome outcome = buildHere(h, file, tree, first, progress);
    if (outcome != IndexOutcome::ready) return outcome;
    const IndexOutcome sealed = seal(h, index.store(), hostPath);
    if (sealed == IndexOutcome::ready) index.replaceHeader(h);
    return sealed;
}
