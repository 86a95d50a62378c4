// SPDX-License-Identifier: GPL-3.0-or-later
#include "kestrel/core/line_reader.hpp"

#include "kestrel/core/fixed_text.hpp"
#include "kestrel/core/format.hpp"
#include "kestrel/core/units.hpp"

#include <gtest/gtest.h>
#include <unistd.h>  // for getpid

#include <climits>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <variant>
#include <vector>

namespace kc = kestrel::core;

namespace {

const std::string data_dir = std::string(KESTREL_CORE_TEST_DATA) + "/line_reader/";

struct Decoded {
    int status;
    std::string format;  // without trailing blanks
    std::string line;    // the caller's buffer afterwards
    std::vector<std::string> messages;
};

std::vector<std::string> messages() {
    const kc::Line_Reader_State& st = kc::line_reader_state();
    return {st.Message_Lines.begin(), st.Message_Lines.begin() + st.Message_Count};
}

// Decodes a line handed in (unit 0) after a reset, with buffers of the given
// declared lengths.
Decoded decode(std::string_view tmpl, std::string_view text, std::size_t line_length = 132,
           std::size_t format_length = 60) {
    kc::Init_Line_Reader();
    std::string line = kc::fixed(text, std::max(line_length, text.size()));
    std::string format(format_length, 'x');
    kc::FindFMT(0, line, tmpl, format);
    return {kc::line_reader_state().Status, std::string(kc::trim_right(format)), line, messages()};
}

std::string please_check(int line_number) {
    // The line number right-justified in 6 columns.
    std::string n = std::to_string(line_number);
    return " => Please check your input file at line: " + std::string(6 - n.size(), ' ') + n + " !";
}

std::string quote_line(std::string_view line) { return " '" + std::string(line) + "'"; }

// Caret under 1-based column p of a quoted line (character p in column p + 2).
std::string caret(int p) { return p == 1 ? "  ^----" : " " + std::string(p, '-') + "^"; }

std::string slurp(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

}  // namespace

// ---- Formats ---------------------------------------------------------------

TEST(LineReaderFindFMT, FormatsTileTheLine) {
    struct Case {
        const char* tmpl;
        std::string line;
        const char* format;
    };
    const std::vector<Case> cases = {
        {"iif", "  12  -3  4.5", "(i4,i4,f5.0)"},
        {"5i", "Fe1 3", "(a3,i2)"},
        {"i5", "12 abc", "(i2,tr1,a3)"},
        {"iii", "5", "(i1,i1,i1)"},
        {"ii", "1-2", "(i1,i2)"},
        {"f", "1.5E-3", "(f6.0)"},
        {"1i", "a5", "(a1,i1)"},
        {"Ii", "1 2", "(i1,i2)"},
        {"iI", "1 2", "(i1,i2)"},
        {"ii", "12-3", "(i2,i2)"},      // a sign separates
        {"ff", "1e-5-2", "(f4.0,f2.0)"},  // exponent sign kept, next sign splits
        {"if", "  -", "(i3,f1.0)"},     // line ends among the leading signs
        {"i5", "12", "(i2,tr1,a5)"},    // words after the line's end: blanks
        {"i3", "12\tab", "(i2,tr1,a2)"},  // a tab separates a word
        {"A", "abcdefghijkl", "(a10)"},   // cut at 10, the rest ignored
        {"ie", "1 abcdefghijklmnop", "(i1,tr1,a14)"},
        {"i", "7 8 9", "(i1)"},         // text past the last field is ignored
        {"if", "1 \t 2.5", "(i1,f1.0)"},  // a tab after blanks ends a blank field
        {"5", "", "(a5)"},              // a blank line handed in: the word is blank
        {"5i", "", "(a5,i1)"},
        // All digits of a skip count of 100 and more.
        {"i5", "12" + std::string(120, ' ') + "abc", "(i2,tr120,a3)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string("template '") + c.tmpl + "' line '" + c.line + "'");
        const Decoded r = decode(c.tmpl, c.line, 200);
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.format, c.format);
    }
}

TEST(LineReaderFindFMT, BlanksTabsBeforeNumbers) {
    // A tab opening a number field after column 1 becomes a blank of the field.
    Decoded r = decode("ii", "5\t7", 4);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.format, "(i1,i2)");
    EXPECT_EQ(r.line, "5 7 ");
    // A tab later in the leading part ends a field of blanks (read as 0): the
    // second field covers column 2, the third starts at the tab.
    r = decode("iii", "1 \t3", 4);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.format, "(i1,i1,i2)");
    EXPECT_EQ(r.line, "1  3");
}

