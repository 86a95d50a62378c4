// SPDX-License-Identifier: GPL-3.0-or-later
// The resolution-file template on the headless backend: forms for IRESO 1,
// 4, 5 and 6 filled by scripts and saved, each file read back by the
// engine's own reader (the values typed are the expected ones) and by the
// template's reader (the form shows them again); the title's IRESO
// rewritten, the table's comments before its count, and the refusals
// (missing file, a line that does not read, blank name, JOBT against
// IRESO, IRESO 0).
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "dialogs/dialog_entries.hpp"
#include "kestrel/engine/job/job.hpp"
#include "kestrel/engine/patterns/resolution.hpp"
#include "kestrel/engine/services/session.hpp"
#include "kestrel/gui/core.hpp"
#include "kestrel/gui/dlg.hpp"
#include "kestrel/gui/headless.hpp"
#include "shell/editor.hpp"
#include "shell/irf_template.hpp"
#include "shell_test_support.hpp"

namespace {

using namespace kestrel;
using namespace kestrel::ctlcraft;
namespace fs = std::filesystem;
using Strings = std::vector<std::string>;

Strings file_lines(const fs::path& p) {
    std::ifstream in(p);
    Strings v;
    std::string l;
    while (std::getline(in, l)) v.push_back(l);
    return v;
}

Strings boxes() { return ::kestrel::ctlcraft::test::Recorded_Box_Texts(); }

std::string join(const Strings& lines) {
    std::string s;
    for (const std::string& l : lines) s += l + "\n";
    return s;
}

class IrfTemplate : public ::testing::Test {
protected:
    void SetUp() override {
        old_ = fs::current_path();
        fs::current_path(dir_.path());
    }
    void TearDown() override {
        gui::Gui_End();
        std::error_code ec;
        fs::current_path(old_, ec);
    }
    // Runs the dialog on a script (Exit added at the end).
    static void run(const Strings& script) {
        gui::Gui_Start_Headless(join(script) + "button 1486\n");
        Dialog_Irf_Template();
    }
    // The engine's reading of pattern 1 from file with Res and Uni.
    static std::unique_ptr<engine::Engine_Job> engine_read(const std::string& file, int res, int uni) {
        auto job = std::make_unique<engine::Engine_Job>();
        job->state.kept.header.NPATT = 1;
        job->state.r.pattern[0].Res = res;
        job->state.r.pattern[0].Uni = uni;
        auto& ses = engine::engine_session();
        ses.error.clear();
        ses.files.Resolution_Files[0] = file;
        engine::Read_Irf_File(*job, 1);
        EXPECT_FALSE(ses.error.Engine_Error_Flag) << ses.error.Engine_Error_Message;
        ses.error.clear();
        return job;
    }
    test::Scratch dir_{"irf"};
    fs::path old_;
};

// The script that fills the constant-wavelength page for IRESO 1 (the
// values are those the engine must read back).
const Strings Cw_Script = {
    "set 1460 cw",
    "set 1463 D2B high resolution",
    "set 1488 1",
    "field 1488 305",
    "check 1501 1",
    "field 1501 305",
    "choose 1465 3",  // Neutron
    "check 1467 1",
    "field 1467 305",
    "choose 1470 7",  // Pseudo-Voigt: code 5
    "cell 1461 1 1 0.1200",
    "cell 1461 1 2 0.0300",
    "cell 1461 1 3 0.0040",
    "check 1466 1",
    "field 1466 305",
    "cell 1469 1 1 1.5940",
    "cell 1469 1 2 1.5940",
    "cell 1469 1 3 0.0000",
    "check 1496 1",
    "field 1496 305",
    "choose 1499 4",  // PSD with its value
    "set 1500 12.5000",
    "check 1502 1",
    "field 1502 305",
    "cell 1503 1 1 10.0000",
    "cell 1503 1 2 0.0500",
    "cell 1503 1 3 150.0000",
    "check 1495 1",
    "field 1495 305",
    "set 1498 0.8000",
    "check 1484 1",
    "field 1484 305",
    "cell 1485 1 1 0.01234",
    "cell 1485 1 2 -0.02345",
    "cell 1485 1 3 0.03456",
    "cell 1485 1 4 0.00100",
    "cell 1485 1 5 0.00200",
    "cell 1485 1 6 0.00300",
    "button 1458",
};

TEST_F(IrfTemplate, ConstantWavelengthReadByTheEngineAndTheForm) {
    run(Cw_Script);
    ASSERT_EQ(boxes(), Strings{});
    const Strings lines = file_lines("cw.irf");
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines[0], "D2B high resolution ireso    1");
    auto job = engine_read("cw.irf", 1, 0);
    const engine::Pattern_Control& p = job->state.r.pattern[0];
    const engine::Irf_Pattern_Data& d = job->state.r.irf.pattern[0];
    EXPECT_EQ(job->state.r.irf.Title, "D2B high resolution ireso    1");
    EXPECT_EQ(p.Job, 1);  // JOBT NEUT
    EXPECT_EQ(p.Npr, 5);  // item 7 of the profile list
    EXPECT_FLOAT_EQ(job->state.r.phase_params[0].get().Par_Value[0][16], 0.12f);  // Shape1
    EXPECT_FLOAT_EQ(job->state.r.phase_params[0].get().Par_Value[0][14], 0.03f);  // X
    EXPECT_FLOAT_EQ(job->state.r.phase_params[0].get().Par_Value[0][15], 0.004f); // Y
    EXPECT_TRUE(d.Irf_Has_Wave);
    EXPECT_FLOAT_EQ(p.Lambda1, 1.594f);
    EXPECT_FLOAT_EQ(p.Lambda2, 1.594f);
    EXPECT_EQ(p.Ilo, 1);  // PSD
    EXPECT_FLOAT_EQ(p.PSD, 12.5f);
    EXPECT_FLOAT_EQ(p.Thmin, 10.0f);
    EXPECT_FLOAT_EQ(p.Step, 0.05f);
    EXPECT_FLOAT_EQ(p.Thmax, 150.0f);
    EXPECT_FLOAT_EQ(p.Rpolarz, 0.8f);
    const std::array<float, 6> uvw{0.01234f, -0.02345f, 0.03456f, 0.001f, 0.002f, 0.003f};
    for (std::size_t k = 0; k < 6; ++k) {
        EXPECT_FLOAT_EQ(d.UVWXYZ[0][k], uvw[k]) << k;
        EXPECT_FLOAT_EQ(d.UVWXYZ[1][k], uvw[k]) << k;  // one row: both wavelengths
    }

