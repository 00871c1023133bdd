#include "viewer/import/csvrecords.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <filesystem>
#include <functional>
#include <mutex>
#include <string_view>
#include <thread>
#include <utility>

#include "platform/dos/privatefolder.h"
#include "platform/dos/stagedfile.h"
#include "platform/runtime/runtime.h"
#include "viewer/import/csvimport.h"
#include "viewer/import/csvscan.h"
#include "viewer/import/csvsurvey.h"
#include "viewer/import/csvtext.h"
#include "viewer/import/report.h"

namespace fs = std::filesystem;

namespace {

struct FileCloser {
    void operator()(std::FILE* f) const { std::fclose(f); }
};
using InputFile = std::unique_ptr<std::FILE, FileCloser>;

// n bytes (fewer than 256) copied inline: a number is mostly short, and
// the library's copy is a call for each.
inline void copyShort(char* to, const char* from, std::size_t n) {
    if (n >= 8 && n <= 16) {
        std::uint64_t a, b;
        std::memcpy(&a, from, 8);
        std::memcpy(&b, from + n - 8, 8);
        std::memcpy(to, &a, 8);
        std::memcpy(to + n - 8, &b, 8);
    } else if (n >= 4 && n < 8) {
        std::uint32_t a, b;
        std::memcpy(&a, from, 4);
        std::memcpy(&b, from + n - 4, 4);
        std::memcpy(to, &a, 4);
        std::memcpy(to + n - 4, &b, 4);
    } else if (n < 4) {
        for (std::size_t i = 0; i < n; ++i) to[i] = from[i];
    } else {
        std::memcpy(to, from, n);
    }
}

// Where the numbers go: each column's field, the records' widths.
struct CsvLayout {
    explicit CsvLayout(const CsvImportState& state)
        : fieldOfColumn(state.fieldOfColumn), fields(state.fields), recordWidths(state.recordWidths),
          headerCells(state.headerCells), decimalComma(state.decimalComma) {}
    std::vector<int> fieldOfColumn;
    std::vector<CsvImportState::Field> fields;
    std::vector<std::size_t> recordWidths;
    std::size_t headerCells;
    bool decimalComma;
};

// Builds the records of each data file, row by row, into blocks that go to
// the files when full. The blocks of all files share blockBytes (each holds
// at least one record), so a text of many data files takes no more memory.
class RecordWriter {
public:
    // others: the first reading's verdicts on the cells of these rows, or
    // null for none (each cell is then read here).
    RecordWriter(const CsvImportState& state, std::int64_t firstRow, const CsvOtherCells* others = nullptr)
        : layout_(state), row_(firstRow), blocks_(state.dataFiles.size()), used_(state.dataFiles.size(), 0),
          current_(state.dataFiles.size(), nullptr), filled_(state.fields.size()), blanks_(state.fields.size()),
          others_(others), nextOther_(state.fields.size(), 0) {
        const std::size_t share = blockBytes / std::max<std::size_t>(blocks_.size(), 1);
        for (std::size_t file = 0; file < blocks_.size(); ++file)
            blocks_[file].resize(std::max<std::size_t>(share / recordSize(file), 1) * recordSize(file));
    }

    // Where the blocks go when full (and at the end): the first size bytes
    // of block, which out may swap for another of the same size; false stops.
    std::function<bool(std::size_t file, std::vector<char>& block, std::size_t size)> out;
    bool stopAtIncomplete = false;
    bool failed = false;
    bool tooWide = false;   // a number wider than its column
    std::int64_t rows = 0;  // written
    std::uint64_t end = 0;  // where the last row written ends
    std::int64_t endLine = 0;
    CsvLines ragged{10, 0, {}};
    std::map<std::size_t, CsvLines> raggedCells;  // cells -> lines
    std::vector<CsvBlanks>& blanks() { return blanks_; }

