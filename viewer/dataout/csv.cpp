#include "viewer/dataout/csv.h"

#include <algorithm>
#include <cmath>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <optional>
#include <system_error>
#include <thread>
#include <vector>

#include "platform/chargen/chargen.h"
#include "platform/dos/safefile.h"
#include "viewer/dataout/fields.h"
#include "viewer/dataout/times.h"
#include "viewer/recording/fieldshape.h"
#include "viewer/recording/clocktext.h"
#include "viewer/recording/kernels.h"
#include "viewer/state/state.h"

namespace {

// A channel field holds at most a line's 255 bytes.
constexpr std::size_t fieldBytes = 255;
// The most records a run of one layout is looked for in at once.
constexpr std::size_t runPiece = 160;

std::vector<std::string> headerCells(std::span<const std::uint32_t> channels, const ReferencePairing& pairing,
                                     bool clock) {
    std::vector<std::string> cells = {titleWithUnit(channelName(0))};
    if (clock) cells.emplace_back("clock");
    for (std::uint32_t c : channels) cells.push_back(titleWithUnit(channelName(c)));
    for (const ChannelRecord& c : pairing.channels) {
        ChannelName name{sjisToUtf8(c.verticalTitle), sjisToUtf8(c.verticalUnit)};
        if (name.unit.find_first_not_of(' ') == std::string::npos) name.unit.clear();
        cells.push_back(titleWithUnit(name) + " (ref)");
    }
    return cells;
}

// The reference's cells after the run's: its fields of the record in force
// at each row's time.
struct ReferenceCells {
    explicit ReferenceCells(const ReferencePairing& pairing)
        : records(pairing.channels), clock(pairing.clock()), count(pairing.channels.size()) {}
    ReferenceRecords records;
    RecordInForce clock;
    std::size_t count;

    // Those of the run's record k, each after a comma (nothing for none).
    char* write(char* p, std::int32_t k) {
        const std::int32_t j = clock.atRecord(k);
        for (std::size_t i = 0; i < count; ++i) {
            *p++ = ',';
            if (j < 0) continue;
            const FieldNumber f = records.field(i, j);
            if (!f.number) continue;
            std::memcpy(p, f.text.data(), f.text.size());
            p += f.text.size();
        }
        return p;
    }
};

// One channel's cells in a block of records: its fields' texts, runs of one
// layout copied as they stand (found by the kernel set's vector loop), any
// other field read by the field reader.
class ColumnCells {
public:
    ColumnCells(const ChannelRecord& c, const Kernels& loops) : shape_(loops) {
        if (c.copyIndex >= 1 && c.copyIndex <= c.dataWidth) {
            offset_ = c.copyIndex - 1u;
            width_ = std::min<std::size_t>(c.count, c.dataWidth - offset_);
        }
    }

    // A new block: got records from bytes, recordSize apart.
    void startBlock(const char* bytes, std::size_t got, std::size_t recordSize) {
        fields_ = bytes + offset_;
        got_ = got;
        stride_ = recordSize;
        runEnd_ = 0;
    }

    // The end of the run of one layout that record at of the block is in;
    // at where it is in none. Looked for a piece at a time, so that its
    // records are still in the processor's cache when they are copied.
    std::size_t runEnd(std::size_t at) {
        if (at < runEnd_ || at >= got_) return std::max(runEnd_, at);
        runEnd_ = at + shape_.run(fields_ + at * stride_, std::min(got_ - at, runPiece), stride_);
        return runEnd_;
    }

    // The cell of record at, behind its comma (runEnd known).
    char* write(char* p, std::size_t at) {
        if (at < runEnd_) return copy(p, at);
        if (at >= got_) return p;
        const std::string_view text(fields_ + at * stride_, width_);
        const FieldNumber f = reader_.read(text);
        if (!f.number) return p;
        shape_.learn(text);  // for the fields after it
        std::memcpy(p, f.text.data(), f.text.size());
        return p + f.text.size();
    }

    // What copies the cells of a run, in a loop of its own.
    struct Copy {
        const char* fields;
        std::size_t stride;
        std::size_t width;
        std::size_t lead;       // where the text starts
        std::size_t flex;       // or here, where the byte here is no blank
    };
    Copy copying() const {
        const int flex = shape_.flex();
        return {fields_, stride_, width_, shape_.lead(), flex >= 0 ? static_cast<std::size_t>(flex) : shape_.lead()};
    }

private:
    // A field of the layout: 16 bytes at once, its text and what follows it
    // (the row has room behind its cells, the block behind its records).
    char* copy(char* p, std::size_t at) const {
        const char* field = fields_ + at * stride_;
        const std::size_t start = shape_.textStart(field);
        std::memcpy(p, field + start, fieldShapeBytes);
        return p + (width_ - start);
    }