// ---- Round trips through the format layer -----------------------------------

TEST(LineReaderFindFMT, FormatReadsTheValues) {
    using Value = std::variant<long long, double, std::string>;
    struct Case {
        const char* tmpl;
        std::string line;
        std::vector<Value> values;
    };
    const std::vector<Case> cases = {
        {"ii", "1-2", {1LL, -2LL}},
        {"iii", "5", {5LL, 0LL, 0LL}},
        {"iif", "  12  -3  4.5", {12LL, -3LL, 4.5}},
        {"f", "1.5E-3", {1.5e-3}},
        {"ff", "1e-5-2", {1e-5, -2.0}},
        {"5i", "Fe1 3", {std::string("Fe1  "), 3LL}},
        {"i5", "12 abc", {12LL, std::string("abc  ")}},
        {"i3", "12\tab", {12LL, std::string("ab ")}},
        {"i5", "12" + std::string(120, ' ') + "abc", {12LL, std::string("abc  ")}},
        {"ie", "1  Co_a", {1LL, std::string("Co_a          ")}},
        {"i5f", "3", {3LL, std::string("     "), 0.0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string("template '") + c.tmpl + "' line '" + c.line + "'");
        const Decoded r = decode(c.tmpl, c.line, 200);
        ASSERT_EQ(r.status, 0);
        const kc::Format f(r.format);
        ASSERT_TRUE(f.valid()) << f.error();
        // One target per template letter, of the letter's kind and width.
        std::vector<int> ints(c.values.size());
        std::vector<double> reals(c.values.size());
        std::vector<std::string> words(c.values.size());
        std::vector<kc::Fmt_Target> targets;
        for (std::size_t k = 0; k < c.values.size(); ++k) {
            const char letter = c.tmpl[k];
            if (letter == 'i') {
                targets.emplace_back(&ints[k]);
            } else if (letter == 'f') {
                targets.emplace_back(&reals[k]);
            } else {
                const int w = letter <= '9' ? letter - '0' : letter - 'a' + 10;
                words[k].assign(static_cast<std::size_t>(w), '?');
                targets.emplace_back(&words[k]);
            }
        }
        ASSERT_EQ(kc::format_read(r.line, f, targets), 0);
        for (std::size_t k = 0; k < c.values.size(); ++k) {
            SCOPED_TRACE("value " + std::to_string(k + 1));
            if (const auto* i = std::get_if<long long>(&c.values[k])) {
                EXPECT_EQ(ints[k], *i);
            }
            if (const auto* x = std::get_if<double>(&c.values[k])) {
                EXPECT_NEAR(reals[k], *x, 1e-12 * (1 + std::abs(*x)));
            }
            if (const auto* s = std::get_if<std::string>(&c.values[k])) {
                EXPECT_EQ(words[k], *s);
            }
        }
    }
}

// ---- Failures ---------------------------------------------------------------

TEST(LineReaderFindFMT, IntegerFoundRealMessages) {
    // The worked example: the 12th line of a file.
    kc::Init_Line_Reader(11);
    std::string line = kc::fixed("1.5", 20);
    std::string format(30, ' ');
    kc::FindFMT(0, line, "i", format);
    EXPECT_EQ(kc::line_reader_state().Status, 3);
    EXPECT_EQ(kc::line_reader_state().Line_Counter, 12);
    const std::vector<std::string> expected = {
        " FindFMT: integer field found real !",
        " '1.5'",
        " --^",
        " => Please check your input file at line:     12 !",
    };
    EXPECT_EQ(messages(), expected);
    // As set up before the first item.
    EXPECT_EQ(kc::trim_right(format), "()");
}

TEST(LineReaderFindFMT, DecodeFailuresAndCarets) {
    struct Case {
        const char* tmpl;
        std::string line;
        int status;
        int caret;  // 1-based column, 0 for no caret line
        const char* format;  // as left: "()" before the first item, else unclosed
    };
    const std::vector<Case> cases = {
        {"i", "1.5", 3, 2, "()"},
        {"i", ".5", 3, 1, "()"},
        {"f", "1.2.3", 4, 4, "()"},
        {"f", "1e--2", 4, 4, "()"},
        {"f", "1EE2", 4, 3, "()"},
        {"i", "12E3", 5, 3, "()"},
        {"i", "E5", 5, 1, "()"},
        {"x", "1", 6, 0, "()"},
        {" i", "1", 6, 0, "()"},
        {"ix", "1 2", 6, 1, "(i1,"},
        {"i0", "5", 6, 2, "(i1,"},  // after the line's end: the column past it
        {"i", "x", 7, 1, "()"},
        {"i", "1x", 7, 2, "()"},
        {"i", "-+a", 7, 3, "()"},
        {"i3", "12\t\tab", 8, 3, "(i2,"},  // the word meets a tab
        {"2i", "abc 5", 10, 3, "(a2,"},
        {"ii", "12 3x4", 7, 5, "(i2,"},
        {"i5", "12-ab", 10, 3, "(i2,"},
        {"f", "E5", 11, 1, "()"},
        {"f", "1E-E", 11, 4, "()"},
        {"i", "- 5", 12, 2, "()"},
        {"i", "-\t5", 12, 2, "()"},
        {"f", "1E- 5", 12, 4, "()"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string("template '") + c.tmpl + "' line '" + c.line + "'");
        const Decoded r = decode(c.tmpl, c.line, 40);
        EXPECT_EQ(r.status, c.status);
        EXPECT_EQ(r.format, c.format);
        std::vector<std::string> expected = {
            " " + std::string(kc::FindFMT_Messages[static_cast<std::size_t>(c.status + 2)]),
            quote_line(kc::trim_right(r.line))};
        if (c.caret > 0) expected.push_back(caret(c.caret));
        expected.push_back(please_check(1));
        EXPECT_EQ(r.messages, expected);
    }
}

TEST(LineReaderFindFMT, FieldWithoutColumnsWritesNoMessages) {
    for (const std::string& line : {std::string(""), std::string("\t5")}) {
        SCOPED_TRACE("line '" + line + "'");
        const Decoded r = decode("i", line, 10);
        EXPECT_EQ(r.status, 8);
        EXPECT_TRUE(r.messages.empty());
    }
}

TEST(LineReaderFindFMT, BlankTemplate) {
    const Decoded r = decode("   ", "12", 4);
    EXPECT_EQ(r.status, 1);
    const std::vector<std::string> expected = {" FindFMT: empty format descriptor (0 field) !",
                                               " '12'", please_check(1)};
    EXPECT_EQ(r.messages, expected);
}

TEST(LineReaderFindFMT, FormatTooShort) {
    // "(i1," fills columns 1-4; "i2," of the second field (columns 2-3)
    // needs 5-7 of 6.
    Decoded r = decode("iii", "1 2 3", 10, 6);
    EXPECT_EQ(r.status, 9);
    EXPECT_EQ(r.format, "(i1,i2");
    const std::vector<std::string> expected = {" FindFMT: format string length exceeded !",
                                               " '1 2 3'", caret(3), please_check(1)};
    EXPECT_EQ(r.messages, expected);
    // Exactly long enough: "(i1,i2,i2)" is 10 columns.
    r = decode("iii", "1 2 3", 10, 10);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.format, "(i1,i2,i2)");
    // No room even for "(": every item fails.
    r = decode("i", "1", 10, 0);
    EXPECT_EQ(r.status, 9);
    r = decode("i", "1", 10, 1);
    EXPECT_EQ(r.status, 9);
    EXPECT_EQ(r.format, "(");
}

