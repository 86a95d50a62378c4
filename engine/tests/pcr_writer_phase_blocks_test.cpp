// SPDX-License-Identifier: GPL-3.0-or-later
// The phase blocks of the control-file writer against lines written out by
// hand from their edit descriptors (the column arithmetic is in the
// comments), for the cases where the written file must stay readable and a
// second save must write the same lines.
#include <gtest/gtest.h>

#include <algorithm>

#include "engine_fixture.hpp"
#include "kestrel/core/format.hpp"
#include "kestrel/engine/control_writer/pcr_writer.hpp"

using namespace kestrel::engine;
using namespace kestrel::engine::test;
namespace core = kestrel::core;

namespace {

using Lines = std::vector<std::string>;

// A job of one pattern and one phase of nat atoms.
std::unique_ptr<Engine_Job> phase_job(int jbt, int nat) {
    auto job = small_job(1);
    job->state.r.run.Nph = 1;
    Phase_Control& pc = job->state.r.phase[0];
    pc.Jbt = jbt;
    pc.Nat = nat;
    return job;
}

Atom_Entry atom(std::string label, std::string type, int nt) {
    Atom_Entry a;
    a.Atom = std::move(label);
    a.Typ = std::move(type);
    a.N_t = nt;
    return a;
}

template <class Block>
Lines lines_of(Engine_Job& job, Block block) {
    Pcr_Writer_Context out;
    block(job, out, 1);
    return out.lines;
}

}  // namespace

