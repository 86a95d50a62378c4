// SPDX-License-Identifier: GPL-3.0-or-later
#include "profile_ops/combine.hpp"

#include <algorithm>
#include <cmath>

#include "files/store.hpp"
#include "kestrel/core/fixed_text.hpp"
#include "kestrel/core/format.hpp"
#include "kestrel/gui/core.hpp"
#include "plot/overlays.hpp"
#include "profile_ops/records.hpp"
#include "shell/dispatch.hpp"

namespace kestrel::tracewell {

using gui::Cell_Kind;
using gui::Field_Kind;

namespace {

// Builds a new last profile as the sum, average or difference of loaded ones. The two dialog
// routines collect profile numbers and pass them to the arithmetic routines, which make their
// checks before they append a copy of the first profile, so that a refusal leaves the store as it
// was. The copy's intensities are then combined in place, its variances follow, and the limits are
// taken last from the final values. Status is set to -1 on entry and becomes 0 only once the new
// profile is complete.
std::string trimmed(const std::string& s) { return std::string(core::trim_right(s)); }

// Exact comparison of the abscissae: a NaN differs from everything.
bool same_positions(const std::vector<float>& a, const std::vector<float>& b) {
    // Equal lengths keep b[i] in range below. Two empty arrays count as equal.
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (!(a[i] == b[i])) return false;
    return true;
}

// The limits of the intensities (none: the largest real and its negative).
void intensity_limits(instrument::Diffraction_Pattern& p) {
    // The copy still holds the limits of the profile it came from, so both restart at the opposite
    // extremes and the first intensity replaces them: 3, -1, 7 ends with ymin -1 and ymax 7. A NaN
    // compares false and leaves both as they are.
    p.ymin = instrument::Pattern_Huge;
    p.ymax = -instrument::Pattern_Huge;
    for (float v : p.y) {
        p.ymin = std::min(p.ymin, v);
        p.ymax = std::max(p.ymax, v);
    }
}

// The variances of a sum or difference of the profiles `others` with the
// copy p of the first: the sum of the variances of every profile, divided
// by `divisor` (the square of the count for an average). When a profile has
// no variances the result can carry none either.
void combine_variances(instrument::Diffraction_Pattern& p, const std::vector<const instrument::Diffraction_Pattern*>& others,
                       float divisor) {
    if (!p.sigma_allocated || p.sigma.size() < p.y.size()) return;
    // Tested for the whole list before a sigma is written, so the result cannot end up with some
    // points combined and others not. The size test also keeps the index in variance() within
    // range.
    for (const auto* o : others)
        if (!o->sigma_allocated || o->sigma.size() < p.y.size()) {
            p.sigma.clear();
            p.sigma_allocated = false;
            return;
        }
    // A profile keeps either variances or standard deviations: the sum is
    // made in variances and given back in the form of the first.
    const auto variance = [](const instrument::Diffraction_Pattern& q, std::size_t i) {
        return q.sigma_is_variance ? q.sigma[i] : q.sigma[i] * q.sigma[i];
    };
    for (std::size_t i = 0; i < p.y.size(); ++i) {
        // Standard deviations 3 and 4 give 9 + 16 = 25, stored as 5 for a sum. For an average of
        // two the divisor is 4, so 6.25 is stored as 2.5.
        float v = variance(p, i);
        for (const auto* o : others) v += variance(*o, i);
        v /= divisor;
        p.sigma[i] = p.sigma_is_variance ? v : std::sqrt(v);
    }
}

}  // namespace

void Sum_Selected_Profiles(const std::vector<int>& sel, int mode, int& status, std::string& message) {
    Profile_Store& s = Store();
    status = -1;
    if (sel.empty()) {
        message = "ERROR: No profile selected to make sum/average";
        return;
    }
    if (sel.size() == 1) {
        message = "ERROR: Only one profile selected to make sum/average";
        return;
    }
    const auto& first = s.Pattern(sel[0]);
    // The lengths of the whole selection are tested before positions are compared, so a difference
    // in length is reported first wherever it occurs in the selection.
    for (std::size_t k = 1; k < sel.size(); ++k)
        if (s.Pattern(sel[k]).x.size() != first.x.size()) {
            message = "ERROR: The X step size of selected profiles are not equal";
            return;
        }
    for (std::size_t k = 1; k < sel.size(); ++k)
        if (!same_positions(s.Pattern(sel[k]).x, first.x)) {
            message = "ERROR: The points of selected profiles are at different positions ";
            return;
        }
    // The copy brings the intensities of sel[0] with it, which is why the summing below starts at
    // the second selected profile. A result of 0 means the store is full.
    const int n = Append_Profile_Copy(sel[0]);
    if (n == 0) {
        message = Full_Store_Message;
        return;
    }
    // This reference and those below are taken after the append, and first is not used again, so
    // nothing here depends on the store keeping its profiles in place.
    auto& p = s.Pattern(n);
    std::vector<const instrument::Diffraction_Pattern*> others;
    for (std::size_t k = 1; k < sel.size(); ++k) {
        const auto& y = s.Pattern(sel[k]).y;
        // The checks above compare abscissae, not intensities, so the shorter intensity array
        // bounds the loop.
        const std::size_t m = std::min(p.y.size(), y.size());
        for (std::size_t i = 0; i < m; ++i) p.y[i] = p.y[i] + y[i];
        others.push_back(&s.Pattern(sel[k]));
    }
    // The variance of a sum is the sum of the variances; that of an average
    // of n profiles is that sum over n squared.
    const auto count = static_cast<float>(sel.size());
    combine_variances(p, others, mode == Average_Mode ? count * count : 1.0f);
    Prf_Data& r = s.Record(n);
    if (mode == Average_Mode) {
        // Divided once after the whole sum is made: 10, 20 and 33 add up to 63 and give 21.
        for (float& v : p.y) v = v / count;
        r.Kind = "AVER";
        p.title = core::fixed("Average of profiles ", instrument::Pattern_Title_Length);
        r.File_Name = "<Average>";
    } else {
        r.Kind = "SUMM";
        p.title = core::fixed("Summation of profiles ", instrument::Pattern_Title_Length);
        r.File_Name = "<summation>";
    }
    // Has to follow the division, or an average would carry the limits of the sum.
    intensity_limits(p);
    status = 0;
    message.clear();
}

void Difference_Of_Profiles(int a, int b, int& status, std::string& message) {
    Profile_Store& s = Store();
    status = -1;
    // The lists of the difference dialog offer profile-file profiles too, so the refusal is made
    // here. The sum dialog locks their check boxes instead.
    if (Is_Profile_File_Profile(a) || Is_Profile_File_Profile(b)) {
        message = "Difference operation in PRF file is not permitted";
        return;
    }
    if (s.Pattern(a).x.size() != s.Pattern(b).x.size()) {
        message = "Size of selected profiles must be the same";
        return;
    }
    if (!same_positions(s.Pattern(a).x, s.Pattern(b).x)) {
        message = "X arrays of each profiles are diferents";
        return;
    }
    // A is the profile copied, so the abscissae and the form of sigma come from it. When A and B
    // are the same, B's values are still read from the original and finite intensities give 0.
    const int n = Append_Profile_Copy(a);
    if (n == 0) {
        message = Full_Store_Message;
        return;
    }
    auto& p = s.Pattern(n);
    const auto& yb = s.Pattern(b).y;
    const std::size_t m = std::min(p.y.size(), yb.size());
    for (std::size_t i = 0; i < m; ++i) p.y[i] = p.y[i] - yb[i];
    // The variances of a difference add up, as those of a sum do.
    combine_variances(p, {&s.Pattern(b)}, 1.0f);
    intensity_limits(p);
    Prf_Data& r = s.Record(n);
    r.Kind = "DIFF";
    // Both names are trimmed so that trailing blanks do not use up the title's fixed length ahead
    // of the second name.
    p.title = core::fixed("Difference of profiles: " + trimmed(s.Record(a).File_Name) + " - " +
                              trimmed(s.Record(b).File_Name),
                          instrument::Pattern_Title_Length);
    r.File_Name = "<difference>";
    status = 0;
    message.clear();
}

std::string Difference_List_Entry(int profile) {
    // Number and separator take 7 characters, which leaves 13 for the name: profile 3 with
    // sample_long_name.dat ends in "sample_long_n".
    std::string e = core::fmt_int(profile, 5) + ". " + trimmed(Store().Record(profile).File_Name);
    if (e.size() > 20) e.resize(20);
    return e;
}

gui::Dialog_Resource Sum_Dialog_Resource() {
    gui::Dialog_Resource d;
    d.id = Sum_Dialog_Id;
    d.caption = "Summation/Average of profiles";
    // The order of the grid columns fixes the column numbers 1 to 4 that Sum_Profiles uses.
    // Buttons 1 and 2 are the values its loop takes as OK and Cancel.
    d.fields = {{Sum_Label, Field_Kind::Label, "Label"},
                {Sum_Grid, Field_Kind::Grid, "", 0, 0,
                 {{"Filename", Cell_Kind::Text, 100, true},
                  {"Type", Cell_Kind::Text, 30, true},
                  {"Points", Cell_Kind::Integer, 30, true},
                  {"Sel", Cell_Kind::Check_Box, 16, false}}},
                {Sum_Select_All, Field_Kind::Push_Button, "Selec. All"},
                {Sum_Deselect_All, Field_Kind::Push_Button, "Deselec. All"},
                {1, Field_Kind::Push_Button, "OK"},
                {2, Field_Kind::Push_Button, "Cancel"}};
    return d;
}

gui::Dialog_Resource Difference_Dialog_Resource() {
    gui::Dialog_Resource d;
    d.id = Difference_Dialog_Id;
    d.caption = "Difference of profiles";
    d.fields = {{1008, Field_Kind::Label, "Profile A"},
                {Difference_List_A, Field_Kind::List_Box, ""},
                {1031, Field_Kind::Label, "Profile B"},
                {Difference_List_B, Field_Kind::List_Box, ""},
                {1, Field_Kind::Push_Button, "OK"},
                {2, Field_Kind::Push_Button, "Cancel"}};
    return d;
}

void Difference_Profiles(int& status, std::string& message) {
    status = -1;
    std::vector<std::string> entries;
    // Entries are added in profile order from 1, so the option number read back from a list is the
    // profile number itself. Sorting or filtering the lists would break that.
    for (int i = 1; i <= Store().Profile_Count; ++i) entries.push_back(Difference_List_Entry(i));
    gui::Register_Dialog(Difference_Dialog_Resource());
    gui::WDialogLoad(Difference_Dialog_Id);
    gui::WDialogPutMenu(Difference_List_A, entries, 1);
    gui::WDialogPutMenu(Difference_List_B, entries, 1);
    gui::WDialogShow(gui::Dialog_Default_Position, gui::Dialog_Default_Position, 0, gui::Dialog_Mode::Modal);
    const bool ok = gui::Dialog_Exit_Button() == 1;
    const int a = gui::WDialogGetOption(Difference_List_A), b = gui::WDialogGetOption(Difference_List_B);
    // The dialog is unloaded before the result is judged, so the cancelled and refused paths
    // release it as well. The choices have been read by then.
    gui::WDialogSelect(Difference_Dialog_Id);
    gui::WDialogUnload();
    if (!ok) {
        message = "Cancelled";
        return;
    }
    const int n = Store().Profile_Count;
    // Also covers an empty store, where n is 0 and no number can pass.
    if (a < 1 || a > n || b < 1 || b > n) {
        message = "Choose one profile in each list";
        return;
    }
    Difference_Of_Profiles(a, b, status, message);
}

void Sum_Profiles(int mode, int& status, std::string& message) {
    const int n = Store().Profile_Count;
    gui::Register_Dialog(Sum_Dialog_Resource());
    gui::WDialogLoad(Sum_Dialog_Id);
    gui::WDialogPutString(Sum_Label, mode == Average_Mode ? "Average of profiles" : "Sum of profiles");
    gui::WGridRows(Sum_Grid, n);
    // Grid row i stands for profile i, both here and when the ticks are read back.
    for (int i = 1; i <= n; ++i) {
        gui::WGridPutCellString(Sum_Grid, 1, i, trimmed(Store().Record(i).File_Name));
        gui::WGridPutCellString(Sum_Grid, 2, i, trimmed(Store().Record(i).Kind));
        gui::WGridPutCellInteger(Sum_Grid, 3, i, static_cast<long>(Store().Pattern(i).x.size()));
        gui::WGridPutCellCheckBox(Sum_Grid, 4, i, false);
        if (Is_Profile_File_Profile(i)) gui::WGridStateCell(Sum_Grid, 4, i, gui::Cell_State::Read_Only);
    }
    gui::WDialogShow(gui::Dialog_Default_Position, gui::Dialog_Default_Position, 0, gui::Dialog_Mode::Semi_Modeless);
    bool ok = false;
    for (;;) {
        const gui::Message m = gui::Get_Message();
        gui::WDialogSelect(Sum_Dialog_Id);
        if (Main_Window_Expose(m)) {
            Refresh_Plot_Overlays();
            continue;
        }
        if (m.window != Sum_Dialog_Id) continue;
        // Closing the window counts as Cancel. Other kinds of message give 0, which matches no
        // button, and the loop goes on.
        const int button = m.kind == gui::Message_Kind::Close_Request ? 2
                           : m.kind == gui::Message_Kind::Push_Button ? m.value1
                                                                      : 0;
        if (button == 2) break;
        if (button == 1) {
            ok = true;
            break;
        }
        // Passes over the rows locked above, so that a profile-file profile is not ticked by
        // program either. Deselecting needs no such test.
        if (button == Sum_Select_All)
            for (int i = 1; i <= n; ++i)
                if (!Is_Profile_File_Profile(i)) gui::WGridPutCellCheckBox(Sum_Grid, 4, i, true);
        if (button == Sum_Deselect_All)
            for (int i = 1; i <= n; ++i) gui::WGridPutCellCheckBox(Sum_Grid, 4, i, false);
    }
    if (!ok) {
        status = -1;
        message = "Cancelled";
    } else {
        std::vector<int> sel;
        // The ticks are read while the dialog is still loaded. Rising row order makes the lowest
        // ticked profile the one that is copied.
        for (int i = 1; i <= n; ++i)
            if (gui::WGridGetCellCheckBox(Sum_Grid, 4, i)) sel.push_back(i);
        Sum_Selected_Profiles(sel, mode, status, message);
    }
    gui::WDialogSelect(Sum_Dialog_Id);
    gui::WDialogUnload();
}

}  // namespace kestrel::tracewell
