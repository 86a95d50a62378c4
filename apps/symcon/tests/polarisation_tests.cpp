// SPDX-License-Identifier: GPL-3.0-or-later
// The ionic polarisation of a symmetrised cell: the shares of boundary
// images, the rock-salt and polar-toy results derived by hand, the refusals
// (nothing loaded, no charges, charges of one sign only), the angle between
// vectors and the unit constants.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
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
    // three edge centres (q/4 on each of their 4 copies): 4 + 9 = 13.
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
    // Four whole ions of each sign.
    EXPECT_EQ(r.positive_count, 4);
    EXPECT_EQ(r.negative_count, 4);
    // The whole ions: Na at 0,0,0, 0,1/2,1/2, 1/2,0,1/2, 1/2,1/2,0 and Cl at
    // 1/2,1/2,1/2, 1/2,0,0, 0,1/2,0, 0,0,1/2: both means (1/4, 1/4, 1/4).
    for (int k = 0; k < 3; ++k) {
        EXPECT_NEAR(r.centre_positive[k], 0.25, 1e-6);
        EXPECT_NEAR(r.centre_negative[k], 0.25, 1e-6);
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
    EXPECT_NE(out.find("\n\n => Charge-weighted centre of the whole ions of Q+ (fract. coordinates): ("
                       "      0.2500      0.2500      0.2500 )\n"
                       " => Charge-weighted centre of the whole ions of Q- (fract. coordinates): ("
                       "      0.2500      0.2500      0.2500 )\n"),
              std::string::npos)
        << out;
    EXPECT_EQ(occurrences(out, " => (x,y,z): "), 27u);
    EXPECT_EQ(out.find("Angle of Polarisation"), std::string::npos);
    const std::string tail = "\n \n => Press <enter> to continue ...";
    EXPECT_EQ(out.substr(out.size() - tail.size()), tail);
}

// The point charges' dipole sum q r over the whole ions of the cell (each
// position reduced into [0, 1)), in fractional coordinates.
core::Vec3<double> point_charge_sum(const std::vector<std::pair<core::Vec3<double>, double>>& ions) {
    core::Vec3<double> p{};
    for (const auto& [x, q] : ions)
        for (int k = 0; k < 3; ++k) p[k] += q * (x[k] - std::floor(x[k]));
    return p;
}

