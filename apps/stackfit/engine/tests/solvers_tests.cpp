// SPDX-License-Identifier: GPL-3.0-or-later
// The linear solvers of the engine: the a-priori probabilities (GET_G with
// LUDCMP and LU_Solve), the infinite-crystal wavefunctions (GET_S and its
// complex helpers) and the finite-crystal wavefunctions (GET_S2), against
// numpy references (tests/data/solvers_reference.txt, written by
//   /usr/bin/python3 tools/apps/stackfit_solvers_reference.py)
// and hand-derived values.
#include <algorithm>
#include <cmath>
#include <fstream>
#include <limits>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "engine_fixture.hpp"

namespace kestrel::stackfit::testing {
namespace {

// ---- The reference table ---------------------------------------------------------

struct Reference_Case {
    std::string kind;  // gcase, scase, fcase
    std::string name;
    int n = 0;
    int h = 0, k = 0;
    double l = 0;
    double count = 0;             // fcase: the layer count (a float32 value)
    bool has_alpha = false;
    Transition_Table<double> alpha{};  // [j][i] for i -> j
    Complex_Matrix M{};                // [i][j]
    Layer_Vector f{}, s{};
    std::array<double, Max_Layer_Types> g{};
    bool has_g = false;
    bool has_intensity = false;
    double intensity = 0;
    std::string where;  // "line N" of the case's header
};

std::vector<Reference_Case> read_reference() {
    const std::string path = std::string(STACKFIT_TEST_DATA) + "/solvers_reference.txt";
    std::ifstream in(path);
    EXPECT_TRUE(in.good()) << "cannot open " << path;
    std::vector<Reference_Case> cases;
    std::string line;
    int number = 0;
    Reference_Case c;
    bool open = false;
    while (std::getline(in, line)) {
        ++number;
        if (line.empty() || line[0] == '#') continue;
        std::istringstream w(line);
        std::string tag;
        w >> tag;
        if (tag == "gcase" || tag == "scase" || tag == "fcase") {
            c = Reference_Case{};
            c.kind = tag;
            c.where = path + " line " + std::to_string(number);
            w >> c.name >> c.n;
            if (tag == "fcase") w >> c.count;
            if (tag != "gcase") w >> c.h >> c.k >> c.l;
            open = true;
        } else if (tag == "alpha") {
            int i, j;
            double v;
            w >> i >> j >> v;
            c.alpha[j - 1][i - 1] = v;
            c.has_alpha = true;
        } else if (tag == "M") {
            int i, j;
            double re, im;
            w >> i >> j >> re >> im;
            c.M[i - 1][j - 1] = {re, im};
        } else if (tag == "f" || tag == "s") {
            int i;
            double re, im;
            w >> i >> re >> im;
            (tag == "f" ? c.f : c.s)[i - 1] = {re, im};
        } else if (tag == "g") {
            int i;
            double v;
            w >> i >> v;
            c.g[i - 1] = v;
            c.has_g = true;
        } else if (tag == "intensity") {
            w >> c.intensity;
            c.has_intensity = true;
        } else if (tag == "end") {
            if (open) cases.push_back(c);
            open = false;
            continue;
        } else if (tag == "R" || tag == "damp") {
            continue;  // the model behind M, for the stacking-matrix tests
        } else {
            ADD_FAILURE() << path << " line " << number << ": unknown line " << line;
            continue;
        }
        EXPECT_FALSE(w.fail()) << path << " line " << number << ": " << line;
    }
    return cases;
}

std::vector<Reference_Case> reference_cases(const std::string& kind) {
    static const std::vector<Reference_Case> all = read_reference();
    std::vector<Reference_Case> out;
    for (const auto& c : all)
        if (c.kind == kind) out.push_back(c);
    return out;
}

// Largest |a_i - b_i| over the largest |b_i|, for the first n elements.
double relative_error(const Layer_Vector& a, const Layer_Vector& b, int n) {
    double diff = 0, scale = 0;
    for (int i = 0; i < n; ++i) {
        diff = std::max(diff, std::abs(a[i] - b[i]));
        scale = std::max(scale, std::abs(b[i]));
    }
    return diff / scale;
}

// The intensity sum over i of g_i (2 Re(conj(f_i) s_i) - |f_i|^2).
double intensity_of(const Reference_Case& c, const Layer_Vector& s) {
    double x = 0;
    for (int i = 0; i < c.n; ++i) x += c.g[i] * (2 * std::real(std::conj(c.f[i]) * s[i]) - std::norm(c.f[i]));
    return x;
}

// The binary digits of N = trunc(l_cnt + 1), l_cnt + 1 in single precision,
// as the set-up derives them.
void set_layer_count(float l_cnt) {
    Stack_Model& m = stack_model();
    m.l_cnt = l_cnt;
    int N = static_cast<int>(l_cnt + 1.0f);
    m.layer_count_powers.fill(0);
    m.power_count = 0;
    for (int a = 1; N > 0 && a <= Layer_Count_Digits; ++a, N /= 2) {
        m.layer_count_powers[a - 1] = N % 2;
        if (N % 2 == 1) m.power_count = a;
    }
}

void set_matrix(const std::vector<std::vector<Complex>>& rows) {
    Stack_Model& m = stack_model();
    m.num_layer_types = static_cast<int>(rows.size());
    for (std::size_t i = 0; i < rows.size(); ++i)
        for (std::size_t j = 0; j < rows[i].size(); ++j) m.stack_mat[i][j] = rows[i][j];
}

using Solver_Tests = Engine_Test;

// ---- A-priori probabilities ----------------------------------------------------

// numpy: the eigenvector of eigenvalue 1 of T[j][i] = alpha(i -> j), summing
// to 1, for 2 to 5 types (the first case is 0.7, 0.3 | 0.6, 0.4 -> 2/3, 1/3).
// The balance rows are well conditioned (entries of order 1), so the LU
// solution agrees to a few units of rounding.
TEST_F(Solver_Tests, ProbabilitiesAreTheStationaryEigenvector) {
    const auto cases = reference_cases("gcase");
    ASSERT_GE(cases.size(), 8u);
    for (const auto& c : cases) {
        Stack_Model& m = model();
        m.num_layer_types = c.n;
        m.alpha_ij = c.alpha;
        ASSERT_TRUE(GET_G()) << c.where;
        double sum = 0;
        for (int i = 0; i < c.n; ++i) {
            EXPECT_NEAR(m.existence_prob[i], c.g[i], 1e-14) << c.where << " type " << i + 1;
            sum += m.existence_prob[i];
        }
        EXPECT_NEAR(sum, 1.0, 1e-15) << c.where;
    }
    EXPECT_TRUE(console.empty()) << console_text();
}

TEST_F(Solver_Tests, ProbabilityEdgeCases) {
    struct Case {
        const char* what;
        int n;
        std::vector<double> alpha;  // alpha(i -> j) listed for i = 1..n, j = 1..n
        std::vector<double> want;
    };
    const Case cases[] = {
        // One type: probability 1 whatever alpha holds.
        {"one type", 1, {0.3}, {1.0}},
        // g1 = 0.7 g1 + 0.6 g2, g1 + g2 = 1 -> g1 = 0.6/0.9 = 2/3.
        {"0.7 0.3 | 0.6 0.4", 2, {0.7, 0.3, 0.6, 0.4}, {2.0 / 3.0, 1.0 / 3.0}},
        // Type 2 always follows itself: (0, 1) without a solve; both: halves.
        {"type 2 self-repeating", 2, {0.5, 0.5, 0.0, 1.0}, {0.0, 1.0}},
        {"both self-repeating", 2, {1.0, 0.0, 0.0, 1.0}, {0.5, 0.5}},
        {"three types, 1 and 3 self-repeating", 3, {1.0, 0, 0, 0.2, 0.3, 0.5, 0, 0, 1.0}, {0.5, 0.0, 0.5}},
        // 0.9999999 is not exactly 1 and goes through the solver:
        // 0.3 g1 = 1e-7 g2 -> g1 = 1e-7 / (0.3 + 1e-7).
        {"0.9999999 is solved", 2, {0.7, 0.3, 1e-7, 0.9999999}, {1e-7 / (0.3 + 1e-7), 0.3 / (0.3 + 1e-7)}},
        // Outflow of type 1 is 1.2: row 1 is divided by 1.2, its -1 is not:
        // (0.7/1.2 - 1) g1 + (0.6/1.2) g2 = 0 -> 0.5 g1 = 0.6 g2 -> g1 = 6/11.
        {"outflow 1.2 divides the row", 2, {0.7, 0.5, 0.6, 0.4}, {6.0 / 11.0, 5.0 / 11.0}},
    };
    for (const Case& cs : cases) {
        Stack_Model& m = model();
        m.num_layer_types = cs.n;
        for (int i = 0; i < cs.n; ++i)
            for (int j = 0; j < cs.n; ++j) m.alpha_ij[j][i] = cs.alpha[i * cs.n + j];
        ASSERT_TRUE(GET_G()) << cs.what;
        for (int i = 0; i < cs.n; ++i) EXPECT_NEAR(m.existence_prob[i], cs.want[i], 1e-15) << cs.what << " " << i + 1;
    }
    EXPECT_TRUE(console.empty()) << console_text();
}

// A type that is never left (its outgoing probabilities sum to 0) would
// divide its balance row by zero; GET_G names it and fails, leaving the
// probabilities as they were. Also when it is the last type, whose row is
// the normalisation, and when another type repeats itself.
TEST_F(Solver_Tests, ProbabilitiesRefuseATypeWithNoOutflow) {
    struct Case {
        int n;
        std::vector<double> alpha;  // alpha(i -> j), i major
        const char* message;
    };
    const Case cases[] = {
        {2, {0.7, 0.3, 0.0, 0.0}, " => ERROR: Layer type  2 has no outgoing stacking probability in GET_G"},
        {3, {0, 0, 0, 0.5, 0.0, 0.5, 0.2, 0.8, 0.0}, " => ERROR: Layer type  1 has no outgoing stacking probability in GET_G"},
        {3, {1.0, 0, 0, 0.5, 0.0, 0.5, 0, 0, 0}, " => ERROR: Layer type  3 has no outgoing stacking probability in GET_G"},
    };
    for (const Case& cs : cases) {
        console.clear();
        Stack_Model& m = model();
        m.num_layer_types = cs.n;
        for (int i = 0; i < cs.n; ++i)
            for (int j = 0; j < cs.n; ++j) m.alpha_ij[j][i] = cs.alpha[i * cs.n + j];
        m.existence_prob.fill(0.125);
        EXPECT_FALSE(GET_G()) << cs.message;
        ASSERT_EQ(console.size(), 1u) << console_text();
        EXPECT_EQ(console[0], cs.message);
        for (int i = 0; i < cs.n; ++i) EXPECT_EQ(m.existence_prob[i], 0.125);
    }
    // No layer types at all, and more than the tables hold.
    console.clear();
    model().num_layer_types = 0;
    EXPECT_FALSE(GET_G());
    model().num_layer_types = Max_Layer_Types + 1;
    EXPECT_FALSE(GET_G());
    ASSERT_EQ(console.size(), 3u) << console_text();
    EXPECT_EQ(console[0], " => ERROR: No layer types in GET_G");
    EXPECT_EQ(console[1], " Matrix too large for LUDCMP");
    EXPECT_EQ(console[2], " => ERROR: Stacking probabilities give a singular matrix in GET_G");
}

using Real_Matrix = std::array<std::array<double, Max_Layer_Types>, Max_Layer_Types>;

// The row scale of a zero row is the one left by the previous call, a tie
// of scaled candidates goes to the later row, and a zero pivot becomes
// 1e-20. First call: diag(2, 4, 8) -> scales 1/2, 1/4, 1/8, no interchange.
// Second call on rows (1, 2, 0), (0, 0, 0), (0, 0, 1): scales 1/2, 1/4 (kept),
// 1; column 1 pivots on row 1 (0.5 against 0 and 0); column 2: rows 2 and 3
// both give 0, row 3 is taken, the rows are exchanged (d = -1) and row 3's
// scale becomes row 2's 1/4; the new a(2,2) = 0 becomes 1e-20, a(3,2) = 0 /
// 1e-20 = 0; column 3: a(3,3) = 0 - 0 * 1 = 0 becomes 1e-20.
TEST_F(Solver_Tests, LudcmpKeepsItsRowScaleAndReplacesZeroPivots) {
    Stack_Model& m = model();
    Real_Matrix a{};
    std::array<int, Max_Layer_Types> indx{};
    double d = 0;
    a[0][0] = 2;
    a[1][1] = 4;
    a[2][2] = 8;
    ASSERT_TRUE(LUDCMP(a, indx, 3, Max_Layer_Types, d));
    EXPECT_EQ(d, 1.0);
    EXPECT_EQ(m.lu_row_scale[0], 0.5);
    EXPECT_EQ(m.lu_row_scale[1], 0.25);
    EXPECT_EQ(m.lu_row_scale[2], 0.125);

    Real_Matrix b{};
    b[0] = {1, 2, 0};
    b[2] = {0, 0, 1};
    ASSERT_TRUE(LUDCMP(b, indx, 3, Max_Layer_Types, d));
    EXPECT_EQ(d, -1.0);
    EXPECT_EQ(indx[0], 1);
    EXPECT_EQ(indx[1], 3);
    EXPECT_EQ(indx[2], 3);
    EXPECT_EQ(m.lu_row_scale[0], 0.5);
    EXPECT_EQ(m.lu_row_scale[1], 0.25);
    EXPECT_EQ(m.lu_row_scale[2], 0.25);
    EXPECT_EQ(b[1][1], 1e-20);
    EXPECT_EQ(b[2][1], 0.0);
    EXPECT_EQ(b[1][2], 1.0);
    EXPECT_EQ(b[2][2], 1e-20);

    // Above the storage (20) and above 100: refused with the message.
    EXPECT_FALSE(LUDCMP(b, indx, Max_Layer_Types + 1, Max_Layer_Types, d));
    EXPECT_FALSE(LUDCMP(b, indx, 101, 101, d));
    ASSERT_EQ(console.size(), 2u) << console_text();
    EXPECT_EQ(console[0], " Matrix too large for LUDCMP");
    EXPECT_EQ(console[1], " Matrix too large for LUDCMP");
}

// A general system with interchanges: the solution satisfies A x = b (the
// product is the independent check) and the parity is the interchanges'.
TEST_F(Solver_Tests, LudcmpAndSolveSolveAGeneralSystem) {
    const double rows[5][5] = {{0.1, 3, -1, 2, 0.5},  {4, -2, 0.25, 1, 1},   {-1, 1, 1, 5, -2},
                               {2, 0.5, -3, 0.1, 7},  {0.3, -0.6, 8, 1, 0.2}};
    const double rhs[5] = {1, -2, 0.5, 3, -1};
    Real_Matrix a{};
    for (int i = 0; i < 5; ++i)
        for (int j = 0; j < 5; ++j) a[i][j] = rows[i][j];
    std::array<int, Max_Layer_Types> indx{};
    double d = 0;
    ASSERT_TRUE(LUDCMP(a, indx, 5, Max_Layer_Types, d));
    int swaps = 0;
    for (int j = 0; j < 5; ++j) swaps += indx[j] != j + 1;
    EXPECT_EQ(d, swaps % 2 == 0 ? 1.0 : -1.0);
    std::array<double, Max_Layer_Types> x{};
    for (int i = 0; i < 5; ++i) x[i] = rhs[i];
    LU_Solve(a, x, indx, 5, Max_Layer_Types);
    for (int i = 0; i < 5; ++i) {
        double r = 0;
        for (int j = 0; j < 5; ++j) r += rows[i][j] * x[j];
        EXPECT_NEAR(r, rhs[i], 1e-14) << "row " << i + 1;
    }
}

// ---- Complex helpers ---------------------------------------------------------------

TEST_F(Solver_Tests, ComplexVectorHelpers) {
    const std::vector<Complex> x = {{0.5, -0.5}, {-1, 0}, {0.25, 0.75}, {0, 0.9}, {-0.5, 0.5}};
    // |.|_1: 1, 1, 1, 0.9, 1: the first of the ties.
    EXPECT_EQ(Max_Abs1_Index_C(5, x.data(), 1), 1);
    EXPECT_EQ(Max_Abs1_Index_C(4, x.data() + 1, 1), 1);
    // Stride 2: elements 1, 3, 5 -> all 1: the first.
    EXPECT_EQ(Max_Abs1_Index_C(3, x.data(), 2), 1);
    // (0, 0.9) against (0.25, 0.75) = 1: |.|_1 takes element 1 of x(3..4),
    // although the modulus of (0, 0.9) is larger (0.9 > 0.79).
    EXPECT_EQ(Max_Abs1_Index_C(2, x.data() + 2, 1), 1);
    EXPECT_EQ(Max_Abs1_Index_C(2, x.data() + 3, 1), 2);
    EXPECT_EQ(Max_Abs1_Index_C(1, x.data() + 3, 1), 1);
    EXPECT_EQ(Max_Abs1_Index_C(0, x.data(), 1), 0);

    // y + a x with a = (0, 1) (i times x); a negative stride pairs x reversed.
    std::vector<Complex> y = {{1, 1}, {2, 2}, {3, 3}};
    Axpy_C(3, {0, 1}, x.data(), -1, y.data(), 1);
    // x(3), x(2), x(1) times i: (-0.75, 0.25), (0, -1), (0.5, 0.5).
    EXPECT_EQ(y[0], Complex(0.25, 1.25));
    EXPECT_EQ(y[1], Complex(2, 1));
    EXPECT_EQ(y[2], Complex(3.5, 3.5));
    Axpy_C(3, {0, 0}, x.data(), 1, y.data(), 1);  // a = 0: nothing
    Axpy_C(0, {1, 0}, x.data(), 1, y.data(), 1);  // n = 0: nothing
    EXPECT_EQ(y[0], Complex(0.25, 1.25));

    // sum conj(x_i) y_i: conj(0.5 - 0.5i)(1 + i) + conj(-1)(2i) = i + (-2i) = -i.
    const std::vector<Complex> v = {{1, 1}, {0, 2}};
    EXPECT_EQ(Dot_Conj_C(2, x.data(), 1, v.data(), 1), Complex(0, -1));
    EXPECT_EQ(Dot_Conj_C(0, x.data(), 1, v.data(), 1), Complex(0, 0));

    std::vector<Complex> z = {{1, 2}, {9, 9}, {-1, 0.5}};
    Scale_Vector_C(2, {0, 2}, z.data(), 2);  // elements 1 and 3 times 2i
    EXPECT_EQ(z[0], Complex(-4, 2));
    EXPECT_EQ(z[1], Complex(9, 9));
    EXPECT_EQ(z[2], Complex(-1, -2));
}

// The conjugate-transposed solve: conj(A)^T x = b, checked by the product
// with the original matrix.
TEST_F(Solver_Tests, FactorSolvesTheConjugateTransposedSystem) {
    const Complex rows[4][4] = {{{0.2, 1}, {1, -1}, {0.5, 0}, {-2, 0.3}},
                                {{3, 0.1}, {-0.4, 0.2}, {1, 1}, {0, -1}},
                                {{-1, 2}, {0.3, 0.3}, {2, -0.5}, {1, 0}},
                                {{0.5, -0.5}, {2, 1}, {-1, 0.25}, {0.1, 0.7}}};
    Complex_Matrix a{};
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) a[i][j] = rows[i][j];
    std::array<int, Max_Layer_Types> pivot{};
    int info = -1;
    LU_Factorize_C(a, 4, pivot, info);
    ASSERT_EQ(info, 0);
    const Layer_Vector b = {Complex(1, 0), Complex(0, -1), Complex(0.5, 2), Complex(-1, 1)};
    for (int job : {0, 1}) {
        Layer_Vector x = b;
        LU_Solve_C(a, 4, pivot, x, job);
        for (int i = 0; i < 4; ++i) {
            Complex r = 0;
            for (int j = 0; j < 4; ++j) r += (job == 0 ? rows[i][j] : std::conj(rows[j][i])) * x[j];
            EXPECT_LT(std::abs(r - b[i]), 1e-14) << "job " << job << " row " << i + 1;
        }
    }
}

// ---- Infinite crystal ------------------------------------------------------------------

// numpy: s = solve(I - M, f) (refined) with M(i, j) = 0.999 alpha(i -> j)
// exp(2 pi i (h Rx + k Ry + l Rz)) damp, 1 to 5 types; the engine solves
// (M - I) s = -f. Also the intensity with the stationary probabilities.
TEST_F(Solver_Tests, WavefunctionsMatchNumpySolve) {
    const auto cases = reference_cases("scase");
    ASSERT_GE(cases.size(), 14u);
    // Hand-derived first pivots of the tie cases (column 1 of M - I): rows
    // 2 and 3 tie at 0.75 -> 2; rows 1 and 3 tie at 0.75 -> 1; |.|_1 of 1.0
    // for (0.5, 0.5) beats 0.8 although its modulus is smaller -> 2.
    const std::map<std::string, int> first_pivot = {
        {"tie_rows_2_3", 2}, {"tie_rows_1_3", 1}, {"abs1_not_modulus", 2}};
    int ties = 0;
    for (const auto& c : cases) {
        Stack_Model& m = model();
        m.num_layer_types = c.n;
        m.stack_mat = c.M;
        Layer_Vector s{};
        for (int i = 0; i < c.n; ++i) s[i] = -c.f[i];
        ASSERT_TRUE(GET_S(c.f, s, c.h, c.k, c.l)) << c.where;
        EXPECT_LT(relative_error(s, c.s, c.n), 1e-12) << c.where;
        if (c.has_intensity) {
            EXPECT_NEAR(intensity_of(c, s), c.intensity, 1e-12 * std::fabs(c.intensity)) << c.where;
        }
        if (auto p = first_pivot.find(c.name); p != first_pivot.end()) {
            EXPECT_EQ(m.lu_pivot[0], p->second) << c.where;
            ++ties;
        }
    }
    EXPECT_EQ(ties, 3);
    EXPECT_TRUE(console.empty()) << console_text();
}

// No faults: one type followed by itself with R = (0, 0, 1) at l = 2 gives
// s = f / (1 - 0.999) and I = |f|^2 (2 / 0.001 - 1) = 1999 |f|^2; for
// f = 0.75 - 0.5i, |f|^2 = 0.8125 and I = 1624.1875.
TEST_F(Solver_Tests, OneTypeBraggPeakIs1999TimesTheLayer) {
    for (const auto& c : reference_cases("scase")) {
        if (c.name != "one_type_bragg") continue;
        EXPECT_NEAR(c.intensity, 1624.1875, 1624.1875 * 1e-14) << c.where;
        model().num_layer_types = 1;
        model().stack_mat = c.M;
        Layer_Vector s{};
        s[0] = -c.f[0];
        ASSERT_TRUE(GET_S(c.f, s, 0, 0, 2.0));
        EXPECT_NEAR(intensity_of(c, s), 1624.1875, 1624.1875 * 1e-12);
        return;
    }
    FAIL() << "no one_type_bragg case in the table";
}

TEST_F(Solver_Tests, SmallSystemsAndTheFactorisationAgree) {
    Stack_Model& m = model();
    const Layer_Vector f = {Complex(1.5, -0.25), Complex(0.5, 2)};
    // n = 1: M = 0.25 -> (0.25 - 1) s = -f -> s = f / 0.75.
    set_matrix({{{0.25, 0}}});
    Layer_Vector s{};
    s[0] = -f[0];
    ASSERT_TRUE(GET_S(f, s, 0, 0, 0.0));
    EXPECT_LT(std::abs(s[0] - f[0] / 0.75), 1e-15);
    // Any right-hand side b: s = b / (M - 1); M = 0.5 + 0.5i, b = 1 + i:
    // (1 + i) / (-0.5 + 0.5i) = (1 + i)(-0.5 - 0.5i) / 0.5 = -2i.
    set_matrix({{{0.5, 0.5}}});
    s[0] = {1, 1};
    ASSERT_TRUE(GET_S(f, s, 0, 0, 0.0));
    EXPECT_EQ(s[0], Complex(0, -2));
    // n = 0: true, nothing touched.
    m.num_layer_types = 0;
    s[0] = {7, 7};
    EXPECT_TRUE(GET_S(f, s, 0, 0, 0.0));
    EXPECT_EQ(s[0], Complex(7, 7));

    // n = 2 by the determinant equals the factorisation of the same M - I.
    const std::vector<std::vector<Complex>> M2 = {{{0.3, 0.4}, {-0.2, 0.7}}, {{0.6, -0.1}, {0.8, 0.25}}};
    set_matrix(M2);
    s = {};
    s[0] = -f[0];
    s[1] = -f[1];
    ASSERT_TRUE(GET_S(f, s, 0, 0, 0.0));
    Complex_Matrix a{};
    for (int i = 0; i < 2; ++i)
        for (int j = 0; j < 2; ++j) a[i][j] = M2[i][j] - (i == j ? 1.0 : 0.0);
    std::array<int, Max_Layer_Types> pivot{};
    int info = -1;
    LU_Factorize_C(a, 2, pivot, info);
    ASSERT_EQ(info, 0);
    Layer_Vector x{};
    x[0] = -f[0];
    x[1] = -f[1];
    LU_Solve_C(a, 2, pivot, x, 0);
    EXPECT_LT(relative_error(s, x, 2), 1e-15);
    EXPECT_TRUE(console.empty()) << console_text();
}

// The report: " h = " I3, " k = " I3, " l = " G12.5 and per type
// "     f(" I2 ") = (" G12.5 "," G12.5 ")". G12.5 writes 0.1 <= |x| < 1e5
// as F8.(5 - digits before the point) plus four blanks, else E12.5:
// 0.5 -> " 0.50000    ", 1.5 -> "  1.5000    ", -0.25 -> "-0.25000    ",
// 2 -> "  2.0000    ", 1e-7 -> " 0.10000E-06".
TEST_F(Solver_Tests, SingularSystemsReportAndKeepTheRightHandSide) {
    const Layer_Vector f = {Complex(1.5, -0.25), Complex(2, 1e-7), Complex(0.5, 0)};
    const std::string title = " GET_S: Solving for sequence produces a singular matrix.";
    const std::string f1 = "     f( 1) = (  1.5000    ,-0.25000    )";
    const std::string f2 = "     f( 2) = (  2.0000    , 0.10000E-06)";
    const std::string f3 = "     f( 3) = ( 0.50000    ,  0.0000    )";
    Stack_Model& m = model();
    const Layer_Vector b = {Complex(1, 2), Complex(3, 4), Complex(5, 6)};

    // n = 1, M = 1 exactly.
    set_matrix({{{1, 0}}});
    Layer_Vector s = b;
    EXPECT_FALSE(GET_S(f, s, 1, -2, 0.5));
    EXPECT_EQ(s, b);
    const std::vector<std::string> want1 = {title, " h =   1 k =  -2 l =  0.50000    ", f1};
    EXPECT_EQ(console, want1);

    // n = 2, det(M - I) = 0: M - I = (0.5, 1 | 0.25, 0.5).
    console.clear();
    set_matrix({{{1.5, 0}, {1, 0}}, {{0.25, 0}, {1.5, 0}}});
    s = b;
    EXPECT_FALSE(GET_S(f, s, -10, 3, 2.0));
    EXPECT_EQ(s, b);
    EXPECT_EQ(m.stack_mat[0][0], Complex(0.5, 0));  // M - I is left
    const std::vector<std::string> want2 = {title, " h = -10 k =   3 l =   2.0000    ", f1, f2};
    EXPECT_EQ(console, want2);

    // n = 3 with column 1 of M - I zero: column 2 is still eliminated (its
    // pivot is row 3, |-0.75| > |-0.5|; row 3 of column 2 keeps the negated
    // multiplier -(-0.5) / (-0.75) = -2/3),
    // then the system is reported singular and nothing is solved.
    console.clear();
    set_matrix({{{1, 0}, {0.25, 0}, {0.5, 0}}, {{0, 0}, {0.5, 0}, {1, 0}}, {{0, 0}, {-0.75, 0}, {2, 0}}});
    s = b;
    EXPECT_FALSE(GET_S(f, s, 0, 0, 0.5));
    EXPECT_EQ(s, b);
    EXPECT_EQ(m.lu_pivot[0], 1);
    EXPECT_EQ(m.lu_pivot[1], 3);
    EXPECT_EQ(m.lu_pivot[2], 3);
    EXPECT_EQ(m.stack_mat[1][1], Complex(-0.75, 0));  // the pivot moved up
    EXPECT_NEAR(m.stack_mat[2][1].real(), -2.0 / 3.0, 1e-16);
    const std::vector<std::string> want3 = {title, " h =   0 k =   0 l =  0.50000    ", f1, f2, f3};
    EXPECT_EQ(console, want3);
}

// ---- Finite crystal ------------------------------------------------------------------------

// numpy (clongdouble): s = (1/L) sum over m < L of (L - m) M^m f for L = 1,
// 2, 7, 30, 1022, and for the count 10.6 (N = 11, with 11.6 and 10.6) the
// closed form [sum over q < 10 of (10 - q) M^q f - 0.6 (M - I)^-1 f] / 10.6,
// which is what the two solves compute. The reference is exact to double
// rounding; away from Bragg points the engine's squarings and two solves
// (condition numbers of a few tens) stay within a few 1e-16: 1e-15.
//
// At the Bragg point of one type followed by itself (M = 0.999, L = 1022)
// no double-precision route reaches 1e-15: each squaring doubles the
// relative error of what it squares, so M^N carries up to N eps relative,
// and s = [(M^N - 1)/(M - 1) - (L + 1)] f / (L (M - 1)) divides that error
// by L (1 - M)^2. First order: N eps |M|^N / (L (1 - M)^2 |s / f|) =
// 1023 * 1.11e-16 * 0.3593 / (1022 * 1e-6 * 374.7) = 1.07e-13. (The same
// route written in numpy complex128, over 200 roundings of M, is off the
// clongdouble sum by 8e-15 in the median and 1.1e-14 at most.) So 1.1e-13.
TEST_F(Solver_Tests, FiniteCrystalMatchesTheWeightedSeries) {
    const auto cases = reference_cases("fcase");
    ASSERT_GE(cases.size(), 12u);
    bool counts_seen[6] = {};
    for (const auto& c : cases) {
        Stack_Model& m = model();
        m.num_layer_types = c.n;
        m.stack_mat = c.M;
        set_layer_count(static_cast<float>(c.count));
        Layer_Vector s{};
        ASSERT_TRUE(GET_S2(c.f, s, c.h, c.k, c.l)) << c.where;
        const double tolerance = c.name == "one_type_bragg" ? 1.1e-13 : 1e-15;
        EXPECT_LT(relative_error(s, c.s, c.n), tolerance) << c.where << " count " << c.count;
        EXPECT_NEAR(intensity_of(c, s), c.intensity, 10 * tolerance * std::fabs(c.intensity)) << c.where;
        const float counts[6] = {1, 2, 7, 30, 1022, 10.6f};
        for (int i = 0; i < 6; ++i) counts_seen[i] |= static_cast<float>(c.count) == counts[i];
    }
    for (bool seen : counts_seen) EXPECT_TRUE(seen);
    EXPECT_TRUE(console.empty()) << console_text();
}

// l_cnt = 1: s = f; l_cnt = 2: s = f + M f / 2; on a dyadic M both are
// exact to rounding. l_cnt = 7 (N = 8 = digit 4 alone): the squares of M up
// to slot 4 = M^8 are formed and mat_product ends as M^8 - I; with M =
// diag(0.5, 0.5i) these are exact: 1/256 and (0.5i)^8 = 1/256.
TEST_F(Solver_Tests, FiniteCrystalSmallCounts) {
    Stack_Model& m = model();
    const Layer_Vector f = {Complex(1, -0.5), Complex(0.25, 2)};
    const std::vector<std::vector<Complex>> M = {{{0.25, 0.5}, {-0.5, 0}}, {{0.125, -0.25}, {0.5, 0.25}}};
    set_matrix(M);
    set_layer_count(1.0f);
    Layer_Vector s{};
    ASSERT_TRUE(GET_S2(f, s, 0, 0, 0.0));
    EXPECT_LT(relative_error(s, f, 2), 1e-15);

    set_matrix(M);
    set_layer_count(2.0f);
    ASSERT_TRUE(GET_S2(f, s, 0, 0, 0.0));
    Layer_Vector want{};
    for (int i = 0; i < 2; ++i) want[i] = f[i] + 0.5 * (M[i][0] * f[0] + M[i][1] * f[1]);
    EXPECT_LT(relative_error(s, want, 2), 1e-15);

    set_matrix({{{0.5, 0}, {0, 0}}, {{0, 0}, {0, 0.5}}});
    set_layer_count(7.0f);
    ASSERT_EQ(m.power_count, 4);
    ASSERT_TRUE(GET_S2(f, s, 0, 0, 0.0));
    EXPECT_EQ(m.mat_squares[3][0][0], Complex(1.0 / 256, 0));
    EXPECT_EQ(m.mat_squares[3][1][1], Complex(1.0 / 256, 0));
    EXPECT_EQ(m.mat_squares[3][0][1], Complex(0, 0));
    EXPECT_EQ(m.mat_product[0][0], Complex(1.0 / 256 - 1, 0));
    EXPECT_EQ(m.mat_product[1][1], Complex(1.0 / 256 - 1, 0));
    // Weights 7/7 .. 1/7 of 0.5^m: (1/7) sum over m < 7 of (7 - m) 0.5^m.
    double w = 0;
    for (int k = 0; k < 7; ++k) w += (7 - k) * std::pow(0.5, k) / 7;
    EXPECT_NEAR(s[0].real(), w * f[0].real(), 1e-15);
    EXPECT_NEAR(s[0].imag(), w * f[0].imag(), 1e-15);
    EXPECT_TRUE(console.empty()) << console_text();
}

// M - I singular (M = diag(1, 0.5)): the first solve fails; GET_S reports,
// then GET_S2 with its own title (no blank after the colon).
TEST_F(Solver_Tests, FiniteCrystalSingularReportsBothSolvers) {
    const Layer_Vector f = {Complex(1.5, -0.25), Complex(2, 1e-7)};
    set_matrix({{{1, 0}, {0, 0}}, {{0, 0}, {0.5, 0}}});
    set_layer_count(30.0f);
    Layer_Vector s{};
    EXPECT_FALSE(GET_S2(f, s, 2, 1, 0.5));
    const std::string point = " h =   2 k =   1 l =  0.50000    ";
    const std::string f1 = "     f( 1) = (  1.5000    ,-0.25000    )";
    const std::string f2 = "     f( 2) = (  2.0000    , 0.10000E-06)";
    const std::vector<std::string> want = {" GET_S: Solving for sequence produces a singular matrix.", point, f1, f2,
                                           " GET_S2:Solving for sequence produces a singular matrix.", point, f1, f2};
    EXPECT_EQ(console, want);
}

// Below one layer step 7 would divide by zero (or by a negative count):
// GET_S2 refuses with a message and leaves the stacking matrix alone. So it
// does when the binary digits of the count were never derived.
TEST_F(Solver_Tests, FiniteCrystalRefusesFewerThanOneLayer) {
    Stack_Model& m = model();
    const Layer_Vector f = {Complex(1, 0)};
    struct Case {
        float count;
        const char* message;
    };
    const Case cases[] = {
        {0.0f, " => ERROR: GET_S2 needs at least one layer; the layer count is 0.0000"},
        {0.5f, " => ERROR: GET_S2 needs at least one layer; the layer count is 0.50000"},
        {-3.0f, " => ERROR: GET_S2 needs at least one layer; the layer count is -3.0000"},
        {std::numeric_limits<float>::quiet_NaN(), " => ERROR: GET_S2 needs at least one layer; the layer count is NaN"},
    };
    for (const Case& cs : cases) {
        console.clear();
        set_matrix({{{0.5, 0.25}}});
        set_layer_count(cs.count);
        Layer_Vector s{};
        s[0] = {3, 3};
        EXPECT_FALSE(GET_S2(f, s, 0, 0, 0.0)) << cs.count;
        EXPECT_EQ(m.stack_mat[0][0], Complex(0.5, 0.25));
        EXPECT_EQ(s[0], Complex(3, 3));
        ASSERT_EQ(console.size(), 1u) << console_text();
        EXPECT_EQ(console[0], cs.message);
    }
    console.clear();
    set_matrix({{{0.5, 0.25}}});
    m.l_cnt = 5;
    m.power_count = 0;
    Layer_Vector s{};
    EXPECT_FALSE(GET_S2(f, s, 0, 0, 0.0));
    ASSERT_EQ(console.size(), 1u) << console_text();
    EXPECT_EQ(console[0], " => ERROR: GET_S2: the binary digits of the layer count are not set up");
}

// Complex products of the leading blocks: (1 + i, 2 | 0, i) squared is
// ((1+i)^2, (1+i)2 + 2i | 0, i^2) = (2i, 2 + 4i | 0, -1); times (0, 1 | 1, 0)
// swaps the columns.
TEST_F(Solver_Tests, MatrixProductsOfTheLeadingBlock) {
    Stack_Model& m = model();
    Complex_Matrix b{};
    b[0][0] = {1, 1};
    b[0][1] = {2, 0};
    b[1][1] = {0, 1};
    b[2][2] = {9, 9};  // outside the 2 x 2 block
    Complex_Matrix a{};
    a[2][2] = {5, 5};
    Matrix_Square(a, b, 2);
    EXPECT_EQ(a[0][0], Complex(0, 2));
    EXPECT_EQ(a[0][1], Complex(2, 4));
    EXPECT_EQ(a[1][0], Complex(0, 0));
    EXPECT_EQ(a[1][1], Complex(-1, 0));
    EXPECT_EQ(a[2][2], Complex(5, 5));
    Complex_Matrix swap{};
    swap[0][1] = {1, 0};
    swap[1][0] = {1, 0};
    Matrix_Multiply_Into(a, swap, 2);
    EXPECT_EQ(a[0][0], Complex(2, 4));
    EXPECT_EQ(a[0][1], Complex(0, 2));
    EXPECT_EQ(a[1][0], Complex(-1, 0));
    EXPECT_EQ(a[1][1], Complex(0, 0));
    EXPECT_EQ(m.mat_work[0][1], Complex(2, 4));  // the copy taken before the product
}

}  // namespace
}  // namespace kestrel::stackfit::testing
