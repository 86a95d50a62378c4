// SPDX-License-Identifier: GPL-3.0-or-later
// Field changes of the frame viewer's side dialog 165: the instrument and
// its detector, the instrument-settings switch, the numor range, the
// detector or reciprocal space; the scan of the data directory.
#include <algorithm>
#include <limits>
#include <string>

#include "frames/cut_plots.hpp"
#include "frames/frame_axes.hpp"
#include "frames/frame_cuts.hpp"
#include "frames/frame_display.hpp"
#include "frames/frame_mode.hpp"
#include "frames/recspace.hpp"
#include "kestrel/core/fixed_text.hpp"
#include "kestrel/formats/messages.hpp"
#include "kestrel/gui/dlg.hpp"
#include "kestrel/gui/gr.hpp"
#include "kestrel/gui/os.hpp"
#include "kestrel/instrument/data_dirs.hpp"
#include "kestrel/instrument/instrument_state.hpp"

namespace kestrel::tracewell {

namespace {

constexpr int Largest_Int = std::numeric_limits<int>::max();

void set_field(int id, bool on) {
    gui::WDialogFieldState(id, on ? gui::Field_State::Enabled : gui::Field_State::Disabled);
}

// The directory the viewer reads numors from: the instrument directory of
// the instrument module (blank when unknown).
std::string data_directory() { return std::string(core::trim_right(instrument::instrument_state().dirs.Instrument_Dir)); }

// Shows a message of the cut or volume computation once and forgets it.
void show_and_clear(std::string& message) {
    if (core::is_blank(message)) return;
    formats::Info_Message(message);
    message.clear();
}

// Draws the current view on the frame pane, then refreshes the extra
// window in use.
void draw_views() {
    Detector_Mode_State& m = Detector_Mode();
    Select_Frame_Pane();
    if (m.display_kind == 0) {
        Plot_Frame_Contour();
        m.plot_drawn = true;
    } else if (m.display_kind == 1) {
        Compute_Frame_Cut();
        Plot_Frame_Cuts();
        m.plot_drawn = true;
        show_and_clear(Cut_Data().message);
    }
    if (m.extra_window_kind == 1) {
        if (const int pane = Frame_Cross_Section_Pane(); pane > 0) {
            gui::IGrSelect(gui::Gr_Select_Pane, pane);
            Compute_Frame_Cut();
            Plot_Frame_Cuts();
            m.plot_drawn = true;
            show_and_clear(Cut_Data().message);
        }
        // The frame pane again, with the area and units the map was drawn
        // with, so that the pointer read-out matches it.
        Select_Frame_Pane();
        const auto a = Get_Plot2D_Attrib(1);
        gui::IGrArea(a[0], a[1], a[2], a[3]);
        gui::IGrUnits(a[4], a[5], a[6], a[7]);
    } else if (m.extra_window_kind == 2 && m.window_3d > 0) {
        Draw_Frame_Surface_3D();
    }
}

void instrument_chosen() {
    Detector_Mode_State& m = Detector_Mode();
    const int item = gui::WDialogGetOption(f165::Instrument);
    // No item chosen reads as the first ("*** Select Instrument ***").
    const Frame_Instrument& i =
        Frame_Instruments[static_cast<std::size_t>(item >= 1 && item <= static_cast<int>(Frame_Instruments.size()) ? item - 1 : 0)];
    m.instrument_name = core::fixed(i.name, 12);
    m.horizontal_pixels = i.horizontal_pixels;
    m.vertical_pixels = i.vertical_pixels;
    m.instrument_known = i.known;
    Setup_Detector_Grid();
    if (!m.instrument_known) return;
    for (int id : {f165::Search_Numor, f165::Year, f165::Cycle, f165::Search, f165::Data_Dir, f165::Data_Dir_Button})
        set_field(id, true);
    // The instrument's default directory lies under the data root, which
    // is taken from the environment when no one has set it yet.
    if (!instrument::instrument_state().dirs.Data_Dir_Exists) instrument::Set_Default_Data_Dir();
    instrument::Set_Instrument_Dir(std::nullopt, std::string(core::trim_right(m.instrument_name)));
    if (instrument::Numor_Error()) {
        formats::Error_Message(std::string(core::trim_right(instrument::Numor_Error_Message())) +
                               " An instrument file should be given!");
        instrument::Clear_Numor_Error();
    }
    gui::WDialogPutString(f165::Data_Dir, data_directory());
    Scan_Numor_Directory(false);
}

void range_changed() {
    gui::WDialogColour(f165::Read_Indicator, gui::Colour{255, 0, 0});
    set_field(f165::Read, true);
    Scan_Numor_Directory(true);
    for (int id : Numor_Field_Ids) set_field(id, false);
}

void space_chosen() {
    Detector_Mode_State& m = Detector_Mode();
    const int item = gui::WDialogGetOption(f165::Space);
    if (item == 1) {
        m.pixels_per_frame = m.horizontal_pixels * m.vertical_pixels;
        m.plot_limits = {1.0f, static_cast<float>(m.horizontal_pixels), 1.0f, static_cast<float>(m.vertical_pixels)};
        m.reciprocal_space = false;
        m.projection = false;
        Setup_Detector_Grid();
        for (int id : {f165::First_Numor, f165::Previous_Numor, f165::Next_Numor, f165::Last_Numor,
                       f165::Maximum_Frame, f165::First_Frame, f165::Next_Frame, f165::Last_Frame})
            set_field(id, true);
        for (int id : {f165::H_View, f165::K_View, f165::L_View, f165::Accept_View}) set_field(id, false);
        set_field(f165::Projection, true);
        draw_views();
    } else if (item == 2) {
        m.reciprocal_space = true;
        m.projection = false;
        if (m.numors_read) {
            Build_RecSpace_Volume();
            show_and_clear(RecSpace().message);
            m.current_frame = 1;
            m.frames_count = RecSpace_Divisions(RecSpace(), m.view_axis);
            gui::WDialogPutInteger(f165::Frames_Count, m.frames_count);
        } else {
            // No numor read: no volume may stand from an earlier one, so the
            // map drawn is empty.
            RecSpace() = RecSpace_Volume{};
        }
        for (int id : {f165::H_View, f165::K_View, f165::L_View, f165::Accept_View, f165::Projection})
            set_field(id, true);
        for (int id : {f165::First_Numor, f165::Previous_Numor, f165::Next_Numor, f165::Last_Numor})
            set_field(id, false);
        set_field(f165::Data_Dir, true);
        set_field(f165::Data_Dir_Button, true);
        gui::WDialogPutInteger(f165::Display_Frame, m.current_frame);
        draw_views();
    } else {
        m.reciprocal_space = false;
    }
}

}  // namespace

int Numor_Name_Number(std::string_view name) {
    const std::string_view t = core::trim(name);
    std::size_t at = 0;
    if (!t.empty() && (t[0] == '+' || t[0] == '-')) at = 1;
    if (at >= t.size()) return -1;
    for (std::size_t k = at; k < t.size(); ++k)
        if (!core::is_digit(t[k])) return -1;
    long long v = 0;
    for (std::size_t k = at; k < t.size(); ++k) {
        v = v * 10 + (t[k] - '0');
        if (v > Largest_Int) return -1;
    }
    return static_cast<int>(t[0] == '-' ? -v : v);
}

Numor_Dir_Listing Make_Dir_Listing(const std::vector<std::string>& names) {
    Numor_Dir_Listing l;
    l.names = names;
    l.numbers.reserve(names.size());
    for (const auto& n : names) l.numbers.push_back(Numor_Name_Number(n));
    return l;
}

Numor_Listing_Range Listing_Range(const Numor_Dir_Listing& listing) {
    Numor_Listing_Range r;
    r.lowest = Largest_Int;
    r.highest = -1;
    const auto& v = listing.numbers;
    if (v.empty()) {
        r.lowest = 0;
        return r;
    }
    r.highest = v.front();
    for (int n : v) {
        if (n > 0) {
            r.any_numor = true;
            r.lowest = std::min(r.lowest, n);
        }
        r.highest = std::max(r.highest, n);
    }
    const std::size_t half = v.size() / 2;
    r.suggested_last = v[half == 0 ? 0 : half - 1];
    return r;
}

void Dialog2D_Field_Changed(int changed_field, int focus_field) {
    // The change counts only for the field that has the focus; 0 names no
    // focus (a message that does not tell it).
    if (focus_field != 0 && focus_field != changed_field) return;
    gui::WDialogSelect(Frame_Panel_Dialog);
    Detector_Mode_State& m = Detector_Mode();
    switch (changed_field) {
        case f165::Load_Settings: {
            m.load_settings = gui::WDialogGetCheckBox(f165::Load_Settings);
            set_field(f165::Instrument_File, m.load_settings);
            set_field(f165::Instrument_File_Button, m.load_settings);
            break;
        }
        case f165::Instrument: instrument_chosen(); break;
        case f165::Read_From:
        case f165::Read_To: range_changed(); break;
        case f165::Space: space_chosen(); break;
        default: break;
    }
}

void Scan_Numor_Directory(bool keep_range) {
    const std::string dir = data_directory();
    // No data directory (a missing one was blanked): the fields stay, but a
    // listing of the directory before must not be read against it.
    if (dir.empty()) {
        Dir_Listing() = Numor_Dir_Listing{};
        return;
    }
    gui::WDialogSelect(Frame_Panel_Dialog);
    gui::IOsDirChange(dir);
    // The regular files of the directory in the kit's order (byte order of
    // the names), so that the listing does not depend on the file system.
    const std::vector<std::string> names = gui::IOsDirEntries(dir, "*");
    if (names.empty()) {
        Dir_Listing() = Numor_Dir_Listing{};
        gui::WDialogPutInteger(f165::Numor_Initial, 0);
        gui::WDialogPutInteger(f165::Numor_Final, 0);
        return;
    }
    Dir_Listing() = Make_Dir_Listing(names);
    const Numor_Listing_Range r = Listing_Range(Dir_Listing());
    gui::WDialogPutInteger(f165::Numor_Initial, r.lowest);
    gui::WDialogPutInteger(f165::Numor_Final, r.highest);
    if (r.any_numor) {
        for (int id : {f165::Read_From, f165::Read_To, f165::Read}) set_field(id, true);
        gui::WDialogRangeInteger(f165::Read_From, r.lowest, r.highest);
        gui::WDialogRangeInteger(f165::Read_To, r.lowest, r.highest);
    }
    if (!keep_range) {
        gui::WDialogPutInteger(f165::Read_From, r.lowest);
        gui::WDialogPutInteger(f165::Read_To, r.suggested_last);
    }
}

void Setup_Detector_Grid() {
    Detector_Mode_State& m = Detector_Mode();
    if (m.load_settings) {
        const instrument::Diffractometer& d = instrument::Current_Instrm();
        m.horizontal_pixels = d.Horiz_Pixels;
        m.vertical_pixels = d.Vert_Pixels;
        m.instrument_name = core::fixed(d.Name, 12);
        m.instrument_known = true;
    }
    // A negative count, or a product beyond int (a damaged instrument
    // file), counts as no detector rather than wrapping.
    const long long n = static_cast<long long>(m.horizontal_pixels) * m.vertical_pixels;
    const bool sized = m.horizontal_pixels > 0 && m.vertical_pixels > 0 && n <= Largest_Int;
    m.pixels_per_frame = sized ? static_cast<int>(n) : 0;
    m.plot_limits = {1.0f, static_cast<float>(m.horizontal_pixels), 1.0f, static_cast<float>(m.vertical_pixels)};
    if (!sized) return;
    Plot2D_Map& map = Frame_Map();
    map.columns = m.horizontal_pixels;
    map.rows = m.vertical_pixels;
    map.n_cells = m.pixels_per_frame;
    map.cells.assign(static_cast<std::size_t>(map.n_cells), 0.0f);
    map.x_axis.resize(static_cast<std::size_t>(map.columns));
    map.y_axis.resize(static_cast<std::size_t>(map.rows));
    for (int c = 1; c <= map.columns; ++c) map.x_axis[static_cast<std::size_t>(c - 1)] = static_cast<float>(c);
    for (int r = 1; r <= map.rows; ++r) map.y_axis[static_cast<std::size_t>(r - 1)] = static_cast<float>(r);
}

}  // namespace kestrel::tracewell