TEST(LineReaderFindFMT, LongLinesAreCutInTheMessages) {
    // 140 columns, the failure in column 135: the line shown from column 2
    // and cut at 132, so the caret (column 136) is cut off.
    std::string line = std::string(134, '1') + "x" + "11111";
    Decoded r = decode("i", line, 140);
    EXPECT_EQ(r.status, 7);
    ASSERT_EQ(r.messages.size(), 4u);
    EXPECT_EQ(r.messages[1], " " + line.substr(0, 131));
    EXPECT_EQ(r.messages[2], " " + std::string(131, '-'));
    // 130 columns, the failure in the last: the caret in column 131.
    line = std::string(129, '1') + "x";
    r = decode("i", line, 130);
    ASSERT_EQ(r.messages.size(), 4u);
    EXPECT_EQ(r.messages[1], " " + line);
    EXPECT_EQ(r.messages[2], " " + std::string(129, '-') + "^");
    // 129 columns still quoted: 132 columns in all.
    line = std::string(128, '1') + "x";
    r = decode("i", line, 129);
    ASSERT_EQ(r.messages.size(), 4u);
    EXPECT_EQ(r.messages[1], quote_line(line));
    EXPECT_EQ(r.messages[1].size(), 132u);
    EXPECT_EQ(r.messages[2], caret(129));
}

