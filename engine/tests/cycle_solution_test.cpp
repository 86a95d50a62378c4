// SPDX-License-Identifier: GPL-3.0-or-later
// The solution of the normal equations: the inversion against numpy's
// inverse, solution and condition number, the singular cases, the diagonal
// test, the covariance scaling, the damping of the shifts and the prints.
// Fixture: tools/engine/solver_reference.py.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

#include "kestrel/core/units.hpp"
#include "kestrel/engine/cycle/cycle.hpp"
#include "kestrel/engine/services/job_files.hpp"
#include "kestrel/engine/profile/cw_profile.hpp"
#include "engine_checks.hpp"

namespace kestrel::engine::test {
namespace {

struct Reference_Case {
    std::string name;
    int n = 0;
    std::vector<double> a, b, inv, x;
    double cond = 0.0;
};

std::vector<Reference_Case> read_references() {
    std::ifstream in(std::string(KESTREL_ENGINE_TEST_DATA) + "/solver_reference.txt");
    std::vector<Reference_Case> cases;
    auto read_n = [&](std::vector<double>& v, std::size_t count) {
        v.resize(count);
        for (double& x : v) in >> x;
    };
    for (std::string word; in >> word;) {
        if (word == "#") {
            std::getline(in, word);
            continue;
        }
        if (word != "case") continue;
        Reference_Case c;
        in >> c.name >> c.n;
        const auto n = static_cast<std::size_t>(c.n);
        in >> word;  // A
        read_n(c.a, n * n);
        in >> word;  // b
        read_n(c.b, n);
        in >> word;  // inv
        read_n(c.inv, n * n);
        in >> word;  // x
        read_n(c.x, n);
        in >> word >> c.cond;
        cases.push_back(std::move(c));
    }
    return cases;
}

// The largest difference relative to the largest magnitude of the reference.
double relative_error(const std::vector<double>& got, const std::vector<double>& want) {
    double diff = 0.0, size = 0.0;
    for (std::size_t i = 0; i < want.size(); ++i) {
        diff = std::max(diff, std::fabs(got[i] - want[i]));
        size = std::max(size, std::fabs(want[i]));
    }
    return diff / size;
}

TEST(CycleSolution, InversionMatchesNumpy) {
    const auto cases = read_references();
    ASSERT_EQ(cases.size(), 8u) << "solver_reference.txt";
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<double> a = c.a, b = c.b;
        float cond = -1.0f;
        ASSERT_TRUE(Invert_LSQ_Matrix(a, b, c.n, cond));
        EXPECT_LT(relative_error(a, c.inv), 1e-5);
        EXPECT_LT(relative_error(b, c.x), 1e-5);
        EXPECT_NEAR(cond, c.cond, 1e-5 * c.cond);
    }
}

TEST(CycleSolution, InversionOfOrderOneAndZero) {
    // Order 1: the reciprocal, the shift b / a, condition 1.
    std::vector<double> a{4.0}, b{2.0};
    float cond = 0.0f;
    ASSERT_TRUE(Invert_LSQ_Matrix(a, b, 1, cond));
    EXPECT_DOUBLE_EQ(a[0], 0.25);
    EXPECT_DOUBLE_EQ(b[0], 0.5);
    EXPECT_EQ(cond, 1.0f);
    // Order 0: nothing is touched, condition 0.
    std::vector<double> none, rhs;
    cond = 7.0f;
    ASSERT_TRUE(Invert_LSQ_Matrix(none, rhs, 0, cond));
    EXPECT_EQ(cond, 0.0f);
}

TEST(CycleSolution, SingularMatricesAreRefused) {
    float cond = 0.0f;
    // Rank one: the second row is twice the first.
    std::vector<double> a{1.0, 2.0, 2.0, 4.0}, b{1.0, 1.0};
    EXPECT_FALSE(Invert_LSQ_Matrix(a, b, 2, cond));
    // A zero row (no scale for the equilibration) and a zero 1 x 1.
    std::vector<double> z{1.0, 0.0, 0.0, 0.0}, zb{1.0, 1.0};
    EXPECT_FALSE(Invert_LSQ_Matrix(z, zb, 2, cond));
    std::vector<double> z1{0.0}, z1b{1.0};
    EXPECT_FALSE(Invert_LSQ_Matrix(z1, z1b, 1, cond));
}

TEST(CycleSolution, FirstOfEqualPivotCandidatesWins) {
    // Rows 1 and 2 have 1 and -1 in the first column after equilibration;
    // row 3 is 1/3 row 1 + 0.1 row 2, rounded (numpy: det 0, cond 3.9e16).
    // Eliminating with row 1 first leaves an exactly zero last pivot, so the
    // matrix is refused; with row 2 first a rounding residue of about 1e-17
    // would pass as a pivot and a meaningless inverse would be returned.
    std::vector<double> a{1.0, 0.3, 0.7, -1.0, 0.9, 0.2, 0x1.dddddddddddddp-3, 0x1.851eb851eb852p-3,
                          0x1.0369d0369d036p-2};
    std::vector<double> b{1.0, 1.0, 1.0};
    float cond = 0.0f;
    EXPECT_FALSE(Invert_LSQ_Matrix(a, b, 3, cond));
}

// A job of n refined parameters with its listing open on a scratch file.
struct Solve_Fixture {
    Scratch_Dir dir;
    Stop_Capture screen;
    std::unique_ptr<Engine_Job> job;
    Normal_Equations ne;
    explicit Solve_Fixture(int n, int mat = 0) : job(small_job(1, 10, 5, std::max(n, 1))) {
        Allocate_Dynamic_Arrays(*job);
        job->state.r.run.Refined_Parameter_Count = n;
        job->state.r.run.Mat = mat;
        for (int p = 1; p <= n; ++p) job->arrays.NAMPAR.data[static_cast<std::size_t>(p - 1)] = "Par_" + std::to_string(p) + "   ";
        ne.reset(n);
        core::unit_open(Listing_Unit, "solve.out", core::Open_Status::Unknown, core::Open_Action::Write);
    }
    // Sets the upper triangle (row-major full matrix given).
    void set(const std::vector<double>& full, const std::vector<double>& rhs) {
        const int n = ne.Npar;
        for (int i = 0; i < n; ++i)
            for (int j = i; j < n; ++j) ne.RJAC[static_cast<std::size_t>(i * n + j)] = full[static_cast<std::size_t>(i * n + j)];
        ne.VX = rhs;
    }
    Lines listing() {
        core::unit_close(Listing_Unit);
        std::istringstream in(dir.read("solve.out"));
        Lines v;
        for (std::string l; std::getline(in, l);) v.push_back(l);
        return v;
    }
};

TEST(CycleSolution, SolutionScaledIntoCovariance) {
    const auto cases = read_references();
    const auto& c = cases[1];  // spd5
    ASSERT_EQ(c.name, "spd5");
    // The inverse is scaled by max(1, chi-square): unscaled at 0.5 and 1.
    for (const float chi2 : {0.5f, 1.0f, 2.5f}) {
        SCOPED_TRACE(chi2);
        Solve_Fixture f(c.n);
        f.set(c.a, c.b);
        f.job->state.r.cycle.Normal_Matrix_Condition = -1.0f;
        ASSERT_EQ(Solve_Normal_Equations(*f.job, f.ne, 1, chi2), 0);
        const double scale = std::max(1.0f, chi2);
        for (int p = 1; p <= c.n; ++p) {
            // No memory yet: every shift stands.
            EXPECT_NEAR(Shift_Of(*f.job, p), c.x[static_cast<std::size_t>(p - 1)], 1e-5 * std::fabs(c.x[static_cast<std::size_t>(p - 1)]));
            for (int q = 1; q <= c.n; ++q) {
                const double want = scale * c.inv[static_cast<std::size_t>((p - 1) * c.n + q - 1)];
                EXPECT_NEAR(Covariance_Of(*f.job, p, q), want, 1e-5 * scale * 2.0) << p << "," << q;
            }
        }
        EXPECT_NEAR(f.job->state.r.cycle.Normal_Matrix_Condition, c.cond, 1e-5 * c.cond);
        EXPECT_EQ(Shift_Of(*f.job, 0), 0.0f);
        EXPECT_EQ(Covariance_Of(*f.job, c.n + 50, 1), 0.0f);
    }
}

TEST(CycleSolution, ShiftDamping) {
    // With the identity matrix the solution is the right-hand side itself:
    // each row gives a new shift against a remembered one.
    struct Row {
        float old_shift, new_shift, shift, memory;
    };
    const Row table[] = {
        {0.0f, -1.0f, -1.0f, -1.0f},    // no memory: a negative first shift stands whole
        {0.0f, 1.0f, 1.0f, 1.0f},       // no memory, positive
        {1.0f, 0.5f, 0.5f, 0.5f},       // sign kept
        {1.0f, -0.8f, -0.4f, 1.0f},     // sign flipped, not smaller than 0.75 of 1: halved, memory kept
        {1.0f, -0.75f, -0.375f, 1.0f},  // exactly 0.75 of the last one: halved
        {1.0f, -0.7f, -0.7f, -0.7f},    // flipped but small: stands
        {-2.0f, 1.5f, 0.75f, -2.0f},    // flipped upwards, 0.75 of 2: halved
        {-2.0f, 0.0f, 0.0f, 0.0f},      // zero counts as positive, but it is small
        {-2.0f, -3.0f, -3.0f, -3.0f},   // sign kept, larger
        {0.0f, -3.0f, -3.0f, -3.0f},    // beyond the remembered parameters: no memory
    };
    const int n = static_cast<int>(std::size(table));
    Solve_Fixture f(n);
    std::vector<double> identity(static_cast<std::size_t>(n * n), 0.0), rhs;
    for (int i = 0; i < n; ++i) identity[static_cast<std::size_t>(i * n + i)] = 1.0;
    for (const Row& r : table) rhs.push_back(r.new_shift);
    f.set(identity, rhs);
    // A memory shorter than the parameters: the last row starts with none.
    for (int i = 0; i + 1 < n; ++i) f.job->state.r.cycle.Shift_Memory.push_back(table[i].old_shift);
    ASSERT_EQ(Solve_Normal_Equations(*f.job, f.ne, 1, 1.0f), 0);
    ASSERT_EQ(f.job->state.r.cycle.Shift_Memory.size(), static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i) {
        SCOPED_TRACE(i);
        EXPECT_FLOAT_EQ(Shift_Of(*f.job, i + 1), table[i].shift);
        EXPECT_FLOAT_EQ(f.job->state.r.cycle.Shift_Memory[static_cast<std::size_t>(i)], table[i].memory);
    }
}

TEST(CycleSolution, UnsolvableRowEndsTheCycles) {
    constexpr double nan = std::numeric_limits<double>::quiet_NaN();
    constexpr double inf = std::numeric_limits<double>::infinity();
    struct Row {
        const char* what;
        int row, col;
        double value;
        bool rhs;
        bool finite;
    };
    const Row table[] = {
        {"zero diagonal", 2, 2, 0.0, false, true},
        {"negative diagonal", 2, 2, -1.0, false, true},
        {"vanishing diagonal", 2, 2, 1e-31, false, true},
        {"NaN diagonal", 2, 2, nan, false, false},
        {"infinite off-diagonal", 2, 3, inf, false, false},
        {"NaN right-hand side", 2, 0, nan, true, false},
    };
    for (const Row& r : table) {
        SCOPED_TRACE(r.what);
        Solve_Fixture f(3);
        std::vector<double> m{2.0, 0.5, 0.1, 0.5, 3.0, 0.2, 0.1, 0.2, 4.0}, v{1.0, 1.0, 1.0};
        if (r.rhs) v[static_cast<std::size_t>(r.row - 1)] = r.value;
        else m[static_cast<std::size_t>((r.row - 1) * 3 + r.col - 1)] = r.value;
        f.set(m, v);
        f.job->arrays.VX.data[0] = 42.0f;
        f.job->state.r.cycle.Normal_Matrix_Condition = 9.0f;
        EXPECT_EQ(Solve_Normal_Equations(*f.job, f.ne, 1, 1.0f), 1);
        // Nothing solved: the job's arrays and the condition number as they were.
        EXPECT_EQ(f.job->arrays.VX.data[0], 42.0f);
        EXPECT_EQ(f.job->state.r.cycle.Normal_Matrix_Condition, 9.0f);
        const std::string head = r.finite ? " ==> Singular matrix!!, problem with "
                                          : " ==> Non-finite value in LSQ matrix or vector!!, problem with ";
        expect_lines(f.listing(), {head + "parameter no.:    2 ->Par_2"});
        ASSERT_GE(f.screen.lines.size(), 2u);
        EXPECT_EQ(f.screen.lines[0], "   " + head + "Par_2 no.:       2");  // the screen's prefix for "=" texts
        EXPECT_NE(f.screen.lines[1].find(r.finite ? "Singular Matrix!!" : "Non-finite LSQ Matrix!!"), std::string::npos);
    }
}

TEST(CycleSolution, SingularPivotStopsTheProgram) {
    // Positive diagonal, rank one: the diagonal test passes, the elimination
    // meets a zero pivot.
    Solve_Fixture f(2);
    f.set({1.0, 2.0, 2.0, 4.0}, {1.0, 1.0});
    EXPECT_THROW(Solve_Normal_Equations(*f.job, f.ne, 1, 1.0f), Stopped);
    expect_lines(f.listing(), {" ==> Singular matrix!!, fix some parameters!"});
    ASSERT_EQ(f.screen.lines.size(), 2u);
    EXPECT_NE(f.screen.lines[0].find("Singular matrix!!, fix some parameters!"), std::string::npos);
    EXPECT_NE(f.screen.lines[1].find("Singular Matrix!!"), std::string::npos);
}

TEST(CycleSolution, DiagonalPrint) {
    // Mat 2: eight entries a line, I3, ":", E9.2 of the diagonal.
    Solve_Fixture f(10, 2);
    std::vector<double> m(100, 0.0), v(10, 1.0);
    for (int i = 0; i < 10; ++i) m[static_cast<std::size_t>(i * 10 + i)] = (i + 1) * 1.5;  // 1.5, 3, ... 15
    m[1] = -0.25;
    f.set(m, v);
    ASSERT_EQ(Solve_Normal_Equations(*f.job, f.ne, 3, 1.0f), 0);
    expect_lines(f.listing(),
                 {"", " => Diagonal of LSQ matrix before inversion at cycle:    3", "",
                  "  1: 0.15E+01  2: 0.30E+01  3: 0.45E+01  4: 0.60E+01  5: 0.75E+01  6: 0.90E+01  7: 0.10E+02  8: 0.12E+02",
                  "  9: 0.14E+02 10: 0.15E+02"});
}

TEST(CycleSolution, MatrixPrints) {
    // Mat 3: each row of the matrix in G10.3 and its vector element in
    // G14.3; before the inversion the lower triangle is still empty. The
    // print before the restraints has its own heading.
    Solve_Fixture f(2, 3);
    f.set({4.0, 1.0, 1.0, 3.0}, {1.5, -0.002});
    Print_Normal_Matrix_Before_Restraints(*f.job, f.ne, 12);
    ASSERT_EQ(Solve_Normal_Equations(*f.job, f.ne, 12, 1.0f), 0);
    // G10.3 of 4: F6.2 and four blanks; of 0: "0.00"; G14.3 of -0.002: E form.
    const std::string row1 = "  4.00      1.00          1.50    ";
    const std::string row2 = "  0.00      3.00        -0.200E-02";
    expect_lines(f.listing(), {"", " => LSQ matrix and vector before applying restraints and inversion at cycle:   12", "",
                               row1, row2, "", " => LSQ matrix and vector before inversion at cycle:   12", "", row1, row2});
    // Mat 3 with no parameter: the headings only.
    Solve_Fixture none(0, 3);
    ASSERT_EQ(Solve_Normal_Equations(*none.job, none.ne, 1, 1.0f), 0);
    expect_lines(none.listing(), {"", " => LSQ matrix and vector before inversion at cycle:    1", ""});
}

}  // namespace
}  // namespace kestrel::engine::test
