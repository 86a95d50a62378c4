// SPDX-License-Identifier: GPL-3.0-or-later
// Navigation through numors, frames and slices, the frame pane's tool bar,
// the pointer (zoom, cut line, 3-D rectangle, read-out of position,
// intensity and hkl), the common redraw and the numor information fields.
#include <algorithm>
#include <cmath>
#include <optional>

#include "frames/cut_plots.hpp"
#include "frames/frame_axes.hpp"
#include "frames/frame_cuts.hpp"
#include "frames/frame_display.hpp"
#include "frames/frame_mode.hpp"
#include "frames/recspace.hpp"
#include "kestrel/core/fixed_text.hpp"
#include "kestrel/core/format.hpp"
#include "kestrel/core/maths.hpp"
#include "kestrel/core/maths_spline.hpp"
#include "kestrel/formats/messages.hpp"
#include "kestrel/gui/core.hpp"
#include "kestrel/gui/dlg.hpp"
#include "kestrel/gui/gl.hpp"
#include "kestrel/gui/gr.hpp"
#include "kestrel/gui/menu.hpp"
#include "kestrel/gui/win.hpp"
#include "kestrel/instrument/area_detector.hpp"
#include "kestrel/instrument/instrument_file.hpp"
#include "kestrel/instrument/instrument_state.hpp"
#include "plot/plot_state.hpp"
#include "shell/preferences_dialog.hpp"
#include "shell/real_fields.hpp"