TEST(LineReaderFindFMT, ReportForOtherStatuses) {
    kc::Line_Reader_State& st = kc::line_reader_state();
    struct Case {
        int status;
        const char* first;
    };
    const std::vector<Case> cases = {
        {-105, " FindFMT: data line FORTRAN read error nber:   5"},
        {2, " FindFMT: data string, read error !"},
        {13, " FMT decode error number:13"},
        {100, " FMT decode error number:**"},  // does not fit in 2 columns
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.status);
        kc::Init_Line_Reader();
        st.Status = c.status;
        kc::FindFMT_Report("ab", 0);
        const std::vector<std::string> expected = {c.first, " 'ab'"};
        EXPECT_EQ(messages(), expected);
    }
    // A blank line is shown as one blank; status 0 and -1 write nothing.
    kc::Init_Line_Reader();
    st.Status = 7;
    kc::FindFMT_Report("", 1);
    EXPECT_EQ(messages(), (std::vector<std::string>{" FindFMT: invalid character in a numeric field !",
                                                    " ' '", "  ^----"}));
    for (int s : {0, -1}) {
        kc::Init_Line_Reader();
        st.Status = s;
        kc::FindFMT_Report("ab", 3);
        EXPECT_EQ(st.Message_Count, 0);
    }
    // A huge caret position is cut like any other message line.
    kc::Init_Line_Reader();
    st.Status = 7;
    kc::FindFMT_Report("ab", INT_MAX);
    ASSERT_EQ(st.Message_Count, 3);
    EXPECT_EQ(st.Message_Lines[2], " " + std::string(131, '-'));
}

// ---- Files on a unit ----------------------------------------------------------

class LineReaderUnit : public ::testing::Test {
protected:
    static constexpr int unit = 341;
    static constexpr int echo = 342;
    std::filesystem::path echo_path;

    void SetUp() override {
        ASSERT_EQ(kc::unit_open(unit, data_dir + "comments.dat", kc::Open_Status::Old,
                                kc::Open_Action::Read),
                  0);
        echo_path = std::filesystem::temp_directory_path() /
                    ("kestrel_line_reader_echo_" + std::to_string(::getpid()) +
                     "_" + ::testing::UnitTest::GetInstance()->current_test_info()->name() + ".txt");
        kc::Init_Line_Reader();
    }
    void TearDown() override {
        kc::unit_close(unit);
        kc::unit_close(echo);
        std::filesystem::remove(echo_path);
    }
};

TEST_F(LineReaderUnit, CommentsSkippedCountedAndEchoed) {
    ASSERT_EQ(kc::unit_open(echo, echo_path.string(), kc::Open_Status::Replace, kc::Open_Action::Write), 0);
    const kc::Line_Reader_State& st = kc::line_reader_state();
    std::string line(20, ' ');
    std::string format(20, ' ');

    // "! comment", "# other" and a blank record are skipped before "3".
    kc::FindFMT(unit, line, "i", format, echo);
    EXPECT_EQ(st.Status, 0);
    EXPECT_EQ(st.Line_Counter, 4);
    EXPECT_EQ(line, kc::fixed("3", 20));
    EXPECT_EQ(kc::trim_right(format), "(i1)");

    // A "!" after column 1 is no comment.
    kc::FindFMT(unit, line, "i", format, echo);
    EXPECT_EQ(st.Status, 7);
    const std::vector<std::string> expected = {" FindFMT: invalid character in a numeric field !",
                                               " '  ! not a comment'", " ---^", please_check(5)};
    EXPECT_EQ(messages(), expected);

    // End of file: the line is appended to those in use.
    kc::FindFMT(unit, line, "i", format, echo);
    EXPECT_EQ(st.Status, -1);
    EXPECT_EQ(st.Line_Counter, 6);
    ASSERT_EQ(st.Message_Count, 5);
    EXPECT_EQ(st.Message_Lines[4], " => Non FATAL End of file !,  logical unit:  341");

    // Every record read, comments and blank ones included, went to the echo.
    ASSERT_EQ(kc::unit_close(echo), 0);
    EXPECT_EQ(slurp(echo_path.string()), "! comment\n# other\n\n3\n  ! not a comment\n");
}

TEST_F(LineReaderUnit, BlankTemplateConsumesNoRecord) {
    const kc::Line_Reader_State& st = kc::line_reader_state();
    std::string line(20, ' ');
    std::string format(20, ' ');
    kc::FindFMT(unit, line, "", format);
    EXPECT_EQ(st.Status, 1);
    EXPECT_EQ(st.Line_Counter, 1);
    kc::FindFMT(unit, line, "i", format);
    EXPECT_EQ(st.Status, 0);
    EXPECT_EQ(line, kc::fixed("3", 20));
    EXPECT_EQ(st.Line_Counter, 5);
}

