// SPDX-License-Identifier: GPL-3.0-or-later
#include "peakfit/tof_run.hpp"

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "files/startup.hpp"
#include "files/store.hpp"
#include "kestrel/core/fixed_text.hpp"
#include "kestrel/core/format.hpp"
#include "kestrel/core/text_numbers.hpp"
#include "kestrel/core/units.hpp"
#include "kestrel/formats/messages.hpp"
#include "kestrel/gui/sys.hpp"
#include "kestrel/optim/fit_report.hpp"
#include "kestrel/optim/lm_fit.hpp"
#include "peakfit/tof_dialog.hpp"
#include "peakfit/tof_model.hpp"
#include "peakfit/pik_file.hpp"
#include "peakfit/tof_pik.hpp"
#include "plot/calc_marks.hpp"
#include "plot/graph2d.hpp"
#include "plot/plot_state.hpp"
#include "shell/dispatch.hpp"

namespace kestrel::tracewell {

namespace {

using core::fmt_fixed;
using core::fmt_int;

// Carries a time-of-flight fit from the menu to its results: Tof_Fit_From_Menu shows the dialog
// and passes the first profile to Run_Fit_Tof. That function fits copies of the run state's vector
// and conditions, and puts them into the store once the optimiser has accepted the input. The
// final report, the plot, the peak list and the .pik output all read the stored result, so they
// come after that point. A refused fit leaves earlier, with the stored vector and background
// points as they were.
std::size_t at(int i) { return static_cast<std::size_t>(i); }

constexpr std::string_view Refusal_Head = "Improper input parameters in LM-optimization";

// Records of the listing; the first failed write is kept.
struct Listing {
    int unit = Tof_Listing_Unit;
    bool failed = false;
    std::string error;
    void line(std::string_view s) {
        // Callers can write line after line without checking; Run_Fit_Tof looks at failed
        // afterwards, and error still holds the first cause.
        if (failed) return;
        if (core::unit_write_record(unit, s) != 0) {
            failed = true;
            error = core::unit_last_error();
        }
    }
    void blank() { line(" "); }
};

// The text is built in a buffer of 40 blanks, whose unused tail is cut off.
std::string value_sigma(float value, float sigma) {
    std::string t(40, ' ');
    core::Value_Sigma_Text(value, sigma, t);
    return std::string(core::trim_right(t));
}

// Pads on the left, so the 7 characters of 12.5(3) get 11 blanks at width 18. A longer text is
// kept whole and pushes the columns after it to the right.
std::string right(std::string_view s, std::size_t w) {
    if (s.size() >= w) return std::string(s);
    return std::string(w - s.size(), ' ') + std::string(s);
}

// The listing's first part: the run's range, counts, starting values and
// codes.
void write_listing_head(Listing& out, const instrument::Diffraction_Pattern& pattern, float lo, float hi, int peaks,
                        int nbac, const std::vector<float>& xb, const optim::Fit_Conditions& c,
                        const optim::Fit_Parameter_Vector& v) {
    out.line(" ");
    out.line("            ------------------------------------ ");
    out.line("                  --- PROGRAM: Pulsmatch ---");
    out.line("            (Kestrel suite developers)");
    out.line("                 (version 4.0 June - 2015) ");
    out.line("            ------------------------------------ ");
    out.blank();
    out.line(" => TITLE: " + core::fixed(pattern.title, 180));
    out.blank();
    out.line(" => TOF range, peaks and cycles read ");
    out.line(" => TOF(init)       : " + fmt_fixed(lo, 14, 3));
    out.line(" => TOF(fin )       : " + fmt_fixed(hi, 14, 3));
    out.line(" => Number of peaks : " + fmt_int(peaks, 5));
    out.line(" => Number of background points : " + fmt_int(nbac, 5));
    out.line(" => Number of cycles: " + fmt_int(c.max_cycles, 5));
    out.blank();
    out.line(" => Global parameters          Flag");
    static const char* names[Tof_Global_Count] = {" => Global-Alpha", " => Global-Beta ", " => Sig-2       ",
                                                  " => Sig-1       ", " => Sig-0       ", " => Global-Eta  "};
    for (int i = 0; i < Tof_Global_Count; ++i)
        out.line(std::string(names[i]) + fmt_fixed(v.values[at(i)], 14, 6) + fmt_int(v.codes[at(i)], 3));
    out.blank();
    out.line(" => Background parameters");
    out.line("      Scatt. Variable     Background  Flag");
    // xb has its ends moved to the fit limits, so the listing shows the abscissae the fit works
    // with, not those still in the store.
    for (int i = 0; i < nbac; ++i)
        out.line(fmt_fixed(xb[at(i)], 18, 4) + fmt_fixed(v.values[at(Tof_Global_Count + i)], 18, 4) +
                 fmt_int(v.codes[at(Tof_Global_Count + i)], 4));
    out.blank();
    out.line("    Position       Intensity    Shift-Sigma   Shift-alpha    Shift-beta    Shift-Eta       Flags");
    out.blank();
    for (int k = 1; k <= peaks; ++k) {
        const int j = Tof_Peak_Index(nbac, k);
        std::string l = fmt_fixed(v.values[at(j)], 14, 6) + fmt_fixed(v.values[at(j + 1)], 14, 2);
        for (int q = 2; q < Tof_Peak_Block; ++q) l += fmt_fixed(v.values[at(j + q)], 14, 6);
        l += "     ";
        for (int q = 0; q < Tof_Peak_Block; ++q) l += fmt_int(v.codes[at(j + q)], 2);
        out.line(l);
    }
    out.blank();
    // The caller must have counted the free codes into c before this call.
    out.line(" => Total number of refined parameters: " + fmt_int(c.free_count, 4));
    out.blank();
}

// The fit points of the range, in pattern order.
struct Fit_Points {
    Tof_Fit_Data data;
    std::vector<float> weights;
    std::vector<int> index;  // pattern point of each fit point
    int zero_variance = 0;   // points given sigma 1
    int not_positive = 0;    // points at t <= 0 left out
};

Fit_Points select_points(const instrument::Diffraction_Pattern& p, float lo, float hi) {
    Fit_Points f;
    // The smallest of the three sizes, so that neither array is read past its end when npts is
    // larger.
    const int n = std::min<int>(p.npts, static_cast<int>(std::min(p.x.size(), p.y.size())));
    // A sigma array that does not cover all n points is ignored as a whole, and the points then
    // get a variance of 1.
    const bool have_sigma = p.sigma_allocated && static_cast<int>(p.sigma.size()) >= n;
    for (int i = 0; i < n; ++i) {
        const float x = p.x[at(i)];
        // Both limits are exclusive, and written this way the test also drops an abscissa that is
        // not a number.
        if (!(lo < x && x < hi)) continue;
        // A time of flight is positive: a point at t <= 0 is no measurement.
        if (!(x > 0.0f)) {
            ++f.not_positive;
            continue;
        }
        float variance = 0.0f;
        // The pattern may hold variances or standard deviations; a sigma of 3 becomes a variance
        // of 9.
        if (have_sigma) variance = p.sigma_is_variance ? p.sigma[at(i)] : p.sigma[at(i)] * p.sigma[at(i)];
        // A variance of 0 (or none) would give an infinite weight.
        if (!(variance > 0.0f) || !std::isfinite(variance)) {
            // The negated test above also catches a variance that is not a number. The count ends
            // up as a note in the listing.
            variance = 1.0f;
            ++f.zero_variance;
        }
        f.data.x.push_back(x);
        f.data.y.push_back(p.y[at(i)]);
        f.data.sigma.push_back(std::sqrt(variance));
        // The weight matches the squared residual (y - yc)^2 / sigma^2: a variance of 9 gives
        // sigma 3 and weight 1/9.
        f.weights.push_back(1.0f / variance);
        // The indices come out ascending; Run_Fit_Tof depends on that when it merges the
        // calculated points back into the pattern.
        f.index.push_back(i);
    }
    f.data.yc.assign(f.data.x.size(), 0.0f);
    return f;
}

// rfind with position 0 tests the beginning of the text alone. Refusal_Head must stay equal to the
// optimiser's own wording, or a refused fit would be treated as a result.
bool refused(const std::string& text) { return text.rfind(Refusal_Head, 0) == 0; }

}  // namespace

// Reads the run state and the stored background points, so it has to follow the copy of the fit
// result into the store.
void Tof_Final_Report() {
    Profile_Store& st = Store();
    Fit_Run_State& run = st.Fit_Run;
    const optim::Fit_Parameter_Vector& v = run.Vector;
    const int nbac = std::clamp(run.Nbac, 0, Max_Calc_Points);
    const int peaks = Tof_Peaks_Of(v.count, nbac);
    run.intensities_fitted = true;
    using formats::Write_Info_Line;
    Write_Info_Line("  ----------------------------------------");
    Write_Info_Line("  Final parameters and Standard Deviations");
    Write_Info_Line("  ----------------------------------------");
    Write_Info_Line("  ");
    Write_Info_Line("  Global Profile Parameters:  ");
    static const char* names[Tof_Global_Count] = {"     Global-Alpha  : ", "     Global-Beta   : ",
                                                  "        Sig-2      : ", "        Sig-1      : ",
                                                  "        Sig-0      : ", "  Eta (PV-function): "};
    for (int i = 0; i < Tof_Global_Count; ++i)
        Write_Info_Line(std::string(names[i]) + value_sigma(v.values[at(i)], v.sigmas[at(i)]));
    Write_Info_Line(" ");
    Write_Info_Line("  Background Parameters:");
    Write_Info_Line("        TOF        Background ");
    const Calculation_Marks& m = Calc_Marks();
    for (int i = 0; i < nbac; ++i)
        Write_Info_Line(fmt_fixed(m.Background_Points[at(i)].x, 14, 4) + "   " +
                        value_sigma(v.values[at(Tof_Global_Count + i)], v.sigmas[at(Tof_Global_Count + i)]));
    // The peak blocks are those of the peaks in use.
    float largest = 0.0f;
    // largest starts at 0, so negative intensities do not influence the scale.
    for (int k = 1; k <= peaks; ++k) largest = std::max(largest, v.values[at(Tof_Peak_Index(nbac, k) + 1)]);
    float s = 1.0f;
    if (largest > 10000.0f) {
        // Brings the strongest peak to 10000 in the printed table: with a largest intensity of
        // 25000 the factor is 0.4. The stored intensities are not scaled.
        s = 10000.0f / largest;
        Write_Info_Line(" ");
        Write_Info_Line("  Scale factor applied to all integrated intensities:" + fmt_fixed(s, 12, 7));
        Write_Info_Line(" ");
    }
    Write_Info_Line(" ");
    Write_Info_Line("  Reflection Parameters:");
    Write_Info_Line(
        "         TOF-Bragg         Intensity       Shift-sigma       Shift-alpha        Shift-beta         Shift-eta");
    for (int k = 1; k <= peaks; ++k) {
        const int j = Tof_Peak_Index(nbac, k);
        std::string l = right(value_sigma(v.values[at(j)], v.sigmas[at(j)]), 18);
        // The standard deviation takes the same factor, which keeps the relative error.
        l += right(value_sigma(v.values[at(j + 1)] * s, v.sigmas[at(j + 1)] * s), 18);
        for (int q = 2; q < Tof_Peak_Block; ++q) l += right(value_sigma(v.values[at(j + q)], v.sigmas[at(j + q)]), 18);
        Write_Info_Line(l);
    }
}

// Errors before the fit and a refusal by the optimiser return at once. A listing or .pik failure
// after it sets error but lets the run go on, so the plot and the fit state still receive the
// result.
void Run_Fit_Tof(std::string_view profile_file, instrument::Diffraction_Pattern& pattern, int& error) {
    error = Tof_Run_Ok;
    Profile_Store& st = Store();
    Fit_Run_State& run = st.Fit_Run;
    optim::Fit_Conditions& c = run.Conditions;
    optim::Fit_Parameter_Vector& v = run.Vector;
    Calculation_Marks& marks = Calc_Marks();
    float chi2 = 0.0f;
    // These settings go into c before cond is copied from it further down, since the optimiser is
    // given cond.
    c.converged = false;
    c.corr_threshold = 70;
    c.tolerance = 1.0e-5f;
    const std::string line_end = Configuration().Op_System.rfind("WIND", 0) == 0 ? "\r\n" : "\n";

    int peaks = 0;
    // Bounds the walk over Fit_Peaks here and in the write-back at the end, so both see the same
    // peaks.
    const int count = std::clamp(st.Fit_Peak_Count, 0, Max_Fit_Peaks);
    for (int k = 0; k < count; ++k)
        if (st.Fit_Peaks[at(k)].Use > 0) ++peaks;
    const int nbac = std::clamp(run.Nbac, 0, Max_Calc_Points);
    const float lo = st.Fit.Line_X1, hi = st.Fit.Line_X2;
    // The background abscissae with the first and last at the fit limits;
    // they go into the store only once the fit has run.
    std::vector<float> xb(at(nbac));
    for (int i = 0; i < nbac; ++i) xb[at(i)] = marks.Background_Points[at(i)].x;
    if (nbac > 0) {
        // With the end points at the limits, the interpolation covers the whole fit range. A
        // single point ends up at hi, which does not matter because its background is constant.
        xb[0] = lo;
        xb[at(nbac - 1)] = hi;
    }
    // For 3 background points and 2 peaks this is 3 + 12 + 6 = 21. The test below must precede the
    // loop over the codes, which runs to np.
    const int np = Tof_Parameter_Count(nbac, peaks);
    if (np > optim::max_fit_parameters) {
        formats::Error_Message("Error allocating Space for TOF Fitting Procedure!");
        error = Tof_Run_No_Space;
        return;
    }
    // The optimiser's view of the run; the store's vector changes only with
    // the fit's result.
    optim::Fit_Parameter_Vector work = v;
    optim::Fit_Conditions cond = c;
    // The vector has to hold blocks for the peaks with Use > 0 alone, in the order of Fit_Peaks;
    // the write-back at the end counts on that order.
    work.count = np;
    cond.free_count = 0;
    // Each non-zero code adds 1. The listing head prints the number, so it is counted before that
    // is written.
    for (int k = 0; k < np; ++k) cond.free_count += work.codes[at(k)] != 0;

    const std::string base = Pik_Stem(profile_file);
    const std::string listing_name = base + "_pf.out";
    std::string open_message;
    // The listing appears under its name only when closed complete; a
    // refused or failed run leaves an earlier listing as it was.
    if (core::unit_open_staged(Tof_Listing_Unit, listing_name, &open_message) != 0) {
        formats::Error_Message("Error opening the listing file " + listing_name + ": " + open_message);
        error = Tof_Run_File_Error;
        return;
    }
    Listing out;
    write_listing_head(out, pattern, lo, hi, peaks, nbac, xb, cond, work);

    Fit_Points pts = select_points(pattern, lo, hi);
    const int m = pts.data.count();
    if (pts.zero_variance > 0)
        out.line(" => Note: " + fmt_int(pts.zero_variance, 6) +
                 " points without a positive variance are weighted with sigma = 1");
    if (pts.not_positive > 0)
        out.line(" => Note: " + fmt_int(pts.not_positive, 6) + " points at TOF <= 0 are left out of the fit");

    // xb is passed in its adjusted form, so the model and the listing agree on the background
    // abscissae.
    Tof_Work w = Make_Tof_Work(work, nbac, xb, st.Fit.Dtt);
    std::string info_text;
    {
        // The routine refers to w, pts.data and cond, all of which live longer than this block.
        auto fcn = Fit_Residuals_Tof(w, pts.data, cond);
        // work goes in with the starting values and comes back with the fitted ones; chi2 and
        // info_text are results.
        optim::LM_Fit_Jacobian(fcn, m, cond, work, chi2, true, info_text);
    }
    // Tested before the convergence flag, because a refused fit has no result that the user could
    // continue from.
    if (refused(info_text)) {
        // Nothing was computed: no curve, no limits, no files, no state.
        core::unit_close(Tof_Listing_Unit, false);
        formats::Error_Message(" => TOF fit not done: " + info_text);
        error = Tof_Run_Refused;
        return;
    }
    if (!cond.converged) {
        // The large start value makes the loop ask at least once for ordinary chi-squares. After
        // that it ends when a refit changes chi2 by no more than the tolerance: going from 2.5 to
        // 2.1 asks again, staying at 2.1 does not.
        float previous = 1.0e8f;
        while (!(cond.tolerance >= std::fabs(previous - chi2))) {
            formats::Yes_No_Question_Box("Convergence not reached!. Do you want continue?");
            // Declining ends the refits but keeps the result reached so far.
            if (gui::Last_Box_Button() != 1) break;
            previous = chi2;
            // The new run starts from the values in work. The routine is built anew as well, since
            // it copies its base values when it is made.
            w = Make_Tof_Work(work, nbac, xb, st.Fit.Dtt);
            auto fcn = Fit_Residuals_Tof(w, pts.data, cond);
            optim::LM_Fit_Jacobian(fcn, m, cond, work, chi2, true, info_text);
            if (cond.converged) break;
        }
    }
    // The calculated points at the final values (the optimiser's last
    // evaluation may have been a rejected trial).
    w = Make_Tof_Work(work, nbac, xb, st.Fit.Dtt);
    // The fresh work state has empty per-peak caches; starting at point 1 fills them.
    for (int i = 0; i < m; ++i) pts.data.yc[at(i)] = Tof_Peaks_Value(i + 1, pts.data.x[at(i)], w);

    // The fit's result becomes the run state.
    v = work;
    c = cond;
    for (int i = 0; i < nbac; ++i) marks.Background_Points[at(i)].x = xb[at(i)];

    // The fixed length makes both cuts valid for a short text as well: substr throws when its
    // start lies past the end. Characters 26 to 29 are dropped and replaced by the line break.
    const std::string t = core::fixed(info_text, 256);
    formats::Info_Message(t.substr(0, 26) + line_end + std::string(core::trim_right(t.substr(30))) + line_end +
                          " => Final   Chi2:" + fmt_fixed(chi2, 15, 5));
    Tof_Final_Report();
    out.line(" => Final   Chi2:" + fmt_fixed(chi2, 15, 5));
    // The report's write failures show in the optimiser's error state: it
    // is cleared for them (a singular-matrix note of the fit is in the
    // report already).
    optim::optim_state().error.clear();
    if (!out.failed) {
        optim::Info_LM_Fit(chi2, 0.0f, m, core::VecView<const float>(pts.data.x),
                           core::VecView<const float>(pts.data.y), core::VecView<const float>(pts.data.yc),
                           core::VecView<const float>(pts.weights), Tof_Listing_Unit, cond, v);
    }
    // A failure can come from the lines written here or from the optimiser's report, so both are
    // consulted.
    const bool listing_ok = !out.failed && !optim::Optim_Error_Flag();
    std::string listing_error = out.failed ? out.error : optim::Optim_Error_Message();
    // Closing with true puts the listing under its name and with false discards it. Closing can
    // fail too, and then its message is the one shown.
    if (core::unit_close(Tof_Listing_Unit, listing_ok) != 0 && listing_ok) listing_error = core::unit_last_error();
    else if (listing_ok) listing_error.clear();
    if (!listing_error.empty()) {
        formats::Error_Message("Error writing the listing file " + listing_name + ": " + listing_error);
        // No return here: the fit itself succeeded and is already in the store.
        error = Tof_Run_File_Error;
    }

    // Profile, ticks and plot.
    if (!pattern.calc_allocated || pattern.y_calc.size() < pattern.x.size()) {
        pattern.y_calc.assign(pattern.x.size(), 0.0f);
        pattern.calc_allocated = true;
    }
    {
        // next walks the ascending index list alongside the pattern. With fit points 5 and 6,
        // points 0 to 4 take the observed value and point 5 takes yc[0], so the difference is zero
        // outside the fit.
        std::size_t next = 0;
        const int n = std::min<int>(pattern.npts, static_cast<int>(std::min(pattern.x.size(), pattern.y.size())));
        for (int i = 0; i < n; ++i) {
            if (next < pts.index.size() && pts.index[next] == i)
                pattern.y_calc[at(i)] = pts.data.yc[next++];
            else
                pattern.y_calc[at(i)] = pattern.y[at(i)];
        }
        pattern.calc_ready = true;
    }
    float ymin = 0.0f, ymax = 0.0f;
    for (int i = 0; i < m; ++i) {
        const float a = std::min(pts.data.y[at(i)], pts.data.yc[at(i)]);
        const float b = std::max(pts.data.y[at(i)], pts.data.yc[at(i)]);
        // The first point sets both extremes, so the initial zeros do not enter the range unless
        // there are no fit points at all.
        ymin = i == 0 ? a : std::min(ymin, a);
        ymax = i == 0 ? b : std::max(ymax, b);
    }
    Plot_State& plot = Plot();
    const float range = ymax - ymin;
    // For data from 100 to 1100 the range is 1000: the plot runs from -200 to 1150, and the tick
    // band is 140 high with its base at -40, below the data.
    plot.DataYmin = ymin - 0.3f * range;
    const float upper = ymax + 0.05f * range;
    plot.TickSpan = 0.14f * range;
    plot.TickBase = ymin - plot.TickSpan;
    plot.NPhasesTicks = 1;
    plot.TickTop[0] = plot.TickSpan - 17.0f / 28.0f * plot.TickSpan;
    plot.TickBottom[0] = plot.TickSpan - 10.0f / 28.0f * plot.TickSpan;
    st.Prf_Loaded = true;
    plot.Show_Prf_Calc = plot.Show_Prf_Difference = plot.Show_Prf_Reflections = true;
    st.Prf_Profile_Index = 1;
    Prf_Data& rec = st.Record(1);
    rec.N_Phases = 1;
    rec.N_Reflections = peaks;
    rec.reflections_allocated = true;
    // One entry per peak in each array, so that they share the length given by N_Reflections.
    rec.Phase_Index.assign(at(peaks), 1);
    rec.Reflection_Code.assign(at(peaks), 0);
    rec.Kvector_Index.assign(at(peaks), 0);
    rec.Label.assign(at(peaks), std::string());
    rec.Position.assign(at(peaks), 0.0f);
    for (int k = 1; k <= peaks; ++k) {
        // The ticks mark the fitted positions, not the starting ones.
        rec.Position[at(k - 1)] = v.values[at(Tof_Peak_Index(nbac, k))];
        rec.Label[at(k - 1)] = "Peak #" + fmt_int(k, 4);
    }
    // Drawn once y_calc, the tick layout and the reflection list are complete.
    plot_graph2d(1, lo, hi, plot.DataYmin, upper);

    // Back into the fit state.
    for (int i = 0; i < Tof_Global_Count; ++i) st.Fit.Global[at(i)] = v.values[at(i)];
    st.Fit.Fit_Done = true;
    for (int i = 0; i < nbac; ++i) marks.Background_Points[at(i)].y = v.values[at(Tof_Global_Count + i)];
    if (nbac > 0) {
        // The first and last background points lie at the fit limits, so their values are the
        // heights of the line at Line_X1 and Line_X2.
        st.Fit.Line_Y1 = v.values[at(Tof_Global_Count)];
        st.Fit.Line_Y2 = v.values[at(Tof_Global_Count + nbac - 1)];
    }
    // u counts the peaks in use, as the others have no block in the vector. With Use values 1, 0,
    // 1 the third peak takes block 2, which starts at entry 15 when there are 3 background points.
    int u = 0;
    for (int k = 0; k < count; ++k) {
        Fit_Peak& p = st.Fit_Peaks[at(k)];
        if (p.Use <= 0) continue;
        const int j = Tof_Peak_Index(nbac, ++u);
        p.Position = v.values[at(j)];
        p.Intensity = v.values[at(j + 1)];
        p.Shift_Width = v.values[at(j + 2)];
        p.Shift_A = v.values[at(j + 3)];
        p.Shift_B = v.values[at(j + 4)];
        p.Shift_Eta = v.values[at(j + 5)];
    }
    std::string written, message;
    // Takes its abscissae and parameters from the store, so it runs after both were updated. If it
    // fails, the fitted state stays and error alone reports it.
    if (Write_Pik_File_Tof(profile_file, core::trim_right(pattern.title), chi2, written, message)) {
        formats::Write_Info_Line(" => Fitted peaks saved in: " + written);
    } else {
        formats::Error_Message(message);
        error = Tof_Run_File_Error;
    }
}

// Returns true when the dialog was accepted, a profile is loaded and the run ended without an
// error code.
bool Tof_Fit_From_Menu() {
    int error = 0;
    Fit_Dialog_Tof(error);
    if (error != 0) return false;
    if (Store().Profile_Count < 1) return false;
    // A copy, because Run_Fit_Tof takes the name as a view and changes fields of record 1 while it
    // runs.
    const std::string file = Store().Record(1).File_Name;
    Run_Fit_Tof(file, Store().Pattern(1), error);
    return error == 0;
}


}  // namespace kestrel::tracewell
