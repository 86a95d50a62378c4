// SPDX-License-Identifier: GPL-3.0-or-later
// The phase-dependent profile families through one call of Profile_Shifts
// with a known solution: a mode amplitude, a quadratic shift coefficient, an
// S_HKL strain coefficient, a March-Dollase fraction, the phase's zero shift
// and a special-reflection parameter move by R_pr m VX(p) with sigma
// |m| sqrt(RJAC(p,p)), and each family lists the moved value.
#include <algorithm>
#include <cmath>

#include "cycle_profile_families_fixture.hpp"

namespace kestrel::engine::test {
namespace {

constexpr int Refined = 6;

class Family_Cycle_Test : public Family_Test {
protected:
    void SetUp() override {
        job = small_job(1, 10, 5, Refined);
        Family_Test::SetUp();
        job->state.r.run.Refined_Parameter_Count = Refined;
        job->state.r.run.R_pr = 0.5f;
        call.Param_Done.assign(Refined, 0);
    }
    void tie(int s, int p, float m) {
        block().Par_Number[0][static_cast<std::size_t>(s - 1)] = p;
        mult(s) = m;
    }
    void solution(int p, float vx, float rjac) {
        auto& a = job->arrays;
        a.VX.data[static_cast<std::size_t>(p - 1)] = vx;
        a.RJAC.data[static_cast<std::size_t>((p - 1) + (p - 1) * a.RJAC.extent[0])] = rjac;
    }
    // The line after the first line equal to the header, in the listing.
    static std::string after(const Lines& l, const std::string& header, int n = 1) {
        const auto it = std::find(l.begin(), l.end(), header);
        if (it == l.end() || std::distance(it, l.end()) <= n) return "<no " + header + ">";
        return *(it + n);
    }
};

TEST_F(Family_Cycle_Test, FamiliesMoveAndListTheirSlots) {
    Phase_Control& ph = phase();
    ph.Furth = 1;
    ph.Jbt = 6;
    ph.Max_Amplitude = 2.0f;
    job->state.r.atom_tables.Modes[0].Max_Amplitude_Given = true;
    job->state.r.Further_Label[0] = {"A1"};
    ph.Last_Further_Slot = 98;
    ph.Sol = 1;
    ph.ModS = 113;  // m3: D2_200 in slot 64
    ph.Str = 1;
    ph.Strain_Model = 13;  // m3: S_400 in slot 18
    phase_pattern().Ph_Shift = 1;
    phase_pattern().Npr = 5;
    phase_pattern().Nsp_Ref = 1;
    profile_pattern().Special_Reflections = {{1, 1, 1, 0}};
    job->state.r.pattern[0].Nor = 2;
    profile_pattern().Pref_Axis_Count = 2;
    // Every other slot is fixed, at small values that pass every check.
    for (int s = 1; s <= 200; ++s) value(s) = 0.5f;
    value(85) = value(87) = 1.0f;
    for (int s = 6; s <= 8; ++s) value(s) = 5.0f;
    for (int s = 9; s <= 11; ++s) value(s) = 90.0f;
    phase_pattern().Cell_Parameters = {5.0f, 5.0f, 5.0f, 90.0f, 90.0f, 90.0f};

    // p: slot, multiplier, VX, RJAC. Shift = 0.5 m VX, sigma = |m| sqrt(RJAC).
    struct Tie {
        int slot, p;
        float m, vx, rjac, start;
    };
    const Tie ties[] = {
        {98, 1, 1.0f, 1.0f, 0.04f, 1.8f},    // 1.8 + 0.5 = 2.3, limited to 2.0
        {64, 2, 1.0f, 0.02f, 1e-4f, 0.1f},   // 0.1 + 0.01
        {18, 3, -2.0f, 0.1f, 0.0025f, 0.3f}, // 0.3 - 0.1, sigma 0.1
        {86, 4, 1.0f, 0.2f, 0.01f, 0.25f},   // 0.25 + 0.1; slot 88 becomes 0.65
        {95, 5, 1.0f, -0.04f, 0.0004f, 0.0f},
        {101, 6, 1.0f, 0.6f, 0.09f, 2.0f},   // the reflection's third parameter
    };
    for (const Tie& t : ties) {
        value(t.slot) = t.start;
        tie(t.slot, t.p, t.m);
        solution(t.p, t.vx, t.rjac);
    }

    Profile_Shifts(*job, call, 1, 1);

    const float after_value[] = {2.0f, 0.11f, 0.2f, 0.35f, -0.02f, 2.3f};
    for (int i = 0; i < Refined; ++i) {
        SCOPED_TRACE("slot " + std::to_string(ties[i].slot));
        EXPECT_NEAR(value(ties[i].slot), after_value[i], 1e-6);
    }
    EXPECT_NEAR(value(88), 0.65f, 1e-6);
    // The record of the amplitude was taken before its limit; the S_HKL
    // coefficient has only a negative multiplier and is not recorded.
    EXPECT_NEAR(job->arrays.VALX.data[1], 2.3f, 1e-6);
    EXPECT_EQ(call.Param_Done[2], 0);

    const Lines out = written().out;
    auto t = [](float v, float d, float e, int w, int p) { return F(v, w, p) + F(d, w, p) + F(e, w, p); };
    EXPECT_EQ(after(out, "        Name             Value         Shift         Sigma"),
              "    A1            " + t(2.0f, 0.5f, 0.2f, 14, 6));
    EXPECT_EQ(after(out, " =>        D2_200"), " " + t(value(64), 0.01f, 0.01f, 8, 4) + " ");
    EXPECT_EQ(after(out, " =>             S_400                        S_220"),
              " " + t(value(18), -0.1f, 0.1f, 12, 6) + " " + t(value(19), 0.0f, 0.0f, 12, 6));
    EXPECT_EQ(after(out, " =>  Phase-dependent shift parameters "), "       Zero_Ph: " + t(value(95), -0.02f, 0.02f, 14, 6));
    EXPECT_EQ(after(out, "     Pref-hkl         March-Dollase(r)          Fraction  ", 1).substr(18),
              F(1.0f, 12, 4) + F(0.0f, 9, 4) + F(value(86), 12, 4) + F(0.1f, 9, 4));
    const std::string special = after(out, " => Parameters of special reflections selected by the user:", 2);
    EXPECT_EQ(special.substr(0, 17), "   1   1   1    0");
    EXPECT_EQ(special.substr(17 + 48, 24), F(2.3f, 12, 5) + F(0.3f, 12, 5));
}

// The microstructure stage of Profile_Shifts interleaves strain and size:
// additional strain, the size-model block, the strain block, the mixing
// parameter, the generalized size parameters, the special reflections.
TEST_F(Family_Cycle_Test, MicrostructureStageOrder) {
    for (int s = 6; s <= 8; ++s) value(s) = 5.0f;
    for (int s = 9; s <= 11; ++s) value(s) = 90.0f;
    phase_pattern().Cell_Parameters = {5.0f, 5.0f, 5.0f, 90.0f, 90.0f, 90.0f};
    value(1) = 1.0f;
    value(12) = 1.0f;
    value(13) = 0.5f;
    phase().Last_Further_Slot = 97;
    phase().Size_Model = 30;
    phase_pattern().Npr = 7;
    phase_pattern().Nsp_Ref = 1;
    profile_pattern().Special_Reflections = {{1, 0, 0, 0}};
    struct Case {
        const char* name;
        int str, strain_model;
        std::vector<std::string> titles;  // in the order they must appear
    };
    const std::vector<Case> cases = {
        {"additional strain", 0, 9,
         {" => Additional strain parameters:", " => Quadratic form coefficients (size): h2  k2  l2  2hk  2hl  2kl",
          " =>   Lorentzian-Anisotropic-Strain Mixing Parameter",
          " => Parameters of special reflections selected by the user:"}},
        {"generalized strain and size", 3, 0,
         {" => Quadratic form coefficients (size): h2  k2  l2  2hk  2hl  2kl", " => Generalized strain parameters:",
          " => Generalized size parameters ==>", " => Parameters of special reflections selected by the user:"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        open_units();
        phase().Str = c.str;
        phase().Strain_Model = c.strain_model;
        Profile_Shifts(*job, call, 1, 1);
        const Lines out = written().out;
        std::ptrdiff_t last = -1;
        for (const std::string& t : c.titles) {
            const auto it = std::find(out.begin(), out.end(), t);
            ASSERT_NE(it, out.end()) << t;
            EXPECT_GT(it - out.begin(), last) << t;
            last = it - out.begin();
        }
    }
}

}  // namespace
}  // namespace kestrel::engine::test
