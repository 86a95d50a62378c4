// SPDX-License-Identifier: GPL-3.0-or-later
#include "kestrel/core/text_words.hpp"

#include <gtest/gtest.h>

#include <unistd.h>  // for getpid

#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "kestrel/core/fixed_text.hpp"
#include "kestrel/core/text_state.hpp"

namespace kc = kestrel::core;

namespace {

const std::string data_dir = std::string(KESTREL_CORE_TEST_DATA) + "/text_words/";

std::vector<std::string> line_list(std::initializer_list<const char*> texts, std::size_t length = 40) {
    std::vector<std::string> r;
    for (const char* t : texts) r.push_back(kc::fixed(t, length));
    return r;
}

void expect_error(const std::string& message) {
    EXPECT_TRUE(kc::Text_Error_Flag());
    EXPECT_EQ(kc::Text_Error_Message(), message);
}

void expect_no_error() { EXPECT_FALSE(kc::Text_Error_Flag()) << kc::Text_Error_Message(); }

}  // namespace

TEST(TextWordsPositions, SeparatorsOutsideQuotes) {
    struct Case {
        const char* text;
        char separator;
        std::vector<int> positions;  // 0-based
    };
    const Case cases[] = {
        {"a,\"b,c\",d", ',', {1, 7}},
        {"     ", ',', {}},
        {"a,\"b,c", ',', {1}},         // an unclosed quote runs to the end
        {"x\"q\"y\"", '"', {3}},       // only the closing quote is examined
        {"a b c  ", ' ', {1, 3}},      // trailing blanks are not examined
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        std::vector<int> p(8, -7);
        int n = -1;
        kc::Separator_Positions_Quoted(c.text, c.separator, p, n);
        ASSERT_EQ(n, static_cast<int>(c.positions.size()));
        for (int i = 0; i < n; ++i) EXPECT_EQ(p[static_cast<std::size_t>(i)], c.positions[static_cast<std::size_t>(i)]);
    }
    kc::Clear_Text_Error();
    int p[2], n = 0;
    kc::Separator_Positions_Quoted("a,b,c,d", ',', p, n);
    EXPECT_EQ(n, 2);
    EXPECT_EQ(p[1], 3);
    expect_error("Dimension of the positions array exceeded in Separator_Positions_Quoted");
}

