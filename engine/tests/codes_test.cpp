// SPDX-License-Identifier: GPL-3.0-or-later
// Refinement codes and parameter numbers: the code rule in single precision,
// the conversion of every slot group with its starting values, the automatic
// numbering and compaction, the refusals of numbers beyond MaxPARAM, the
// helix condition, the packing back into code words and the marks of phases
// whose structure is not refined.
#include <gtest/gtest.h>

#include <cmath>

#include "engine_fixture.hpp"
#include "kestrel/core/line_reader.hpp"
#include "kestrel/engine/constraints/codes.hpp"

using namespace kestrel::engine;
using namespace kestrel::engine::test;
namespace core = kestrel::core;

namespace {

// A job of `patterns` patterns with VALX for `max_param` parameters and one
// crystal phase of `nat` atoms contributing to every pattern.
struct Codes : ::testing::Test {
    Message_Capture capture;
    std::unique_ptr<Engine_Job> job;
    void make(int patterns = 1, int max_param = 20, int nat = 2) {
        job = small_job(patterns, 10, 5, max_param, 4);
        Allocate_Dynamic_Arrays(*job);
        job->state.kept.header.Pattern_Flag.fill(1);  // as the reader leaves it
        auto& r = job->state.r;
        r.run.Nph = 1;
        r.phase[0].Nat = nat;
        r.phase[0].Jbt = 0;
        for (int k = 0; k < patterns; ++k) r.phase_pattern[static_cast<std::size_t>(k)][0].Contribution = 1;
        core::Init_Line_Reader();
    }
    Atom_Entry& atom(int n) { return job->state.r.atoms[static_cast<std::size_t>(n - 1)]; }
    Pattern_Params& glb(int k = 1) { return job->state.r.pattern_params[static_cast<std::size_t>(k - 1)]; }
    Phase_Params_Block& par(int k = 1) { return job->state.r.phase_params[static_cast<std::size_t>(k - 1)].ref(); }
    float valx(int n) { return job->arrays.VALX.data[static_cast<std::size_t>(n)]; }
    int status() const { return core::line_reader_state().Status; }
    std::string message(int i) const { return core::line_reader_state().Message_Lines[static_cast<std::size_t>(i)]; }
};

}  // namespace

// The code rule in single precision. Expected values from numpy float32:
//   c = f32(c); n = trunc(f32(|c|) / f32(10)); m = f32(|c|) - f32(10) * f32(n), sign of c
// (/usr/bin/python3, numpy 1.24.2).
TEST(Code_Rule, NumberAndMultiplierInSinglePrecision) {
    struct Case {
        float code;
        int n;
        float m;
    };
    const Case cases[] = {
        {21.0f, 2, 1.0f},           {-31.5f, 3, -1.5f},         {0.5f, 0, 0.5f},
        {10.0f, 1, 0.0f},           {0.0f, 0, 0.0f},            {-0.5f, 0, -0.5f},
        {21.3f, 2, 1.29999924f},    {-131.25f, 13, -1.25f},     {9.9999f, 0, 9.99989986f},
        {5001.0f, 500, 1.0f},       {5010.5f, 501, 0.5f},       {99.99f, 9, 9.98999786f},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Code_Number(c.code), c.n) << c.code;
        EXPECT_EQ(Code_Multiplier(c.code), c.m) << c.code;
    }
    // -0.0 gives +0.0.
    EXPECT_FALSE(std::signbit(Code_Multiplier(-0.0f)));
    // Packing: sign(m) (10 n + |m|).
    EXPECT_EQ(Pack_Code(3, -1.5f), -31.5f);
    EXPECT_EQ(Pack_Code(3, 0.0f), 30.0f);
    EXPECT_EQ(Pack_Code(0, 0.5f), 0.5f);
}

