// SPDX-License-Identifier: GPL-3.0-or-later
// The profile store: its slots, the clears of a pattern and of the fit
// peaks, and the reset with the window state around it (headless record).
#include <gtest/gtest.h>

#include <algorithm>

#include "files/store.hpp"
#include "shell/resources.hpp"
#include "files/raw_two_axis.hpp"
#include "kestrel/core/fixed_text.hpp"
#include "kestrel/formats/messages.hpp"
#include "kestrel/gui/core.hpp"
#include "kestrel/gui/dlg.hpp"
#include "kestrel/gui/headless.hpp"
#include "kestrel/gui/win.hpp"
#include "plot/calc_marks.hpp"
#include "plot/plot_state.hpp"
#include "plot/preferences.hpp"

namespace kestrel::tracewell {

// The reference to slot 1 is taken before the store grows to its last slot. Comparing addresses
// afterwards proves that a caller may hold a reference to one pattern while others are being
// added; a container that moved its elements would leave it dangling.
TEST(ProfileStore, SlotsAreNumberedFromOneAndStayPut) {
    Profile_Store store;
    auto& first = store.Pattern(1);
    first.npts = 7;
    store.Pattern(Max_Profiles).npts = 9;  // fills every slot up to the last
    EXPECT_EQ(&first, &store.Pattern(1));  // no reallocation moved slot 1
    EXPECT_EQ(store.Pattern(1).npts, 7);
    EXPECT_EQ(store.Patterns.size(), static_cast<std::size_t>(Max_Profiles));
    // The valid numbers run from 1 to Max_Profiles, and the two nearest values outside must end
    // the process with "Fault" in the error output. A death test runs its statement in a child
    // process, so the store here is untouched.
    EXPECT_DEATH(store.Pattern(0), "Fault");
    EXPECT_DEATH(store.Record(Max_Profiles + 1), "Fault");
}

namespace {

// Matches a whole record line, not a part of it, so the expected text must have the same keys,
// order and spacing as the recorder writes.
bool recorded(const std::string& line) {
    const auto& r = gui::Headless_Record();
    return std::find(r.begin(), r.end(), line) != r.end();
}

TEST(ProfileStore, ClearPatternKeepsTheStatusAndCountArrays) {
    instrument::Diffraction_Pattern p;
    instrument::Allocate_Pattern(p, 4);
    p.title = "run 1";
    p.scat_var = "2THETA";
    p.xmin = 10;
    p.xmax = 20;
    p.wavelengths[0] = 1.54f;
    p.point_status = {1, 0, 1, 1};
    p.merge_count = {2, 2, 3, 1};
    p.sample_temperature = 300;
    Clear_Pattern(p);
    EXPECT_TRUE(core::is_blank(p.title));
    // A cleared title is padded with blanks to its fixed length, not emptied, so testing it with
    // empty() would fail.
    EXPECT_EQ(p.title.size(), instrument::Pattern_Title_Length);
    EXPECT_TRUE(core::is_blank(p.scat_var));
    EXPECT_EQ(p.npts, 0);
    EXPECT_EQ(p.xmin, 0.0f);
    EXPECT_EQ(p.xmax, 0.0f);
    EXPECT_EQ(p.wavelengths[0], 0.0f);
    for (const auto* v : {&p.x, &p.y, &p.y_calc, &p.sigma, &p.background}) EXPECT_TRUE(v->empty());
    EXPECT_FALSE(p.x_allocated || p.y_allocated || p.calc_allocated || p.sigma_allocated ||
                 p.background_allocated);
    // Two of the seven arrays stay, with their values; so does the rest.
    EXPECT_EQ(p.point_status, (std::vector<int>{1, 0, 1, 1}));
    EXPECT_EQ(p.merge_count, (std::vector<int>{2, 2, 3, 1}));
    EXPECT_TRUE(p.status_allocated);
    EXPECT_EQ(p.sample_temperature, 300.0f);
}

TEST(ProfileStore, ResetEmptiesTheStoreAndTheWindowState) {
    gui::Gui_End();
    gui::Gui_Start_Headless("", "", true);
    for (int id : {HKLGen_Dialog_Id, Clipboard_Dialog, 101})
        gui::Register_Dialog(
            gui::Dialog_Resource{id, "d", {{1, gui::Field_Kind::Push_Button, "OK"}}});
    // The window state is made dirty again on both passes, so the second proves that the reset
    // restores it even when Profile_Count is already 0 and there is no profile to clear.
    for (int round = 0; round < 2; ++round) {
        Profile_Store& s = Store();
        // First round: three profiles loaded; second: the empty store.
        if (round == 0) {
            s.Profile_Count = 3;
            for (int i = 1; i <= 3; ++i) {
                instrument::Allocate_Pattern(s.Pattern(i), 5);
                s.Record(i).Kind = "PRF";
                s.Record(i).N_Reflections = 2;
                s.Record(i).Reflection_Code = {1, 2};
            }
            s.Selected[1] = false;
            // Index 1999 lies far beyond the three loaded profiles: the flags must be cleared over
            // the whole array, not just up to Profile_Count.
            s.Rietveld_Flag[0] = s.Rietveld_Flag[1999] = true;
            s.Prf_Profile_Index = 2;
            s.Prf_Loaded = true;
        }
        // Each value from here to Correct_Efficiency is the opposite of what is expected after the
        // reset, so no check below can pass on a value that was simply left alone.
        Calc_Marks().Background_Count = 7;
        Plot().Show_Prf_Calc = Plot().Show_Prf_Difference = Plot().Show_Prf_Reflections = false;
        Plot().TargetAtCentre = true;
        Preferences().QuickView_Show_Excluded = false;
        Correct_Efficiency() = true;
        gui::WindowOpen("Tracewell", 800, 500);
        gui::WindowStatusBarParts(5, {2000, 2000, 2000, 2000, -1});
        gui::WindowOutStatusBar(3, "2THETA");
        gui::WindowOutStatusBar(4, "Profile 1");
        // Dialog 101 is loaded first and the two that the reset unloads come after it, so the
        // reset has to leave 101 current again once they are gone.
        gui::WDialogLoad(101);
        gui::WDialogLoad(HKLGen_Dialog_Id);
        gui::WDialogLoad(Clipboard_Dialog);
        formats::Write_Info_Line("loading");
        // Without an open info window here, the later check that it is closed would prove nothing,
        // so the test stops at once.
        ASSERT_TRUE(formats::Windowed_Messages().Info_Window_Open);

        Reset_Profiles();
        EXPECT_EQ(s.Profile_Count, 0);
        EXPECT_EQ(s.Prf_Profile_Index, 0);
        EXPECT_FALSE(s.Prf_Loaded);
        EXPECT_TRUE(std::all_of(s.Selected.begin(), s.Selected.end(), [](bool b) { return b; }));
        EXPECT_TRUE(
            std::none_of(s.Rietveld_Flag.begin(), s.Rietveld_Flag.end(), [](bool b) { return b; }));
        if (round == 0)
            for (int i = 1; i <= 3; ++i) {
                EXPECT_EQ(s.Pattern(i).npts, 0) << i;
                EXPECT_TRUE(s.Pattern(i).x.empty()) << i;
                // Kind comes back as a truly empty string, unlike the blank-padded texts of a
                // cleared pattern.
                EXPECT_EQ(s.Record(i).Kind, "") << i;
                EXPECT_TRUE(s.Record(i).Reflection_Code.empty()) << i;
            }
        EXPECT_EQ(Calc_Marks().Background_Count, 0);
        EXPECT_TRUE(Plot().Show_Prf_Calc && Plot().Show_Prf_Difference &&
                    Plot().Show_Prf_Reflections);
        EXPECT_FALSE(Plot().TargetAtCentre);
        EXPECT_TRUE(Preferences().QuickView_Show_Excluded);
        EXPECT_FALSE(Correct_Efficiency());
        EXPECT_TRUE(
            recorded("{\"call\":\"WMenuSetState\",\"item\":40111,\"kind\":\"checked\",\"value\":"
                     "\"unchecked\"}"));
        EXPECT_EQ(gui::Status_Bar_Text(3), " ");
        EXPECT_EQ(gui::Status_Bar_Text(4), " ");
        EXPECT_TRUE(recorded("{\"call\":\"WDialogUnload\",\"dialog\":156}"));
        EXPECT_TRUE(recorded("{\"call\":\"WDialogUnload\",\"dialog\":128}"));
        // An exact match that must fail is only meaningful if the spelling is right; the two
        // checks above, which differ only in the number, confirm it.
        EXPECT_FALSE(recorded("{\"call\":\"WDialogUnload\",\"dialog\":101}"));
        // The other dialog stays loaded and current.
        EXPECT_EQ(gui::Current_Dialog(), 101);
        EXPECT_FALSE(formats::Windowed_Messages().Info_Window_Open);
        // Unloads 101, which the reset left loaded. The restart that follows begins a new record,
        // so this call is not seen by the search for WDialogUnload after the loop.
        gui::WDialogUnload();
        gui::Gui_End();
        gui::Gui_Start_Headless("", "", true);
    }
    // With neither dialog loaded nothing is unloaded.
    Reset_Profiles();
    for (const std::string& l : gui::Headless_Record())
        EXPECT_EQ(l.find("WDialogUnload"), std::string::npos) << l;
    gui::Gui_End();
}

TEST(ProfileStore, ClearFitPeaks) {
    Profile_Store& s = Store();
    s.Fit_Peak_Count = 4;
    // Only the fourth entry is filled, matching a count of 4. Its codes 0 0 0 1 1 1 are the exact
    // reverse of the cleared 1 1 1 0 0 0, so all six have to change, as does Use, from 0 to 1.
    s.Fit_Peaks[3] = Fit_Peak{"p4", 1, 2, true, 3, 4, 5, 6, true, 0, {0, 0, 0, 1, 1, 1}};
    s.Fit.Cycles = 5;
    s.Fit.Line_X1 = 2;
    s.Fit.Line_1_Set = s.Fit.Line_2_Set = true;
    s.Fit.Global[2] = 0.5f;
    s.Fit.Global_Codes[2] = 1;
    s.Fit.Asymmetry[1] = 0.1f;
    s.Fit.Dtt = 1000;
    Calc_Marks().Background_Count = 3;
    s.Fit.Fit_Done = true;
    Clear_Fit_Peaks();
    EXPECT_EQ(s.Fit_Peak_Count, 0);
    // Cycles returns to its starting value of 30, not to zero like the other numbers of the fit.
    EXPECT_EQ(s.Fit.Cycles, 30);
    EXPECT_EQ(s.Fit.Line_X1, 0.0f);
    EXPECT_FALSE(s.Fit.Line_1_Set || s.Fit.Line_2_Set || s.Fit.Fit_Done);
    EXPECT_EQ(s.Fit.Global[2], 0.0f);
    EXPECT_EQ(s.Fit.Global_Codes[2], 0);
    EXPECT_EQ(s.Fit.Asymmetry[1], 0.0f);
    EXPECT_EQ(s.Fit.Dtt, 0.0f);
    // The background count lives in the calculation marks, outside the store, yet clearing the fit
    // peaks must reset it too.
    EXPECT_EQ(Calc_Marks().Background_Count, 0);
    // Walks the whole table, since Fit_Peak_Count is now 0 and would select no entry. A cleared
    // entry is not all zeros: it is in use and has its first three codes set.
    for (const Fit_Peak& f : s.Fit_Peaks) {
        EXPECT_EQ(f.Label, "");
        EXPECT_EQ(f.Position, 0.0f);
        EXPECT_EQ(f.Shift_Eta, 0.0f);
        EXPECT_FALSE(f.Position_Set || f.Width_Set);
        EXPECT_EQ(f.Use, 1);
        EXPECT_EQ(f.Codes, (std::array<int, 6>{1, 1, 1, 0, 0, 0}));
    }
}

}  // namespace
}  // namespace kestrel::tracewell
