// SPDX-License-Identifier: GPL-3.0-or-later
// The cycle results: after the solution of a cycle every refinable value of
// the model moves by the shift of the refined parameter it follows, and the
// cycle is listed (".out"), summarised on its last or converged call
// (".sum") and written to the parameter file (".rpa") when asked. This is
// the order of the work; the families of values are moved and listed by
// their own routines.
#include <algorithm>
#include <cmath>
#include <string>

#include "../setup/setup_output.hpp"
#include "kestrel/engine/cycle/cycle.hpp"
#include "kestrel/engine/cycle/cycle_families.hpp"
#include "kestrel/engine/job/job.hpp"
#include "kestrel/engine/services/job_files.hpp"
#include "kestrel/engine/services/services.hpp"
#include "kestrel/engine/services/stop_signal.hpp"
#include "kestrel/engine/setup/reliability.hpp"

namespace kestrel::engine {

namespace {

using setup_out::both_f;
using setup_out::listing_f;
using setup_out::summary_f;


Phase_Classes classify(const Engine_Job& job, int n, int offset) {
    const auto& r = job.state.r;
    const auto& pc = r.phase[static_cast<std::size_t>(n - 1)];
    const int t = std::abs(pc.Jbt);
    Phase_Classes c;
    c.Nuclear = t != 1 && t != 5 && !((t == 10 || t == 15) && pc.MagMat != 0);
    c.Spherical = pc.Jbt < 0 && !c.Nuclear;
    c.Structural = t != 2 && t != 3;
    c.Waves = t == 15 && pc.DepMat != 0;
    c.Atom_Offset = offset;
    if (!c.Nuclear)
        for (int a = offset; a < offset + pc.Nat && a < static_cast<int>(r.atoms.size()); ++a)
            if (r.atoms[static_cast<std::size_t>(a)].N_t == 3) c.Magnetic_Nt3 = true;
    return c;
}

// The number of reflections of phase n in pattern k as the summary shows it.
int reflection_count(const Engine_Job& job, int k, int n) {
    const auto& r = job.state.r;
    return r.reflections.Phase_Reflection_Count[static_cast<std::size_t>(k - 1)][static_cast<std::size_t>(n - 1)];
}

}  // namespace

void Write_Interrupted_Mark(Engine_Job& job, std::string_view what_follows) {
    auto& cy = job.state.r.cycle;
    if (cy.Interrupted_At_Cycle <= 0 || cy.Interrupted_Mark_Written) return;
    const std::string line = " => Run interrupted by " + std::string(Stop_Signal_Name(Stop_Signal_Number())) +
                             " after cycle " + std::to_string(cy.Interrupted_At_Cycle) + ": " +
                             std::string(what_follows);
    for (int unit : {Listing_Unit, Summary_Unit}) {
        if (!core::unit_is_open(unit)) continue;
        core::unit_write_record(unit, "");
        core::unit_write_record(unit, line);
        core::unit_write_record(unit, "");
    }
    cy.Interrupted_Mark_Written = true;
}

void Cycle_Results(Engine_Job& job, int cycle, int state) {
    auto& st = job.state;
    auto& run = st.r.run;
    const int npatt = job.Pattern_Count();
    const int nph = std::min(run.Nph, NPHT);
    const int n_refined = std::max(0, run.Refined_Parameter_Count);

    Cycle_Call call;
    call.Cycle = cycle;
    call.State = state;
    // The method labels.
    for (int k = 1; k <= NPATT; ++k) call.Method_Label[static_cast<std::size_t>(k - 1)] = "L.S.";
    for (int k = 1; k <= npatt; ++k)
        if (job.Pattern_Used(k) && st.r.pattern[static_cast<std::size_t>(k - 1)].Iwg == 1)
            call.Method_Label[static_cast<std::size_t>(k - 1)] = "M.L.";
    // One flag per refined parameter, however many the dimensions allow.
    call.Param_Done.assign(static_cast<std::size_t>(n_refined), 0);
    call.out_of_limits = 0;
    if (run.Nre != 0)
        for (int p = 1; p <= n_refined && p <= job.arrays.IANA.size(); ++p)
            job.arrays.IANA.data[static_cast<std::size_t>(p - 1)] = 0;
    // What is written.
    // A cycle cut short by a stop signal is the last: its results go to the
    // summary in full, as those of a completed job.
    call.list_sum = cycle == run.NCY || state == 123 || st.r.cycle.Interrupted_At_Cycle == cycle;
    call.list_out = call.list_sum || run.Sho == 0;
    // Headers. The cycle cut short by a stop signal says so above its
    // results, in the listing and in the summary, where the mark points.
    if (st.r.cycle.Interrupted_At_Cycle == cycle)
        Write_Interrupted_Mark(job, "the results below are those of that cycle, not of a converged refinement");
    if (call.list_out) listing_f("(' ',120('+'),/,/,A,I4)", " => CYCLE No.: ", cycle);
    if (state == 123) {
        Write_Message(" ");
        Write_Message_Value(" Convergence reached at this CYCLE !!!!: CYCLE No.", cycle, 0.0f, 1);
        listing_f("(A,/,A)", " =>  Convergence reached at this CYCLE !!!!", " =>  Parameter shifts set to zero");
    }
    if (call.list_sum) {
        summary_f("(/,A,/)", " ==> RESULTS OF REFINEMENT:");
        summary_f("(/,A,I4,/)", " => No. of fitted parameters: ", n_refined);
    }
    // The pattern statistics, on every call.
    if (run.Cry == 0)
        for (int k = 1; k <= npatt; ++k)
            if (job.Pattern_Used(k) && st.r.pattern[static_cast<std::size_t>(k - 1)].Int == 0)
                Pattern_Agreement_Stats(job, k);

    // The phases.
    int offset = 0;
    bool last_structural = false, any_phase = false;
    for (int n = 1; n <= nph; ++n) {
        const auto& pc = st.r.phase[static_cast<std::size_t>(n - 1)];
        const int this_offset = offset;
        offset += pc.Nat;
        if (st.r.codes.phase[static_cast<std::size_t>(n - 1)].Phase_Without_Pattern) continue;
        const Phase_Classes classes = classify(job, n, this_offset);
        any_phase = true;
        last_structural = classes.Structural;
        Phase_Layer_Factors(job, call, n);
        if (call.list_out) {
            std::string name = pc.Phase_Name.substr(0, std::min<std::size_t>(pc.Phase_Name.size(), 70));
            listing_f("(' ',87('-'),/,A,I2,A,A70,/,' ',87('-'))", " => Phase ", n, " Name: ", name);
            if (classes.Structural) Atom_New_Parameter_Header(job, call, n);
        }
        if (call.list_sum) {
            const std::string rule(78, '-');
            std::string name = pc.Phase_Name;
            name.resize(40, ' ');
            std::string group = pc.Space_Group_Symbol;
            group.resize(20, ' ');
            summary_f("(/,A,/,A,I2,1X,A,A,/,A,/)", rule, " => Phase No. ", n, name, group, rule);
            for (int k = 1; k <= npatt; ++k) {
                if (!job.Pattern_Used(k) ||
                    st.r.phase_pattern[static_cast<std::size_t>(k - 1)][static_cast<std::size_t>(n - 1)].Contribution == 0)
                    continue;
                const auto& pat = st.r.pattern[static_cast<std::size_t>(k - 1)];
                const char* two = std::abs(pat.Lambda1 - pat.Lambda2) > 1.0e-6f ? "/2" : "  ";
                summary_f("(A,I3,A,I6,A,/)", " =>  No. of reflections for pattern#: ", k, ":",
                          reflection_count(job, k, n), two);
            }
            if (run.Rpa > 0) {
                std::string name30 = pc.Phase_Name;
                name30.resize(30, ' ');
                std::string sg = pc.Space_Group_Symbol;
                sg.resize(20, ' ');
                setup_out::put(Parameter_Unit, setup_out::records("(A,I1,1X,A30)", "PHAS", n, name30));
                setup_out::put(Parameter_Unit, setup_out::records("(A,A20)", "SPGR ", sg));
                setup_out::put(Parameter_Unit, setup_out::records("(A,I4)", "NATM ", pc.Nat));
                setup_out::put(Parameter_Unit,
                               setup_out::records("(A,4I4)", "COND ", pc.Jbt,
                                                  st.r.codes.phase[static_cast<std::size_t>(n - 1)].Phase_Atom_Level,
                                                  pc.Str, pc.Furth));
            }
            if (classes.Structural) Atom_Table_Header(job, call, n);
        }
        Atom_Basic_Shifts(job, call, n, classes);
        if (classes.Structural && classes.Waves) Atom_Wave_Shifts(job, call, n, classes);
        const int level = st.r.codes.phase[static_cast<std::size_t>(n - 1)].Phase_Atom_Level;
        if (classes.Structural && (level == 1 || level == 3 || level == 4 || classes.Magnetic_Nt3))
            Atom_Anisotropic_Shifts(job, call, n, classes);
        if (classes.Structural && (level == 3 || level == 4)) Form_Factor_Shifts(job, call, n, classes);
        if (pc.Dis != 0 || st.kept.phase[static_cast<std::size_t>(n - 1)].Ang != 0 || pc.Mom_Restraints != 0)
            Restraint_Reports(job, call, n);
        if (!classes.Nuclear) Magnetic_Shifts(job, call, n, classes);
        for (int k = 1; k <= npatt; ++k)
            if (job.Pattern_Used(k) &&
                st.r.phase_pattern[static_cast<std::size_t>(k - 1)][static_cast<std::size_t>(n - 1)].Contribution != 0)
                Profile_Shifts(job, call, k, n);
    }

    // The global parameters of the patterns and their reliability factors.
    for (int k = 1; k <= npatt; ++k) {
        const auto& pat = st.r.pattern[static_cast<std::size_t>(k - 1)];
        if (!job.Pattern_Used(k) || !(pat.Int == 0 || pat.Uni == 10)) continue;
        Pattern_Global_Shifts(job, call, k);
        if (pat.Uni == 10) continue;  // a Laue pattern reports its own agreement
        Write_Reliability_Factors(job, k, call.list_out ? 1 : 0, call.list_sum ? 1 : 0, cycle,
                                  call.Method_Label[static_cast<std::size_t>(k - 1)],
                                  st.r.cycle.Normal_Matrix_Condition);
    }
    // The linear restraints, the clamped parameters and the chi-square lines.
    if (run.NLI > 0) Linear_Restraints_Report(job, call);
    Cycle_Results_Closing(job, call);
    // The Bragg R-factors.
    if (!(st.kept.header.Opt == 1 && any_phase && last_structural)) Bragg_R_Factors(job, call.list_out, cycle);
    // The Revavuz-filtered backgrounds.
    if (run.Cry == 0)
        for (int k = 1; k <= npatt; ++k) {
            const auto& pat = st.r.pattern[static_cast<std::size_t>(k - 1)];
            if (!job.Pattern_Used(k) || pat.Int != 0 || !(pat.Nba == 2 && pat.Nba_Sign < 0)) continue;
            const int w = 4 * (static_cast<int>(std::lround(pat.Revavuz_Window)) + pat.NPTS);
            Background_Revavuz_Filter(job, k, w);
        }
}

}  // namespace kestrel::engine
