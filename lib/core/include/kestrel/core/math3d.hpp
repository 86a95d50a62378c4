// SPDX-License-Identifier: GPL-3.0-or-later
// The 3-D maths module: vectors and 3x3 matrices, rotations, coordinate
// conversions, small linear systems, checked inversion and Jacobi
// diagonalisation, with the module's tolerance and error pair. Depends on
// maths (degree trigonometry, safe length) and views.
//
// Vectors are Vec3<T> (std::array<T, 3>). Matrices are SmallMatrix<T, R, C>
// values (Mat3<T> for 3x3): indexed m(row, column) from 0 and stored by
// columns, as everywhere in the library, so m.view() is a plain MatView. The
// products, determinants and unchecked inverses are inline and never allocate.
//
// Parametric solutions of the small systems are 0-based: index[i] == -1 means
// unknown i is fixed (equal to base[i]); index[i] == k >= 0 means unknown i =
// base[i] + slope[i] * tau_k, tau_k being the free parameter named after
// unknown k (a free unknown k has index k, base 0 and slope 1).
#pragma once

#include "kestrel/core/maths.hpp"

#include <array>
#include <complex>
#include <cstdint>
#include <optional>
#include <string_view>
#include <type_traits>

namespace kestrel::core {

// ---------------------------------------------------------------------------
// Value types

template <class T>
using Vec3 = std::array<T, 3>;

template <class T, int R, int C>
struct SmallMatrix {
    static_assert(R > 0 && C > 0);
    // Element (i, j) at e[i + R*j].
    std::array<T, static_cast<std::size_t>(R* C)> e{};

