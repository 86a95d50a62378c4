// SPDX-License-Identifier: GPL-3.0-or-later
// The fixed-column instrument layouts (K7R and its relatives, old K7R, NLS)
// and the fixed-field and free-form record readers the instrument layouts
// share.
#include "kestrel/instrument/pattern_layouts2.hpp"

#include "kestrel/core/fixed_text.hpp"
#include "kestrel/core/format.hpp"
#include "kestrel/core/units.hpp"
#include "pattern_reading.hpp"

#include <cmath>

namespace kestrel::instrument {

namespace detail {

// A record put back by the caller is handed out again from buffer_ without calling next_line, so
// neither the text nor line_ moves. Clearing held_ first means the same record is repeated once,
// and the call after it reads on.
int Record_Cursor::next() {
    if (held_) {
        held_ = false;
        return 0;
    }
    return next_line(unit_, buffer_, line_);
}

// Reads count groups, per_record of them to a record, and lays all fields flat in values, in file
// order. With counter_pair, ten groups to a record and a count of 25, it wants 50 values and takes
// records of 20, 20 and 10. Text after the last wanted field of a record is ignored. On a non-zero
// return, values holds what was read before the failure, so callers must not use it.
int read_fixed(Record_Cursor& cursor, const std::vector<Fixed_Field>& group, int per_record, std::size_t count,
               std::vector<float>& values) {
    values.clear();
    const std::size_t wanted = count * group.size();
    while (values.size() < wanted) {
        if (const int rc = cursor.next(); rc != 0) return rc;
        const std::string& r = cursor.record();
        // Fields are found by column and not by separators, so col moves by the full width even
        // where the record ends inside a field. A field that starts past the end is passed as an
        // empty view, because substr with a start beyond the size would throw.
        std::size_t col = 0;
        for (int g = 0; g < per_record && values.size() < wanted; ++g) {
            for (const Fixed_Field& f : group) {
                if (values.size() == wanted) break;
                const std::string_view field =
                    col < r.size() ? std::string_view(r).substr(col, static_cast<std::size_t>(f.width))
                                   : std::string_view{};
                col += static_cast<std::size_t>(f.width);
                if (f.integer) {
                    long long v = 0;
                    // The limits are those of a 32-bit integer, but the value is stored as a
                    // float, which holds whole numbers exactly up to 16777216; 16777217 is already
                    // rounded.
                    if (const int rc = core::fmt_detail::read_int(field, -2147483648LL, 2147483647LL, v); rc != 0)
                        return rc;
                    values.push_back(static_cast<float>(v));
                } else {
                    float v = 0.0f;
                    if (const int rc = core::fmt_detail::read_real(field, f.decimals, 0, v); rc != 0) return rc;
                    // Infinity and NaN are refused here, so the callers' arithmetic starts from
                    // finite fields.
                    if (!std::isfinite(v)) return std::isnan(v) ? core::fmt_status_value : core::fmt_status_overflow;
                    values.push_back(v);
                }
            }
        }
    }
    return 0;
}

// Cuts the arrays down to npts and never lengthens them, so npts must have its final value before
// the call. A negative npts becomes 0 and empties them.
void shrink_arrays(Diffraction_Pattern& p) {
    if (p.npts < 0) p.npts = 0;
    const std::size_t n = static_cast<std::size_t>(p.npts);
    for (auto* a : {&p.x, &p.y, &p.sigma, &p.y_calc, &p.background})
        if (a->size() > n) a->resize(n);
    if (p.point_status.size() > n) p.point_status.resize(n);
    if (p.merge_count.size() > n) p.merge_count.resize(n);
}

// Collects count numbers across records, whatever their number per line. The letter in integers at
// a value's index selects an integer read when it is 'i'; an index past the end of integers is
// read as a real, so an empty view means reals throughout. Numbers left on the last record are
// dropped, since the next read takes a new record.
int read_free(Record_Cursor& cursor, std::size_t count, std::vector<double>& values, std::string_view integers,
              bool one_record) {
    values.clear();
    bool first = true;
    while (values.size() < count) {
        // Reaching a second pass means the first record held too few numbers. A blank first record
        // therefore fails too when one_record is set.
        if (!first && one_record) return core::fmt_status_value;
        first = false;
        if (const int rc = cursor.next(); rc != 0) return rc;
        const std::string_view r = core::trim_right(cursor.record());
        std::size_t pos = 0;
        auto separator = [](char c) { return c == ' ' || c == ',' || c == '\t' || c == '\r'; };
        while (values.size() < count) {
            while (pos < r.size() && separator(r[pos])) ++pos;
            if (pos == r.size()) break;
            std::size_t end = pos;
            while (end < r.size() && !separator(r[end])) ++end;
            const std::string_view token = r.substr(pos, end - pos);
            pos = end;
            if (values.size() < integers.size() && integers[values.size()] == 'i') {
                long long v = 0;
                const core::Fmt_Target t = &v;
                if (core::list_read(token, std::span(&t, 1)) != 0) return core::fmt_status_value;
                values.push_back(static_cast<double>(v));
            } else {
                // A plain number needs no list-directed read (same value).
                double v = 0.0;
                if (!core::read_plain_real(token, v)) {
                    const core::Fmt_Target t = &v;
                    if (const int rc = core::list_read(token, std::span(&t, 1)); rc != 0)
                        return rc == core::fmt_status_overflow ? rc : core::fmt_status_value;
                }
                // The values are stored as 32-bit reals.
                if (!core::fits_float(v)) return std::isnan(v) ? core::fmt_status_value : core::fmt_status_overflow;
                values.push_back(v);
            }
        }
    }
    return 0;
}

}  // namespace detail

namespace {

constexpr const char* instr_error = " Error in Intensity file, check your instr parameter!";
// Differs from instr_error by a second blank after "in". Import_Nls_Layout reports this one, so
// merging the two would change its message.
constexpr const char* instr_error2 = " Error in  Intensity file, check your instr parameter!";
constexpr const char* count_error = " Error in Intensity file, Number of points negative or zero!";

// A two-column counter count followed by a six-column intensity. Ten such pairs fill an 80-column
// record.
const std::vector<detail::Fixed_Field> counter_pair = {{2, true, 0}, {6, false, 0}};

// A count from (xmax - xmin) / step + 1.5, truncated; 0 when it is not a
// finite count in the allowed range (refused by the callers).
long long range_count(float xmin, float step, float xmax) {
    // Both ends count as points, and the extra half rounds to the nearest whole number: 10 to 110
    // in steps of 0.05 gives 2000 + 1.5 = 2001.5, so 2001 points.
    const float q = (xmax - xmin) / step + 1.5f;
    // A zero step gives infinity or NaN, and a step pointing away from xmax gives a q below 1. The
    // tests come before the cast because converting a float outside the integer's range is
    // undefined. A negative step with xmax below xmin passes.
    if (!std::isfinite(q) || q < 1.0f || q > static_cast<float>(detail::max_layout_points)) return 0;
    return static_cast<long long>(q);
}

// x from xmin and step, variances |y| * factor / counter count (0 counts as
// one), and the y range.
void finish_counter_pairs(Diffraction_Pattern& p, const std::vector<float>& counters, float factor) {
    for (std::size_t j = 0; j < static_cast<std::size_t>(p.npts); ++j) {
        // Multiplying by the index, where repeated adding of the step would let rounding errors
        // build up along the pattern.
        p.x[j] = p.xmin + static_cast<float>(j) * p.step;
        const float c = counters[j] < 1.0f ? 1.0f : counters[j];
        // With factor 1, an intensity of 400 and a counter count of 4 give a variance of 100.
        p.sigma[j] = std::fabs(p.y[j]) * factor / c;
    }
    detail::set_y_range(p);
}

}  // namespace

// The header records are read strictly in order: title, step, start, then monitor and its divisor.
// The ten-pair data records follow until an end mark or until k records are read; a file that
// stops before either is refused.
void Import_K7R_Layout(int unit, Diffraction_Pattern& p) {
    Clear_Pattern_Error();
    detail::Record_Cursor in(unit, 180);
    if (in.next() != 0) return detail::fail(unit, in.line(), instr_error);
    core::assign_fixed(p.title, core::trim_right(in.record()));
    p.sample_temperature = p.setpoint_temperature = p.reserved_factor = p.monitor = 0.0f;
    std::vector<float> v;
    if (detail::read_fixed(in, {{16, false, -1}, {8, false, 3}}, 1, 1, v) != 0)
        return detail::fail(unit, in.line(), instr_error);
    // The step is in columns 17 to 24; v[0], the field before it, is not used.
    p.step = v[1];
    if (detail::read_fixed(in, {{8, false, 3}}, 1, 1, v) != 0) return detail::fail(unit, in.line(), instr_error);
    p.xmin = v[0];
    if (detail::read_fixed(in, {{8, false, 0}, {8, false, 0}}, 1, 1, v) != 0)
        return detail::fail(unit, in.line(), instr_error);
    p.monitor = v[0];
    // A monitor of 50000 over a second field of 10000 makes the factor 5, which scales the
    // variances but not the intensities. The test also keeps a zero field from being a divisor.
    const float factor = v[1] >= 1.0f ? p.monitor / v[1] : 1.0f;

    // Room for 180 abscissa units; a step that gives no finite count in
    // range is refused before anything is sized.
    const float kq = 18.0f / p.step;
    // k counts records of ten points: a step of 0.05 gives 18 / 0.05 = 360 records and 3600
    // points. The range is checked before lround so that an unusable quotient is never converted;
    // k = 0 leads to the count error below.
    const long long k = std::isfinite(kq) && kq > 0.0f && kq * 10.0f <= detail::max_layout_points ? std::lround(kq) : 0;
    p.npts = static_cast<int>(10 * k);
    if (p.npts <= 0) return detail::fail(unit, in.line(), count_error);
    Allocate_Pattern(p);
    std::vector<float> counters(static_cast<std::size_t>(p.npts), 0.0f);
    std::size_t i = 0;
    for (long long r = 0; r < k; ++r) {
        if (detail::read_fixed(in, counter_pair, 10, 10, v) != 0) return detail::fail(unit, in.line(), instr_error);
        for (std::size_t m = 0; m < 10; ++m) {
            // Values alternate in v, counter count at even and intensity at odd positions.
            counters[i + m] = v[2 * m];
            p.y[i + m] = v[2 * m + 1];
        }
        // An intensity of -1000 in the first pair marks the end. Leaving before i advances keeps
        // the mark's record out of the count, although its values are already in the arrays; the
        // later shrink removes them.
        if (std::fabs(v[1] + 1000.0f) < 0.001f) break;
        i += 10;
    }
    // The record before the end mark is not kept either, so that a mark in
    // the first or second record leaves no point: refused, not a pattern of
    // none.
    if (i < 20) {
        p.npts = 0;
        detail::shrink_arrays(p);
        return detail::fail(unit, in.line(), count_error);
    }
    // With the mark in the fourth record, i is 30 and 20 points remain. xmax and the array sizes
    // both follow from this reduced count, so it has to be set first.
    p.npts = static_cast<int>(i) - 10;
    p.xmax = p.xmin + static_cast<float>(p.npts - 1) * p.step;
    detail::shrink_arrays(p);
    finish_counter_pairs(p, counters, factor);
}

// This layout has no title record and no end mark: the range line alone fixes how many pairs must
// follow, and a file with fewer is refused.
void Import_Old_K7R_Layout(int unit, Diffraction_Pattern& p) {
    Clear_Pattern_Error();
    detail::Record_Cursor in(unit, 180);
    p.sample_temperature = p.setpoint_temperature = p.reserved_factor = p.monitor = 0.0f;
    core::assign_fixed(p.title, " No title: data format -> old K7R");
    std::vector<double> r;
    // The range is one line: a line short of its three numbers is refused.
    if (detail::read_free(in, 3, r, {}, true) != 0) return detail::fail(unit, in.line(), instr_error);
    p.xmin = static_cast<float>(r[0]);
    p.step = static_cast<float>(r[1]);
    // Kept as written on the range line, so it can differ from the last abscissa: 0 to 1 in steps
    // of 0.3 gives four points ending at 0.9.
    p.xmax = static_cast<float>(r[2]);
    p.npts = static_cast<int>(range_count(p.xmin, p.step, p.xmax));
    if (p.npts <= 0) return detail::fail(unit, in.line(), count_error);
    Allocate_Pattern(p);
    std::vector<float> v;
    // The last record may be partly filled: 25 points take two full records and five pairs of a
    // third.
    if (detail::read_fixed(in, counter_pair, 10, static_cast<std::size_t>(p.npts), v) != 0)
        return detail::fail(unit, in.line(), instr_error);
    std::vector<float> counters(static_cast<std::size_t>(p.npts));
    for (std::size_t j = 0; j < counters.size(); ++j) {
        counters[j] = v[2 * j];
        p.y[j] = v[2 * j + 1];
    }
    finish_counter_pairs(p, counters, 1.0f);
}

// After the title and the range, the data come as alternating records, ten intensities and then
// their ten standard deviations, each in eight columns.
void Import_Nls_Layout(int unit, Diffraction_Pattern& p) {
    Clear_Pattern_Error();
    detail::Record_Cursor in(unit, 132);
    p.sample_temperature = p.setpoint_temperature = p.reserved_factor = p.monitor = 0.0f;
    if (in.next() != 0) return detail::fail(unit, in.line(), instr_error2);
    core::assign_fixed(p.title, core::trim_right(in.record()));
    // The first line that does not start with "!" holds the range; it may be
    // the title line itself.
    while (in.record()[0] == '!')
        if (in.next() != 0) return detail::fail(unit, in.line(), instr_error2);
    // The loop has already read the range line in order to test its first character. Without
    // putting it back, read_free would take the numbers from the record after it.
    in.back();
    std::vector<double> r;
    // The range is one line: a line short of its three numbers is refused.
    if (detail::read_free(in, 3, r, {}, true) != 0) return detail::fail(unit, in.line(), instr_error2);
    p.xmin = static_cast<float>(r[0]);
    p.step = static_cast<float>(r[1]);
    p.xmax = static_cast<float>(r[2]);
    p.npts = static_cast<int>(range_count(p.xmin, p.step, p.xmax));
    if (p.npts <= 0) return detail::fail(unit, in.line(), count_error);
    Allocate_Pattern(p);
    const std::vector<detail::Fixed_Field> f8 = {{8, false, 0}};
    const int pairs = p.npts / 10 - 1;
    std::vector<float> v;
    for (int k = 0; k < pairs; ++k) {
        const std::size_t i = 10 * static_cast<std::size_t>(k);
        if (detail::read_fixed(in, f8, 10, 10, v) != 0)
            return detail::fail(unit, in.line(), " Error in (NLS) Intensity file, check your instr parameter!1");
        for (std::size_t m = 0; m < 10; ++m) p.y[i + m] = v[m];
        if (detail::read_fixed(in, f8, 10, 10, v) != 0)
            return detail::fail(unit, in.line(), " Error in (NLS) Intensity file, check your instr parameter!2");
        for (std::size_t m = 0; m < 10; ++m) {
            // A deviation below 1.0E-5, negative ones included, is replaced by 1, except at the
            // very first point, which is squared as read. Elsewhere 3 gives a variance of 9 and 0
            // gives 1.
            const float s = (i + m == 0 || v[m] >= 1.0E-5f) ? v[m] : 1.0f;
            p.sigma[i + m] = s * s;
        }
    }
    for (std::size_t j = 0; j < static_cast<std::size_t>(p.npts); ++j)
        p.x[j] = p.xmin + static_cast<float>(j) * p.step;
    detail::set_y_range(p);
}

}  // namespace kestrel::instrument
