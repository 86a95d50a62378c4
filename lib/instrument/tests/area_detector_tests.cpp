// SPDX-License-Identifier: GPL-3.0-or-later
#include "kestrel/instrument/area_detector.hpp"

#include "diffr_fixture.hpp"

#include "kestrel/core/maths.hpp"
#include "kestrel/instrument/instrument_state.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

namespace kestrel::instrument {
namespace {

using testing::max_diff;

constexpr float nan_f = std::numeric_limits<float>::quiet_NaN();

// Keeps the module and instrument state of a test local to it.
struct Detector_Test : ::testing::Test {
    Diffr_Geometry_State keep_geometry = diffr_geometry_state();
    Diffractometer keep_instrm = Current_Instrm();
    Sxtal_Orientation keep_orientation = Current_Orientation();
    ~Detector_Test() override {
        diffr_geometry_state() = keep_geometry;
        Current_Instrm() = keep_instrm;
        Current_Orientation() = keep_orientation;
    }
};

using AreaDetector = Detector_Test;

TEST_F(AreaDetector, PixelAnglesPixelRoundTripsForEveryType) {
    for (int type = 1; type <= 3; ++type) {
        for (bool offsets : {false, true}) {
            Set_Detector_Parameters(488.0f, 2.5f, 1.56f, 64, 48, type);
            if (offsets) {
                Detector_Parameter_Set& d = diffr_geometry_state().Detector_Parameters;
                d.X_Offset = 3.2f;
                d.Y_Offset = -12.0f;
                d.Z_Offset = 5.5f;
            }
            for (float px = 0.5f; px < 63.0f; px += 6.25f)
                for (float pz = 0.75f; pz < 47.0f; pz += 5.5f) {
                    SCOPED_TRACE("type " + std::to_string(type) + " offsets " +
                                 std::to_string(offsets) + " px " + std::to_string(px) +
                                 " pz " + std::to_string(pz));
                    float gamma = 0, nu = 0, x_rel = 0, z_rel = 0, x = px, z = pz;
                    int code = 9;
                    Detector_Pixel_Angles(0, 37.0f, gamma, nu, x_rel, z_rel, x, z, code);
                    EXPECT_EQ(code, 0);
                    x = z = -100;
                    Detector_Pixel_Angles(-1, 37.0f, gamma, nu, x_rel, z_rel, x, z, code);
                    EXPECT_EQ(code, 0);
                    EXPECT_NEAR(x, px, 1e-3f);
                    EXPECT_NEAR(z, pz, 1e-3f);
                }
        }
    }
}

TEST_F(AreaDetector, PixelEdgeCases) {
    float gamma = 0, nu = 0, x_rel = 0, z_rel = 0, px = 0, pz = 0;
    int code = 9;
    // Type 2, 32 x 32: the centre (15.5, 15.5) is at gamma0 with nu 0, and back.
    Set_Detector_Parameters(488.0f, 2.0f, 2.0f, 32, 32, 2);
    px = pz = 15.5f;
    Detector_Pixel_Angles(0, 20.0f, gamma, nu, x_rel, z_rel, px, pz, code);
    EXPECT_EQ(gamma, 20.0f);
    EXPECT_EQ(nu, 0.0f);
    px = pz = 0;
    Detector_Pixel_Angles(-1, 20.0f, gamma, nu, x_rel, z_rel, px, pz, code);
    EXPECT_EQ(code, 0);
    EXPECT_FLOAT_EQ(px, 15.5f);
    EXPECT_FLOAT_EQ(pz, 15.5f);
    // The bounds are strict: columns 0 and 31 (and a not-a-number angle)
    // are outside, the pixel written all the same.
    for (float col : {0.0f, 31.0f}) {
        float g = 0, n = 0;
        px = col;
        pz = 10.0f;
        Detector_Pixel_Angles(0, 20.0f, g, n, x_rel, z_rel, px, pz, code);
        px = pz = -7;
        Detector_Pixel_Angles(-1, 20.0f, g, n, x_rel, z_rel, px, pz, code);
        EXPECT_EQ(code, -1) << col;
        EXPECT_NEAR(px, col, 1e-3f);
    }
    gamma = nan_f;
    Detector_Pixel_Angles(-1, 20.0f, gamma, nu, x_rel, z_rel, px, pz, code);
    EXPECT_EQ(code, -1);

    // Type 3 with zero offsets: one column left of the centre is one pixel
    // width of arc further, gamma0 + (2.5 / 760) 57.29577951308232.
    Set_Detector_Parameters(760.0f, 2.5f, 1.56f, 640, 256, 3);
    px = 319.5f - 1.0f;
    pz = 127.5f;
    Detector_Pixel_Angles(0, 10.0f, gamma, nu, x_rel, z_rel, px, pz, code);
    EXPECT_NEAR(gamma, 10.0f + 2.5f / 760.0f * 57.29577951308232f, 1e-5f);
    EXPECT_EQ(nu, 0.0f);

    // Vertical sense: below the centre (pz > cV) nu is positive for type 2,
    // negative for types 1 and 3.
    for (int type = 1; type <= 3; ++type) {
        Set_Detector_Parameters(488.0f, 2.0f, 2.0f, 32, 32, type);
        px = 15.5f;
        pz = 20.0f;
        Detector_Pixel_Angles(0, 0.0f, gamma, nu, x_rel, z_rel, px, pz, code);
        if (type == 2) EXPECT_GT(nu, 0.0f);
        else EXPECT_LT(nu, 0.0f) << type;
    }
    // An unknown type changes nothing.
    Set_Detector_Parameters(488.0f, 2.0f, 2.0f, 32, 32, 7);
    gamma = nu = 5;
    px = pz = 9;
    Detector_Pixel_Angles(0, 0.0f, gamma, nu, x_rel, z_rel, px, pz, code);
    EXPECT_EQ(gamma + nu, 10.0f);
    Detector_Pixel_Angles(-1, 0.0f, gamma, nu, x_rel, z_rel, px, pz, code);
    EXPECT_EQ(px + pz, 18.0f);
}

TEST_F(AreaDetector, ParametersFromTheInstrumentUnlessAllSixAreGiven) {
    Diffractometer& c = Current_Instrm();
    c.Det_Offsets = {1.5f, -2.0f, 3.0f};
    c.Dist_Det = 700.0f;
    c.Cathode_Gap = 2.5f;
    c.Anode_Gap = 1.5f;
    c.Horiz_Pixels = 640;
    c.Vert_Pixels = 256;
    c.Ipsd = 3;
    Set_Detector_Parameters(488.0f, 2.0f, 2.0f, 32, 32);  // five: all from the instrument
    const Detector_Parameter_Set& d = diffr_geometry_state().Detector_Parameters;
    EXPECT_EQ(d.X_Offset, 1.5f);
    EXPECT_EQ(d.Y_Offset, -2.0f);
    EXPECT_EQ(d.Z_Offset, 3.0f);
    EXPECT_EQ(d.Distance, 700.0f);
    EXPECT_EQ(d.Pixel_Width, 2.5f);
    EXPECT_EQ(d.Pixel_Height, 1.5f);
    EXPECT_EQ(d.N_Horiz, 640);
    EXPECT_EQ(d.N_Vert, 256);
    EXPECT_EQ(d.Detector_Type, 3);
    Set_Detector_Parameters(488.0f, 2.0f, 2.0f, 32, 32, 2);
    EXPECT_EQ(d.X_Offset + d.Y_Offset + d.Z_Offset, 0.0f);
    EXPECT_EQ(d.Distance, 488.0f);
    EXPECT_EQ(d.Detector_Type, 2);
}

TEST_F(AreaDetector, CentreColumnRoundTrips) {
    Set_Detector_Parameters(488.0f, 2.0f, 1.5f, 64, 80, 2);  // type-1 geometry used anyway
    Detector_Parameter_Set& d = diffr_geometry_state().Detector_Parameters;
    d.X_Offset = 4.0f;
    d.Y_Offset = 6.0f;
    d.Z_Offset = -3.0f;
    for (float nu0 : {-5.0f, 0.0f, 2.5f, 5.5f}) {
        float gamma = 0, nu = nu0, px = 0, pz = 0;
        int code = 0;
        Detector_Pixel_Angles_Centre(-1, gamma, nu, px, pz, code);
        EXPECT_EQ(code, 0) << nu0;
        // px = cH + X_Offset / Pixel_Width = 31.5 + 2
        EXPECT_FLOAT_EQ(px, 33.5f);
        gamma = 25.0f;
        Detector_Pixel_Angles_Centre(0, gamma, nu, px, pz, code);
        EXPECT_NEAR(gamma, 25.0f, 1e-5f);
        EXPECT_NEAR(nu, nu0, 1e-4f);
    }
    float gamma = 0, nu = 80.0f, px = 0, pz = 0;
    int code = 0;
    Detector_Pixel_Angles_Centre(-1, gamma, nu, px, pz, code);
    EXPECT_EQ(code, -1);
}

TEST_F(AreaDetector, TofPixelChannelRoundTrips) {
    Tof_Detector_Parameter_Set& t = diffr_geometry_state().Tof_Detector_Parameters;
    t = {1000.0f, 500.0f, 400.0f, 300.0f, 2.0f, 5.0f, -4.0f, 10.0f, 0.25f, 64, 48};
    for (float x0 : {-30.0f, -5.5f, 0.0f, 17.25f, 31.5f})
        for (float z0 : {-24.0f, 3.5f, 20.0f}) {
            float lambda = 0, nu = 0, gamma = 0, x_rel = 0, z_rel = 0, x = x0, z = z0;
            float channel = 1234.0f;
            int code = 0;
            Tof_Detector_Pixel_Angles(0, 15.0f, lambda, nu, gamma, x_rel, z_rel, x, channel, z, code);
            ASSERT_EQ(code, 0);
            EXPECT_GT(lambda, 0.0f);
            x = z = 0;
            channel = 0;
            Tof_Detector_Pixel_Angles(-1, 15.0f, lambda, nu, gamma, x_rel, z_rel, x, channel, z, code);
            ASSERT_EQ(code, 0);
            EXPECT_NEAR(x, x0, 1e-3f);
            EXPECT_NEAR(z, z0, 1e-3f);
            EXPECT_NEAR(channel, 1234.0f, 0.05f);
        }
    float lambda = 1, nu = 0, gamma = 15.0f + 90.0f, x_rel = 0, z_rel = 0, x = 0, z = 0, channel = 0;
    int code = 0;
    Tof_Detector_Pixel_Angles(-1, 15.0f, lambda, nu, gamma, x_rel, z_rel, x, channel, z, code);
    EXPECT_EQ(code, -1);
    code = 0;
    x = 33.0f;  // beyond 64 / 2
    Tof_Detector_Pixel_Angles(0, 15.0f, lambda, nu, gamma, x_rel, z_rel, x, channel, z, code);
    EXPECT_EQ(code, -1);
}

TEST_F(AreaDetector, PixelScatteringVectors) {
    Numor_Sxtal_Record num;
    num.Scan_Type = "q-scan  ";
    num.Angles = {11.0f, 22.0f, 33.0f, 44.0f, 0.0f};
    num.Per_Frame_Values.emplace(7, 2);
    for (int r = 0; r < 7; ++r) (*num.Per_Frame_Values)(r, 1) = 10.0f + float(r);
    Set_Detector_Parameters(488.0f, 2.0f, 2.0f, 32, 32, 2);

    // No orientation set: wavelength 0 is refused, not turned into infinite
    // vectors; a wavelength that is not a number likewise.
    Vec3<float> z1{7, 7, 7};
    int code = 9;
    for (float wave : {0.0f, -1.0f, nan_f}) {
        Current_Orientation().Wave = wave;
        z1 = {7, 7, 7};
        Z1_From_Pixel(15, 15, 2, num, z1, code);
        EXPECT_EQ(code, -1);
        EXPECT_EQ(max_diff(z1, Vec3<float>{}), 0.0f);
    }

    // The centre of a flat detector with no offsets is at gamma0, nu 0, so
    // the vector is that of the horizontal detector at the frame's gamma0,
    // omega, chi, phi = rows 4-7 of column 2 (13, 14, 15, 16).
    Current_Orientation().Wave = 1.2f;
    num.Per_Frame_Values.emplace(7, 2);
    for (int r = 0; r < 7; ++r) (*num.Per_Frame_Values)(r, 1) = 10.0f + float(r);
    Set_Detector_Parameters(488.0f, 2.0f, 2.0f, 33, 33, 2);
    Vec3<float> expected;
    Z1_From_Gamma_Omega_Chi_Phi(1.2f, 13.0f, 14.0f, 15.0f, 16.0f, expected);
    Z1_From_Pixel(16, 16, 2, num, z1, code);
    EXPECT_EQ(code, 0);
    EXPECT_LT(max_diff(z1, expected), 1e-6f);
    // An omega scan takes omega (row 4) only; the rest from Angles (phi,
    // chi, omega, gamma0 = 11, 22, 33, 44).
    num.Scan_Type = "omega   ";
    Z1_From_Gamma_Omega_Chi_Phi(1.2f, 44.0f, 13.0f, 22.0f, 11.0f, expected);
    Z1_From_Pixel(16, 16, 2, num, z1, code);
    EXPECT_EQ(code, 0);
    EXPECT_LT(max_diff(z1, expected), 1e-6f);
    // Any other scan type keeps the record's angles.
    num.Scan_Type = "2theta  ";
    Z1_From_Gamma_Omega_Chi_Phi(1.2f, 44.0f, 33.0f, 22.0f, 11.0f, expected);
    Z1_From_Pixel(16, 16, 2, num, z1, code);
    EXPECT_LT(max_diff(z1, expected), 1e-6f);

    // The two halves: the frame's rotation applied to the arm-frame vector
    // of a pixel off the centre gives the same vector, for every scan type.
    for (const char* scan : {"q-scan  ", "omega   ", "phi     ", "2theta  "}) {
        num.Scan_Type = scan;
        float phi = 0, chi = 0, omega = 0, gamma0 = 0;
        Frame_Angles(2, num, phi, chi, omega, gamma0, code);
        ASSERT_EQ(code, 0) << scan;
        Vec3<float> z4{}, halves{};
        Z4_From_Pixel(3, 29, gamma0, z4, code);
        ASSERT_EQ(code, 0) << scan;
        Z1_From_Z4(z4, omega, chi, phi, halves);
        Z1_From_Pixel(3, 29, 2, num, z1, code);
        EXPECT_EQ(max_diff(z1, halves), 0.0f) << scan;
    }

    // A frame or rows the record does not hold, and an unknown detector type.
    num.Scan_Type = "q-scan  ";
    for (int frame : {0, 3}) {
        Z1_From_Pixel(16, 16, frame, num, z1, code);
        EXPECT_EQ(code, -2) << frame;
    }
    num.Per_Frame_Values.emplace(5, 2);
    Z1_From_Pixel(16, 16, 1, num, z1, code);
    EXPECT_EQ(code, -2);
    num.Per_Frame_Values.reset();
    num.Scan_Type = "phi     ";
    Z1_From_Pixel(16, 16, 1, num, z1, code);
    EXPECT_EQ(code, -2);
    num.Scan_Type = "none    ";
    diffr_geometry_state().Detector_Parameters.Detector_Type = 0;
    Z1_From_Pixel(16, 16, 1, num, z1, code);
    EXPECT_EQ(code, -3);
    EXPECT_EQ(max_diff(z1, Vec3<float>{}), 0.0f);
}

}  // namespace
}  // namespace kestrel::instrument