TEST_F(Codes, SharedNumberTakesItsValueFromThePositiveMultiplier) {
    make();
    // Atom 1 x coded -31.5 comes first in the pass, atom 2 x coded 31.
    atom(1).Atom_Value[0] = 0.25f;
    atom(1).Atom_Code[0] = -31.5f;
    atom(2).Atom_Value[0] = 0.125f;
    atom(2).Atom_Code[0] = 31.0f;
    atom(2).Atom_Code[1] = 10.0f;  // parameter 1, multiplier 0
    glb().Glb_Code[0] = 0.5f;      // number 0: not refined
    Codes_To_Parameters(*job);
    ASSERT_EQ(status(), 0);
    EXPECT_TRUE(job->state.kept.Codes_Converted);
    EXPECT_EQ(atom(1).Atom_Number[0], 3);
    EXPECT_EQ(atom(1).Atom_Code[0], -1.5f);
    EXPECT_EQ(atom(2).Atom_Number[0], 3);
    EXPECT_EQ(atom(2).Atom_Code[0], 1.0f);
    EXPECT_EQ(atom(2).Atom_Number[1], 1);
    EXPECT_EQ(valx(3), 0.125f);
    EXPECT_EQ(valx(1), 0.0f);  // multiplier 0 never sets a value
    EXPECT_EQ(glb().Glb_Number[0], 0);
    EXPECT_EQ(glb().Glb_Code[0], 0.5f);
    EXPECT_EQ(job->state.r.codes.Maximum_Lcode, 3);

    // A value already above 1e-6 is kept by a second call; packing back
    // restores the code words, and drops the multiplier of the unrefined slot.
    job->arrays.VALX.data[3] = 0.5f;
    Parameters_To_Codes(*job);
    EXPECT_FALSE(job->state.kept.Codes_Converted);
    EXPECT_EQ(atom(1).Atom_Code[0], -31.5f);
    EXPECT_EQ(atom(2).Atom_Code[0], 31.0f);
    EXPECT_EQ(atom(2).Atom_Code[1], 10.0f);
    EXPECT_EQ(glb().Glb_Code[0], 0.0f);
    Codes_To_Parameters(*job);
    EXPECT_EQ(valx(3), 0.5f);
}

TEST_F(Codes, PackingKeepsUnnumberedMultipliersOnlyInAutomaticMode) {
    make();
    glb().Glb_Number[0] = 3;
    glb().Glb_Code[0] = -1.5f;
    glb().Glb_Code[1] = 0.5f;
    glb().Glb_Code[2] = -0.5f;
    job->state.kept.header.Aut = 1;
    Parameters_To_Codes(*job);
    EXPECT_EQ(glb().Glb_Code[0], -31.5f);
    EXPECT_EQ(glb().Glb_Code[1], 0.5f);
    EXPECT_EQ(glb().Glb_Code[2], -0.5f);
}

TEST_F(Codes, NumberBeyondMaxParamIsRefused) {
    struct Case {
        float code;
        bool refused;
    };
    // MaxPARAM 20: 201.0 is parameter 20 (accepted), 211.0 parameter 21.
    for (const Case c : {Case{201.0f, false}, Case{211.0f, true}}) {
        make(1, 20);
        glb().Glb_Code[3] = c.code;
        Codes_To_Parameters(*job);
        if (!c.refused) {
            EXPECT_EQ(status(), 0);
            EXPECT_EQ(glb().Glb_Number[3], 20);
            continue;
        }
        EXPECT_EQ(status(), 100);
        EXPECT_EQ(core::line_reader_state().Message_Count, 2);
        EXPECT_EQ(message(0), "                        Error in a code:       211.00");
        EXPECT_EQ(message(1), "    The maximum number of parameters is:   20");
        EXPECT_TRUE(job->state.kept.Codes_Converted);
    }
}

TEST_F(Codes, AtomErrorAbandonsThePhasesAtomsOnly) {
    make(1, 20, 2);
    atom(1).Atom_Code[0] = 999.0f;  // parameter 99
    atom(2).Atom_Code[0] = 21.0f;
    job->state.r.phase[0].Nvk = 1;
    auto& v = job->state.r.vectors[0];
    v.Value.assign(1, {0.5f, 0, 0});
    v.Code.assign(1, {41.0f, 0, 0});
    Codes_To_Parameters(*job);
    EXPECT_EQ(status(), 100);
    EXPECT_EQ(atom(2).Atom_Number[0], 0);     // not reached
    EXPECT_EQ(atom(2).Atom_Code[0], 21.0f);
    EXPECT_EQ(v.Number[0][0], 4);             // the vectors go on
    EXPECT_EQ(job->state.r.codes.Maximum_Lcode, 0);  // left untouched
}

