// SPDX-License-Identifier: GPL-3.0-or-later
#include "shell/list_dialogs.hpp"

#include <algorithm>
#include <string>
#include <vector>

#include "files/store.hpp"
#include "kestrel/core/fixed_text.hpp"
#include "kestrel/formats/messages.hpp"
#include "kestrel/gui/core.hpp"
#include "kestrel/gui/sys.hpp"
#include "kestrel/gui/win.hpp"
#include "plot/overlays.hpp"
#include "plot/plot_fault.hpp"
#include "plot/plot_modes.hpp"
#include "plot/plot_redraw.hpp"
#include "plot/plot_state.hpp"
#include "plot/preferences.hpp"
#include "profile_ops/records.hpp"
#include "shell/adjust_dialogs.hpp"
#include "shell/dispatch.hpp"
#include "shell/region_dialogs.hpp"
#include "shell/real_fields.hpp"

namespace kestrel::tracewell {

using gui::Cell_Kind;
using gui::Field_Kind;

namespace {

std::string trimmed(const std::string& s) { return std::string(core::trim_right(s)); }

// The push button of a dialog's message (the user's close counts as 2), 0
// for any other message; an expose of the main window redraws the overlays.
int dialog_button(const gui::Message& m, int dialog) {
    if (Main_Window_Expose(m)) {
        Refresh_Plot_Overlays();
        return 0;
    }
    if (m.window != dialog) return 0;
    if (m.kind == gui::Message_Kind::Close_Request) return 2;
    return m.kind == gui::Message_Kind::Push_Button ? m.value1 : 0;
}

void show_semi_modeless() {
    gui::WDialogShow(gui::Dialog_Default_Position, gui::Dialog_Default_Position, 0, gui::Dialog_Mode::Semi_Modeless);
}

}  // namespace

gui::Dialog_Resource Delete_Profiles_Resource() {
    return {Delete_Dialog_Id,
            "Delete profiles",
            {{13800, Field_Kind::Group_Box, "Select profiles to delete"},
             {Delete_Grid, Field_Kind::Grid, "", 0, 0,
              {{"Filename", Cell_Kind::Text, 100, true},
               {"Del", Cell_Kind::Check_Box, 16, false},
               {"Type", Cell_Kind::Text, 30, true},
               {"Scat Var", Cell_Kind::Text, 40, true},
               {"Title", Cell_Kind::Text, 120, true}}},
             {1, Field_Kind::Push_Button, "OK"},
             {2, Field_Kind::Push_Button, "Cancel"},
             {Delete_Select_All, Field_Kind::Push_Button, "Select all"},
             {Delete_Deselect_All, Field_Kind::Push_Button, "Deselect all"}}};
}

gui::Dialog_Resource Sort_Profiles_Resource() {
    return {Sort_Dialog_Id,
            "Sorting profiles",
            {{Sort_Grid, Field_Kind::Grid, "", 0, 0,
              {{"Filename", Cell_Kind::Text, 100, true},
               {"Title", Cell_Kind::Text, 120, true},
               {"Temp", Cell_Kind::Real, 40, true, "(F10.2)"},
               {"Custom", Cell_Kind::Real, 40, false}}},
             {14200, Field_Kind::Group_Box, "Sorting by"},
             {Sort_By_Filename, Field_Kind::Radio_Button, "Filename", 1},
             {1021, Field_Kind::Radio_Button, "Title", 1},
             {Sort_By_Temperature, Field_Kind::Radio_Button, "Temperature", 1},
             {Sort_By_Custom, Field_Kind::Radio_Button, "Custom field", 1},
             {14201, Field_Kind::Group_Box, "Order"},
             {Sort_Ascending, Field_Kind::Radio_Button, "Ascending", 2},
             {Sort_Descending, Field_Kind::Radio_Button, "Descending", 2},
             {Sort_Apply, Field_Kind::Push_Button, "Apply"},
             {1, Field_Kind::Push_Button, "Return"}}};
}

gui::Dialog_Resource Show_Profiles_Resource() {
    return {Show_Dialog_Id,
            "GRAPH SHOW",
            {{Show_Prf_Group, Field_Kind::Group_Box, "File PRF loaded : <<< none >>> "},
             {Show_Ycalc_Box, Field_Kind::Check_Box, "Y calc."},
             {Show_Difference_Box, Field_Kind::Check_Box, "Y obs. - Y calc."},
             {Show_Reflections_Box, Field_Kind::Check_Box, "Reflexions"},
             {Show_Background_Box, Field_Kind::Check_Box, "Background"},
             {11900, Field_Kind::Group_Box, "Files Loaded"},
             {Show_Grid, Field_Kind::Grid, "", 0, 0,
              {{"Filename", Cell_Kind::Text, 100, true},
               {"Type", Cell_Kind::Text, 30, true},
               {"Show", Cell_Kind::Check_Box, 16, false},
               {"Title", Cell_Kind::Text, 120, true}}},
             {1, Field_Kind::Push_Button, "Apply"},
             {2, Field_Kind::Push_Button, "Return"},
             {Show_Select_All, Field_Kind::Push_Button, "Select all"},
             {Show_Deselect_All, Field_Kind::Push_Button, "Deselect all"}}};
}

// ---- Delete ----

void Delete_Ticked_Profiles(std::span<const int> ticked_in) {
    Profile_Store& s = Store();
    const int n = std::min(s.Profile_Count, static_cast<int>(ticked_in.size()));
    std::vector<int> ticked(ticked_in.begin(), ticked_in.begin() + n);
    const int count = static_cast<int>(std::count_if(ticked.begin(), ticked.end(), [](int t) { return t != 0; }));
    if (count == 0) return;
    if (count == s.Profile_Count) {
        Reset_Profiles();
        Enter_None_Mode();
        return;
    }
    // The ticked profiles bubble to the end, the others keep their order;
    // each exchange moves a profile whole (records and flags).
    for (int pass = 0; pass < n; ++pass)
        for (int j = 1; j < n; ++j) {
            auto& a = ticked[static_cast<std::size_t>(j - 1)];
            auto& b = ticked[static_cast<std::size_t>(j)];
            if (a != 0 && b == 0) {
                Exchange_Profiles(j, j + 1);
                std::swap(a, b);
            }
        }
    const int old_count = s.Profile_Count;
    s.Profile_Count = old_count - count;
    for (int i = s.Profile_Count + 1; i <= old_count; ++i) {
        Clear_Pattern(s.Pattern(i));
        Clear_Prf_Data(s.Record(i));
        s.Selected[static_cast<std::size_t>(i - 1)] = true;
        s.Rietveld_Flag[static_cast<std::size_t>(i - 1)] = false;
    }
    // The profile file went with its profile: deleted, nothing shows it.
    if (s.Prf_Profile_Index > s.Profile_Count) {
        s.Prf_Profile_Index = 0;
        s.Prf_Loaded = false;
    }
}

void Delete_Profiles_Dialog() {
    const int n = Store().Profile_Count;
    gui::Register_Dialog(Delete_Profiles_Resource());
    gui::WDialogLoad(Delete_Dialog_Id);
    gui::WGridRows(Delete_Grid, n);
    for (int i = 1; i <= n; ++i) {
        const Prf_Data& r = Store().Record(i);
        const auto& p = Store().Pattern(i);
        gui::WGridPutCellString(Delete_Grid, 1, i, trimmed(r.File_Name));
        gui::WGridPutCellCheckBox(Delete_Grid, 2, i, false);
        gui::WGridPutCellString(Delete_Grid, 3, i, trimmed(r.Kind));
        gui::WGridPutCellString(Delete_Grid, 4, i, trimmed(p.scat_var));
        gui::WGridPutCellString(Delete_Grid, 5, i, trimmed(p.title));
    }
    show_semi_modeless();
    for (;;) {
        const int button = dialog_button(gui::Get_Message(), Delete_Dialog_Id);
        gui::WDialogSelect(Delete_Dialog_Id);
        if (button == Delete_Select_All || button == Delete_Deselect_All) {
            for (int i = 1; i <= n; ++i) gui::WGridPutCellCheckBox(Delete_Grid, 2, i, button == Delete_Select_All);
        } else if (button == 2) {
            break;
        } else if (button == 1) {
            std::vector<int> ticked(static_cast<std::size_t>(n), 0);
            std::string list;
            for (int i = 1; i <= n; ++i)
                if (gui::WGridGetCellCheckBox(Delete_Grid, 2, i)) {
                    ticked[static_cast<std::size_t>(i - 1)] = 1;
                    list += trimmed(Store().Record(i).File_Name) + '\r';
                }
            if (list.empty()) break;
            std::string text = "The following profiles will be delete:\r\r" + list + "\rAre you sure?";
            if (text.size() > 500) text.resize(500);
            gui::WMessageBox(gui::Box_Buttons::Yes_No, gui::Box_Icon::Exclamation, 2, text, "Warning");
            if (gui::Last_Box_Button() != 1) continue;  // back to the grid, the ticks kept
            Delete_Ticked_Profiles(ticked);
            break;
        }
    }
    gui::WDialogSelect(Delete_Dialog_Id);
    gui::WDialogUnload();
}

// ---- Sorting ----

void Fill_Sort_Grid(std::span<const float> custom) {
    const int n = Store().Profile_Count;
    gui::WGridRows(Sort_Grid, n);
    for (int i = 1; i <= n; ++i) {
        const auto& p = Store().Pattern(i);
        gui::WGridPutCellString(Sort_Grid, 1, i, trimmed(Store().Record(i).File_Name));
        gui::WGridPutCellString(Sort_Grid, 2, i, trimmed(p.title));
        gui::WGridPutCellReal(Sort_Grid, 3, i, Shown_Real(p.sample_temperature));
        const float c = static_cast<std::size_t>(i - 1) < custom.size() ? custom[static_cast<std::size_t>(i - 1)] : 0.0f;
        gui::WGridPutCellReal(Sort_Grid, 4, i, Shown_Real(c));
    }
}

void Sort_Profiles_Dialog() {
    const int n = Store().Profile_Count;
    std::vector<float> keys(static_cast<std::size_t>(n)), temperature(keys.size()), custom(keys.size());
    const auto positions = [&] {
        for (int i = 0; i < n; ++i) custom[static_cast<std::size_t>(i)] = static_cast<float>(i + 1);
    };
    positions();
    gui::Register_Dialog(Sort_Profiles_Resource());
    gui::WDialogLoad(Sort_Dialog_Id);
    gui::WDialogPutRadioButton(Sort_By_Temperature);
    gui::WDialogFieldState(Sort_By_Filename, gui::Field_State::Disabled);
    gui::WDialogFieldState(1021, gui::Field_State::Disabled);
    Fill_Sort_Grid(custom);
    show_semi_modeless();
    for (;;) {
        const int button = dialog_button(gui::Get_Message(), Sort_Dialog_Id);
        gui::WDialogSelect(Sort_Dialog_Id);
        if (button == 1 || button == 2) break;
        if (button != Sort_Apply) continue;
        for (int i = 1; i <= n; ++i) {
            temperature[static_cast<std::size_t>(i - 1)] = static_cast<float>(gui::WGridGetCellReal(Sort_Grid, 3, i));
            custom[static_cast<std::size_t>(i - 1)] = static_cast<float>(gui::WGridGetCellReal(Sort_Grid, 4, i));
        }
        keys = gui::WDialogGetRadioButton(Sort_By_Filename) == 4 ? custom : temperature;
        Sort_Profiles(gui::WDialogGetRadioButton(Sort_Ascending), keys);
        positions();
        Fill_Sort_Grid(custom);
        Plot_Profiles();
        gui::WDialogSelect(Sort_Dialog_Id);
    }
    gui::WDialogSelect(Sort_Dialog_Id);
    gui::WDialogUnload();
}

// ---- Show ----

void ShowProfile_Config() {
    Profile_Store& s = Store();
    const int n = s.Profile_Count;
    // The menu offers the command only with profiles loaded.
    if (n < 1) Program_Fault("Fault /pwk_dialogs/ShowProfile_Config/017");
    gui::Register_Dialog(Show_Profiles_Resource());
    gui::WDialogLoad(Show_Dialog_Id);
    constexpr int boxes[] = {Show_Ycalc_Box, Show_Difference_Box, Show_Reflections_Box, Show_Background_Box};
    Plot_State& plot = Plot();
    bool* switches[] = {&plot.Show_Prf_Calc, &plot.Show_Prf_Difference, &plot.Show_Prf_Reflections,
                        &plot.Show_Prf_Background};
    gui::WDialogPutString(Show_Prf_Group, "File PRF loaded : <<< none >>> ");
    gui::WDialogFieldState(Show_Prf_Group, gui::Field_State::Disabled);
    for (int b : boxes) gui::WDialogFieldState(b, gui::Field_State::Disabled);
    const bool prf = s.Prf_Loaded && s.Prf_Profile_Index >= 1 && s.Prf_Profile_Index <= n;
    if (prf) {
        gui::WDialogPutString(Show_Prf_Group,
                              "File PRF loaded : " + trimmed(s.Record(s.Prf_Profile_Index).File_Name) + " ");
        gui::WDialogFieldState(Show_Prf_Group, gui::Field_State::Enabled);
        for (int k = 0; k < 4; ++k) {
            gui::WDialogFieldState(boxes[k], gui::Field_State::Enabled);
            gui::WDialogPutCheckBox(boxes[k], *switches[k]);
        }
    }
    gui::WGridRows(Show_Grid, n);
    for (int i = 1; i <= n; ++i) {
        gui::WGridPutCellString(Show_Grid, 1, i, trimmed(s.Record(i).File_Name));
        gui::WGridPutCellString(Show_Grid, 2, i, trimmed(s.Record(i).Kind));
        gui::WGridPutCellCheckBox(Show_Grid, 3, i, s.Selected[static_cast<std::size_t>(i - 1)]);
        gui::WGridPutCellString(Show_Grid, 4, i, trimmed(s.Pattern(i).title));
    }
    show_semi_modeless();
    for (;;) {
        const int button = dialog_button(gui::Get_Message(), Show_Dialog_Id);
        gui::WDialogSelect(Show_Dialog_Id);
        if (button == 2) break;
        if (button == 1) {
            if (prf)
                for (int k = 0; k < 4; ++k) *switches[k] = gui::WDialogGetCheckBox(boxes[k]);
            for (int i = 1; i <= n; ++i)
                s.Selected[static_cast<std::size_t>(i - 1)] = gui::WGridGetCellCheckBox(Show_Grid, 3, i);
            Plot_Profiles();
        } else if (button == Show_Select_All || button == Show_Deselect_All) {
            const bool on = button == Show_Select_All;
            for (int i = 1; i <= n; ++i) {
                s.Selected[static_cast<std::size_t>(i - 1)] = on;
                gui::WGridPutCellCheckBox(Show_Grid, 3, i, on);
            }
        }
    }
    gui::WDialogSelect(Show_Dialog_Id);
    gui::WDialogUnload();
}

// ---- the commands ----

namespace {

// The result convention: a message other than "Cancelled" is shown.
void report(int status, const std::string& message) {
    if (status != 0 && message != "Cancelled" && !message.empty()) formats::Error_Message(message);
}

using Selection_Dialog = void (*)(bool&, std::vector<int>&, int&, std::string&);

void selection_command(Selection_Dialog dialog, int move_mode, const char* prompt) {
    std::vector<int>& flags = Shell().Selected_Profile_Flags;
    flags.assign(static_cast<std::size_t>(Store().Profile_Count), 0);
    bool manual = false;
    int status = -1;
    std::string message;
    dialog(manual, flags, status, message);
    report(status, message);
    if (status == 0 && manual) {
        Plot().MoveMode = move_mode;
        if (prompt) gui::WindowOutStatusBar(1, prompt);
    }
    Plot_Profiles();
}

}  // namespace

void Wire_Profile_List_Commands(Command_Handlers& c) {
    c.Set(40037, [] {
        Delete_Profiles_Dialog();
        Plot_ReMake();
    });
    c.Set(40025, [] {
        Sort_Profiles_Dialog();
        Plot_Profiles();
    });
    c.Set(40023, [] {
        ShowProfile_Config();
        Plot_Profiles();
    });
    c.Set(40149, [] { selection_command(Offset_Align_Dialog, 3, nullptr); });
    c.Set(40124, [] { selection_command(Scale_X_Dialog, 5, "Select pivot reference point to scaling X"); });
    c.Set(40115, [] { selection_command(Scale_Y_Dialog, 4, "Select pivot reference point to scaling Y"); });
    const auto simple = [](void (*dialog)(int&, std::string&), bool remake) {
        return [dialog, remake] {
            int status = -1;
            std::string message;
            dialog(status, message);
            report(status, message);
            if (status != 0) return;
            if (remake) Plot_ReMake();
            else Plot_Profiles();
        };
    };
    c.Set(40141, simple(Shift_Profiles_Dialog, true));
    c.Set(40026, simple(Normalize_Monitor_Dialog, true));
    c.Set(40036, simple(Focus_Profile_Dialog, false));
    c.Set(40151, [] {
        int status = -1;
        std::string message;
        Add_Excluded_Region_Dialog(0.0f, 0.0f, status, message);
        report(status, message);
        if (status != 0) return;
        // The limits follow the regions only when those at the sides are left out of them.
        if (Preferences().Excluded_Out_Of_Limits) Plot_ReMake();
        else Plot_Profiles();
    });
    c.Set(40034, [] {
        Admin_Excluded_Regions_Dialog();
        Plot_ReMake();
    });
}

}  // namespace kestrel::tracewell
