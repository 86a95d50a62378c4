// SPDX-License-Identifier: GPL-3.0-or-later
// The set-up listing of symmetry modes, magnetic atom tables, propagation
// vectors and soft constraints, line by line against lines written by hand
// from the layouts (each field's width noted beside it).
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "engine_checks.hpp"
#include "engine_fixture.hpp"
#include "kestrel/engine/setup/phase_listing_b.hpp"

namespace kestrel::engine {
namespace {

using test::Message_Capture;
using test::small_job;
using test::expect_lines;
using test::Lines;
using test::Stop_Capture;
using test::Stopped;

// ---- Symmetry modes ----------------------------------------------------------------

std::unique_ptr<Engine_Job> modes_job() {
    // Builds a phase whose mode data holds one vector mode that matches an atom and one that
    // doesn't, plus one named amplitude. The counts are stored apart from the tables they
    // describe, so a test can change a count alone and see how the writer reacts.
    auto job = small_job(1);
    Engine_State& s = job->state;
    s.r.phase[0].Jbt = 6;
    s.r.phase[0].Nat = 2;
    s.r.atoms[0].Atom = "Ti1";
    s.r.atoms[1].Atom = "O1";
    Phase_Modes& pm = s.r.atom_tables.Modes[0];
    pm.Vector_Mode_Count = 2;
    // The coefficient goes into the listing as a column of its own and does not scale the printed
    // vector: the second mode is listed with 0.125000 and -0.707107 side by side.
    pm.Vector_Modes = {{1, "Ti1", "GM4-", 1.0f, {0.5f, 0.0f, -0.25f}},
                       // differs from the atom "O1" only in case: not applied
                       {2, "o1", "GM4-", -0.707107f, {0.0f, 0.125f, 0.0f}}};
    pm.Amplitude_Count = 1;
    s.r.Further_Label[0] = {"A1"};
    // Slot 97 of the phase's parameters, counted from 0, is where the writer finds the value and
    // code of the first amplitude. The name comes from Further_Label, so the three must stay in
    // step.
    s.r.phase_params[0].ref().Par_Value[0][97] = 0.123456f;
    s.r.phase_params[0].ref().Par_Code[0][97] = 11.0f;
    return job;
}

// Pins the order of the blocks: the table holds both vectors, matched or not, then comes the
// warning for the unmatched one, and the amplitudes close the listing. The warning repeats the
// mode number, labels and vector but leaves out the coefficient.
TEST(PhaseListingB, SymmetryModesWithMissingLabel) {
    Message_Capture capture;
    auto job = modes_job();
    Lines out;
    core::Listing_Records listing(&out);
    Write_Symmetry_Modes(*job, 1, listing);
    // (I8,2(8X,A),2X,3F10.6,F12.6): "       1" | 8X "Ti1   " | 8X "GM4-        " | 2X | F10.6 x3 | F12.6
    expect_lines(out, {
        "",
        " ==>  Polarisation Vectors of Symmetry Modes for each atom ",
        "      Number of vector modes:    2",
        "",
        " NumMode    Atom_Label    Mode_label              Vx        Vy        Vz       Coeff",
        "       1        Ti1           GM4-            0.500000  0.000000 -0.250000    1.000000",
        "       2        o1            GM4-            0.000000  0.125000  0.000000   -0.707107",
        "",
        "  W A R N I N G! The following polarisation vector contribution not applied ",
        "       2        o1            GM4-            0.000000  0.125000  0.000000",
        "  The atom label o1     is not in the asymmetric unit! ",
        "",
        " ==>   Amplitudes of Symmetry Modes  ",
        "       Number of independent modes:    1",
        "",
        "   Amplitude_Name         Amplitude_value      Refinement_code     ",
        // 6X | A14 "A1            " | 3X | F14.6 | 10X | F10.4
        "      A1                     0.123456             11.0000",
    });
    // The unmatched label also goes to the screen, exactly once, and the label keeps its padding
    // to six characters there as well.
    ASSERT_EQ(capture.lines.size(), 1u);
    EXPECT_EQ(capture.lines[0], " =>   W A R N I N G! The atom label o1     is not in the asymmetric unit!");
}

// Two limits of the label check: no modes to look up, and no atoms to find them in.
TEST(PhaseListingB, SymmetryModesNoVectorsAndTwoWarnings) {
    {
        Message_Capture capture;
        auto job = modes_job();
        // Only the count is cleared; the two vectors stay stored. The silent screen below shows
        // that the count decides what is looked at, since the stored "o1" would otherwise raise
        // its warning.
        job->state.r.atom_tables.Modes[0].Vector_Mode_Count = 0;
        Lines out;
        core::Listing_Records listing(&out);
        Write_Symmetry_Modes(*job, 1, listing);
        ASSERT_GE(out.size(), 5u);
        EXPECT_EQ(out[2], "      Number of vector modes:    0");
        EXPECT_EQ(out[5], "");
        EXPECT_EQ(out[6], " ==>   Amplitudes of Symmetry Modes  ");
        EXPECT_TRUE(capture.lines.empty());
    }
    {
        // A phase without atoms: every vector is reported.
        Message_Capture capture;
        auto job = modes_job();
        // The atom entries keep their names, but with Nat at 0 none of them belongs to the phase.
        // Even "Ti1", which matches in the other tests, is therefore reported.
        job->state.r.phase[0].Nat = 0;
        Lines out;
        core::Listing_Records listing(&out);
        Write_Symmetry_Modes(*job, 1, listing);
        EXPECT_EQ(capture.lines.size(), 2u);
        int warnings = 0;
        // The comparison yields 0 or 1, so this counts the lines that hold a warning.
        for (const auto& l : out) warnings += l.find("W A R N I N G!") != std::string::npos;
        EXPECT_EQ(warnings, 2);
    }
}

// A count larger than its table must stop the run before anything is written, as reading on would
// go past the stored entries. Each pass changes one count: 3 vector modes against 2 stored, then
// 401 amplitudes against 1 name.
TEST(PhaseListingB, SymmetryModeCountsBeyondTablesStop) {
    for (int which = 0; which < 2; ++which) {
        Stop_Capture capture;
        auto job = modes_job();
        if (which == 0) job->state.r.atom_tables.Modes[0].Vector_Mode_Count = 3;  // two stored
        else job->state.r.atom_tables.Modes[0].Amplitude_Count = 401;             // one name stored
        Lines out;
        core::Listing_Records listing(&out);
        EXPECT_THROW(Write_Symmetry_Modes(*job, 1, listing), Stopped) << which;
        EXPECT_TRUE(out.empty());
        ASSERT_FALSE(capture.lines.empty());
        // The message has to name the table, the phase and the offending count, so that the user
        // can find the entry in the input.
        EXPECT_NE(capture.lines[0].find(which == 0 ? "vector modes of phase  1 (3)" : "amplitudes of phase  1 (401)"),
                  std::string::npos)
            << capture.lines[0];
    }
}

// ---- Magnetic atom tables --------------------------------------------------------------

TEST(PhaseListingB, AtomTableChoice) {
    // Jbt alone does not decide the table. Jbt 1 gives Crystal with Isy 2 but Magnetic with Isy
    // -2, and the sign of Jbt matters too: -10 gives Crystal_Magnetic, while 10 with Isy 2 gives
    // Crystal. A phase with Nat 0 gets no table, and Jbt 3 gets none even with four atoms.
    struct Case {
        int jbt, isy, nat;
        Atom_Table_Kind kind;
    } cases[] = {
        {3, 0, 4, Atom_Table_Kind::None},      {-2, 0, 0, Atom_Table_Kind::None},
        {2, 0, 1, Atom_Table_Kind::Crystal},   {0, 0, 1, Atom_Table_Kind::Crystal},
        {-6, 0, 1, Atom_Table_Kind::Crystal},  {1, 2, 1, Atom_Table_Kind::Crystal},
        {10, 2, 1, Atom_Table_Kind::Crystal},  {4, 0, 1, Atom_Table_Kind::Rigid_Body},
        {-10, 0, 1, Atom_Table_Kind::Crystal_Magnetic}, {15, 0, 1, Atom_Table_Kind::Modulated},
        {1, -2, 1, Atom_Table_Kind::Magnetic}, {-5, 0, 1, Atom_Table_Kind::Magnetic},
        {7, 0, 1, Atom_Table_Kind::Magnetic},
    };
    for (const Case& c : cases) {
        Phase_Control pc;
        pc.Jbt = c.jbt;
        pc.Isy = c.isy;
        pc.Nat = c.nat;
        EXPECT_EQ(Choose_Atom_Table(pc), c.kind) << "Jbt " << c.jbt << " Isy " << c.isy << " Nat " << c.nat;
    }
}

// Sets up a magnetic phase behind another phase, so that the writer has to find its atoms at an
// offset. The parameters are the three controls that select the heading and the markers.
std::unique_ptr<Engine_Job> magnetic_job(int jbt, int isy, int hel) {
    auto job = small_job(1);
    Engine_State& s = job->state;
    // Phase 1 has one crystal atom; phase 2 is the magnetic phase.
    s.r.run.Nph = 2;
    // Atoms of all phases lie in one array, one phase after the other. This count of 1 puts the
    // atoms of phase 2 at indices 1 and 2; changing it means moving the entries filled below.
    s.r.phase[0].Nat = 1;
    s.r.phase[1] = Phase_Control{};
    s.r.phase[1].Jbt = jbt;
    s.r.phase[1].Isy = isy;
    s.r.phase[1].Hel = hel;
    s.r.phase[1].Nat = 2;
    Atom_Entry& a = s.r.atoms[1];
    a.Atom = "Fe1";
    a.Typ = "MFE3";
    a.Mag = 1;
    a.Vek = 0;
    // The values are in storage order, which is not print order: the twelfth value is printed last
    // on the second line, after the thirteenth to fifteenth.
    const float values[15] = {0.125f, 0.25f, 0.0f, 0.5f, 1.0f, 2.5f, 0.0f, -1.25f,
                              0.1f,   0.2f,  0.3f, 0.0f, 0.004f, 0.005f, 0.006f};
    for (int i = 0; i < 15; ++i) a.Atom_Value[static_cast<std::size_t>(i)] = values[i];
    // The three codes mark positions that reveal a wrong column. Index 0 opens the first code
    // line, index 5 is its sixth column, and index 11 must appear at the end of the second code
    // line (31.00000) because of the changed print order.
    a.Atom_Code[0] = 11.0f;
    a.Atom_Code[5] = 21.0f;
    a.Atom_Code[11] = 31.0f;
    Atom_Entry& b = s.r.atoms[2];
    b.Atom = "Fe2";
    b.Typ = "MFE3";
    // A vector number without a moment: the pair Mag 0 and Vek 3 checks that the moment, and not
    // the vector number alone, sets a vector's flag.
    b.Mag = 0;
    b.Vek = 3;
    return job;
}

// Each atom takes four lines, two of values and two of codes, so two atoms after a heading of four
// lines give twelve. Only the heading and the first atom are compared in full.
TEST(PhaseListingB, MagneticAtomsComponentTable) {
    Message_Capture capture;
    auto job = magnetic_job(1, 0, 0);
    Lines out;
    core::Listing_Records listing(&out);
    Write_Magnetic_Atoms(*job, 2, listing);
    const std::string pad17(17, ' ');
    ASSERT_EQ(out.size(), 4u + 8u);
    expect_lines(Lines(out.begin(), out.begin() + 8), {
        "",
        " => Initial parameters ==>",
        " Atom    Ntyp   R-Mag          x         y         z         B      occ.      Mxr       Myr       Mzr",
        "                             Mxi       Myi       Mzi       b11       b22      b33    Magnetic Phase",
        // 1X A6 1X A4 3X I4 2X I2 1X 8F10.5
        " Fe1    MFE3      1   0    0.12500   0.25000   0.00000   0.50000   1.00000   2.50000   0.00000  -1.25000",
        // 17X "Codes: " 8F10.2
        pad17 + "Codes:      11.00      0.00      0.00      0.00      0.00     21.00      0.00      0.00",
        // 17X marker, A9 A10 A11 A13 A14 A15 A12 (7F10.5)
        pad17 + " Imm->    0.10000   0.20000   0.30000   0.00400   0.00500   0.00600   0.00000",
        // the codes of the second line with five decimals
        pad17 + "Codes:    0.00000   0.00000   0.00000   0.00000   0.00000   0.00000  31.00000",
    });
    // Fe1 has a moment on Ikv 0, counted as vector 1; Fe2 (no moment) marks nothing.
    const auto& use = job->state.r.atom_tables.Magnetic_Vector_Flags[1];
    // The flags are indexed by the vector number itself, counted from 1, within the entry of phase
    // 2 (index 1).
    EXPECT_EQ(use[1], 1);
    EXPECT_EQ(use[3], 0);
}

TEST(PhaseListingB, MagneticHeadingsAndMarkers) {
    // The heading and the marker are chosen separately. With Jbt 1 and Isy 0, Hel 2 keeps the Mxr,
    // Myr, Mzr columns and only blanks the marker; with Jbt -1, Hel changes both. Jbt 7 writes no
    // heading here, yet its atom lines still carry a marker.
    struct Case {
        int jbt, isy, hel;
        const char* first;   // first text of the heading, or null for none
        const char* marker;  // after the 17 blanks of the third atom line
    } cases[] = {
        {1, -2, 0, " => Initial parameters (Ci-> Coefficients of basis vectors) ==>", "       "},
        {1, 0, 2, " => Initial parameters ==>", "       "},
        {-1, 0, 2, " => Initial parameters ==>", "       "},
        {-1, 0, 0, " => Initial parameters ==>", " Imm-> "},
        {-5, 0, 2, " => Initial parameters ==>", "P9-15->"},
        {7, 0, 0, nullptr, " Imm-> "},
    };
    // Runs parallel to the first five cases. The sixth has no heading and never reads this table,
    // so a new case with a heading must go before it, with its text added at the same place.
    const char* second_texts[] = {
        " Atom    Ntyp   R-Mag          x         y         z         B      occ.       C1        C2        C3 ",
        " Atom    Ntyp   R-Mag          x         y         z         B      occ.      Mxr       Myr       Mzr",
        " Atom    Ntyp   R-Mag          x         y         z         B      occ.       Mr        Mi        Chi",
        " Atom    Ntyp   R-Mag          x         y         z         B      occ.      Momr     Phir     Thetr",
        " Atom   Ntyp   R-Mag          x         y         z         B      occ.       Mom     Theta     Phase  ",
    };
    int i = 0;
    for (const Case& c : cases) {
        Message_Capture capture;
        auto job = magnetic_job(c.jbt, c.isy, c.hel);
        Lines out;
        core::Listing_Records listing(&out);
        Write_Magnetic_Atoms(*job, 2, listing);
        const std::size_t atoms_at = c.first ? 4 : 0;
        ASSERT_EQ(out.size(), atoms_at + 8) << "case " << i;
        if (c.first) {
            EXPECT_EQ(out[1], c.first) << "case " << i;
            EXPECT_EQ(out[2], second_texts[i]) << "case " << i;
        }
        // The 24 characters are the 17 blanks plus a marker of seven, which is why the empty
        // marker is written as seven blanks.
        EXPECT_EQ(out[atoms_at + 2].substr(0, 24), std::string(17, ' ') + c.marker) << "case " << i;
        ++i;
    }
}

TEST(PhaseListingB, CrystalMagneticHeading) {
    Lines out;
    core::Listing_Records listing(&out);
    Write_Crystal_Magnetic_Heading(listing);
    expect_lines(out, {"", " => Initial parameters ==>",
                       " Atom    Ntyp  Imag  Ikv      x         y         z         B         occ.     Icod  Spc  Mult"});
}

// ---- Propagation vectors ------------------------------------------------------------------

TEST(PhaseListingB, AugmentedVectorsMarkOppositeEquivalents) {
    Message_Capture capture;
    auto job = small_job(1);
    Engine_State& s = job->state;
    // The centring decides which differences count as lattice vectors. For P, k - (-k) = (1 0 0)
    // is one, so (1/2 0 0) equals its opposite; in a body-centred lattice h+k+l must be even and
    // (1 0 0) would not qualify.
    s.kept.structure[0].Group.Lattice_Letter = "P";
    s.r.phase[0].Nvk = 3;
    s.r.phase[0].Nvk_Sign_Marker = "Y";
    Phase_Vectors& v = s.r.vectors[0];
    // (1/2 0 0) and (0 0 1/2) equal their opposite modulo a P reciprocal lattice vector; (0.1 0 0) does not.
    v.Value = {{0.5f, 0.0f, 0.0f}, {0.1f, 0.0f, 0.0f}, {0.0f, 0.0f, 0.5f}};
    v.Code = {{11.0f, 0.0f, 0.0f}, {0.0f, 0.0f, 0.0f}, {0.0f, 0.0f, -21.5f}};
    Lines out;
    core::Listing_Records listing(&out);
    Write_Propagation_Vectors(*job, 1, listing);
    // m = 3 / 2 = 1: vectors 2 and 3 are tested, only 3 is equivalent.
    expect_lines(out, {
        "",
        " => The list of [K] vectors has been augmented with [-K]",
        "",
        "",
        " => Number of propagation vectors [K]+[-K] =   3 -> The effective number may be lower if some Ks are equivalent to -K",
        " => Vector [K]:   1  0.5000  0.0000  0.0000 ",
        "          Code:   1   11.00    0.00    0.00",
        " => Vector [K]:   2  0.1000  0.0000  0.0000 ",
        "          Code:   2    0.00    0.00    0.00",
        " => Vector [K]:   3  0.0000  0.0000  0.5000 -> Not used (eq. to a previous k-vector)",
        "          Code:   3    0.00    0.00  -21.50",
    });
    // The two flags differ for vector 1: it equals its own opposite but stays in use, because only
    // vectors after the first m can be dropped.
    EXPECT_EQ(v.Minus_K_Equivalent, (std::vector<std::uint8_t>{1, 0, 1}));
    EXPECT_EQ(v.Vector_Used, (std::vector<std::uint8_t>{1, 1, 0}));

    // Without augmentation every vector is used and the count line differs.
    s.r.phase[0].Nvk_Sign_Marker = "N";
    // The listing appends to the same lines, so the eleven from the first call must go before the
    // size is checked. What remains is a blank line, the count and two lines for each of three
    // vectors.
    out.clear();
    Write_Propagation_Vectors(*job, 1, listing);
    ASSERT_EQ(out.size(), 8u);
    EXPECT_EQ(out[0], "");
    EXPECT_EQ(out[1], " => Number of propagation vectors [K] =   3");
    EXPECT_EQ(out[6], " => Vector [K]:   3  0.0000  0.0000  0.5000 ");
}

// ---- Soft constraints ------------------------------------------------------------------

TEST(PhaseListingB, ConstraintOperatorTables) {
    // The cases trace how an ITnum becomes an operator number. Up to 24 it is kept, and -1 to -24
    // continue after it: -3 gives 24 + 3 = 27. Beyond that a second table starts again at 1: 26
    // gives 26 - 24 = 2, and -26 gives 26 - 12 = 14. Different ITnum values can thus meet, as 48
    // and -36 both give 24.
    struct Case {
        int itnum, number;
        const char* text;  // null: not checked
    } cases[] = {
        {1, 1, "    ( x, y, z)"},  {-3, 27, "    ( x,-y, z)"}, {24, 24, nullptr},
        {-24, 48, nullptr},       {26, 2, "(  -y, x-y, z)"},  {25, 1, "( x  ,   y, z)"},
        {-26, 14, nullptr},       {48, 24, nullptr},          {-36, 24, nullptr},
    };
    for (const Case& c : cases) {
        // Starts at a value no operator has, so a call that leaves the number unset is noticed.
        int number = -1;
        std::string text;
        ASSERT_TRUE(Constraint_Operator(c.itnum, number, text)) << c.itnum;
        EXPECT_EQ(number, c.number) << c.itnum;
        EXPECT_EQ(text.size(), 14u);
        if (c.text) EXPECT_EQ(text, c.text) << c.itnum;
    }
    // 0, 49 and -37 lie just outside the accepted ranges. A refused ITnum must also reset the
    // number to 0, not leave the caller's old value in place.
    for (int bad : {0, 49, -37, 1000, -1000}) {
        int number = -1;
        std::string text;
        EXPECT_FALSE(Constraint_Operator(bad, number, text)) << bad;
        EXPECT_EQ(number, 0);
    }
}

// One constraint of each kind. The three counts must agree with the lists filled below, and the
// angle count sits in the kept part of the state, apart from the other two.
std::unique_ptr<Engine_Job> constraints_job() {
    auto job = small_job(1);
    Engine_State& s = job->state;
    s.r.phase[0].Dis = 1;
    s.kept.phase[0].Ang = 1;
    s.r.phase[0].Mom_Restraints = 1;
    Soft_Constraints& soft = s.r.atom_tables.Soft[0];
    Distance_Constraint d;
    d.Label1 = "Fe1";
    d.Label2 = "O2";
    d.Symmetry_Operator = -3;
    d.Translation = {0.0f, 1.0f, 0.0f};
    d.Distance = 2.0f;
    d.Sigma = 0.01f;
    soft.Distances = {d};
    Angle_Constraint a;
    a.Labels = {"O1", "Fe1", "O2"};
    a.Symmetry_Operators = {26, 1};  // hexagonal, then cubic
    // Two translations in a row, three values for each operator: the first triple goes with
    // operator 26 and the second atom, the second with operator 1 and the third atom.
    a.Translations = {0.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f};
    a.Angle = 90.0f;
    a.Sigma = 0.5f;
    soft.Angles = {a};
    soft.Moments = {{"Fe", 4.5f, 0.1f}};
    return job;
}

// Both outputs share the constraint texts, but the summary drops the operators and most blank
// lines. It points to the listing after the distance and the angle only, as a moment has no
// symmetry operation.
TEST(PhaseListingB, SoftConstraintsListingAndSummary) {
    Message_Capture capture;
    auto job = constraints_job();
    Lines out, sum;
    core::Listing_Records listing(&out), summary(&sum);
    Write_Soft_Constraints(*job, 1, listing, summary);
    const std::string distance =
        "    Distance between Fe1  and O2   is   2.00000 with standard error:   0.01000";
    const std::string angle =
        "    Angle between atoms O1  , Fe1  and O2   is  90.00000 with standard error:   0.50000";
    const std::string moment = "    Moment of Fe is    4.500 with standard error:  0.10000";
    expect_lines(out, {
        "",
        " => Constraints on distances for phase  1",
        "",
        distance,
        " -> The following operation will be applied to the second atom:",
        "    ITnum  Rotation part       Associated Translation",
        // "     (" I2 ") " A14 " + {" 3F8.4 "}"
        "     (27)     ( x,-y, z) + {  0.0000  1.0000  0.0000}",
        "",
        " => Constraints on angles for phase  1",
        "",
        angle,
        " -> The following operation will be applied to the second and third atoms:",
        "    ITnum  Rotation part       Associated Translation",
        "     ( 2) (  -y, x-y, z) + {  0.0000  0.0000  0.0000}",
        "     ( 1)     ( x, y, z) + {  1.0000  0.0000  0.0000}",
        "",
        " => Constraints on magnetic moments for phase  1",
        "",
        moment,
        "",
    });
    // The summary takes a single blank line, at its very end.
    expect_lines(sum, {
        " => Constraints on distances for phase  1",
        distance,
        "    (See output file *.OUT for symmetry details)",
        " => Constraints on angles for phase  1",
        angle,
        "    (See output file *.OUT for symmetry details)",
        " => Constraints on magnetic moments for phase  1",
        moment,
        "",
    });
}

// An ITnum outside the tables must stop the run with a message that gives the kind of constraint,
// its number and the value read.
TEST(PhaseListingB, SoftConstraintOperatorOutsideTablesStops) {
    struct Case {
        bool angle;
        int itnum;
        const char* where;
    } cases[] = {{false, 0, "distance constraint #1"}, {false, 49, "distance constraint #1"},
                 {true, -37, "angle constraint #1"}};
    for (const Case& c : cases) {
        Stop_Capture capture;
        auto job = constraints_job();
        Soft_Constraints& soft = job->state.r.atom_tables.Soft[0];
        // Only the second operator is spoiled, so the check has to go beyond the first one, which
        // stays valid.
        if (c.angle) soft.Angles[0].Symmetry_Operators[1] = c.itnum;
        else soft.Distances[0].Symmetry_Operator = c.itnum;
        Lines out, sum;
        core::Listing_Records listing(&out), summary(&sum);
        EXPECT_THROW(Write_Soft_Constraints(*job, 1, listing, summary), Stopped) << c.itnum;
        // In the angle case the distance constraint is still good, yet none of it may be listed:
        // the operators of both kinds are checked before the first line is written.
        EXPECT_TRUE(out.empty());
        ASSERT_EQ(capture.lines.size(), 1u);
        EXPECT_NE(capture.lines[0].find(c.where), std::string::npos) << capture.lines[0];
        EXPECT_NE(capture.lines[0].find("ITnum = " + std::to_string(c.itnum)), std::string::npos) << capture.lines[0];
    }
}

}  // namespace
}  // namespace kestrel::engine
