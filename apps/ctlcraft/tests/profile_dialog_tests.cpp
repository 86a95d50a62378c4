// SPDX-License-Identifier: GPL-3.0-or-later
// The profile parameters dialog on the headless backend, called directly on
// kcl.pcr loaded in-process (constant wavelength, Npr 5, one phase) and on
// that job turned into other cases in memory (time of flight, other Npr,
// the multi-axial preferred orientation): the captions and cells shown per
// Uni and Npr, the job after OK, Cancel, a block that cannot be read, Refine
// All on the page in front, and the colours of the codes.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "dialogs/dialog_entries.hpp"
#include "kestrel/gui/core.hpp"
#include "kestrel/gui/dlg.hpp"
#include "kestrel/gui/headless.hpp"
#include "parameters/profile_dialog.hpp"
#include "job_fixture.hpp"
#include "shell/editor.hpp"
#include "shell_test_support.hpp"

namespace {

using namespace kestrel;
using namespace kestrel::ctlcraft;
using gui::Cell_State;

constexpr gui::Colour Red{255, 0, 0}, Blue{0, 0, 255}, Black{0, 0, 0};

class ProfileDialog : public ::testing::Test {
protected:
    void start(const std::string& script = "") {
        gui::Gui_Start_Headless(script);
        ASSERT_TRUE(test::Load_Fixture_Job("kcl"));
        started = true;
        // kcl.pcr has one wavelength (Ratio 0); most cases give it a second.
        if (second_wavelength) {
            pat().Lambda2 = 1.6f;
            pat().Lambda_Weight[1] = 0.5f;
        }
    }
    void TearDown() override {
        if (started) gui::Gui_End();
    }
    engine::Engine_State& s() { return editor().job->state; }
    engine::Pattern_Control& pat() { return s().r.pattern[0]; }
    engine::Phase_Pattern& q() { return s().r.phase_pattern[0][0]; }
    engine::Phase_Profile_Pattern& qp() { return s().r.profile_pattern[0][0]; }
    float& v(int slot) { return s().r.phase_params[0].ref().Par_Value[0][static_cast<std::size_t>(slot - 1)]; }
    float& c(int slot) { return s().r.phase_params[0].ref().Par_Code[0][static_cast<std::size_t>(slot - 1)]; }
    std::vector<std::string> boxes() const { return ::kestrel::ctlcraft::test::Recorded_Box_Lines(); }
    // The captions of a grid's value columns (1, 3, 5, ...).
    static std::vector<std::string> captions(int page, int grid) {
        gui::WDialogSelect(page);
        std::vector<std::string> out;
        const int n = static_cast<int>(gui::Grid_Columns(grid).size());
        for (int col = 1; col <= n; col += 2) out.push_back(gui::Grid_Column_Label(grid, col));
        return out;
    }
    // The read-only columns of row 1 of a grid.
    static std::vector<int> read_only(int page, int grid) {
        gui::WDialogSelect(page);
        std::vector<int> out;
        const int n = static_cast<int>(gui::Grid_Columns(grid).size());
        for (int col = 1; col <= n; ++col)
            if (gui::Grid_Cell_State(grid, col, 1) == Cell_State::Read_Only) out.push_back(col);
        return out;
    }
    bool started = false;
    bool second_wavelength = true;
};

using Strings = std::vector<std::string>;

// The captions of the width, shape and asymmetry grids and which grids are
// enabled, per abscissa kind and profile function (the dialog's tables).
TEST_F(ProfileDialog, CaptionsAndColumnsFollowUniAndNpr) {
    struct Row {
        int uni, npr;
        Strings fwhm, shape;
        std::vector<int> shape_read_only;
        Strings asym;
        bool shape2_enabled, thermal_enabled, lambda2_box_enabled;
    };
    const Strings cut = {"U", "V", "W", "IG"};
    const Strings tof_fwhm = {"Sig_2", "Sig_1", "Sig_0", "Z1", "Gam_2", "Gam_1", "Gam_0", "LStr", "LSiz"};
    const Strings cw_asym = {"Asym1", "Asym2", "Asym3", "Asym4"};
    const Row rows[] = {
        {0, 2, cut, {"", "", "", ""}, {1, 2, 3, 4, 5, 6, 7, 8}, cw_asym, false, false, true},
        {0, 4, cut, {"Eta_0", "X", "Y", "Shp1"}, {}, cw_asym, false, false, true},
        {0, 5, cut, {"Eta_0", "X", "", ""}, {5, 6, 7, 8}, cw_asym, false, false, true},
        // 0: the pattern's function (kcl.pcr's pseudo-Voigt, Npr 5), as the reader takes it.
        {0, 0, cut, {"Eta_0", "X", "", ""}, {5, 6, 7, 8}, cw_asym, false, false, true},
        {0, 6, cut, {"m_0", "X", "Y", ""}, {7, 8}, cw_asym, false, false, true},
        {0, 7, cut, {"X", "Y", "SZ", ""}, {7, 8}, cw_asym, true, false, true},
        {0, 9, cut, {"Shp1", "Shp2", "", ""}, {5, 6, 7, 8}, cw_asym, false, false, true},
        {0, 11, {"Ul", "Vl", "Wl", "IG", "U_r", "V_r", "W_r", "Shp1", "Shp2"},
         {"Eta_0l", "X_l", "Eta_0r", "X_r "}, {}, cw_asym, false, false, true},
        {0, 12, cut, {"Eta_0", "X", "", ""}, {5, 6, 7, 8}, cw_asym, true, false, true},
        {0, 13, cut, {"Shape", "Shape #1", "Shape #2", "Shape #3"}, {}, cw_asym, false, false, true},
        // Energy: as constant wavelength.
        {2, 5, cut, {"Eta_0", "X", "", ""}, {5, 6, 7, 8}, cw_asym, false, false, true},
        {1, 9, tof_fwhm, {"Extinc", "Abs1", "Abs2", ""}, {7, 8}, {"Alph0", "Beta0", "Alph1", "Beta1"}, false,
         false, false},
        {1, 10, tof_fwhm, {"Extinc", "Abs1", "Abs2", ""}, {7, 8}, {"Alph0", "Beta0", "Alph1", "Beta1"}, false,
         true, false},
        {1, 13, tof_fwhm, {"Extinc", "Abs1", "Abs2", ""}, {7, 8}, {"Alph0", "Beta0", "Alph1", "kappa"}, false,
         false, false},
    };
    start();
    for (const Row& r : rows) {
        SCOPED_TRACE("Uni " + std::to_string(r.uni) + " Npr " + std::to_string(r.npr));
        pat().Uni = r.uni;
        q().Npr = r.npr;
        ASSERT_TRUE(Open_Profile_Parameters(1, 1));
        EXPECT_EQ(captions(Profile_Page_Fwhm, Profile_Grid_Fwhm), r.fwhm);
        EXPECT_EQ(captions(Profile_Page_Fwhm, Profile_Grid_Shape), r.shape);
        EXPECT_EQ(read_only(Profile_Page_Fwhm, Profile_Grid_Shape), r.shape_read_only);
        EXPECT_EQ(captions(Profile_Page_Asymmetry, Profile_Grid_Asymmetry), r.asym);
        gui::WDialogSelect(Profile_Page_Asymmetry);
        EXPECT_EQ(gui::Grid_State(Profile_Grid_Shape2) != Cell_State::Disabled, r.shape2_enabled);
        EXPECT_EQ(gui::Grid_State(Profile_Grid_Thermal) != Cell_State::Disabled, r.thermal_enabled);
        if (r.thermal_enabled)
            EXPECT_EQ(captions(Profile_Page_Asymmetry, Profile_Grid_Thermal),
                      (Strings{"Alph0T", "Beta0T", "Alph1T", "Beta1T"}));
        gui::WDialogSelect(Profile_Page_Fwhm);
        EXPECT_EQ(gui::Dialog_Field_State(Profile_Second_Wavelength) == gui::Field_State::Enabled,
                  r.lambda2_box_enabled);
        gui::WDialogSelect(Profile_Dialog);
        gui::WDialogUnload();
    }
    // The page title of time of flight and the dialog's title.
    bool decay = false, title = false;
    for (const std::string& l : gui::Headless_Record()) {
        decay = decay || l.find("Exponential Decay Parameters") != std::string::npos;
        title = title || l.find("Profile Parameters: Phase  1   Pattern  1") != std::string::npos;
    }
    EXPECT_TRUE(decay);
    EXPECT_TRUE(title);
    EXPECT_EQ(Profile_Dialog_Title(3, 12), "Profile Parameters: Phase  3   Pattern 12");
}

// The values shown for kcl.pcr (Npr 5) and their code colours: Scale 51
// alone is blue, U 61 alone blue, the fixed cell black; Bov given Scale's
// number 5 makes both red. One wavelength (Ratio 0): the box of the second
// is off and disabled.
TEST_F(ProfileDialog, ValuesAndCodeColours) {
    second_wavelength = false;
    start();
    c(2) = -51.0f;  // Bov shares parameter 5 with Scale
    ASSERT_TRUE(Open_Profile_Parameters(1, 1));
    gui::WDialogSelect(Profile_Dialog);
    EXPECT_FLOAT_EQ(gui::WGridGetCellReal(Profile_Grid_Factors, 1, 1), 2.1f);
    EXPECT_EQ(gui::Grid_Cell_Text_Colour(Profile_Grid_Factors, 1, 1), Red);
    EXPECT_EQ(gui::Grid_Cell_Text_Colour(Profile_Grid_Factors, 3, 1), Red);
    EXPECT_TRUE(gui::WGridGetCellCheckBox(Profile_Grid_Factors, 4, 1));
    EXPECT_FLOAT_EQ(gui::WGridGetCellReal(Profile_Grid_Cell, 1, 1), 6.293f);
    EXPECT_EQ(gui::Grid_Cell_Text_Colour(Profile_Grid_Cell, 1, 1), Black);
    EXPECT_FALSE(gui::WGridGetCellCheckBox(Profile_Grid_Cell, 2, 1));
    gui::WDialogSelect(Profile_Page_Fwhm);
    EXPECT_FLOAT_EQ(gui::WGridGetCellReal(Profile_Grid_Fwhm, 1, 1), 0.12f);
    EXPECT_EQ(gui::Grid_Cell_Text_Colour(Profile_Grid_Fwhm, 1, 1), Blue);
    EXPECT_FLOAT_EQ(gui::WGridGetCellReal(Profile_Grid_Fwhm, 3, 1), -0.2f);
    EXPECT_EQ(gui::Grid_Cell_Text_Colour(Profile_Grid_Fwhm, 3, 1), Black);
    // Npr 5: Shape1 and X in the shape grid.
    EXPECT_FLOAT_EQ(gui::WGridGetCellReal(Profile_Grid_Shape, 1, 1), 0.2f);
    double unread = 0.0;
    EXPECT_FALSE(gui::WGridGetCellReal(Profile_Grid_Shape, 5, 1, unread));
    // No second wavelength: the box off, its grid disabled.
    EXPECT_FALSE(gui::WDialogGetCheckBox(Profile_Second_Wavelength));
    EXPECT_EQ(gui::Dialog_Field_State(Profile_Second_Wavelength), gui::Field_State::Disabled);
    EXPECT_EQ(gui::Grid_State(Profile_Grid_Lambda2), Cell_State::Disabled);
    // Nor 0: one direction, Pr1 Pr2 Pr3 = 0 0 1 in row 1.
    gui::WDialogSelect(Profile_Page_Orientation);
    EXPECT_EQ(gui::WDialogGetInteger(Profile_Axes_Count), 1);
    EXPECT_EQ(gui::Dialog_Field_State(Profile_Axes_Count), gui::Field_State::Disabled);
    EXPECT_EQ(gui::Dialog_Field_State(Profile_Integration_Steps), gui::Field_State::Disabled);
    EXPECT_FLOAT_EQ(gui::WGridGetCellReal(Profile_Grid_Axes, 3, 1), 1.0);
    EXPECT_EQ(gui::Grid_Cell_State(Profile_Grid_Axes, 3, 1), Cell_State::Enabled);
    EXPECT_EQ(gui::Grid_Cell_State(Profile_Grid_Axes, 4, 1), Cell_State::Read_Only);
    EXPECT_EQ(gui::Grid_Cell_State(Profile_Grid_Axes, 1, 2), Cell_State::Read_Only);
    gui::WDialogSelect(Profile_Dialog);
    gui::WDialogUnload();
}

// OK stores what the user typed and ticked, block by block; the values not
// touched keep every digit the job held.
TEST_F(ProfileDialog, OkStoresTheEditedFields) {
    start("cell 1266 1 1 3.5\n"
          "cell 1266 1 4 1\n"
          "enter 1266 1 4\n"
          "enter 1266 1 4\n"
          "cell 1378 1 1 6.3\n"
          "cell 1378 1 2 1\n"
          "cell 143 1381 1 2 0\n"
          "cell 143 1381 1 3 -0.25\n"
          "cell 143 1380 1 3 0.015\n"
          "cell 143 1380 1 4 1\n"
          "check 1104 1\n"
          "field 1104\n"
          "cell 143 1222 1 1 0.01\n"
          "cell 143 1222 1 3 0.02\n"
          "cell 143 1222 1 5 0.03\n"
          "cell 143 1222 1 6 1\n"
          "tab 1441 266\n"
          "cell 266 1382 1 1 0.05\n"
          "tab 1441 287\n"
          "cell 287 1068 1 1 0.9\n"
          "cell 287 1068 1 2 1\n"
          "cell 287 1069 1 1 1\n"
          "button 1\n");
    v(16) = 0.123456789f;  // Y, not shown for Npr 5: untouched
    v(1) = 2.123456789f;
    c(1) = 51.0f;
    const float scale_before = v(1);
    Dialog_Profile_Parameters(1, 1);
    EXPECT_TRUE(editor().Job_Edited);
    EXPECT_EQ(gui::Current_Dialog(), 0);
    struct Field {
        const char* name;
        float got, want;
    };
    // Scale changed from 2.12346 (shown in G12.5) to 3.5: stored; its code 51 kept (box on).
    const Field fields[] = {
        {"Scale", v(1), 3.5f},        {"Scale code", c(1), 51.0f},   {"Bov", v(2), 0.0f},
        {"Bov code", c(2), 1.0f},     {"a", q().Cell_Parameters[0], 6.3f},
        {"a code", c(6), 1.0f},       {"b", q().Cell_Parameters[1], 6.293f},
        {"alpha", q().Cell_Parameters[3], 90.0f},
        {"U", v(3), 0.12f},           {"U code", c(3), 0.0f},        {"V", v(4), -0.25f},
        {"W", v(5), 0.15f},           {"Shape1", v(17), 0.2f},       {"X", v(15), 0.015f},
        {"X code", c(15), 1.0f},      {"Y", v(16), 0.123456789f},    {"U2", v(43), 0.01f},
        {"V2", v(44), 0.02f},         {"W2", v(45), 0.03f},          {"W2 code", c(45), 1.0f},
        {"U2 code", c(43), 0.0f},     {"Asy1", v(14), 0.05f},        {"Pref1", v(12), 0.9f},
        {"Pref1 code", c(12), 1.0f},  {"Pref2", v(13), 0.0f},        {"Pr1", q().Profile_Values[0], 1.0f},
        {"Pr3", q().Profile_Values[2], 1.0f},
    };
    for (const Field& f : fields) EXPECT_FLOAT_EQ(f.got, f.want) << f.name;
    EXPECT_NE(scale_before, v(1));
    EXPECT_EQ(pat().Ratio_Negative, 1);
    EXPECT_TRUE(boxes().empty());
}

// An untouched OK keeps every digit: the display's rounding is not stored.
TEST_F(ProfileDialog, UntouchedOkKeepsTheJobsDigits) {
    start("button 1\n");
    v(1) = 2.123456789f;
    q().Cell_Parameters[0] = 6.29312345f;
    const engine::Engine_State before = s();
    Dialog_Profile_Parameters(1, 1);
    EXPECT_TRUE(s().r.phase_params[0].get() == before.r.phase_params[0].get());
    EXPECT_TRUE(q() == before.r.phase_pattern[0][0]);
    EXPECT_TRUE(qp() == before.r.profile_pattern[0][0]);
}

// Cancel stores nothing; a cleared cell of the cell grid stops OK with its
// message and nothing stored (the Scale typed before it included), and the
// cell stays as it was.
TEST_F(ProfileDialog, CancelAndAnUnreadableBlock) {
    {
        start("cell 1266 1 1 9.75\ncell 143 1381 1 1 0.5\nbutton 2\n");
        const engine::Engine_State before = s();
        Dialog_Profile_Parameters(1, 1);
        EXPECT_TRUE(s().r.phase_params[0].get() == before.r.phase_params[0].get());
        EXPECT_FALSE(editor().Job_Edited);
        gui::Gui_End();
        started = false;
    }
    start("cell 1266 1 1 4.25\ncell 1378 1 1 \"\"\ncell 143 1381 1 1 0.5\nbutton 1\nbutton 2\n");
    const float scale = v(1);
    Dialog_Profile_Parameters(1, 1);
    const auto b = boxes();
    ASSERT_EQ(b.size(), 1u);
    EXPECT_NE(b[0].find("Undefine Cell parameters"), std::string::npos);
    EXPECT_FLOAT_EQ(v(1), scale);
    EXPECT_FLOAT_EQ(q().Cell_Parameters[0], 6.293f);
    EXPECT_FLOAT_EQ(v(3), 0.12f);  // the block after the failed one was not read
    EXPECT_FALSE(editor().Job_Edited);
}

// Nor 2 with three axes: rows 4 and 5 read-only, the integration steps
// disabled, row 3's Fraction box fixed; the spin raised to 4 opens row 4
// and row 3's box (the script's entries there would be refused otherwise),
// and OK stores four axes.
TEST_F(ProfileDialog, MultiAxialRowsFollowTheAxisCount) {
    start("tab 1441 287\n"
          "set 1511 4\n"
          "field 1511\n"
          "cell 287 1069 3 7 1\n"
          "cell 287 1069 4 1 1\n"
          "cell 287 1069 4 2 1\n"
          "cell 287 1069 4 3 1\n"
          "cell 287 1069 4 4 0.8\n"
          "cell 287 1069 4 5 1\n"
          "cell 287 1069 4 6 0.1\n"
          "button 1\n");
    pat().Nor = 2;
    qp().Pref_Axis_Count = 3;
    const float dirs[3][3] = {{0, 0, 1}, {1, 0, 0}, {1, 1, 0}};
    for (int a = 0; a < 3; ++a) {
        for (int k = 0; k < 3; ++k) qp().Pref_Directions[a][k] = dirs[a][k];
        v(85 + 2 * a) = 0.9f - 0.1f * a;
        v(86 + 2 * a) = 0.3f;
        c(85 + 2 * a) = 0.0f;
        c(86 + 2 * a) = 0.0f;
    }
    ASSERT_TRUE(Open_Profile_Parameters(1, 1));
    gui::WDialogSelect(Profile_Page_Orientation);
    EXPECT_EQ(gui::WDialogGetInteger(Profile_Axes_Count), 3);
    EXPECT_EQ(gui::Dialog_Field_State(Profile_Axes_Count), gui::Field_State::Enabled);
    EXPECT_EQ(gui::Dialog_Field_State(Profile_Integration_Steps), gui::Field_State::Disabled);
    for (int col = 1; col <= 7; ++col) {
        EXPECT_EQ(gui::Grid_Cell_State(Profile_Grid_Axes, col, 4), Cell_State::Read_Only) << col;
        EXPECT_EQ(gui::Grid_Cell_State(Profile_Grid_Axes, col, 5), Cell_State::Read_Only) << col;
        EXPECT_EQ(gui::Grid_Cell_State(Profile_Grid_Axes, col, 2), Cell_State::Enabled) << col;
    }
    EXPECT_EQ(gui::Grid_Cell_State(Profile_Grid_Axes, 7, 3), Cell_State::Read_Only);
    EXPECT_EQ(gui::Grid_Cell_State(Profile_Grid_Axes, 6, 3), Cell_State::Enabled);
    EXPECT_FLOAT_EQ(gui::WGridGetCellReal(Profile_Grid_Axes, 1, 2), 1.0);
    EXPECT_FLOAT_EQ(gui::WGridGetCellReal(Profile_Grid_Axes, 4, 3), 0.7f);
    Run_Profile_Parameters();
    EXPECT_EQ(qp().Pref_Axis_Count, 4);
    EXPECT_FLOAT_EQ(qp().Pref_Directions[3][0], 1.0f);
    EXPECT_FLOAT_EQ(qp().Pref_Directions[3][2], 1.0f);
    EXPECT_FLOAT_EQ(v(85 + 6), 0.8f);
    EXPECT_FLOAT_EQ(c(85 + 6), 1.0f);
    EXPECT_FLOAT_EQ(v(86 + 6), 0.1f);
    EXPECT_FLOAT_EQ(c(86 + 4), 1.0f);  // row 3's Fraction box, ticked once it was editable
    EXPECT_FLOAT_EQ(v(85 + 2), 0.8f);  // axis 2's MD-r untouched
    EXPECT_FLOAT_EQ(q().Profile_Values[2], 1.0f);
}

// Time of flight with Npr 10: the thermal grid shows alph0t..beta1t and OK
// reads it back; Refine All with the asymmetry page in front ticks the
// factors, the cell and that page's enabled grids only.
TEST_F(ProfileDialog, TofThermalGridAndRefineAllOnThePageInFront) {
    start("tab 1441 266\n"
          "cell 266 1384 1 1 0.75\n"
          "button 1342\n"
          "button 1\n");
    pat().Uni = 1;
    q().Npr = 10;
    v(60) = 0.5f;
    v(63) = 0.25f;
    c(3) = 0.0f;  // Sig-2 fixed: the FWHM page is not in front and stays so
    Dialog_Profile_Parameters(1, 1);
    EXPECT_FLOAT_EQ(v(60), 0.75f);
    EXPECT_FLOAT_EQ(v(63), 0.25f);
    for (int slot : {1, 2, 6, 7, 8, 9, 10, 11, 14, 35, 36, 37, 60, 61, 62, 63})
        EXPECT_FLOAT_EQ(std::fabs(c(slot)) > 0.001f ? 1.0f : 0.0f, 1.0f) << slot;
    EXPECT_FLOAT_EQ(c(1), 51.0f);  // a refined code keeps its number
    for (int slot : {3, 4, 5, 12, 13, 17})
        EXPECT_FLOAT_EQ(c(slot), 0.0f) << slot;
}

}  // namespace

