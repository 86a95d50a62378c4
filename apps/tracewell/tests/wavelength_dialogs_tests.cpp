// SPDX-License-Identifier: GPL-3.0-or-later
// The wavelength and dtt1/dtt2 grid dialogs of the main window on the GUI
// layer, answered by a headless script as a user answers them: the rows
// shown, a cell typed, "Set all", OK taking the rows over into the profiles,
// Cancel (or closing the dialog) taking nothing.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "files/store.hpp"
#include "kestrel/core/fixed_text.hpp"
#include "kestrel/gui/core.hpp"
#include "kestrel/gui/headless.hpp"
#include "shell/wavelength_dialogs.hpp"

namespace kestrel::tracewell {
namespace {

struct Constants {
    float c1, c2;
};

// Starts the layer on script with profiles a.prf, b.prf, ... of the constants.
void start(const std::string& script, const std::vector<Constants>& c) {
    Store() = Profile_Store{};
    gui::Gui_Start_Headless(script);
    Store().Profile_Count = static_cast<int>(c.size());
    for (std::size_t i = 0; i < c.size(); ++i) {
        const int slot = static_cast<int>(i) + 1;
        instrument::Diffraction_Pattern p;
        core::assign_fixed(p.scat_var, "2theta");
        p.npts = 1;
        p.x = {10.0f};
        p.y = {1.0f};
        p.wavelengths[0] = c[i].c1;
        p.wavelengths[1] = c[i].c2;
        Store().Pattern(slot) = p;
        Prf_Data r;
        Clear_Prf_Data(r);
        r.File_Name = std::string(1, static_cast<char>('a' + i)) + ".prf   ";
        Store().Record(slot) = r;
    }
}

// The record lines that hold every fragment.
int lines_with(const std::vector<std::string>& fragments) {
    int n = 0;
    for (const auto& l : gui::Headless_Record()) {
        bool all = true;
        for (const auto& f : fragments) all = all && l.find(f) != std::string::npos;
        n += all ? 1 : 0;
    }
    return n;
}

TEST(WavelengthGridDialog, SetAllThenOkGivesEveryProfileTheWavelength) {
    // Three profiles with lambda1 1.5406, 0 and 0: the check opens dialog
    // 129; "Set all" with 1.54 and OK give every profile 1.54.
    start("set 1327 1.54\nbutton 1328\nbutton 1\n", {{1.5406f, 1.5444f}, {0, 0}, {0, 0}});
    bool err = true;
    std::string message;
    Check_Wavelengths_Dialog(err, message);
    EXPECT_FALSE(err) << message;
    for (int i = 1; i <= 3; ++i) EXPECT_FLOAT_EQ(Store().Pattern(i).wavelengths[0], 1.54f) << i;
    // "Lambda 2" is read-only and outside "Set all": read back as it was.
    EXPECT_FLOAT_EQ(Store().Pattern(1).wavelengths[1], 1.5444f);
    EXPECT_FLOAT_EQ(Store().Pattern(2).wavelengths[1], 0.0f);

    // The rows as shown: names without their blanks, the constants under
    // the columns' F10.4; the "Set wavelength" field under F12.4.
    EXPECT_EQ(lines_with({"{\"call\":\"WDialogLoad\",\"dialog\":129}"}), 1);
    EXPECT_EQ(lines_with({"{\"call\":\"WGridRows\",\"dialog\":129,\"field\":1305,\"rows\":3}"}), 1);
    EXPECT_EQ(lines_with({"\"call\":\"WGridPutCellString\",\"dialog\":129,\"field\":1305,\"column\":1,"
                          "\"row\":3,\"text\":\"c.prf\"}"}),
              1);
    EXPECT_EQ(lines_with({"\"call\":\"WGridPutCellReal\"", "\"column\":2,\"row\":1,", "\"text\":\"1.5406\"}"}), 1);
    EXPECT_EQ(lines_with({"\"call\":\"WGridPutCellReal\"", "\"column\":3,\"row\":1,", "\"text\":\"1.5444\"}"}), 1);
    EXPECT_EQ(lines_with({"\"call\":\"WDialogPutReal\",\"dialog\":129,\"field\":1327,", "\"text\":\"0.0000\"}"}), 1);
    EXPECT_EQ(lines_with({"\"call\":\"WGridPutColumnReal\",\"dialog\":129,\"field\":1305,\"column\":2,\"rows\":3,",
                          "\"text\":\"1.5400\"}"}),
              1);
    EXPECT_EQ(lines_with({"\"call\":\"WGridPutColumnReal\"", "\"column\":3,"}), 0);
    EXPECT_EQ(lines_with({"{\"call\":\"WDialogShow\",\"dialog\":129,", "\"mode\":\"semi_modeless\"}"}), 1);
    EXPECT_EQ(lines_with({"{\"call\":\"WDialogUnload\",\"dialog\":129}"}), 1);
    gui::Gui_End();
}

TEST(WavelengthGridDialog, OkWithAProfileLeftAtZeroListsIt) {
    // Only the second row given: the third is listed, err true; the value
    // given is taken over all the same.
    start("cell 1305 2 2 1.6\nbutton 1\n", {{1.5406f, 0}, {0, 0}, {0, 0}});
    bool err = false;
    std::string message;
    Check_Wavelengths_Dialog(err, message);
    EXPECT_TRUE(err);
    EXPECT_EQ(message, "Invalid value of wavelength found in:\rc.prf\r");
    EXPECT_FLOAT_EQ(Store().Pattern(2).wavelengths[0], 1.6f);
    EXPECT_FLOAT_EQ(Store().Pattern(1).wavelengths[0], 1.5406f);
    gui::Gui_End();
}

TEST(WavelengthGridDialog, OnlyPushButtonsOfTheDialogCount) {
    // A command, an exposure and a field change meanwhile are ignored; the
    // change command takes any value, a negative one included.
    start("menu 40017\nexpose 0\nfield 1327 129\ncell 1305 1 2 -2\nbutton 1\n", {{1.5406f, 0}});
    bool err = true;
    Change_Wavelength_Dialog(err);
    EXPECT_FALSE(err);
    EXPECT_FLOAT_EQ(Store().Pattern(1).wavelengths[0], -2.0f);
    gui::Gui_End();
}

TEST(DttGridDialog, SetAllFillsBothColumnsAndCancelTakesNothing) {
    const std::vector<Constants> c = {{5000.0f, -0.0001f}, {0.0f, 4.0f}};
    // "Set all" then Cancel: the profiles as they were.
    start("set 1306 6000\nset 1307 -1.5\nbutton 1328\nbutton 2\n", c);
    bool err = false;
    Change_Dtt_Dialog(err);
    EXPECT_TRUE(err);
    EXPECT_FLOAT_EQ(Store().Pattern(1).wavelengths[0], 5000.0f);
    EXPECT_FLOAT_EQ(Store().Pattern(1).wavelengths[1], -0.0001f);
    EXPECT_FLOAT_EQ(Store().Pattern(2).wavelengths[0], 0.0f);
    EXPECT_FLOAT_EQ(Store().Pattern(2).wavelengths[1], 4.0f);
    // Shown: dialog 135, its two fields under F8.2 and F8.4, "Set all" into
    // the dtt1 and the dtt2 column.
    EXPECT_EQ(lines_with({"{\"call\":\"WGridRows\",\"dialog\":135,\"field\":1318,\"rows\":2}"}), 1);
    EXPECT_EQ(lines_with({"\"call\":\"WDialogPutReal\",\"dialog\":135,\"field\":1306,", "\"text\":\"0.00\"}"}), 1);
    EXPECT_EQ(lines_with({"\"call\":\"WDialogPutReal\",\"dialog\":135,\"field\":1307,", "\"text\":\"0.0000\"}"}), 1);
    EXPECT_EQ(lines_with({"\"call\":\"WGridPutColumnReal\",\"dialog\":135,\"field\":1318,\"column\":2,\"rows\":2,"}), 1);
    EXPECT_EQ(lines_with({"\"call\":\"WGridPutColumnReal\",\"dialog\":135,\"field\":1318,\"column\":3,\"rows\":2,"}), 1);
    gui::Gui_End();

    // The same with OK: both columns of every row taken over.
    start("set 1306 6000\nset 1307 -1.5\nbutton 1328\nbutton 1\n", c);
    Change_Dtt_Dialog(err);
    EXPECT_FALSE(err);
    for (int i = 1; i <= 2; ++i) {
        EXPECT_FLOAT_EQ(Store().Pattern(i).wavelengths[0], 6000.0f) << i;
        EXPECT_FLOAT_EQ(Store().Pattern(i).wavelengths[1], -1.5f) << i;
    }
    gui::Gui_End();

    // A row edited and the dialog closed by the user: as Cancel.
    start("cell 1318 2 2 7000\nclose 135\n", c);
    Change_Dtt_Dialog(err);
    EXPECT_TRUE(err);
    EXPECT_FLOAT_EQ(Store().Pattern(2).wavelengths[0], 0.0f);
    gui::Gui_End();
}

TEST(DttGridDialog, CheckPassesAPositiveDtt1WhateverItsDtt2) {
    // dtt1 = 5000 with dtt2 = -0.0001 passes without a dialog (an empty
    // script would end the program at a dialog); then dtt1 = 0 is given.
    start("", {{5000.0f, -0.0001f}});
    bool err = true;
    std::string message;
    Check_Dtt_Dialog(err, message);
    EXPECT_FALSE(err);
    gui::Gui_End();
    start("cell 1318 1 2 5000\nbutton 1\n", {{0.0f, 3.0f}});
    Check_Dtt_Dialog(err, message);
    EXPECT_FALSE(err) << message;
    EXPECT_FLOAT_EQ(Store().Pattern(1).wavelengths[0], 5000.0f);
    EXPECT_FLOAT_EQ(Store().Pattern(1).wavelengths[1], 3.0f);
    gui::Gui_End();
}

}  // namespace
}  // namespace kestrel::tracewell
