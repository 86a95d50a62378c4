// SPDX-License-Identifier: GPL-3.0-or-later
// The restraint fit report: golden rows whose columns are placed by hand
// (the row layout: number in columns 1-6, atom fields of 14 characters from
// column 11, values in 12 columns with 5 decimals; the rows were checked
// against Python's "%6d    " + fields + "%12.5f" formats), the section order, the
// 14-character atom fields with and without symmetry codes, the cost as the
// sum of the squares of the printed deviations, and a sigma of 0.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "kestrel/core/fixed_text.hpp"
#include "kestrel/core/units.hpp"
#include "refcodes.hpp"

namespace kestrel::coolsearch {
namespace {

using Lines = std::vector<std::string>;

const std::string Rule60 = " " + std::string(60, '=');
const std::string Rule61 = " " + std::string(61, '=');
const std::string Rule69 = " " + std::string(69, '=');
const std::string Distance_Heading =
    " Rest#    Atom1         Atom2              Dobs        Dcalc       Sigma   (Do-Dc)/Sigma";
const std::string Angle_Heading =
    " Rest#    Atom1         Atom2          Atom3            Ang_obs    Ang_calc      Sigma   (Ao-Ac)/Sigma";
const std::string Torsion_Heading =
    " Rest#    Atom1         Atom2          Atom3          Atom4            Ang_obs    Ang_calc      Sigma   "
    "(Ao-Ac)/Sigma";

// An 8-character symmetry code.
std::string code(const char* c) { return core::fixed(c, Symm_Code_Length); }

class RestraintFit : public ::testing::Test {
protected:
    static constexpr int Listing = 43;

    void SetUp() override {
        refcode_module() = Refcode_Module{};
        path = std::filesystem::temp_directory_path() /
               ("coolsearch_fit_" + std::to_string(::getpid()) + "_" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name() + ".out");
        const char* labels[] = {"Si1", "O1", "O2", "O14_abcdefghij", "ABCDEFGHIJKL", "ABCDEFGHIJKLMNOP"};
        for (const char* l : labels) {
            crystal::Atom_Record a;
            a.Label = core::fixed(l, 20);
            atoms.Atoms.push_back(a);
        }
        atoms.Num_Atoms = static_cast<int>(atoms.Atoms.size());
    }
    void TearDown() override {
        core::unit_close(Listing);
        std::filesystem::remove(path);
        refcode_module() = Refcode_Module{};
    }
    Lines report() {
        EXPECT_EQ(core::unit_open(Listing, path.string(), core::Open_Status::Replace, core::Open_Action::Write), 0);
        Print_Restraints_Fit(atoms, Listing);
        core::unit_close(Listing);
        Lines lines;
        std::ifstream in(path);
        for (std::string l; std::getline(in, l);) lines.push_back(l);
        return lines;
    }
    void distance(int a1, int a2, const char* c, float obs, float calc, float sigma) {
        Distance_Restraint r;
        r.Atoms = {a1, a2};
        r.Symm_Codes = {code(c)};
        r.Dobs = obs;
        r.Dcalc = calc;
        r.Sigma = sigma;
        refcode_module().Distance_Restraints.push_back(r);
        refcode_module().Distance_Restraint_Count++;
    }
    void angle(std::array<int, 3> a, const char* c2, const char* c3, float obs, float calc, float sigma) {
        Angle_Restraint r;
        r.Atoms = a;
        r.Symm_Codes = {code(c2), code(c3)};
        r.Ang_obs = obs;
        r.Ang_calc = calc;
        r.Sigma = sigma;
        refcode_module().Angle_Restraints.push_back(r);
        refcode_module().Angle_Restraint_Count++;
    }
    void torsion(std::array<int, 4> a, const char* c2, const char* c3, const char* c4, float obs, float calc,
                 float sigma) {
        Torsion_Restraint r;
        r.Atoms = a;
        r.Symm_Codes = {code(c2), code(c3), code(c4)};
        r.Ang_obs = obs;
        r.Ang_calc = calc;
        r.Sigma = sigma;
        refcode_module().Torsion_Restraints.push_back(r);
        refcode_module().Torsion_Restraint_Count++;
    }