    // The template's own reader shows the same form.
    gui::Gui_Start_Headless("");
    Open_Irf_Template();
    ASSERT_TRUE(Read_Irf_Editor("cw", Irf_Title_Ireso(lines[0])));
    gui::WDialogSelect(Irf_Dialog);
    EXPECT_EQ(gui::WDialogGetString(Irf_Title), "D2B high resolution ireso    1");
    EXPECT_EQ(gui::WDialogGetInteger(Irf_Ireso), 1);
    gui::WDialogSelect(Irf_Cw_Page);
    for (int box : {Irf_Jobt, Irf_Prof, Irf_Wave, Irf_Geom, Irf_Thrg, Irf_Rkk, Irf_Uvw})
        EXPECT_TRUE(gui::WDialogGetCheckBox(box)) << box;
    for (int box : {Irf_Cthm, Irf_Asym}) EXPECT_FALSE(gui::WDialogGetCheckBox(box)) << box;
    EXPECT_EQ(gui::Dialog_Field_State(Irf_Cthm_Value), gui::Field_State::Disabled);
    EXPECT_EQ(gui::WDialogGetOption(Irf_Jobt_List), 3);
    EXPECT_EQ(gui::WDialogGetOption(Irf_Prof_List), 7);
    EXPECT_EQ(gui::WDialogGetOption(Irf_Geom_List), 4);
    EXPECT_DOUBLE_EQ(gui::WDialogGetReal(Irf_Geom_Value), 12.5);
    EXPECT_DOUBLE_EQ(gui::WDialogGetReal(Irf_Rkk_Value), 0.8);
    EXPECT_DOUBLE_EQ(gui::WGridGetCellReal(Irf_Shape_Grid, 1, 1), 0.12);
    EXPECT_DOUBLE_EQ(gui::WGridGetCellReal(Irf_Wave_Grid, 1, 1), 1.594);
    EXPECT_DOUBLE_EQ(gui::WGridGetCellReal(Irf_Thrg_Grid, 3, 1), 150.0);
    for (int c = 1; c <= 6; ++c) EXPECT_NEAR(gui::WGridGetCellReal(Irf_Uvw_Grid, c, 1), uvw[static_cast<std::size_t>(c - 1)], 1e-7);  // the float of the expected table
    double v = 0.0;
    EXPECT_FALSE(gui::WGridGetCellReal(Irf_Uvw_Grid, 1, 2, v));  // no second row
}

