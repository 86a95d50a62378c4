// SPDX-License-Identifier: GPL-3.0-or-later
#include "profile_ops/corrections.hpp"

#include <algorithm>
#include <cmath>

#include "kestrel/core/fixed_text.hpp"
#include "kestrel/formats/messages.hpp"
#include "kestrel/gui/core.hpp"
#include "kestrel/gui/sys.hpp"
#include "plot/plot_redraw.hpp"
#include "profile_ops/records.hpp"
#include "shell/dispatch.hpp"
#include "shell/real_fields.hpp"

namespace kestrel::tracewell {

using gui::Cell_Kind;
using gui::Field_Kind;

// Changes loaded profiles in place, either by a shift and multiplier typed for a profile or by the
// point-by-point efficiencies of a file. The multiply dialog turns its grid into rows for
// Apply_Multiply_Shift, which also adds what it applied to the running totals held here for the
// session; saving writes those totals. Both kinds of correction end by recomputing the stored
// limits, because Normalising_Factors works from the stored maximum and not from the points.
Profile_Ops_State& Profile_Ops() {
    static Profile_Ops_State state;
    return state;
}

namespace {

std::string trimmed(const std::string& s) { return std::string(core::trim_right(s)); }

std::size_t points_of(const instrument::Diffraction_Pattern& p) {
    // A negative npts is raised to 0 before the cast, which would otherwise turn it into a huge
    // count. With npts 500, 500 abscissae and 480 intensities the result is 480, so indexing both
    // arrays up to it stays in range.
    return std::min({static_cast<std::size_t>(std::max(p.npts, 0)), p.x.size(), p.y.size()});
}

void add_name(std::string& list, int profile) {
    if (!list.empty()) list += ' ';
    list += trimmed(Store().Record(profile).File_Name);
}

}  // namespace

void Recompute_Limits(instrument::Diffraction_Pattern& p) {
    const std::size_t n = points_of(p);
    // A profile without points keeps these starting values, so its minimum lies above its maximum.
    p.xmin = p.ymin = instrument::Pattern_Huge;
    p.xmax = p.ymax = -instrument::Pattern_Huge;
    for (std::size_t k = 0; k < n; ++k) {
        p.xmin = std::min(p.xmin, p.x[k]);
        p.xmax = std::max(p.xmax, p.x[k]);
        p.ymin = std::min(p.ymin, p.y[k]);
        p.ymax = std::max(p.ymax, p.y[k]);
    }
}

bool Apply_Multiply_Shift(const std::vector<Multiply_Shift_Row>& rows, std::string& refused) {
    refused.clear();
    Profile_Store& s = Store();
    // Row i - 1 belongs to profile i. Surplus rows are ignored, and profiles beyond the last row
    // stay as they are.
    const int n = std::min<int>(s.Profile_Count, static_cast<int>(rows.size()));
    bool any = false;
    for (int i = 1; i <= n; ++i) any = any || rows[static_cast<std::size_t>(i - 1)].ticked;
    // False means that no row was ticked. A ticked row that is refused below still gives true, so
    // the caller has to look at refused as well.
    if (!any) return false;
    Profile_Ops_State& st = Profile_Ops();
    for (int i = 1; i <= n; ++i) {
        const Multiply_Shift_Row& r = rows[static_cast<std::size_t>(i - 1)];
        if (!r.ticked) continue;
        // Tested before the profile is touched: one infinite or NaN value refuses the whole row,
        // shift and factor together, and the other rows go on.
        if (!std::isfinite(r.shift) || !std::isfinite(r.factor)) {
            add_name(refused, i);
            continue;
        }
        auto& p = s.Pattern(i);
        for (float& x : p.x) x += r.shift;
        for (float& y : p.y) y *= r.factor;
        Scale_Intensity_Variances(p, r.factor);
        // The stored limits follow the points: a negative factor turns the
        // intensities over, and a stale maximum would mislead a later
        // normalisation.
        Recompute_Limits(p);
        const auto k = static_cast<std::size_t>(i - 1);
        // Successive corrections add their shifts and multiply their factors. Applying 0.02 and 2,
        // then 0.01 and 3, raises the total shift by 0.03 and the total multiplier sixfold.
        // Refused rows do not get here, so the totals match what the points went through.
        st.Applied_XShift[k] += r.shift;
        st.Applied_YMult[k] *= r.factor;
    }
    return true;
}

void Normalising_Factors(float target, std::vector<float>& factors, std::string& refused) {
    refused.clear();
    const int n = std::min<int>(Store().Profile_Count, static_cast<int>(factors.size()));
    for (int i = 1; i <= n; ++i) {
        // A target of 1000 with a maximum of 250 gives 4. A maximum of 0 gives infinity, or NaN
        // when the target is 0 too; the entry in factors then keeps the caller's value and the
        // file name goes into refused.
        const float f = target / Store().Pattern(i).ymax;
        if (!std::isfinite(f)) {
            add_name(refused, i);
            continue;
        }
        factors[static_cast<std::size_t>(i - 1)] = f;
    }
}

std::vector<Efficiency_Record> Applied_Factor_Records() {
    std::vector<Efficiency_Record> v;
    const Profile_Ops_State& st = Profile_Ops();
    for (int i = 1; i <= Store().Profile_Count; ++i) {
        const auto k = static_cast<std::size_t>(i - 1);
        // An efficiency is a divisor, so the multiplier is recorded as its reciprocal: 4 becomes
        // 0.25. The shift is recorded as it was added. Profiles that were not changed get a record
        // too.
        v.push_back({i, st.Applied_XShift[k], 1.0f / st.Applied_YMult[k]});
    }
    return v;
}

void Apply_Efficiency_Read(const Efficiency_Read& read) {
    Profile_Store& s = Store();
    for (int i = 1; i <= s.Profile_Count; ++i) {
        auto& p = s.Pattern(i);
        // Efficiencies go by point index, and the same list serves every profile. Points beyond
        // the end of the list keep their values.
        const std::size_t n = std::min(points_of(p), read.eff.size());
        // A point divided by its efficiency has its variance divided by the
        // efficiency squared (a standard deviation by the efficiency).
        const bool with_sigma = p.sigma.size() >= n;
        for (std::size_t k = 0; k < n; ++k) {
            // With efficiency 0.5 an intensity of 50 becomes 100, a variance of 50 becomes 200 and
            // a standard deviation of 4 becomes 8. The absolute value keeps a standard deviation
            // from turning negative when the efficiency is.
            p.x[k] += read.shift[k];
            p.y[k] /= read.eff[k];
            if (with_sigma) p.sigma[k] /= p.sigma_is_variance ? read.eff[k] * read.eff[k] : std::abs(read.eff[k]);
        }
        Recompute_Limits(p);
    }
}

std::string Efficiency_Read_Report(const std::string& name, const Efficiency_Read& read) {
    // An empty text tells the caller that there is nothing to show, so a file read without
    // incident brings up no message.
    if (read.kept.empty() && read.stop_line == 0 && read.outside == 0) return {};
    std::string t = "Efficiency file " + name + ": " + std::to_string(read.records) + " record" +
                    (read.records == 1 ? "" : "s") + " read";
    if (read.outside > 0) t += ", " + std::to_string(read.outside) + " with a point number outside 1.." +
                               std::to_string(read.eff.size()) + " passed over";
    if (read.stop_line > 0)
        t += "\rReading stopped at line " + std::to_string(read.stop_line) + ": " + read.stop_reason;
    if (!read.kept.empty())
        t += "\rPoints that kept efficiency 1 (and shift 0 when they had no record): " + Point_Ranges(read.kept);
    // The list of point ranges can grow long and stands last, so the cut falls on it before the
    // counts and the reason for stopping.
    if (t.size() > 500) t.resize(500);
    return t;
}

gui::Dialog_Resource Multiply_Dialog_Resource() {
    gui::Dialog_Resource d;
    d.id = Multiply_Dialog_Id;
    d.caption = "Multiply Y / Shift X";
    // The grid columns are addressed by number in Multiply_Shift_Profiles: 2 is the tick, 3 the
    // shift and 4 the multiplier. A change of order here has to be made there too.
    d.fields = {{1008, Field_Kind::Label, "Multiply-Y / Shift-X patterns by user given values"},
                {Multiply_Grid, Field_Kind::Grid, "", 0, 0,
                 {{"Filename", Cell_Kind::Text, 100, true},
                  {"Sel", Cell_Kind::Check_Box, 16, false},
                  {"X-Shift", Cell_Kind::Real, 40, false, "(F10.4)"},
                  {"Y-Mult", Cell_Kind::Real, 40, false, "(F12.6)"}}},
                {Multiply_Shift_Field, Field_Kind::Real, ""},
                {Multiply_Set_Shift, Field_Kind::Push_Button, "Set X-Shift", 0, Multiply_Shift_Field},
                {Multiply_Factor_Field, Field_Kind::Real, ""},
                {Multiply_Set_Factor, Field_Kind::Push_Button, "Set Y-Multiplier", 0, Multiply_Factor_Field},
                {Multiply_Target_Field, Field_Kind::Real, ""},
                {Multiply_Normalise, Field_Kind::Push_Button, "Set Y-Multipliers to normalize maxima to the given value",
                 0, Multiply_Target_Field},
                {Multiply_Select_All, Field_Kind::Push_Button, "Selec. All"},
                {Multiply_Deselect_All, Field_Kind::Push_Button, "Deselec. All"},
                {Multiply_Save, Field_Kind::Push_Button, "Save Shifts/Mult"},
                {Multiply_Apply, Field_Kind::Push_Button, "Apply"},
                {Multiply_Close, Field_Kind::Push_Button, "Close"}};
    return d;
}

void Multiply_Shift_Profiles(int& status, std::string& message) {
    const int n = Store().Profile_Count;
    gui::Register_Dialog(Multiply_Dialog_Resource());
    gui::WDialogLoad(Multiply_Dialog_Id);
    gui::WDialogPutReal(Multiply_Shift_Field, 0.0, "(F10.4)");
    gui::WDialogPutReal(Multiply_Factor_Field, 1.0, "(F10.4)");
    gui::WDialogPutReal(Multiply_Target_Field, 0.0, "(F10.4)");
    gui::WGridRows(Multiply_Grid, n);
    for (int i = 1; i <= n; ++i) {
        gui::WGridPutCellString(Multiply_Grid, 1, i, trimmed(Store().Record(i).File_Name));
        gui::WGridPutCellCheckBox(Multiply_Grid, 2, i, false);
        // Shift 0 and multiplier 1 are neutral, so a row that is ticked but not edited leaves its
        // profile's values unchanged.
        gui::WGridPutCellReal(Multiply_Grid, 3, i, 0.0);
        gui::WGridPutCellReal(Multiply_Grid, 4, i, 1.0);
    }
    gui::WDialogShow(gui::Dialog_Default_Position, gui::Dialog_Default_Position, 0, gui::Dialog_Mode::Modeless);
    status = 0;
    // Both ways out of the loop call this. The dialog is selected first so that the unload applies
    // to it.
    const auto finish = [] {
        gui::WDialogSelect(Multiply_Dialog_Id);
        gui::WDialogUnload();
    };
    for (;;) {
        const gui::Message m = gui::Get_Message();
        if (Main_Window_Expose(m)) {
            Plot_Profiles();
            continue;
        }
        if (m.window != Multiply_Dialog_Id) continue;
        // Closing the window is treated as the Close button, so both leave through the same case.
        const int button = m.kind == gui::Message_Kind::Close_Request ? Multiply_Close
                           : m.kind == gui::Message_Kind::Push_Button ? m.value1
                                                                      : 0;
        if (button == 0) continue;
        gui::WDialogSelect(Multiply_Dialog_Id);
        switch (button) {
            case Multiply_Select_All:
            // One loop serves both buttons; the comparison with Multiply_Select_All gives the tick
            // to write.
            case Multiply_Deselect_All:
                for (int i = 1; i <= n; ++i) gui::WGridPutCellCheckBox(Multiply_Grid, 2, i, button == Multiply_Select_All);
                break;
            // Fills the column for unticked rows as well. The ticks count when Apply is pressed.
            case Multiply_Set_Shift:
                gui::WGridPutColumnReal(Multiply_Grid, 3, gui::WDialogGetReal(Multiply_Shift_Field));
                break;
            case Multiply_Set_Factor:
                gui::WGridPutColumnReal(Multiply_Grid, 4, gui::WDialogGetReal(Multiply_Factor_Field));
                break;
            case Multiply_Normalise: {
                // Starts from the multipliers now in the grid, because Normalising_Factors leaves
                // refused entries alone and those rows must get their own values back. This fills
                // in the grid; the profiles change at Apply.
                std::vector<float> factors(static_cast<std::size_t>(n));
                for (int i = 1; i <= n; ++i)
                    factors[static_cast<std::size_t>(i - 1)] = static_cast<float>(gui::WGridGetCellReal(Multiply_Grid, 4, i));
                std::string refused;
                Normalising_Factors(static_cast<float>(gui::WDialogGetReal(Multiply_Target_Field)), factors, refused);
                for (int i = 1; i <= n; ++i) gui::WGridPutCellReal(Multiply_Grid, 4, i, Shown_Real(factors[static_cast<std::size_t>(i - 1)]));
                if (!refused.empty())
                    formats::Error_Message("No multiplier normalises a maximum of 0; these rows keep theirs: " + refused);
                break;
            }
            case Multiply_Apply: {
                status = 0;
                std::vector<Multiply_Shift_Row> rows(static_cast<std::size_t>(n));
                std::string unreadable;
                bool ticked = false;
                for (int i = 1; i <= n; ++i) {
                    Multiply_Shift_Row& r = rows[static_cast<std::size_t>(i - 1)];
                    r.ticked = gui::WGridGetCellCheckBox(Multiply_Grid, 2, i);
                    // Remembers the tick before an unreadable row loses it below. If the ticked
                    // rows all hold unreadable text, the user is told about that text and not that
                    // nothing was selected.
                    ticked = ticked || r.ticked;
                    double shift = 0, factor = 0;
                    // Both cells are read before the results are combined; reading them inside the
                    // && would skip the multiplier whenever the shift failed.
                    const bool shift_read = gui::WGridGetCellReal(Multiply_Grid, 3, i, shift);
                    const bool factor_read = gui::WGridGetCellReal(Multiply_Grid, 4, i, factor);
                    const bool readable = shift_read && factor_read;
                    r.shift = static_cast<float>(shift);
                    r.factor = static_cast<float>(factor);
                    // A typed text that is no number is not taken for 0: the
                    // row is left out.
                    if (r.ticked && !readable) {
                        r.ticked = false;
                        unreadable += (unreadable.empty() ? "" : " ") + std::to_string(i);
                    }
                }
                // Apply without a tick ends the dialog with status -1, while an Apply with ticks
                // keeps it open.
                if (!ticked) {
                    message = "ERROR: No profile selected to multiply";
                    status = -1;
                    finish();
                    return;
                }
                if (!unreadable.empty())
                    formats::Error_Message("A shift or multiplier is not a number in rows " + unreadable +
                                           ": those rows are not applied");
                std::string refused;
                // The result is not needed, since the ticks were tested above. If unreadable text
                // has cleared them all, the call changes nothing.
                Apply_Multiply_Shift(rows, refused);
                if (!refused.empty())
                    formats::Error_Message("A shift or multiplier that is not a finite number is not applied to: " +
                                           refused);
                Plot_Profiles();
                // The dialog stays open with the grid as it was, so a second Apply works on
                // profiles already changed: a multiplier of 2 applied twice gives 4.
                break;
            }
            case Multiply_Save: {
                std::string why;
                // Writes the totals of what has been applied, not the values in the grid, so
                // numbers typed but not yet applied are not in the file.
                if (!Write_Efficiency_File(Efficiency_File_Name, Applied_Factor_Records(), why))
                    formats::Error_Message(why);
                break;
            }
            case Multiply_Close:
                // Closing gives -1 and "Cancelled" even after an Apply, and the changes already
                // made stay. A caller cannot take -1 to mean that the profiles are untouched.
                message = "Cancelled";
                status = -1;
                finish();
                return;
            default: break;
        }
    }
}

void Apply_Efficiency_Correction(int& status, std::string& message) {
    status = -1;
    const Profile_Store& s = Store();
    int N = 0;
    // The file is read for the longest profile: with 300 and 500 points N is 500, and
    // Apply_Efficiency_Read stops at the end of the shorter one.
    for (int i = 1; i <= s.Profile_Count; ++i) N = std::max(N, Store().Pattern(i).npts);
    if (s.Profile_Count > 0 && N == 0) {
        message = "ERROR zero points in profiles!";
        return;
    }
    const std::string name =
        gui::WSelectFile("Input Efficiency File |*.eff;*.xy|", gui::Select_Open, "Select Eff files to open");
    // The selector's flag and the name are both tested, so a blank name counts as a cancelled
    // choice.
    if (gui::Last_Selector_Ok() == 0 || core::is_blank(name)) {
        message = "Cancelled";
        return;
    }
    Efficiency_Read read;
    // On failure status is still -1 and no profile has been touched, because the whole file is
    // read before the correction starts.
    if (!Read_Efficiency_File(name, N, read, message)) return;
    status = 0;
    Apply_Efficiency_Read(read);
    const std::string report = Efficiency_Read_Report(trimmed(name), read);
    if (!report.empty()) formats::Info_Message(report);
}

}  // namespace kestrel::tracewell
