#include "viewer/draw/readahead.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>
#include <unordered_map>

#include "platform/console/console.h"
#include "viewer/draw/peaks.h"
#include "viewer/draw/plot.h"
#include "viewer/draw/recordreader.h"
#include "viewer/draw/strips.h"
#include "viewer/recording/config.h"
#include "viewer/recording/datablock.h"
#include "viewer/recording/trace.h"

bool plotReadsAhead = true;

namespace {

// A pass over one file, read on a thread of the pool: what it is given are
// copies (it reads nothing of the viewer's state), what it gives is read
// only once it is done.
struct Pass {
    ChannelData data;
    std::int64_t n = 0;
    TraceLayout t;
    bool gaps = false;  // the recording's non-numbers are gaps
    std::vector<ChannelRecord> channels;  // the file's first channel first
    std::vector<std::uint32_t> numbers;   // theirs
    std::vector<KeptTrace> traces;        // theirs, once done
    std::atomic<bool> stop{false};
    std::mutex lock;
    std::condition_variable ended;
    bool done = false;  // under lock
};

std::atomic<bool> closing{false};  // the program ends

bool stopped(const Pass& p) { return p.stop.load(std::memory_order_relaxed) || closing.load(std::memory_order_relaxed); }

bool sameField(const ChannelRecord& a, const ChannelRecord& b) {
    return a.dataWidth == b.dataWidth && a.copyIndex == b.copyIndex && a.count == b.count;
}

// The pass of the plot (plot.cpp's OnePass) with every trace kept: the same
// records taken, in the same pieces of a column, into the same runs.
class KeptPass {
public:
    explicit KeptPass(Pass& p) : p_(p), reader_(p.data, p.t.first, p.t.step, p.t.end), fieldOf_(p.channels.size()) {
        for (std::size_t k = 0; k < p.channels.size(); ++k) {
            std::size_t f = 0;
            while (f < fields_.size() && !sameField(*fields_[f].channel, p.channels[k])) ++f;
            if (f == fields_.size()) fields_.push_back({&p.channels[k], {}});
            fieldOf_[k] = f;
        }
        mayGap_.assign(fields_.size(), 0);
        runs_.resize(fields_.size());
        p.traces.assign(p.channels.size(), KeptTrace{});
    }

    void read() {
        const TraceLayout& t = p_.t;
        if (take(1) == 0) return;  // cut since its opening: no trace read
        for (std::size_t k = 0; k < p_.traces.size(); ++k) {
            KeptTrace& trace = p_.traces[k];
            trace.count = p_.n;
            trace.read = true;
            trace.firstValue = firstPoint(fieldOf_[k]);
        }
        const std::int64_t points = (t.end - t.first) / t.step;
        auto column = [&](std::int64_t k) { return traceColumn(t, k); };
        const Real perPoint = static_cast<Real>(t.step) * t.xScale;
        const Real pointsPerDot = 1 / perPoint;
        const std::size_t perPiece = std::max<std::size_t>(1, pieceBytes / p_.data.recordSize);
        int x = column(1);
        for (std::int64_t k = 1; k <= points && !stopped(p_) && !p_.traces[0].dropped;) {
            std::int64_t last = k;
            int next = -1;
            if (perPoint < 1) last = lastOfColumn(k, points, x, column, pointsPerDot, t.xOffset, next);
            const std::size_t count = take(std::min(static_cast<std::size_t>(last - k + 1), perPiece));
            if (count == 0) break;
            add(x);
            k += static_cast<std::int64_t>(count);
            x = k == last + 1 && next >= 0 ? next : column(k);
        }
    }

private:
    std::size_t take(std::size_t wanted) {
        taken_ = reader_.take(wanted);
        if (taken_.second == 0) return 0;
        const std::size_t size = p_.data.recordSize;
        channelValueRanges(taken_.first, taken_.second, size, fields_);
        if (!reader_.held(taken_)) {
            if (taken_.second == 0) return 0;
            channelValueRanges(taken_.first, taken_.second, size, fields_);
        }
        anyMayGap_ = false;
        for (std::size_t f = 0; p_.gaps && f < fields_.size(); ++f) {
            mayGap_[f] = fields_[f].values.low <= 0 && fields_[f].values.high >= 0;
            anyMayGap_ = anyMayGap_ || mayGap_[f] != 0;
            runs_[f].clear();
        }
        return taken_.second;
    }