TEST(SymconPolarisation, PolarToyGivesThePointChargeDipoleModuloTheQuantum) {
    // P 4 m m, a = 3.99, c = 4.03 A; Ba2+ 0,0,0; Ti4+ 1/2,1/2,zTi;
    // O2- 1/2,1/2,zO1; O2- 1/2,0,zO2 (2c: also 0,1/2,zO2). The dipole is the
    // sum of q r over these five ions, here written out by hand, and the
    // polarisation 1602.1765 |P| / V uC/cm^2 with V = 3.99^2 x 4.03. The
    // sum for the shipped positions: c (4 x 0.52 - 2 x 0.03 - 4 x 0.48) =
    // 0.10 c = 0.403 e A, 10.06 uC/cm^2. An ion on the face z = 0 and the
    // same ion 0.004 A off it give nearly the same dipole (the shared
    // boundary image must not make them differ by half a quantum). With the
    // origin moved by c/2 the sum is -3.90 c = -15.717 e A, 392.49 uC/cm^2:
    // the first value minus 4 c, two quanta of 2 e c / V = 201.28 uC/cm^2
    // (the charges' greatest common divisor is 2).
    const double a = 3.99, c = 4.03, volume = a * a * c;
    const struct {
        const char* what;
        float shift, z_ti, z_o1, z_o2;
        double micro_coulomb_cm2;  // the hand sums above, to 0.01
    } cases[] = {{"as shipped", 0.0f, 0.52f, 0.03f, 0.48f, 10.06},
                 {"O1 on the face", 0.0f, 0.52f, 0.0f, 0.48f, 16.10},
                 {"O1 off the face", 0.0f, 0.52f, 0.001f, 0.48f, 15.90},
                 {"origin moved by c/2", 0.5f, 0.52f, 0.03f, 0.48f, 392.49}};
    for (const auto& k : cases) {
        SCOPED_TRACE(k.what);
        Loaded_Structure s = load("p4mm.gni");
        EXPECT_FLOAT_EQ(s.positive_total, 6.0f);
        const float z[4] = {0.0f, k.z_ti, k.z_o1, k.z_o2};
        for (int i = 0; i < 4; ++i) s.atoms.Atoms[std::size_t(i)].Coords[2] = z[i] + k.shift;
        const double sh = k.shift;
        const core::Vec3<double> p = point_charge_sum({{{0, 0, sh}, 2.0},
                                                       {{0.5, 0.5, k.z_ti + sh}, 4.0},
                                                       {{0.5, 0.5, k.z_o1 + sh}, -2.0},
                                                       {{0.5, 0, k.z_o2 + sh}, -2.0},
                                                       {{0, 0.5, k.z_o2 + sh}, -2.0}});
        const Polarisation_Result r = Ionic_Polarisation(s);
        ASSERT_EQ(r.refusal, Polarisation_Refusal::none) << r.message;
        // Five whole ions: Ba and Ti positive, O1 and the two O2 negative.
        EXPECT_EQ(r.positive_count, 2);
        EXPECT_EQ(r.negative_count, 3);
        EXPECT_NEAR(r.dipole[0], a * p[0], 1e-5);
        EXPECT_NEAR(r.dipole[1], a * p[1], 1e-5);
        EXPECT_NEAR(r.dipole[2], c * p[2], 2e-5);
        EXPECT_NEAR(r.dipole_length, std::fabs(c * p[2]), 2e-5);
        EXPECT_NEAR(r.polarisation_micro_coulomb_cm2, 1602.1765 * std::fabs(c * p[2]) / volume, 1e-3);
        EXPECT_NEAR(r.polarisation_micro_coulomb_cm2, k.micro_coulomb_cm2, 0.005);
        // The centres: the charge-weighted means of the whole ions.
        EXPECT_NEAR(r.centre_positive[2], (2 * (sh - std::floor(sh)) + 4 * std::fmod(k.z_ti + sh, 1.0)) / 6, 1e-6);
        // The quantum 2 e R / V along each axis.
        EXPECT_TRUE(r.integer_charges);
        EXPECT_EQ(r.quantum_charge, 2.0);
        EXPECT_NEAR(r.quantum_micro_coulomb_cm2[0], 1602.1765 * 2 * a / volume, 1e-3);
        EXPECT_NEAR(r.quantum_micro_coulomb_cm2[2], 1602.1765 * 2 * c / volume, 1e-3);
        EXPECT_NEAR(r.quantum_micro_coulomb_cm2[2], 201.28, 0.005);
    }
    // The moved origin gives the shipped dipole modulo two quanta along c:
    // -15.717 = 0.403 - 2 x (2 x 4.03).
    Loaded_Structure s = load("p4mm.gni");
    const Polarisation_Result shipped = Ionic_Polarisation(s);
    for (auto& atom : s.atoms.Atoms) atom.Coords[2] += 0.5f;
    const Polarisation_Result moved = Ionic_Polarisation(s);
    EXPECT_NEAR(moved.dipole[2], -15.717, 1e-3);
    EXPECT_NEAR(moved.dipole[2] - shipped.dipole[2], -2 * 2 * c, 1e-4);

    // The listing of the shipped case: the symmetrised cell's images stay,
    // the centres are named for what they are, and the quantum follows the
    // polarisation.
    Symcon_State state;
    state.structure = load("p4mm.gni");
    Scripted sc("\n");
    Symcon_Ionic_Polarisation(sc.screen, state);
    const std::string out = sc.out.str();
    // A 2-character label stands after two blanks; P lies along +c. The
    // centres: C+ = (2 (0,0,0) + 4 (1/2,1/2,0.52)) / 6 = (1/3, 1/3, 0.34667),
    // C- = -((1/2,1/2,0.03) + (1/2,0,0.48) + (0,1/2,0.48)) x 2 / 6 =
    // (1/3, 1/3, 0.33) by hand; |P| = 6 x 0.01667 x 4.03 = 0.403 e A; with
    // V = 64.158003: P = 1602.1765 x 0.403 / V = 10.06386, the quanta
    // 1602.1765 x 2 x 3.99 / V = 199.27940 and x 2 x 4.03 / V = 201.27719.
    EXPECT_NE(out.find("\n => Atom:   O2,  Charge:    -2.00     Modified Multiplicity:  4\n"), std::string::npos);
    EXPECT_NE(out.find("\n\n => Charge-weighted centre of the whole ions of Q+ (fract. coordinates): ("
                       "      0.3333      0.3333      0.3467 )\n"
                       " => Charge-weighted centre of the whole ions of Q- (fract. coordinates): ("
                       "      0.3333      0.3333      0.3300 )\n"),
              std::string::npos)
        << out;
    EXPECT_NE(out.find(" => Ionic Dipolar Moment (electron.Angstrom):       0.4030\n"
                       " => Ionic Dipolar Moment (Coulomb.Metre):   0.6457E-29\n"),
              std::string::npos)
        << out;
    EXPECT_NE(out.find(" => Ionic Polarisation (uCoulomb/cm^2):      10.0639\n"
                       " => Polarisation quantum along a, b, c (uCoulomb/cm^2): ("
                       "    199.2794    199.2794    201.2772 ): P holds modulo it\n"
                       " => Angle of Polarisation vector with a-axis:     90.000 degrees\n"
                       " => Angle of Polarisation vector with b-axis:     90.000 degrees\n"
                       " => Angle of Polarisation vector with c-axis:      0.000 degrees\n"),
              std::string::npos)
        << out;
}