// The automatic numbering of the examples: explicit numbers 1, 2, 5 and
// three new slots take 3, 4 and 6 (count 6); with one new slot it takes 3
// and 5 becomes 4 (count 4).
TEST_F(Codes, AutomaticNumberingFillsGapsThenCompacts) {
    struct Case {
        int new_slots;
        std::vector<int> new_numbers;
        int five_becomes;
        int count;
    };
    for (const Case& c : {Case{3, {3, 4, 6}, 5, 6}, Case{1, {3}, 4, 4}}) {
        make();
        job->state.kept.header.Aut = 1;
        job->state.r.run.Refined_Parameter_Count = 9;
        glb().Glb_Code[0] = 11.0f;
        glb().Glb_Code[1] = 21.0f;
        glb().Glb_Value[4] = 7.5f;
        glb().Glb_Code[4] = 51.0f;
        for (int i = 0; i < c.new_slots; ++i) {
            atom(1).Atom_Value[static_cast<std::size_t>(i)] = 0.1f * static_cast<float>(i + 1);
            atom(1).Atom_Code[static_cast<std::size_t>(i)] = i == 0 ? 2.0f : 1.0f;  // 2 also means multiplier 1
        }
        Codes_To_Parameters(*job);
        ASSERT_EQ(status(), 0);
        for (int i = 0; i < c.new_slots; ++i) {
            EXPECT_EQ(atom(1).Atom_Number[static_cast<std::size_t>(i)], c.new_numbers[static_cast<std::size_t>(i)]);
            EXPECT_EQ(atom(1).Atom_Code[static_cast<std::size_t>(i)], 1.0f);
            EXPECT_EQ(valx(c.new_numbers[static_cast<std::size_t>(i)]), 0.1f * static_cast<float>(i + 1));
        }
        EXPECT_EQ(glb().Glb_Number[4], c.five_becomes);
        EXPECT_EQ(valx(c.five_becomes), 7.5f);
        EXPECT_EQ(job->state.r.run.Refined_Parameter_Count, c.count);
        EXPECT_EQ(job->state.r.codes.Maximum_Lcode, 5);  // before the automatic numbering
    }
}

// A new number beyond MaxPARAM would be written past the end of VALX: it is
// refused with the slot's parameter named.
TEST_F(Codes, AutomaticNumberingBeyondMaxParamIsRefused) {
    make(1, 2, 1);
    job->state.kept.header.Aut = 1;
    glb().Glb_Code[0] = 11.0f;
    glb().Glb_Code[1] = 21.0f;
    atom(1).Atom = "Fe1";
    atom(1).Atom_Code[0] = 1.0f;
    Codes_To_Parameters(*job);
    EXPECT_EQ(status(), 100);
    EXPECT_EQ(message(0), " Automatic numbering gives parameter    3 to X_Fe1_ph1: beyond the maximum number of parameters");
    EXPECT_EQ(message(1), "    The maximum number of parameters is:    2");
    EXPECT_EQ(atom(1).Atom_Number[0], 0);
}

// A pattern out of use loses its phase and pattern codes, switches the
// automatic numbering on, and the numbers left are compacted to 1..R. A count
// read as 0 with Aut off stays 0 and Aut goes back off.
TEST_F(Codes, PatternOutOfUseLosesItsCodes) {
    make(2, 20, 1);
    auto& h = job->state.kept.header;
    h.Pattern_Flag[1] = 0;
    glb(1).Glb_Code[0] = 11.0f;
    glb(2).Glb_Code[0] = 21.0f;
    par(2).Par_Code[0][0] = 31.0f;
    glb(1).Glb_Value[1] = 2.5f;
    glb(1).Glb_Code[1] = 41.0f;
    Codes_To_Parameters(*job);
    ASSERT_EQ(status(), 0);
    EXPECT_EQ(glb(2).Glb_Number[0], 0);
    EXPECT_EQ(glb(2).Glb_Code[0], 0.0f);
    EXPECT_EQ(par(2).Par_Number[0][0], 0);
    EXPECT_EQ(glb(1).Glb_Number[0], 1);
    EXPECT_EQ(glb(1).Glb_Number[1], 2);  // 4 compacted to 2
    EXPECT_EQ(valx(2), 2.5f);
    EXPECT_EQ(job->state.r.run.Refined_Parameter_Count, 0);
    EXPECT_EQ(h.Aut, 0);
}

