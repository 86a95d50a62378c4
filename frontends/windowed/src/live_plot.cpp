// SPDX-License-Identifier: GPL-3.0-or-later
// The live plot of the windowed program: the plotted ranges, the pane and
// frame, and the drawing of the observed, calculated and difference
// patterns with reflection ticks, excluded bands, axes and the title into an
// off-screen bitmap put on the plot pane.
#include <algorithm>
#include <cmath>
#include <limits>

#include "kestrel/core/fixed_text.hpp"
#include "kestrel/core/format.hpp"
#include "kestrel/core/maths.hpp"
#include "kestrel/engine/job/job.hpp"
#include "kestrel/engine/reflections/records.hpp"
#include "kestrel/engine/services/session.hpp"
#include "kestrel/gui/gr.hpp"
#include "kestrel/gui/pg.hpp"
#include "windowed_program.hpp"

namespace kestrel::windowed {

namespace {

// Limit set against the empty-set results of min_max: with no points X_Min becomes 1e10 and X_Max
// -1e10 instead of the extreme single-precision numbers.
constexpr float Big = 1.0e10f;

std::string trimmed(std::string_view s) { return std::string(core::trim_right(s)); }

// Smallest and largest of v over [i1, i2] (0-based, inclusive); the empty
// set gives the largest and the most negative single-precision numbers.
void min_max(const std::vector<float>& v, int i1, int i2, float& lo, float& hi) {
    lo = std::numeric_limits<float>::max();
    hi = -std::numeric_limits<float>::max();
    // A start below 0 is raised and the end is cut at the vector's size, so callers may pass
    // indices outside it.
    for (int i = std::max(i1, 0); i <= i2 && i < static_cast<int>(v.size()); ++i) {
        lo = std::min(lo, v[static_cast<std::size_t>(i)]);
        hi = std::max(hi, v[static_cast<std::size_t>(i)]);
    }
}

}  // namespace

// Copies the values of one pattern out of the job, so that a later redraw after a zoom or a resize
// works from the copy and needs no job.
Plot_Data Plot_Data_Of(const engine::Engine_Job& job) {
    using namespace engine;
    const Engine_State& st = job.state;
    const auto& run = st.r.run;
    Plot_Data d;
    // Pattern_To_Plot counts from 1. The clamp turns 0 into pattern 1, and p0 is the index used
    // for the arrays below.
    const int p = std::clamp(run.Pattern_To_Plot, 1, NPATT);
    const int p0 = p - 1;
    const Pattern_Control& pc = st.r.pattern[static_cast<std::size_t>(p0)];
    d.Cry = run.Cry;
    d.Nph = run.Nph;
    d.Ipr = pc.Ipr;
    d.Uni = pc.Uni;
    d.Int = pc.Int;
    // Chooses the cosine that Tick_Position applies: of the full angle when true, of half the
    // angle when false.
    d.Cos2Theta_Shift = pc.Job == 1 || pc.Job == 3 || pc.Ilo == 3 || pc.Ilo == -2;
    const auto& a = job.arrays;
    // Takes at most n values and no more than the column holds. An unallocated array or a missing
    // column leaves the output empty.
    auto column = [&](const Engine_Array<float>& x, std::vector<float>& out, int n) {
        out.clear();
        if (!x.allocated || x.rank == 0 || p0 >= x.columns()) return;
        const std::int64_t rows = x.column_size();
        const float* c = x.column(p0);
        for (int i = 0; i < n && i < rows; ++i) out.push_back(c[i]);
    };
    const int n = std::max(0, pc.NPTS);
    column(a.TXV, d.TXV, n);
    column(a.Y, d.Y, n);
    column(a.YC, d.YC, n);
    column(a.BK, d.BK, n);
    // The drawing indexes these vectors with one counter, so all are cut to the shortest of the
    // three: if YC is empty, no point is left. The background does not shorten them, as missing
    // values are filled with 0.
    const std::size_t m = std::min({d.TXV.size(), d.Y.size(), d.YC.size()});
    d.TXV.resize(m);
    d.Y.resize(m);
    d.YC.resize(m);
    d.BK.resize(m, 0.0f);
    // Reflections: the phases' lists one after another.
    int nref = 0;
    for (int k = 0; k < NPHT; ++k) nref += std::max(0, st.r.reflections.Phase_Reflection_Count[static_cast<std::size_t>(p0)][static_cast<std::size_t>(k)]);
    if (a.REFS.allocated && a.IREFS.allocated && a.IREFS.rank > 0 && p0 < a.IREFS.columns()) {
        // The summed counts may exceed what the arrays hold, so the total is capped by the first
        // extent of both.
        nref = static_cast<int>(std::min<std::int64_t>(nref, std::min(a.IREFS.extent[0], a.REFS.extent[0])));
        for (int i = 0; i < nref; ++i) {
            Plot_Data::Reflection r;
            r.phase = Decode_Reflection_Code(Reflection_At(a.IREFS, i, p0)).phase;
            r.x0 = REFS_at(a.REFS, i, Refs_Position, p0);
            r.v = REFS_at(a.REFS, i, Refs_D, p0);
            d.reflections.push_back(r);
        }
    }
    const int nex = std::clamp(pc.Nex, 0, IEXCL);
    for (int j = 0; j < nex; ++j) d.excluded.push_back({pc.Excl_Low[static_cast<std::size_t>(j)], pc.Excl_High[static_cast<std::size_t>(j)]});
    d.Plot_Xmin = run.Plot_Low[static_cast<std::size_t>(p0)];
    d.Plot_Xmax = run.Plot_High[static_cast<std::size_t>(p0)];
    d.Zero = Pattern_Param(st, p0, pattern_slot::Zero);
    d.SyCos = Pattern_Param(st, p0, pattern_slot::SyCos);
    d.SySin = Pattern_Param(st, p0, pattern_slot::SySin);
    d.Quad_Coef = Pattern_Param(st, p0, pattern_slot::Dtt2);
    for (int k = 0; k < NPHT; ++k) {
        const auto ks = static_cast<std::size_t>(k);
        d.Zero_ph[ks] = Phase_Param(st, p0, k, phase_slot::Zero_ph);
        d.SyCos_ph[ks] = Phase_Param(st, p0, k, phase_slot::SyCos_ph);
        d.SySin_ph[ks] = Phase_Param(st, p0, k, phase_slot::SySin_ph);
        d.Npr[ks] = st.r.phase_pattern[static_cast<std::size_t>(p0)][ks].Npr;
    }
    d.Cycle_Number = st.r.cycle.Current_Cycle;
    d.Chi2 = st.r.setup.pattern[static_cast<std::size_t>(p0)].Agreement.A.Chi2;
    d.Temperature = pc.Tsample;
    const Job_Files& f = engine_session().files;
    d.name = trimmed(f.Data_Codes[static_cast<std::size_t>(p0)]) + trimmed(f.Data_Extensions[static_cast<std::size_t>(p0)]);
    return d;
}

// Either the whole pattern sets the limits, with Y starting at 0, or the requested X range does,
// shortened where an excluded band covers one of its ends.
Plot_Range Plot_Limits(const Plot_Data& d) {
    Plot_Range r;
    const int n = static_cast<int>(d.TXV.size());
    float lo, hi;
    if (d.Cry > 0 || d.Int != 0) {
        min_max(d.TXV, 0, n - 1, lo, hi);
        r.X_Min = lo - 0.02f;
        r.X_Max = hi + 0.02f;
        min_max(d.Y, 0, n - 1, lo, hi);
        r.Y_Min = 0.0f;
        r.Y_Max = std::max(-Big, hi);
    } else {
        const core::VecView<const float> txv(d.TXV.data(), n);
        // Without points both ends are -1: the empty set below.
        const int i1 = n > 0 ? core::Bisect_Locate_R(txv, n, d.Plot_Xmin) : 0;
        const int i2 = n > 0 ? core::Bisect_Locate_R(txv, n, d.Plot_Xmax) : -1;
        min_max(d.TXV, i1, i2, lo, hi);
        r.X_Min = std::min(Big, lo);
        r.X_Max = std::max(-Big, hi);
        min_max(d.Y, i1, i2, lo, hi);
        r.Y_Min = std::max(0.0f, std::min(Big, lo));
        for (const auto& e : d.excluded) {
            // A band reaching over the left end moves that end to the band's upper edge: X_Min 5
            // with a band 0 to 10 gives 10, while a band 0 to 3 leaves 5. The right end moves down
            // to the lower edge in the same way.
            if (r.X_Min >= e[0]) r.X_Min = std::max(r.X_Min, e[1]);
            if (e[0] <= r.X_Max && r.X_Max <= e[1]) r.X_Max = e[0];
        }
        r.X_Min = std::max(r.X_Min, d.Plot_Xmin);
        r.X_Max = std::min(r.X_Max, d.Plot_Xmax);
        // The top is searched again without the points in excluded bands, so that a strong peak
        // hidden there does not flatten the visible pattern.
        float top = -std::numeric_limits<float>::max();
        for (int i = std::max(i1, 0); i <= i2 && i < n; ++i) {
            const float x = d.TXV[static_cast<std::size_t>(i)];
            bool inside = false;
            for (const auto& e : d.excluded) inside = inside || (x >= e[0] && x <= e[1]);
            if (!inside) top = std::max(top, d.Y[static_cast<std::size_t>(i)]);
        }
        r.Y_Max = std::max(-Big, top);
    }
    // The margin is also the unit of the layout below the pattern. For Y from 0 to 1000 it is 80,
    // and Set_Plot_Area then shows -240 to 1080.
    r.Y_Margin = 0.08f * (r.Y_Max - r.Y_Min);
    return r;
}

void Plot_Limits(Live_Plot& plot) { plot.range = Plot_Limits(plot.data); }

// Takes the data range from plot.range, so it must run after the limits change and before
// Plot_Pattern draws with them.
void Set_Plot_Area(Live_Plot& plot) {
    if (plot.Plot_Pane <= 0) return;
    gui::IGrSelect(gui::Gr_Select_Pane, plot.Plot_Pane);
    gui::IGrArea(0, 0, 1, 1);
    gui::IGrUnits(0, 0, 1, 1);
    gui::IGrAreaClear();
    gui::Pg_Frame(0.15, 0.15, 0.85, 0.85);
    const Plot_Range& r = plot.range;
    gui::Pg_Data_Range(r.X_Min, r.X_Max, r.Y_Min - 3 * r.Y_Margin, r.Y_Max + r.Y_Margin);
}

// Moves a reflection from its listed position by the pattern's zero shift and a correction that
// depends on the unit of the X axis.
float Tick_Position(const Plot_Data& d, const Plot_Data::Reflection& r) {
    const int k = std::clamp(r.phase, 1, 16) - 1;
    const float x0 = r.x0;
    float dx = 0.0f;
    switch (d.Uni) {
        case 0: {
            // Degrees to radians. For x0 = 60 the cosine below is 0.5 with the full angle and
            // about 0.866 with the half angle.
            const float t = x0 / 57.2958f;
            const float c = d.Cos2Theta_Shift ? std::cos(t) : std::cos(t / 2.0f);
            dx = (d.SySin + d.SySin_ph[static_cast<std::size_t>(k)]) * std::sin(t) + d.Zero_ph[static_cast<std::size_t>(k)] +
                 (d.SyCos + d.SyCos_ph[static_cast<std::size_t>(k)]) * c;
            break;
        }
        case 1:
            // For Npr 10 the correction cancels the Zero added at the return, so the tick stays at
            // x0. Otherwise it grows with the square of v: a coefficient of 2 and v = 1.5 give
            // 4.5.
            dx = d.Npr[static_cast<std::size_t>(k)] == 10 ? -d.Zero : d.Quad_Coef * r.v * r.v;
            break;
        case 2:
            // A d-spacing of 0 has no energy position: the tick stays uncorrected.
            dx = r.v != 0.0f ? d.Quad_Coef * (1.0f / r.v) * (1.0f / r.v) : 0.0f;
            break;
        default: break;
    }
    return x0 + d.Zero + dx;
}

std::string Plot_Title(const Plot_Data& d) {
    std::string t;
    if (d.Cry == 3) {
        t = "Function evaluations: " + core::fmt_int(d.Cycle_Number, 10) + std::string(11, ' ') + d.name;
    } else {
        const std::string chi = "     Chi2:" + core::fmt_general(d.Chi2, 10, 3) + d.name;
        const std::string cycle = "Cycle:" + core::fmt_int(d.Cycle_Number, 3);
        // A temperature of zero or below counts as not given and is left out of the title.
        if (d.Temperature > 1.0e-6f)
            t = "Temperature: " + core::fmt_fixed(d.Temperature, 8, 2) + "    " + cycle + chi;
        else
            t = cycle + chi;
    }
    if (t.size() > 120) t.resize(120);
    return t;
}

// Draws from plot.data and plot.range alone. Later layers cover earlier ones, so the order of the
// steps matters.
void Plot_Pattern(Live_Plot& plot) {
    if (plot.Plot_Pane <= 0) return;
    const Plot_Data& d = plot.data;
    const Plot_Range& r = plot.range;
    gui::IGrSelect(gui::Gr_Select_Pane, plot.Plot_Pane);
    // The bitmap is made anew at each drawing because the pane may have changed size; the old one
    // is released first.
    if (plot.Plot_Bitmap != 0) gui::WBitmapDestroy(plot.Plot_Bitmap);
    plot.Plot_Bitmap = gui::WBitmapCreate(gui::Pane_Width(plot.Plot_Pane), gui::Pane_Height(plot.Plot_Pane));
    gui::IGrSelect(gui::Gr_Select_Bitmap, plot.Plot_Bitmap);
    gui::IGrAreaClear();
    const double m = r.Y_Margin;
    // Zero line of the difference curve, two margins under the pattern: -160 for Y from 0 to 1000.
    const double y0 = r.Y_Min - 2 * m;
    const std::size_t n = d.TXV.size();
    std::vector<double> x(d.TXV.begin(), d.TXV.end()), y(n), diff(n);
    gui::WGrTextFont(101, 0, 0.01, 0.01);
    auto set = [&](int kind, gui::Colour c, const std::vector<double>& yy) {
        gui::Pg_Data_Set s;
        s.kind = kind;
        s.colour = c;
        s.marker = 14;
        s.x = x;
        s.y = yy;
        gui::Pg_Plot(s);
    };
    for (std::size_t i = 0; i < n; ++i) y[i] = d.Y[i];
    set(gui::Pg_Marker_Plot, {255, 0, 0}, y);
    if (d.intensity_view()) {
        for (std::size_t i = 0; i < n; ++i) y[i] = d.YC[i];
        set(gui::Pg_Marker_Plot, {0, 0, 0}, y);
        for (std::size_t i = 0; i < n; ++i) diff[i] = static_cast<double>(d.Y[i]) - d.YC[i] + y0;
        set(gui::Pg_Marker_Plot, {0, 0, 255}, diff);
        gui::IGrColourN(0, 0, 255);
        gui::Pg_Line(r.X_Min, y0, r.X_Max, y0);
    } else {
        // The plotted data are taken after a cycle, whose calculated
        // profile holds no background: every drawing adds it, a redraw
        // after a zoom, a restore or a resize as much as the cycle's own.
        const bool no_background = d.Ipr < 0 && d.Cry != 0;
        // With Y 500, YC 420, background 60 and y0 -160, the calculated point lies at 480 and the
        // difference at -140, which is 20 above its zero line.
        for (std::size_t i = 0; i < n; ++i) {
            const double b = no_background ? 0.0 : d.BK[i];
            y[i] = d.YC[i] + b;
            diff[i] = static_cast<double>(d.Y[i]) - d.YC[i] - b + y0;
        }
        set(gui::Pg_Line_Plot, {0, 0, 0}, y);
        set(gui::Pg_Line_Plot, {0, 0, 255}, diff);
        if (d.Ipr >= 0 || d.Cry == 0) {
            gui::IGrColourN(0, 128, 0);
            // Each phase has its own row of ticks, one step lower than the last. With two phases
            // and a margin of 80 the step is 20, so phase 1 runs from 20 to 60 below Y_Min and
            // phase 2 from 40 to 80.
            const double s = m / std::max(4, d.Nph + 1);
            for (const auto& refl : d.reflections) {
                if (!(r.X_Min < refl.x0 && refl.x0 < r.X_Max)) continue;
                const double top = r.Y_Min - refl.phase * s, bottom = top - 2 * s;
                const double xt = Tick_Position(d, refl);
                gui::Pg_Line(xt, top, xt, bottom);
            }
            // White rectangles blank the excluded bands. They come after the curves and ticks,
            // which they must cover, and before the border and axes, which must stay visible.
            gui::IGrColourN(255, 255, 255);
            for (const auto& e : d.excluded) {
                // The band is clipped to the visible range. One wholly outside ends up reversed
                // and is skipped: range 10 to 100 with band 0 to 5 gives a = 10 and b = 5.
                const double a = std::max(r.X_Min, e[0]), b = std::min(r.X_Max, e[1]);
                if (r.X_Min < b && a < r.X_Max) gui::Pg_Rectangle(a, r.Y_Min - 3 * m, b, r.Y_Max + m, gui::Gr_Solid);
            }
        }
    }
    gui::IGrColourN(0, 0, 0);
    gui::Pg_Border();
    gui::WGrTextFont(101, 0, 0.013333, 0.04);
    gui::Pg_Axes(r.Y_Min - 3 * m);
    std::string cx, cy;
    if (d.intensity_view()) {
        cx = "sin(Theta)/Lambda";
        cy = "Intensity (arb. units)";
    } else if (d.Uni == 0) {
        cx = "2Theta";
        cy = "Intensity (arb. units)";
    } else if (d.Uni == 1) {
        cx = "TOF (usec)";
        cy = "Intensity (arb. units)";
    } else if (d.Uni == 2) {
        cx = "Energy (KeV)";
        cy = " ";
    }
    // Another value of Uni leaves the caption empty, and then neither axis is labelled.
    if (!cx.empty()) {
        gui::Pg_Caption('X', cx);
        gui::Pg_Caption('Y', cy);
    }
    plot.title = Plot_Title(d);
    gui::Pg_Title(plot.title);
    // Drawing went to the bitmap until here; the pane must be selected again before the bitmap is
    // put on it. The bitmap is kept, so an expose event can show it without drawing again.
    gui::IGrSelect(gui::Gr_Select_Pane, plot.Plot_Pane);
    gui::WBitmapPut(plot.Plot_Bitmap);
}

// Renews the data at each call but the limits only at the first call or for a new job, so a range
// chosen with the mouse survives the following cycles.
void Update_Plot(Live_Plot& plot, const engine::Engine_Job& job, int count) {
    plot.data = Plot_Data_Of(job);
    plot.has_data = true;
    if (!plot.Plot_Ready) {
        Plot_Limits(plot);
        Set_Plot_Area(plot);
        plot.Plot_Ready = true;
    } else if (plot.New_Job) {
        Plot_Limits(plot);
        Set_Plot_Area(plot);
        plot.New_Job = false;
    }
    // A count of 0 or less renews the data without drawing.
    if (count > 0) Plot_Pattern(plot);
}

}  // namespace kestrel::windowed
