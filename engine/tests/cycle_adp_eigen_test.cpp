// SPDX-License-Identifier: GPL-3.0-or-later
// The eigen-analysis of anisotropic displacements: the principal values, the
// equivalent isotropic U and B and the angles of the principal axes to the
// cell axes against cctbx adptbx (tests/data/cycle_families_reference.txt,
// made by tools/engine/cycle_families_reference.py; compared as sets, the
// order being the diagonaliser's), and the stated examples written by hand.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "cycle/shift_job.hpp"
#include "engine_checks.hpp"
#include "kestrel/crystal/cell.hpp"
#include "kestrel/engine/cycle/cycle_families.hpp"

namespace kestrel::engine {
namespace {

using test::expect_lines;
using test::Lines;
using test::Shift_Job;

std::vector<std::vector<double>> fields(const std::string& rest) {
    std::vector<std::vector<double>> out;
    std::stringstream ss(rest);
    for (std::string part; std::getline(ss, part, '|');) {
        std::stringstream ps(part);
        out.emplace_back();
        for (double v; ps >> v;) out.back().push_back(v);
    }
    return out;
}

struct Adp_Case {
    std::string name;
    std::vector<std::vector<double>> f;  // cell, betas, eigenvalues, ueq, angles
};
std::vector<Adp_Case> adp_cases() {
    std::vector<Adp_Case> out;
    std::ifstream in(std::string(KESTREL_ENGINE_TEST_DATA) + "/cycle_families_reference.txt");
    for (std::string line; std::getline(in, line);) {
        std::stringstream ss(line);
        std::string tag, name;
        ss >> tag;
        if (tag != "ADP") continue;
        ss >> name;
        std::string rest;
        std::getline(ss, rest);
        out.push_back({name, fields(rest)});
    }
    return out;
}

void set_cell(Shift_Job& j, std::array<float, 6> p) {
    crystal::Build_Crystal_Cell({p[0], p[1], p[2]}, {p[3], p[4], p[5]}, j.st().kept.structure[0].Cell);
}

std::vector<double> numbers(const std::string& s) {
    std::vector<double> v;
    std::stringstream ss(s);
    for (std::string w; ss >> w;) {
        try {
            v.push_back(std::stod(w));
        } catch (...) {
        }
    }
    return v;
}

// The stated example: a = 5, betas 394.784e-4 on the diagonal. B = 394.784
// / (2 pi^2) = 20.0000 (x 1e-4), U = 25 B = 0.05 for each axis; Ueq = 0.05,
// Beq = 8 pi^2 0.05 = 3.9478, RMS = sqrt(0.05) = 0.22361. The diagonaliser
// turns a diagonal with equal elements by its 45-degree reflections, so the
// axes are not the frame's: each must be a unit vector, the three
// orthogonal, and (the cell being 5 I in the frame) its angles to a, b, c
// the arc cosines of its components.
TEST(Adp_Eigen, CubicExampleWrittenByHand) {
    Shift_Job j;
    set_cell(j, {5, 5, 5, 90, 90, 90});
    Adp_Eigen_Analysis(*j.job, 1, {394.784f, 394.784f, 394.784f, 0.0f, 0.0f, 0.0f});
    const Lines got = j.lines(Listing_Unit);
    ASSERT_EQ(got.size(), 14u);
    const std::string dash = "          ----";
    expect_lines({got[0], got[1], got[5], got[6], got[7], got[8], got[9], got[13]},
                 {"", "    U-Eigen Value (A**2) ----      Eigen vector(Orth. syst.)", "",
                  "    Isotropic temperature factor Uequiv(A**2):   0.0500",
                  "    Isotropic temperature factor Bequiv(A**2):   3.9478", "",
                  "     R.M.S. in ANGSTROMS ------       Angles with A, B, C", " "});
    std::array<std::array<double, 3>, 3> e{};
    for (int k = 0; k < 3; ++k) {
        const std::string& l = got[static_cast<std::size_t>(2 + k)];
        EXPECT_EQ(l.substr(0, 29), "        0.05000" + dash);
        const std::vector<double> v = numbers(l);
        ASSERT_EQ(v.size(), 4u);
        for (int i = 0; i < 3; ++i) e[k][i] = v[static_cast<std::size_t>(1 + i)];
        const std::string& r = got[static_cast<std::size_t>(10 + k)];
        EXPECT_EQ(r.substr(0, 29), "        0.22361" + dash);
        const std::vector<double> a = numbers(r);
        ASSERT_EQ(a.size(), 4u);
        for (int i = 0; i < 3; ++i)
            EXPECT_NEAR(a[static_cast<std::size_t>(1 + i)], std::acos(e[k][i]) * 57.29577951308232, 2e-3) << r;
    }
    for (int k = 0; k < 3; ++k)
        for (int m = 0; m < 3; ++m) {
            const double d = e[k][0] * e[m][0] + e[k][1] * e[m][1] + e[k][2] * e[m][2];
            EXPECT_NEAR(d, k == m ? 1.0 : 0.0, 3e-5) << k << " " << m;
        }
}

// One negative principal value (B33 = -394.784): one warning line, Ueq =
// (0.05 + 0.05 - 0.05) / 3 = 0.0167 and Beq = 8 pi^2 Ueq = 1.3159, no
// angle block. All betas 0: every value 0, and the angle block (0 >= 0).
// No cell: the angles 90.
TEST(Adp_Eigen, NonPositiveDefiniteAndZeroTensors) {
    {
        Shift_Job j;
        set_cell(j, {5, 5, 5, 90, 90, 90});
        Adp_Eigen_Analysis(*j.job, 1, {394.784f, 394.784f, -394.784f, 0.0f, 0.0f, 0.0f});
        const Lines got = j.lines(Listing_Unit);
        ASSERT_EQ(got.size(), 11u);
        expect_lines(Lines(got.begin() + 5, got.end()),
                     {"", "   -> Matrix U non-positive definite! ", "",
                      "    Isotropic temperature factor Uequiv(A**2):   0.0167",
                      "    Isotropic temperature factor Bequiv(A**2):   1.3159", ""});
    }
    {
        Shift_Job j;
        set_cell(j, {5, 6, 7, 90, 90, 90});
        Adp_Eigen_Analysis(*j.job, 1, {0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f});
        const Lines got = j.lines(Listing_Unit);
        ASSERT_EQ(got.size(), 14u);
        EXPECT_EQ(got[6], "    Isotropic temperature factor Uequiv(A**2):   0.0000");
        EXPECT_EQ(got[10].substr(0, 29), "        0.00000          ----");
    }
    {
        // A phase whose cell was never built (lengths 0): the angles have no
        // cell axis to refer to and are listed as 90, never as NaN.
        Shift_Job j;
        Adp_Eigen_Analysis(*j.job, 1, {10.0f, 10.0f, 10.0f, 0.0f, 0.0f, 0.0f});
        const Lines got = j.lines(Listing_Unit);
        ASSERT_EQ(got.size(), 14u);
        for (const std::string& l : got) EXPECT_EQ(l.find("nan"), std::string::npos) << l;
        EXPECT_EQ(got[10], "        0.00000          ----     90.000     90.000     90.000");
    }
}

// Against cctbx: the principal values as a set (F10.5), Ueq (F8.4) and Beq
// = 8 pi^2 Ueq, and, where the values are distinct, the angles of each
// principal axis to a, b, c folded into 0..90 (an axis has no sign), paired
// by value.
TEST(Adp_Eigen, PrincipalValuesAndAnglesAgreeWithCctbx) {
    const auto cases = adp_cases();
    ASSERT_EQ(cases.size(), 5u);
    for (const Adp_Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto& cell = c.f[0];
        const auto& beta = c.f[1];
        Shift_Job j;
        set_cell(j, {float(cell[0]), float(cell[1]), float(cell[2]), float(cell[3]), float(cell[4]), float(cell[5])});
        std::array<float, 6> b{};
        for (int i = 0; i < 6; ++i) b[static_cast<std::size_t>(i)] = float(beta[static_cast<std::size_t>(i)] * 1.0e4);
        Adp_Eigen_Analysis(*j.job, 1, b);
        const Lines got = j.lines(Listing_Unit);
        ASSERT_EQ(got.size(), 14u);
        std::vector<std::pair<double, std::vector<double>>> axes;
        for (int k = 0; k < 3; ++k) {
            const std::vector<double> v = numbers(got[static_cast<std::size_t>(2 + k)]);
            const std::vector<double> a = numbers(got[static_cast<std::size_t>(10 + k)]);
            ASSERT_EQ(v.size(), 4u);
            ASSERT_EQ(a.size(), 4u);
            EXPECT_NEAR(a[0], std::sqrt(v[0]), 5e-5);  // RMS of the same axis (of the rounded value)
            std::vector<double> folded;
            for (int m = 1; m <= 3; ++m) folded.push_back(std::min(a[m], 180.0 - a[m]));
            axes.push_back({v[0], folded});
        }
        std::sort(axes.begin(), axes.end());
        const auto& want = c.f[2];
        for (int k = 0; k < 3; ++k) EXPECT_NEAR(axes[k].first, want[k], 1.5e-5) << k;
        const double ueq = c.f[3][0];
        EXPECT_NEAR(numbers(got[6]).back(), ueq, 6e-5);
        EXPECT_NEAR(numbers(got[7]).back(), 8.0 * 9.869604401 * ueq, 2e-4);
        const double gap = std::min(want[1] - want[0], want[2] - want[1]);
        if (gap < 1e-4) continue;  // degenerate: the axes of a plane are any pair
        for (int k = 0; k < 3; ++k)
            for (int m = 0; m < 3; ++m)
                EXPECT_NEAR(axes[k].second[m], c.f[4][3 * k + m], 0.01) << "axis " << k << " cell axis " << m;
    }
}

}  // namespace
}  // namespace kestrel::engine
