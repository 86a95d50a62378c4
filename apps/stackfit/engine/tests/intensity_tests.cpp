// SPDX-License-Identifier: GPL-3.0-or-later
// The intensity at a reciprocal point: recursive stacking (infinite and
// finite crystals) and explicit sequences against numpy's independent sums,
// Markov-chain averages, closed forms of the no-fault crystal, the X-ray
// polarisation factor and the failure report.
#include <cmath>
#include <complex>

#include "engine_fixture.hpp"
#include "model_table.hpp"

namespace kestrel::stackfit::testing {
namespace {

using Intensity_Tests = Engine_Test;

const std::vector<Table_Model>& reference_models() {
    static const std::vector<Table_Model> models = read_model_table(STACKFIT_TEST_DATA "/intensity_reference.txt");
    return models;
}

// numpy's s = solve(I - M, f), finite sums of M^m f and direct sequence sums
// (tools/apps/stackfit_intensity_reference.py) for 1 to 5 layer types.
TEST_F(Intensity_Tests, PointIntensitiesAgreeWithNumpy) {
    ASSERT_GE(reference_models().size(), 9u);
    int compared = 0;
    for (const Table_Model& t : reference_models()) {
        Reset_Stack_Model();
        stack_model().console_capture = &console;
        ASSERT_TRUE(load_table_model(t)) << t.name;
        for (const Table_Value& v : t.values) {
            if (v.kind != "point") continue;
            bool ok = false;
            const double got = PNTINT(v.h, v.k, v.l, ok);
            ASSERT_TRUE(ok) << t.name;
            EXPECT_NEAR(got, v.values[0], 1e-12 * std::fabs(v.values[0]) + 1e-14)
                << t.name << " at " << v.h << " " << v.k << " " << v.l;
            ++compared;
        }
    }
    EXPECT_EQ(compared, 37);
    EXPECT_TRUE(console.empty()) << console_text();
}

// The mean of |sum f exp(i phi)|^2 / L over 40000 Markov sequences of 12
// layers (numpy) is the finite-crystal intensity when the transition factor
// is 1: the engine's value lies within three standard errors.
TEST_F(Intensity_Tests, FiniteCrystalIsTheAverageOfMarkovSequences) {
    const Table_Model* mc = nullptr;
    for (const Table_Model& t : reference_models())
        if (t.name == "two_monte_carlo") mc = &t;
    ASSERT_NE(mc, nullptr);
    ASSERT_TRUE(load_table_model(*mc));
    ASSERT_FALSE(stack_model().infinite_stacking);
    int compared = 0;
    for (const Table_Value& v : mc->values) {
        bool ok = false;
        const double got = PNTINT(v.h, v.k, v.l, ok);
        ASSERT_TRUE(ok);
        EXPECT_NEAR(got, v.values[0], 3 * v.values[1]) << v.h << " " << v.k << " " << v.l;
        ++compared;
    }
    EXPECT_EQ(compared, 3);
}

// One layer type that always follows itself, R = (0, 0, 1), no tensor:
// the series f sum r^m exp(2 pi i l m), r = 0.999, gives
// I(l) = |f|^2 (1 - r^2) / |1 - r exp(2 pi i l)|^2, so 1999 |f|^2 at l = 0.
class No_Fault_Crystal : public Engine_Test {
protected:
    void SetUp() override {
        Engine_Test::SetUp();
        set_one_layer_crystal(2.0, 0.1, 0.2);
    }
};

TEST_F(No_Fault_Crystal, RodFollowsTheClosedForm) {
    const double r = 0.999, f2 = 4.0;
    for (double l : {0.0, 1e-4, 3e-4, 0.01, 0.25, 0.5, 0.9999, 2.0}) {
        bool ok = false;
        const double got = PNTINT(0, 0, l, ok);
        ASSERT_TRUE(ok);
        const std::complex<double> z = r * std::exp(std::complex<double>(0, 2 * std::numbers::pi * l));
        const double want = f2 * (1 - r * r) / std::norm(1.0 - z);
        EXPECT_NEAR(got, want, 1e-10 * want) << l;
    }
    bool ok = false;
    EXPECT_NEAR(PNTINT(0, 0, 0.0, ok), 1999.0 * f2, 1e-9);
}

// X-rays: the intensity carries (1 + cos^2 2 theta) / 2 with
// sin theta = lambda sqrt(1/d^2) / 2; neutrons none; at the origin 1.
TEST_F(No_Fault_Crystal, XrayPolarisationFactor) {
    Stack_Model& m = model();
    m.lambda = 1.5406;
    bool ok = false;
    const double l = 0.43;
    const double neutron = PNTINT(1, 0, l, ok);
    // The same layer with an X-ray factor that is the constant 2 (c only).
    m.radiation_kind = Radiation_Xray;
    m.xray_sf_coeffs[0] = {0, 0, 0, 0, 0, 0, 0, 0, 2.0};
    const double xray = PNTINT(1, 0, l, ok);
    const double q2 = m.a0 + l * l * m.c0;
    const double theta = std::asin(m.lambda * std::sqrt(q2) / 2);
    EXPECT_NEAR(xray / neutron, 0.5 * (1 + std::pow(std::cos(2 * theta), 2)), 1e-13);
    EXPECT_NEAR(PNTINT(0, 0, 0.0, ok), 1999.0 * 4.0, 1e-9);
}

// A transition factor of 1 on the self-transition makes M - I exactly zero
// at the origin: the solver's report, then the point's, and 0 with ok false.
TEST_F(No_Fault_Crystal, SingularPointIsReportedAndGivesZero) {
    model().alpha_scale[0][0] = 1.0;
    bool ok = true;
    EXPECT_EQ(PNTINT(0, 0, 0.0, ok), 0.0);
    EXPECT_FALSE(ok);
    ASSERT_GE(console.size(), 5u);
    EXPECT_EQ(console[0], " GET_S: Solving for sequence produces a singular matrix.");
    EXPECT_EQ(console[console.size() - 2], " ERROR returned from INTENS in subroutine PNTINT");
    EXPECT_EQ(console.back(), " h,k,l = " + std::string("  0,  0,  0.0000    "));
}

// A centrosymmetric layer has a real form factor: reading only the real
// parts gives the same intensity as the general sum.
TEST_F(Intensity_Tests, CentrosymmetricShortPathGivesTheGeneralSum) {
    const Table_Model* three = nullptr;
    for (const Table_Model& t : reference_models())
        if (t.name == "three") three = &t;
    ASSERT_NE(three, nullptr);
    Table_Model centro = *three;
    for (Table_Layer& l : centro.layers) l.centro = true;
    ASSERT_TRUE(load_table_model(centro));
    ASSERT_TRUE(model().all_centro);
    bool ok = false;
    const double short_path = PNTINT(1, 1, 1.7, ok);
    model().all_centro = false;
    const double general = PNTINT(1, 1, 1.7, ok);
    EXPECT_NEAR(short_path, general, 1e-12 * std::fabs(general));
    EXPECT_GT(std::fabs(general), 1e-3);
}

// Explicit sequences by hand: f(A) = 2, f(B) = 3 (neutron lengths of one
// atom at the layer origin), stacking vectors along c.
class Explicit_Sequence : public Engine_Test {
protected:
    void SetUp() override {
        Engine_Test::SetUp();
        Stack_Model& m = model();
        set_cell(3.0, 3.0, 5.0, 90);
        m.radiation_kind = Radiation_Neutron;
        m.num_layer_types = 2;
        m.unique_of_layer[0] = 1;
        m.unique_of_layer[1] = 2;
        set_layer(1, {{"A", 0, 0, 0}});
        set_layer(2, {{"B", 0, 0, 0}});
        m.atom_type_of[0][0] = 1;
        m.atom_type_of[1][0] = 2;
        m.n_atom_types = 2;
        m.neutron_sf[0] = 2.0;
        m.neutron_sf[1] = 3.0;
        m.type_found[0] = m.type_found[1] = true;
        set_transition(1, 1, 0.5, 0, 0, 1);
        set_transition(1, 2, 0.5, 0.5, 0, 1.1);
        set_transition(2, 1, 0.5, 0, 0.5, 0.9);
        set_transition(2, 2, 0.5, 0, 0, 1);
        m.explicit_stacking = true;
        m.recursive_stacking = false;
        Coordinates_To_Phases();
        ASSERT_TRUE(GET_G());
        Reset_Stack_Work();
    }
    void sequence(std::initializer_list<int> types, float l_cnt) {
        int p = 0;
        for (int t : types) model().layer_sequence[p++] = t;
        model().l_cnt = l_cnt;
        derive_intensity_flags();
    }
};

TEST_F(Explicit_Sequence, HandComputedSums) {
    bool ok = false;
    // One layer (nint(1.4) = 1): |f(A)|^2 / 1.4.
    sequence({1}, 1.4f);
    EXPECT_NEAR(PNTINT(1, 0, 0.3, ok), 4.0 / static_cast<double>(1.4f), 1e-12);
    EXPECT_TRUE(ok);
    // Ten A layers at a Bragg position: 10 |f|^2; half-way (l = 0.5 with
    // Rz = 1): |1 - exp(i pi 10)|^2 / |1 - exp(i pi)|^2 / 10 = 0.
    sequence({1, 1, 1, 1, 1, 1, 1, 1, 1, 1}, 10);
    ASSERT_TRUE(model().one_type_seq);
    EXPECT_NEAR(PNTINT(0, 0, 2.0, ok), 40.0, 1e-9);
    EXPECT_NEAR(PNTINT(1, 0, 0.5, ok), 0.0, 1e-12);
    // A B A: wave = f(A) + (f(B) + f(A) phi(B->A)) phi(A->B), with the pair
    // phases phi(i->j) = exp(2 pi i (h Rx + k Ry + l Rz)).
    sequence({1, 2, 1}, 3);
    const int h = 1, k = 2;
    const double l = 0.37;
    auto phase = [&](double rx, double ry, double rz) {
        return std::exp(std::complex<double>(0, 2 * std::numbers::pi * (h * rx + k * ry + l * rz)));
    };
    const std::complex<double> ab = phase(0.5, 0, 1.1), ba = phase(0, 0.5, 0.9);
    const std::complex<double> wave = 2.0 + (3.0 + 2.0 * ba) * ab;
    EXPECT_NEAR(PNTINT(h, k, l, ok), std::norm(wave) / 3.0, 1e-12);
    EXPECT_NEAR(std::abs(model().seq_wave - wave), 0.0, 1e-12);
}

}  // namespace
}  // namespace kestrel::stackfit::testing
