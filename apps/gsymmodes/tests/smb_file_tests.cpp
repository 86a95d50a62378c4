// SPDX-License-Identifier: GPL-3.0-or-later
// The input file's records as the writer lays them out (each expected line
// counted by hand from the column layout), the keyed reader on the cases of
// its keys, and the round trip write -> read -> write.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "gsymmodes.hpp"

namespace {

using namespace kestrel::gsymmodes;

Symmodes_Atom atom(const char* label, float x, float y, float z) { return Symmodes_Atom{label, {x, y, z}}; }

Symmodes_Input nickel_job() {
    Symmodes_Input in;
    in.title = "Nickel modes";
    in.space_group = "P 4/m m m";
    in.k_vector = {0.0f, 0.0f, 0.5f};
    in.zone_label = "Z";
    in.polar_flag = 1;
    in.atom_count = 2;
    in.atoms[0] = atom("Fe1", 0.5f, 0.5f, 0.0f);
    in.atoms[1] = atom("O1", 0.25f, 0.25f, 0.125f);
    return in;
}

std::vector<std::string> records_of(const Symmodes_Input& in) {
    bool loaded = false;
    return Symmodes_Input_Records(in, std::nullopt, loaded);
}

Symmodes_Input read_back(const std::vector<std::string>& records, Symmodes_Input start = {}) {
    std::vector<std::string> problems;
    Read_Symmodes_Records(records, start, "job.smb", problems);
    EXPECT_TRUE(problems.empty()) << problems.front();
    return start;
}

// "KVEC " in 1-5, F8.4 three times (0 -> "  0.0000", 0.5 -> "  0.5000") in
// 6-29, a blank in 30, the label "Z " in 31-32; ATOM: "ATOM " 1-5, "Fe1 " 6-9,
// a blank, "Fe1 " 11-14, F9.5 (0.5 -> "  0.50000", 0.125 -> "  0.12500").
TEST(SmbWriter, AtomLinesOfPolarJob) {
    const std::vector<std::string> expected = {
        "TITLE Nickel modes",
        "SPGR  P 4/m m m",
        "KVEC   0.0000  0.0000  0.5000 Z ",
        "BASIR",
        "ATOM Fe1  Fe1   0.50000  0.50000  0.00000",
        "ATOM O1   O1    0.25000  0.25000  0.12500"};
    EXPECT_EQ(records_of(nickel_job()), expected);
    EXPECT_EQ(expected[2].size(), 32u);
    EXPECT_EQ(expected[4].size(), 41u);
}

// Generators (a comma) go behind "GEN  "; axial with the cell flag; the
// sublattices Fe_1, Fe_2, O_1, Fe_3 make three groups in the order started:
// "SUBL " 1-5, the species in 6-9, the count as I6 in 10-15; "At   " 1-5 and
// F9.5 three times. The full-PIR box without a table gives the warning
// line between the space-group line and the k-vector.
TEST(SmbWriter, SublatticeGroupsAxialCellAndPirWarning) {
    Symmodes_Input in = nickel_job();
    in.title = "";
    in.space_group = "x,y,z; -x,-y,z";
    in.polar_flag = 0;
    in.cell_flag = 1;
    in.sublattice_flag = 1;
    in.full_pir_flag = 1;
    in.atom_count = 4;
    in.atoms[0] = atom("Fe_1", 0.0f, 0.0f, 0.0f);
    in.atoms[1] = atom("Fe_2", 0.5f, 0.5f, 0.5f);
    in.atoms[2] = atom("O_1", 0.25f, 0.0f, 0.0f);
    in.atoms[3] = atom("Fe_3", 0.0f, 0.5f, 0.0f);
    const std::vector<std::string> expected = {
        "TITLE ",
        "GEN  x,y,z; -x,-y,z",
        "! Warning! The writing of the Irreps from the database PIR_data failed! ",
        "KVEC   0.0000  0.0000  0.5000 Z ",
        "BASIR AXIAL CEL",
        "SUBL Fe       2",
        "At     0.00000  0.00000  0.00000",
        "At     0.50000  0.50000  0.50000",
        "SUBL O        1",
        "At     0.25000  0.00000  0.00000",
        "SUBL Fe       1",
        "At     0.00000  0.50000  0.00000"};
    EXPECT_EQ(records_of(in), expected);
    EXPECT_EQ(expected[2].size(), 72u);
}

// write -> read -> write gives the same records; the labels of sublattices
// are rebuilt from species and place (Fe_3 comes back as Fe_1 of its group).
TEST(SmbReader, RoundTripIsStable) {
    for (int sublattices = 0; sublattices <= 1; ++sublattices) {
        Symmodes_Input in = nickel_job();
        in.sublattice_flag = sublattices;
        in.polar_flag = sublattices;
        in.atoms[0].label = "Fe_1";
        in.atoms[1].label = "O_1";
        const auto first = records_of(in);
        Symmodes_Input back = read_back(first);
        EXPECT_EQ(records_of(back), first) << "sublattices " << sublattices;
        EXPECT_EQ(back.title, "Nickel modes");
        EXPECT_EQ(back.space_group, "P 4/m m m");
        EXPECT_FLOAT_EQ(back.k_vector[2], 0.5f);
        EXPECT_EQ(back.zone_label, "Z ");
        EXPECT_EQ(back.atom_count, 2);
        EXPECT_EQ(back.atoms[0].label, "Fe_1");
        EXPECT_FLOAT_EQ(back.atoms[1].xyz[2], 0.125f);
    }
}

// The keys and their effects, each case on a job that starts from known
// values: k = (1,1,1), label "QQ", polar 1. A line whose numbers are not the
// three expected is named (problem) and what did not read is left blank
// (NaN, a blank cell in the dialog), never zero and never the old value.
TEST(SmbReader, KeysAsTheyAreRead) {
    const float blank = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        const char* line;
        float k2;
        const char* label;
        int polar, cell, sublattice, atoms;
        bool problem;
        float z;  // z of atom 1 when one is read
    } cases[] = {
        {"   kvec 0 0 0.5 Z", 0.5f, "Z ", 1, 0, 0, 0, false, 0},        // key in upper case after the blanks
        {"KVEC 0 0 0.5 0.25 X", 0.5f, "X ", 1, 0, 0, 0, true, 0},       // four numbers: named
        {"KVEC 0.1 0.2 0.3", blank, "0.", 1, 0, 0, 0, true, 0},         // no label: two numbers read
        {"KVEC 0.5 nan 0 X", blank, "X ", 1, 0, 0, 0, true, 0},         // the words after one that is none
        {"basir axial", 1.0f, "QQ", 1, 0, 0, 0, false, 0},              // AXIAL searched with exact case
        {"BASIR CELL", 1.0f, "QQ", 1, 1, 0, 0, false, 0},               // CEL found inside CELL
        {"BASIR AXIAL", 1.0f, "QQ", 0, 0, 0, 0, false, 0},
        {"ATOM Fe1 Fe1 0.5 0.5", 1.0f, "QQ", 1, 0, 0, 1, true, blank},  // two numbers: z blank
        {"ATOM Fe1 Fe1 0.5 0.5 0 1", 1.0f, "QQ", 1, 0, 0, 1, true, 0},  // four: named
        {"ATOM Fe1 Fe1 0.5 0.5 0", 1.0f, "QQ", 1, 0, 0, 1, false, 0},
        {"SUBL Fe 0", 1.0f, "QQ", 1, 0, 1, 0, false, 0},
        {"! a comment", 1.0f, "QQ", 1, 0, 0, 0, false, 0},
    };
    const auto same = [](float a, float b) { return (std::isnan(a) && std::isnan(b)) || a == b; };
    for (const Case& c : cases) {
        Symmodes_Input got;
        got.k_vector = {1, 1, 1};
        got.zone_label = "QQ";
        got.polar_flag = 1;
        std::vector<std::string> problems;
        Read_Symmodes_Records({c.line}, got, "job.smb", problems);
        EXPECT_EQ(!problems.empty(), c.problem) << c.line;
        if (c.problem && !problems.empty())
            EXPECT_EQ(problems[0].rfind("File job.smb, line 1: ", 0), 0u) << problems[0];
        EXPECT_TRUE(same(got.k_vector[2], c.k2)) << c.line << ": " << got.k_vector[2];
        EXPECT_EQ(got.zone_label, c.label) << c.line;
        EXPECT_EQ(got.polar_flag, c.polar) << c.line;
        EXPECT_EQ(got.cell_flag, c.cell) << c.line;
        EXPECT_EQ(got.sublattice_flag, c.sublattice) << c.line;
        EXPECT_EQ(got.atom_count, c.atoms) << c.line;
        if (c.atoms == 1) EXPECT_TRUE(same(got.atoms[0].xyz[2], c.z)) << c.line;
    }
}

