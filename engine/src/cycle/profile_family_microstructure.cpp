// SPDX-License-Identifier: GPL-3.0-or-later
// The microstructure stage of a phase in a pattern, the last listings of its
// profile shifts: the additional strain parameters, the size block of the
// size model, the strain block of the generalized strain switch (generalized,
// Laue-class S_HKL or spherical-harmonics strain), the Lorentzian mixing
// parameter of the anisotropic strain, the generalized size parameters and
// the parameters of the special reflections selected by the user.
#include <algorithm>
#include <cstdlib>
#include <string>

#include "kestrel/engine/cycle/cycle_families.hpp"
#include "kestrel/engine/cycle/profile_family_tables.hpp"
#include "kestrel/engine/services/job_files.hpp"
#include "profile_family_lines.hpp"

namespace kestrel::engine {

using profile_family::Family_Slots;
using profile_family::ix;
using profile_family::put_none;
using profile_family::put_text;
using profile_family::Values;

namespace {

// A block of five-wide rows: triples in the listing, values and sigmas in
// the summary (and the parameter file with its labels when asked).
struct Unit_Flags {
    bool out, sum, rpa;
};
Unit_Flags flags_of(const Engine_Job& job, const Cycle_Call& call) {
    return {call.list_out, call.list_sum, call.list_sum && job.state.r.run.Rpa >= 1};
}

// Block B (generalized strain) and block D (spherical-harmonics strain):
// slots 18-27 in two rows of five.
void strain_ten(Engine_Job& job, const Cycle_Call& call, const Profile_Call& pc, bool harmonics) {
    const Unit_Flags u = flags_of(job, call);
    Family_Slots f{job, pc};
    const char* listing_title = harmonics ? " => Spherical harmonics strain parameters:" : " => Generalized strain parameters:";
    const char* summary_title =
        harmonics ? " => Spherical harmonics strain parameters ==>" : " => Generalized strain parameters ==>";
    const char* row = harmonics ? "(1X,5(3F12.6,1X))" : "(1X,5(3F8.2,1X))";
    const char* pairs = harmonics ? "(5F12.6,/,5F12.6)" : "(5F10.5,/,5F10.5)";
    put_text(Listing_Unit, u.out, "(/,/,A,/,/)", listing_title);
    Values().triples(f, 18, 22).to(Listing_Unit, u.out, row);
    put_none(Listing_Unit, u.out, "(/,/)");
    Values().triples(f, 23, 27).to(Listing_Unit, u.out, row);
    put_text(Summary_Unit, u.sum, "(/,A,/)", summary_title);
    Values().values_then_sigmas(f, 18, 22).to(Summary_Unit, u.sum, pairs);
    Values().values_then_sigmas(f, 23, 27).to(Summary_Unit, u.sum, pairs);
    put_text(Summary_Unit, u.sum, "(A)", " ");
    if (harmonics) return;
    for (int first : {18, 23}) {
        Values v;
        v.add_text("GSTR ");
        for (int s = first; s < first + 5; ++s) v.real(f.value(s));
        v.add_text("SIGM ");
        for (int s = first; s < first + 5; ++s) v.real(f.sigma(s));
        v.to(Parameter_Unit, u.rpa, "(A,5F10.5,/,A,5F10.5)");
    }
}

// Block C: the S_HKL coefficients of the strain model's Laue class.
void strain_laue(Engine_Job& job, const Cycle_Call& call, const Profile_Call& pc, int model) {
    const Unit_Flags u = flags_of(job, call);
    Family_Slots f{job, pc};
    put_text(Listing_Unit, u.out, "(/,A,/)", " => Generalized S_HKL strain parameters:");
    put_text(Summary_Unit, u.sum, "(/,A,/)", " => Generalized S_HKL strain parameters ==>");
    const auto groups = Strain_Coefficient_Groups(model);
    for (const Strain_Coefficient_Group& g : groups) {
        const std::string n = std::to_string(g.Count);
        const int last = g.First_Slot + g.Count - 1;
        put_text(Listing_Unit, u.out, "(A)", g.Listing_Header);
        Values().triples(f, g.First_Slot, last).to(Listing_Unit, u.out, "(1X," + n + "(3F12.6,1X))");
    }
    for (const Strain_Coefficient_Group& g : groups) {
        const std::string n = std::to_string(g.Count);
        const int last = g.First_Slot + g.Count - 1;
        put_text(Summary_Unit, u.sum, "(A)", g.Summary_Header);
        const std::string format =
            g.Summary_Format.empty() ? "(" + n + "F12.6,/," + n + "F12.6)" : std::string(g.Summary_Format);
        Values().values_then_sigmas(f, g.First_Slot, last).to(Summary_Unit, u.sum, format);
    }
    for (const Strain_Coefficient_Group& g : groups) {
        const std::string n = std::to_string(g.Count);
        Values v;
        v.add_text("GSTR ");
        for (int s = g.First_Slot; s < g.First_Slot + g.Count; ++s) v.real(f.value(s));
        v.add_text("SIGM ");
        for (int s = g.First_Slot; s < g.First_Slot + g.Count; ++s) v.real(f.sigma(s));
        v.to(Parameter_Unit, u.rpa, "(A," + n + "F12.6,/,A," + n + "F12.6)");
    }
}

}  // namespace

// The five additional strain parameters (slots 21-25).
void Additional_Strain_Parameters(Engine_Job& job, Cycle_Call& call, Profile_Call& pc) {
    const Phase_Control& ph = job.state.r.phase[ix(pc.Phase)];
    if (!(ph.Strain_Model >= 9 && ph.Str == 0)) return;
    const Unit_Flags u = flags_of(job, call);
    Family_Slots f{job, pc};
    put_text(Listing_Unit, u.out, "(/,/,A,/,/)", " => Additional strain parameters:");
    Values().triples(f, 21, 25).to(Listing_Unit, u.out, "(1X,5(3F8.2,1X))");
    put_none(Listing_Unit, u.out, "(/,/)");
    put_text(Summary_Unit, u.sum, "(/,A,/)", " => Additional strain parameters ==>");
    Values().values_then_sigmas(f, 21, 25).to(Summary_Unit, u.sum, "(5F10.5,/,5F10.5)");
}

// The size block of the size model.
void Anisotropic_Size_Parameters(Engine_Job& job, Cycle_Call& call, Profile_Call& pc) {
    const int model = job.state.r.phase[ix(pc.Phase)].Size_Model;
    const Unit_Flags u = flags_of(job, call);
    Family_Slots f{job, pc};
    if (model >= 15) {
        const char* title = model == 30 ? " => Quadratic form coefficients (size): h2  k2  l2  2hk  2hl  2kl"
                                        : " => Spherical Harmonics coeff.(size):";
        put_text(Listing_Unit, u.out, "(/,A)", title);
        Values().triples(f, 51, 59).to(Listing_Unit, u.out, "(3(/,3(1X,3F14.6)))");
        put_text(Summary_Unit, u.sum, "(/,A)", title);
        Values v;
        for (int s = 51; s <= 59; ++s) v.pair(f, s);
        v.to(Summary_Unit, u.sum, "(3(/,3(1X,2F11.5)))");
    } else if (model >= -9 && model <= -2) {
        const int m = -model;  // at most 9 conditions, slots 51-59
        const Phase_Profile& prof = job.state.r.profile[ix(pc.Phase)];
        constexpr const char* texts[] = {" H + ", " K + ", " L = ", " n +/- ", "   Size-param:"};
        auto condition = [&](Values& v, int j) -> Values& {
            const auto& c = prof.Selective_Size_Terms[ix(j)];
            for (int t = 0; t < 5; ++t) v.real(c[static_cast<std::size_t>(t)]).add_text(texts[t]);
            return v;
        };
        put_text(Listing_Unit, u.out, "(/,A)", " => Size-broadening parameters + hkl-conditions:");
        for (int j = 1; j <= m && u.out; ++j) {
            Values v;
            condition(v, j).triple(f, 50 + j).to(Listing_Unit, true, "(3X,5(F6.2,A),3F12.5)");
        }
        put_text(Summary_Unit, u.sum, "(/,A)", " => Size-broadening parameters + hkl-conditions:");
        for (int j = 1; j <= m && u.sum; ++j) {
            Values v;
            condition(v, j).pair(f, 50 + j).to(Summary_Unit, true, "(3X,5(F6.2,A),2F12.5)");
        }
    }
}

// The strain block of the generalized switch, then the
// Lorentzian mixing parameter of the anisotropic strain.
void Anisotropic_Strain_Parameters(Engine_Job& job, Cycle_Call& call, Profile_Call& pc) {
    const Phase_Control& ph = job.state.r.phase[ix(pc.Phase)];
    const int npr = job.state.r.phase_pattern[ix(pc.Pattern)][ix(pc.Phase)].Npr;
    bool mixing = ph.Strain_Model != 0 && npr >= 7;
    if (ph.Str == 1 || ph.Str == 3) {
        if (ph.Strain_Model == 0) {
            strain_ten(job, call, pc, false);
            mixing = false;
        } else {
            strain_laue(job, call, pc, ph.Strain_Model);
        }
    } else if (ph.Str == 4) {
        strain_ten(job, call, pc, true);
    }
    if (!mixing) return;
    const Unit_Flags u = flags_of(job, call);
    Family_Slots f{job, pc};
    constexpr const char* title = " =>   Lorentzian-Anisotropic-Strain Mixing Parameter";
    put_text(Listing_Unit, u.out, "(/,A)", title);
    Values().triple(f, 33).to(Listing_Unit, u.out, "(5X,3F12.6)");
    put_text(Summary_Unit, u.sum, "(/,A)", title);
    Values().pair(f, 33).to(Summary_Unit, u.sum, "(5X,2F12.6)");
}

// The generalized size parameters (slots 51-56). Their second copy
// goes to the parameter file, labelled as the generalized strain lines are.
void Generalized_Size_Parameters(Engine_Job& job, Cycle_Call& call, Profile_Call& pc) {
    const int str = job.state.r.phase[ix(pc.Phase)].Str;
    if (str != 2 && str != 3) return;
    const Unit_Flags u = flags_of(job, call);
    Family_Slots f{job, pc};
    put_text(Listing_Unit, u.out, "(/,/,A,/,/)", " => Generalized size parameters ==>");
    Values().triples(f, 51, 56).to(Listing_Unit, u.out, "(2X,9F12.4,/,2X,9F12.4)");
    put_text(Summary_Unit, u.sum, "(/,A,/)", " => Generalized size parameters ==>");
    Values().values_then_sigmas(f, 51, 56).to(Summary_Unit, u.sum, "(6F12.6,/,6F12.6)");
    put_text(Summary_Unit, u.sum, "(A)", " ");
    Values v;
    v.add_text("GSIZ ");
    for (int s = 51; s <= 56; ++s) v.real(f.value(s));
    v.add_text("SIGM ");
    for (int s = 51; s <= 56; ++s) v.real(f.sigma(s));
    v.to(Parameter_Unit, u.rpa, "(A,6F12.6,/,A,6F12.6)");
}

// The special reflections of the phase in the pattern, listing only.
void Special_Reflection_Parameters(Engine_Job& job, Cycle_Call& call, Profile_Call& pc) {
    const Engine_State& st = job.state;
    const int nsp = st.r.phase_pattern[ix(pc.Pattern)][ix(pc.Phase)].Nsp_Ref;
    if (nsp == 0 || !call.list_out) return;
    Values()
        .add_text(" => Parameters of special reflections selected by the user:")
        .add_text("   h   k   l  nvk      D-HG^2      Sigma       D-HL       Sigma       Shift       Sigma")
        .add_text("     Del_U/sig1    Sigma     Del_Y/gam2    Sigma")
        .to(Listing_Unit, true, "(/,/,A,/,A,A)");
    // The special reflections of the lower phases of the pattern come first.
    long long before = 0;
    for (int q = 1; q < pc.Phase; ++q) before += std::max(0, st.r.phase_pattern[ix(pc.Pattern)][ix(q)].Nsp_Ref);
    pc.Prof_Format = st.r.pattern[ix(pc.Pattern)].Uni == 1 ? "(3i4,i5,2f12.3,8f12.5)" : "(3i4,i5,10f12.5)";
    const auto& hkl = st.r.profile_pattern[ix(pc.Pattern)][ix(pc.Phase)].Special_Reflections;
    Family_Slots f{job, pc};
    const long long base = st.r.phase[ix(pc.Phase)].Last_Further_Slot;
    for (int m = 1; m <= nsp; ++m) {
        const long long s = base + 5 * (before + m - 1) + 1;
        // The reader refuses reflections whose slots pass MPAR; a table that
        // holds fewer reflections than the count lists what it has.
        if (s < 1 || s + 4 > MPAR || static_cast<std::size_t>(m) > hkl.size()) break;
        const auto& r = hkl[ix(m)];
        Values v;
        v.integer(r[0]).integer(r[1]).integer(r[2]).integer(r[3]);
        for (int t = 0; t < 5; ++t) v.pair(f, static_cast<int>(s) + t);
        v.to(Listing_Unit, true, pc.Prof_Format);
    }
}

}  // namespace kestrel::engine
