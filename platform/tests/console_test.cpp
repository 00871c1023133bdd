#include <gtest/gtest.h>

#include <string>

#include "platform/chargen/chargen.h"
#include "platform/console/console.h"
#include "platform/keyboard/keyboard.h"
#include "platform/machine/machine.h"

namespace {

class Console : public ::testing::Test {
protected:
    void SetUp() override {
        while (keyPressed()) readKey();
        textColor(7);
        clearScreen();
    }
    static std::uint16_t code(int column, int row) { return textCodes[(row - 1) * 80 + column - 1]; }
    static std::uint16_t attr(int column, int row) { return textAttributes[(row - 1) * 80 + column - 1]; }
    static void push(const std::string& keys) {
        for (char c : keys) keyboardPush(static_cast<std::uint8_t>(c));
    }
    // The single-byte characters of a row from a column on.
    static std::string rowText(int row, int column = 1, int count = 80) {
        std::string s;
        for (int c = column; c < column + count; ++c) s += static_cast<char>(code(c, row) & 0xFF);
        return s;
    }
};

TEST_F(Console, WritesAtTheCursorAndAdvances) {
    gotoXY(10, 5);
    writeText("AB");
    EXPECT_EQ(code(10, 5), 0x41);
    EXPECT_EQ(code(11, 5), 0x42);
    EXPECT_EQ(whereX(), 12);
    EXPECT_EQ(whereY(), 5);
    writeLineEnd();
    EXPECT_EQ(whereX(), 1);
    EXPECT_EQ(whereY(), 6);
    gotoXY(0, 3);  // outside the screen: ignored
    gotoXY(81, 3);
    EXPECT_EQ(whereX(), 1);
    EXPECT_EQ(whereY(), 6);
}

TEST_F(Console, TextColourGivesTheAttributeHueBits) {
    // colour -> attribute: shown, blue bit 5, red bit 6, green bit 7
    const std::pair<int, std::uint16_t> cases[] = {{0, 0x01},  {1, 0x21},  {2, 0x81},  {3, 0xA1},
                                                   {4, 0x41},  {5, 0x61},  {6, 0xC1},  {7, 0xE1},
                                                   {9, 0x21},  {14, 0xC1}, {15, 0xE1}, {8, 0x01}};
    for (auto [colour, expected] : cases) {
        textColor(colour);
        gotoXY(1, 1);
        writeText("x");
        EXPECT_EQ(attr(1, 1), expected) << "colour " << colour;
    }
}

TEST_F(Console, ReverseVideoMarksTheCharactersWrittenOnly) {
    textColor(4);
    textReverse(true);
    gotoXY(1, 2);
    writeText("a \x88\x9f");  // a narrow letter, a blank, a double-width character
    textReverse(false);
    writeText("b");
    for (int column : {1, 2, 3, 4}) EXPECT_EQ(attr(column, 2), 0x41 | attrReverse) << column;
    EXPECT_EQ(attr(5, 2), 0x41);
    textReverse(true);
    clearScreen();  // cells blanked by clearing never take it
    writeText("\r\n");
    textReverse(false);
    EXPECT_EQ(attr(1, 1) & attrReverse, 0);
    EXPECT_EQ(attr(1, 2) & attrReverse, 0);
}

TEST_F(Console, WrapsAtColumn80) {
    gotoXY(1, 3);
    writeText(std::string(80, 'a'));
    EXPECT_EQ(whereX(), 1);  // a full row moves the cursor to the next one
    EXPECT_EQ(whereY(), 4);
    gotoXY(79, 3);
    writeText("xyz");
    EXPECT_EQ(code(79, 3), 'x');
    EXPECT_EQ(code(80, 3), 'y');
    EXPECT_EQ(code(1, 4), 'z');
    EXPECT_EQ(whereX(), 2);
    EXPECT_EQ(whereY(), 4);
}

TEST_F(Console, ScrollsAtRow25) {
    gotoXY(1, 1);
    writeText("top");
    gotoXY(1, 2);
    writeText("second");
    gotoXY(1, 25);
    writeText("last");
    writeLineEnd();
    EXPECT_EQ(whereY(), 25);
    EXPECT_EQ(rowText(1, 1, 6), "second");
    EXPECT_EQ(rowText(24, 1, 4), "last");
    EXPECT_EQ(rowText(25), std::string(80, ' '));
    // the last cell of the screen scrolls it too
    gotoXY(80, 25);
    writeText("!");
    EXPECT_EQ(code(80, 24), '!');
    EXPECT_EQ(whereX(), 1);
    EXPECT_EQ(whereY(), 25);
}

TEST_F(Console, ShiftJisBecomesCodeWords) {
    gotoXY(1, 1);
    writeText("A\x8a\xbf\xb1");  // A, kanji JIS 3441, half-width katakana A1h+
    EXPECT_EQ(code(1, 1), 0x0041);
    EXPECT_EQ(code(2, 1), 0x4114);  // low = 34h - 20h, high = 41h
    EXPECT_EQ(code(3, 1), 0x4194);  // right half: bit 7 of the low byte
    EXPECT_EQ(code(4, 1), 0x00B1);
    EXPECT_EQ(whereX(), 5);
    // a double-width character never splits over two rows
    gotoXY(80, 2);
    writeText("\x81\x40");  // full-width space 2121h
    EXPECT_EQ(code(80, 2), 0x0020);
    EXPECT_EQ(code(1, 3), 0x2101);
    EXPECT_EQ(code(2, 3), 0x2181);
    EXPECT_EQ(whereX(), 3);
    EXPECT_EQ(whereY(), 3);
    // a lead byte without a trail byte stands alone
    gotoXY(1, 4);
    writeText("\x8a");
    EXPECT_EQ(code(1, 4), 0x008A);
}

TEST_F(Console, OverwritingHalfAWideCharacterBlanksTheOtherHalf) {
    gotoXY(1, 1);
    writeText("\x8a\xbf\x8a\xbf");
    gotoXY(2, 1);
    writeText("x");  // over the right half of the first one
    EXPECT_EQ(code(1, 1), 0x20);
    EXPECT_EQ(code(2, 1), 'x');
    gotoXY(3, 1);
    writeText("y");  // over the left half of the second one
    EXPECT_EQ(code(3, 1), 'y');
    EXPECT_EQ(code(4, 1), 0x20);
}

TEST_F(Console, ControlCharacters) {
    gotoXY(5, 5);
    writeText("ab\rc\nd\be");
    EXPECT_EQ(rowText(5, 1, 6), "c   ab");
    EXPECT_EQ(code(2, 6), 'e');  // LF keeps the column, BS goes back one
}

TEST_F(Console, ClearScreenBlanksAllCellsAndHomesTheCursor) {
    gotoXY(30, 20);
    writeText("zz");
    textColor(4);
    clearScreen();
    EXPECT_EQ(whereX(), 1);
    EXPECT_EQ(whereY(), 1);
    for (int i = 0; i < 2000; ++i) {
        ASSERT_EQ(textCodes[i], 0x20);
        ASSERT_EQ(textAttributes[i], 0x41);
    }
}

TEST_F(Console, ReadLineEchoesAndEdits) {
    gotoXY(38, 24);
    push("12x\b.5\r");
    EXPECT_EQ(readLine(), "12.5");
    EXPECT_EQ(rowText(24, 38, 5), "12.5 ");
    EXPECT_EQ(whereX(), 1);  // Enter ends with a line end
    EXPECT_EQ(whereY(), 25);

    gotoXY(1, 10);
    push(std::string("\b\bab\x00\x48" "c\r", 8));  // Backspace at the start; a special key is dropped
    keyboardPush(0);
    EXPECT_EQ(readLine(), "abc");
    readKey();  // the 0 pushed after the line is still waiting
    EXPECT_EQ(rowText(10, 1, 4), "abc ");

    push("\r");
    EXPECT_EQ(readLine(), "");
}

TEST_F(Console, ReadLineKeepsAtMost255Characters) {
    gotoXY(1, 1);
    push(std::string(300, 'k') + "\r");
    EXPECT_EQ(readLine(), std::string(255, 'k'));
    EXPECT_FALSE(keyPressed());
}

TEST_F(Console, ReadLineBackspaceRemovesAWholeDoubleByteCharacterAcrossAWrap) {
    gotoXY(79, 1);
    push("a\x8a\xbf\b\b" "b\r");  // the kanji moves to the next row; two Backspaces
    EXPECT_EQ(readLine(), "b");
    EXPECT_EQ(code(79, 1), 'b');
    EXPECT_EQ(code(1, 2), 0x20);
    EXPECT_EQ(code(2, 2), 0x20);
}

TEST_F(Console, KeysComeFromOneBuffer) {
    EXPECT_FALSE(keyPressed());
    EXPECT_FALSE(keyboardSense());
    push("a");
    keyboardPush(0);
    keyboardPush(59);
    keyboardPush(27);
    EXPECT_TRUE(keyPressed());
    EXPECT_TRUE(keyboardSense());
    EXPECT_EQ(readKey(), 'a');
    EXPECT_EQ(keyboardRead(), 0);
    EXPECT_EQ(readKey(), 59);
    EXPECT_EQ(keyboardRead(), 27);
    EXPECT_FALSE(keyPressed());
}

TEST_F(Console, CursorForms) {
    cursorOff();
    EXPECT_FALSE(cursorVisible());
    setCursorForm(cursorFormVisible);
    EXPECT_TRUE(cursorVisible());
    setCursorForm(cursorFormHidden);
    EXPECT_FALSE(cursorVisible());
    cursorOn();
    EXPECT_TRUE(cursorVisible());
}

TEST_F(Console, MirrorsToStandardErrorAsUtf8WhileGraphicsIsClosed) {
    testing::internal::CaptureStderr();
    writeText("Error!  \x8a\xbf\x8e\x9a \xb1");
    writeLineEnd();
    writeLine("next\r");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "Error!  \xe6\xbc\xa2\xe5\xad\x97 \xef\xbd\xb1\nnext\n");
}