// A phase contributing to no pattern in use loses its atom and vector codes
// but not its domain populations; without chirality the last domain
// population and every chirality population are cleared; with chirality only
// the last chirality population.
TEST_F(Codes, PhaseWithoutPatternAndDomainPopulations) {
    for (bool chirality : {false, true}) {
        make(1, 30, 1);
        auto& s = job->state;
        s.r.phase_pattern[0][0].Contribution = 0;
        atom(1).Atom_Code[0] = 11.0f;
        s.r.phase[0].Nvk = 1;
        s.r.vectors[0].Value.assign(1, {});
        s.r.vectors[0].Code.assign(1, {21.0f, 0, 0});
        s.kept.phase[0].Domain_Record_Index = 1;
        Magnetic_Domain_Record d;
        d.Domain_Count = 2;
        d.Chirality_Domains = chirality;
        d.Domain.resize(2);
        const float codes[2][2] = {{31.0f, 41.0f}, {51.0f, 61.0f}};
        for (int i = 0; i < 2; ++i)
            for (int k = 0; k < 2; ++k) d.Domain[static_cast<std::size_t>(i)][static_cast<std::size_t>(k)].Code = codes[i][k];
        s.kept.domain_records.assign(1, d);
        Codes_To_Parameters(*job);
        ASSERT_EQ(status(), 0);
        EXPECT_TRUE(s.r.codes.phase[0].Phase_Without_Pattern);
        EXPECT_EQ(atom(1).Atom_Number[0], 0);
        EXPECT_EQ(s.r.vectors[0].Number[0][0], 0);
        const auto& dom = s.kept.domain_records[0].Domain;
        EXPECT_EQ(dom[0][0].Number, 3.0f) << chirality;
        EXPECT_EQ(dom[1][0].Number, chirality ? 5.0f : 0.0f) << chirality;
        EXPECT_EQ(dom[0][1].Number, chirality ? 4.0f : 0.0f) << chirality;
        EXPECT_EQ(dom[1][1].Number, 0.0f) << chirality;
        EXPECT_EQ(dom[1][1].Code, 0.0f) << chirality;
    }
}

// Profile-matching phases keep their atom codes unconverted; the atom level
// follows N_t and the moment slots.
TEST_F(Codes, ProfileMatchingPhasesAndAtomLevel) {
    struct Case {
        int jbt, n_t;
        float slot9;
        int level;
        bool converted;
    };
    const Case cases[] = {{0, 0, 0.0f, 0, true},  {0, 2, 0.0f, 1, true}, {0, 3, 0.0f, 1, true},
                          {0, 5, 0.0f, 3, true},  {1, 0, 1.5f, 2, true}, {4, 0, 1.5f, 1, true},
                          {2, 2, 0.0f, 7, false}, {-3, 0, 0.0f, 7, false}};
    for (const Case& c : cases) {
        make(1, 20, 1);
        auto& s = job->state;
        s.r.phase[0].Jbt = c.jbt;
        s.r.codes.phase[0].Phase_Atom_Level = 7;
        atom(1).N_t = c.n_t;
        atom(1).Atom_Value[8] = c.slot9;
        atom(1).Atom_Code[0] = 11.0f;
        Codes_To_Parameters(*job);
        EXPECT_EQ(s.r.codes.phase[0].Phase_Atom_Level, c.level) << c.jbt << " " << c.n_t;
        EXPECT_EQ(atom(1).Atom_Number[0], c.converted ? 1 : 0) << c.jbt;
        EXPECT_EQ(atom(1).Atom_Code[0], c.converted ? 1.0f : 11.0f) << c.jbt;
    }
}

