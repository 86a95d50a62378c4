// SPDX-License-Identifier: GPL-3.0-or-later
#include "shell/adjust_dialogs.hpp"

#include <algorithm>
#include <cmath>

#include "files/store.hpp"
#include "kestrel/core/fixed_text.hpp"
#include "kestrel/gui/core.hpp"
#include "kestrel/instrument/pattern_record.hpp"
#include "plot/overlays.hpp"
#include "plot/plot_state.hpp"
#include "profile_ops/records.hpp"
#include "shell/dispatch.hpp"
#include "shell/region_dialogs.hpp"
#include "shell/real_fields.hpp"

namespace kestrel::tracewell {

using gui::Cell_Kind;
using gui::Field_Kind;

namespace {

// Builds and runs the dialogs that shift, stretch, rescale and focus loaded profiles, working
// straight on the profiles in Store() and the window limits in Plot(). The three grid dialogs
// share run_selection, which keeps its own message loop, turns the ticks into a selection and,
// unless the manual box is on, passes the typed numbers to apply_map. Shift, Normalize and Focus
// go through modal instead, which leaves the dialog loaded so that its fields can still be read;
// unload must follow on both the OK and the cancel path. Refusals that need no typed input come
// before the dialog is loaded.
std::string trimmed(const std::string& s) { return std::string(core::trim_right(s)); }

// Offset treats its two numbers as displacements of both axes; the two scalings share one path and
// differ in the axis handed to apply_map and the letter in the refusal message.
enum class Adjust { Offset, Scale_X, Scale_Y };

// Ties one dialog's control numbers to its behaviour, so that run_selection needs no branch per
// dialog. For the scalings the order of fields is fixed as reference, present, new, because
// run_selection passes them to Scaling_Map by position.
struct Selection_Ids {
    Adjust what;
    int dialog, grid, manual_box;
    int fields[3];  // Offset: dx, dy, 0
    const char* nothing;  // the message when nothing is ticked
};

constexpr Selection_Ids Offset_Ids{Adjust::Offset, Offset_Dialog_Id, Offset_Grid, Offset_Manual_Box,
                                   {Offset_X_Field, Offset_Y_Field, 0},
                                   "No files have been selected for offset/align. Operation cancelled"};
constexpr Selection_Ids Scale_X_Ids{Adjust::Scale_X, Scale_X_Dialog_Id, Scale_X_Grid, Scale_X_Manual_Box,
                                    {Scale_X_Reference, Scale_X_Present, Scale_X_New},
                                    "No files have been selected for scaling X. Operation cancelled"};
constexpr Selection_Ids Scale_Y_Ids{Adjust::Scale_Y, Scale_Y_Dialog_Id, Scale_Y_Grid, Scale_Y_Manual_Box,
                                    {Scale_Y_Reference, Scale_Y_Present, Scale_Y_New},
                                    "No files have been selected for scaling Y. Operation cancelled"};

// A zero in fields marks an unused slot, as in the third one of Offset, and is skipped because no
// control has that number.
void number_fields(const Selection_Ids& ids, bool enabled) {
    for (int f : ids.fields)
        if (f != 0) gui::WDialogFieldState(f, enabled ? gui::Field_State::Enabled : gui::Field_State::Disabled);
}

void ordered(float& low, float& high) {
    if (low > high) std::swap(low, high);
}

// The map v -> v f + o on the ticked profiles' abscissae (x) or intensities.
void apply_map(const std::vector<int>& selection, bool x, float f, float o) {
    // The selection is indexed from 0 while profiles count from 1, so it must hold at least
    // Profile_Count entries; run_selection sizes it so before calling here.
    Profile_Store& s = Store();
    for (int i = 1; i <= s.Profile_Count; ++i) {
        if (selection[static_cast<std::size_t>(i - 1)] == 0) continue;
        auto& p = s.Pattern(i);
        // A negative npts counts as 0, and the array's own size caps the loop, so a record whose
        // count exceeds its stored values is not read past the end.
        const std::size_t n = std::min<std::size_t>(static_cast<std::size_t>(std::max(p.npts, 0)),
                                                    (x ? p.x : p.y).size());
        std::vector<float>& v = x ? p.x : p.y;
        for (std::size_t k = 0; k < n; ++k) v[k] = v[k] * f + o;
        // Intensities scaled: their variances follow (the offset leaves them).
        if (!x) Scale_Intensity_Variances(p, f);
        // The limits go through the same map as the points instead of being searched for again, so
        // limits that differ from the points' extremes keep their relation to them. With f = -1
        // and o = 20, limits 5 and 30 become 15 and -10, and ordered swaps them to -10 and 15.
        float& low = x ? p.xmin : p.ymin;
        float& high = x ? p.xmax : p.ymax;
        low = low * f + o;
        high = high * f + o;
        ordered(low, high);  // a mirroring factor leaves the limits the right way round
        // Excluded regions are intervals in x, so a change of intensities ends here and leaves
        // them alone.
        if (!x) continue;
        Prf_Data& r = s.Record(i);
        // The stored count is clamped to the array capacity before it is used as an index bound.
        const int m = std::clamp(r.N_Excluded, 0, Max_Excluded_Regions);
        for (int k = 0; k < m; ++k) {
            float& a = r.Excluded_Low[static_cast<std::size_t>(k)];
            float& b = r.Excluded_High[static_cast<std::size_t>(k)];
            a = a * f + o;
            b = b * f + o;
            ordered(a, b);
        }
    }
}

// Runs one grid dialog from loading to unloading. Status is 0 only when OK was pressed with at
// least one profile ticked and, for a scaling with typed numbers, a map exists. On cancel the
// selection is left as the caller passed it; once OK is pressed it is rewritten, even if the
// scaling is then refused.
void run_selection(const Selection_Ids& ids, bool& manual, std::vector<int>& selection, int& status,
                   std::string& message) {
    const int n = Store().Profile_Count;
    // Must agree with the box ticked below and the disabled number fields: the loop updates manual
    // only when the box changes, so an untouched box returns this value.
    manual = true;
    gui::Register_Dialog(Adjust_Dialog_Resource(ids.dialog));
    gui::WDialogLoad(ids.dialog);
    gui::WGridRows(ids.grid, n);
    number_fields(ids, false);
    gui::WDialogPutCheckBox(ids.manual_box, true);
    for (int i = 1; i <= n; ++i) {
        gui::WGridPutCellString(ids.grid, 1, i, trimmed(Store().Record(i).File_Name));
        gui::WGridPutCellString(ids.grid, 2, i, trimmed(Store().Record(i).Kind));
        gui::WGridPutCellCheckBox(ids.grid, 3, i, false);
        // The tick cell of a profile-file row is locked here, and the select-all button skips the
        // same rows, since it writes cells from code and not through the user.
        if (Is_Profile_File_Profile(i)) gui::WGridStateCell(ids.grid, 3, i, gui::Cell_State::Read_Only);
    }
    // Semi-modeless display does not wait for an answer, so the loop below fetches the messages
    // itself until OK, Cancel or a close request.
    gui::WDialogShow(gui::Dialog_Default_Position, gui::Dialog_Default_Position, 0, gui::Dialog_Mode::Semi_Modeless);
    bool ok = false;
    for (;;) {
        const gui::Message m = gui::Get_Message();
        // The field and grid calls act on the current dialog, so it is selected again after each
        // message, before anything below reads or writes its controls.
        gui::WDialogSelect(ids.dialog);
        // Exposure of the main window is tested before the filter on the dialog's number,
        // otherwise the overlays would not be redrawn while the dialog is open.
        if (Main_Window_Expose(m)) {
            Refresh_Plot_Overlays();
            continue;
        }
        if (m.window != ids.dialog) continue;
        if (m.kind == gui::Message_Kind::Field_Changed && m.value1 == ids.manual_box) {
            manual = gui::WDialogGetCheckBox(ids.manual_box);
            number_fields(ids, !manual);
            continue;
        }
        // Closing the window counts as button 2, Cancel; any other message gives 0, which matches
        // no button and lets the loop go on.
        const int button = m.kind == gui::Message_Kind::Close_Request ? 2
                           : m.kind == gui::Message_Kind::Push_Button ? m.value1
                                                                      : 0;
        if (button == 2) break;
        if (button == 1) {
            ok = true;
            break;
        }
        if (button == Deselect_All_Button)
            for (int i = 1; i <= n; ++i) gui::WGridPutCellCheckBox(ids.grid, 3, i, false);
        if (button == Select_All_Button)
            for (int i = 1; i <= n; ++i)
                if (!Is_Profile_File_Profile(i)) gui::WGridPutCellCheckBox(ids.grid, 3, i, true);
    }
    // Each way out after the loop calls this once, and only after the last read of a grid cell or
    // number field, because the values are fetched from the loaded dialog.
    const auto finish = [&] {
        gui::WDialogSelect(ids.dialog);
        gui::WDialogUnload();
    };
    if (!ok) {
        message = "Cancelled";
        status = -1;
        finish();
        return;
    }
    status = 0;
    // Starts from all zeros so that entries left by an earlier call cannot survive; the size is
    // the profile count taken when the dialog opened.
    selection.assign(static_cast<std::size_t>(n), 0);
    int ticked = 0;
    for (int i = 1; i <= n; ++i)
        if (gui::WGridGetCellCheckBox(ids.grid, 3, i)) {
            selection[static_cast<std::size_t>(i - 1)] = 1;
            ++ticked;
        }
    if (ticked == 0) {
        message = ids.nothing;
        status = -1;
        finish();
        return;
    }
    // In manual mode the typed numbers are ignored and no profile changes here; the caller gets
    // status 0 and the selection to work with.
    if (!manual) {
        const auto value = [](int field) { return static_cast<float>(gui::WDialogGetReal(field)); };
        if (ids.what == Adjust::Offset) {
            // A factor of 1 turns the map into a pure displacement. The x call moves abscissae, x
            // limits and excluded regions, the y call intensities and y limits, so neither depends
            // on the other's result.
            apply_map(selection, true, 1.0f, value(ids.fields[0]));
            apply_map(selection, false, 1.0f, value(ids.fields[1]));
        } else {
            float f = 0, o = 0;
            // The map is worked out once, before any profile is touched, so a refusal leaves all
            // of them unchanged.
            if (!Scaling_Map(value(ids.fields[0]), value(ids.fields[1]), value(ids.fields[2]), f, o)) {
                // The present value on the reference maps nothing: refused,
                // no profile changed.
                message = std::string("The present value equals the reference (fixe): no scaling of ") +
                          (ids.what == Adjust::Scale_X ? "X" : "Y") + " is defined. Operation cancelled";
                status = -1;
                finish();
                return;
            }
            apply_map(selection, ids.what == Adjust::Scale_X, f, o);
        }
    }
    finish();
}

// The smallest and largest of a profile's first npts values (empty: the
// huge value as minimum and its negative as maximum).
void extremes(const std::vector<float>& v, int npts, float& low, float& high) {
    // Starting from the opposite extremes lets the first value replace both. A NaN compares false
    // in min and max and is passed over.
    low = instrument::Pattern_Huge;
    high = -instrument::Pattern_Huge;
    const std::size_t n = std::min<std::size_t>(static_cast<std::size_t>(std::max(npts, 0)), v.size());
    for (std::size_t k = 0; k < n; ++k) {
        low = std::min(low, v[k]);
        high = std::max(high, v[k]);
    }
}

}  // namespace

// With r = 10, p = 20, n = 40 the factor is 30 / 10 = 3 and the offset 10 * (-20) / 10 = -20: 10
// stays at 10 and 20 goes to 40. With n = 0 instead, f = -1 and o = 20, which mirrors the profile
// about 10.
bool Scaling_Map(float r, float p, float n, float& f, float& o) {
    f = o = 0.0f;
    if (p == r) return false;
    const float ff = (n - r) / (p - r), oo = r * (p - n) / (p - r);
    // Catches a quotient that overflows when p lies very close to r, and NaN input, which the
    // equality test above lets through. The outputs are still 0 at this point.
    if (!std::isfinite(ff) || !std::isfinite(oo)) return false;
    f = ff;
    o = oo;
    return true;
}

// Gives the description that run_selection and modal register before loading a dialog. An unknown
// number yields a resource with its id but no caption or fields.
gui::Dialog_Resource Adjust_Dialog_Resource(int dialog) {
    // The column order is relied on by run_selection, which writes name, type and tick to columns
    // 1, 2 and 3 and reads the ticks back from column 3.
    const auto grid = [](int id) {
        return gui::Dialog_Field{id, Field_Kind::Grid, "", 0, 0,
                                 {{"Filename", Cell_Kind::Text, 100, true},
                                  {"Type", Cell_Kind::Text, 30, true},
                                  {"Sel", Cell_Kind::Check_Box, 16, false}}};
    };
    // Numbers 1 and 2 are what the message loop and modal test for as OK and Cancel, so they must
    // stay the same in every dialog here.
    const std::vector<gui::Dialog_Field> buttons = {{1, Field_Kind::Push_Button, "OK"},
                                                    {2, Field_Kind::Push_Button, "Cancel"},
                                                    {Select_All_Button, Field_Kind::Push_Button, "Select all"},
                                                    {Deselect_All_Button, Field_Kind::Push_Button, "Deselect all"}};
    gui::Dialog_Resource d;
    d.id = dialog;
    const auto add = [&](std::vector<gui::Dialog_Field> f) { d.fields.insert(d.fields.end(), f.begin(), f.end()); };
    switch (dialog) {
        case Offset_Dialog_Id:
            d.caption = "Offset/Align profiles";
            add({{10500, Field_Kind::Group_Box, "Select profiles to offset/align"}, grid(Offset_Grid),
                 {Offset_X_Field, Field_Kind::Real, "Offset X"},
                 {Offset_Y_Field, Field_Kind::Real, "Offset Y"},
                 {Offset_Manual_Box, Field_Kind::Check_Box, "Align manually from graphic"}});
            add(buttons);
            break;
        case Scale_X_Dialog_Id:
        case Scale_Y_Dialog_Id: {
            const bool x = dialog == Scale_X_Dialog_Id;
            d.caption = x ? "Scaling X profiles" : "Scaling Y profiles";
            const Selection_Ids& ids = x ? Scale_X_Ids : Scale_Y_Ids;
            // The group box and label numbers are derived from the dialog number, for example
            // 15400 and 15401 for dialog 154, so the two scaling dialogs do not share them.
            add({{dialog * 100, Field_Kind::Group_Box, x ? "Select profiles to scaling X axe" : "Select profiles to scaling Y axe"},
                 {dialog * 100 + 1, Field_Kind::Label, "PRF type profiles can't be selected"},
                 grid(ids.grid),
                 {ids.fields[0], Field_Kind::Real, x ? "X reference (fixe) :" : "Y reference (fixe) :"},
                 {ids.fields[1], Field_Kind::Real, x ? "Present X value :" : "Present Y value :"},
                 {ids.fields[2], Field_Kind::Real, x ? "New X value :" : "New Y value :"},
                 {ids.manual_box, Field_Kind::Check_Box,
                  x ? "Scaling X manually from graphic" : "Scaling Y manually from graphic"}});
            add(buttons);
            break;
        }
        case Shift_Dialog_Id:
            d.caption = "Shift profiles";
            add({{14300, Field_Kind::Label, "New value / Last value"},
                 {Shift_X_Field, Field_Kind::Real, "Shift X :"},
                 {Shift_Last_X_Field, Field_Kind::Real, "Last value"},
                 {Shift_Y_Field, Field_Kind::Real, "Shift Y :"},
                 {Shift_Last_Y_Field, Field_Kind::Real, "Last value"},
                 {1, Field_Kind::Push_Button, "OK"},
                 {2, Field_Kind::Push_Button, "Cancel"}});
            break;
        case Normalize_Dialog_Id:
            d.caption = "Normalize Profiles (Same Monitor)";
            add({{Average_Monitor_Field, Field_Kind::Real, "Average Monitor:"},
                 {Normalization_Monitor_Field, Field_Kind::Real, "Normalization Monitor:"},
                 {1, Field_Kind::Push_Button, "OK"},
                 {2, Field_Kind::Push_Button, "Cancel"}});
            break;
        case Focus_Dialog_Id:
            d.caption = "Focus";
            add({{19300, Field_Kind::Group_Box, "Focus 2D-plot between exact values of (x,y)"},
                 {Focus_Xmin_Field, Field_Kind::Real, "Xmin ="},
                 {Focus_Xmax_Field, Field_Kind::Real, "Xmax ="},
                 {Focus_Ymin_Field, Field_Kind::Real, "Ymin"},
                 {Focus_Ymax_Field, Field_Kind::Real, "Ymax"},
                 {1, Field_Kind::Push_Button, "OK"},
                 {2, Field_Kind::Push_Button, "Cancel"}});
            break;
        default: break;
    }
    return d;
}

void Offset_Align_Dialog(bool& manual, std::vector<int>& selection, int& status, std::string& message) {
    run_selection(Offset_Ids, manual, selection, status, message);
}
void Scale_X_Dialog(bool& manual, std::vector<int>& selection, int& status, std::string& message) {
    run_selection(Scale_X_Ids, manual, selection, status, message);
}
void Scale_Y_Dialog(bool& manual, std::vector<int>& selection, int& status, std::string& message) {
    run_selection(Scale_Y_Ids, manual, selection, status, message);
}

// Compares each profile with the first, point by point and with exact float equality, so abscissae
// that differ only by rounding count as different. Fewer than two profiles are uniform by
// definition, which includes an empty store.
bool Profiles_Uniform() {
    const Profile_Store& s = Store();
    if (s.Profile_Count < 2) return true;
    const auto& first = Store().Pattern(1);
    for (int i = 2; i <= s.Profile_Count; ++i) {
        const auto& p = Store().Pattern(i);
        if (p.npts != first.npts) return false;
        const auto n = static_cast<std::size_t>(std::max(p.npts, 0));
        // The size tests come first because std::equal reads n values from both arrays; an array
        // shorter than its point count makes the answer false.
        if (p.x.size() < n || first.x.size() < n || !std::equal(p.x.begin(), p.x.begin() + static_cast<std::ptrdiff_t>(n), first.x.begin()))
            return false;
    }
    return true;
}

namespace {

// Loads a modal dialog, fills it, shows it; true when OK closed it.
template <class Fill>
bool modal(int dialog, Fill fill) {
    gui::Register_Dialog(Adjust_Dialog_Resource(dialog));
    gui::WDialogLoad(dialog);
    fill();
    gui::WDialogShow(gui::Dialog_Default_Position, gui::Dialog_Default_Position, 0, gui::Dialog_Mode::Modal);
    return gui::Dialog_Exit_Button() == 1;
}

void unload(int dialog) {
    gui::WDialogSelect(dialog);
    gui::WDialogUnload();
}

}  // namespace

void Shift_Profiles_Dialog(int& status, std::string& message) {
    Profile_Store& s = Store();
    status = -1;
    if (s.Prf_Loaded) {
        message = "Profile PRF in memory. Operation not permitted";
        return;
    }
    const bool ok = modal(Shift_Dialog_Id, [&] {
        // The new-value fields start from the spacing already applied, and the last-value fields
        // are disabled because they only show it for reference.
        gui::WDialogPutReal(Shift_X_Field, Shown_Real(s.Shift_Last_X));
        gui::WDialogPutReal(Shift_Last_X_Field, Shown_Real(s.Shift_Last_X));
        gui::WDialogPutReal(Shift_Y_Field, Shown_Real(s.Shift_Last_Y));
        gui::WDialogPutReal(Shift_Last_Y_Field, Shown_Real(s.Shift_Last_Y));
        gui::WDialogFieldState(Shift_Last_X_Field, gui::Field_State::Disabled);
        gui::WDialogFieldState(Shift_Last_Y_Field, gui::Field_State::Disabled);
    });
    if (!ok) {
        message = "Cancelled";
        unload(Shift_Dialog_Id);
        return;
    }
    const float x = static_cast<float>(gui::WDialogGetReal(Shift_X_Field));
    const float y = static_cast<float>(gui::WDialogGetReal(Shift_Y_Field));
    // Only the change of spacing is applied, since the profiles already carry the old one. With a
    // last value of 0.5 and 2 typed, dx is 1.5: profile 3 moves by 2 * 1.5 = 3 on top of the
    // earlier 1, giving 4 = 2 * 2 in all.
    const float dx = x - s.Shift_Last_X, dy = y - s.Shift_Last_Y;
    for (int i = 1; i <= s.Profile_Count; ++i) {
        // The multiplier is 0 for the first profile, which therefore stays in place as the origin
        // of the stack.
        const float m = static_cast<float>(i - 1);
        auto& p = s.Pattern(i);
        const std::size_t n = std::min<std::size_t>(static_cast<std::size_t>(std::max(p.npts, 0)),
                                                    std::min(p.x.size(), p.y.size()));
        for (std::size_t k = 0; k < n; ++k) {
            p.x[k] += m * dx;
            p.y[k] += m * dy;
        }
        Prf_Data& r = s.Record(i);
        const int e = std::clamp(r.N_Excluded, 0, Max_Excluded_Regions);
        for (int k = 0; k < e; ++k) {
            r.Excluded_Low[static_cast<std::size_t>(k)] += m * dx;
            r.Excluded_High[static_cast<std::size_t>(k)] += m * dx;
        }
        extremes(p.x, p.npts, p.xmin, p.xmax);
        extremes(p.y, p.npts, p.ymin, p.ymax);
    }
    // Stored only after every profile has moved, as the next call measures its displacement from
    // these values; typing 0 then takes the shift off again, up to rounding.
    s.Shift_Last_X = x;
    s.Shift_Last_Y = y;
    unload(Shift_Dialog_Id);
    status = 0;
}

void Normalize_Monitor_Dialog(int& status, std::string& message) {
    Profile_Store& s = Store();
    status = -1;
    if (s.Prf_Loaded) {
        message = "Profile PRF in memory. Operation not permitted";
        return;
    }
    if (!Profiles_Uniform()) {
        message = "Normalization impossible: non-uniform profiles";
        return;
    }
    float sum = 0.0f;
    for (int i = 1; i <= s.Profile_Count; ++i) {
        const float monitor = s.Pattern(i).monitor;
        // Written as a negated comparison so that a NaN monitor is refused too. All monitors are
        // checked before the dialog opens, which also keeps the later division by p.monitor away
        // from zero.
        if (!(monitor >= 1.0f)) {
            message = "Normalization impossible: some profile has no valid monitor";
            return;
        }
        sum += monitor;
    }
    // An empty store passes both the uniformity test and the loop above, so it is stopped here,
    // before the division by Profile_Count.
    if (s.Profile_Count < 1) {
        message = "Normalization impossible: some profile has no valid monitor";
        return;
    }
    const float average = std::max(1.0f, sum / static_cast<float>(s.Profile_Count));
    const bool ok = modal(Normalize_Dialog_Id, [&] {
        gui::WDialogPutReal(Average_Monitor_Field, average, "(F12.2)");
        gui::WDialogPutReal(Normalization_Monitor_Field, average, "(F12.2)");
    });
    if (!ok) {
        message = "Cancelled";
        unload(Normalize_Dialog_Id);
        return;
    }
    float monitor = static_cast<float>(gui::WDialogGetReal(Normalization_Monitor_Field));
    // A typed value below 1, or NaN, falls back to the average: with monitors 100 and 300, typing
    // 0 gives 200.
    if (!(monitor >= 1.0f)) monitor = average;
    for (int i = 1; i <= s.Profile_Count; ++i) {
        auto& p = s.Pattern(i);
        // With M = 200, a profile counted with monitor 100 is doubled and one with 300 is
        // multiplied by about 0.667, which puts both on the same monitor.
        const float factor = monitor / p.monitor;
        const std::size_t n = std::min<std::size_t>(static_cast<std::size_t>(std::max(p.npts, 0)), p.y.size());
        for (std::size_t k = 0; k < n; ++k) p.y[k] *= factor;
        // The variances must be given the same factor as the intensities, or the error estimates
        // would no longer belong to the scaled values.
        Scale_Intensity_Variances(p, factor);
        extremes(p.y, p.npts, p.ymin, p.ymax);
    }
    unload(Normalize_Dialog_Id);
    status = 0;
}

void Focus_Profile_Dialog(int& status, std::string& message) {
    Plot_State& plot = Plot();
    const bool ok = modal(Focus_Dialog_Id, [&] {
        gui::WDialogPutReal(Focus_Xmin_Field, Shown_Real(plot.WinXmin));
        gui::WDialogPutReal(Focus_Xmax_Field, Shown_Real(plot.WinXmax));
        gui::WDialogPutReal(Focus_Ymin_Field, Shown_Real(plot.WinYmin));
        gui::WDialogPutReal(Focus_Ymax_Field, Shown_Real(plot.WinYmax));
    });
    // The plot window is written only after OK, so cancelling keeps the previous limits.
    if (ok) {
        plot.WinXmin = static_cast<float>(gui::WDialogGetReal(Focus_Xmin_Field));
        plot.WinXmax = static_cast<float>(gui::WDialogGetReal(Focus_Xmax_Field));
        plot.WinYmin = static_cast<float>(gui::WDialogGetReal(Focus_Ymin_Field));
        plot.WinYmax = static_cast<float>(gui::WDialogGetReal(Focus_Ymax_Field));
    }
    status = ok ? 0 : -1;
    // Success clears the message here, whereas the other dialogs leave the caller's text as it was
    // when they return 0.
    message = ok ? "" : "Cancelled";
    unload(Focus_Dialog_Id);
}

}  // namespace kestrel::tracewell
