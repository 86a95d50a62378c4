// SPDX-License-Identifier: GPL-3.0-or-later
#include "shell/quick_view.hpp"

#include <algorithm>
#include <cmath>
#include <string_view>

#include "files/prf_reader.hpp"
#include "kestrel/core/fixed_text.hpp"
#include "kestrel/core/format.hpp"
#include "kestrel/formats/messages.hpp"
#include "kestrel/gui/core.hpp"
#include "kestrel/gui/dlg.hpp"
#include "kestrel/gui/gr.hpp"
#include "kestrel/gui/menu.hpp"
#include "kestrel/gui/os.hpp"
#include "kestrel/gui/pg.hpp"
#include "kestrel/gui/sys.hpp"
#include "kestrel/gui/win.hpp"
#include "plot/plot_fault.hpp"
#include "plot/plot_redraw.hpp"
#include "plot/plot_state.hpp"
#include "plot/preferences.hpp"
#include "profile_ops/records.hpp"
#include "shell/resources.hpp"
#include "shell/xspace.hpp"

namespace kestrel::tracewell {

namespace {

constexpr std::string_view Full_Store = "The maximum number of profiles has been attained!";

// Graphics units of the whole bitmap and the plot area's fractions.
constexpr double Units_X = 1200.0, Units_Y = 800.0;
// The plot area spans the middle 70 percent of the pane on both axes. The drawing and to_data
// share these fractions, so changing them here keeps the pointer read-out in step with the
// picture.
constexpr double Area_Low = 0.15, Area_High = 0.85;

// Only trailing blanks go; leading ones, such as the padding of a formatted number, stay.
std::string trimmed(std::string_view s) { return std::string(core::trim_right(s)); }

// Red sits in the lowest byte, green in the next and blue in the third; higher bits are ignored.
// For example 33023 (0x80FF) gives red 255, green 128, blue 0.
gui::Colour colour_of(std::int32_t c) {
    return {static_cast<std::uint8_t>(c & 255), static_cast<std::uint8_t>((c >> 8) & 255),
            static_cast<std::uint8_t>((c >> 16) & 255)};
}

void use_colour(std::int32_t c) {
    const gui::Colour k = colour_of(c);
    gui::IGrColourN(k.red, k.green, k.blue);
}

// Font settings 1..4 are the families 101..104; style settings 1..9 the
// kit's style codes below.
int font_family(int setting) { return setting >= 1 && setting <= 4 ? 100 + setting : 101; }
// A setting outside 1..9 falls back to code 0; setting 6, for example, gives codes[5], which is 3.
int font_style(int setting) {
    constexpr int codes[9] = {0, 1, 2, 4, 8, 3, 7, 6, 5};
    return setting >= 1 && setting <= 9 ? codes[setting - 1] : 0;
}

void set_state(int id, bool on) {
    gui::WMenuSetState(id, gui::Menu_State_Kind::Item_Enabled, on ? gui::Item_State::Enabled : gui::Item_State::Disabled);
}

// Does nothing while the window is closed, so callers need not test for it.
void status(int part, std::string_view text) {
    const Quick_View_State& q = Quick_View();
    if (q.Window != 0) gui::Child_Out_Status_Bar(q.Window, part, text);
}

std::string path_of(const Quick_View_State& q, std::string_view name) {
    return trimmed(q.Directory) + gui::Path_Separator() + trimmed(name);
}

// A reading into scratch records, so that a refused file leaves the
// quick-view profile as it was.
struct Reading {
    instrument::Diffraction_Pattern pattern;
    Prf_Data prf;
    // Starts as true, so a record that was never filled counts as refused.
    bool error = true;
    std::string message;
};

Reading read_profile(const std::string& path) {
    Reading r;
    Read_Prf_File(path, r.pattern, r.prf, r.error, r.message);
    return r;
}

// Moves the records out of r, so r must not be used afterwards, and r.error must have been tested
// before the call because nothing is checked here.
void adopt(Quick_View_State& q, Reading& r) {
    q.Pattern = std::move(r.pattern);
    q.Prf = std::move(r.prf);
    q.Has_Profile = true;
    const float ymin = q.Pattern.ymin, ymax = q.Pattern.ymax;
    // The last entry lowers the bottom of the view to make room under the profile for the
    // difference curve and the reflection ticks. With ymin 100 and ymax 1100 it is -100, while
    // Draw_Quick_View_Plot puts the zero line of the difference at -40.
    q.Full = {q.Pattern.xmin, q.Pattern.xmax, ymin, ymax, ymin - 0.2f * (ymax - ymin)};
}

// Reorders Full into x1, x2, y1, y2: the bottom is the lowered entry 4, not the plain minimum in
// entry 2.
std::array<float, 4> full_view(const Quick_View_State& q) { return {q.Full[0], q.Full[1], q.Full[4], q.Full[3]}; }

void draw_view(const std::array<float, 4>& v) { Draw_Quick_View_Plot(v[0], v[1], v[2], v[3]); }

// Status part 1: the file shown and its temperature text.
void show_file_status(const Quick_View_State& q, int index) {
    // The index is 1-based; one outside the list gives no temperature text instead of reading past
    // the end.
    const std::string title =
        index >= 1 && index <= static_cast<int>(q.Title_List.size()) ? trimmed(q.Title_List[static_cast<std::size_t>(index - 1)]) : "";
    status(1, trimmed(q.Prf.Directory) + gui::Path_Separator() + trimmed(q.Prf.File_Name) + title);
}

// Pointer position (graphics units of the pane, 0..1) into the data units of
// the current plot.
void to_data(const Quick_View_State& q, double gx, double gy, double& x, double& y) {
    // Inverts the placing of the plot area in the pane. With x limits 10..110, gx = 0.5 gives (0.5
    // - 0.15) / 0.7 = 0.5 and so x = 60. Positions in the margin are extrapolated beyond the
    // limits, which is how pointer_moved recognises them.
    const double span = Area_High - Area_Low;
    x = q.Limits[0] + (gx - Area_Low) / span * (q.Limits[1] - q.Limits[0]);
    y = q.Limits[2] + (gy - Area_Low) / span * (q.Limits[3] - q.Limits[2]);
}

// Colour, draw mode and target are those in force, so the callers select the pane and set the mode
// first.
void band(double x1, double y1, double x2, double y2) {
    gui::IGrRectangle(x1, y1, x2, y2);
}

void select_canvas(const Quick_View_State& q) {
    gui::IGrSelect(gui::Gr_Select_Pane, q.Canvas);
}

// Repaints the pane from the last drawing without computing it again. It leaves the pane selected
// as the drawing target, not the bitmap.
void put_bitmap(const Quick_View_State& q) {
    if (q.Canvas == 0 || q.Bitmap == 0) return;
    select_canvas(q);
    gui::WBitmapPut(q.Bitmap);
}

// A fresh bitmap of the window's present size, selected for drawing.
void new_bitmap(Quick_View_State& q) {
    // Only one bitmap is held at a time. close_window leaves the handle set, so the first drawing
    // after a reopening releases the old one here.
    if (q.Bitmap != 0) gui::WBitmapDestroy(q.Bitmap);
    // At least 1 x 1, so that a pane shrunk to nothing still gets a bitmap.
    const int w = std::max(1, gui::Pane_Width(q.Canvas)), h = std::max(1, gui::Pane_Height(q.Canvas));
    q.Bitmap = gui::WBitmapCreate(w, h);
    Plot().QuickView_Bitmap = q.Bitmap;
    gui::IGrSelect(gui::Gr_Select_Bitmap, q.Bitmap);
}

// ---- A. Scan ----
void scan_directory() {
    Quick_View_State& q = Quick_View();
    const std::string chosen = gui::WSelectDir("Select Directory to Search", q.Directory);
    // A cancelled selection leaves the former directory, list and profile untouched, as do the two
    // refusals below, because the state is replaced only after them.
    if (gui::Last_Selector_Ok() == 0 || chosen.empty()) return;
    const std::vector<std::string> prf = gui::IOsDirEntries(chosen, "*.prf");
    const std::vector<std::string> kvt = gui::IOsDirEntries(chosen, "*.kvt");
    const std::size_t total = prf.size() + kvt.size();
    if (total == 0) {
        formats::Error_Message("No PRF/KVT file in the selected directory ");
        return;
    }
    if (total > static_cast<std::size_t>(Quick_View_Max_Files)) {
        formats::Error_Message("Too many PRF/KVT files in the selected directory (more than 2000)");
        return;
    }
    // Must be set before the loop, since path_of builds each file's path from it.
    q.Directory = chosen;
    q.Valid_List.clear();
    q.Title_List.clear();
    // All PRF names come before the KVT names, and Previous and Next follow this order.
    std::vector<std::string> names = prf;
    names.insert(names.end(), kvt.begin(), kvt.end());

    gui::WDialogLoad(Quick_View_Progress_Dialog);
    gui::WDialogRangeProgressBar(Quick_View_Progress_Bar, 1, static_cast<int>(total));
    gui::WDialogShow(gui::Dialog_Default_Position, gui::Dialog_Default_Position, 0, gui::Dialog_Mode::Modeless);
    q.N = 0;
    q.Unreadable_Text.clear();
    Reading first;
    for (std::size_t i = 0; i < total; ++i) {
        gui::WDialogPutProgressBar(Quick_View_Progress_Bar, static_cast<int>(i + 1));
        Reading r = read_profile(path_of(q, names[i]));
        if (!r.error) {
            // N, Valid_List and Title_List grow together, so file i of 1..N is entry i - 1 in both
            // lists.
            ++q.N;
            q.Valid_List.push_back(names[i]);
            q.Title_List.push_back(Quick_View_Temperature_Text(r.pattern.sample_temperature));
            // The move empties r, so it has to come after the temperature has been taken from it.
            if (q.N == 1) first = std::move(r);
        } else {
            q.Unreadable_Text = trimmed(q.Unreadable_Text) + "\r" + trimmed(names[i]);
            // Keeps the message box to a bounded size; with many refused files the last name may
            // be cut and later ones do not appear.
            if (q.Unreadable_Text.size() > 250) q.Unreadable_Text.resize(250);
        }
    }
    gui::WDialogUnload();
    // Puts the last drawing back on the pane once the progress dialog is gone.
    put_bitmap(q);
    if (q.N < static_cast<int>(total))
        gui::WMessageBox(gui::Box_Buttons::Ok, gui::Box_Icon::Information, 1,
                         "Unkown format files:\r" + q.Unreadable_Text, "Attention");
    q.Count_Text = Quick_View_Count_Text(q.N);
    if (q.N == 0) {
        // Nothing of the new list can be shown or sent: the profile of the
        // former list no longer belongs to it.
        set_state(Quick_View_Previous, false);
        set_state(Quick_View_Next, false);
        set_state(Quick_View_Send, false);
        q.Current = 0;
        q.Has_Profile = false;
        formats::Error_Message("No valid PRF file in the selected directory");
        return;
    }
    q.Current = 1;
    set_state(Quick_View_Previous, false);
    set_state(Quick_View_Next, q.N > 1);
    set_state(Quick_View_Send, true);
    // The first readable file as the scan read it (no second reading that
    // could meet a file changed meanwhile).
    adopt(q, first);
    show_file_status(q, 1);
    status(2, "( 1 / " + trimmed(q.Count_Text) + " )");
    q.View = full_view(q);
    draw_view(q.View);
    // Moves and presses matter now that a profile is shown. Releases stay off until band_start
    // turns them on for one drag, and band_end turns them off again.
    gui::WMessageEnable(gui::Message_Kind::Mouse_Move, true);
    gui::WMessageEnable(gui::Message_Kind::Mouse_Down, true);
    gui::WMessageEnable(gui::Message_Kind::Mouse_Up, false);
}

// ---- B. Previous and next ----
void step(int delta) {
    Quick_View_State& q = Quick_View();
    const int i = q.Current + delta;
    // Steps past either end are ignored: with N = 3 and file 3 shown, Next asks for file 4 and
    // returns here.
    if (q.N < 1 || i < 1 || i > q.N) return;
    // Each step reads the file from disk again; the lists keep just names and temperature texts.
    Reading r = read_profile(path_of(q, q.Valid_List[static_cast<std::size_t>(i - 1)]));
    if (r.error) {
        // A listed file that can no longer be read: say so and keep the
        // profile shown, its index and the buttons as they were.
        formats::Error_Message(r.message);
        return;
    }
    set_state(Quick_View_Previous, i > 1);
    set_state(Quick_View_Next, i < q.N);
    q.Current = i;
    adopt(q, r);
    q.Index_Text = Quick_View_Count_Text(i);
    show_file_status(q, i);
    status(2, "( " + trimmed(q.Index_Text) + " / " + trimmed(q.Count_Text) + " )");
    // The whole new profile on the next resize; a zoom carries over now.
    q.View = full_view(q);
    // The limits are passed on by value, so the drawing can store them into q.Limits again without
    // harm.
    draw_view(q.Limits);
}

// ---- C. Send to the main window ----
void send_to_main() {
    Quick_View_State& q = Quick_View();
    if (!q.Has_Profile) return;
    const std::string mode = trimmed(Plot().PlotMode);
    // Only these three modes of the main window accept a profile; the test comes first so that a
    // refusal changes nothing.
    if (mode != "single" && mode != "multi" && mode != "none") {
        gui::WMessageBox(gui::Box_Buttons::Ok, gui::Box_Icon::Stop, 1,
                         "Unable to add profile to main\rwindow in mode 2D contour, 3D, 3D Surf\ror fitting", "Warning");
        return;
    }
    Profile_Store& store = Store();
    // A new slot is needed unless the main window's profile file is
    // replaced: a full store refuses before anything is converted.
    if (!store.Prf_Loaded && store.Profile_Count >= Max_Profiles) {
        formats::Error_Message(Full_Store);
        return;
    }
    // The conversion runs with the main window selected. The selection goes back to the quick view
    // before any error or question is shown.
    gui::Select_Window(gui::Root_Window);
    bool err = false;
    std::string message;
    Convert_Xspace_Profiles(q.Pattern, q.Prf, err, message);
    gui::Select_Window(q.Window);
    // The store has not been written yet, so a failed conversion leaves its profiles as they were.
    if (err) {
        formats::Error_Message(trimmed(message));
        return;
    }
    if (store.Prf_Loaded) {
        const int k = store.Prf_Profile_Index;
        // Record and Pattern take 1-based numbers, so an index outside 1..Profile_Count must stop
        // here before it is used as a slot.
        if (k < 1 || k > store.Profile_Count) Program_Fault(Quick_View_Fault_20);
        const std::string text = "The main window contain a PRF profile:\r\r" + trimmed(store.Record(k).File_Name) +
                                 "\r\rDo you want overwrite this profile?";
        gui::WMessageBox(gui::Box_Buttons::Yes_No, gui::Box_Icon::Exclamation, 2, text, "Warning");
        // Any answer other than the first button leaves the stored profile alone.
        if (gui::Last_Box_Button() != 1) return;
        // Overwrites the slot in place; the profile count does not change.
        Copy_Pattern(q.Pattern, store.Pattern(k));
        Copy_Prf_Data(q.Prf, store.Record(k));
        Plot_ReMake();
        return;
    }
    // The count goes up first because slots are 1-based and the new profile takes the last one:
    // with 3 profiles stored, it goes into slot 4.
    store.Profile_Count += 1;
    store.Prf_Loaded = true;
    Copy_Pattern(q.Pattern, store.Pattern(store.Profile_Count));
    Copy_Prf_Data(q.Prf, store.Record(store.Profile_Count));
    Plot_ReMake();
}

// ---- D. Close ----
void close_window() {
    Quick_View_State& q = Quick_View();
    // The main window must be selected before its menu command, disabled at opening, is enabled
    // again.
    gui::Select_Window(gui::Root_Window);
    set_state(Quick_View_Command, true);
    if (q.Window != 0) gui::WindowCloseChild(q.Window);
    // A zero Window makes ihand_winqvprf ignore later messages, and a zero Canvas stops the
    // drawing functions. The lists and the profile are kept.
    q.Window = q.Canvas = 0;
    // A drag cut short by closing must not go on in the next window.
    q.Dragging = false;
    Shell().Quick_View_Window = 40;
    Shell().Quick_View_Canvas = -1;
    Plot().QuickView_Window = 0;
    Plot().QuickView_Open = false;
}

// ---- E. Rubber band ----
void band_start(double gx, double gy) {
    Quick_View_State& q = Quick_View();
    gui::WMessageEnable(gui::Message_Kind::Mouse_Up, true);
    q.Dragging = true;
    q.Start_X = q.End_X = gx;
    q.Start_Y = q.End_Y = gy;
    // The band goes straight onto the pane, never into the bitmap, so the stored picture stays
    // free of it.
    select_canvas(q);
    gui::IGrColour("Yellow");
    gui::Gr_Draw_Mode(gui::Gr_Mode::Xor);
    // Draws a band of no size at the press point. The first move or the release draws the same
    // rectangle again, which in Xor mode cancels it, so there must be one to cancel.
    band(q.Start_X, q.Start_Y, q.End_X, q.End_Y);
}

void band_end(double gx, double gy) {
    Quick_View_State& q = Quick_View();
    // A release without a drag under way is ignored.
    if (!q.Dragging) return;
    q.Dragging = false;
    gui::WMessageEnable(gui::Message_Kind::Mouse_Up, false);
    select_canvas(q);
    gui::IGrColour("Yellow");
    gui::Gr_Draw_Mode(gui::Gr_Mode::Xor);
    // The second Xor drawing of the last band removes it; the final one is then drawn in normal
    // mode and stays until draw_view replaces the picture.
    band(q.Start_X, q.Start_Y, q.End_X, q.End_Y);
    gui::Gr_Draw_Mode(gui::Gr_Mode::Normal);
    band(q.Start_X, q.Start_Y, gx, gy);
    q.End_X = gx;
    q.End_Y = gy;
    double xa, ya, xb, yb;
    // Both corners are converted with the limits of the plot on screen, so this has to precede
    // draw_view, which changes them.
    to_data(q, q.Start_X, q.Start_Y, xa, ya);
    to_data(q, q.End_X, q.End_Y, xb, yb);
    // A drag of 0.02 x units or less counts as a click and redraws the present range, which also
    // wipes the band. Otherwise the corners are sorted, so dragging from 30 back to 20 still gives
    // the range 20 to 30.
    if (std::fabs(xa - xb) > 0.02)
        q.View = {static_cast<float>(std::min(xa, xb)), static_cast<float>(std::max(xa, xb)),
                  static_cast<float>(std::min(ya, yb)), static_cast<float>(std::max(ya, yb))};
    else
        q.View = q.Limits;
    draw_view(q.View);
}

// ---- F. Pointer moved ----
void pointer_moved(double gx, double gy) {
    Quick_View_State& q = Quick_View();
    double x, y;
    to_data(q, gx, gy, x, y);
    const bool outside = x < q.Limits[0] || x > q.Limits[1] || y < q.Limits[2] || y > q.Limits[3];
    if (outside) {
        // A single blank clears the former read-out in the status bar.
        q.Pointer_X = q.Pointer_Y = " ";
    } else {
        q.Pointer_X = "X= " + trimmed(core::fmt_fixed(x, 12, 4));
        q.Pointer_Y = "Y= " + trimmed(core::fmt_fixed(y, 12, 1));
    }
    status(3, q.Pointer_X);
    status(4, q.Pointer_Y);
    if (q.Dragging) {
        select_canvas(q);
        gui::IGrColour("Yellow");
        gui::Gr_Draw_Mode(gui::Gr_Mode::Xor);
        // The first Xor rectangle erases the band of the last move and the second draws the new
        // one. End_X and End_Y must then hold exactly what was drawn, or the next erasure would
        // leave traces.
        band(q.Start_X, q.Start_Y, q.End_X, q.End_Y);
        band(q.Start_X, q.Start_Y, gx, gy);
        gui::Gr_Draw_Mode(gui::Gr_Mode::Normal);
        q.End_X = gx;
        q.End_Y = gy;
    }
}

}  // namespace

// Built on the first call and kept until the program ends, so references to it stay valid when the
// window closes.
Quick_View_State& Quick_View() {
    static Quick_View_State q;
    return q;
}

// At 300.0 K the second number is 300 - 273.16 = 26.84, written as 26.8. The leading blanks set
// the text off from the file name it follows in the status bar.
std::string Quick_View_Temperature_Text(float temperature) {
    const float celsius = temperature - 273.16f;
    return "   Temperature: " + core::fmt_fixed(temperature, 8, 1) + " K -- " + core::fmt_fixed(celsius, 8, 1) + " C";
}

std::string Quick_View_Count_Text(int n) { return core::fmt_int(n, 3); }

// Has to run before the first scan, which loads this dialog by its number;
// Wire_Quick_View_Commands sees to that.
void Register_Quick_View_Resources() {
    gui::Register_Dialog({Quick_View_Progress_Dialog,
                          "Analizing directory for PRF files",
                          {{Quick_View_Progress_Bar, gui::Field_Kind::Progress_Bar, ""}}});
}

void Open_Quick_View_Window() {
    Quick_View_State& q = Quick_View();
    gui::Child_Window_Options o;
    o.title = Quick_View_Title;
    o.x = 0;
    o.y = 0;
    o.width = 400;
    o.height = 300;
    o.tool_bar = Tool_Bar_Quick_View;
    o.status_bar = true;
    q.Window = gui::WindowOpenChild(o);
    // The parts hold, in order, the file with its temperature, its place in the list, and the
    // pointer's X and Y.
    gui::Child_Status_Bar_Parts(q.Window, {750, 80, 100, -1});
    q.Canvas = gui::Window_Canvas(q.Window);
    q.Dragging = false;
    Shell().Quick_View_Window = q.Window;
    Shell().Quick_View_Canvas = q.Canvas;
    // The plot state is given the drawing pane here, while the shell gets both the window and the
    // pane.
    Plot().QuickView_Window = q.Canvas;
    set_state(Quick_View_Previous, false);
    set_state(Quick_View_Next, false);
    set_state(Quick_View_Send, false);
    Draw_Quick_View_Prompt();
}

void ihand_winqvprf() {
    Quick_View_State& q = Quick_View();
    if (q.Window == 0) return;
    const gui::Message& m = Shell().Current_Message;
    switch (m.kind) {
        case gui::Message_Kind::Menu:
            switch (m.value1) {
                case Quick_View_Scan: scan_directory(); break;
                case Quick_View_Previous: step(-1); break;
                case Quick_View_Next: step(+1); break;
                case Quick_View_Send: send_to_main(); break;
                case Quick_View_Close: close_window(); break;
                default: break;
            }
            break;
        case gui::Message_Kind::Mouse_Down:
            // Without a profile there are no limits to convert a position with, so presses are
            // ignored.
            if (!q.Has_Profile) break;
            if (m.value1 == 1) band_start(m.x, m.y);
            else if (m.value1 == 3) {
                q.View = full_view(q);
                draw_view(q.View);
            }
            break;
        case gui::Message_Kind::Mouse_Up:
            if (m.value1 == 1 && q.Has_Profile) band_end(m.x, m.y);
            break;
        case gui::Message_Kind::Mouse_Move:
            if (q.Has_Profile) pointer_moved(m.x, m.y);
            break;
        case gui::Message_Kind::Expose: put_bitmap(q); break;
        // The bitmap has the size of the old pane, so a resize needs a new drawing, whereas an
        // exposure only needs the stored bitmap.
        case gui::Message_Kind::Resize:
            if (q.N == 0 || !q.Has_Profile) Draw_Quick_View_Prompt();
            else draw_view(q.View);
            break;
        case gui::Message_Kind::Close_Request:
            if (trimmed(Plot().PlotMode) == "none") {
                gui::WMessageEnable(gui::Message_Kind::Mouse_Move, false);
                gui::WMessageEnable(gui::Message_Kind::Mouse_Down, false);
                gui::WMessageEnable(gui::Message_Kind::Mouse_Up, false);
            }
            close_window();
            break;
        default: break;
    }
}

void Draw_Quick_View_Excluded_Regions(float x1, float y1, float x2, float y2) {
    const Quick_View_State& q = Quick_View();
    // Keeps the loop inside the fixed number of regions, and a negative count draws nothing.
    const int m = std::clamp(q.Prf.N_Excluded, 0, Max_Excluded_Regions);
    if (m == 0) return;
    const Plotter_Preferences& p = Preferences();
    double ax1, ay1, ax2, ay2, ux1, uy1, ux2, uy2;
    // The caller is in the middle of a plot, so its area and units are saved here and put back at
    // the end; the border, scales and legends drawn later rely on them.
    gui::Gr_Current_Area(ax1, ay1, ax2, ay2);
    gui::Gr_Current_Units(ux1, uy1, ux2, uy2);
    // This is the colour that fills the plot area, so a region blanks out the curves and ticks
    // beneath it.
    use_colour(p.QuickView_Foreground);
    gui::IGrArea(Area_Low, Area_Low, Area_High, Area_High);
    gui::IGrUnits(x1, y1, x2, y2);
    // Clipping cuts regions at the edges of a zoomed view: a region from 0 to 10 in a view of 5 to
    // 20 is painted from 5 to 10 and does not spill into the margin.
    gui::Gr_Clip(true);
    gui::Gr_Fill_Style(gui::Gr_Solid);
    for (int j = 0; j < m; ++j)
        gui::IGrRectangle(q.Prf.Excluded_Low[static_cast<std::size_t>(j)], y1,
                          q.Prf.Excluded_High[static_cast<std::size_t>(j)], y2);
    gui::Gr_Fill_Style(gui::Gr_Outline);
    gui::Gr_Clip(false);
    gui::IGrArea(ax1, ay1, ax2, ay2);
    gui::IGrUnits(ux1, uy1, ux2, uy2);
}

void Draw_Quick_View_Plot(float x1, float x2, float y1, float y2) {
    Quick_View_State& q = Quick_View();
    gui::WMessageEnable(gui::Message_Kind::Mouse_Move, true);
    // Stored before the canvas test, so the limits are taken over even when nothing can be drawn.
    // to_data depends on them matching the picture.
    q.Limits = {x1, x2, y1, y2};
    if (q.Canvas == 0) return;
    new_bitmap(q);
    const instrument::Diffraction_Pattern& pat = q.Pattern;
    const Prf_Data& prf = q.Prf;
    Plotter_Preferences& p = Preferences();
    // The level at which a difference of zero is drawn, 14 percent of the intensity range below
    // the minimum.
    const float b = pat.ymin - 0.14f * (pat.ymax - pat.ymin);

    gui::IGrArea(0, 0, 1, 1);
    gui::IGrUnits(0, 0, Units_X, Units_Y);
    use_colour(p.QuickView_Background);
    gui::Gr_Fill_Style(gui::Gr_Solid);
    gui::IGrRectangle(0, 0, Units_X, Units_Y);
    use_colour(p.QuickView_Foreground);
    gui::IGrRectangle(Area_Low * Units_X, Area_Low * Units_Y, Area_High * Units_X, Area_High * Units_Y);
    gui::Gr_Fill_Style(gui::Gr_Outline);

    gui::Pg_Frame(Area_Low, Area_Low, Area_High, Area_High);
    gui::Pg_Data_Range(x1, x2, y1, y2);

    const bool mono = trimmed(prf.Kind) == "MONO";
    // Takes the smallest of the stated count and the two array lengths, so a count larger than the
    // data cannot read past the end.
    const int n = std::min<int>(pat.npts, static_cast<int>(std::min(pat.x.size(), pat.y.size())));
    // One percent of the drawing height and at least 1: a height of 600 gives size 6.
    const int marker_size = std::max(1, static_cast<int>(std::lround(0.01 * gui::Gr_Height())));
    // A negative count is raised to 0 first; converted directly to an unsigned size it would
    // become huge.
    std::vector<double> xs(static_cast<std::size_t>(std::max(n, 0))), ys(xs.size());
    for (std::size_t i = 0; i < xs.size(); ++i) {
        xs[i] = pat.x[i];
        ys[i] = pat.y[i];
    }
    const Line_Style& row1 = p.Multi_Line_Styles[0];
    gui::Pg_Data_Set obs;
    obs.kind = gui::Pg_Marker_Plot;
    obs.colour = colour_of(row1.Marker_Colour);
    obs.marker = 221;
    obs.marker_size = marker_size;
    obs.x = xs;
    obs.y = ys;
    gui::Pg_Plot(obs);
    if (!mono) {
        obs.kind = gui::Pg_Line_Plot;
        obs.colour = colour_of(row1.Line_Colour);
        obs.line_type = gui::Gr_Solid_Line;
        gui::Pg_Plot(obs);
    }
    // The calculated and difference curves are drawn only if there is a calculated value for each
    // point, since the loop below reads n of them.
    if (static_cast<int>(pat.y_calc.size()) >= n && n > 0) {
        std::vector<double> yc(xs.size()), yd(xs.size());
        for (std::size_t i = 0; i < xs.size(); ++i) {
            yc[i] = pat.y_calc[i];
            // With b = -40, an observed 500 and a calculated 480 give -20, which is 20 above the
            // zero line.
            yd[i] = static_cast<double>(pat.y[i] + b - pat.y_calc[i]);
        }
        gui::Pg_Data_Set calc;
        calc.x = xs;
        calc.y = yc;
        calc.colour = colour_of(p.Ycalc_Colour);
        calc.marker = 221;
        calc.marker_size = marker_size;
        calc.kind = mono ? gui::Pg_Marker_Plot : gui::Pg_Line_Plot;
        calc.line_type = mono ? gui::Gr_Solid_Line : p.Ycalc_Line_Type;
        gui::Pg_Plot(calc);
        gui::Pg_Data_Set dif;
        // The last use of xs, so it can be moved; the earlier sets copied it.
        dif.x = std::move(xs);
        dif.y = std::move(yd);
        dif.kind = mono ? gui::Pg_Marker_Plot : gui::Pg_Line_Plot;
        dif.colour = mono ? colour_of(p.Ydif_Colour) : gui::Colour{0, 0, 255};
        dif.marker = 221;
        dif.marker_size = marker_size;
        gui::Pg_Plot(dif);
    }
    // Reflection ticks: phase p hangs at (0.3 + 0.1 (p - 1)) b, 0.085 b long.
    gui::IGrColourN(0, 128, 0);
    const int nref = std::min<int>(prf.N_Reflections, static_cast<int>(std::min(prf.Position.size(), prf.Phase_Index.size())));
    for (int i = 0; i < nref; ++i) {
        const float x = prf.Position[static_cast<std::size_t>(i)];
        const int phase = prf.Phase_Index[static_cast<std::size_t>(i)];
        // Each phase gets its own row: with b = -40, phase 1 runs from -12 to -15.4 and phase 2
        // from -16 to -19.4, so neighbouring rows do not touch.
        const float f = 0.3f + 0.1f * static_cast<float>(phase - 1);
        const float ya = b * f;
        float yb = b * (f + 0.085f);
        // Skips ticks outside the x range and those starting at or below the bottom. Written as a
        // negation, the test also skips a position that is not a number.
        if (!(x1 < x && x < x2 && y1 < ya)) continue;
        // A tick that starts inside the view but ends below it is cut at the lower limit.
        if (!(yb > y1)) yb = y1;
        gui::Pg_Line(x, ya, x, yb);
    }
    // Comes after the curves and ticks, which the regions have to cover, and before the border,
    // scales and legends, which stay on top. The flag is tested here because the function called
    // paints regardless of it.
    if (p.QuickView_Show_Excluded && prf.N_Excluded > 0) {
        p.QuickView_Excluded_Colour = p.QuickView_Foreground;
        Draw_Quick_View_Excluded_Regions(x1, y1, x2, y2);
    }
    gui::IGrColourN(0, 0, 0);
    gui::Pg_Border();
    use_colour(p.Title_Colour);
    gui::WGrTextFont(font_family(p.Title_Font), 0, 0.013333, 0.04);
    gui::Pg_Title(trimmed(std::string_view(pat.title).substr(0, std::min<std::size_t>(180, pat.title.size()))), 'C');
    // This colour stays in force for the scales and legends of both axes.
    use_colour(p.XLegend_Colour);
    gui::WGrTextFont(font_family(p.XScale_Font), font_style(p.XScale_Style), 0.013333, 0.04);
    gui::Pg_X_Scale("TN");
    gui::Pg_Y_Scale("TN");
    // Any other variable leaves both legends empty, and they are then not drawn.
    const std::string var = trimmed(pat.scat_var);
    std::string xl, yl;
    if (var == "2theta") {
        xl = "2Theta";
        yl = "Intensity (arb. units)";
    } else if (var == "TOF") {
        xl = "TOF (usec)";
        yl = "Intensity (arb. units)";
    } else if (var == "mono") {
        xl = "Intensity (arb. units)";
        yl = "Fcalc. - Fobs.";
    }
    if (!xl.empty()) gui::Pg_X_Legend(xl, 'R');
    if (!yl.empty()) gui::Pg_Y_Legend(yl, "C9");
    // Everything so far went into the bitmap, so the finished picture reaches the window in one
    // step.
    put_bitmap(q);
}

// Leaves View and Limits as they were and replaces only the picture.
void Draw_Quick_View_Prompt() {
    Quick_View_State& q = Quick_View();
    if (q.Canvas == 0) return;
    new_bitmap(q);
    gui::IGrArea(0, 0, 1, 1);
    gui::IGrUnits(0, 0, 1, 1);
    use_colour(Preferences().QuickView_Background);
    gui::Gr_Fill_Style(gui::Gr_Solid);
    gui::IGrRectangle(0, 0, 1, 1);
    gui::Gr_Fill_Style(gui::Gr_Outline);
    gui::IGrColourN(0, 0, 0);
    gui::WGrTextFont(0, 0, 0.02, 0.05);
    gui::Gr_Text(0.5, 0.5, "Select the directory to view", 'C');
    put_bitmap(q);
}

void Wire_Quick_View_Commands(Command_Handlers& commands) {
    Register_Quick_View_Resources();
    commands.Set(Quick_View_Command, [] {
        if (Quick_View().Window != 0) return;  // one window at a time
        // Stays disabled until close_window enables it again, which together with the test above
        // keeps a second window from opening.
        set_state(Quick_View_Command, false);
        Open_Quick_View_Window();
        Plot().QuickView_Open = true;
    });
}

}  // namespace kestrel::tracewell
