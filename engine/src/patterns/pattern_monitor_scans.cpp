// SPDX-License-Identifier: GPL-3.0-or-later
// Observed-pattern layouts with counters and monitors: Ins 5 (titles, count
// line with monitors, free-format intensities and optional standard
// deviations), 6 (fixed-column header and counter pairs up to an end
// marker), 7 (abscissa, intensity, sigma triples) and 8 (intensity and
// standard-deviation blocks of ten values a line).
#include <algorithm>
#include <cmath>

#include "kestrel/core/format.hpp"
#include "kestrel/engine/services/services.hpp"
#include "pattern_scan.hpp"

namespace kestrel::engine::pattern_detail {

using instrument::detail::Fixed_Field;

namespace {

// One counter pair takes eight columns: a two-column integer and a six-column intensity.
const std::vector<Fixed_Field> pair_i2_f6 = {{2, true, 0}, {6, false, 0}};

// The mean of variance over intensity, used as cnorm where deviations come from the file. The
// arrays must be filled and npts must be at least 1, since the sum is divided by it; the floor of
// 0.001 keeps zero and negative intensities out of the denominator.
float mean_ratio(const Scan& s) {
    double sum = 0.0;
    for (int i = 0; i < s.npts; ++i)
        sum += s.var[static_cast<std::size_t>(i)] / std::max(s.y[static_cast<std::size_t>(i)], 0.001f);
    return static_cast<float>(sum / s.npts);
}

}  // namespace

// Reads three titles, the count line, the range line, the intensities and, if the flag asks for
// them, the deviations. The number of points comes from the count line; the range line supplies
// start, step and end but is not used here to work it out.
void read_monitor_scan(Data_Reader& r) {
    Scan& s = r.s;
    r.list(" -> Heading of input data:");
    r.list("");
    for (int k = 0; k < 3; ++k) r.list("   -> " + r.next_text("the title lines"));
    std::string line = left_adjusted(r.next_text("the count line"));
    // Lines beginning with an exclamation mark may stand between the titles and the count line;
    // they are listed and skipped.
    while (line[0] == '!') {
        r.list("   -> " + line);
        line = left_adjusted(r.next_text("the count line"));
    }
    int npts = 0, sigma_flag = 0;
    float tsample = 0.0f, regul = 0.0f, mon_norm = 0.0f, mon = 0.0f;
    const core::Fmt_Target t[] = {&npts, &tsample, &regul, &sigma_flag, &mon_norm, &mon};
    if (core::list_read(line, t) != 0) r.read_error("Unreadable count line");
    s.tsample = tsample;
    r.list("   -> NPTS: " + core::fmt_int(npts, 5) + " Temperature (Sample & Regul): " +
           core::fmt_fixed(tsample, 8, 2) + core::fmt_fixed(regul, 8, 2));
    const std::vector<double> h = r.free_values(3, "the range line");
    s.thmin = static_cast<float>(h[0]);
    s.step = static_cast<float>(h[1]);
    s.thmax = static_cast<float>(h[2]);
    r.list("   -> THMIN,STEP,THMAX,MONITs: " + core::fmt_fixed(s.thmin, 12, 5) +
           core::fmt_fixed(s.step, 12, 5) + core::fmt_fixed(s.thmax, 12, 5) +
           core::fmt_fixed(mon_norm, 12, 1) + core::fmt_fixed(mon, 12, 1));
    // The count is checked before it sizes the arrays or tells free_values how many numbers to
    // take.
    r.require_count(npts, "the count line gives no point");
    r.point_limit(npts);
    r.sized(npts);
    const std::vector<double> y = r.free_values(static_cast<std::size_t>(npts), "the intensities");
    for (int i = 0; i < npts; ++i) s.y[static_cast<std::size_t>(i)] = static_cast<float>(y[static_cast<std::size_t>(i)]);
    if (sigma_flag != 0) {
        r.list("   -> Standard deviations of Yi read from file ");
        r.list("");
        const std::vector<double> sd =
            r.free_values(static_cast<std::size_t>(npts), "the standard deviations");
        for (int i = 0; i < npts; ++i) {
            const std::size_t k = static_cast<std::size_t>(i);
            // The floor is needed because the intensity is the divisor in the cnorm sum below.
            s.y[k] = std::max(s.y[k], 1.0e-4f);
            const float sk = static_cast<float>(sd[k]);
            const float v = sk * sk;
            // A deviation under 0.001 counts as not given and yields variance 1: 0.0005 gives 1,
            // whereas 3 gives 9.
            s.var[k] = v < 1.0e-6f ? 1.0f : v;
        }
        double sum = 0.0;
        for (int i = 0; i < npts; ++i)
            sum += s.var[static_cast<std::size_t>(i)] / s.y[static_cast<std::size_t>(i)];
        s.cnorm = static_cast<float>(sum / npts);
    } else {
        float c = 1.0f;
        // Both monitors must exceed 1 for the ratio to be used. A norm of 10000 and a monitor of
        // 5000 give c = 2, so an intensity of 300 gets variance 600 while the intensity itself
        // stays unscaled.
        if (mon_norm > 1.0f && mon > 1.0f) {
            c = mon_norm / mon;
            r.list("   -> Standard deviations of Yi assumed SQRT(Yi*Cnorm/Monitor) ");
        } else {
            r.list("   -> Standard deviations of Yi assumed SQRT(Yi) ");
        }
        r.list("");
        s.cnorm = c;
        for (int i = 0; i < npts; ++i) s.var[static_cast<std::size_t>(i)] = c * s.y[static_cast<std::size_t>(i)];
    }
    r.constant_abscissae();
    r.datt();
}

// The header fixes step, start and monitors by column, but no point count is given. The data lines
// are therefore collected in local arrays up to the end marker, and the scan is sized once the
// count is known.
void read_counter_lines(Data_Reader& r) {
    Scan& s = r.s;
    r.list(" -> Heading of input data:");
    r.list("");
    const std::string title = r.next_text("the title line");
    r.tsamp_rule(title);
    r.list("   ->   Title: " + title);
    r.list("");
    float step = 0.0f, thmin = 0.0f, m1 = 0.0f, m2 = 0.0f;
    {
        const core::Fmt_Target t[] = {&step};
        // F8.3 places the decimal point if the field has none, so the digits 100 mean a step of
        // 0.100.
        r.format_record("(16X,F8.3)", t, "the step line");
    }
    r.list("   ->    Step: " + core::fmt_fixed(step, 6, 3));
    {
        const core::Fmt_Target t[] = {&thmin};
        r.format_record("(F8.3)", t, "the start line");
    }
    r.list("   ->   Thmin: " + core::fmt_fixed(thmin, 8, 3));
    {
        const core::Fmt_Target t[] = {&m1, &m2};
        r.format_record("(2F8.0)", t, "the monitor line");
    }
    // Without a second monitor the ratio is taken as 1, and m2 copies m1 just for the listing.
    // Monitors of 20000 and 10000 give cnorm 2.
    if (m2 < 1.0f) {
        s.cnorm = 1.0f;
        m2 = m1;
    } else {
        s.cnorm = m1 / m2;
    }
    r.list("   -> Monitors: " + core::fmt_fixed(m1, 8, 0) + core::fmt_fixed(m2, 8, 0));
    // This must come before the step is used as a divisor.
    if (step == 0.0f || !std::isfinite(step)) r.read_error("Zero or invalid step of the step line");
    // A line holds ten points, so 18 / step lines span 180 units of the abscissa: a step of 0.1
    // gives 180 lines. This bounds the loop if no marker turns up.
    const float lines_f = std::round(18.0f / step);
    // The quotient is limited before the conversion, so a tiny step cannot overflow the integer; a
    // negative step gives no lines and ends in the error below.
    const long long L = lines_f > 1.0e9f ? 1000000000LL : static_cast<long long>(std::max(lines_f, 0.0f));
    std::vector<float> y, cnt;
    long long before_marker = L;
    for (long long l = 1; l <= L; ++l) {
        const std::vector<float> v = r.fixed_values(pair_i2_f6, 10, 10, "the counter pairs");
        // The marker is an intensity of -1000 in the first pair of a line; the other pairs of that
        // line are ignored.
        if (std::fabs(v[1] + 1000.0f) < 0.001f) {
            before_marker = l - 1;
            break;
        }
        // The last line before the marker is not used: l lines give at most 10 (l - 1) points.
        r.point_limit(10 * (l - 1));
        for (int k = 0; k < 10; ++k) {
            cnt.push_back(v[static_cast<std::size_t>(2 * k)]);
            y.push_back(v[static_cast<std::size_t>(2 * k + 1)]);
        }
    }
    const long long npts = 10 * before_marker - 10;
    if (npts < 1) r.read_error("End marker before the second data line");
    r.sized(static_cast<int>(npts));
    s.step = step;
    s.thmin = thmin;
    s.thmax = thmin + static_cast<float>(npts - 1) * step;
    for (int i = 0; i < s.npts; ++i) {
        const std::size_t k = static_cast<std::size_t>(i);
        // Intensities of practically nothing and zero counters become 1, so the variance has a
        // usable divisor. An intensity of 400 with cnorm 2 and 4 counters gets 400 * 2 / 4 = 200.
        s.y[k] = y[k] <= 1.0e-5f ? 1.0f : y[k];
        s.iww[k] = static_cast<int>(cnt[k]) == 0 ? 1 : static_cast<int>(cnt[k]);
        s.var[k] = s.y[k] * s.cnorm / static_cast<float>(s.iww[k]);
    }
    r.constant_abscissae();
    r.datt();
}

// The abscissae are read from the file instead of being built from a start and a step, so each one
// is checked against its predecessor as it arrives.
void read_xy_triples(Data_Reader& r) {
    Scan& s = r.s;
    int npts = 0;
    float tsample = 0.0f;
    std::string title(72, ' ');
    {
        const core::Fmt_Target t[] = {&npts, &tsample, &title};
        r.format_record("(I5,1X,F5.0,1X,A72)", t, "the count line");
    }
    s.tsample = tsample;
    // The step comes from the first two abscissae.
    if (npts < 2) r.read_error("Fewer than two points in the count line");
    r.point_limit(npts);
    r.sized(npts);
    const core::Format f("(5(F7.2,1X,F8.1,1X,F5.1))");
    for (int i = 0; i < npts; i += 5) {
        // The last record may be short: 12 points are read as 5, 5 and 2. Targets are made just
        // for the points still due.
        const int m = std::min(5, npts - i);
        std::vector<core::Fmt_Target> t;
        for (int k = 0; k < m; ++k) {
            const std::size_t j = static_cast<std::size_t>(i + k);
            t.push_back(&s.txv[j]);
            t.push_back(&s.y[j]);
            t.push_back(&s.var[j]);
        }
        r.next_text("the point triples");
        if (core::format_read(r.text, f, t) > 0) r.read_error("Unreadable point triples");
        // The very first point has no predecessor. In later records k starts at 0, which compares
        // a record's first point with the last one of the record before.
        for (int k = i == 0 ? 1 : 0; k < m; ++k)
            r.continue_abscissae(s.txv[static_cast<std::size_t>(i + k)], s.txv[static_cast<std::size_t>(i + k - 1)]);
    }
    s.constant_step = 0;
    s.thmin = s.txv[0];
    // The step comes from the first pair alone; constant_step is 0 because the spacing may vary.
    s.step = s.txv[1] - s.txv[0];
    s.thmax = s.txv[static_cast<std::size_t>(npts - 1)];
    // Up to here var holds the third column as read. Half its square becomes the variance, so 4
    // gives 8, and this must happen before mean_ratio uses the array.
    for (float& v : s.var) v = 0.5f * v * v;
    s.cnorm = mean_ratio(s);
    r.datt();
}

// Two blocks follow the header, first the intensities and then the deviations, both sized by the
// count worked out from the range line. A file that ends early is accepted with a message as long
// as it holds one intensity.
void read_sigma_blocks(Data_Reader& r) {
    Scan& s = r.s;
    r.list(" -> Heading of input data:");
    r.list("");
    const std::string first = r.next_text("the first title line");
    r.tsamp_rule(first);
    const std::string second = r.next_text("the second title line");
    r.list("   -> " + first);
    r.list("   -> " + second);
    r.list("");
    const std::vector<double> h = r.free_values(3, "the range line");
    s.thmin = static_cast<float>(h[0]);
    s.step = static_cast<float>(h[1]);
    s.thmax = static_cast<float>(h[2]);
    const int npts = r.range_count(s.thmin, s.step, s.thmax, 1.005f);
    if (npts < 20) r.read_error("Fewer than 20 points in the range line");
    r.sized(npts);
    const std::vector<Fixed_Field> f80 = {{8, false, 0}};
    // The end of the file inside a block ends it: points without an
    // intensity are dropped, points without a standard deviation take the
    // counting variance.
    std::vector<float> y, sd;
    const int rc_y = instrument::detail::read_fixed(r.cur, f80, 10, static_cast<std::size_t>(npts), y);
    // Overflow is tested first so that it gets its own message rather than the general one.
    if (rc_y == core::fmt_status_overflow) r.read_error(too_large("the intensity block"));
    if (rc_y > 0) r.read_error("Unreadable intensity block");
    int sd_rc = 0;
    // The second block is read only after a complete first one. If the intensities broke off, sd
    // stays empty and all points kept take the counting variance.
    if (rc_y == 0) {
        // A block starts on a new record: the intensity block's last record is done.
        sd_rc = instrument::detail::read_fixed(r.cur, f80, 10, static_cast<std::size_t>(npts), sd);
        if (sd_rc == core::fmt_status_overflow) r.read_error(too_large("the standard-deviation block"));
        if (sd_rc > 0) r.read_error("Unreadable standard-deviation block");
    }
    const int kept = static_cast<int>(y.size());
    if (kept < 1) r.read_error("End of file before the intensities");
    if (kept < npts) {
        Write_Message(" => End of file after " + std::to_string(kept) + " intensities of " +
                      std::to_string(npts) + " in file " + r.file);
        // The scan shrinks to what was read and its end moves with it: with start 10, step 0.1 and
        // 500 points kept, thmax becomes 59.9.
        r.sized(kept);
        s.thmax = s.thmin + static_cast<float>(kept - 1) * s.step;
    }
    // With 1000 intensities and 800 deviations the message names points 801 to 1000.
    if (static_cast<int>(sd.size()) < kept) {
        const std::string m = " => Standard deviations of points " + std::to_string(sd.size() + 1) +
                              " to " + std::to_string(kept) + " missing in file " + r.file +
                              ": taken as SQRT(Yi)";
        Write_Message(m);
    }
    for (int i = 0; i < s.npts; ++i) {
        const std::size_t k = static_cast<std::size_t>(i);
        s.y[k] = y[k];
        // The absolute value keeps the substitute variance from going negative where the intensity
        // is below zero.
        s.var[k] = k < sd.size() ? sd[k] * sd[k] : std::fabs(y[k]);
        s.iww[k] = 1;
    }
    // Called after the loop because it needs the final variances and the reduced point count.
    s.cnorm = mean_ratio(s);
    r.constant_abscissae();
    r.datt();
}

}  // namespace kestrel::engine::pattern_detail