    void startRow(std::int64_t line) {
        rowLine_ = line;
        for (std::size_t file = 0; file < blocks_.size(); ++file) {
            if (used_[file] + recordSize(file) > blocks_[file].size()) {
                if (!failed && !out(file, blocks_[file], used_[file])) failed = true;
                used_[file] = 0;
            }
            char* record = blocks_[file].data() + used_[file];
            std::memset(record, ' ', layout_.recordWidths[file]);
            record[layout_.recordWidths[file]] = '\r';
            record[layout_.recordWidths[file] + 1] = '\n';
            current_[file] = record;
        }
        std::fill(filled_.begin(), filled_.end(), 0);
    }

    void cell(std::size_t column, std::string_view raw, bool tooLong) {
        if (column >= layout_.fieldOfColumn.size()) return;
        const int f = layout_.fieldOfColumn[column];
        if (f < 0) return;
        const auto field = static_cast<std::size_t>(f);
        const std::string_view cell = trimBlanks(raw);
        const CsvImportState::Field& place = layout_.fields[field];
        // Written as the number reader takes it: a decimal comma as the point.
        std::array<char, maxValueBytes + 1> number;
        const std::string_view text = tooLong ? cell : csvNumberText(cell, layout_.decimalComma, number);
        if (!text.empty() && !tooLong && isNumber(column, field, text)) {
            if (text.size() >= place.width) {
                tooWide = true;
                return;
            }
            copyShort(current_[place.file] + place.offset + place.width - text.size(), text.data(), text.size());
            filled_[field] = 1;
            ++blanks_[field].cells;
            return;
        }
        CsvBlanks& b = blanks_[field];
        ++b.cells;
        if (text.empty()) ++b.empty;
        else if (tooLong) ++b.tooLong;
        else ++b.notNumbers;
        if (!text.empty() && b.sample.empty()) b.sample = std::string(text.substr(0, 24));
        b.lines.add(rowLine_);
    }

    bool row(std::int64_t line, std::size_t cells, bool complete, std::uint64_t start, std::uint64_t at,
             std::int64_t nextLine) {
        if (tooWide || (!complete && stopAtIncomplete)) {
            end = start;
            endLine = line;
            return false;
        }
        if (cells != layout_.headerCells) {
            ragged.add(line);
            auto [it, added] = raggedCells.try_emplace(cells);
            if (added) it->second.keep = 3;
            it->second.add(line);
        }
        for (std::size_t c = cells; c < layout_.fieldOfColumn.size(); ++c)
            if (const int f = layout_.fieldOfColumn[c]; f >= 0) {
                ++blanks_[static_cast<std::size_t>(f)].missing;
                blanks_[static_cast<std::size_t>(f)].lines.add(line);
            }
        // The first record shows the viewer its columns: a blank field
        // there would join two columns, so it holds a "-" (not a number).
        if (row_ == 0)
            for (std::size_t f = 0; f < layout_.fields.size(); ++f)
                if (!filled_[f]) {
                    const CsvImportState::Field& place = layout_.fields[f];
                    current_[place.file][place.offset + place.width - 1] = '-';
                }
        for (std::size_t file = 0; file < blocks_.size(); ++file) used_[file] += recordSize(file);
        ++row_;
        ++rows;
        end = at;
        endLine = nextLine;
        return true;
    }

    // Sends what is left; false when a file did not take it.
    bool flush() {
        for (std::size_t file = 0; file < blocks_.size() && !failed; ++file)
            if (used_[file] > 0) {
                if (!out(file, blocks_[file], used_[file])) failed = true;
                used_[file] = 0;
            }
        return !failed;
    }

private:
    std::size_t recordSize(std::size_t file) const { return layout_.recordWidths[file] + 2; }

    // The verdict on a cell that is neither empty nor too long: the first
    // reading's where it was kept.
    bool isNumber(std::size_t column, std::size_t field, std::string_view text) {
        if (others_ == nullptr || others_->lost[column]) return isCsvNumber(text, nullptr);
        const std::vector<std::uint32_t>& kept = others_->rows[column];
        std::size_t& next = nextOther_[field];
        if (next < kept.size() && kept[next] == static_cast<std::uint64_t>(rows)) {
            ++next;
            return false;
        }
        return true;
    }

