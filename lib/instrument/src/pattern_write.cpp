// SPDX-License-Identifier: GPL-3.0-or-later
// The start-step-end writers and the XYDATA writer of a diffraction pattern.
#include "kestrel/instrument/pattern_write.hpp"

#include "kestrel/instrument/instrument_state.hpp"

#include "kestrel/core/fixed_text.hpp"
#include "kestrel/core/format.hpp"
#include "kestrel/core/replacement_file.hpp"
#include "kestrel/core/text_utils.hpp"

#include <algorithm>
#include <cmath>
#include <string>

namespace kestrel::instrument {

namespace {

// Writes a diffraction pattern to text in three layouts and reports failures through the shared
// pattern error state, not through return values. Each writer clears that state, opens a
// replacement file, selects the range, builds the whole text in memory and commits it at the end.
// Two layouts give no x per point, so excluded points are filled from their neighbours, in the
// caller's own pattern; XYDATA gives x for each point and leaves excluded ones out.
void fail(std::string_view message) { instrument_state().pattern_error.set(message); }

// Both ends are inclusive, and the default 0 to -1 is empty, as n() gives 0.
struct Range {
    int i1 = 0;  // 0-based first and last points written
    int i2 = -1;
    int n() const { return i2 - i1 + 1; }
};

int point_count(const Diffraction_Pattern& p) {
    // Takes the shortest of npts, x and y, so an npts larger than the arrays cannot index past
    // them; a negative npts counts as 0.
    return std::max(0, std::min<int>(p.npts, static_cast<int>(std::min(p.x.size(), p.y.size()))));
}

// The first point with x >= x_from (the first point when none) to the last
// with x <= x_to (the last point when none).
Range select_range(const Diffraction_Pattern& p, std::optional<float> x_from,
                   std::optional<float> x_to) {
    // The scans assume that x rises with the index. For x = 10, 11, 12, 13 and limits 10.5 to 12.5
    // the range is 1 to 2; limits 11.2 to 11.8 lie between two points and give i1 = 2, i2 = 1, so
    // n() is 0 and open_output refuses them.
    const int npts = point_count(p);
    Range r{0, npts - 1};
    if (npts < 1) return r;
    if (x_from)
        for (int i = 0; i < npts; ++i)
            if (p.x[i] >= *x_from) {
                r.i1 = i;
                break;
            }
    if (x_to)
        for (int i = npts - 1; i >= 0; --i)
            if (p.x[i] <= *x_to) {
                r.i2 = i;
                break;
            }
    return r;
}

bool is_excluded(std::optional<std::span<const bool>> excluded, int i) {
    // A mask shorter than the pattern leaves the points past its end kept.
    return excluded && static_cast<std::size_t>(i) < excluded->size() && (*excluded)[i];
}

// An excluded inner point of the range takes the mean of its nearest kept
// neighbours, or the one kept neighbour when only one side has one.
void smooth_excluded(Diffraction_Pattern& p, std::optional<std::span<const bool>> excluded,
                     const Range& r) {
    if (!excluded) return;
    // The first and last points of the range keep their own y even when flagged. The left search
    // may go below i1, the right one stops at i2. Only kept points are sources and only excluded
    // ones are overwritten, so the order of filling does not matter: 10, two excluded points, 20
    // gives 15 for both.
    for (int i = r.i1 + 1; i < r.i2; ++i) {
        if (!is_excluded(excluded, i)) continue;
        int left = -1, right = -1;
        for (int j = i - 1; j >= 0; --j)
            if (!is_excluded(excluded, j)) {
                left = j;
                break;
            }
        for (int j = i + 1; j <= r.i2; ++j)
            if (!is_excluded(excluded, j)) {
                right = j;
                break;
            }
        if (left >= 0 && right >= 0)
            p.y[i] = (p.y[left] + p.y[right]) / 2.0f;
        else if (left >= 0 || right >= 0)
            p.y[i] = p.y[left >= 0 ? left : right];
    }
}

// Opens the replacement of the named file and selects the points to write;
// false, with the reason reported, when either fails.
bool open_output(core::Replacement_File& out, const std::string& name, const Diffraction_Pattern& p,
                 std::optional<float> x_from, std::optional<float> x_to, Range& r) {
    if (!out.open(name)) {
        fail(" Error opening the file: " + name + " for writing!");
        return false;
    }
    r = select_range(p, x_from, x_to);
    // An empty range is refused here, so the writers can index x[r.i1] and x[r.i2] without a check
    // of their own.
    if (r.n() >= 1) return true;
    fail(" No points in the range to write in the file: " + name);
    return false;
}

bool finish(core::Replacement_File& out, std::string& text, const std::string& name) {
    out.write(text);
    if (out.commit()) return true;
    fail(" Error writing the file: " + name);
    return false;
}

std::string int_field(float v, int w) {
    // The negated comparison also catches NaN, which fails every ordering test, so llround gets
    // only values it can represent. Other values fill the field with asterisks.
    if (!(std::fabs(v) < 1.0e15f)) return std::string(static_cast<std::size_t>(w), '*');
    return core::fmt_int(std::llround(v), w);
}

float stored_sigma(const Diffraction_Pattern& p, int i) {
    // A missing sigma reads as 0. When the pattern stores variances the root is taken, so 25 is
    // written as 5.
    const float s = static_cast<std::size_t>(i) < p.sigma.size() ? p.sigma[i] : 0.0f;
    return p.sigma_is_variance ? std::sqrt(s) : s;
}

}  // namespace

void Write_Pattern_Instr0(std::string_view path, Diffraction_Pattern& pattern,
                          std::optional<std::span<const bool>> excluded,
                          std::optional<float> x_from, std::optional<float> x_to) {
    Clear_Pattern_Error();
    const std::string name(core::trim_right(path));
    core::Replacement_File out;
    Range r;
    if (!open_output(out, name, pattern, x_from, x_to, r)) return;
    // This changes y in the caller's pattern and has to come before the loop below that formats y.
    smooth_excluded(pattern, excluded, r);
    std::string text;
    text += ' ' + core::fmt_fixed(pattern.x[r.i1], 14, 6) + ' ' + core::fmt_fixed(pattern.step, 14, 6) +
            ' ' + core::fmt_fixed(pattern.x[r.i2], 14, 6) + "  " +
            std::string(core::trim_right(pattern.title)) + '\n';
    for (int i = r.i1, k = 0; i <= r.i2; ++i) {
        text += int_field(pattern.y[i], 8);
        // One test closes the line after ten values or at the last point, so a multiple of ten
        // gets no extra blank line: 23 points give lines of 10, 10 and 3.
        if (++k % 10 == 0 || i == r.i2) text += '\n';
    }
    finish(out, text, name);
}

void Write_Pattern_Dat(std::string_view path, Diffraction_Pattern& pattern,
                       std::optional<std::span<const bool>> excluded,
                       std::optional<float> x_from, std::optional<float> x_to, bool with_sigma) {
    Clear_Pattern_Error();
    const std::string name(core::trim_right(path));
    core::Replacement_File out;
    Range r;
    if (!open_output(out, name, pattern, x_from, x_to, r)) return;
    smooth_excluded(pattern, excluded, r);
    std::string text;
    text += std::string(core::trim_right(pattern.title)) + '\n';
    text += std::string(core::trim_right(pattern.radiation_kind)) + ' ' +
            std::string(core::trim_right(pattern.scat_var)) + ", Wavelength (angstroms): " +
            core::fmt_fixed(pattern.wavelengths[0], 10, 5) + '\n';
    text += "! Npoints TSample  TSetting Variance    Norm-Monitor           Monitor\n";
    // ymax is used as stored; it is not worked out again for the selected range or after the
    // smoothing.
    const bool too_high = pattern.ymax > 1.0e9f;
    if (too_high)
        text += "!  Warning! Maximum number of counts above the allowed format " +
                core::fmt_fixed(pattern.ymax, 16, 1) + '\n';
    text += core::fmt_int(r.n(), 6) + ' ' + core::fmt_fixed(pattern.sample_temperature, 10, 3) +
            core::fmt_fixed(pattern.setpoint_temperature, 10, 3) + core::fmt_int(with_sigma ? 1 : 0, 5) +
            core::fmt_fixed(pattern.norm_monitor, 18, 1) + core::fmt_fixed(pattern.monitor, 18, 1) + '\n';
    text += core::fmt_fixed(pattern.x[r.i1], 12, 5) + core::fmt_fixed(pattern.step, 12, 5) +
            core::fmt_fixed(pattern.x[r.i2], 12, 5) + '\n';
    // The counter k starts again at each call, so the sigma block opens on a line of its own, with
    // eight values to a line.
    auto block = [&](auto value) {
        for (int i = r.i1, k = 0; i <= r.i2; ++i) {
            text += core::fmt_fixed(value(i), 14, 2);
            if (++k % 8 == 0 || i == r.i2) text += '\n';
        }
    };
    block([&](int i) { return pattern.y[i]; });
    if (with_sigma) block([&](int i) { return stored_sigma(pattern, i); });
    if (!finish(out, text, name)) return;
    // Reported only after a successful commit: the file exists, with the warning line in it,
    // although the error state is set. A failed commit returns above, so its message is not
    // overwritten.
    if (too_high) fail(" Too high counts ... format error in the file: " + name + " at writing!");
}

void Write_Pattern_Xydata(std::string_view path, const Diffraction_Pattern& pattern,
                          std::optional<std::span<const bool>> excluded,
                          std::optional<float> x_from, std::optional<float> x_to) {
    Clear_Pattern_Error();
    const std::string name(core::trim_right(path));
    core::Replacement_File out;
    Range r;
    if (!open_output(out, name, pattern, x_from, x_to, r)) return;
    // The list of every flagged index of the mask, 1-based, within 256 characters.
    std::string list;
    int flagged = 0;
    if (excluded)
        for (std::size_t i = 0; i < excluded->size(); ++i)
            if ((*excluded)[i]) {
                ++flagged;
                if (list.size() < 256) list += core::fmt_int(static_cast<long long>(i) + 1, 6);
            }
    if (list.size() > 256) list.resize(256);
    const int nw = r.n() - flagged;
    auto trimmed = [](const std::string& s) { return std::string(core::trim_right(s)); };
    std::string text = "XYDATA\n";
    text += "TITLE " + trimmed(pattern.title) + '\n';
    text += "COND: " + trimmed(pattern.radiation_kind) + '-' + trimmed(pattern.scat_var) + '-' +
            trimmed(pattern.format_label) + '\n';
    text += "FILE: " + name;
    const std::string kind = core::Upper_Case(pattern.scat_var);
    // The scattering variable decides how the wavelengths array is labelled: three wavelengths for
    // a name with THET, the Dtt1 and Dtt2 pair for one with TOF. Any other name adds nothing to
    // the line.
    if (kind.find("THET") != std::string::npos)
        text += "   Wavelengths: " + core::fmt_fixed(pattern.wavelengths[0], 9, 5) +
                core::fmt_fixed(pattern.wavelengths[1], 9, 5) + core::fmt_fixed(pattern.wavelengths[2], 9, 5);
    else if (kind.find("TOF") != std::string::npos)
        text += "   TOF Dtt1, Dtt2: " + core::fmt_fixed(pattern.wavelengths[0], 9, 5) +
                core::fmt_fixed(pattern.wavelengths[1], 9, 5);
    text += '\n';
    text += "TEMP" + core::fmt_fixed(pattern.sample_temperature, 10, 3) +
            core::fmt_fixed(pattern.setpoint_temperature, 10, 3) + '\n';
    text += "INTER " + core::fmt_fixed(1.0, 8, 4) + core::fmt_fixed(1.0, 8, 4) +
            core::fmt_int(pattern.constant_step ? 2 : 0, 3) +
            core::fmt_fixed(pattern.constant_step ? pattern.step : 0.0f, 8, 5) +
            " <- internal multipliers for X, Y-Sigma, Interpol, StepIn\n";
    text += "! MONITOR & N POINTS " + core::fmt_fixed(pattern.monitor, 12, 2) + core::fmt_int(nw, 8) + '\n';
    text += "! Scatt. Var., Profile Intensity, Standard Deviation \n";
    if (excluded) text += "! Excluded points (absent in the file):" + trimmed(list) + '\n';
    std::string kind10 = pattern.scat_var.substr(0, 10);
    // Pads a short name with blanks after the cut to ten, so the headings behind it keep their
    // columns: 2THETA gets four blanks.
    kind10.resize(10, ' ');
    text += "!     " + kind10 + "        Y          Sigma \n";
    for (int i = r.i1; i <= r.i2; ++i) {
        // No smoothing takes place in this layout, so y is written as stored and an excluded point
        // has no line.
        if (is_excluded(excluded, i)) continue;
        text += core::fmt_fixed(pattern.x[i], 14, 5) + core::fmt_fixed(pattern.y[i], 14, 5) +
                core::fmt_fixed(stored_sigma(pattern, i), 14, 5) + '\n';
    }
    finish(out, text, name);
}

}  // namespace kestrel::instrument