TEST(TextWordsPositions, SubstringStarts) {
    struct Case {
        const char* text;
        const char* substring;
        std::vector<int> positions;
    };
    const Case cases[] = {
        {"aaa", "aa", {0, 1}},          // overlapping ones too
        {"abcab   ", "ab   ", {0, 3}},  // the substring is trimmed
        {"ab  ", "  ", {0, 1}},         // blank: every position up to the trimmed length
        {"xyz", "xyzw", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        std::vector<int> p(8);
        int n = -1;
        kc::Substring_Positions(c.text, c.substring, p, n);
        ASSERT_EQ(n, static_cast<int>(c.positions.size()));
        for (int i = 0; i < n; ++i) EXPECT_EQ(p[static_cast<std::size_t>(i)], c.positions[static_cast<std::size_t>(i)]);
    }
    kc::Clear_Text_Error();
    int p[3], n = 0;
    kc::Substring_Positions("aaaaa", "a", p, n);
    EXPECT_EQ(n, 3);
    expect_error("Dimension of the positions array exceeded in Substring_Positions");
}

TEST(TextWordsSplit, QuotedWords) {
    struct Case {
        const char* text;
        std::vector<std::string> words;
    };
    const Case cases[] = {
        {"C1 \"Carbon atom\" 0.5", {"C1", "Carbon atom", "0.5"}},
        {"\"ab\"cd", {"ab", "cd"}},
        // An empty or blank quoted word is a blank word; the words after it stay.
        {"a \"\" b", {"a", "", "b"}},
        {"\"  \" 0.5 \"\"", {"", "0.5", ""}},
        {"   ", {}},
        {"longer_than_twelve x", {"longer_than_", "x"}},  // cut to the element length
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        std::vector<std::string> w(4, std::string(12, '#'));
        int n = -1;
        kc::Split_Words_Quoted(c.text, w, n);
        expect_no_error();
        ASSERT_EQ(n, static_cast<int>(c.words.size()));
        for (int i = 0; i < n; ++i) EXPECT_EQ(w[static_cast<std::size_t>(i)], kc::fixed(c.words[static_cast<std::size_t>(i)], 12));
        for (std::size_t i = static_cast<std::size_t>(n); i < 4; ++i) EXPECT_EQ(w[i], std::string(12, '#'));
    }

    std::vector<std::string> w(15, std::string(4, ' '));
    int n = -1;
    kc::Split_Words_Quoted("\"ab", w, n);
    EXPECT_EQ(n, 0);
    expect_error("Non balanced quotes!");

    std::string sixteen;
    for (int i = 1; i <= 16; ++i) sixteen += std::to_string(i) + " ";
    kc::Split_Words_Quoted(sixteen, w, n);
    EXPECT_EQ(n, 15);
    EXPECT_EQ(w[14], "15  ");
    expect_error("Dimension of DIRE exceeded");
}

TEST(TextWordsLowerCase, InPlace) {
    std::string t = "AbC 1Z\xC3\x89 ";
    kc::Lower_Case_In_Place(t);
    EXPECT_EQ(t, "abc 1z\xC3\x89 ");
}

TEST(TextWordsReplace, EveryOccurrence) {
    struct Case {
        const char* text;
        const char* search;
        const char* replacement;
        const char* result;
    };
    const Case cases[] = {
        // The first replacement forms a new 'ab': 'aabb' -> 'ab b' -> 'a  '.
        {"aabb", "ab", "a", "aa  "},
        {"bab   ", "a", "aa", "baab  "},  // split form: the replacement holds the search text
        {"x-y-z", "-", "+", "x+y+z"},
        {"abcdef", "cd", "CDXYZ", "abCDXY"},  // what passes the end is lost
        {"none here", "zz", "q", "none here"},
        {"a a a    ", "a", "<a>", "<a><a><a>"},  // trailing blanks of pieces are dropped
        // The search text 'a ' re-forms in the padding: no change, no hang.
        {"a   ", "a ", "a", "a   "},
        // A blank search text would match for ever: the text is kept.
        {"a b c", " ", "", "a b c"},
        {"a b c", "", "x", "a b c"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.text) + " / " + c.search + " / " + c.replacement);
        std::string t = c.text, warning = "old warning";
        kc::Replace_Substring(t, c.search, c.replacement, warning);
        EXPECT_EQ(t, c.result);
        EXPECT_EQ(warning, std::string(11, ' '));
    }

    // A piece longer than the split form's 1024 characters is cut, with the
    // warning: 'x' at 0 and 2000 with 'xy'.
    std::string t(3000, '.');
    t[0] = 'x';
    t[2000] = 'x';
    std::string warning(80, '#');
    kc::Replace_Substring(t, "x", "xy", warning);
    EXPECT_EQ(warning, kc::fixed(" => Warning! ... string too long to be fetch into the splitted_string", 80));
    EXPECT_EQ(t.substr(0, 3), "xy.");
    EXPECT_EQ(t.substr(1026, 3), "xy.");
}

TEST(TextWordsFiles, CountAndRead) {
    int n = -1;
    kc::Count_File_Lines(data_dir + "three_lines.txt", n);
    EXPECT_EQ(n, 3);  // the blank line counts
    kc::Count_File_Lines(data_dir + "missing.dat", n);
    EXPECT_EQ(n, 0);
    // Counting stops at the record that begins with the stop text.
    kc::Count_File_Lines(data_dir + "with_end.txt", n, "END");
    EXPECT_EQ(n, 2);
    kc::Count_File_Lines(data_dir + "with_end.txt  ", n, "cell");  // records are left-adjusted
    EXPECT_EQ(n, 1);

    std::vector<std::string> lines(5, std::string(8, '#'));
    kc::Read_File_Lines(data_dir + "three_lines.txt", 5, lines);
    expect_no_error();
    // Cut to the element length; past the end of file the lines are blank.
    const std::vector<std::string> expected = {"first li", "        ", "   third", "        ",
                                               "        "};
    EXPECT_EQ(lines, expected);

    std::vector<std::string> two(2, std::string(12, ' '));
    kc::Read_File_Lines(data_dir + "with_end.txt", 4, two);
    EXPECT_EQ(two[1], "  cell 5.0 6");
    expect_error("Dimension of the line list exceeded in Read_File_Lines");

    kc::Read_File_Lines(data_dir + "x.dat", 1, two);
    expect_error("The file" + data_dir + "x.dat does not exist ");
}

