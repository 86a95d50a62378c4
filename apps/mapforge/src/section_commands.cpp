// SPDX-License-Identifier: GPL-3.0-or-later
// The section commands of the plot mode: the sum of layer ranges, the
// levels (their count and range, colours and line types), the reset of
// the graphics parameters, the plane of three points, the map limits and
// the pointer's read-out of the density; each redraws the section itself.
// Their Isosurface forms belong to the iso-surface module.
#include "plot.hpp"

#include "contour.hpp"
#include "map_data.hpp"
#include "section_geometry.hpp"
#include "section_view.hpp"
#include "settings.hpp"
#include "shell.hpp"
#include "state.hpp"

#include "kestrel/core/fixed_text.hpp"
#include "kestrel/core/format.hpp"
#include "kestrel/core/text_numbers.hpp"
#include "kestrel/formats/messages.hpp"
#include "kestrel/gui/dlg.hpp"
#include "kestrel/gui/gr.hpp"
#include "kestrel/gui/menu.hpp"
#include "kestrel/gui/sys.hpp"
#include "kestrel/gui/win.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

namespace kestrel::mapforge {

namespace {

namespace c = plot_cmd;

// Radians per degree: dividing an angle in radians by it gives degrees.
constexpr double Rad = 3.14159265358979323846 / 180.0;

void enable(int id, bool on) {
    gui::WMenuSetState(id, gui::Menu_State_Kind::Item_Enabled, on ? gui::Item_State::Enabled : gui::Item_State::Disabled);
}
void check(int id, bool on) {
    gui::WMenuSetState(id, gui::Menu_State_Kind::Item_Checked, on ? gui::Item_State::Checked : gui::Item_State::Unchecked);
}


float extreme_or(const std::vector<float>& values, bool largest) {
    if (values.empty()) return largest ? std::numeric_limits<float>::max() : -std::numeric_limits<float>::max();
    const auto [lo, hi] = std::minmax_element(values.begin(), values.end());
    return largest ? *hi : *lo;
}

// The sigma that scales the levels entered in sigma units; a flat map
// (sigma 0) takes the density values as they are.
float sigma_unit() {
    // A sigma that is infinite, not a number, zero or negative gives the unit 1, so dividing by
    // the result is always defined. With a sigma of 0.05, a level entered as 2 stands for a
    // density of 0.1.
    const float s = The_Map_Data().Density_Sigma;
    return std::isfinite(s) && s > 0.0f ? s : 1.0f;
}

// ---- Levels: the colours and the line types ---------------------------------

void level_colours() {
    // Runs the colour dialog on a copy of the user colours and writes to the settings only after
    // OK. It loads a dialog of its own, so the caller has to select its dialog again afterwards.
    Mapforge_Settings& s = The_Mapforge_Settings();
    Section_View& v = The_Section_View();
    constexpr std::array<int, 3> set_buttons{1198, 1221, 1242};
    gui::WDialogLoad(112);
    // The clamp keeps a stored set number outside 1 to 3 from indexing past the three buttons.
    gui::WDialogPutRadioButton(set_buttons[static_cast<std::size_t>(std::clamp(s.Level_Colour_Set, 1, 3) - 1)]);
    std::array<Rgb, 20> working = s.User_Colours;
    auto paint = [&](int k) {
        const Rgb& rgb = working[static_cast<std::size_t>(k)];
        gui::WDialogColour(1222 + k, gui::Colour{static_cast<std::uint8_t>(rgb.red), static_cast<std::uint8_t>(rgb.green),
                                                 static_cast<std::uint8_t>(rgb.blue)});
    };
    // The swatches keep their default look until user colours have been defined once.
    if (v.User_Colours_Defined)
        for (int k = 0; k < 20; ++k) paint(k);
    gui::WDialogShow(gui::Dialog_Default_Position, gui::Dialog_Default_Position, 0, gui::Dialog_Mode::Semi_Modeless);
    bool edited = false;
    int chosen_set = 0;  // 0: cancelled
    for (bool open = true; open;) {
        const gui::Message m = gui::Get_Message();
        // The loop serves this dialog alone; messages of other windows are taken from the queue
        // and dropped.
        if (m.window != 112) continue;
        // Closing the window leaves chosen_set at 0 and so counts as a cancel.
        if (m.kind == gui::Message_Kind::Close_Request) break;
        if (m.kind != gui::Message_Kind::Push_Button) continue;
        if (m.value1 >= 1222 && m.value1 <= 1241) {
            // Swatches react only while the user set, position 3, is chosen; the two built-in sets
            // cannot be edited.
            if (gui::WDialogGetRadioButton(1198) != 3) continue;
            const int k = m.value1 - 1222;
            Rgb& rgb = working[static_cast<std::size_t>(k)];
            const auto picked = gui::WSelectColour(gui::Colour{static_cast<std::uint8_t>(rgb.red),
                                                               static_cast<std::uint8_t>(rgb.green),
                                                               static_cast<std::uint8_t>(rgb.blue)});
            // A picker left without a choice changes nothing and does not count as an edit.
            if (!picked) continue;
            rgb = Rgb{picked->red, picked->green, picked->blue};
            paint(k);
            edited = true;
        } else if (m.value1 == 1) {
            // At least 1, because 0 is reserved for a cancelled dialog.
            chosen_set = std::max(1, gui::WDialogGetRadioButton(1198));
            open = false;
        } else if (m.value1 == 2) {
            open = false;
        }
    }
    gui::WDialogUnload();
    if (chosen_set == 0) return;
    // Must be compared before the assignment that follows, or the change would never be noticed.
    const bool set_changed = chosen_set != s.Level_Colour_Set;
    s.Level_Colour_Set = chosen_set;
    // A new set is a change of the settings to be saved, whichever it is.
    if (set_changed) The_Mapforge_State().Settings_Changed = true;
    // The edited copy is kept only when the user set is the one confirmed. Colours picked under
    // the user set are dropped if set 1 or 2 is chosen before OK.
    if (chosen_set == 3 && (set_changed || edited)) {
        s.User_Colours = working;
        v.User_Colours_Defined = true;
        The_Mapforge_State().Settings_Changed = true;
    }
}

// Collects a width and a line type for any number of levels in one visit to the dialog, then
// writes those that differ into the settings. For level 5 with width 2 and dots, pairs[4] becomes
// {2, 2}.
void level_types() {
    struct Pair {
        // Zero means that nothing was entered for the level; such entries leave the stored style
        // alone.
        int width = 0, type = 0;
    };
    std::array<Pair, 20> pairs{};
    gui::WDialogLoad(117);
    gui::WDialogPutRadioButton(1247);
    gui::WDialogShow(gui::Dialog_Default_Position, gui::Dialog_Default_Position, 0, gui::Dialog_Mode::Semi_Modeless);
    for (bool open = true; open;) {
        const gui::Message m = gui::Get_Message();
        if (m.window != 117) continue;
        if (m.kind == gui::Message_Kind::Close_Request) break;
        if (m.kind != gui::Message_Kind::Push_Button) continue;
        // OK records the entry and waits for the next one, Finish records it and ends the loop.
        if (m.value1 == 1 || m.value1 == 1254) {
            // Reads off any error left from before, so that the test below sees only those of the
            // three fields read next.
            gui::WInfoError();
            const long level = gui::WDialogGetInteger(1246);
            const long width = gui::WDialogGetInteger(1245);
            const int type = gui::WDialogGetRadioButton(1247);
            // The range test protects the index level - 1. A refused entry keeps the dialog open,
            // even when Finish was pressed.
            if (gui::WInfoError() == gui::Error_Bad_Number || level < 1 || level > 20) continue;
            pairs[static_cast<std::size_t>(level - 1)] = Pair{static_cast<int>(width), type};
            if (m.value1 == 1254) open = false;
        } else if (m.value1 == 2) {
            open = false;
        }
    }
    gui::WDialogUnload();
    Mapforge_Settings& s = The_Mapforge_Settings();
    for (std::size_t k = 0; k < pairs.size(); ++k) {
        Level_Style& style = s.Level_Styles[k];
        // Comparing with the stored value first keeps the settings from being marked as changed
        // when the same width or type is entered again.
        if (pairs[k].width > 0 && pairs[k].width != style.line_width) {
            style.line_width = pairs[k].width;
            The_Mapforge_State().Settings_Changed = true;
        }
        if (pairs[k].type > 0 && pairs[k].type != style.line_style) {
            style.line_style = pairs[k].type;
            The_Mapforge_State().Settings_Changed = true;
        }
    }
}

// ---- The pointer -------------------------------------------------------------

// The three fractional coordinates (x, y, z) of in-plane u, v and layer w.
core::Vec3<float> section_xyz(int section_axis, float u, float v, float w) {
    // The axes follow in cyclic order. Section axis 1 has x across, y up and z as layer; axis 2
    // has y across, z up and x as layer; axis 3 has z across, x up and y as layer. For axis 2, u =
    // 0.1, v = 0.2 and w = 0.3 give (0.3, 0.1, 0.2).
    switch (section_axis) {
        case 2: return {w, u, v};
        case 3: return {v, w, u};
        default: return {u, v, w};
    }
}

// True when the section is drawn in Cartesian units because its cell axes are not at right angles
// on the page. A defined plane has a frame of its own and is never treated as oblique.
bool oblique_section() {
    const Section_View& v = The_Section_View();
    return !v.Plane_Mode && v.Oblique_Cell[static_cast<std::size_t>(std::clamp(v.Section_Axis, 1, 3) - 1)];
}

// p and q are in the units of the section as drawn: plane coordinates for a defined plane,
// Cartesian for an oblique section, fractions of the cell otherwise. The density is looked up with
// them as they are; only the coordinates shown are converted to fractions.
void pointer_in_section(float p, float q) {
    Section_View& v = The_Section_View();
    const Map_Data& map = The_Map_Data();
    const int d = Layer_Axis(v.Section_Axis);
    std::string text;
    if (v.Plane_Mode) {
        // Outside the drawn area the ordinary section status replaces the density text.
        if (p < v.Plane_U_Range[0] || p > v.Plane_U_Range[1] || q < v.Plane_V_Range[0] || q > v.Plane_V_Range[1])
            return Show_Section_Status();
        const float value = Section_Value_At(p, q);
        // The offset supplies the third coordinate, which is the same all over the plane. The
        // point is first turned back into Cartesian axes and only then converted to fractions.
        const core::Vec3<float> f = Inverse_Map_Vector(Rotate_From_Plane({p, q, v.Plane_Offset}));
        text = Pointer_Text(f[0], f[1], f[2], value);
    } else {
        float u = p, w_in = q;
        if (oblique_section()) {
            // Layers count from 1, so layer 1 lies exactly at the minimum.
            const float w = v.Grid_Min[2] + static_cast<float>(v.Layer[static_cast<std::size_t>(d)] - 1) * v.Grid_Step[2];
            // The Cartesian height of the layer, taken at in-plane position 0, 0. The inverse
            // transformation needs it as the third coordinate to find the fractions under the
            // pointer.
            const float c0 = Transform_Map_Vector(section_xyz(v.Section_Axis, 0.0f, 0.0f, w))[static_cast<std::size_t>(d)];
            const core::Vec3<float> f = Inverse_Map_Vector(section_xyz(v.Section_Axis, p, q, c0));
            // Undoes the axis order of section_xyz: for section axis 2 the in-plane fractions are
            // y and z, for axis 3 they are z and x.
            switch (v.Section_Axis) {
                case 2: u = f[1], w_in = f[2]; break;
                case 3: u = f[2], w_in = f[0]; break;
                default: u = f[0], w_in = f[1]; break;
            }
        }
        // Compared in fractions, since an oblique cell does not fill the rectangle drawn around
        // it: a point in a corner of that rectangle can lie outside the map.
        if (u < v.Grid_Min[0] || u > v.Grid_Max[0] || w_in < v.Grid_Min[1] || w_in > v.Grid_Max[1])
            return Show_Section_Status();
        const float value = Section_Value_At(p, q);
        // The layer's coordinate in the map box, whose limits are stored as minimum and maximum
        // pairs, hence the index 2 * d. Layer 3 with a step of 0.05 and a minimum of 0 lies at
        // 0.1.
        const float layer = static_cast<float>(v.Layer[static_cast<std::size_t>(d)] - 1) *
                                map.Box_Step[static_cast<std::size_t>(d)] +
                            map.Box_Limits[static_cast<std::size_t>(2 * d)];
        const core::Vec3<float> xyz = section_xyz(v.Section_Axis, u, w_in, layer);
        text = Pointer_Text(xyz[0], xyz[1], xyz[2], value);
    }
    gui::WindowOutStatusBar(1, text);
}

}  // namespace

// Fixed widths keep the fields from shifting while the pointer moves: 0.25 is written as "
// 0.250".
std::string Pointer_Text(float x, float y, float z, float density) {
    return "X:" + core::fmt_fixed(x, 7, 3) + "   Y:" + core::fmt_fixed(y, 7, 3) + "   Z:" + core::fmt_fixed(z, 7, 3) +
           "   Density:" + core::fmt_fixed(density, 9, 3);
}

// Computes the lengths lu and lv of the two sides, fits them into the share of the window kept for
// the map and centres the result. The pointer handler inverts this layout, so it must agree with
// the drawing or the densities read out would belong to other places.
void Section_Plot_Frame(int W, int H, std::array<double, 4>& area, std::array<double, 4>& units) {
    const Section_View& v = The_Section_View();
    const crystal::Crystal_Cell& cell = The_Map_Data().Cell;
    double lu = 1.0, lv = 1.0;
    if (v.Plane_Mode) {
        units = {v.Plane_U_Range[0], v.Plane_V_Range[0], v.Plane_U_Range[1], v.Plane_V_Range[1]};
        lu = std::abs(units[2] - units[0]);
        lv = std::abs(units[3] - units[1]);
    } else if (oblique_section()) {
        // Entries 0 and 2 of the Cartesian box bound the horizontal direction, 3 and 5 the
        // vertical one.
        units = {v.Cartesian_Box[0], v.Cartesian_Box[3], v.Cartesian_Box[2], v.Cartesian_Box[5]};
        lu = std::abs(units[2] - units[0]);
        lv = std::abs(units[3] - units[1]);
    } else {
        units = {v.Grid_Min[0], v.Grid_Min[1], v.Grid_Max[0], v.Grid_Max[1]};
        // The lengths of the horizontal and vertical cell axes.
        const std::array<double, 3> abc{cell.Lengths[0], cell.Lengths[1], cell.Lengths[2]};
        // The cell axes across and up, in the same cyclic order as in section_xyz. Units here are
        // fractions, so the true side lengths need the axis lengths: half of a 12 long axis counts
        // as 6.
        const int hu = v.Section_Axis == 2 ? 1 : v.Section_Axis == 3 ? 2 : 0;
        const int hv = v.Section_Axis == 2 ? 2 : v.Section_Axis == 3 ? 0 : 1;
        lu = abc[static_cast<std::size_t>(hu)] * std::abs(units[2] - units[0]);
        lv = abc[static_cast<std::size_t>(hv)] * std::abs(units[3] - units[1]);
    }
    // With the legend shown the map becomes narrower and its centre moves left, from 0.5 to 0.45.
    const double width = v.Show_Legend ? 0.68 * W : 0.75 * W;
    const double centre = v.Show_Legend ? 0.45 : 0.5;
    const double height = 0.68 * H;
    // Written as negated comparisons so that a side that is not a number is caught as well. The
    // fallback is the whole share of the window, and max(W, 1) prevents a division by zero.
    if (!(lu > 0.0) || !(lv > 0.0) || W < 1 || H < 1) {
        area = {centre - 0.5 * width / std::max(W, 1), 0.16, centre + 0.5 * width / std::max(W, 1), 0.84};
        return;
    }
    // One scale for both directions keeps the proportions. With W = 1000, H = 800, no legend, lu =
    // 10 and lv = 20, s is the smaller of 75 and 27.2, so the area runs from 0.364 to 0.636 across
    // and from 0.16 to 0.84 up.
    const double s = std::min(width / lu, height / lv);
    area = {centre - lu * s / (2.0 * W), 0.5 - lv * s / (2.0 * H), centre + lu * s / (2.0 * W),
            0.5 + lv * s / (2.0 * H)};
}

// Turns the typed interval into one or two ranges within 0 to 1, using the periodicity of the
// cell. A range that crosses a cell boundary is split there, and Layer_Range_Count says how many
// of the pairs in Layer_Ranges are in use.
void Add_Layers_Command() {
    Section_View& v = The_Section_View();
    v.Layer_Ranges = {};
    gui::WDialogLoad(108);
    gui::WDialogRangeReal(1115, -1.0, 1.999);
    gui::WDialogRangeReal(1173, -1.0, 1.999);
    gui::WDialogPutReal(1115, 0.0, "(F6.4)");
    gui::WDialogPutReal(1173, 1.0, "(F6.4)");
    gui::WDialogPutRadioButton(v.Sum_Positive ? 1099 : v.Sum_Negative ? 1100 : 1098);
    float a = 0.0f, b = 0.0f;
    int sum = 1;
    const int button = Show_Modal_Until_Read([&] {
        a = static_cast<float>(gui::WDialogGetReal(1115));
        b = static_cast<float>(gui::WDialogGetReal(1173));
        sum = gui::WDialogGetRadioButton(1098);
        return true;
    });
    gui::WDialogUnload();
    // Any button but OK switches the sum off and returns without drawing.
    if (button != 1) {
        v.Added_Layers = false;
        v.Layer_Range_Count = 1;
        return;
    }
    v.Added_Range = {a, b};
    v.Sum_All = sum != 2 && sum != 3;
    v.Sum_Positive = sum == 2;
    v.Sum_Negative = sum == 3;
    v.Added_Layers = true;
    if (a >= 0.0f && b >= 0.0f) {
        // Both ends beyond the first cell are moved back into it: 1.2 to 1.6 becomes 0.2 to 0.6.
        if (a > 1.0f && b > 1.0f) {
            a -= std::floor(a);
            b -= std::floor(b);
        }
        const float lo = std::min(a, b), hi = std::max(a, b);
        v.Added_Range = {lo, hi};
        // Only the upper end is beyond 1 here, so the interval wraps: 0.8 to 1.3 becomes 0.8 to 1
        // and 0 to 0.3.
        if (hi > 1.0f) {
            v.Layer_Ranges = {lo, 1.0f, 0.0f, hi - std::floor(hi)};
            v.Layer_Range_Count = 2;
        } else {
            v.Layer_Ranges = {lo, hi, 0.0f, 0.0f};
            v.Layer_Range_Count = 1;
        }
    } else if (a < 0.0f && b < 0.0f) {
        // Both ends negative: one cell further up the same layers are found, so -0.4 to -0.1
        // becomes 0.6 to 0.9.
        a += 1.0f;
        b += 1.0f;
        v.Added_Range = {a, b};
        v.Layer_Ranges = {std::min(a, b), std::max(a, b), 0.0f, 0.0f};
        v.Layer_Range_Count = 1;
    } else {
        // The ends have different signs, so the interval contains 0. The fields allow -1 to 1.999,
        // so both tests can fail: -0.9 to 1.5 is too long, -0.5 to 1.2 is short enough but passes
        // 1.
        const float hi = std::max(a, b), lo = std::min(a, b);
        const char* error = hi - lo > 2.0f ? "Interval exceedes 2 units"
                            : hi > 1.0f    ? "Upper conditions exceedes the unit"
                                           : nullptr;
        if (error != nullptr) {
            formats::Error_Message(error);
            // No sum is drawn: the section stays a single layer (a sum
            // switched on without ranges would sum a stale count of them).
            v.Added_Layers = false;
            v.Layer_Range_Count = 1;
            v.Layer_Ranges = {};
            return;
        }
        // The part below 0 is taken from the top of the cell: -0.2 to 0.3 becomes 0 to 0.3 and 0.8
        // to 1.
        v.Layer_Ranges = {0.0f, hi, lo + 1.0f, 1.0f};
        v.Layer_Range_Count = 2;
    }
    Draw_Section();
}

// Edits the level count and range in the view itself; the kept copies below serve to put them back
// on cancel. The colour and line type dialogs opened from here write their own settings, which a
// cancel of this dialog does not undo.
void Levels_Command() {
    Section_View& v = The_Section_View();
    if (v.Plot_Kind == Plot_Isosurface) return Iso_Levels_Command();
    const int kept_count = v.Level_Count;
    const bool kept_sigma = v.Levels_In_Sigma, kept_fixed = v.Levels_Fixed;
    std::array<float, 2> kept_density = v.Density_Level_Range, kept_sigma_range = v.Sigma_Level_Range;
    gui::WDialogLoad(114);
    gui::WDialogRangeInteger(1088, 1, 20);
    // Until the user has fixed the levels, the range follows the extremes of the current map box.
    // The kept copies are refreshed too, so a cancel also leaves the view with this range.
    if (!v.Levels_Fixed) {
        const std::vector<float>& box = The_Map_Data().Box_Density;
        v.Density_Level_Range = {extreme_or(box, false), extreme_or(box, true)};
        v.Sigma_Level_Range = v.Density_Level_Range;
        kept_density = kept_sigma_range = v.Density_Level_Range;
    }
    const float unit = sigma_unit();
    // Sigma_Level_Range is stored in density units and divided by sigma only for display: with a
    // sigma of 0.2, -0.4 to 1.6 is shown as -2 to 8. OK multiplies by the same unit.
    std::array<float, 2> shown_sigma{v.Sigma_Level_Range[0] / unit, v.Sigma_Level_Range[1] / unit};
    auto put_range = [&](bool sigma) {
        const std::array<float, 2> r = sigma ? shown_sigma : v.Density_Level_Range;
        gui::WDialogPutInteger(1088, v.Level_Count);
        gui::WDialogPutReal(1089, r[0]);
        gui::WDialogPutReal(1090, r[1]);
        // The increment is the range divided by the count, for example 10 / 20 = 0.5; max guards
        // against a count of 0.
        gui::WDialogPutReal(1183, std::abs(r[1] - r[0]) / static_cast<float>(std::max(v.Level_Count, 1)));
    };
    gui::WDialogPutRadioButton(v.Levels_In_Sigma ? 1180 : 1179);
    put_range(v.Levels_In_Sigma);
    // Line types can be chosen for the 2-D contour only.
    if (v.Plot_Kind != Plot_Contour_2D) gui::WDialogFieldState(1244, gui::Field_State::Disabled);
    gui::WDialogShow(gui::Dialog_Default_Position, gui::Dialog_Default_Position, 0, gui::Dialog_Mode::Semi_Modeless);
    for (bool open = true; open;) {
        const gui::Message m = gui::Get_Message();
        if (m.window != 114) continue;
        if (m.kind == gui::Message_Kind::Field_Changed && (m.value1 == 1179 || m.value1 == 1180)) {
            // Changing the unit refills the fields from the stored ranges, so numbers typed but
            // not confirmed are replaced.
            put_range(gui::WDialogGetRadioButton(1179) == 2);
            continue;
        }
        const bool cancel = m.kind == gui::Message_Kind::Close_Request ||
                            (m.kind == gui::Message_Kind::Push_Button && m.value1 == 2);
        if (cancel) {
            v.Level_Count = kept_count;
            v.Density_Level_Range = kept_density;
            v.Sigma_Level_Range = kept_sigma_range;
            v.Levels_In_Sigma = kept_sigma;
            v.Levels_Fixed = kept_fixed;
            break;
        }
        if (m.kind != gui::Message_Kind::Push_Button) continue;
        if (m.value1 == 1) {
            gui::WInfoError();
            const long count = gui::WDialogGetInteger(1088);
            const float lo = static_cast<float>(gui::WDialogGetReal(1089));
            const float hi = static_cast<float>(gui::WDialogGetReal(1090));
            const bool sigma = gui::WDialogGetRadioButton(1179) == 2;
            // An unreadable or infinite number leaves the dialog open and the view untouched,
            // since nothing has been assigned yet.
            if (gui::WInfoError() == gui::Error_Bad_Number || !std::isfinite(lo) || !std::isfinite(hi)) continue;
            v.Level_Count = static_cast<int>(std::clamp(count, 1L, static_cast<long>(Max_Levels)));
            if (sigma) {
                v.Sigma_Level_Range = {lo * unit, hi * unit};
            } else {
                v.Density_Level_Range = {lo, hi};
            }
            v.Levels_In_Sigma = sigma;
            // From now on the range is the user's and is no longer replaced by the extremes of the
            // map when the dialog opens.
            v.Levels_Fixed = true;
            open = false;
        } else if (m.value1 == 1243) {
            level_colours();
            // The sub-dialog was the current one and is unloaded by now; the field calls of this
            // loop need dialog 114 to be current again.
            gui::WDialogSelect(114);
        } else if (m.value1 == 1244) {
            level_types();
            gui::WDialogSelect(114);
        }
    }
    gui::WDialogUnload();
    Draw_Section();
}

// Puts the view, the plot bar and the map box back to their start values and draws. The part
// shared by all plot kinds comes first, because the Isosurface form leaves the function early.
void Reset_Graphics_Command() {
    Section_View& v = The_Section_View();
    v.Added_Layers = v.Show_Atoms = v.Show_Legend = v.Plane_Mode = v.Levels_Fixed = false;
    v.Layer_Range_Count = 1;
    v.Layer = {1, 1, 1};
    v.Sum_All = true;
    v.Sum_Positive = v.Sum_Negative = false;
    if (v.Plot_Kind == Plot_Isosurface) return Iso_Reset_Graphics();
    for (int id : {c::Next_Axis, c::Layer_Up, c::Layer_Down, c::Add_Layers, c::Animation, c::Pointer, c::Atoms,
                   c::Ascii})
        enable(id, true);
    check(c::Atoms, false);
    check(c::Legend, false);
    // The atoms are off now: Contour 3D is free again unless the pointer is on.
    enable(c::Contour_3D, !v.Pointer_Active);
    // Has to come after the loop, which has just enabled the pointer for every kind.
    if (v.Plot_Kind == Plot_Contour_3D) enable(c::Pointer, false);
    // Contour 3D uses mouse messages to turn the view and an active pointer uses them for its
    // read-out; otherwise they are switched off.
    if (v.Plot_Kind != Plot_Contour_3D && !v.Pointer_Active) {
        gui::WMessageEnable(gui::Message_Kind::Mouse_Up, false);
        gui::WMessageEnable(gui::Message_Kind::Mouse_Move, false);
    }
    v.View_Azimuth = -90.0f;
    v.View_Elevation = 22.5f;
    Set_Map_Viewport();
    Map_Data& map = The_Map_Data();
    const auto& b = map.Box_Limits;
    // Compared with a tolerance, so that limits differing from 0 and 1 by rounding alone do not
    // cause the box to be filled again.
    const bool whole = std::abs(b[0]) <= 1e-4f && std::abs(b[1] - 1.0f) <= 1e-4f && std::abs(b[2]) <= 1e-4f &&
                       std::abs(b[3] - 1.0f) <= 1e-4f && std::abs(b[4]) <= 1e-4f && std::abs(b[5] - 1.0f) <= 1e-4f;
    if (!whole) {
        map.Box_Limits = {0.0f, 1.0f, 0.0f, 1.0f, 0.0f, 1.0f};
        for (std::size_t i = 0; i < 3; ++i) {
            const int n = map.Grid_Size[i];
            // One cell divided by the grid size: 50 points give 0.02. An empty grid, or a step of
            // 1e-4 or less, gives 1 instead.
            const float step = n >= 1 ? 1.0f / static_cast<float>(n) : 1.0f;
            map.Box_Step[i] = step <= 1e-4f ? 1.0f : step;
        }
        // Called after limits and steps have both been set, as the box is to be sampled anew from
        // them.
        Fill_Map_Box();
    }
    Draw_Section();
}

// Reads three fractional points, derives the normal of their plane as a turn and a tilt, and sets
// a square window around the points. A plane is accepted only past the last check, so each earlier
// exit has to go through keep_shown_plane.
void Define_Plane_Command() {
    Section_View& v = The_Section_View();
    // The plane shown stays as it is unless a new one is accepted: the
    // points are taken to the plane's frame from tilt and turn 0.
    const float kept_tilt = v.Plane_Tilt, kept_turn = v.Plane_Turn;
    const auto kept_normal = v.Plane_Normal;
    auto keep_shown_plane = [&] {
        v.Plane_Tilt = kept_tilt;
        v.Plane_Turn = kept_turn;
        v.Plane_Normal = kept_normal;
    };
    v.Plane_Tilt = 0.0f;
    v.Plane_Turn = 0.0f;
    gui::WDialogLoad(101);
    const std::array<int, 3> fields{1095, 1096, 1097};
    for (std::size_t k = 0; k < 3; ++k) gui::WDialogPutString(fields[k], core::trim_right(v.Plane_Point_Texts[k]));
    gui::WDialogPutReal(1059, 5.0, "(F5.2)");
    std::array<core::Vec3<float>, 3> p{};
    float radius = 5.0f;
    const int button = Show_Modal_Until_Read([&] {
        // A point text that does not hold exactly three numbers is no point
        // (taking the origin for it would define another plane than the one
        // typed): the box names it and the dialog stays with what was typed.
        std::string refused;
        for (std::size_t k = 0; k < 3; ++k) {
            std::string text = gui::WDialogGetString(fields[k]);
            // Brings the text to a fixed 80 characters, padded with blanks or cut.
            text.resize(80, ' ');
            std::array<float, 4> more{};
            std::array<int, 4> more_int{};
            int count = 0;
            // Four places: a fourth number tells that the text did not hold exactly three.
            const bool read = core::GETNUM(text, more, more_int, count);
            const bool finite = std::isfinite(more[0]) && std::isfinite(more[1]) && std::isfinite(more[2]);
            if (read && count == 3 && finite) {
                p[k] = core::Vec3<float>{more[0], more[1], more[2]};
            } else {
                p[k] = core::Vec3<float>{0.0f, 0.0f, 0.0f};
                // Refusals are collected over all three points, so one message names every wrong
                // entry.
                refused += (refused.empty() ? "" : "\n") + std::string("Point ") + std::to_string(k + 1) + " \"" +
                           std::string(core::trim(text)) + "\" is not three numbers x y z";
            }
        }
        if (!refused.empty()) {
            formats::Error_Message(refused);
            // A false answer makes Show_Modal_Until_Read show the dialog again with the texts as
            // typed.
            return false;
        }
        radius = static_cast<float>(gui::WDialogGetReal(1059));
        return std::isfinite(radius);
    });
    gui::WDialogUnload();
    if (button != 1) return keep_shown_plane();
    std::array<core::Vec3<float>, 3> cart{};
    // The normal needs a right-angled frame, so the fractions are converted to Cartesian
    // coordinates first.
    for (std::size_t k = 0; k < 3; ++k) cart[k] = Transform_Map_Vector(p[k]);
    const core::Vec3<float> e1{cart[1][0] - cart[0][0], cart[1][1] - cart[0][1], cart[1][2] - cart[0][2]};
    const core::Vec3<float> e2{cart[2][0] - cart[0][0], cart[2][1] - cart[0][1], cart[2][2] - cart[0][2]};
    // Cross product of the two edges from the first point. For Cartesian points (0,0,0), (1,0,0)
    // and (0,0,1) the edges are (1,0,0) and (0,0,1) and the normal is (0,-1,0). It is not scaled
    // to unit length.
    const core::Vec3<float> n{e1[1] * e2[2] - e1[2] * e2[1], e1[2] * e2[0] - e1[0] * e2[2],
                              e1[0] * e2[1] - e1[1] * e2[0]};
    v.Plane_Normal[0] = n[0];
    v.Plane_Normal[1] = n[1];
    v.Plane_Normal[2] = n[2];
    const float length = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
    // A normal along z means a plane of constant height, so no tilted frame is needed.
    if (std::abs(n[0]) <= 1e-4f && std::abs(n[1]) <= 1e-4f && std::abs(n[2]) >= 1e-4f) {
        formats::Info_Message("For these points you don't need define a plane");
        return keep_shown_plane();
    }
    // Points that coincide or lie on one line give a normal of length zero, by which the tilt
    // could not be divided.
    if (length <= 1e-4f) {
        formats::Info_Message("The points aren't defining a plane");
        return keep_shown_plane();
    }
    // Brings an angle into 0 to 360. The normal (0,-1,0) has atan2 at -90, which gives a turn of
    // 270, and a tilt of 90.
    auto full_turn = [](double degrees) { return static_cast<float>(std::fmod(degrees + 360.0, 360.0)); };
    v.Plane_Turn = full_turn(std::atan2(n[1], n[0]) / Rad);
    // Rounding can push the quotient just past 1, where acos has no value; the clamp prevents
    // that.
    v.Plane_Tilt = full_turn(std::acos(std::clamp(n[2] / length, -1.0f, 1.0f)) / Rad);
    std::array<core::Vec3<float>, 3> q{};
    // Rotate_To_Plane is given the vector alone, so turn and tilt must already be stored in the
    // view.
    for (std::size_t k = 0; k < 3; ++k) q[k] = Rotate_To_Plane(cart[k]);
    auto centre = [&](std::size_t i) {
        // The middle of the extent, not the mean of the points: 0, 1 and 4 give 2. The outer
        // points are then equally far from the centre.
        const float lo = std::min({q[0][i], q[1][i], q[2][i]});
        const float hi = std::max({q[0][i], q[1][i], q[2][i]});
        return 0.5f * (lo + hi);
    };
    const float uc = centre(0), vc = centre(1);
    v.Plane_U_Range = {uc - radius, uc + radius};
    v.Plane_V_Range = {vc - radius, vc + radius};
    // All three points share this coordinate in the plane's frame, so one of them is enough.
    v.Plane_Offset = q[2][2];
    v.Plane_Mode = true;
    for (std::size_t k = 0; k < 3; ++k) {
        std::string text;
        // The texts are rewritten from the numbers with four decimals, so the dialog opens next
        // time with the accepted points in a uniform form, at most 40 characters long.
        for (std::size_t i = 0; i < 3; ++i) {
            if (i > 0) text += "   ";
            text += core::trim_right(core::fmt_fixed(p[k][i], 12, 4));
        }
        const std::size_t first = text.find_first_not_of(' ');
        text = first == std::string::npos ? std::string() : text.substr(first);
        v.Plane_Point_Texts[k] = text.substr(0, 40);
    }
    Draw_Section();
}


// The layer and the sum are reset before the dialog opens, so they change even when it is
// cancelled; the section is therefore drawn again in both cases.
void Map_Limits_Command() {
    Section_View& v = The_Section_View();
    if (v.Plot_Kind == Plot_Isosurface) return Iso_Limits_Command();
    v.Layer = {1, 1, 1};
    v.Added_Layers = false;
    v.Layer_Range_Count = 1;
    Map_Data& map = The_Map_Data();
    // Ordered as minimum and maximum of x, y and z, to match Box_Limits index by index.
    constexpr std::array<int, 6> fields{1071, 1074, 1072, 1075, 1073, 1076};
    gui::WDialogLoad(110);
    for (std::size_t i = 0; i < 6; ++i) gui::WDialogPutReal(fields[i], map.Box_Limits[i], "(F8.3)");
    std::array<float, 6> limits{};
    const int button = Show_Modal_Until_Read([&] {
        for (std::size_t i = 0; i < 6; ++i) limits[i] = static_cast<float>(gui::WDialogGetReal(fields[i]));
        return std::all_of(limits.begin(), limits.end(), [](float x) { return std::isfinite(x); });
    });
    gui::WDialogUnload();
    if (button == 1) {
        // A minimum typed above its maximum is taken as the lower end: the
        // box is sampled upwards from its minimum and drawn so.
        for (std::size_t i = 0; i < 3; ++i)
            if (limits[2 * i] > limits[2 * i + 1]) std::swap(limits[2 * i], limits[2 * i + 1]);
        map.Box_Limits = limits;
        for (std::size_t i = 0; i < 3; ++i) {
            const int n = map.Grid_Size[i];
            // The grid size stays fixed and the step stretches with the limits: 0 to 2 on 50
            // points gives 0.04. Equal limits would give a step of 0 and get 1 instead.
            const float step = n >= 1 ? std::abs(limits[2 * i + 1] - limits[2 * i]) / static_cast<float>(n) : 1.0f;
            map.Box_Step[i] = step <= 1e-4f ? 1.0f : step;
        }
        Fill_Map_Box();
    }
    Draw_Section();
}

void Pointer_Move_Handler() {
    Section_View& v = The_Section_View();
    const gui::Message& m = Plot_Message();
    switch (v.Plot_Kind) {
        case Plot_Isosurface: return Iso_Pointer_Move();
        case Plot_Contour_3D: {
            const float x = static_cast<float>(m.x), y = static_cast<float>(m.y);
            const float dx = x - v.Mouse_Position[0], dy = y - v.Mouse_Position[1];
            // Stored before the button is tested, so that a drag starts from the latest position
            // and not from where the last one ended.
            v.Mouse_Position = {x, y};
            if (v.Mouse_Button != 1) return;
            // Only the direction of the movement counts: each message turns the view by one
            // degree, however far the mouse went. fmod brings 359 + 1 back to 0.
            v.View_Azimuth = std::fmod(v.View_Azimuth + (dx > 0.0f ? 1.0f : -1.0f), 360.0f);
            // The elevation moves in steps of 0.75 and stops at 0 and 45 degrees.
            v.View_Elevation = dy > 0.0f ? std::min(v.View_Elevation + 0.75f, 45.0f)
                                         : std::max(v.View_Elevation - 0.75f, 0.0f);
            return Draw_Section();
        }
        default: {
            const int pane = Plot_Pane();
            std::array<double, 4> area{}, units{};
            // Computed anew for each message, so a resized pane is taken into account at once.
            Section_Plot_Frame(gui::Pane_Width(pane), gui::Pane_Height(pane), area, units);
            // An area without width or height would mean a division by zero below.
            if (!(area[2] > area[0]) || !(area[3] > area[1])) return Show_Section_Status();
            // Linear mapping from the fraction of the window to the units of the section. With the
            // area from 0.125 to 0.875 and units from 0 to 1, a pointer at 0.3125 gives 0.25.
            // Positions outside the area give values beyond the units, which pointer_in_section
            // turns away.
            const double p = units[0] + (m.x - area[0]) / (area[2] - area[0]) * (units[2] - units[0]);
            const double q = units[1] + (m.y - area[1]) / (area[3] - area[1]) * (units[3] - units[1]);
            return pointer_in_section(static_cast<float>(p), static_cast<float>(q));
        }
    }
}

}  // namespace kestrel::mapforge