    static constexpr std::size_t blockBytes = 1 << 20;
    // The fields, copied: a writer of each part reads its own, never on a
    // line of memory another thread writes.
    const CsvLayout layout_;
    std::int64_t row_;
    std::vector<std::vector<char>> blocks_;
    std::vector<std::size_t> used_;
    std::vector<char*> current_;
    std::vector<char> filled_;
    std::vector<CsvBlanks> blanks_;
    std::int64_t rowLine_ = 0;
    const CsvOtherCells* others_;
    std::vector<std::size_t> nextOther_;  // per field: its column's next cell in others_
};

// The blocks the parts' threads make, written by one thread: no two
// threads write one file (their writes would wait for each other on it),
// and what is written goes on to the disk while the rest is made (sent by
// a thread of its own, as sending may wait for the disk). The blocks under
// way are bounded, so the memory is that of a few. A text read as one part
// is written as it is read, on the caller's thread alone (as where there
// are no threads).
class BlockWriter {
public:
    BlockWriter(std::vector<std::unique_ptr<StagedFile>>& staged, std::size_t parts)
        : staged_(staged), limit_(2 * parts * blockBytes), direct_(parts <= 1), parts_(parts),
          unflushed_(staged.size(), 0), flushWanted_(staged.size(), 0) {
        if (!direct_) flusher_ = std::thread([this] { flushWhileWanted(); });
    }
    ~BlockWriter() {
        if (!flusher_.joinable()) return;
        {
            const std::lock_guard lock(flushMutex_);
            stop_ = true;
        }
        flushMore_.notify_one();
        flusher_.join();
    }
    BlockWriter(const BlockWriter&) = delete;
    BlockWriter& operator=(const BlockWriter&) = delete;

    // On a part's thread: the first size bytes of block to be written at
    // offset at of data file `file`; block may be given another of its
    // size. False once a write failed.
    bool hand(std::size_t file, std::uint64_t at, std::vector<char>& block, std::size_t size) {
        if (direct_) {
            if (err_ == 0) err_ = write(file, at, block.data(), size);
            return err_ == 0;
        }
        std::vector<char> other;
        {
            std::unique_lock lock(mutex_);
            room_.wait(lock, [&] { return err_ != 0 || pending_ == 0 || pending_ + size <= limit_; });
            if (err_ != 0) return false;
            if (!spare_.empty()) {
                other = std::move(spare_.back());
                spare_.pop_back();
            }
            const std::size_t capacity = block.size();
            queue_.push_back({file, at, size, std::move(block)});
            pending_ += size;
            block = std::move(other);
            block.resize(capacity);
        }
        more_.notify_one();
        return true;
    }

    // On a part's thread: it has handed its last block.
    void partDone() {
        {
            const std::lock_guard lock(mutex_);
            --parts_;
        }
        more_.notify_one();
    }

    // On the caller's thread, until every part is done: 0 or the errno
    // value of the first write that failed (the blocks after it are dropped).
    int run() {
        std::unique_lock lock(mutex_);
        for (;;) {
            more_.wait(lock, [&] { return !queue_.empty() || parts_ == 0; });
            if (queue_.empty()) return err_;
            Block b = std::move(queue_.front());
            queue_.pop_front();
            const bool wanted = err_ == 0;
            lock.unlock();
            const int err = wanted ? write(b.file, b.at, b.bytes.data(), b.size) : 0;
            lock.lock();
            if (err_ == 0) err_ = err;
            pending_ -= b.size;
            spare_.push_back(std::move(b.bytes));
            room_.notify_all();
        }
    }

private:
    // On the writing thread.
    int write(std::size_t file, std::uint64_t at, const char* bytes, std::size_t size) {
        StagedFile& f = *staged_[file + 1];
        const int err = f.writeAt(at, bytes, size);
        if (err != 0 || (unflushed_[file] += size) < flushBytes) return err;
        unflushed_[file] = 0;
        if (direct_) {
            f.startFlush();
            return 0;
        }
        {
            const std::lock_guard lock(flushMutex_);
            flushWanted_[file + 1] = 1;
        }
        flushMore_.notify_one();
        return 0;
    }

