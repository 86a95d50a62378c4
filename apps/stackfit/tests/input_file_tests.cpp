// SPDX-License-Identifier: GPL-3.0-or-later
// The reader driver on whole files: missing, empty and unreadable files, the
// sections found in their order, keywords in any case, the title rules, the
// run of the section readers with their failures, the numbered codes of a file and its list of refinable items; and
// the fraction reader.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "engine.hpp"
#include "input_syntax.hpp"
#include "refinable.hpp"
#include "scratch_name.hpp"
#include "section_readers.hpp"

#include "kestrel/core/fixed_text.hpp"
#include "kestrel/core/text_state.hpp"
#include "kestrel/core/text_utils.hpp"

namespace kestrel::stackfit {
namespace {

namespace fs = std::filesystem;

const std::string data_dir = STACKFIT_TEST_DATA;

class Input_File_Tests : public ::testing::Test {
  protected:
    void SetUp() override {
        Reset_Stack_Model();
        Reset_Input_State();
        console.clear();
        stack_model().console_capture = &console;
    }
    void TearDown() override {
        stack_model().console_capture = nullptr;
        std::error_code ignored;
        if (!scratch.empty()) fs::remove_all(scratch, ignored);
    }

    static std::string fixture(const std::string& name) { return data_dir + "/" + name; }

    // A file of the given bytes in a scratch directory of this test.
    std::string write_file(const std::string& name, const std::string& bytes) {
        if (scratch.empty()) {
            scratch = fs::path(::testing::TempDir()) / testing::scratch_name("stackfit_input_");
            fs::create_directories(scratch);
        }
        const fs::path path = scratch / name;
        std::ofstream(path, std::ios::binary) << bytes;
        return path.string();
    }

    bool read_file(const std::string& path) {
        bool ok = true;
        Read_Input_File(path, ok);
        return ok;
    }

    // Stored lines of the given texts, sections found as the driver does.
    void lines(const std::vector<std::string>& texts) {
        Input_Reader& r = input_reader();
        r.file_lines.clear();
        for (std::string t : texts) {
            t.resize(Input_Line_Length, ' ');
            r.file_lines.push_back(t);
        }
        r.line_count = static_cast<int>(texts.size());
        Check_Sections();
    }