TEST(Codes, ShiftJisAndJisConversions) {
    EXPECT_EQ(sjisToJis(0x81, 0x40), 0x2121);
    EXPECT_EQ(sjisToJis(0x8A, 0xBF), 0x3441);
    EXPECT_EQ(sjisToJis(0x88, 0x9F), 0x3021);
    EXPECT_EQ(sjisToJis(0x9F, 0xFC), 0x5E7E);
    EXPECT_EQ(sjisToJis(0xE0, 0x40), 0x5F21);
    EXPECT_EQ(sjisToJis(0xEA, 0xA4), 0x7426);
    EXPECT_EQ(sjisToJis(0x81, 0x7F), 0);  // 7Fh is no trail byte
    EXPECT_EQ(sjisToJis(0x41, 0x40), 0);
    EXPECT_EQ(codeWordJis(jisLeftCodeWord(0x3441)), 0x3441);
    EXPECT_EQ(codeWordJis(jisRightCodeWord(0x3441)), 0x3441);
    EXPECT_EQ(jisUnicode(0x3441), 0x6F22u);
    EXPECT_EQ(jisUnicode(0x2422), 0x3042u);
    EXPECT_EQ(sjisToUtf8("a\x82\xa0\xdf\x80"), "a\xe3\x81\x82\xef\xbe\x9f?");
}