// Both kinds of atom lines stay in file order; the last one decides the
// flag. "FULL..." sets the full-PIR flag; the irreps block's other lines
// are passed over. A blank species: the count is taken as the species name
// and no atom is read.
TEST(SmbReader, MixedAtomLinesPirKeyAndBlankSpecies) {
    Symmodes_Input got;
    std::vector<std::string> problems;
    Read_Symmodes_Records({"FULL_GROUP_IR  P 4/m m m", "  1 2 3", "SUBL Fe       1",
                           "At     0.10000  0.20000  0.30000", "ATOM O1   O1     0.5 0.5 0.5", "SUBL            3"},
                          got, "job.smb", problems);
    ASSERT_EQ(problems.size(), 1u);
    EXPECT_EQ(problems[0], "File job.smb, line 6: the sublattice 3 does not give its number of atoms");
    EXPECT_EQ(got.full_pir_flag, 1);
    EXPECT_EQ(got.sublattice_flag, 1);
    ASSERT_EQ(got.atom_count, 2);
    EXPECT_EQ(got.atoms[0].label, "Fe_1");
    EXPECT_FLOAT_EQ(got.atoms[0].xyz[1], 0.2f);
    EXPECT_EQ(got.atoms[1].label, "O1  ");
}

// With explicit sublattices the writer groups consecutive atoms of one
// species; read back, each atom is numbered among the atoms of its species
// read so far, so that Fe_1, O_1, Fe_2 (three SUBL blocks) come back as
// written, not as Fe_1, O_1, Fe_1.
TEST(SmbReader, SublatticeLabelsReadBackAsWritten) {
    Symmodes_Input in;
    in.title = "t";
    in.space_group = "P n m a";
    in.zone_label = "X ";
    in.sublattice_flag = 1;
    in.atom_count = 3;
    in.atoms[0] = Symmodes_Atom{"Fe_1", {0.1f, 0.2f, 0.3f}};
    in.atoms[1] = Symmodes_Atom{"O_1 ", {0.4f, 0.5f, 0.6f}};
    in.atoms[2] = Symmodes_Atom{"Fe_2", {0.7f, 0.8f, 0.9f}};
    bool loaded = false;
    const std::vector<std::string> records = Symmodes_Input_Records(in, std::nullopt, loaded);
    Symmodes_Input got;
    std::vector<std::string> problems;
    Read_Symmodes_Records(records, got, "job.smb", problems);
    EXPECT_TRUE(problems.empty()) << problems.front();
    ASSERT_EQ(got.atom_count, 3);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(got.atoms[static_cast<std::size_t>(i)].label, in.atoms[static_cast<std::size_t>(i)].label);
        // The coordinates through their F9.5 field.
        for (std::size_t k = 0; k < 3; ++k)
            EXPECT_FLOAT_EQ(got.atoms[static_cast<std::size_t>(i)].xyz[k], in.atoms[static_cast<std::size_t>(i)].xyz[k]);
    }
}

