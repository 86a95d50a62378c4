// SPDX-License-Identifier: GPL-3.0-or-later
// The recent-file list: the moves of a reopened name, the menu texts and
// states of the five entries, and the list file kept from one run to the
// next in the settings directory.
#include <gtest/gtest.h>

#include <array>
#include <string>

#include "files/recent.hpp"
#include "files/startup.hpp"
#include "kestrel/gui/headless.hpp"
#include "kestrel/gui/menu.hpp"
#include "scratch_env.hpp"
#include "shell/resources.hpp"

namespace kestrel::tracewell {
namespace {

namespace fs = std::filesystem;
using testing::read_file;
using testing::write_file;
using List = std::array<std::string, 5>;

class RecentFiles : public testing::Scratch_Home {
  protected:
    void SetUp() override {
        Scratch_Home::SetUp();
        Configuration().Settings_Directory = kss().string();
        fs::create_directories(kss());
        gui::Gui_End();
        gui::Gui_Start_Headless("");
        Register_Main_Window_Resources();
        gui::Load_Root_Menu(Main_Menu_Id);
    }
    void TearDown() override {
        gui::Gui_End();
        Scratch_Home::TearDown();
    }
    static List& list() { return Configuration().Recent_Files; }
};

TEST_F(RecentFiles, ReopenedNameChangesPlacesWithTheFirstAndNewNamesPushDown) {
    struct Case {
        List before;
        const char* name;
        List after;
    };
    const Case cases[] = {
        // Entry 3 reopened: it and entry 1 change places, 2, 4, 5 stay.
        {{"a", "b", "c", "d", "e"}, "c", {"c", "b", "a", "d", "e"}},
        // A new name drops entry 5.
        {{"a", "b", "c", "d", "e"}, "f", {"f", "a", "b", "c", "d"}},
        // Found at 1: nothing moves.
        {{"a", "b", "c", "d", "e"}, "a   ", {"a", "b", "c", "d", "e"}},
        // Twice in the list: the higher entry counts.
        {{"a", "x", "c", "x", "e"}, "x", {"x", "x", "c", "a", "e"}},
        // Letter case makes a different name.
        {{"a.dat", "-", "-", "-", "-"}, "A.DAT", {"A.DAT", "a.dat", "-", "-", "-"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        list() = c.before;
        Add_Recent_File(c.name);
        EXPECT_EQ(list(), c.after);
    }
    // Names are kept whole, however long: one that differs from another
    // only beyond its 200th character is another name.
    Add_Recent_File(std::string(250, 'n'));
    EXPECT_EQ(list()[0], std::string(250, 'n'));
    Add_Recent_File(std::string(249, 'n') + "m");
    EXPECT_EQ(list()[0], std::string(249, 'n') + "m");
    EXPECT_EQ(list()[1], std::string(250, 'n'));
}

TEST_F(RecentFiles, MenuShowsEntriesAndEmptyOnesDisabled) {
    list() = {"/d/one.dat", "/d/two.buf", "-", "-", "-"};
    Update_Recent_Files();
    EXPECT_EQ(gui::Menu_Item_Text(40038), "1. /d/one.dat");
    EXPECT_EQ(gui::Menu_Item_Text(40067), "2. /d/two.buf");
    EXPECT_TRUE(gui::Menu_Item_Enabled(40067));
    EXPECT_EQ(gui::Menu_Item_Text(40068), "3. <Empty>");
    EXPECT_FALSE(gui::Menu_Item_Enabled(40068));
    EXPECT_EQ(gui::Menu_Item_Text(40070), "5. <Empty>");
    EXPECT_FALSE(gui::Menu_Item_Enabled(40070));
}

TEST_F(RecentFiles, ListIsKeptAcrossRunsInTheSettingsDirectory) {
    const fs::path file = kss() / "tracewell.mlf";
    EXPECT_EQ(Recent_List_Path(), file.string());
    // No list file: the start's five "-" stay.
    Read_Recent_Files();
    EXPECT_EQ(list(), (List{"-", "-", "-", "-", "-"}));

    // A path of 300 characters comes back whole.
    const std::string deep = "/data/" + std::string(280, 'd') + "/deep.dat";
    Add_Recent_File(deep);
    Add_Recent_File("/data/first.dat");
    Add_Recent_File("/data/run.buf   ");
    Write_Recent_Files();
    EXPECT_EQ(read_file(file), "/data/run.buf\n/data/first.dat\n" + deep + "\n-\n-\n");

    // The next run starts from the configuration and reads the list back,
    // whatever directory it starts in.
    Configuration() = Startup_Configuration{};
    init_configure();
    Configuration().Settings_Directory = kss().string();
    fs::current_path(home);
    Read_Recent_Files();
    Update_Recent_Files();
    EXPECT_EQ(list(), (List{"/data/run.buf", "/data/first.dat", deep, "-", "-"}));
    EXPECT_EQ(gui::Menu_Item_Text(40038), "1. /data/run.buf");
    EXPECT_EQ(gui::Menu_Item_Text(40068), "3. " + deep);

    // A file of two lines leaves entries 3 to 5 as they were; a sixth line
    // is never read.
    write_file(file, "x.dat\r\ny.dat\n");
    list() = {"-", "-", "-", "-", "-"};
    Read_Recent_Files();
    EXPECT_EQ(list(), (List{"x.dat", "y.dat", "-", "-", "-"}));
    write_file(file, "1\n2\n3\n4\n5\n6\n");
    Read_Recent_Files();
    EXPECT_EQ(list()[4], "5");

    // A list file that cannot be replaced (its directory is gone) is
    // ignored and the list in memory stays valid.
    Configuration().Settings_Directory = (home / "missing").string();
    Write_Recent_Files();
    EXPECT_FALSE(fs::exists(home / "missing"));
    EXPECT_EQ(list()[0], "1");
}

}  // namespace
}  // namespace kestrel::tracewell