TEST_F(LineReaderUnit, SixthMessageLineReplacesTheFifth) {
    kc::Line_Reader_State& st = kc::line_reader_state();
    std::string line(20, ' ');
    std::string format(20, ' ');
    kc::FindFMT(unit, line, "i", format);  // "3"
    kc::FindFMT(unit, line, "i", format);  // four message lines
    ASSERT_EQ(st.Message_Count, 4);
    const std::vector<std::string> failure = messages();
    kc::FindFMT(unit, line, "i", format);  // end of file: line 5
    ASSERT_EQ(st.Message_Count, 5);
    // A second end of file, now on another unit, keeps five lines: the
    // failure's four and the newest.
    ASSERT_EQ(kc::unit_open(343, data_dir + "one_record.dat", kc::Open_Status::Old, kc::Open_Action::Read), 0);
    kc::FindFMT(343, line, "i5", format);
    EXPECT_EQ(st.Status, 0);
    EXPECT_EQ(kc::trim_right(format), "(i2,tr1,a3)");
    kc::FindFMT(343, line, "i5", format);
    kc::unit_close(343);
    EXPECT_EQ(st.Status, -1);
    ASSERT_EQ(st.Message_Count, 5);
    std::vector<std::string> expected = failure;
    expected.push_back(" => Non FATAL End of file !,  logical unit:  343");
    EXPECT_EQ(messages(), expected);
    // Counts that a caller set out of range are brought back into range.
    const std::string end_of_file = " => Non FATAL End of file !,  logical unit:  341";
    st.Message_Count = 17;
    kc::FindFMT(unit, line, "i", format);
    ASSERT_EQ(st.Message_Count, 5);
    EXPECT_EQ(st.Message_Lines[4], end_of_file);
    st.Message_Count = -4;
    kc::FindFMT(unit, line, "i", format);
    ASSERT_EQ(st.Message_Count, 1);
    EXPECT_EQ(st.Message_Lines[0], end_of_file);
}

TEST_F(LineReaderUnit, OddRecordsAreCutToTheBuffer) {
    // Records with NULs, a tab and 10^5 digits, read into a 132-column buffer.
    {
        std::ofstream out(echo_path, std::ios::binary);
        out << std::string(3, '\0') << "\n" << "\t12 x\n" << std::string(100000, '4') << "\n";
    }
    ASSERT_EQ(kc::unit_open(echo, echo_path.string(), kc::Open_Status::Old, kc::Open_Action::Read), 0);
    const kc::Line_Reader_State& st = kc::line_reader_state();
    std::string line(132, ' ');
    std::string format(40, ' ');
    kc::FindFMT(echo, line, "i", format);
    EXPECT_EQ(st.Status, 7);
    EXPECT_EQ(st.Message_Lines[1], " '" + std::string(3, '\0') + "'");
    kc::FindFMT(echo, line, "i", format);
    EXPECT_EQ(st.Status, 8);  // a tab in column 1
    kc::FindFMT(echo, line, "ii", format);
    EXPECT_EQ(st.Status, 0);
    EXPECT_EQ(line.size(), 132u);
    EXPECT_EQ(kc::trim_right(format), "(i132,i1)");
    kc::FindFMT(echo, line, "i", format);
    EXPECT_EQ(st.Status, -1);
    EXPECT_EQ(st.Line_Counter, 4);
}

TEST(LineReaderState, InitAndAdvance) {
    kc::Line_Reader_State& st = kc::line_reader_state();
    st.Status = 100;  // as the control-file reader sets it
    kc::Init_Line_Reader(7);
    EXPECT_EQ(st.Line_Counter, 7);
    EXPECT_EQ(st.Status, 100);
    EXPECT_EQ(st.Message_Count, 0);
    for (const std::string& s : st.Message_Lines) EXPECT_TRUE(s.empty());
    kc::Advance_Line_Counter(3);
    EXPECT_EQ(st.Line_Counter, 10);
    kc::Advance_Line_Counter(INT_MAX);
    EXPECT_EQ(st.Line_Counter, INT_MAX);
    kc::Init_Line_Reader();
    EXPECT_EQ(st.Line_Counter, 0);
    // A report starts over at line 1 whatever the count in use.
    st.Message_Count = 4;
    std::string line = "1";
    std::string format(10, ' ');
    kc::FindFMT(0, line, "x", format);
    EXPECT_EQ(st.Status, 6);
    EXPECT_EQ(messages(), (std::vector<std::string>{" FindFMT: invalid field in format descriptor !",
                                                    " '1'", please_check(1)}));
    // A success leaves the message lines as they were.
    kc::FindFMT(0, line, "i", format);
    EXPECT_EQ(st.Status, 0);
    EXPECT_EQ(st.Message_Count, 3);
}