// IRESO 4: the table, its count and two comments before it (the engine's
// reader takes the lines after the count as rows).
TEST_F(IrfTemplate, HalfWidthTableReadByTheEngineAndTheForm) {
    run({"set 1460 table", "set 1463 Table of widths", "set 1488 4", "field 1488 305", "set 1493 3",
         "field 1493 305", "cell 1489 1 2 10.0000", "cell 1489 1 3 0.012345", "cell 1489 1 4 0.001000",
         "cell 1489 1 6 60.0000", "cell 1489 1 7 0.023456", "cell 1489 1 8 0.002000", "cell 1489 2 2 120.5000",
         "cell 1489 2 3 0.034567", "cell 1489 2 4 0.003000", "button 1458"});
    ASSERT_EQ(boxes(), Strings{});
    EXPECT_EQ(file_lines("table.irf"),
              (Strings{"Table of widths ireso    4", "!   Points", "!     2-Theta     Gaussian-HW   Lorentzian-HW",
                       "   3",
                       // F15.4, F15.6, F15.6
                       "        10.0000       0.012345       0.001000",
                       "        60.0000       0.023456       0.002000",
                       "       120.5000       0.034567       0.003000"}));
    auto job = engine_read("table.irf", 4, 0);
    const engine::Irf_Table_Data& t = job->state.r.irf.pattern[0].Irf_Table.get();
    ASSERT_EQ(t.Count, 3);
    const float x[3] = {10.0f, 60.0f, 120.5f}, g[3] = {0.012345f, 0.023456f, 0.034567f}, l[3] = {0.001f, 0.002f, 0.003f};
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_FLOAT_EQ(t.X[i], x[i]);
        EXPECT_FLOAT_EQ(t.Gauss[i], g[i]);
        EXPECT_FLOAT_EQ(t.Lorentz[i], l[i]);
    }
    gui::Gui_Start_Headless("");
    Open_Irf_Template();
    ASSERT_TRUE(Read_Irf_Editor("table", 4));
    gui::WDialogSelect(Irf_Table_Page);
    EXPECT_EQ(gui::WDialogGetInteger(Irf_Points), 3);
    EXPECT_EQ(gui::WGridGetCellInteger(Irf_Points_Grid, 1, 1), 1);
    EXPECT_EQ(gui::WGridGetCellInteger(Irf_Points_Grid, 5, 1), 2);
    EXPECT_EQ(gui::WGridGetCellInteger(Irf_Points_Grid, 1, 2), 3);
    EXPECT_DOUBLE_EQ(gui::WGridGetCellReal(Irf_Points_Grid, 6, 1), 60.0);
    EXPECT_DOUBLE_EQ(gui::WGridGetCellReal(Irf_Points_Grid, 3, 2), 0.034567);
    // An odd count: the last row's second point disabled.
    EXPECT_EQ(gui::Grid_Cell_State(Irf_Points_Grid, 6, 2), gui::Cell_State::Disabled);
    EXPECT_EQ(gui::Grid_Cell_State(Irf_Points_Grid, 2, 2), gui::Cell_State::Enabled);
}

