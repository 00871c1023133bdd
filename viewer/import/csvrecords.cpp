#include "viewer/import/csvrecords.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string_view>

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
    RecordWriter(const CsvImportState& state, std::int64_t firstRow)
        : layout_(state), row_(firstRow), blocks_(state.dataFiles.size()), used_(state.dataFiles.size(), 0),
          current_(state.dataFiles.size(), nullptr), filled_(state.fields.size()), blanks_(state.fields.size()) {
        const std::size_t share = blockBytes / std::max<std::size_t>(blocks_.size(), 1);
        for (std::size_t file = 0; file < blocks_.size(); ++file)
            blocks_[file].resize(std::max<std::size_t>(share / recordSize(file), 1) * recordSize(file));
    }

    // Where the blocks go when full (and at the end): false stops.
    std::function<bool(std::size_t file, const char* data, std::size_t size)> out;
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
                if (!failed && !out(file, blocks_[file].data(), used_[file])) failed = true;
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
        if (!text.empty() && !tooLong && isCsvNumber(text, nullptr)) {
            if (text.size() >= place.width) {
                tooWide = true;
                return;
            }
            std::memcpy(current_[place.file] + place.offset + place.width - text.size(), text.data(), text.size());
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
                if (!out(file, blocks_[file].data(), used_[file])) failed = true;
                used_[file] = 0;
            }
        return !failed;
    }

private:
    std::size_t recordSize(std::size_t file) const { return layout_.recordWidths[file] + 2; }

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
};

// A part's writer and how its writing went.
struct PartWrite {
    std::unique_ptr<RecordWriter> writer;
    bool failed = false;  // the text could not be read
    int writeErr = 0;
};

// A part's second reading: its records, written where they lie in the files.
void writePart(const TextFile& text, const CsvImportState& state, std::vector<std::unique_ptr<StagedFile>>& staged,
               const CsvPart& part, PartWrite& write) {
    write.writer = std::make_unique<RecordWriter>(state, part.firstRow);
    RecordWriter& writer = *write.writer;
    writer.end = part.start;
    writer.endLine = part.firstLine;
    std::vector<std::uint64_t> at;
    for (std::size_t width : state.recordWidths)
        at.push_back(static_cast<std::uint64_t>(part.firstRow) * (width + 2));
    writer.out = [&write, &staged, at](std::size_t file, const char* bytes, std::size_t size) mutable {
        write.writeErr = staged[file + 1]->writeAt(at[file], bytes, size);
        at[file] += size;
        return write.writeErr == 0;
    };
    CsvScanner scanner(text.get(), state.delimiter, maxValueBytes, text.size);
    write.failed = !scanner.seek(part.start, part.firstLine) ||
                   !scanner.scan(writer, part.last ? part.surveyEnd : part.end);
    writer.flush();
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
    forEachPart(parts.size(), [&](std::size_t k) { writePart(in, state, staged, parts[k], writes[k]); });
    std::int64_t rows = 0;
    for (std::size_t k = 0; k < parts.size(); ++k) {
        const PartWrite& write = writes[k];
        const RecordWriter& w = *write.writer;
        if (write.failed) {
            problem = state.source + ": cannot be read";
            return importNoHeader;
        }
        if (w.failed) {
            problem = state.dataFiles[0] + ": cannot be written (" + std::strerror(write.writeErr) + "): nothing written";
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
    writer.out = [&](std::size_t file, const char* bytes, std::size_t n) {
        return std::fwrite(bytes, 1, n, files[file].get()) == n;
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