TEST(SymconPolarisation, CentrosymmetricCellsGiveNoneOrHalfAQuantumPerAxis) {
    // Rock salt (Na+ 0,0,0 and Cl- 1/2,1/2,1/2 in F m -3 m, four of each):
    // sum q r = (0,0,0) + (0,1/2,1/2) + (1/2,0,1/2) + (1/2,1/2,0) -
    // (1/2,1/2,1/2) - (1/2,0,0) - (0,1/2,0) - (0,0,1/2) = 0 by hand. CsCl (P m -3 m, Cs+ 0,0,0, Cl- 1/2,1/2,1/2):
    // -(1/2,1/2,1/2), half the quantum e a / V on each axis; a centrosymmetric
    // structure is not always at 0.
    struct Case {
        const char* what;
        std::string gni;
        double half_quanta;  // the dipole along each axis, in units of a/2
    };
    const Case cases[] = {
        {"rock salt", "Title NaCl\nCell 5.6402 5.6402 5.6402 90 90 90\nSpgr F m -3 m\n"
                      "Atom Na1 Na 0 0 0 0.5 1.0 0.0 1\nAtom Cl1 Cl 0.5 0.5 0.5 0.5 1.0 0.0 -1\n", 0.0},
        {"CsCl", "Title CsCl\nCell 4.123 4.123 4.123 90 90 90\nSpgr P m -3 m\n"
                 "Atom Cs1 Cs 0 0 0 0.5 1.0 0.0 1\nAtom Cl1 Cl 0.5 0.5 0.5 0.5 1.0 0.0 -1\n", -1.0},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        const std::string path = ::testing::TempDir() + "/symcon_polarisation_" + k.what + ".gni";
        {
            std::ofstream f(path);
            f << k.gni;
        }
        Loaded_Structure s;
        std::string message;
        ASSERT_TRUE(Load_Structure_File(path, "GNI", s, message)) << message;
        const Polarisation_Result r = Ionic_Polarisation(s);
        ASSERT_EQ(r.refusal, Polarisation_Refusal::none) << r.message;
        const double a = s.cell.Lengths[0];
        for (int i = 0; i < 3; ++i) EXPECT_NEAR(r.dipole[std::size_t(i)], k.half_quanta * a / 2, 1e-5) << i;
        EXPECT_NEAR(r.dipole_length, std::fabs(k.half_quanta) * std::sqrt(3.0) * a / 2, 1e-5);
        EXPECT_EQ(r.quantum_charge, 1.0);
        EXPECT_NEAR(r.quantum_micro_coulomb_cm2[1], 1602.1765 * a / (a * a * a), 1e-3);
        std::remove(path.c_str());
    }
}

TEST(SymconPolarisation, ChargesThatAreNotIntegersGiveTheQuantumPerUnitCharge) {
    Loaded_Structure s = load("nacl.gni");
    s.atoms.Atoms[0].Charge = 0.8f;
    s.atoms.Atoms[1].Charge = -0.8f;
    const Polarisation_Result r = Ionic_Polarisation(s);
    ASSERT_EQ(r.refusal, Polarisation_Refusal::none) << r.message;
    EXPECT_FALSE(r.integer_charges);
    EXPECT_EQ(r.quantum_charge, 1.0);
    Symcon_State state;
    state.structure = s;
    Scripted sc("\n");
    Symcon_Ionic_Polarisation(sc.screen, state);
    // 1602.1765 x 5.6402 / 5.6402^3 = 1602.1765 / 31.81186 = 50.36413.
    EXPECT_NE(sc.out.str().find(" => Polarisation quantum per unit charge along a, b, c (uCoulomb/cm^2): ("
                                "     50.3641     50.3641     50.3641 ): P holds modulo it\n"),
              std::string::npos)
        << sc.out.str();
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
