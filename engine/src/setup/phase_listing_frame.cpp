// SPDX-License-Identifier: GPL-3.0-or-later
// The frame of a phase's section in the run listing: banner, output-file
// line, the lines of every pattern the phase contributes to, counts and
// symmetry, covalent radii, and the order of the sections that follow.
#include <cstdlib>
#include <string>
#include <vector>

#include "kestrel/core/format.hpp"
#include "kestrel/core/maths.hpp"
#include "kestrel/engine/services/session.hpp"
#include "kestrel/engine/setup/phase_listing.hpp"
#include "kestrel/engine/setup/phase_listing_b.hpp"
#include "kestrel/symmetry/group_report.hpp"
#include "kestrel/tables/element_lookup.hpp"
#include "phase_listing_write.hpp"

namespace kestrel::engine {

namespace {

using namespace phase_listing;

constexpr int L = Listing_Unit, S = Summary_Unit;
constexpr int Domain_File_Unit = 30;
constexpr int Max_Domains = 24;

// The output-file text of a phase's output word (blank for other words).
// It names the program whose dialect the drawing-program file is written
// in: STRUPLO for word 1, Schakal for word 2, as the file writer writes
// them (the listing once named them the other way round, announcing a
// Schakal file where a STRUPLO file was written).
std::string output_file_text(int word) {
    switch (word) {
    case 1: return " => STRUPLO File (*.sch) is output for phase:";
    case 2: return " => Schakal File (*.sch) is output for phase:";
    case 11:
    case -11:
    case 12:
    case -12: return " => Clusters of overlapped reflections is output for phase:";
    default: return {};
    }
}

// The kind text of a phase's job that differs from its pattern's.
std::string job_kind_text(int job) {
    switch (job) {
    case 0: return "    X-ray diffraction data";
    case 1: return "    Neutron diffraction data";
    case -1: return "    Neutron T.O.F. diffraction data";
    case 4: return "    Electron diffraction data";
    default: return {};
    }
}

void magnetic_domain_lines(Engine_Job& job, int p, int n) {
    Engine_State& st = job.state;
    const int idx = st.kept.phase[static_cast<std::size_t>(p - 1)].Domain_Record_Index;
    if (idx < 1 || idx > static_cast<int>(st.kept.domain_records.size())) return;
    const Magnetic_Domain_Record& d = st.kept.domain_records[static_cast<std::size_t>(idx - 1)];
    for (int u : {L, S}) put(u, "(A,I2)", {T(" => Magnetic Domains read for phase:"), I(p)});
    const bool chiral = d.Chirality_Domains;
    if (chiral) line(L, "    Chirality domains are included for this phase");
    // The set holds at most 24 domains; a count beyond what was stored is cut.
    int nd = std::min(d.Domain_Count, Max_Domains);
    nd = std::min(nd, static_cast<int>(d.Domain.size()));
    for (int k = 0; k < nd; ++k) {
        const auto& pop = d.Domain[static_cast<std::size_t>(k)];
        if (chiral)
            put(L, "(A,I2,2(A,2F12.4))",
                {T("      Matrix of Magnetic Domain #:"), I(k + 1), T(" -> Populations: "), R(pop[0].Value),
                 R(pop[1].Value), T("  Codes:"), R(pop[0].Code), R(pop[1].Code)});
        else
            put(L, "(A,I2,2(A,F12.4))",
                {T("      Matrix of Magnetic Domain #:"), I(k + 1), T(" -> Population: "), R(pop[0].Value),
                 T("  Code:"), R(pop[0].Code)});
        core::Mat3<int> m{};
        if (k < static_cast<int>(d.Domain_Rotation.size())) m = d.Domain_Rotation[static_cast<std::size_t>(k)];
        for (int i = 0; i < 3; ++i)
            put(L, "(A,3I4)", {T(std::string(20, ' ')), I(m(i, 0)), I(m(i, 1)), I(m(i, 2))});
    }
    if (st.r.pattern[static_cast<std::size_t>(n - 1)].Hkl == 10) {
        std::string heading = Open_Magnetic_Domain_File(job, p);
        while (!heading.empty() && heading.back() == ' ') heading.pop_back();
        if (!heading.empty()) line(Domain_File_Unit, heading);
    }
}

void pattern_lines(Engine_Job& job, int p, int n) {
    Engine_State& st = job.state;
    const Pattern_Control& pat = st.r.pattern[static_cast<std::size_t>(n - 1)];
    const Phase_Pattern& pp = st.r.phase_pattern[static_cast<std::size_t>(n - 1)][static_cast<std::size_t>(p - 1)];
    for (int u : {L, S}) put(u, "(A,I3)", {T(" =>-------> Pattern#"), I(n)});
    if (pp.Jtyp != pat.Job) {
        for (int u : {L, S}) put(u, "(A,I2)", {T(" => Different job for phase:"), I(p)});
        const std::string kind = job_kind_text(pp.Jtyp);
        if (!kind.empty())
            for (int u : {L, S}) line(u, field(kind, 80));
    }
    if (std::abs(pp.Irf) == 4) Write_Integrated_Intensity_Lines(job, p, n);
    Write_Structural_Model_Lines(job, p);
    magnetic_domain_lines(job, p, n);
    if (pat.Int != 0) return;
    Write_Profile_Matching_Lines(job, p, n);
    Write_Profile_Function_Line(job, p, n);
    const Profile_Direction& v =
        st.r.profile_pattern[static_cast<std::size_t>(n - 1)][static_cast<std::size_t>(p - 1)].Pref_Directions[0];
    put(L, "(A,3F8.4)", {T(" => Preferred orientation vector: "), R(v[0]), R(v[1]), R(v[2])});
}

bool contributes(const Engine_State& st, int p, int n) {
    return st.r.phase_pattern[static_cast<std::size_t>(n - 1)][static_cast<std::size_t>(p - 1)].Contribution != 0;
}

}  // namespace

void Write_Phase_Section(Engine_Job& job, int p, const Phase_Reflection_Context& reflections) {
    if (p < 1 || p > NPHT) return;
    Engine_State& st = job.state;
    Phase_Control& pc = st.r.phase[static_cast<std::size_t>(p - 1)];
    const int npatt = std::clamp(job.Pattern_Count(), 0, NPATT);
    const int jbt = std::abs(pc.Jbt);

    // Banner.
    const std::string dashes = " " + std::string(80, '-');
    line(L, dashes);
    put(L, "(A,I2,/,A,A70)", {T(" => Phase  No."), I(p), T("      "), T(field(pc.Phase_Name, 164))});
    line(L, dashes);

    // Output-file line.
    if (pc.Jvi != 0) {
        std::string text = output_file_text(pc.Jvi);
        if (!text.empty())
            for (int u : {L, S}) put(u, "(A,I2)", {T(text), I(p)});
    }

    // The patterns the phase contributes to.
    for (int n = 1; n <= npatt; ++n)
        if (contributes(st, p, n)) pattern_lines(job, p, n);

    // Counts.
    put(L, "(/,A,I2)", {T(" =>-------> Data for PHASE:"), I(p)});
    if (jbt == 1 || jbt == 5) {
        Write_Magnetic_Counts(job, p);
    } else {
        put(L, "(A,I4,/,A,I4,/,A,I4)",
            {T(" => Number of atoms: "), I(pc.Nat), T(" => Number of distance  constraints: "), I(pc.Dis),
             T(" => Number of angle     constraints: "), I(st.kept.phase[static_cast<std::size_t>(p - 1)].Ang)});
    }

    // Symmetry.
    Write_Symmetry_Info(job, p);
    symmetry::Print_SpaceGroup_Report(st.kept.structure[static_cast<std::size_t>(p - 1)].Group, L);
    if (st.r.run.Sym == 1) Write_Symmetry_File_Phase_Heading(job, p);

    // Phases without an atom table go straight to their profile blocks.
    if (Choose_Atom_Table(pc) != Atom_Table_Kind::None) {
        // Covalent radii (label for kind words 1, 4 and 5, species otherwise).
        const int first = [&] {
            int a = 0;
            for (int q = 0; q < p - 1; ++q) a += st.r.phase[static_cast<std::size_t>(q)].Nat;
            return a;
        }();
        const int nat = std::clamp(pc.Nat, 0, NATS - std::min(first, NATS));
        if (pc.Jbt == 0 || jbt == 4 || jbt == 10 || (jbt == 6 && (pc.Jdi == 3 || pc.Jdi == 4))) {
            for (int i = 0; i < nat; ++i) {
                Atom_Entry& a = st.r.atoms[static_cast<std::size_t>(first + i)];
                const bool by_label = a.N_t == 1 || a.N_t == 4 || a.N_t == 5;
                a.Covalent_Radius = tables::Element_Covalent_Radius(by_label ? a.Atom : a.Typ);
            }
        }
        // The atom table, site multiplicities compared within 0.001.
        core::Set_Math_Epsilon(0.001f);
        Write_Phase_Atom_Table(job, p);
        if (std::abs(pc.Jdi) == 2) Write_Multiple_Cell_Matrix(job, p);
        // Content block.
        if (pc.Jbt == 0 || jbt == 4 || jbt == 6 || jbt == 10) Write_Phase_Content(job, p);
        core::Reset_Math_Epsilon();
    }

    // Per pattern: profile, shifts and cell constraints.
    bool first_pattern = true;
    for (int t = 1; t <= npatt; ++t) {
        if (!contributes(st, p, t)) continue;
        Write_Phase_Profile(job, p, t);
        Write_Shift_And_Cell_Constraints(job, p, t, first_pattern);
        first_pattern = false;
    }

    // Vectors and constraints, then the reflections of every pattern.
    // Each block's records go out before the next block runs, so that a
    // block that stops the run leaves the lines before it in the listing.
    std::vector<std::string> out, sum;
    core::Listing_Records listing(&out), summary(&sum);
    Write_Propagation_Vectors(job, p, listing);
    put(L, out);
    out.clear();
    Write_Soft_Constraints(job, p, listing, summary);
    put(L, out);
    put(S, sum);
    for (int t = 1; t <= npatt; ++t) {
        if (!contributes(st, p, t)) continue;
        Set_Phase_Reflections(job, p, t, reflections);
        Write_Starting_Form_Factors(job, p, t);
        out.clear();
        Write_Reflection_List(job, t, p, listing);
        put(L, out);
    }
}

void Write_Phase_Section(Engine_Job& job, int p) {
    static const Phase_Reflection_Context none{};
    Write_Phase_Section(job, p, none);
}

}  // namespace kestrel::engine
