// SPDX-License-Identifier: GPL-3.0-or-later
// The instrument intensity layouts: K5M/K4T cell-count pairs, the M3X plain
// layout, the DMC/HRPT three-line layout and the time-variable layout.
#include "kestrel/instrument/pattern_layouts2.hpp"

#include "kestrel/core/fixed_text.hpp"
#include "kestrel/core/units.hpp"
#include "pattern_reading.hpp"

#include <cmath>

namespace kestrel::instrument {

namespace {

// The first three texts differ in spacing alone, so merging them would change the exact message
// that some failures report.
constexpr const char* instr_error = " Error in Intensity file, check your instr parameter!";
constexpr const char* instr_error2 = " Error in  Intensity file, check your instr parameter!";
constexpr const char* plain_error = " Error in Intensity file, check your instr parameter! ";
constexpr const char* count_error = " Error in Intensity file, Number of points negative or zero!";

// Needs npts, xmin and step set and x allocated. Multiplying by the index, rather than adding the
// step again and again, keeps rounding errors from piling up.
void set_x(Diffraction_Pattern& p) {
    for (std::size_t i = 0; i < static_cast<std::size_t>(p.npts); ++i)
        p.x[i] = p.xmin + static_cast<float>(i) * p.step;
}

// trunc((xmax - xmin) / step + offset), or -1 when the step is not positive
// or that is no finite count below the allowed maximum (a negative quotient
// of any size, -2e30 for a step of -1e-30, is no count either).
long long computed_count(float xmin, float step, float xmax, float offset) {
    // Written as a negation so that a NaN step is refused too.
    if (!(step > 0.0f)) return -1;
    // From 10 to 20 by 0.1 with offset 1.005 the sum is 101.005, hence 101 points. The 1 in the
    // offset counts the starting point; the remainder makes up for a quotient rounded slightly
    // low. A range running backwards by about a step can give 0, so callers have to refuse that as
    // well as -1.
    const float q = (xmax - xmin) / step + offset;
    // The limits are tested on the float, because converting a value that the integer cannot hold
    // is undefined.
    if (!std::isfinite(q) || q < 0.0f || q >= static_cast<float>(detail::max_layout_points)) return -1;
    return static_cast<long long>(q);
}

// The order in the file is start, step, end. The pattern is changed only once the three numbers
// have been read.
bool read_range(detail::Record_Cursor& in, Diffraction_Pattern& p) {
    std::vector<double> r;
    if (detail::read_free(in, 3, r) != 0) return false;
    p.xmin = static_cast<float>(r[0]);
    p.step = static_cast<float>(r[1]);
    p.xmax = static_cast<float>(r[2]);
    return true;
}

}  // namespace

// Reads three text records, a parameter record, a point count and the counter-intensity pairs. A
// short data block is an error here, whereas the GSAS reader accepts one.
void Import_K5M_K4T_Layout(int unit, Diffraction_Pattern& p) {
    Clear_Pattern_Error();
    detail::Record_Cursor in(unit, 180);
    std::string line2;
    for (int n = 0; n < 3; ++n) {
        if (in.next() != 0) return detail::fail(unit, in.line(), instr_error2);
        // The second record is stored as title at once, so it is kept if the third is missing;
        // otherwise the two are joined below.
        if (n == 1) {
            line2 = in.record();
            core::assign_fixed(p.title, line2);
        }
    }
    core::assign_fixed(p.title,
                       std::string(core::trim_right(line2)) + " " + std::string(core::trim_right(in.record())));
    std::vector<float> v;
    // Values are picked from v by field position, with the unused fields counted: v[2] is the
    // 8-column field and v[4] the first 9-column one. Adding or removing a field shifts the
    // indices below.
    const std::vector<detail::Fixed_Field> header = {{13, false, 0}, {10, false, -1}, {8, false, 3}, {45, false, -1},
                                                     {9, false, 3},  {9, false, 3},   {9, false, 3}, {9, false, 3}};
    if (detail::read_fixed(in, header, 1, 1, v) != 0) return detail::fail(unit, in.line(), instr_error);
    p.monitor = v[0];
    p.xmin = v[2];
    p.step = v[4];
    p.setpoint_temperature = v[5];
    p.sample_temperature = v[7];
    if (detail::read_fixed(in, {{4, true, 0}}, 1, 1, v) != 0) return detail::fail(unit, in.line(), instr_error);
    p.npts = static_cast<int>(v[0]);
    if (p.npts <= 0) return detail::fail(unit, in.line(), count_error);
    Allocate_Pattern(p);
    const std::size_t n = static_cast<std::size_t>(p.npts);
    // Ten pairs of 2 and 8 columns make a record. Success means 2n values, which the loop over v
    // further down relies on.
    if (detail::read_fixed(in, {{2, true, 0}, {8, false, 0}}, 10, n, v) != 0)
        return detail::fail(unit, in.line(), instr_error2);
    p.xmax = p.xmin + static_cast<float>(p.npts - 1) * p.step;
    // The layout closes with one further item after the data.
    bool closed = false;
    while (!closed && in.next() == 0) closed = !core::is_blank(in.record());
    if (!closed) return detail::fail(unit, in.line(), instr_error);
    for (std::size_t i = 0; i < n; ++i) {
        p.y[i] = v[2 * i + 1];
        // A counter of 4 turns an intensity of 800 into the variance 200; a counter below 1 is
        // raised to 1, which avoids a division by zero.
        const float c = v[2 * i] < 1.0f ? 1.0f : v[2 * i];
        p.sigma[i] = std::fabs(p.y[i]) / c;
    }
    set_x(p);
    detail::set_y_range(p);
}

void Import_Plain_Layout(int unit, Diffraction_Pattern& p) {
    Clear_Pattern_Error();
    detail::Record_Cursor in(unit, 180);
    for (int n = 0; n < 3; ++n) {
        if (in.next() != 0) return detail::fail(unit, in.line(), plain_error);
        if (n == 0) core::assign_fixed(p.title, in.record());
    }
    // Comment lines, indented or not; an end of file among them leaves no
    // parameter line.
    do {
        if (in.next() != 0) return detail::fail(unit, in.line(), plain_error);
    } while (core::trim(in.record()).substr(0, 1) == "!");
    // The loop has already consumed the first line that is no comment. It is the parameter line,
    // so it goes back for read_free.
    in.back();
    std::vector<double> v;
    // The six values are the point count, two temperatures, a flag for a sigma block and two
    // monitor values.
    if (detail::read_free(in, 6, v, "irri") != 0) return detail::fail(unit, in.line(), plain_error);
    const long long count = static_cast<long long>(v[0]);
    p.sample_temperature = static_cast<float>(v[1]);
    p.setpoint_temperature = static_cast<float>(v[2]);
    const bool sigma_given = v[3] != 0.0;
    const float mon1 = static_cast<float>(v[4]), mon2 = static_cast<float>(v[5]);
    p.monitor = mon1;
    // The ceiling is tested on the wide integer, and a count above it leaves npts at 0 rather than
    // at a size for which no arrays were allocated.
    p.npts = count > detail::max_layout_points ? 0 : static_cast<int>(count);
    if (count > detail::max_layout_points) return detail::fail(unit, in.line(), plain_error);
    if (p.npts <= 0) return detail::fail(unit, in.line(), count_error);
    Allocate_Pattern(p);
    const std::size_t n = static_cast<std::size_t>(p.npts);
    if (!read_range(in, p)) return detail::fail(unit, in.line(), plain_error);
    if (detail::read_free(in, n, v) != 0) return detail::fail(unit, in.line(), plain_error);
    for (std::size_t i = 0; i < n; ++i) p.y[i] = static_cast<float>(v[i]);
    if (sigma_given) {
        if (detail::read_free(in, n, v) != 0) return detail::fail(unit, in.line(), plain_error);
        for (std::size_t i = 0; i < n; ++i) {
            const float s = static_cast<float>(v[i]);
            // Squares under 1e-6 become 1, which keeps zero variances out: a sigma of 0 or 0.0005
            // gives 1, while 0.01 gives 0.0001.
            p.sigma[i] = s * s < 1.0E-6f ? 1.0f : s * s;
        }
    } else {
        // The monitor ratio scales the variances and not the intensities: monitors of 200000 and
        // 100000 give 2, so y = 300 gets 600. Unless both exceed 1 the factor is 1, which also
        // rules out a zero divisor.
        const float f = mon1 > 1.0f && mon2 > 1.0f ? mon1 / mon2 : 1.0f;
        // The variance of a count is its magnitude, whatever its sign.
        for (std::size_t i = 0; i < n; ++i) p.sigma[i] = f * std::fabs(p.y[i]);
    }
    set_x(p);
    detail::set_y_range(p);
}

// Two header records come first, then the range, from which the point count is derived because the
// file does not state it. The intensities follow, and an optional block of sigmas.
void Import_Three_Line_Layout(int unit, Diffraction_Pattern& p) {
    Clear_Pattern_Error();
    detail::Record_Cursor in(unit, 180);
    if (in.next() != 0)
        return detail::fail(unit, in.line(), " Error in Intensity file (first line), check your instr parameter!");
    core::assign_fixed(p.title, in.record());
    p.sample_temperature = p.setpoint_temperature = p.reserved_factor = p.monitor = 0.0f;
    if (in.next() != 0)
        return detail::fail(unit, in.line(), " Error in Intensity file (second line), check your instr parameter!");
    constexpr const char* range_error =
        " Error reading 2theta_min,step,2theta_max (third line), check your instr parameter!";
    if (!read_range(in, p)) return detail::fail(unit, in.line(), range_error);
    const long long count = computed_count(p.xmin, p.step, p.xmax, 1.005f);
    // A range that gives no finite count, or one beyond any detector, is a
    // range error rather than a size to allocate.
    if (count < 0) return detail::fail(unit, in.line(), range_error);
    p.npts = static_cast<int>(count);
    // This limit also catches the 0 that computed_count can return.
    if (p.npts < 20) return detail::fail(unit, in.line(), " Number of points too low! check your instr parameter!");
    Allocate_Pattern(p);
    const std::size_t n = static_cast<std::size_t>(p.npts);
    const std::vector<detail::Fixed_Field> f8 = {{8, false, 0}};
    std::vector<float> v;
    // An end of file inside the intensities leaves the rest at 0.
    const int rc = detail::read_fixed(in, f8, 10, n, v);
    // A positive code is a read error; the end of file gives another non-zero code and is let
    // through.
    if (rc > 0)
        return detail::fail(unit, in.line(), " Error in Intensity file (intensities), check your instr parameter!");
    // Bounded by v.size(), not n, since v is shorter after an early end of file.
    for (std::size_t i = 0; i < v.size(); ++i) p.y[i] = v[i];
    // A further record that reads as ten numbers opens a sigma block.
    std::vector<float> probe;
    bool sigma_block = false;
    // Tried only after a complete intensity block. The probe consumes a record, and back() returns
    // it so that the sigma read starts with it.
    if (rc == 0 && detail::read_fixed(in, f8, 10, 10, probe) == 0) {
        sigma_block = true;
        in.back();
    }
    if (sigma_block) {
        // Once a sigma block has been recognised it must be complete, unlike the intensities.
        if (detail::read_fixed(in, f8, 10, n, v) != 0)
            return detail::fail(unit, in.line(), " Error in Intensity file (sigmas), check your instr parameter!");
        for (std::size_t i = 0; i < n; ++i) p.sigma[i] = v[i] * v[i];
    } else {
        // Counting statistics; a negative intensity gets its magnitude.
        for (std::size_t i = 0; i < n; ++i) p.sigma[i] = std::fabs(p.y[i]);
    }
    set_x(p);
    detail::set_y_range(p);
}

// Points were counted for differing times, so the intensities are brought to the mean time. The
// times must first be read and summed in full, hence the two loops.
void Import_Time_Variable_Layout(int unit, Diffraction_Pattern& p) {
    Clear_Pattern_Error();
    p.sample_temperature = p.setpoint_temperature = p.reserved_factor = p.monitor = 0.0f;
    detail::Record_Cursor in(unit, 180);
    if (in.next() != 0) return detail::fail(unit, in.line(), instr_error2);
    core::assign_fixed(p.title, in.record());
    // Three further records are skipped, which puts the range on the fifth.
    for (int n = 0; n < 3; ++n)
        if (in.next() != 0) return detail::fail(unit, in.line(), instr_error2);
    if (!read_range(in, p)) return detail::fail(unit, in.line(), instr_error2);
    // The offset 1.5 rounds the number of steps to the nearest whole and adds the starting point:
    // 200.4 steps give 201 points, 200.6 give 202.
    const long long count = computed_count(p.xmin, p.step, p.xmax, 1.5f);
    // At least one point is required, as the mean time is divided by n.
    if (count <= 0) return detail::fail(unit, in.line(), instr_error2);
    p.npts = static_cast<int>(count);
    Allocate_Pattern(p);
    const std::size_t n = static_cast<std::size_t>(p.npts);
    std::vector<float> v;
    if (detail::read_fixed(in, {{6, false, 0}, {10, false, 0}}, 5, n, v) != 0)
        return detail::fail(unit, in.line(), instr_error2);
    double sum = 0.0;
    for (std::size_t i = 0; i < n; ++i) {
        // The time is a divisor in the second loop, so one near zero, or a negative one, ends the
        // read.
        if (v[2 * i] < 1.0E-6f) return detail::fail(unit, in.line(), " Zero time in *.DAT ");
        p.x[i] = p.xmin + static_cast<float>(i) * p.step;
        sum += v[2 * i];
    }
    const float mean = static_cast<float>(sum / static_cast<double>(n));
    for (std::size_t i = 0; i < n; ++i) {
        // Times 2 and 4 have the mean 3, so intensities of 100 become 150 and 75. The variance is
        // then the magnitude of the scaled value.
        p.y[i] = v[2 * i + 1] * mean / v[2 * i];
        p.sigma[i] = std::fabs(p.y[i]);
    }
    detail::set_y_range(p);
}

}  // namespace kestrel::instrument
