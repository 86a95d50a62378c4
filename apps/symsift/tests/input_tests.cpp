// SPDX-License-Identifier: GPL-3.0-or-later
#include "symsift.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace {

using namespace kestrel;
using symsift::Sift_Box;

std::string scratch(const std::string& name, const std::string& text) {
    const auto p = std::filesystem::temp_directory_path() / ("symsift_input_" + name);
    std::ofstream(p, std::ios::binary) << text;
    return p.string();
}

// Keywords in any case, the last line winning, CRLF ends, the file name
// without its directory, "o" stored as "O", "n" turning the centred test off;
// a keyword of another gni program (QMAX) is passed over in silence.
TEST(InputFile, KeywordsAndCentredAnswer) {
    const std::string path = scratch("a.gni",
                                     "titl  Test data\r\nFILE  /data/run/abc.hkl\r\nsyst o\r\nCENT n\r\n"
                                     "THRE 5\r\nTHRE 2.5\r\nNSIG 4\r\nHKL_ 1\r\nLAMB 1.54\r\nCELL 5 6 7 90 95 90\r\n"
                                     "POWD\r\nANGM 80\r\nDFWH 2\r\nQMAX 25\r\n");
    symsift::Symsift_Settings s;
    const auto r = symsift::Read_Symsift_Input(path, s);
    EXPECT_TRUE(r.ok);
    EXPECT_EQ(r.box, Sift_Box::none);
    EXPECT_EQ(s.title, "Test data");
    EXPECT_EQ(s.reflection_file, "abc.hkl");
    EXPECT_EQ(s.crystal_system, 'O');
    EXPECT_EQ(s.centred_answer, 'N');
    EXPECT_FALSE(s.test_centred);
    EXPECT_FLOAT_EQ(s.threshold, 2.5f);
    EXPECT_FLOAT_EQ(s.number_of_sigmas, 4.0f);
    EXPECT_EQ(s.layout, 1);
    EXPECT_FLOAT_EQ(s.wavelength, 1.54f);
    EXPECT_FLOAT_EQ(s.cell[4], 95.0f);
    EXPECT_TRUE(s.powder);
    EXPECT_FLOAT_EQ(s.maximum_angle, 80.0f);
    EXPECT_FLOAT_EQ(s.number_of_fwhms, 2.0f);
    std::filesystem::remove(path);
}

TEST(InputFile, Failures) {
    struct Case { const char* text; bool ok; Sift_Box box; const char* message; };
    const Case cases[] = {
        {"SYST\n", false, Sift_Box::stop, "Crystallographic system was undefined!"},
        {"SYST x\n", false, Sift_Box::stop, "Illegal crystal system: X"},
        {"CENT q\nTHRE abc\n", true, Sift_Box::warning, ": line 2: the value does not read: THRE abc"},
        // A layout beyond 0..2 is refused and the start value kept.
        {"HKL_ 7\n", true, Sift_Box::warning, ": line 1: the value does not read: HKL_ 7"},
        // A mistyped keyword (its threshold would be lost without a word) and
        // a line of no keyword are named with their line; the reading goes on.
        {"SYST o\nTHER 5\nremark line\n", true, Sift_Box::warning,
         ": line 2: the line 'THER 5' begins with no keyword of a gni file: it is passed over\n"},
        {"SYST o\nTHER 5\nremark line\n", true, Sift_Box::warning,
         ": line 3: the line 'remark line' begins with no keyword of a gni file: it is passed over"},
    };
    for (const Case& c : cases) {
        const std::string path = scratch("f.gni", c.text);
        symsift::Symsift_Settings s;
        const auto r = symsift::Read_Symsift_Input(path, s);
        EXPECT_EQ(r.ok, c.ok) << c.text;
        EXPECT_EQ(r.box, c.box) << c.text;
        EXPECT_NE(r.box_text.find(c.message), std::string::npos) << r.box_text;
        if (c.ok) {
            EXPECT_EQ(s.centred_answer, 'Y');
            EXPECT_EQ(s.layout, 0);
        }
        std::filesystem::remove(path);
    }
    symsift::Symsift_Settings s;
    const auto r = symsift::Read_Symsift_Input("/nonexistent/x.gni", s);
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.box_text, "Error opening the file: /nonexistent/x.gni");
}