    constexpr T& operator()(int i, int j) noexcept {
        return e[static_cast<std::size_t>(i + R * j)];
    }
    constexpr const T& operator()(int i, int j) const noexcept {
        return e[static_cast<std::size_t>(i + R * j)];
    }
    // From rows as written on paper: from_rows({{1, 2, 3}, {4, 5, 6}, {7, 8, 9}}).
    static constexpr SmallMatrix from_rows(const T (&rows)[R][C]) noexcept {
        SmallMatrix m;
        for (int i = 0; i < R; ++i)
            for (int j = 0; j < C; ++j) m(i, j) = rows[i][j];
        return m;
    }
    static constexpr SmallMatrix identity() noexcept requires(R == C) {
        SmallMatrix m;
        for (int i = 0; i < R; ++i) m(i, i) = T(1);
        return m;
    }
    MatView<T> view() noexcept { return MatView<T>(e.data(), R, C); }
    MatView<const T> view() const noexcept { return MatView<const T>(e.data(), R, C); }
    friend constexpr bool operator==(const SmallMatrix&, const SmallMatrix&) = default;
};

template <class T>
using Mat3 = SmallMatrix<T, 3, 3>;
template <class T>
using Mat2 = SmallMatrix<T, 2, 2>;
template <class T>
using Mat2x3 = SmallMatrix<T, 2, 3>;

// ---------------------------------------------------------------------------
// Module state

struct Math3d_State {
    // Tolerance of the coordinate conversions and the small systems, read at
    // call time. 1e-5 as a single (9.99999975e-06).
    float Math3d_Epsilon = 1.0e-5f;
    // Shared by the polyhedron routines, the checked inverse, the Jacobi
    // diagonalisation and the small systems.
    Module_Error_State error;
};

// The one instance of the program.
Math3d_State& math3d_state() noexcept;

inline float Math3d_Epsilon() noexcept {
    return math3d_state().Math3d_Epsilon;
}
inline void Set_Math3d_Epsilon(float value) noexcept {
    math3d_state().Math3d_Epsilon = value;
}
inline void Reset_Math3d_Epsilon() noexcept {
    math3d_state().Math3d_Epsilon = 1.0e-5f;
}

inline bool Math3d_Error_Flag() noexcept {
    return math3d_state().error.flag;
}
inline const std::string& Math3d_Error_Message() noexcept {
    return math3d_state().error.message;
}
// Sets the flag and the message (cut at 150 characters).
inline void Set_Math3d_Error(std::string_view message) {
    math3d_state().error.set(message);
}
inline void Clear_Math3d_Error() noexcept {
    math3d_state().error.clear();
}

// ---------------------------------------------------------------------------
// Products and determinants (pure; no error state). Integer forms compute in
// 32-bit arithmetic that wraps on overflow (two's complement), never traps.

namespace math3d_detail {

template <class T>
constexpr T mul(T a, T b) noexcept {
    if constexpr (std::is_same_v<T, int>)
        return static_cast<int>(static_cast<std::uint32_t>(a) * static_cast<std::uint32_t>(b));
    else
        return a * b;
}
template <class T>
constexpr T add(T a, T b) noexcept {
    if constexpr (std::is_same_v<T, int>)
        return static_cast<int>(static_cast<std::uint32_t>(a) + static_cast<std::uint32_t>(b));
    else
        return a + b;
}
template <class T>
constexpr T sub(T a, T b) noexcept {
    if constexpr (std::is_same_v<T, int>)
        return static_cast<int>(static_cast<std::uint32_t>(a) - static_cast<std::uint32_t>(b));
    else
        return a - b;
}
template <class T>
constexpr T neg(T a) noexcept {
    return sub(T{}, a);
}

template <class T>
constexpr Vec3<T> cross(const Vec3<T>& u, const Vec3<T>& v) noexcept {
    return {sub(mul(u[1], v[2]), mul(u[2], v[1])), sub(mul(u[2], v[0]), mul(u[0], v[2])),
            sub(mul(u[0], v[1]), mul(u[1], v[0]))};
}
template <class T>
constexpr Mat3<T> cross_matrix(const Vec3<T>& u) noexcept {
    Mat3<T> m;
    m(0, 1) = u[2];
    m(0, 2) = neg(u[1]);
    m(1, 0) = neg(u[2]);
    m(1, 2) = u[0];
    m(2, 0) = u[1];
    m(2, 1) = neg(u[0]);
    return m;
}
template <class T>
constexpr Mat3<T> tensor(const Vec3<T>& u, const Vec3<T>& v) noexcept {
    Mat3<T> m;
    for (int j = 0; j < 3; ++j)
        for (int i = 0; i < 3; ++i) m(i, j) = mul(u[i], v[j]);
    return m;
}
// Expansion along the first column.
template <class T>
constexpr T det3(const Mat3<T>& m) noexcept {
    const T c0 = sub(mul(m(1, 1), m(2, 2)), mul(m(2, 1), m(1, 2)));
    const T c1 = sub(mul(m(2, 1), m(0, 2)), mul(m(2, 2), m(0, 1)));
    const T c2 = sub(mul(m(1, 2), m(0, 1)), mul(m(1, 1), m(0, 2)));
    return add(add(mul(m(0, 0), c0), mul(m(1, 0), c1)), mul(m(2, 0), c2));
}
template <class T>
constexpr T triple(const Vec3<T>& a, const Vec3<T>& b, const Vec3<T>& c) noexcept {
    const Vec3<T> bc = cross(b, c);
    return add(add(mul(a[0], bc[0]), mul(a[1], bc[1])), mul(a[2], bc[2]));
}
// Adjugate over the cofactor expansion along the first row; all zeros when
// |det| is not above the smallest normal number.
// The adjugate (transposed cofactors) of m.
template <class T>
constexpr Mat3<T> adjugate(const Mat3<T>& m) noexcept {
    Mat3<T> adj;
    adj(0, 0) = m(1, 1) * m(2, 2) - m(1, 2) * m(2, 1);
    adj(1, 0) = m(1, 2) * m(2, 0) - m(1, 0) * m(2, 2);
    adj(2, 0) = m(1, 0) * m(2, 1) - m(1, 1) * m(2, 0);
    adj(0, 1) = m(0, 2) * m(2, 1) - m(0, 1) * m(2, 2);
    adj(1, 1) = m(0, 0) * m(2, 2) - m(0, 2) * m(2, 0);
    adj(2, 1) = m(0, 1) * m(2, 0) - m(0, 0) * m(2, 1);
    adj(0, 2) = m(0, 1) * m(1, 2) - m(0, 2) * m(1, 1);
    adj(1, 2) = m(0, 2) * m(1, 0) - m(0, 0) * m(1, 2);
    adj(2, 2) = m(0, 0) * m(1, 1) - m(0, 1) * m(1, 0);
    return adj;
}

template <class T>
constexpr Mat3<T> inverse(const Mat3<T>& m, T tiny) noexcept {
    Mat3<T> adj = adjugate(m);
    const T det = m(0, 0) * adj(0, 0) + m(0, 1) * adj(1, 0) + m(0, 2) * adj(2, 0);
    Mat3<T> r;
    if (!((det < T(0) ? -det : det) > tiny)) return r;
    for (auto& x : adj.e) x /= det;
    return adj;
}

}  // namespace math3d_detail

// Plain 3 x 3 products of the operator routines (integer forms wrap).
template <class T>
constexpr Mat3<T> matrix_product(const Mat3<T>& a, const Mat3<T>& b) noexcept {
    Mat3<T> c;
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) {
            T s{};
            for (int k = 0; k < 3; ++k) s = math3d_detail::add(s, math3d_detail::mul(a(i, k), b(k, j)));
            c(i, j) = s;
        }
    return c;
}
template <class T>
constexpr Vec3<T> matrix_vector(const Mat3<T>& a, const Vec3<T>& v) noexcept {
    Vec3<T> w{};
    for (int i = 0; i < 3; ++i)
        for (int k = 0; k < 3; ++k)
            w[static_cast<std::size_t>(i)] = math3d_detail::add(
                w[static_cast<std::size_t>(i)], math3d_detail::mul(a(i, k), v[static_cast<std::size_t>(k)]));
    return w;
}
template <class T>
constexpr Mat3<T> transposed(const Mat3<T>& m) noexcept {
    Mat3<T> t;
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) t(i, j) = m(j, i);
    return t;
}
// -m (integer forms wrap).
template <class T>
constexpr Mat3<T> negated(const Mat3<T>& m) noexcept {
    Mat3<T> r;
    for (std::size_t k = 0; k < 9; ++k) r.e[k] = math3d_detail::neg(m.e[k]);
    return r;
}
// An integer rotation as reals.
constexpr Mat3<float> as_real(const Mat3<int>& m) noexcept {
    Mat3<float> r;
    for (std::size_t i = 0; i < 9; ++i) r.e[i] = static_cast<float>(m.e[i]);
    return r;
}

