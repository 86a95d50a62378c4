// SPDX-License-Identifier: GPL-3.0-or-later
// The rest of the editor's dialogs on a 1280 x 800 screen (offscreen, the
// default font; the check of screen_fit.hpp): the restraints and the
// resolution-template dialogs (whose field names clash with those of other
// dialogs' headers), and the main dialog and the about box in the
// program's own run, from its window and its Help menu.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "dialogs/restraints_dialog.hpp"
#include "kestrel/gui/core.hpp"
#include "kestrel/testing/scratch_dir.hpp"
#include "qt_test_support.hpp"
#include "screen_fit.hpp"
#include "shell/ctlcraft_main.hpp"
#include "shell/irf_template.hpp"

using namespace kestrel;
using namespace kestrel::ctlcraft;
using namespace kestrel::ctlcraft::test;

TEST(QtScreenFit, RestraintsAndResolutionTemplateFit) {
    const Dialog_Case cases[] = {
        {Restraints_Dialog, "restraints", two_by_two, [] { ASSERT_TRUE(Open_Restraints()); }},
        {Irf_Dialog, "resolution template", two_by_two, [] { Open_Irf_Template(); }},
    };
    Check_Every_Dialog(cases);
}

// The main dialog in the program's window and the about box of its Help menu.
TEST(QtScreenFit, MainDialogAndAboutBoxFitInTheProgramsRun) {
    kestrel::testing::Scratch_Dir scratch("ctlcraft_screen_fit");
    const char* home = std::getenv("HOME");
    const std::string old_home = home ? home : "";
    ::setenv("HOME", (scratch.path() / "home").c_str(), 1);
    const auto command = [](int item) {
        gui::Message m;
        m.kind = gui::Message_Kind::Menu;
        m.value1 = item;
        gui::Post_Message(m);
    };
    bool about = false;
    gui::Gui_Start();
    using gui::test::when;
    when([] { return gui::test::shown_main_window() != nullptr && gui::Qt_Dialog_Widget(181) != nullptr; },
         [&] {
             check_fits(181, "main");
             command(40021);  // Help, About...
             when([] { return gui::Qt_Dialog_Widget(102) != nullptr && gui::Qt_Dialog_Widget(102)->isVisible(); },
                  [&] {
                      check_fits(102, "about");
                      about = true;
                      gui::Message ok;
                      ok.kind = gui::Message_Kind::Close_Request;
                      ok.window = 102;
                      gui::Post_Message(ok);
                      command(40012);  // File, Exit
                  });
         });
    EXPECT_EQ(Ctlcraft_Main(std::vector<std::string>{}), 0);
    EXPECT_TRUE(about);
    if (home)
        ::setenv("HOME", old_home.c_str(), 1);
    else
        ::unsetenv("HOME");
}
