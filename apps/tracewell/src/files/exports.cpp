// SPDX-License-Identifier: GPL-3.0-or-later
// The free-format and XYDATA exports of a profile. Neither layout is one of
// the library's pattern writers' (the free format's values are reals with
// chosen decimals, the XYDATA header is the plotter's own), so the lines are
// made here with the fixed-format helper and written as replacements.
#include "files/exports.hpp"

#include <algorithm>
#include <cmath>

#include "files/store.hpp"
#include "kestrel/core/fixed_text.hpp"
#include "kestrel/core/format.hpp"
#include "kestrel/core/maths_spline.hpp"
#include "kestrel/core/replacement_file.hpp"
#include "kestrel/core/units.hpp"
#include "kestrel/formats/messages.hpp"
#include "kestrel/gui/dlg.hpp"
#include "kestrel/gui/sys.hpp"

namespace kestrel::tracewell {

namespace {

constexpr int Xys_Dialog = 183;
// These numbers tie the fields laid out in register_xys_dialog to the puts and gets in Export_Xys,
// so a field renumbered in one place only would no longer be found by the other.
constexpr int Xys_Xmin = 1674, Xys_Xmax = 1681, Xys_A = 1685, Xys_B = 1686;

std::string trimmed_right(std::string_view s) { return std::string(core::trim_right(s)); }

// The name as chosen, with the extension added when it holds no dot.
std::string with_extension(std::string name, std::string_view extension) {
    if (name.rfind('.') == std::string::npos) name += extension;
    return name;
}

// False when the file exists and the user does not want it replaced.
bool may_overwrite(const std::string& name, std::string_view title) {
    // A new name needs no question; for an existing one, any answer other than button 1 counts as
    // a refusal.
    if (!core::file_exists(name)) return true;
    gui::WMessageBox(gui::Box_Buttons::Yes_No, gui::Box_Icon::Stop, 2, "The file exist,\rDo you want overwrite it?",
                     title);
    return gui::Last_Box_Button() == 1;
}

// False covers both a file that does not open and a commit that fails; the caller shows its own
// message for either.
bool write_file(const std::string& name, std::string& text) {
    core::Replacement_File out;
    if (!out.open(name)) return false;
    out.write(text);
    return out.commit();
}

// The decimals of the largest value, rounded half away from zero.
int decimals_for(float largest) {
    // Rounding comes before the ranges so that a value about to gain a digit is counted with it:
    // 99.99996 rounds to 100 and gets 3 decimals, "100.000", where 4 would print "100.0000" and
    // fill the 8-wide field. A largest value that rounds below zero gets 1 decimal.
    const double r = std::round(static_cast<double>(largest));
    if (r < 0 || r >= 10000) return 1;
    if (r >= 1000) return 2;
    if (r >= 100) return 3;
    return 4;
}

void register_xys_dialog() {
    using gui::Field_Kind;
    // The push buttons' numbers are the values Export_Xys compares with Dialog_Exit_Button: 1
    // accepts, 2 cancels.
    gui::Register_Dialog({Xys_Dialog,
                          "Export Data as *.xys",
                          {{1670, Field_Kind::Label, "Subtract a linear background"},
                           {Xys_Xmin, Field_Kind::Real, "Xmin ="},
                           {Xys_Xmax, Field_Kind::Real, "Xmax ="},
                           {1684, Field_Kind::Label, "Backg=  A  *  X  +  B"},
                           {Xys_A, Field_Kind::Real, "A ="},
                           {Xys_B, Field_Kind::Real, "B ="},
                           {1, Field_Kind::Push_Button, "OK"},
                           {2, Field_Kind::Push_Button, "Cancel"}}});
}

}  // namespace

int First_Selected_Profile() {
    const Profile_Store& s = Store();
    // Slots count from 1 while the Selected flags are indexed from 0, which leaves 0 free to mean
    // that no profile is selected.
    for (int i = 1; i <= s.Profile_Count; ++i)
        if (s.Selected[static_cast<std::size_t>(i - 1)]) return i;
    return 0;
}

bool Free_Dat_Text(const instrument::Diffraction_Pattern& p, std::string& text, std::string& message) {
    // The smallest of the declared count and the two array sizes bounds the loops, so a pattern
    // whose arrays are shorter than npts is not read past their end.
    const int n = std::min<int>(p.npts, static_cast<int>(std::min(p.x.size(), p.y.size())));
    // Two points are the least that define a step; one point would divide by zero below.
    if (n < 2) {
        message = "Number of Points to Save was Wrong!";
        return false;
    }
    const auto un = static_cast<std::size_t>(n);
    std::vector<float> y2(un, 0.0f), values(un, 0.0f);
    // The n points span n - 1 intervals: 101 points from 10 to 20 give a step of 0.1.
    const float step = (p.xmax - p.xmin) / static_cast<float>(n - 1);
    // The coefficients must be filled before the loop, as each interpolation takes y2 along with
    // the original points.
    core::Spline_Coefficients(p.x, p.y, n, y2);
    for (int j = 0; j < n; ++j)
        core::Spline_Interpolate(p.x, p.y, y2, n, p.xmin + static_cast<float>(j) * step, values[static_cast<std::size_t>(j)]);
    float largest = -instrument::Pattern_Huge;  // the most negative real
    for (float v : values) largest = std::max(largest, v);
    // The decimals of the largest value alone let a value of -10 or below
    // fill its field (" 12.3456-10.1234") and a large one overflow into
    // asterisks: fewer decimals until each value keeps its leading blank.
    int d = decimals_for(largest);
    // A first character other than a blank means the field is full or overflowed. With 4 decimals
    // -12.3 prints as "-12.3000", all 8 places, and fails; with 3 it prints as " -12.300" and
    // passes.
    auto fits = [&](int decimals) {
        return std::all_of(values.begin(), values.end(),
                           [&](float v) { return core::fmt_fixed(v, 8, decimals)[0] == ' '; });
    };
    while (d > 1 && !fits(d)) --d;
    // The loop above stops at 1 decimal without knowing that it fits: 100000.0 already takes all 8
    // places. The caller's text has not been touched at this point.
    if (!fits(d)) {
        message = "Values too large for the Free Format (10f8.1): the file was not written!";
        return false;
    }
    text.clear();
    // Room for the range line, 8 characters a value and a line end for every ten values, plus one
    // for a short last line; a long title merely makes the string grow.
    text.reserve(80 + un * 8 + un / 10 + 1);
    text += ' ' + core::fmt_fixed(p.xmin, 14, 6) + ' ' + core::fmt_fixed(step, 14, 6) + ' ' +
            core::fmt_fixed(p.xmax, 14, 6) + "  " + trimmed_right(p.title) + '\n';
    for (int j = 0; j < n; ++j) {
        core::put_fixed(text, values[static_cast<std::size_t>(j)], 8, d);
        // The second condition ends a short last line. Both can hold at once, so 20 values give
        // two line ends and no empty line.
        if ((j + 1) % 10 == 0 || j == n - 1) text += '\n';
    }
    return true;
}

std::string Xys_Text(const instrument::Diffraction_Pattern& p, const std::string& file_name, float x_low,
                     float x_high, float a, float b) {
    const std::string var(core::trim(p.scat_var));
    std::string text = "XYDATA\n";
    text += "TITLE: " + trimmed_right(p.title) + '\n';
    text += "! File saved from Tracewell-2006\n";
    text += "! File name: " + file_name + '\n';
    text += "! Scattering variable: " + var + '\n';
    text += "! " + var + "     Intensity\n";
    // Unlike the free format, no minimum is asked for here: a pattern without points gives the
    // header lines alone.
    const int n = std::min<int>(p.npts, static_cast<int>(std::min(p.x.size(), p.y.size())));
    // The variances may be absent (profile files, raw profiles, a loader
    // that released them): then the column holds 0.0.
    const bool has_sigma = p.sigma.size() >= static_cast<std::size_t>(std::max(n, 0));
    for (int i = 0; i < n; ++i) {
        const auto k = static_cast<std::size_t>(i);
        const float x = p.x[k];
        // Written as a negation so that an x or a limit that is not a number drops the point.
        // Limits given in reverse order select nothing.
        if (!(x_low <= x && x <= x_high)) continue;
        // With a = 0.5 and b = 10, an intensity of 100 at x = 20 is written as 80.
        const float y = p.y[k] - (a * x + b);
        float sd = 0.0f;
        // sigma holds either variances or deviations, as the pattern's flag tells; only variances
        // take the root, and a negative one is held at 0 so that the column never gets a NaN from
        // it.
        if (has_sigma) sd = p.sigma_is_variance ? std::sqrt(std::max(0.0f, p.sigma[k])) : p.sigma[k];
        core::put_fixed(text, x, 14, 4);
        text += "  ";
        core::put_fixed(text, y, 16, 4);
        core::put_fixed(text, sd, 16, 4);
        text += '\n';
    }
    return text;
}

void Export_Free_Dat() {
    const int slot = First_Selected_Profile();
    if (slot == 0) {
        formats::Error_Message("No profile selected to export!");
        return;
    }
    std::string name(core::trim(
        gui::WSelectFile("Free Pattern File Format (Instrm=0) (*.dat)|*.dat|", gui::Select_Save, "Export Pattern File")));
    // A cancelled selector or a blank name ends the command without a message.
    if (gui::Last_Selector_Ok() == 0 || name.empty()) return;
    name = with_extension(name, ".dat");
    if (!may_overwrite(name, "Overwrite DAT file?")) return;
    std::string text, message;
    // The text is completed before write_file opens anything, so a profile that cannot be
    // formatted leaves an existing file as it was.
    if (!Free_Dat_Text(Store().Pattern(slot), text, message)) {
        formats::Error_Message(message);
        return;
    }
    if (!write_file(name, text)) formats::Error_Message("Unable to write Free Format Pattern File!");
}

void Export_Xys() {
    const int slot = First_Selected_Profile();
    if (slot == 0) {
        formats::Error_Message("No profile selected to export!");
        return;
    }
    const instrument::Diffraction_Pattern& p = Store().Pattern(slot);
    register_xys_dialog();
    gui::WDialogLoad(Xys_Dialog);
    // The proposed range is the profile's own, and the zero line proposed below subtracts nothing,
    // so OK without edits keeps the intensities as they are.
    gui::WDialogPutReal(Xys_Xmin, p.xmin, "(F10.4)");
    gui::WDialogPutReal(Xys_Xmax, p.xmax, "(F10.4)");
    gui::WDialogPutReal(Xys_A, 0.0, "(F10.4)");
    gui::WDialogPutReal(Xys_B, 0.0, "(F10.4)");
    gui::WDialogShow(gui::Dialog_Default_Position, gui::Dialog_Default_Position, 0, gui::Dialog_Mode::Modal);
    // Every way out of the dialog other than OK ends here, and the dialog is unloaded on this path
    // too.
    if (gui::Dialog_Exit_Button() != 1) {
        gui::WDialogUnload();
        return;
    }
    // The fields are read while the dialog is still loaded; the unload has to come after the last
    // of them.
    const auto x_low = static_cast<float>(gui::WDialogGetReal(Xys_Xmin));
    const auto x_high = static_cast<float>(gui::WDialogGetReal(Xys_Xmax));
    const auto a = static_cast<float>(gui::WDialogGetReal(Xys_A));
    const auto b = static_cast<float>(gui::WDialogGetReal(Xys_B));
    gui::WDialogUnload();
    std::string name(
        core::trim(gui::WSelectFile("XY Pattern File Format (*.xys)|*.xys|", gui::Select_Save, "Export Pattern File")));
    if (gui::Last_Selector_Ok() == 0 || name.empty()) return;
    name = with_extension(name, ".xys");
    if (!may_overwrite(name, "Overwrite XY file?")) return;
    // The name goes into the header as it stands after the extension was added, so it matches the
    // file written.
    std::string text = Xys_Text(p, name, x_low, x_high, a, b);
    if (!write_file(name, text)) formats::Error_Message("Unable to write XY Pattern File!");
}

}  // namespace kestrel::tracewell
