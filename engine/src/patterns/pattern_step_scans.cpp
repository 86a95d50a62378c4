// SPDX-License-Identifier: GPL-3.0-or-later
// Observed-pattern layouts at equal steps: Ins 0 (free format, range or BANK
// lines, several banks one after the other), 1 (counter pairs), 2 (400
// points with a five-record header), 3 (parameter header and counter pairs),
// 4 (intensity and standard-deviation records) and -4 (dated multi-set scans
// with monitor normalisation and dead-time correction).
#include <algorithm>
#include <cmath>

#include "kestrel/core/format.hpp"
#include "pattern_scan.hpp"

namespace kestrel::engine::pattern_detail {

using instrument::detail::Fixed_Field;

namespace {

// Decodes the equal-step layouts into the reader's Scan: each takes its heading, settles the point
// count, sizes the columns, reads the values and derives a variance for every point. Records are
// consumed strictly in file order through the shared cursor, so header reads cannot be swapped or
// left out even where their values are only listed. The point count is checked against the limit
// before the columns are made. Results stay in the Scan for the commit, and any unreadable record
// leaves through the reader's throwing exits.
const std::vector<Fixed_Field> pair_i2_f6 = {{2, true, 0}, {6, false, 0}};
// Ten pairs fill a record in both groups: 10 x (2 + 6) = 80 columns with the shorter count field
// and 10 x (2 + 8) = 100 with the longer one.
const std::vector<Fixed_Field> pair_i2_f8 = {{2, true, 0}, {8, false, 0}};

bool list_values(std::string_view text, std::span<const core::Fmt_Target> targets) {
    return core::list_read(text, targets) == 0;
}

// Takes positions from 0, with the end excluded. A line shorter than the range gives what there
// is, or an empty view, where a bare substr past the end would throw.
std::string_view columns(std::string_view line, std::size_t from, std::size_t to) {
    if (from >= line.size()) return {};
    return line.substr(from, std::min(to, line.size()) - from);
}

// Counts of at most 1e-5 become 1, counter numbers of 0 or below 1, and the
// variance is the count over its counter number.
void counter_floors(Scan& s) {
    // Both floors come before the division, so the divisor is at least 1 and the variance is
    // positive. A count of 400 over 4 counters gives 100, and a count of 0 with counter number 0
    // gives 1 over 1.
    for (int i = 0; i < s.npts; ++i) {
        const std::size_t k = static_cast<std::size_t>(i);
        if (s.y[k] <= 1.0e-5f) s.y[k] = 1.0f;
        if (s.iww[k] <= 0) s.iww[k] = 1;
        s.var[k] = s.y[k] / static_cast<float>(s.iww[k]);
    }
}

}  // namespace

// Searches for the heading first, then reads all intensities in one go. The search starts at the
// current file position, so when the unit was kept open it finds the next bank's heading after the
// previous bank's data.
void read_free_range(Data_Reader& r) {
    Scan& s = r.s;
    int failed = 0;
    for (;;) {
        const int rc = r.cur.next();
        if (rc != 0)
            r.fail(" End of file *.DAT ", " => No range or BANK line" + r.where());
        const std::string& line = r.cur.record();
        if (line[0] == '!' || line[0] == '#') continue;
        if (line.compare(0, 4, "BANK") == 0) {
            int bank = 0, npts = 0;
            float thmin = 0.0f, step = 0.0f;
            const core::Fmt_Target a[] = {&bank, &npts};
            const core::Fmt_Target b[] = {&thmin, &step};
            // The bank and point count are taken from positions 4 to 40, the start and step from
            // 46 to 89, counted from 0. The text between the two ranges is ignored.
            if (!list_values(columns(line, 4, 41), a) || !list_values(columns(line, 46, 90), b))
                r.read_error("Unreadable BANK line");
            if (step == 0.0f || !std::isfinite(step) || !std::isfinite(thmin))
                r.read_error("Zero or invalid step of the BANK line");
            r.require_count(npts, "the BANK line gives no point");
            r.point_limit(npts);
            s.bank = bank;
            s.thmin = thmin;
            s.step = step;
            // A BANK line gives a count instead of an end, so the end follows from it: 201 points
            // from 10 in steps of 0.05 end at 20.
            s.thmax = thmin + static_cast<float>(npts - 1) * step;
            r.sized(npts);
            break;
        }
        float thmin = 0.0f, step = 0.0f, thmax = 0.0f;
        const core::Fmt_Target t[] = {&thmin, &step, &thmax};
        // A line that does not begin with three readable numbers counts as a title. Seven of them
        // are passed over and the eighth stops the read. Comment lines starting with '!' or '#'
        // are skipped earlier and do not count.
        if (!list_values(line, t)) {
            if (++failed == 8) r.read_error("Eighth line that is no range line");
            continue;
        }
        // Only the accepted range line is searched for the temperature, not the title lines before
        // it.
        r.tsamp_rule(line);
        s.thmin = thmin;
        s.step = step;
        s.thmax = thmax;
        r.sized(r.range_count(thmin, step, thmax, 1.5f));
        break;
    }
    const std::vector<double> v = r.free_values(static_cast<std::size_t>(s.npts), "the intensities");
    for (int i = 0; i < s.npts; ++i) {
        s.y[static_cast<std::size_t>(i)] = static_cast<float>(v[static_cast<std::size_t>(i)]);
        // The intensity serves as its own variance, as for plain counts, and no floor is applied
        // in this layout.
        s.var[static_cast<std::size_t>(i)] = s.y[static_cast<std::size_t>(i)];
    }
    r.constant_abscissae();
    r.datt();
}

void read_counter_pairs(Data_Reader& r) {
    Scan& s = r.s;
    const std::vector<double> h = r.free_values(3, "the range line");
    s.thmin = static_cast<float>(h[0]);
    s.step = static_cast<float>(h[1]);
    s.thmax = static_cast<float>(h[2]);
    r.sized(r.range_count(s.thmin, s.step, s.thmax, 1.5f));
    const std::vector<float> v =
        r.fixed_values(pair_i2_f6, 10, static_cast<std::size_t>(s.npts), "the counter pairs");
    for (int i = 0; i < s.npts; ++i) {
        const std::size_t k = static_cast<std::size_t>(i);
        // The list alternates counter number and count, so point k takes entries 2k and 2k + 1.
        s.iww[k] = static_cast<int>(v[2 * k]);
        s.y[k] = v[2 * k + 1];
    }
    counter_floors(s);
    r.constant_abscissae();
    r.datt();
}

void read_fixed_400(Data_Reader& r) {
    Scan& s = r.s;
    r.list("  -> Parameters from *.dat file:");
    // substr makes a copy here, which is needed because the next record replaces the reader's
    // text.
    const std::string date = r.next_text("the date record").substr(0, 80);
    r.list("");
    r.list("=> Date of experiment: " + date);
    const std::string title = r.next_text("the title record").substr(0, 80);
    const std::vector<double> h = r.free_values(2, "the IO and run number", "ii");
    const int io = static_cast<int>(h[0]);
    s.numor = static_cast<int>(h[1]);
    s.bank = 1;
    // The run number is stored as the sample temperature too, so the DATT and summary lines show
    // the same number twice.
    s.tsample = static_cast<float>(s.numor);
    r.datt();
    r.summary(" -> Numor & Tsample: " + core::fmt_int(s.numor, 6) + core::fmt_fixed(s.tsample, 8, 2));
    const std::string t1 = r.next_text("the fourth record").substr(0, 80);
    const std::string t2 = r.next_text("the fifth record").substr(0, 80);
    r.list(" => Numor: " + core::fmt_int(s.numor, 7) + " Title of experiment: " + title);
    r.list(std::string(11, ' ') + t1);
    r.list(std::string(11, ' ') + t2 + "IO: " + core::fmt_int(io, 5));
    // The count is fixed by the layout, but a job dimensioned for fewer than 400 points still has
    // to refuse it.
    r.point_limit(400);
    r.sized(400);
    // Record 6: the starting angle and ten counts; records 7 to 45: ten counts
    // each, the first in the seven-column field.
    std::vector<Fixed_Field> first = {{7, false, 3}};
    for (int k = 0; k < 10; ++k) first.push_back({6, false, 0});
    const std::vector<float> v1 = r.fixed_values(first, 1, 1, "the first data record");
    std::vector<Fixed_Field> rest = {{7, false, 3}};
    for (int k = 0; k < 9; ++k) rest.push_back({6, false, 0});
    // 39 records of ten counts make 390, which with the ten of the first record gives the 400
    // points.
    const std::vector<float> v2 = r.fixed_values(rest, 1, 39, "the data records");
    // Entry 0 of the first record is the angle, so its counts start at entry 1.
    for (int k = 0; k < 10; ++k) s.y[static_cast<std::size_t>(k)] = v1[static_cast<std::size_t>(k + 1)];
    for (std::size_t k = 0; k < 390; ++k) s.y[10 + k] = v2[k];
    // The angle in the file is doubled to give the start of the scan. The end lies 399 steps of
    // 0.2 further, which is 79.8.
    s.thmin = 2.0f * v1[0];
    s.step = 0.2f;
    s.thmax = s.thmin + 79.8f;
    // The first and last counts are replaced by their neighbours'. This has to happen before the
    // loop below, which copies the counts into the variances.
    s.y[0] = s.y[1];
    s.y[399] = s.y[398];
    for (int i = 0; i < 400; ++i) {
        const std::size_t k = static_cast<std::size_t>(i);
        s.txv[k] = s.thmin + static_cast<float>(i) * 0.2f;
        s.var[k] = s.y[k];
    }
}

void read_parameter_header(Data_Reader& r) {
    Scan& s = r.s;
    r.list("  -> Parameters from *.dat file:");
    int nset = 0;
    {
        const core::Fmt_Target t[] = {&nset};
        r.format_record("(I5)", t, "the set count");
    }
    r.list("     Nset:" + core::fmt_int(nset, 5));
    std::string a18(18, ' '), a10(10, ' '), title(132, ' ');
    {
        const core::Fmt_Target t[] = {&a18, &a10, &title};
        r.format_record("(1X,A18,A10,A)", t, "the title record");
    }
    r.list(a18 + " " + a10 + " " + title.substr(0, 72));
    const std::vector<double> h = r.free_values(2, "the run number record", "ii");
    s.numor = static_cast<int>(h[1]);
    r.list(core::fmt_int(static_cast<long long>(h[0]), 8) + core::fmt_int(s.numor, 8));
    // The record fills these twelve values in order, two from the leading fields and ten from the
    // repeated group. Entry 2 is used as the start, 8 as the step and 11 as the temperature.
    std::array<float, 12> p{};
    {
        std::vector<core::Fmt_Target> t;
        for (float& x : p) t.push_back(&x);
        r.format_record("(F13.0,F9.0,1X,10(F8.3,1X))", t, "the parameter record");
    }
    {
        std::string l = core::fmt_fixed(p[0], 13, 0) + core::fmt_fixed(p[1], 9, 0) + " ";
        for (int k = 2; k < 12; ++k) l += core::fmt_fixed(p[static_cast<std::size_t>(k)], 8, 3) + " ";
        r.list(l);
    }
    s.thmin = p[2];
    s.step = p[8];
    s.tsample = p[11];
    int npts = 0;
    std::string rest(132, ' ');
    {
        const core::Fmt_Target t[] = {&npts, &rest};
        r.format_record("(I4,A)", t, "the point-count record");
    }
    r.list(core::fmt_int(npts, 4) + " " + rest);
    r.list(" -> Numor & Tsample: " + core::fmt_int(s.numor, 6) + core::fmt_fixed(s.tsample, 8, 4));
    // This layout queues its own line instead of calling datt, because it adds seven header
    // parameters and the rest of the point-count record. The bank is written as 1, since the bank
    // record comes only after the data.
    if (r.job.state.r.run.Rpa > 0) {
        std::string l = "DATT " + core::fmt_int(s.numor, 8) + core::fmt_int(1, 4) +
                        core::fmt_fixed(s.tsample, 12, 2);
        for (int k : {9, 10, 3, 4, 5, 6, 7}) l += core::fmt_fixed(p[static_cast<std::size_t>(k)], 8, 3);
        r.rpa_lines.push_back(l + rest);
    }
    r.summary(" => Numor & Tsample: " + core::fmt_int(s.numor, 6) + core::fmt_fixed(s.tsample, 8, 2));
    r.require_count(npts, "the point count is not positive");
    // Rounds up to whole records of ten pairs: 201 points need 21 lines.
    r.list(" => Number of data lines: " + core::fmt_int((npts + 9) / 10, 5));
    r.list("");
    // The header gives no end, so it is derived from the count, which was checked to be at least 1
    // just before.
    s.thmax = s.thmin + static_cast<float>(npts - 1) * s.step;
    r.point_limit(npts);
    r.sized(npts);
    const std::vector<float> v =
        r.fixed_values(pair_i2_f8, 10, static_cast<std::size_t>(npts), "the counter pairs");
    for (int i = 0; i < npts; ++i) {
        const std::size_t k = static_cast<std::size_t>(i);
        s.iww[k] = static_cast<int>(v[2 * k]);
        s.y[k] = v[2 * k + 1];
    }
    // The bank record is required: a file that ends with the last counter pair fails here. Reading
    // it also moves the file position past this pattern.
    int bank = 0;
    {
        const core::Fmt_Target t[] = {&bank};
        r.format_record("(I10)", t, "the bank record after the data");
    }
    s.bank = bank;
    counter_floors(s);
    r.constant_abscissae();
}

void read_sigma_records(Data_Reader& r) {
    Scan& s = r.s;
    std::string line;
    // Each record is left-adjusted first, so an indented '!' also marks a comment. The first
    // record that is no comment must be the range line.
    do {
        line = left_adjusted(r.next_text("the comment lines"));
    } while (line[0] == '!');
    float thmin = 0.0f, step = 0.0f, thmax = 0.0f;
    const core::Fmt_Target t[] = {&thmin, &step, &thmax};
    if (core::list_read(line, t) != 0) r.read_error("Unreadable range line");
    s.thmin = thmin;
    s.step = step;
    s.thmax = thmax;
    r.sized(r.range_count(thmin, step, thmax, 1.5f));
    const std::vector<Fixed_Field> f80 = {{8, false, 0}};
    const std::vector<Fixed_Field> f81 = {{8, false, 1}};
    std::vector<float> sd(static_cast<std::size_t>(s.npts), 0.0f);
    // Intensity and deviation records alternate, each with up to ten values, so they have to be
    // read in turn. For 23 points the blocks hold 10, 10 and 3 values.
    for (int k = 0; k * 10 < s.npts; ++k) {
        const std::size_t in = static_cast<std::size_t>(std::min(10, s.npts - 10 * k));
        const std::vector<float> yv = r.fixed_values(f80, 10, in, "the intensity records");
        const std::vector<float> sv = r.fixed_values(f81, 10, in, "the standard-deviation records");
        std::copy(yv.begin(), yv.end(), s.y.begin() + 10 * k);
        std::copy(sv.begin(), sv.end(), sd.begin() + 10 * k);
    }
    double sum = 0.0;
    for (int i = 0; i < s.npts; ++i) {
        const std::size_t k = static_cast<std::size_t>(i);
        // An intensity near zero or negative becomes 1, which also keeps the division for the sum
        // below defined.
        if (s.y[k] < 1.0e-5f) s.y[k] = 1.0f;
        // A missing deviation takes the one before it, which may itself have been carried on: 2,
        // 0, 0 becomes 2, 2, 2. The first point has no predecessor and keeps its value.
        if (sd[k] < 1.0e-5f && k > 0) sd[k] = sd[k - 1];
        s.var[k] = sd[k] * sd[k];
        sum += s.var[k] / s.y[k];
    }
    // The mean ratio of variance to intensity is 1 when the variance equals the count. An
    // intensity of 100 with deviation 20 contributes 400 / 100 = 4.
    s.cnorm = static_cast<float>(sum / s.npts);
    r.constant_abscissae();
    r.datt();
}

// Joins several sets into one scan. Each set has its own header with range, rate divisor and
// offsets, and its points are appended after those of the sets before it.
void read_multi_set(Data_Reader& r) {
    Scan& s = r.s;
    std::string code(5, ' '), title(56, ' ');
    {
        const core::Fmt_Target t[] = {&code, &title};
        r.format_record("(A5,A56)", t, "the title record");
    }
    r.list(title);
    int sets = 0;
    float R = 0.0f, third = 0.0f;
    {
        const core::Fmt_Target t[] = {&sets, &R, &third};
        r.format_record("(I8,F8.0,F10.0)", t, "the set-count record");
    }
    if (sets < 1) r.read_error("No set declared");
    // The code decides which columns of a point record are read. An unknown one is refused only
    // after the first set header has passed its checks.
    const bool aug86 = code == "AUG86";
    const bool known = aug86 || code == "OCT85" || code == "FEB86";
    constexpr float dead_time = 2.4621e-6f;
    double sum = 0.0;
    int npts = 0;
    for (int set = 1; set <= sets; ++set) {
        std::array<float, 6> h{};
        {
            std::vector<core::Fmt_Target> t;
            for (float& x : h) t.push_back(&x);
            r.format_record("(6F8.0)", t, "a set header");
        }
        const float a = h[0], step = h[1], b = h[2], c = h[3], d = h[4], e = h[5];
        if (step == 0.0f || !std::isfinite(step)) r.read_error("Zero or invalid step of a set header");
        // Same rounding as the range line: from 10 to 20 in steps of 0.05 gives 201. The bounds
        // are tested before the cast to int, which would be undefined outside its range.
        const float vc = (b - a) / step + 1.5f;
        if (!std::isfinite(vc) || vc < 1.0f) r.read_error("No point in a set header");
        if (vc >= 2147483647.0f) r.point_limit(std::numeric_limits<long long>::max());
        int v = static_cast<int>(vc);
        if (c <= 0.0f) r.read_error("Rate divisor of a set header not positive");
        s.step = step;
        // The scan runs from the start of the first set to the end of the last, and with a single
        // set both come from the same header.
        if (set == 1) s.thmin = a;
        if (set == sets) s.thmax = b;
        if (set >= 2) {
            // The set's first record repeats the last point of the previous set.
            r.next_text("the repeated point of a set");
            // Two sets of 201 points that meet at 20 give 201 + 200 = 401. A later set with only
            // one point adds nothing.
            --v;
        }
        // The sum is formed in 64 bits, so a large set cannot overflow it before the limit is
        // tested.
        r.point_limit(static_cast<long long>(npts) + v);
        if (!known) {
            // Without a known layout the set's points would have no values:
            // the question is listed and the file refused.
            r.list("     When was this data taken. OCT85,FEB86 or AUG86 ?");
            r.read_error("Unknown date code \"" + code + "\" of the title record");
        }
        // resize keeps the points of the earlier sets, where sized would clear them.
        s.y.resize(static_cast<std::size_t>(npts + v));
        s.var.resize(static_cast<std::size_t>(npts + v));
        s.txv.resize(static_cast<std::size_t>(npts + v));
        for (int i = npts; i < npts + v; ++i) {
            float N = 0.0f, t = 0.0f;
            // The two record forms differ in order as well as in columns: here the monitor value
            // comes first, in the other form the count does.
            if (aug86) {
                const core::Fmt_Target tg[] = {&t, &N};
                r.format_record("(51X,F10.0,1X,F10.0)", tg, "a point record");
            } else {
                const core::Fmt_Target tg[] = {&N, &t};
                r.format_record("(24X,F7.0,1X,F7.0)", tg, "a point record");
            }
            const float rate = N / c;
            // The fraction left after the dead-time loss. It divides the rate below, so zero or
            // less is refused, and the monitor difference is tested for the same reason.
            const float f = 1.0f - dead_time * rate;
            if (f <= 0.0f) r.read_error("Count rate beyond the dead-time correction");
            if (t - d <= 0.0f) r.read_error("Monitor not above the monitor offset");
            float y = R * (rate / f - e) / (t - d);
            // q is the factor by which the count is divided to give the intensity before the
            // background term, so the variance of N counts becomes N / q². With N = 1000, c = 10,
            // R = 1000, t - d = 1000 and e = 0, q is about 9.998, y about 100.02 and the variance
            // about 10.0.
            const float q = f * c * (t - d) / R;
            const float var = N / (q * q);
            // An intensity close to zero is set to 1 before it divides the variance in the sum.
            // The variance itself is left as computed.
            if (std::fabs(y) < 0.01f) y = 1.0f;
            s.y[static_cast<std::size_t>(i)] = y;
            s.var[static_cast<std::size_t>(i)] = var;
            // The index runs on through all the sets, so abscissae are counted from the start of
            // the first one.
            s.txv[static_cast<std::size_t>(i)] = s.thmin + static_cast<float>(i) * s.step;
            sum += var / y;
        }
        npts += v;
    }
    s.npts = npts;
    s.iww.assign(static_cast<std::size_t>(npts), 1);
    // The first set contributes at least one point, so the mean never divides by zero.
    s.cnorm = static_cast<float>(sum / npts);
    r.datt();
}

}  // namespace kestrel::engine::pattern_detail
