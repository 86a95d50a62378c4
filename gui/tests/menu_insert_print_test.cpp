// SPDX-License-Identifier: GPL-3.0-or-later
// Menu items inserted at run time, a file's size and local modification
// time, and text printing, through the headless backend.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>

#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "kestrel/gui/backend.hpp"
#include "kestrel/gui/core.hpp"
#include "kestrel/gui/hardcopy.hpp"
#include "kestrel/gui/headless.hpp"
#include "kestrel/gui/menu.hpp"
#include "kestrel/gui/os.hpp"
#include "kestrel/gui/win.hpp"

using namespace kestrel::gui;
namespace fs = std::filesystem;

namespace {

constexpr int Tools_Menu = 30091;

void register_menu() {
    Register_Menu({Tools_Menu,
                   {{40001, "&File", {{40002, "&Open"}, {40003, "E&xit"}}},
                    {40040, "&Tools", {{40041, "User Defined", {{40043, "Empty"}}}, {40050, "Kestrel"}}}}});
}

bool recorded(const std::string& line) {
    for (const auto& l : Headless_Record())
        if (l == line) return true;
    return false;
}

fs::path scratch(const std::string& name) {
    const fs::path d = fs::temp_directory_path() / ("gui_menu_insert_" + std::to_string(::getpid()));
    fs::create_directories(d);
    return d / name;
}

}  // namespace

// Items inserted after an anchor take commands of their own, which a
// script presses like the resource's; a bad anchor or a taken id changes
// nothing; a new menu load forgets them.
TEST(MenuItemInsert, InsertedCommandsEnterMessagesAndBadInsertsAreIgnored) {
    register_menu();
    Gui_Start_Headless("menu 40146\nmenu 40043\n");
    WindowOpen({.title = "Tools", .menu = Tools_Menu});
    WMenuSetString(40043, "Editor");
    WMenuItemInsert(40043, 40145, "Plotter");
    WMenuItemInsert(40145, 40146, "Symmetry");
    WMenuItemInsert(49999, 40147, "No anchor");   // not in the menu
    WMenuItemInsert(40043, 40050, "Taken");       // the id is the menu's already
    EXPECT_EQ(Menu_Item_Text(40145), "Plotter");
    EXPECT_EQ(Menu_Item_Text(40146), "Symmetry");
    EXPECT_EQ(Menu_Item_Text(40147), "");
    EXPECT_EQ(Menu_Item_Text(40050), "Kestrel");
    EXPECT_TRUE(Menu_Item_Enabled(40146));
    EXPECT_TRUE(recorded("{\"call\":\"WMenuItemInsert\",\"anchor\":40043,\"item\":40145,\"text\":\"Plotter\"}"));
    EXPECT_TRUE(recorded(
        "{\"call\":\"WMenuItemInsert\",\"anchor\":49999,\"item\":40147,\"text\":\"No anchor\",\"ignored\":true}"));
    EXPECT_TRUE(recorded(
        "{\"call\":\"WMenuItemInsert\",\"anchor\":40043,\"item\":40050,\"text\":\"Taken\",\"ignored\":true}"));
    Message m = Get_Message();
    EXPECT_EQ(m.kind, Message_Kind::Menu);
    EXPECT_EQ(m.value1, 40146);
    EXPECT_EQ(Get_Message().value1, 40043);
    // Under a greyed popup an inserted item is out of reach as the others are.
    WMenuSetState(40041, Menu_State_Kind::Item_Enabled, Item_State::Disabled);
    EXPECT_NE(Refused_Menu_Command(40146, false), "");
    Load_Root_Menu(Tools_Menu);
    EXPECT_EQ(Menu_Item_Text(40145), "");
    Gui_End();
}

// Size and local time: a file given a known modification time reads back
// the calendar fields of that instant in the zone set in TZ. 1767323045 s
// after the epoch is 2026-01-02 03:04:05 UTC
// (python3 -c "import datetime;print(datetime.datetime.fromtimestamp(1767323045,datetime.timezone.utc))"),
// which is 05:04:05 in a zone two hours east of UTC (POSIX TZ "XXX-2").
TEST(OsFileInfo, SizeAndLocalTimeOfAFile) {
    const fs::path f = scratch("stamp.txt");
    std::ofstream(f, std::ios::binary) << "twelve bytes";
    struct timespec times[2] = {{1767323045, 0}, {1767323045, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, f.c_str(), times, 0), 0);
    const std::string saved_tz = IOsVariable("TZ");
    ::setenv("TZ", "UTC0", 1);
    ::tzset();
    EXPECT_EQ(IOsFileInfo(f.string()), (std::array<long long, 7>{12, 2026, 1, 2, 3, 4, 5}));
    ::setenv("TZ", "XXX-2", 1);
    ::tzset();
    EXPECT_EQ(IOsFileInfo(f.string() + "   "), (std::array<long long, 7>{12, 2026, 1, 2, 5, 4, 5}));
    if (saved_tz.empty()) ::unsetenv("TZ");
    else ::setenv("TZ", saved_tz.c_str(), 1);
    ::tzset();
    EXPECT_FALSE(Os_Error().flag);
    EXPECT_EQ(IOsFileInfo(scratch("missing.txt").string()), (std::array<long long, 7>{}));
    EXPECT_TRUE(Os_Error().flag);
    EXPECT_NE(Os_Error().message.find("missing.txt"), std::string::npos);
    fs::remove_all(f.parent_path());
}

// The headless backend records the print with the number of lines read;
// a file that cannot be read is refused before anything is printed.
TEST(HardCopyTextFile, HeadlessRecordsThePrintAndRefusesAMissingFile) {
    const fs::path f = scratch("job.out");
    std::ofstream(f, std::ios::binary) << "first line\r\n\tsecond\nthird\n";
    Gui_Start_Headless("");
    EXPECT_TRUE(IGrHardCopyTextFile(f.string(), "job.pdf"));
    EXPECT_TRUE(recorded("{\"call\":\"IGrHardCopyTextFile\",\"file\":" + Json_String(f.string()) +
                         ",\"output\":\"job.pdf\",\"lines\":3}"));
    EXPECT_FALSE(IGrHardCopyTextFile(scratch("none.out").string()));
    EXPECT_NE(Gr_Error().find("none.out"), std::string::npos);
    Gui_End();
    fs::remove_all(f.parent_path());
}