TEST(CodeConversions, TerminalFormShowsControlBytesAsCaretEscapes) {
    EXPECT_EQ(sjisToUtf8("\x89\xb7\x93\x78\r\n\x1b"), "\xe6\xb8\xa9\xe5\xba\xa6\n");
    EXPECT_EQ(sjisToTerminalUtf8("\x89\xb7\x93\x78\r\n\x1b\x7f"), "\xe6\xb8\xa9\xe5\xba\xa6\r\n^[^?");
    // Controls from files reach a terminal as caret escapes; TAB stays.
    EXPECT_EQ(sjisToTerminalUtf8(std::string("a\x1b]0;x\x07\tb\x00\x08\x0c\x1f", 13)), "a^[]0;x^G\tb^@^H^L^_");
    EXPECT_EQ(sjisToTerminalUtf8("a\x82\xa0\xdf\x80\x82"), "a\xe3\x81\x82\xef\xbe\x9f??");
}

TEST(CodeConversions, WholeLengthLeavesOffOnlyACutCharacter) {
    struct Case {
        std::string text;
        std::size_t length;
    } cases[] = {
        {"", 0},           {"ab", 2},          {"a\x82", 1},            {"\x82\xa0", 2},
        {"\x82\xa0\x82", 2}, {"\x82\x82", 2}, {"\x82\x82\x82", 2},  // a lead byte may be a trail
        {"\x82\x7f\x82", 2},                    // 7Fh is no trail: a lone lead byte, then a cut one
        {"\xdf\xe0", 1},   {"\xfd", 1},
    };
    for (const Case& c : cases) EXPECT_EQ(sjisWholeLength(c.text), c.length) << testing::PrintToString(c.text);
}

}  // namespace
