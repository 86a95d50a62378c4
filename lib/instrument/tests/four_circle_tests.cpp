// SPDX-License-Identifier: GPL-3.0-or-later
#include "kestrel/instrument/four_circle.hpp"

#include "diffr_fixture.hpp"

#include "kestrel/core/maths.hpp"
#include "kestrel/instrument/instrument_state.hpp"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace kestrel::instrument {
namespace {

using testing::angle_distance;
using testing::diffracted;
using testing::mat_at;
using testing::max_diff;
using testing::norm;
using testing::read_geometry_fixture;
using testing::Reflection;
using testing::reflection_table;
using testing::vec_at;

std::string label(const Reflection& r) {
    return "h " + std::to_string(r.h[0]) + " " + std::to_string(r.h[1]) + " " +
           std::to_string(r.h[2]) + " lambda " + std::to_string(r.lambda);
}

// Grows with the length but never falls below 2e-5, so that short vectors are not held to less
// than float rounding: for |z| = 0.5 it is 3e-5.
float tolerance(const Vec3<float>& z) { return 2e-5f * (1.0f + norm(z)); }

Vec3<float> scaled(const Vec3<float>& v, float f) { return {v[0] * f, v[1] * f, v[2] * f}; }

constexpr float nan_f = std::numeric_limits<float>::quiet_NaN();

// The angles are sent back through diffracted, which must return the z1 they came from. This
// accepts any valid setting, so the four geometry codes may choose different circles for one
// reflection.
TEST(FourCircle, BisectingAndGeometryCodesReproduceUbH) {
    int reached = 0;
    for (const Reflection& r : reflection_table()) {
        SCOPED_TRACE(label(r));
        float tt = 0, om = 0, chi = 0, phi = 0;
        int code = 9;
        Bisecting_Angles_From_Z1(r.lambda, r.z1, tt, om, chi, phi, code);
        if (code != 0) {
            // Only reflections beyond the sphere of 2 / lambda are refused.
            EXPECT_EQ(code, 2);
            EXPECT_GT(0.5f * r.lambda * norm(r.z1), 1.0f);
            continue;
        }
        ++reached;
        EXPECT_LT(max_diff(diffracted(r.lambda, chi, phi, tt, om, 0), r.z1), tolerance(r.z1));
        for (int geometry = 1; geometry <= 4; ++geometry) {
            SCOPED_TRACE("geometry " + std::to_string(geometry));
            float t2 = 0, o2 = 0, c2 = 0, p2 = 0;
            Angles_From_Hkl(r.h, t2, o2, c2, p2, code, r.lambda, &r.ub, geometry);
            ASSERT_EQ(code, 0);
            // 2theta follows from |z1| and lambda alone, so it must agree in every geometry. Codes
            // 3 and 4 fix chi at exactly -90 and 90 and leave omega and phi to bring the vector
            // in.
            EXPECT_NEAR(t2, tt, 1e-3f);
            if (geometry == 3) EXPECT_EQ(c2, -90.0f);
            if (geometry == 4) EXPECT_EQ(c2, 90.0f);
            EXPECT_LT(max_diff(diffracted(r.lambda, c2, p2, t2, o2, 0), r.z1), tolerance(r.z1));
        }
    }
    // Refused reflections skip the checks above, so without this count the test would pass with
    // everything refused.
    EXPECT_GE(reached, 40);
}

TEST(FourCircle, LiftedDetectorReproducesZ1) {
    int reached = 0;
    for (const Reflection& r : reflection_table()) {
        SCOPED_TRACE(label(r));
        for (float nu : {0.0f, 7.5f, -20.0f, 35.0f}) {
            float chi = 0, phi = 0, gamma = 0, omega = 0;
            int code = 9;
            Angles_Lifted_Detector(r.lambda, r.z1, nu, chi, phi, gamma, omega, code);
            if (code != 0) {
                EXPECT_TRUE(code == 2 || code == -2) << code;
                EXPECT_EQ(gamma, 0.0f);
                continue;
            }
            ++reached;
            EXPECT_LT(max_diff(diffracted(r.lambda, chi, phi, gamma, omega, nu), r.z1),
                      tolerance(r.z1))
                << "nu " << nu;
            // With the detector in the plane the lifted solution must reduce to the bisecting one,
            // with gamma in the role of 2theta.
            if (nu == 0.0f) {
                float tt = 0, om = 0, c = 0, p = 0;
                Bisecting_Angles_From_Z1(r.lambda, r.z1, tt, om, c, p, code);
                EXPECT_NEAR(gamma, tt, 2e-3f);
                EXPECT_NEAR(omega, om, 2e-3f);
            }
        }
    }
    EXPECT_GE(reached, 120);
}

TEST(FourCircle, SettingEdgeCases) {
    float tt = 5, om = 5, chi = 5, phi = 5;
    int code = 9;
    // On the phi axis: phi 0, chi 90, theta = asin(0.5 * 1 * 0.2).
    Bisecting_Angles_From_Z1(1.0f, {0, 0, 0.2f}, tt, om, chi, phi, code);
    EXPECT_EQ(code, 0);
    EXPECT_EQ(phi, 0.0f);
    EXPECT_EQ(chi, 90.0f);
    EXPECT_FLOAT_EQ(om, core::Asind_sp(0.1f));
    EXPECT_FLOAT_EQ(tt, 2.0f * core::Asind_sp(0.1f));
    Bisecting_Angles_From_Z1(1.0f, {0, 0, -0.2f}, tt, om, chi, phi, code);
    EXPECT_EQ(chi, -90.0f);
    // Codes 1 (zero vector), 2 (beyond 2 / lambda) and not-a-number inputs.
    struct Bad { float lambda; Vec3<float> z; int code; };
    // A wavelength that is not a number is refused as out of reach (2), while a vector that is not
    // a number is refused like the zero vector (1).
    for (const Bad& b : {Bad{1.0f, {0, 0, 0}, 1}, Bad{1.0f, {0, 3, 0}, 2},
                         Bad{nan_f, {0, 0.2f, 0}, 2}, Bad{1.0f, {nan_f, 0, 0}, 1}}) {
        tt = om = chi = phi = 5;
        Bisecting_Angles_From_Z1(b.lambda, b.z, tt, om, chi, phi, code);
        EXPECT_EQ(code, b.code);
        EXPECT_EQ(tt + om + chi + phi, 0.0f);
        float g = 5, o = 5;
        Angles_Lifted_Detector(b.lambda, b.z, 10.0f, chi, phi, g, o, code);
        EXPECT_EQ(code, b.code);
        EXPECT_EQ(g + o + chi + phi, 0.0f);
    }

    // Geometry 2: chi = 180 - elevation. Elevation -10 gives 190, folded to
    // -170; with the fixed chi limit 200 (-170 < 200 - 360) it becomes 190.
    const Mat3<float> unit = Mat3<float>::identity();
    // With the identity as UB, z1 equals h: length 0.5, elevation -10, azimuth 0. Going over the
    // pole to chi = 180 - (-10) = 190 needs phi turned by half a circle, hence the 180 below.
    const Vec3<float> h{0.5f * core::Cosd_sp(-10.0f), 0.0f, 0.5f * core::Sind_sp(-10.0f)};
    Angles_From_Hkl(h, tt, om, chi, phi, code, 1.0f, &unit, 2);
    EXPECT_EQ(code, 0);
    EXPECT_NEAR(chi, 190.0f, 1e-3f);
    EXPECT_NEAR(phi, 180.0f, 1e-3f);

    // Without the geometry argument, lambda, UB and limits are those of the
    // current orientation and instrument, whatever is passed.
    Sxtal_Orientation& o = Current_Orientation();
    Diffractometer& d = Current_Instrm();
    // o and d refer to module state that other tests share, so it is copied here and put back
    // below. The checks in between are all EXPECT; an ASSERT would return early and leave the
    // altered state behind.
    const Sxtal_Orientation keep_o = o;
    const auto keep_limits = d.Ang_Limits;
    const int keep_geom = d.Geom_Code;
    o.Wave = 1.0f;
    o.UB = unit;
    d.Ang_Limits[0] = {0.0f, 180.0f};
    // An angle is folded only when it lies below the upper limit less 360; here that is 170 - 360
    // = -190, so chi stays at -170.
    d.Ang_Limits[2] = {-180.0f, 170.0f};
    d.Geom_Code = 2;
    // Decoys: if this UB and the lambda 2 passed with it were used, |z1| would be 3 * 0.5 = 1.5
    // and sin(theta) = 0.5 * 2 * 1.5 = 1.5, a refusal. Code 0 therefore shows that they were
    // ignored.
    Mat3<float> big = unit;
    for (float& x : big.e) x *= 3.0f;
    Angles_From_Hkl(h, tt, om, chi, phi, code, 2.0f, &big);
    EXPECT_EQ(code, 0);
    // theta = asin(0.5 * 1 * 0.5)
    EXPECT_FLOAT_EQ(om, core::Asind_sp(0.25f));
    EXPECT_NEAR(chi, -170.0f, 1e-3f);  // chi limit 170: not folded
    // 2theta = 28.96 outside [30, 180]: code 1, 2theta and omega set, chi
    // and phi untouched.
    d.Ang_Limits[0] = {30.0f, 180.0f};
    chi = phi = 7;
    Angles_From_Hkl(h, tt, om, chi, phi, code);
    EXPECT_EQ(code, 1);
    EXPECT_FLOAT_EQ(tt, 2.0f * core::Asind_sp(0.25f));
    EXPECT_EQ(chi, 7.0f);
    EXPECT_EQ(phi, 7.0f);
    // Beyond 2 / lambda, or a wavelength that is not a number: code 1, all
    // as they were.
    tt = om = 7;
    o.Wave = nan_f;
    Angles_From_Hkl(h, tt, om, chi, phi, code);
    EXPECT_EQ(code, 1);
    EXPECT_EQ(tt + om, 14.0f);
    o = keep_o;
    d.Ang_Limits = keep_limits;
    d.Geom_Code = keep_geom;

    // Detector lifted to the vertical: only 2theta = 90 is reachable.
    // |z1| = 2 sin 45 / 1.
    float g = 0, w = 0;
    const float l45 = 2.0f * core::Sind_sp(45.0f);
    Angles_Lifted_Detector(1.0f, {l45, 0, 0}, 90.0f, chi, phi, g, w, code);
    EXPECT_EQ(code, 0);
    // The expected setting traced with phi 0: chi = -45 lifts (1.414, 0, 0) to (1, 0, 1), and
    // omega = 90 then turns x to -y, giving (0, -1, 1), the scattering vector for a beam along y
    // and a detector straight above the sample.
    EXPECT_EQ(g, 90.0f);
    EXPECT_EQ(w, 90.0f);
    EXPECT_EQ(chi, -45.0f);
    // 2 sin 50 = 1.53 is inside the limit 2 / lambda = 2, but the reflection needs 2theta = 100,
    // which a vertical detector cannot give, hence -1 rather than 2.
    const float l50 = 2.0f * core::Sind_sp(50.0f);
    Angles_Lifted_Detector(1.0f, {l50, 0, 0}, 90.0f, chi, phi, g, w, code);
    EXPECT_EQ(code, -1);
    EXPECT_EQ(g + w + chi + phi, 0.0f);
}

TEST(FourCircle, PsiRoundTripsAndKeepsTheLaboratoryVector) {
    int checked = 0;
    for (const Reflection& r : reflection_table()) {
        SCOPED_TRACE(label(r));
        float tt = 0, om0 = 0, chi0 = 0, phi0 = 0;
        int code = 9;
        Bisecting_Angles_From_Z1(r.lambda, r.z1, tt, om0, chi0, phi0, code);
        if (code != 0) continue;
        // Turning the crystal about the scattering vector must leave that vector unmoved in the
        // laboratory, so the bisecting one is the reference for each psi.
        Vec3<float> z4_bisecting;
        Z4_From_Z1(r.z1, om0, chi0, phi0, z4_bisecting);
        for (float psi : {-150.0f, -60.0f, 0.0f, 33.0f, 90.0f, 179.0f}) {
            // Angles_For_Psi writes over the angles it is given, so each psi starts from fresh
            // copies of the bisecting setting.
            float om = om0, chi = chi0, phi = phi0;
            Angles_For_Psi(r.h, r.z1, psi, r.ub, om, chi, phi, code);
            ASSERT_EQ(code, 0);
            EXPECT_GE(chi, 0.0f);
            EXPECT_LE(chi, 180.0f);
            Vec3<float> z4;
            Z4_From_Z1(r.z1, om, chi, phi, z4);
            EXPECT_LT(max_diff(z4, z4_bisecting), tolerance(r.z1)) << "psi " << psi;
            // A start value that matches no psi in the list even modulo 360: 1000 is equivalent to
            // -80, 20 degrees from the nearest one.
            float back = 1000;
            Psi_From_Angles(r.h, r.z1, om, chi, phi, r.ub, back, code);
            ASSERT_EQ(code, 0);
            EXPECT_LT(angle_distance(back, psi), 5e-3f) << "psi " << psi;
            ++checked;
        }
    }
    EXPECT_GE(checked, 240);
}

TEST(FourCircle, PsiReferencesAndRefusals) {
    const Mat3<float> ub = mat_at({0.1, 0.02, -0.03, 0.0, 0.12, 0.01, 0.0, 0.0, 0.15}, 0);
    Vec3<float> r1, r2;
    int code = 9;
    // Along c*: the reference is UB (0, 1, 0), the second column.
    Psi_Reference_Vectors({0, 0, 2}, ub, r1, r2, code);
    EXPECT_EQ(code, 0);
    EXPECT_EQ(max_diff(r1, Vec3<float>{0.02f, 0.12f, 0.0f}), 0.0f);
    EXPECT_EQ(max_diff(r2, Vec3<float>{0, 0, 1}), 0.0f);
    Psi_Reference_Vectors({1, 0, 0}, ub, r1, r2, code);
    EXPECT_EQ(max_diff(r1, Vec3<float>{-0.03f, 0.01f, 0.15f}), 0.0f);
    // A zero h (or one that is not a number) has no reference and no psi.
    for (const Vec3<float>& h : {Vec3<float>{0, 0, 0}, Vec3<float>{nan_f, 0, 0}}) {
        r1 = {7, 7, 7};
        Psi_Reference_Vectors(h, ub, r1, r2, code);
        EXPECT_EQ(code, -1);
        EXPECT_EQ(r1[0], 7.0f);
        float psi = 7, om = 7, chi = 7, phi = 7;
        Psi_From_Angles(h, {0.1f, 0, 0}, 10, 20, 30, ub, psi, code);
        EXPECT_NE(code, 0);
        EXPECT_EQ(psi, 7.0f);
        Angles_For_Psi(h, {0.1f, 0, 0}, 30, ub, om, chi, phi, code);
        EXPECT_NE(code, 0);
        // Unlike Bisecting_Angles_From_Z1, which clears its outputs on refusal, the psi routines
        // leave theirs as they were: three values of 7 still add up to 21.
        EXPECT_EQ(om + chi + phi, 21.0f);
    }
}

TEST(FourCircle, AboutDirectionPutsUbHOnTheDetector) {
    int reached = 0;
    for (const Reflection& r : reflection_table()) {
        for (Vec3<float> dir : {Vec3<float>{0, 0, 1}, Vec3<float>{1, 1, 0}, Vec3<float>{-1, 2, 1}}) {
            SCOPED_TRACE(label(r) + " d " + std::to_string(dir[0]) + " " +
                         std::to_string(dir[1]) + " " + std::to_string(dir[2]));
            // dir is passed by reference and may come back reversed, so the original is kept for
            // comparison.
            const Vec3<float> given = dir;
            float rho = 0, chi = 0, phi = 0, D = 0, omega = 0, b = 0;
            int code = 9;
            Angles_About_Direction(r.lambda, r.z1, r.ub, dir, rho, chi, phi, D, omega, b, code);
            if (code != 0) {
                EXPECT_EQ(rho + chi + phi + D + omega + b, 0.0f);
                continue;
            }
            ++reached;
            // d is reversed when it points away from the reflection.
            EXPECT_TRUE(max_diff(dir, given) == 0.0f ||
                        max_diff(dir, Vec3<float>{-given[0], -given[1], -given[2]}) == 0.0f);
            // Two routes to the laboratory vector: the crystal circles carry z1 there, and D and
            // b, taken as gamma and nu, give the vector the detector position stands for.
            // Agreement means the reflection falls on the detector.
            Vec3<float> z4, detector;
            Z4_From_Z1(r.z1, omega, chi, phi, z4);
            Z4_From_Gamma_Nu(r.lambda, D, b, detector);
            EXPECT_LT(max_diff(z4, detector), 5e-5f * (1.0f + norm(r.z1)));
        }
    }
    EXPECT_GE(reached, 60);
    // A singular UB gives no direction.
    Vec3<float> d{0, 0, 1};
    float rho = 7, chi = 7, phi = 7, D = 7, omega = 7, b = 7;
    int code = 9;
    Angles_About_Direction(1.0f, {0.1f, 0, 0}, Mat3<float>{}, d, rho, chi, phi, D, omega, b, code);
    EXPECT_EQ(code, -1);
    EXPECT_EQ(rho + chi + phi + D + omega + b, 0.0f);
}

TEST(FourCircle, PsiScanPointsLieAlongTheScanAxis) {
    // Wide limits: every point is inside.
    const std::array<float, 6> wide{-180, 180, -180, 180, -180, 180};  // by columns: low, high
    const core::MatView<const float> limits(wide.data(), 2, 3);
    const Vec3<float> z1{0.21f, -0.13f, 0.34f};
    for (float q : {0.0f, 30.0f, 90.0f}) {
        SCOPED_TRACE("q " + std::to_string(q));
        constexpr int n = 13;
        // The arrays have two entries more than n, filled beforehand with 9 and true, so that the
        // clearing past the last point can be seen.
        std::array<float, n + 2> psi{}, om{}, chi{}, phi{};
        std::array<bool, n + 2> flag{};
        psi.fill(9);
        flag.fill(true);
        Mat3<float> r0;
        int code = 9;
        // Thirteen points with both ends included, so the step is 180 / 12 = 15 degrees.
        Psi_Scan_Settings(z1, q, -90.0f, 90.0f, n, limits, psi, om, chi, phi, flag, code, &r0);
        EXPECT_EQ(code, 0);
        // The scan axis lies in the y-z plane, q degrees from z: q = 0 gives z, 30 gives (0, 0.5,
        // 0.866) and 90 gives y. Rotations keep length, so the target is this axis times |z1|.
        const Vec3<float> a{0, core::Sind_sp(q), core::Cosd_sp(q)};
        for (int i = 0; i < n; ++i) {
            ASSERT_TRUE(flag[i]) << i;
            // psi = -90 + 15 i
            EXPECT_FLOAT_EQ(psi[i], -90.0f + 15.0f * float(i));
            Vec3<float> z4;
            Z4_From_Z1(z1, om[i], chi[i], phi[i], z4);
            EXPECT_LT(max_diff(z4, scaled(a, norm(z1))), 2e-5f) << i;
        }
        // Entries past n are cleared.
        EXPECT_EQ(psi[n], 0.0f);
        EXPECT_FALSE(flag[n + 1]);
        // R0 brings z1 onto a.
        EXPECT_LT(max_diff(core::matrix_vector(r0, z1), scaled(a, norm(z1))), 2e-6f);
    }

    // One point: psi start, no division by zero.
    std::array<float, 1> psi{}, om{}, chi{}, phi{};
    std::array<bool, 1> flag{};
    int code = 9;
    Psi_Scan_Settings(z1, 0.0f, 40.0f, 80.0f, 1, limits, psi, om, chi, phi, flag, code);
    EXPECT_EQ(code, 0);
    EXPECT_TRUE(flag[0]);
    EXPECT_EQ(psi[0], 40.0f);
    for (float x : {om[0], chi[0], phi[0]}) EXPECT_TRUE(std::isfinite(x));
    // No points, or arrays shorter than n: refused, arrays cleared.
    for (int n : {0, -3, 2}) {
        psi[0] = 5;
        Psi_Scan_Settings(z1, 0.0f, 40.0f, 80.0f, n, limits, psi, om, chi, phi, flag, code);
        EXPECT_EQ(code, -1) << n;
        EXPECT_EQ(psi[0], 0.0f);
    }

    // Limits nothing fits: flags false, psi 0, the first setting kept.
    const std::array<float, 6> none{-180, 180, 200, 210, -180, 180};
    std::array<float, 3> p3{}, o3{}, c3{}, f3{};
    std::array<bool, 3> g3{};
    // The middle limit pair, 200 to 210, admits no setting although the other two are wide open.
    Psi_Scan_Settings(z1, 0.0f, 0.0f, 60.0f, 3, core::MatView<const float>(none.data(), 2, 3), p3,
                      o3, c3, f3, g3, code);
    // A point outside the limits is reported by its flag alone: the scan still returns 0, and the
    // angles it leaves still bring z1 onto the axis, which for q = 0 is z.
    EXPECT_EQ(code, 0);
    for (int i = 0; i < 3; ++i) {
        EXPECT_FALSE(g3[i]);
        EXPECT_EQ(p3[i], 0.0f);
        Vec3<float> z4;
        Z4_From_Z1(z1, o3[i], c3[i], f3[i], z4);
        EXPECT_LT(max_diff(z4, Vec3<float>{0, 0, norm(z1)}), 2e-5f) << i;
    }
}

}  // namespace
}  // namespace kestrel::instrument
