// SPDX-License-Identifier: GPL-3.0-or-later
// The molecule block readers: every failure with its message and line, the
// fields of well-formed blocks of each kind, the line index handed back, and
// the points where the file reader and the reader on lines differ.
#include "kestrel/crystal/molecule_reader.hpp"

#include "kestrel/core/fixed_text.hpp"
#include "kestrel/core/text_words.hpp"
#include "kestrel/core/units.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <string>
#include <sys/stat.h>  // for mkfifo
#include <thread>
#include <unistd.h>
#include <vector>

namespace kestrel::crystal {
namespace {

namespace fs = std::filesystem;
using Lines = std::vector<std::string>;

constexpr int test_unit = 77;

struct Lines_Result {
    Molecule mol;
    int index = 0;
};

Lines_Result read_lines(const Lines& lines, int first = 1, int last = -1) {
    Lines_Result r;
    r.index = first;
    Read_Molecule_Lines(lines, r.index, last < 0 ? static_cast<int>(lines.size()) : last, r.mol);
    return r;
}

// A file holding the lines, removed when the test ends.
class Temp_File {
public:
    explicit Temp_File(const Lines& lines, std::string_view end = "\n")
        : path_(fs::temp_directory_path() /
                ("kestrel_molecule_reader_" + std::to_string(::getpid()) + ".txt")) {
        std::ofstream out(path_, std::ios::binary);
        for (const auto& l : lines) out << l << end;
    }
    ~Temp_File() { fs::remove(path_); }
    const fs::path& path() const { return path_; }

private:
    fs::path path_;
};

// read_molecule on the lines written to a file; records receives the records
// the call took.
Molecule read_file(const Lines& lines, int& records) {
    Temp_File file(lines);
    EXPECT_EQ(core::unit_open(test_unit, file.path().string(), core::Open_Status::Old,
                              core::Open_Action::Read),
              0);
    Molecule mol;
    read_molecule(test_unit, mol);
    records = Molecule_Records_Read();
    core::unit_close(test_unit);
    return mol;
}

// The message exactly as stored.
std::string error_text() { return Molecule_Error_Text(); }

// Every failure of the block, through both readers from line 1. The index is
// the line named on return by the reader on lines: the line whose check
// failed, or the line count + 1 when the lines ran out. The file reader takes
// the same records (at most the whole file). file_message, when not empty, is
// the file reader's text where the two differ.
struct Error_Row {
    const char* name;
    Lines lines;
    std::string message;
    int index;
    std::string file_message = {};
};

TEST(MoleculeReader, EveryFailureGivesItsMessageAndLine) {
    const std::string instruction_lines =
        "Instruction: MOLE[X] N_Atoms Molecule_Name Coordinates_Type, not found! ";
    const std::string instruction_file =
        "Instruction: MOLE[X] N_Atoms Molecule_Name Coordinates_Type, not found in file! ";
    const std::string count = "Error reading the number of atoms in a molecule: ";
    const std::string information = "Error reading Molecule information! ";
    const std::string position = "Error reading the position and angles of the molecule: w";
    const std::string codes = "Error reading the refinement codes of atoms in the molecule: w";
    const std::string pos_ok = "0 0 0 0 0 0 E ";
    const std::vector<Error_Row> rows = {
        // Comment, MOLE not at the start, blank, MOL: no instruction line.
        {"no_block", {"! MOLE 1 w C", "  xMOLE 1 w C", "", "MOL 1 w C"}, "Not found Molecule", 5,
         "Molecule not found in file! "},
        {"three_words", {"MOLE 1 w", "a C"}, instruction_lines, 1, instruction_file},
        {"five_words", {"MOLE 1 w C extra", "a C"}, instruction_lines, 1, instruction_file},
        // Eleven words overflow the ten-word list.
        {"eleven_words", {"MOLE 1 2 3 4 5 6 7 8 9 10", "a C"}, instruction_lines, 1,
         instruction_file},
        // Left-adjusted, comment cut, trailing blanks dropped.
        {"count_zero", {"  mole 0 w C ! note", "a C"}, count + "mole 0 w C", 1},
        // gfortran's list-directed integer read refuses 1.5 and 99999999999
        // (iostat 5010, checked by hand with a read(w, *, iostat=ios) n).
        {"count_real", {"MOLE 1.5 w C", "a C"}, count + "MOLE 1.5 w C", 1},
        {"count_word", {"MOLE two w C", "a C"}, count + "MOLE two w C", 1},
        {"count_overflow", {"MOLE 99999999999 w C", "a C"}, count + "MOLE 99999999999 w C", 1},
        // One line follows the instruction line: 2000000000 atoms are refused
        // before anything is sized.
        {"count_above_lines", {"MOLE 2000000000 w C", "a C"},
         count + "2000000000 atoms cannot fit in the 1 lines left: MOLE 2000000000 w C", 1},
        {"coordinates_unknown", {"MOLE 1 w Q", "a C"}, "Coordinates Type for Molecule Unknown! ", 1},
        // Comment lines count as lines left but are passed over.
        {"no_position_line", {"MOLEX 2 w C", "! c1", "! c2"}, information, 4},
        {"no_position_codes", {"MOLEX 1 w C", pos_ok + "T"}, information, 3},
        {"no_tensor_line", {"MOLEX 2 w C", pos_ok + "T", "0 0 0 0 0 0"}, information, 4},
        {"no_atom_line", {"MOLE 2 w C", "! c", "a C"}, information, 4},
        {"position_seven_words", {"MOLEX 1 w C", "0 0 0 0 0 0 E", "a C"}, position, 2},
        {"centre_not_numbers", {"MOLEX 1 w C", "0 x 0 0 0 0 E T", "a C"}, position, 2},
        {"angles_not_numbers", {"MOLEX 1 w C", "0 0 0 0 0 y E T", "a C"}, position, 2},
        {"position_codes_five", {"MOLEX 1 w C", pos_ok + "T", "0 0 0 0 0", "a C"}, position, 3},
        {"t_five", {"MOLEX 1 w C", pos_ok + "T", "0 0 0 0 0 0", "1 2 3 4 5", "a C"},
         "Error reading the tensor T of the molecule: w", 4},
        {"t_codes_three", {"MOLEX 1 w C", pos_ok + "T", "0 0 0 0 0 0", "1 2 3 4 5 6", "0 0 0", "a C"},
         "Error reading the codes of tensor T of the molecule: w", 5},
        // "XL": L in its own (second) place.
        {"l_seven", {"MOLEX 1 w C", pos_ok + "XL", "0 0 0 0 0 0", "1 2 3 4 5 6 7", "a C"},
         "Error reading the tensor L of the molecule: w", 4},
        {"l_codes_none", {"MOLEX 1 w C", pos_ok + "XL", "0 0 0 0 0 0", "1 2 3 4 5 6", "", "a C"},
         "Error reading the codes of the tensor L of the molecule: w", 5},
        {"s_six", {"MOLEX 1 w C", pos_ok + "XXS", "0 0 0 0 0 0", "1 2 3 4 5 6", "a C"},
         "Error reading the tensor S of the molecule: w", 4},
        // Twelve numbers overflow the ten-entry lists.
        {"s_codes_twelve",
         {"MOLEX 1 w C", pos_ok + "XXS", "0 0 0 0 0 0", "1 2 3 4 5 6 7 8 9",
          "1 2 3 4 5 6 7 8 9 10 11 12", "a C"},
         "Error reading the code of tensor S of the molecule: w", 5},
        {"vary_only", {"MOLE 1 w C", "a C vary"}, "Error reading Molecule information (II)! ", 2},
        // The quoted name keeps its blank.
        {"atom_nine_numbers", {"MOLE 1 \"my mol\" C", "a C 1 2 3 0 0 0 0.5 1 7"},
         "Error reading the atoms in the molecule: my mol", 2},
        {"atom_twelve_numbers", {"MOLE 1 w C", "a C 1 2 3 4 5 6 7 8 9 10 11 12"},
         "Error reading the atoms in the molecule: w", 2},
        // Atom 3 with N2 = 0.
        {"zmatrix_atom3_zero", {"MOLE 3 w Z", "a C", "b C 1.5", "c C 1.5 109.5 0 1 0 0"},
         "The Z-matrix connectivity is wrong: 1.5 109.5 0 1 0 0", 4},
        // Atom 4 referring to itself; the keyword is not part of the rest.
        {"zmatrix_atom4_self",
         {"MOLE 4 w Z", "a C", "b C 1.5", "c C 1.5 109.5 0 2 1", "d C 1.5 109.5 60 3 2 4 vary",
          "1 1 1"},
         "The Z-matrix connectivity is wrong: 1.5 109.5 60 3 2 4", 5},
        // A number mistyped before a note: fewer numbers than the line needs.
        {"position_codes_mistyped_before_a_note", {"MOLEX 1 w C", pos_ok + "T", "0 0 0 0 0 O fixed", "a C"},
         position, 3},
        {"t_mistyped_before_a_note", {"MOLEX 1 w C", pos_ok + "T", "0 0 0 0 0 0", "1 2 3 4 5 6x from the fit", "a C"},
         "Error reading the tensor T of the molecule: w", 4},
        {"atom_codes_mistyped_before_a_note", {"MOLE 1 w C", "a C 0 0 0 vary", "1 1 l xyz refined"}, codes, 3},
        {"codes_line_missing", {"MOLE 1 w C", "a C 0 0 0 vary"}, codes, 3},
        {"codes_line_four", {"MOLE 1 w C", "a C 0 0 0 vary", "1 2 3 4"}, codes, 3},
    };
    for (const Error_Row& row : rows) {
        SCOPED_TRACE(row.name);
        const Lines_Result r = read_lines(row.lines);
        EXPECT_TRUE(Molecule_Error());
        EXPECT_EQ(error_text(), row.message);
        EXPECT_EQ(r.index, row.index);

        int records = 0;
        const Molecule from_file = read_file(row.lines, records);
        EXPECT_TRUE(Molecule_Error());
        EXPECT_EQ(error_text(), row.file_message.empty() ? row.message : row.file_message);
        EXPECT_EQ(records, std::min(row.index, static_cast<int>(row.lines.size())));
        // Both hold what was stored before the failure (no Z-matrix torsion
        // above 180 here, so the fold changes nothing).
        EXPECT_EQ(from_file, r.mol);
    }
}

// A word of an atom line that does not read refuses the block read from
// lines, naming the line: the numbers after it would be zeros. The unit
// reader takes the numbers before it; its caller (bodyform) names the word
// and the line and gives that molecule no block.
TEST(MoleculeReader, AnAtomWordThatDoesNotReadIsRefusedFromLines) {
    const Lines lines = {"MOLE 2 w C", "a C 0 0 0", "b C 0.5 0.2x 0"};
    const Lines_Result r = read_lines(lines);
    EXPECT_TRUE(Molecule_Error());
    EXPECT_EQ(error_text(),
              "Error reading the atoms in the molecule: w: The variable cannot be computed as a number in GETNUM (line 3)");
    int records = 0;
    const Molecule from_file = read_file(lines, records);
    EXPECT_FALSE(Molecule_Error()) << error_text();
    EXPECT_FLOAT_EQ(from_file.Coords[1][0], 0.5f);
}

// A line's numbers run up to its first word that is not a number; the
// words from there on are a note. The position-codes line, the T line and
// its codes line and an atom-codes line ending with a note read as without
// it, through both readers; so does an atom line after its eight numbers.
TEST(MoleculeReader, ANoteAfterTheNumbersIsPassedOver) {
    const Lines plain = {"MOLEX 2 w C", "0.1 0.2 0.3 10 20 30 E T", "1 1 1 0 0 0", "1 2 3 4 5 6", "0 0 0 0 0 0",
                         "a C 0 0 0 0 0 0 0.5 1", "b C 1.5 0 0 1 0 0 0.6 1 vary", "1 1 1"};
    Lines noted = plain;
    noted[2] += "  centre refined, angles fixed";
    noted[3] += " T from the fit";
    noted[4] += " codes";
    noted[5] += " carbon";
    noted[7] += " xyz refined";
    const Lines_Result want = read_lines(plain);
    ASSERT_FALSE(Molecule_Error()) << error_text();
    // The values as written in the plain lines.
    EXPECT_EQ(want.mol.Centre_Codes, (Vec3<float>{1, 1, 1}));
    EXPECT_EQ(want.mol.T_Tensor, (std::array<float, 6>{1, 2, 3, 4, 5, 6}));
    EXPECT_EQ(want.mol.Coords_Codes[1], (Vec3<float>{1, 1, 1}));
    const Lines_Result got = read_lines(noted);
    EXPECT_FALSE(Molecule_Error()) << error_text();
    EXPECT_EQ(got.mol, want.mol);
    EXPECT_EQ(got.index, want.index);
    int records = 0;
    const Molecule from_file = read_file(noted, records);
    EXPECT_FALSE(Molecule_Error()) << error_text();
    EXPECT_EQ(from_file, want.mol);
    EXPECT_EQ(records, static_cast<int>(noted.size()));
}

TEST(MoleculeReader, FailureBeforeSizingLeavesTheInitialState) {
    Lines_Result r = read_lines({"MOLE 0 w C", "a C"});
    EXPECT_EQ(r.mol, Molecule{});
    // Sized and named, then the coordinate letter fails.
    r = read_lines({"MOLE 2 name Q", "a C", "b C"});
    EXPECT_EQ(r.mol.N_Atoms, 2);
    EXPECT_EQ(core::trim_right(r.mol.Name), "name");
    EXPECT_TRUE(Molecule_Arrays_Consistent(r.mol));
}

TEST(MoleculeReader, ExtendedBlockFillsEveryField) {
    const Lines lines = {
        "  ! before the block",
        "  molex 2 \"water one\" cartesian ! extended",
        "0.25 0.5 0.75  90 0 0  euler tls",
        "   ! inside the block",
        "1 2 3 4 5 6",
        "0.01 0.02 0.03 0.004 0.005 0.006",
        "11 12 13 14 15 16",
        "0.1 0.2 0.3 0.4 0.5 0.6",
        "21 22 23 24 25 26",
        "1 2 3 4 5 6 7 8 9",
        "31 32 33 34 35 36 37 38 39",
        "O1 O 0.0 0.0 0.0 0 0 0 1.2 0.9 VARY",
        "41 42 43 44 45",
        "H1 H 0.96 0 0",
        "after the block",
    };
    Set_Molecule_Error("left over");
    const Lines_Result r = read_lines(lines);
    EXPECT_FALSE(Molecule_Error());
    EXPECT_EQ(Molecule_Error_Text(), "");
    // The last atom line is line 14.
    EXPECT_EQ(r.index, 14);
    const Molecule& m = r.mol;
    EXPECT_EQ(m.Name, core::fixed("water one", 80));
    EXPECT_EQ(m.N_Atoms, 2);
    EXPECT_EQ(m.Coordinates_Type, "C");
    EXPECT_EQ(m.Angles_Type, "E");
    EXPECT_EQ(m.TLS_Type, "TLS");
    EXPECT_TRUE(m.Placed);
    EXPECT_TRUE(m.Matrix_Set);
    // Two atoms have no rule on zero links.
    EXPECT_TRUE(m.Connect_Set);
    EXPECT_EQ(m.Centre, (Vec3<float>{0.25f, 0.5f, 0.75f}));
    EXPECT_EQ(m.Angles, (Vec3<float>{90.f, 0.f, 0.f}));
    EXPECT_EQ(m.Centre_Codes, (Vec3<float>{1.f, 2.f, 3.f}));
    EXPECT_EQ(m.Angles_Codes, (Vec3<float>{4.f, 5.f, 6.f}));
    EXPECT_FLOAT_EQ(m.T_Tensor[3], 0.004f);
    EXPECT_EQ(m.T_Codes[5], 16.f);
    EXPECT_FLOAT_EQ(m.L_Tensor[0], 0.1f);
    EXPECT_EQ(m.L_Codes[2], 23.f);
    // The k-th number of the S line is S(row (k-1)/3, column (k-1)%3):
    // 2 -> S12, 4 -> S21, 9 -> S33.
    EXPECT_EQ(m.S_Tensor(0, 1), 2.f);
    EXPECT_EQ(m.S_Tensor(1, 0), 4.f);
    EXPECT_EQ(m.S_Tensor(2, 2), 9.f);
    EXPECT_EQ(m.S_Codes(1, 0), 34.f);
    // Euler (90, 0, 0) is Rz(90 + 90) Ry(0) Rz(0 - 90) = Rz(90): rows
    // (0, -1, 0), (1, 0, 0), (0, 0, 1).
    const float expected[3][3] = {{0, -1, 0}, {1, 0, 0}, {0, 0, 1}};
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) EXPECT_NEAR(m.Rot_Matrix(i, j), expected[i][j], 1e-6f) << i << j;
    EXPECT_EQ(m.Labels[0], core::fixed("O1", 20));
    EXPECT_EQ(m.Species[1], "H   ");
    EXPECT_FLOAT_EQ(m.Biso[0], 1.2f);
    EXPECT_FLOAT_EQ(m.Occ[0], 0.9f);
    EXPECT_EQ(m.Coords_Codes[0], (Vec3<float>{41.f, 42.f, 43.f}));
    EXPECT_EQ(m.Biso_Codes[0], 44.f);
    EXPECT_EQ(m.Occ_Codes[0], 45.f);
    // Defaults of a line with three numbers and no codes.
    EXPECT_FLOAT_EQ(m.Coords[1][0], 0.96f);
    EXPECT_EQ(m.Conn[1], (std::array<int, 3>{0, 0, 0}));
    EXPECT_EQ(m.Biso[1], 0.5f);
    EXPECT_EQ(m.Occ[1], 1.0f);
    EXPECT_EQ(m.Coords_Codes[1], (Vec3<float>{}));

