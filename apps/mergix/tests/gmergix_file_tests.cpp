// SPDX-License-Identifier: GPL-3.0-or-later
// gmergix's reader and writer of the control file: its keys, its tolerance
// of unreadable values, the exact written layouts, the round trip, the
// replacement write, and mergix reading what gmergix writes.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "kestrel/testing/scratch_dir.hpp"
#include "mergix_control.hpp"
#include "matrix_rows.hpp"

namespace {

using namespace kestrel::mergix;
namespace fs = std::filesystem;

const std::string twinned_red = std::string(MERGIX_TEST_DATA) + "/control/twinned.red";

std::string file_text(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

void write_text(const std::string& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }

struct Read {
    bool ok = false;
    Control_File_Settings s;
    std::string error;
    int line = -1;
};

Read read_lines(const std::vector<std::string>& lines) {
    Read r;
    std::size_t next = 0;
    r.ok = Read_Mergix_Lines(Memory_Lines(lines, next), r.s, r.error, &r.line);
    return r;
}

using test::rows;

// The lines gmergix does not keep are named, so that a Save that writes the
// file without them is said: a mistyped keyword, STATI and WARN (never
// written), a TWIN_ item outside a block, TWIN_rot and a mistyped item in a
// block. The keys it keeps, blank lines and comments are not.
TEST(GmergixFile, TheLinesASaveLeavesOutAreNamed) {
    const std::vector<std::string> file = {
        "TITLE t", "INPFIL a.hkl", "OUTFIL a", "SPGX P 1", "STATI", "WARN 0.3", "", "! note", "TWIN_mat 1 0 0 0 1 0 0 0 1",
        "SPGR P 1", "TWIN", "TWIN_typ 1", "TWIN_mat 1 0 0 0 1 0 0 0 1", "TWIN_rot 0 0 1 90", "TWIN_mta 1 0 0 0 1 0 0 0 1",
        "# note", "TWIN_end"};
    std::size_t next = 0;
    Control_File_Settings s;
    std::string error;
    std::vector<std::string> left_out;
    ASSERT_TRUE(Read_Mergix_Lines(Memory_Lines(file, next), s, error, nullptr, &left_out)) << error;
    const std::vector<std::string> expected = {"line 4: SPGX P 1", "line 5: STATI", "line 6: WARN 0.3",
                                               "line 9: TWIN_mat 1 0 0 0 1 0 0 0 1", "line 14: TWIN_rot 0 0 1 90",
                                               "line 15: TWIN_mta 1 0 0 0 1 0 0 0 1"};
    EXPECT_EQ(left_out, expected);
    EXPECT_EQ(s.space_group, "P 1");
    EXPECT_EQ(s.twin.domain_count, 1);
    // A file of the keys gmergix writes leaves nothing out.
    const std::vector<std::string> written = Mergix_Input_Lines(s);
    next = 0;
    Control_File_Settings again;
    ASSERT_TRUE(Read_Mergix_Lines(Memory_Lines(written, next), again, error, nullptr, &left_out)) << error;
    EXPECT_TRUE(left_out.empty());
}

TEST(GmergixFile, ReadsEveryKeyWhereverItStands) {
    Control_File_Settings s;
    std::string error;
    ASSERT_TRUE(Read_Mergix_Input(twinned_red, s, error)) << error;
    EXPECT_EQ(s.title, "Twinned crystal, merohedral twin by a fourfold axis");
    EXPECT_EQ(s.reflection_file, "twinned.hkl");
    EXPECT_EQ(s.output_code, "twinned");
    EXPECT_TRUE(s.cell_given);
    EXPECT_EQ(s.cell, (std::array<float, 6>{5.431f, 5.431f, 7.25f, 90, 90, 90}));
    EXPECT_EQ(s.space_group, "P 4/m");
    EXPECT_TRUE(s.wavelength_given);
    EXPECT_FLOAT_EQ(s.wavelength, 1.2f);  // the last WAVE line
    EXPECT_EQ(s.hkl_kind, 4);
    EXPECT_TRUE(s.transformation_given);
    EXPECT_EQ(s.transformation, rows({0, 1, 0, 1, 0, 0, 0, 0, -1}));
    EXPECT_FALSE(s.friedel);
    EXPECT_TRUE(s.scale_given);
    EXPECT_FLOAT_EQ(s.scale, 2.5f);
    EXPECT_TRUE(s.epsilon_given);
    EXPECT_FLOAT_EQ(s.epsilon, 0.02f);
    EXPECT_FLOAT_EQ(s.warn, 0.3f);
    EXPECT_TRUE(s.kvec_given);
    EXPECT_EQ(s.kvec, (Vec3<float>{0.5f, 0, 0}));
    EXPECT_TRUE(s.domain_averaging && s.powder_output);
    ASSERT_TRUE(s.twin_given);
    EXPECT_EQ(s.twin.name, " A twin by 4 along c");
    EXPECT_EQ(s.twin.type, 1);
    EXPECT_EQ(s.twin.domain_count, 2);
    EXPECT_EQ(s.twin.domain_matrices[1], rows({0, -1, 0, 1, 0, 0, 0, 0, 1}));
    EXPECT_TRUE(s.twin.ub_given);
    EXPECT_EQ(s.twin.diffractometer, " D19");
    EXPECT_EQ(s.twin.space_group, "P 4");

    // Keys are compared in upper case after the leading blanks, and the
    // three fixed lines are found by key anywhere.
    const Read r = read_lines({"   cell 1 2 3 90 90 120", "outfil   code  ", "Title   A title", "INPFIL  x.hkl "});
    ASSERT_TRUE(r.ok);
    EXPECT_TRUE(r.s.cell_given);
    EXPECT_EQ(r.s.cell, (std::array<float, 6>{1, 2, 3, 90, 90, 120}));
    EXPECT_EQ(r.s.output_code, "code");
    EXPECT_EQ(r.s.title, "A title");
    EXPECT_EQ(r.s.reflection_file, "x.hkl");
}

TEST(GmergixFile, UnreadableValuesKeepWhatWasReadAndSetTheFlag) {
    const Read r = read_lines({"CELL 5 5 5 90", "SCALE abc", "WAVE", "HKL_T x", "TRANSF 1 2", "EPSIL 1 2"});
    ASSERT_TRUE(r.ok) << r.error;
    EXPECT_TRUE(r.s.cell_given);
    EXPECT_EQ(r.s.cell, (std::array<float, 6>{5, 5, 5, 90, 0, 0}));
    EXPECT_TRUE(r.s.scale_given);
    EXPECT_EQ(r.s.scale, 0.0f);
    EXPECT_TRUE(r.s.wavelength_given);
    EXPECT_EQ(r.s.hkl_kind, 0);
    EXPECT_TRUE(r.s.transformation_given);
    EXPECT_EQ(r.s.transformation, rows({1, 2, 0, 0, 0, 0, 0, 0, 0}));
    EXPECT_FLOAT_EQ(r.s.epsilon, 1.0f);
}

TEST(GmergixFile, StopsWithTheirTexts) {
    struct Case {
        std::vector<std::string> lines;
        std::string error;
        int line;
    };
    const std::vector<Case> cases = {
        {{"CELL 1 1 1 90 90 90", "KVEC 0.5 x"}, "Error reading the propagation vector!", 2},
        {{"TWIN", "TWIN_typ 4", "TWIN_end"}, "Illegal TWIN_typ: It should be 1,2 or 3!", 2},
        {{"! c", "TWIN", "TWIN_typ 1", "# c", "TWIN_mat 1 0 0"}, "Error reading the TWIN law file, item: TWIN_mat", 5},
        // A kind the dialog's list does not hold, extremes included.
        {{"CELL 1 1 1 90 90 90", "HKL_T 10"}, "line 2: the reflection-file kind 10 of HKL_T lies outside 0 to 9", 2},
        {{"HKL_T -1"}, "line 1: the reflection-file kind -1 of HKL_T lies outside 0 to 9", 1},
        {{"HKL_T 2147483647"}, "line 1: the reflection-file kind 2147483647 of HKL_T lies outside 0 to 9", 1},
        {{"HKL_T -2147483648"}, "line 1: the reflection-file kind -2147483648 of HKL_T lies outside 0 to 9", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.error);
        const Read r = read_lines(c.lines);
        EXPECT_FALSE(r.ok);
        EXPECT_EQ(r.error, c.error);
        EXPECT_EQ(r.line, c.line);
        EXPECT_FALSE(r.s.twin_given);
    }
    // What was read before the fault stays.
    EXPECT_TRUE(read_lines(cases[0].lines).s.cell_given);

    kestrel::testing::Scratch_Dir dir("gmergix_read");
    Control_File_Settings s;
    std::string error;
    EXPECT_FALSE(Read_Mergix_Input(dir.file("none.red"), s, error));
    EXPECT_EQ(error, "Cannot Found the Input Mergix File!");
    fs::create_directory(dir.file("folder.red"));
    EXPECT_FALSE(Read_Mergix_Input(dir.file("folder.red"), s, error));
    EXPECT_EQ(error, "Open procedure was impossible for the Input Mergix File!");
}

TEST(GmergixFile, ExactLayouts) {
    Control_File_Settings s;
    s.title = "Si powder-like";
    s.reflection_file = "si.hkl";
    s.code = "si";
    s.output_code = "other";  // the code is written, not the output code read
    s.cell = {5.431f, 5.431f, 5.431f, 90, 90, 90};
    s.cell_given = true;
    s.space_group = "F d -3 m";
    s.wavelength = 1.5f;
    s.wavelength_given = true;
    s.hkl_kind = 3;
    s.transformation = Mat3<float>::identity();
    s.transformation_given = true;
    s.friedel = false;
    s.scale = 1.0f;
    s.scale_given = true;
    s.powder_output = true;
    s.epsilon = 0.05f;
    s.epsilon_given = true;
    s.kvec = {0.5f, 0, -0.25f};
    s.kvec_given = true;
    s.domain_averaging = true;
    s.warn = 0.3f;  // never written
    s.twin_given = true;
    s.twin.name = "Si twin";
    s.twin.type = 2;
    s.twin.domain_count = 1;
    s.twin.domain_matrices[0] = rows({2, 0, 0, 0, 1, 0, 0, 0, 1});
    s.twin.space_group = "F d -3 m";
    s.twin.space_group_given = true;

    // F12.6 of 5.431: "5.431000" right-aligned in 12, four blanks; F12.4 of
    // 90: "90.0000", five blanks. After "CELL " the first field's blanks make
    // five blanks in a row.
    const std::string cell = "CELL     5.431000    5.431000    5.431000     90.0000     90.0000     90.0000";
    // F12.5 of 1.5: "1.50000" after five blanks; I4 of 3: three blanks, 3.
    // 9F12.4 of the identity: "1.0000"/"0.0000" after six blanks each.
    const std::string one = "      1.0000", zero = "      0.0000", two = "      2.0000";
    // G12.4 of 1: 0.1 <= 1 < 10^4, so F8.3 and four blanks: "   1.000    ".
    // F12.4 of 0.05: "0.0500" after six blanks; F12.4 of -0.25: "-0.2500"
    // after five.
    const std::vector<std::string> expected = {
        "TITLE Si powder-like",
        "INPFIL si.hkl",
        "OUTFIL si",
        cell,
        "SPGR F d -3 m",
        "WAVE      1.50000",
        "HKL_T    3",
        "TRANSF " + one + zero + zero + zero + one + zero + zero + zero + one,
        "NFRDL ",
        "SCALE    1.000    ",
        "POWDER ",
        "EPSIL       0.0500",
        "KVEC       0.5000      0.0000     -0.2500",
        "DOMAIN ",
        "TWIN ",
        "TWIN_nam Si twin",
        "TWIN_typ    2",
        "TWIN_mat " + two + zero + zero + zero + one + zero + zero + zero + one,
        "TWIN_mac ",
        "TWIN_spg F d -3 m",
        "TWIN_end ",
    };
    EXPECT_EQ(Mergix_Input_Lines(s), expected);
}

TEST(GmergixFile, RoundTripIsStable) {
    kestrel::testing::Scratch_Dir dir("gmergix_round");
    Control_File_Settings first;
    std::string error;
    ASSERT_TRUE(Read_Mergix_Input(twinned_red, first, error)) << error;
    first.code = first.output_code;
    ASSERT_TRUE(Write_Mergix_Input(dir.file("a.red"), first, error)) << error;

    Control_File_Settings second;
    ASSERT_TRUE(Read_Mergix_Input(dir.file("a.red"), second, error)) << error;
    second.code = second.output_code;
    // WARN is read but never written, STATI never read: the rest comes back.
    EXPECT_FLOAT_EQ(first.warn, 0.3f);
    EXPECT_EQ(second.warn, 0.0f);
    EXPECT_EQ(file_text(dir.file("a.red")).find("WARN"), std::string::npos);
    EXPECT_EQ(file_text(dir.file("a.red")).find("STATI"), std::string::npos);
    first.warn = 0.0f;
    EXPECT_TRUE(first == second);
    EXPECT_EQ(second.twin.name, " A twin by 4 along c");  // no blank gained on the way
    EXPECT_EQ(second.twin.diffractometer, " D19");

    ASSERT_TRUE(Write_Mergix_Input(dir.file("b.red"), second, error)) << error;
    EXPECT_EQ(file_text(dir.file("a.red")), file_text(dir.file("b.red")));
}

TEST(GmergixFile, HandWrittenLinesSettleAfterOneSave) {
    // Trailing blanks, lower-case keys, comments, a doubled blank after an
    // item: the first save writes what the second read gives back.
    const std::vector<std::string> hand = {
        "title  A title   ", "  spgr   P 1   ", "cell 3,4,5 90 90 90", "! comment", "Scale 2", "kvec 0 0 0.5",
        "twin", "TWIN_nam  two blanks  ", "TWIN_typ 3", "TWIN_mat 1 0 0 0 1 0 0 0 1 ! one",
        "TWIN_mac  D9   ", "TWIN_spg     P 2   ", "TWIN_end"};
    Control_File_Settings first;
    std::string error;
    std::size_t next = 0;
    ASSERT_TRUE(Read_Mergix_Lines(Memory_Lines(hand, next), first, error)) << error;
    const std::vector<std::string> saved = Mergix_Input_Lines(first);
    Control_File_Settings second;
    next = 0;
    ASSERT_TRUE(Read_Mergix_Lines(Memory_Lines(saved, next), second, error)) << error;
    EXPECT_TRUE(first == second);
    EXPECT_EQ(Mergix_Input_Lines(second), saved);
    EXPECT_EQ(second.twin.name, "  two blanks");
    EXPECT_EQ(second.space_group, "P 1");
}

TEST(GmergixFile, MergixReadsWhatGmergixWrites) {
    Control_File_Settings g;
    std::string error;
    ASSERT_TRUE(Read_Mergix_Input(twinned_red, g, error)) << error;
    g.code = "twinned";
    std::vector<std::string> lines = Mergix_Input_Lines(g);
    lines.erase(lines.begin());  // the title line, the program's own
    std::size_t next = 0;
    Mergix_Settings m;
    const auto stop = Read_Control_File(Memory_Lines(lines, next), "twinned.red", m, {});
    ASSERT_FALSE(stop) << stop->message;
    EXPECT_EQ(m.input_file, g.reflection_file);
    EXPECT_EQ(m.output_code, g.code);
    EXPECT_EQ(m.cell_parameters, g.cell);
    EXPECT_EQ(m.space_group, g.space_group);
    EXPECT_EQ(m.wavelength, g.wavelength);
    EXPECT_EQ(m.hkl_kind, g.hkl_kind);
    EXPECT_EQ(m.transformation, g.transformation);
    EXPECT_EQ(m.friedel, g.friedel);
    EXPECT_EQ(m.scale, g.scale);
    EXPECT_EQ(m.epsilon, g.epsilon);
    EXPECT_EQ(m.kvec, g.kvec);
    EXPECT_EQ(m.domain_averaging, g.domain_averaging);
    EXPECT_EQ(m.powder_output, g.powder_output);
    ASSERT_TRUE(m.twin_given);
    EXPECT_EQ(m.twin.name, g.twin.name);
    EXPECT_EQ(m.twin.domain_count, g.twin.domain_count);
    EXPECT_EQ(m.twin.domain_matrices, g.twin.domain_matrices);
    EXPECT_EQ(m.twin.ub, g.twin.ub);
    EXPECT_EQ(m.twin.space_group, g.twin.space_group);
    // The WAVE line is written before the block, so the twin law gets it.
    EXPECT_EQ(m.twin.wavelength, g.wavelength);
}

TEST(GmergixFile, ResetClearsAllButTheFolder) {
    Control_File_Settings s;
    std::string error;
    s.work_directory = "/data/run";
    ASSERT_TRUE(Read_Mergix_Input(twinned_red, s, error));
    ASSERT_TRUE(s.twin_given);
    Reset_Mergix_Input(s);
    Control_File_Settings fresh;
    fresh.work_directory = "/data/run";
    EXPECT_TRUE(s == fresh);
    // A file without a twin block read after the reset shows none.
    const std::vector<std::string> plain = {"TITLE p", "HKL_T 1"};
    std::size_t next = 0;
    ASSERT_TRUE(Read_Mergix_Lines(Memory_Lines(plain, next), s, error));
    EXPECT_FALSE(s.twin_given);
    EXPECT_EQ(s.twin.domain_count, 0);
}

TEST(GmergixFile, FailedWriteLeavesWhatWasThere) {
    kestrel::testing::Scratch_Dir dir("gmergix_write");
    Control_File_Settings s;
    s.title = "new";
    std::string error;

    // A folder that does not exist: nothing is written.
    EXPECT_FALSE(Write_Mergix_Input(dir.file("missing/x.red"), s, error));
    EXPECT_EQ(error, "Save procedure was impossible for the Input Mergix File!");
    EXPECT_FALSE(fs::exists(dir.file("missing")));

    // A name taken by a folder: the folder and its content stay, and no
    // temporary is left beside it.
    fs::create_directory(dir.file("taken.red"));
    write_text(dir.file("taken.red/keep"), "old");
    EXPECT_FALSE(Write_Mergix_Input(dir.file("taken.red"), s, error));
    EXPECT_EQ(file_text(dir.file("taken.red/keep")), "old");
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator{}), 1);

    // A value its field cannot hold (it would be written as asterisks):
    // refused, naming the file, the value and the field; the old file stays.
    write_text(dir.file("old.red"), "TITLE old\nWARN 0.5\nSTATI\n");
    Control_File_Settings wide = s;
    wide.twin_given = true;
    wide.twin.domain_count = 1;
    wide.twin.domain_matrices[0](2, 1) = -1.0e8f;
    EXPECT_FALSE(Write_Mergix_Input(dir.file("old.red"), wide, error));
    EXPECT_EQ(error, "The Input Mergix File " + dir.file("old.red") +
                         " was not written: the value -0.1000000E+09 of TWIN_mat does not fit its field F12.4!");
    EXPECT_EQ(file_text(dir.file("old.red")), "TITLE old\nWARN 0.5\nSTATI\n");

    // An old file is replaced whole when the write succeeds.
    ASSERT_TRUE(Write_Mergix_Input(dir.file("old.red"), s, error)) << error;
    EXPECT_EQ(file_text(dir.file("old.red")), "TITLE new\nINPFIL \nOUTFIL \nHKL_T    0\n");
}

}  // namespace
