// SPDX-License-Identifier: GPL-3.0-or-later
// The phases, contribution, symmetry, general information and annealing
// options dialogs drawn by the Qt backend (offscreen) on a job of two
// patterns and two phases (the generated four-pattern, three-phase job with
// patterns 3 and 4 and phase 3 deleted through the engine): one image per
// dialog and page under the build tree's artifacts, and the shared geometry
// check of each (every field inside, none overlapping, no text cut).
#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>

#include <filesystem>
#include <fstream>
#include <string>

#include "dialog_geometry.hpp"
#include "dialogs/general_dialog.hpp"
#include "dialogs/phase_symmetry.hpp"
#include "dialogs/phases_dialog.hpp"
#include "kestrel/engine/job/stores.hpp"
#include "kestrel/gui/core.hpp"
#include "kestrel/gui/dlg.hpp"
#include "kestrel/gui/qt_backend.hpp"
#include "qt_test_support.hpp"
#include "shell/editor.hpp"

namespace {

using namespace kestrel;
using namespace kestrel::ctlcraft;
namespace fs = std::filesystem;

class PhasesGeneralQt : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = fs::temp_directory_path() / ("ctlcraft_qt_phases_" + std::to_string(::getpid()));
        fs::create_directories(dir_);
        old_ = fs::current_path();
        fs::current_path(dir_);
        fs::copy_file(fs::path(CTLCRAFT_DATA) / "three_phases_sash.pcr", "job.pcr",
                      fs::copy_options::overwrite_existing);
        for (int k = 1; k <= 4; ++k) std::ofstream("gen28_" + std::to_string(k) + ".dat") << "x\n";
        gui::Gui_Start();
        ASSERT_EQ(gui::Backend_Name(), "qt");
        editor().job = std::make_unique<engine::Engine_Job>();
        Set_Job_Code("job");
        ASSERT_TRUE(Load_Pcr_Job());
        engine::Engine_Job& job = *editor().job;
        for (int p = 4; p >= 3; --p) {
            engine::Delete_Pattern(job, p);
            job.state.kept.header.NPATT -= 1;
        }
        engine::Delete_Phase(job, 3);
        job.state.r.run.Nph = 2;
        ASSERT_EQ(job.state.kept.header.NPATT, 2);
    }
    void TearDown() override {
        gui::Gui_End();
        std::error_code ec;
        fs::current_path(old_, ec);
        fs::remove_all(dir_, ec);
    }
    // The image of a dialog (with the page its tab control shows) and the
    // geometry of the dialog and of the pages named.
    static void draw(int dialog, const std::string& name, std::initializer_list<int> pages = {}) {
        QApplication::processEvents();
        QDialog* dlg = gui::Qt_Dialog_Widget(dialog);
        ASSERT_NE(dlg, nullptr) << name;
        const std::string file = gui::test::artifact("ctlcraft_" + name + ".png");
        EXPECT_TRUE(dlg->grab().save(QString::fromStdString(file))) << file;
        EXPECT_GT(test::Check_Dialog_Geometry(dlg, name), 0) << name;
        for (int page : pages) {
            QDialog* p = gui::Qt_Dialog_Widget(page);
            ASSERT_NE(p, nullptr) << name << " page " << page;
            EXPECT_GT(test::Check_Dialog_Geometry(p, name + " page " + std::to_string(page)), 0);
        }
    }
    fs::path dir_, old_;
};

TEST_F(PhasesGeneralQt, PhasesAndContributionDialogs) {
    Open_Phases();
    draw(Phases_Dialog, "phases");
    EXPECT_EQ(gui::Qt_Dialog_Widget(Phases_Dialog)->windowTitle().toStdString(), "Phase Information: Phase 1");
    Open_Pattern_Contribution(1);
    for (int p = 1; p <= 2; ++p) {
        gui::WDialogSelect(Contribution_Dialog);
        gui::WDialogSetTab(Contribution_Tabs, Contribution_First_Page + p - 1);
        draw(Contribution_Dialog, "contribution_pattern" + std::to_string(p), {Contribution_First_Page + p - 1});
    }
    EXPECT_EQ(gui::Qt_Dialog_Widget(Contribution_Dialog)->windowTitle().toStdString(),
              "Pattern Contribution Information for Phase   1");
    gui::WDialogSelect(Contribution_Dialog);
    gui::WDialogUnload();
    gui::WDialogSelect(Phases_Dialog);
    gui::WDialogUnload();
}

TEST_F(PhasesGeneralQt, SymmetryDialogPages) {
    Open_Phase_Symmetry(2, 2);
    draw(Symmetry_Dialog, "symmetry_operators", {Symmetry_Page_Operators});
    // The other pages as the other operator sources show them.
    Fill_Symmetry_Pages(2, 15, -1, "P m -3 m", 4, 1, 1);
    gui::WDialogSelect(Symmetry_Dialog);
    gui::WDialogSetTab(Symmetry_Tabs, Symmetry_Page_Matrices);
    draw(Symmetry_Dialog, "symmetry_matrices", {Symmetry_Page_Matrices});
    Fill_Symmetry_Pages(2, 1, -2, "P m -3 m", 4, 2, 0);
    gui::WDialogSelect(Symmetry_Dialog);
    gui::WDialogSetTab(Symmetry_Tabs, Symmetry_Page_Irreps);
    draw(Symmetry_Dialog, "symmetry_irreps", {Symmetry_Page_Irreps});
    gui::WDialogSelect(Symmetry_Dialog);
    gui::WDialogUnload();
}

TEST_F(PhasesGeneralQt, GeneralAndAnnealingDialogs) {
    editor().job->state.r.run.Cry = 3;
    editor().job->state.r.anneal.Var_Real_Imag = 4;
    Open_General_Info();
    draw(General_Dialog, "general");
    Open_Simann_Options();
    draw(Simann_Dialog, "simann");
    gui::WDialogSelect(Simann_Dialog);
    gui::WDialogUnload();
    gui::WDialogSelect(General_Dialog);
    gui::WDialogUnload();
}

}  // namespace