// IRESO 5 and 6: the time-of-flight page.
TEST_F(IrfTemplate, TimeOfFlightReadByTheEngineAndTheForm) {
    for (const int ireso : {5, 6}) {
        SCOPED_TRACE(ireso);
        const std::string name = "tof" + std::to_string(ireso);
        Strings script = {"set 1460 " + name, "set 1463 Bank 2", "set 1488 " + std::to_string(ireso), "field 1488 305",
                          "check 1501 1", "field 1501 305", "choose 1465 5",  // T.O.F.
                          "check 1475 1", "field 1475 305", "set 1481 90.00000",
                          "check 1504 1", "field 1504 305", "cell 1505 1 1 1000.0000", "cell 1505 1 2 5.0000",
                          "cell 1505 1 3 20000.0000",
                          "check 1472 1", "field 1472 305", "cell 1480 1 1 7476.91000", "cell 1480 1 2 -1.54000",
                          "check 1476 1", "field 1476 305", "cell 1482 1 1 12.34000", "cell 1482 1 2 45.67000",
                          "cell 1482 1 3 0.50000",
                          "check 1477 1", "field 1477 305", "cell 1483 1 1 0.10000", "cell 1483 1 2 2.20000",
                          "cell 1483 1 3 0.00000",
                          "check 1478 1", "field 1478 305", "cell 1464 1 1 0.00100", "cell 1464 1 2 0.02000",
                          "cell 1464 1 3 0.30000", "cell 1464 1 4 0.00400",
                          "check 1479 1", "field 1479 305", "cell 1473 1 1 0.00500", "cell 1473 1 2 0.06000",
                          "cell 1473 1 3 0.70000", "cell 1473 1 4 0.00800",
                          "check 1474 1", "field 1474 305", "cell 1462 1 1 7400.00000", "cell 1462 1 2 -2.00000",
                          "cell 1462 1 3 0.90000", "cell 1462 1 4 0.05000",
                          "button 1458"};
        run(script);
        ASSERT_EQ(boxes(), Strings{});
        const Strings lines = file_lines(name + ".irf");
        ASSERT_GE(lines.size(), 2u);
        EXPECT_EQ(lines[0], "Bank 2 ireso    " + std::to_string(ireso));
        // The D2TOF line holds two values for IRESO 5, one for IRESO 6 (F14.5).
        const Strings d2tof = {ireso == 5 ? "D2TOF     7476.91000      -1.54000" : "D2TOF     7476.91000"};
        EXPECT_NE(std::find(lines.begin(), lines.end(), d2tof[0]), lines.end());
        auto job = engine_read(name + ".irf", ireso, 1);
        const engine::Pattern_Control& p = job->state.r.pattern[0];
        const engine::Irf_Pattern_Data& d = job->state.r.irf.pattern[0];
        EXPECT_EQ(p.Job, -1);  // JOBT TOF
        EXPECT_FLOAT_EQ(d.TwoThetaBank, 90.0f);
        EXPECT_FLOAT_EQ(p.Thmin, 1000.0f);
        EXPECT_FLOAT_EQ(p.Step, 5.0f);
        EXPECT_FLOAT_EQ(p.Thmax, 20000.0f);
        if (ireso == 5) {
            EXPECT_FLOAT_EQ(d.Dtt1_i, 7476.91f);
            EXPECT_FLOAT_EQ(d.Dtt2_i, -1.54f);
        } else {
            EXPECT_EQ(p.Npr, 10);  // D2TOF with IRESO 6 selects the d-spacing profile
        }
        EXPECT_FLOAT_EQ(d.Sig2_i, 12.34f);
        EXPECT_FLOAT_EQ(d.Sig1_i, 45.67f);
        EXPECT_FLOAT_EQ(d.Sig0_i, 0.5f);
        EXPECT_FLOAT_EQ(d.Gamma2_i, 0.1f);
        EXPECT_FLOAT_EQ(d.Gamma1_i, 2.2f);
        EXPECT_FLOAT_EQ(d.Alpha0_i, 0.001f);
        EXPECT_FLOAT_EQ(d.Beta0_i, 0.02f);
        EXPECT_FLOAT_EQ(d.Alpha1_i, 0.3f);
        EXPECT_FLOAT_EQ(d.Beta1_i, 0.004f);
        EXPECT_FLOAT_EQ(d.Alpha0t_i, 0.005f);
        EXPECT_FLOAT_EQ(d.Beta1t_i, 0.008f);
        EXPECT_FLOAT_EQ(d.Dtt1t_i, 7400.0f);
        EXPECT_FLOAT_EQ(d.Dtt2t_i, -2.0f);
        EXPECT_FLOAT_EQ(d.xcross_i, 0.9f);
        EXPECT_FLOAT_EQ(d.wcross_i, 0.05f);

        gui::Gui_Start_Headless("");
        Open_Irf_Template();
        ASSERT_TRUE(Read_Irf_Editor(name, Irf_Title_Ireso(lines[0])));
        gui::WDialogSelect(Irf_Tof_Page);
        for (int box : {Irf_Jobt, Irf_Twoth, Irf_Tofrg, Irf_D2tof, Irf_Sigma, Irf_Gamma, Irf_D2tot, Irf_Alfbe, Irf_Alfbt})
            EXPECT_TRUE(gui::WDialogGetCheckBox(box)) << box;
        EXPECT_EQ(gui::WDialogGetOption(Irf_Jobt_List), 5);
        EXPECT_DOUBLE_EQ(gui::WDialogGetReal(Irf_Twoth_Value), 90.0);
        EXPECT_DOUBLE_EQ(gui::WGridGetCellReal(Irf_D2tof_Grid, 1, 1), 7476.91);
        EXPECT_DOUBLE_EQ(gui::WGridGetCellReal(Irf_D2tof_Grid, 2, 1), ireso == 5 ? -1.54 : 0.0);
        EXPECT_DOUBLE_EQ(gui::WGridGetCellReal(Irf_Sigma_Grid, 2, 1), 45.67);
        EXPECT_DOUBLE_EQ(gui::WGridGetCellReal(Irf_Alfbt_Grid, 4, 1), 0.008);
        EXPECT_DOUBLE_EQ(gui::WGridGetCellReal(Irf_D2tot_Grid, 1, 1), 7400.0);
        gui::Gui_End();
    }
}