// Crystal atoms: (a,1x,a,2x,4f9.5,f10.5,3i4,i5,2x,a/13x,4f9.2,f10.2). The
// label takes 6 columns and the type 4; x 0.25 is "  0.25000" (F9.5), Occ
// 1.0 "   1.00000" (F10.5), In Fin N_t "   0   0   0", Spc "    0".
TEST(Pcr_Writer_Phase_Blocks, CrystalAtomLines) {
    const std::string head = "O1     O       0.25000  0.50000";
    struct Case {
        const char* what;
        int nt;
        std::string type;
        int layer;           // Layer_Axis (3: c)
        int fractions;       // the set-up holds the layer axis as fractions
        float z;             // held
        std::vector<std::string> expected;
    } cases[] = {
        {"a comment after the values", 0, "O", 0, 0, 0.125f,
         {head + "  0.12500  0.50000   1.00000   0   0   0    0  # site A",
          "                 11.00    21.00     0.00     0.00      0.00"}},
        // c = 20: the fraction 0.1 is 2.0 angstroms.
        {"a layer axis held as fractions", 0, "O", 3, 1, 0.1f,
         {head + "  2.00000  0.50000   1.00000   0   0   0    0  # site A",
          "                 11.00    21.00     0.00     0.00      0.00"}},
        // As read, before the set-up: already in angstroms.
        {"a layer axis held in angstroms", 0, "O", 3, 0, 2.0f,
         {head + "  2.00000  0.50000   1.00000   0   0   0    0  # site A",
          "                 11.00    21.00     0.00     0.00      0.00"}},
        // N_t -5: the form factors (two pairs of (7F10.4,/,7F10.2)) and no
        // betas, which the reader does not take for -5.
        {"form factors without betas", -5, "O", 0, 0, 0.125f,
         {head + "  0.12500  0.50000   1.00000   0   0  -5    0  # site A",
          "                 11.00    21.00     0.00     0.00      0.00", "! Form-factor refinable parameters",
          "    1.0000    0.0000    0.0000    0.0000    0.0000    0.0000    0.0000",
          "      0.00      0.00      0.00      0.00      0.00      0.00      0.00",
          "    0.0000    0.0000    0.0000    0.0000    0.0000    0.0000    0.0000",
          "      0.00      0.00      0.00      0.00      0.00      0.00      0.00"}},
        // N_t 5: then the betas, (4X,5F9.5,F10.5,A,/,4X,5F9.2,F10.2).
        {"form factors and betas", 5, "O", 0, 0, 0.125f,
         {head + "  0.12500  0.50000   1.00000   0   0   5    0  # site A",
          "                 11.00    21.00     0.00     0.00      0.00", "! Form-factor refinable parameters",
          "    1.0000    0.0000    0.0000    0.0000    0.0000    0.0000    0.0000",
          "      0.00      0.00      0.00      0.00      0.00      0.00      0.00",
          "    0.0000    0.0000    0.0000    0.0000    0.0000    0.0000    0.0000",
          "      0.00      0.00      0.00      0.00      0.00      0.00      0.00",
          "      0.00100  0.00000  0.00000  0.00000  0.00000   0.00000 <- Betas 11,22,33,12,13,21",
          "         0.00     0.00     0.00     0.00     0.00      0.00"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto job = phase_job(0, 1);
        Phase_Control& pc = job->state.r.phase[0];
        pc.Layer_Axis = c.layer;
        pc.Layer_Fractions = c.fractions;
        job->state.kept.structure[0].Cell.Lengths = {5.0f, 5.0f, 20.0f};
        Atom_Entry a = atom("O1", c.type, c.nt);
        a.Atom_Comment = "# site A";
        a.Atom_Value[0] = 0.25f, a.Atom_Value[1] = 0.5f, a.Atom_Value[2] = c.z;
        a.Atom_Value[3] = 0.5f, a.Atom_Value[4] = 1.0f;
        a.Atom_Code[0] = 11.0f, a.Atom_Code[1] = 21.0f;
        a.Atom_Value[12] = 0.001f;  // beta11
        a.Atom_Value[18] = 1.0f;    // form-factor parameter 1
        job->state.r.atoms[0] = a;
        // The multipliers are set by the phase's opening lines.
        Pcr_Writer_Context out;
        Write_Pcr_Phase_Opening(*job, out, 1);
        out.lines.clear();
        Write_Pcr_Crystal_Atoms(*job, out, 1);
        Lines l(out.lines.begin() + 1 + (std::abs(c.nt) >= 2 ? 1 : 0), out.lines.end());  // after the headers
        EXPECT_EQ(l, c.expected);
        // The state is left as it was: a second save writes the same lines.
        EXPECT_EQ(job->state.r.atoms[0].Atom_Value[2], c.z);
        Pcr_Writer_Context again;
        Write_Pcr_Phase_Opening(*job, again, 1);
        again.lines.clear();
        Write_Pcr_Crystal_Atoms(*job, again, 1);
        EXPECT_EQ(again.lines, out.lines);
    }
}

// The harmonics record of a "SASH" atom: (A,I3,9F8.4), then its terms on
// the one line the reader takes: twelve (l, j) sets in (12(2X,2I3)), or a
// set of zeros for a record without terms (a blank line is not read).
TEST(Pcr_Writer_Phase_Blocks, HarmonicsRecordLines) {
    for (int count : {12, 0}) {
        SCOPED_TRACE(count);
        auto job = phase_job(0, 1);
        job->state.r.atoms[0] = atom("Fe1", "SASH", 4);
        Sash_Table& t = job->state.r.atom_tables.Sash;
        t.Count = 1;
        t.Records[0].Kind = "klj ";
        t.Records[0].Coefficients = count;
        t.Records[0].Local_Frame = {{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}};
        std::string terms;
        for (int i = 0; i < count; ++i) {
            t.Records[0].Terms[i] = {2 * i, i, 0};
            terms += "  " + core::fmt_int(2 * i, 3) + core::fmt_int(i, 3);
        }
        if (count == 0) terms = "    0  0";
        const Lines l = lines_of(*job, Write_Pcr_Crystal_Atoms);
        ASSERT_GE(l.size(), 3u);
        EXPECT_EQ(l[l.size() - 2], "klj " + core::fmt_int(count, 3) +
                                       "  1.0000  0.0000  0.0000  0.0000  1.0000  0.0000  0.0000  0.0000  1.0000");
        EXPECT_EQ(l.back(), terms);
    }
}

// The A_MODES line of a symmetry-mode phase: "A_MODES ", N (I4), 4 blanks,
// then by the flags N (I5), -N (I5), the flags (I2 each), the first flag
// (I2), -3 (I2), or the signed list (I5 each). The modes block is written
// also for a phase without atoms, whose modes the reader takes all the same.
TEST(Pcr_Writer_Phase_Blocks, ModeSelectionLine) {
    struct Case {
        std::vector<int> flags;
        const char* line;
    } cases[] = {
        {{1, 1, 1}, "A_MODES    3        3"},
        {{0, 0}, "A_MODES    2       -2"},
        {{1, 0, 1}, "A_MODES    3     1 0 1"},
        {{2, 1}, "A_MODES    2     2"},
        {{3, -1}, "A_MODES    2    -3"},
        // One flag 1; then +1 for flag 1, 0 for flag 3, -3 for flag 0.
        {{1, 3, 0}, "A_MODES    3        1    1    0   -3"},
    };
    for (const Case& c : cases) {
        auto job = phase_job(6, 0);
        Phase_Modes& pm = job->state.r.atom_tables.Modes[0];
        pm.Vector_Mode_Count = 1;
        pm.Vector_Modes = {Vector_Mode{1, "Fe1", "GM1+", 1.0f, {0.5f, 0.0f, 0.0f}}};
        pm.Amplitude_Count = static_cast<int>(c.flags.size());
        std::copy(c.flags.begin(), c.flags.end(), pm.Amplitude_Selection.begin());
        const Lines l = Pcr_File_Lines(*job).lines;
        EXPECT_NE(std::find(l.begin(), l.end(), std::string("V_MODES    1")), l.end()) << c.line;
        // (I4,2(2X,A),2X,3F10.6,F12.6) with the label in 6 and the irrep in 12 columns.
        EXPECT_NE(std::find(l.begin(), l.end(),
                            std::string("   1  Fe1     GM1+            0.500000  0.000000  0.000000    1.000000")),
                  l.end());
        EXPECT_NE(std::find(l.begin(), l.end(), std::string(c.line)), l.end()) << c.line;
    }
}

// A rigid body's first atom with DEG 1 and KIND 0: its angles are held in
// degrees (the reader turns radians into degrees) and are written as held,
// THETA 90 as "   90.000" (F9.3), without a second conversion on a second
// save. (A,1X,A,2X,6F9.5,2F9.3,I3,2X,A,/,13X,8F9.2,/,4X,F9.5,2F9.3,3F9.5,2F9.3,2I6,/,4X,7F9.2).
TEST(Pcr_Writer_Phase_Blocks, RigidBodyAnglesAreWrittenAsHeld) {
    auto job = phase_job(4, 1);
    Atom_Entry a = atom("C1", "C", 0);
    a.Vek = 1;  // DEG
    a.Mag = 0;  // KIND
    a.Atom_Value[6] = 90.0f;    // THETA
    a.Atom_Value[7] = 45.0f;    // PHI
    a.Atom_Value[8] = 1.5f;     // r
    a.Atom_Value[9] = 109.5f;   // bond angle
    a.Atom_Value[10] = 120.0f;  // torsion angle
    a.Atom_Value[14] = 30.0f;   // CHI
    job->state.r.atoms[0] = a;
    const std::string v = "  0.00000", c = "     0.00";
    auto times = [](const std::string& t, int n) {
        std::string r;
        for (int i = 0; i < n; ++i) r += t;
        return r;
    };
    // Label (6), blank, type (4), two blanks: 13 columns; an empty comment
    // after the two blanks of 2X.
    const Lines expected = {
        "C1     C     " + times(v, 6) + "   90.000   45.000  0  ",
        std::string(13, ' ') + times(c, 8),
        "    " + std::string("  1.50000  109.500  120.000") + times(v, 3) + "   30.000    0.000     1     0",
        "    " + times(c, 7)};
    for (int pass = 0; pass < 2; ++pass) {
        const Lines l = lines_of(*job, Write_Pcr_Rigid_Body_Atoms);
        ASSERT_EQ(l.size(), 6u);
        EXPECT_EQ(Lines(l.begin() + 2, l.end()), expected) << "pass " << pass;
        EXPECT_EQ(job->state.r.atoms[0].Atom_Value[6], 90.0f);
        EXPECT_EQ(job->state.r.atoms[0].Atom_Value[9], 109.5f);
    }
}

// The multiple-cell transformation is written where the reader takes it,
// after the atom block of a phase with or without atoms: a row (2, 0, 0)
// with origin 0.5 by (3F6.1,F9.4).
TEST(Pcr_Writer_Phase_Blocks, CellTransformationOfAPhaseWithoutAtoms) {
    auto job = phase_job(0, 0);
    job->state.r.phase[0].Jdi = 2;
    auto& m = job->state.kept.phase[0].Cell_Transform_Matrix;
    m = {{{2, 0, 0}, {0, 1, 0}, {0, 0, 1}}};
    job->state.kept.phase[0].Cell_Transform_Origin = {0.5f, 0.0f, 0.0f};
    const Lines l = lines_of(*job, Write_Pcr_Cell_Transformation);
    const Lines expected = {"! Multiple Cell Transformation (origin in old cell)",
                            "! IT convention : (a',b',c') = (a, b, c) . M ", "   2.0   0.0   0.0   0.5000",
                            "   0.0   1.0   0.0   0.0000", "   0.0   0.0   1.0   0.0000"};
    EXPECT_EQ(l, expected);
    // A profile-matching phase without atoms has no atom block, nor this.
    job->state.r.phase[0].Jbt = 2;
    EXPECT_TRUE(lines_of(*job, Write_Pcr_Cell_Transformation).empty());
}

// The phase line of the multi-pattern layout, (7I4,F16.4,2I4): vectors
// given with their opposites are held in pairs (four for a file's -2), and
// the line carries -2 again; the vectors' lines list the two given.
TEST(Pcr_Writer_Phase_Blocks, VectorsGivenWithTheirOpposites) {
    auto job = phase_job(1, 0);
    job->state.kept.header.Single_Pattern_Layout = false;
    Phase_Control& pc = job->state.r.phase[0];
    pc.Nvk = 4;
    pc.Nvk_Sign_Marker = "Y";
    pc.ATZ = 10.0f;
    Phase_Vectors& v = job->state.r.vectors[0];
    v.Value = {{0.5f, 0, 0}, {0, 0.25f, 0}, {-0.5f, 0, 0}, {0, -0.25f, 0}};
    v.Code = {{0, 0, 0}, {0, 0, 0}, {0, 0, 0}, {0, 0, 0}};
    v.Number = {{}, {}, {}, {}};
    const Lines l = lines_of(*job, Write_Pcr_Phase_Control_Lines);
    ASSERT_GE(l.size(), 2u);
    EXPECT_EQ(l[1], "   0   0   0   1   0   0   0         10.0000  -2   0");
    const Lines k = lines_of(*job, Write_Pcr_Phase_Vectors_And_Constraints);
    // (3F12.7,10X,A,I2) and (3F12.6).
    const Lines expected = {"! Propagation vectors: ",
                            "   0.5000000   0.0000000   0.0000000          Propagation Vector  1",
                            "    0.000000    0.000000    0.000000",
                            "   0.0000000   0.2500000   0.0000000          Propagation Vector  2",
                            "    0.000000    0.000000    0.000000"};
    EXPECT_EQ(k, expected);
}

// The scale factor and three domain fractions of a single-crystal pattern:
// the last fraction is one minus the others (0.2, not the stored 0.9) in the
// written line only. (1X,G12.4,6F12.6): G12.4 of 1.5 is "   1.500    ";
// the codes (1X,6F12.2) of the scale and the first two domains.
TEST(Pcr_Writer_Phase_Blocks, DomainFractions) {
    auto job = phase_job(0, 0);
    job->state.r.run.Cry = 4;
    job->state.r.phase[0].N_Domains = 3;
    job->state.r.phase_pattern[0][0].Contribution = 1;
    Phase_Params_Block& b = job->state.r.phase_params[0].ref();
    b.Par_Value[0][0] = 1.5f;
    b.Par_Value[0][1] = 0.5f, b.Par_Value[0][2] = 0.3f, b.Par_Value[0][3] = 0.9f;
    b.Par_Code[0][0] = 11.0f, b.Par_Code[0][1] = 21.0f, b.Par_Code[0][3] = 31.0f;
    Pcr_Writer_Context out;
    Write_Pcr_Phase_Pattern_Block(*job, out, 1, 1);
    const Lines& l = out.lines;
    ASSERT_GE(l.size(), 5u);
    const Lines expected = {"!  Scale Factor + Domain Fractions ",
                            "!    Scale           Dom1        Dom2        Dom3",
                            "    1.500        0.500000    0.300000    0.200000",
                            "        11.00       21.00        0.00"};
    EXPECT_EQ(Lines(l.begin() + 1, l.begin() + 5), expected);
    EXPECT_EQ(b.Par_Value[0][3], 0.9f);
}

// MAGDOM commands are rewritten with the domain populations after their
// colon, (F10.5,F8.2,4X,A) without chirality; the last domain's code is set
// to 0 (its population is fixed), a lower-case command is recognised, and a
// line without a colon is written as it stands.
TEST(Pcr_Writer_Phase_Blocks, MagneticDomainCommands) {
    auto job = phase_job(1, 0);
    Phase_Control& pc = job->state.r.phase[0];
    pc.Command_Lines = {"MAGDOM  x,y,z : 0.6 11.0", "MAGDOM no colon", "magdom -x,-y,-z : 0.4 21.0"};
    pc.Command_Count = 3;
    job->state.kept.phase[0].Domain_Record_Index = 1;
    Magnetic_Domain_Record rec;
    rec.Domain_Count = 2;
    rec.Domain.resize(2);
    rec.Domain[0][0] = {0.7f, 0.0f, 11.0f};
    rec.Domain[1][0] = {0.3f, 0.0f, 21.0f};
    job->state.kept.domain_records = {rec};
    const Lines l = lines_of(*job, Write_Pcr_Phase_Opening);
    const Lines expected = {"COMMANDS", "MAGDOM  x,y,z :   0.70000   11.00", "MAGDOM no colon",
                            "magdom -x,-y,-z :   0.30000    0.00", "END COMMANDS"};
    ASSERT_GE(l.size(), expected.size());
    EXPECT_EQ(Lines(l.end() - 5, l.end()), expected);
    EXPECT_EQ(job->state.kept.domain_records[0].Domain[1][0].Code, 0.0f);
    // A second save writes the same lines.
    EXPECT_EQ(lines_of(*job, Write_Pcr_Phase_Opening), l);
}

// The atom line of the magnetic phase kinds gives the label its six
// columns, as the crystal atoms do (under the headers' "Typ"). Jbt 10 and
// 15: (A,1X,A,3X,I4,1X,I2,1X,5F10.5,2I5,2X,A), Mag 1 "   1", Vek 0 " 0",
// x 0.25 "   0.25000", N_t 1 and Spc (Nki) 0 in I5; the moment atoms (Jbt 1):
// (a,1x,a,i3,1x,i2,1x,4f8.5,f9.5,3f8.3,2x,a/...), x 0.25 " 0.25000", Occ
// 1.0 "  1.00000", Rx 1.8 "   1.800".
TEST(Pcr_Writer_Phase_Blocks, MagneticAtomLinesGiveTheLabelSixColumns) {
    struct Case {
        int jbt;
        void (*block)(Engine_Job&, Pcr_Writer_Context&, int);
        std::size_t headers;
        std::string expected;
    } cases[] = {
        {10, Write_Pcr_Magnetic_Atoms_Form_Factors, 3,
         "Fe1    MFE3      1  0    0.25000   0.50000   0.12500   0.50000   1.00000    1    0  # m"},
        // The headers of Jbt 15 hold five lines (two of them "/" in a write).
        {15, Write_Pcr_Other_Magnetic_Atoms, 5,
         "Fe1    MFE3      1  0    0.25000   0.50000   0.12500   0.50000   1.00000    1    0  # m"},
        {1, Write_Pcr_Other_Magnetic_Atoms, 2,
         "Fe1    MFE3  1  0  0.25000 0.50000 0.12500 0.50000  1.00000   1.800   0.000   0.000  # m"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.jbt);
        auto job = phase_job(c.jbt, 1);
        Atom_Entry a = atom("Fe1", "MFE3", 1);
        a.Atom_Comment = "# m";
        a.Mag = 1;
        a.Atom_Value[0] = 0.25f, a.Atom_Value[1] = 0.5f, a.Atom_Value[2] = 0.125f;
        a.Atom_Value[3] = 0.5f, a.Atom_Value[4] = 1.0f, a.Atom_Value[5] = 1.8f;
        job->state.r.atoms[0] = a;
        Pcr_Writer_Context out;
        Write_Pcr_Phase_Opening(*job, out, 1);
        out.lines.clear();
        c.block(*job, out, 1);
        ASSERT_GT(out.lines.size(), c.headers);
        EXPECT_EQ(out.lines[c.headers], c.expected);
    }
}

// On a layer axis the set-up holds only a body's centre as fractions: the
// centre Z0 0.1 of c = 20 is written 2.00000, a free atom's z 0.3 as held.
// First atom, DEG 0: (a,1x,a,2x,8f9.5,i3,2x,a/13x,8f9.2/4x,8f9.5,2i6/ 4x,7f9.2);
// free atom: (A,1X,A,2X,5F9.5,20X,4I3,2X,A,/,13X,5F9.2).
TEST(Pcr_Writer_Phase_Blocks, RigidBodyOnALayerAxis) {
    auto job = phase_job(4, 2);
    Phase_Control& pc = job->state.r.phase[0];
    pc.Layer_Axis = 3;
    pc.Layer_Fractions = 1;
    job->state.kept.structure[0].Cell.Lengths = {5.0f, 5.0f, 20.0f};
    Atom_Entry free_atom = atom("O", "O", 0);
    free_atom.Atom_Value[2] = 0.3f;
    Atom_Entry head = atom("C1", "C", 0);
    head.Atom_Value[13] = 0.1f;  // Z0
    job->state.r.atoms[0] = free_atom;
    job->state.r.atoms[1] = head;
    Pcr_Writer_Context out;
    Write_Pcr_Phase_Opening(*job, out, 1);
    out.lines.clear();
    Write_Pcr_Rigid_Body_Atoms(*job, out, 1);
    const Lines& l = out.lines;
    ASSERT_EQ(l.size(), 2u + 2u + 4u);
    EXPECT_EQ(l[2], "O      O       0.00000  0.00000  0.30000  0.00000  0.00000                      0  0  0  0  ");
    EXPECT_EQ(l[6], "      0.00000  0.00000  0.00000  0.00000  0.00000  2.00000  0.00000  0.00000     0     0");
}