// A file list filled the way the structure readers fill it, then searched:
// the keyword's numbers and the index of its line.
TEST(TextWordsFiles, FileLineListFilledAndSearched) {
    const std::filesystem::path path =
        std::filesystem::temp_directory_path() / ("kestrel_file_line_list_" + std::to_string(::getpid()) + ".txt");
    {
        std::ofstream out(path);
        out << "TITLE test\n! cell 1 1 1\n\n  Cell 5.0 6.0 7.0 90 90 120\n" << std::string(300, 'x') << "\n";
    }
    kc::File_Line_List list;
    kc::Count_File_Lines(path.string(), list.Line_Count);
    ASSERT_EQ(list.Line_Count, 5);
    list.Lines.assign(std::size_t(list.Line_Count), std::string(kc::file_line_length, ' '));
    kc::Read_File_Lines(path.string(), list.Line_Count, list.Lines);
    std::filesystem::remove(path);
    expect_no_error();
    EXPECT_EQ(list.Lines[0], kc::fixed("TITLE test", kc::file_line_length));
    EXPECT_EQ(list.Lines[4], std::string(kc::file_line_length, 'x'));  // a longer record is cut

    std::vector<float> values(8);
    std::vector<int> parts(8);
    int first = 0, count = 0;
    EXPECT_TRUE(kc::Find_Key_Values(list.Lines, first, list.Line_Count - 1, "cell", values, parts, count));
    expect_no_error();
    EXPECT_EQ(first, 3);  // the comment line 1 is skipped
    ASSERT_EQ(count, 6);
    EXPECT_FLOAT_EQ(values[0], 5.0f);
    EXPECT_FLOAT_EQ(values[5], 120.0f);
}

TEST(TextWordsNumCol, RecordWidths) {
    struct Case {
        const char* format;
        int columns;
    };
    const Case cases[] = {
        {"(i5,f10.4)", 15},     {"(3F10.4,2X,I5)", 37}, {"(2I5)", 10},
        {"(F8.3,1X)", 9},       {"  ( E12.4 , 2x )", 14}, {"(F10,X)", 10},
    };
    kc::Clear_Text_Error();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.format);
        int n = -1;
        kc::NumCol_from_NumFmt(c.format, n);
        EXPECT_EQ(n, c.columns);
    }
    expect_no_error();
    for (const char* bad : {"(A5)", "(X)", "", "(i5,a2)", "(99999999999I99999999999)"}) {
        SCOPED_TRACE(bad);
        kc::Clear_Text_Error();
        int n = -1;
        kc::NumCol_from_NumFmt(bad, n);
        EXPECT_EQ(n, 0);
        expect_error("Illegal format string passed to subroutine:  NumCol_from_NumFmt");
    }
    // Items are held in 10 characters; totals beyond 32 bits saturate
    // (3 x 99999 x 9999 = 2999670003).
    int n = 0;
    kc::NumCol_from_NumFmt("(99999I9999,99999I9999,99999I9999)", n);
    EXPECT_EQ(n, 2147483647);
}

TEST(TextWordsKeywords, FindKeyValues) {
    const auto lines = line_list({"! cell 1", "#cell 1 2", "", "Cell 5.0 6.0 7.0 90 90 90", "acell 5",
                                  "cell 5.0 x"});
    float v[8];
    int iv[8], n = -1;
    int first = 0;
    std::string text(20, '#');
    EXPECT_TRUE(kc::Find_Key_Values(lines, first, 10, "cell", v, iv, n, '#', &text));
    expect_no_error();
    EXPECT_EQ(first, 3);  // 0-based index of the line found
    ASSERT_EQ(n, 6);
    EXPECT_FLOAT_EQ(v[2], 7.0f);
    EXPECT_EQ(iv[5], 90);
    EXPECT_EQ(text, "5.0 6.0 7.0 90 90 90");

    // Without the comment character the '#' line is searched (and found).
    first = 0;
    EXPECT_TRUE(kc::Find_Key_Values(lines, first, 10, "cell", v, iv, n));
    EXPECT_EQ(first, 1);
    EXPECT_EQ(n, 2);

    // The key inside a longer word.
    first = 4;
    EXPECT_TRUE(kc::Find_Key_Values(lines, first, 4, "cell", v, iv, n));
    EXPECT_EQ(first, 4);
    EXPECT_EQ(n, 1);
    EXPECT_FLOAT_EQ(v[0], 5.0f);

    // A bad number: what was read stays, first does not move.
    first = 5;
    EXPECT_FALSE(kc::Find_Key_Values(lines, first, 5, "cell", v, iv, n));
    EXPECT_EQ(first, 5 /* unchanged */);
    EXPECT_EQ(n, 1);
    EXPECT_FLOAT_EQ(v[0], 5.0f);
    expect_error("The variable cannot be computed as a number in GETNUM");
    first = 4;  // unchanged when the bad line is not the starting one either
    EXPECT_FALSE(kc::Find_Key_Values(lines, first, 5, "cell 5.0 x", v, iv, n));
    EXPECT_EQ(first, 4);

    // No hit: nothing reported, first kept.
    kc::Clear_Text_Error();
    first = 2;
    EXPECT_TRUE(kc::Find_Key_Values(lines, first, 99, "spgr", v, iv, n));
    EXPECT_EQ(first, 2);
    EXPECT_EQ(n, 0);
    expect_no_error();

    // More numbers than the arrays hold.
    float v2[2];
    int iv2[2];
    first = 0;
    EXPECT_FALSE(kc::Find_Key_Values(lines, first, 3, "cell", v2, iv2, n, '#'));
    EXPECT_EQ(n, 2);
    EXPECT_EQ(first, 0);
    expect_error("Dimension of the values array exceeded in GETNUM");
}

