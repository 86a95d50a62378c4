// SPDX-License-Identifier: GPL-3.0-or-later
// Observed-pattern layouts without a counting instrument's fixed columns:
// Ins 10 (abscissa, intensity, sigma lines with an optional XYDATA heading
// that scales the values and may ask for resampling onto a constant step by
// a natural cubic spline; the resolution file's abscissa limits apply) and
// Ins 11 / -11 (a step scan whose points carry their own counting times).
#include <algorithm>
#include <cmath>

#include "kestrel/core/fixed_text.hpp"
#include "kestrel/core/format.hpp"
#include "kestrel/core/line_reader.hpp"
#include "kestrel/core/maths_spline.hpp"
#include "kestrel/core/text_words.hpp"
#include "kestrel/core/units.hpp"
#include "kestrel/engine/services/job_files.hpp"
#include "kestrel/engine/services/services.hpp"
#include "pattern_scan.hpp"

namespace kestrel::engine::pattern_detail {

namespace {

// The line reader's failure: its message lines, then " Program interrupted".
[[noreturn]] void line_reader_failure(Data_Reader& r) {
    const core::Line_Reader_State& st = core::line_reader_state();
    r.pending_messages.push_back(" Error reading a profile DATA file:");
    for (int k = 0; k < st.Message_Count && k < core::Line_Reader_State::max_messages; ++k)
        r.pending_messages.push_back(st.Message_Lines[static_cast<std::size_t>(k)]);
    r.fail(" Program interrupted", " => File " + r.file);
}

// The common data line of one to three plain numbers separated by blanks
// (lib/core's read_plain_real: the line reader's rounding; missing fields
// 0). Any other line (a plus sign, a comma, a Fortran D exponent, a number
// out of range) goes through the line reader, which checks it and reports.
bool plain_triple(std::string_view line, float (&v)[3]) {
    int n = 0;
    std::size_t i = 0;
    while (true) {
        while (i < line.size() && line[i] == ' ') ++i;
        if (i == line.size()) break;
        std::size_t j = line.find(' ', i);
        if (j == std::string_view::npos) j = line.size();
        if (n == 3 || !core::read_plain_real(line.substr(i, j - i), v[n])) return false;
        ++n;
        i = j;
    }
    for (int k = n; k < 3; ++k) v[k] = 0.0f;
    return n > 0;
}

// Whether the text starts with two list-directed numbers.
bool two_numbers(std::string_view text) {
    double a = 0.0, b = 0.0;
    const core::Fmt_Target t[] = {&a, &b};
    return core::list_read(text, t) == 0;
}

}  // namespace

void read_xysigma(Data_Reader& r) {
    Scan& s = r.s;
    const Engine_Job& job = r.job;
    const float range_min = r.pc.Range_Min, range_max = r.pc.Range_Max;
    float xmul = 1.0f, ymul = 1.0f, istep = 0.0f;
    int mode = 0;
    s.constant_step = 0;
    std::string line = r.next_text("the first line");
    const bool headed = line.compare(0, 6, "XYDATA") == 0;
    std::string buffer(132, ' ');
    if (!headed) {
        r.list(" -> No recognizable heading in input data file X,Y,sigma");
        r.list("    First 6 lines are considered as COMMENTS (except for TSAMP keyword)");
        r.list(" -> COMMENT: " + line);
        for (int k = 0; k < 5; ++k) {
            const std::string c = r.next_text("the comment lines");
            r.tsamp_rule(c);
            r.list(" -> COMMENT: " + c);
        }
    } else {
        r.list(" => Heading of input data file X,Y,sigma");
        r.list("");
        for (int k = 0; k < 5; ++k) {
            const std::string h = r.next_text("the heading lines");
            r.list(" -> " + h);
            if (h.compare(0, 5, "INTER") == 0) {
                buffer = h;
                std::string fmt(132, ' ');
                core::Init_Line_Reader(r.line() - 1);
                core::FindFMT(0, buffer, "5ffif", fmt);
                if (core::line_reader_state().Status != 0) line_reader_failure(r);
                std::string word(5, ' ');
                const core::Fmt_Target t[] = {&word, &xmul, &ymul, &mode, &istep};
                if (const int rc = core::format_read(buffer, core::Format(fmt), t); rc > 0)
                    r.read_error(rc == core::fmt_status_overflow ? too_large("the INTER line") : "Unreadable INTER line");
                if (xmul <= 0.0f) xmul = 1.0f;
                if (ymul <= 0.0f) ymul = 1.0f;
                r.list(" -> Input X-values multiplied internally by " + core::fmt_fixed(xmul, 12, 4));
                r.list(" -> Input Y & Sigma-values multiplied internally by " + core::fmt_fixed(ymul, 12, 4));
            } else if (h.compare(0, 4, "TEMP") == 0) {
                float t = 0.0f;
                const core::Fmt_Target tg[] = {&t};
                if (core::list_read(std::string_view(h).substr(4, 76), tg) != 0) t = 0.0f;
                s.tsample = t;
                s.numor = 1;
                if (job.state.r.run.Rpa > 0)
                    r.rpa_lines.push_back("DATT " + core::fmt_int(1, 8) + core::fmt_int(1, 4) +
                                          core::fmt_fixed(t, 12, 2));
            }
        }
    }
    if (mode == 1) {
        r.list(" -> Internal interpolation for constant STEP =" + core::fmt_fixed(istep, 9, 5));
        s.constant_step = 1;
    } else if (mode == 2) {
        r.list(" -> XY-DATA are supplied with constant STEP =" + core::fmt_fixed(istep, 9, 5));
        s.constant_step = 1;
    }
    // The data lines, through the line reader (template "fff"); a headed
    // file's first data line is the first that starts with two numbers.
    bool have_first = false;
    if (headed) {
        for (;;) {
            const int rc = r.cur.next();
            if (rc != 0) r.status_error(rc, "the first data line");
            const std::string adj = left_adjusted(r.cur.record());
            if (two_numbers(adj)) {
                buffer = adj;
                have_first = true;
                break;
            }
        }
    }
    const int cursor_lines = r.cur.line();
    core::Init_Line_Reader(r.line_base + cursor_lines - (have_first ? 1 : 0));
    std::string fmt(132, ' '), last_fmt, raw;
    core::Format format;
    double var_sum = 0.0, step_sum = 0.0, cnorm = 0.0;
    int steps = 0;
    const int maxp = job.dims.MaxPOINT;
    for (;;) {
        float v3[3] = {0.0f, 0.0f, 0.0f};
        bool plain = false;
        if (!have_first) {
            // Comment and blank lines are passed over as the line reader does.
            // The record is taken as the buffer holds it (cut at the buffer's
            // length); only a line that is not plain numbers is copied into
            // the blank-padded buffer for the line reader.
            const int rc = core::unit_read_line(Data_Unit, raw);
            if (rc == core::Iostat_End) break;
            if (rc != 0) {
                core::Advance_Line_Counter(1);
                r.extra_lines = core::line_reader_state().Line_Counter - r.line_base - cursor_lines;
                r.read_error("Read error in a data line");
            }
            const std::string_view rec = core::trim_right(std::string_view(raw).substr(0, buffer.size()));
            if (rec.find_first_not_of(' ') == std::string_view::npos || rec[0] == '!' || rec[0] == '#') {
                core::Advance_Line_Counter(1);
                continue;
            }
            plain = plain_triple(rec, v3);
            if (plain) core::Advance_Line_Counter(1);
            else core::assign_fixed(buffer, rec);
        }
        if (!plain) {
            core::FindFMT(0, buffer, "fff", fmt);
            const core::Line_Reader_State& st = core::line_reader_state();
            if (st.Status != 0) {
                r.extra_lines = st.Line_Counter - r.line_base - cursor_lines;
                line_reader_failure(r);
            }
            if (fmt != last_fmt) {
                format = core::Format(fmt);
                last_fmt = fmt;
            }
            const core::Fmt_Target t[] = {&v3[0], &v3[1], &v3[2]};
            r.extra_lines = st.Line_Counter - r.line_base - cursor_lines;  // the line named by a failure
            if (const int rc = core::format_read(buffer, format, t); rc > 0)
                r.read_error(rc == core::fmt_status_overflow ? too_large("a data line") : "Unreadable data line");
        }
        have_first = false;
        r.extra_lines = core::line_reader_state().Line_Counter - r.line_base - cursor_lines;
        // A point is an abscissa and an intensity at least (a missing
        // standard deviation reads as 0): a line of one number is no point.
        if (core::count_data_fields(plain ? std::string_view(raw).substr(0, buffer.size()) : std::string_view(buffer)) < 2)
            r.read_error("A data line without an abscissa and an intensity");
        float x = v3[0], y = v3[1], sg = v3[2];
        if ((range_min > 1.0f && x < range_min) || (range_max > 1.0f && x > range_max) ||
            (std::fabs(x) < 1.0e-5f && y < 1.0e-5f && sg < 1.0e-5f))
            continue;
        if (static_cast<int>(s.txv.size()) == maxp) r.point_limit(static_cast<long long>(maxp) + 1);
        x *= xmul;
        y *= ymul;
        sg *= ymul;
        float v = sg * sg;
        // The multipliers of the INTER line are not bounded: a product (or
        // the variance) beyond a 32-bit real is refused, naming the line.
        if (!std::isfinite(x) || !std::isfinite(y) || !std::isfinite(v))
            r.read_error(std::string(std::isfinite(x) ? "The Y multiplier" : "The X multiplier") +
                         " of the INTER line takes a value of this data line beyond a 32-bit real");
        if (!s.txv.empty()) r.continue_abscissae(x, s.txv.back());
        var_sum += v;
        if (v < 1.0e-5f) v = 1.0f;
        s.txv.push_back(x);
        if (y < 1.0e-5f) {
            s.y.push_back(1.0e-5f);
            s.var.push_back(1.0f);
        } else {
            s.y.push_back(y);
            s.var.push_back(v);
        }
        cnorm += s.var.back() / std::max(s.y.back(), 0.001f);
        if (s.txv.size() > 1) {
            step_sum += s.txv.back() - s.txv[s.txv.size() - 2];
            ++steps;
        }
    }
    const int npts = static_cast<int>(s.txv.size());
    // The mean step needs two points.
    if (npts < 2)
        r.read_error(npts == 0 ? "No data point" : "A single data point, no step");
    s.npts = npts;
    s.iww.assign(static_cast<std::size_t>(npts), 1);
    s.cnorm = static_cast<float>(cnorm / npts);
    s.thmin = s.txv.front();
    s.thmax = s.txv.back();
    if (var_sum < 1.0e-5) {
        s.var = s.y;
        s.cnorm = 1.0f;
    }
    if (mode == 0) {
        s.step = static_cast<float>(step_sum / steps);
        return;
    }
    if (!(istep > 0.0f) || !std::isfinite(istep))
        r.read_error("Interpolation step of the INTER line not positive");
    for (int i = 1; i < npts; ++i)
        if (!(s.txv[static_cast<std::size_t>(i)] > s.txv[static_cast<std::size_t>(i - 1)]))
            r.read_error("Abscissae not increasing: no interpolation is possible");
    s.step = istep;
    const float nf = (s.txv.back() - s.txv.front()) / istep + 1.05f;
    if (!std::isfinite(nf) || nf >= 2147483647.0f) r.point_limit(std::numeric_limits<long long>::max());
    const int N = static_cast<int>(nf);
    r.point_limit(N);
    std::vector<float> y2(static_cast<std::size_t>(npts)), ny(static_cast<std::size_t>(N)),
        nv(static_cast<std::size_t>(N));
    constexpr float natural = 9.9e32f;
    core::Spline_Coefficients_Slopes(s.txv, s.y, npts, natural, natural, y2);
    for (int j = 0; j < N; ++j) {
        float v = 0.0f;
        core::Spline_Interpolate(s.txv, s.y, y2, npts, s.thmin + static_cast<float>(j) * istep, v);
        ny[static_cast<std::size_t>(j)] = std::max(v, 1.0f);
    }
    core::Spline_Coefficients_Slopes(s.txv, s.var, npts, natural, natural, y2);
    for (int j = 0; j < N; ++j) {
        float v = 0.0f;
        core::Spline_Interpolate(s.txv, s.var, y2, npts, s.thmin + static_cast<float>(j) * istep, v);
        nv[static_cast<std::size_t>(j)] = std::max(v, 1.0f);
    }
    s.y = std::move(ny);
    s.var = std::move(nv);
    s.npts = N;
    s.iww.assign(static_cast<std::size_t>(N), 1);
    s.thmax = s.thmin + static_cast<float>(N - 1) * istep;
    // The resampled points lie on the constant step: their abscissae are the grid's.
    r.constant_abscissae();
    s.clear_bk = true;
}

void read_variable_time(Data_Reader& r) {
    Scan& s = r.s;
    r.list(" -> Heading of input data:");
    r.list("");
    const std::string first = r.next_text("the first heading line");
    r.tsamp_rule(first);
    r.list("   -> " + first);
    for (int k = 0; k < 3; ++k) r.list("   -> " + r.next_text("the heading lines"));
    const std::vector<double> h = r.free_values(3, "the range line");
    s.thmin = static_cast<float>(h[0]);
    s.step = static_cast<float>(h[1]);
    s.thmax = static_cast<float>(h[2]);
    const int npts = r.range_count(s.thmin, s.step, s.thmax, 1.5f);
    r.list("   -> THMIN,STEP,THMAX, NPTS: " + core::fmt_fixed(s.thmin, 10, 4) +
           core::fmt_fixed(s.step, 10, 4) + core::fmt_fixed(s.thmax, 10, 4) + core::fmt_int(npts, 8));
    r.sized(npts);
    const std::vector<instrument::detail::Fixed_Field> pair = {{6, false, 0}, {10, false, 0}};
    const std::vector<float> v = r.fixed_values(pair, 5, static_cast<std::size_t>(npts), "the points");
    double tsum = 0.0;
    for (int i = 0; i < npts; ++i) {
        const float t = v[2 * static_cast<std::size_t>(i)];
        if (t < 1.0e-6f) r.fail(" Zero time in *.DAT ", " => Zero counting time" + r.where());
        tsum += t;
    }
    const float T = static_cast<float>(tsum / npts);
    for (int i = 0; i < npts; ++i) {
        const std::size_t k = static_cast<std::size_t>(i);
        s.y[k] = v[2 * k + 1] * T / v[2 * k];
        s.var[k] = s.y[k];
    }
    r.constant_abscissae();
    s.clear_bk = true;
    r.list(" => Variable time data collection, Normalizing Time: " + core::fmt_fixed(T, 10, 4));
}

}  // namespace kestrel::engine::pattern_detail