    std::size_t offset_ = 0;
    std::size_t width_ = 0;
    FieldReader reader_;
    FieldShape shape_;
    const char* fields_ = nullptr;  // the block's first field
    std::size_t got_ = 0;
    std::size_t stride_ = 0;
    std::size_t runEnd_ = 0;  // the fields before it from the last looked at have the layout
};

// Rows handed out whole: a part's text, made on a thread of its own.
struct PartText {
    std::vector<char> bytes;
    std::size_t used = 0;
    char* rowSpace(std::size_t n) {
        if (used + n > bytes.size()) bytes.resize((used + n) * 5 / 4);  // a part's rows, and a little more
        return bytes.data() + used;
    }
    void endRow(char* end) {
        *end++ = '\r';
        *end++ = '\n';
        used = static_cast<std::size_t>(end - bytes.data());
    }
};

// The rows of the records of the cursor's block: false when rows had no
// room.
template <class Rows>
bool writeBlock(const RecordCursor& cursor, std::vector<ColumnCells>& cells, std::vector<ColumnCells::Copy>& copies,
                RecordTimes& times, Rows& rows, ReferenceCells* reference = nullptr,
                const CsvClockText* clock = nullptr) {
    const std::size_t rowBytes = realTextBytes + (clock != nullptr ? CsvClockText::bytes : 0) +
                                 (cells.size() + (reference ? reference->count : 0)) * (1 + fieldBytes) + 2;
    for (std::size_t i = 0; i < cells.size(); ++i) {
        const RecordCursor::File& f = cursor.fileOf(i);
        cells[i].startBlock(f.bytes.data(), static_cast<std::size_t>(f.got), f.data.recordSize);
    }
    const auto records = static_cast<std::size_t>(cursor.last() - cursor.first()) + 1;
    for (std::size_t at = 0; at < records;) {
        std::size_t end = records;
        for (ColumnCells& c : cells) end = std::min(end, c.runEnd(at));
        if (end == at) {
            // A record with a cell of no run: cell by cell.
            char* p = rows.rowSpace(rowBytes);
            if (p == nullptr) return false;
            p = times.next(p, cursor.first() + static_cast<std::int32_t>(at));
            if (clock != nullptr) p = clock->write(p, cursor.first() + static_cast<std::int32_t>(at));
            for (ColumnCells& c : cells) {
                *p++ = ',';
                p = c.write(p, at);
            }
            if (reference) p = reference->write(p, cursor.first() + static_cast<std::int32_t>(at));
            rows.endRow(p);
            ++at;
            continue;
        }
        // Records whose cells are all in runs: copied in a loop of their own.
        copies.resize(cells.size());
        for (std::size_t i = 0; i < cells.size(); ++i) copies[i] = cells[i].copying();
        for (; at < end; ++at) {
            char* p = rows.rowSpace(rowBytes);
            if (p == nullptr) return false;
            p = times.next(p, cursor.first() + static_cast<std::int32_t>(at));
            if (clock != nullptr) p = clock->write(p, cursor.first() + static_cast<std::int32_t>(at));
            for (const ColumnCells::Copy& c : copies) {
                const char* field = c.fields + at * c.stride;
                const std::size_t start = field[c.flex] != ' ' ? c.flex : c.lead;
                *p = ',';
                std::memcpy(p + 1, field + start, fieldShapeBytes);
                p += 1 + c.width - start;
            }
            if (reference) p = reference->write(p, cursor.first() + static_cast<std::int32_t>(at));
            rows.endRow(p);
        }
    }
    return true;
}

// The threads that make the parts' texts beside the one that hands them
// out; none where there are few parts or no threads.
unsigned helpersFor(std::int64_t parts) {
#if defined(__EMSCRIPTEN__) && !defined(__EMSCRIPTEN_PTHREADS__)
    (void)parts;
    return 0;  // a build without threads
#else
    constexpr unsigned mostHelpers = 4;
    if (parts < 4) return 0;
    const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
    return static_cast<unsigned>(std::min<std::int64_t>({parts, cores, mostHelpers}));
#endif
}

// Parts of the range made side by side: each helper takes the next part,
// reads it with files of its own and makes its text in the slot of its
// turn; this thread hands the texts out in order. The helpers read nothing
// of the viewer's state: the channels, the period and the kernel set are
// taken on this thread.
class SideBySide {
public:
    SideBySide(std::vector<ChannelRecord> channels, RecordRange range, std::int64_t partRecords,
               const CsvClockText* clock)
        : channels_(std::move(channels)), range_(range), partRecords_(partRecords),
          parts_((range.size() + partRecords - 1) / partRecords), clock_(clock) {}
    SideBySide(const SideBySide&) = delete;
    SideBySide& operator=(const SideBySide&) = delete;
    ~SideBySide() {
        {
            const std::lock_guard lock(mutex_);
            stop_ = true;
        }
        freed_.notify_all();
        for (std::thread& t : threads_) t.join();
    }

