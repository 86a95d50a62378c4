// SPDX-License-Identifier: GPL-3.0-or-later
// The instrument description file: reading, the orientation routines, the
// in-place update and the written form read back.
#include "kestrel/core/format.hpp"
#include "kestrel/instrument/default_instruments.hpp"
#include "kestrel/instrument/instrument_file.hpp"
#include "kestrel/instrument/instrument_state.hpp"
#include "kestrel/instrument/instrument_write.hpp"

#include "instrument_fixture.hpp"

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <limits>
#include <sys/resource.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;
using namespace kestrel::instrument;
using kestrel::core::Mat3;

// Module state is global, so a test that loops over cases calls this per case; otherwise an error
// or a field from one case would decide the next.
void reset_module() { kestrel::instrument::testing::reset_instrument_module(); }

// Reads in binary, so a carriage return counts in comparisons. A file that cannot be opened gives
// an empty string rather than a failure.
std::string read_all(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Gives each test its own directory and a reset module. The process id and the test name in the
// path keep tests that run in parallel processes apart.
class InstrumentFile : public ::testing::Test {
protected:
    fs::path dir;
    void SetUp() override {
        dir = fs::temp_directory_path() /
              ("kestrel_instrument_file_" + std::to_string(::getpid()) + "_" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // Clears what a stopped run may have left under the same name; a leftover .bak would upset
        // the checks on backups. Removing a path that does not exist is no error.
        fs::remove_all(dir);
        fs::create_directories(dir);
        reset_module();
    }
    void TearDown() override {
        fs::remove_all(dir);
        reset_module();
    }
    // Binary mode keeps "\r\n" as given on every platform. The stream is a temporary that closes
    // at the end of its statement, so the file is complete when the path is returned. A second
    // call with the same name replaces the file.
    std::string write(const std::string& name, const std::string& text) {
        const fs::path p = dir / name;
        std::ofstream(p, std::ios::binary) << text;
        return p.string();
    }
};

Mat3<float> diag(float a, float b, float c) {
    Mat3<float> m{};
    m(0, 0) = a;
    m(1, 1) = b;
    m(2, 2) = c;
    return m;
}

// Text fields may come back padded with blanks. For an all-blank or empty string find_last_not_of
// gives npos, and npos + 1 wraps to 0, so the result is empty. Just blanks are removed: a stray
// carriage return would stay and be seen.
std::string trimmed(const std::string& s) { return s.substr(0, s.find_last_not_of(' ') + 1); }

}  // namespace

// One file covers the keywords together with the looseness allowed around them: lower case, a
// colon after the keyword, commas, quotes, values that run over line ends and text after the last
// value.
TEST_F(InstrumentFile, ReadsEveryKeyword) {
    const std::string path = write("d.ins",
                                   "! a comment\n"
                                   "   # another\n"
                                   "\n"
                                   "INFO  Test instrument\n"
                                   "name D19\n"
                                   "GEOM 2 4C-Diff High-Chi\n"
                                   "BLFR z-up\n"
                                   "DIST_UNITS mm\n"
                                   "ANGL_UNITS deg\n"
                                   "DET_TYPE Flat_rect ipsd 4\n"
                                   "DIST_DET 488.5\n"
                                   "wave_limits 0.7 5.5\n"
                                   "WAVE: 9.9\n"
                                   "DIM_XY 64 64 4 3\n"
                                   "GAPS_DET 2.0, 2.5\n"
                                   "SETTING 1 0 0 0 1 0 0 0 1\n"
                                   "NUM_ANG 2\n"
                                   "ANG_LIMITS\n"
                                   "  2Theta 2.0 130.0 0.1\n"
                                   "  'Omega' , 1.0, 49.0,\n"
                                   "  0.2\n"
                                   "NUM_DISP 2\n"
                                   "DISP_LIMITS\n"
                                   " X -5 5 0.5\n"
                                   " Y -6 6 0.25 further text\n"
                                   "DET_OFF 0.1 0.2 0.3\n"
                                   "DET_ALPHAS\n"
                                   "1 2 3\n"
                                   "4 99 further values of the line are not read\n"
                                   "5 6 7 8\n"
                                   "9 10\n"
                                   "11 12\n"
                                   "UBMAT\n"
                                   "0.1 0 0\n"
                                   "0 0.1\n"
                                   "0\n"
                                   "0 0 0.1\n");
    Read_Current_Instrm(path);
    ASSERT_FALSE(Numor_Error()) << Numor_Error_Message();
    const Diffractometer& d = Current_Instrm();
    EXPECT_EQ(trimmed(d.Info), "Test instrument");
    EXPECT_EQ(trimmed(d.Name), "D19");
    // The value is cut to 15 characters before the code is split off.
    EXPECT_EQ(d.Geom_Code, 2);
    // "2 4C-Diff High-Chi" cut to 15 characters is "2 4C-Diff High-"; with the code 2 and its
    // blank split off, 13 characters are left and "Chi" is lost.
    EXPECT_EQ(trimmed(d.Geom), "4C-Diff High-");
    EXPECT_EQ(trimmed(d.BL_Frame), "z-up");
    EXPECT_EQ(trimmed(d.Dist_Units), "mm");
    EXPECT_EQ(trimmed(d.Angl_Units), "deg");
    EXPECT_EQ(trimmed(d.Det_Type), "Flat_rect ipsd 4");
    // The number after "ipsd" is taken out as a value, while the text field above keeps the whole
    // string.
    EXPECT_EQ(d.Ipsd, 4);
    EXPECT_FLOAT_EQ(d.Dist_Det, 488.5f);
    EXPECT_FLOAT_EQ(d.Lambda_Min, 0.7f);
    EXPECT_FLOAT_EQ(d.Lambda_Max, 5.5f);
    EXPECT_FLOAT_EQ(d.Horiz_Size, 64.0f);
    // DIM_XY gives the two sizes first and then the two pixel counts, horizontal before vertical.
    // The unequal counts 4 and 3 would show a swap.
    EXPECT_EQ(d.Horiz_Pixels, 4);
    EXPECT_EQ(d.Vert_Pixels, 3);
    EXPECT_FLOAT_EQ(d.Cathode_Gap, 2.5f);
    ASSERT_EQ(d.Num_Ang, 2);
    // The quotes are not part of the name, and the entry runs over a line end: 1.0 and 49.0 are
    // the limits, and the 0.2 on the next line is the offset checked below.
    EXPECT_EQ(trimmed(d.Ang_Names[1]), "Omega");
    EXPECT_FLOAT_EQ(d.Ang_Limits[1][1], 49.0f);
    EXPECT_FLOAT_EQ(d.Ang_Offsets[0], 0.1f);
    EXPECT_FLOAT_EQ(d.Ang_Offsets[1], 0.2f);
    ASSERT_EQ(d.Num_Disp, 2);
    EXPECT_EQ(trimmed(d.Disp_Names[1]), "Y");
    EXPECT_FLOAT_EQ(d.Disp_Limits[1][0], -6.0f);
    EXPECT_FLOAT_EQ(d.Disp_Offsets[0], 0.5f);
    // The words after the fourth value, "further text", are passed over.
    EXPECT_FLOAT_EQ(d.Disp_Offsets[1], 0.25f);
    EXPECT_FLOAT_EQ(d.Det_Offsets[2], 0.3f);
    // 3 rows of 4 values, wherever the line breaks fall.
    ASSERT_TRUE(d.Alphas);
    // The first index runs over the horizontal pixels and the second over the vertical ones, so a
    // row of the file fills one column of the map.
    ASSERT_EQ(d.Alphas->rows(), 4);
    ASSERT_EQ(d.Alphas->cols(), 3);
    // Each row starts on a new line and takes lines until it has 4 values. Row 0 is "1 2 3" plus
    // the 4 of the next line, whose 99 is dropped; row 1 then starts at 5. For i = 1, j = 2 the
    // value is 4 * 2 + 1 + 1 = 10, from the line "9 10".
    for (int j = 0; j < 3; ++j)
        for (int i = 0; i < 4; ++i) EXPECT_FLOAT_EQ((*d.Alphas)(i, j), float(4 * j + i + 1));
    const Sxtal_Orientation& o = Current_Orientation();
    EXPECT_TRUE(o.Orient_Set);
    // (5.5 - 0.7) / 2 = 2.4: WAVE_LIMITS hands the half-difference on.
    EXPECT_FLOAT_EQ(o.Wave, 2.4f);
    // The nine UBMAT values are spread over four lines and still fill the matrix by rows. SETTING
    // is the unit matrix here, so UB is as written, and the inverse of 0.1 is 10.
    for (int i = 0; i < 3; ++i) {
        EXPECT_FLOAT_EQ(o.UB(i, i), 0.1f);
        EXPECT_FLOAT_EQ(o.UB_Inv(i, i), 10.0f);
    }
    EXPECT_TRUE(Current_Instrm_Set());
}

// The fields are given values before the read to tell what a file without keywords leaves alone
// (distance, wavelength) from what the read sets back (detector offsets).
TEST_F(InstrumentFile, CommentsOnlyKeepFieldsAndMakeDefaultEfficiencies) {
    Current_Instrm().Dist_Det = 77.0f;
    Current_Instrm().Det_Offsets = {1, 2, 3};
    Current_Orientation().Wave = 1.25f;
    Read_Current_Instrm(write("c.ins", "! only\n# comments\n"));
    ASSERT_FALSE(Numor_Error());
    const Diffractometer& d = Current_Instrm();
    EXPECT_FLOAT_EQ(d.Dist_Det, 77.0f);
    EXPECT_FLOAT_EQ(d.Det_Offsets[0], 0.0f);
    EXPECT_FLOAT_EQ(d.Lambda_Min, 0.5f);
    EXPECT_FLOAT_EQ(d.E2[1], 1.0f);
    ASSERT_TRUE(d.Alphas);
    EXPECT_EQ(d.Alphas->rows(), 32);
    EXPECT_EQ(d.Alphas->cols(), 32);
    // The last element shows that the default map is filled with ones up to its corner.
    EXPECT_FLOAT_EQ((*d.Alphas)(31, 31), 1.0f);
    EXPECT_FALSE(Current_Orientation().Orient_Set);
    EXPECT_FLOAT_EQ(Current_Orientation().Wave, 1.25f);
    // An instrument counts as set without an orientation; the two flags are independent.
    EXPECT_TRUE(Current_Instrm_Set());

    // A Laue instrument without DET_ALPHAS keeps its map as it was.
    Current_Instrm().Alphas.emplace(2, 2, 0.5f);
    // The 2 x 2 map of 0.5 differs from the default in size and in value, so a rebuilt map could
    // not go unnoticed. NUM_ANG without a number is passed over here, whereas GEOM or DIST_DET
    // without one is an error.
    Read_Current_Instrm(write("l.ins", "GEOM 3 Laue\nNUM_ANG x\n"));
    ASSERT_FALSE(Numor_Error());
    EXPECT_EQ(Current_Instrm().Geom_Code, 3);
    EXPECT_EQ(Current_Instrm().Alphas->rows(), 2);
    EXPECT_FLOAT_EQ((*Current_Instrm().Alphas)(1, 1), 0.5f);
}

TEST_F(InstrumentFile, WindowsLineEndsReadAsTheSameLines) {
    Read_Current_Instrm(write("w.ins",
                              "NAME D9\r\nWAVE 0.84\r\nSETTING 1 0 0 0 1 0 0 0 1\r\nUBMAT\r\n"
                              "0.2 0 0\r\n0 0.2 0\r\n0 0 0.2\r\nDET_TYPE Flat_rect ipsd 3\r\n"));
    ASSERT_FALSE(Numor_Error()) << Numor_Error_Message();
    // The name is last on its line, so a carriage return left in place would make this "D9\r".
    EXPECT_EQ(trimmed(Current_Instrm().Name), "D9");
    EXPECT_EQ(Current_Instrm().Ipsd, 3);
    EXPECT_TRUE(Current_Orientation().Orient_Set);
    // With no WAVE_LIMITS in the file, the wavelength is the one on the WAVE line.
    EXPECT_FLOAT_EQ(Current_Orientation().Wave, 0.84f);
    EXPECT_FLOAT_EQ(Current_Orientation().UB(2, 2), 0.2f);
}

// Each case puts one bad entry between two good lines and checks the exact message as well as
// where the read stopped.
TEST_F(InstrumentFile, MalformedFilesStopWithTheirMessage) {
    struct Case {
        const char* what;
        std::string text;
        // Follows "Error in file: " and the path in the expected message.
        const char* suffix;
    };
    // The value starts at column 4 + 120 + 1 = 125, beyond the 120 columns taken for a value, so
    // the line reads as WAVE with nothing after it.
    const std::string long_wave = "WAVE" + std::string(120, ' ') + "1.5\n";
    const Case cases[] = {
        {"ipsd then a letter", "DET_TYPE Flat_rect ipsd x\n", ", reading the type of detector (ipsd)"},
        {"ipsd with nothing after", "DET_TYPE Flat_rect ipsd\n", ", reading the type of detector (ipsd)"},
        {"distance not a number", "DIST_DET abc\n", ", reading the distance sample-detector"},
        {"wave without value", "WAVE\n", ", reading the wavelength"},
        {"wave value past column 120", long_wave, ", reading the wavelength"},
        {"one wave limit", "WAVE_LIMITS 0.7\n", ", reading the wavelength limits"},
        {"three dimensions", "DIM_XY 64 64 4\n", ", reading the dimensions of the detector"},
        {"real pixel count", "DIM_XY 64 64 4.5 3\n", ", reading the dimensions of the detector"},
        {"side beyond any detector", "DIM_XY 64 64 70000 1\n", ", reading the dimensions of the detector"},
        {"map beyond any detector", "DIM_XY 64 64 60000 60000\n", ", reading the dimensions of the detector"},
        {"one gap", "GAPS_DET 1\n", ", reading the gaps between anodes and between cathodes"},
        {"UB rows missing", "UBMAT\n1 0 0\n0 1 0\n", ", reading the UB-matrix"},
        {"UB value not a number", "UBMAT\n1 0 0\n0 x 0\n0 0 1\n", ", reading the UB-matrix"},
        {"three setting values", "SETTING 1 0 0\n", ", reading the setting vectors"},
        {"angular limits without count", "ANG_LIMITS\n x 1 2 0\n", ", Number of angular motors missing!"},
        {"displacement limits without count", "DISP_LIMITS\n",
         ", Number of displacement motors missing!"},
        {"fewer motors than counted", "NUM_ANG 2\nANG_LIMITS\n chi 1 2 0\n", ", reading the angular limits"},
        {"motor limit not a number", "NUM_DISP 1\nDISP_LIMITS\n x 1 b 0\n",
         ", reading the displacement limits"},
        {"too many angular motors", "NUM_ANG 16\n", ", more than 15 angular motors"},
        {"too many displacement motors", "NUM_DISP 11\n", ", more than 10 displacement motors"},
        // Counts are bounded below as well (line 2: the NAME line comes first).
        {"negative angular motors", "NUM_ANG -1\n", ", a negative number of angular motors at line 2"},
        {"negative displacement motors", "NUM_DISP -3\nDISP_LIMITS\n", ", a negative number of displacement motors at line 2"},
        {"negative horizontal pixels", "DIM_XY 64 64 -4 3\n", ", a negative number of detector pixels at line 2"},
        {"negative vertical pixels", "! c\nDIM_XY 64 64 4 -2147483648\n",
         ", a negative number of detector pixels at line 3"},
        {"two detector offsets", "DET_OFF 1 2\n", ", reading the detector offsets"},
        // Numbers beyond single precision read as infinity: no value.
        {"setting beyond single precision", "SETTING 0 1 0 -1 0 0 0 0 " + std::string(58, '5') + "\n",
         ", reading the setting vectors"},
        {"gap beyond single precision", "GAPS_DET 1 -1e39\n", ", reading the gaps between anodes and between cathodes"},
        {"efficiency beyond single precision", "DIM_XY 1 1 2 1\nDET_ALPHAS\n1 1e39\n",
         ", reading the efficiency of 2D-detector"},
        {"UB beyond single precision", "UBMAT\n1 0 0\n0 1 0\n0 0 1e39\n", ", reading the UB-matrix"},
        {"map of 32 rows before DIM_XY", "DET_ALPHAS\n1 2\n3\n", ", reading the efficiency of 2D-detector"},
        {"map value not a number", "DIM_XY 1 1 2 2\nDET_ALPHAS\n1 2\n3 bad\n",
         ", reading the efficiency of 2D-detector"},
        {"geometry code not a number", "GEOM x Laue\n", ", reading the geometry code"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        reset_module();
        const std::string path = write("bad.ins", std::string("NAME D19\n") + c.text + "DIST_DET 5\n");
        Read_Current_Instrm(path);
        EXPECT_TRUE(Numor_Error());
        EXPECT_EQ(Numor_Error_Message(), "Error in file: " + path + c.suffix);
        // The read stopped: no later line taken, the instrument not marked set.
        EXPECT_EQ(trimmed(Current_Instrm().Name), "D19");
        EXPECT_FLOAT_EQ(Current_Instrm().Dist_Det, 0.0f);
        // Not zero, because some cases have a good DIM_XY with 2 pixels before the bad map. The
        // bound of 4 still catches a refused count such as 70000 that was stored anyway.
        EXPECT_LE(Current_Instrm().Horiz_Pixels, 4);
        EXPECT_FALSE(Current_Instrm_Set());
        EXPECT_FALSE(Current_Orientation().Orient_Set);
    }
    reset_module();
    const std::string missing = (dir / "none.ins").string();
    // Blanks after the file name are dropped before opening, and the message shows the name
    // without them.
    Read_Current_Instrm(missing + "   ");
    EXPECT_EQ(Numor_Error_Message(), "Error opening the file: " + missing);
    // Without this, the next check could be met by a message left from the missing file.
    Clear_Numor_Error();
    // On POSIX systems a directory can often be opened for reading, with the failure coming at the
    // first read, so this differs from a missing file.
    Read_Current_Instrm(dir.string());
    EXPECT_EQ(Numor_Error_Message(), "Error opening the file: " + dir.string());
}

TEST_F(InstrumentFile, SingularTestDoesNotDependOnTheCellSize) {
    // UB = diag(1/a): det = 1/a^3, the reciprocal of the cell volume. Cubic
    // cells of 10^5 A^3 and more (a >= 46.4 A) have det below 1e-5 and are
    // still sound orientations.
    for (float a : {5.0f, 47.0f, 100.0f, 1000.0f}) {
        SCOPED_TRACE(a);
        reset_module();
        Set_Default_UB(1.2f, diag(1 / a, 1 / a, 1 / a));
        EXPECT_FALSE(Numor_Error());
        EXPECT_TRUE(Current_Orientation().Orient_Set);
        // The tolerance grows with the cell, one part in a million: 0.001 for a = 1000.
        EXPECT_NEAR(Current_Orientation().UB_Inv(1, 1), a, a * 1e-6);
    }
    // Two equal rows, and a third column nearly in the plane of the first
    // two (det / (|c1||c2||c3|) = 1e-8 / 1 by construction).
    Mat3<float> equal_rows = diag(0.1f, 0.1f, 0.1f);
    // Rows 0 and 1 are now both (0.1, 0, 0), so the determinant is exactly zero.
    equal_rows(1, 0) = 0.1f;
    equal_rows(1, 1) = 0.0f;
    // The 1000 A cell above has a smaller determinant, 1e-9, and is accepted, since its columns
    // are at right angles and the ratio is 1. Here the ratio itself is 1e-8, so a plain limit on
    // the determinant could not separate the two.
    Mat3<float> flat = diag(1.0f, 1.0f, 1e-8f);
    flat(0, 2) = 1.0f;
    // Elements of 1e30 give a determinant beyond single precision, so no
    // inverse; a value that is not a number gives none either.
    const Mat3<float> huge = diag(1e30f, 1e30f, 1e30f);
    // Comparisons with NaN are false, so a check of the form "smaller than the limit" alone would
    // let this matrix through.
    const Mat3<float> nan = diag(1, std::numeric_limits<float>::quiet_NaN(), 1);
    for (const Mat3<float>& m : {equal_rows, flat, Mat3<float>{}, huge, nan}) {
        reset_module();
        // A sound orientation is put in first, so that the checks below can show what a refused
        // matrix leaves in place.
        Set_Default_UB(1.5f, diag(1, 1, 1));
        const Mat3<float> s = diag(1, -1, -1);
        Set_Instrument_UB(0.9f, m, s);
        // A refusal keeps the old wavelength and UB (1.5 and 1, not 0.9 and m) but takes over the
        // new setting matrix, whose element (1, 1) becomes -1.
        EXPECT_EQ(Numor_Error_Message(), "Singular UB or Setting Matrix");
        EXPECT_FLOAT_EQ(Current_Orientation().Wave, 1.5f);
        EXPECT_FLOAT_EQ(Current_Orientation().UB(1, 1), 1.0f);
        EXPECT_FLOAT_EQ(Current_Orientation().Setting(1, 1), -1.0f);
    }
    reset_module();
    // Set_Default_UB works with the unit matrix as setting. The comparisons are exact because ones
    // and zeros bring no rounding.
    Set_Default_UB(1.5f, diag(1, 1, 1));
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) {
            const float e = i == j ? 1.0f : 0.0f;
            EXPECT_EQ(Current_Orientation().UB(i, j), e);
            EXPECT_EQ(Current_Orientation().UB_Inv(i, j), e);
            EXPECT_EQ(Current_Orientation().Setting(i, j), e);
        }
    // The setting is applied from the left: S x UB.
    Mat3<float> s{};
    // With unequal diagonal elements the order of the product shows: S x UB has 1 * 0.2 at (0, 1)
    // and -1 * 0.1 at (1, 0), while UB x S would have 0.1 and -0.2 there.
    s(0, 1) = 1;
    s(1, 0) = -1;
    s(2, 2) = 1;
    Set_Instrument_UB(1.0f, diag(0.1f, 0.2f, 0.3f), s);
    EXPECT_FLOAT_EQ(Current_Orientation().UB(0, 1), 0.2f);
    EXPECT_FLOAT_EQ(Current_Orientation().UB(1, 0), -0.1f);
}

namespace {

// Holds the cases an update must get right: an indented WAVE with text after its value, a second
// WAVE line, a comment, and a line of 130 characters that ends in "\r\n".
const std::string update_input =
    "NAME D19\n"
    "  WAVE 0.8 from the last refinement\n"
    "UBMAT\n"
    "  0.1 0 0\n"
    "  0 0.1 0\n"
    "  0 0 0.1\n"
    "WAVE 0.9\n"
    "! a comment longer than 120 characters, kept whole\n" +
    std::string(130, '1') + "\r\n";

// The elements are binary fractions that fit in seven decimals, so they survive being written and
// read back without rounding. The single off-diagonal element tells rows from columns.
Mat3<float> update_ub() {
    Mat3<float> ub = diag(0.125f, -0.25f, 0.0625f);
    ub(0, 1) = 0.5f;
    return ub;
}

}  // namespace

TEST_F(InstrumentFile, UpdateRewritesWaveAndUbRowsKeepingAByteCopy) {
    const std::string input = update_input;
    const std::string path = write("u.ins", input);
    Set_Default_UB(0.8f, diag(1, 1, 1));
    // As columns these give the setting rows (0, -1, 0), (1, 0, 0) and (0, 0, 1). It is not
    // symmetric, so a transposed setting would fail the checks on UB.
    Current_Instrm().E1 = {0, 1, 0};
    Current_Instrm().E2 = {-1, 0, 0};
    Current_Instrm().E3 = {0, 0, 1};
    // The instrument is built in memory here, and an update is refused unless this flag is set.
    instrument_state().Current_Instrm_Set = true;

    Update_Current_Instrm(path + "  ", update_ub(), 1.5f);
    ASSERT_FALSE(Numor_Error()) << Numor_Error_Message();
    EXPECT_EQ(read_all(path + ".bak"), input);
    auto pad = [](std::string s) {
        // Lengthens to 120 characters but never cuts: a longer line passes unchanged.
        s.resize(std::max<std::size_t>(s.size(), 120), ' ');
        return s + "\n";
    };
    // F10.5 of 1.5 is "   1.50000"; F12.7 of 0.125 is "   0.1250000".
    const std::string expected = pad("NAME D19") + pad("  WAVE    1.50000") + pad("UBMAT") +
                                 pad("   0.1250000   0.5000000   0.0000000") +
                                 pad("   0.0000000  -0.2500000   0.0000000") +
                                 pad("   0.0000000   0.0000000   0.0625000") + pad("WAVE 0.9") +
                                 pad("! a comment longer than 120 characters, kept whole") +
                                 std::string(130, '1') + "\n";
    // Just the first WAVE line is rewritten: its indent stays, the text after its value goes, and
    // "WAVE 0.9" is merely padded. The long line is not cut, but its "\r\n" becomes "\n".
    EXPECT_EQ(read_all(path), expected);
    // The orientation: setting (columns E1, E2, E3) times the UB given.
    const Sxtal_Orientation& o = Current_Orientation();
    EXPECT_FLOAT_EQ(o.Wave, 1.5f);
    EXPECT_FLOAT_EQ(o.UB(0, 1), 0.25f);   // row 1 of S is (0, -1, 0): -ub(2, 2)
    EXPECT_FLOAT_EQ(o.UB(1, 0), 0.125f);  // row 2 of S is (1, 0, 0): ub(1, 1)
    EXPECT_FLOAT_EQ(o.UB(1, 1), 0.5f);

    // Read back, the file gives the same orientation.
    Current_Instrm().E1 = {1, 0, 0};
    Read_Current_Instrm(path);
    ASSERT_FALSE(Numor_Error()) << Numor_Error_Message();
    // The file has no SETTING line, so the read goes back to the default setting and UB is the
    // matrix as written; under the setting used before, this element was 0.5.
    EXPECT_FLOAT_EQ(Current_Orientation().UB(1, 1), -0.25f);
    // The second WAVE line, which the update left alone, is read later and replaces the 1.5 of the
    // first.
    EXPECT_FLOAT_EQ(Current_Orientation().Wave, 0.9f);
}

TEST_F(InstrumentFile, UpdateFailuresLeaveTheFileAlone) {
    const std::string input = update_input;
    const std::string path = write("u.ins", input);
    // No instrument has been read yet, so the update stops before it touches the file; the last
    // part of this test relies on u.ins still holding its input.
    Update_Current_Instrm(path, update_ub(), 1.5f);
    EXPECT_EQ(Numor_Error_Message(), " Current Instrument not set! (call subroutine: Read_Current_Instrm) ");
    instrument_state().Current_Instrm_Set = true;
    struct Case {
        std::string name, text, message;
    };
    const std::string none = (dir / "none.ins").string();
    const Case cases[] = {
        {none, "", "Error opening the file: " + none + " => ZERO lines found!"},
        {"empty.ins", "", " => ZERO lines found!"},
        {"nowave.ins", "UBMAT\n1 0 0\n0 1 0\n0 0 1\n", " => no WAVE line!"},
        {"noub.ins", "WAVE 1\n", " => no UBMAT line!"},
        {"short.ins", "WAVE 1\nUBMAT\n1 0 0\n0 1 0\n", " => fewer than three rows after UBMAT!"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Clear_Numor_Error();
        // The missing file must not be created, so its path is used as it stands; the other cases
        // are written first.
        std::string p = c.name == none ? none : write(c.name, c.text);
        Update_Current_Instrm(p, update_ub(), 1.5f);
        EXPECT_TRUE(Numor_Error());
        // A missing file and an empty one both count as having no lines and share the message for
        // opening; the other cases have the one for updating.
        if (c.name == none || c.name == "empty.ins")
            EXPECT_EQ(Numor_Error_Message(), "Error opening the file: " + p + " => ZERO lines found!");
        else
            EXPECT_EQ(Numor_Error_Message(), "Error updating the file: " + p + c.message);
        // The content is checked before the backup is made and before the orientation is changed,
        // so a refused file leaves neither trace.
        EXPECT_FALSE(fs::exists(p + ".bak"));
        EXPECT_FALSE(Current_Orientation().Orient_Set);
    }

    // A write that fails for want of room (a file-size limit at the old
    // file's size, which the byte-copy backup fits exactly and the padded
    // rewrite exceeds): the old file stays whole, no temporary is left.
    Clear_Numor_Error();
    rlimit old{};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &old), 0);
    // By default SIGXFSZ ends the process. Ignored, it lets the write past the limit fail with an
    // error that the update can report.
    auto* previous = std::signal(SIGXFSZ, SIG_IGN);
    rlimit small = old;
    // The input has 273 bytes. The rewrite needs 8 padded lines of 121 bytes and one of 131, 1099
    // in all, so it hits the limit while the backup does not. The hard limit is left alone, which
    // allows the old value to be restored without privileges.
    small.rlim_cur = input.size();
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    Update_Current_Instrm(path, update_ub(), 1.5f);
    ::setrlimit(RLIMIT_FSIZE, &old);
    // Limit and signal handling belong to the whole process, so both are put back before the
    // checks below and the tests that follow.
    std::signal(SIGXFSZ, previous);
    EXPECT_EQ(Numor_Error_Message(), "Error updating the file: " + path);
    EXPECT_EQ(read_all(path), input);
    EXPECT_EQ(read_all(path + ".bak"), input);
    int files = 0;
    // rfind with position 0 tests for a prefix, and each match adds 1. A temporary named after
    // u.ins would raise the count to 3; the files of the earlier cases have other names.
    for (const auto& e : fs::directory_iterator(dir)) files += e.path().filename().string().rfind("u.ins", 0) == 0;
    EXPECT_EQ(files, 2);  // u.ins and u.ins.bak
}

