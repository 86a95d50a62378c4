// SPDX-License-Identifier: GPL-3.0-or-later
// The constraints and restraints dialogs through the real program, headless:
// the main window's buttons 1457 and 1006 open them on constraints.pcr; a
// factor changed in the constraints dialog and a linear restraint's value
// changed in the restraints dialog reach the file at the save.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "shell_test_support.hpp"

namespace {

using namespace kestrel::ctlcraft::test;

TEST(ConstraintsProgram, ButtonsOpenTheDialogsAndOkReachesTheSave) {
    Scratch s("constraints_program");
    const fs::path work = s / "work";
    s.copy("constraints.pcr", "work/job.pcr");
    const Program_Run r = run_editor(
        s, work, {"job.pcr"},
        {"button 1457 181", "tab 1443 285", "tree 1448 1001", "button 1453", "set 1444 0.25", "button 1 246",
         "button 1 129", "button 1006 181", "tab 1508 296", "cell 1427 1 3 0.75", "button 1 139", "menu 40008",
         "close 0"});
    ASSERT_EQ(r.status, 0) << r.errors;
    EXPECT_TRUE(r.boxes().empty()) << r.boxes().front();
    EXPECT_TRUE(r.has("\"call\":\"WDialogLoad\",\"dialog\":129")) << "the constraints dialog was not loaded";
    EXPECT_TRUE(r.has("\"call\":\"WDialogLoad\",\"dialog\":139")) << "the restraints dialog was not loaded";
    const std::string text = read_all(work / "job.pcr");
    // Cl's Biso code: number 4 with factor 0.25 (F9.2 of 40.25 is "    40.25").
    EXPECT_NE(text.find("40.25"), std::string::npos) << text;
    // The restraint's value (F16.6 of 0.75).
    EXPECT_NE(text.find("R1        3        0.750000"), std::string::npos) << text;
}

}  // namespace