// ---- Format items -------------------------------------------------------------

TEST(LineReaderFormatItem, ItemsWithAllTheirDigits) {
    struct Case {
        int code;
        int width;
        const char* item;
    };
    const std::vector<Case> cases = {
        {kc::Integer_Field_Code, 4, "i4,"},
        {kc::Integer_Field_Code, 12345, "i12345,"},
        {kc::Real_Field_Code, 8, "f8.0,"},
        {kc::Real_Field_Code, 100, "f100.0,"},
        {48 + 5, 0, "a5,"},
        {48 + 14, 1, "tr1,a14,"},
        {48 + 3, 99, "tr99,a3,"},
        {48 + 3, 100, "tr100,a3,"},
        {48 + 9, 123456, "tr123456,a9,"},
    };
    kc::Line_Reader_State& st = kc::line_reader_state();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.item);
        st.Status = 0;
        std::string format = kc::fixed("(", 40);
        int p = 1;
        kc::Template_Format_Item(c.code, c.width, p, format);
        EXPECT_EQ(st.Status, 0);
        EXPECT_EQ(kc::trim_right(format), "(" + std::string(c.item));
        EXPECT_EQ(p, static_cast<int>(std::string(c.item).size()) + 1);
    }
}

TEST(LineReaderFormatItem, NoRoomAndBadArguments) {
    kc::Line_Reader_State& st = kc::line_reader_state();
    // "(tr250,a5," is 10 columns: it fits in 10, not in 9.
    std::string format = kc::fixed("(", 10);
    int p = 1;
    st.Status = 0;
    kc::Template_Format_Item(48 + 5, 250, p, format);
    EXPECT_EQ(st.Status, 0);
    EXPECT_EQ(format, "(tr250,a5,");
    format = kc::fixed("(", 9);
    p = 1;
    kc::Template_Format_Item(48 + 5, 250, p, format);
    EXPECT_EQ(st.Status, 9);
    EXPECT_EQ(format, "(tr250,a5");
    EXPECT_EQ(p, 9);
    struct Case {
        int code, width, position, status;
    };
    for (const Case& c : std::vector<Case>{{-1, 3, -1, 9}, {-1, 3, 40, 9}, {-1, 3, INT_MAX, 9},
                                           {0, 3, 1, 6}, {48, 3, 1, 6}, {63, 3, 1, 6}, {-3, 3, 1, 6},
                                           {-1, -2, 1, 6}}) {
        SCOPED_TRACE(std::to_string(c.code) + " " + std::to_string(c.width) + " " + std::to_string(c.position));
        format = kc::fixed("(", 10);
        st.Status = 0;
        p = c.position;
        kc::Template_Format_Item(c.code, c.width, p, format);
        EXPECT_EQ(st.Status, c.status);
        EXPECT_EQ(format, kc::fixed("(", 10));
    }
}

// ---- Step operations ------------------------------------------------------------

TEST(LineReaderSteps, NextTemplateCode) {
    kc::Line_Reader_State& st = kc::line_reader_state();
    int code = 99;
    int pos = 0;
    st.Status = 0;
    kc::Next_Template_Code(code, "iF3C", pos, 4);
    EXPECT_EQ(st.Status, 6);  // lower case is not decoded here
    EXPECT_EQ(code, 0);
    EXPECT_EQ(pos, 1);
    st.Status = 0;
    for (int expected : {-2, 51, 60}) {  // F, '0' + 3, '0' + 12
        kc::Next_Template_Code(code, "iF3C", pos, 4);
        EXPECT_EQ(code, expected);
    }
    EXPECT_EQ(pos, 4);
    kc::Next_Template_Code(code, "iF3C", pos, 4);
    EXPECT_EQ(code, 0);
    EXPECT_EQ(st.Status, 0);
    // Every letter's code: I, F, 1..9, A..E.
    const std::string letters = "IF123456789ABCDE";
    pos = 0;
    for (std::size_t k = 0; k < letters.size(); ++k) {
        kc::Next_Template_Code(code, letters, pos, static_cast<int>(letters.size()));
        EXPECT_EQ(code, k == 0 ? -1 : k == 1 ? -2 : 48 + static_cast<int>(k) - 1) << letters[k];
    }
    // A length past the template, and positions outside it, read nothing.
    struct Case {
        int position, length;
    };
    for (const Case& c : std::vector<Case>{{3, 50}, {-5, 4}, {-1, 4}, {4, INT_MAX}, {INT_MAX, INT_MAX}, {0, -3}}) {
        SCOPED_TRACE(std::to_string(c.position) + " " + std::to_string(c.length));
        st.Status = 0;
        code = 99;
        pos = c.position;
        kc::Next_Template_Code(code, "iF3", pos, c.length);
        EXPECT_EQ(code, 0);
        EXPECT_EQ(st.Status, 0);
    }
}

