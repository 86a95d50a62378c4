// SPDX-License-Identifier: GPL-3.0-or-later
// The patterns dialog and its per-pattern dialogs drawn by the Qt backend
// (offscreen) on a job of two patterns (constant wavelength, and time of
// flight with background points) and two phases: one image per dialog and
// page under the build tree's artifacts, each checked by the shared layout
// check (every field inside, none overlapping, no text cut short).
#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>

#include <functional>
#include <string>
#include <vector>

#include "../pattern_jobs.hpp"
#include "dialog_geometry.hpp"
#include "dialogs/background_dialogs.hpp"
#include "dialogs/pattern_geometry.hpp"
#include "dialogs/patterns_dialog.hpp"
#include "kestrel/gui/core.hpp"
#include "kestrel/gui/dlg.hpp"
#include "kestrel/gui/qt_backend.hpp"
#include "qt_test_support.hpp"
#include "shell/editor.hpp"

namespace {

using namespace kestrel;
using namespace kestrel::ctlcraft;

// One dialog to draw, run by the test's single loop: open it, compare its title, then grab and
// check it once per page. An empty pages list means the dialog has no tab control to step through,
// and tabs is then 0 and never read.
struct Case {
    const char* name;
    int dialog;
    std::function<bool()> open;
    std::vector<int> pages;  // with the tab control holding them
    int tabs;
    std::string title;
};

TEST(PatternsDialogsQt, EveryDialogFitsWithoutOverlapOrCutText) {
    gui::Gui_Start();
    ASSERT_EQ(gui::Backend_Name(), "qt");
    // The job must be loaded before p1 is bound, since p1 refers into the state of the editor's
    // current job.
    ASSERT_TRUE(test::load_two_by_two());
    engine::Pattern_Control& p1 = editor().job->state.r.pattern[0];
    // The count goes with the two lists below, paired by index: the excluded ranges are 5 to 10
    // and 100 to 110.5.
    p1.Nex = 2;
    p1.Excl_Low = {5.0f, 100.0f};
    p1.Excl_High = {10.0f, 110.5f};
    p1.Job = 0;
    p1.Nsc = 2;
    p1.Nsc_Count = 2;
    p1.Sfac_Name[0] = "Fe";
    p1.Sfac_Type[0] = 1;
    p1.Sfac_Name[1] = "Cu";
    p1.Sfac_Type[1] = 2;
    // The lambdas put off each opening until the loop reaches its case, so building the table
    // opens nothing. Open_Patterns is wrapped to return true, which leaves its case to be judged
    // by the widget and title checks.
    const Case cases[] = {
        {"patterns", Patterns_Dialog, [] { Open_Patterns(); return true; }, {}, 0, "Patterns Information"},
        {"data_file", Data_File_Dialog, [] { return Open_Pattern_Data_File(1); },
         {Data_Page_File, Data_Page_Radiation, Data_Page_Range}, Data_File_Tabs,
         "Profile Data Information: Pattern  1"},
        {"geometry", Geometry_Dialog, [] { return Open_Pattern_Geometry(2); },
         {Geometry_Page_Irf, Geometry_Page_Corrections}, Geometry_Tabs,
         "Pattern Diffraction Geometry Information: Pattern  2"},
        {"scattering", Scattering_Dialog, [] { return Open_Scattering_Sets(1); }, {}, 0,
         "User given Scattering Sets: Pattern  1"},
        {"excluded", Excluded_Dialog, [] { return Open_Excluded_Regions(1); }, {}, 0, "Exclude Regions: Pattern  1"},
        {"background_type", Background_Type_Dialog, [] { return Open_Background_Type(1); }, {}, 0,
         "Background Information: Pattern  1"},
        {"background_points", Background_Points_Dialog, [] { return Open_Background_Points(2); }, {}, 0,
         "Linear interpolation between a set of Background Points: Pattern  2"},
        {"background_coefficients", Background_Parameters_Dialog, [] { return Open_Background_Refinement(1); }, {},
         0, "24 Coefficients Chebychev Polynomial Background: Pattern  1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(c.open());
        QDialog* dlg = gui::Qt_Dialog_Widget(c.dialog);
        ASSERT_NE(dlg, nullptr);
        // The match is exact, including the two blanks before the pattern number.
        EXPECT_EQ(dlg->windowTitle().toStdString(), c.title);
        std::vector<int> pages = c.pages;
        // Page 0 stands for the dialog itself, so a case without pages still goes through the loop
        // body once.
        if (pages.empty()) pages.push_back(0);
        for (int page : pages) {
            if (page != 0) {
                // WDialogSetTab names only the tab control and page, so the dialog holding them
                // has to be the selected one.
                gui::WDialogSelect(c.dialog);
                gui::WDialogSetTab(c.tabs, page);
            }
            // Lets Qt handle pending layout and paint events, so the grab shows the page just
            // chosen.
            QApplication::processEvents();
            // The page number keeps images of one dialog apart: "excluded" stays as it is, while
            // "data_file" gains "_" and the page's identifier.
            const std::string tag = std::string(c.name) + (page != 0 ? "_" + std::to_string(page) : "");
            const std::string file = gui::test::artifact("ctlcraft_" + tag + ".png");
            EXPECT_TRUE(dlg->grab().save(QString::fromStdString(file))) << file;
            EXPECT_GT(test::Check_Dialog_Geometry(dlg, "dialog " + tag), 0);
            if (page != 0) {
                QDialog* page_widget = gui::Qt_Dialog_Widget(page);
                ASSERT_NE(page_widget, nullptr);
                EXPECT_GT(test::Check_Dialog_Geometry(page_widget, "page " + tag), 0);
            }
        }
        // WDialogUnload takes no dialog, so this one is selected again first; it is gone before
        // the next case opens.
        gui::WDialogSelect(c.dialog);
        gui::WDialogUnload();
    }
    gui::Gui_End();
}

}  // namespace