// A loaded title keeps its words, and its IRESO follows the form's.
TEST_F(IrfTemplate, TitleIresoIsRewritten) {
    std::ofstream("old.irf") << "Old instrument ireso    1 (2019)\n! U V W\n0.1 0.2 0.3 0 0 0\n";
    run({"set 1460 old", "button 1459", "set 1488 4", "field 1488 305", "set 1493 1", "field 1493 305",
         "cell 1489 1 2 30.0000", "cell 1489 1 3 0.010000", "cell 1489 1 4 0.020000", "set 1460 new", "button 1458"});
    ASSERT_EQ(boxes(), Strings{});
    const Strings lines = file_lines("new.irf");
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines[0], "Old instrument ireso    4 (2019)");
    EXPECT_EQ(Irf_Title_Ireso("Old instrument ireso    4"), 4);
    EXPECT_EQ(Irf_Title_Ireso("Old instrument ireso 4 5"), 0);
    EXPECT_EQ(Irf_Title_Ireso("no word here"), 0);
}

// TCH pseudo-Voigt (item 10) is written as code 7 with zero shapes; its
// shape cells are greyed.
TEST_F(IrfTemplate, ThompsonCoxHastingsWritesCodeSevenAndZeroShapes) {
    run({"set 1460 tch", "set 1463 TCH", "set 1488 2", "field 1488 305", "check 1467 1", "field 1467 305",
         "cell 1461 1 1 0.5", "choose 1470 10", "check 1484 1", "field 1484 305", "cell 1485 1 1 0.1",
         "button 1458"});
    ASSERT_EQ(boxes(), Strings{});
    const Strings lines = file_lines("tch.irf");
    ASSERT_GE(lines.size(), 3u);
    EXPECT_EQ(lines[2], "PROF      7         0.0000      0.0000      0.0000");
}