namespace kestrel::tracewell {

namespace {

// Shown both when a step finds no loaded numor within its reach and when the first or last numor
// of the range was not read.
constexpr const char* Numor_Not_Loaded =
    "Searched Numor is not loaded in the list, change the range and re-start reading!";
// Further steps the previous/next buttons take past numors that were not read.
constexpr int Numor_Skip_Steps = 10;
// A zoom drag must be wider than this in x (plot units).
constexpr double Zoom_Min_Width = 0.02;

// Cuts trailing blanks only, so status texts such as " X= " keep their leading blank.
std::string trimmed(std::string_view s) { return std::string(core::trim_right(s)); }

void set_field(int id, bool on) {
    gui::WDialogFieldState(id, on ? gui::Field_State::Enabled : gui::Field_State::Disabled);
}
void set_fields(std::initializer_list<int> ids, bool on) {
    for (int id : ids) set_field(id, on);
}

// The field calls name no dialog, so a function must select the side panel before it reads or
// writes fields. set_field and set_fields do not select it themselves; their callers have to.
void select_panel() { gui::WDialogSelect(Frame_Panel_Dialog); }

// Field 1586 (current frame) and 1596 (frames count), the range of 1586
// following the frames offered.
void put_frame_fields() {
    // frames_count may be 0, for example when a projection is switched off while no numor is
    // shown. The range of the frame field then still runs from 1 to 1, while the count field shows
    // the true 0.
    const auto& st = Detector_Mode();
    select_panel();
    gui::WDialogRangeInteger(f165::Display_Frame, 1, std::max(st.frames_count, 1));
    gui::WDialogPutInteger(f165::Display_Frame, st.current_frame);
    gui::WDialogPutInteger(f165::Frames_Count, st.frames_count);
}

void mark(int id, bool on) {
    gui::WMenuSetState(id, gui::Menu_State_Kind::Item_Checked, on ? gui::Item_State::Checked : gui::Item_State::Unchecked);
}

// The band shape and its two marks.
void set_band_shape(int shape) {
    // Shape 0 is the rectangle used for zooming and for the 3-D selection, shape 1 the line of the
    // cross section. draw_band erases by drawing again in the current shape, so the shape has to
    // stay the same while a band is on the screen.
    Detector_Mode().band_shape = shape;
    mark(t30107::Rectangle, shape == 0);
    mark(t30107::Line, shape == 1);
}

void status(int part, std::string_view text) {
    // Without an open mode window the text is dropped, so callers need not test for one.
    const int w = Detector_Mode().mode_window;
    if (w > 0) gui::Child_Out_Status_Bar(w, part, text);
}

std::string f_fixed(double v, int w, int d) { return core::fmt_fixed(v, w, d); }

// Halves round away from zero: 2.5 gives 3 and -0.5 gives -1.
int nint(double v) { return static_cast<int>(std::lround(v)); }

// Button 1 of the group is H, 2 is K, and any other answer counts as L. The panel is selected
// here, so it is still the current dialog when the caller goes on to set fields.
View_Axis radio_view_axis() {
    select_panel();
    const int k = gui::WDialogGetRadioButton(f165::H_View);
    return k == 1 ? View_Axis::H : k == 2 ? View_Axis::K : View_Axis::L;
}

// The values along the axis perpendicular to the shown plane, one for each slice; current_frame
// counts into them from 1.
const std::vector<float>& view_axis_values(const RecSpace_Volume& v, View_Axis axis) {
    return v.q[axis == View_Axis::L ? 2 : axis == View_Axis::K ? 1 : 0];
}

// The x and y axes of the reciprocal-space view (L: qH, qK; K: qH, qL; H: qK, qL).
std::pair<const std::vector<float>*, const std::vector<float>*> view_plane_axes(const RecSpace_Volume& v,
                                                                                View_Axis axis) {
    if (axis == View_Axis::L) return {&v.q[0], &v.q[1]};
    if (axis == View_Axis::K) return {&v.q[0], &v.q[2]};
    return {&v.q[1], &v.q[2]};
}

// The whole map's limits: false when the view has no axes.
bool whole_map(std::array<float, 4>& l) {
    // In reciprocal space the limits are the first and last values of the two plane axes, which
    // relies on the axes being stored in order. On the detector they are pixel numbers from 1: 640
    // x 256 pixels give {1, 640, 1, 256}.
    const auto& st = Detector_Mode();
    if (st.reciprocal_space) {
        const auto [xa, ya] = view_plane_axes(RecSpace(), st.view_axis);
        if (xa->empty() || ya->empty()) return false;
        l = {xa->front(), xa->back(), ya->front(), ya->back()};
        return true;
    }
    if (st.horizontal_pixels < 1 || st.vertical_pixels < 1) return false;
    l = {1.0f, static_cast<float>(st.horizontal_pixels), 1.0f, static_cast<float>(st.vertical_pixels)};
    return true;
}

// The rectangle of a drag from (x0, y0) to (x1, y1) within the current
// limits; a drag not wider than the zoom minimum keeps them, and so does a
// drag without height in y (a rectangle of no height cannot be drawn).
std::array<float, 4> dragged_rectangle(float x0, float y0, float x1, float y1) {
    // The corners may come in either order: a drag from (40, 90) to (10, 60) gives {10, 40, 60,
    // 90}. x is cut to the limits now shown, y to those of the whole map, or to the shown ones
    // when the map's limits are not known.
    const auto& st = Detector_Mode();
    std::array<float, 4> l = st.plot_limits;
    if (std::fabs(x1 - x0) <= Zoom_Min_Width) return l;
    std::array<float, 4> whole{};
    const bool known = whole_map(whole);
    const float ylo = known ? whole[2] : l[2], yhi = known ? whole[3] : l[3];
    std::array<float, 4> r{std::max(l[0], std::min(x0, x1)), std::min(l[1], std::max(x0, x1)),
                           std::max(ylo, std::min(y0, y1)), std::min(yhi, std::max(y0, y1))};
    // Written as a negated comparison so that a NaN also falls back to the shown y limits. The x
    // range of the drag is kept.
    if (!(r[3] > r[2])) r[2] = l[2], r[3] = l[3];
    return r;
}

// The attribute set the frame pane was drawn with: 1 for the map, 2 for
// the omega scan.
const Plot2D_Attrib& pane_attributes() { return Plot2D_Attrib_Set(Detector_Mode().display_kind == 1 ? 2 : 1); }

// The frame pane with the area and units of the plot it shows.
void select_pane_plot_units() {
    // The attribute set stores x-min, x-max, y-min, y-max in words 10-13 and the units in the same
    // order in 14-17, while the drawing calls want both minima before both maxima. That is why the
    // indices go 10, 12, 11, 13.
    Select_Frame_Pane();
    const Plot2D_Attrib& a = pane_attributes();
    gui::IGrArea(a[10], a[12], a[11], a[13]);
    gui::IGrUnits(a[14], a[16], a[15], a[17]);
}

// The band in exclusive-or: drawing it twice erases it.
void draw_band() {
    // Erasing works only if the second call uses the same end points and shape as the first, so
    // callers change band_end strictly between an erasing and a drawing call. The mode goes back
    // to normal at the end, or later plots would be combined with what is already on the pane.
    const auto& st = Detector_Mode();
    select_pane_plot_units();
    gui::Gr_Draw_Mode(gui::Gr_Mode::Xor);
    gui::IGrColour("Yellow");
    gui::Gr_Fill_Style(gui::Gr_Outline);
    const auto& a = st.band_start;
    const auto& b = st.band_end;
    if (st.band_shape == 1) gui::Gr_Line(a[0], a[1], b[0], b[1]);
    else gui::IGrRectangle(a[0], a[1], b[0], b[1]);
    gui::Gr_Draw_Mode(gui::Gr_Mode::Normal);
}

void open_cross_section_window() {
    auto& st = Detector_Mode();
    // An open window is kept, so a new cut line is drawn into the same window. Closing resets the
    // handle to -1, which lets the next line open it again.
    if (st.cross_section_window > 0) return;
    gui::Child_Window_Options o;
    o.title = "Cross Section";
    o.width = Frame_Extra_Window_Width;
    o.height = Frame_Extra_Window_Height;
    st.cross_section_window = gui::WindowOpenChild(o);
    st.cross_section_pane = gui::Window_Canvas(st.cross_section_window);
}

void open_3d_window() {
    auto& st = Detector_Mode();
    // When OpenGL is missing the handle stays unset, and Redraw_2D_Views then skips the surface.
    // The caller therefore needs no result from this function.
    if (st.window_3d > 0) return;
    // A 3-D view draws nothing without OpenGL: the window is not opened.
    if (std::string why; !gui::Gl_Context_Available(why))
        return formats::Error_Message("The 3-D plot needs OpenGL, and " + why +
                                      ". Run tracewell under xvfb-run -a to get one.");
    gui::Child_Window_Options o;
    o.title = "3D Plot";
    o.width = Frame_Extra_Window_Width;
    o.height = Frame_Extra_Window_Height;
    st.window_3d = gui::WindowOpenChild(o);
    st.gl_3d = gui::Gl_Open(st.window_3d);
}

void blank_status() {
    for (int k = 1; k <= 4; ++k) status(k, "");
}

// The map cell under (x, y), kept inside the map; false for a map without cells.
bool map_cell(const Plot2D_Map& map, float x, float y, int& c, int& r) {
    // The cell count is compared in std::size_t so that columns times rows cannot overflow int. A
    // map whose cell store is smaller than its stated size counts as having no cells.
    if (map.columns < 1 || map.rows < 1 ||
        map.cells.size() < static_cast<std::size_t>(map.columns) * static_cast<std::size_t>(map.rows))
        return false;
    if (Detector_Mode().reciprocal_space && map.x_axis.size() >= static_cast<std::size_t>(map.columns) &&
        map.y_axis.size() >= static_cast<std::size_t>(map.rows)) {
        // Reciprocal axes need not be evenly spaced, so the cell is searched for in the axis
        // values. Adding 1 turns the position into a column or row counted from 1, and the clamp
        // below catches a result beyond either end.
        c = core::Bisect_Locate_R_Full(core::VecView<const float>(map.x_axis.data(), map.columns), x) + 1;
        r = core::Bisect_Locate_R_Full(core::VecView<const float>(map.y_axis.data(), map.rows), y) + 1;
    } else {
        // Detector maps use pixel numbers as plot units, so a cell is centred on its number: x =
        // 12.4 belongs to column 12 and x = 12.6 to column 13.
        c = nint(x), r = nint(y);
    }
    c = std::clamp(c, 1, map.columns);
    r = std::clamp(r, 1, map.rows);
    return true;
}

// h, k, l under the pointer; false when there is none to show.
bool pointer_hkl(float x, float y, int c, int r, std::array<double, 3>& hkl) {
    // In reciprocal space two indices come straight from the pointer and the third from the shown
    // slice: the L view gives (x, y, s), the K view (x, s, y), the H view (s, x, y). On the
    // detector the pixel is converted with the inverse UB matrix that Show_Numor_Info has set up.
    const auto& st = Detector_Mode();
    if (st.reciprocal_space) {
        const auto& q = view_axis_values(RecSpace(), st.view_axis);
        if (q.empty()) return false;
        const double s = q[static_cast<std::size_t>(std::clamp(st.current_frame, 1, static_cast<int>(q.size())) - 1)];
        if (st.view_axis == View_Axis::L) hkl = {x, y, s};
        else if (st.view_axis == View_Axis::K) hkl = {x, s, y};
        else hkl = {s, x, y};
        return true;
    }
    // ub_usable is false after a singular matrix or when no numor is shown. The stored orientation
    // may then belong to another numor, and its indices would be wrong for this one.
    if (!st.ub_usable) return false;
    const instrument::Numor_Sxtal_Record* rec = Current_Numor_Record();
    if (!rec) return false;
    // The row is passed before the column, both counted from 0, while the map cells and the frame
    // count from 1.
    return Pixel_Hkl(Library_Pixel_Vectors(*rec), r - 1, c - 1, st.current_frame,
                     instrument::Current_Orientation().UB_Inv, hkl);
}

void pointer_read_out(float x, float y) {
    // The status parts change meaning with the display. For the omega scan they hold numor, frame
    // and intensity, x being the frame and y the intensity. For a map they hold h, k, l in part 1,
    // intensity in part 2 and the position in parts 3 and 4.
    const auto& st = Detector_Mode();
    if (st.display_kind == 1) {
        status(1, " Numor= " + core::fmt_int(Loaded_Numors().current_numor, 8));
        status(2, " Frame= " + core::fmt_int(nint(x), 4));
        status(3, " Int= " + f_fixed(y, 10, 2));
        return;
    }
    status(3, trimmed(" X= " + f_fixed(x, 10, 4)));
    status(4, trimmed(" Y= " + f_fixed(y, 10, 4)));
    const Plot2D_Map& map = Frame_Map();
    int c = 0, r = 0;
    if (!map_cell(map, x, y, c, r)) {
        status(2, "");
        if (st.instrument_known) status(1, "");
        return;
    }
    status(2, " Int= " + f_fixed(map.at(c, r), 10, 2));
    // Part 1 is written only for a known instrument, because h, k, l cannot be worked out without
    // its detector.
    if (!st.instrument_known) return;
    std::array<double, 3> hkl{};
    if (pointer_hkl(x, y, c, r, hkl))
        status(1, " Last (h,k,l)-real :" + f_fixed(hkl[0], 10, 3) + f_fixed(hkl[1], 10, 3) + f_fixed(hkl[2], 10, 3));
    else
        status(1, "");
}

// After a numor change: the maximum's frame, the information fields, the
// extra windows closed, the views redrawn.
void numor_shown() {
    // The order matters: current_frame must already be the frame of the maximum when
    // Show_Frame_Angles sets the fields and buttons from it. The extra windows close before the
    // redraw, which would otherwise draw the old selection of the previous numor into them.
    auto& st = Detector_Mode();
    auto& l = Loaded_Numors();
    select_panel();
    gui::WDialogPutInteger(f165::Display_Numor, l.current_numor);
    if (Current_Numor_Record()) {
        Find_Numor_Maximum();
        st.current_frame = l.maximum_frame;
    }
    Show_Frame_Angles();
    Show_Numor_Info();
    Close_Frame_Extra_Windows();
    Redraw_2D_Views();
}

// Makes numor current when it is loaded; false (nothing changed) otherwise.
bool go_to_numor(int numor) {
    // An index of 0 means not loaded. Number and index change together, so they keep pointing at
    // the same numor, and a failed search leaves both alone.
    int index = 0;
    Find_Loaded_Numor(numor, index);
    if (index == 0) return false;
    auto& l = Loaded_Numors();
    l.current_numor = numor;
    l.current_index = index;
    return true;
}

// Previous (step -1) or next (+1) numor within the range: numors not read
// are skipped, at most Numor_Skip_Steps further steps; beyond that the
// error and the first numor of the range (or, when that one was not read
// either, the numor shown before).
void step_numor(int step) {
    auto& l = Loaded_Numors();
    // Clamping is needed only on the side being walked towards. With 105 shown and a range up to
    // 120, Next tries 106 and then at most 107 to 116. Close to the end the clamp repeats the last
    // numor until the tries are used up, which does no harm.
    auto clamp = [&](int n) { return step < 0 ? std::max(n, l.first) : std::min(n, l.last); };
    int n = clamp(l.current_numor + step);
    bool found = go_to_numor(n);
    for (int k = 0; !found && k < Numor_Skip_Steps; ++k) {
        n = clamp(n + step);
        found = go_to_numor(n);
    }
    if (!found) {
        formats::Error_Message(Numor_Not_Loaded);
        go_to_numor(l.first);
    }
    select_panel();
    const int cur = l.current_numor;
    if (step < 0) {
        // The buttons change only on reaching an end or the numor next to the opposite end.
        // Stepping back from the last numor to last - 1, for instance, brings Next and Last back.
        // In between they keep the state of earlier steps.
        if (cur == l.first) {
            set_fields({f165::First_Numor, f165::Previous_Numor}, false);
            set_fields({f165::Next_Numor, f165::Last_Numor}, true);
        }
        if (cur == l.last - 1)
            set_fields({f165::Next_Numor, f165::Last_Numor, f165::Previous_Numor, f165::First_Numor}, true);
    } else {
        if (cur == l.last) {
            set_fields({f165::Next_Numor, f165::Last_Numor}, false);
            set_fields({f165::Previous_Numor, f165::First_Numor}, true);
        }
        if (cur == l.first + 1)
            set_fields({f165::Next_Numor, f165::Last_Numor, f165::Previous_Numor, f165::First_Numor}, true);
    }
}

// The largest cell of the volume (L outermost, H innermost, the first of
// equal values winning): its index along the view axis, 0 for an empty volume.
int recspace_maximum_slice(const RecSpace_Volume& v, View_Axis axis) {
    // The search starts from the first cell rather than from zero, so a volume of negative values
    // works too. With the maximum at h = 4, k = 7, l = 2 the L view gets slice 2, the K view 7 and
    // the H view 4. The 0 for an empty volume makes frame_button keep its slice.
    if (v.empty() || v.n[0] < 1 || v.n[1] < 1 || v.n[2] < 1) return 0;
    float best = v.at(1, 1, 1);
    std::array<int, 3> at{1, 1, 1};
    for (int l = 1; l <= v.n[2]; ++l)
        for (int k = 1; k <= v.n[1]; ++k)
            for (int h = 1; h <= v.n[0]; ++h)
                if (v.at(h, k, l) > best) best = v.at(h, k, l), at = {h, k, l};
    return axis == View_Axis::L ? at[2] : axis == View_Axis::K ? at[1] : at[0];
}

void frame_button(int button) {
    auto& st = Detector_Mode();
    // Treating a count of 0 as 1 keeps the frame at 1 or above and gives the clamp below a valid
    // range.
    const int n = std::max(st.frames_count, 1);
    switch (button) {
        case f165::First_Frame: st.current_frame = 1; break;
        case f165::Previous_Frame: st.current_frame = std::max(st.current_frame - 1, 1); break;
        case f165::Next_Frame: st.current_frame = std::min(st.current_frame + 1, n); break;
        case f165::Last_Frame: st.current_frame = n; break;
        case f165::Maximum_Frame:
            if (st.reciprocal_space) {
                if (const int s = recspace_maximum_slice(RecSpace(), st.view_axis); s > 0) st.current_frame = s;
            } else if (Current_Numor_Record()) {
                // The maximum is searched anew at this point because maximum_frame holds the
                // result of the last search, and the numor on display may have changed since.
                Find_Numor_Maximum();
                st.current_frame = Loaded_Numors().maximum_frame;
            }
            break;
        default: return;
    }
    // The maximum comes from the numor data and not from the offered count, so it is limited
    // again: frame 40 with 31 frames offered becomes 31.
    st.current_frame = std::clamp(st.current_frame, 1, n);
    Show_Frame_Angles();
    Close_Frame_Extra_Windows();
    Redraw_2D_Views();
}

void numor_button(int button) {
    auto& l = Loaded_Numors();
    select_panel();
    if (button == f165::First_Numor || button == f165::Last_Numor) {
        const bool first = button == f165::First_Numor;
        // A first or last numor that was not read leaves the numor shown.
        if (!go_to_numor(first ? l.first : l.last)) {
            formats::Error_Message(Numor_Not_Loaded);
            return;
        }
        select_panel();
        set_fields({f165::First_Numor, f165::Previous_Numor}, !first);
        set_fields({f165::Next_Numor, f165::Last_Numor}, first);
    } else {
        step_numor(button == f165::Previous_Numor ? -1 : 1);
    }
    numor_shown();
}

void view_button(int button) {
    auto& st = Detector_Mode();
    using namespace f165;
    // Accept takes over the chosen axis and offers one frame per division of the volume along it.
    // The other button toggles the projection, which is a single picture and so offers one frame.
    // Both start again at frame 1, because an old frame number has no meaning along a new axis.
    if (button == Accept_View) {
        st.view_axis = radio_view_axis();
        st.frames_count = RecSpace_Divisions(RecSpace(), st.view_axis);
        st.current_frame = 1;
        put_frame_fields();
        if (st.projection) {
            set_fields({First_Frame, Previous_Frame, Next_Frame, Last_Frame, Maximum_Frame}, false);
        } else {
            set_fields({First_Frame, Next_Frame, Last_Frame, Maximum_Frame}, true);
            // Slice 1 has none before it, so Previous stays off until the user moves on.
            set_field(Previous_Frame, false);
        }
    } else {
        st.projection = !st.projection;
        if (st.reciprocal_space) st.view_axis = radio_view_axis();
        st.current_frame = 1;
        if (st.projection) {
            st.frames_count = 1;
            put_frame_fields();
            set_fields({First_Frame, Previous_Frame, Next_Frame, Last_Frame}, false);
        } else {
            const instrument::Numor_Sxtal_Record* r = Current_Numor_Record();
            // On the detector the count comes from the numor's own record; with no numor shown it
            // is 0, which put_frame_fields can handle.
            st.frames_count = st.reciprocal_space ? RecSpace_Divisions(RecSpace(), st.view_axis) : r ? r->N_Frames : 0;
            put_frame_fields();
            set_fields({First_Frame, Next_Frame, Last_Frame, Maximum_Frame}, true);
            set_field(Previous_Frame, false);
        }
    }
    Redraw_2D_Views();
}

}  // namespace

Frame_Detector_Setting Frame_Detector_For(std::string_view instrument_name, int horizontal_pixels,
                                          int vertical_pixels) {
    const std::string name = trimmed(instrument_name);
    const Frame_Detector_Setting s5new{488.0f, 1.0f, 1.0f, 128, 128, 2};
    if (name == "s5new" || name == "S5NEW" || name == "S5new") return s5new;
    if (name == "s8n" || name == "S8N") return {760.0f, 2.5f, 1.56f, 640, 256, 3};
    // The list item "S5new" names the instrument "S5" with its 128 x 128
    // detector: that detector's geometry, not the old 32 x 32 one's.
    if ((name == "S5" || name == "s5") && horizontal_pixels == 128 && vertical_pixels == 128) return s5new;
    // Every other name gets this 32 x 32 geometry, including S5 with its small detector. ("S5",
    // 32, 32) ends here with pixels of 2.0, whereas ("S5", 128, 128) was answered above with
    // pixels of 1.0.
    return {488.0f, 2.0f, 2.0f, 32, 32, 2};
}

void Frame_Pointer_To_Plot(const std::array<float, 20>& a, double gx, double gy, double& x, double& y) {
    // Linear interpolation from the drawn area to the units: with an area from 0.2 to 0.8 and
    // units from 1 to 101, gx = 0.5 gives x = 51. Points beyond the area are extrapolated, so the
    // caller must test them against the limits. An area of no width gives the lower unit instead
    // of a division by zero.
    const double w = a[11] - a[10], h = a[13] - a[12];
    x = w != 0 ? a[14] + (gx - a[10]) / w * (a[15] - a[14]) : a[14];
    y = h != 0 ? a[16] + (gy - a[12]) / h * (a[17] - a[16]) : a[16];
}

std::array<float, 4> Frame_Angles(const instrument::Numor_Sxtal_Record& num, int frame) {
    std::array<float, 4> a{num.Angles[0], num.Angles[1], num.Angles[2], num.Angles[3]};
    const std::string type = trimmed(num.Scan_Type);
    const auto& v = num.Per_Frame_Values;
    // Frame value k (from 1) of the frame; absent values leave the angle.
    auto value = [&](int k, float& angle) {
        // k and frame count from 1 while the matrix counts from 0, with one column per frame. The
        // bounds test lets records with few rows or no frame values at all fall back to the angles
        // of the header.
        if (v && frame >= 1 && frame <= v->cols() && k <= v->rows()) angle = (*v)(k - 1, frame - 1);
    };
    if (type == "omega") value(4, a[2]);
    else if (type == "phi") value(4, a[0]);
    else if (type == "q-scan") value(4, a[3]), value(5, a[2]), value(6, a[1]), value(7, a[0]);
    return a;
}

std::string Frame_Reflection_Text(const instrument::Numor_Sxtal_Record& num) {
    std::string t;
    if (trimmed(num.Scan_Type) == "q-scan") {
        t = " => Q-scan: (";
        for (float h : num.Hkl_Min) t += f_fixed(h, 5, 1);
        t += ") --> (";
        for (float h : num.Hkl_Max) t += f_fixed(h, 5, 1);
        return t + ")";
    }
    // Other scans stay at one reflection, so only Hkl_Min is shown, rounded to whole indices: 1.98
    // appears as 2. A q-scan keeps one decimal because its ends may be fractional.
    t = " ===> hkl: (";
    for (float h : num.Hkl_Min) t += core::fmt_int(nint(h), 4);
    return t + ")";
}

void Frame_Navigation_Button(int button) {
    using namespace f165;
    switch (button) {
        case First_Numor:
        case Previous_Numor:
        case Next_Numor:
        case Last_Numor: numor_button(button); break;
        case First_Frame:
        case Previous_Frame:
        case Next_Frame:
        case Last_Frame:
        case Maximum_Frame: frame_button(button); break;
        case Accept_View:
        case Projection: view_button(button); break;
        case f165::Preferences:
            // The plot mode is set before the dialog opens so that the dialog finds it. The redraw
            // waits for plot_drawn, so preferences changed before the first plot draw nothing.
            Plot().PlotMode = "graph_2dcontour";
            Preferences_Dialog();
            if (Detector_Mode().plot_drawn) Redraw_2D_Views();
            break;
        default: break;
    }
}

void Toolbar_2D_Handler(int command) {
    auto& st = Detector_Mode();
    using namespace t30107;
    switch (command) {
        case Cross_Section:
            // The omega scan shows a curve and not a map, so there is nothing to cut and the
            // command is ignored. Otherwise the tick on the button is the state being toggled.
            // Switching on only changes the band to a line; the window opens when a line has been
            // drawn.
            if (st.display_kind == 1) return;
            if (gui::Menu_Item_Checked(Cross_Section)) {
                st.extra_window_kind = 0;
                mark(Cross_Section, false);
                set_band_shape(0);
                Close_Cross_Section_Window();
            } else {
                st.extra_window_kind = 1;
                mark(Cross_Section, true);
                mark(Plot_3D, false);
                set_band_shape(1);
            }
            return;
        case Plot_3D:
            if (st.display_kind == 1) return;
            if (gui::Menu_Item_Checked(Plot_3D)) {
                st.extra_window_kind = 0;
                mark(Plot_3D, false);
                Close_Frame_3D_Window();
            } else {
                // Cross section and 3-D plot exclude each other, as extra_window_kind holds one
                // value that decides what the next drag does. The surface needs an area, hence the
                // rectangle.
                st.extra_window_kind = 2;
                mark(Cross_Section, false);
                mark(Plot_3D, true);
                set_band_shape(0);
            }
            return;
        case Linear:
        case Logarithmic:
        case Root_Square:
            st.Intensity_Scale = command == Linear ? 0 : command == Logarithmic ? 1 : 2;
            mark(Linear, command == Linear);
            mark(Logarithmic, command == Logarithmic);
            mark(Root_Square, command == Root_Square);
            Redraw_2D_Views();
            return;
        case Contour:
            // Has to be set first, because Show_Frame_Angles returns at once while the omega scan
            // is shown. That call switches the four stepping buttons; the frame field and the
            // maximum button, which the omega scan turned off, are enabled separately below.
            st.display_kind = 0;
            mark(Contour, true);
            mark(Omega_Scan, false);
            st.extra_window_kind = 0;
            mark(Cross_Section, false);
            mark(Plot_3D, false);
            set_band_shape(0);
            if (Current_Numor_Record()) {
                Find_Numor_Maximum();
                st.current_frame = Loaded_Numors().maximum_frame;
            }
            Show_Frame_Angles();
            select_panel();
            set_fields({f165::Display_Frame, f165::Maximum_Frame}, true);
            Show_Numor_Info();
            Redraw_2D_Views();
            return;
        case Omega_Scan:
            st.display_kind = 1;
            mark(Contour, false);
            mark(Omega_Scan, true);
            st.extra_window_kind = 0;
            mark(Cross_Section, false);
            mark(Plot_3D, false);
            set_band_shape(0);
            // The scan runs over all frames, so there is no single frame to choose and the frame
            // controls go off. The field is written directly because Show_Frame_Angles does
            // nothing for this display.
            st.current_frame = 1;
            select_panel();
            gui::WDialogPutInteger(f165::Display_Frame, 1);
            set_fields({f165::First_Frame, f165::Previous_Frame, f165::Next_Frame, f165::Last_Frame,
                        f165::Maximum_Frame, f165::Display_Frame},
                       false);
            Redraw_2D_Views();
            return;
        default: return;
    }
}

void Pointer_2D_Handler(int kind, int window, int button, double gx, double gy) {
    auto& st = Detector_Mode();
    const bool down = kind == static_cast<int>(gui::Message_Kind::Mouse_Down);
    const bool up = kind == static_cast<int>(gui::Message_Kind::Mouse_Up);
    const bool move = kind == static_cast<int>(gui::Message_Kind::Mouse_Move);
    const bool frame = window == st.frame_pane;

    // Button 3 undoes in whichever window it is pressed: the frame pane returns to the whole map
    // and an extra window closes. It is handled before the test for the frame pane, since all
    // later steps concern that pane alone.
    if (down && button == 3) {
        if (frame) {
            // The omega scan has no map to restore.
            std::array<float, 4> l{};
            if (st.display_kind == 0 && whole_map(l)) Show_Frame_Axes(l[0], l[1], l[2], l[3]);
        } else if (st.cross_section_window > 0 &&
                   (window == st.cross_section_window || window == st.cross_section_pane)) {
            Close_Cross_Section_Window();
        } else if (st.window_3d > 0 && window == st.window_3d) {
            Close_Frame_3D_Window();
        }
        return;
    }
    if (!frame) return;

    double xd = 0, yd = 0;
    Frame_Pointer_To_Plot(pane_attributes(), gx, gy, xd, yd);
    const float x = static_cast<float>(xd), y = static_cast<float>(yd);
    const auto& l = st.plot_limits;
    const bool inside = x >= l[0] && x <= l[1] && y >= l[2] && y <= l[3];

    if (down) {
        if (button != 1 || !inside) return;
        // Release messages are wanted only while a band is being drawn, so they are switched on
        // here and off again on release. Start and end begin equal, which gives the first move
        // something to erase.
        gui::WMessageEnable(gui::Message_Kind::Mouse_Up, true);
        st.band_active = true;
        st.band_start = st.band_end = {x, y};
        draw_band();
        return;
    }
    if (up) {
        if (!st.band_active) return;
        gui::WMessageEnable(gui::Message_Kind::Mouse_Up, false);
        // Erases the band. This has to happen before any replot, or drawing it again would add a
        // band to the new picture instead of removing the old one.
        draw_band();
        st.band_active = false;
        // Releasing outside the limits cancels the drag: the band is gone and zoom, cut and
        // selection stay unchanged.
        if (!inside) return;
        const float x0 = st.band_start[0], y0 = st.band_start[1];
        if (st.display_kind == 1) {
            Select_Frame_Pane();
            // A drag on the omega scan selects nothing; the curve is plotted again from the data
            // already computed.
            Plot_Frame_Cuts();
            return;
        }
        if (st.extra_window_kind == 0) {
            const auto r = dragged_rectangle(x0, y0, x, y);
            Show_Frame_Axes(r[0], r[1], r[2], r[3]);
            st.selected_rectangle = r;
        } else if (st.extra_window_kind == 1) {
            const float A[2] = {x0, y0}, B[2] = {x, y};
            core::Matrix<float> P(2, Cut_Point_Count);
            core::Segment_Points(A, B, Cut_Point_Count, P);
            // A line of no length has no points: the cut stays as it was.
            if (std::hypot(x - x0, y - y0) <= 1e-4f) return;
            auto& d = Cut_Data();
            // Each column of P is one point of the line, with x in row 0 and y in row 1. The
            // points must be stored before the redraw below, which computes the cut along them.
            for (int k = 0; k < Cut_Point_Count; ++k) d.points[static_cast<std::size_t>(k)] = {P(0, k), P(1, k)};
            open_cross_section_window();
            Redraw_2D_Views();
        } else if (st.extra_window_kind == 2) {
            // Here the rectangle selects the part for the surface and is not a zoom. The window
            // must be opened before the redraw, because the surface is drawn only into an open
            // one.
            st.selected_rectangle = dragged_rectangle(x0, y0, x, y);
            open_3d_window();
            Redraw_2D_Views();
        }
        return;
    }
    if (!move) return;
    if (st.band_active) {
        // Erases at the old end, moves the end, then draws at the new one. Changing band_end first
        // would leave the old band on the pane.
        draw_band();
        st.band_end = {x, y};
        draw_band();
    }
    // The band above still follows the pointer outside the limits; only the read-out is blanked,
    // as no cell lies there.
    if (!inside) {
        blank_status();
        return;
    }
    pointer_read_out(x, y);
}

void Redraw_2D_Views() {
    auto& st = Detector_Mode();
    if (st.display_kind == 0) {
        Plot_Frame_Contour();
    } else {
        Select_Frame_Pane();
        Compute_Frame_Cut();
        Plot_Frame_Cuts();
        st.plot_drawn = true;
    }
    // A cross section follows the map, so its cut is computed anew for the frame now shown. With
    // no line drawn yet its window is closed and this part is skipped.
    if (st.extra_window_kind == 1) {
        if (st.cross_section_window > 0 && st.cross_section_pane > 0) {
            gui::IGrSelect(gui::Gr_Select_Pane, st.cross_section_pane);
            Compute_Frame_Cut();
            Plot_Frame_Cuts();
            st.plot_drawn = true;
        }
        // The cut plot has its own pane and units. The frame pane is made the target again with
        // the area and units of the map, so that later drawing lands in the right place.
        Select_Frame_Pane();
        const Plot2D_Attrib& a = Plot2D_Attrib_Set(1);
        gui::IGrArea(a[10], a[12], a[11], a[13]);
        gui::IGrUnits(a[14], a[16], a[15], a[17]);
    } else if (st.extra_window_kind == 2 && st.window_3d > 0) {
        Draw_Frame_Surface_3D();
    }
    if (!Cut_Data().message.empty() && (st.display_kind == 1 || st.extra_window_kind == 1)) {
        // The text is copied and cleared before it is shown, so a redraw while the message is open
        // cannot show it a second time.
        const std::string m = Cut_Data().message;
        Cut_Data().message.clear();
        formats::Info_Message(m);
    }
}

void Show_Frame_Angles() {
    auto& st = Detector_Mode();
    // The omega scan and the projection have no single frame, and their callers set the frame
    // controls themselves.
    if (st.display_kind == 1 || st.projection) return;
    using namespace f165;
    select_panel();
    if (st.current_frame == 1) {
        set_fields({First_Frame, Previous_Frame}, false);
        set_fields({Next_Frame, Last_Frame}, true);
    } else if (st.current_frame == st.frames_count) {
        set_fields({First_Frame, Previous_Frame}, true);
        set_fields({Next_Frame, Last_Frame}, false);
    } else {
        set_fields({First_Frame, Previous_Frame, Next_Frame, Last_Frame}, true);
    }
    put_frame_fields();
    // In reciprocal space the frame number is a slice of the volume, which has no instrument
    // angles.
    if (st.reciprocal_space) return;
    const instrument::Numor_Sxtal_Record* r = Current_Numor_Record();
    if (!r) {
        gui::WDialogPutString(Angles, "");
        return;
    }
    const auto a = Frame_Angles(*r, st.current_frame);
    // The angles are written from the last to the first. Show_Numor_Info fills the same field and
    // must keep the same order.
    gui::WDialogPutString(Angles, f_fixed(a[3], 12, 4) + f_fixed(a[2], 12, 4) + f_fixed(a[1], 12, 4) +
                                      f_fixed(a[0], 12, 4));
}

void Show_Numor_Info() {
    auto& st = Detector_Mode();
    using namespace f165;
    select_panel();
    const instrument::Numor_Sxtal_Record* r = Current_Numor_Record();
    if (!r) {
        // No numor shown: blank fields and no orientation for the read-out.
        for (int id : {Header, Title, Reflection, Angles, Scan_Type}) gui::WDialogPutString(id, "");
        st.ub_usable = false;
        return;
    }
    gui::WDialogPutString(Header, trimmed(r->Header));
    gui::WDialogPutString(Title, trimmed(r->Title));
    gui::WDialogPutString(Reflection, Frame_Reflection_Text(*r));
    if (st.reciprocal_space) {
        gui::WDialogPutInteger(Frames_Count, st.frames_count);
    } else {
        const auto a = Frame_Angles(*r, st.current_frame);
        gui::WDialogPutString(Angles, f_fixed(a[3], 12, 4) + f_fixed(a[2], 12, 4) + f_fixed(a[1], 12, 4) +
                                          f_fixed(a[0], 12, 4));
        gui::WDialogPutInteger(Frames_Count, r->N_Frames);
        gui::WDialogPutReal(Wavelength, Shown_Real(r->Wavelength));
        gui::WDialogPutString(Scan_Type, trimmed(r->Scan_Type));
    }
    // Starts as not usable and is set again only after the matrix has been accepted, so an early
    // return leaves the h, k, l read-out off.
    st.ub_usable = false;
    if (!st.instrument_known) return;
    core::Mat3<float> ub{};
    // A matrix given by the user takes precedence over the one stored with the numor and applies
    // to every numor shown while it is set.
    if (User_UB().given) {
        ub = User_UB().ub;
    } else {
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 3; ++j)
                ub(i, j) = r->UB[static_cast<std::size_t>(i)][static_cast<std::size_t>(j)];
    }
    // The orientation routine reports a singular matrix through the error
    // pair and keeps the orientation it had: that one belongs to another
    // numor, so the read-out is switched off until a usable matrix comes.
    instrument::Clear_Numor_Error();
    instrument::Set_Instrument_UB(r->Wavelength, ub);
    if (instrument::Numor_Error()) {
        const std::string m = trimmed(instrument::Numor_Error_Message()) + " (numor " + std::to_string(r->Numor) +
                              "): no h, k, l read-out";
        instrument::Clear_Numor_Error();
        formats::Error_Message(m);
        status(1, "");
    } else {
        st.ub_usable = true;
    }
    // The detector is set even if the matrix was rejected. With loaded settings no values are
    // passed; otherwise they come from the built-in table, chosen by instrument name and pixel
    // counts.
    if (st.load_settings) {
        instrument::Set_Detector_Parameters();
    } else {
        const Frame_Detector_Setting d = Frame_Detector_For(st.instrument_name, st.horizontal_pixels, st.vertical_pixels);
        instrument::Set_Detector_Parameters(d.distance, d.pixel_width, d.pixel_height, d.n_horizontal, d.n_vertical,
                                            d.type);
    }
}

