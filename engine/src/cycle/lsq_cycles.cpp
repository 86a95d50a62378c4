// SPDX-License-Identifier: GPL-3.0-or-later
// The least-squares cycles of a job: per cycle the reflections of every
// point, the background, the calculated patterns with the normal equations
// (summed in double over all patterns), the chi-square, the divergence test,
// the restraints, the solution, the cycle results and the decisions at the
// end of the cycle (live plot and stop file, finish request, the stop on a
// rising chi-square, convergence and the closing call with zero shifts).
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>

#include "kestrel/engine/job/held_outputs.hpp"
#include "../setup/setup_output.hpp"
#include "kestrel/core/fixed_text.hpp"
#include "kestrel/core/units.hpp"
#include "kestrel/engine/cycle/cycle.hpp"
#include "kestrel/engine/cycle/job_routines.hpp"
#include "kestrel/engine/intensities/intensities.hpp"
#include "kestrel/engine/job/job.hpp"
#include "kestrel/engine/services/job_files.hpp"
#include "kestrel/engine/profile/calc_modes.hpp"
#include "kestrel/engine/profile/cw_profile.hpp"
#include "kestrel/engine/profile/lp_factor.hpp"
#include "kestrel/engine/profile/tof_eds_profile.hpp"
#include "kestrel/engine/reflections/records.hpp"
#include "kestrel/engine/services/services.hpp"
#include "kestrel/engine/services/stop_signal.hpp"
#include "kestrel/engine/services/session.hpp"
#include "kestrel/engine/setup/reliability.hpp"
#include "kestrel/engine/structure_factors/magnetic.hpp"
#include "kestrel/engine/structure_factors/modes.hpp"
#include "kestrel/engine/structure_factors/modulated.hpp"

