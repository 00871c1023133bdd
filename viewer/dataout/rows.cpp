/*
 * Turns rows of text cells into a CSV or a table and hands the text to a callback. CSV rows gather
 * in one buffer, filled up to used_, which goes out when the next row no longer fits; table rows
 * are held as cells until the finish, since any later row may widen a column. Once a CSV piece is
 * refused, failed_ stays set and no further piece is offered. The last CSV rows go out only
 * through finish or stop.
 */
#include "viewer/dataout/rows.h"

#include <algorithm>

#include "platform/chargen/chargen.h"

namespace {

// Pieces of a CSV handed out are about this large.
constexpr std::size_t pieceBytes = 1 << 20;

std::string csvCell(const std::string& text) {
    if (text.find_first_of(",\"\r\n") == std::string::npos) return text;
    std::string quoted = "\"";
    for (char c : text) {
        // A quote within the cell is doubled: a"b goes out as "a""b".
        if (c == '"') quoted += '"';
        quoted += c;
    }
    return quoted + '"';
}

std::string csvLine(std::span<const std::string> cells) {
    std::string line;
    for (std::size_t i = 0; i < cells.size(); ++i) {
        if (i > 0) line += ',';
        line += csvCell(cells[i]);
    }
    return line + "\r\n";
}

}  // namespace

RowWriter::RowWriter(Form form, TextOut out, std::size_t leftColumns)
    : form_(form), out_(std::move(out)), leftColumns_(leftColumns) {}

bool RowWriter::header(std::span<const std::string> cells) {
    if (form_ == Form::table) {
        row(cells);
        return true;
    }
    // Ahead of the rows, which wait for their block to be read.
    failed_ = failed_ || !out_(csvLine(cells));
    return !failed_;
}

void RowWriter::row(std::span<const std::string> cells) {
    if (form_ == Form::table) {
        rows_.emplace_back(cells.begin(), cells.end());
        return;
    }
    const std::string line = csvLine(cells);
    // The size counts the CR LF, which endRow writes itself, so two bytes fewer are copied: the
    // row 1,2 asks for 5 bytes, copies 3, and endRow moves used_ on by 5.
    char* p = rowSpace(line.size());
    if (p == nullptr) return;
    std::copy(line.begin(), line.end() - 2, p);
    endRow(p + line.size() - 2);
}

bool RowWriter::makeRoom(std::size_t bytes) {
    // Emptying sets used_ to 0, so the new row starts at the front of the buffer. The resize below
    // may move the buffer, which ends the use of pointers rowSpace gave before.
    if (used_ > 0 && !flush()) return false;
    // Room for two of the largest rows, so that a piece holds at least one.
    if (buffer_.size() < bytes) buffer_.resize(std::max(pieceBytes, 2 * bytes));
    return !failed_;
}

bool RowWriter::flush() {
    failed_ = failed_ || !out_(std::string_view(buffer_.data(), used_));
    used_ = 0;
    return !failed_;
}

Outcome RowWriter::finish() {
    if (form_ == Form::csv) return failed_ || (used_ != 0 && !flush()) ? Outcome::failed : Outcome::done;
    std::vector<std::size_t> widths;
    for (const auto& row : rows_) {
        widths.resize(std::max(widths.size(), row.size()));
        for (std::size_t i = 0; i < row.size(); ++i) widths[i] = std::max(widths[i], row[i].size());
    }
    std::string text;
    for (const auto& row : rows_) {
        std::string line;
        for (std::size_t i = 0; i < row.size(); ++i) {
            // Padded while still Shift-JIS, as the widths count its bytes; the conversion below
            // can change a cell's length.
            const std::string pad(widths[i] - row[i].size(), ' ');
            if (i > 0) line += "  ";
            line += i < leftColumns_ ? row[i] + (i + 1 < row.size() ? pad : "") : pad + row[i];
        }
        text += sjisToUtf8(line) + "\n";
    }
    return out_(text) ? Outcome::done : Outcome::failed;
}

Outcome RowWriter::stop() {
    if (used_ != 0) flush();
    return Outcome::stopped;
}

std::string titleAndUnit(const ChannelRecord& channel) {
    return channel.verticalUnit.empty() ? channel.verticalTitle
                                        : channel.verticalTitle + " [" + channel.verticalUnit + "]";
}