void Close_Cross_Section_Window() {
    auto& st = Detector_Mode();
    // Resetting the handles makes a second call do nothing, so callers may close without asking
    // whether the window is open. The mode window and the frame pane are selected again because
    // the closed window may have been the drawing target.
    if (st.cross_section_window > 0) {
        gui::WindowCloseChild(st.cross_section_window);
        st.cross_section_window = -1;
        st.cross_section_pane = 0;
        if (st.mode_window > 0) gui::Select_Window(st.mode_window);
        Select_Frame_Pane();
    }
}

void Close_Frame_3D_Window() {
    auto& st = Detector_Mode();
    if (st.window_3d > 0) {
        // The OpenGL view was opened on this window, so it is released before the window goes.
        if (st.gl_3d > 0) gui::Gl_Close(st.gl_3d);
        st.gl_3d = 0;
        gui::WindowCloseChild(st.window_3d);
        st.window_3d = -1;
        if (st.mode_window > 0) gui::Select_Window(st.mode_window);
        Select_Frame_Pane();
    }
}

void Close_Frame_Extra_Windows() {
    Close_Cross_Section_Window();
    Close_Frame_3D_Window();
}

int Frame_Cross_Section_Pane() {
    const auto& st = Detector_Mode();
    // The window handle decides, so a pane number is not handed out once its window is closed.
    return st.cross_section_window > 0 ? st.cross_section_pane : 0;
}

}  // namespace kestrel::tracewell