namespace kestrel::engine {

namespace {

using setup_out::records;

std::string trimmed(std::string_view s) { return std::string(core::trim_right(s)); }


const Pattern_Control& control_of(const Engine_Job& job, int k) {
    return job.state.r.pattern[static_cast<std::size_t>(k - 1)];
}

float pattern_weight(const Engine_Job& job, int k) {
    const auto& h = job.state.kept.header;
    if (h.Single_Pattern_Layout) return 1.0f;
    const float w = h.W_PAT[static_cast<std::size_t>(k - 1)];
    return w == 0.0f ? 1.0f : w;
}

// What the loop keeps from cycle to cycle.
struct Loop_State {
    int c = 1;
    float chi2_first = 1.0e38f, chi2_prev = 1.0e38f, chi2_r = 0.0f;
    int state = 0;
};

// The patterns' lines shown at every cycle.
std::vector<std::string> header_lines(const Engine_Job& job) {
    const auto& files = engine_session().files;
    std::vector<std::string> h;
    h.push_back(" Control file *.pcr: " + trimmed(files.Control_Code));
    for (int k = 1; k <= job.Pattern_Count(); ++k) {
        if (!job.Pattern_Used(k)) continue;
        std::string code = trimmed(files.Data_Codes[static_cast<std::size_t>(k - 1)]);
        if (code.empty()) code = " ";
        h.push_back(records("(a,i3,a,a)", " Pattern: ", k, "  ", code).front());
    }
    return h;
}

// The calculated pattern k of the cycle with its terms of the normal
// equations added to ne. Returns false when the pattern's kind has no
// routine in this program (the job then ends abnormally).
bool calculate_profile_pattern(Engine_Job& job, int k, Normal_Equations& ne) {
    auto& cy = job.state.r.cycle;
    const auto& pc = control_of(job, k);
    if (job.routines.Profile_Pattern) {
        Write_Message_Value(" Calculation for pattern:", k, 0.0f, 1);
        return job.routines.Profile_Pattern(job, k, ne);
    }
    if (pc.Uni != 0 && pc.Uni != 1 && pc.Uni != 2) {
        Write_Message(" => The profile of this kind of pattern is not calculated by this program");
        return false;
    }
    Write_Message_Value(" Calculation for pattern:", k, 0.0f, 1);
    CW_Evaluation_Options options;
    options.Threads = job.Calculation_Threads;
    // The 2theta walk sets every result of its evaluation, which this
    // thread keeps from cycle to cycle (and pattern to pattern) so that its
    // room is not made again; the dispersive walk takes a new one.
    thread_local CW_Evaluation kept;
    CW_Evaluation fresh;
    CW_Evaluation& ev = pc.Uni == 0 ? kept : fresh;
    if (pc.Uni == 0) {
        // The peak and point routines of the pattern's calculation mode.
        const int mode = Pattern_Calculation_Mode(job, k);
        options.Mode = Calc_Mode_Routines(mode);
        CW_Pattern_Setup setup = Prepare_Calc_Mode_Pattern(job, k, mode, Standard_Structure_Factor_Kernels());
        if (!Check_Calc_Mode_Pattern(setup, mode)) return false;
        Evaluate_CW_Pattern(job, setup, options, ev);
    } else {
        // Time of flight and energy dispersive.
        Dispersive_Pattern_Setup setup = Prepare_Dispersive_Pattern(job, k, Standard_Structure_Factor_Kernels());
        Evaluate_Dispersive_Pattern(job, setup, options, ev);
    }
    cy.Points_Not_Excluded[static_cast<std::size_t>(k - 1)] += ev.Points_Counted;
    cy.Points_With_Reflections[static_cast<std::size_t>(k - 1)] += ev.Points_With_Reflections;
    if (ev.Normal.Npar == ne.Npar && ne.Npar > 0) {
        for (std::size_t i = 0; i < ne.RJAC.size(); ++i) ne.RJAC[i] += ev.Normal.RJAC[i];
        for (std::size_t i = 0; i < ne.VX.size(); ++i) ne.VX[i] += ev.Normal.VX[i];
        ne.Chi2 += ev.Normal.Chi2;
    }
    const char* tail = " The program continue ... but check FWHM parameters next run!";
    if (ev.Negative_G != 0) {
        Write_Message_Value(" W A R N I N G: negative GAUSSIAN FWHM somewhere in pattern:", k, 0.0f, 1);
        Write_Message(tail);
        // How many reflections took the fixed width (which has no derivative
        // with respect to U, V, W): the user sees how far the widths are off.
        if (ev.Fixed_G_Count > 0)
            setup_out::listing_f("(A,I6,A,I3)", " => Gaussian FWHM fixed to 1.0e-10 at", ev.Fixed_G_Count,
                                 " reflections of pattern", k);
    }
    if (ev.Negative_L != 0) {
        Write_Message_Value(" W A R N I N G: negative LORENTZIAN FWHM somewhere in pattern:", k, 0.0f, 1);
        Write_Message(tail);
    }
    // A warning in any pattern of any cycle counts for the closing lines.
    if (ev.Negative_G != 0 || ev.Negative_L != 0) cy.Negative_FWHM_Seen = true;
    return true;
}

// The intensity factor of every reflection of 2theta pattern k follows the
// Bragg angle: the list prepared its Lorentz-polarisation part at the angle
// the reflection had then, and the refined cell, zero and shifts move the
// angle from cycle to cycle (a stale factor biases the scale and the
// displacement parameters). At the start of a cycle the factor is carried
// to the positions of the last calculation; between cycles the calculation
// itself stays a function of the parameters alone, and at convergence the
// positions stand still.
//
// Time of flight and energy dispersive: the factor follows d (d^4 and d^2),
// which the refined cell moves the same way; the factor of the intensity
// correction file is taken at the reflection's present position on both
// sides, so that it cancels.
void follow_intensity_factors(Engine_Job& job, int k) {
    auto& cy = job.state.r.cycle;
    const auto& pc = control_of(job, k);
    if (pc.Uni != 0 && pc.Uni != 1 && pc.Uni != 2) return;
    const bool cw = pc.Uni == 0;
    const int column = cw ? Refs_Position : Refs_D;
    auto& a = job.arrays;
    const int n0 = k - 1;
    int nref = 0;
    for (int p = 0; p < std::min(job.state.r.run.Nph, NPHT); ++p)
        nref += job.state.r.reflections.Phase_Reflection_Count[static_cast<std::size_t>(n0)][static_cast<std::size_t>(p)];
    nref = std::min<int>(nref, static_cast<int>(a.IREFS.allocated ? a.IREFS.extent[0] : 0));
    if (cy.Lp_Position.size() < static_cast<std::size_t>(k)) cy.Lp_Position.resize(static_cast<std::size_t>(k));
    auto& at = cy.Lp_Position[static_cast<std::size_t>(n0)];
    const bool first = at.size() != static_cast<std::size_t>(nref);
    if (first) at.assign(static_cast<std::size_t>(nref), 0.0f);
    constexpr float Two_Deg = 114.59155f;  // degrees of 2theta per radian of theta
    auto lp_at = [&](int phase, int wave, float u) {
        const float th = u / Two_Deg;
        const float sn = std::sin(th), cs = std::cos(th);
        return Reflection_Lp_Factor(job.state, phase, k, sn * sn, sn, cs, u, wave);
    };
    auto lp_d = [&](int phase, int wave, float d, float u) {
        return Reflection_Lp_Factor(job.state, phase, k, d, 0.0f, 0.0f, u, wave);
    };
    for (int i = 0; i < nref; ++i) {
        const float now = REFS_at(a.REFS, i, column, n0);
        float& was = at[static_cast<std::size_t>(i)];
        if (first || now == was) {
            was = now;
            continue;
        }
        const Reflection_Code code = Decode_Reflection_Code(Reflection_At(a.IREFS, i, n0));
        const float u = REFS_at(a.REFS, i, Refs_Position, n0);
        const float before = cw ? lp_at(code.phase, code.wavelength, was) : lp_d(code.phase, code.wavelength, was, u);
        const float after = cw ? lp_at(code.phase, code.wavelength, now) : lp_d(code.phase, code.wavelength, now, u);
        if (before > 0.0f && after > 0.0f && std::isfinite(before) && std::isfinite(after))
            REFS_at(a.REFS, i, Refs_Intensity, n0) *= after / before;
        was = now;
    }
}

// The positions the intensity factors were made at, in the order of the
// list: ordering moves the reflections of several phases past each other,
// and each keeps the position of its own factor.
void record_intensity_positions(Engine_Job& job, int k) {
    auto& cy = job.state.r.cycle;
    if (control_of(job, k).Uni != 0) return;
    auto& a = job.arrays;
    const int n0 = k - 1;
    if (cy.Lp_Position.size() < static_cast<std::size_t>(k)) return;
    auto& at = cy.Lp_Position[static_cast<std::size_t>(n0)];
    for (std::size_t i = 0; i < at.size(); ++i) at[i] = REFS_at(a.REFS, static_cast<int>(i), Refs_Position, n0);
}

// The chi-square of the cycle over the used profile patterns: W_PAT S(p) /
// (points with reflections - N_Refined div NPATT), S(p) the weighted
// residual sum of the points with Bragg contributions.
float cycle_chi2(Engine_Job& job, int c, int state, int n_refined) {
    auto& cy = job.state.r.cycle;
    const int npatt = job.Pattern_Count();
    double chi2 = 0.0, s2 = 0.0;
    for (int k = 1; k <= npatt; ++k) {
        if (!job.Pattern_Used(k) || control_of(job, k).Int != 0) continue;
        const int na = cy.Points_Not_Excluded[static_cast<std::size_t>(k - 1)];
        const int nb = cy.Points_With_Reflections[static_cast<std::size_t>(k - 1)];
        Correlated_Residuals_Scor(job, k, c, state, na, nb);
        const double s = job.state.r.setup.pattern[static_cast<std::size_t>(k - 1)].Agreement.B.S5;
        const double w = pattern_weight(job, k);
        s2 += w * s;
        int nu = nb - n_refined / std::max(1, npatt);
        if (nu < 1) {
            // Not more points than parameters: the chi-square has no degrees
            // of freedom; it is taken over one so that it stays finite.
            Write_Message_Value(" => WARNING: no degrees of freedom left for the chi-square of pattern:", k, 0.0f, 1);
            nu = 1;
        }
        chi2 += w * s / nu;
    }
    // The integrated-intensity phases add their reduced chi-squares.
    if (job.state.r.run.Integrated_Phase_Met)
        for (int k = 1; k <= npatt; ++k)
            if (job.Pattern_Used(k)) chi2 += Integrated_Intensity_Chi2(job, k);
    cy.S2 = static_cast<float>(s2);
    return static_cast<float>(chi2);
}

// The chi-square of a cycle of integrated intensities (Cry not 0), over the
// used patterns of integrated intensities (every used pattern in the
// single-pattern layout), each weighted by its pattern's weight: the reduced
// chi-square of the pattern's intensity phase. With several intensity phases
// in one pattern their weighted sums are pooled over the pattern's
// observations less its share of the refined parameters: adding the phases'
// reduced chi-squares would make a chi-square near the number of phases for
// a good fit, which would inflate every standard deviation by the scaling of
// the inverse.
float intensity_cycle_chi2(const Engine_Job& job, int n_refined) {
    const Engine_State& st = job.state;
    const bool single = st.kept.header.Single_Pattern_Layout;
    const int npatt = job.Pattern_Count();
    double chi2 = 0.0;
    for (int k = 1; k <= npatt; ++k) {
        if (!job.Pattern_Used(k) || !(single || control_of(job, k).Int != 0)) continue;
        double sum = 0.0, reduced = 0.0;
        int phases = 0, observations = 0;
        for (int p = 1; p <= std::min(st.r.run.Nph, NPHT); ++p) {
            if (std::abs(st.r.phase_pattern[static_cast<std::size_t>(k - 1)][static_cast<std::size_t>(p - 1)].Irf) != 4)
                continue;
            const auto& d = st.r.intensities.Data[static_cast<std::size_t>(k - 1)][static_cast<std::size_t>(p - 1)];
            ++phases;
            reduced = d.Chi2_Intens;
            // The phase's weighted sum, as its chi-square was formed from it.
            sum += static_cast<double>(d.Chi2_Intens) * std::max(1, d.Sums.Nobserv - d.Phase_Param_Count);
            observations += d.Sums.Nobserv;
        }
        if (phases == 0) continue;
        const double pattern_chi2 =
            phases == 1 ? reduced : sum / std::max(1, observations - n_refined / std::max(1, npatt));
        chi2 += static_cast<double>(pattern_weight(job, k)) * pattern_chi2;
    }
    return static_cast<float>(chi2);
}

// The strong-divergence test; true when the cycles must end abnormally.
bool strong_divergence(Engine_Job& job, Loop_State& ls) {
    auto& cy = job.state.r.cycle;
    if (ls.c == 1) {
        if (cy.Chi2_Reference < 1.0e-4f) cy.Chi2_Reference = cy.Chi2;
        ls.chi2_first = cy.Chi2;
        return false;
    }
    if (!(cy.Chi2 > 5000.0f * ls.chi2_first) && std::isfinite(cy.Chi2)) return false;
    setup_out::listing_f("(a,i3)", " ==> Strong DIVERGENCE!!, at cycle no.:", ls.c);
    setup_out::listing("  -> Please, fix some parameters in order to determine the origin of divergence");
    setup_out::listing("  -> Check wrong box constraints, 0-initial values, etc");
    setup_out::listing_f("(a,e14.3)", " => Chi2_Previous: ", ls.chi2_first);
    setup_out::listing_f("(a,e14.3)", " => Chi2__Current: ", cy.Chi2);
    Write_Message_Value("==> Strong DIVERGENCE!!, at cycle no.:", ls.c, 0.0f, 1);
    Write_Message("==> Please, fix some parameters in order to determine the origin of divergence");
    Write_Message("==> Check wrong box constraints, 0-initial values, etc");
    Stop_Warning_Box(" Unrecoverable divergence!! ", 0);
    Write_Message(" WARNING: Abnormal end, final calculations and writing...");
    return true;
}

// The scene files of the phases after a cycle.
void write_scene_files(Engine_Job& job, const Job_Routines& routines) {
    if (!routines.Write_Qsc_Scene) return;
    const auto& r = job.state.r;
    const int nph = std::min(r.run.Nph, NPHT);
    const std::string code = trimmed(engine_session().files.Control_Code);
    int offset = 0;
    std::vector<int> opened;
    for (int ph = 1; ph <= nph; ++ph) {
        const auto& pc = r.phase[static_cast<std::size_t>(ph - 1)];
        const int unit = 130 + ph;
        const int jbt = std::abs(pc.Jbt);
        int flag = 0;
        int target = unit;
        bool joined = false;
        if (jbt == 1 || jbt == 5) {
            std::string key = "magph" + std::to_string(ph);
            key.resize(7, ' ');
            for (int k = 1; k < ph; ++k) {
                std::string name = r.phase[static_cast<std::size_t>(k - 1)].Phase_Name;
                name.resize(std::max<std::size_t>(name.size(), 80), ' ');
                if (name.find(key) != std::string::npos) {
                    flag = k;
                    target = 130 + k;
                    joined = true;
                    break;
                }
            }
            if (!joined) flag = -1;
        } else if (jbt == 10) {
            flag = -10;
        }
        if (!joined) {
            const std::string name = code + std::to_string(ph) + ".qsc";
            // Written in place for the viewer; the earlier one is kept
            // aside for a stop.
            Keep_Aside_For_The_Run(name, true);
            if (core::unit_open(unit, name, core::Open_Status::Replace, core::Open_Action::Write) == 0)
                opened.push_back(unit);
        }
        routines.Write_Qsc_Scene(job, ph, offset, target, flag);
        offset += pc.Nat;
    }
    for (int u : opened) core::unit_close(u);
}

}  // namespace

void LSQ_Cycles(Engine_Job& job, int& abort, int n_refined) {
    auto& st = job.state;
    auto& run = st.r.run;
    auto& cy = st.r.cycle;
    const Job_Routines& routines = job.routines;
    const int npatt = job.Pattern_Count();
    n_refined = std::max(0, n_refined);
    const std::vector<std::string> headers = header_lines(job);
    cy.Shift_Memory.assign(static_cast<std::size_t>(n_refined), 0.0f);
    cy.Chi2_Reference = job.state.kept.header.Global_Chi2;  // 1e8 when the control file has none
    cy.Negative_FWHM_Seen = false;
    const auto& pat1 = control_of(job, 1);
    const int ls2 = pat1.Ls2;
    const bool shift_test = run.Convergence_Test != 0;  // the shift test, unless the set-up switched it off
    const bool int_data = run.Integrated_Phase_Met;

    Loop_State ls;
    bool simulation_pass = false;
    while (run.NCY >= 1 && ls.c <= run.NCY) {
        const int c = ls.c;
        cy.Current_Cycle = c;
        // The kernels' once-per-cycle preparations start again.
        Clear_Magnetic_Prep(job);
        Clear_Mode_Positions(job.mode_positions);
        Clear_Modulated_Phases(job.modulated_cycle);
        Write_Message("   ");
        Write_Message_Value(" ===================>>> CYCLE:", c, 0.0f, 1);
        Write_Message("   ");
        for (const auto& h : headers) Write_Message(h);

        Normal_Equations ne;
        ne.reset(n_refined);
        if (run.Cry == 0) {
            // A pattern calculated by a routine of the job's own orders its
            // reflections and makes its background itself.
            const bool own = !job.routines.Profile_Pattern;
            for (int k = 1; k <= npatt && own; ++k)
                if (job.Pattern_Used(k) && control_of(job, k).Int == 0) follow_intensity_factors(job, k);
            for (int k = 1; k <= npatt && own; ++k)
                if (job.Pattern_Used(k) && control_of(job, k).Int == 0 && (c == 1 || run.Ias == 1)) {
                    Order_Reflections(job, k, control_of(job, k).NPTS);
                    record_intensity_positions(job, k);
                }
            for (int k = 1; k <= npatt && own; ++k)
                if (job.Pattern_Used(k) && control_of(job, k).Int == 0) Cycle_Background(job, k);
            Write_Message(" Calculation of Yi for all points + Normal Matrix & Vector...");
            for (int k = 1; k <= npatt; ++k) {
                if (!job.Pattern_Used(k) || control_of(job, k).Int != 0) continue;
                if (!calculate_profile_pattern(job, k, ne)) {
                    abort = 1;
                    cy.Abort = 1;
                    return;
                }
            }
        }
        if (int_data) {
            if (!routines.Integrated_Intensities) {
                Write_Message(" => Integrated intensities are not calculated by this program");
                abort = 1;
                cy.Abort = 1;
                return;
            }
            for (int k = 1; k <= npatt; ++k) {
                if (!job.Pattern_Used(k)) continue;
                // A control file of the single-pattern layout says what the
                // cycle calculates before each refinement pass (a simulation
                // says it itself).
                if (run.Cry != 4 && st.kept.header.Single_Pattern_Layout)
                    Write_Message(" Calculation of Integrated intensities/Flipping ratios + Normal Matrix & vector...");
                routines.Integrated_Intensities(job, k, ne, c);
            }
        }
        // A simulation makes one pass.
        if (std::abs(pat1.Job) > 1 && pat1.Job != 4) {
            simulation_pass = true;
            break;
        }
        if (n_refined > 0) Write_Message(" Solving L.S. equations...");
        ls.chi2_r = run.Cry == 0 ? cycle_chi2(job, c, 0, n_refined) : intensity_cycle_chi2(job, n_refined);
        cy.Chi2 = ls.chi2_r;
        if (strong_divergence(job, ls)) {
            abort = 1;
            cy.Abort = 1;
            return;
        }
        if (run.Restraints_Present) Distance_Angle_Restraints(job, ne, ls.chi2_r);
        if (run.Mat == 3) Print_Normal_Matrix_Before_Restraints(job, ne, c);
        if (run.NLI > 0) Linear_Restraints(job, ne, ls.chi2_r);
        if (Solve_Normal_Equations(job, ne, c, ls.chi2_r) != 0) {
            abort = 1;
            cy.Abort = 1;
            return;
        }
        // A stop signal (Ctrl-C) ends the cycles after this one, as a finish
        // request does: taken before the cycle's results are written, so
        // that they are written in full (the summary's result block) as
        // those of a last cycle.
        const bool stopped_here = Stop_Signal_Number() != 0 && cy.Current_Cycle <= run.NCY;
        if (stopped_here) cy.Interrupted_At_Cycle = c;
        Write_Message_Value(" Writing results for cycle", c, 0.0f, 1);
        Cycle_Results(job, c, 0);

        // The end of the cycle.
        if (ls2 == 4 || ls2 == -4) {
            Update_Plot(cy.Current_Cycle);
            if (ls2 == -4) Check_Stop_Request(cy.Current_Cycle, run.NCY);
        } else if (ls2 == 5) {
            write_scene_files(job, routines);
        }
        if (stopped_here) cy.Current_Cycle = run.NCY + 1;
        if (cy.Current_Cycle > run.NCY) {
            Write_Message_Value(" Termination forced by user at cycle", c, 0.0f, 1);
            Write_Message(" The program proceeds with final calculations");
            break;
        }
        bool converged = false;
        if (shift_test) {
            if (run.Dum == 2) {
                if (ls.chi2_prev - ls.chi2_r > 0.0f) {
                    ls.chi2_prev = ls.chi2_r;
                } else {
                    Write_Message_Value(" STOP at cycle", c, 0.0f, 1);
                    Write_Message(" because of divergence");
                    Stop_Warning_Box(" STOP because of divergence", 1);
                }
            }
            // The largest shift over its standard deviation, the first on ties.
            float R = 0.0f, rJ = 0.0f;
            int J = 0;
            for (int j = 1; j <= n_refined; ++j) {
                const float sigma = std::sqrt(std::abs(Covariance_Of(job, j, j)));
                const float r = Shift_Of(job, j) / std::max(1.0e-7f, run.Eps * sigma);
                if (J == 0 || std::abs(r) > R) {
                    R = std::abs(r);
                    rJ = r;
                    J = j;
                }
            }
            if (R > 1.0f) {
                std::string name = J > 0 && J <= job.arrays.NAMPAR.size()
                                       ? trimmed(job.arrays.NAMPAR.data[static_cast<std::size_t>(J - 1)])
                                       : std::string();
                Write_Message(" Conv. not yet reached -> [Max] Shift(" + name + ")/(eps*Sigma)=" +
                              records("(f8.2)", rJ).front() + " abs> 1");
                ++ls.c;
                continue;
            }
            converged = true;
        } else {
            if (std::abs(ls.chi2_prev - ls.chi2_r) > 0.001f) {
                ls.chi2_prev = ls.chi2_r;
                ++ls.c;
                continue;
            }
            converged = true;
        }
        if (converged) {
            ls.state = 123;
            for (int j = 1; j <= n_refined && j <= job.arrays.VX.size(); ++j)
                job.arrays.VX.data[static_cast<std::size_t>(j - 1)] = 0.0f;
            cy.Current_Cycle = run.NCY;
            if (run.Cry == 0) cy.Chi2 = cycle_chi2(job, c, 123, n_refined);
            Cycle_Results(job, c, 123);
            break;
        }
    }

    // After the loop.
    if (simulation_pass && std::abs(ls2) == 4 && run.Cry != 4) {
        auto& a = job.arrays;
        for (int i = 0; i < pat1.NPTS && i < a.Y.extent[0]; ++i)
            a.Y.data[static_cast<std::size_t>(i)] = a.YC.data[static_cast<std::size_t>(i)] + a.BK.data[static_cast<std::size_t>(i)];
        int one = 1;
        Update_Plot(one);
    }
    if (cy.Negative_FWHM_Seen) {
        Write_Message(" Negative GAUSSIAN and/or LORENTZIAN FWHM detected ...");
        Write_Message(" Check the FWHM in the list of reflections given in the OUT file ...");
        Write_Message(" Restart, eventually, with new values of half-width parameters ...");
    }
    Write_Message(" Normal end, final calculations and writing...");
}

}  // namespace kestrel::engine
