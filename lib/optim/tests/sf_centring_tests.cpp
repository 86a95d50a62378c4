// SPDX-License-Identifier: GPL-3.0-or-later
// Reflections extinguished by the lattice centring: every route of the
// structure-factor module gives them 0, and the reflections the lattice
// allows keep the structure factor of the structure expanded to P 1 (every
// image of every atom under the whole group, centrings included), which the
// module sums without any centring or inversion factor.
#include "kestrel/core/fixed_text.hpp"
#include "kestrel/optim/sf_scattering.hpp"
#include "kestrel/optim/sf_single.hpp"
#include "kestrel/optim/sf_species.hpp"
#include "kestrel/optim/sf_sums.hpp"
#include "kestrel/symmetry/set_spacegroup.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <string>
#include <vector>

namespace {

using namespace kestrel;
using namespace kestrel::optim;

// One isotropic atom, from which the tests build both the compact structure and its P 1 expansion.
// Because the displacement is a single biso, an image under a rotation keeps the same value and no
// tensor has to be turned. The symbol is a borrowed pointer, so it must outlive the record; the
// string literals used here do.
struct Site {
    const char* symbol;
    float x, y, z, occ, biso;
};

// Sizes the list first and then fills it by index. The one symbol serves as chemical and
// scattering symbol, and with the zero-based position appended as label, so the first two sites
// become Fe0 and O1.
crystal::Atom_List atoms_of(const std::vector<Site>& sites) {
    crystal::Atom_List atoms;
    crystal::Allocate_Atom_List(static_cast<int>(sites.size()), atoms);
    for (std::size_t k = 0; k < sites.size(); ++k) {
        crystal::Atom_Record& a = atoms.Atoms[k];
        a.Label = core::fixed(sites[k].symbol + std::to_string(k), 20);
        a.Chem_Symbol = core::fixed(sites[k].symbol, 2);
        a.Scatt_Symbol = core::fixed(sites[k].symbol, 4);
        a.Coords = {sites[k].x, sites[k].y, sites[k].z};
        a.Occ = sites[k].occ;
        a.Biso = sites[k].biso;
    }
    return atoms;
}

// Every image of every site under the group's operators (centrings and
// inversion included), as P 1 sites.
std::vector<Site> expanded(const std::vector<Site>& sites, const symmetry::Space_Group_Data& g) {
    // Images follow site by site, one per operator, with none merged, so two sites under 192
    // operators give 384 atoms. Coordinates are not brought back into the cell, since a whole-cell
    // shift adds only whole cycles to the phase.
    std::vector<Site> out;
    for (const Site& s : sites)
        for (const symmetry::Sym_Op& op : g.Operators) {
            float p[3];
            for (int i = 0; i < 3; ++i)
                p[i] = op.Rotation_Part(i, 0) * s.x + op.Rotation_Part(i, 1) * s.y +
                       op.Rotation_Part(i, 2) * s.z + op.Translation_Part[static_cast<std::size_t>(i)];
            out.push_back({s.symbol, p[0], p[1], p[2], s.occ, s.biso});
        }
    return out;
}

// Extinguished by the lattice: h . t is not whole for a centring vector t.
// The vectors are those of the centring letters (International Tables Vol. A,
// Table 1.2.1.1; R on hexagonal axes in the obverse setting).
bool lattice_absent(char letter, const crystal::Hkl& h) {
    // The locals k, l, m hold the first, second and third index, one letter further on than the
    // usual h, k, l. The tests below compare remainders with 0 and not with 1, because % keeps the
    // sign in C++: -1 % 2 is -1.
    const int k = h[0], l = h[1], m = h[2];
    switch (letter) {
        case 'A': return (l + m) % 2 != 0;
        case 'B': return (k + m) % 2 != 0;
        case 'C': return (k + l) % 2 != 0;
        case 'I': return (k + l + m) % 2 != 0;
        // Two parity conditions are enough: if k + l and k + m are both even, l + m is even too.
        // Indices 1 1 2 give 2 and 3, so they are absent.
        case 'F': return (k + l) % 2 != 0 || (k + m) % 2 != 0;
        // Indices 1 0 1 give -1 + 0 + 1 = 0 and are allowed; 1 0 0 give -1, which is not a
        // multiple of 3, and are absent.
        case 'R': return (-k + l + m) % 3 != 0;
        default: return false;
    }
}

// Lists the full cube of indices, both h and -h, with no reduction by symmetry: n = 3 gives 7 x 7
// x 7 - 1 = 342 reflections. Leaving out 0 0 0 keeps s above zero, the smallest being 0.04.
crystal::Reflection_List all_indices(int n) {
    std::vector<crystal::Hkl> hs;
    for (int h = -n; h <= n; ++h)
        for (int k = -n; k <= n; ++k)
            for (int l = -n; l <= n; ++l)
                if (h != 0 || k != 0 || l != 0) hs.push_back({h, k, l});
    crystal::Reflection_List list;
    crystal::Allocate_Reflection_List(list, static_cast<int>(hs.size()));
    for (std::size_t i = 0; i < hs.size(); ++i) {
        list.Refs[i].H = hs[i];
        // Any s serves (both routes see the same); 0.04 per index step.
        list.Refs[i].S = 0.04f * std::sqrt(float(hs[i][0] * hs[i][0] + hs[i][1] * hs[i][1] +
                                                 hs[i][2] * hs[i][2]));
    }
    return list;
}

// Takes the reflections by value, so the caller's list keeps its old structure factors, but the
// shared module state is left holding the tables of this structure and mode. The error check is an
// EXPECT because ASSERT macros need a function that returns void.
std::vector<std::complex<float>> list_route(const crystal::Atom_List& atoms,
                                            const symmetry::Space_Group_Data& g,
                                            crystal::Reflection_List reflex, const char* mode) {
    Allocate_Form_Factor_Tables(reflex, atoms, g, mode, 1.54059f);
    EXPECT_FALSE(sf_state().error.flag) << sf_state().error.message;
    Setup_Structure_Factors(atoms, g, reflex, mode, 1.54059f);
    std::vector<std::complex<float>> f;
    for (const crystal::Reflection& r : reflex.Refs) f.emplace_back(r.F_Real, r.F_Imag);
    return f;
}

// The expected values come from the P 1 expansion, and the compact structure in its own group must
// reproduce them by the list sums, the update, the tabled and untabled single reflections and, for
// the absences, the three-radiation sum.
TEST(SfCentring, AbsentByTheLatticeAreZeroInEveryRoute) {
    struct Case {
        const char* symbol;
        char letter;
    };
    // The bare lattices (Hall symbols) and groups of each centre kind.
    const Case cases[] = {
        {"A 1", 'A'},          {"B 1", 'B'},          {"C 1", 'C'},          {"I 1", 'I'},
        {"F 1", 'F'},          {"R 1", 'R'},          {"C 1 2/c 1", 'C'},    {"F d -3 m", 'F'},
        {"F d -3 m:1", 'F'},   {"I 41/a m d", 'I'},   {"R -3 m", 'R'},       {"A m m 2", 'A'},
        {"I 21 21 21", 'I'},   {"R 3 c", 'R'},
    };
    const std::vector<Site> sites = {{"Fe", 0.1234f, 0.2871f, 0.3312f, 1.0f, 0.45f},
                                     {"O", 0.4121f, 0.0713f, 0.1987f, 0.8f, 0.9f}};
    const symmetry::Space_Group_Data p1 = [] {
        symmetry::Space_Group_Data g;
        symmetry::Set_SpaceGroup("P 1", g);
        return g;
    }();
    const crystal::Reflection_List base = all_indices(3);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.symbol);
        symmetry::Space_Group_Data g;
        symmetry::Set_SpaceGroup(c.symbol, g);
        ASSERT_FALSE(symmetry::Symmetry_Error()) << symmetry::Symmetry_Error_Message();
        // Ties the letter that drives lattice_absent to the lattice the library actually set up;
        // with a wrong letter the absences below would be judged by the wrong rule.
        ASSERT_EQ(g.Lattice_Letter[0], c.letter);
        // The expansion needs the whole group in the operator list. If only a reduced set stood
        // there, the P 1 sums would be too small by the centring or inversion factor.
        ASSERT_EQ(static_cast<int>(g.Operators.size()), g.General_Multiplicity);
        const crystal::Atom_List atoms = atoms_of(sites);
        const crystal::Atom_List images = atoms_of(expanded(sites, g));
        int absent = 0;
        for (const char* mode : {"XRA", "NUC", "ELE"}) {
            SCOPED_TRACE(mode);
            // Runs before the compact structure because each call refills the shared tables; only
            // the returned vector is kept from this one.
            const std::vector<std::complex<float>> want = list_route(images, p1, base, mode);
            float fmax = 0;
            for (const auto& f : want) fmax = std::max(fmax, std::abs(f));
            crystal::Reflection_List reflex = base;
            const std::vector<std::complex<float>> got = list_route(atoms, g, reflex, mode);
            // The update of the first atom, moved and moved back, and the
            // tabled single reflections read the same tables.
            Allocate_Form_Factor_Tables(reflex, atoms, g, mode, 1.54059f);
            // The list route above worked on its own copy, so reflex gets its structure factors
            // only here, and the tables it needs for the update are those just allocated.
            Setup_Structure_Factors(atoms, g, reflex, mode, 1.54059f);
            // Atom numbers count from 1. The coordinates are those of the set-up, so the update
            // has to land on the same sums.
            const int first[1] = {1};
            Update_Structure_Factors(reflex, atoms, g, first, 1, "CO", mode);
            const char rad = mode[0] == 'N' ? 'N' : mode[0];
            for (std::size_t i = 0; i < base.Refs.size(); ++i) {
                const crystal::Hkl& h = base.Refs[i].H;
                SCOPED_TRACE(testing::Message() << h[0] << ' ' << h[1] << ' ' << h[2]);
                const crystal::Reflection& u = reflex.Refs[i];
                // Starting values of -1 cannot pass for a result: a call that returned without
                // writing sf2 or fc would fail the comparisons with zero.
                float sf2 = -1;
                std::complex<float> fc{-1, -1};
                // Reflection numbers count from 1, hence i + 1, and the argument after it is s
                // squared. The empty braces ask for no derivatives.
                Structure_Factor_Of_Tabled_Reflection("S", std::string(1, rad), int(i) + 1,
                                                      base.Refs[i].S * base.Refs[i].S, atoms, g,
                                                      sf2, {}, &fc);
                if (lattice_absent(c.letter, h)) {
                    ++absent;
                    // In P 1 the images cancel only to rounding, so a small bound scaled by the
                    // largest modulus is used. The group's own routes must give an exact 0.
                    EXPECT_LT(std::abs(want[i]), 2e-5f * fmax);
                    EXPECT_EQ(got[i], std::complex<float>(0, 0));
                    EXPECT_EQ(u.Fc, 0.0f);
                    EXPECT_EQ(u.Phase, 0.0f);
                    EXPECT_EQ(sf2, 0.0f);
                    EXPECT_EQ(fc, std::complex<float>(0, 0));
                } else {
                    EXPECT_LT(std::abs(got[i] - want[i]), 2e-5f * fmax);
                    EXPECT_LT(std::abs(std::complex<float>(u.F_Real, u.F_Imag) - want[i]),
                              2e-5f * fmax);
                    EXPECT_LT(std::abs(fc - want[i]), 2e-5f * fmax);
                }
            }
        }
        // Guards against an empty proof: without a single absent reflection the zero checks would
        // never have run.
        EXPECT_GT(absent, 0);