    void flushWhileWanted() {
        std::unique_lock lock(flushMutex_);
        for (;;) {
            flushMore_.wait(lock, [&] {
                return stop_ || std::find(flushWanted_.begin(), flushWanted_.end(), 1) != flushWanted_.end();
            });
            if (stop_) return;
            for (std::size_t f = 0; f < flushWanted_.size(); ++f)
                if (std::exchange(flushWanted_[f], 0)) {
                    lock.unlock();
                    staged_[f]->startFlush();
                    lock.lock();
                }
        }
    }

    struct Block {
        std::size_t file;
        std::uint64_t at;
        std::size_t size;
        std::vector<char> bytes;
    };
    static constexpr std::size_t blockBytes = 1 << 20;
    static constexpr std::uint64_t flushBytes = 8 << 20;
    std::vector<std::unique_ptr<StagedFile>>& staged_;
    const std::size_t limit_;
    const bool direct_;
    std::mutex mutex_;
    std::condition_variable more_, room_;
    std::deque<Block> queue_;
    std::vector<std::vector<char>> spare_;
    std::size_t pending_ = 0;  // bytes handed and not yet written
    std::size_t parts_;        // still making blocks
    int err_ = 0;
    std::vector<std::uint64_t> unflushed_;  // per data file: written since its last flush begun
    std::mutex flushMutex_;
    std::condition_variable flushMore_;
    std::vector<char> flushWanted_;  // per staged file
    bool stop_ = false;
    std::thread flusher_;
};

// A part's writer and how its reading went.
struct PartWrite {
    std::unique_ptr<RecordWriter> writer;
    bool failed = false;  // the text could not be read
};

// A part's second reading: its records, handed to the writer with where
// they lie in the files.
void writePart(const TextFile& text, const CsvImportState& state, BlockWriter& files, const CsvPart& part,
               PartWrite& write) {
    write.writer = std::make_unique<RecordWriter>(state, part.firstRow, &part.others);
    RecordWriter& writer = *write.writer;
    writer.end = part.start;
    writer.endLine = part.firstLine;
    std::vector<std::uint64_t> at;
    for (std::size_t width : state.recordWidths)
        at.push_back(static_cast<std::uint64_t>(part.firstRow) * (width + 2));
    writer.out = [&files, at](std::size_t file, std::vector<char>& block, std::size_t size) mutable {
        const bool handed = files.hand(file, at[file], block, size);
        at[file] += size;
        return handed;
    };
    CsvScanner scanner(text.get(), state.delimiter, maxValueBytes, text.size);
    write.failed = !scanner.seek(part.start, part.firstLine) ||
                   !scanner.scan(writer, part.last ? part.surveyEnd : part.end);
    writer.flush();
    files.partDone();
}

// The findings of the parts' writers joined, in the order of the rows.
void joinFindings(const std::vector<PartWrite>& writes, CsvRecordFindings& findings) {
    const std::size_t fields = writes.front().writer->blanks().size();
    findings = CsvRecordFindings{};
    findings.blanks.assign(fields, CsvBlanks{});
    for (const PartWrite& write : writes) {
        RecordWriter& w = *write.writer;
        for (std::size_t f = 0; f < fields; ++f) {
            CsvBlanks& into = findings.blanks[f];
            const CsvBlanks& b = w.blanks()[f];
            into.cells += b.cells;
            into.empty += b.empty;
            into.notNumbers += b.notNumbers;
            into.tooLong += b.tooLong;
            into.missing += b.missing;
            into.lines.append(b.lines);
            if (into.sample.empty()) into.sample = b.sample;
        }
        findings.ragged.append(w.ragged);
        for (const auto& [cells, lines] : w.raggedCells) {
            auto [it, added] = findings.raggedCells.try_emplace(cells);
            if (added) it->second.keep = 3;
            it->second.append(lines);
        }
    }
}

}  // namespace

void layOutCsvFields(const std::vector<std::size_t>& channels, const std::vector<CsvColumnSurvey>& columns,
                     CsvImportState& state) {
    state.fieldOfColumn.assign(columns.size(), -1);
    for (std::size_t ch = 0; ch < channels.size(); ++ch) {
        const std::size_t width = 1 + std::max<std::size_t>(columns[channels[ch]].width, 1);
        if (state.recordWidths.empty() || state.recordWidths.back() + width > maxLineLength)
            state.recordWidths.push_back(0);
        state.fieldOfColumn[channels[ch]] = static_cast<int>(ch);
        state.fields.push_back({state.recordWidths.size() - 1, state.recordWidths.back(), width});
        state.recordWidths.back() += width;
    }
}