TEST(TextWordsKeywords, TextValueListAndStd) {
    const auto lines = line_list({"  Title  My Sample", "SFAC C H N", "FVAR 0.5 1.0",
                                  "cell 5.4321(3) 90", "cell"});
    std::string text(12, '#');
    int first = 0;
    kc::Find_Key_Text(lines, first, 4, "TITLE", text);
    EXPECT_EQ(text, "My Sample   ");  // the line's own case
    EXPECT_EQ(first, 0);

    float v[4];
    int iv[4], n = -1;
    first = 0;
    EXPECT_FALSE(kc::Find_Key_Value_List(lines, first, 4, "sfac", text, v, iv, &n));
    EXPECT_EQ(text, "C H N       ");
    EXPECT_EQ(n, 0);
    EXPECT_EQ(first, 1);  // found, whatever GETNUM said
    first = 0;
    EXPECT_TRUE(kc::Find_Key_Value_List(lines, first, 4, "fvar", text, v, iv, &n));
    EXPECT_EQ(n, 2);
    EXPECT_FLOAT_EQ(v[1], 1.0f);
    EXPECT_EQ(first, 2);
    first = 0;
    EXPECT_TRUE(kc::Find_Key_Value_List(lines, first, 4, "sfac", text));  // text only
    EXPECT_EQ(first, 1);

    float s[4];
    first = 0;
    EXPECT_TRUE(kc::Find_Key_Values_Std(lines, first, 4, "cell", v, s, n));
    expect_no_error();
    EXPECT_EQ(first, 3);
    ASSERT_EQ(n, 2);
    EXPECT_FLOAT_EQ(v[0], 5.4321f);
    EXPECT_NEAR(s[0], 0.0003f, 1e-9f);  // 3 in units of the fourth decimal
    EXPECT_EQ(s[1], 0.0f);
    first = 4;
    EXPECT_FALSE(kc::Find_Key_Values_Std(lines, first, 4, "cell", v, s, n));
    expect_error("Blank line");
    EXPECT_EQ(first, 4);
    first = 0;  // last below first: nothing searched
    kc::Find_Key_Text(lines, first, -1, "title", text);
    EXPECT_EQ(text, std::string(12, ' '));
}

TEST(TextWordsRobustness, ArbitraryBytes) {
    std::mt19937 rng(777);
    const std::string alphabet = "ab\"(),.-+!#FIX0123456789 \t";
    std::uniform_int_distribution<int> length(0, 50), byte(0, 255),
        pick(0, static_cast<int>(alphabet.size()) - 1), mode(0, 1);
    auto random_text = [&] {
        std::string s(static_cast<std::size_t>(length(rng)), ' ');
        const bool binary = mode(rng) == 0;
        for (char& ch : s) ch = binary ? static_cast<char>(byte(rng)) : alphabet[static_cast<std::size_t>(pick(rng))];
        return s;
    };
    for (int round = 0; round < 2000; ++round) {
        const std::string a = random_text(), b = random_text().substr(0, 3), c = random_text().substr(0, 4);
        int p[4], n = 0;
        kc::Separator_Positions_Quoted(a, ',', p, n);
        kc::Substring_Positions(a, b, p, n);
        std::vector<std::string> w(3, std::string(5, ' '));
        kc::Split_Words_Quoted(a, w, n);
        std::string t = a, warning(10, ' ');
        kc::Replace_Substring(t, b, c, warning);
        EXPECT_EQ(t.size(), a.size());
        kc::NumCol_from_NumFmt(a, n);
        const std::vector<std::string> lines = {a, random_text(), random_text()};
        float v[3], s[3];
        int iv[3], first = 0;
        std::string out(8, ' ');
        (void)kc::Find_Key_Values(lines, first, 2, b, v, iv, n, '#', &out);  // any outcome: no crash
        kc::Find_Key_Text(lines, first, 2, b, out);
        (void)kc::Find_Key_Value_List(lines, first, 2, b, out, v, iv, &n);  // any outcome: no crash
        (void)kc::Find_Key_Values_Std(lines, first, 2, b, v, s, n);  // any outcome: no crash
    }
}
