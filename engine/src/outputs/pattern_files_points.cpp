// SPDX-License-Identifier: GPL-3.0-or-later
// The point-by-point files of a pattern: its background, difference or
// XYDATA file (".bac", under the name the engine reads a background from),
// the simulated pattern with counting noise (".sim"), the calculated pattern
// over the plot range (".calc") and the pattern listing on the job listing.
#include <algorithm>
#include <array>
#include <cmath>
#include <string>
#include <vector>

#include "kestrel/core/random.hpp"
#include "kestrel/engine/services/job_files.hpp"
#include "kestrel/engine/outputs/final_writers.hpp"
#include "kestrel/engine/profile/point_background.hpp"
#include "kestrel/engine/services/timing.hpp"
#include "pattern_files_common.hpp"

namespace kestrel::engine {

using namespace pattern_files;
using setup_out::put;
using setup_out::records;

namespace {

// I8 and I10 fields take the nearest integer, halves away from zero.
core::Fmt_Value rounded(float x) {
    if (!std::isfinite(x)) return static_cast<double>(x);  // written as a full field of asterisks
    // 2.5 becomes 3 and -2.5 becomes -3. The 9.0e18 limit lies just below the largest long long,
    // about 9.22e18; a greater value stays a double, since its conversion to an integer would be
    // undefined.
    const double r = std::round(static_cast<double>(x));
    if (std::fabs(r) > 9.0e18) return static_cast<double>(x);
    return static_cast<long long>(r);
}

// A text of the data-file or job-code length (512), blank-padded.
std::string long_text(const std::string& s) {
    return setup_out::padded(s, 512);
}

// The decimals of a seven-column intensity field by the pattern's maximum.
int intensity_decimals(float ymax) {
    // Decimals give way as integer digits grow, so that the number and its point share seven
    // columns: 250 prints as 250.000 and 9876 as 9876.00.
    return ymax < 1.0e2f ? 4 : ymax < 1.0e3f ? 3 : ymax < 1.0e4f ? 2 : ymax < 1.0e5f ? 1 : 0;
}

}  // namespace

// Kind 2 writes the background, 3 the difference and 4 the XYDATA form. The unit must be open
// beforehand and stays open on return. zs is subtracted from the abscissae, including both range
// limits in the constant-step header.
void Write_Background_File(Engine_Job& job, int n, int kind, float zs) {
    constexpr int unit = Background_Unit;
    if (!core::unit_is_open(unit) || kind < 2 || kind > 4) return;
    const Pattern_Control& pc = job.state.r.pattern[ix(n - 1)];
    const auto& a = job.arrays;
    const int m = point_count(job, n, kind == 4, false);
    const auto x = column(a.TXV, n, m), y = column(a.Y, n, m), yc = column(a.YC, n, m);
    std::vector<float> b(ix(m), 0.0f);
    if (m > 0) {
        const Background_Points pts = Background_Points_Of(job, n, pc.Constant_Step != 0);
        // Point_Background takes point numbers from 1 while b is indexed from 0. Points past NPTS
        // keep a background of zero.
        for (int i = 1; i <= m; ++i) b[ix(i - 1)] = i <= pts.NPTS ? Point_Background(pts, i) : 0.0f;
    }
    const bool constant = pc.Constant_Step != 0;
    std::vector<core::Fmt_Value> counts;
    if (kind == 2 || kind == 3) {
        const bool back = kind == 2;
        // With a constant step the header's first, step and last values fix the abscissae, so only
        // rounded intensities follow. Otherwise each line carries its own abscissa.
        if (constant) {
            put(unit, records("(3F16.6,A,A)", pc.Thmin - zs, pc.Step, pc.Thmax - zs,
                              back ? "  Background of: " : "  Difference of: ",
                              long_text(back ? data_code(n) : code_of_job())));
            // The background comes off as well as YC, so YC must hold the profile without
            // background here: 120 observed, 30 background and 85 calculated leave 5.
            for (int i = 0; i < m; ++i)
                counts.push_back(rounded(back ? b[ix(i)] : y[ix(i)] - b[ix(i)] - yc[ix(i)]));
            write_list(unit, "(10I8)", counts);
        } else {
            put(unit, records("(A,A)", back ? "!  Background of: " : "!  Difference pattern for : ",
                              long_text(back ? data_code(n) : code_of_job())));
            for (int i = 0; i < m; ++i)
                put(unit, records("(2F14.4)", x[ix(i)] - zs,
                                  back ? b[ix(i)] : y[ix(i)] - b[ix(i)] - yc[ix(i)]));
        }
        return;
    }
    const auto var = column(a.VAR, n, m);
    put(unit, "XYDATA");
    put(unit, "Zero-corrected difference pattern + background of:" + long_text(code_of_job()));
    put(unit, records("(A,F14.6)", "INTER   1.0  1.0  0", pc.Step));
    put(unit, records("(A,F12.4)", "TEMP  ", pc.Tsample));
    put(unit, "2Theta/TOF/E(KeV)     Intensity         Sigma");
    put(unit, "---------------------------------------------");
    // Only YC is subtracted, which leaves the background in the intensity. Sigma is the root of
    // the variance, and fabs keeps a negative variance from giving a NaN.
    for (int i = 0; i < m; ++i)
        put(unit, records("(F17.4,2F14.2)", x[ix(i)] - zs, y[ix(i)] - yc[ix(i)],
                          std::sqrt(std::fabs(var[ix(i)]))));
}

// Overwrites column n of job.arrays.Y with the noisy counts: Y must hold the mean intensities on
// entry, and later readers of Y see the noise.
void Write_Sim_File(Engine_Job& job, int n) {
    constexpr int unit = Sim_Unit;
    const Pattern_Control& pc = job.state.r.pattern[ix(n - 1)];
    // An error flag left by an earlier step would otherwise pass for a failure to open this file.
    engine_session().error.clear();
    Open_Job_File(14, n, 0);
    if (engine_session().error.Engine_Error_Flag) {
        Write_Message(engine_session().error.Engine_Error_Message);
        return;
    }
    // The noise differs from run to run: the engine's generator is seeded
    // from the clock and gives the seed of the deviates' source.
    const std::array<int, 1> clock_seed{0};
    Set_Random_Seed(clock_seed);
    std::array<int, 2> seed{};
    // The factor stays below the largest int, so a uniform value of up to 1 converts without
    // overflow. Setting the lowest bit keeps a seed word from being zero: 0.5 gives 1073741504,
    // then 1073741505.
    for (int& w : seed) w = static_cast<int>(Engine_Uniform() * 2147483000.0f) | 1;
    core::set_random_seed(seed);
    const int m = point_count(job, n);
    float* y = m > 0 ? job.arrays.Y.column(n - 1) : nullptr;
    std::vector<core::Fmt_Value> counts;
    for (int i = 0; i < m; ++i) {
        int c = 0;
        core::Draw_Poisson(y[i], c);
        y[i] = static_cast<float>(c);
        counts.push_back(static_cast<long long>(c));
    }
    put(unit, records("(3F16.6,2X,A)", pc.Thmin, pc.Step, pc.Thmax, title_text(job)));
    write_list(unit, "(8I10)", counts);
    core::unit_close(unit);
}

// Takes a free unit of its own and closes it at the end; if none is free or the file does not
// open, it returns without a message. ymax only selects the number format.
void Write_Calc_File(Engine_Job& job, int n, float ymax) {
    const Engine_State& st = job.state;
    const Pattern_Control& pc = st.r.pattern[ix(n - 1)];
    const std::string name = data_code(n) + ".calc";
    int unit = 0;
    core::Find_Free_Unit(unit);
    if (unit < 0 || !open_replacing(unit, name)) return;
    const float x1 = st.r.run.Plot_Low[ix(n - 1)], x2 = st.r.run.Plot_High[ix(n - 1)];
    const int m = point_count(job, n);
    const auto x = column(job.arrays.TXV, n, m), yc = column(job.arrays.YC, n, m);
    std::string title(
        core::trim_right(std::string_view(st.kept.header.Title)
                             .substr(0, std::min<std::size_t>(150, st.kept.header.Title.size()))));
    if (pc.Constant_Step == 1) {
        put(unit, "! Calculated Pattern for " + data_code(n));
        put(unit, "! TITLE: " + title);
        put(unit, records("(3f15.6,a,f10.3)", x1, pc.Step, x2, "   TSAMP ", pc.Tsample));
        // The first and last points of the plot range, in single precision.
        auto point_of = [&](float v) {
            // Point numbers start at 1, and the extra 0.05 absorbs rounding before truncation.
            // With Thmin 10 and Step 0.02, 10.04 gives 3.05 and so point 3, even if the quotient
            // comes out as 1.9999.
            const float p = (v - pc.Thmin) / pc.Step + 1.05f;
            // The clamp comes before the cast because a float outside the range of int has no
            // defined conversion. A zero step gives infinity or NaN, hence 0.
            return std::isfinite(p) ? static_cast<int>(std::clamp(p, -1.0e9f, 1.0e9f)) : 0;
        };
        // Limits outside the data are drawn in to 1 and m; if i1 then exceeds i2, no intensities
        // are written.
        const int i1 = std::max(point_of(x1), 1), i2 = std::min(point_of(x2), m);
        const std::string f = ymax < 1.0e5f
                                  ? "(8(f7." + std::to_string(intensity_decimals(ymax)) + ",1x))"
                                  : std::string("(8(f9.0,1x))");
        std::vector<core::Fmt_Value> v;
        for (int i = i1; i <= i2; ++i) v.push_back(static_cast<double>(yc[ix(i - 1)]));
        write_list(unit, f, v);
    } else {
        put(unit, "XYDATA");
        put(unit, "! Calculated pattern for data  file: " + data_code(n));
        put(unit, "! Calculated pattern using PCR file: " + code_of_job());
        put(unit, "! Step size is not constant");
        put(unit, "! TITLE: " + title);
        put(unit, records("(a,f10.3)", "TEMP  ", pc.Tsample));
        if (m > 0) {
            const int i1 = point_at_or_below(x, x1), i2 = point_at_or_below(x, x2);
            for (int i = i1; i <= i2; ++i)
                put(unit, records("(2f14.4)", x[ix(i - 1)], yc[ix(i - 1)]));
        }
    }
    core::unit_close(unit);
}

// Each page holds 240 points in four groups of 60 rows, numbered down each group before moving
// right.
void Write_Pattern_Listing(Engine_Job& job, int n) {
    constexpr int unit = Listing_Unit;
    const Pattern_Control& pc = job.state.r.pattern[ix(n - 1)];
    const int m = point_count(job, n, true);
    const auto& a = job.arrays;
    const auto x = column(a.TXV, n, m), y = column(a.Y, n, m), yc = column(a.YC, n, m),
               var = column(a.VAR, n, m);
    const std::string header = pc.Uni == 1   ? "T.O.F.   YOBS    YCALC VARIANCE "
                               : pc.Uni == 2 ? "Energy   YOBS    YCALC VARIANCE "
                                             : "2THETA   YOBS    YCALC VARIANCE ";
    const std::string group = pc.Uni == 0 ? "1X,F7.3,3F8.0" : "1X,F7.0,3F8.0";
    // The leading 1 is the Fortran carriage-control character for a new page.
    const std::string page_head = "1 " + header + header + header + header;
    auto line_of = [&](const std::vector<int>& points) {
        std::vector<core::Fmt_Value> v;
        for (int i : points)
            for (float z : {x[ix(i - 1)], y[ix(i - 1)], yc[ix(i - 1)], var[ix(i - 1)]})
                v.push_back(static_cast<double>(z));
        if (v.empty()) return std::string();
        std::vector<std::string> out;
        core::format_write(core::Format("(4(" + group + "))"), v, out);
        return out.empty() ? std::string() : out[0];
    };
    const int pages = m / 240, rest = m - 240 * pages;
    // The full pages; with none the statement still writes its header and a
    // line holding one blank.
    if (pages == 0) {
        put(unit, page_head);
        put(unit, " ");
    }
    for (int p = 0; p < pages; ++p) {
        put(unit, page_head);
        for (int r = 1; r <= 60; ++r) {
            std::vector<int> pts;
            // On the second page (p = 1), row 5 of the third group (c = 2) is point 240 + 120 + 5
            // = 365.
            for (int c = 0; c < 4; ++c) pts.push_back(240 * p + 60 * c + r);
            put(unit, line_of(pts));
        }
        put(unit, std::string_view());
    }
    if (rest > 0) {
        put(unit, std::string_view());
        put(unit, page_head);
        // k groups are full and the next has s rows. For rest = 130, k = 2 and s = 10: rows 1 to
        // 10 hold three points, rows 11 to 60 two. With k = 0 the rows after s come out empty,
        // which keeps the page at 60 rows.
        const int k = rest / 60, s = rest - 60 * k;
        for (int r = 1; r <= 60; ++r) {
            std::vector<int> pts;
            const int groups_here = r <= s ? k + 1 : k;
            for (int c = 0; c < groups_here; ++c) pts.push_back(240 * pages + r + 60 * c);
            put(unit, line_of(pts));
        }
    }
}

}  // namespace kestrel::engine