    std::vector<std::string> console;
    fs::path scratch;
};

// ---- Loading the file ------------------------------------------------------

TEST_F(Input_File_Tests, MissingFile) {
    const std::string path = fixture("input_no_such_file.skf");
    EXPECT_FALSE(read_file(path));
    EXPECT_TRUE(input_reader().read_error);
    EXPECT_EQ(input_reader().read_error_message, "ERROR :  The file " + path + " doesn't exist");
    EXPECT_TRUE(console.empty());
}

// A long path is named whole, past the 120 characters of a section's message.
TEST_F(Input_File_Tests, MissingFileWithLongPathNamedWhole) {
    const std::string path = fixture(std::string(150, 'n') + ".skf");
    EXPECT_FALSE(read_file(path));
    EXPECT_EQ(input_reader().read_error_message, "ERROR :  The file " + path + " doesn't exist");
}

TEST_F(Input_File_Tests, EmptyFile) {
    const std::string path = fixture("input_empty.skf");
    EXPECT_FALSE(read_file(path));
    EXPECT_TRUE(input_reader().read_error);
    EXPECT_EQ(input_reader().read_error_message, "ERROR :  The file " + path + " contains nothing");
    EXPECT_TRUE(console.empty());
}

// A directory exists but holds no lines to read.
TEST_F(Input_File_Tests, DirectoryIsNoFile) {
    const std::string dir = fs::path(write_file("x.skf", "TITLE\n")).parent_path().string();
    EXPECT_FALSE(read_file(dir));
    EXPECT_EQ(input_reader().read_error_message, "ERROR :  The file " + dir + " cannot be read");
}

// Lines are cut at 132 characters and padded to them; CR LF line ends lose
// their CR; a last line without a line feed is a line; a line of one blank
// is a line, so such a file is not empty.
TEST_F(Input_File_Tests, LinesAsStored) {
    const std::string long_line = "TITLE " + std::string(140, 'x');
    bool ok = false;
    Load_Input_Lines(write_file("a.skf", long_line + "\r\nINSTRUMENTAL\r\n\r\nlast"), ok);
    ASSERT_TRUE(ok);
    const Input_Reader& r = input_reader();
    ASSERT_EQ(r.line_count, 4);
    EXPECT_EQ(r.file_lines[0], long_line.substr(0, 132));
    EXPECT_EQ(r.file_lines[1], "INSTRUMENTAL" + std::string(120, ' '));
    EXPECT_EQ(r.file_lines[2], std::string(132, ' '));
    EXPECT_EQ(r.file_lines[3], "last" + std::string(128, ' '));
    EXPECT_EQ(r.section_line[Sec_Title], 1);
    EXPECT_EQ(r.section_line[Sec_Instrumental], 2);

    Load_Input_Lines(write_file("b.skf", "\n"), ok);
    EXPECT_TRUE(ok);
    EXPECT_EQ(r.line_count, 1);

    // A UTF-8 byte-order mark before the first keyword is dropped.
    Load_Input_Lines(write_file("c.skf", "\xEF\xBB\xBFTITLE\nINSTRUMENTAL\n"), ok);
    EXPECT_TRUE(ok);
    EXPECT_EQ(r.file_lines[0], "TITLE" + std::string(127, ' '));
    EXPECT_EQ(r.section_line[Sec_Title], 1);
}

// ---- Sections and title -------------------------------------------------------

// The sections are looked for in their fixed order: STRUCTURAL before
// INSTRUMENTAL is not found, nor anything after it. The title is the last
// text line between TITLE and INSTRUMENTAL, here the CELL line.
TEST_F(Input_File_Tests, SectionsOutOfOrder) {
    bool ok = false;
    Load_Input_Lines(fixture("input_sections_order.skf"), ok);
    ASSERT_TRUE(ok);
    EXPECT_EQ(input_reader().section_line, (std::array<int, 8>{1, 5, 0, 0, 0, 0, 0, 0}));
    EXPECT_EQ(stack_model().num_layer_types, 0);
    Read_Title(ok);
    EXPECT_TRUE(ok);
    EXPECT_EQ(stack_input().title, "CELL 2.46 2.46 6.70 120");
}

// Keywords in any case, after leading blanks, followed by more text or more
// letters; finding LAYER sets the engine's layer count to 1.
TEST_F(Input_File_Tests, KeywordsInAnyCase) {
    bool ok = false;
    Load_Input_Lines(fixture("input_keywords_case.skf"), ok);
    ASSERT_TRUE(ok);
    EXPECT_EQ(input_reader().section_line, (std::array<int, 8>{2, 4, 5, 6, 7, 8, 9, 10}));
    EXPECT_EQ(stack_model().num_layer_types, 1);
    Read_Title(ok);
    EXPECT_EQ(stack_input().title, "A title in Mixed Case");
}

TEST_F(Input_File_Tests, TitleRules) {
    struct Case {
        const char* what;
        std::vector<std::string> lines;
        std::string title;
    };
    const Case cases[] = {
        {"several lines: the last",
         {"TITLE", "first title", "second title", "INSTRUMENTAL"},
         "second title"},
        {"comments and blanks skipped, left-adjusted, case kept",
         {"TITLE", "   My Model  ", "! comment", "", "  { braces", "INSTRUMENTAL"},
         "My Model"},
        {"only comments: empty", {"TITLE", "! nothing", "{ here", "INSTRUMENTAL"}, ""},
        {"no INSTRUMENTAL: no title lines", {"TITLE", "a title"}, ""},
        {"no TITLE", {"a title", "INSTRUMENTAL"}, ""},
        {"text after TITLE is no title", {"TITLE this is not it", "INSTRUMENTAL"}, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SetUp();
        lines(c.lines);
        bool ok = false;
        Read_Title(ok);
        EXPECT_TRUE(ok);
        EXPECT_EQ(stack_input().title, c.title);
    }
}

// Without a TITLE line no section is found.
TEST_F(Input_File_Tests, NoTitleNoSections) {
    lines({"INSTRUMENTAL", "STRUCTURAL", "LAYER", "STACKING", "TRANSITIONS", "CALCULATION"});
    EXPECT_EQ(input_reader().section_line, (std::array<int, 8>{}));
    EXPECT_EQ(stack_model().num_layer_types, 0);
}

// ---- Whole files through the section readers -------------------------------

// The file's codes: z of the atom asks for a number (1), alpha 1 -> 2 and
// 2 -> 1 follow parameter 2 with multipliers 1 and -1. The CELL codes take
// no part: a simulation does not read the EXPERIMENTAL section, so the
// global table is not in use. Decoding gives 2, number 1 is free and goes
// to the z code: items pos_z0101 (parameter 1), alpha0102 and alpha0201
// (parameter 2).
TEST_F(Input_File_Tests, SimulationFileReadsWhole) {
    ASSERT_TRUE(read_file(fixture("input_simulation.skf"))) << input_reader().read_error_message;
    EXPECT_FALSE(input_reader().read_error);
    EXPECT_EQ(
        console,
        (std::vector<std::string>{" => 2Theta max, 2Theta min, stepsize:  90.00   5.00   0.02"}));
    const Stack_Input& in = stack_input();
    EXPECT_EQ(in.title, "Two layer types, hand-made test model");
    EXPECT_EQ(input_reader().section_line, (std::array<int, 8>{1, 5, 10, 16, 21, 25, 34, 0}));
    EXPECT_EQ(stack_model().spectrum_points, 4251);
    ASSERT_EQ(in.n_items, 3);
    const Refinement_List& list = refinement_list();
    EXPECT_EQ(list.item_name[0], "pos_z0101           ");
    EXPECT_EQ(list.item_name[1], "alpha0102           ");
    EXPECT_EQ(list.item_name[2], "alpha0201           ");
    EXPECT_EQ(in.item_param[0], 1);
    EXPECT_EQ(in.item_param[1], 2);
    EXPECT_EQ(in.item_param[2], 2);
    EXPECT_EQ(in.item_mult[0], 1.0f);
    EXPECT_EQ(in.item_mult[1], 1.0f);
    EXPECT_EQ(in.item_mult[2], -1.0f);
    EXPECT_EQ(in.item_value[0], 0.1f);
    EXPECT_EQ(in.item_value[1], 0.3f);
    EXPECT_EQ(in.param_value[0], 0.1f);
    EXPECT_EQ(in.param_value[1], 0.3f);
    EXPECT_EQ(refinement_tables().global_param[10], 0);
}

struct Failing_File {
    const char* file;
    std::string message;
};

// A failing section reader: its message on the console after " => ", and
// the later sections are not read.
TEST_F(Input_File_Tests, FailuresReported) {
    const Failing_File cases[] = {
        {"input_no_title.skf", "ERROR: Radiation type, wavelength or UVW parameters missing!"},
        {"input_calc_missing.skf", "ERROR:  calculation parameters missing!"},
        // A refinement whose FILE line gives no scale and code.
        {"input_refinement.skf", "ERROR reading file instruction"},
    };
    for (const Failing_File& c : cases) {
        SCOPED_TRACE(c.file);
        SetUp();
        EXPECT_FALSE(read_file(fixture(c.file)));
        EXPECT_TRUE(input_reader().read_error);
        EXPECT_EQ(input_reader().read_error_message, c.message);
        EXPECT_EQ(console, (std::vector<std::string>{" => " + c.message}));
        EXPECT_EQ(stack_input().n_items, 0);
    }
}

// A POWDER check reports on the console only: the reader's message stays
// empty and is not repeated (no bare " => " after it); the failure's line
// is kept for the driver.
TEST_F(Input_File_Tests, ConsoleOnlyFailure) {
    EXPECT_FALSE(read_file(fixture("input_powder_negative.skf")));
    EXPECT_FALSE(input_reader().read_error);
    EXPECT_EQ(console, (std::vector<std::string>{" => ERROR: 2theta min is negative."}));
    const auto& lines = input_reader().file_lines;
    ASSERT_GT(input_reader().failed_line, 0);
    EXPECT_EQ(core::Upper_Case(std::string(core::trim(lines.at(static_cast<std::size_t>(input_reader().failed_line - 1))))).rfind("POWDER", 0), 0u);
}

// A second reading starts from fresh arrays and a clear error.
TEST_F(Input_File_Tests, SecondReadingStartsAfresh) {
    EXPECT_FALSE(read_file(fixture("input_calc_missing.skf")));
    console.clear();
    ASSERT_TRUE(read_file(fixture("input_simulation.skf")));
    EXPECT_FALSE(input_reader().read_error);
    EXPECT_TRUE(input_reader().read_error_message.empty());
    EXPECT_EQ(stack_input().n_items, 3);
}

// Every prefix of a valid file, and the file with any one line left out,
// reads or fails with a report (the reader's message or a console line);
// none crashes or reads outside the stored lines (the sanitizers watch).
TEST_F(Input_File_Tests, DamagedFilesFailWithAReport) {
    std::vector<std::string> text;
    {
        std::ifstream in(fixture("input_simulation.skf"));
        for (std::string line; std::getline(in, line);) text.push_back(line);
    }
    ASSERT_EQ(text.size(), 36u);
    auto check = [&](const std::vector<std::string>& kept, const std::string& what) {
        SCOPED_TRACE(what);
        SetUp();
        std::string bytes;
        for (const std::string& line : kept) bytes += line + "\n";
        const bool ok = read_file(write_file("damaged.skf", bytes));
        if (!ok) {
            EXPECT_TRUE(input_reader().read_error || !console.empty());
        }
        return ok;
    };
    int read_whole = 0;
    for (std::size_t n = 0; n <= text.size(); ++n)
        read_whole += check(std::vector<std::string>(text.begin(), text.begin() + n),
                            "first " + std::to_string(n));
    // Only the whole file reads (the last line is its POWDER line).
    EXPECT_EQ(read_whole, 1);
    for (std::size_t n = 0; n < text.size(); ++n) {
        std::vector<std::string> kept = text;
        kept.erase(kept.begin() + n);
        check(kept, "without line " + std::to_string(n + 1));
    }
}

// ---- Fractions --------------------------------------------------------------------

TEST_F(Input_File_Tests, ReadFraction) {
    struct Case {
        const char* text;
        float value;          // the result, or the untouched start value 7 on failure
        std::string message;  // the text module's message; empty on success
    };
    const Case cases[] = {
        {"1/2", 0.5f, ""},
        {"-1/3", -1.0f / 3.0f, ""},
        {"0.25", 0.25f, ""},
        {"  2/3         ", 2.0f / 3.0f, ""},
        {"1/2/3", 0.5f, ""},  // free format: the second "/" ends the denominator
        {"/2", 7, " Error reading the numerator of a fraction! -> "},
        {"x/2", 7, " Error reading the numerator of a fraction! -> x"},
        {"1/", 7, " Error reading the denominator of a fraction! -> "},
        {"1/ y   ", 7, " Error reading the denominator of a fraction! ->  y"},
        {"abc", 7, " Error reading a real number! "},
        {"", 7, " Error reading a real number! "},
        {"1/0", 7, " Error in a fraction: the denominator is zero! -> 1/0"},
        {"-2/0.0", 7, " Error in a fraction: the denominator is zero! -> -2/0.0"},
        {"1e30/1e-30", 7, " Error in a fraction: the quotient is out of range! -> 1e30/1e-30"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        core::Set_Text_Error("an earlier error");
        float value = 7;
        Read_Fraction(c.text, value);
        EXPECT_EQ(core::Text_Error_Flag(), !c.message.empty());
        EXPECT_EQ(core::Text_Error_Message(), c.message);
        EXPECT_EQ(value, c.value);
    }
}

}  // namespace
}  // namespace kestrel::stackfit
