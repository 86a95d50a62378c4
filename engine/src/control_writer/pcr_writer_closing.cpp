// SPDX-License-Identifier: GPL-3.0-or-later
// The control-file writer's block of what follows the last phase: limits of
// selected parameters, simulated-annealing and Monte Carlo settings, single-
// crystal settings, linear restraints and the plot range (the file's last
// line). The bounds of limited parameters are written as held, except those
// of cell parameters, which the set-up turned into metric bounds: these are
// written in the cell units it kept.
#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "kestrel/engine/setup/run_setup.hpp"
#include "pcr_writer_phase.hpp"

namespace kestrel::engine {

using namespace pcr_writer;

void Write_Pcr_Closing_Blocks(Engine_Job& job, Pcr_Writer_Context& out) {
    Engine_State& st = job.state;
    Run_Control& run = st.r.run;
    Dynamic_Arrays& a = job.arrays;
    const Limit_Lines& lim = st.r.limits;
    const int nre = std::clamp(run.Nre, 0, static_cast<int>(a.ILI.data.size()));
    if (nre != 0) {
        const bool steps = std::abs(run.Cry) >= 3;
        out.text(steps ? "! Limits for selected parameters (+ steps & BoundCond for SA):" : "! Limits for selected parameters :");
        for (int t = 1; t <= nre; ++t) {
            const int n = a.ILI.data[at(t - 1)];
            const bool known = n >= 1 && n <= static_cast<int>(std::min({a.VLIM1.data.size(), a.VLIM2.data.size(),
                                                                         a.NAMPAR.data.size()}));
            float low = known ? a.VLIM1.data[at(n - 1)] : 0.0f;
            float high = known ? a.VLIM2.data[at(n - 1)] : 0.0f;
            // Cell parameters are bounded internally in the metric: the file
            // keeps the bounds in cell units that the set-up kept.
            Cell_Limit_In_Cell_Units(job, n, low, high);
            // The limits of rigid-body angles that the set-up turned into
            // radians (marked in VL_Ch) are written in degrees.
            const bool radians = known && n <= static_cast<int>(a.VL_Ch.data.size()) && a.VL_Ch.data[at(n - 1)] != 0;
            const float to_file = radians ? 57.29577951308232f : 1.0f;
            low *= to_file;
            high *= to_file;
            const std::string name = known ? trimmed(a.NAMPAR.data[at(n - 1)]) : std::string();
            // The step and the boundary condition are used by the searches
            // only, but they are written for every run kind: a job saved with
            // Cry 0 keeps them for a later search (the reader reads them
            // always). The step's sign is the reader's mark, the magnitude is
            // held; a negative step is at least 0.001 in size in a search's
            // rewrite, so that a step the search made small starts the next
            // search from that size. The editor's save writes the step the
            // user gave (-0.0002 stays -0.0002; its widened fields give back
            // a step finer than four decimals).
            const std::size_t v = at(t - 1);
            float step = (v < lim.Step.size() ? lim.Step[v] : 0.0f) * to_file;
            if (v < lim.Negative_Step.size() && lim.Negative_Step[v] != 0)
                step = steps && !out.keep_digits ? -std::max(std::fabs(step), 0.001f) : -std::fabs(step);
            const int bound = v < lim.Bound.size() ? lim.Bound[v] : 0;
            out.write("(I4,3F12.4,I4,2X,A)", {I(n), R(low), R(high), R(step), I(bound), T(name)});
        }
    }
    const Anneal_Counters& ac = st.r.anneal;
    Anneal_Settings& as = st.kept.anneal;
    if (run.Cry == 2) {
        out.text("! Nconfg   Nsolu  Num_Ref  Nscalef");
        out.write("(4I8)", {I(ac.NCyclM), I(ac.Nsolu), I(ac.Num_Ref), I(ac.Nscalef)});
    } else if (run.Cry == 3) {
        // The sign of Accept is the reader's mark: the magnitude is held.
        const float accept = as.Accept_Negative ? -std::fabs(as.Accept) : as.Accept;
        if (as.Seed_Random == 0) {
            out.text("!  T_ini    Anneal   Accept  NumTemps NumThCyc InitConf");
            out.write("(F9.5,F9.4,F9.5,3I9)", {R(as.T_ini), R(as.Anneal), R(accept), I(as.NumTemps), I(as.NumThCyc),
                                               I(as.InitConf)});
        } else {
            out.text("!  T_ini    Anneal   Accept  NumTemps NumThCyc InitConf  Seed_Random");
            out.write("(F9.5,F9.4,F9.5,3I9,I13)", {R(as.T_ini), R(as.Anneal), R(accept), I(as.NumTemps),
                                                   I(as.NumThCyc), I(as.InitConf), I(as.Seed_Random)});
        }
        out.text("! NCyclM   Nsolu Num_Ref Nscalef  NAlgor");
        out.write("(5I8)", {I(ac.NCyclM), I(ac.Nsolu), I(ac.Num_Ref), I(ac.Nscalef), I(as.NAlgor)});
        out.text("! ISwap     Var-Real/Imag");
        out.write("(2I8)", {I(ac.ISwap), I(ac.Var_Real_Imag)});
        if (ac.Var_Real_Imag != 0 && st.r.phase[0].Isy == -2) {
            out.text("! Coefficients for Real/Imag switch");
            std::vector<core::Fmt_Value> x;
            for (int k = 0; k < std::clamp(ac.Var_Real_Imag, 0, 12); ++k) x.push_back(I(ac.Real_Imag_Switch[at(k)]));
            // The reader takes the coefficients from one line.
            std::string line;
            for (const auto& e : x) line += core::fmt_int(static_cast<int>(std::get<long long>(e)), 8);
            out.text(line);
        }
    } else if (run.Cry == 4) {
        const Single_Crystal_Settings& sx = st.kept.single_crystal;
        out.text("! Parameters for Single X-tal calculations");
        out.text("! Lambda   itypd    ipow    Polarp    Polarm  UB_mat");
        out.write("(F8.4,2I8,2F10.5,I5)", {R(sx.Lambda), I(sx.itypd), I(sx.ipow), R(sx.Polarp), R(sx.Polarm),
                                           I(sx.UB_Given ? 1 : 0)});
        if (sx.UB_Given) {
            out.text("! UB_matrix");
            for (const auto& row : sx.UB_matrix) out.write("(3F12.6)", {R(row[0]), R(row[1]), R(row[2])});
        }
    }
    const auto& list = st.kept.restraints;
    if (run.NLI >= 1) {
        out.write("(A,I2,A)", {T("!  Set of "), I(run.NLI), T(" linear restraints:")});
        out.text("!  Identifier, number of coeff., value, sigma / List of coeff & Parameters ");
        for (const Linear_Restraint& r : list) {
            // The current value of the sum of the coefficients times their parameters.
            float value = 0.0f;
            const int terms = std::clamp(r.Restraint_Terms, 0, 10);
            for (int t = 0; t < terms; ++t) {
                const int p = r.Restraint_Param[at(t)];
                if (p >= 1 && p < static_cast<int>(a.VALX.data.size())) value += r.Restraint_Coeff[at(t)] * a.VALX.data[at(p)];
            }
            out.write("(A,I3,2F16.6,A,F16.6)", {T(padded(r.Restraint_Id, 8)), I(r.Restraint_Terms), R(r.Restraint_Value),
                                                R(r.Restraint_Sigma), T("          -> Current calculated value: "),
                                                R(value)});
            std::vector<core::Fmt_Value> x;
            for (int t = 0; t < terms; ++t) {
                x.push_back(R(r.Restraint_Coeff[at(t)]));
                x.push_back(I(r.Restraint_Param[at(t)]));
            }
            out.write("(10(F8.4,I3,1X))", x);
        }
    }
    const int plot = std::clamp(run.Pattern_To_Plot, 1, NPATT);
    if (run.Rpa == 2 || std::abs(st.r.pattern[at(plot - 1)].Ls2) == 4) {
        out.text("!  2Th1/TOF1    2Th2/TOF2  Pattern to plot");
        out.write("(2F12.3,I8)", {R(run.Plot_Low[at(plot - 1)]), R(run.Plot_High[at(plot - 1)]), I(plot)});
    }
}

}  // namespace kestrel::engine