// With explicit sublattices a label that gives no species (no "_", or "_"
// first) cannot be written; without them it can.
TEST(SmbWriter, SublatticeLabelsMustGiveTheirSpecies) {
    Symmodes_Input in;
    in.sublattice_flag = 1;
    in.atom_count = 2;
    in.atoms[0] = Symmodes_Atom{"Fe_1", {0.1f, 0.2f, 0.3f}};
    for (const char* label : {"O1", "_O1"}) {
        in.atoms[1] = Symmodes_Atom{label, {0.4f, 0.5f, 0.6f}};
        EXPECT_EQ(Unwritable_Symmodes_Value(in), "the label " + std::string(label) +
                                                     " gives no species: with Explicit Sublattices a label is the "
                                                     "species, \"_\" and a number (Fe_1)");
    }
    in.sublattice_flag = 0;
    EXPECT_EQ(Unwritable_Symmodes_Value(in), "");
}

// Damaged files: more atoms than the dialog holds, a sublattice cut short,
// an atom line without three numbers; each named by file and line, and
// what could be read is kept.
TEST(SmbReader, DamagedFilesNameTheLine) {
    std::vector<std::string> many;
    for (int i = 0; i < 12; ++i) many.push_back("ATOM A" + std::to_string(i) + " x 0 0 0");
    struct Case {
        std::vector<std::string> records;
        int atoms;
        std::string problem;
    } cases[] = {
        {many, 10, "File job.smb, line 11: more than 10 atoms; the further atoms are not read"},
        {{"TITLE t", "SUBL Fe 3", "At   0 0 0"}, 1, "File job.smb, line 2: the sublattice Fe announces 3 atoms, the file ends after 1"},
        {{"SUBL Fe 2", "At   0 zero 0", "At   0 0 0"}, 2,
         "File job.smb, line 2: the atom 1 of the sublattice Fe does not hold three finite coordinates; what did "
         "not read is left blank"},
    };
    for (const Case& c : cases) {
        Symmodes_Input in;
        std::vector<std::string> problems;
        Read_Symmodes_Records(c.records, in, "job.smb", problems);
        EXPECT_EQ(in.atom_count, c.atoms) << c.problem;
        ASSERT_EQ(problems.size(), 1u) << c.problem;
        EXPECT_EQ(problems[0], c.problem);
    }
}

