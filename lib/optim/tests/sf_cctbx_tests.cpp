// SPDX-License-Identifier: GPL-3.0-or-later
// Structure factors of the list route against cctbx's direct summation
// (X-rays with f' and f'', neutrons) and gemmi's Mott-Bethe electrons, over
// random structures in groups of every centre kind and several settings.
#include "kestrel/core/fixed_text.hpp"
#include "kestrel/optim/sf_scattering.hpp"
#include "kestrel/optim/sf_sums.hpp"
#include "kestrel/symmetry/set_spacegroup.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <fstream>
#include <numbers>
#include <sstream>
#include <string>
#include <vector>

namespace {

using namespace kestrel;
using namespace kestrel::optim;

struct Fixture_Atom {
    std::string label, element;
    float x, y, z, occ, biso;
    int aniso;
    std::array<float, 6> beta;
    float fp, fpp, biso_electron;
};

struct Fixture_Reflection {
    crystal::Hkl h;
    float s;
    std::complex<double> fx, fn, fe;
};

struct Fixture_Case {
    std::string symbol;
    int order_z = 0;
    std::vector<Fixture_Atom> atoms;
    std::vector<Fixture_Reflection> refs;
};

std::vector<Fixture_Case> read_fixture() {
    std::ifstream in(std::string(KESTREL_OPTIM_TEST_DATA) + "/sf_cctbx_fixtures.txt");
    std::vector<Fixture_Case> cases;
    std::string line;
    while (std::getline(in, line)) {
        if (line.rfind("case ", 0) == 0) {
            cases.emplace_back();
            cases.back().symbol = line.substr(5);
        } else if (line.rfind("# cctbx", 0) == 0 && !cases.empty()) {
            cases.back().order_z = std::stoi(line.substr(line.find("order_z") + 8));
        } else if (line.rfind("atoms ", 0) == 0) {
            const int n = std::stoi(line.substr(6));
            for (int k = 0; k < n && std::getline(in, line); ++k) {
                std::istringstream is(line);
                Fixture_Atom a{};
                is >> a.label >> a.element >> a.x >> a.y >> a.z >> a.occ >> a.biso >> a.aniso;
                for (float& b : a.beta) is >> b;
                is >> a.fp >> a.fpp >> a.biso_electron;
                cases.back().atoms.push_back(a);
            }
        } else if (line.rfind("refs ", 0) == 0) {
            const int n = std::stoi(line.substr(5));
            for (int k = 0; k < n && std::getline(in, line); ++k) {
                std::istringstream is(line);
                Fixture_Reflection r{};
                double xr, xi, nr, ni, er, ei;
                is >> r.h[0] >> r.h[1] >> r.h[2] >> r.s >> xr >> xi >> nr >> ni >> er >> ei;
                r.fx = {xr, xi};
                r.fn = {nr, ni};
                r.fe = {er, ei};
                cases.back().refs.push_back(r);
            }
        }
    }
    return cases;
}

crystal::Atom_List make_atoms(const Fixture_Case& c, bool electrons) {
    crystal::Atom_List atoms;
    crystal::Allocate_Atom_List(static_cast<int>(c.atoms.size()), atoms);
    for (std::size_t k = 0; k < c.atoms.size(); ++k) {
        const Fixture_Atom& f = c.atoms[k];
        crystal::Atom_Record& a = atoms.Atoms[k];
        a.Label = core::fixed(f.label, 20);
        a.Chem_Symbol = core::fixed(f.element, 2);
        a.Scatt_Symbol = core::fixed(f.element, 4);
        a.Coords = {f.x, f.y, f.z};
        a.Occ = f.occ;
        if (electrons) {
            a.Biso = f.biso_electron;
        } else {
            a.Biso = f.biso;
            if (f.aniso != 0) {
                a.Thermal_Kind = "aniso";
                a.Aniso_Kind = "beta";
                a.Aniso = f.beta;
            }
        }
    }
    return atoms;
}

crystal::Reflection_List make_reflections(const Fixture_Case& c) {
    crystal::Reflection_List list;
    crystal::Allocate_Reflection_List(list, static_cast<int>(c.refs.size()));
    for (std::size_t k = 0; k < c.refs.size(); ++k) {
        list.Refs[k].H = c.refs[k].h;
        list.Refs[k].S = c.refs[k].s;
    }
    return list;
}

// Largest relative error of |F| and largest phase error (radians) over the
// reflections (s <= s_max) whose reference modulus is at least 10 % of the
// case's largest
// (weaker ones are differences of large terms, where single precision
// leaves only an absolute accuracy), and the largest absolute error of F
// over all reflections relative to the largest modulus.
struct Errors {
    double modulus = 0, phase = 0, absolute = 0;
};

Errors compare(const crystal::Reflection_List& got, const std::vector<Fixture_Reflection>& refs,
               std::complex<double> Fixture_Reflection::*which, double scale, float s_max) {
    double fmax = 0;
    for (const auto& r : refs) fmax = std::max(fmax, std::abs(r.*which));
    fmax *= scale;
    Errors e;
    for (std::size_t k = 0; k < refs.size(); ++k) {
        if (refs[k].s > s_max) continue;
        const std::complex<double> ref = refs[k].*which * scale;
        const crystal::Reflection& g = got.Refs[k];
        const std::complex<double> f(g.F_Real, g.F_Imag);
        e.absolute = std::max(e.absolute, std::abs(f - ref) / fmax);
        EXPECT_NEAR(g.Fc, std::abs(f), 1e-6 * fmax);
        if (std::abs(ref) < 0.1 * fmax) continue;
        e.modulus = std::max(e.modulus, std::abs(std::abs(f) - std::abs(ref)) / std::abs(ref));
        double dp = std::abs(std::arg(f) - std::arg(ref));
        dp = std::min(dp, 2 * std::numbers::pi - dp);
        e.phase = std::max(e.phase, dp);
        // The stored phase is the argument in degrees, in [0, 360).
        EXPECT_GE(g.Phase, 0.0f);
        EXPECT_LT(g.Phase, 360.0f);
        double dd = std::abs(g.Phase * std::numbers::pi / 180 - std::arg(f));
        dd = std::min(dd, std::abs(dd - 2 * std::numbers::pi));
        EXPECT_LT(dd, 1e-5);
    }
    return e;
}

void check_shells(const crystal::Reflection_List& got, const Fixture_Case& c,
                  std::complex<double> Fixture_Reflection::*which, double scale, const char* what) {
    SCOPED_TRACE(what);
    // d >= 2 A: phases within 1e-5 rad, F within 3e-6 of the largest |F|.
    const Errors low = compare(got, c.refs, which, scale, 0.25f);
    EXPECT_LT(low.absolute, 3e-6);
    EXPECT_LT(low.phase, 1e-5);
    EXPECT_LT(low.modulus, 2e-5);
    // Down to 0.9 A the single-precision bracket h.x + h.t (up to ~40 cycles,
    // half an ulp 2e-6 cycles) limits the phases to a few 1e-5 rad.
    const Errors all = compare(got, c.refs, which, scale, 1e9f);
    EXPECT_LT(all.absolute, 5e-6);
    EXPECT_LT(all.phase, 3e-5);
    EXPECT_LT(all.modulus, 2e-5);
}

// The module's Mott-Bethe factor 0.023934 over gemmi's 1/(8 pi^2 a0), with
// a0 = 0.529177210903 A (CODATA 2018): 0.023934 / 0.0239336628.
const double mott_bethe_ratio = 0.023934 * 8 * std::numbers::pi * std::numbers::pi * 0.529177210903;

TEST(SfCctbx, ListRouteAgreesWithCctbxAndGemmi) {
    const std::vector<Fixture_Case> cases = read_fixture();
    ASSERT_EQ(cases.size(), 20u);
    int kinds[3] = {0, 0, 0};
    for (const Fixture_Case& c : cases) {
        SCOPED_TRACE(c.symbol);
        symmetry::Space_Group_Data grp;
        symmetry::Set_SpaceGroup(c.symbol, grp);
        ASSERT_EQ(grp.General_Multiplicity, c.order_z);
        ++kinds[grp.Centre_Kind];

        // X-rays: the tables without a wavelength, then cctbx's f' and f''
        // (Sasaki) put in with the centring factors, so only the sums differ.
        crystal::Atom_List atoms = make_atoms(c, false);
        crystal::Reflection_List reflex = make_reflections(c);
        Allocate_Form_Factor_Tables(reflex, atoms, grp, "XRA");
        ASSERT_FALSE(sf_state().error.flag) << sf_state().error.message;
        ASSERT_TRUE(sf_state().Tables_Ready);
        SF_State& st = sf_state();
        const float factor = SF_Centring_Factor(grp);
        for (std::size_t j = 0; j < c.atoms.size(); ++j) {
            st.AFPP[j] = c.atoms[j].fpp * factor;
            for (std::size_t i = 0; i < c.refs.size(); ++i)
                st.AF0[SF_Atom_Index(st, static_cast<int>(j), static_cast<int>(i))] += c.atoms[j].fp * factor;
        }
        Setup_Structure_Factors(atoms, grp, reflex, "XRA");
        check_shells(reflex, c, &Fixture_Reflection::fx, 1.0, "X");

        // Neutrons: the library's own lengths, which the fixture gave cctbx.
        crystal::Reflection_List nref = make_reflections(c);
        Allocate_Form_Factor_Tables(nref, atoms, grp, "NUC");
        Setup_Structure_Factors(atoms, grp, nref, "NUC");
        ASSERT_FALSE(sf_state().error.flag) << sf_state().error.message;
        check_shells(nref, c, &Fixture_Reflection::fn, 1.0, "N");

        // Electrons (isotropic copy): gemmi's Mott-Bethe values use double
        // form factors; 0.023934 stands for 1/(8 pi^2 a0) = 0.02393366.
        crystal::Atom_List eatoms = make_atoms(c, true);
        crystal::Reflection_List eref = make_reflections(c);
        Allocate_Form_Factor_Tables(eref, eatoms, grp, "ELE");
        Setup_Structure_Factors(eatoms, grp, eref, "ELE");
        ASSERT_FALSE(sf_state().error.flag) << sf_state().error.message;
        check_shells(eref, c, &Fixture_Reflection::fe, mott_bethe_ratio, "E");
    }
    // Every centre kind is covered, kind 0 by Fd-3m, Pnnn, I41/amd and P4/nmm
    // in origin choice 1.
    EXPECT_EQ(kinds[0], 4);
    EXPECT_EQ(kinds[1], 4);
    EXPECT_EQ(kinds[2], 12);
}

}  // namespace
