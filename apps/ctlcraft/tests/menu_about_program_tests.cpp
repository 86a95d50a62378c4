// SPDX-License-Identifier: GPL-3.0-or-later
// The editor's menu as the user sees it: the status-bar line of each item
// (shown while it is highlighted) and the about box, the real program run
// by a headless script.
#include <utility>

#include "shell_test_support.hpp"

namespace {

using namespace kestrel::ctlcraft::test;

// Every item that has a status-bar line, in menu order, spelled as the
// program's table has it; the others have none.
TEST(ShellMenu, StatusLinesOfTheItems) {
    Scratch s("menu_status");
    const Program_Run r = run_editor(s, s.path(), {}, {"close 0"});
    ASSERT_EQ(r.status, 0) << r.errors;
    const std::vector<std::pair<int, std::string>> expected = {
        {40006, "New Data"},
        {40007, "Open Data File"},
        {40008, "Save Data"},
        {40009, "Save Data as..."},
        {40036, "Reload Data"},
        {40022, "Print file"},
        {40023, "View PCR file"},
        {40025, "View Output file"},
        {40038, "Run Symcon program"},
        {40039, "Run Symmodes profram"},
        {40013, "Run Kestrel program"},
        {40040, "Run Moment program"},
        {40015, "Load CIF file"},
        {40017, "Load SHELX file"},
        {40020, "Help"},
        {40005, "Exit of the Ctlcraft program"}};
    EXPECT_EQ(kestrel::testing::Menu_Status_Lines(r.record), expected);
}

// Help -> About... shows dialog 102 with the version text in field 1351 and
// the release month and year in field 1312 until its OK button; no message
// box stands in for it.
TEST(ShellMenu, AboutBoxIsItsDialogUntilOk) {
    Scratch s("about");
    const Program_Run r = run_editor(s, s.path(), {}, {"menu 40021", "button 1", "close 0"});
    ASSERT_EQ(r.status, 0) << r.errors;
    EXPECT_TRUE(r.has("{\"call\":\"WDialogLoad\",\"dialog\":102}"));
    EXPECT_TRUE(r.has("{\"call\":\"WDialogPutString\",\"dialog\":102,\"field\":1351,\"text\":\"Ctlcraft version 1.0\"}"));
    EXPECT_TRUE(r.has("{\"call\":\"WDialogPutString\",\"dialog\":102,\"field\":1312,\"text\":\"December 2026\"}"));
    EXPECT_TRUE(r.has("\"call\":\"WDialogShow\",\"dialog\":102"));
    EXPECT_TRUE(r.has("{\"call\":\"Dialog_Closed\",\"dialog\":102,\"button\":1}"));
    EXPECT_TRUE(r.boxes().empty());
}

}  // namespace
