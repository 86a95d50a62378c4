// SPDX-License-Identifier: GPL-3.0-or-later
// The form-factor table of a searched phase and the two kernels that read
// it: independent atoms and mode-displaced atoms. Only the geometric sums
// depend on the moved parameters; the scattering factors and the extinction
// corrections of the phase's reflections are made once per phase.
#include <cmath>

#include "anneal_common.hpp"
#include "kestrel/engine/anneal/anneal.hpp"
#include "kestrel/engine/intensities/intensities.hpp"
#include "kestrel/engine/reflections/records.hpp"
#include "kestrel/engine/services/services.hpp"
#include "kestrel/engine/structure_factors/modes.hpp"
#include "kestrel/engine/structure_factors/species.hpp"
#include "kestrel/symmetry/standard_rotations.hpp"

namespace kestrel::engine {

using namespace anneal_detail;

namespace {

constexpr double Two_Pi = 6.283185307179586;

// H of reflection row h (1-based): the indices plus its propagation vector.
std::array<float, 3> scattering_vector(const Engine_Job& job, int pattern, int phase, int h) {
    // Adds the propagation vector to the integer indices: 1 0 0 with the vector (0.5, 0, 0) gives
    // (1.5, 0, 0). A vector number of zero or beyond the list leaves the indices as they are.
    const Reflection_Code c = Decode_Reflection_Code(Reflection_At(job.arrays.IREFS, h - 1, pattern - 1));
    std::array<float, 3> H{float(c.h), float(c.k), float(c.l)};
    const int v = Reflection_At(job.arrays.IHKL, h - 1, pattern - 1);
    const auto& vectors = job.state.r.vectors[ix(phase - 1)].Value;
    if (v >= 1 && v <= static_cast<int>(vectors.size()))
        for (int j = 0; j < 3; ++j) H[ix(j)] += vectors[ix(v - 1)][ix(j)];
    return H;
}

// Species are numbered from 1. A number outside the table gives a null pointer, which the callers
// take as no contribution.
const Species_Slot* species_slot(const Engine_Job& job, int pattern, int s) {
    if (s < 1 || s > N_SPE) return nullptr;
    return &job.state.r.species[ix(pattern - 1)].Slot[ix(s - 1)];
}

// The sums of one reflection over the atoms, at positions given by pos(n)
// (n the global atom number, 1-based).
template <class Position>
void anneal_sum(Engine_Job& job, int pattern, int last, int h, int phase, int nsym, int nat, int atom_offset,
                int icent, const std::array<float, 3>& H, float s2, float& value, Position&& pos) {
    value = 0.0f;
    const Engine_State& st = job.state;
    const Anneal_Search_Records& rec = st.r.anneal_search;
    const Phase_Symmetry& sym = st.r.symmetry[ix(phase - 1)];
    nsym = std::clamp(nsym, 0, N_EQ);
    nat = atoms_in_table(atom_offset, nat);
    // Per operator: H R and H.t (only the nop entries filled are read).
    std::array<std::array<double, 4>, N_EQ> op;
    int nop = 0;
    for (int n = 0; n < nsym; ++n) {
        // The size of the code picks one of 36 rotations and a negative sign inverts it: -3 is
        // rotation 3 with all elements negated. Codes outside that range are skipped, so nop may
        // be smaller than nsym.
        const int code = sym.Operator_Code[ix(n)];
        if (std::abs(code) < 1 || std::abs(code) > 36) continue;
        const core::Mat3<int>& R = symmetry::Standard_Rotations[ix(std::abs(code) - 1)];
        const double sg = code < 0 ? -1.0 : 1.0;
        auto& o = op[ix(nop++)];
        // Turning H once per operator, instead of turning every atom position, leaves a single dot
        // product per atom and operator in the inner loop.
        for (int j = 0; j < 3; ++j) o[ix(j)] = sg * (H[0] * R(0, j) + H[1] * R(1, j) + H[2] * R(2, j));
        const auto& t = sym.Operator_Translation[ix(n)];
        o[3] = double(H[0]) * t[0] + double(H[1]) * t[1] + double(H[2]) * t[2];
    }
    const bool acentric = icent == 1;
    double A1 = 0, B1 = 0, A2 = 0, B2 = 0;  // A', B', A'', B''
    // The table starts with the highest row and runs downwards, nat entries per reflection. With 5
    // atoms and last = 1000, row 998 begins at entry 10. The nat used here must equal the one the
    // table was built with, or atoms would read each other's factors.
    const std::size_t base = ix(nat) * ix(last - h);
    for (int i = 1; i <= nat; ++i) {
        const int n = atom_offset + i;
        const Atom_Entry& a = st.r.atoms[ix(n - 1)];
        const std::size_t k = base + ix(i - 1);
        const double f = k < rec.Form_Table.size() ? rec.Form_Table[k][0] : 0.0;
        // The atom's weight is value 4 times the isotropic damping from value 3. It does not
        // depend on the operator, so it stays outside the inner sum.
        const double w = double(a.Atom_Value[4]) * std::exp(-double(a.Atom_Value[3]) * s2);
        const int s = std::abs(Species_Index(a, pattern, 0));
        const Species_Slot* sp = species_slot(job, pattern, s);
        const double fpp = sp ? sp->Dfpp : 0.0;
        if (w == 0.0 || (f == 0.0 && fpp == 0.0)) continue;
        const std::array<double, 3> x = pos(n);
        const auto& V = a.Atom_Value;
        const double b11 = V[12], b22 = V[13], b33 = V[14], b12 = V[15], b13 = V[16], b23 = V[17];
        // The six anisotropic terms are damped with the turned indices, hence separately for each
        // operator. When all are zero the exponential is skipped.
        const bool aniso = b11 != 0 || b22 != 0 || b33 != 0 || b12 != 0 || b13 != 0 || b23 != 0;
        double sa = 0, sb = 0;
        for (int m = 0; m < nop; ++m) {
            const auto& o = op[ix(m)];
            double T = 1.0;
            if (aniso)
                T = std::exp(-(b11 * o[0] * o[0] + b22 * o[1] * o[1] + b33 * o[2] * o[2] + 2 * b12 * o[0] * o[1] +
                               2 * b13 * o[0] * o[2] + 2 * b23 * o[1] * o[2]));
            const double phi = Two_Pi * (o[0] * x[0] + o[1] * x[1] + o[2] * x[2] + o[3]);
            sa += T * std::cos(phi);
            // In a centrosymmetric structure the sines of atoms related by the centre cancel, so
            // B' and B'' stay zero and the work is saved.
            if (acentric) sb += T * std::sin(phi);
        }
        A1 += f * w * sa;
        A2 += fpp * w * sa;
        if (acentric) {
            B1 += f * w * sb;
            B2 += fpp * w * sb;
        }
    }
    const Phase_Pattern& pp = st.r.phase_pattern[ix(pattern - 1)][ix(phase - 1)];
    float& asfa = Reflection_At(job.arrays.ASFA, h - 1, pattern - 1);
    float& bsfa = Reflection_At(job.arrays.BSFA, h - 1, pattern - 1);
    // For these Irf values ASFA and BSFA hold a contribution that is added to the sums. They must
    // not be overwritten here, because the next call for the same reflection needs them unchanged.
    if (pp.Irf == 3 || pp.Irf == -4) {
        A1 += asfa;
        B1 += bsfa;
    } else {
        // With the factor f + i f'' the real part is A' - B'' and the imaginary part B' + A''.
        asfa = static_cast<float>(A1 - B2);
        bsfa = static_cast<float>(B1 + A2);
    }
    // The four squares alone are the mean over H and -H, in which the cross term cancels. With A'
    // = 3, B' = 1, A'' = 2 and B'' = 1 they give 15; the cross term -2 brings this to 13, the
    // square for H itself.
    double F2 = A1 * A1 + B1 * B1 + A2 * A2 + B2 * B2;
    if (std::abs(pp.Irf) == 4 && std::abs(pp.Intensity_Data_Kind) < 2) F2 += 2.0 * (A2 * B1 - B2 * A1);
    const int sq = st.r.phase[ix(phase - 1)].Centring_Multiplier_Sq;
    // A multiplier of zero is taken as not set and replaced by 1, so that it does not wipe out the
    // intensity.
    value = static_cast<float>((sq != 0 ? sq : 1) * F2);
}

}  // namespace

// Fills one entry per atom and reflection, from row last down to first, and makes the extinction
// corrections on the way. It returns false, with the old table untouched, when the entries would
// exceed MaxPOINT.
bool Anneal_Form_Factors(Engine_Job& job, int pattern, int phase, int atom_offset, int last, int first,
                         const std::array<std::array<float, 3>, 3>& cell) {
    Engine_State& st = job.state;
    Anneal_Search_Records& rec = st.r.anneal_search;
    const int nat = atoms_in_table(atom_offset, st.r.phase[ix(phase - 1)].Nat);
    // The product is formed in 64 bits because large counts can exceed an int: 50000 atoms by
    // 50000 reflections make 2.5e9. The message below clips the number for the same reason.
    const long long size = static_cast<long long>(nat) * std::max(0, last - first + 1);
    if (size > job.dims.MaxPOINT) {
        Write_Message_Value("W A R N I N G: Number of atoms x Reflections too big!: NATM x NREF =",
                            static_cast<int>(std::min<long long>(size, 2147483647)), 0.0f, 1);
        Stop_Warning_Box(" To overcome this problem increase MaxPOINT above NATM x NREF in kestrel.dim", 1);
        return false;
    }
    rec.Form_Table.assign(static_cast<std::size_t>(size), {0.0f, 0.0f});
    rec.Form_Table_Phase = phase;
    rec.Form_Table_Last = last;
    rec.Form_Table_First = first;
    const Phase_Pattern& pp = st.r.phase_pattern[ix(pattern - 1)][ix(phase - 1)];
    const int nsc = st.r.pattern[ix(pattern - 1)].Nsc;
    const Species_Table& table = st.r.species[ix(pattern - 1)];
    float lambda = st.r.intensities.Data[ix(pattern - 1)][ix(phase - 1)].Lambda;
    std::size_t k = 0;
    for (int h = last; h >= first; --h) {
        const std::array<float, 3> H = scattering_vector(job, pattern, phase, h);
        // This is (sin theta / lambda) squared, a quarter of 1/d squared. The cross terms appear
        // once each, so the off-diagonal elements of cell must already carry their factor 2.
        const float s2 = 0.25f * (cell[0][0] * H[0] * H[0] + cell[1][1] * H[1] * H[1] + cell[2][2] * H[2] * H[2] +
                                  cell[1][2] * H[1] * H[2] + cell[0][2] * H[0] * H[2] + cell[0][1] * H[0] * H[1]);
        // With Jtyp -1 the wavelength differs between reflections and is read from each record.
        // This must come before the extinction correction, which uses it.
        if (pp.Jtyp == -1) lambda = REFS_at(job.arrays.REFS, h - 1, 4, pattern - 1);
        Extinction_Correction(job, pattern, h, phase, H, s2, lambda, {});
        // The argument of the tabulated factors: s2 = 0.0625 gives x = 500. The maximum keeps a
        // slightly negative s2 from producing a NaN.
        const float x = 2000.0f * std::sqrt(std::max(s2, 0.0f));
        for (int i = 1; i <= nat; ++i, ++k) {
            const Atom_Entry& a = st.r.atoms[ix(atom_offset + i - 1)];
            const int n = Species_Index(a, pattern, 0);
            float f = 0.0f;
            if (const Species_Slot* sp = n >= 1 ? species_slot(job, pattern, n) : nullptr) {
                // A negative Nsc means that the first -Nsc species may have tabulated factors:
                // with -2, species 1 and 2 are interpolated if their table has points, and the
                // others use the coefficients.
                if (nsc < 0 && n <= -nsc && sp->Tab_N > 0) {
                    f = 1.0f;
                    Interpolate_Form_Table(table, x, n, f);
                    f += sp->Dfp;
                } else {
                    const auto& c = sp->Coeff;
                    f = c[8] + c[0] * std::exp(-c[1] * s2) + c[2] * std::exp(-c[3] * s2) +
                        c[4] * std::exp(-c[5] * s2) + c[6] * std::exp(-c[7] * s2) + sp->Dfp;
                    // Electrons: the Mott-Bethe formula from the X-ray factor.
                    if (std::abs(pp.Jtyp) == 4) f = s2 > 0.0f ? 0.023934f * (c[10] - f) / s2 : 0.0f;
                }
            }
            rec.Form_Table[k][0] = f;
            // The second species index fills the second column, which stays zero for atoms without
            // one. anneal_sum reads the first column only.
            const int m = Species_Index(a, pattern, 1);
            if (const Species_Slot* sp = m >= 1 ? species_slot(job, pattern, m) : nullptr) {
                float g = 0.0f;
                if (nsc < 0 && m <= -nsc && sp->Tab_N > 0) {
                    Interpolate_Form_Table(table, x, m, g);
                } else {
                    const auto& c = sp->Coeff;
                    g = c[0] * std::exp(-c[1] * s2) + c[2] * std::exp(-c[3] * s2) + c[4] * std::exp(-c[5] * s2) + c[6];
                }
                rec.Form_Table[k][1] = g;
            }
        }
    }
    return true;
}

// Positions are read from the atom table at each call, so a move written there takes effect in the
// next cost without further steps.
void Sfac_Anneal_Atoms(Engine_Job& job, int pattern, int last, int h, int phase, int nsym, int nat, int atom_offset,
                       int icent, const std::array<float, 3>& H, float s2, float& value) {
    anneal_sum(job, pattern, last, h, phase, nsym, nat, atom_offset, icent, H, s2, value, [&](int n) {
        const auto& V = job.state.r.atoms[ix(n - 1)].Atom_Value;
        return std::array<double, 3>{V[0], V[1], V[2]};
    });
}

void Sfac_Modes_Simple(Engine_Job& job, int pattern, int last, int h, int phase, int nsym, int nat, int atom_offset,
                       int icent, const std::array<float, 3>& H, float s2, float& value) {
    Mode_Position_Cache& cache = job.mode_positions;
    // Positions are prepared when the phase's flag is not set and are reused afterwards. This
    // kernel does not notice changed mode amplitudes, so whoever moves them has to update the
    // cached positions or clear the flag.
    if (!cache.Ready[ix(phase - 1)]) Prepare_Mode_Positions(job, cache, phase, nat, atom_offset);
    anneal_sum(job, pattern, last, h, phase, nsym, nat, atom_offset, icent, H, s2, value, [&](int n) {
        return ix(n - 1) < cache.Position.size() ? cache.Position[ix(n - 1)] : std::array<double, 3>{};
    });
}

}  // namespace kestrel::engine