        // The single reflection from the species data, X-rays and neutrons,
        // powder and single-crystal forms, with derivatives.
        for (const char* rad : {"X", "N"}) {
            SCOPED_TRACE(rad);
            Set_Scattering_Factor_Tables(images, rad[0] == 'X' ? "XRA" : "NUC", 1.54059f);
            std::vector<float> want(base.Refs.size());
            // These are squared moduli from the P 1 images, so the scattering tables had to be set
            // for the images first and are set again below for the compact list.
            for (std::size_t i = 0; i < base.Refs.size(); ++i)
                Structure_Factors_Of_List("S", rad, base.Refs[i].H, base.Refs[i].S * base.Refs[i].S,
                                          images, p1, want[i]);
            float fmax = 0;
            for (float v : want) fmax = std::max(fmax, v);
            crystal::Atom_List refined = atoms;
            // Codes 1 to 3 go to the first atom's coordinates and code 4 to the second atom's
            // Biso, which is why the derivative vector has four elements.
            refined.Atoms[0].Coords_Code = {1, 2, 3};
            refined.Atoms[0].Coords_Multiplier = {1, 1, 1};
            refined.Atoms[1].Biso_Code = 4;
            refined.Atoms[1].Biso_Multiplier = 1;
            Set_Scattering_Factor_Tables(refined, rad[0] == 'X' ? "XRA" : "NUC", 1.54059f);
            for (std::size_t i = 0; i < base.Refs.size(); ++i) {
                const crystal::Hkl& h = base.Refs[i].H;
                SCOPED_TRACE(testing::Message() << h[0] << ' ' << h[1] << ' ' << h[2]);
                const float s2 = base.Refs[i].S * base.Refs[i].S;
                for (const char* form : {"S", "P"}) {
                    float sf2 = -1;
                    std::vector<float> deriv(4, 0.0f);
                    std::complex<float> fc{-1, -1};
                    Structure_Factors_Of_List(form, rad, h, s2, refined, g, sf2, deriv, &fc);
                    if (lattice_absent(c.letter, h)) {
                        EXPECT_EQ(sf2, 0.0f);
                        EXPECT_EQ(fc, std::complex<float>(0, 0));
                        for (float d : deriv) EXPECT_EQ(d, 0.0f);
                    } else if (form[0] == 'S') {
                        // The tolerance is twice that of the amplitudes, since a relative error e
                        // in |F| is about 2e in its square. The powder form is left out because it
                        // averages h and -h, which may differ with anomalous scattering.
                        EXPECT_NEAR(sf2, want[i], 4e-5f * fmax);
                    }
                }
            }
        }

        // The three radiations at once.
        crystal::Atom_List species_atoms = atoms;
        Scattering_Species sp;
        bool ok = false;
        std::string mess;
        // Works on a copy of the atoms because this call writes to the list it is given, for
        // instance the species numbers.
        Set_Scattering_Species(species_atoms, sp, ok, mess, 1.54059f);
        ASSERT_TRUE(ok) << mess;
        for (const crystal::Reflection& r : base.Refs) {
            if (!lattice_absent(c.letter, r.H)) continue;
            std::complex<float> fn{-1, -1}, fx{-1, -1}, fe{-1, -1};
            Structure_Factors_All_Radiations(
                {float(r.H[0]), float(r.H[1]), float(r.H[2])}, r.S * r.S, species_atoms, g, sp, fn,
                fx, fe);
            EXPECT_EQ(fn, std::complex<float>(0, 0));
            EXPECT_EQ(fx, std::complex<float>(0, 0));
            EXPECT_EQ(fe, std::complex<float>(0, 0));
        }
    }
}

}  // namespace