    // The file reader gives the same molecule and stops after line 14.
    int records = 0;
    EXPECT_EQ(read_file(lines, records), m);
    EXPECT_FALSE(Molecule_Error());
    EXPECT_EQ(records, 14);
}

TEST(MoleculeReader, KindAndAngleLetters) {
    const std::string six = "1 2 3 4 5 6", nine = "1 2 3 4 5 6 7 8 9";
    struct Row {
        const char* kind_word;
        const char* angle_word;
        const char* selector;
        const char* kind;
        const char* angles;
        const char* tls;
        Lines tensor_lines;  // the value and codes lines that the selector reads
    };
    const std::vector<Row> rows = {
        {"fractional", "e", "T", "F", "E", "T  ", {six, six}},
        {"S", "Polar", "TXS", "S", "P", "TXS", {six, six, nine, nine}},
        {"zmatrix", "x", "LS", "Z", "P", "LS ", {}},
        {"c", "E", "tl", "C", "E", "TL ", {six, six, six, six}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.kind_word);
        Lines lines = {std::string("MOLEX 1 m ") + row.kind_word,
                       std::string("0 0 0 0 90 0 ") + row.angle_word + " " + row.selector,
                       "0 0 0 0 0 0"};
        lines.insert(lines.end(), row.tensor_lines.begin(), row.tensor_lines.end());
        lines.push_back("a C 1 2 3");
        const Lines_Result r = read_lines(lines);
        ASSERT_FALSE(Molecule_Error()) << Molecule_Error_Text();
        EXPECT_EQ(r.index, static_cast<int>(lines.size()));
        EXPECT_EQ(r.mol.Coordinates_Type, row.kind);
        EXPECT_EQ(r.mol.Angles_Type, row.angles);
        EXPECT_EQ(r.mol.TLS_Type, row.tls);
        EXPECT_EQ(r.mol.Coords[0], (Vec3<float>{1.f, 2.f, 3.f}));
        // Polar (0, 90, 0) is Ry(90): rows (0, 0, 1), (0, 1, 0), (-1, 0, 0).
        // Euler (0, 90, 0) is Rz(90) Ry(90) Rz(-90) = Rx(-90): rows
        // (1, 0, 0), (0, 0, 1), (0, -1, 0).
        const bool euler = row.angles[0] == 'E';
        EXPECT_NEAR(r.mol.Rot_Matrix(0, 2), euler ? 0.f : 1.f, 1e-6f);
        EXPECT_NEAR(r.mol.Rot_Matrix(1, 2), euler ? 1.f : 0.f, 1e-6f);
        EXPECT_NEAR(r.mol.Rot_Matrix(2, 0), euler ? 0.f : -1.f, 1e-6f);
        EXPECT_NEAR(r.mol.Rot_Matrix(2, 1), euler ? -1.f : 0.f, 1e-6f);
    }
}

TEST(MoleculeReader, ZmatrixTorsionFoldedByTheFileReaderOnly) {
    const Lines lines = {"MOLE 5 w z", "a C", "b C 1.5 0 0 0 0 0", "c C 1.5 109.5 190 1 2 0",
                         "d C 1.5 109.5 -200 3 2 1", "e C 1.5 109.5 540 4 3 2"};
    const Lines_Result r = read_lines(lines);
    ASSERT_FALSE(Molecule_Error()) << Molecule_Error_Text();
    EXPECT_EQ(r.mol.Coordinates_Type, "Z");
    EXPECT_TRUE(r.mol.Connect_Set);
    // Atom 2 written with 0 0 0 refers to atom 1.
    EXPECT_EQ(r.mol.Conn[1], (std::array<int, 3>{1, 0, 0}));
    EXPECT_EQ(r.mol.Conn[4], (std::array<int, 3>{4, 3, 2}));
    int records = 0;
    const Molecule f = read_file(lines, records);
    ASSERT_FALSE(Molecule_Error()) << Molecule_Error_Text();
    // Written 190, -200, 540; folded once: 190 - 360 = -170, -200 + 360 = 160,
    // 540 - 360 = 180.
    const float written[3] = {190.f, -200.f, 540.f}, folded[3] = {-170.f, 160.f, 180.f};
    for (int k = 0; k < 3; ++k) {
        EXPECT_EQ(r.mol.Coords[static_cast<std::size_t>(k + 2)][2], written[k]);
        EXPECT_EQ(f.Coords[static_cast<std::size_t>(k + 2)][2], folded[k]);
    }
}

TEST(MoleculeReader, LineIndexAndPlainBlocks) {
    // The search starts at the given line 3; MOLECULE opens a plain block.
    const Lines two = {"MOLE 9 x C", "junk", "  Molecule 2 m C", "a C 0 0 0", "b C 1 0 0",
                       "c C 2 0 0 vary", "1 1 1"};
    Lines_Result r = read_lines(two, 3);
    ASSERT_FALSE(Molecule_Error()) << Molecule_Error_Text();
    // Instruction at k = 3: returns k + 2.
    EXPECT_EQ(r.index, 5);
    EXPECT_FALSE(r.mol.Placed);
    EXPECT_EQ(r.mol.Angles_Type, " ");
    EXPECT_EQ(r.mol.TLS_Type, "   ");
    // The caller resumes at the block's last line, looked at again: no
    // further block.
    r = read_lines(two, r.index);
    EXPECT_EQ(error_text(), "Not found Molecule");
    EXPECT_EQ(r.index, 8);
    // Reading the same range again gives the same result.
    EXPECT_EQ(read_lines(two, 3).mol, read_lines(two, 3).mol);

    // A second atom ending with VARY and its codes line: k + 3; a comment
    // between the atoms one line more: k + 4.
    r = read_lines({"MOLE 2 m C", "a C 0 0 0", "! c", "b C 1 0 0 vary", "1 1 1"});
    EXPECT_EQ(r.index, 5);
    EXPECT_EQ(r.mol.Coords_Codes[1], (Vec3<float>{1.f, 1.f, 1.f}));

    // A blank line between the atom lines holds no atom and is passed over
    // like a comment line: atom 2 is the line after it (index k + 3).
    r = read_lines({"MOLE 2 m C", "a C 1 2 3", "", "b C 1 0 0"});
    ASSERT_FALSE(Molecule_Error()) << Molecule_Error_Text();
    EXPECT_EQ(r.index, 4);
    EXPECT_EQ(r.mol.Coords[0], (Vec3<float>{1.f, 2.f, 3.f}));
    EXPECT_EQ(r.mol.Labels[1], core::fixed("b", 20));
    EXPECT_EQ(r.mol.Species[1], "C   ");
    EXPECT_EQ(r.mol.Coords[1], (Vec3<float>{1.f, 0.f, 0.f}));
    // A blank line where the last atom is due, with no atom line after it,
    // is a block cut short.
    r = read_lines({"MOLE 2 m C", "a C 1 2 3", ""});
    EXPECT_EQ(error_text(), "Error reading Molecule information! ");

    // Three Cartesian atoms without links fail the test at atom 3.
    r = read_lines({"MOLE 3 m C", "a C", "b C", "c C"});
    ASSERT_FALSE(Molecule_Error());
    EXPECT_FALSE(r.mol.Connect_Set);

    // An index above the last line comes back unchanged.
    r = read_lines(two, 9, 7);
    EXPECT_EQ(error_text(), "Not found Molecule");
    EXPECT_EQ(r.index, 9);
}

TEST(MoleculeReader, RangeBeyondTheLinesIsCut) {
    // A last line past the array counts as the array's end.
    Lines_Result r = read_lines({"MOLE 1 w C", "a C 0 0 0 vary"}, 1, 1000);
    EXPECT_EQ(error_text(), "Error reading the refinement codes of atoms in the molecule: w");
    EXPECT_EQ(r.index, 3);
    r = read_lines({"MOLE 5 w C", "a C"}, 1, 1000);
    EXPECT_EQ(error_text(),
              "Error reading the number of atoms in a molecule: 5 atoms cannot fit in the 1 lines "
              "left: MOLE 5 w C");
    // A line number below 1 starts at line 1.
    r = read_lines({"MOLE 1 w C", "a C"}, -4);
    EXPECT_FALSE(Molecule_Error());
    EXPECT_EQ(r.index, 2);
}

TEST(MoleculeReader, LongLinesAreCutDifferently) {
    // 200 blanks before the instruction line: the reader on lines moves it
    // left before taking 150 characters, the file reader takes 150 blanks.
    const Lines lines = {std::string(200, ' ') + "MOLE 1 w C", "a C " + std::string(300, '1')};
    const Lines_Result r = read_lines(lines);
    ASSERT_FALSE(Molecule_Error()) << Molecule_Error_Text();
    // The 300-digit word is cut to 146 digits: about 1.1e145, no single real.
    EXPECT_TRUE(std::isinf(r.mol.Coords[0][0]));
    int records = 0;
    read_file(lines, records);
    EXPECT_EQ(error_text(), "Molecule not found in file! ");
    EXPECT_EQ(records, 2);
}

TEST(MoleculeReader, FileReaderReadsBlocksInTurn) {
    // Two blocks with CR LF line ends (the data file's header line says so).
    const std::string path = std::string(KESTREL_CRYSTAL_TEST_DATA) + "/molecule_reader_two_blocks_crlf.txt";
    ASSERT_EQ(core::unit_open(test_unit, path, core::Open_Status::Old, core::Open_Action::Read), 0);
    Molecule mol;
    read_molecule(test_unit, mol);
    ASSERT_FALSE(Molecule_Error()) << Molecule_Error_Text();
    // Header, instruction, two atoms.
    EXPECT_EQ(Molecule_Records_Read(), 4);
    EXPECT_EQ(mol.N_Atoms, 2);
    // The CR is not part of the last number.
    EXPECT_EQ(mol.Coords[1], (Vec3<float>{1.5f, 0.f, 0.f}));
    read_molecule(test_unit, mol);
    ASSERT_FALSE(Molecule_Error()) << Molecule_Error_Text();
    EXPECT_EQ(core::trim_right(mol.Name), "second");
    EXPECT_EQ(mol.Coordinates_Type, "F");
    EXPECT_EQ(mol.Coords[0], (Vec3<float>{0.5f, 0.5f, 0.5f}));
    read_molecule(test_unit, mol);
    EXPECT_EQ(error_text(), "Molecule not found in file! ");
    EXPECT_EQ(mol, Molecule{});
    core::unit_close(test_unit);

    // The same file as a line list, read with the reader on lines.
    int count = 0;
    core::Count_File_Lines(path, count);
    core::File_Line_List list{count, Lines(static_cast<std::size_t>(count), std::string(256, ' '))};
    core::Read_File_Lines(path, count, list.Lines);
    int index = 1;
    Read_Molecule_Lines(list.Lines, index, list.Line_Count, mol);
    ASSERT_FALSE(Molecule_Error()) << Molecule_Error_Text();
    EXPECT_EQ(index, 4);
    EXPECT_EQ(mol.Coords[1], (Vec3<float>{1.5f, 0.f, 0.f}));

    // A unit without a file: the unit's message follows.
    read_molecule(test_unit, mol);
    EXPECT_EQ(error_text(), "Molecule not found in file! Unit 77 is not connected");
}

TEST(MoleculeReader, CountFromAPipeIsBounded) {
    // A pipe's records cannot be counted ahead: 100001 atoms is one above the
    // limit for such a unit, refused before anything is sized.
    const fs::path fifo = fs::temp_directory_path() /
                          ("kestrel_molecule_reader_fifo_" + std::to_string(::getpid()));
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    std::thread writer([&fifo] {
        std::ofstream out(fifo);
        out << "MOLE 100001 w C\na C\n";
    });
    Molecule mol;
    const int opened =
        core::unit_open(test_unit, fifo.string(), core::Open_Status::Old, core::Open_Action::Read);
    EXPECT_EQ(opened, 0);
    if (opened == 0) {
        read_molecule(test_unit, mol);
        core::unit_close(test_unit);
    } else {
        std::ifstream release(fifo);  // lets the writer's open return
    }
    writer.join();
    fs::remove(fifo);
    EXPECT_EQ(error_text(),
              "Error reading the number of atoms in a molecule: 100001 atoms exceed the 100000 "
              "allowed from a unit that is not a regular file: MOLE 100001 w C");
    EXPECT_EQ(mol, Molecule{});
}

}  // namespace
}  // namespace kestrel::crystal
