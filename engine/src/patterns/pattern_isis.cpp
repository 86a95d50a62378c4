// SPDX-License-Identifier: GPL-3.0-or-later
// Observed-pattern layout Ins 14 / -14: an ISIS multi-bank time-of-flight
// file. The call that opens the file reads its header (title temperature,
// fac_y, instrument, run number, TEMP2 / TSAMP); every call reads one bank of
// time of flight, intensity and standard deviation lines, scaled by fac_y
// and, for RALF binning, divided by the bin width.
#include <algorithm>
#include <cmath>

#include "kestrel/core/format.hpp"
#include "kestrel/core/line_reader.hpp"
#include "pattern_scan.hpp"

namespace kestrel::engine::pattern_detail {

namespace {

// Reads straight into the caller's variable, so a caller that goes on after a failure has to set
// the value itself, as the TSAMP case does.
bool read_real_after(std::string_view text, float& value) {
    const core::Fmt_Target t[] = {&value};
    return core::list_read(text, t) == 0;
}

// The nearest whole number of y / v (halves away from zero), at least 1; a
// division by zero gives 1.
int count_divisor(float y, float v) {
    if (v == 0.0f) return 1;
    const float q = std::round(y / v);
    // Written as a negated comparison so that a quotient that is not a number also gives 1.
    if (!(q > 1.0f)) return 1;
    // The bound keeps the conversion to int from overflowing. An intensity of 400 with variance
    // 100 gives 4.
    return q >= 2147483647.0f ? 2147483647 : static_cast<int>(q);
}

// Runs once for each file opened and leaves fac_y, the instrument name and the binning mode in the
// reader state for all its banks. It consumes the first BANK line, so the bank loop starts at a
// data line, just as it does after a later bank whose end was the next BANK line.
void read_header(Data_Reader& r) {
    Scan& s = r.s;
    Pattern_Reader_State& rs = r.rs;
    rs.fac_y = 1000.0f;
    rs.Instrument_Name.clear();
    const std::string title = trimmed_right(r.next_text("the title"));
    bool temperature = false;
    const std::size_t eq = title.find("T=");
    const std::size_t k = title.rfind('K');
    // At least one character must lie between "T=" and the last K. "T= 295.5 K" has them at 0 and
    // 9, and the seven characters between give 295.5. A text that does not read is passed over and
    // tsample stays as it was.
    if (eq != std::string::npos && k != std::string::npos && k > eq + 2) {
        const std::string inner = title.substr(eq + 2, std::min<std::size_t>(k - eq - 2, 14));
        float t = 0.0f;
        if (read_real_after("    " + inner + "   ", t)) {
            s.tsample = t;
            temperature = true;
        }
    }
    r.list(" -> Format ISIS multi-bank ");
    r.list(" -> Title: " + title);
    if (temperature && s.tsample > 0.0f) r.list(" -> Temperature read in Kelvin:" + core::fmt_fixed(s.tsample, 8, 2));
    // A BANK line is the loop's own way out. Several keys may stand on one line, because the tests
    // are made one after the other.
    for (;;) {
        const std::string line = r.next_text("the header");
        if (line.compare(0, 4, "BANK") == 0) {
            rs.First_Bank_Line = line;
            break;
        }
        const std::string_view l(line);
        if (const std::size_t p = l.find("fac_y"); p != std::string_view::npos)
            if (!read_real_after(l.substr(p + 5), rs.fac_y)) r.read_error("Unreadable value after fac_y");
        if (const std::size_t p = l.find("Instrument:"); p != std::string_view::npos) {
            rs.Instrument_Name = trimmed_right(left_adjusted(l.substr(p + 11)));
        }
        // The run number is what follows the instrument name, so the name must come on an earlier
        // line or on this one: with the name ABC, "Run number : ABC1234" gives 1234. It is read as
        // a wide integer and checked before it is narrowed to int.
        if (l.find("Run number :") != std::string_view::npos && !rs.Instrument_Name.empty()) {
            if (const std::size_t p = l.find(rs.Instrument_Name); p != std::string_view::npos) {
                long long run = 0;
                const core::Fmt_Target t[] = {&run};
                if (core::list_read(l.substr(p + rs.Instrument_Name.size()), t) != 0 || run < -2147483647LL ||
                    run > 2147483647LL)
                    r.read_error("Unreadable run number");
                s.numor = static_cast<int>(run);
            }
        }
        // Either key replaces a temperature taken from the title. An unreadable TEMP2 value stops
        // the reading, while an unreadable TSAMP value sets the temperature to 0.
        if (const std::size_t p = l.find("TEMP2"); p != std::string_view::npos) {
            if (!read_real_after(l.substr(p + 5), s.tsample)) r.read_error("Unreadable value after TEMP2");
        } else if (const std::size_t q = l.find("TSAMP"); q != std::string_view::npos) {
            if (!read_real_after(l.substr(q + 5), s.tsample)) s.tsample = 0.0f;
        }
        r.list(" -> COMMENT: " + line);
    }
    // The first BANK line decides for the whole file; later BANK lines merely end a bank.
    rs.Ralf_Mode = rs.First_Bank_Line.find("RALF") != std::string::npos;
}

}  // namespace

// Collects the points of one bank, scales them by fac_y, turns RALF bins into densities, and then
// derives the range, the mean step and the expected R. The arrays grow point by point because the
// number of points is not known beforehand.
void read_isis_banks(Data_Reader& r) {
    Scan& s = r.s;
    Pattern_Reader_State& rs = r.rs;
    if (r.opened_now) read_header(r);
    s.constant_step = 0;
    s.cnorm = 1.0f;
    const float fac = rs.fac_y;
    const bool ralf = rs.Ralf_Mode;
    if (ralf) {
        r.list(" => Input Data for RALF binning type are internally modified");
        r.list("    Intensities and Standard deviations are trasformed as:");
        r.list("          Ycorr(i)=fac_y*Yread(i)/(TOF(i+1)-TOF(i))");
        r.list("          Scorr(i)=fac_y*Sread(i)/(TOF(i+1)-TOF(i))  (with fac_y=1000 by default)");
    }
    const float range_min = r.pc.Range_Min, range_max = r.pc.Range_Max;
    // With RALF the last point read only closes the last bin.
    const long long most = static_cast<long long>(r.job.dims.MaxPOINT) + (ralf ? 1 : 0);
    // Sums the variances as the file gives them, after scaling but before any substitute is put
    // in, so that the end of the method can tell whether the file held deviations.
    double var_sum = 0.0;
    std::string buffer(132, ' '), fmt(132, ' ');
    for (;;) {
        if (r.cur.next() != 0) break;
        const std::string& line = r.cur.record();
        if (line[0] == '!' || line[0] == '#') continue;
        if (line.compare(0, 4, "BANK") == 0) break;
        // The layout check works on a copy; the values are read from the record itself further
        // down.
        buffer = line;
        core::Init_Line_Reader(r.line() - 1);
        core::FindFMT(0, buffer, "fff", fmt);
        const core::Line_Reader_State& st = core::line_reader_state();
        // Status -1 ends the bank quietly. Any other nonzero status queues the line reader's
        // messages before the failure is raised.
        if (st.Status == -1) break;
        if (st.Status != 0) {
            r.pending_messages.push_back(" Error reading a profile DATA file:");
            for (int k = 0; k < st.Message_Count && k < core::Line_Reader_State::max_messages; ++k)
                r.pending_messages.push_back(st.Message_Lines[static_cast<std::size_t>(k)]);
            r.fail(" Program interrupted", " => File " + r.file);
        }
        float x = 0.0f, y = 0.0f, sg = 0.0f;
        const core::Fmt_Target t[] = {&x, &y, &sg};
        // A line that passed the layout check but does not read (a number
        // beyond a 32-bit real) is refused by its line, not dropped.
        if (const int rc = core::list_read(line, t); rc != 0) r.status_error(rc, "a data line");
        // Each limit acts by itself when it exceeds 1. A point outside is skipped before it can
        // count towards the variance sum or the point limit.
        if ((range_min > 1.0f && x < range_min) || (range_max > 1.0f && x > range_max)) continue;
        if (std::fabs(x) < 1.0e-5f && y < 1.0e-5f && sg < 1.0e-5f) break;
        // Tested before the point is stored. With MaxPOINT 1000, point_limit is given 1001 in
        // either mode.
        if (static_cast<long long>(s.txv.size()) == most) r.point_limit(most + 1 - (ralf ? 1 : 0));
        // With fac_y 1000, intensity 2.5 and deviation 0.05 become Y = 2500 and V = 50 * 50 =
        // 2500. Values near zero are replaced below, because the variance is later a divisor.
        const float fs = fac * sg;
        float Y = fac * y, V = fs * fs;
        var_sum += V;
        if (Y < 1.0e-5f) {
            Y = 1.0e-5f;
            V = fac;
        } else if (V < 1.0e-5f) {
            V = fac;
        }
        // Two equal times of a RALF bank are told as the bin they leave without width.
        if (!s.txv.empty() && !(ralf && x == s.txv.back())) r.continue_abscissae(x, s.txv.back());
        s.txv.push_back(x);
        s.y.push_back(Y);
        s.var.push_back(V);
        // For RALF the 1 merely holds the place until the bin width is known.
        s.iww.push_back(ralf ? 1 : count_divisor(Y, V));
    }
    if (ralf) {
        for (std::size_t i = 0; i + 1 < s.txv.size(); ++i) {
            const float d = s.txv[i + 1] - s.txv[i];
            if (d == 0.0f) r.read_error("Two points at one time of flight, no RALF bin width");
            // Intensity and variance must both be divided before the divisor is formed, since
            // their ratio changes with the width. With d = 4, 2500 and 2500 become 625 and 156.25,
            // which gives 4.
            s.y[i] /= d;
            s.var[i] /= d * d;
            s.iww[i] = count_divisor(s.y[i], s.var[i]);
        }
        if (!s.txv.empty()) {
            // The last point has no following time and so no width. It leaves all four arrays
            // together to keep their lengths equal.
            s.txv.pop_back();
            s.y.pop_back();
            s.var.pop_back();
            s.iww.pop_back();
        }
    }
    // Counted after the closing point is gone, so a RALF bank needs at least three points read.
    const int npts = static_cast<int>(s.txv.size());
    // The mean spacing needs two points.
    if (npts < 2) r.read_error(npts == 0 ? "No point in the bank" : "A single point in the bank, no step");
    s.npts = npts;
    s.thmin = s.txv.front();
    s.thmax = s.txv.back();
    // A mean spacing only: times 1000, 1010 and 1030 give a step of 15.
    s.step = (s.thmax - s.thmin) / static_cast<float>(npts - 1);
    r.list("    Sum of variances: " + core::fmt_general(var_sum, 14, 6));
    // With practically no variance in the file, the substitutes put in above are replaced by the
    // intensities themselves.
    if (var_sum < 1.0e-5) {
        s.var = s.y;
        s.cnorm = 1.0f;
        r.list("    Warning! Problem reading variances! => Variance assumed to be equal to Intensity ");
    } else {
        // The expected R is 100 * sqrt(npts / sum of y * y / var) and is listed, not stored. For
        // 100 points of intensity and variance 10000 the sum is 1000000 and the result 1.
        double q = 0.0;
        for (int i = 0; i < npts; ++i)
            q += static_cast<double>(s.y[static_cast<std::size_t>(i)]) * s.y[static_cast<std::size_t>(i)] /
                 s.var[static_cast<std::size_t>(i)];
        r.list("    Maximum R-expected: " + core::fmt_fixed(100.0 * std::sqrt(npts / q), 12, 4));
    }
}

}  // namespace kestrel::engine::pattern_detail