    Real firstPoint(std::size_t f) const {
        if (mayGap_[f] == 0) return fields_[f].values.last;
        Real value = 0;
        const std::string_view record(taken_.first, p_.data.recordSize);
        return channelNumberOf(record, *fields_[f].channel, value) ? value : gapValue;
    }

    void add(int x) {
        for (std::size_t k = 0; k < p_.traces.size(); ++k) {
            KeptTrace& trace = p_.traces[k];
            if (trace.dropped) continue;
            const std::size_t f = fieldOf_[k];
            if (!anyMayGap_) {
                trace.add(x, fields_[f].values);
            } else if (mayGap_[f] == 0) {
                trace.addAmongGaps(x, fields_[f].values);
            } else {
                for (const ValueRange& v : runsOf(f)) {
                    if (isGap(v.low)) trace.addGap(x);
                    else trace.addAmongGaps(x, v);
                    if (trace.dropped) break;
                }
            }
        }
    }

    const std::vector<ValueRange>& runsOf(std::size_t f) {
        if (runs_[f].empty())
            channelRunsBetweenGaps(taken_.first, taken_.second, p_.data.recordSize, *fields_[f].channel, runs_[f]);
        return runs_[f];
    }

    Pass& p_;
    RecordReader reader_;
    std::vector<FieldValues> fields_;
    std::vector<std::size_t> fieldOf_;  // by channel
    RecordReader::Records taken_{nullptr, 0};
    std::vector<char> mayGap_;                   // by field
    bool anyMayGap_ = false;
    std::vector<std::vector<ValueRange>> runs_;  // by field, of the records taken last
};

#ifndef __EMSCRIPTEN__

// The pool: a few threads, started with the first plot that reads ahead,
// each taking the passes in the order they came.
class Pool {
public:
    explicit Pool(std::size_t threads) {
        for (std::size_t k = 0; k < threads; ++k) threads_.emplace_back([this] { work(); });
    }
    ~Pool() {
        closing = true;
        {
            const std::lock_guard hold(lock_);
            closed_ = true;
        }
        wake_.notify_all();
        for (std::thread& t : threads_) t.join();
    }
    Pool(const Pool&) = delete;
    Pool& operator=(const Pool&) = delete;

    std::size_t size() const { return threads_.size(); }
    void run(std::shared_ptr<Pass> pass) {
        {
            const std::lock_guard hold(lock_);
            queue_.push_back(std::move(pass));
        }
        wake_.notify_one();
    }

private:
    void work() {
        for (;;) {
            std::shared_ptr<Pass> pass;
            {
                std::unique_lock hold(lock_);
                wake_.wait(hold, [this] { return closed_ || !queue_.empty(); });
                if (queue_.empty()) return;
                pass = std::move(queue_.front());
                queue_.pop_front();
            }
            if (!stopped(*pass)) KeptPass(*pass).read();
            {
                const std::lock_guard hold(pass->lock);
                pass->done = true;
            }
            pass->ended.notify_all();
        }
    }

