// SPDX-License-Identifier: GPL-3.0-or-later
// The calculated value of one reflection of integrated-intensity data before
// scale and extinction: the structure-factor kernel of the phase's kind, the
// magnetic part with its chirality and domain mixing, the magnetic part
// kept in BK for the agreement output, and the first cycle's line of a
// domain sum in the magnetic-domain file.
#include <algorithm>
#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include "intensity_common.hpp"
#include "kestrel/core/format.hpp"
#include "kestrel/core/units.hpp"
#include "kestrel/engine/intensities/intensity_run.hpp"
#include "kestrel/engine/intensities/laue.hpp"
#include "kestrel/engine/profile/cw_profile.hpp"
#include "kestrel/engine/structure_factors/form_factors.hpp"
#include "kestrel/engine/structure_factors/magnetic.hpp"

namespace kestrel::engine {

using namespace intensity_detail;

namespace {

// The magnetic-domain file ("_mdom.hkl"), opened and headed by the set-up.
constexpr int Domain_File_Unit = 30;

const Magnetic_Phase_Prep& prep_of(const Engine_Job& job, int phase) {
    return job.state.r.magnetic_prep[ix(phase - 1)];
}

Kernel_Call kernel_call(const Strf_Call& c) {
    Kernel_Call k;
    k.Pattern = c.Pattern;
    k.Reflection_Row = c.Reflection;
    k.Phase = c.Phase;
    k.NSYM = c.Nsym;
    k.Nat = c.Nat;
    k.Atom_Offset = c.Atom_Offset;
    k.ICENT = c.Icent;
    k.Hvec = c.Hkl;
    k.S2 = c.S2;
    return k;
}

float run(const Intensity_Kernels::Kernel& k, Engine_Job& job, const Strf_Call& c, Strf_Scratch& s,
          std::span<float> d) {
    return k ? k(job, c, s, d) : 0.0f;
}
float run(const Intensity_Kernels::Magnetic_Kernel& k, Engine_Job& job, const Strf_Call& c,
          const Magnetic_Options& o, Strf_Scratch& s, std::span<float> d) {
    return k ? k(job, c, o, s, d) : 0.0f;
}

// A kernel evaluated into a derivative vector of its own, so that values
// mixed with weights get their derivatives mixed with the same weights.
struct Term {
    float value = 0.0f;
    std::vector<float> deriv;
};
Term term(const Intensity_Kernels::Magnetic_Kernel& k, Engine_Job& job, const Strf_Call& c,
          const Magnetic_Options& o, Strf_Scratch& s, std::size_t np) {
    Term t;
    t.deriv.assign(np, 0.0f);
    t.value = run(k, job, c, o, s, t.deriv);
    return t;
}
void add(std::span<float> d, const Term& t, float w) {
    for (std::size_t i = 0; i < d.size() && i < t.deriv.size(); ++i) d[i] += w * t.deriv[i];
}
void add_at(std::span<float> d, float number, float v) {
    const int q = static_cast<int>(number);
    if (q >= 1 && q <= static_cast<int>(d.size())) d[ix(q - 1)] += v;
}

const Magnetic_Domain_Record* domain_set(const Engine_Job& job, int p) {
    const int idx = job.state.kept.phase[ix(p - 1)].Domain_Record_Index;
    const auto& recs = job.state.kept.domain_records;
    if (idx < 1 || idx > static_cast<int>(recs.size())) return nullptr;
    const auto& rec = recs[ix(idx - 1)];
    return rec.Domain_Count > 0 ? &rec : nullptr;
}

Magnetic_Options domain_options(const Magnetic_Domain_Record& d, int i) {
    Magnetic_Options o;
    if (ix(i) < d.Domain_Rotation.size()) o.Domain_Matrix = d.Domain_Rotation[ix(i)];
    else o.Domain_Matrix = core::Mat3<int>{};
    if (d.Domain_Translations_Given && ix(i) < d.Domain_Translation.size()) {
        const auto& t = d.Domain_Translation[ix(i)];
        o.Domain_Shift = core::Vec3<float>{t[0], t[1], t[2]};
    }
    o.Domain_Option = d.Twin_Domains ? 'T' : 'N';
    return o;
}

// The magnetic part M of the reflection. full: chirality mixing, helices
// and population derivatives; reduced (fundamentals of a Jbt 10 phase):
// symmetry operators or basis functions, the first population of each
// domain, no population derivative. kvec, when given, is the propagation
// vector the kernels take instead of the slot's; terms, when given, receives
// each domain's kernel value and its chirality partner's.
float magnetic_part(Engine_Job& job, const Intensity_Kernels& ks, const Strf_Call& c, Strf_Scratch& s,
                    std::span<float> d, bool full, bool domains_allowed = true, std::optional<int> kvec = {},
                    Magnetic_Domain_Values* terms = nullptr) {
    const auto& pc = job.state.r.phase[ix(c.Phase - 1)];
    const Intensity_Kernels::Magnetic_Kernel& K =
        full && pc.Hel == 2 ? ks.Mag_Helix : pc.Isy == -2 ? ks.Mag_Basis : ks.Mag_Symop;
    const std::size_t np = d.size();
    const Magnetic_Domain_Record* dom = domains_allowed ? domain_set(job, c.Phase) : nullptr;
    if (terms != nullptr) *terms = Magnetic_Domain_Values{};
    Magnetic_Options plain;
    plain.Kvec_Number = kvec;
    float M = 0.0f;
    if (dom == nullptr) {
        if (full && job.state.r.profile[ix(c.Phase - 1)].Chirality_Flag) {
            Magnetic_Options other = plain;
            other.Chirality_Flag = true;
            const Term plus = term(K, job, c, plain, s, np);
            const Term minus = term(K, job, c, other, s, np);
            const float f = par(job, c.Pattern, c.Phase, 39);
            M = (1.0f - f) * plus.value + f * minus.value;
            add(d, plus, 1.0f - f);
            add(d, minus, f);
            const int q = par_number(job, c.Pattern, c.Phase, 39);
            if (q >= 1 && q <= static_cast<int>(np)) d[ix(q - 1)] += minus.value - plus.value;
        } else {
            M = run(K, job, c, plain, s, d);
        }
        return M;
    }
    const int N = std::min<int>(dom->Domain_Count, static_cast<int>(dom->Domain.size()));
    const bool chir = full && dom->Chirality_Domains;
    std::vector<float> F1(ix(N)), F2(ix(N));
    for (int i = 0; i < N; ++i) {
        Magnetic_Options o = domain_options(*dom, i);
        o.Kvec_Number = kvec;
        const Term t1 = term(K, job, c, o, s, np);
        F1[ix(i)] = t1.value;
        const float w1 = dom->Domain[ix(i)][0].Value;
        M += w1 * t1.value;
        add(d, t1, w1);
        if (chir) {
            Magnetic_Options o2 = o;
            o2.Chirality_Flag = true;
            const Term t2 = term(K, job, c, o2, s, np);
            F2[ix(i)] = t2.value;
            const float w2 = dom->Domain[ix(i)][1].Value;
            M += w2 * t2.value;
            add(d, t2, w2);
        }
    }
    if (terms != nullptr) {
        terms->K = F1;
        if (chir) terms->K_Chiral = F2;
    }
    if (full && N > 0) {
        // The last population is the dependent one.
        if (chir) {
            for (int i = 0; i < N; ++i) {
                add_at(d, dom->Domain[ix(i)][0].Number, F1[ix(i)] - F2[ix(N - 1)]);
                add_at(d, dom->Domain[ix(i)][1].Number, F2[ix(i)] - F2[ix(N - 1)]);
            }
        } else {
            for (int i = 0; i + 1 < N; ++i) add_at(d, dom->Domain[ix(i)][0].Number, F1[ix(i)] - F1[ix(N - 1)]);
        }
    }
    return M;
}

void store_magnetic(Engine_Job& job, const Strf_Call& c, float M) { Store_Magnetic_Part(job, c.Pattern, c.Reflection, M); }

// A phase whose symmetry is a magnetic group: the control-file reader marks
// a Jbt +-10 or +-15 phase whose space-group line carries "Mag" in the eight
// columns after the symbol field (the symbol itself never holds it).
bool mag_group(const Phase_Control& pc) {
    const int jbt = std::abs(pc.Jbt);
    return pc.Time_Reversal_Given == 1 && (jbt == 10 || jbt == 15);
}

// The magnetic kernels' F2, with their structure-factor vector kept in the
// reflection's row of the pattern, where the intensity listing reads it
// (with domains, the last domain's vector stays).
float stored_f2(Engine_Job& job, const Strf_Call& c, const Magnetic_Result& r) {
    std::array<std::array<float, 2>, 3> m{};
    for (std::size_t i = 0; i < 3; ++i) m[i] = {r.Mhv[i].real(), r.Mhv[i].imag()};
    Store_Mhv(job, c.Pattern, c.Reflection, m);
    return r.F2;
}

}  // namespace

Intensity_Kernels Standard_Intensity_Kernels() {
    const Structure_Factor_Kernels k = Standard_Structure_Factor_Kernels();
    Intensity_Kernels out;
    auto wrap = [](Strf_Kernel f) -> Intensity_Kernels::Kernel {
        if (f == nullptr) return {};
        return [f](Engine_Job& j, const Strf_Call& c, Strf_Scratch& s, std::span<float> d) { return f(j, c, s, d); };
    };
    out.Jbt0 = wrap(k.Jbt0);
    out.Jbt5 = wrap(k.Jbt5);
    out.Jbt6 = wrap(k.Jbt6);
    out.Jbt15 = wrap(k.Jbt15);
    out.Rigid_Body = wrap(k.Rigid_Body);
    out.Mag_Symop = [](Engine_Job& j, const Strf_Call& c, const Magnetic_Options& o, Strf_Scratch& s,
                       std::span<float> d) {
        return stored_f2(j, c, Calc_Strf_Mag_Symop(j, prep_of(j, c.Phase), kernel_call(c), o, s.Magnetic, d));
    };
    out.Mag_Basis = [](Engine_Job& j, const Strf_Call& c, const Magnetic_Options& o, Strf_Scratch& s,
                       std::span<float> d) {
        return stored_f2(j, c, Calc_Strf_Mag_Basis(j, prep_of(j, c.Phase), kernel_call(c), o, s.Magnetic, d));
    };
    out.Mag_Helix = [](Engine_Job& j, const Strf_Call& c, const Magnetic_Options& o, Strf_Scratch& s,
                       std::span<float> d) {
        return stored_f2(j, c, Calc_Strf_Mag_Helix(j, prep_of(j, c.Phase), kernel_call(c), o, s.Magnetic, d));
    };
    // Flipping ratios of a Jbt +-10 phase: the polarisations and the nuclear
    // structure-factor switch of the last intensity file read, or those of
    // the control file's single-crystal settings in a simulation; the
    // wavelength of the phase's data in the pattern.
    out.Multipole = [](Engine_Job& j, const Strf_Call& c, Strf_Scratch&, std::span<float> d) {
        Flipping_Data fd;
        const auto& st = j.state;
        if (st.r.run.Cry == 4) {
            fd.Polarisation_Plus = st.kept.single_crystal.Polarp;
            fd.Polarisation_Minus = st.kept.single_crystal.Polarm;
        } else {
            fd.Polarisation_Plus = st.r.intensity.Polarp;
            fd.Polarisation_Minus = st.r.intensity.Polarm;
            fd.Nuclear_Strf_From_File = st.r.intensity.read_strf;
        }
        fd.Wavelength = data_of(j, c.Pattern, c.Phase).Lambda;
        return Calc_Flipping_Ratio(j, fd, c.Pattern, c.Reflection, c.Phase, c.Nsym, c.Nat, c.Atom_Offset, c.Icent,
                                   c.Hkl, c.S2, d);
    };
    out.Prepare_Magnetic = true;
    return out;
}

namespace {

// The magnetic part of a phase's reflection formed by a domain sum, with
// its line in the magnetic-domain file when the first cycle lists them.
float listed_magnetic_part(Engine_Job& job, const Intensity_Kernels& ks, const Strf_Call& c, Strf_Scratch& s,
                           std::span<float> d, bool full, std::optional<int> kvec) {
    const bool listed = Domain_Listing_Wanted(job, c.Pattern, c.Phase);
    Magnetic_Domain_Values terms;
    const float M = magnetic_part(job, ks, c, s, d, full, true, kvec, listed ? &terms : nullptr);
    if (listed) Write_Domain_Listing_Line(job, c.Phase, {c.Hkl[0], c.Hkl[1], c.Hkl[2]}, M, &terms);
    return M;
}

// The dispatch of Calc_Intensity_Kernel, and of Laue_Reflection_F2 when
// laue: there the propagation vector is the call's (the magnetic kernels
// take it as their vector), a fundamental of a Jbt +-10 phase always gets
// its nuclear part, there are no flipping ratios, and Jbt +-15 has no
// calculation.
float dispatch(Engine_Job& job, const Intensity_Kernels& ks, const Strf_Call& c, Strf_Scratch& s,
               std::span<float> d, bool laue) {
    const auto& st = job.state;
    const auto& pc = st.r.phase[ix(c.Phase - 1)];
    const int jbt = std::abs(pc.Jbt);
    const int r = c.Reflection;
    const int n = c.Pattern;
    const std::optional<int> kvec = laue ? std::optional<int>(c.Vector) : std::nullopt;
    switch (jbt) {
    case 0:
        if (pc.Jbt != 0) break;
        return run(ks.Jbt0, job, c, s, d);
    case 4:
        if (pc.Jbt != 4) break;
        return run(ks.Rigid_Body, job, c, s, d);
    case 1: {
        const float M = listed_magnetic_part(job, ks, c, s, d, true, kvec);
        store_magnetic(job, c, M);
        return M;
    }
    case 5: {
        const float v = run(ks.Jbt5, job, c, s, d);
        store_magnetic(job, c, v);
        return v;
    }
    case 6:
        return run(ks.Jbt6, job, c, s, d);
    case 10: {
        if (!laue && data_of(job, n, c.Phase).Itypdata == 2) return run(ks.Multipole, job, c, s, d);
        const int v = laue ? c.Vector : at(job.arrays.IHKL, r, n);
        if (v != 0) {
            const float M = listed_magnetic_part(job, ks, c, s, d, true, kvec);
            store_magnetic(job, c, M);
            return M;
        }
        float N = 0.0f;
        if (laue || at(job.arrays.ICOD, r, n) > 0 || iww_of(job, r, n) > 0) N = run(ks.Jbt0, job, c, s, d);
        if ((pc.MagMat > 0 && pc.Nvk == 0) || mag_group(pc)) {
            const float M = listed_magnetic_part(job, ks, c, s, d, false, kvec);
            store_magnetic(job, c, M);
            return N + M;
        }
        return N;
    }
    case 15: {
        if (laue) return 0.0f;
        const int k = std::clamp(at(job.arrays.IHKL, r, n), 0, N_EQ);
        const auto& at_tab = st.r.atom_tables;
        float N = 0.0f;
        if (k == 0 || at_tab.Displacive_Vector_Flags[ix(c.Phase - 1)][ix(k)] == 1) N = run(ks.Jbt15, job, c, s, d);
        float M = 0.0f;
        if (at_tab.Magnetic_Vector_Flags[ix(c.Phase - 1)][ix(k)] == 1 && pc.MagMat > 0) {
            // Symmetry operators only, with the chirality mixing but no domains.
            const Intensity_Kernels only_symop{ {}, {}, {}, {}, {}, {}, ks.Mag_Symop, ks.Mag_Symop, ks.Mag_Symop };
            M = magnetic_part(job, only_symop, c, s, d, true, false);
            store_magnetic(job, c, M);
        }
        return N + M;
    }
    default:
        break;
    }
    return 0.0f;
}

}  // namespace

float Calc_Intensity_Kernel(Engine_Job& job, const Intensity_Kernels& ks, const Strf_Call& c, Strf_Scratch& s,
                            std::span<float> d) {
    return dispatch(job, ks, c, s, d, false);
}

float Laue_Reflection_F2(Engine_Job& job, const Intensity_Kernels& ks, const Strf_Call& c, Strf_Scratch& s,
                         std::span<float> d) {
    return dispatch(job, ks, c, s, d, true);
}

float Magnetic_Intensity_Value(Engine_Job& job, const Intensity_Kernels& ks, const Strf_Call& c, Strf_Scratch& s,
                               std::span<float> d, Magnetic_Domain_Values* terms) {
    return magnetic_part(job, ks, c, s, d, true, true, {}, terms);
}

bool Domain_Listing_Wanted(const Engine_Job& job, int pattern, int phase) {
    const auto& st = job.state;
    return pattern >= 1 && pattern <= NPATT && st.r.pattern[ix(pattern - 1)].Hkl == 10 &&
           st.r.cycle.Current_Cycle == 1 && domain_set(job, phase) != nullptr && core::unit_is_open(Domain_File_Unit);
}

void Write_Domain_Listing_Line(const Engine_Job& job, int phase, const std::array<float, 3>& H, float M,
                               const Magnetic_Domain_Values* terms) {
    const Magnetic_Domain_Record* dom = domain_set(job, phase);
    if (dom == nullptr) return;
    const int nd = std::min({dom->Domain_Count, static_cast<int>(dom->Domain.size()), 24});
    std::vector<core::Fmt_Value> v;
    for (float h : H) v.emplace_back(static_cast<double>(h));
    v.emplace_back(static_cast<double>(M));
    auto add = [&](const std::vector<float>* k) {
        for (int i = 0; i < nd; ++i)
            v.emplace_back(k != nullptr && ix(i) < k->size() ? static_cast<double>((*k)[ix(i)]) : 0.0);
    };
    add(terms ? &terms->K : nullptr);
    if (dom->Chirality_Domains) add(terms ? &terms->K_Chiral : nullptr);
    static const core::Format layout("(3F7.2,48F10.4)");
    std::vector<std::string> lines;
    core::format_write(layout, v, lines);
    for (const std::string& l : lines) core::unit_write_record(Domain_File_Unit, l);
}

void Store_Magnetic_Part(Engine_Job& job, int pattern, int r, float M) {
    if (float* m = magnetic_place(job, pattern, r)) *m = M;
}

}  // namespace kestrel::engine
