/*
 * Checks how rows of cells become an aligned table or CSV, and in which pieces the text is handed
 * out. A Pieces object takes the place of the receiver: it keeps what it is given and can refuse
 * from a chosen piece on. The table is held back until finish, while CSV sends its header at once
 * and its rows as a buffer fills.
 */
#include "viewer/dataout/rows.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// The pieces a writer hands out; fails from piece failAt on (0: never).
struct Pieces {
    std::vector<std::string> got;
    std::size_t failAt = 0;
    TextOut out() {
        // The function holds a pointer to this object, which must stay in place as long as the
        // writer is used. A refused piece is kept too: with failAt = 2 the first returns true (1 <
        // 2) and the second false, leaving two in got.
        return [this](std::string_view piece) {
            got.emplace_back(piece);
            return failAt == 0 || got.size() < failAt;
        };
    }
    std::string all() const {
        std::string text;
        for (const std::string& p : got) text += p;
        return text;
    }
};

using Cells = std::vector<std::string>;

TEST(RowWriter, TableAlignsColumnsAndGoesOutWholeAtTheFinish) {
    Pieces pieces;
    RowWriter rows(RowWriter::Form::table, pieces.out(), 2);
    EXPECT_TRUE(rows.header(Cells{"CH", "CHANNEL", "N"}));
    rows.row(Cells{"1", "A [u]", "12345"});
    rows.row(Cells{"12", "\x89\xB7\x93\x78", "7"});  // Shift-JIS: 4 bytes wide
    rows.row(Cells{"3"});                             // a short row's last cell is not padded
    EXPECT_TRUE(pieces.got.empty());
    EXPECT_EQ(rows.finish(), Outcome::done);
    ASSERT_EQ(pieces.got.size(), 1u);
    // The first two columns are aligned left and the rest right. The Shift-JIS cell comes out as 6
    // bytes of UTF-8 but counts as 4 wide: 3 blanks fill it to the 7 of CHANNEL, 2 part the
    // columns and 4 stand before the 7.
    EXPECT_EQ(pieces.got[0],
              "CH  CHANNEL      N\n"
              "1   A [u]    12345\n"
              "12  \xE6\xB8\xA9\xE5\xBA\xA6         7\n"
              "3\n");

    Pieces refused{{}, 1};
    RowWriter failing(RowWriter::Form::table, refused.out(), 1);
    failing.row(Cells{"a line"});
    EXPECT_EQ(failing.finish(), Outcome::failed);
}

TEST(RowWriter, CsvQuotesCellsAndSendsTheHeaderAtOnce) {
    Pieces pieces;
    RowWriter rows(RowWriter::Form::csv, pieces.out());
    EXPECT_TRUE(rows.header(Cells{"T [s]", "P,\"x\" [kPa]", "a\nb", "c\rd", ""}));
    ASSERT_EQ(pieces.got.size(), 1u);
    EXPECT_EQ(pieces.got[0], "T [s],\"P,\"\"x\"\" [kPa]\",\"a\nb\",\"c\rd\",\r\n");
    rows.row(Cells{"1", "2,5"});
    // The row is written in place: rowSpace gives the room and endRow takes the end of the text,
    // then adds the line end itself.
    char* p = rows.rowSpace(16);
    ASSERT_NE(p, nullptr);
    *p++ = '7';
    rows.endRow(p);
    EXPECT_EQ(pieces.got.size(), 1u);  // the rows wait for the finish
    EXPECT_EQ(rows.finish(), Outcome::done);
    EXPECT_EQ(pieces.all(), pieces.got[0] + "1,\"2,5\"\r\n7\r\n");
}

// Rows go out in pieces of about 1 MiB, each of whole rows; a row larger
// than that makes the pieces twice its size.
TEST(RowWriter, CsvPiecesHoldWholeRows) {
    Pieces pieces;
    RowWriter rows(RowWriter::Form::csv, pieces.out());
    std::string expected;
    const std::string cells(98, 'x');
    auto put = [&](const std::string& text, std::size_t room) {
        char* p = rows.rowSpace(room);
        ASSERT_NE(p, nullptr);
        p = std::copy(text.begin(), text.end(), p);
        rows.endRow(p);
        expected += text + "\r\n";
    };
    rows.header(Cells{"T"});
    expected += "T\r\n";
    // Each row takes 98 + 2 = 100 bytes, so the room asked for includes the line end. 1 MiB holds
    // 10485 of them; two full pieces leave 4030 rows, which go out alone when the wide row does
    // not fit beside them.
    for (int k = 0; k < 25000; ++k) put(cells, 100);
    const std::string wide(3 << 20, 'w');
    put(wide, wide.size() + 2);
    for (int k = 0; k < 10; ++k) put(cells, 100);
    EXPECT_EQ(rows.finish(), Outcome::done);
    EXPECT_EQ(pieces.all(), expected);
    // The header, 2.5 MB of short rows in three, the wide row with the rest.
    ASSERT_EQ(pieces.got.size(), 5u);
    for (std::size_t i = 1; i < pieces.got.size(); ++i) {
        const std::string& piece = pieces.got[i];
        EXPECT_EQ(piece.substr(piece.size() - 2), "\r\n");
        EXPECT_LE(piece.size(), i < 4 ? 1u << 20 : 2 * (wide.size() + 2));
        if (i != 3) {  // 3: the short rows left
            // A full piece may lack less than one row: 1048500 bytes against a limit of 1048576.
            EXPECT_GT(piece.size(), i < 3 ? (1u << 20) - 100 : wide.size());
        }
    }
}

TEST(RowWriter, CsvEndsAtTheFirstPieceThatCannotBeWritten) {
    const std::string cells(998, 'x');
    for (const std::size_t failAt : {1, 2}) {
        SCOPED_TRACE(failAt);
        Pieces pieces{{}, failAt};
        RowWriter rows(RowWriter::Form::csv, pieces.out());
        EXPECT_EQ(rows.header(Cells{"T"}), failAt != 1);
        bool refused = false;
        // 3000 rows of 1000 bytes are more than a piece of 1 MiB can hold, so for failAt = 2 the
        // refusal must come within the loop, seen as a null from rowSpace.
        for (int k = 0; k < 3000 && !refused; ++k) {
            char* p = rows.rowSpace(1000);
            refused = p == nullptr;
            if (!refused) rows.endRow(std::copy(cells.begin(), cells.end(), p));
        }
        EXPECT_TRUE(refused);
        EXPECT_EQ(rows.finish(), Outcome::failed);
        EXPECT_EQ(pieces.got.size(), failAt);  // nothing after the failure
    }
}

TEST(RowWriter, AStoppedCsvHandsOutWhatItHas) {
    Pieces pieces;
    RowWriter rows(RowWriter::Form::csv, pieces.out());
    rows.header(Cells{"T"});
    rows.row(Cells{"0"});
    // The waiting row is still sent, but the outcome tells the caller that the output was cut off.
    EXPECT_EQ(rows.stop(), Outcome::stopped);
    EXPECT_EQ(pieces.all(), "T\r\n0\r\n");
}

}  // namespace