    std::mutex lock_;
    std::condition_variable wake_;
    std::deque<std::shared_ptr<Pass>> queue_;
    bool closed_ = false;
    std::vector<std::thread> threads_;
};

Pool& pool() {
    // One thread is the plot's own; a few more are enough for the files a
    // screen shows, and leave the machine to the rest.
    static Pool threads([] {
        const unsigned processors = std::thread::hardware_concurrency();
        return processors > 1 ? std::min<std::size_t>(processors - 1, 7) : 0;
    }());
    return threads;
}

std::size_t poolThreads() { return pool().size(); }
void runOnPool(std::shared_ptr<Pass> pass) { pool().run(std::move(pass)); }

#else

// The browser build has no threads: every pass is read in turn.
std::size_t poolThreads() { return 0; }
void runOnPool(std::shared_ptr<Pass>) {}

#endif

// The plot's passes ahead, on its own thread.
struct Ahead {
    const std::vector<std::uint32_t>* nextOfFile = nullptr;
    std::vector<std::uint32_t> leads;  // the first channels of the files after the first file's
    std::size_t started = 0;           // leads started or passed over
    std::unordered_map<std::uint32_t, std::shared_ptr<Pass>> running;  // by lead
    std::vector<std::shared_ptr<Pass>> givenUp;
    std::size_t taken = 0;
};
Ahead ahead;
std::size_t lastTaken = 0;  // by the last plot
const ViewerParts aheadParts(plotReadsAhead, ahead, lastTaken);

std::shared_ptr<Pass> passOf(std::uint32_t i) {
    const ChannelRecord& lead = channelTable[i];
    auto p = std::make_shared<Pass>();
    p->n = openChannelData(lead, p->data);
    p->t = traceLayout(lead, p->n, "plotChannels");
    if (!p->t.scaled || p->t.end < p->t.first) return nullptr;
    p->gaps = runOptions.nonNumberGaps;
    // The traces in flight stay within the plot's bound of kept traces.
    const std::size_t most = 1 + plotKeptLimit / (poolThreads() + 1);
    p->channels.push_back(lead);
    p->numbers.push_back(i);
    for (std::uint32_t j = (*ahead.nextOfFile)[i]; j != 0 && p->channels.size() < most; j = (*ahead.nextOfFile)[j]) {
        const ChannelRecord& other = channelTable[j];
        if (other.dataWidth + other.lineEndBytes != p->data.recordSize || other.upperValue == other.lowerValue ||
            !stripDrawn(j))
            continue;
        p->channels.push_back(other);
        p->numbers.push_back(j);
    }
    return p;
}

void startNext() {
    while (ahead.started < ahead.leads.size() && ahead.running.size() < poolThreads()) {
        const std::uint32_t i = ahead.leads[ahead.started++];
        if (std::shared_ptr<Pass> p = passOf(i)) {
            ahead.running.emplace(i, p);
            runOnPool(std::move(p));
        }
    }
}

void giveUp(const std::shared_ptr<Pass>& p) {
    p->stop = true;
    ahead.givenUp.push_back(p);
}

bool sameLayout(const TraceLayout& a, const TraceLayout& b) {
    return a.scaled == b.scaled && a.first == b.first && a.end == b.end && a.step == b.step &&
           a.xOffset == b.xOffset && a.xScale == b.xScale;
}

// Waits for the pass, with a look at the keys as a pass of the plot's own
// would take: false when a key came first.
bool awaitPass(Pass& p) {
    if (keyPressed()) return false;
    std::unique_lock hold(p.lock);
    while (!p.ended.wait_for(hold, std::chrono::milliseconds(2), [&p] { return p.done; })) {
        hold.unlock();
        const bool key = keyPressed();
        hold.lock();
        if (key) return false;
    }
    return true;
}

}  // namespace

std::size_t readAheadThreads() { return plotReadsAhead ? poolThreads() : 0; }

void startReadingAhead(const std::vector<std::uint32_t>& nextOfFile) {
    stopReadingAhead();
    lastTaken = 0;
    if (!plotReadsAhead || !plotFastPaths || peaksShown()) return;
    ahead.nextOfFile = &nextOfFile;
    std::vector<bool> later(nextOfFile.size(), false);
    for (std::uint32_t next : nextOfFile)
        if (next != 0) later[next] = true;
    for (std::uint32_t i = 1; i < nextOfFile.size() && i <= channelCount; ++i) {
        const ChannelRecord& c = channelTable[i];
        if (!later[i] && c.upperValue != c.lowerValue && stripDrawn(i)) ahead.leads.push_back(i);
    }
    // The first file's pass is the plot's own, drawn as it is read; the
    // threads start with the first plot of more than one file.
    ahead.started = std::min<std::size_t>(1, ahead.leads.size());
    if (ahead.leads.size() > 1 && poolThreads() > 0) startNext();
}

bool takeTracesAhead(std::uint32_t i, std::int64_t n, const TraceLayout& t, std::vector<TraceAhead>& traces) {
    const auto found = ahead.running.find(i);
    if (found == ahead.running.end()) return false;
    const std::shared_ptr<Pass> p = found->second;
    ahead.running.erase(found);
    startNext();
    if (n != p->n || !sameLayout(t, p->t) || !awaitPass(*p) || p->traces.empty() || p->traces[0].dropped) {
        giveUp(p);
        return false;
    }
    traces.clear();
    for (std::size_t k = 0; k < p->traces.size(); ++k) traces.push_back({p->numbers[k], std::move(p->traces[k])});
    ++ahead.taken;
    return true;
}

void stopReadingAhead() {
    for (auto& [i, p] : ahead.running) giveUp(p);
    for (const std::shared_ptr<Pass>& p : ahead.givenUp) {
        std::unique_lock hold(p->lock);
        p->ended.wait(hold, [&p] { return p->done; });
    }
    lastTaken = std::max(lastTaken, ahead.taken);
    ahead = Ahead{};
}

std::size_t passesTakenAhead() { return lastTaken; }
