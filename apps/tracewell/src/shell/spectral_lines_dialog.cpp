// SPDX-License-Identifier: GPL-3.0-or-later
#include "shell/spectral_lines_dialog.hpp"

#include <charconv>
#include <cmath>
#include <limits>
#include <optional>

#include "files/store.hpp"
#include "kestrel/core/fixed_text.hpp"
#include "kestrel/core/format.hpp"
#include "kestrel/formats/messages.hpp"
#include "kestrel/gui/core.hpp"
#include "kestrel/gui/menu.hpp"
#include "kestrel/tables/anomalous.hpp"
#include "plot/plot_modes.hpp"
#include "plot/plot_state.hpp"
#include "pointer/cursor.hpp"
#include "shell/dispatch.hpp"

namespace kestrel::tracewell {

namespace {

// Shows and stores the three wavelengths behind the spectral-line display, and serves the menu
// items that switch that display. The menu handlers keep the plot state's line flags, the check
// marks and the enabled items in step, and enabling the display opens the dialog when a wavelength
// is below 0.1. The dialog fills its grid from the anode table or leaves it blank, then reads the
// cells back at OK and stores them only when all three pass. Storing and reading choose the same
// place by the same test: the first profile if one is loaded, otherwise a static array.
constexpr int Line_Items[4] = {40216, 40217, 40218, 40219};
// List items count from 1, so item 1 is "User define" and items 2 to 8 must follow the order of
// Xray_Anode_Table: show_item reads entry item - 2 and Spectral_Anode_Item answers i + 2.
constexpr const char* Anode_Items[8] = {"User define", "Cr", "Fe", "Cu", "Mo", "Ag", "Co", "Ni"};

// The wavelengths set while no profile was loaded.
std::array<float, 3>& kept_apart() {
    // Starts as three zeros, so enabling the lines before any wavelength is set opens the dialog.
    // Once a profile is loaded, neither reading nor storing uses this array.
    static std::array<float, 3> w{};
    return w;
}

std::string f8_5(double v) { return std::string(core::trim(core::fmt_fixed(v, 8, 5))); }

// Row 4 is the fixed tungsten line. The OK handling reads rows 1 to 3 only, so this value is shown
// but not stored with the others.
void fill_fourth_row() {
    gui::WGridPutCellString(Spectral_Grid, Spectral_Value_Column, 4, f8_5(Tungsten_L_Alpha1));
    gui::WGridStateCell(Spectral_Grid, Spectral_Value_Column, 4, gui::Cell_State::Read_Only);
}

// Overwrites rows 1 to 3, including anything typed there. Item 4, for example, takes table entry
// 2, listed as "Fe"; item 1 leaves the text empty and so blanks the three cells.
void show_item(int item) {
    for (int r = 1; r <= 3; ++r) {
        std::string text;
        if (item >= 2 && item <= 8) {
            const tables::Xray_Anode_Entry& e = tables::Xray_Anode_Table[item - 2];
            text = f8_5(r == 1 ? e.Kalpha1 : r == 2 ? e.Kalpha2 : e.Kbeta);
        }
        gui::WGridPutCellString(Spectral_Grid, Spectral_Value_Column, r, text);
    }
    fill_fourth_row();
}

// A cell's number: nullopt for an empty cell, NaN for one that is no number.
std::optional<float> cell_value(int row) {
    const std::string text(core::trim(gui::WGridGetCellString(Spectral_Grid, Spectral_Value_Column, row)));
    if (text.empty()) return std::nullopt;
    float v = 0.0f;
    const char* end = text.data() + text.size();
    const auto [p, ec] = std::from_chars(text.data(), end, v);
    // The whole text must be one finite number. "1.54x" stops at the x, so p is not end and the
    // result is NaN; from_chars also accepts "inf" and "nan", which isfinite turns away.
    if (ec != std::errc() || p != end || !std::isfinite(v)) return std::numeric_limits<float>::quiet_NaN();
    return v;
}

void store_wavelengths(const std::array<float, 3>& w) {
    Profile_Store& s = Store();
    if (s.Profile_Count >= 1) {
        auto& p = s.Pattern(1).wavelengths;
        p[0] = w[0];
        p[1] = w[1];
        // The third value goes to index 3 and index 2 is left alone. Spectral_Line_Wavelengths
        // reads the same three indices, so the two must change together.
        p[3] = w[2];
    } else {
        kept_apart() = w;
    }
}

void enable_lines() {
    Plot().SpectralLinesOn = true;
    Set_Command_Enabled(40220, false);
    Set_Command_Enabled(40221, true);
    for (int id : Line_Items) Set_Command_Enabled(id, true);
    const auto w = Spectral_Line_Wavelengths();
    // The display is already enabled at this point, so cancelling the dialog does not switch it
    // off again.
    if (w[0] < 0.1f || w[1] < 0.1f || w[2] < 0.1f) Spectral_Lines_Dialog();
}

void disable_lines() {
    Plot_State& p = Plot();
    p.SpectralLinesOn = false;
    Set_Command_Enabled(40220, true);
    Set_Command_Enabled(40221, false);
    for (int id : Line_Items) {
        gui::WMenuSetState(id, gui::Menu_State_Kind::Item_Checked, gui::Item_State::Unchecked);
        Set_Command_Enabled(id, false);
    }
    // Flags and check marks are cleared together because toggle_line works out the next state from
    // the check mark; a mark left behind would make the next click switch the line off.
    p.LineKa1On = p.LineKa2On = p.LineKbOn = p.LineLa1WOn = 0;
}

void toggle_line(int index) {
    const int id = Line_Items[index];
    const bool now = !gui::Menu_Item_Checked(id);
    gui::WMenuSetState(id, gui::Menu_State_Kind::Item_Checked,
                       now ? gui::Item_State::Checked : gui::Item_State::Unchecked);
    Plot_State& p = Plot();
    // The order must match Line_Items: index 2 is both item 40218 and LineKbOn.
    int* flags[4] = {&p.LineKa1On, &p.LineKa2On, &p.LineKbOn, &p.LineLa1WOn};
    *flags[index] = now ? 1 : 0;
}

}  // namespace

gui::Dialog_Resource Spectral_Lines_Resource() {
    using gui::Field_Kind;
    gui::Dialog_Resource d;
    d.id = Spectral_Lines_Dialog_Id;
    d.caption = "Wavelengths for Spectral Lines";
    gui::Dialog_Field list{Spectral_Anode_List, Field_Kind::Drop_List, "Wavelength:"};
    list.items.assign(std::begin(Anode_Items), std::end(Anode_Items));
    gui::Dialog_Field grid{Spectral_Grid, Field_Kind::Grid, ""};
    grid.columns = {{"", gui::Cell_Kind::Text, 0, true}, {"", gui::Cell_Kind::Text, 0, false}};
    // Button ids 1 and 2 are the values that the loop in Spectral_Lines_Dialog compares with
    // m.value1.
    d.fields = {{1008, Field_Kind::Label, "Wavelength:"}, list, grid,
                {1, Field_Kind::Push_Button, "OK"}, {2, Field_Kind::Push_Button, "Cancel"}};
    return d;
}

std::array<float, 3> Spectral_Line_Wavelengths() {
    Profile_Store& s = Store();
    if (s.Profile_Count < 1) return kept_apart();
    const auto& w = s.Pattern(1).wavelengths;
    return {w[0], w[1], w[3]};
}

int Spectral_Anode_Item(float w) {
    // Written as a negated comparison so that NaN, like zero and negative values, gives "User
    // define".
    if (!(w > 0.05f)) return 1;
    for (int i = 0; i < tables::Xray_Anode_Table_Size; ++i)
        if (std::abs(tables::Xray_Anode_Table[i].Kalpha1 - w) <= 0.01f) return i + 2;
    return 1;
}

void Spectral_Lines_Dialog() {
    gui::Register_Dialog(Spectral_Lines_Resource());
    gui::WDialogLoad(Spectral_Lines_Dialog_Id);
    gui::WGridRows(Spectral_Grid, 4);
    const char* names[4] = {"K-alpha1", "K-alpha2", "K-beta", "L-alpha1 (W)"};
    for (int r = 1; r <= 4; ++r) gui::WGridPutCellString(Spectral_Grid, 1, r, names[r - 1]);
    // Only K-alpha1 decides the match, within 0.01, and the first entry that fits wins. show_item
    // then fills all three rows from that entry, not from the wavelengths held.
    const int item = Spectral_Anode_Item(Spectral_Line_Wavelengths()[0]);
    gui::WDialogPutOption(Spectral_Anode_List, item);
    show_item(item);
    gui::WDialogShow(gui::Dialog_Default_Position, gui::Dialog_Default_Position, 0,
                     gui::Dialog_Mode::Semi_Modeless);
    for (;;) {
        const gui::Message m = gui::Get_Message();
        if (m.window != Spectral_Lines_Dialog_Id) continue;
        if (m.kind == gui::Message_Kind::Close_Request) break;
        if (m.kind == gui::Message_Kind::Push_Button && m.value1 == 2) break;
        gui::WDialogSelect(Spectral_Lines_Dialog_Id);
        if (m.kind == gui::Message_Kind::Field_Changed && m.value1 == Spectral_Anode_List) {
            show_item(gui::WDialogGetOption(Spectral_Anode_List));
            continue;
        }
        if (m.kind != gui::Message_Kind::Push_Button || m.value1 != 1) continue;
        // The values typed are checked before anything is stored; an empty
        // cell keeps the wavelength held now.
        std::array<float, 3> w = Spectral_Line_Wavelengths();
        bool undefined = false;
        for (int r = 1; r <= 3; ++r) {
            const std::optional<float> v = cell_value(r);
            if (!v) continue;
            if (std::isnan(*v)) undefined = true;
            else w[static_cast<std::size_t>(r - 1)] = *v;
        }
        if (undefined) {
            formats::Error_Message("Some values were undefined");
            continue;
        }
        // min() is the smallest positive normal float, so zero and negative values fail. With no
        // profile and nothing typed yet, the empty cells keep 0, 0, 0 and OK is refused with the
        // dialog left open.
        if (!(w[0] > std::numeric_limits<float>::min() && w[1] > std::numeric_limits<float>::min() &&
              w[2] > std::numeric_limits<float>::min())) {
            formats::Error_Message("One or more values were zeros!");
            continue;
        }
        store_wavelengths(w);
        break;
    }
    gui::WDialogSelect(Spectral_Lines_Dialog_Id);
    // WDialogUnload takes no id, so the test makes sure that this dialog is the current one before
    // unloading.
    if (gui::Current_Dialog() == Spectral_Lines_Dialog_Id) gui::WDialogUnload();
}

void Wire_Spectral_Lines_Commands(Command_Handlers& commands) {
    commands.Set(40220, [] { enable_lines(); });
    commands.Set(40221, [] { disable_lines(); });
    // i is captured by value because the handler runs after the loop has ended.
    for (int i = 0; i < 4; ++i) commands.Set(Line_Items[i], [i] { toggle_line(i); });
    commands.Set(40222, [] { Spectral_Lines_Dialog(); });
}

}  // namespace kestrel::tracewell