// The helix condition with a cell of right angles. Jbt 1: the imaginary part
// perpendicular to the real one, R = (1, 2, 2), I = (2, 1, Iz): 2 + 2 + 2 Iz
// = 0 gives Iz = -2. Jbt -1: Rtheta 60, Itheta 100; the two unit vectors are
// perpendicular when sin t1 sin t2 cos(dphi) + cos t1 cos t2 = 0, checked
// directly. A real part of zero leaves Iz as it is (no division by zero).
TEST_F(Codes, HelixCondition) {
    make(1, 20, 1);
    auto& s = job->state;
    s.r.phase[0].Hel = 1;
    s.r.phase[0].Jbt = 1;
    for (int i = 0; i < 3; ++i) par().Par_Value[0][static_cast<std::size_t>(8 + i)] = 90.0f;
    auto& v = atom(1).Atom_Value;
    v[5] = 1, v[6] = 2, v[7] = 2, v[8] = 2, v[9] = 1, v[10] = 5;
    atom(1).Atom_Code[7] = 11.0f;
    atom(1).Atom_Code[10] = 21.0f;
    Codes_To_Parameters(*job);
    EXPECT_NEAR(v[10], -2.0f, 1e-5f);
    EXPECT_EQ(atom(1).Atom_Number[10], 0);
    EXPECT_EQ(atom(1).Atom_Code[10], 0.0f);

    make(1, 20, 1);
    job->state.r.phase[0].Hel = 1;
    job->state.r.phase[0].Jbt = -1;
    auto& w = atom(1).Atom_Value;
    w[6] = 30, w[7] = 60, w[9] = 0, w[10] = 100;
    atom(1).Atom_Code[6] = 11.0f;
    Codes_To_Parameters(*job);
    const double rad = M_PI / 180.0;
    const double dot = std::sin(60 * rad) * std::sin(100 * rad) * std::cos((w[9] - 30) * rad) +
                       std::cos(60 * rad) * std::cos(100 * rad);
    EXPECT_NEAR(dot, 0.0, 1e-5);
    EXPECT_EQ(atom(1).Atom_Number[9], 0);

    // |Rtheta - Itheta| > 90: Itheta = Rtheta + 90, Iphi = Rphi.
    make(1, 20, 1);
    job->state.r.phase[0].Hel = 1;
    job->state.r.phase[0].Jbt = -1;
    atom(1).Atom_Value[6] = 30, atom(1).Atom_Value[7] = 10, atom(1).Atom_Value[10] = 120;
    atom(1).Atom_Code[6] = 11.0f;
    Codes_To_Parameters(*job);
    EXPECT_EQ(atom(1).Atom_Value[10], 100.0f);
    EXPECT_EQ(atom(1).Atom_Value[9], 30.0f);

    make(1, 20, 1);
    job->state.r.phase[0].Hel = 1;
    job->state.r.phase[0].Jbt = 1;
    atom(1).Atom_Value[10] = 0.75f;  // R = 0: no perpendicular to take
    atom(1).Atom_Code[7] = 11.0f;
    Codes_To_Parameters(*job);
    EXPECT_EQ(atom(1).Atom_Value[10], 0.75f);
}

TEST_F(Codes, FixedStructurePhases) {
    make(1, 20, 1);
    auto& s = job->state;
    s.r.run.Nph = 4;
    s.r.phase[1].Nat = 1;
    s.r.phase[3].Jbt = 2;  // phase 4: profile matching without atoms
    s.r.phase[2].Jbt = 4;
    s.r.phase[2].Furth = 2;
    s.r.phase_pattern[0][1].Contribution = s.r.phase_pattern[0][2].Contribution = 1;
    par().Par_Code[0][0] = 11.0f;    // phase 1: only its scale is refined
    atom(2).Atom_Code[0] = 21.0f;    // phase 2: a refined atom
    par().Par_Code[2][98] = 31.0f;   // phase 3: its second further parameter
    Codes_To_Parameters(*job);
    Mark_Fixed_Structure_Phases(*job);
    EXPECT_TRUE(s.r.codes.phase[0].Structure_Fixed);
    EXPECT_FALSE(s.r.codes.phase[1].Structure_Fixed);
    EXPECT_FALSE(s.r.codes.phase[2].Structure_Fixed);
    EXPECT_TRUE(s.r.codes.phase[3].Structure_Fixed);
    // A later call never clears a flag.
    atom(1).Atom_Number[0] = 4;
    Mark_Fixed_Structure_Phases(*job);
    EXPECT_TRUE(s.r.codes.phase[0].Structure_Fixed);
}
