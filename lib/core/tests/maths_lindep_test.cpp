// Linear-dependence tests: row and column stacking, the 1e-6 threshold, the
// complex form as a real one of twice the size, and the refusals.
#include "kestrel/core/maths.hpp"

#include <gtest/gtest.h>

#include <complex>
#include <limits>
#include <string>
#include <vector>

namespace kc = kestrel::core;
using cf = std::complex<float>;

namespace {
// A view of a temporary vector, alive for the full expression of the call.
template <class T>
kc::VecView<const T> vv(const std::vector<T>& x) {
    return kc::VecView<const T>(x.data(), static_cast<std::ptrdiff_t>(x.size()));
}
}  // namespace

TEST(MathsLinDep, RealRowsAndColumns) {
    // Rows (1,0,0), (0,1,0) as a 2x3 block of a larger 3x4 array.
    float rows[3][4] = {{1, 0, 0, 5}, {0, 1, 0, 5}, {5, 5, 5, 5}};
    const kc::MatView<const float> m(rows);
    struct Case {
        const char* name;
        std::vector<float> v;
        int nr, nc;
        bool dependent;
    } const cases[] = {
        {"e3 is independent", {0, 0, 1}, 2, 3, false},
        {"e1+e2 is dependent", {1, 1, 0}, 2, 3, true},
        {"below 1e-6 counts as zero", {0, 0, 1e-7f}, 2, 3, true},
        {"just above 1e-6", {0, 0, 2e-6f}, 2, 3, false},
        {"zero vector", {0, 0, 0}, 2, 3, true},
        {"three vectors in two dimensions", {0, 1}, 2, 2, true},
        // nr = 3, nc = 2, nv = 3: columns (1,0,5), (0,1,5) and the vector.
        {"column case independent", {0, 0, 1}, 3, 2, false},
        {"column case dependent", {2, 3, 25}, 3, 2, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        bool dep = !c.dependent;
        kc::Linear_DependentR(c.v, int(c.v.size()), m, c.nr, c.nc, dep);
        EXPECT_EQ(dep, c.dependent);
        EXPECT_FALSE(kc::Math_Error_Flag()) << kc::Math_Error_Message();
    }
    // Rows already dependent: true whatever the vector.
    float twice[2][3] = {{1, 2, 3}, {2, 4, 6}};
    bool dep = false;
    kc::Linear_DependentR(vv(std::vector<float>{0, 0, 1}), 3, kc::MatView<const float>(twice), 2, 3, dep);
    EXPECT_TRUE(dep);
}

TEST(MathsLinDep, IntegerAndComplex) {
    int r[1][2] = {{2, 0}};
    bool dep = true;
    kc::Linear_DependentI(vv(std::vector<int>{0, 3}), 2, kc::MatView<const int>(r), 1, 2, dep);
    EXPECT_FALSE(dep);
    kc::Linear_DependentI(vv(std::vector<int>{-7, 0}), 2, kc::MatView<const int>(r), 1, 2, dep);
    EXPECT_TRUE(dep);

    // Row (1, i): i times it, (i, -1), is dependent; (1, -i) is not.
    cf row[1][2] = {{cf(1, 0), cf(0, 1)}};
    const kc::MatView<const cf> m(row);
    kc::Linear_DependentC(vv(std::vector<cf>{cf(0, 1), cf(-1, 0)}), 2, m, 1, 2, dep);
    EXPECT_TRUE(dep);
    EXPECT_FALSE(kc::Math_Error_Flag());
    kc::Linear_DependentC(vv(std::vector<cf>{cf(1, 0), cf(0, -1)}), 2, m, 1, 2, dep);
    EXPECT_FALSE(dep);
    // The same as a column: column (1, i) of a 2x1 matrix.
    cf col[2][1] = {{cf(1, 0)}, {cf(0, 1)}};
    const kc::MatView<const cf> mc(col);
    kc::Linear_DependentC(vv(std::vector<cf>{cf(0, 1), cf(-1, 0)}), 2, mc, 2, 1, dep);
    EXPECT_TRUE(dep);
    kc::Linear_DependentC(vv(std::vector<cf>{cf(1, 0), cf(0, -1)}), 2, mc, 2, 1, dep);
    EXPECT_FALSE(dep);
    // (1+2i) times the row, in 3 dimensions.
    cf row3[1][3] = {{cf(1, 1), cf(0, 2), cf(-3, 0.5f)}};
    std::vector<cf> v3;
    for (const cf z : row3[0]) v3.push_back(cf(1, 2) * z);
    kc::Linear_DependentC(v3, 3, kc::MatView<const cf>(row3), 1, 3, dep);
    EXPECT_TRUE(dep);
    v3[2] += cf(0, 0.01f);
    kc::Linear_DependentC(v3, 3, kc::MatView<const cf>(row3), 1, 3, dep);
    EXPECT_FALSE(dep);
}

TEST(MathsLinDep, Refusals) {
    float a[3][2] = {{1, 0}, {0, 1}, {0, 0}};
    const kc::MatView<const float> m(a);
    struct Case {
        const char* name;
        int nv, nr, nc;
        std::string message;
    } const cases[] = {
        {"vector of 4 against 3x2", 4, 3, 2,
         " Linear_DependentR: input dimension of vector incompatible with matrix"},
        {"nr beyond the rows", 2, 4, 2, " Linear_DependentR: Error in dimension of input matrix or vector"},
        {"nc beyond the columns", 3, 3, 3, " Linear_DependentR: Error in dimension of input matrix or vector"},
        {"nv beyond the vector", 5, 3, 2, " Linear_DependentR: Error in dimension of input matrix or vector"},
        {"negative counts", -1, -3, -1, " Linear_DependentR: Error in dimension of input matrix or vector"},
    };
    const std::vector<float> v = {1, 2, 3, 4};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        bool dep = false;
        kc::Linear_DependentR(v, c.nv, m, c.nr, c.nc, dep);
        EXPECT_TRUE(dep);
        EXPECT_TRUE(kc::Math_Error_Flag());
        EXPECT_EQ(kc::Math_Error_Message(), c.message);
    }
    bool dep = false;
    kc::Linear_DependentI(vv(std::vector<int>{1}), 3, kc::MatView<const int>(), 0, 3, dep);
    EXPECT_EQ(kc::Math_Error_Message(), " Linear_DependentI: Error in dimension of input matrix or vector");
    kc::Linear_DependentC(vv(std::vector<cf>(4)), 4, kc::MatView<const cf>(), 0, 0, dep);
    EXPECT_EQ(kc::Math_Error_Message(), " Linear_DependentC: input dimension of vector incompatible with matrix");
    // A failed decomposition: true, with the decomposition's message.
    float bad[1][3] = {{std::numeric_limits<float>::quiet_NaN(), 1, 0}};
    kc::Linear_DependentR(vv(std::vector<float>{0, 1, 1}), 3, kc::MatView<const float>(bad), 1, 3, dep);
    EXPECT_TRUE(dep);
    EXPECT_EQ(kc::Math_Error_Message(), " => SVDcmp_dp: convergence not reached ! ");
}
