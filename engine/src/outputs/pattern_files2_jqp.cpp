// SPDX-License-Identifier: GPL-3.0-or-later
// The anomalous-difference patterns: a pattern taken under resonant
// conditions and its non-resonant reference brought to a common scale (from
// the calculated intensities) and a common abscissa 2 sin(theta)/lambda,
// their observed and calculated differences written as the curves of the
// plotter's graphics file (".jqp"). The pattern numbers are written in full
// in the name. Patterns without an overlap of two points or more, or whose
// calculated intensity sums to zero, give no file but a message.
#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "kestrel/engine/job/held_outputs.hpp"
#include "../setup/setup_output.hpp"
#include "pattern_files2_jqp.hpp"
#include "kestrel/core/format.hpp"
#include "kestrel/core/text_utils.hpp"
#include "kestrel/core/units.hpp"
#include "kestrel/engine/job/job.hpp"
#include "kestrel/engine/outputs/final_writers.hpp"
#include "kestrel/engine/profile/point_background.hpp"
#include "kestrel/engine/reflections/records.hpp"
#include "kestrel/engine/services/services.hpp"
#include "kestrel/engine/services/session.hpp"
#include "kestrel/engine/services/timing.hpp"

namespace kestrel::engine {

namespace pattern_files2 {

namespace {

using setup_out::put;
using setup_out::records;

// One fixed unit serves these plots, so just one graphics file can be open at a time.
constexpr int Jqp_Unit = 61;

std::size_t ix(int i) { return static_cast<std::size_t>(i); }

}  // namespace

// Grid and table are walked together: the segment index i moves forward only, so x must ascend,
// step must not be negative and x0 must not lie below the first x. Fewer than two table points
// give m zeros, and a negative m gives an empty result.
std::vector<float> Resample_Linear(const std::vector<float>& x, const std::vector<float>& y, float x0, float step,
                                   int m) {
    const int n = static_cast<int>(std::min(x.size(), y.size()));
    std::vector<float> r(ix(std::max(m, 0)), 0.0f);
    if (n < 2) return r;
    int i = 0;
    for (int j = 0; j < m; ++j) {
        // Each t is computed from j afresh, not by adding step repeatedly, so rounding does not
        // build up along the grid.
        const float t = x0 + static_cast<float>(j) * step;
        while (i < n - 2 && !(x[ix(i)] <= t && t <= x[ix(i + 1)])) ++i;
        const float dx = x[ix(i + 1)] - x[ix(i)];
        // With x = 0.1, 0.2, 0.4 and y = 10, 20, 60, t = 0.3 falls in the second segment and gives
        // 20 + 0.1 * 40 / 0.2 = 40. Two equal abscissas make dx zero; the left ordinate is then
        // taken instead of dividing.
        r[ix(j)] = dx != 0.0f ? y[ix(i)] + (t - x[ix(i)]) * (y[ix(i + 1)] - y[ix(i)]) / dx : y[ix(i)];
    }
    return r;
}

// Trailing blanks of the job code are dropped before the numbers are joined on: code "mix" with a
// = 3, t = 12 and ".jqp" gives "mix_312.jqp".
std::string Anomalous_File_Name(int a, int t, const char* extension) {
    return std::string(core::trim_right(engine_session().files.Control_Code)) + "_" + std::to_string(a) +
           std::to_string(t) + extension;
}

bool Write_Jqp_Plot(const Engine_Job& job, const Jqp_Plot& plot) {
    const Engine_State& st = job.state;
    const Engine_Session& ses = engine_session();
    const std::string& name = plot.name;
    std::string why;
    // A unit still open from an earlier plot is closed first, because the same number is about to
    // be opened again.
    if (core::unit_is_open(Jqp_Unit)) core::unit_close(Jqp_Unit);
    if (core::unit_open_staged(Jqp_Unit, Held_Output_Name(name), &why) != 0) {
        Write_Message(" => Error opening the graphics file " + name + (why.empty() ? "" : ": " + why));
        return false;
    }
    std::string date, time;
    Date_Time_Strings(date, time);
    // Padding to full length keeps the substr calls below in range; substr throws when its start
    // lies past the end. Digits 12345678 are written as 78-56-1234.
    date.resize(8, '0');
    time.resize(6, '0');
    const int U = Jqp_Unit;
    put(U, "");
    put(U, "# .JQP (Tracewell Graphics file) created by Kestrel:");
    put(U, "# " + date.substr(6, 2) + "-" + date.substr(4, 2) + "-" + date.substr(0, 4) + "  at " + time.substr(0, 2) +
               ":" + time.substr(2, 2) + ":" + time.substr(4, 2));
    put(U, "#");
    put(U, "# X SPACE:           1  0");
    put(U, "# MAIN LEGEND TEXT:  " + std::string(core::trim_right(st.kept.header.Title.substr(0, 150))));
    if (!plot.legend_6b.empty()) put(U, plot.legend_6b);
    put(U, plot.x_legend);
    put(U, "# Y LEGEND TEXT   : Dif-Intensity (a.u.)");
    // The limits go out twice on each line, and they come from the caller as they are: nothing
    // here checks them against the points.
    put(U, records("(A,4F14.6,2I4)", "# XMIN XMAX: ", plot.xmin, plot.xmax, plot.xmin, plot.xmax, 1, 1));
    put(U, records("(A,4F14.6,2I4)", "# YMIN YMAX: ", plot.ymin, plot.ymax, plot.ymin, plot.ymax, 1, 1));
    for (const char* l :
         {"# X AND Y GRADUATIONS:   6  8  5  5", "# WRITE TEXT (X grad., Y grad. , Yneg. grad. , file_name):   1  1  1  1",
          "# GRID (X and Y):            0  0", "# FRAME FEATURES:           0.70    3    3    1    4    3",
          "# DRAW ERROR BARRS       :  N", "# MAIN TITLE COLOR       :  RGB(  0,  0,  0)",
          "# X LEGEND COLOR         :  RGB(  0,  0,  0)", "# Y LEGEND COLOR         :  RGB(  0,  0,  0)",
          "# X GRADUATIONS COLOR    :  RGB(  0,  0,  0)", "# Y GRADUATIONS COLOR    :  RGB(  0,  0,  0)",
          "# BACKGROUND SCREEN COLOR:  RGB(240,202,166)", "# BACKGROUND TEXT COLOR  :  RGB(255,  0,  0)",
          "# BACKGROUND PLOT COLOR  :  RGB(255,255,255)", "# PLOT FRAME COLOR       :  RGB(  0,  0,  0)"})
        put(U, l);
    // This count has to equal the number of curve blocks below; both come from plot.curves.
    put(U, "# NUMBER OF PATTERNS:            " + std::to_string(plot.curves.size()) + "          ");
    // Pattern and reference count from 1. The default 0 of Jqp_Plot would turn into a huge index
    // here, so a caller must set both.
    const std::string files = std::string(core::trim_right(ses.files.Data_Codes[ix(plot.pattern - 1)])) + " minus " +
                              std::string(core::trim_right(ses.files.Data_Codes[ix(plot.reference - 1)]));
    // The format is built once and used for every point of every curve.
    const core::Format point("(F10.6,F14.6)");
    std::vector<std::string> rec;
    for (std::size_t c = 0; c < plot.curves.size(); ++c) {
        const Jqp_Curve& cv = plot.curves[c];
        // The shorter of the two lists sets the length, so unequal lists are never read past their
        // end and the announced number of points matches the lines that follow.
        const std::size_t m = std::min(cv.x.size(), cv.y.size());
        put(U, "#" + std::string(128, '-'));
        put(U, records("(A,I6)", "# >>>>>>>> PATTERN #: ", static_cast<int>(c + 1)));
        put(U, std::string("#        FILE NAME  : ") + cv.prefix + files);
        put(U, std::string("#            TITLE  : ") + cv.title);
        put(U, records("(A,I10)", "#  NUMBER OF POINTS : ", static_cast<int>(m)));
        put(U, "#            MARKER : 4");
        put(U, std::string("#              SIZE : ") + cv.size);
        put(U, cv.colour);
        put(U, std::string("#             STYLE : ") + cv.style);
        put(U, "#         PEN WIDTH : 1");
        put(U, "#        DATA: X Y  ");
        for (std::size_t j = 0; j < m; ++j) {
            const core::Fmt_Value v[2] = {double(cv.x[j]), double(cv.y[j])};
            core::format_write(point, v, rec);
            put(U, rec);
        }
    }
    put(U, "# END OF FILE ");
    // The file takes its final name at the close, so it counts as written only once the close has
    // returned 0.
    if (core::unit_close(U) != 0) {
        Write_Message(" => Error writing the graphics file " + name + ": " + core::unit_last_error());
        return false;
    }
    return true;
}

}  // namespace pattern_files2

namespace {

// Degrees in one radian, 180 / pi.
constexpr float Rad = 57.29578f;

std::size_t ix(int i) { return static_cast<std::size_t>(i); }

}  // namespace

void Write_Anomalous_Jqp(Engine_Job& job, int a, int t) {
    Engine_State& st = job.state;
    const Dynamic_Arrays& arr = job.arrays;
    if (a < 1 || t < 1 || a > NPATT || t > NPATT) return;
    const std::string name = pattern_files2::Anomalous_File_Name(a, t, ".jqp");
    // The abscissas with the observed (background removed) and calculated intensities divided by
    // the Lp factor; sum adds up calc in double, since it runs over thousands of float terms.
    struct Pattern_Curves {
        std::vector<float> x, obs, calc;
        double sum = 0.0;
    };
    auto curves_of = [&](int p) {
        Pattern_Curves c;
        const Pattern_Control& pc = st.r.pattern[ix(p - 1)];
        // An empty result is enough here: the size test after both calls turns it into the "too
        // few points" message.
        if (!arr.Y.allocated || p > arr.Y.columns()) return c;
        // The point count is held within the stored column, and a negative count becomes 0, so the
        // raw column pointers below stay in bounds.
        const int n = static_cast<int>(std::clamp<std::int64_t>(pc.NPTS, 0, arr.Y.column_size()));
        const Background_Points bp = Background_Points_Of(job, p, pc.Constant_Step != 0);
        const float zero = Pattern_Param(st, p - 1, pattern_slot::Zero), K = pc.Rpolarz;
        const float* txv = arr.TXV.column(p - 1);
        const float* y = arr.Y.column(p - 1);
        const float* yc = arr.YC.column(p - 1);
        for (int i = 1; i <= n; ++i) {
            // The abscissa is taken as 2 theta in degrees; the zero shift comes off before
            // halving.
            const float th = (txv[i - 1] - zero) / 2.0f / Rad, s = std::sin(th), co = std::cos(th);
            // 1 - 2 s * s is cos(2 theta). For K = 0.5 and theta = 30 degrees this is (0.5 + 0.5 *
            // 0.25) / (2 * 0.866 * 0.25) = 1.44. A zero lp would break the divisions below, which
            // then store 0.
            const float lp = (1.0f - K + K * std::pow(1.0f - 2.0f * s * s, 2.0f)) / (2.0f * co * s * s);
            c.x.push_back(pc.Lambda1 != 0.0f ? 2.0f * s / pc.Lambda1 : 0.0f);
            c.obs.push_back(lp != 0.0f ? (y[i - 1] - Point_Background(bp, i)) / lp : 0.0f);
            c.calc.push_back(lp != 0.0f ? yc[i - 1] / lp : 0.0f);
            c.sum += c.calc.back();
        }
        return c;
    };
    Pattern_Curves A = curves_of(a), R = curves_of(t);
    // The denser pattern sets the grid size. The test below leaves m at 2 or more, so the later
    // division by m - 1 is sound.
    const int m = static_cast<int>(std::max(A.x.size(), R.x.size()));
    // A.sum is the divisor of the scale factor, hence the tests for zero and for infinity or NaN.
    if (A.x.size() < 2 || R.x.size() < 2 || A.sum == 0.0 || !std::isfinite(A.sum)) {
        Write_Message(" => Anomalous differences of pattern " + std::to_string(a) +
                      " not written: too few points or no calculated intensity");
        return;
    }
    // Calculated sums of 500 for the reference and 250 for a give f = 2. Observed and calculated
    // values of a take the same factor, so their residuals stay comparable.
    const float f = static_cast<float>(R.sum / A.sum);
    for (float& v : A.obs) v *= f;
    for (float& v : A.calc) v *= f;
    // First and last points serve as minimum and maximum, which relies on ascending abscissas.
    const float x0 = std::max(A.x.front(), R.x.front()), xend = std::min(A.x.back(), R.x.back());
    // Written as a negation so that a NaN limit also ends here. Wavelength 0 does too, as it sets
    // all abscissas to 0.
    if (!(xend > x0)) {
        Write_Message(" => Anomalous differences of pattern " + std::to_string(a) +
                      " not written: no common range with the reference pattern");
        return;
    }
    // The last grid point, j = m - 1, falls on xend up to rounding: 0.1 to 0.9 with m = 5 gives a
    // step of 0.2.
    const float step = (xend - x0) / static_cast<float>(m - 1);
    using pattern_files2::Resample_Linear;
    const std::vector<float> oa = Resample_Linear(A.x, A.obs, x0, step, m), orf = Resample_Linear(R.x, R.obs, x0, step, m),
                             ca = Resample_Linear(A.x, A.calc, x0, step, m),
                             cr = Resample_Linear(R.x, R.calc, x0, step, m);
    std::vector<float> dobs(ix(m)), dcalc(ix(m)), ddiff(ix(m));
    for (int j = 0; j < m; ++j) {
        dobs[ix(j)] = oa[ix(j)] - orf[ix(j)];
        dcalc[ix(j)] = ca[ix(j)] - cr[ix(j)];
    }
    // The residual curve is moved by 1.2 times the lowest observed difference. With a minimum of
    // -50 the offset is -60, and a point with dobs = 10 and dcalc = 4 is drawn at -54.
    const float offset = 1.2f * *std::min_element(dobs.begin(), dobs.end());
    float ymin = 1.0e30f, ymax = -1.0e30f;
    for (int j = 0; j < m; ++j) {
        ymin = std::min(ymin, dobs[ix(j)] - dcalc[ix(j)]);
        ymax = std::max(ymax, dobs[ix(j)]);
        ddiff[ix(j)] = offset + dobs[ix(j)] - dcalc[ix(j)];
    }
    // ymin held the lowest residual without the shift; adding the offset makes it the lowest point
    // of ddiff.
    ymin += offset;

    pattern_files2::Jqp_Plot plot;
    plot.name = name;
    plot.pattern = a;
    plot.reference = t;
    plot.x_legend = "# X LEGEND TEXT   : SinTheta/Lambda (1/Angtr.)";
    plot.xmin = x0;
    plot.xmax = xend;
    plot.ymin = ymin;
    plot.ymax = ymax;
    std::vector<float> grid(ix(m));
    // The same expression as in Resample_Linear, so each plotted x is the very value its ordinate
    // was read at.
    for (int j = 0; j < m; ++j) grid[ix(j)] = x0 + static_cast<float>(j) * step;
    // The entries follow the member order of Jqp_Curve. Its texts are bare pointers, which is fine
    // for literals; a temporary string's text would be gone before the writing.
    plot.curves = {
        {" Observed: ", " Delta{Yobs(res)-Yobs(nres)} ", "1.0", "#          RGBCOLOR : RGB(  0,  0,255)", "0", grid,
         dobs},
        {" Calculated: ", " Delta{Ycal(res)-Ycal(nres)}", "0.0", "#          RGBCOLOR : RGB(  0,  0,  0) ", "1", grid,
         dcalc},
        {" Difference: ", " Difference {Delta(obs)-Delta(cal)}", "0.0", "#          RGBCOLOR : RGB(255,  0,  0) ", "1",
         grid, ddiff}};
    // The result can be dropped, because Write_Jqp_Plot has already reported a failure.
    pattern_files2::Write_Jqp_Plot(job, plot);
}

}  // namespace kestrel::engine