// u x v. Complex forms multiply without conjugation.
inline Vec3<std::complex<double>> Cross_Product_Complex_dp(
    const Vec3<std::complex<double>>& u, const Vec3<std::complex<double>>& v) noexcept {
    return math3d_detail::cross(u, v);
}
inline Vec3<std::complex<float>> Cross_Product_Complex(
    const Vec3<std::complex<float>>& u, const Vec3<std::complex<float>>& v) noexcept {
    return math3d_detail::cross(u, v);
}
inline Vec3<double> Cross_Product_Real_dp(const Vec3<double>& u, const Vec3<double>& v) noexcept {
    return math3d_detail::cross(u, v);
}
inline Vec3<int> Cross_Product_Int(const Vec3<int>& u, const Vec3<int>& v) noexcept {
    return math3d_detail::cross(u, v);
}
inline Vec3<float> Cross_Product_Real(const Vec3<float>& u, const Vec3<float>& v) noexcept {
    return math3d_detail::cross(u, v);
}

// M with zero diagonal such that v.M (v a row) = u x v and M.v = v x u.
inline Mat3<std::complex<double>> Cross_Matrix_Complex_dp(
    const Vec3<std::complex<double>>& u) noexcept {
    return math3d_detail::cross_matrix(u);
}
inline Mat3<std::complex<float>> Cross_Matrix_Complex(const Vec3<std::complex<float>>& u) noexcept {
    return math3d_detail::cross_matrix(u);
}
inline Mat3<double> Cross_Matrix_Real_dp(const Vec3<double>& u) noexcept {
    return math3d_detail::cross_matrix(u);
}
inline Mat3<int> Cross_Matrix_Int(const Vec3<int>& u) noexcept {
    return math3d_detail::cross_matrix(u);
}
inline Mat3<float> Cross_Matrix_Real(const Vec3<float>& u) noexcept {
    return math3d_detail::cross_matrix(u);
}