    // Starts up to helpers threads; false when none could be had.
    bool start(unsigned helpers) {
        slots_.resize(helpers + 1);
        for (std::size_t s = 0; s < slots_.size(); ++s) slots_[s].turn = static_cast<std::int64_t>(s);
        for (unsigned h = 0; h < helpers; ++h) {
            try {
                threads_.emplace_back([this] { help(); });
            } catch (const std::system_error&) {
                break;  // as many as there are
            }
        }
        return !threads_.empty();
    }

    // Hands the parts' texts to out in order: done, failed when out could
    // not take one, stopped when progress said so.
    Outcome write(const TextOut& out, const Progress& progress) {
        for (std::int64_t part = 0; part < parts_; ++part) {
            Slot& slot = slotOf(part);
            std::unique_lock lock(mutex_);
            handing_ = part;
            made_.wait(lock, [&] { return slot.ready; });
            lock.unlock();
            if (!out(std::string_view(slot.text.bytes.data(), slot.text.used))) return Outcome::failed;
            const std::int64_t done = std::min<std::int64_t>(range_.size(), (part + 1) * partRecords_);
            if (progress && !progress(static_cast<double>(done) / static_cast<double>(range_.size())))
                return Outcome::stopped;
            lock.lock();
            slot.ready = false;
            slot.text.used = 0;
            slot.turn = part + static_cast<std::int64_t>(slots_.size());
            lock.unlock();
            freed_.notify_all();
        }
        return Outcome::done;
    }

private:
    struct Slot {
        std::int64_t turn = 0;  // the part whose text it is to hold next
        bool ready = false;     // that text is made
        PartText text;
    };
    Slot& slotOf(std::int64_t part) { return slots_[static_cast<std::size_t>(part) % slots_.size()]; }
    RecordRange partRange(std::int64_t part) const {
        const std::int64_t first = range_.first + part * partRecords_;
        return {static_cast<std::int32_t>(first),
                static_cast<std::int32_t>(std::min<std::int64_t>(range_.last, first + partRecords_ - 1))};
    }

    void help() {
        std::vector<ColumnCells> cells;
        for (const ChannelRecord& c : channels_) cells.emplace_back(c, loops_);
        std::vector<ColumnCells::Copy> copies;
        RecordTimes times = times_;
        // One cursor for every part it makes: its files opened once.
        RecordCursor cursor(std::span<const ChannelRecord>(channels_), partRange(0));
        std::unique_lock lock(mutex_);
        while (!stop_ && next_ < parts_) {
            const std::int64_t part = next_++;
            Slot& slot = slotOf(part);
            freed_.wait(lock, [&] { return stop_ || slot.turn == part; });
            if (stop_) return;
            lock.unlock();
            cursor.restart(partRange(part));
            while (cursor.next()) writeBlock(cursor, cells, copies, times, slot.text, nullptr, clock_);
            lock.lock();
            slot.ready = true;
            if (part == handing_) made_.notify_one();
        }
    }

    const std::vector<ChannelRecord> channels_;
    const RecordRange range_;
    const std::int64_t partRecords_;
    const std::int64_t parts_;
    const RecordTimes times_;     // of the period
    const CsvClockText* clock_;   // null: no clock column
    const Kernels& loops_ = kernels();
    std::vector<Slot> slots_;
    std::vector<std::thread> threads_;
    std::mutex mutex_;
    std::condition_variable made_;   // a part's text is made (the writer waits)
    std::condition_variable freed_;  // a slot is free for its next part (the helpers wait)
    std::int64_t handing_ = 0;       // the part the writer hands out next
    std::int64_t next_ = 0;  // the next part to make
    bool stop_ = false;
};

}  // namespace

std::size_t csvPartBytes = 1 << 20;

