// SPDX-License-Identifier: GPL-3.0-or-later
// The structure-factor module's own rules: the kernel, the radiation words,
// the scattering data and their tables, the centring factors, the readiness
// of the tables, the update after a move, single reflections with their
// derivatives, the species record and the listing.
#include "kestrel/core/fixed_text.hpp"
#include "kestrel/core/units.hpp"
#include "kestrel/crystal/cell.hpp"
#include "kestrel/optim/sf_kernel.hpp"
#include "kestrel/optim/sf_listing.hpp"
#include "kestrel/optim/sf_scattering.hpp"
#include "kestrel/optim/sf_single.hpp"
#include "kestrel/optim/sf_species.hpp"
#include "kestrel/optim/sf_sums.hpp"
#include "kestrel/symmetry/set_spacegroup.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <numbers>
#include <string>
#include <vector>

namespace {

using namespace kestrel;
using namespace kestrel::optim;

// Looks up a group by symbol without checking the symmetry error flag, so a new test has to pass a
// symbol the library knows. A suffix such as ":1" picks the origin choice, which decides whether
// the inversion centre lies at the origin.
symmetry::Space_Group_Data group(const char* symbol) {
    symmetry::Space_Group_Data g;
    symmetry::Set_SpaceGroup(symbol, g);
    return g;
}

// Keeps the chemical and the scattering symbol apart because the module looks up neutron lengths
// by the first and X-ray coefficients by the second, as with Fe and FE+3.
struct Atom_Input {
    const char* chem;
    const char* scatt;
    float x, y, z, occ, biso;
    bool aniso;
};

// Fills the records in the order given, which the tests rely on when they index atoms. Labels are
// left unset.
crystal::Atom_List make_atoms(std::initializer_list<Atom_Input> inputs) {
    crystal::Atom_List atoms;
    crystal::Allocate_Atom_List(static_cast<int>(inputs.size()), atoms);
    std::size_t k = 0;
    for (const Atom_Input& s : inputs) {
        crystal::Atom_Record& a = atoms.Atoms[k++];
        a.Chem_Symbol = core::fixed(s.chem, 2);
        a.Scatt_Symbol = core::fixed(s.scatt, 4);
        a.Coords = {s.x, s.y, s.z};
        a.Occ = s.occ;
        a.Biso = s.biso;
        if (s.aniso) {
            a.Thermal_Kind = "aniso";
            // The order is 11, 22, 33, 12, 13, 23, as in the phase-term test. All anisotropic
            // atoms share these six values, and their Biso stays filled in as well.
            a.Aniso = {0.004f, 0.006f, 0.003f, 0.0007f, -0.0004f, 0.0009f};
        }
    }
    return atoms;
}

// Fe, O, Fe (the second iron anisotropic), as a test structure.
crystal::Atom_List iron_oxide() {
    // The order matters to the tests: index 0 and 2 are the irons and index 1 the oxygen, so there
    // are three atoms but two species, and atom number 3 is the one with the betas.
    return make_atoms({{"Fe", "Fe", 0.1234f, 0.2871f, 0.3312f, 1.0f, 0.45f, false},
                       {"O", "O", 0.4121f, 0.0713f, 0.1987f, 0.8f, 0.9f, false},
                       {"Fe", "Fe", 0.7311f, 0.6215f, 0.0542f, 0.5f, 0.3f, true}});
}

// Uses one orthogonal cell for whatever group is passed, even a cubic or trigonal one. That does
// no harm here because the structure-factor calls get no cell, only the indices and the stored s;
// index 1 0 0 has s = 1 / (2 x 9.3) = 0.0538.
crystal::Reflection_List reflections(const symmetry::Space_Group_Data& g, float s_max) {
    crystal::Crystal_Cell cell;
    crystal::Build_Crystal_Cell({9.3f, 10.1f, 11.4f}, {90.0f, 90.0f, 90.0f}, cell);
    crystal::Reflection_List list;
    crystal::Generate_Reflection_List(cell, g, false, 0.0f, s_max, "s", 400, list);
    return list;
}

// Blank lines are kept as empty strings, so the listings can be compared line by line. A file that
// cannot be opened gives an empty vector.
std::vector<std::string> read_unit_file(const std::string& path) {
    std::vector<std::string> lines;
    std::ifstream in(path);
    for (std::string l; std::getline(in, l);) lines.push_back(l);
    return lines;
}

// Runs f with output unit 31 connected to a scratch file; returns its lines.
template <class F>
std::vector<std::string> printed(F&& f) {
    // The process id in the name keeps test processes that run side by side from writing to the
    // same file.
    const std::string path =
        (std::filesystem::temp_directory_path() / ("sf_print_" + std::to_string(::getpid()) + ".txt")).string();
    EXPECT_EQ(core::unit_open(31, path, core::Open_Status::Replace, core::Open_Action::Write), 0);
    f(31);
    // The unit is closed before the file is read back, so that what was written to it has reached
    // the file.
    core::unit_close(31);
    std::vector<std::string> lines = read_unit_file(path);
    std::filesystem::remove(path);
    return lines;
}

// ---------------------------------------------------------------------------

TEST(SfKernel, SincosWithinOneUlpOfTheRoundedTrueValues) {
    // Angles from small to the size of 2 pi times 100 cycles, and beyond the
    // fast reduction's range, against double sin and cos rounded to float.
    for (double a = -700.0; a < 700.0; a += 0.0137) {
        // The reference below starts from this rounded x and not from a. Near 700 a float can be
        // 3e-5 away from the double, which would otherwise count as an error of the kernel.
        const float x = static_cast<float>(a);
        float s, c;
        SF_Sincos(x, s, c);
        const float se = static_cast<float>(std::sin(static_cast<double>(x)));
        const float ce = static_cast<float>(std::cos(static_cast<double>(x)));
        // The difference to the next float above |se| is one ulp at that size. The target 2.0 lies
        // above any sine, so the step goes upwards even when |se| is 1. ASSERT stops at the first
        // failure, since the loop has about 100000 steps.
        ASSERT_LE(std::fabs(s - se), std::nextafter(std::fabs(se), 2.0f) - std::fabs(se)) << x;
        ASSERT_LE(std::fabs(c - ce), std::nextafter(std::fabs(ce), 2.0f) - std::fabs(ce)) << x;
    }
    // For these sizes only an absolute error of 1e-6 is asked, not one ulp. The reference is still
    // exact in its argument, because a float converts to double without loss.
    for (float x : {1.0e5f, -3.3e6f, 1.0e20f}) {
        float s, c;
        SF_Sincos(x, s, c);
        EXPECT_NEAR(s, std::sin(static_cast<double>(x)), 1e-6) << x;
        EXPECT_NEAR(c, std::cos(static_cast<double>(x)), 1e-6) << x;
    }
    // A NaN angle must come out as NaN in both results and not as some ordinary number from the
    // range reduction.
    float s, c;
    SF_Sincos(NAN, s, c);
    EXPECT_TRUE(std::isnan(s) && std::isnan(c));
}

TEST(SfKernel, PhaseTermsAreTheFloatAnglesCosinesAndSines) {
    // Rotated indices up to +-60 and shifts in 24ths, as the tables hold
    // them; each term against the double sine and cosine of the same float
    // angle, rounded (one ulp allowed), weighted by the hand-written T.
    constexpr std::size_t n = 1003;  // not a multiple of any vector width
    std::vector<float> h1(n), h2(n), h3(n), ht(n), c(n), s(n), ct(n), st(n);
    for (std::size_t m = 0; m < n; ++m) {
        // The remainder is cast to int before 60 is taken off, as the unsigned subtraction would
        // wrap round. The three rows cover -60 to 60, -48 to 48 and -25 to 25; m = 1 gives -53,
        // -35 and -20 with a shift of 1/24.
        h1[m] = static_cast<float>(static_cast<int>(m * 7 % 121) - 60);
        h2[m] = static_cast<float>(static_cast<int>(m * 13 % 97) - 48);
        h3[m] = static_cast<float>(static_cast<int>(m * 5 % 51) - 25);
        ht[m] = static_cast<float>(m % 24) / 24.0f;
    }
    const float x = 0.1234567f, y = 0.7654321f, z = 0.3141593f;
    const std::array<float, 6> beta{0.001f, 0.002f, 0.0015f, 0.0002f, -0.0001f, 0.0003f};
    // A null beta pointer gives the bare cosines and sines. The second call takes the same angles
    // with the betas, so its terms can be checked as the bare ones times the thermal factor.
    SF_Phase_Terms(n, h1.data(), h2.data(), h3.data(), ht.data(), x, y, z, nullptr, c.data(), s.data());
    SF_Phase_Terms(n, h1.data(), h2.data(), h3.data(), ht.data(), x, y, z, &beta, ct.data(), st.data());
    for (std::size_t m = 0; m < n; ++m) {
        // The bracket is summed in float and only the product with 2 pi is formed in double and
        // rounded. For m = 0 it is -7.407 - 36.741 - 7.854 = -52.002 cycles, or about -326.74
        // radians. Summing it in double would give a slightly different angle and break the
        // one-ulp comparison.
        const float bracket = h1[m] * x + h2[m] * y + h3[m] * z + ht[m];
        const double phi = static_cast<float>(6.283185307179586 * static_cast<double>(bracket));
        const float ce = static_cast<float>(std::cos(phi));
        const float se = static_cast<float>(std::sin(phi));
        ASSERT_LE(std::fabs(c[m] - ce), std::nextafter(std::fabs(ce), 2.0f) - std::fabs(ce)) << m;
        ASSERT_LE(std::fabs(s[m] - se), std::nextafter(std::fabs(se), 2.0f) - std::fabs(se)) << m;
        // The mixed terms count twice, because each off-diagonal beta stands for two equal
        // elements of the tensor. For m = 0 the sum is q = 10.72 and the factor exp(-q) about
        // 2.2e-5.
        const double q = 0.001 * h1[m] * h1[m] + 0.002 * h2[m] * h2[m] + 0.0015 * h3[m] * h3[m] +
                         2 * 0.0002 * h1[m] * h2[m] - 2 * 0.0001 * h1[m] * h3[m] + 2 * 0.0003 * h2[m] * h3[m];
        ASSERT_NEAR(ct[m], std::exp(-q) * c[m], 1e-6) << m;
        ASSERT_NEAR(st[m], std::exp(-q) * s[m], 1e-6) << m;
    }
}

// The cases fix the rule for the word: a missing mode means X-rays, leading blanks are dropped,
// letters become capitals, and the result is cut or padded to three characters. An empty mode is
// not a missing one and gives three blanks.
TEST(SfScattering, RadiationWords) {
    struct Case {
        std::optional<std::string_view> mode;
        const char* word;
    };
    const Case cases[] = {{std::nullopt, "XRA"}, {"xray", "XRA"}, {"  ele", "ELE"},
                          {"Electrons", "ELE"}, {"NEUTRONS", "NEU"}, {"nuc", "NUC"},
                          {"N", "N  "}, {"", "   "}};
    for (const Case& c : cases) EXPECT_EQ(SF_Radiation_Word(c.mode), c.word) << c.word;
}

TEST(SfScattering, XrayFormFactorsWithTheNearestAnodeAndTheirTable) {
    crystal::Atom_List atoms = iron_oxide();
    crystal::Reflection_List reflex;
    crystal::Allocate_Reflection_List(reflex, 2);
    reflex.Refs[0].S = 0.0f;
    reflex.Refs[1].S = 0.3f;
    // lambda 1.8 lies nearer Fe K-alpha1 (1.93631) than Cu (1.54059): Fe
    // column, f'(Fe) = -2.095, f''(Fe) = 0.566, f'(O) = 0.069, f''(O) = 0.052
    // (anomalous table, row 26 and row 8).
    const std::vector<std::string> out = printed([&](int lun) {
        // The distances are 1.93631 - 1.8 = 0.13631 and 1.8 - 1.54059 = 0.25941, so the iron
        // column is taken as it stands, with no interpolation between the two.
        Set_Xray_Form_Factors(reflex, atoms, 1.8f, lun);
    });
    // A reference to the state shared by the whole module, so it shows whatever the last call left
    // there.
    const SF_State& st = sf_state();
    ASSERT_FALSE(st.error.flag);
    // AFP and AFPP are indexed by atom and not by species: entries 0 and 2 both hold iron's
    // values, while the printed table lists iron once.
    EXPECT_FLOAT_EQ(st.AFP[0], -2.095f);
    EXPECT_FLOAT_EQ(st.AFPP[0], 0.566f);
    EXPECT_FLOAT_EQ(st.AFP[2], -2.095f);
    // f0(0) of iron is the sum of its a and c: 11.7695 + 7.3573 + 3.5222 +
    // 2.3045 + 1.0369 = 25.9904; AF0 adds f'.
    EXPECT_NEAR(st.AF0[SF_Atom_Index(st, 0, 0)], 25.9904f - 2.095f, 2e-5);
    // At s = 0.3: sum a_k exp(-0.09 b_k) + c by hand (Fe row of Table 6.1.1.4).
    const double fe03 = 11.7695 * std::exp(-0.09 * 4.7611) + 7.3573 * std::exp(-0.09 * 0.3072) +
                        3.5222 * std::exp(-0.09 * 15.3535) + 2.3045 * std::exp(-0.09 * 76.8805) + 1.0369;
    // The second reflection has s squared = 0.09, the exponent used in the hand sum. No group was
    // passed to this call, so the table holds plain f0 + f' without a centring factor.
    EXPECT_NEAR(st.AF0[SF_Atom_Index(st, 0, 1)], fe03 - 2.095, 2e-5);
    const std::vector<std::string> expected = {
        "",
        "  INFORMATION FROM TABULATED X-RAY SCATTERING FACTORS",
        "  ===================================================",
        "",
        "",
        "   ATOMIC SCATTERING FACTOR COEFFICIENTS: {A(i),B(i),I=1,4},C  Dfp  Dfpp ",
        "",
        "   Number of chemically different species:   2",
        "",
        "   Atom     a1       b1       a2       b2       a3       b3       a4       b4        c      Dfp     Dfpp",
        "     Fe 11.76950  4.76110  7.35730  0.30720  3.52220 15.35350  2.30450 76.88050  1.03690 -2.09500  0.56600",
        "     O   3.04850 13.27710  2.28680  5.70110  1.54630  0.32390  0.86700 32.90890  0.25080  0.06900  0.05200",
        "",
        "",
        ""};
    EXPECT_EQ(out, expected);
}

// Both Fe1 and O2x lack a row of their own, and the message names the later one, in lower case and
// padded to four characters.
TEST(SfScattering, MissingSpeciesNamesTheLastAtomAndKeepsTheTable) {
    crystal::Atom_List atoms = make_atoms({{"Fe", "Fe", 0, 0, 0, 1, 0, false},
                                           {"Fe", "Fe1", 0, 0, 0, 1, 0, false},
                                           {"O", "O", 0, 0, 0, 1, 0, false},
                                           {"O", "O2x", 0, 0, 0, 1, 0, false}});
    crystal::Reflection_List reflex;
    crystal::Allocate_Reflection_List(reflex, 1);
    SF_State& st = sf_state();
    // A marker value in the table: if the failed call had cleared or partly filled AF0, the
    // comparison with four sevens would show it.
    st.AF0.assign(4, 7.0f);
    Set_Xray_Form_Factors(reflex, atoms);
    EXPECT_TRUE(st.error.flag);
    EXPECT_EQ(st.error.message, "The Species o2x  was not found");
    EXPECT_EQ(st.AF0, std::vector<float>(4, 7.0f));
    // The coefficient set-up alone must report the same failure as the full form-factor call.
    Set_Species_Coefficients(atoms);
    EXPECT_EQ(st.error.message, "The Species o2x  was not found");
    // An ion symbol finds its own row.
    crystal::Atom_List ions = make_atoms({{"Fe", "FE+3", 0, 0, 0, 1, 0, false}});
    Set_Species_Coefficients(ions);
    // The flag was raised by the calls before, so this also shows that a successful call clears
    // it.
    EXPECT_FALSE(st.error.flag);
    ASSERT_EQ(st.Num_Species, 1);
    EXPECT_EQ(st.Species_Z[0], 26.0f);
}

TEST(SfScattering, ElectronFormFactorIsMottBetheAndZeroAtTheOrigin) {
    crystal::Atom_List atoms = make_atoms({{"Fe", "Fe", 0, 0, 0, 1, 0, false}});
    crystal::Reflection_List reflex;
    crystal::Allocate_Reflection_List(reflex, 2);
    reflex.Refs[0].S = 0.0f;
    reflex.Refs[1].S = 0.25f;
    SF_State& st = sf_state();
    // Clears any f' left in the shared state by an earlier test, so that the expected values can
    // rest on Z and f0 alone.
    st.AFP.assign(1, 0.0f);
    Set_Electron_Form_Factors(reflex, atoms);
    ASSERT_FALSE(st.error.flag);
    // s = 0 would divide by zero: 0 stands there.
    EXPECT_EQ(st.AF0[0], 0.0f);
    // 0.023934 (26 - f0(0.25)) / 0.0625, f0 from the Fe row by hand.
    const double f0 = 11.7695 * std::exp(-0.0625 * 4.7611) + 7.3573 * std::exp(-0.0625 * 0.3072) +
                      3.5222 * std::exp(-0.0625 * 15.3535) + 2.3045 * std::exp(-0.0625 * 76.8805) + 1.0369;
    // With s = 0.25, f0 is about 18.36, so the value is 0.023934 x 7.64 / 0.0625, about 2.92. The
    // 26 is the atomic number of iron.
    EXPECT_NEAR(st.AF0[1], 0.023934 * (26.0 - f0) / 0.0625, 2e-5);
    // The single-reflection route gives 0 at s = 0 as well, not infinity.
    Set_Scattering_Factor_Tables(atoms, "ELE");
    float sf2 = -1;
    // The start value -1 shows that the call really writes the 0; s squared is passed as 0
    // together with indices 0 0 0.
    Structure_Factors_Of_List("S", "E", {0, 0, 0}, 0.0f, atoms, group("P 1"), sf2);
    EXPECT_EQ(sf2, 0.0f);
}

// The chemical symbols "fe" and "FE" differ only in case and must count as one species, which is
// why the table reports two species for three atoms.
TEST(SfScattering, NeutronLengthsAndTheirFailure) {
    crystal::Atom_List atoms = make_atoms({{"fe", "Fe", 0, 0, 0, 1, 0, false},
                                           {"O", "O", 0, 0, 0, 1, 0, false},
                                           {"FE", "Fe", 0, 0, 0, 1, 0, false}});
    const std::vector<std::string> out = printed([&](int lun) { Set_Neutron_Scattering_Lengths(atoms, lun); });
    const SF_State& st = sf_state();
    ASSERT_FALSE(st.error.flag);
    // Coherent lengths of the element table: Fe 0.945, O 0.5803 (1e-12 cm).
    EXPECT_EQ(st.AFP[0], 0.945f);
    EXPECT_EQ(st.AFP[1], 0.5803f);
    EXPECT_EQ(st.AFP[2], 0.945f);
    const std::vector<std::string> expected = {
        "",
        "  INFORMATION FROM TABULATED NEUTRON SCATTERING FACTORS",
        "  ===================================================",
        "",
        "  FERMI LENGTHS ",
        "   Number of chemically different species:   2",
        "",
        "   Atom     Fermi Length [10^(-12) cm]",
        "     FE         0.945000",
        "     O          0.580300",
        "",
        "",
        ""};
    EXPECT_EQ(out, expected);
    // The first atom is found and the second is not, so the failure arises after part of the list
    // has been handled.
    crystal::Atom_List bad = make_atoms({{"O", "O", 0, 0, 0, 1, 0, false}, {"Xx", "Xx", 0, 0, 0, 1, 0, false}});
    Set_Neutron_Scattering_Lengths(bad);
    EXPECT_TRUE(st.error.flag);
    EXPECT_EQ(st.error.message, "The Fermi Length of Species XX   was not found");
}

TEST(SfScattering, CentringFactorsOfTheTables) {
    // F d -3 m (origin 2): centre at the origin and 4 lattice translations,
    // factor 2 x 4 = 8; the reduced set has 24 operators.
    const symmetry::Space_Group_Data fd3m = group("F d -3 m");
    ASSERT_EQ(fd3m.Centre_Kind, 2);
    crystal::Atom_List atoms = make_atoms({{"Fe", "Fe", 0.1f, 0.2f, 0.3f, 1, 0, false}});
    crystal::Reflection_List reflex;
    crystal::Allocate_Reflection_List(reflex, 1);
    // Indices 2 2 0 are all even and so allowed by the F lattice. The stored s of 0 does not
    // belong to these indices, but the tables read s from the list, and 0 makes f0 the plain sum
    // of the coefficients.
    reflex.Refs[0].H = {2, 2, 0};
    reflex.Refs[0].S = 0.0f;
    Allocate_Form_Factor_Tables(reflex, atoms, fd3m, "xray", 1.54059f);
    const SF_State& st = sf_state();
    ASSERT_FALSE(st.error.flag);
    // The 24 operators times the factor 8 make up the 192 of the whole group, so nothing is
    // counted twice or left out.
    EXPECT_EQ(st.Nops, 24);
    // Cu column for iron: f' = -1.179, f'' = 3.204; f0(0) = 25.9904.
    EXPECT_NEAR(st.AF0[0], 8 * (25.9904f - 1.179f), 2e-4);
    EXPECT_FLOAT_EQ(st.AFPP[0], 8 * 3.204f);
    // For X-rays AFP keeps the bare f', since the factor already sits in AF0 and AFPP. For
    // neutrons AFP is the scattering length itself and carries the factor: 8 x 0.945 = 7.56.
    EXPECT_FLOAT_EQ(st.AFP[0], -1.179f);
    Allocate_Form_Factor_Tables(reflex, atoms, fd3m, "NEUTRONS");
    EXPECT_FLOAT_EQ(st.AFP[0], 8 * 0.945f);
    Allocate_Form_Factor_Tables(reflex, atoms, fd3m, " Ele");
    // Electrons have no imaginary part here, and the f'' left by the X-ray call before must be
    // gone.
    EXPECT_EQ(st.AFPP[0], 0.0f);
    // Origin 1 (centre off the origin): the inverted block 25..48 is summed,
    // with the factor 4 of the lattice only.
    const symmetry::Space_Group_Data fd3m1 = group("F d -3 m:1");
    ASSERT_EQ(fd3m1.Centre_Kind, 0);
    // With the centre off the origin the inversion cannot be folded into a factor of 2, so 48
    // operators times 4 again give 192.
    EXPECT_EQ(SF_Operator_Count(fd3m1), 48);
    EXPECT_EQ(SF_Centring_Factor(fd3m1), 4.0f);
    // Operator k and operator k + 24 must have opposite rotation parts, so the second half of the
    // list is the inverted first half.
    for (int k = 0; k < 24; ++k)
        for (int r = 0; r < 3; ++r)
            for (int c = 0; c < 3; ++c)
                ASSERT_EQ(fd3m1.Operators[static_cast<std::size_t>(24 + k)].Rotation_Part(r, c),
                          -fd3m1.Operators[static_cast<std::size_t>(k)].Rotation_Part(r, c));
}

// ---------------------------------------------------------------------------

std::vector<crystal::Reflection> fresh_setup(const crystal::Atom_List& atoms,
                                             const symmetry::Space_Group_Data& g,
                                             const crystal::Reflection_List& base, const char* mode) {
    // Works on a copy of the base list, but replaces the tables in the shared state. A test that
    // updates after calling this therefore updates the tables made here.
    crystal::Reflection_List reflex = base;
    Allocate_Form_Factor_Tables(reflex, atoms, g, mode, 1.54059f);
    Setup_Structure_Factors(atoms, g, reflex, mode, 1.54059f);
    return reflex.Refs;
}

// Compares floats for exact equality, so the update has to recompute the named atom's
// contributions and sum again as the set-up does. An update that subtracted the old term and added
// the new one would in general differ in the last digits.
TEST(SfSums, UpdateAfterAMoveEqualsAFreshSetUp) {
    // The groups cover no centre, a centre at the origin, a centre off the origin together with
    // the F lattice, and the R lattice.
    for (const char* symbol : {"P 21 21 21", "P 1 21/c 1", "F d -3 m:1", "R -3 m"}) {
        for (const char* mode : {"XRA", "NUC"}) {
            SCOPED_TRACE(std::string(symbol) + " " + mode);
            const symmetry::Space_Group_Data g = group(symbol);
            crystal::Atom_List atoms = iron_oxide();
            const crystal::Reflection_List base = reflections(g, 0.5f);
            ASSERT_GT(base.Num_Refs, 20);
            crystal::Reflection_List reflex = base;
            Allocate_Form_Factor_Tables(reflex, atoms, g, mode, 1.54059f);
            Setup_Structure_Factors(atoms, g, reflex, mode, 1.54059f);
            // Move the anisotropic iron (atom 3), then update it alone.
            atoms.Atoms[2].Coords = {0.3141f, 0.5926f, 0.5358f};
            // Atom numbers start at 1, so 3 names Atoms[2]. "CO" is the kind for moved
            // coordinates.
            const int moved[] = {3};
            Update_Structure_Factors(reflex, atoms, g, moved, 1, "CO", mode);
            const std::vector<crystal::Reflection> fresh = fresh_setup(atoms, g, base, mode);
            for (int i = 0; i < base.Num_Refs; ++i) {
                ASSERT_EQ(reflex.Refs[static_cast<std::size_t>(i)].F_Real, fresh[static_cast<std::size_t>(i)].F_Real) << i;
                ASSERT_EQ(reflex.Refs[static_cast<std::size_t>(i)].F_Imag, fresh[static_cast<std::size_t>(i)].F_Imag) << i;
                ASSERT_EQ(reflex.Refs[static_cast<std::size_t>(i)].Phase, fresh[static_cast<std::size_t>(i)].Phase) << i;
            }
            // A thermal change of atom 1 updated with " th".
            atoms.Atoms[0].Biso = 1.7f;
            // The occupancy changes along with Biso and must be taken up by the thermal update
            // too. The kind " th" is given with a leading blank and in lower case to show that
            // both are accepted.
            atoms.Atoms[0].Occ = 0.6f;
            const int first[] = {1};
            // The tables at this point come from the fresh set-up above, which already holds the
            // moved atom 3, so only atom 1 is out of date.
            Update_Structure_Factors(reflex, atoms, g, first, 1, " th", mode);
            const std::vector<crystal::Reflection> fresh2 = fresh_setup(atoms, g, base, mode);
            for (int i = 0; i < base.Num_Refs; ++i)
                ASSERT_EQ(reflex.Refs[static_cast<std::size_t>(i)].Fc, fresh2[static_cast<std::size_t>(i)].Fc) << i;
        }
    }
}

TEST(SfSums, UpdateSkipsAtomNumbersOutsideTheListAndOtherKinds) {
    const symmetry::Space_Group_Data g = group("P 21 21 21");
    crystal::Atom_List atoms = iron_oxide();
    crystal::Reflection_List reflex = reflections(g, 0.4f);
    Allocate_Form_Factor_Tables(reflex, atoms, g);
    Setup_Structure_Factors(atoms, g, reflex);
    // Copies of the table and of the reflections, taken before anything changes, to compare with
    // after every call below.
    const std::vector<float> aj = sf_state().Aj;
    const std::vector<crystal::Reflection> before = reflex.Refs;
    // The first atom is moved, but no call below may notice it until an update both names the atom
    // and gives a known kind. An accidental update would change Aj and show up.
    atoms.Atoms[0].Coords = {0.9f, 0.9f, 0.9f};
    // 0, 4 and -1 name no atom; num_listed beyond the array counts its size.
    const int numbers[] = {0, 4, -1};
    Update_Structure_Factors(reflex, atoms, g, numbers, 99);
    EXPECT_EQ(sf_state().Aj, aj);
    EXPECT_EQ(reflex.Refs, before);
    // A one-letter kind or other letters change no table.
    const int one[] = {1};
    // The kind is read as a word, not as a set of letters: "OC" has the letters of "CO" and still
    // changes nothing.
    for (const char* kind : {"C", "XY", "OC"}) {
        Update_Structure_Factors(reflex, atoms, g, one, 1, kind);
        EXPECT_EQ(sf_state().Aj, aj) << kind;
    }
    // num_listed 0 re-sums only.
    Update_Structure_Factors(reflex, atoms, g, one, 0);
    // The sum runs over the old table, so the result equals the earlier one although the atom list
    // now holds other coordinates.
    EXPECT_EQ(reflex.Refs, before);
}

TEST(SfSums, TablesAreRemadeWhenTheyDoNotFitAndAFailedAllocationClearsReadiness) {
    const symmetry::Space_Group_Data g = group("P 1 21/c 1");
    const crystal::Atom_List atoms = iron_oxide();
    const crystal::Reflection_List small = reflections(g, 0.3f);
    const crystal::Reflection_List large = reflections(g, 0.5f);
    ASSERT_LT(small.Num_Refs, large.Num_Refs);
    // The reference is computed first, since every later step overwrites the shared tables.
    const std::vector<crystal::Reflection> expected = fresh_setup(atoms, g, large, "XRA");

    // Tables made for fewer reflections: the set-up remakes them.
    crystal::Reflection_List a = small;
    Allocate_Form_Factor_Tables(a, atoms, g, "XRA", 1.54059f);
    crystal::Reflection_List b = large;
    // The set-up must notice that the tables hold fewer reflections than its list and make new
    // ones. Summing over the old ones would read past their end or miss reflections.
    Setup_Structure_Factors(atoms, g, b, "XRA", 1.54059f);
    EXPECT_EQ(b.Refs, expected);

    // Only the scattering set-up ran: the list tables are made first.
    Set_Scattering_Factor_Tables(atoms, "XRA", 1.54059f);
    // Readiness alone says nothing about the size of the list tables: it is already true here,
    // although only the scattering data were set.
    EXPECT_TRUE(sf_state().Tables_Ready);
    crystal::Reflection_List c = large;
    Setup_Structure_Factors(atoms, g, c, "XRA", 1.54059f);
    EXPECT_EQ(c.Refs, expected);

    // Tables too large to hold (20000 atoms x 14000 reflections, beyond 2^28
    // elements): the allocation fails, readiness is cleared, the set-up
    // returns without touching the reflections.
    crystal::Atom_List many;
    crystal::Allocate_Atom_List(20000, many);
    for (auto& at : many.Atoms) at.Scatt_Symbol = "O   ";
    crystal::Reflection_List lots;
    crystal::Allocate_Reflection_List(lots, 14000);
    Allocate_Form_Factor_Tables(lots, many, g);
    EXPECT_TRUE(sf_state().error.flag);
    EXPECT_EQ(sf_state().error.message, "Error on memory for AF0");
    EXPECT_FALSE(sf_state().Tables_Ready);
    // A marker in one reflection, to show that neither the set-up nor the update writes to the
    // list once the allocation has failed.
    lots.Refs[5].Fc = 3.0f;
    Setup_Structure_Factors(many, g, lots);
    EXPECT_EQ(sf_state().error.message, "Error on memory for AF0");
    EXPECT_EQ(lots.Refs[5].Fc, 3.0f);
    // An update or sum on tables that do not hold the lists changes nothing.
    const int one[] = {1};
    Update_Structure_Factors(lots, many, g, one, 1);
    EXPECT_EQ(lots.Refs[5].Fc, 3.0f);
}

TEST(SfSums, EdgeCasesOfTheSums) {
    const symmetry::Space_Group_Data g = group("P -1");
    crystal::Reflection_List reflex = reflections(g, 0.4f);
    // No atoms: every F is 0 with phase 0.
    crystal::Atom_List none;
    Allocate_Form_Factor_Tables(reflex, none, g);
    Setup_Structure_Factors(none, g, reflex);
    for (const auto& r : reflex.Refs) {
        EXPECT_EQ(r.Fc, 0.0f);
        EXPECT_EQ(r.Phase, 0.0f);
        // Also rules out a negative zero, which would pass the comparison with 0.0f.
        EXPECT_FALSE(std::signbit(r.Phase));
    }
    // Centre at the origin, neutrons: B = 0 and phases 0 or 180; the
    // modulus is |A|.
    crystal::Atom_List atoms = iron_oxide();
    Allocate_Form_Factor_Tables(reflex, atoms, g, "NUC");
    Setup_Structure_Factors(atoms, g, reflex, "NUC");
    // Counts the reflections with negative A. Without at least one, the 180 degree branch would
    // never have been tested.
    int negative = 0;
    for (const auto& r : reflex.Refs) {
        EXPECT_EQ(r.F_Imag, 0.0f);
        // Exact equality is possible because B is exactly 0, so the modulus needs no rounding
        // beyond that of A.
        EXPECT_EQ(r.Fc, std::fabs(r.F_Real));
        EXPECT_EQ(r.Phase, r.F_Real < 0 ? 180.0f : 0.0f);
        negative += r.F_Real < 0;
    }
    EXPECT_GT(negative, 0);
    // A lower-case word fills the tables but sums nothing.
    crystal::Reflection_List untouched = reflections(g, 0.4f);
    Setup_Structure_Factors(atoms, g, untouched, "nuc");
    // The generated list starts with Fc = 0, so a zero here means nothing was written. Allocating
    // the tables accepts words in any case, the summing does not.
    for (const auto& r : untouched.Refs) EXPECT_EQ(r.Fc, 0.0f);

    // One oxygen atom (b = 0.5803e-12 cm) at x = (0.1, 0.2, 0.3), Biso 0.5,
    // by hand: in P -1, F = 2 b exp(-Biso s^2) cos(2 pi h.x); in P 1,
    // |F| = b exp(-Biso s^2) with the phase 360 h.x reduced to [0, 360).
    crystal::Atom_List one = make_atoms({{"O", "O", 0.1f, 0.2f, 0.3f, 1.0f, 0.5f, false}});
    for (const char* symbol : {"P -1", "P 1"}) {
        SCOPED_TRACE(symbol);
        const symmetry::Space_Group_Data gg = group(symbol);
        crystal::Reflection_List list = reflections(gg, 0.3f);
        ASSERT_GT(list.Num_Refs, 10);
        Allocate_Form_Factor_Tables(list, one, gg, "NUC");
        Setup_Structure_Factors(one, gg, list, "NUC");
        for (const auto& r : list.Refs) {
            const double hx = 0.1 * r.H[0] + 0.2 * r.H[1] + 0.3 * r.H[2];
            // The thermal factor uses s squared. For indices 1 0 0, s is 0.0538 and t = 0.5803 x
            // exp(-0.5 x 0.00289) = 0.5795.
            const double t = 0.5803 * std::exp(-0.5 * double{r.S} * r.S);
            if (gg.Centre_Kind == 2) {
                // The atom and its inverse add up to twice the cosine, and their sines cancel.
                // With hx = 0.1 this is 2 x 0.5795 x cos(36 degrees) = 0.9376.
                EXPECT_NEAR(r.F_Real, 2 * t * std::cos(2 * std::numbers::pi * hx), 2e-6);
            } else {
                EXPECT_NEAR(r.Fc, t, 2e-6);
                // Taking off the floor brings negative products into range as well: hx = -0.1
                // becomes 0.9, or 324 degrees.
                const double phase = 360.0 * (hx - std::floor(hx));
                // The remainder wraps the difference to within 180 degrees either way, so a phase
                // of 359.999 agrees with one of 0.
                EXPECT_NEAR(std::remainder(r.Phase - phase, 360.0), 0.0, 2e-3);
            }
        }
    }
}

// ---------------------------------------------------------------------------

TEST(SfSingle, AgreesWithTheListRouteAndItsTabledForm) {
    // Three routes are compared for each group. The second one reads the tables of the list set-up
    // and so has to run before those are replaced by plain scattering data further down.
    for (const char* symbol : {"P 21 21 21", "P 1 21/c 1", "P n n n:1", "I 41/a m d"}) {
        SCOPED_TRACE(symbol);
        const symmetry::Space_Group_Data g = group(symbol);
        const crystal::Atom_List atoms = iron_oxide();
        crystal::Reflection_List reflex = reflections(g, 0.45f);
        Allocate_Form_Factor_Tables(reflex, atoms, g, "XRA", 1.54059f);
        Setup_Structure_Factors(atoms, g, reflex, "XRA", 1.54059f);
        for (int i = 0; i < reflex.Num_Refs; ++i) {
            const crystal::Reflection& r = reflex.Refs[static_cast<std::size_t>(i)];
            float sf2 = 0;
            std::complex<float> fc;
            Structure_Factor_Of_Tabled_Reflection("S", "X", i + 1, r.S * r.S, atoms, g, sf2, {}, &fc);
            // The bound is absolute for weak reflections and relative for strong ones, through the
            // term 1 + Fc. The square gets twice the factor, as its relative error is about
            // double.
            EXPECT_NEAR(fc.real(), r.F_Real, 2e-5f * (1 + r.Fc));
            EXPECT_NEAR(fc.imag(), r.F_Imag, 2e-5f * (1 + r.Fc));
            EXPECT_NEAR(sf2, r.Fc * r.Fc, 4e-5f * (1 + r.Fc * r.Fc));
        }
        // From here on the single-reflection route computes form factors from the species data at
        // the s it is given, and no longer reads the per-reflection tables.
        Set_Scattering_Factor_Tables(atoms, "XRA", 1.54059f);
        ASSERT_FALSE(sf_state().error.flag);
        for (int i = 0; i < reflex.Num_Refs; ++i) {
            const crystal::Reflection& r = reflex.Refs[static_cast<std::size_t>(i)];
            float sf2 = 0;
            std::complex<float> fc;
            // The form letter is accepted in lower case, unlike the radiation letter tested below.
            Structure_Factors_Of_List("s", "X", r.H, r.S * r.S, atoms, g, sf2, {}, &fc);
            EXPECT_NEAR(fc.real(), r.F_Real, 2e-5f * (1 + r.Fc));
            EXPECT_NEAR(fc.imag(), r.F_Imag, 2e-5f * (1 + r.Fc));
            // The powder form is the Friedel mean: with h and -h from the
            // single-crystal form, (|F(h)|^2 + |F(-h)|^2) / 2.
            float p2 = 0, minus = 0;
            Structure_Factors_Of_List("p", "X", r.H, r.S * r.S, atoms, g, p2);
            Structure_Factors_Of_List("S", "X", {-r.H[0], -r.H[1], -r.H[2]}, r.S * r.S, atoms, g, minus);
            EXPECT_NEAR(p2, 0.5f * (sf2 + minus), 1e-5f * (1 + sf2));
        }
        // A radiation letter in lower case is none of N, X, E.
        float sf2 = 5;
        // The variable starts at 5, so the 0 shows that an unknown radiation clears the result
        // instead of leaving the caller's value in place.
        Structure_Factors_Of_List("S", "x", {1, 0, 0}, 0.01f, atoms, g, sf2);
        EXPECT_EQ(sf2, 0.0f);
    }
}

// Sf2 as a function of one parameter, for the central differences.
float sf2_with(crystal::Atom_List atoms, int atom, int which, float value, const char* mode,
               const crystal::Hkl& h, float s2, const symmetry::Space_Group_Data& g) {
    // The atom list comes by value, so the change stays inside this call. The scattering tables
    // must already be set for the same atoms; they need no renewal, because form factors do not
    // depend on the parameters changed here.
    crystal::Atom_Record& a = atoms.Atoms[static_cast<std::size_t>(atom)];
    // Parameters are numbered 0 to 2 for the coordinates, 3 for the occupancy, 4 for Biso and 5 to
    // 10 for the betas, so 7 means Aniso[2].
    if (which < 3) a.Coords[static_cast<std::size_t>(which)] = value;
    else if (which == 3) a.Occ = value;
    else if (which == 4) a.Biso = value;
    else a.Aniso[static_cast<std::size_t>(which - 5)] = value;
    float sf2 = 0;
    Structure_Factors_Of_List(mode, "X", h, s2, atoms, g, sf2);
    return sf2;
}

// Reads a parameter by the same numbering as the function above. The two must be changed together,
// or the differences would be taken around the wrong value.
float parameter(const crystal::Atom_Record& a, int which) {
    if (which < 3) return a.Coords[static_cast<std::size_t>(which)];
    if (which == 3) return a.Occ;
    if (which == 4) return a.Biso;
    return a.Aniso[static_cast<std::size_t>(which - 5)];
}

// Checks the analytic derivatives of Sf2 for eleven parameters of each of three atoms, in the
// powder and the single-crystal form, against differences of the function itself.
TEST(SfSingle, DerivativesAgreeWithCentralDifferences) {
    for (const char* symbol : {"P 21 21 21", "P -1", "P n n n:1"}) {
        for (const char* mode : {"P", "S"}) {
            SCOPED_TRACE(std::string(symbol) + " " + mode);
            const symmetry::Space_Group_Data g = group(symbol);
            crystal::Atom_List atoms = iron_oxide();
            // Codes: atom k, parameter p gets code 11 k + p + 1; atom 2 (O)
            // shares its codes with atom 1 for x (a constraint), and the
            // multiplier of atom 3's z is negative.
            for (int k = 0; k < 3; ++k) {
                crystal::Atom_Record& a = atoms.Atoms[static_cast<std::size_t>(k)];
                for (int m = 0; m < 3; ++m) {
                    // Codes start at 1 and derivatives are stored at code - 1. The z of the third
                    // atom has k = 2 and m = 2, so code 25 and element 24.
                    a.Coords_Code[static_cast<std::size_t>(m)] = 11 * k + m + 1;
                    a.Coords_Multiplier[static_cast<std::size_t>(m)] = 1;
                }
                a.Occ_Code = 11 * k + 4;
                a.Biso_Code = 11 * k + 5;
                for (int m = 0; m < 6; ++m) a.Aniso_Code[static_cast<std::size_t>(m)] = 11 * k + 6 + m;
            }
            // The derivative is multiplied by this factor, so the element for this z must come out
            // with its sign turned.
            atoms.Atoms[2].Coords_Multiplier[2] = -1;
            Set_Scattering_Factor_Tables(atoms, "XRA", 1.54059f);
            const crystal::Hkl h{2, -1, 3};
            const float s2 = 0.09f;
            // Three atoms times eleven parameters. The vector starts at zero because contributions
            // are added to it.
            std::vector<float> deriv(33, 0.0f);
            float sf2 = 0;
            Structure_Factors_Of_List(mode, "X", h, s2, atoms, g, sf2, deriv);
            // Makes sure the chosen reflection is not a weak one, for which the derivatives would
            // say little.
            ASSERT_GT(sf2, 1.0f);
            double scale = 0;
            // The largest derivative sets the tolerance for all: differences of single-precision
            // values carry an absolute noise that would swamp a relative test on a small
            // derivative.
            for (float d : deriv) scale = std::max(scale, static_cast<double>(std::fabs(d)));
            for (int k = 0; k < 3; ++k) {
                for (int p = 0; p < 11; ++p) {
                    const float v = parameter(atoms.Atoms[static_cast<std::size_t>(k)], p);
                    const float step = p < 3 ? 1e-3f : p < 5 ? 1e-2f : 1e-3f;
                    // An isotropic atom's beta terms are differentiated as
                    // those of an anisotropic atom with zero betas.
                    crystal::Atom_List probe = atoms;
                    // Without this switch the changed beta of an isotropic atom would have no
                    // effect on Sf2 and the difference would be 0.
                    if (p >= 5) probe.Atoms[static_cast<std::size_t>(k)].Thermal_Kind = "aniso";
                    // Steps to both sides cancel the second-order error of a one-sided difference.
                    // The first value is cast so that the subtraction is done in double.
                    const double num =
                        (static_cast<double>(sf2_with(probe, k, p, v + step, mode, h, s2, g)) -
                         sf2_with(probe, k, p, v - step, mode, h, s2, g)) / (2.0 * step);
                    const double sign = (k == 2 && p == 2) ? -1.0 : 1.0;
                    EXPECT_NEAR(deriv[static_cast<std::size_t>(11 * k + p)], sign * num, 2e-3 * scale)
                        << "atom " << k + 1 << " parameter " << p;
                }
            }
            // A code of zero adds nothing; a shared code adds both atoms.
            atoms.Atoms[1].Coords_Code[0] = 1;
            atoms.Atoms[0].Biso_Code = 0;
            std::vector<float> shared(33, 0.0f);
            Structure_Factors_Of_List(mode, "X", h, s2, atoms, g, sf2, shared);
            // The first atom's x has code 1 and element 0, the second atom's x had code 12 and
            // element 11. Now that both use code 1, their derivatives must add up in element 0.
            EXPECT_NEAR(shared[0], deriv[0] + deriv[11], 1e-4 * scale);
            // Element 4 belonged to the first atom's Biso, whose code is now 0, and no other
            // parameter uses code 5.
            EXPECT_EQ(shared[4], 0.0f);
        }
    }
}

// With an inversion centre F(h) equals F(-h) even with anomalous scattering, so the mean of the
// powder form equals the single-crystal value.
TEST(SfSingle, CentrosymmetricModesAgree) {
    const symmetry::Space_Group_Data g = group("P 1 21/c 1");
    const crystal::Atom_List atoms = iron_oxide();
    Set_Scattering_Factor_Tables(atoms, "XRA", 1.54059f);
    float p = 0, s = 0;
    Structure_Factors_Of_List("P", "X", {1, 2, 3}, 0.1f, atoms, g, p);
    Structure_Factors_Of_List("S", "X", {1, 2, 3}, 0.1f, atoms, g, s);
    EXPECT_NEAR(p, s, 1e-5f * s);
}

// ---------------------------------------------------------------------------

core::File_Line_List line_list(std::initializer_list<const char*> lines) {
    // The line count is stored beside the lines, so both are set here. Tests that append lines by
    // hand have to update the count themselves.
    core::File_Line_List list;
    for (const char* l : lines) list.Lines.emplace_back(l);
    list.Line_Count = static_cast<int>(list.Lines.size());
    return list;
}

TEST(SfSpecies, ReadingAdditionalScatteringFactors) {
    Scattering_Species add;
    bool ok = false;
    std::string mess;
    Read_Additional_Form_Factors(line_list({"title", "  b_O 0.5803 0", "DELT_Fe -1.2, 3.3",
                                            "xcoeff_Ferro 1 2 3 4 5 6 7 8 9", "B_ 0.1 0.2"}),
                                 add, ok, mess);
    ASSERT_TRUE(ok) << mess;
    // Five lines give four entries: "title" starts with no keyword and is passed over. Keywords
    // are accepted in either case and after leading blanks, and a comma may separate the numbers.
    ASSERT_EQ(add.Num, 4);
    EXPECT_EQ(add.Symb[0], "O     ");
    EXPECT_EQ(add.Br[0], 0.5803f);
    EXPECT_EQ(add.Bi[0], 0.0f);
    EXPECT_EQ(add.Symb[1], "Fe    ");
    EXPECT_EQ(add.Dfp[1], -1.2f);
    EXPECT_EQ(add.Dfpp[1], 3.3f);
    // The symbol after the keyword is cut to four characters and padded to six, so "Ferro" becomes
    // "Ferr".
    EXPECT_EQ(add.Symb[2], "Ferr  ");
    // The nine numbers are read as four a, four b and then c, so the fourth is a[3], the fifth
    // b[0] and the ninth c. The printed tables alternate a and b instead.
    EXPECT_EQ(add.Xcoef[2].a[3], 4.0f);
    EXPECT_EQ(add.Xcoef[2].b[0], 5.0f);
    EXPECT_EQ(add.Xcoef[2].c, 9.0f);
    EXPECT_EQ(std::string(add.Xcoef[2].Key, 4), "Ferr");
    // Nothing follows the underscore in "B_", and the entry is still accepted, with a blank
    // symbol.
    EXPECT_EQ(add.Symb[3], "      ");
    EXPECT_EQ(add.Br[3], 0.1f);

    struct Bad {
        const char* line;
        const char* message;
    };
    const Bad bad[] = {
        {"B_Fe", "Error reading scattering length on line containing: B_Fe"},
        {"DELT_Fe 1.0 x", "Error reading anomalous scattering terms on line containing: DELT_Fe 1.0 x"},
        {"XCOEFF_Fe_without_any_blank", "Error reading X-ray scattering coefficients on line containing: XCOEFF_Fe_without_any_blank"}};
    for (const Bad& b : bad) {
        // The record still holds entries from the first reading, so the count of 0 after the
        // failure shows that it is cleared.
        Read_Additional_Form_Factors(line_list({b.line}), add, ok, mess);
        EXPECT_FALSE(ok);
        EXPECT_EQ(mess, b.message);
        EXPECT_EQ(add.Num, 0);
    }
    core::File_Line_List twenty, twentyone;
    // Puts twenty lines into the first list and the last one into the second, which then receives
    // copies of the twenty to reach twenty-one.
    for (int k = 0; k < 21; ++k) (k < 20 ? twenty : twentyone).Lines.push_back("B_O 0.58 0");
    twentyone.Lines.insert(twentyone.Lines.end(), twenty.Lines.begin(), twenty.Lines.end());
    twenty.Line_Count = 20;
    twentyone.Line_Count = 21;
    Read_Additional_Form_Factors(twenty, add, ok, mess);
    EXPECT_TRUE(ok);
    // Equal lines are not merged: twenty times the same symbol makes twenty entries.
    EXPECT_EQ(add.Num, 20);
    Read_Additional_Form_Factors(twentyone, add, ok, mess);
    EXPECT_FALSE(ok);
    EXPECT_EQ(mess, "The number of additional scattering factors is limited to  20 !!!");
    EXPECT_EQ(add.Num, 0);
    // Every line is read first: a bad line after the 21st entry is reported.
    twentyone.Lines.push_back("B_Fe");
    twentyone.Line_Count = 22;
    Read_Additional_Form_Factors(twentyone, add, ok, mess);
    // The reading error takes precedence over the limit, although the limit is passed one line
    // earlier.
    EXPECT_EQ(mess, "Error reading scattering length on line containing: B_Fe");
}

TEST(SfSpecies, SpeciesOfAnAtomListAndAllRadiations) {
    crystal::Atom_List atoms = make_atoms({{"fe", "Fe1", 0.1f, 0.2f, 0.3f, 1.0f, 0.5f, false},
                                           {"O", "O", 0.4f, 0.1f, 0.2f, 0.9f, 0.8f, false},
                                           {"FE", "Fe1", 0.7f, 0.6f, 0.05f, 0.5f, 0.3f, true}});
    Scattering_Species sp;
    bool ok = false;
    std::string mess;
    Scattering_Species add;
    Read_Additional_Form_Factors(line_list({"B_Fe1 0.97 0.01", "B_O 0 0.5"}), add, ok, mess);
    ASSERT_TRUE(ok);
    Set_Scattering_Species(atoms, sp, ok, mess, 1.54059f, std::nullopt, &add);
    ASSERT_TRUE(ok) << mess;
    ASSERT_EQ(sp.Num, 2);
    // The call rewrites the chemical symbol with a capital first letter, so "fe" and "FE" end up
    // equal and share a species.
    EXPECT_EQ(atoms.Atoms[0].Chem_Symbol, "Fe");
    EXPECT_EQ(atoms.Atoms[2].Chem_Symbol, "Fe");
    EXPECT_EQ(atoms.Atoms[2].Z, 26);
    // The first index of each atom holds its species number, counted from 1 in order of first
    // appearance.
    EXPECT_EQ(atoms.Atoms[0].Indices[0], 1);
    EXPECT_EQ(atoms.Atoms[1].Indices[0], 2);
    EXPECT_EQ(atoms.Atoms[2].Indices[0], 1);
    // "Fe1" falls back to the element's key; the user's length replaces the
    // table's (0.945), a zero user length does not replace oxygen's 0.5803.
    EXPECT_EQ(std::string(sp.Xcoef[0].Key, 4), "fe  ");
    EXPECT_EQ(sp.Symb[0], "Fe1   ");
    EXPECT_EQ(sp.Br[0], 0.97f);
    EXPECT_EQ(sp.Bi[0], 0.01f);
    EXPECT_EQ(sp.Br[1], 0.5803f);
    // The two parts of a user length are judged separately: the zero real part left the table's
    // value in place, while the imaginary part 0.5 is taken.
    EXPECT_EQ(sp.Bi[1], 0.5f);
    EXPECT_EQ(sp.Dfp[0], -1.179f);
    EXPECT_EQ(sp.Dfpp[0], 3.204f);

    // The three radiations at once agree with the single-reflection route
    // for X-rays (same f', f'' and coefficients) and neutrons (real b).
    // The list's route looks the scattering symbols up exactly.
    atoms.Atoms[0].Scatt_Symbol = "Fe  ";
    atoms.Atoms[2].Scatt_Symbol = "Fe  ";
    // Called again without the user's entries, so that the lengths return to the table's real
    // values, which are the ones the neutron route below uses.
    Set_Scattering_Species(atoms, sp, ok, mess, 1.54059f);
    const symmetry::Space_Group_Data g = group("P 21 21 21");
    std::complex<float> fn, fx, fe, ref;
    const crystal::Hkl h{1, 2, 3};
    const float s2 = 0.08f;
    // All three results come from the species record at once. The reference below comes from the
    // shared tables, which must be set again for each radiation before it is computed.
    Structure_Factors_All_Radiations({1, 2, 3}, s2, atoms, g, sp, fn, fx, fe);
    Set_Scattering_Factor_Tables(atoms, "XRA", 1.54059f);
    ASSERT_FALSE(sf_state().error.flag) << sf_state().error.message;
    float sf2;
    Structure_Factors_Of_List("S", "X", h, s2, atoms, g, sf2, {}, &ref);
    EXPECT_NEAR(std::abs(fx - ref), 0, 1e-5 * std::abs(ref));
    Set_Scattering_Factor_Tables(atoms, "NUC");
    Structure_Factors_Of_List("S", "N", h, s2, atoms, g, sf2, {}, &ref);
    EXPECT_NEAR(std::abs(fn - ref), 0, 1e-5 * std::abs(ref));
    // Electrons: weight Z - f0 without the Mott-Bethe prefactor.
    Set_Scattering_Factor_Tables(atoms, "ELE");
    Structure_Factors_Of_List("S", "E", h, s2, atoms, g, sf2, {}, &ref);
    // The factor left out of fe is 0.023934 / s squared, here 0.023934 / 0.08 = 0.2992.
    EXPECT_NEAR(std::abs(fe * (0.023934f / s2) - ref), 0, 1e-5 * std::abs(ref));

    // Failures.
    crystal::Atom_List unknown = make_atoms({{"Xx", "Xx", 0, 0, 0, 1, 0, false}});
    Set_Scattering_Species(unknown, sp, ok, mess);
    EXPECT_FALSE(ok);
    EXPECT_EQ(mess, "The Fermi Length of Species XX   was not found");
    EXPECT_EQ(sp.Num, 0);
    // Iron is a known element, so its neutron length is found and the failure comes from the X-ray
    // coefficients. Unlike "Fe1", this charge symbol does not fall back to the element's row.
    crystal::Atom_List no_coeff = make_atoms({{"Fe", "fe+9", 0, 0, 0, 1, 0, false}});
    Set_Scattering_Species(no_coeff, sp, ok, mess);
    EXPECT_FALSE(ok);
    EXPECT_EQ(mess, "Error: X-ray scattering form factor coefficients not found for fe+9");
}

// The two tables of the species printed on a unit: oxygen's length
// 0.5803e-12 cm (Sears), Z = 8, its four-Gaussian coefficients and, at
// 1.8 A (nearest the Fe K-alpha1 column), f' = 0.069 and f'' = 0.052.
TEST(SfSpecies, TablesOfTheSpeciesPrinted) {
    crystal::Atom_List atoms = make_atoms({{"o", "O", 0.1f, 0.2f, 0.3f, 1.0f, 0.5f, false},
                                           {"O", "O", 0.4f, 0.1f, 0.2f, 0.9f, 0.8f, false}});
    Scattering_Species sp;
    bool ok = false;
    std::string mess;
    const std::vector<std::string> out =
        printed([&](int lun) { Set_Scattering_Species(atoms, sp, ok, mess, 1.8f, lun); });
    ASSERT_TRUE(ok) << mess;
    const std::vector<std::string> expected = {
        "",
        "  WAVELENGTH:   1.800000 Angstroms",
        "",
        "  INFORMATION FROM TABULATED NEUTRON SCATTERING FACTORS",
        "  ===================================================",
        "",
        "  FERMI LENGTHS ",
        "   Number of chemically different species:   1",
        "",
        "   Atom     Fermi Length (Br,Bi)[10^(-12) cm]      Atomic Number",
        "     O       0.580300  0.000000" + std::string(20, ' ') + "       8",
        "",
        "",
        "",
        "",
        "  INFORMATION FROM TABULATED X-RAY SCATTERING FACTORS",
        "  ===================================================",
        "",
        "",
        "   ATOMIC SCATTERING FACTOR COEFFICIENTS: {A(i),B(i),I=1,4},C  Dfp  Dfpp ",
        "",
        "   Number of chemically different species:   1",
        "",
        " Atom(ScF)  Atom(ScFX)           a1       b1       a2       b2       a3       b3       a4       b4        c      Dfp     Dfpp",
        "  O     " + std::string(8, ' ') + "o   " + std::string(8, ' ') +
            "  3.04850 13.27710  2.28680  5.70110  1.54630  0.32390  0.86700 32.90890  0.25080  0.06900  0.05200",
        "",
        "",
        ""};
    // The whole listing is compared, blank lines and column spacing included, so any change to the
    // layout shows up here. The two atoms "o" and "O" must give a single row in each table.
    EXPECT_EQ(out, expected);
    // Without a wavelength the first line says so; an empty list prints
    // both tables with a count of 0 and no rows.
    crystal::Atom_List none;
    const std::vector<std::string> bare =
        printed([&](int lun) { Set_Scattering_Species(none, sp, ok, mess, std::nullopt, lun); });
    ASSERT_TRUE(ok);
    EXPECT_EQ(sp.Num, 0);
    // Each of the two tables loses its one row, hence two lines fewer.
    ASSERT_EQ(bare.size(), expected.size() - 2);
    EXPECT_EQ(bare[1], "  WAVELENGTH NOT PROVIDED! ");
    EXPECT_EQ(bare[7], "   Number of chemically different species:   0");
    // In the full listing the second count stands at index 21; the row missing from the first
    // table moves it up by one.
    EXPECT_EQ(bare[20], "   Number of chemically different species:   0");
}

// ---------------------------------------------------------------------------

TEST(SfListing, TitlesAndTheFixedLayout) {
    crystal::Reflection_List reflex;
    crystal::Allocate_Reflection_List(reflex, 2);
    reflex.Refs[0] = {};
    reflex.Refs[0].H = {1, -2, 3};
    reflex.Refs[0].Mult = 4;
    reflex.Refs[0].S = 0.25f;
    reflex.Refs[0].Fc = 10.5f;
    reflex.Refs[0].Phase = 90.0f;
    reflex.Refs[0].F_Imag = 10.5f;
    reflex.Refs[1].H = {100, 0, 0};
    reflex.Refs[1].Mult = 2;
    reflex.Refs[1].S = 0.5f;
    // The square is 4e12, which needs 13 digits, a point and 3 decimals, 17 characters in a field
    // of 14.
    reflex.Refs[1].Fc = 2.0e6f;  // |Fc|^2 overflows F14.3
    std::vector<std::string> rec;
    Structure_Factor_List_Records(reflex, "nuc", rec);
    // Seven heading records and one for each of the two reflections.
    ASSERT_EQ(rec.size(), 9u);
    EXPECT_EQ(rec[0], "");
    EXPECT_EQ(rec[2], "    LIST OF REFLECTIONS AND STRUCTURE FACTORS(NEUTRONS)");
    // The underline is as long as the title without its indent: 41 characters up to the bracket
    // and 10 for "(NEUTRONS)". The other titles give 49 and 52.
    EXPECT_EQ(rec[3], "    " + std::string(51, '='));
    // The widths add up to 3 x 4 + 5 + 6 x 14 + 14 + 8 = 123, the same for the column heading as
    // for the data.
    EXPECT_EQ(rec[5].size(), 123u);
    // 3I4, I5, then F14.5 of s, d = 0.5/0.25 = 2, |Fc|, phase, A, B, F14.3
    // of 10.5^2 = 110.25, I8 of the number.
    const std::string line1 = "   1  -2   3    4" + std::string("       0.25000") +
                              "       2.00000" + "      10.50000" + "      90.00000" +
                              "       0.00000" + "      10.50000" + "       110.250" + "       1";
    EXPECT_EQ(rec[7], line1);
    EXPECT_EQ(rec[7].size(), 123u);
    EXPECT_EQ(rec[8].substr(0, 4), " 100");
    // The squared modulus starts after 12 + 5 + 84 = 101 characters. As in Fortran, a number too
    // wide for its field is shown as asterisks, so the columns after it stay in place.
    EXPECT_EQ(rec[8].substr(101, 14), std::string(14, '*'));
    Structure_Factor_List_Records(reflex, std::nullopt, rec);
    // Without a radiation word the title is the first record, two places earlier than when a word
    // is given.
    EXPECT_EQ(rec[0], "    LIST OF REFLECTIONS AND STRUCTURE FACTORS(X-RAYS)");
    EXPECT_EQ(rec[1], "    " + std::string(49, '='));
    Structure_Factor_List_Records(reflex, "Ele", rec);
    // "Ele" in mixed case is not recognised as electrons and gets the X-ray title, while "ELE"
    // below gets the longer one.
    EXPECT_EQ(rec[2], "    LIST OF REFLECTIONS AND STRUCTURE FACTORS(X-RAYS)");
    Structure_Factor_List_Records(reflex, "ELE", rec);
    EXPECT_EQ(rec[3], "    " + std::string(52, '='));
    crystal::Reflection_List empty;
    Structure_Factor_List_Records(empty, "XRA", rec);
    // An empty list still gets its full heading, and the records of the previous call are
    // replaced, not added to.
    EXPECT_EQ(rec.size(), 7u);

    // Coefficient form factor of oxygen at s = 0: a1 + a2 + a3 + a4 + c =
    // 3.0485 + 2.2868 + 1.5463 + 0.867 + 0.2508 = 7.9994.
    const float a[4] = {3.0485f, 2.2868f, 1.5463f, 0.867f};
    const float b[4] = {13.2771f, 5.7011f, 0.3239f, 32.9089f};
    // At s = 0 every exponential is 1, so the b values play no part and the sum of the a values
    // and c is left.
    EXPECT_NEAR(Coefficient_Form_Factor(0.0f, a, b, 0.2508f), 7.9994f, 1e-5);
}

}  // namespace
