// SPDX-License-Identifier: GPL-3.0-or-later
// Structure factor of one reflection with the derivatives of its squared
// modulus.
#include "kestrel/optim/sf_single.hpp"

#include "kestrel/core/fixed_text.hpp"
#include "kestrel/crystal/reflection_ops.hpp"
#include "kestrel/optim/sf_kernel.hpp"
#include "kestrel/optim/sf_scattering.hpp"

#include <algorithm>
#include <cmath>
#include <vector>

namespace kestrel::optim {

namespace {

using crystal::Atom_List;
using crystal::Atom_Record;

constexpr float two_pi_f = 6.28318530717958647692f;

// The rotated indices and shifts of one reflection for the summed operators.
struct Rotated {
    // Four parallel arrays: entry k of each belongs to operator k. They stay separate because
    // SF_Phase_Terms takes one plain pointer per component.
    std::vector<float> h1, h2, h3, ht;
};

// Builds the operator table that is the same for every atom, so the rotation work is done once per
// reflection and not once per atom. Both functions that work from an atom list call it; the tabled
// one copies stored values into the same struct.
Rotated rotate(const core::Vec3<float>& h, const symmetry::Space_Group_Data& grp) {
    // Only the operators counted by SF_Operator_Count are summed. SF_Centring_Factor has to make
    // up for those left out, so the two must always be used for the same group.
    const int nops = SF_Operator_Count(grp);
    Rotated r;
    r.h1.resize(static_cast<std::size_t>(nops));
    r.h2.resize(r.h1.size());
    r.h3.resize(r.h1.size());
    r.ht.resize(r.h1.size());
    for (int k = 0; k < nops; ++k) {
        const symmetry::Sym_Op& op = grp.Operators[static_cast<std::size_t>(k)];
        const auto i = static_cast<std::size_t>(k);
        const core::Vec3<float> hr = crystal::Rotate_Kvector(h, op.Rotation_Part);
        r.h1[i] = hr[0];
        r.h2[i] = hr[1];
        r.h3[i] = hr[2];
        // The shift is the product of the unrotated h with the translation, since h.(Rx + t) =
        // (hR).x + h.t. For h = (1, 0, 2) and t = (0.5, 0, 0.25) it is 0.5 + 0.5 = 1, a whole
        // turn.
        r.ht[i] = h[0] * op.Translation_Part[0] + h[1] * op.Translation_Part[1] +
                  h[2] * op.Translation_Part[2];
    }
    return r;
}

// What the sums need of atom j: f, f'' (centring factors included) and the
// isotropic factor exp(-Biso s2); D = occ * e.
struct Atom_Weights {
    float f = 0, fpp = 0, e = 0, d = 0;
};

// The sums a1, b1, a2, b2 and, with deriv, the derivatives of Sf2.
void sum_reflection(bool powder, const Rotated& r, std::size_t nops, int centre_code, float s2,
                    const Atom_List& atoms, int nat, const std::vector<Atom_Weights>& w,
                    float& sf2, std::span<float> deriv, std::complex<float>* fc) {
    // Scratch for one atom's cosine and sine terms, one per operator, reused from atom to atom.
    std::vector<float> c(nops), s(nops);
    // Per atom: A, B and their derivatives by x, y, z, b11, b22, b33, b12, b13, b23.
    struct Partials {
        float a = 0, b = 0;
        std::array<float, 9> da{}, db{};
    };
    const bool want = !deriv.empty();
    // The partials are kept for every atom because the derivative of Sf2 needs the finished sums
    // a1, b1, a2 and b2. These are known only after the first pass over the atoms, so a second
    // pass combines them.
    std::vector<Partials> p(static_cast<std::size_t>(nat));
    float a1 = 0, b1 = 0, a2 = 0, b2 = 0;
    for (int j = 0; j < nat; ++j) {
        const Atom_Record& at = atoms.Atoms[static_cast<std::size_t>(j)];
        // Atoms of any other kind pass a null pointer for the anisotropic terms. The isotropic
        // factor sits in the weight D and applies to both kinds.
        const bool aniso = core::equal_padded(at.Thermal_Kind, "aniso");
        SF_Phase_Terms(nops, r.h1.data(), r.h2.data(), r.h3.data(), r.ht.data(), at.Coords[0],
                       at.Coords[1], at.Coords[2], aniso ? &at.Aniso : nullptr, c.data(), s.data());
        Partials& q = p[static_cast<std::size_t>(j)];
        for (std::size_t k = 0; k < nops; ++k) {
            q.a += c[k];
            q.b += s[k];
        }
        // For this kind the sine part counts as zero, so a2 and b2 stay 0. The single s[k] values
        // must stay as they are, because the position derivatives of A below are built from them.
        if (centre_code == 2) q.b = 0;
        const Atom_Weights& wj = w[static_cast<std::size_t>(j)];
        // With f + i f'' as scattering power and A + iB as geometry, the product is (f A - f'' B)
        // + i(f'' A + f B). The four sums hold these products apart: a1 has f A, a2 has f'' B, b1
        // has f'' A and b2 has f B.
        const float g = wj.f * wj.d;
        const float gpp = wj.fpp * wj.d;
        a1 += g * q.a;
        b1 += gpp * q.a;
        if (centre_code != 2) {
            a2 += gpp * q.b;
            b2 += g * q.b;
        }
        if (!want) continue;
        for (std::size_t k = 0; k < nops; ++k) {
            const float hh[3] = {r.h1[k], r.h2[k], r.h3[k]};
            for (int m = 0; m < 3; ++m) {
                // The derivative of cos(2 pi (h x + ...)) by x is -2 pi h sin(...), and that of
                // the sine is +2 pi h cos(...). Any anisotropic damping in c and s carries over
                // unchanged, as it does not depend on position.
                q.da[static_cast<std::size_t>(m)] -= two_pi_f * hh[m] * s[k];
                q.db[static_cast<std::size_t>(m)] += two_pi_f * hh[m] * c[k];
            }
            // Same order as b11, b22, b33, b12, b13, b23. The mixed terms count twice because the
            // exponent holds each off-diagonal element two times: for h = (1, 2, 3) the values are
            // 1, 4, 9, 4, 6, 12.
            const float quad[6] = {hh[0] * hh[0],       hh[1] * hh[1],       hh[2] * hh[2],
                                   2 * hh[0] * hh[1], 2 * hh[0] * hh[2], 2 * hh[1] * hh[2]};
            for (int m = 0; m < 6; ++m) {
                q.da[static_cast<std::size_t>(3 + m)] -= quad[m] * c[k];
                q.db[static_cast<std::size_t>(3 + m)] -= quad[m] * s[k];
            }
        }
        // B is constant zero for this kind, so its derivatives must vanish too; otherwise they
        // would enter Sf2 through d_a2 and d_b2.
        if (centre_code == 2) q.db.fill(0.0f);
    }
    const float ar = a1 - a2;
    const float ai = b1 + b2;
    // The powder value is the mean of the squared moduli of h and -h, in which the cross terms
    // cancel. With a1 = 3, a2 = 1 and b1 = b2 = 0, the pair gives 4 and 16, and the powder value
    // is 9 + 1 = 10. The other mode keeps the value of h alone, here 4.
    sf2 = powder ? a1 * a1 + a2 * a2 + b1 * b1 + b2 * b2 : ar * ar + ai * ai;
    // The complex value is that of h itself, in powder mode too, so there its squared modulus can
    // differ from sf2.
    if (fc != nullptr) *fc = {ar, ai};
    if (!want) return;
    // Chain rule for the two forms of sf2 above. If one form changes, its branch here must change
    // with it.
    auto dsf2 = [&](float d_a1, float d_a2, float d_b1, float d_b2) {
        if (powder) return 2 * (a1 * d_a1 + a2 * d_a2 + b1 * d_b1 + b2 * d_b2);
        return 2 * (ar * (d_a1 - d_a2) + ai * (d_b1 + d_b2));
    };
    auto add = [&](int code, float multiplier, float value) {
        // Codes count from 1: with five derivatives, 1 to 5 are stored, while 0 and 6 are skipped.
        // The test for values below 1 comes first, so a negative code is never converted to a huge
        // unsigned number.
        if (code < 1 || static_cast<std::size_t>(code) > deriv.size()) return;
        // Adding lets several atoms or parameters share one code, their contributions summing into
        // one slot. Of the multiplier only the sign is used. The array is not cleared in these
        // functions, so the values add to what the caller passes in.
        deriv[static_cast<std::size_t>(code - 1)] += multiplier < 0 ? -value : value;
    };
    for (int j = 0; j < nat; ++j) {
        const Atom_Record& at = atoms.Atoms[static_cast<std::size_t>(j)];
        const Partials& q = p[static_cast<std::size_t>(j)];
        const Atom_Weights& wj = w[static_cast<std::size_t>(j)];
        const float g = wj.f * wj.d;
        const float gpp = wj.fpp * wj.d;
        // Index m runs through the nine partials: 0 to 2 are the coordinates, 3 to 8 the
        // anisotropic terms. The argument order follows the sums, with f on dA for a1 and on dB
        // for b2.
        auto geometric = [&](int m) {
            const auto i = static_cast<std::size_t>(m);
            return dsf2(g * q.da[i], gpp * q.db[i], gpp * q.da[i], g * q.db[i]);
        };
        for (int m = 0; m < 3; ++m)
            if (at.Coords_Code[static_cast<std::size_t>(m)] != 0)
                add(at.Coords_Code[static_cast<std::size_t>(m)],
                    at.Coords_Multiplier[static_cast<std::size_t>(m)], geometric(m));
        if (at.Occ_Code != 0) {
            // D = occ * e, so its derivative by the occupancy is e alone. Using e instead of D /
            // occ keeps the derivative defined at zero occupancy.
            const float fe = wj.f * wj.e;
            const float fppe = wj.fpp * wj.e;
            add(at.Occ_Code, at.Occ_Multiplier, dsf2(fe * q.a, fppe * q.b, fppe * q.a, fe * q.b));
        }
        if (at.Biso_Code != 0) {
            // The derivative of exp(-Biso s2) by Biso is -s2 times itself, so the weights are
            // those of the sums times -s2.
            const float gs = -s2 * g;
            const float gpps = -s2 * gpp;
            add(at.Biso_Code, at.Biso_Multiplier, dsf2(gs * q.a, gpps * q.b, gpps * q.a, gs * q.b));
        }
        for (int m = 0; m < 6; ++m)
            if (at.Aniso_Code[static_cast<std::size_t>(m)] != 0)
                add(at.Aniso_Code[static_cast<std::size_t>(m)],
                    at.Aniso_Multiplier[static_cast<std::size_t>(m)], geometric(3 + m));
    }
}

// Only the first letter counts, in either case; an empty string selects the single-crystal form.
bool is_powder(std::string_view mode_letter) {
    return !mode_letter.empty() && (mode_letter[0] == 'P' || mode_letter[0] == 'p');
}

void zero_result(float& sf2, std::complex<float>* fc) {
    sf2 = 0;
    if (fc != nullptr) *fc = {0, 0};
}

// Clears the result and the error; the radiation letter (N, X or E), or
// '\0' for any other.
char start_call(std::string_view radiation_letter, float& sf2, std::complex<float>* fc) {
    // Clearing first means that every early return of the callers leaves zeros behind, not the
    // values of an earlier call.
    zero_result(sf2, fc);
    sf_state().error.clear();
    // Unlike the mode letter, this one must be upper case: "x" gives '\0'.
    const char rad = radiation_letter.empty() ? ' ' : radiation_letter[0];
    return rad == 'N' || rad == 'X' || rad == 'E' ? rad : '\0';
}

}  // namespace

void Structure_Factors_Of_List(std::string_view mode_letter, std::string_view radiation_letter,
                               const crystal::Hkl& hkl, float s2, const Atom_List& atoms,
                               const symmetry::Space_Group_Data& grp, float& sf2,
                               std::span<float> deriv, std::complex<float>* fc) {
    const char rad = start_call(radiation_letter, sf2, fc);
    if (rad == '\0') return;
    SF_State& st = sf_state();
    const int nat = SF_Atom_Count(atoms);
    const auto n = static_cast<std::size_t>(nat);
    // All table sizes and species numbers are tested before anything is indexed, since the loops
    // below read the tables without further checks.
    bool ready = st.AFP.size() >= n && st.AFPP.size() >= n;
    if (rad != 'N') {
        ready = ready && st.Atom_Species.size() >= n &&
                st.Species_A.size() >= static_cast<std::size_t>(st.Num_Species) &&
                st.Species_B.size() >= static_cast<std::size_t>(st.Num_Species) &&
                st.Species_C.size() >= static_cast<std::size_t>(st.Num_Species) &&
                st.Species_Z.size() >= static_cast<std::size_t>(st.Num_Species);
        // Species numbers count from 1, hence the - 1 at each lookup. The loop runs only while
        // ready holds, so a species list that is too short is not read.
        for (std::size_t j = 0; ready && j < n; ++j)
            ready = st.Atom_Species[j] >= 1 && st.Atom_Species[j] <= st.Num_Species;
    }
    if (!ready) {
        st.error.set("The scattering factor tables do not cover the atom list");
        return;
    }
    const float factor = SF_Centring_Factor(grp);
    std::vector<float> species_f;
    if (rad != 'N') {
        // The form factor depends on the species and s2 only, so it is worked out once per species
        // and shared by its atoms.
        species_f.resize(static_cast<std::size_t>(st.Num_Species));
        for (std::size_t k = 0; k < species_f.size(); ++k) {
            const auto& a = st.Species_A[k];
            const auto& b = st.Species_B[k];
            const float f0 = SF_Form_Factor_S2(a.data(), b.data(), st.Species_C[k], s2);
            // For electrons the Mott-Bethe relation turns the nuclear charge less the X-ray form
            // factor into the scattering factor.
            species_f[k] = rad == 'E' ? SF_Mott_Bethe(st.Species_Z[k] - f0, s2) : f0;
        }
    }
    std::vector<Atom_Weights> w(n);
    for (std::size_t j = 0; j < n; ++j) {
        const Atom_Record& at = atoms.Atoms[j];
        Atom_Weights& wj = w[j];
        if (rad == 'N')
            wj.f = st.AFP[j] * factor;
        else if (rad == 'X')
            wj.f = (species_f[static_cast<std::size_t>(st.Atom_Species[j] - 1)] + st.AFP[j]) * factor;
        else
            wj.f = species_f[static_cast<std::size_t>(st.Atom_Species[j] - 1)] * factor;
        wj.fpp = st.AFPP[j] * factor;
        wj.e = std::exp(-at.Biso * s2);
        wj.d = at.Occ * wj.e;
    }
    const core::Vec3<float> h{static_cast<float>(hkl[0]), static_cast<float>(hkl[1]),
                              static_cast<float>(hkl[2])};
    // Extinguished by the lattice: the result and the derivatives are 0.
    if (SF_Lattice_Factor(grp, h) == 0.0f) return;
    const Rotated r = rotate(h, grp);
    sum_reflection(is_powder(mode_letter), r, r.h1.size(), grp.Centre_Kind, s2, atoms, nat, w, sf2,
                   deriv, fc);
}

void Structure_Factor_Of_Tabled_Reflection(std::string_view mode_letter,
                                           std::string_view radiation_letter, int n, float s2,
                                           const Atom_List& atoms,
                                           const symmetry::Space_Group_Data& grp, float& sf2,
                                           std::span<float> deriv, std::complex<float>* fc) {
    const char rad = start_call(radiation_letter, sf2, fc);
    if (rad == '\0') return;
    SF_State& st = sf_state();
    const int nat = SF_Atom_Count(atoms);
    // One entry per atom and reflection here, and one per operator and reflection below. Exact
    // equality with these products shows that the tables match the stored dimensions.
    const std::size_t an = static_cast<std::size_t>(st.Nat) * static_cast<std::size_t>(st.Nref);
    const std::size_t on = static_cast<std::size_t>(st.Nops) * static_cast<std::size_t>(st.Nref);
    // The atom list may be shorter than the tables, but the operator count must be equal, because
    // it is the stride by which the rotated indices are cut out below.
    if (n < 1 || n > st.Nref || nat > st.Nat || st.AF0.size() != an || st.TH.size() != an ||
        st.HR1.size() != on || st.HR2.size() != on || st.HR3.size() != on || st.HTR.size() != on || st.AFP.size() < static_cast<std::size_t>(nat) ||
        st.AFPP.size() < static_cast<std::size_t>(nat) || st.Nops != SF_Operator_Count(grp) ||
        st.Lattice.size() != static_cast<std::size_t>(st.Nref)) {
        st.error.set("The structure factor tables do not hold the reflection");
        return;
    }
    const std::size_t i = static_cast<std::size_t>(n - 1);
    if (st.Lattice[i] == 0.0f) return;  // extinguished by the lattice
    const auto nops = static_cast<std::size_t>(st.Nops);
    Rotated r;
    // Each reflection owns a run of nops entries. With 4 operators and n = 3, i is 2 and the run
    // covers entries 8 to 11.
    r.h1.assign(st.HR1.begin() + static_cast<std::ptrdiff_t>(nops * i), st.HR1.begin() + static_cast<std::ptrdiff_t>(nops * (i + 1)));
    r.h2.assign(st.HR2.begin() + static_cast<std::ptrdiff_t>(nops * i), st.HR2.begin() + static_cast<std::ptrdiff_t>(nops * (i + 1)));
    r.h3.assign(st.HR3.begin() + static_cast<std::ptrdiff_t>(nops * i), st.HR3.begin() + static_cast<std::ptrdiff_t>(nops * (i + 1)));
    r.ht.assign(st.HTR.begin() + static_cast<std::ptrdiff_t>(nops * i), st.HTR.begin() + static_cast<std::ptrdiff_t>(nops * (i + 1)));
    std::vector<Atom_Weights> w(static_cast<std::size_t>(nat));
    for (int j = 0; j < nat; ++j) {
        const auto jj = static_cast<std::size_t>(j);
        const std::size_t m = SF_Atom_Index(st, j, n - 1);
        Atom_Weights& wj = w[jj];
        wj.f = rad == 'N' ? st.AFP[jj] : st.AF0[m];
        wj.fpp = st.AFPP[jj];
        // D comes from the table, while the coordinates and anisotropic terms are read from the
        // atom list in sum_reflection. After a change of occupancy or Biso, TH has to be refilled
        // before this call, or sf2 belongs to the old values.
        wj.d = st.TH[m];
        // The table holds only the product D, so e is worked out again for the occupancy
        // derivative.
        wj.e = std::exp(-atoms.Atoms[jj].Biso * s2);
    }
    sum_reflection(is_powder(mode_letter), r, nops, grp.Centre_Kind, s2, atoms, nat, w, sf2, deriv, fc);
}

void Structure_Factors_All_Radiations(const core::Vec3<float>& h, float s2, const Atom_List& atoms,
                                      const symmetry::Space_Group_Data& grp,
                                      const Scattering_Species& species, std::complex<float>& fn,
                                      std::complex<float>& fx, std::complex<float>& fe) {
    fn = fx = fe = {0, 0};
    // Whole indices extinguished by the lattice give 0. (For other indices
    // the sum over the centring vectors is no multiple of their number, and
    // the factor stays as it was.)
    const bool whole = std::fabs(h[0] - std::nearbyint(h[0])) < 1.0e-4f &&
                       std::fabs(h[1] - std::nearbyint(h[1])) < 1.0e-4f &&
                       std::fabs(h[2] - std::nearbyint(h[2])) < 1.0e-4f;
    if (whole && SF_Lattice_Factor(grp, h) == 0.0f) return;
    const int nat = SF_Atom_Count(atoms);
    const Rotated r = rotate(h, grp);
    const std::size_t nops = r.h1.size();
    std::vector<float> c(nops), s(nops);
    // A negative count becomes 0 before the conversion, which would otherwise give a huge size.
    const auto ns = static_cast<std::size_t>(std::max(species.Num, 0));
    const bool held = species.Br.size() >= ns && species.Bi.size() >= ns &&
                      species.Dfp.size() >= ns && species.Dfpp.size() >= ns &&
                      species.Xcoef.size() >= ns;
    // Species tables that are too short leave all three results at zero, and no error text is set
    // here.
    if (!held) return;
    std::complex<float> sn{0, 0}, sx{0, 0}, se{0, 0};
    for (int j = 0; j < nat; ++j) {
        const Atom_Record& at = atoms.Atoms[static_cast<std::size_t>(j)];
        const int sp = at.Indices[0];
        if (sp < 1 || static_cast<std::size_t>(sp) > ns) continue;  // no species: no scattering
        const auto k = static_cast<std::size_t>(sp - 1);
        const bool aniso = core::equal_padded(at.Thermal_Kind, "aniso");
        SF_Phase_Terms(nops, r.h1.data(), r.h2.data(), r.h3.data(), r.ht.data(), at.Coords[0],
                       at.Coords[1], at.Coords[2], aniso ? &at.Aniso : nullptr, c.data(), s.data());
        float a = 0, b = 0;
        for (std::size_t m = 0; m < nops; ++m) {
            a += c[m];
            b += s[m];
        }
        if (grp.Centre_Kind == 2) b = 0;
        // One complex product per radiation replaces the four separate sums of sum_reflection,
        // since neither the powder form nor derivatives are wanted here. Geometry and damping are
        // shared by all three.
        const std::complex<float> geo(a, b);
        const float d = at.Occ * std::exp(-at.Biso * s2);
        const tables::Xray_Form_Entry& x = species.Xcoef[k];
        const float f0 = SF_Form_Factor_S2(x.a, x.b, x.c, s2);
        sn += std::complex<float>(species.Br[k] * d, species.Bi[k] * d) * geo;
        sx += std::complex<float>((f0 + species.Dfp[k]) * d, species.Dfpp[k] * d) * geo;
        se += ((static_cast<float>(x.Z) - f0) * d) * geo;
    }
    // The factor is common to all terms, so it is applied once to the sums;
    // Structure_Factors_Of_List puts it into each atom's weights instead.
    const float factor = SF_Centring_Factor(grp);
    fn = sn * factor;
    fx = sx * factor;
    fe = se * factor;
}

}  // namespace kestrel::optim
