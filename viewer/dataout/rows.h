// Rows of cells written out: the CSV of a recording, the table of its
// statistics, the lines of its check.
#pragma once
#include <cstddef>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "viewer/recording/config.h"

// rows.cpp: for the engines of dataout/.

// Takes the next piece of a text written out; false when it cannot be
// written, which ends the writing.
using TextOut = std::function<bool(std::string_view)>;
enum class Outcome { done, stopped, failed };

// Writes rows through out in one of two forms:
//   csv    cells parted by commas, one with a comma, a quote or a line end
//          quoted as RFC 4180 asks; rows end in CR LF. The header goes out
//          at once, the rows in pieces of about 1 MiB as they come.
//   table  the columns padded to their widest cell (in bytes), the first
//          leftColumns to the left (the last cell of a row unpadded), the
//          others to the right, two blanks between; rows end in LF, their
//          Shift-JIS turned UTF-8. All of it goes out at the finish, when
//          the widths are known.
class RowWriter {
public:
    enum class Form { csv, table };
    RowWriter(Form form, TextOut out, std::size_t leftColumns = 0);

    // The first row; false when the CSV's could not be written.
    bool header(std::span<const std::string> cells);
    void row(std::span<const std::string> cells);
    // A CSV row written in place, for rows of many cells: room for bytes
    // (the cells, their commas and the line end), where the row starts;
    // nullptr when what came before could not be written. endRow(end) ends
    // the row whose cells end at end.
    char* rowSpace(std::size_t bytes) {
        if (used_ + bytes > buffer_.size() && !makeRoom(bytes)) return nullptr;
        return buffer_.data() + used_;
    }
    void endRow(char* end) {
        *end++ = '\r';
        *end++ = '\n';
        used_ = static_cast<std::size_t>(end - buffer_.data());
    }
    // Writes what is left: done, or failed when some piece could not be
    // written.
    Outcome finish();
    // Writes what is left of a stopped CSV: stopped.
    Outcome stop();

private:
    bool makeRoom(std::size_t bytes);
    bool flush();
    Form form_;
    TextOut out_;
    std::size_t leftColumns_;
    bool failed_ = false;
    std::vector<char> buffer_;  // the CSV rows not yet handed out
    std::size_t used_ = 0;
    std::vector<std::vector<std::string>> rows_;  // the table's
};

// A channel's title and unit as the statistics and the check name it:
// "TITLE [unit]", "TITLE" without a unit (Shift-JIS, as loaded).
std::string titleAndUnit(const ChannelRecord& channel);
