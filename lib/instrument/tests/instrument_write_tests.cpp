// SPDX-License-Identifier: GPL-3.0-or-later
// The written forms of the current instrument: the description file read
// back into the same instrument, and the printout.
#include "kestrel/core/fixed_text.hpp"
#include "kestrel/core/units.hpp"
#include "kestrel/instrument/default_instruments.hpp"
#include "kestrel/instrument/instrument_file.hpp"
#include "kestrel/instrument/instrument_state.hpp"
#include "kestrel/instrument/instrument_write.hpp"

#include "instrument_fixture.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;
using namespace kestrel::instrument;
using kestrel::core::Mat3;

void reset_module() { kestrel::instrument::testing::reset_instrument_module(); }

class InstrumentWrite : public ::testing::Test {
protected:
    fs::path file;
    void SetUp() override {
        file = fs::temp_directory_path() / ("kestrel_instrument_write_" + std::to_string(::getpid()) + "_" +
                                            ::testing::UnitTest::GetInstance()->current_test_info()->name());
        reset_module();
    }
    void TearDown() override {
        fs::remove(file);
        reset_module();
    }
    // Writes the file form of the current instrument through a unit.
    void write_file() {
        const int unit = 77;
        ASSERT_EQ(kestrel::core::unit_open(unit, file.string(), kestrel::core::Open_Status::Replace,
                                           kestrel::core::Open_Action::Write),
                  0);
        Write_Current_Instrm(unit, false);
        kestrel::core::unit_close(unit);
    }
};

bool contains_line(const std::vector<std::string>& r, std::string_view head) {
    return std::any_of(r.begin(), r.end(), [&](const std::string& s) { return s.rfind(head, 0) == 0; });
}

}  // namespace

