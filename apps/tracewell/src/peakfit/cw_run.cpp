// SPDX-License-Identifier: GPL-3.0-or-later
// The constant-wavelength fit run.
#include "peakfit/cw_run.hpp"

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>

#include "files/startup.hpp"
#include "files/store.hpp"
#include "kestrel/core/fixed_text.hpp"
#include "kestrel/core/format.hpp"
#include "kestrel/core/replacement_file.hpp"
#include "kestrel/core/text_numbers.hpp"
#include "kestrel/core/units.hpp"
#include "kestrel/crystal/peak_fcj.hpp"
#include "kestrel/formats/messages.hpp"
#include "kestrel/gui/sys.hpp"
#include "kestrel/optim/fit_report.hpp"
#include "kestrel/optim/lm_fit.hpp"
#include "peakfit/cw_model.hpp"
#include "peakfit/pik_file.hpp"
#include "plot/calc_marks.hpp"
#include "plot/graph2d.hpp"
#include "plot/plot_state.hpp"
#include "profile_ops/records.hpp"

namespace kestrel::tracewell {

// Runs a least-squares peak fit on a pattern and spreads its result over the listing, resolution
// list, plot and stored peak list. Run_Fit_CW first tests the input on a copy of the parameter
// vector, then collects the points strictly inside the fit range into the run state returned here.
// The optimiser calls back into sweep, which evaluates the model at those points. A last sweep at
// the final values refreshes the curve, background and peak cache, and the later output steps rely
// on it. The vector is ordered as nine global values, the background values, then four values per
// peak in use; each index computation here depends on that order.
Cw_Run_State& Cw_Run() {
    static Cw_Run_State state;
    return state;
}

namespace {

using core::Format;
using core::Listing_Records;

// Returns the first record and drops the rest, so the format and values given must fit in one
// line. No record gives an empty string.
std::string fmt1(std::string_view format, std::initializer_list<core::Fmt_Value> values) {
    std::vector<std::string> out;
    core::format_write(Format(format), std::span<const core::Fmt_Value>(values.begin(), values.size()), out);
    return out.empty() ? std::string() : out.front();
}

double d(float v) { return static_cast<double>(v); }
long long ll(int v) { return static_cast<long long>(v); }

// Peaks switched off have no block in the vector, so this count, not Fit_Peak_Count, fixes the
// vector's length.
int peaks_in_use() {
    const Profile_Store& s = Store();
    int n = 0;
    for (int k = 0; k < std::clamp(s.Fit_Peak_Count, 0, Max_Fit_Peaks); ++k)
        if (s.Fit_Peaks[static_cast<std::size_t>(k)].Use > 0) ++n;
    return n;
}

// A non-zero code marks a refined value. The residual callback uses the same test to place the
// optimiser's variables, so the two must agree.
int free_count(const optim::Fit_Parameter_Vector& v) {
    int n = 0;
    for (int k = 0; k < v.count; ++k)
        if (v.codes[static_cast<std::size_t>(k)] != 0) ++n;
    return n;
}

// A text listing on a unit whose first failed write is remembered.
struct Unit_Listing {
    int unit;
    bool failed = false;
    void line(std::string_view s) {
        // After one failure the remaining records are dropped, so callers can write on without
        // checks and test the flag once at the end.
        if (!failed && core::unit_write_record(unit, s) != 0) failed = true;
    }
    void lines(const std::vector<std::string>& v) {
        for (const auto& s : v) line(s);
    }
};

// The sweep of the model over the fit points with a parameter state.
void sweep(optim::Fit_Parameter_Vector& v, bool derivs, const std::function<void(int, float)>& each) {
    Cw_Run_State& r = Cw_Run();
    // Starts at index 0 because the model rebuilds its peak cache when it receives point number 1.
    for (std::size_t i = 0; i < r.x.size(); ++i) {
        float y = 0, bg = 0;
        Calc_Peaks_CW(static_cast<int>(i) + 1, r.x[i], y, v, derivs, nullptr, &bg);
        // Overwritten by each sweep, trial steps included, so it matches the fitted values only
        // after the final sweep.
        r.fit_bgr[i] = bg;
        each(static_cast<int>(i), y);
    }
}

}  // namespace

// Cuts at the last dot: "sample.v2.dat" gives "sample.v2". A name without a dot, or whose one dot
// comes first as in ".dat", is kept whole.
std::string Fit_Output_Stem(std::string_view file_name) {
    const std::string_view t = core::trim(file_name);
    const std::size_t dot = t.rfind('.');
    if (dot == std::string_view::npos || dot == 0) return std::string(t);
    return std::string(t.substr(0, dot));
}

// Reads the values and codes straight from the store's vector, so it has to be called after the
// run has fixed them and before the optimiser changes them.
std::vector<std::string> Cw_Listing_Head(std::string_view title, int npk, int n_free) {
    const Profile_Store& s = Store();
    const auto& v = s.Fit_Run.Vector;
    const int nbac = s.Fit_Run.Nbac;
    std::vector<std::string> out;
    Listing_Records o(&out);
    o.text(" ");
    o.text(" ");
    o.text("            ------------------------------------ ");
    o.text("     --- PROGRAM: Kurvant (Embedded in Tracewell-2006 ---");
    o.text("            (Kestrel suite developers)");
    o.text("                (version 5.0 November - 2015) ");
    o.text("            ------------------------------------ ");
    o.blank();
    o.text(" => TITLE: " + std::string(core::trim_right(title)));
    o.blank();
    o.text(" => 2Theta range, peaks and cycles read ");
    o.text(fmt1("(a,1x,f12.6)", {std::string_view(" => 2Theta(init)    :"), d(s.Fit.Line_X1)}));
    o.text(fmt1("(a,1x,f12.6)", {std::string_view(" => 2Theta(fin )    :"), d(s.Fit.Line_X2)}));
    o.text(fmt1("(a,1x,i5)", {std::string_view(" => Number of peaks :"), ll(npk)}));
    o.text(fmt1("(a,1x,i5)", {std::string_view(" => Number of background points :"), ll(nbac)}));
    o.text(fmt1("(a,1x,i5)", {std::string_view(" => Number of cycles:"), ll(s.Fit_Run.Conditions.max_cycles)}));
    o.text(fmt1("(a,2f14.6)", {std::string_view(" => Wave (A)               :"), d(s.Radiation.Lambda1),
                               d(s.Radiation.Lambda2)}));
    o.blank();
    o.text(" => Global parameters                 Flag");
    static constexpr std::string_view first[3] = {" => Kalph2/Kalph1 ratio    :", " => Asymmetry parameter S_L:",
                                                  " => Asymmetry parameter D_L:"};
    for (std::size_t k = 0; k < 3; ++k)
        o.text(fmt1("(a,f14.6,i3)", {first[k], d(v.values[k]), ll(v.codes[k])}));
    o.blank();
    o.text("      Profile Parameters for Pseudo-Voigt");
    o.text("        pV(x) = ETA* L(x) + (1-ETA)* G(x)");
    o.text("    FWHM = SQRT((U tanT + V) tanT + W) + Z/cosT");
    o.text("    ETA  = Eta0 + X * 2T ");
    o.blank();
    static constexpr std::string_view prof[6] = {" => Parameter  U           :", " => Parameter  V           :",
                                                 " => Parameter  W           :", " => Parameter  Z           :",
                                                 " => Parameter Eta0         :", " => Parameter  X           :"};
    for (std::size_t k = 0; k < 6; ++k)
        o.text(fmt1("(a,f14.6,i3)", {prof[k], d(v.values[3 + k]), ll(v.codes[3 + k])}));
    o.blank();
    o.text(" => Background parameters");
    o.text("      Scatt. Variable     Background  Flag");
    const auto& pts = Calc_Marks().Background_Points;
    // Abscissae come from the marks and values from the vector; entry k of one belongs to slot 9 +
    // k of the other.
    for (std::size_t k = 0; k < static_cast<std::size_t>(std::max(nbac, 0)); ++k)
        o.text(fmt1("(2f18.4,i4)", {d(pts[k].x), d(v.values[9 + k]), ll(v.codes[9 + k])}));
    o.blank();
    o.text("      Position      Intensity      D-Gamma         D-Eta          Flags");
    o.blank();
    for (int j = 0; j < npk; ++j) {
        // First slot of the peak's block: with 3 background values, peak 0 starts at 12 and peak 1
        // at 16. Position, intensity, width shift and mixing shift follow in that order.
        const std::size_t p = static_cast<std::size_t>(9 + nbac + 4 * j);
        o.text(fmt1("(f14.6,f14.2,2f14.6,5x,4i3)", {d(v.values[p]), d(v.values[p + 1]), d(v.values[p + 2]),
                                                     d(v.values[p + 3]), ll(v.codes[p]), ll(v.codes[p + 1]),
                                                     ll(v.codes[p + 2]), ll(v.codes[p + 3])}));
    }
    o.blank();
    o.text(fmt1("(a,i4)", {std::string_view(" => Total number of refined parameters: "), ll(n_free)}));
    o.blank();
    return out;
}

// Builds the text from the refined vector and its standard deviations without changing either. The
// peak count is worked back from the vector's length: (20 - 9 - 3) / 4 = 2.
std::vector<std::string> Cw_Final_Report_Lines() {
    const Profile_Store& s = Store();
    const auto& v = s.Fit_Run.Vector;
    const int nbac = s.Fit_Run.Nbac;
    const int npk = std::max(0, (v.count - 9 - nbac) / 4);
    // Scales value and deviation together, so their ratio is kept. The 40 blanks are the buffer
    // the text is written into, and the padding is trimmed afterwards.
    auto vs = [&](std::size_t k, float scale = 1.0f) {
        std::string t(40, ' ');
        core::Value_Sigma_Text(scale * v.values[k], scale * v.sigmas[k], t);
        return std::string(core::trim(t));
    };
    std::vector<std::string> out = {"  ----------------------------------------", "  Final parameters and Standard Deviations",
                                    "  ----------------------------------------", "  ", "  Global Profile Parameters:  "};
    static constexpr std::string_view labels[9] = {
        "Kalph2/Kalph1 ratio: ", "Asymmetry-1(S_L)   : ", "Asymmetry-2(D_L)   : ", "  U-Caglioti       : ",
        "  V-Caglioti       : ", "  W-Caglioti       : ", "  Z-(Z/cosTheta)   : ", "  Eta0(PV-function): ",
        "X(Eta=Eta0+X 2Theta: "};
    for (std::size_t k = 0; k < 9; ++k) out.push_back(std::string(labels[k]) + vs(k));
    out.insert(out.end(), {" ", "  Background Parameters:", "       2Theta        Background "});
    const auto& pts = Calc_Marks().Background_Points;
    // The view points into a temporary string, which lives until the end of the whole expression
    // and so outlasts the fmt1 call.
    for (std::size_t k = 0; k < static_cast<std::size_t>(std::max(nbac, 0)); ++k)
        out.push_back(fmt1("(f14.4,a)", {d(pts[k].x), std::string_view("   " + vs(9 + k))}));
    // The peaks listed are the blocks of the vector: those in use.
    float imax = 0.0f;
    for (int j = 0; j < npk; ++j) imax = std::max(imax, v.values[static_cast<std::size_t>(10 + nbac + 4 * j)]);
    // Brings the largest intensity down to 10000 in the printed table: a maximum of 25000 gives
    // 0.4. Smaller maxima are printed unscaled, and the vector itself keeps the true values.
    const float scale = imax > 10000.0f ? 10000.0f / imax : 1.0f;
    if (scale < 1.0f) {
        out.push_back(" ");
        out.push_back(fmt1("(a,f12.7)", {std::string_view("  Scale factor applied to all integrated intensities:"),
                                         d(scale)}));
        out.push_back(" ");
    }
    out.insert(out.end(), {" ", "  Reflection Parameters:",
                           "            2Theta         Intensity        Shift-FWHM         Shift-Eta"});
    for (int j = 0; j < npk; ++j) {
        const std::size_t p = static_cast<std::size_t>(9 + nbac + 4 * j);
        std::string line;
        for (std::size_t q = 0; q < 4; ++q) {
            const std::string t = vs(p + q, q == 1 ? scale : 1.0f);
            // Right-aligns in 18 columns. A longer text is kept whole and pushes the rest of the
            // line to the right.
            line += std::string(t.size() < 18 ? 18 - t.size() : 0, ' ') + t;
        }
        out.push_back(line);
    }
    return out;
}

// Sets the fitted flag as well as printing, so it belongs after a fit and is not a mere display
// call.
void Cw_Final_Report() {
    for (const auto& l : Cw_Final_Report_Lines()) formats::Write_Info_Line(l);
    Store().Fit_Run.intensities_fitted = true;
}

// ierr is written on the two refusal paths alone, so the caller must set it beforehand. The
// vector's values and codes, Nbac, the fit range and the model's wavelength ratio must also be in
// place. Failures of the output files are reported but do not undo the fit.
void Run_Fit_CW(std::string_view file_name, instrument::Diffraction_Pattern& pattern, int& ierr) {
    Profile_Store& s = Store();
    Fit_Run_State& run = s.Fit_Run;
    Cw_Run_State& r = Cw_Run();
    Cw_Model_State& model = Cw_Model();
    Calculation_Marks& marks = Calc_Marks();
    const float x_ini = s.Fit.Line_X1, x_fin = s.Fit.Line_X2;
    const int nbac = std::clamp(run.Nbac, 0, Max_Calc_Points);
    const int npk = peaks_in_use();
    const bool doublet = Cw_Doublet();
    const std::string stem = Fit_Output_Stem(file_name);

    // The vector as the fit will see it, to learn before anything is
    // written whether the optimiser would accept the input.
    optim::Fit_Parameter_Vector trial = run.Vector;
    // Three background values and two peaks give 3 + 8 + 9 = 20 slots.
    trial.count = nbac + 4 * npk + 9;
    // Without a K-alpha2 line the ratio has no effect on the model. Clearing its code before the
    // count keeps a parameter with no gradient out of the fit.
    if (!doublet) trial.values[0] = 0.0f, trial.codes[0] = 0;
    const int n_free = free_count(trial);
    int m = 0;
    // Both range ends are excluded. The same strict test is repeated wherever fit results are
    // copied back to a pattern; if one of them differed, the running index into the fit arrays
    // would slip.
    for (int i = 0; i < pattern.npts; ++i)
        if (pattern.x[static_cast<std::size_t>(i)] > x_ini && pattern.x[static_cast<std::size_t>(i)] < x_fin) ++m;
    // As many points as refined parameters is still accepted: 8 points with 8 parameters pass, 7
    // points do not.
    if (n_free < 1 || m < n_free || trial.count > optim::max_fit_parameters) {
        // The optimiser's own refusal text, from a call that evaluates nothing.
        optim::Fit_Conditions c = run.Conditions;
        c.tolerance = 1.0e-5f;
        c.free_count = n_free;
        float chi2 = 0;
        std::string message;
        // The callback's negative flag asks the optimiser to stop at once. It works on the trial
        // copy, so the stored vector is untouched whatever it does.
        optim::LM_Fit_Jacobian([](int, int, core::VecView<const float>, core::VecView<float>, core::MatView<float>,
                                  int& iflag) { iflag = -1; },
                               m, c, trial, chi2, true, message);
        message = std::string(core::trim(message));
        if (message.empty())
            message = n_free < 1 ? "No parameter to refine" : "Fewer points than refined parameters";
        formats::Error_Message("The fit was not run: " + message +
                               "\n(points in the fit range: " + std::to_string(m) +
                               ", refined parameters: " + std::to_string(n_free) + ")");
        r.last_message = message;
        ierr = 1;
        return;
    }

    // The listing must open before anything changes.
    const std::string out_name = stem + "_pf.out";
    std::string open_message;
    // Replace discards an earlier listing with the same stem, which is why the input is tested
    // before this step.
    if (core::unit_open(Fit_Unit, out_name, core::Open_Status::Replace, core::Open_Action::Write, &open_message) != 0) {
        formats::Error_Message("The fit was not run: the listing " + out_name + " cannot be written: " + open_message);
        ierr = 1;
        return;
    }
    Unit_Listing log{Fit_Unit};

    // 1. Start of the run.
    r.fit_chi2 = 0.0f;
    auto& cond = run.Conditions;
    cond.converged = false;
    cond.corr_threshold = 70;
    cond.tolerance = 1.0e-5f;
    // Pins the outer background points to the range ends, so each fit point falls inside a segment
    // when there are two or more. With a single point both lines write index 0, which ends at
    // x_fin; the model then uses its value as a constant.
    if (nbac >= 1) {
        marks.Background_Points[0].x = x_ini;
        marks.Background_Points[static_cast<std::size_t>(nbac - 1)].x = x_fin;
    }

    // 2. The resolution list's file.
    bool irf_open = false, irf_failed = false;
    const std::string irf_name = stem + "_pf.irf";
    if (r.irf_output) {
        std::string msg;
        // An existing list is extended, so the peaks of several fits can collect in one file. The
        // two heading records go into a new file only.
        if (core::file_exists(irf_name)) {
            irf_open = core::unit_open(Irf_Unit, irf_name, core::Open_Status::Old, core::Open_Action::Append, &msg) == 0;
        } else {
            irf_open = core::unit_open(Irf_Unit, irf_name, core::Open_Status::New, core::Open_Action::Write, &msg) == 0;
            if (irf_open) {
                irf_failed =
                    core::unit_write_record(Irf_Unit, "! Resolution function (IRESO=8) : 2theta(deg.)   HG(deg.)   "
                                                      "HL(deg.)   S_L   D_L") != 0 ||
                    core::unit_write_record(Irf_Unit, fmt1("(5x,i3,a)", {ll(npk), std::string_view(
                                                          "    <<<< Include number of points in the following list")})) != 0;
            }
        }
        // A missing resolution list is no reason to stop: irf_open stays false and the later
        // writing step is passed over.
        if (!irf_open) formats::Error_Message("The resolution list " + irf_name + " cannot be written: " + msg);
    }

    // 4-5. The vector of the fit.
    auto& v = run.Vector;
    // From here on the stored vector itself is changed, repeating what was done to the trial copy
    // so that n_free still applies.
    v.count = trial.count;
    if (!doublet) v.values[0] = 0.0f, v.codes[0] = 0;
    cond.free_count = n_free;
    // The model reads these two flags at each point, so they must be set before the first sweep.
    // They are taken from the starting values and stay fixed during the fit: S_L = 0.02 with D_L =
    // 0 sets both.
    model.asym_on = v.values[1] + v.values[2] >= 1.0e-5f;
    model.dl_zero = v.values[2] <= 1.0e-5f;
    if (model.dl_zero) v.values[2] = 0.0f;
    // Written after the adjustments above, so the listing shows the values and codes the optimiser
    // will start from.
    log.lines(Cw_Listing_Head(pattern.title, npk, n_free));
    crystal::Init_Gauss_Legendre_Tables();

    // 6-7. The points.
    r.x.assign(static_cast<std::size_t>(m), 0.0f);
    // Gives the other arrays the length of x, with zeros; the loop below and the sweeps then write
    // by index without growing them.
    r.yobs = r.sigma = r.ycalc = r.fit_bgr = r.fit_weights = r.x;
    r.zero_variance_points = 0;
    r.no_variance_points = 0;
    {
        std::size_t k = 0;
        for (int i = 0; i < pattern.npts; ++i) {
            const std::size_t ii = static_cast<std::size_t>(i);
            if (!(pattern.x[ii] > x_ini && pattern.x[ii] < x_fin)) continue;
            // The pattern stores either variances or deviations, and the latter are squared: a
            // stored deviation of 2 gives variance 4 and weight 0.25. The default of 1 stays for
            // points beyond the end of the array.
            float var = 1.0f;
            if (pattern.sigma_allocated && ii < pattern.sigma.size())
                var = pattern.sigma_is_variance ? pattern.sigma[ii] : pattern.sigma[ii] * pattern.sigma[ii];
            else
                ++r.no_variance_points;  // weighted with sigma 1: the listing says so
            // A variance of 0 (or less) would weigh the point infinitely:
            // sigma 1 is taken and the listing counts such points.
            if (!(var > 0.0f)) {
                var = 1.0f;
                ++r.zero_variance_points;
            }
            r.x[k] = pattern.x[ii];
            r.yobs[k] = pattern.y[ii];
            r.sigma[k] = std::sqrt(var);
            r.fit_weights[k] = 1.0f / var;
            ++k;
        }
    }

    // 8. The fit.
    optim::Fit_Parameter_Vector work;
    // Callback of the optimiser: flag 1 asks for the weighted residuals, flag 2 for their
    // derivatives, and other values are ignored.
    auto residuals = [&](int mm, int n, core::VecView<const float> xv, core::VecView<float> fvec,
                         core::MatView<float> fjac, int& iflag) {
        if (iflag != 1 && iflag != 2) return;
        // Starts from the full vector, so fixed parameters keep their values, then puts the
        // optimiser's variables into the refined slots in ascending order. With codes set at slots
        // 5, 12 and 13 these receive xv[0], xv[1] and xv[2].
        work = v;
        int q = 0;
        for (int k = 0; k < work.count && q < n; ++k)
            if (work.codes[static_cast<std::size_t>(k)] != 0) work.values[static_cast<std::size_t>(k)] = xv[q++];
        if (iflag == 1) {
            double chi = 0.0;
            sweep(work, false, [&](int i, float y) {
                r.ycalc[static_cast<std::size_t>(i)] = y;
                // Dividing by sigma makes the plain sum of squares the weighted chi-square.
                fvec[i] = (r.yobs[static_cast<std::size_t>(i)] - y) / r.sigma[static_cast<std::size_t>(i)];
                chi += static_cast<double>(fvec[i]) * fvec[i];
            });
            // Reduced chi-square. The floor of 1 avoids a division by zero when there are exactly
            // as many points as refined parameters.
            const float chi2 = static_cast<float>(chi / std::max(1, mm - n));
            // A trial step that makes the fit worse is neither counted nor shown. best_chi2_cw is
            // not reset in this function, so the first comparison uses the value it had on entry.
            if (r.best_chi2_cw >= chi2) {
                ++cond.iteration_count;
                formats::Write_Info_Line(std::string(core::trim_right(
                    fmt1("(a,i6,a,f16.6)", {std::string_view(" => Iteration number: "), ll(cond.iteration_count),
                                            std::string_view("  Chi2="), d(chi2)}))));
                r.best_chi2_cw = chi2;
            }
        } else {
            // Columns are filled in the same slot order as the variables above. The minus sign
            // comes from the residual being observed minus calculated.
            sweep(work, true, [&](int i, float) {
                int col = 0;
                for (int k = 0; k < work.count && col < n; ++k)
                    if (work.codes[static_cast<std::size_t>(k)] != 0)
                        fjac(i, col++) = -work.derivatives[static_cast<std::size_t>(k)] / r.sigma[static_cast<std::size_t>(i)];
            });
            ++cond.jacobian_count;
        }
    };
    std::string message;
    optim::LM_Fit_Jacobian(residuals, m, cond, v, r.fit_chi2, true, message);
    // Each further round starts from the values the previous one left in v. The loop ends on
    // convergence, on a button other than 1, or when a round changes chi-square by no more than
    // 1e-5; the large starting value lets the first question appear.
    if (!cond.converged) {
        float previous = 1.0e8f;
        for (;;) {
            if (std::fabs(previous - r.fit_chi2) <= cond.tolerance) break;
            previous = r.fit_chi2;
            formats::Yes_No_Question_Box("Convergence not reached!. Do you want continue?");
            if (gui::Last_Box_Button() != 1) break;
            optim::LM_Fit_Jacobian(residuals, m, cond, v, r.fit_chi2, true, message);
            if (cond.converged) break;
        }
    }
    r.last_message = std::string(core::trim(message));

    // The curve, the background and the model's cache at the final values
    // (the last evaluation of the fit may have been a rejected trial).
    work = v;
    // The peak cache read by the notes, the resolution list and the single-peak curves dates from
    // this sweep, so no sweep with other values may be put in between.
    sweep(work, false, [&](int i, float y) { r.ycalc[static_cast<std::size_t>(i)] = y; });

    // 9-11. Messages, report and the listing's end.
    // The lines of the message end as the system's text does: CR LF on
    // Windows, LF elsewhere.
    const std::string line_end = Configuration().Op_System.rfind("WIND", 0) == 0 ? "\r\n" : "\n";
    formats::Info_Message(r.last_message + line_end +
                          fmt1("(a,f15.5)", {std::string_view(" => Final   Chi2:"), d(r.fit_chi2)}));
    Cw_Final_Report();
    log.line(fmt1("(a,f15.5)", {std::string_view(" => Final   Chi2:"), d(r.fit_chi2)}));
    // Points without a stored variance are counted apart from these: they already have variance 1
    // and do not reach the zero test.
    if (r.zero_variance_points > 0)
        log.line(fmt1("(a,i6,a)", {std::string_view(" => Note:"), ll(r.zero_variance_points),
                                   std::string_view(" points with variance 0 were given sigma = 1")}));
    if (r.no_variance_points > 0)
        log.line(fmt1("(a,i6,a)", {std::string_view(" => Note:"), ll(r.no_variance_points),
                                   std::string_view(" points without a variance were weighted with sigma = 1")}));
    // The cache holds the peaks in use, numbered without gaps, so the number printed can differ
    // from the peak's place in the stored list.
    for (int j = 0; j < model.peak_count; ++j) {
        const Cw_Peak_Cache& c = model.cw_cache[static_cast<std::size_t>(j)];
        if (c.ka2_missing)
            log.line(fmt1("(a,i4,a)", {std::string_view(" => Note: peak"), ll(j + 1),
                                       std::string_view(" has no K-alpha2 line (sin(theta2) above 1)")}));
        if (c.radicand_negative)
            log.line(fmt1("(a,i4,a)", {std::string_view(" => Note: peak"), ll(j + 1),
                                       std::string_view(" has a negative Caglioti radicand: its root is taken as 0")}));
    }
    bool log_failed = log.failed;
    if (!log_failed) {
        // Clears an error left by earlier work, so that the flag read after the call tells about
        // this report.
        optim::optim_state().error.clear();
        optim::Info_LM_Fit(r.fit_chi2, 0.0f, m, core::VecView<const float>(r.x), core::VecView<const float>(r.yobs),
                           core::VecView<const float>(r.ycalc), core::VecView<const float>(r.fit_weights), Fit_Unit,
                           cond, v, false);
        log_failed = optim::Optim_Error_Flag();
    }
    // The unit is closed even after a failed write, and a failed close counts as a failed listing
    // because buffered text may be lost then.
    if (core::unit_close(Fit_Unit) != 0) log_failed = true;
    if (log_failed) formats::Error_Message("Error writing the fit listing " + out_name + ": " + core::unit_last_error());

    // 12. The resolution list.
    if (irf_open) {
        // Position and asymmetry come from the refined vector, width and mixing from the cache of
        // the K-alpha1 line. Writing ends at the first failure, but the unit is still closed.
        for (int j = 0; j < npk && !irf_failed; ++j) {
            const Cw_Peak_Cache& c = model.cw_cache[static_cast<std::size_t>(j)];
            irf_failed = core::unit_write_record(
                             Irf_Unit, Irf_Resolution_Line(v.values[static_cast<std::size_t>(9 + nbac + 4 * j)],
                                                           c.fwhm_ka1, c.eta_ka1, v.values[1], v.values[2])) != 0;
        }
        if (core::unit_close(Irf_Unit) != 0) irf_failed = true;
        if (irf_failed) formats::Error_Message("Error writing the resolution list " + irf_name);
    }

    // 13. The calculated profile of profile 1.
    pattern.y_calc.assign(static_cast<std::size_t>(pattern.npts), 0.0f);
    {
        std::size_t k = 0;
        for (int i = 0; i < pattern.npts; ++i) {
            const std::size_t ii = static_cast<std::size_t>(i);
            const bool in = pattern.x[ii] > x_ini && pattern.x[ii] < x_fin;
            pattern.y_calc[ii] = in && k < r.ycalc.size() ? r.ycalc[k++] : pattern.y[ii];
        }
    }
    pattern.calc_allocated = pattern.calc_ready = true;

    // 14. Plot state and ticks.
    Plot_State& plot = Plot();
    // The refusal test leaves at least one fit point, so these extreme starting values are always
    // replaced.
    float ymin = std::numeric_limits<float>::max(), ymax = -std::numeric_limits<float>::max();
    for (int i = 0; i < m; ++i) {
        const std::size_t ii = static_cast<std::size_t>(i);
        ymin = std::min({ymin, r.yobs[ii], r.ycalc[ii]});
        ymax = std::max({ymax, r.yobs[ii], r.ycalc[ii]});
    }
    const float span = ymax - ymin;
    // Leaves room for the ticks below the data. With data from 100 to 1100 the span is 1000 and
    // the plot runs from -200 to 1150.
    const float ylow = ymin - 0.3f * span, yhigh = ymax + 0.05f * span;
    plot.DataYmin = ylow;
    // Continuing with a span of 1000: TickSpan is 140, TickBase is -40, and one 28th of the span
    // is 5, so the tick runs from 55 to 90.
    plot.TickSpan = 0.14f * span;
    plot.TickBase = ymin - plot.TickSpan;
    plot.NPhasesTicks = 1;
    plot.TickTop[0] = plot.TickSpan - 10.0f * (plot.TickSpan / 28.0f);
    plot.TickBottom[0] = plot.TickSpan - 17.0f * (plot.TickSpan / 28.0f);
    s.Prf_Loaded = true;
    plot.Show_Prf_Calc = plot.Show_Prf_Difference = plot.Show_Prf_Reflections = true;
    plot.Show_Prf_Background = false;
    s.Prf_Profile_Index = 1;

    // 15. The ticks' reflection list.
    Prf_Data& prf = s.Record(1);
    prf.N_Phases = 1;
    prf.N_Reflections = npk;
    prf.reflections_allocated = true;
    // The parallel arrays must all have N_Reflections entries. The single phase has index 1.
    prf.Phase_Index.assign(static_cast<std::size_t>(npk), 1);
    prf.Reflection_Code.assign(static_cast<std::size_t>(npk), 0);
    prf.Kvector_Index.assign(static_cast<std::size_t>(npk), 0);
    prf.Label.assign(static_cast<std::size_t>(npk), std::string());
    prf.Position.assign(static_cast<std::size_t>(npk), 0.0f);
    for (int j = 0; j < npk; ++j) {
        prf.Label[static_cast<std::size_t>(j)] = fmt1("(a,i4)", {std::string_view("Peak #"), ll(j + 1)});
        // One tick per peak, at the refined K-alpha1 position; K-alpha2 lines get none.
        prf.Position[static_cast<std::size_t>(j)] = v.values[static_cast<std::size_t>(9 + nbac + 4 * j)];
    }

    // 16. One curve per peak.
    s.Profile_Count = 1;
    if (r.plot_individual_peaks && npk <= Max_Individual_Peaks) {
        s.Profile_Count = npk + 1;
        std::vector<float> work_y(static_cast<std::size_t>(m));
        for (int j = 0; j < npk; ++j) {
            const Cw_Peak_Cache& c = model.cw_cache[static_cast<std::size_t>(j)];
            // Profiles are numbered from 1 and the first is the measured pattern, so peak j goes
            // to profile j + 2. The flag array is indexed from 0, hence j + 1 there.
            instrument::Diffraction_Pattern& dst = s.Pattern(j + 2);
            Prf_Data& rec = s.Record(j + 2);
            // The slot may hold an earlier profile file's record: cleared so
            // that the peak curve is a plain profile.
            Clear_Prf_Data(rec);
            rec.File_Name = fmt1("(a,i2)", {std::string_view("Peak_number: "), ll(j + 1)});
            // The copy supplies the x grid and point count. Its observed y values remain outside
            // the fit range and are replaced by the background inside it.
            Copy_Pattern(pattern, dst);
            s.Rietveld_Flag[static_cast<std::size_t>(j + 1)] = false;
            // Computes the profile at the fit points into work_y, which each call overwrites, and
            // adds it times the intensity. The peak's background must already be in place, because
            // that step assigns instead of adding.
            auto add_line = [&](float pos, float eta, float fwhm, float inten) {
                crystal::PseudoVoigt_Asym_Array(r.x, work_y, pos, eta, fwhm, v.values[1], v.values[2]);
                std::size_t k = 0;
                for (int i = 0; i < dst.npts; ++i) {
                    const std::size_t ii = static_cast<std::size_t>(i);
                    if (!(dst.x[ii] > x_ini && dst.x[ii] < x_fin) || k >= work_y.size()) continue;
                    dst.y[ii] += inten * work_y[k++];
                }
            };
            {
                std::size_t k = 0;
                for (int i = 0; i < dst.npts; ++i) {
                    const std::size_t ii = static_cast<std::size_t>(i);
                    if (dst.x[ii] > x_ini && dst.x[ii] < x_fin && k < r.fit_bgr.size()) dst.y[ii] = r.fit_bgr[k++];
                }
            }
            // A line of zero or negative width is left out, as in the model, and the curve is then
            // the background alone.
            if (c.fwhm_ka1 > 0.0f) add_line(c.pos_ka1, c.eta_ka1, c.fwhm_ka1, c.int_ka1);
            if (doublet && !c.ka2_missing && c.fwhm_ka2 > 0.0f) add_line(c.pos_ka2, c.eta_ka2, c.fwhm_ka2, c.int_ka2);
        }
        std::string bytes;
        for (int i = 0; i < pattern.npts; ++i) {
            const std::size_t ii = static_cast<std::size_t>(i);
            std::vector<core::Fmt_Value> vals = {d(pattern.x[ii]), d(pattern.y[ii]), d(pattern.y_calc[ii])};
            for (int p = 2; p <= s.Profile_Count; ++p) vals.emplace_back(d(s.Pattern(p).y[ii]));
            std::vector<std::string> out;
            // One record takes x, the observed and calculated values and 15 peak curves. More
            // curves give several records per point, so all of them are written out.
            core::format_write(Format("(f12.4,17f12.2)"), vals, out);
            for (const auto& l : out) bytes += l + "\n";
        }
        core::Replacement_File xyy;
        bool ok = xyy.open("kurvant_obscalc.xyy");
        if (ok) {
            xyy.write(bytes);
            // The table is built in memory first, and a failed open or commit leads to the same
            // message. The name is fixed, so each run that gets here replaces the previous table.
            ok = xyy.commit();
        }
        if (!ok) formats::Error_Message("Error writing kurvant_obscalc.xyy");
    }

    // 17. The plot.
    plot_graph2d(s.Profile_Count, x_ini, x_fin, ylow, yhigh);

    // 18. Back into the fit state.
    for (std::size_t k = 0; k < 6; ++k) s.Fit.Global[k] = v.values[3 + k];
    s.Radiation.ka_ratio = v.values[0];
    s.Fit.Asymmetry = {v.values[1], v.values[2]};
    s.Fit.Fit_Done = true;
    for (std::size_t k = 0; k < static_cast<std::size_t>(nbac); ++k) marks.Background_Points[k].y = v.values[9 + k];
    if (nbac >= 1) {
        s.Fit.Line_Y1 = v.values[9];
        // Slot 8 + Nbac is the last background value; with 3 points that is slot 11. Together with
        // slot 9 it gives the heights at the two range ends.
        s.Fit.Line_Y2 = v.values[static_cast<std::size_t>(8 + nbac)];
    }
    {
        std::size_t p = static_cast<std::size_t>(9 + nbac);
        // The offset advances for peaks in use only, matching how the vector is packed. With 3
        // background values and peaks 1 and 3 in use, peak 1 takes slots 12 to 15, peak 3 takes 16
        // to 19, and peak 2 keeps its old values.
        for (int k = 0; k < s.Fit_Peak_Count; ++k) {
            Fit_Peak& f = s.Fit_Peaks[static_cast<std::size_t>(k)];
            if (f.Use <= 0) continue;
            f.Position = v.values[p];
            f.Intensity = v.values[p + 1];
            f.Shift_Width = v.values[p + 2];
            f.Shift_Eta = v.values[p + 3];
            p += 4;
        }
    }

    // 19. The .pik file.
    Write_Pik_File_CW(file_name, pattern.title, r.fit_chi2);

    // 20.
    r.fit_weights.clear();
}

}  // namespace kestrel::tracewell