// A title of more than 74 characters keeps 74 (80-character records less
// "TITLE "); lines longer than 80 are cut.
TEST(SmbReader, RecordsAreEightyCharacters) {
    Symmodes_Input in = nickel_job();
    in.title = std::string(80, 't');
    const Symmodes_Input back = read_back(records_of(in));
    EXPECT_EQ(back.title, std::string(74, 't'));
}

// The names of the job's files. The first-dot rule is applied within the
// base name: a dot in a directory name is not the extension's.
TEST(SmbNames, InputPathAndCode) {
    struct Case {
        const char* argument;
        const char* input_path;
        const char* code;
    } cases[] = {
        {"mycode", "", ""},
        {"mycode.smb", "mycode", "mycode"},
        {"./x.smb", "./x", "x"},
        {"../runs.old/job.v2.smb", "../runs.old/job", "job"},
        {"old.data\\a.smb", "old", "old"},  // no separator on this system: the text before the first dot
    };
    for (const Case& c : cases) {
        const std::string path = Input_Path_Of_Argument(c.argument);
        EXPECT_EQ(path, c.input_path) << c.argument;
        EXPECT_EQ(Code_Of_Path(path), c.code) << c.argument;
    }
    EXPECT_EQ(Without_Extension("/w.d/job.v2.smb"), "/w.d/job.v2");
    EXPECT_EQ(Without_Extension("/w.d/job"), "/w.d/job");
}

// "Atom #" and the number in the run time's free format (a blank and 11
// columns for a default integer), trailing blanks dropped.
TEST(SmbNames, AtomRowLabels) {
    EXPECT_EQ(Atom_Row_Label(1), "Atom #           1");
    EXPECT_EQ(Atom_Row_Label(10), "Atom #          10");
}

}  // namespace

namespace {

// With the full-PIR box ticked, the block of the table (here the test
// table: P 6 at Gamma holds three irreps) stands between the space-group
// line and KVEC; without a table in that directory, the warning line does.
TEST(SmbWriter, FullIrrepsBlockFromTheTable) {
    Symmodes_Input in = nickel_job();
    in.space_group = "P 6";
    in.k_vector = {0.0f, 0.0f, 0.0f};
    in.zone_label = "GM";
    in.full_pir_flag = 1;
    bool loaded = false;
    const std::string dir = std::string(GSYMMODES_TEST_DATA) + "/pir/";
    const std::vector<std::string> with = Symmodes_Input_Records(in, dir, loaded);
    EXPECT_TRUE(loaded);
    ASSERT_GT(with.size(), 4u);
    EXPECT_EQ(with[1], "SPGR  P 6");
    EXPECT_EQ(with[3], "FULL_GROUP_IR    6   3  1  2  1");
    const auto kvec = std::find_if(with.begin(), with.end(), [](const std::string& l) { return l.rfind("KVEC", 0) == 0; });
    ASSERT_NE(kvec, with.end());
    EXPECT_GT(kvec - with.begin(), 4);
    EXPECT_EQ(std::count(with.begin(), with.end(), Pir_Warning), 0);

    bool none_loaded = false;
    const std::vector<std::string> without =
        Symmodes_Input_Records(in, std::string(GSYMMODES_TEST_DATA) + "/no_table_here/", none_loaded);
    EXPECT_EQ(without[2], Pir_Warning);
    EXPECT_EQ(without[3].rfind("KVEC", 0), 0u);
}

}  // namespace

namespace {

// Numbers no single-precision value holds would be written back as
// "Infinity" and lost: the reader names their line and leaves that field
// blank (NaN), never infinite; a sublattice count beyond any float is named.
TEST(SmbReader, NumbersTooLargeToKeep) {
    Symmodes_Input in = nickel_job();
    std::vector<std::string> problems;
    Read_Symmodes_Records({"KVEC 1e40 0 0 X", "ATOM A    B    1e40 .1 .1", "SUBL Fe 1E99"}, in, "big.smb", problems);
    ASSERT_EQ(problems.size(), 3u);
    EXPECT_EQ(problems[0], "File big.smb, line 1: the k-vector \"1e40 0 0\" does not hold three finite numbers; "
                           "what did not read is left blank");
    EXPECT_EQ(problems[1].rfind("File big.smb, line 2: the atom A ", 0), 0u) << problems[1];
    EXPECT_EQ(problems[2], "File big.smb, line 3: the sublattice Fe does not give its number of atoms");
    EXPECT_TRUE(std::isnan(in.k_vector[0]));
    EXPECT_EQ(in.k_vector[1], 0.0f);
    ASSERT_EQ(in.atom_count, 1);
    EXPECT_TRUE(std::isnan(in.atoms[0].xyz[0]));
    EXPECT_FLOAT_EQ(in.atoms[0].xyz[1], 0.1f);
    for (const auto& a : in.atoms)
        for (const float v : a.xyz) EXPECT_FALSE(std::isinf(v));
}

}  // namespace