// M(i, j) = u(i) * v(j).
inline Mat3<std::complex<double>> Tensor_Product_Complex_dp(
    const Vec3<std::complex<double>>& u, const Vec3<std::complex<double>>& v) noexcept {
    return math3d_detail::tensor(u, v);
}
inline Mat3<std::complex<float>> Tensor_Product_Complex(
    const Vec3<std::complex<float>>& u, const Vec3<std::complex<float>>& v) noexcept {
    return math3d_detail::tensor(u, v);
}
inline Mat3<double> Tensor_Product_Real_dp(const Vec3<double>& u, const Vec3<double>& v) noexcept {
    return math3d_detail::tensor(u, v);
}
inline Mat3<int> Tensor_Product_Int(const Vec3<int>& u, const Vec3<int>& v) noexcept {
    return math3d_detail::tensor(u, v);
}
inline Mat3<float> Tensor_Product_Real(const Vec3<float>& u, const Vec3<float>& v) noexcept {
    return math3d_detail::tensor(u, v);
}

inline int Determinant_Int_3x3(const Mat3<int>& m) noexcept {
    return math3d_detail::det3(m);
}
inline float Determinant_Real_3x3(const Mat3<float>& m) noexcept {
    return math3d_detail::det3(m);
}
// a . (b x c)
inline int Determinant_Int_Vectors(const Vec3<int>& a, const Vec3<int>& b,
                                   const Vec3<int>& c) noexcept {
    return math3d_detail::triple(a, b, c);
}
inline float Determinant_Vectors(const Vec3<float>& a, const Vec3<float>& b,
                                 const Vec3<float>& c) noexcept {
    return math3d_detail::triple(a, b, c);
}

// Inverse without report: all zeros when |det| <= the smallest normal number
// of the precision (or det is NaN).
inline Mat3<double> Invert_Matrix_3x3_dp(const Mat3<double>& m) noexcept {
    return math3d_detail::inverse(m, 2.2250738585072014e-308);
}
inline Mat3<float> Invert_Matrix_3x3(const Mat3<float>& m) noexcept {
    return math3d_detail::inverse(m, 1.17549435e-38f);
}

// ---------------------------------------------------------------------------
// Lengths, rotations, conversions, planes, polyhedra (single precision unless
// _dp). The conversions take radians unless mode begins with "D" or "d".

// |M.v|
float Matrix_Vector_Length(const Mat3<float>& m, const Vec3<float>& v) noexcept;

// v rotated by angle degrees about x, y or z (counter-clockwise seen from the
// positive axis).
Vec3<float> Rotate_Vector_X(const Vec3<float>& v, float angle) noexcept;
Vec3<float> Rotate_Vector_Y(const Vec3<float>& v, float angle) noexcept;
Vec3<float> Rotate_Vector_Z(const Vec3<float>& v, float angle) noexcept;

void Cartesian_From_Cylindrical_Vector(
    float rho, float phi, float z, Vec3<float>& xyz,
    std::optional<std::string_view> mode = std::nullopt) noexcept;
void Cartesian_From_Cylindrical_Vector_dp(
    double rho, double phi, double z, Vec3<double>& xyz,
    std::optional<std::string_view> mode = std::nullopt) noexcept;
// phi = atan2(y, x), or 0 when |x| and |y| are both within Math3d_Epsilon.
void Cylindrical_From_Cartesian_Vector(
    const Vec3<float>& xyz, float& rho, float& phi, float& z,
    std::optional<std::string_view> mode = std::nullopt) noexcept;
void Cylindrical_From_Cartesian_Vector_dp(
    const Vec3<double>& xyz, double& rho, double& phi, double& z,
    std::optional<std::string_view> mode = std::nullopt) noexcept;
void Cartesian_From_Spherical_Vector(float r, float theta, float phi, Vec3<float>& xyz,
                                     std::optional<std::string_view> mode = std::nullopt) noexcept;
void Cartesian_From_Spherical_Vector_dp(
    double r, double theta, double phi, Vec3<double>& xyz,
    std::optional<std::string_view> mode = std::nullopt) noexcept;
