// SPDX-License-Identifier: GPL-3.0-or-later
// Size and strain broadening and the hkl-dependent shift: every model against
// the reference values of tools/engine/broadening_reference.py (the formulas
// in double precision, Q from cctbx, derivatives by central differences),
// and the cases worked out by hand.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "kestrel/crystal/cell.hpp"
#include "kestrel/engine/profile/broadening.hpp"

namespace kestrel::engine {
namespace {

using core::Mat3;
using core::Vec3;


// A direction with its squared reciprocal length, as the reader keeps it.
Profile_Direction direction(const Vec3<float>& u, const Mat3<float>& g) {
    return {u[0], u[1], u[2], metric_dot(g, u, u)};
}

// The selection rules of the reference script (sign pattern; coefficients,
// residue, modulus) in the reader's conditions: the sign pattern, then
// n1 n2 n3 the coefficients, n4 the modulus, n5 the residue. The one
// direction of the script serves the size, strain and shift models.
Phase_Profile reference_settings(const Vec3<float>& u, const Mat3<float>& g) {
    Phase_Profile s;
    s.Platelet_Vector = s.Axial_Strain_Vector = s.Shift_Axis_Vector = direction(u, g);
    s.Selective_Size_Hkl = {{{0, 0, 0}, {1, 2, 0}, {0, 0, 0}, {0, 0, 0}}};
    s.Selective_Size_Terms = {{{0, 0, 0, 0, 0}, {1, 1, 0, 2, 2}, {1, 0, 1, 3, 1}, {0, 1, 0, 0, 0}}};
    s.Shift_Conditions = {{{1, 0, 0, 2, 1}, {0, 0, 0, 0, 0}, {0, 1, 1, 3, 3}, {0, 0, 1, 2, 0}}};
    return s;
}

struct Phase_Setup {
    crystal::Crystal_Cell cell;
    std::vector<float> par = std::vector<float>(1800, 0.0f);
    Phase_Profile settings;
    Microstructure_Input in;
    Phase_Setup(const Vec3<float>& lengths, const Vec3<float>& angles) {
        crystal::Build_Crystal_Cell(lengths, angles, cell);
        in.Cell = &cell;
        in.Par = par.data();
        in.Settings = &settings;
        in.MaxREFLX = 20000;
        in.Lambda = 1.5406f;
    }
};

TEST(Broadening, EveryModelAgainstTheReferenceFormulas) {
    std::ifstream file(std::string(KESTREL_ENGINE_TEST_DATA) + "/broadening_reference.txt");
    ASSERT_TRUE(file) << "missing reference file";
    std::string line;
    int rows = 0, nonzero = 0;
    while (std::getline(file, line)) {
        if (line.empty() || line[0] == '#') continue;
        std::istringstream is(line);
        char kind;
        int uni, str, sm, zm, mods, laue, sat, npar;
        float lam, dtt1, glb2, fh, A, B;
        Vec3<float> len, ang, u, h;
        is >> kind >> uni >> str >> sm >> zm >> mods >> laue >> lam >> dtt1 >> glb2;
        for (auto* v : {&len, &ang, &u, &h}) is >> (*v)[0] >> (*v)[1] >> (*v)[2];
        is >> sat >> fh >> A >> B >> npar;
        Phase_Setup t(len, ang);
        std::vector<int> items(npar);
        for (int i = 0; i < npar; ++i) is >> items[i] >> t.par[items[i] - 1];
        double ref;
        is >> ref;
        std::vector<double> dref(npar);
        for (auto& x : dref) is >> x;
        ASSERT_FALSE(is.fail()) << line;
        t.settings = reference_settings(u, t.cell.GR);
        auto& in = t.in;
        in.Uni = uni;
        in.Str = str;
        in.Strain_Model = sm;
        in.Size_Model = zm;
        in.ModS = mods;
        in.Laue = laue;
        in.Lambda = lam;
        in.Dtt1 = dtt1;
        in.Glb2 = glb2;
        Micro_Reflection r;
        r.Satellite = sat;
        r.Fhasen = fh;
        const float Q = metric_dot(t.cell.GR, h, h);
        Micro_Derivs d;
        d.fill(99.0f);  // cleared on entry
        float v = 0.0f;
        int base = 18;
        if (kind == 'S') v = STRAIN(in, r, h, Q, t.cell.GR, &d);
        if (kind == 'Z') v = Size_Broadening(in, r, h, Q, t.cell.GR, &d), base = 51;
        if (kind == 'P') v = Reflection_Peak_Shift(in, r, h, A, B, t.cell.GR, &d), base = items[0] == 38 ? 38 : 64;
        SCOPED_TRACE(testing::Message() << line.substr(0, 40) << " hkl " << h[0] << " " << h[1] << " " << h[2]);
        // The scale of the terms whose sum the value is (for cancellations).
        double scale = std::fabs(ref), dmax = 0.0;
        for (int i = 0; i < npar; ++i) {
            scale = std::max(scale, std::fabs(dref[i] * t.par[items[i] - 1]));
            dmax = std::max(dmax, std::fabs(dref[i]));
        }
        EXPECT_NEAR(v, ref, 2e-4 * scale + 1e-12);
        for (int i = 0; i < npar; ++i)
            EXPECT_NEAR(d[items[i] - base], dref[i], 1e-3 * std::fabs(dref[i]) + 2e-4 * dmax + 1e-12)
                << "item " << items[i];
        for (int i = 0; i < 21; ++i) {
            const bool listed = std::find(items.begin(), items.end(), base + i) != items.end();
            if (!listed) EXPECT_EQ(d[i], 0.0f) << "unlisted derivative " << i;
        }
        ++rows;
        nonzero += ref != 0.0;
    }
    EXPECT_GT(rows, 900);
    EXPECT_GT(nonzero, 700);
}

// The strain scale f = (180/pi)^2 8 ln2 1e-8 for constant wavelength.
const double f_cw = std::pow(180.0 / M_PI, 2) * 8.0 * std::log(2.0) * 1e-8;

TEST(Broadening, HandCases) {
    Phase_Setup t({4.0f, 4.0f, 4.0f}, {90.0f, 90.0f, 90.0f});
    auto& in = t.in;
    Micro_Reflection r;
    const auto& g = t.cell.GR;
    // Quartic strain of index 13 with c2 = 2 c1 is f c1 (h^2+k^2+l^2)^2 / Q^2
    // = f c1 a^4 in a cubic cell.
    in.Str = 1;
    in.Strain_Model = 13;
    t.par[17] = 0.3f;
    t.par[18] = 0.6f;
    for (Vec3<float> h : {Vec3<float>{1, 0, 0}, Vec3<float>{1, 2, 3}, Vec3<float>{2, 2, 0}})
        EXPECT_NEAR(STRAIN(in, r, h, metric_dot(g, h, h), g), f_cw * 0.3 * 256.0, 1e-5 * f_cw * 77);
    // The harmonic strain with c1 alone is isotropic: f c1^2.
    in.Str = 4;
    in.Strain_Model = 14;
    t.par[18] = 0.0f;
    for (Vec3<float> h : {Vec3<float>{1, 0, 0}, Vec3<float>{1, 2, 3}})
        EXPECT_NEAR(STRAIN(in, r, h, metric_dot(g, h, h), g), f_cw * 0.09, 1e-6 * f_cw);
    // Size model 2 broadens (0 0 2) only: H p with H = 0.036475625 lambda.
    in.Str = 0;
    in.Size_Model = 2;
    t.par[50] = 2.0f;
    const float H = 0.036475625f * 1.5406f;
    struct Size_Case {
        int model;
        Vec3<float> h;
        bool broadened;
    };
    for (const Size_Case& c : {Size_Case{2, {0, 0, 2}, true}, Size_Case{2, {1, 0, 2}, false},
                               Size_Case{2, {0, 0, 0}, false}, Size_Case{-14, {1, 1, 0}, true},
                               Size_Case{-14, {1, 1, 1}, false}, Size_Case{-14, {2, 0, 0}, false}}) {
        in.Size_Model = c.model;
        EXPECT_FLOAT_EQ(Size_Broadening(in, r, c.h, metric_dot(g, c.h, c.h), g), c.broadened ? H * 2.0f : 0.0f)
            << c.model << " " << c.h[0] << c.h[1] << c.h[2];
    }
    // Platelets along c*: (0 0 l) fully, (h 0 0) not at all; needles the opposite.
    t.settings.Platelet_Vector = direction({0, 0, 1}, g);
    for (int model : {1, -1}) {
        in.Size_Model = model;
        const Vec3<float> c{0, 0, 3}, a{2, 0, 0};
        EXPECT_NEAR(Size_Broadening(in, r, c, metric_dot(g, c, c), g), model == 1 ? H * 2 : 0.0f, 1e-6f);
        EXPECT_NEAR(Size_Broadening(in, r, a, metric_dot(g, a, a), g), model == 1 ? 0.0f : H * 2, 1e-6f);
    }
}

TEST(Broadening, SelectionRules) {
    Phase_Setup t({5.0f, 6.0f, 7.0f}, {90.0f, 90.0f, 90.0f});
    auto& in = t.in;
    const auto& g = t.cell.GR;
    Micro_Reflection r;
    // A size rule r = n = 2 on (1, 1, 0) selects h + k even; the sign
    // pattern (1, 2, 0) keeps it to h > 0, k > 0, l = 0.
    t.settings.Selective_Size_Terms[0] = {1, 1, 0, 2, 2};
    t.settings.Selective_Size_Hkl[0] = {1, 2, 0};
    in.Size_Model = -2;  // two rules declared, the second all zero: one tested
    t.par[50] = 1.0f;
    const float H = 0.036475625f * 1.5406f;
    for (auto [h, yes] : {std::pair{Vec3<float>{1, 1, 0}, true}, std::pair{Vec3<float>{1, 2, 0}, false},
                          std::pair{Vec3<float>{-1, 1, 0}, false}, std::pair{Vec3<float>{1, 1, 1}, false}})
        EXPECT_FLOAT_EQ(Size_Broadening(in, r, h, metric_dot(g, h, h), g), yes ? H : 0.0f);
    // A shift rule with r != n ends the search at a zero form, even when a
    // later rule would select the reflection.
    t.settings.Shift_Conditions[0] = {1, 0, 0, 2, 1};
    t.settings.Shift_Conditions[1] = {0, 0, 1, 1, 0};
    t.par[63] = 0.5f;
    t.par[64] = 0.25f;
    in.ModS = -2;
    const float a = 0.3f, b = 0.2f, R = 0.02f * a / b;
    EXPECT_FLOAT_EQ(Reflection_Peak_Shift(in, r, {0, 1, 2}, a, b, g), 0.0f);      // h = 0 ends it
    EXPECT_FLOAT_EQ(Reflection_Peak_Shift(in, r, {1, 1, 2}, a, b, g), R * 0.5f);  // h odd: rule 1
    EXPECT_FLOAT_EQ(Reflection_Peak_Shift(in, r, {2, 1, 2}, a, b, g), R * 0.25f); // rule 2
    // A modulus of 0 matches nothing beyond r = n = 0 with a zero form.
    t.settings.Shift_Conditions[0] = {1, 0, 0, 0, 1};
    t.settings.Shift_Conditions[1] = {};
    EXPECT_FLOAT_EQ(Reflection_Peak_Shift(in, r, {3, 0, 0}, a, b, g), 0.0f);
}

// Equivalent reflections of the trigonal classes in hexagonal axes,
// (h k l) -> (k, -h-k, l) and (-h-k, h, l), must broaden alike.
TEST(Broadening, TrigonalQuarticTermsAreInvariantUnderTheThreefoldAxis) {
    Phase_Setup t({4.9f, 4.9f, 5.4f}, {90.0f, 90.0f, 120.0f});
    auto& in = t.in;
    const auto& g = t.cell.GR;
    Micro_Reflection r;
    in.Str = 1;
    in.Strain_Model = 6;
    for (int i = 0; i < 4; ++i) t.par[17 + i] = 0.2f + 0.3f * static_cast<float>(i);
    for (Vec3<float> h : {Vec3<float>{1, 2, 3}, Vec3<float>{3, -1, 2}, Vec3<float>{2, 0, 1}}) {
        const Vec3<float> h2{h[1], -h[0] - h[1], h[2]}, h3{-h[0] - h[1], h[0], h[2]};
        const float s1 = STRAIN(in, r, h, metric_dot(g, h, h), g);
        EXPECT_NEAR(STRAIN(in, r, h2, metric_dot(g, h2, h2), g), s1, 1e-5f * s1);
        EXPECT_NEAR(STRAIN(in, r, h3, metric_dot(g, h3, h3), g), s1, 1e-5f * s1);
    }
}

// Zero lengths: Q = 0, a zero direction or a zero cell length give no term,
// never a non-finite one.
TEST(Broadening, UndefinedGeometryGivesNoTerm) {
    Phase_Setup t({4.0f, 5.0f, 6.0f}, {90.0f, 90.0f, 90.0f});
    auto& in = t.in;
    const auto& g = t.cell.GR;
    Micro_Reflection r;
    t.par[17] = 1.0f;
    t.par[50] = 1.0f;
    t.par[37] = 1.0f;
    Micro_Derivs d;
    in.Str = 0;
    in.Strain_Model = 9;  // divides by h^2 + k^2 + l^2
    EXPECT_EQ(STRAIN(in, r, {0, 0, 0}, 0.0f, g, &d), 0.0f);
    in.Strain_Model = 7;  // a direction of no length
    t.settings.Platelet_Vector = t.settings.Axial_Strain_Vector = t.settings.Shift_Axis_Vector = {};
    const Vec3<float> h{1, 1, 0};
    EXPECT_EQ(STRAIN(in, r, h, metric_dot(g, h, h), g, &d), 0.0f);
    for (float x : d) EXPECT_EQ(x, 0.0f);
    in.Size_Model = 1;
    EXPECT_EQ(Size_Broadening(in, r, h, metric_dot(g, h, h), g, &d), 0.0f);
    in.ModS = -1;  // needles: sin 90 of an undefined angle is taken as 1
    EXPECT_TRUE(std::isfinite(Reflection_Peak_Shift(in, r, h, 0.2f, 0.1f, g, &d)));
    in.Strain_Model = 1;  // a zero cell length
    crystal::Crystal_Cell zero = t.cell;
    zero.Lengths[0] = 0.0f;
    in.Cell = &zero;
    EXPECT_EQ(STRAIN(in, r, h, metric_dot(g, h, h), g, &d), 0.0f);
    for (float x : d) EXPECT_EQ(x, 0.0f);
}

TEST(BroadeningDeathTest, TooManyReflectionsStopsTheJob) {
    Phase_Setup t({4.0f, 4.0f, 4.0f}, {90.0f, 90.0f, 90.0f});
    Micro_Reflection r;
    r.Number = 20001;
    EXPECT_EXIT(STRAIN(t.in, r, {1, 0, 0}, 0.0625f, t.cell.GR), testing::ExitedWithCode(1),
                "");
}

}  // namespace
}  // namespace kestrel::engine