TEST_F(InstrumentWrite, FileFormReadsBackIntoTheSameInstrument) {
    Set_Default_Instrument();
    Diffractometer& d = Current_Instrm();
    // A geometry name short enough for the reader's 15 characters after the
    // code, a setting other than the identity (a quarter turn about z), one
    // displacement motor, offsets and a varied efficiency map.
    kestrel::core::assign_fixed(d.Geom, "Eulerian");
    kestrel::core::assign_fixed(d.Name, "D10");
    d.E1 = {0, 1, 0};
    d.E2 = {-1, 0, 0};
    d.Ang_Offsets[2] = 0.125f;
    d.Num_Disp = 1;
    kestrel::core::assign_fixed(d.Disp_Names[0], "Height");
    d.Disp_Limits[0] = {-12.5f, 12.5f};
    d.Disp_Offsets[0] = 0.25f;
    d.Det_Offsets = {0.5f, -0.25f, 1.0f};
    for (int j = 0; j < 32; ++j)
        for (int i = 0; i < 32; ++i) (*d.Alphas)(i, j) = 0.5f + 0.0625f * float((i * 7 + j) % 16);
    Set_Instrument_UB(0.71f, Default_Instrument_UB(), Instrument_Setting_Matrix(d));
    d.Lambda_Min = d.Lambda_Max = 0.71f;  // the file form carries WAVE only
    const Diffractometer before = d;
    const Sxtal_Orientation orient = Current_Orientation();

    write_file();
    reset_module();
    Read_Current_Instrm(file.string());
    ASSERT_FALSE(Numor_Error()) << Numor_Error_Message();
    const Diffractometer& a = Current_Instrm();
    for (auto [x, y] : {std::pair{&a.Info, &before.Info}, {&a.Name, &before.Name}, {&a.Geom, &before.Geom},
                        {&a.BL_Frame, &before.BL_Frame}, {&a.Dist_Units, &before.Dist_Units},
                        {&a.Angl_Units, &before.Angl_Units}, {&a.Det_Type, &before.Det_Type}})
        EXPECT_EQ(*x, *y);
    EXPECT_EQ(a.Geom_Code, before.Geom_Code);
    EXPECT_EQ(a.Ipsd, before.Ipsd);
    EXPECT_EQ(a.Horiz_Pixels, before.Horiz_Pixels);
    EXPECT_EQ(a.Vert_Pixels, before.Vert_Pixels);
    // Every real is written with more decimals than these values carry.
    for (auto [x, y] : {std::pair{a.Dist_Det, before.Dist_Det}, {a.Lambda_Min, before.Lambda_Min},
                        {a.Lambda_Max, before.Lambda_Max}, {a.Horiz_Size, before.Horiz_Size},
                        {a.Vert_Size, before.Vert_Size}, {a.Anode_Gap, before.Anode_Gap},
                        {a.Cathode_Gap, before.Cathode_Gap}})
        EXPECT_FLOAT_EQ(x, y);
    EXPECT_EQ(a.E1, before.E1);
    EXPECT_EQ(a.E2, before.E2);
    EXPECT_EQ(a.E3, before.E3);
    EXPECT_EQ(a.Det_Offsets, before.Det_Offsets);
    ASSERT_EQ(a.Num_Ang, 4);
    ASSERT_EQ(a.Num_Disp, 1);
    for (int k = 0; k < 4; ++k) {
        EXPECT_EQ(a.Ang_Names[k], before.Ang_Names[k]);
        EXPECT_EQ(a.Ang_Limits[k], before.Ang_Limits[k]);
        EXPECT_EQ(a.Ang_Offsets[k], before.Ang_Offsets[k]);
    }
    EXPECT_EQ(a.Disp_Names[0], before.Disp_Names[0]);
    EXPECT_EQ(a.Disp_Limits[0], before.Disp_Limits[0]);
    EXPECT_EQ(a.Disp_Offsets[0], before.Disp_Offsets[0]);
    ASSERT_TRUE(a.Alphas);
    EXPECT_EQ(*a.Alphas, *before.Alphas);
    // The orientation: the setting applied once, as before the write (F14.9
    // rows: 5e-10 on each UB element, within float rounding).
    const Sxtal_Orientation& o = Current_Orientation();
    EXPECT_TRUE(o.Orient_Set);
    EXPECT_FLOAT_EQ(o.Wave, orient.Wave);
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) {
            EXPECT_NEAR(o.UB(i, j), orient.UB(i, j), 2e-8);
            EXPECT_EQ(o.Setting(i, j), orient.Setting(i, j));
        }
}