namespace {

using namespace kestrel;
using namespace kestrel::ctlcraft;

// What OK stored is what the engine's writer writes and its reader reads
// back: the job saved after the dialog and loaded again carries the edited
// values, the second-wavelength widths turned on by the box included.
TEST_F(ProfileDialog, OkEditsSurviveTheWriterAndTheReader) {
    start("cell 1266 1 1 3.5\n"
          "cell 143 1380 1 3 0.015\n"
          "check 1104 1\n"
          "field 1104\n"
          "cell 143 1222 1 1 0.01\n"
          "cell 143 1222 1 3 0.02\n"
          "cell 143 1222 1 5 0.03\n"
          "cell 143 1222 1 6 1\n"
          "tab 1441 266\n"
          "cell 266 1382 1 1 0.05\n"
          "button 1\n");
    Dialog_Profile_Parameters(1, 1);
    ASSERT_TRUE(editor().Job_Edited);
    const std::filesystem::path dir =
        std::filesystem::temp_directory_path() / ("ctlcraft_profile_" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    const std::string code = (dir / "kcl_saved").string();
    ASSERT_TRUE(Write_Job_File(code));
    editor().job = std::make_unique<engine::Engine_Job>();
    Set_Job_Code(code);
    ASSERT_TRUE(Load_Pcr_Job());
    std::filesystem::remove_all(dir);
    EXPECT_FLOAT_EQ(v(1), 3.5f);
    EXPECT_FLOAT_EQ(v(15), 0.015f);
    EXPECT_FLOAT_EQ(v(14), 0.05f);
    EXPECT_EQ(pat().Ratio_Negative, 1);
    EXPECT_FLOAT_EQ(v(43), 0.01f);
    EXPECT_FLOAT_EQ(v(44), 0.02f);
    EXPECT_FLOAT_EQ(v(45), 0.03f);
    EXPECT_GT(std::fabs(c(45)), 0.5f);  // refined (numbered by the save)
    EXPECT_FLOAT_EQ(c(43), 0.0f);
    EXPECT_FLOAT_EQ(q().Cell_Parameters[0], 6.293f);
}

// A click in a box (the user in that cell already) recolours its value at
// once: ticked blue, cleared black; a move from another cell changes nothing.
TEST_F(ProfileDialog, ClickingABoxRecoloursItsValue) {
    start("cell 1266 1 4 1\n"
          "enter 1266 1 4\n"
          "enter 1266 1 4\n"
          "button 2\n");
    const std::size_t before = gui::Headless_Record().size();
    Dialog_Profile_Parameters(1, 1);
    const auto& rec = gui::Headless_Record();
    int blue_bov = 0;
    for (std::size_t i = before; i < rec.size(); ++i)
        if (rec[i].find("\"call\":\"WGridColourCell\"") != std::string::npos &&
            rec[i].find("1266") != std::string::npos && rec[i].find("\"column\":3") != std::string::npos &&
            rec[i].find("255") != std::string::npos)
            ++blue_bov;
    // One put of Bov in blue: the second enter (the same cell), not the first (a move).
    EXPECT_EQ(blue_bov, 1);
}

// Time of flight with Npr 12: the second-shape pair shows once, on the
// asymmetry page as S_L and D_L, so that OK cannot store one cell over an
// edit of the other.
TEST_F(ProfileDialog, TofNpr12ShowsTheShapePairOnce) {
    start();
    pat().Uni = 1;
    q().Npr = 12;
    v(41) = 0.125f;
    ASSERT_TRUE(Open_Profile_Parameters(1, 1));
    gui::WDialogSelect(Profile_Page_Fwhm);
    double x = 0.0;
    EXPECT_FALSE(gui::WGridGetCellReal(Profile_Grid_Shape, 3, 1, x));
    gui::WDialogSelect(Profile_Page_Asymmetry);
    EXPECT_FLOAT_EQ(gui::WGridGetCellReal(Profile_Grid_Shape2, 1, 1), 0.125f);
    gui::WDialogSelect(Profile_Dialog);
    gui::WDialogUnload();
}

}  // namespace