ChannelName channelName(std::uint32_t channel) {
    const RecordingLabels& l = *recordingLabels;
    ChannelName name;
    if (channel == 0) {
        name = {sjisToUtf8(horizontalTitle), sjisToUtf8(horizontalUnit)};
    } else {
        const ChannelRecord& c = channelTable[channel];
        name = {sjisToUtf8(c.verticalTitle), sjisToUtf8(c.verticalUnit)};
    }
    if (channel < l.titles.size() && !l.titles[channel].empty()) name.title = l.titles[channel];
    if (channel < l.units.size() && !l.units[channel].empty()) name.unit = l.units[channel];
    if (name.unit.find_first_not_of(' ') == std::string::npos) name.unit.clear();
    return name;
}

std::string titleWithUnit(const ChannelName& name) {
    std::string text = name.title;
    if (!name.unit.empty()) {
        if (!text.empty()) text += ' ';
        text += '[';
        text += name.unit;
        text += ']';
    }
    return text;
}

CsvClockText::CsvClockText()
    : start_(recordingLabels->start), period_(samplePeriod),
      offset_(recordingLabels->zoned ? recordingLabels->offset : 0), decimals_(recordingLabels->decimals) {
    // The period's own decimals, up to microseconds.
    for (double scale = std::pow(10.0, decimals_); decimals_ < 6; scale *= 10, ++decimals_) {
        const double scaled = samplePeriod * scale;
        if (std::fabs(scaled - std::round(scaled)) <= 1e-6 * std::max(1.0, scaled)) break;
    }
}

std::string CsvClockText::at(std::int32_t k) const {
    if (!csvClockTimes) return {};
    return isoDateTime(start_ + static_cast<double>(k) * period_, offset_, true, decimals_);
}

char* CsvClockText::write(char* p, std::int32_t k) const {
    const std::string t = at(k);
    *p++ = ',';
    std::memcpy(p, t.data(), t.size());
    return p + t.size();
}

Outcome writeCsv(std::span<const std::uint32_t> channels, RecordRange range, const TextOut& out,
                 const Progress& progress, bool clock) {
    return writeCsv(channels, range, referencePairing(channels), out, progress, clock);
}

Outcome writeCsv(std::span<const std::uint32_t> channels, RecordRange range, const ReferencePairing& pairing,
                 const TextOut& out, const Progress& progress, bool clock) {
    RowWriter rows(RowWriter::Form::csv, out);
    if (!rows.header(headerCells(channels, pairing, clock))) return Outcome::failed;
    const CsvClockText clockText;
    const CsvClockText* clockOf = clock ? &clockText : nullptr;
    std::vector<ChannelRecord> records;
    for (std::uint32_t c : channels) records.push_back(channelTable[c]);
    RecordCursor cursor(std::span<const ChannelRecord>(records), range);
    // Long ranges in parts side by side, each about csvPartBytes of records.
    std::size_t recordBytes = 0;
    for (const RecordCursor::File& f : cursor.files()) recordBytes += f.data.recordSize;
    const auto partRecords = static_cast<std::int64_t>(std::max<std::size_t>(1, csvPartBytes / std::max<std::size_t>(1, recordBytes)));
    const std::int64_t parts = (cursor.range().size() + partRecords - 1) / partRecords;
    if (const unsigned helpers = pairing.empty() ? helpersFor(parts) : 0; helpers > 0) {
        SideBySide side(records, cursor.range(), partRecords, clockOf);
        if (side.start(helpers)) return side.write(out, progress);
    }

    std::vector<ColumnCells> cells;
    for (const ChannelRecord& c : records) cells.emplace_back(c, kernels());
    std::vector<ColumnCells::Copy> copies;
    RecordTimes times;
    std::optional<ReferenceCells> reference;
    if (!pairing.empty()) reference.emplace(pairing);
    while (cursor.next()) {
        if (!writeBlock(cursor, cells, copies, times, rows, reference ? &*reference : nullptr, clockOf))
            return Outcome::failed;
        if (!cursor.tell(progress)) return rows.stop();
    }
    return rows.finish();
}

int writeCsvFile(const std::string& hostPath, std::span<const std::uint32_t> channels, RecordRange range,
                 bool replace, bool clock) {
    StreamedFile file;
    int err = file.open(hostPath);
    if (err == 0 &&
        writeCsv(channels, range, [&](std::string_view piece) { return file.write(piece) == 0; }, {}, clock) !=
            Outcome::done)
        err = file.write("");  // the failure that stopped it
    if (err == 0) err = file.finish(replace);
    return err;
}