// The powder head: kind, wavelength, cell text and the crystal system of the
// symbol before "<-" (none without it).
TEST(FileHead, PowderHead) {
    symsift::Symsift_Settings s;
    std::string path = scratch("p.hkl", "Pattern x  Lambda: 1.5406 CELL:  5.1 6.2 7.3 90 90 90\r\n  12 SPGr: P n m a <- from cif\r\n");
    auto h = symsift::Read_Reflection_File_Head(path, s);
    EXPECT_EQ(h.kind, symsift::Data_Kind::powder);
    EXPECT_TRUE(s.powder);
    EXPECT_EQ(h.wavelength_text, "      1.5406");
    EXPECT_EQ(h.cell_text, "5.1 6.2 7.3 90 90 90");
    EXPECT_EQ(h.space_group, "P n m a");
    EXPECT_EQ(h.system_entry, 2);
    // A cell without a wavelength; a "CELL:" before "Lambda:" is not the cell.
    path = scratch("p.hkl", "Pattern x  CELL: 4 5 6 90 90 120\n  12 SPGr: P n m a <- x\n");
    h = symsift::Read_Reflection_File_Head(path, s);
    EXPECT_EQ(h.wavelength_text, "");
    EXPECT_EQ(h.cell_text, "4 5 6 90 90 120");
    path = scratch("p.hkl", "Pattern x CELL: 4 5 6 90 90 120 Lambda: 1.5406\n  12 SPGr: P n m a <- x\n");
    h = symsift::Read_Reflection_File_Head(path, s);
    EXPECT_EQ(h.wavelength_text, "      1.5406");
    EXPECT_EQ(h.cell_text, "");
    path = scratch("p.hkl", "Pattern x\n  12 SPGr: P n m a\n");
    h = symsift::Read_Reflection_File_Head(path, s);
    EXPECT_EQ(h.space_group, "");
    EXPECT_FALSE(h.system_entry);
    path = scratch("p.hkl", "   1   0   0  100.00    1.00\n");
    h = symsift::Read_Reflection_File_Head(path, s);
    EXPECT_EQ(h.kind, symsift::Data_Kind::single_crystal);
    EXPECT_FALSE(s.powder);
    std::filesystem::remove(path);
}

// A reflection CIF has no atom list; its cell and group still fill the
// fields. No "_symmetry_cell_setting" here, so the crystal system can only
// come from the symbol (P 4/m m m: tetragonal, entry 3; the Hall symbol
// -P 2ac 2n of P n m a: orthorhombic, entry 2). The cell text is the six
// values in the widths 10.5 and 10.4.
TEST(FileHead, ReflectionCifWithoutAtoms) {
    struct Case { const char* group_line; int entry; };
    const Case cases[] = {{"_symmetry_space_group_name_H-M 'P 4/m m m'", 3},
                          {"_symmetry_space_group_name_Hall '-P 2ac 2n'", 2}};
    for (const Case& c : cases) {
        const std::string path = scratch("r.cif", std::string("data_test\r\n_cell_length_a 5.0\r\n_cell_length_b 6.0(2)\r\n"
                                                              "_cell_length_c 7.25\r\n_cell_angle_alpha 90\r\n"
                                                              "_cell_angle_beta 95.5\r\n_cell_angle_gamma 90\r\n") +
                                                      c.group_line +
                                                      "\r\n_diffrn_radiation_wavelength 0.71073\r\nloop_\r\n"
                                                      "_refln_index_h\r\n_refln_index_k\r\n_refln_index_l\r\n"
                                                      "_refln_F_squared_meas\r\n_refln_F_squared_sigma\r\n"
                                                      "  -5   -5   -5   956.47     1.00\r\n");
        symsift::Symsift_Settings s;
        s.cif = true;
        const auto h = symsift::Read_Reflection_File_Head(path, s);
        EXPECT_EQ(h.kind, symsift::Data_Kind::cif);
        EXPECT_EQ(h.cell_text, "   5.00000   6.00000   7.25000   90.0000   95.5000   90.0000") << c.group_line;
        EXPECT_EQ(h.system_entry, c.entry) << c.group_line;
        EXPECT_EQ(h.wavelength_text, "     0.71073");
        std::filesystem::remove(path);
    }
}

TEST(FileHead, CifItems) {
    EXPECT_EQ(symsift::Read_Cif_Cell_Wave({"  _symmetry_cell_setting   'orthorhombic'"}, "SYMMETRY"), "orthorhombic");
    EXPECT_EQ(symsift::Read_Cif_Cell_Wave({"_diffrn_radiation_wavelength 0.71073"}, "wave"), "0.71073");
    // An identifier line matches on its first 28 characters: "_id".
    EXPECT_EQ(symsift::Read_Cif_Cell_Wave({"loop_", "_diffrn_radiation_wavelength_id", "_diffrn_radiation_wavelength",
                                           "1 0.71073"},
                                          "wave"),
              "_id");
    EXPECT_EQ(symsift::Read_Cif_Cell_Wave({"_diffrn_radiation_wavelength ?", "_diffrn_radiation_wavelength_id",
                                           "0.5 a"},
                                          "wave"),
              "0.5");
    EXPECT_EQ(symsift::Read_Cif_Cell_Wave({"_symmetry_cell_setting ?"}, "symmetry"), "");
    EXPECT_EQ(symsift::Read_Cif_Cell_Wave({"x"}, "other"), "");
}

}  // namespace