// theta in [0, pi]; phi = 0 on the z axis (theta within Math3d_Epsilon of 0
// or pi); r = theta = phi = 0 for the null vector.
void Spherical_From_Cartesian_Vector(const Vec3<float>& xyz, float& r, float& theta, float& phi,
                                     std::optional<std::string_view> mode = std::nullopt) noexcept;
void Spherical_From_Cartesian_Vector_dp(
    const Vec3<double>& xyz, double& r, double& theta, double& phi,
    std::optional<std::string_view> mode = std::nullopt) noexcept;

// a x + b y + c z + d = 0 through the points, (a, b, c) = (p2 - p1) x (p3 - p1)
// not normalised; a = b = c = d = 0 for collinear points, without report.
void Plane_Through_Points(const Vec3<float>& p1, const Vec3<float>& p2, const Vec3<float>& p3,
                          float& a, float& b, float& c, float& d) noexcept;

// Volume of the convex polyhedron of the first n vertices (column i of the
// 3 x N array is vertex i) around a centre inside it, with triangular or
// quadrilateral faces. Clears the error pair. Vertices closer than 1e-5 to
// an earlier one count once. Errors (result 0): fewer than 4 distinct vertices
// ("The number of vertices for polyhedron volume is less than 4"), n beyond
// the array ("Number of vertices exceeds the dimension of the vertex array").
float Polyhedron_Volume(int n, MatView<const float> vertices, const Vec3<float>& centre);

// For n == 3 the centre of the circle through the points in their plane, for
// n >= 4 the centre of the least-squares sphere; centroid = mean of the points.
// Clears the error pair; on an error both outputs are zero. Besides the
// documented texts, n beyond the array sets
// "Number of points exceeds the dimension of the point array".
void Circumcentre_And_Centroid(int n, MatView<const float> points, Vec3<float>& centre,
                               Vec3<float>& centroid);

// ---------------------------------------------------------------------------
// Checked inverse, Jacobi diagonalisation, small systems (single precision).
// Each clears the error pair on entry.

// ifail = 1 and "Singular Matrix: inversion imposible" when |det| < 1e-20 (or
// det is NaN); Ainv then holds the undivided adjugate.
void Invert_Matrix_Checked(const Mat3<float>& a, Mat3<float>& ainv, int& ifail);

// Cyclic Jacobi with 2x2 reflections on the upper triangle of a (the lower
// one is ignored). Column j of vectors belongs to values[j]; the values are
// not sorted and det(vectors) may be -1. The thresholds 1e-7 apply to the
// matrix scaled as eigen_scale_exponent says, so they are relative to its
// size (tensors of 1e-8 and of 1e20 are solved alike). After 50 sweeps without convergence sets
// " Convergence not reached in diagonalization ".
void Matrix_Diag_Eigen(const Mat3<float>& a, Vec3<float>& values, Mat3<float>& vectors);

// Parametric solutions (see the top of this header for index). On an error
// the arrays hold their initial values (base 0, slope 1, index -1) or what the
// failing stage wrote, and the flag is set.
void Solve_System_1x2(const std::array<int, 2>& a, float t, std::array<float, 2>& base,
                      std::array<float, 2>& slope, std::array<int, 2>& index);
void Solve_System_1x3(const std::array<int, 3>& a, float t, std::array<float, 3>& base,
                      std::array<float, 3>& slope, std::array<int, 3>& index);
void Solve_System_2x2(const Mat2<int>& a, const std::array<float, 2>& t, std::array<float, 2>& base,
                      std::array<float, 2>& slope, std::array<int, 2>& index);
void Solve_System_2x3(const Mat2x3<int>& a, const std::array<float, 2>& t,
                      std::array<float, 3>& base, std::array<float, 3>& slope,
                      std::array<int, 3>& index);
// A x = t; with A = R - I and t = -translation it gives the fixed points of
// the operator. Rows that are dropped (zero beside nonzero rows, integer
// multiples of others) are not tested against their right side.
void Solve_System_3x3(const Mat3<int>& a, const Vec3<float>& t, Vec3<float>& base,
                      Vec3<float>& slope, Vec3<int>& index);

}  // namespace kestrel::core
