// SPDX-License-Identifier: GPL-3.0-or-later
// The detector-frame viewer's driver: its window (side dialog 165 beside the
// frame pane, a four-part status bar), the title screen, the message loop
// that routes every message of the program while the viewer runs, and the
// way back to the main window as it was.
#include <chrono>
#include <cstdio>
#include <ctime>

#include "frames/frame_axes.hpp"
#include "frames/frame_cuts.hpp"
#include "frames/cut_plots.hpp"
#include "frames/frame_mode.hpp"
#include "files/recent.hpp"
#include "kestrel/core/fixed_text.hpp"
#include "kestrel/formats/messages.hpp"
#include "kestrel/gui/core.hpp"
#include "kestrel/gui/dlg.hpp"
#include "kestrel/gui/gr.hpp"
#include "kestrel/gui/win.hpp"
#include "plot/overlays.hpp"
#include "plot/plot_modes.hpp"
#include "plot/plot_state.hpp"

namespace kestrel::tracewell {

namespace {

// Runs the detector-frame viewer as a nested message loop: control enters Graphics_2D_Mode and
// comes back only when the user closes the viewer. The loop hands button, field, menu and pointer
// messages to their handlers, and answers expose, resize and close requests itself. What a redraw
// shows depends on the shared Detector_Mode state, above all plot_drawn and display_kind, which
// handlers change between messages. The main window's page layout and mouse message settings are
// saved on entry and put back on leaving, so entry and exit steps must be changed in pairs.
constexpr int Mode_Width = 1000, Mode_Height = 650;
// Counts the "----" entry too, so the list holds at most 99 years, 1973 to 2071.
constexpr int Year_List_Capacity = 100;
constexpr int First_Year = 1973;

std::string trimmed(const std::string& s) { return std::string(core::trim_right(s)); }

int current_year() {
    const std::time_t t = std::time(nullptr);
    std::tm local{};
    localtime_r(&t, &local);
    // tm_year counts from 1900: 124 gives 2024.
    return local.tm_year + 1900;
}

// The fields disabled on entry: the search and directory fields, the
// range, the view fields and the fields of a numor shown.
constexpr int Entry_Disabled[] = {f165::Search_Numor, f165::Year,  f165::Cycle,     f165::Search,
                                  f165::Data_Dir,     f165::Data_Dir_Button,        f165::Read_From,
                                  f165::Read_To,      f165::Read,  f165::Space,     f165::H_View,
                                  f165::K_View,       f165::L_View, f165::Accept_View, f165::Projection,
                                  f165::Read_UB};

void set_field(int id, bool on) {
    gui::WDialogFieldState(id, on ? gui::Field_State::Enabled : gui::Field_State::Disabled);
}

// Draws the cross section in its window and then the map on the frame pane,
// which stays the drawing target.
void refresh_cross_section_window() {
    auto& st = Detector_Mode();
    // Without a cross-section pane the cut is skipped, but the map is still redrawn.
    if (const int pane = Frame_Cross_Section_Pane(); pane > 0) {
        gui::IGrSelect(gui::Gr_Select_Pane, pane);
        Compute_Frame_Cut();
        Plot_Frame_Cuts();
        st.plot_drawn = true;
    }
    Redraw_Frame_Map_From_Attributes();
}

// Serves both expose and resize. Until a first plot sets plot_drawn the title screen is shown;
// after that display_kind 0 redraws the map, and other kinds recompute the cut before plotting it.
void redraw_frame_pane(bool keep_area) {
    auto& st = Detector_Mode();
    (void)keep_area;
    Select_Frame_Pane();
    if (!st.plot_drawn) {
        Draw_Frame_Title_Screen();
    } else if (st.display_kind == 0) {
        Redraw_Frame_Map_From_Attributes();
    } else {
        Compute_Frame_Cut();
        Plot_Frame_Cuts();
        st.plot_drawn = true;
    }
}


}  // namespace

// For 1975 the result is "----", "1973", "1974", "1975"; a year before 1973 leaves just "----".
// The order and the four-digit text matter to Search_Year, which reads item 1 as no year and takes
// the third and fourth characters of the others, so "1973" becomes 73.
std::vector<std::string> Frame_Year_List(int year) {
    std::vector<std::string> list{"----"};
    for (int y = First_Year; y <= year && static_cast<int>(list.size()) < Year_List_Capacity; ++y) {
        char text[16];
        std::snprintf(text, sizeof text, "%4d", y);
        list.emplace_back(text);
    }
    return list;
}

void Select_Frame_Pane() {
    const int pane = Detector_Mode().frame_pane;
    // With no frame pane, or one of zero width, the earlier drawing target stays selected.
    if (pane > 0 && gui::Pane_Width(pane) > 0) gui::IGrSelect(gui::Gr_Select_Pane, pane);
}

// Takes the limits from attribute set 1, the one Graphics_2D_Mode resets on entry, so whatever
// stored them last decides what is redrawn.
void Redraw_Frame_Map_From_Attributes() {
    const Plot2D_Attrib& a = Plot2D_Attrib_Set(1);
    Show_Frame_Axes(a[14], a[15], a[16], a[17]);
}

void Draw_Frame_Title_Screen() {
    const auto& p = Plot();
    const auto& t = Title_Texts();
    Select_Frame_Pane();
    // The area covers the whole pane and the units are those of the page, so the text positions
    // below are fractions of the page size.
    gui::IGrArea(0, 0, 1, 1);
    gui::IGrUnits(p.PageX0, p.PageY0, p.PageWidth, p.PageHeight);
    gui::IGrAreaClear();
    gui::IGrColourN(192, 192, 192);
    gui::Gr_Fill_Style(gui::Gr_Solid);
    gui::IGrRectangle(p.PageX0, p.PageY0, p.PageWidth, p.PageHeight);
    // Back to outline after the filled background, so that later shapes are not drawn solid.
    gui::Gr_Fill_Style(gui::Gr_Outline);
    gui::IGrColour("Blue");
    constexpr int courier = 101, normal = 0, bold = 1, bold_italic = 3;
    const double w = p.PageWidth, h = p.PageHeight;
    gui::WGrTextFont(courier, bold, 0.05, 0.07);
    gui::Gr_Text(0.5 * w, 0.6 * h, trimmed(t.Program_Name), 'C');
    gui::WGrTextFont(courier, bold_italic, 0.02, 0.04);
    gui::Gr_Text(0.5 * w, 0.5 * h, "2D/3D Image Visualisation of 2D-detectors", 'C');
    gui::WGrTextFont(courier, bold, 0.015, 0.03);
    gui::Gr_Text(0.5 * w, 0.2 * h, trimmed(t.Version) + "  " + trimmed(t.Date), 'C');
    gui::WGrTextFont(courier, normal, 0.01, 0.02);
}

// Loads the panel dialog before the split, which needs it, and stores the pane ids that the
// drawing code and the loop rely on. The status bar widths multiply before dividing because the
// arithmetic is integer: 1000 * 4500 / 10000 is 450, then 250 and 150, which leaves 150 for the
// last part.
void Open_Frame_Mode_Window() {
    auto& st = Detector_Mode();
    gui::Child_Window_Options o;
    o.title = "Graphics in 2D";
    o.width = Mode_Width;
    o.height = Mode_Height;
    o.status_bar = true;
    st.mode_window = gui::WindowOpenChild(o);
    gui::WDialogLoad(Frame_Panel_Dialog);
    const gui::Pane_Pair panes = gui::Window_Split_Dialog(st.mode_window, Frame_Panel_Dialog);
    st.panel_pane = panes.upper;
    st.frame_pane = panes.lower;
    // The status bar: 4500, 2500 and 1500 ten-thousandths of the width, and
    // the rest.
    gui::Child_Status_Bar_Parts(st.mode_window,
                                {Mode_Width * 4500 / 10000, Mode_Width * 2500 / 10000, Mode_Width * 1500 / 10000, -1});
}

void Tracewell_2D_Command() {
    Graphics_2D_Mode();
    // Runs after the viewer has closed, since the call above returns only then.
    Plot().DetectorFrameMode = true;
}

void Graphics_2D_Mode() {
    Register_Frame_Mode_Resources();
    auto& st = Detector_Mode();
    auto& plot = Plot();
    const int main_pane = plot.Main_Pane;

    // 1-2. The mode window: the side dialog beside the frame pane.
    Open_Frame_Mode_Window();

    // 3. The main window's page layout, put back on leaving.
    st.saved_geometry = {plot.AreaLeft,  plot.AreaRight, plot.AreaBottom, plot.AreaTop,
                         plot.PageX0,    plot.PageWidth, plot.PageY0,     plot.PageHeight};

    // 4. The year list.
    const auto years = Frame_Year_List(current_year());
    // Slots beyond the last year are blanked, so no text of an earlier visit remains.
    for (std::size_t k = 0; k < st.year_list.size(); ++k) st.year_list[k] = k < years.size() ? years[k] : "";
    gui::WDialogSelect(Frame_Panel_Dialog);
    gui::WDialogPutMenu(f165::Year, years, 1);
    // Item 8 means no cycle to Search_Cycle, which accepts 1 to 7. It matches the "----" year:
    // search_button wants both chosen or neither.
    gui::WDialogPutOption(f165::Cycle, 8);
    gui::WDialogPutRadioButton(f165::L_View);
    // Red stands for a range not read yet; read_button turns it green after a successful read.
    gui::WDialogColour(f165::Read_Indicator, gui::Colour{255, 0, 0});

    // 5. Only the instrument list and the instrument-file fields start usable.
    set_field(f165::Instrument_File, false);
    // Ticking Load_Settings enables this pair, in Dialog2D_Field_Changed.
    set_field(f165::Instrument_File_Button, false);
    // These come back in stages: choosing a known instrument enables the search and directory
    // fields, a scan that finds a numor enables the range, and a successful read enables Space,
    // Projection and Read_UB.
    for (int id : Entry_Disabled) set_field(id, false);
    for (int id : Numor_Field_Ids) set_field(id, false);

    // 7-8. Attribute set 1 over the page; the viewer's kinds at their start.
    Reset_Plot2D_Attrib(1);
    std::array<std::optional<float>, 20> units{};
    // Slots 4 to 7 are the units in the order IGrUnits takes them: x, y, width, height. draw_views
    // passes them on that way.
    units[4] = plot.PageX0;
    units[5] = plot.PageY0;
    units[6] = plot.PageWidth;
    units[7] = plot.PageHeight;
    Set_Plot2D_Attrib(1, units);
    // Keeps the title screen on the pane through exposes and resizes until something is plotted.
    st.plot_drawn = false;
    st.display_kind = 0;
    st.extra_window_kind = 0;
    st.Intensity_Scale = 0;
    st.band_shape = 0;
    st.band_active = false;
    // -1 marks a window that is not open; the loop compares message windows with these ids.
    st.cross_section_window = -1;
    st.window_3d = -1;

    // 9-10.
    Draw_Frame_Title_Screen();
    // The main window's own pointer read-out needs the messages it had on
    // entry, so leaving puts those back rather than switching them off.
    const bool had_down = gui::Message_Enabled(gui::Message_Kind::Mouse_Down);
    const bool had_move = gui::Message_Enabled(gui::Message_Kind::Mouse_Move);
    gui::WMessageEnable(gui::Message_Kind::Mouse_Down, true);
    gui::WMessageEnable(gui::Message_Kind::Mouse_Move, true);

    // 11. The loop.
    bool leave = false;
    while (!leave) {
        const gui::Message m = gui::Get_Message();
        // A message may carry the id of the window or of its frame pane; both mean the same
        // redraw.
        const bool frame_window = m.window == st.mode_window || m.window == st.frame_pane;
        switch (m.kind) {
            case gui::Message_Kind::Menu:
                // Menu messages from other windows are dropped while the loop runs.
                if (m.window == st.mode_window) Toolbar_2D_Handler(m.value1);
                break;
            case gui::Message_Kind::Push_Button:
                if (m.window == Frame_Panel_Dialog) Dialog2D_PushButton(m.value1);
                break;
            case gui::Message_Kind::Mouse_Down:
            case gui::Message_Kind::Mouse_Up:
            case gui::Message_Kind::Mouse_Move:
                // Passed on whatever the window, with its id, so the handler has to tell the
                // windows apart.
                Pointer_2D_Handler(static_cast<int>(m.kind), m.window, m.value1, m.x, m.y);
                break;
            case gui::Message_Kind::Expose:
                if (frame_window) redraw_frame_pane(true);
                break;
            case gui::Message_Kind::Resize:
                if (frame_window) redraw_frame_pane(false);
                else if (m.window == st.cross_section_window || m.window == Frame_Cross_Section_Pane())
                    refresh_cross_section_window();
                break;
            case gui::Message_Kind::Close_Request:
                // Closing the window or its side panel ends the viewer; the extra windows close on
                // their own and the loop goes on.
                if (m.window == st.mode_window || m.window == Frame_Panel_Dialog) {
                    leave = true;
                } else if (m.window == st.cross_section_window) {
                    Close_Cross_Section_Window();
                } else if (m.window == st.window_3d) {
                    Close_Frame_3D_Window();
                }
                break;
            case gui::Message_Kind::Field_Changed:
                // value1 is the changed field and value2 the one with the focus; the handler
                // ignores a change when they differ, unless value2 is 0.
                if (m.window == Frame_Panel_Dialog) Dialog2D_Field_Changed(m.value1, m.value2);
                break;
            default: break;
        }
    }

    // Leaving.
    Close_Frame_Extra_Windows();
    formats::Info_Message(" Leaving 2D mode");
    // WDialogUnload acts on the selected dialog, so the panel is selected first.
    gui::WDialogSelect(Frame_Panel_Dialog);
    gui::WDialogUnload();
    gui::WindowCloseChild(st.mode_window);
    // With the ids at -1, a later Select_Frame_Pane does nothing instead of selecting a closed
    // pane.
    st.mode_window = st.panel_pane = st.frame_pane = -1;
    gui::WMessageEnable(gui::Message_Kind::Mouse_Down, had_down);
    gui::WMessageEnable(gui::Message_Kind::Mouse_Move, had_move);
    gui::Select_Window(gui::Root_Window);
    Update_Recent_Files();
    Enter_None_Mode();
    // Comes after Enter_None_Mode, so the saved layout has the last word. The indexes follow the
    // order in which saved_geometry was filled, where PageWidth stands before PageY0.
    plot.AreaLeft = st.saved_geometry[0];
    plot.AreaRight = st.saved_geometry[1];
    plot.AreaBottom = st.saved_geometry[2];
    plot.AreaTop = st.saved_geometry[3];
    plot.PageX0 = st.saved_geometry[4];
    plot.PageWidth = st.saved_geometry[5];
    plot.PageY0 = st.saved_geometry[6];
    plot.PageHeight = st.saved_geometry[7];
    // The pane id was read on entry; it is selected before the title screen is drawn so that the
    // drawing lands in the main window.
    if (main_pane > 0) gui::IGrSelect(gui::Gr_Select_Pane, main_pane);
    Draw_Title_Screen();
}

}  // namespace kestrel::tracewell