TEST(LineReaderSteps, ScanWordField) {
    kc::Line_Reader_State& st = kc::line_reader_state();
    struct Case {
        const char* line;
        int length, code, position;
        int status, code_after, position_after, skipped;
    };
    const std::vector<Case> cases = {
        {"ab  Fe1x 7", 10, 53, 2, 0, 52, 8, 2},
        {"abc", 3, 53, 2, 10, 53, 3, 0},
        {"abc", 3, 53, 1, 0, 50, 3, 0},
        {"abcdefgh", 8, 51, 0, 0, 51, 3, 0},      // cut at 3
        {"a \t", 3, 53, 1, 8, 53, 2, 1},          // a tab after the blanks
        {"ab\tcd", 5, 53, 2, 0, 50, 5, 1},        // a tab separates
        {"ab   ", 5, 53, 2, 0, 53, 5, 3},         // ends among the blanks
        {"abc", 3, 53, 3, 0, 53, 3, 0},           // at the end
        {"abc", 3, 53, 7, 0, 53, 7, 0},           // past the end
        {"abc", 3, 53, -4, 0, 53, -4, 0},         // before the start
        {"abc", 1000, 53, 2, 10, 53, 3, 0},       // length cut to the line
        {"ab cd", -5, 53, 0, 0, 53, 0, 0},
        {"ab cd", 5, 40, 2, 6, 40, 2, 99},        // not a word code
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string("line '") + c.line + "' from " + std::to_string(c.position));
        st.Status = -7;
        int code = c.code;
        int pos = c.position;
        int skipped = 99;
        kc::Scan_Word_Field(code, c.line, c.length, pos, skipped);
        EXPECT_EQ(st.Status, c.status);
        EXPECT_EQ(code, c.code_after);
        EXPECT_EQ(pos, c.position_after);
        EXPECT_EQ(skipped, c.skipped);
    }
}

TEST(LineReaderSteps, ScanNumberField) {
    kc::Line_Reader_State& st = kc::line_reader_state();
    struct Case {
        const char* line;
        int length, code, position;
        int status, position_after, width;
    };
    const std::vector<Case> cases = {
        {" 12 3", 5, -1, 0, 0, 3, 3},
        {" 12 3", 5, -1, 3, 0, 6, 2},     // ends with the line: length + 1
        {"1.5", 3, -1, 0, 3, 2, 2},       // failure: position on the point
        {"-1.5E-3 x", 9, -2, 0, 0, 7, 7},
        {"1 x", 3, -2, 1, 7, 3, 2},
        {"12x3", 4, -1, 2, 10, 3, 1},
        {"12", 2, -1, 2, 0, 2, 0},        // at the end: no column
        {"\t5", 2, -1, 0, 0, 0, 0},       // a tab in column 1: no column
        {"12", 2, -1, 9, 0, 9, 0},        // past the end
        {"12", 2, -1, -3, 0, -3, 0},      // before the start counts as past the end
        {"12 3", 400, -1, 0, 0, 2, 2},    // length cut to the line
        {"12", 2, 53, 0, 6, 0, 99},       // not a number code
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string("line '") + c.line + "' from " + std::to_string(c.position));
        st.Status = -7;
        std::string line = c.line;
        int pos = c.position;
        int width = 99;
        kc::Scan_Number_Field(c.code, line, c.length, pos, width);
        EXPECT_EQ(st.Status, c.status);
        EXPECT_EQ(pos, c.position_after);
        EXPECT_EQ(width, c.width);
    }
    // A tab opening a field after column 1 is blanked in the line.
    std::string line = "1\t7";
    int pos = 1;
    int width = 0;
    kc::Scan_Number_Field(-1, line, 3, pos, width);
    EXPECT_EQ(st.Status, 0);
    EXPECT_EQ(line, "1 7");
    EXPECT_EQ(width, 2);
    EXPECT_EQ(pos, 4);
}

// ---- Any input ------------------------------------------------------------------