// The refusals: each box, and no file written or the form left as it was.
TEST_F(IrfTemplate, Refusals) {
    struct Case {
        std::string name;
        Strings script;
        Strings boxes;
        std::string file;  // not to exist afterwards
    };
    const std::vector<Case> cases = {
        {"blank name on save", {"button 1458"}, {"You need introduce the name of the IRF file"}, ""},
        {"blank name on load", {"button 1459"}, {"You need introduce the name of the IRF file"}, ""},
        {"JOBT TOF with IRESO 1",
         {"set 1460 bad", "set 1488 1", "field 1488 305", "check 1501 1", "field 1501 305", "choose 1465 5",
          "button 1458"},
         {"JOBT and IRESO are incompatibles!"},
         "bad.irf"},
        {"JOBT X-ray with IRESO 5",
         {"set 1460 bad", "set 1488 5", "field 1488 305", "check 1501 1", "field 1501 305", "choose 1465 1",
          "button 1458"},
         {"JOBT and IRESO are incompatibles!"},
         "bad.irf"},
        {"IRESO 0", {"set 1460 zero", "set 1488 1", "field 1488 305", "set 1488 0", "field 1488 305", "button 1458"},
         {"Zero value is not permitted", "Zero value is not permitted"}, "zero.irf"},
        {"missing file",
         {"set 1463 Kept title", "set 1460 absent", "button 1459"},
         {"Error reading IRF File! The file \\\"absent.irf\\\" cannot be opened."},
         ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        gui::Gui_Start_Headless(join(c.script) + "button 1486\n");
        Dialog_Irf_Template();
        EXPECT_EQ(boxes(), c.boxes);
        if (!c.file.empty()) EXPECT_FALSE(fs::exists(c.file));
        gui::Gui_End();
    }
}

// A name whose file is a directory: a box naming it, the directory kept.
TEST_F(IrfTemplate, WriteOverADirectoryIsRefused) {
    fs::create_directories("adir.irf");
    run({"set 1460 adir", "set 1488 1", "field 1488 305", "button 1458"});
    EXPECT_EQ(boxes(), Strings{"The IRF file \\\"adir.irf\\\" cannot be written"});
    EXPECT_TRUE(fs::is_directory("adir.irf"));
}

// A file that cannot be written: a box naming it, and an old file of that
// name left whole (the write is a replacement). The job is not touched.
TEST_F(IrfTemplate, WriteFailureLeavesTheOldFile) {
    fs::create_directories("locked");
    std::ofstream("locked/old.irf") << "Old contents\n";
    fs::permissions("locked", fs::perms::owner_read | fs::perms::owner_exec);
    editor().Job_Edited = false;
    run({"set 1460 locked/old", "set 1488 1", "field 1488 305", "button 1458"});
    fs::permissions("locked", fs::perms::owner_all);
    if (::access("locked", W_OK) == 0 && ::geteuid() == 0) GTEST_SKIP() << "root writes anywhere";
    ASSERT_EQ(boxes().size(), 1u);
    EXPECT_NE(boxes()[0].find("locked/old.irf"), std::string::npos) << boxes()[0];
    EXPECT_EQ(file_lines("locked/old.irf"), Strings{"Old contents"});
    EXPECT_FALSE(editor().Job_Edited);
}

// The missing file leaves the form as it was.
TEST_F(IrfTemplate, MissingFileLeavesTheForm) {
    gui::Gui_Start_Headless("");
    Open_Irf_Template();
    gui::WDialogSelect(Irf_Dialog);
    gui::WDialogPutString(Irf_Title, "Kept title");
    EXPECT_FALSE(Read_Irf_Editor("absent", 1));
    gui::WDialogSelect(Irf_Dialog);
    EXPECT_EQ(gui::WDialogGetString(Irf_Title), "Kept title");
    EXPECT_EQ(gui::WDialogGetInteger(Irf_Ireso), 0);
    EXPECT_EQ(boxes(), Strings{"Error reading IRF File! The file \\\"absent.irf\\\" cannot be opened."});
}

// A line the form reader cannot read is named in a warning with its file
// and line (the refinement program names it alike and passes over it), and
// the form holds the other lines: left out silently, a later Save would
// drop the line unseen. A keyword the form does not hold (NPROF) and END
// are passed over; a JOBT or GEOM word is read by its start, as the
// refinement program reads it.
TEST_F(IrfTemplate, LineThatDoesNotReadIsNamed) {
    struct Row {
        const char* line;
        const char* why;
    } rows[] = {
        {"WAVE 1.5406 1.54x4 0.5", "WAVE takes 3 numbers"},
        {"THRG 10.0 0.05", "THRG takes 3 numbers"},
        {"JOBT RAYS", "JOBT takes one of XR, XRC, NEUT, NEUC, TOF, TOFC"},
        {"GEOM PSD twelve", "GEOM PSD takes a number after it"},
        {"RKK nan", "RKK takes 1 number"},
        {"PROF five 0.1 0.0 0.0", "PROF takes a profile code and three shape values"},
        {"0.0123 -0.0234 0.03x6 0.001 0.002 0.003", "a word of this line is not a finite number"},
        {"1e30", "the number of table points is a whole number from 0 to 60"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.line);
        std::ofstream("bad.irf") << "Bad file ireso 1\nNPROF 9\n! comment\n"
                                 << row.line << "\nCTHM 0.8000\nEND\n";
        gui::Gui_Start_Headless("");
        Open_Irf_Template();
        EXPECT_TRUE(Read_Irf_Editor("bad", 1));
        ASSERT_EQ(boxes().size(), 1u);
        EXPECT_EQ(boxes()[0], std::string("The resolution file \\\"bad.irf\\\" has lines that do not read:\\nLine 4: ") +
                                  row.why + ": " + row.line +
                                  "\\nThe form holds the other lines: a Save writes the file without these.");
        // The other lines are in the form.
        gui::WDialogSelect(Irf_Dialog);
        EXPECT_EQ(gui::WDialogGetString(Irf_Title), "Bad file ireso 1");
        gui::WDialogSelect(Irf_Cw_Page);
        EXPECT_TRUE(gui::WDialogGetCheckBox(Irf_Cthm));
        gui::Gui_End();
    }
    // A JOBT word read by its start, the file's lines all read: no box.
    std::ofstream("good.irf") << "Good file ireso 1\nNPROF 9\nJOBT xrays\nWAVE 1.5406 1.5444 0.5\nGEOM Bragg\nEND\n";
    gui::Gui_Start_Headless("");
    Open_Irf_Template();
    EXPECT_TRUE(Read_Irf_Editor("good", 1));
    EXPECT_TRUE(boxes().empty()) << boxes()[0];
    gui::WDialogSelect(Irf_Cw_Page);
    EXPECT_TRUE(gui::WDialogGetCheckBox(Irf_Jobt));
    EXPECT_EQ(gui::WDialogGetOption(Irf_Jobt_List), 1);
    EXPECT_TRUE(gui::WDialogGetCheckBox(Irf_Geom));
    EXPECT_EQ(gui::WDialogGetOption(Irf_Geom_List), 1);
}

// A point count of 5: rows 1 to 3, only columns 1 to 4 of row 3; the pages
// follow IRESO.
TEST_F(IrfTemplate, PointCountAndPages) {
    gui::Gui_Start_Headless("");
    Open_Irf_Template();
    gui::WDialogSelect(Irf_Dialog);
    EXPECT_EQ(gui::WDialogGetTab(Irf_Tabs), Irf_Cw_Page);
    EXPECT_EQ(gui::Dialog_Tab_State(Irf_Tabs, Irf_Tof_Page), gui::Field_State::Disabled);
    EXPECT_EQ(gui::Dialog_Tab_State(Irf_Tabs, Irf_Table_Page), gui::Field_State::Disabled);
    gui::WDialogSelect(Irf_Cw_Page);
    EXPECT_EQ(gui::Grid_State(Irf_Uvw_Grid), gui::Cell_State::Disabled);
    EXPECT_EQ(gui::Dialog_Field_State(Irf_Jobt_List), gui::Field_State::Disabled);
    gui::WDialogSelect(Irf_Dialog);
    gui::WDialogPutInteger(Irf_Ireso, 4);
    gui::WDialogSelect(Irf_Table_Page);
    gui::WDialogPutInteger(Irf_Points, 5);
    Follow_Irf_Template();
    gui::WDialogSelect(Irf_Dialog);
    EXPECT_EQ(gui::WDialogGetTab(Irf_Tabs), Irf_Table_Page);
    EXPECT_EQ(gui::Dialog_Tab_State(Irf_Tabs, Irf_Cw_Page), gui::Field_State::Disabled);
    gui::WDialogSelect(Irf_Table_Page);
    for (int r = 1; r <= 4; ++r)
        for (int c = 1; c <= 8; ++c) {
            const bool on = r < 3 || (r == 3 && c <= 4);
            EXPECT_EQ(gui::Grid_Cell_State(Irf_Points_Grid, c, r), on ? gui::Cell_State::Enabled : gui::Cell_State::Disabled)
                << r << "," << c;
        }
    // The geometry value only for SYNC, PSD and TRMF.
    gui::WDialogSelect(Irf_Cw_Page);
    gui::WDialogPutCheckBox(Irf_Geom, true);
    for (int item = 1; item <= 6; ++item) {
        gui::WDialogSelect(Irf_Cw_Page);
        gui::WDialogPutOption(Irf_Geom_List, item);
        Follow_Irf_Template();
        gui::WDialogSelect(Irf_Cw_Page);
        EXPECT_EQ(gui::Dialog_Field_State(Irf_Geom_Value),
                  item == 3 || item == 4 || item == 6 ? gui::Field_State::Enabled : gui::Field_State::Disabled)
            << item;
    }
    gui::WDialogSelect(Irf_Dialog);
    gui::WDialogUnload();
}

}  // namespace
