// SPDX-License-Identifier: GPL-3.0-or-later
// The ionic polarisation of a symmetrised cell: the shares of boundary
// images, the rock-salt and polar-toy results derived by hand, the refusals
// (nothing loaded, no charges, charges of one sign only), the angle between
// vectors and the unit constants.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <sstream>

#include "atomistic_options.hpp"
#include "kestrel/crystal/cell.hpp"
#include "kestrel/symmetry/set_spacegroup.hpp"
#include "polarisation.hpp"
#include "scripted_screen.hpp"

namespace kestrel::symcon {
namespace {

const std::string data_dir = std::string(SYMCON_TEST_DATA) + "/atomistic";

Loaded_Structure load(const std::string& file) {
    Loaded_Structure s;
    std::string message;
    EXPECT_TRUE(Load_Structure_File(data_dir + "/" + file, "GNI", s, message)) << message;
    return s;
}

std::size_t occurrences(const std::string& text, const std::string& what) {
    std::size_t n = 0;
    for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
}

TEST(SymconPolarisation, BoundaryImagesAreEveryCopyOfThePointInTheClosedCell) {
    // In P 1 an orbit point p stands for every p + t (t in {0,1}^3) that lies
    // in the closed cell [0,1]^3: 1, 2, 4 or 8 points, each with an equal
    // share of the charge. Every zero pattern of the copy table, with the
    // copies after the orbit point.
    symmetry::Space_Group_Data p1;
    symmetry::Set_SpaceGroup("P 1", p1);
    const core::Vec3<float> points[] = {{0, 0, 0},     {0, 0, 0.7f},  {0, 0.3f, 0},  {0.2f, 0, 0},
                                        {0, 0.3f, 0.7f}, {0.2f, 0, 0.7f}, {0.2f, 0.3f, 0}, {0.2f, 0.3f, 0.7f}};
    for (const auto& p : points) {
        std::vector<core::Vec3<float>> expected;
        for (int tx = 0; tx <= 1; ++tx)
            for (int ty = 0; ty <= 1; ++ty)
                for (int tz = 0; tz <= 1; ++tz) {
                    const core::Vec3<float> c = {p[0] + tx, p[1] + ty, p[2] + tz};
                    if (std::all_of(c.begin(), c.end(), [](float v) { return v <= 1.0f; })) expected.push_back(c);
                }
        Atom_Images atom;
        std::string why;
        ASSERT_TRUE(Symmetrised_Atom_Images(p, 3.0f, p1, atom, why)) << why;
        EXPECT_EQ(atom.orbit_count, 1);
        ASSERT_EQ(atom.images.size(), expected.size());
        EXPECT_EQ(atom.images.front().position, p);
        std::vector<core::Vec3<float>> got;
        for (const Charge_Image& im : atom.images) {
            got.push_back(im.position);
            EXPECT_FLOAT_EQ(im.charge, 3.0f / static_cast<float>(expected.size()));
        }
        // The other images are reduced to the cell by the library, in single
        // precision: compared within 1e-6.
        std::sort(got.begin(), got.end());
        std::sort(expected.begin(), expected.end());
        for (std::size_t j = 0; j < got.size(); ++j)
            for (int k = 0; k < 3; ++k) EXPECT_NEAR(got[j][k], expected[j][k], 1e-6);
    }
    // The example of the description: (0, 0.3, 0.7) gives itself and
    // (1, 0.3, 0.7), each with half the charge; a position outside the cell
    // is brought into it first.
    Atom_Images atom;
    std::string why;
    ASSERT_TRUE(Symmetrised_Atom_Images({-1.0f, 1.3f, 0.7f}, 1.0f, p1, atom, why));
    ASSERT_EQ(atom.images.size(), 2u);
    EXPECT_NEAR(atom.images[0].position[0], 0.0f, 1e-6);
    EXPECT_NEAR(atom.images[0].position[1], 0.3f, 1e-6);
    EXPECT_NEAR(atom.images[1].position[0], 1.0f, 1e-6);
    EXPECT_FLOAT_EQ(atom.images[1].charge, 0.5f);
}

TEST(SymconPolarisation, RockSaltHasFourteenAndThirteenImagesAndNoDipole) {
    // F m -3 m: the cation at 0,0,0 has the orbit 0,0,0 + the three face
    // centrings; the corner counts 8 times (q/8), each face centre twice
    // (q/2): 4 + 7 + 3 = 14. The anion at 1/2,1/2,1/2 has the body centre and
    // three edge centres (q/4 on each of their 4 copies): 4 + 9 = 13. Both
    // sets are centred on the middle of the cell.
    const Loaded_Structure s = load("nacl.gni");
    const Polarisation_Result r = Ionic_Polarisation(s);
    ASSERT_EQ(r.refusal, Polarisation_Refusal::none) << r.message;
    ASSERT_EQ(r.atoms.size(), 2u);
    const Atom_Images& na = r.atoms[0];
    const Atom_Images& cl = r.atoms[1];
    EXPECT_EQ(na.orbit_count, 4);
    EXPECT_EQ(na.images.size(), 14u);
    EXPECT_EQ(cl.orbit_count, 4);
    EXPECT_EQ(cl.images.size(), 13u);
    EXPECT_EQ(std::count_if(na.images.begin(), na.images.end(), [](auto& i) { return i.charge == 0.125f; }), 8);
    EXPECT_EQ(std::count_if(na.images.begin(), na.images.end(), [](auto& i) { return i.charge == 0.5f; }), 6);
    EXPECT_EQ(std::count_if(cl.images.begin(), cl.images.end(), [](auto& i) { return i.charge == -0.25f; }), 12);
    EXPECT_EQ(std::count_if(cl.images.begin(), cl.images.end(), [](auto& i) { return i.charge == -1.0f; }), 1);
    EXPECT_EQ(r.positive_count, 14);
    EXPECT_EQ(r.negative_count, 13);
    for (int k = 0; k < 3; ++k) {
        EXPECT_NEAR(r.centre_positive[k], 0.5, 1e-6);
        EXPECT_NEAR(r.centre_negative[k], 0.5, 1e-6);
        EXPECT_NEAR(na.mean_offset[k], 0.0, 1e-6);
    }
    EXPECT_LT(r.dipole_length, 1e-5);
    EXPECT_LT(r.centre_distance, 1e-5);

    // The screen: the atom lines, and no angle lines for a dipole of 0.
    Symcon_State state;
    state.structure = s;
    Scripted sc("\n");
    Symcon_Ionic_Polarisation(sc.screen, state);
    const std::string out = sc.out.str();
    EXPECT_NE(out.find("\n => Atom:  Na1,  Charge:     1.00     Modified Multiplicity: 14\n"
                       " => (x,y,z):   0.00000  0.00000  0.00000  Qeff=  0.12500\n"),
              std::string::npos)
        << out;
    EXPECT_NE(out.find("\n => Atom:  Cl1,  Charge:    -1.00     Modified Multiplicity: 13\n"
                       " => (x,y,z):   0.50000  0.50000  0.50000  Qeff= -1.00000\n"),
              std::string::npos);
    EXPECT_NE(out.find("\n\n => Geometric centre of Q+ (fract. coordinates): (      0.5000      0.5000      0.5000 )\n"
                       " => Geometric centre of Q- (fract. coordinates): (      0.5000      0.5000      0.5000 )\n"),
              std::string::npos);
    EXPECT_EQ(occurrences(out, " => (x,y,z): "), 27u);
    EXPECT_EQ(out.find("Angle of Polarisation"), std::string::npos);
    const std::string tail = "\n \n => Press <enter> to continue ...";
    EXPECT_EQ(out.substr(out.size() - tail.size()), tail);
}

TEST(SymconPolarisation, PolarToyGivesThePointChargeDipole) {
    // P 4 m m, a = 3.99, c = 4.03 A; Ba2+ 0,0,0; Ti4+ 1/2,1/2,0.52;
    // O2- 1/2,1/2,0.03; O2- 1/2,0,0.48 (2c: also 0,1/2,0.48). By hand, the
    // sum of q r over the images of the symmetrised cell:
    //   Ba: 8 corners of 2/8 = 0.25 each: 0.25 x (4,4,4)          = ( 1,  1,  1   )
    //   Ti: 4 x (1/2,1/2,0.52)                                       = ( 2,  2,  2.08)
    //   O1: -2 x (1/2,1/2,0.03)                                      = (-1, -1, -0.06)
    //   O2: -1 at (1/2,0,.48), (1/2,1,.48); -1 at (0,1/2,.48), (1,1/2,.48)
    //                                                                = (-2, -2, -1.92)
    // Sum q r = (0, 0, 1.10). Q+ = Q- = 6, so C+ = (3,3,3.08)/6, C- =
    // (3,3,1.98)/6 (charge-weighted), p = 6 (C+ - C-) = (0,0,1.10) and
    // |P| = 1.10 x 4.03 = 4.433 e A; P = 1602.1765 x 4.433 / (3.99^2 x 4.03)
    // = 110.70 uC/cm^2; 4.433 x 1.6021766e-29 = 7.1024e-29 C m.
    const Loaded_Structure s = load("p4mm.gni");
    EXPECT_FLOAT_EQ(s.positive_total, 6.0f);
    const Polarisation_Result r = Ionic_Polarisation(s);
    ASSERT_EQ(r.refusal, Polarisation_Refusal::none) << r.message;
    EXPECT_EQ(r.positive_count, 9);
    EXPECT_EQ(r.negative_count, 5);
    EXPECT_NEAR(r.centre_positive[0], 0.5, 1e-6);
    EXPECT_NEAR(r.centre_negative[1], 0.5, 1e-6);
    EXPECT_NEAR(r.centre_positive[2], 3.08 / 6.0, 1e-6);
    EXPECT_NEAR(r.centre_negative[2], 1.98 / 6.0, 1e-6);
    EXPECT_NEAR(r.centre_distance, 4.03 * 1.10 / 6.0, 1e-5);
    EXPECT_NEAR(r.dipole_length, 4.433, 1e-5);
    EXPECT_NEAR(r.dipole[0], 0.0, 1e-6);
    EXPECT_NEAR(r.dipole[1], 0.0, 1e-6);
    EXPECT_NEAR(r.dipole[2], 4.433, 1e-5);
    EXPECT_NEAR(r.polarisation_micro_coulomb_cm2, 110.70, 0.005);
    EXPECT_NEAR(r.polarisation_coulomb_m2, 1.1070, 0.00005);

    Symcon_State state;
    state.structure = s;
    Scripted sc("\n");
    Symcon_Ionic_Polarisation(sc.screen, state);
    const std::string out = sc.out.str();
    // A 2-character label stands after two blanks; P lies along +c.
    EXPECT_NE(out.find("\n => Atom:   O2,  Charge:    -2.00     Modified Multiplicity:  4\n"), std::string::npos);
    EXPECT_NE(out.find(" => Angle of Polarisation vector with a-axis:     90.000 degrees\n"
                       " => Angle of Polarisation vector with b-axis:     90.000 degrees\n"
                       " => Angle of Polarisation vector with c-axis:      0.000 degrees\n"),
              std::string::npos)
        << out;
    EXPECT_NE(out.find(" => Ionic Dipolar Moment (electron.Angstrom):       4.4330\n"
                       " => Ionic Dipolar Moment (Coulomb.Metre):   0.7102E-28\n"),
              std::string::npos)
        << out;
    EXPECT_NE(out.find(" => Ionic Polarisation (uCoulomb/cm^2):     110.7025\n"), std::string::npos);
}

TEST(SymconPolarisation, LabelsFillAFieldOfFifteen) {
    // The label joined to ",  Charge: " (11 characters): cut on the right
    // beyond 15, right-aligned below.
    Loaded_Structure s = load("nacl.gni");
    s.atoms.Atoms[0].Label = "Sodium1";
    s.atoms.Atoms[1].Label = "Cl";
    Symcon_State state;
    state.structure = s;
    Scripted sc("\n");
    Symcon_Ionic_Polarisation(sc.screen, state);
    EXPECT_NE(sc.out.str().find("\n => Atom: Sodium1,  Charg    1.00     Modified"), std::string::npos);
    EXPECT_NE(sc.out.str().find("\n => Atom:   Cl,  Charge:    -1.00     Modified"), std::string::npos);
}

TEST(SymconPolarisation, RefusesWithoutStructureChargesOrBothSigns) {
    struct Case {
        const char* what;
        std::vector<float> charges;  // empty: nothing loaded
        Polarisation_Refusal refusal;
        const char* line;
    };
    const Case cases[] = {
        {"not loaded", {}, Polarisation_Refusal::no_structure,
         "\n\n => A CIF or GNI file must read before using this option! \n\n \n => Press"},
        {"one atom uncharged", {1.0f, 0.0f}, Polarisation_Refusal::no_charges,
         "\n => Calculation of P impossible. No charges have been provided! \n \n => Press"},
        {"0.001 counts as none", {0.001f, -1.0f}, Polarisation_Refusal::no_charges,
         "\n => Calculation of P impossible. No charges have been provided! \n \n => Press"},
        // The centre of the negative images would be 0/0.
        {"cations only", {1.0f, 2.0f}, Polarisation_Refusal::one_sign,
         "\n => Calculation of P impossible. The structure has no negative charges! \n \n => Press"},
        {"anions only", {-1.0f, -2.0f}, Polarisation_Refusal::one_sign,
         "\n => Calculation of P impossible. The structure has no positive charges! \n \n => Press"},
    };
    for (const Case& c : cases) {
        Symcon_State state;
        if (!c.charges.empty()) {
            state.structure = load("nacl.gni");
            for (std::size_t i = 0; i < c.charges.size(); ++i) state.structure.atoms.Atoms[i].Charge = c.charges[i];
        }
        EXPECT_EQ(Ionic_Polarisation(state.structure).refusal, c.refusal) << c.what;
        Scripted sc("\n");
        Symcon_Ionic_Polarisation(sc.screen, state);
        const std::string out = sc.out.str();
        // The screen's banner: one blank and 71 "=" under the title.
        const std::string banner = " \n               GENERAL CRYSTALLOGRAPHY CALCULATOR \n \n"
                                   "                     Atomistic Calculations \n " +
                                   std::string(71, '=') +
                                   "\n Calculating the ionic polarisation of a single symmetrized unit cell...\n \n";
        EXPECT_EQ(out.substr(0, banner.size()), banner) << c.what;
        EXPECT_NE(out.find(c.line), std::string::npos) << c.what << "\n" << out;
        EXPECT_EQ(out.find(" => Atom:"), std::string::npos) << c.what;
        EXPECT_EQ(out.find("nan"), std::string::npos) << c.what;
    }
    // The test is made on the structure loaded at each call: after a
    // structure without charges, one with charges gives the calculation.
    Symcon_State state;
    state.structure = load("nacl.gni");
    state.structure.atoms.Atoms[0].Charge = 0.0f;
    EXPECT_EQ(Ionic_Polarisation(state.structure).refusal, Polarisation_Refusal::no_charges);
    state.structure = load("nacl.gni");
    EXPECT_EQ(Ionic_Polarisation(state.structure).refusal, Polarisation_Refusal::none);
}

TEST(SymconPolarisation, VectorAngle) {
    struct Case {
        std::vector<float> u, v;
        float degrees;  // < 0: no angle
    };
    const Case cases[] = {
        {{1, 0, 0}, {0, 1, 0}, 90.0f},
        {{1, 0, 0}, {1, 1, 0}, 45.0f},
        {{1, 1, 1}, {1, 0, 0}, 54.735610f},  // acos(1/sqrt 3)
        {{0, 0, 2}, {0, 0, -5}, 180.0f},
        // Parallel vectors whose cosine rounds above 1 give 0, not NaN.
        {{0.1f, 0.1f, 0.1f}, {0.3f, 0.3f, 0.3f}, 0.0f},
        {{0, 0, 0}, {1, 0, 0}, -1.0f},
        {{1, 0, 0}, {0, 9e-6f, 0}, -1.0f},
    };
    for (const Case& c : cases) {
        const auto angle = Vector_Angle(c.u, c.v);
        if (c.degrees < 0) {
            EXPECT_FALSE(angle.has_value());
        } else {
            ASSERT_TRUE(angle.has_value());
            EXPECT_NEAR(*angle, c.degrees, 2e-3);
        }
    }
    Scripted sc("\n");
    const std::vector<float> zero = {0, 0, 0}, x = {1, 0, 0};
    EXPECT_FALSE(Symcon_Vector_Angle(sc.screen, zero, x).has_value());
    EXPECT_EQ(sc.out.str(), " -> One of the directions is [0 0 0] ... retry!\n \n => Press <enter> to continue ...");
}

TEST(SymconPolarisation, UnitConstantsAgreeWithTheElementaryCharge) {
    // e = 1.602176634e-19 C (exact in the SI since 2019; scipy.constants.e):
    // 1 e A = e x 1e-10 C m; 1 e/A^2 = e / 1e-20 C/m^2 = 100 x that uC/cm^2.
    constexpr double e = 1.602176634e-19;
    EXPECT_NEAR(Coulomb_Metre_Per_Electron_Angstrom / (e * 1e-10), 1.0, 1e-7);
    EXPECT_NEAR(Coulomb_Per_M2_Per_Electron_Per_A2 / (e / 1e-20), 1.0, 1e-7);
    EXPECT_NEAR(Micro_Coulomb_Per_Cm2_Per_Electron_Per_A2 / (e / 1e-20 * 1e6 / 1e4), 1.0, 1e-7);
}

}  // namespace
}  // namespace kestrel::symcon