TEST_F(InstrumentWrite, FileFormLinesAndWhatIsLeftOut) {
    Set_Default_Instrument();
    std::vector<std::string> r;
    Current_Instrm_Records(true, r);
    // GEOM (A, I3, A); DET_TYPE without a code when the reader finds Ipsd 2
    // itself; DIST_DET F8.3; DIM_XY 2F8.3, 2I5; WAVE F8.5 of 0.71.
    EXPECT_EQ(r[2], "GEOM   2  4C-Diff High-Ch");
    EXPECT_EQ(r[6], "DET_TYPE Flat_rect");
    EXPECT_EQ(r[7], "DIST_DET  488.000");
    EXPECT_EQ(r[8], "DIM_XY   64.000  64.000   32   32");
    EXPECT_EQ(r[10], "WAVE  0.71000");
    EXPECT_EQ(r[11], "UBMAT");
    // F14.9 of the float nearest -0.0989455 (-0.09894549846...).
    EXPECT_EQ(r[12], "  -0.098945498   0.004507500  -0.158891395");
    EXPECT_EQ(r[15], "SETTING    1.0   0.0   0.0   0.0   1.0   0.0   0.0   0.0   1.0");
    EXPECT_EQ(r[18], "ANG_LIMITS");
    EXPECT_EQ(r[19], "      2Theta          2.00  130.00    0.0000");
    EXPECT_EQ(r[23], "DET_OFF     0.0000    0.0000    0.0000");
    EXPECT_EQ(r[24], "DET_ALPHAS");
    ASSERT_EQ(r.size(), 25u + 32u);
    EXPECT_EQ(r.back(), [] {
        std::string s;
        for (int i = 0; i < 32; ++i) s += "  1.0000";
        return s;
    }());
    EXPECT_FALSE(contains_line(r, "DISP_LIMITS"));

    // A code the type does not carry is appended; one it carries is not.
    Diffractometer& d = Current_Instrm();
    d.Ipsd = 4;
    Current_Instrm_Records(true, r);
    EXPECT_EQ(r[6], "DET_TYPE Flat_rect ipsd   4");
    kestrel::core::assign_fixed(d.Det_Type, "Flat_rect ipsd 4");
    Current_Instrm_Records(true, r);
    EXPECT_EQ(r[6], "DET_TYPE Flat_rect ipsd 4");

    // 513 pixels along one side: no map. No angular motors: no ANG_LIMITS,
    // and the file still reads.
    d.Horiz_Pixels = 513;
    d.Alphas.emplace(513, 32, 1.0f);
    d.Num_Ang = 0;
    write_file();
    Read_Current_Instrm(file.string());
    EXPECT_FALSE(Numor_Error()) << Numor_Error_Message();
    Current_Instrm_Records(true, r);
    EXPECT_FALSE(contains_line(r, "DET_ALPHAS"));
    EXPECT_FALSE(contains_line(r, "ANG_LIMITS"));

    // Laue: limits as lines the reader skips, no UB and no map.
    Set_Default_Instrument(true, std::array<float, 2>{1.0f, 3.0f});
    Current_Instrm_Records(true, r);
    EXPECT_TRUE(contains_line(r, "LAMBDA_MIN:    1.000"));
    EXPECT_TRUE(contains_line(r, "LAMBDA_MAX:    3.000"));
    EXPECT_FALSE(contains_line(r, "UBMAT"));
    EXPECT_FALSE(contains_line(r, "DET_ALPHAS"));
    write_file();
    Read_Current_Instrm(file.string());
    EXPECT_FALSE(Numor_Error()) << Numor_Error_Message();
    // The WAVE_LIMITS line after WAVE gives the range back, not the
    // orientation's wavelength twice.
    EXPECT_TRUE(contains_line(r, "WAVE_LIMITS    1.00000   3.00000"));
    EXPECT_FLOAT_EQ(Current_Instrm().Lambda_Min, 1.0f);
    EXPECT_FLOAT_EQ(Current_Instrm().Lambda_Max, 3.0f);
}

TEST_F(InstrumentWrite, Printout) {
    Set_Default_Instrument();
    std::vector<std::string> r;
    Current_Instrm_Records(false, r);
    const std::string dashes = " " + std::string(75, '-');
    EXPECT_EQ(r[0], dashes);
    EXPECT_EQ(r[1], " ---   INFORMATION ABOUT THE CURRENT INSTRUMENT AND ORIENTATION MATRIX   ---");
    EXPECT_EQ(r[6], "        GEOM: 4C-Diff High-Ch");
    // F8.3 of 488 and Dist_Units as a text of 4.
    EXPECT_EQ(r[11], "  DIST_SDETR:  488.000 mm  ");
    EXPECT_EQ(r[16], "  HORIZ_PXEL:    32");
    EXPECT_EQ(r[18], "  NUMBER_ANG:     4");
    EXPECT_EQ(r[20], "         2Theta          2.000  130.000    0.000");
    EXPECT_EQ(r[24], "  DET_OFFSET:     0.00    0.00    0.00");
    EXPECT_EQ(r[25], "   e1_COMPNT:    1.000   0.000   0.000");
    // (2X, 3F11.6, 8X, 3F11.5): row 1 of the default UB, then of its
    // inverse (/usr/bin/python3: np.linalg.inv(UB)[0] = -2.82241582
    // 2.33603136 -5.60749735, as F11.5).
    EXPECT_EQ(r[32], "    -0.098945   0.004508  -0.158891           -2.82242    2.33603   -5.60750");
    EXPECT_EQ(r.back(), "  WAVELENGTH:  0.7100 angstroms");
    EXPECT_EQ(r.size(), 37u);
    std::vector<std::string> laue;
    Set_Default_Instrument(true);
    Current_Instrm_Records(false, laue);
    EXPECT_EQ(laue.back(), " ");
    EXPECT_TRUE(contains_line(laue, "  LAMBDA_MIN:    0.700 Angstroms"));
}