int writeCsvRecords(const TextFile& in, const std::vector<CsvPart>& parts,
                    std::vector<std::unique_ptr<StagedFile>>& staged, CsvImportState& state,
                    CsvRecordFindings& findings, std::string& problem) {
    std::vector<PartWrite> writes(parts.size());
    BlockWriter files(staged, parts.size());
    int writeErr = 0;
    if (parts.size() == 1) {
        writePart(in, state, files, parts[0], writes[0]);
        writeErr = files.run();
    } else {
        std::vector<std::thread> threads;
        for (std::size_t k = 0; k < parts.size(); ++k)
            threads.emplace_back([&, k] { writePart(in, state, files, parts[k], writes[k]); });
        writeErr = files.run();
        for (std::thread& t : threads) t.join();
    }
    std::int64_t rows = 0;
    for (std::size_t k = 0; k < parts.size(); ++k) {
        const PartWrite& write = writes[k];
        const RecordWriter& w = *write.writer;
        if (write.failed) {
            problem = state.source + ": cannot be read";
            return importNoHeader;
        }
        if (writeErr != 0) {  // by the block writer, whoever's block it was
            problem = state.dataFiles[0] + ": cannot be written (" + std::strerror(writeErr) + "): nothing written";
            return importFailed;
        }
        if (w.tooWide || w.rows != parts[k].rows) {
            problem = state.source + ": changed while it was read: nothing written";
            return importFailed;
        }
        rows += w.rows;
    }
    joinFindings(writes, findings);
    state.rows = rows;
    state.nextOffset = writes.back().writer->end;
    state.nextLine = writes.back().writer->endLine;
    return importDone;
}

AppendResult appendCsvRows(CsvImportState& state, Report& report, std::int64_t& added) {
    added = 0;
    // Rows that come while these are read are for the next look.
    const TextFile in = openText(state.source);
    if (!in) {
        report << state.source << ": cannot be read\n";
        return AppendResult::failed;
    }
    std::error_code ec;
    const std::uint64_t size = in.size;
    if (size < state.nextOffset) return AppendResult::reimport;
    if (size == state.nextOffset) return AppendResult::done;

    // A failed write takes every data file back to its records before it.
    std::vector<std::uintmax_t> sizes;
    std::vector<InputFile> files;
    for (const std::string& name : state.dataFiles) {
        sizes.push_back(fs::file_size(name, ec));
        if (ec) return AppendResult::failed;
        files.emplace_back(openForAppending(name));  // never through a link put in its place
        if (!files.back()) return AppendResult::failed;
    }
    RecordWriter writer(state, state.rows);
    writer.stopAtIncomplete = true;
    writer.end = state.nextOffset;
    writer.endLine = state.nextLine;
    writer.out = [&](std::size_t file, std::vector<char>& block, std::size_t n) {
        return std::fwrite(block.data(), 1, n, files[file].get()) == n;
    };
    CsvScanner scanner(in.get(), state.delimiter, maxValueBytes, in.size);
    bool ok = scanner.seek(state.nextOffset, state.nextLine) && scanner.scan(writer);
    ok = writer.flush() && ok;
    for (InputFile& f : files) ok = std::fflush(f.get()) == 0 && ok;
    if (!ok)
        for (std::size_t f = 0; f < files.size(); ++f) truncateOpenFile(files[f].get(), sizes[f]);
    for (InputFile& f : files) ok = std::fclose(f.release()) == 0 && ok;
    if (!ok) {
        report << state.source << ": new rows not written\n";
        return AppendResult::failed;
    }
    state.rows += writer.rows;
    state.nextOffset = writer.end;
    state.nextLine = writer.endLine;
    added = writer.rows;
    if (writer.tooWide) {
        report << state.source << ": line " << writer.endLine << " has a number wider than its column\n";
        return AppendResult::reimport;
    }
    return AppendResult::done;
}