TEST_F(InstrumentFile, SingularUbInAFileStillCompletesTheRead) {
    // The first two UB rows are equal, so the matrix cannot be inverted. Unlike a malformed value,
    // this does not end the read: SETTING and DIST_DET after it are still taken, and the message
    // names no file.
    Read_Current_Instrm(write("s.ins", "WAVE 1.1\nUBMAT\n0.1 0.2 0.3\n0.1 0.2 0.3\n0 0 1\nSETTING 0 1 0 -1 0 0 0 0 1\n"
                                       "DIST_DET 300\n"));
    EXPECT_EQ(Numor_Error_Message(), "Singular UB or Setting Matrix");
    EXPECT_FLOAT_EQ(Current_Instrm().Dist_Det, 300.0f);
    EXPECT_TRUE(Current_Instrm_Set());
    EXPECT_FALSE(Current_Orientation().Orient_Set);
    // The 1.1 of the WAVE line is not stored, because a refused orientation does not take its
    // wavelength either.
    EXPECT_FLOAT_EQ(Current_Orientation().Wave, 0.0f);
    // The setting matrix is kept even so (columns E1, E2, E3).
    EXPECT_FLOAT_EQ(Current_Orientation().Setting(1, 0), 1.0f);
    // SETTING lists E1 = (0, 1, 0) and then E2 = (-1, 0, 0). As columns they put 1 at (1, 0) and
    // -1 at (0, 1); read as rows the signs would be swapped.
    EXPECT_FLOAT_EQ(Current_Orientation().Setting(0, 1), -1.0f);
}