TEST(LineReaderRobustness, AnyLineAnyTemplate) {
    std::mt19937 rng(20240611);
    const std::string alphabet = "0123456789 +-.eEdD\t\t,!#xa";
    const std::string letters = "iIfF19aAeEBcd0x -";
    std::uniform_int_distribution<int> byte(0, 255);
    const kc::Line_Reader_State& st = kc::line_reader_state();
    for (int iter = 0; iter < 20000; ++iter) {
        const std::size_t n = std::uniform_int_distribution<std::size_t>(0, 160)(rng);
        std::string text(n, ' ');
        for (char& ch : text) {
            const int r = byte(rng);
            ch = r < 230 ? alphabet[static_cast<std::size_t>(r) % alphabet.size()] : static_cast<char>(byte(rng));
        }
        std::string tmpl(std::uniform_int_distribution<std::size_t>(0, 8)(rng), ' ');
        for (char& ch : tmpl) {
            const int r = byte(rng);
            ch = r < 240 ? letters[static_cast<std::size_t>(r) % letters.size()] : static_cast<char>(byte(rng));
        }
        const std::size_t line_length = std::uniform_int_distribution<std::size_t>(0, 200)(rng);
        std::string line = kc::fixed(text, line_length);
        std::string format(std::uniform_int_distribution<std::size_t>(0, 40)(rng), ' ');
        const std::size_t format_length = format.size();
        kc::Init_Line_Reader();
        kc::FindFMT(0, line, tmpl, format);
        ASSERT_EQ(line.size(), line_length);
        ASSERT_EQ(format.size(), format_length);
        ASSERT_TRUE((st.Status >= 0 && st.Status <= 12 && st.Status != 2)) << st.Status;
        ASSERT_TRUE(st.Message_Count >= 0 && st.Message_Count <= 5);
        for (const std::string& s : st.Message_Lines) ASSERT_LE(s.size(), 132u);
        if (st.Status == 0) {
            const std::string_view f = kc::trim_right(format);
            ASSERT_TRUE(f.size() >= 3 && f.front() == '(' && f.back() == ')') << f;
            ASSERT_TRUE(kc::Format(f).valid()) << f;
        }

        // The step operations at any position and length.
        int code = 0;
        int pos = std::uniform_int_distribution<int>(-3, 12)(rng);
        kc::Next_Template_Code(code, tmpl, pos, std::uniform_int_distribution<int>(-2, 12)(rng));
        const int length = std::uniform_int_distribution<int>(-3, 220)(rng);
        int word_code = 48 + std::uniform_int_distribution<int>(-2, 16)(rng);
        int skipped = 0;
        pos = std::uniform_int_distribution<int>(-3, 220)(rng);
        kc::Scan_Word_Field(word_code, line, length, pos, skipped);
        int width = 0;
        pos = std::uniform_int_distribution<int>(-3, 220)(rng);
        kc::Scan_Number_Field(iter % 2 ? -1 : -2, line, length, pos, width);
        ASSERT_GE(width, 0);
    }
}

TEST(LineReaderRobustness, HugeLines) {
    const std::size_t n = 100000;
    struct Case {
        const char* name;
        std::string line;
        const char* tmpl;
        int status;
    };
    std::string binary(n, '\0');
    for (std::size_t k = 0; k < n; ++k) binary[k] = static_cast<char>(k * 131 % 256);
    const std::vector<Case> cases = {
        {"digits", std::string(n, '7'), "ii", 0},
        {"exponent", "1" + std::string(n - 1, 'e'), "f", 4},
        {"tabs", std::string(n, '\t'), "iif", 8},
        {"nuls", std::string(n, '\0'), "i", 7},
        {"blanks then word", std::string(n - 1, ' ') + "x", "5", 0},
        {"binary", binary, "fi5", -99},
    };
    const kc::Line_Reader_State& st = kc::line_reader_state();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string line = c.line;
        std::string format(512, ' ');
        kc::Init_Line_Reader();
        kc::FindFMT(0, line, c.tmpl, format);
        if (c.status != -99) {
            EXPECT_EQ(st.Status, c.status);
        }
        for (const std::string& s : st.Message_Lines) EXPECT_LE(s.size(), 132u);
    }
    // The numbers' widths in full: i100000 and then i1.
    std::string line(n, '7');
    std::string format(512, ' ');
    kc::FindFMT(0, line, "ii", format);
    EXPECT_EQ(kc::trim_right(format), "(i100000,i1)");
    line = std::string(n - 1, ' ') + "x";
    kc::FindFMT(0, line, "5", format);
    EXPECT_EQ(kc::trim_right(format), "(tr99999,a1)");
}
