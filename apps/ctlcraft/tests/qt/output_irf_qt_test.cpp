// SPDX-License-Identifier: GPL-3.0-or-later
// The output options dialog (with all its nested pages) and the
// resolution-file template drawn by the Qt backend (offscreen): one image
// per dialog and page under the build tree's artifacts, and the shared
// geometry check of each (every field inside, none overlapping, no text
// cut). The output dialog is drawn for kcl.pcr with a phase whose distance
// grid shows two cation and two anion columns; the template for a file of
// every constant-wavelength entry and a table of points.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>

#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

#include "dialog_geometry.hpp"
#include "dialogs/output_dialog.hpp"
#include "kestrel/gui/core.hpp"
#include "kestrel/gui/dlg.hpp"
#include "kestrel/gui/qt_backend.hpp"
#include "qt_test_support.hpp"
#include "shell/editor.hpp"
#include "shell/irf_template.hpp"

namespace {

using namespace kestrel;
using namespace kestrel::ctlcraft;
namespace fs = std::filesystem;

// The image of a dialog and the geometry of the dialog and of a page.
void draw(int dialog, int page, const std::string& name) {
    QApplication::processEvents();
    QDialog* dlg = gui::Qt_Dialog_Widget(dialog);
    ASSERT_NE(dlg, nullptr) << name;
    const std::string file = gui::test::artifact("ctlcraft_" + name + ".png");
    EXPECT_TRUE(dlg->grab().save(QString::fromStdString(file))) << file;
    EXPECT_GT(test::Check_Dialog_Geometry(dlg, name), 0) << name;
    QDialog* p = gui::Qt_Dialog_Widget(page);
    ASSERT_NE(p, nullptr) << name << " page " << page;
    EXPECT_GT(test::Check_Dialog_Geometry(p, name + " page " + std::to_string(page)), 0);
}

TEST(OutputIrfQt, OutputDialogEveryPage) {
    gui::Gui_Start();
    ASSERT_EQ(gui::Backend_Name(), "qt");
    Editor& ed = editor();
    ed.job = std::make_unique<engine::Engine_Job>();
    Set_Job_Code(std::string(CTLCRAFT_DATA) + "/kcl");
    ASSERT_TRUE(Load_Pcr_Job());
    engine::Phase_Control& pc = ed.job->state.r.phase[0];
    pc.Jbt = 2;
    pc.Jdi = 4;
    pc.BVS_Keyword = "BVS";
    pc.N_cations = pc.N_anions = 2;
    pc.Cation_Names[0] = "K+1";
    pc.Cation_Names[1] = "Na+1";
    pc.Anion_Names[0] = "Cl-1";
    pc.Anion_Names[1] = "Br-1";
    pc.Tolerance = 5.0f;
    Open_Output_Options();
    gui::WDialogSelect(Output_Dialog);
    gui::WDialogShow(gui::Dialog_Default_Position, gui::Dialog_Default_Position, 0, gui::Dialog_Mode::Semi_Modeless);
    gui::WDialogSize(Output_Dialog_Width, Output_Dialog_Height);
    struct Page {
        int outer, inner_tab, inner;
        const char* name;
    };
    const Page pages[] = {
        {Output_General_Page, Output_General_Tabs, Output_Out_Page, "output_out"},
        {Output_General_Page, Output_General_Tabs, Output_Sim_Page, "output_sim"},
        {Output_General_Page, Output_General_Tabs, Output_Sum_Page, "output_sum"},
        {Output_Pattern_Page, Output_Pattern_Tabs, Output_Bac_Page, "output_bac"},
        {Output_Pattern_Page, Output_Pattern_Tabs, Output_Fou_Page, "output_fou"},
        {Output_Pattern_Page, Output_Pattern_Tabs, Output_Hkl_Page, "output_hkl"},
        {Output_Pattern_Page, Output_Pattern_Tabs, Output_Prf_Page, "output_prf"},
        {Output_Pattern_Page, Output_Pattern_Tabs, Output_Sub_Page, "output_sub"},
        {Output_Pattern_Page, Output_Pattern_Tabs, Output_Sav_Page, "output_sav"},
        {Output_Pattern_Page, Output_Pattern_Tabs, Output_Plot_Page, "output_plot"},
        {Output_Phase_Page, Output_Phase_Tabs, Output_Sch_Page, "output_sch"},
        {Output_Phase_Page, Output_Phase_Tabs, Output_Int_Page, "output_int"},
        {Output_Phase_Page, Output_Phase_Tabs, Output_Dis_Page, "output_dis"},
        {Output_Phase_Page, Output_Phase_Tabs, Output_Atm_Page, "output_atm"},
    };
    for (const Page& p : pages) {
        gui::WDialogSelect(Output_Dialog);
        gui::WDialogSetTab(Output_Tabs, p.outer);
        gui::WDialogSelect(p.outer);
        gui::WDialogSetTab(p.inner_tab, p.inner);
        draw(Output_Dialog, p.inner, p.name);
        QDialog* outer = gui::Qt_Dialog_Widget(p.outer);
        ASSERT_NE(outer, nullptr);
        EXPECT_GT(test::Check_Dialog_Geometry(outer, std::string(p.name) + " outer page"), 0);
    }
    // The distance grid holds the two cation and two anion columns.
    gui::WDialogSelect(Output_Dis_Page);
    EXPECT_EQ(gui::Grid_Columns(Output_Dis_Grid).size(), 11u);
    gui::WDialogSelect(Output_Dialog);
    gui::WDialogUnload();
    gui::Gui_End();
}

TEST(OutputIrfQt, ResolutionTemplateEveryPage) {
    const fs::path dir = fs::temp_directory_path() / ("ctlcraft_qt_irf_" + std::to_string(::getpid()));
    fs::create_directories(dir);
    std::ofstream(dir / "full.irf") << "Full form ireso    1\n"
                                       "JOBT XR\nPROF      5   0.1000 0.0200 0.0030\nWAVE 1.5406 1.5444 0.5\n"
                                       "GEOM SYNC 0.9\nTHRG 5.0 0.02 120.0\nCTHM 0.8\nRKK 0.5\nASYM 0.02 0.03\n"
                                       "0.01 -0.02 0.03 0.001 0.002 0.003\n"
                                       "3\n10.0 0.01 0.001\n50.0 0.02 0.002\n90.0 0.03 0.003\n";
    gui::Gui_Start();
    ASSERT_EQ(gui::Backend_Name(), "qt");
    Open_Irf_Template();
    ASSERT_TRUE(Read_Irf_Editor((dir / "full").string(), 1));
    gui::WDialogSelect(Irf_Dialog);
    gui::WDialogShow(gui::Dialog_Default_Position, gui::Dialog_Default_Position, 0, gui::Dialog_Mode::Semi_Modeless);
    gui::WDialogSize(Irf_Dialog_Width, Irf_Dialog_Height);
    const std::pair<int, const char*> pages[] = {
        {Irf_Cw_Page, "irf_cw"}, {Irf_Tof_Page, "irf_tof"}, {Irf_Table_Page, "irf_table"}};
    for (const auto& [page, name] : pages) {
        gui::WDialogSelect(Irf_Dialog);
        gui::WDialogTabState(Irf_Tabs, page, gui::Field_State::Enabled);
        gui::WDialogSetTab(Irf_Tabs, page);
        draw(Irf_Dialog, page, name);
    }
    gui::WDialogSelect(Irf_Dialog);
    gui::WDialogUnload();
    gui::Gui_End();
    std::error_code ec;
    fs::remove_all(dir, ec);
}

}  // namespace