    crystal::Atom_List atoms;
    std::filesystem::path path;
};

TEST_F(RestraintFit, NoRestraintsWriteNothing) {
    EXPECT_TRUE(report().empty());
    // Room in the lists but no restraint counted: nothing either.
    refcode_module().Distance_Restraints.resize(3);
    EXPECT_TRUE(report().empty());
}

TEST_F(RestraintFit, ThreeSectionsInOrderWithGoldenRows) {
    // Values exact in binary, so that the deviations and costs are exact:
    // distances (1.625 - 1.5) / 0.0625 = 2 and 0 (observed = calculated):
    // cost 4; angles (109.5 - 108) / 0.5 = 3: cost 9; torsion
    // (-60 - (-58.5)) / 1.5 = -1 and (180 - (-179)) / 2 = 179.5 (the
    // difference is not wrapped): cost 1 + 32220.25 = 32221.25.
    distance(1, 2, "_2.556", 1.625f, 1.5f, 0.0625f);
    distance(2, 3, "", 2.5f, 2.5f, 0.25f);
    angle({2, 1, 3}, "", "_3.555", 109.5f, 108.0f, 0.5f);
    torsion({2, 1, 3, 2}, "", "_2", "_4.565", -60.0f, -58.5f, 1.5f);
    torsion({1, 2, 3, 1}, "_1.655", "", "", 180.0f, -179.0f, 2.0f);
    // Fields: "Si1" + 11 blanks; "O1" + "_2.556  " + 4 blanks; "O2" + 8
    // blank code characters + 4 blanks.
    const Lines expected = {
        "",
        Rule60,
        "   Distance Restraints: Atoms, Dobs, Dcalc, Sigma, delt/Sigma",
        Rule60,
        "",
        Distance_Heading,
        "     1    Si1           O1_2.556           1.62500     1.50000     0.06250     2.00000",
        "     2    O1            O2                 2.50000     2.50000     0.25000     0.00000",
        "",
        "   Distance Restraints Cost = Sum{[(dobs-dcalc)/Sigma]^2} =      4.00000",
        "",
        Rule61,
        "   Angle Restraints: Atoms, Angobs, Angcalc, Sigma, delt/Sigma",
        Rule61,
        "",
        Angle_Heading,
        "     1    O1            Si1           O2_3.555         109.50000   108.00000     0.50000     3.00000",
        "",
        "   Angle Restraints Cost = Sum{[(Ang_obs-Ang_calc)/Sigma]^2} =      9.00000",
        "",
        Rule69,
        "   Torsion Angle Restraints: Atoms, Angobs, Angcalc, Sigma, delt/Sigma",
        Rule69,
        "",
        Torsion_Heading,
        "     1    O1            Si1           O2_2          O1_4.565         -60.00000   -58.50000     1.50000    -1.00000",
        "     2    Si1           O1_1.655      O2            Si1              180.00000  -179.00000     2.00000   179.50000",
        "",
        "   Torsion Angle Restraints Cost = Sum{[(Ang_obs-Ang_calc)/Sigma]^2} =  32221.25000",
    };
    EXPECT_EQ(report(), expected);
}

TEST_F(RestraintFit, RowColumnsAreWhereTheLayoutPutsThem) {
    angle({1, 2, 3}, "_2", "", 90.0f, 91.0f, 1.0f);
    const Lines lines = report();
    ASSERT_EQ(lines.size(), 9u);
    const std::string& row = lines[6];
    ASSERT_EQ(row.size(), 100u);
    EXPECT_EQ(row.substr(0, 6), "     1");      // columns 1-6
    EXPECT_EQ(row.substr(6, 4), "    ");        // 7-10
    EXPECT_EQ(row.substr(10, 14), "Si1           ");  // 11-24
    EXPECT_EQ(row.substr(24, 14), "O1_2          ");  // 25-38
    EXPECT_EQ(row.substr(38, 14), "O2            ");  // 39-52
    EXPECT_EQ(row.substr(52, 12), "    90.00000");    // 53-64
    EXPECT_EQ(row.substr(64, 12), "    91.00000");    // 65-76
    EXPECT_EQ(row.substr(76, 12), "     1.00000");    // 77-88
    EXPECT_EQ(row.substr(88, 12), "    -1.00000");    // 89-100
}

TEST_F(RestraintFit, OnlyTorsionsWriteOnlyTheTorsionSection) {
    torsion({1, 2, 3, 1}, "", "", "", 10.0f, 10.0f, 1.0f);
    const Lines lines = report();
    ASSERT_EQ(lines.size(), 9u);
    EXPECT_EQ(lines[0], "");
    EXPECT_EQ(lines[1], Rule69);
    EXPECT_EQ(lines[2], "   Torsion Angle Restraints: Atoms, Angobs, Angcalc, Sigma, delt/Sigma");
    EXPECT_EQ(lines[5], Torsion_Heading);
    EXPECT_EQ(lines[8], "   Torsion Angle Restraints Cost = Sum{[(Ang_obs-Ang_calc)/Sigma]^2} =      0.00000");
}

TEST_F(RestraintFit, LongLabelsFillTheFourteenCharacterFields) {
    // Atom 4 "O14_abcdefghij" has 14 characters: alone it fills the field,
    // with a code the code is cut off wholly. Atom 5 "ABCDEFGHIJKL" (12)
    // keeps the first two characters of its code; atom 6 (16 characters)
    // is cut to 14 in every field.
    distance(4, 4, "_2.556", 1.0f, 1.0f, 1.0f);
    distance(5, 5, "_2.556", 1.0f, 1.0f, 1.0f);
    distance(6, 6, "", 1.0f, 1.0f, 1.0f);
    const Lines lines = report();
    ASSERT_EQ(lines.size(), 11u);
    EXPECT_EQ(lines[6].substr(10, 28), "O14_abcdefghijO14_abcdefghij");
    EXPECT_EQ(lines[7].substr(10, 28), "ABCDEFGHIJKL  ABCDEFGHIJKL_2");
    EXPECT_EQ(lines[8].substr(10, 28), "ABCDEFGHIJKLMNABCDEFGHIJKLMN");
    EXPECT_EQ(lines[8].substr(38, 12), "     1.00000");
}

TEST_F(RestraintFit, CostIsTheSumOfTheSquaresOfTheLastColumn) {
    // Values that are not exact in binary; the cost printed under the
    // table against the sum of the squares of the printed deviations (each
    // rounded to 5 decimals, so the two agree to about 1e-5 relative).
    const float obs[] = {1.61f, 2.03f, 1.58f, 2.9f, 1.6123f};
    const float calc[] = {1.6f, 2.1f, 1.6f, 2.85f, 1.7f};
    const float sigma[] = {0.01f, 0.02f, 0.03f, 0.05f, 0.015f};
    for (int i = 0; i < 5; ++i) distance(1, 2, "", obs[i], calc[i], sigma[i]);
    const Lines lines = report();
    ASSERT_EQ(lines.size(), 6u + 5u + 2u);
    double sum = 0.0;
    for (int i = 0; i < 5; ++i) {
        const double d = std::strtod(lines[static_cast<std::size_t>(6 + i)].substr(74, 12).c_str(), nullptr);
        sum += d * d;
    }
    const double cost = std::strtod(lines.back().substr(lines.back().size() - 12).c_str(), nullptr);
    // (0.01/0.01)^2 + (0.07/0.02)^2 + (0.02/0.03)^2 + (0.05/0.05)^2 +
    // (0.0877/0.015)^2 = 1 + 12.25 + 0.4444 + 1 + 34.184 = 48.879.
    EXPECT_NEAR(cost, 48.879, 0.01);
    EXPECT_NEAR(cost, sum, 1e-5 * sum);
}

TEST_F(RestraintFit, SigmaZero) {
    // Met exactly: deviation 0 and nothing added. Not met: an infinite
    // deviation and cost, printed as such (never a NaN).
    distance(1, 2, "", 1.5f, 1.5f, 0.0f);
    distance(1, 3, "", 1.5f, 1.25f, 0.0f);
    const Lines lines = report();
    ASSERT_EQ(lines.size(), 10u);
    EXPECT_EQ(lines[6].substr(74), "     0.00000");
    EXPECT_EQ(lines[7].substr(74), "    Infinity");
    EXPECT_EQ(lines[9], "   Distance Restraints Cost = Sum{[(dobs-dcalc)/Sigma]^2} =     Infinity");
}

TEST_F(RestraintFit, ConsoleWhenNoUnitIsGiven) {
    distance(1, 2, "", 2.0f, 2.0f, 1.0f);
    ::testing::internal::CaptureStdout();
    Print_Restraints_Fit(atoms);
    core::unit_flush(core::Stdout_Unit);
    const std::string out = ::testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("\n   Distance Restraints: Atoms, Dobs, Dcalc, Sigma, delt/Sigma\n"), std::string::npos) << out;
    EXPECT_NE(out.find("     1    Si1           O1                 2.00000"), std::string::npos) << out;
}

}  // namespace
}  // namespace kestrel::coolsearch