// Property: for every instrument a description file gives, the file form
// written from it reads back into the same instrument (and the same
// orientation when it has a UB matrix). The values are chosen so that the
// writer's fixed formats hold them exactly.
TEST_F(InstrumentWrite, WrittenFileReadsBackForATableOfInstruments) {
    struct Case {
        const char* what;
        std::string text;
    };
    const std::string common = "INFO test instrument\nBLFR z-up\nDIST_UNITS mm\nANGL_UNITS deg\n"
                               "DET_TYPE Flat_rect ipsd 3\nDIST_DET 488.5\nDIM_XY 64 48 4 3\nGAPS_DET 0.25 0.5\n"
                               "DET_OFF 0.5 -0.25 1\n";
    const std::string ub = "WAVE 1.25\nUBMAT\n0.1 0 0\n0 0.125 0\n0 0 0.0625\n";
    const Case cases[] = {
        {"named motors", "NAME D9\nGEOM 2 Eulerian\n" + common + ub +
                             "NUM_ANG 2\nANG_LIMITS\n 2Theta -10 120 0.5\n Omega -180 180 0.25\n"
                             "NUM_DISP 1\nDISP_LIMITS\n Height -12.5 12.5 0.125\n"},
        // Counted motors whose limits lines the file never gives: blank
        // names and zero limits, which must still read back in place.
        {"unnamed angular and displacement motors",
         "NAME D10\nGEOM 2 Eulerian\n" + common + ub + "NUM_ANG 2\nNUM_DISP 1\n"},
        {"names with a blank, a quote and a comma",
         "NAME D11\nGEOM 2 Eulerian\n" + common + ub +
             "NUM_ANG 3\nANG_LIMITS\n 'two theta' -10 120 0.5\n \"it's\" 1 2 0\n 'a,b' 3 4 0\n"},
        // A name of all twelve characters and a lower limit of all eight
        // columns of F8.2.
        {"full-width name and limit", "NAME D12\nGEOM 2 Eulerian\n" + common + ub +
                                          "NUM_ANG 1\nANG_LIMITS\n abcdefghijkl -1234.56 120 0\n"},
        // Fields of their full width (I5 of 30000, F8.4 of 123.4567) after
        // another field: they must not join it.
        {"fields of their full width", "NAME D13\nGEOM 2 Eulerian\n" + common + ub +
                                           "DIM_XY 64 48 4 30000\nGAPS_DET 0.25 123.4567\n"},
        // The reader keeps 15 characters after the keyword, code included:
        // "2 ABCDEFGHIJKLM" fits, "  2  ABCDEFGHIJKLM" would lose the M.
        {"geometry of thirteen characters", "NAME D14\nGEOM 2 ABCDEFGHIJKLM\n" + common + ub},
        {"Laue instrument with a wavelength range",
         "NAME LADI\nGEOM 3 Laue\n" + common + "WAVE_LIMITS 0.7 5.5\nNUM_ANG 1\nANG_LIMITS\n Phi -180 180 0\n"},
        {"efficiency map", "NAME D19\nGEOM 2 Eulerian\n" + common + ub +
                               "NUM_ANG 1\nANG_LIMITS\n Chi 0 90 0\nDET_ALPHAS\n"
                               "1 0.5 0.25 2\n1.5 1 1 1\n0.125 0.75 1 1\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        reset_module();
        {
            std::ofstream(file) << c.text;
        }
        Read_Current_Instrm(file.string());
        ASSERT_FALSE(Numor_Error()) << Numor_Error_Message();
        const Diffractometer before = Current_Instrm();
        const Sxtal_Orientation orient = Current_Orientation();
        write_file();
        std::ifstream in(file);
        const std::string written((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        SCOPED_TRACE(written);
        reset_module();
        Read_Current_Instrm(file.string());
        ASSERT_FALSE(Numor_Error()) << Numor_Error_Message();
        const Diffractometer& a = Current_Instrm();
        for (auto [x, y] : {std::pair{&a.Info, &before.Info}, {&a.Name, &before.Name}, {&a.Geom, &before.Geom},
                            {&a.BL_Frame, &before.BL_Frame}, {&a.Dist_Units, &before.Dist_Units},
                            {&a.Angl_Units, &before.Angl_Units}, {&a.Det_Type, &before.Det_Type}})
            EXPECT_EQ(*x, *y);
        EXPECT_EQ(a.Geom_Code, before.Geom_Code);
        EXPECT_EQ(a.Ipsd, before.Ipsd);
        EXPECT_EQ(a.Horiz_Pixels, before.Horiz_Pixels);
        EXPECT_EQ(a.Vert_Pixels, before.Vert_Pixels);
        for (auto [x, y] : {std::pair{a.Dist_Det, before.Dist_Det}, {a.Lambda_Min, before.Lambda_Min},
                            {a.Lambda_Max, before.Lambda_Max}, {a.Horiz_Size, before.Horiz_Size},
                            {a.Vert_Size, before.Vert_Size}, {a.Anode_Gap, before.Anode_Gap},
                            {a.Cathode_Gap, before.Cathode_Gap}})
            EXPECT_FLOAT_EQ(x, y);
        EXPECT_EQ(a.E1, before.E1);
        EXPECT_EQ(a.E2, before.E2);
        EXPECT_EQ(a.E3, before.E3);
        EXPECT_EQ(a.Det_Offsets, before.Det_Offsets);
        ASSERT_EQ(a.Num_Ang, before.Num_Ang);
        ASSERT_EQ(a.Num_Disp, before.Num_Disp);
        auto same_name = [](const std::string& x, const std::string& y) {
            return kestrel::core::trim_right(x) == kestrel::core::trim_right(y);
        };
        for (int k = 0; k < a.Num_Ang; ++k) {
            EXPECT_TRUE(same_name(a.Ang_Names[k], before.Ang_Names[k])) << k << " '" << a.Ang_Names[k] << "'";
            EXPECT_EQ(a.Ang_Limits[k], before.Ang_Limits[k]) << k;
            EXPECT_EQ(a.Ang_Offsets[k], before.Ang_Offsets[k]) << k;
        }
        for (int k = 0; k < a.Num_Disp; ++k) {
            EXPECT_TRUE(same_name(a.Disp_Names[k], before.Disp_Names[k])) << k << " '" << a.Disp_Names[k] << "'";
            EXPECT_EQ(a.Disp_Limits[k], before.Disp_Limits[k]) << k;
            EXPECT_EQ(a.Disp_Offsets[k], before.Disp_Offsets[k]) << k;
        }
        ASSERT_EQ(a.Alphas.has_value(), before.Alphas.has_value());
        if (a.Alphas) EXPECT_EQ(*a.Alphas, *before.Alphas);
        const Sxtal_Orientation& o = Current_Orientation();
        EXPECT_EQ(o.Orient_Set, orient.Orient_Set);
        if (orient.Orient_Set) {
            EXPECT_FLOAT_EQ(o.Wave, orient.Wave);
            for (int i = 0; i < 3; ++i)
                for (int j = 0; j < 3; ++j) EXPECT_NEAR(o.UB(i, j), orient.UB(i, j), 1e-8);
        }
    }
}
