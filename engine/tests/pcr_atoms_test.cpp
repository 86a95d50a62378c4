// SPDX-License-Identifier: GPL-3.0-or-later
// The atom block of a phase: the crystal and magnetic layouts with their
// further lines, the spherical-harmonics records, the range warnings, the
// end of the block, the refusals of counts the tables cannot hold, and the
// two label tests. Each file holds only the atom block; the phase's words are
// set directly as the phase reader would leave them.
#include <gtest/gtest.h>

#include <cstdio>
#include <functional>

#include "engine_fixture.hpp"
#include "kestrel/core/line_reader.hpp"
#include "kestrel/core/units.hpp"
#include "kestrel/engine/control_file/pcr_reader.hpp"

using namespace kestrel::engine;
using namespace kestrel::engine::test;
namespace core = kestrel::core;

namespace {

class Pcr_Atoms : public ::testing::Test {
public:
    Scratch_Dir dir;
    Message_Capture capture;
    std::unique_ptr<Engine_Job> job = std::make_unique<Engine_Job>();
    Phase_Control& phase(int p) { return job->state.r.phase[static_cast<std::size_t>(p - 1)]; }
    const Atom_Entry& atom(int n) const { return job->state.r.atoms[static_cast<std::size_t>(n - 1)]; }
    // Reads the atom block of a phase (nat taken from the phase) from a file
    // holding only that block; returns the status.
    int read(const std::string& text, int p = 1) {
        dir.write("atoms.pcr", text);
        core::close_all_units();
        EXPECT_EQ(core::unit_open(Pcr_Unit, "atoms.pcr", core::Open_Status::Old, core::Open_Action::Read), 0);
        core::Init_Line_Reader();
        capture.lines.clear();
        Read_Pcr_Atoms(*job, p, phase(p).Nat);
        return core::line_reader_state().Status;
    }
    std::string message(int i = 0) const {
        const auto& st = core::line_reader_state();
        return st.Message_Count > i ? st.Message_Lines[static_cast<std::size_t>(i)] : std::string();
    }
    int line() const { return core::line_reader_state().Line_Counter; }
};

void expect_slots(const std::array<float, NAT_P>& a, const std::vector<std::pair<int, float>>& want) {
    for (auto [slot, v] : want) EXPECT_FLOAT_EQ(a[static_cast<std::size_t>(slot - 1)], v) << "slot " << slot;
}

// A line number right-justified in 6 columns.
std::string padded(int n) {
    char b[16];
    std::snprintf(b, sizeof b, "%6d", n);
    return b;
}

}  // namespace

// Every crystal-layout kind of further lines, with the values written by
// hand in the file and the slots they go to.
TEST_F(Pcr_Atoms, CrystalLayoutsBySpeciesKind) {
    phase(1).Nat = 4;
    const std::string text =
        "!Atom   Typ       X        Y        Z     Biso       Occ     In Fin N_t Spc /Codes\n"
        "Fe1    FE       0.12500  0.25000  0.37500  0.50000  1.00000   0   0   0   0 # CONN fe o-2\n"
        "                  11.00    21.00    31.00     0.00     0.00\n"
        "O1     O        0.1      0.2      0.3      0.4      0.5       1   2   2   3\n"
        "                  0 0 0 0 0\n"
        "!    beta11   beta22   beta33   beta12   beta13   beta23  /Codes\n"
        "     0.01     0.02     0.03     0.7     -0.05     0.06\n"
        "     41 51 61 71 81 91\n"
        "Mn2    MN+2     0.5 0.5 0.5 1.0 1.0 0 0 -5 0\n"
        "  0 0 0 0 0\n"
        " 1 2 3 4 5 6 7\n 8 9 10 11 12 13 14\n 15 16 17 18 19 20 21\n 22 23 24 25 26 27 28\n"
        "Cu1    CU       0 0 0 0.3 0.9 0 0 5 0\n"
        "  0 0 0 0 0\n"
        " 1 2 3 4 5 6 7\n 8 9 10 11 12 13 14\n 15 16 17 18 19 20 21\n 22 23 24 25 26 27 28\n"
        " 0.001 0.002 0.003 0 0 0\n 0 0 0 0 0 121\n";
    ASSERT_EQ(read(text), 0) << message();
    EXPECT_EQ(atom(1).Atom, "Fe1");
    EXPECT_EQ(atom(1).Typ, "FE");
    expect_slots(atom(1).Atom_Value, {{1, 0.125f}, {2, 0.25f}, {3, 0.375f}, {4, 0.5f}, {5, 1.0f}, {13, 0.0f}});
    expect_slots(atom(1).Atom_Code, {{1, 11.0f}, {2, 21.0f}, {3, 31.0f}});
    EXPECT_EQ(atom(1).Atom_Comment, "# CONN Fe O  ");  // species normalised, "-2" blanked
    EXPECT_EQ(atom(2).In, 1);
    EXPECT_EQ(atom(2).Fin, 2);
    EXPECT_EQ(atom(2).N_t, 2);
    EXPECT_EQ(atom(2).Spc, 3);
    EXPECT_EQ(atom(2).Atom_Comment, "");
    expect_slots(atom(2).Atom_Value, {{13, 0.01f}, {16, 0.7f}, {17, -0.05f}, {18, 0.06f}, {19, 0.0f}});
    expect_slots(atom(2).Atom_Code, {{13, 41.0f}, {18, 91.0f}});
    // N_t -5: the two form-factor pairs and no beta line.
    EXPECT_EQ(atom(3).Typ, "MN+2");
    expect_slots(atom(3).Atom_Value, {{19, 1.0f}, {25, 7.0f}, {26, 15.0f}, {32, 21.0f}, {13, 0.0f}});
    expect_slots(atom(3).Atom_Code, {{19, 8.0f}, {25, 14.0f}, {26, 22.0f}, {32, 28.0f}});
    // N_t 5: then the beta pair.
    expect_slots(atom(4).Atom_Value, {{32, 21.0f}, {13, 0.001f}, {15, 0.003f}});
    expect_slots(atom(4).Atom_Code, {{32, 28.0f}, {18, 121.0f}});
    EXPECT_EQ(capture.lines, (std::vector<std::string>{" =>  Warning!!, Some anisotropic Beta of atom O1     exceeds 0.5!"}));
    EXPECT_EQ(line(), 22);
    // The transformation of a block without Jdi 2 is the identity.
    const Phase_Kept& k = job->state.kept.phase[0];
    EXPECT_FLOAT_EQ(k.Cell_Transform_Matrix[1][1], 1.0f);
    EXPECT_FLOAT_EQ(k.Cell_Transform_Matrix[0][1], 0.0f);
}

// Phase 3 after phases of 4 and 7 atoms starts at atom 12; a phase whose
// intensities are not calculated from atoms keeps no code; Jdi -2 reads the
// transformation lines.
TEST_F(Pcr_Atoms, PositionInTableNoCodesAndTransformation) {
    phase(1).Nat = 4;
    phase(2).Nat = 7;
    phase(3).Nat = 2;
    phase(3).Jbt = -2;
    phase(3).Jdi = -2;
    ASSERT_EQ(read("C1 C 0.1 0.2 0.3 0.4 0.5 0 0 0 0\n 11 21 31 41 51\n"
                   "C2 C 0.6 0.7 0.8 0.9 1.0 0 0 0 0\n 61 71 81 91 101\n"
                   "! Multiple Cell Transformation (origin in old cell)\n"
                   " 2 0 0 0.5\n 0 1 0 0.25\n 0 0 3 0.125\n",
                   3),
              0)
        << message();
    EXPECT_EQ(atom(12).Atom, "C1");
    EXPECT_EQ(atom(13).Atom, "C2");
    EXPECT_FLOAT_EQ(atom(13).Atom_Value[4], 1.0f);
    for (int n : {12, 13})
        for (float c : atom(n).Atom_Code) EXPECT_EQ(c, 0.0f) << n;
    const Phase_Kept& k = job->state.kept.phase[2];
    EXPECT_FLOAT_EQ(k.Cell_Transform_Matrix[0][0], 2.0f);
    EXPECT_FLOAT_EQ(k.Cell_Transform_Matrix[2][2], 3.0f);
    EXPECT_FLOAT_EQ(k.Cell_Transform_Matrix[1][0], 0.0f);
    EXPECT_FLOAT_EQ(k.Cell_Transform_Origin[0], 0.5f);
    EXPECT_FLOAT_EQ(k.Cell_Transform_Origin[2], 0.125f);
    EXPECT_EQ(line(), 8);
}

// The range warnings, verbatim, with their strict limits.
TEST_F(Pcr_Atoms, RangeWarnings) {
    struct Case {
        std::string values;  // X Y Z Biso Occ
        int layer;
        std::vector<std::string> warnings;
    };
    const std::string coord = " =>  Warning!!, Fractional coordidate of atom Fe1    exceeds 1.2!";
    const std::vector<Case> cases = {
        {"1.2 -1.2 0 -1.0 0", 0, {}},
        {"-1.21 0 5.0 0 0", 0, {coord, coord}},
        {"5.0 5.0 5.0 0 0", 2, {}},
        {"0 0 0 -1.5 1", 0, {" =>  Warning!!, Isotropic temperature factor of atom Fe1    is strongly negative !"}},
        {"0 0 0 0 -0.2", 0, {" =>  Warning!!, Occupation factor of atom Fe1    is negative !"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.values);
        job = std::make_unique<Engine_Job>();
        phase(1).Nat = 1;
        phase(1).Layer_Axis = c.layer;
        ASSERT_EQ(read("Fe1 Fe " + c.values + " 0 0 0 0\n 0 0 0 0 0\n"), 0) << message();
        EXPECT_EQ(capture.lines, c.warnings);
    }
}

// The magnetic layout: slot order of the third line, the vector flags, the
// moment warnings of Jbt 1 only, and the beta test on slot 13 whatever it
// means.
TEST_F(Pcr_Atoms, MagneticAtoms) {
    struct Case {
        int jbt, nvk;
        std::vector<std::string> warnings;
    };
    const std::string moment = " =>  Warning!!, Some magnetic moment component of atom Mn1    exceeds 14 muB!";
    const std::string beta = " =>  Warning!!, Some anisotropic Beta of atom Mn1    exceeds 0.5!";
    const std::string text =
        "Mn1  MN3   1   2  0.1 0.2 0.3 0.4 0.5 15.0 -2.0 3.0 # spin\n"
        " 11 21 31 41 51 61 71 81\n"
        " 4.0 5.0 6.0 0.6 0.02 0.03 100.0\n"
        " 91 101 111 131 141 151 121\n"
        "Mn2  MN3   0   3  0 0 0 0 1 0 0 0\n 0 0 0 0 0 0 0 0\n 0 0 0 0 0 0 0\n 0 0 0 0 0 0 0\n";
    for (const Case& c : std::vector<Case>{{1, 2, {moment, beta}}, {-1, 2, {beta}}, {5, 0, {beta}}}) {
        SCOPED_TRACE(c.jbt);
        job = std::make_unique<Engine_Job>();
        phase(1).Nat = 2;
        phase(1).Jbt = c.jbt;
        phase(1).Nvk = c.nvk;
        ASSERT_EQ(read(text), 0) << message();
        const Atom_Entry& a = atom(1);
        EXPECT_EQ(a.Atom, "Mn1");
        EXPECT_EQ(a.Typ, "MN3");
        EXPECT_EQ(a.N_t, 1);
        EXPECT_EQ(a.Mag, 1);
        EXPECT_EQ(a.Vek, c.nvk == 0 ? 0 : 2);
        EXPECT_EQ(a.Atom_Comment, "# spin");
        expect_slots(a.Atom_Value, {{5, 0.5f}, {6, 15.0f}, {8, 3.0f}, {9, 4.0f}, {11, 6.0f}, {13, 0.6f}, {15, 0.03f},
                                    {12, 100.0f}});
        expect_slots(a.Atom_Code, {{8, 81.0f}, {9, 91.0f}, {11, 111.0f}, {13, 131.0f}, {15, 151.0f}, {12, 121.0f}});
        EXPECT_EQ(atom(2).Mag, 0);
        const auto& flags = job->state.r.atom_tables.Magnetic_Vector_Flags[0];
        // Mn1 sets vector 2 (vector 1 when the phase has none); Mn2 (Mag 0) none.
        EXPECT_EQ(flags[2], c.nvk == 0 ? 0 : 1);
        EXPECT_EQ(flags[1], c.nvk == 0 ? 1 : 0);
        EXPECT_EQ(flags[3], 0);
        EXPECT_EQ(capture.lines, c.warnings);
    }
}

// Spherical-harmonics records: kinds in any case, the frame that becomes the
// identity when its values sum below 1, the terms kept per kind, and the
// record numbers across phases.
TEST_F(Pcr_Atoms, HarmonicsRecords) {
    auto sash_atom = [](const std::string& label, const std::string& kind_line, const std::string& terms) {
        return label + " SASH 0 0 0 0 1 0 0 4 0\n 0 0 0 0 0\n 1 2 3 4 5 6 7\n 0 0 0 0 0 0 0\n"
                       " 0 0 0 0 0 0 0\n 0 0 0 0 0 0 0\n" + kind_line + "\n" + terms + "\n";
    };
    phase(1).Nat = 2;
    ASSERT_EQ(read(sash_atom("S1", "YLMP 3 0 0 0 0 0 0 0 0 0", " 1 2 3 4 5 6 7 8 9 10 11 12") +
                   sash_atom("S2", "Klj 2 0.1 0.1 0.1 0.1 0.1 0.1 0.1 0.1 0.1", " 1 2 3 4 5 6")),
              0)
        << message();
    phase(2).Nat = 1;
    ASSERT_EQ(read(sash_atom("S3", "ylmp 1 0.5 0.5 0 0 0 0 0 0 0", " 7 8 9"), 2), 0) << message();
    const Sash_Table& t = job->state.r.atom_tables.Sash;
    ASSERT_EQ(t.Count, 3);
    EXPECT_EQ(atom(1).Spc, 1);
    EXPECT_EQ(atom(2).Spc, 2);
    EXPECT_EQ(atom(3).Spc, 3);
    EXPECT_EQ(t.Records[0].Kind, "ylmp");
    EXPECT_EQ(t.Records[1].Kind, "klj");
    using T = std::array<int, 3>;
    EXPECT_EQ(t.Records[0].Terms[0], (T{1, 2, 3}));
    EXPECT_EQ(t.Records[0].Terms[2], (T{7, 8, 9}));
    EXPECT_EQ(t.Records[0].Terms[3], (T{0, 0, 0}));  // beyond the 3 terms
    EXPECT_EQ(t.Records[1].Terms[1], (T{3, 4, 0}));
    EXPECT_EQ(t.Records[1].Terms[2], (T{0, 0, 0}));
    // Nine zeros, and nine values of 0.1 (sum 0.9): 1 on the diagonal.
    EXPECT_FLOAT_EQ(t.Records[0].Local_Frame[1][1], 1.0f);
    EXPECT_FLOAT_EQ(t.Records[0].Local_Frame[0][1], 0.0f);
    EXPECT_FLOAT_EQ(t.Records[1].Local_Frame[2][2], 1.0f);
    EXPECT_FLOAT_EQ(t.Records[1].Local_Frame[0][1], 0.1f);
    // A sum of 1.0 stays as read.
    EXPECT_FLOAT_EQ(t.Records[2].Local_Frame[0][0], 0.5f);
    EXPECT_FLOAT_EQ(t.Records[2].Local_Frame[1][1], 0.0f);
    // Form-factor values of a SASH atom stay in slots 19-25.
    EXPECT_FLOAT_EQ(atom(1).Atom_Value[24], 7.0f);
    // A Typ in lower case is no SASH atom: no harmonics lines are read.
    job = std::make_unique<Engine_Job>();
    phase(1).Nat = 1;
    ASSERT_EQ(read("s1 sash 0 0 0 0 1 0 0 4 0\n 0 0 0 0 0\n 1 2 3 4 5 6 7\n 0 0 0 0 0 0 0\n"
                   " 0 0 0 0 0 0 0\n 0 0 0 0 0 0 0\n"),
              0);
    EXPECT_EQ(job->state.r.atom_tables.Sash.Count, 0);
}

// Lines that do not fit, and counts the tables cannot hold: the status, the
// first message line and the true line number; what was read before stays.
TEST_F(Pcr_Atoms, RefusalsAndMalformedLines) {
    const std::string good = "C1 C 0.1 0.2 0.3 0.4 0.5 0 0 0 0\n 0 0 0 0 0\n";
    const std::string sash_head = "S1 SASH 0 0 0 0 1 0 0 4 0\n 0 0 0 0 0\n 1 2 3 4 5 6 7\n 0 0 0 0 0 0 0\n"
                                  " 0 0 0 0 0 0 0\n 0 0 0 0 0 0 0\n";
    struct Case {
        std::string name;
        std::function<void(Pcr_Atoms&)> setup;
        std::string text;
        int status, line;     // status 0: any positive code of the line reader
        std::string message;  // the start of the first message line
    };
    const std::vector<Case> cases = {
        {"third atom malformed", [](Pcr_Atoms& t) { t.phase(1).Nat = 3; }, good + "! c\n" + good + "C3 C 0.1 x\n",
         0, 6, ""},
        {"file ends inside the block", [](Pcr_Atoms& t) { t.phase(1).Nat = 3; }, good + good, -1, 5,
         " => Non FATAL End of file !"},
        {"file ends before the transformation", [](Pcr_Atoms& t) { t.phase(1).Nat = 1; t.phase(1).Jdi = 2; },
         good + " 1 0 0 0\n", -1, 4, " => Non FATAL End of file !"},
        {"wrong harmonics kind", [](Pcr_Atoms& t) { t.phase(1).Nat = 1; }, sash_head + "ylm 1 0 0 0 0 0 0 0 0 0\n 1 2 3\n",
         100, 7, " Error in the type of SASH! allowed types: ylmp or klj ! "},
        {"13 harmonic terms", [](Pcr_Atoms& t) { t.phase(1).Nat = 1; }, sash_head + "ylmp 13 0 0 0 0 0 0 0 0 0\n 1 2 3\n",
         100, 7, " Too many SASH terms: atom S1 of phase  1 has 13, at most 12"},
        {"harmonic term of order 20", [](Pcr_Atoms& t) { t.phase(1).Nat = 1; },
         sash_head + "ylmp 2 0 0 0 0 0 0 0 0 0\n 0 0 1 20 1 1\n", 100, 8,
         " SASH term of order 20 of atom S1 of phase  1 is outside 0 to 19"},
        {"51st harmonics record",
         [](Pcr_Atoms& t) {
             t.phase(1).Nat = 1;
             t.job->state.r.atom_tables.Sash.Count = 50;
         },
         sash_head, 100, 6, " Too many SASH atoms: atom S1 of phase  1 needs more than 50 records"},
        {"831 atoms in all",
         [](Pcr_Atoms& t) {
             t.phase(1).Nat = 800;
             t.phase(2).Nat = 31;
         },
         good, 100, 0, " Too many atoms: phase  2 ends at atom 831, beyond the 830 atoms of all phases together"},
        {"moment along vector 385",
         [](Pcr_Atoms& t) {
             t.phase(1).Nat = 1;
             t.phase(1).Jbt = 1;
             t.phase(1).Nvk = 1;
         },
         "Mn1 MN3 1 385 0 0 0 0 1 0 0 0\n", 100, 1, " Propagation vector 385 of atom Mn1 of phase  1 is outside 0 to 384"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        job = std::make_unique<Engine_Job>();
        c.setup(*this);
        const int p = c.name == "831 atoms in all" ? 2 : 1;
        const int status = read(c.text, p);
        if (c.status == 0) EXPECT_GT(status, 0);
        else EXPECT_EQ(status, c.status);
        EXPECT_EQ(line(), c.line);
        EXPECT_EQ(message().substr(0, c.message.size()), c.message);
        if (c.status == 100 && c.line > 0)
            EXPECT_EQ(message(1), c.message.rfind(" Error", 0) == 0
                                      ? std::string()
                                      : " => Please check your input file at line: " + padded(c.line) + " !");
    }
    // Atoms read before the malformed third one stay.
    job = std::make_unique<Engine_Job>();
    phase(1).Nat = 3;
    read(good + good + "C3 C 0.1 x\n");
    EXPECT_EQ(atom(2).Atom, "C1");
    EXPECT_FLOAT_EQ(atom(2).Atom_Value[4], 0.5f);
    EXPECT_EQ(atom(3).Atom, "");
}

// The species after "CONN" in remarks.
TEST_F(Pcr_Atoms, ConnSpecies) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"# conn fe o-2", "# conn Fe O"},
        {"# CONN Mn+2 O", "# CONN Mn   O"},
        {"# CONN a b c", "# CONN A B c"},
        {"# CONN", "# CONN"},
        {"# no keyword fe", "# no keyword fe"},
        {"#CONN FE", "#CONN Fe"},
        {"#CONN o+", "#CONN O"},  // the sign at the very end of the remark
    };
    for (const auto& [remark, want] : cases) {
        SCOPED_TRACE(remark);
        job = std::make_unique<Engine_Job>();
        phase(1).Nat = 1;
        ASSERT_EQ(read("O1 O 0 0 0 0 1 0 0 0 0 " + remark + "\n 0 0 0 0 0\n"), 0) << message();
        std::string got = atom(1).Atom_Comment;
        got.erase(got.find_last_not_of(' ') + 1);
        EXPECT_EQ(got, want);
    }
}

TEST(Label_Tests, DigitsOfLabels) {
    struct Case {
        std::string label;
        bool no_digit, one;
    };
    for (const Case& c : std::vector<Case>{{"O", true, false},
                                           {"C0", true, false},
                                           {"O1", false, true},
                                           {"Fe10", false, false},
                                           {"      ", true, false},
                                           {"C1", false, true},
                                           {"Zn1   ", false, true},
                                           {"C12", false, false},
                                           {"Zn2", false, false},
                                           {"Zn", true, false},
                                           {"X01", false, true}}) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(No_Nonzero_Digit(c.label), c.no_digit);
        EXPECT_EQ(Prefix_Number_Is_One(c.label), c.one);
    }
}

namespace {

std::string modes_block(const std::string& count_line, const std::string& vectors, const std::string& selection,
                        const std::string& rest) {
    return "C1 C 0 0 0 0 1 0 0 0 0\n 0 0 0 0 0\n"
           "! Polarisation Vectors of Symmetry Modes for each atom \n" +
           count_line + "\n! Nm  Atm     Irrep               Vx        Vy        Vz         Coeff\n" + vectors +
           "! Amplitudes of Symmetry Modes  \n" + selection + "\n" + rest;
}

const std::string two_vectors =
    "  1 C1     GM1+         0.1 0.2 0.3 1.0\n"
    "  2 C1     GM4-         0.0 0.0 1.0 0.5\n";

}  // namespace

// The symmetry-mode block: vectors, selection rules, the maximum amplitude
// and the amplitudes as further parameters.
TEST_F(Pcr_Atoms, SymmetryModeBlock) {
    phase(1).Nat = 1;
    phase(1).Jbt = 6;
    ASSERT_EQ(read(modes_block("V_MODES  2", two_vectors, "A_MODES  3 0",
                               "Max_Amplitude 0.35\nA1_GM1+       0.05 11.0\nA2            0.10 0.0\n"
                               "A3           -0.02 21.0\n")),
              0)
        << message();
    const Phase_Modes& m = job->state.r.atom_tables.Modes[0];
    EXPECT_TRUE(job->state.r.atom_tables.Symmetry_Modes_In_Use);
    ASSERT_EQ(m.Vector_Modes.size(), 2u);
    EXPECT_EQ(m.Vector_Modes[1].Mode_Number, 2);
    EXPECT_EQ(m.Vector_Modes[1].Atom, "C1");
    EXPECT_EQ(m.Vector_Modes[1].Irrep, "GM4-");
    EXPECT_FLOAT_EQ(m.Vector_Modes[0].Vector[1], 0.2f);
    EXPECT_FLOAT_EQ(m.Vector_Modes[1].Coeff, 0.5f);
    EXPECT_TRUE(m.Max_Amplitude_Given);
    EXPECT_FLOAT_EQ(phase(1).Max_Amplitude, 0.35f);
    EXPECT_EQ(phase(1).Furth, 3);
    EXPECT_EQ(phase(1).Last_Further_Slot, 100);
    const Phase_Params_Block& b = job->state.r.phase_params[0].get();
    EXPECT_FLOAT_EQ(b.Par_Value[0][97], 0.05f);  // slot 98
    EXPECT_FLOAT_EQ(b.Par_Code[0][97], 11.0f);
    EXPECT_FLOAT_EQ(b.Par_Value[0][99], -0.02f);  // slot 100
    EXPECT_FLOAT_EQ(b.Par_Code[0][99], 21.0f);
    EXPECT_EQ(job->state.r.Further_Label[0][0], "A1_GM1+");
    EXPECT_EQ(job->state.r.Further_Label[0][2], "A3");
    // Entry 1 of zeros becomes -3, which with 3 amplitudes is -n: the rule
    // "c equals -n" comes before "c equals -3", so all three are 0.
    EXPECT_EQ(m.Amplitude_Selection[0], 0);
    EXPECT_EQ(m.Amplitude_Selection[2], 0);
    EXPECT_EQ(line(), 13);

    // Phase 2 with as many modes reads; with more, the two-line refusal.
    phase(2).Nat = 1;
    phase(2).Jbt = -6;
    ASSERT_EQ(read(modes_block("V_MODES  2", two_vectors, "A_MODES  1 1", "A1  0.5 0\n"), 2), 0) << message();
    EXPECT_FLOAT_EQ(phase(2).Max_Amplitude, 2.0f);  // the start value stays
    EXPECT_FALSE(job->state.r.atom_tables.Modes[1].Max_Amplitude_Given);
    EXPECT_EQ(job->state.r.Further_Label[1][0], "A1");
    phase(3).Nat = 1;
    phase(3).Jbt = 6;
    EXPECT_EQ(read(modes_block("V_MODES  3", two_vectors + "  3 C1  GM1+ 0 0 0 1\n", "A_MODES  1 1", "A1 0.5 0\n"), 3),
              100);
    EXPECT_EQ(message(0), " Allocation problem: The first phase must have the highest number of modes! ");
    EXPECT_EQ(message(1),
              " Change the order of phases in order to have N_vector_modes(Phase-1) > N_vector_modes(Phase-n) ");
    // Modes in phase 2 after a phase 1 without them.
    job = std::make_unique<Engine_Job>();
    phase(2).Nat = 1;
    phase(2).Jbt = 6;
    EXPECT_EQ(read(modes_block("V_MODES  2", two_vectors, "A_MODES  1 1", "A1 0.5 0\n"), 2), 100);
    EXPECT_EQ(message(0), " Allocation problem: The first phase must have the highest number of modes! ");
}

// The selection rules on entry 1 (c) and the number of amplitudes (n).
TEST_F(Pcr_Atoms, AmplitudeSelection) {
    struct Case {
        std::string line;
        std::vector<int> want;  // entries 1..13
    };
    const std::vector<Case> cases = {
        {"A_MODES 12 0 0 0", {-1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, 0}},
        {"A_MODES 12 12", {1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 0}},
        {"A_MODES 12 -12", {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
        {"A_MODES 12 4 1 -3 7 9", {1, -1, 0, -1, -1, -1, 1, -1, 1, -1, -1, -1, 0}},
        {"A_MODES 12 2 5", {2, 5, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
        // c beyond the values on the line, a mode number beyond n: ignored.
        {"A_MODES 12 9 14 2", {-1, 1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, 0}},
    };
    std::string amplitudes;
    for (int j = 1; j <= 12; ++j) amplitudes += "A" + std::to_string(j) + " 0.0 0.0\n";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        job = std::make_unique<Engine_Job>();
        phase(1).Nat = 1;
        phase(1).Jbt = 6;
        ASSERT_EQ(read(modes_block("V_MODES  2", two_vectors, c.line, amplitudes)), 0) << message();
        const auto& sel = job->state.r.atom_tables.Modes[0].Amplitude_Selection;
        EXPECT_EQ(std::vector<int>(sel.begin(), sel.begin() + 13), c.want);
    }
}

// A polarisation vector value beyond a 32-bit real, or one that does not
// convert, is refused, as the cell line refuses it, naming the line (the
// line reader refuses a plain word there already).
TEST_F(Pcr_Atoms, SymmetryModeVectorBeyondASingleReal) {
    const std::string amplitudes = "A1 0.1 0\n";
    const struct {
        const char* value;
        const char* said;
    } cases[] = {
        {"1.0e39", " is beyond the range of a 32-bit real"},
        {"-3.5E+40", " is beyond the range of a 32-bit real"},
        // Words the line reader takes as numbers but that do not convert:
        // refused, not passed over with the rest of their line.
        {"0.2e", " does not read as a number"},
        {"1e5e5", " does not read as a number"},
        {"1d2d", " does not read as a number"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value);
        job = std::make_unique<Engine_Job>();
        phase(1).Nat = 1;
        phase(1).Jbt = 6;
        const std::string huge = std::string("  1 C1     GM1+         0.1 ") + c.value +
                                 " 0.3 1.0\n  2 C1     GM4-         0.0 0.0 1.0 0.5\n";
        EXPECT_EQ(read(modes_block("V_MODES 2", huge, "A_MODES 1 1", amplitudes)), 100);
        EXPECT_EQ(message(0), std::string(" A value of polarisation vector #1 of phase 1") + c.said);
        EXPECT_EQ(message(1), " => Please check your input file at line:      6 !");
    }
}

// The maximum amplitude's line and the ends of the block.
TEST_F(Pcr_Atoms, SymmetryModeLinesAndRefusals) {
    struct Case {
        std::string name, count_line, selection, rest;
        int status, line;
        std::vector<std::string> messages;  // from the first line on; empty: not checked
        float max_amplitude;
    };
    const std::string eof = " => Non FATAL End of file !,  logical unit:    1";
    const std::vector<Case> cases = {
        // 2.0 for a value left out; a word written that does not read is
        // refused with its line, not taken for the default.
        {"keyword without a number", "V_MODES 2", "A_MODES 1 1", "max_amplitude\nA1 0.1 0\n", 0, 11, {}, 2.0f},
        {"keyword with a word", "V_MODES 2", "A_MODES 1 1", "max_amplitude  none\nA1 0.1 0\n", 100, 10,
         {" The maximum amplitude \"none\" of phase 1 does not read",
          " => Please check your input file at line:     10 !"},
         2.0f},
        {"keyword in capitals, no other line", "V_MODES 2", "A_MODES 0", "MAX_AMPLITUDE 1.5\n", 0, 10, {}, 1.5f},
        {"file ends after the selection, no amplitudes", "V_MODES 2", "A_MODES 0", "", 0, 9, {}, 2.0f},
        {"file ends where amplitudes are due", "V_MODES 2", "A_MODES 2 2", "A1 0.1 0\n", -1, 11,
         {eof, " => The control file ends after its line 10, where a line of 1 text and 2 real numbers was expected",
          " Is the number of given amplitudes correct? Reading amplitude #      2"},
         2.0f},
        {"no vector modes", "V_MODES 0", "A_MODES 1 1", "", 100, 4, {" Number of vector modes equal to ZERO ! "}, 2.0f},
        {"831 amplitudes", "V_MODES 2", "A_MODES 831 1", "", 100, 9,
         {" Too many amplitudes of symmetry modes in phase  1: 831, at most 830",
          " => Please check your input file at line:      9 !"},
         2.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        job = std::make_unique<Engine_Job>();
        phase(1).Nat = 1;
        phase(1).Jbt = 6;
        EXPECT_EQ(read(modes_block(c.count_line, two_vectors, c.selection, c.rest)), c.status) << message();
        EXPECT_EQ(line(), c.line);
        for (std::size_t i = 0; i < c.messages.size(); ++i) EXPECT_EQ(message(static_cast<int>(i)), c.messages[i]);
        if (c.status == 0) EXPECT_FLOAT_EQ(phase(1).Max_Amplitude, c.max_amplitude);
    }
    // A vector line count that runs into the selection line.
    job = std::make_unique<Engine_Job>();
    phase(1).Nat = 1;
    phase(1).Jbt = 6;
    EXPECT_NE(read(modes_block("V_MODES 3", two_vectors, "A_MODES 1 1", "A1 0 0\n")), 0);
    const auto& st = core::line_reader_state();
    ASSERT_GE(st.Message_Count, 1);
    EXPECT_EQ(st.Message_Lines[static_cast<std::size_t>(st.Message_Count - 1)],
              " Is the number of given polarisation vectors correct? Reading pol.vec. #      3");
}

// Nuclear-and-magnetic atoms (Jbt +-10): the further lines by N_t, the
// seven-field beta codes line, the coordinate warning of this layout, which
// layered phases do not suppress, and the vector flags.
TEST_F(Pcr_Atoms, NuclearAndMagneticAtoms) {
    phase(1).Nat = 4;
    phase(1).Jbt = 10;
    phase(1).Nvk = 0;
    phase(1).Layer_Axis = 3;
    const std::string text =
        "Fe1  FE3    1   2  0.1 0.2 12.5 0.3 1.0   3   0 # moment\n"
        "  11 21 31 41 51\n"
        "  1.0 2.0 20.0 4.0 5.0 6.0 30.0\n"
        "  61 71 81 91 101 111 121\n"
        "  0.01 0.02 0.03 -0.7 0.0 0.0\n"
        "  131 141 151 161 171 181 999\n"
        "O1   O      0   0  0 0 0 -0.9 -0.5   2   0\n"
        "  0 0 0 0 0\n  0.1 0.1 0.1 0 0 0\n  1 2 3 4 5 6 7\n"
        "Mn1  MN2    0   0  0 0 0 0 1  -4   0\n  0 0 0 0 0\n"
        "Cu1  CU2    0   0  0 0 0 0 1  -1   0\n  0 0 0 0 0\n";
    ASSERT_EQ(read(text), 0) << message();
    const Atom_Entry& a = atom(1);
    EXPECT_EQ(a.Vek, 0);  // the phase has no propagation vector
    EXPECT_EQ(a.Atom_Comment, "# moment");
    expect_slots(a.Atom_Value, {{3, 12.5f}, {6, 1.0f}, {8, 20.0f}, {12, 30.0f}, {16, -0.7f}});
    expect_slots(a.Atom_Code, {{6, 61.0f}, {12, 121.0f}, {13, 131.0f}, {18, 181.0f}, {19, 0.0f}});
    expect_slots(atom(2).Atom_Code, {{13, 1.0f}, {18, 6.0f}});
    EXPECT_EQ(job->state.r.atom_tables.Magnetic_Vector_Flags[0][1], 1);
    EXPECT_EQ(line(), 14);  // N_t -4 and -1 read nothing after their codes
    // No moment warning in this layout; the beta warning after the codes.
    EXPECT_EQ(capture.lines,
              (std::vector<std::string>{" =>  Warning!!, Fractional coordinate of atom Fe1    exceeds 1.2!",
                                        " =>  Warning!!, Some anisotropic Beta of atom Fe1    exceeds 0.5!",
                                        " =>  Warning!!, Occupation factor of atom O1     is negative !"}));
}

// The form-factor models of nuclear-and-magnetic atoms: lines per model, the
// magnetic form-factor records with the two forms of the local frame, and
// the plain coefficients of any other type.
TEST_F(Pcr_Atoms, MagneticFormFactorModels) {
    auto coefficient_lines = [](int n) {
        std::string s;
        for (int k = 1; k <= n; ++k) {
            s += " ";
            for (int i = 1; i <= 7; ++i) s += " " + std::to_string(10 * k + i);
            s += "\n  0 0 0 0 0 0 " + std::to_string(k) + "\n";
        }
        return s;
    };
    auto atom_line = [](const std::string& label, const std::string& typ, int n_t) {
        return label + " " + typ + " 0 0 0 0 0 0 1 " + std::to_string(n_t) + " 0\n  0 0 0 0 0\n";
    };
    phase(1).Nat = 5;
    phase(1).Jbt = -10;
    const std::string text = atom_line("M1", "MULT", 4) + coefficient_lines(5) + " 1 2 3 4 5 6\n 90.0 0 0 0\n" +
                             atom_line("H1", "HXAP", -5) + coefficient_lines(3) + " 7 8 9 10 11 12\n" +
                             "! Ia  Ip   Atom1   Atom2   Atom3   Atom4  <-- Info to calculate local Cartesian frame\n"
                             "  2  1  O1     O2     O3     O4\n" +
                             atom_line("Q1", "QUAD", 5) + coefficient_lines(2) + " 0 0 0 0 0 0\n 30.0 1 1 0\n" +
                             " 0.6 0 0 0 0 0\n 0 0 0 0 0 0\n" + atom_line("D1", "dipo", 4) + coefficient_lines(2) +
                             atom_line("F1", "FE3", 4) + coefficient_lines(2);
    ASSERT_EQ(read(text), 0) << message();
    const Magnetic_FF_Table& t = job->state.r.atom_tables.Magnetic_FF;
    ASSERT_EQ(t.Count, 3);
    EXPECT_EQ(atom(1).Spc, 1);
    EXPECT_EQ(atom(2).Spc, 2);
    EXPECT_EQ(atom(3).Spc, 3);
    EXPECT_EQ(atom(4).Spc, 0);  // a keyword in lower case is no model
    expect_slots(atom(1).Atom_Value, {{19, 11.0f}, {53, 57.0f}});
    expect_slots(atom(1).Atom_Code, {{53, 5.0f}});
    expect_slots(atom(2).Atom_Value, {{39, 37.0f}, {40, 0.0f}});
    EXPECT_EQ(t.Records[0].Exponents, (std::array<int, 6>{1, 2, 3, 4, 5, 6}));
    EXPECT_FLOAT_EQ(t.Records[0].Angle, 90.0f);
    EXPECT_EQ(t.Records[0].Axis, (std::array<float, 3>{0.0f, 0.0f, 1.0f}));  // a zero axis becomes z
    EXPECT_EQ(t.Records[1].Frame_By_Atoms, -1);
    EXPECT_EQ(t.Records[1].Frame_Text, "  2  1  O1     O2     O3     O4");
    EXPECT_EQ(t.Records[1].Axis, (std::array<float, 3>{0.0f, 0.0f, 1.0f}));
    EXPECT_EQ(t.Records[2].Axis, (std::array<float, 3>{1.0f, 1.0f, 0.0f}));
    EXPECT_EQ(t.Records[2].Frame_By_Atoms, 0);
    expect_slots(atom(3).Atom_Value, {{13, 0.6f}});
    expect_slots(atom(5).Atom_Value, {{19, 11.0f}, {32, 27.0f}});
    EXPECT_EQ(capture.lines, (std::vector<std::string>{" =>  Warning!!, Some anisotropic Beta of atom Q1     exceeds 0.5!"}));
    EXPECT_EQ(line(), 47);  // 14 + 11 + 10 + 6 + 6 lines

    // The 51st model atom, a frame line that fits neither form.
    struct Case {
        std::string name;
        int ff_count;
        std::string frame;
        int status, line;
        std::string message;
    };
    for (const Case& c : std::vector<Case>{
             {"51st record", 50, " 90 0 0 1\n", 100, 6,
              " Too many magnetic form factors: atom D1 of phase  1 needs more than 50 records"},
             {"frame of neither form", 0, " 1.5 x\n", 0, 8, ""},
             {"file ends at the frame", 0, "", -1, 8, " => Non FATAL End of file !"},
         }) {
        SCOPED_TRACE(c.name);
        job = std::make_unique<Engine_Job>();
        phase(1).Nat = 1;
        phase(1).Jbt = 10;
        job->state.r.atom_tables.Magnetic_FF.Count = c.ff_count;
        const int status = read(atom_line("D1", "DIPO", 4) + coefficient_lines(2) + " 1 2 3 4 5 6\n" + c.frame);
        if (c.status == 0) EXPECT_GT(status, 0);
        else EXPECT_EQ(status, c.status);
        EXPECT_EQ(line(), c.line);
        EXPECT_EQ(message().substr(0, c.message.size()), c.message);
        if (c.status == 0) EXPECT_NE(message(1).find("1.5 x"), std::string::npos) << message(1);
    }
}

// Modulated atoms (Jbt +-15): further lines by N_t, the waves with their
// vector flags, and the refusal of more waves than the atom's slots hold.
TEST_F(Pcr_Atoms, ModulatedAtoms) {
    phase(1).Nat = 3;
    phase(1).Jbt = -15;
    phase(1).Nvk = 3;
    phase(1).Isy = -2;
    const std::string text =
        "Fe1  FE3    2   0  1.3 0 0 -1.01 1   0   2\n  0 0 0 0 0\n"
        "  0.1 0.2 0.3 0.4 0.5 0.6 0.7 1 3\n  1 2 3 4 5 6 7\n"
        "  1.1 1.2 1.3 1.4 1.5 1.6 1.7 0 2\n  8 9 10 11 12 13 14\n"
        "Mn1  MN3    0   2  0 0 0 0 1   3   0\n  0 0 0 0 0\n  14.5 -14.5 14.0 0 0 0 30\n  0 0 0 0 0 0 0\n"
        "O1   O      0   0  0 0 0 0 1   5   1\n  0 0 0 0 0\n"
        " 1 2 3 4 5 6 7\n 0 0 0 0 0 0 0\n 1 2 3 4 5 6 7\n 0 0 0 0 0 0 0\n 0.6 0.5 0 0 0 0\n 0 0 0 0 0 0\n"
        "  9 9 9 9 9 9 9 0 1\n  0 0 0 0 0 0 0\n";
    ASSERT_EQ(read(text), 0) << message();
    expect_slots(atom(1).Atom_Value, {{19, 0.1f}, {25, 0.7f}, {26, 1.1f}, {32, 1.7f}});
    expect_slots(atom(1).Atom_Code, {{19, 1.0f}, {32, 14.0f}});
    EXPECT_EQ(atom(1).Nki, 2);
    EXPECT_EQ(atom(1).Dep.get()[0], 1);
    EXPECT_EQ(atom(1).Dvek.get()[0], 3);
    EXPECT_EQ(atom(1).Dvek.get()[1], 2);
    expect_slots(atom(2).Atom_Value, {{6, 14.5f}, {12, 30.0f}});
    // The wave replaces the first form-factor line of O1.
    expect_slots(atom(3).Atom_Value, {{19, 9.0f}, {26, 1.0f}, {13, 0.6f}});
    const auto& disp = job->state.r.atom_tables.Displacive_Vector_Flags[0];
    const auto& mag = job->state.r.atom_tables.Magnetic_Vector_Flags[0];
    EXPECT_EQ(disp[0], 1);  // set for every modulated phase
    EXPECT_EQ(disp[3], 1);
    EXPECT_EQ(disp[2], 0);  // Dep 0
    EXPECT_EQ(disp[1], 0);
    EXPECT_EQ(mag[1], 1);  // Mag 2, Vek 0
    EXPECT_EQ(mag[2], 0);  // Mn1 has Mag 0
    EXPECT_EQ(capture.lines,
              (std::vector<std::string>{
                  " =>  Warning!!, Fractional coordidate of atom Fe1    exceeds 1.2!",
                  " =>  Warning!!, Isotropic temperature factor of atom Fe1    is strongly negative !",
                  " =>  Warning!!, Some magnetic moment component of atom Mn1    exceeds 14 muB!",
                  " =>  Warning!!, Some magnetic moment component of atom Mn1    exceeds 14 muB!",
                  " =>  Warning!!, Some anisotropic Beta of atom O1     exceeds 0.5!"}));
    EXPECT_EQ(line(), 20);
    // A phase with no atoms still flags vector 0; seven waves are refused.
    job = std::make_unique<Engine_Job>();
    phase(1).Jbt = 15;
    ASSERT_EQ(read(""), 0);
    EXPECT_EQ(job->state.r.atom_tables.Displacive_Vector_Flags[0][0], 1);
    phase(1).Nat = 1;
    EXPECT_EQ(read("Fe1 FE3 0 0 0 0 0 0 1 0 7\n"), 100);
    EXPECT_EQ(message(), " Too many modulation waves: atom Fe1 of phase  1 has 7, at most 6");
    EXPECT_EQ(message(1), " => Please check your input file at line:      1 !");
}

// Soft constraints: storage, the sigma floors, label resolution and counts.
TEST_F(Pcr_Atoms, SoftConstraints) {
    phase(1).Nat = 2;
    phase(2).Nat = 4;
    job->state.r.atoms[2].Atom = "Fe1";
    job->state.r.atoms[3].Atom = "O1";
    job->state.r.atoms[4].Atom = "Fe1";
    job->state.r.atoms[5].Atom = "ABCDE";
    phase(2).Dis = 4;
    job->state.kept.phase[1].Ang = 2;
    phase(2).Mom_Restraints = 1;
    const std::string text =
        "! Soft distance constraints:\n"
        "Fe1  O1     -2  0.0 0.5 1.0   1.95  0.0\n"
        "Fe1  Fe1     3  1.0 0.0 0.0   3.10  0.02\n"
        "fe1  O1      1  0 0 0   2.0  0.01\n"
        "Fe1  ABCD    1  0 0 0   2.0  0.01\n"
        "! Soft angle constraints:\n"
        "O1   Fe1  O1     2  -3  0 0 0  0 1 0   90.0  0.0\n"
        "O1   Fe1  Xx     1   1  0 0 0  0 0 0   120.0  0.5\n"
        "! Soft moment constraints:\n"
        "M1   4.5  0.0\n";
    dir.write("soft.pcr", text);
    core::close_all_units();
    ASSERT_EQ(core::unit_open(Pcr_Unit, "soft.pcr", core::Open_Status::Old, core::Open_Action::Read), 0);
    core::Init_Line_Reader();
    Read_Pcr_Soft_Constraints(*job, 2);
    ASSERT_EQ(core::line_reader_state().Status, 0) << message();
    EXPECT_EQ(line(), 10);
    const Soft_Constraints& s = job->state.r.atom_tables.Soft[1];
    ASSERT_EQ(s.Distances.size(), 4u);
    const Distance_Constraint& d = s.Distances[0];
    EXPECT_EQ(d.Symmetry_Operator, -2);
    EXPECT_FLOAT_EQ(d.Translation[2], 1.0f);
    EXPECT_FLOAT_EQ(d.Distance, 1.95f);
    EXPECT_FLOAT_EQ(d.Sigma, 1.0e-5f);
    // Atoms 3..6 are phase 2's. Both labels found: no later atom looks.
    EXPECT_EQ(d.Atom1, 3);
    EXPECT_EQ(d.Atom2, 4);
    // An atom matches both labels of a constraint on itself.
    EXPECT_EQ(s.Distances[1].Atom1, 3);
    EXPECT_EQ(s.Distances[1].Atom2, 3);
    EXPECT_FLOAT_EQ(s.Distances[1].Sigma, 0.02f);
    EXPECT_EQ(s.Distances[2].Atom1, 0);  // case differs
    // The second Fe1 (atom 5) replaces the first while ABCD is unmatched;
    // the five-character label ABCDE never matches.
    EXPECT_EQ(s.Distances[3].Atom1, 5);
    EXPECT_EQ(s.Distances[3].Atom2, 0);
    ASSERT_EQ(s.Angles.size(), 2u);
    EXPECT_EQ(s.Angles[0].Atoms, (std::array<int, 3>{4, 3, 4}));
    EXPECT_EQ(s.Angles[0].Symmetry_Operators, (std::array<int, 2>{2, -3}));
    EXPECT_FLOAT_EQ(s.Angles[0].Translations[4], 1.0f);
    EXPECT_FLOAT_EQ(s.Angles[0].Sigma, 1.0e-4f);
    EXPECT_EQ(s.Angles[1].Atoms[2], 0);
    ASSERT_EQ(s.Moments.size(), 1u);
    EXPECT_EQ(s.Moments[0].Identifier, "M1");
    EXPECT_FLOAT_EQ(s.Moments[0].Moment, 4.5f);
    EXPECT_FLOAT_EQ(s.Moments[0].Sigma, 0.0f);

    struct Case {
        std::string name;
        int dis, ang, mom;
        std::string text;
        int status, line;
        std::string message;
    };
    for (const Case& c : std::vector<Case>{
             {"no counts", 0, 0, 0, "x\n", 0, 0, ""},
             {"501 distances", 501, 0, 0, "", 100, 0, " Too many soft distance constraints in phase  2: 501, at most 500"},
             {"an angle line with a text for an operator", 0, 1, 0, "O1  Fe1  O1   x\n", 0, 1, ""},
             {"file ends in the moments", 0, 0, 2, "M1 1 0\n", -1, 2, " => Non FATAL End of file !"},
         }) {
        SCOPED_TRACE(c.name);
        phase(2).Dis = c.dis;
        job->state.kept.phase[1].Ang = c.ang;
        phase(2).Mom_Restraints = c.mom;
        dir.write("soft.pcr", c.text);
        core::close_all_units();
        ASSERT_EQ(core::unit_open(Pcr_Unit, "soft.pcr", core::Open_Status::Old, core::Open_Action::Read), 0);
        core::Init_Line_Reader();
        Read_Pcr_Soft_Constraints(*job, 2);
        const int status = core::line_reader_state().Status;
        if (c.status == 0 && c.line > 0) EXPECT_GT(status, 0);
        else EXPECT_EQ(status, c.status);
        EXPECT_EQ(line(), c.line);
        EXPECT_EQ(message().substr(0, c.message.size()), c.message);
    }
}

// Rigid bodies (Jbt +-4): the kinds of atom by their labels, the unit and
// system conversions of the internal coordinates, and a further atom that
// comes before any first atom.
TEST_F(Pcr_Atoms, RigidBodies) {
    phase(1).Nat = 6;
    phase(1).Jbt = -4;
    const std::string text =
        "!Atom   Typ       x        y        z         B      Occ       P6     THETA     PHI  Spc\n"
        "C1     C       0.1 0.2 0.3 0.5 1.0 0.0 1.0 0.5 0\n"
        "  11 21 31 41 51 61 71 81\n"
        "  0 1 1 0.25 0.35 0.45 2.0 7.0 -1 -10\n"
        "  91 101 111 121 131 141 151\n"
        "C2     C       0 0 0 0.5 1 0 0 0 0\n"
        "  1 2 3 4 5 6 7 8\n"
        "  1 0 0 9 9 9 9 9\n"
        "  31 41 51 9 9 9 9\n"
        "C12    C       0 0 0 0.5 1 0 0 0 0\n  0 0 0 0 0 0 0 0\n  0 0 2 0 0 0 0 0\n  0 0 0 0 0 0 0\n"
        "O      O       0 0 1.25 0 -0.2 1.6 0 0 0\n  1 2 3 4 5 6\n  0.01 0 0 0 0 0.6\n  0 0 0 0 0 0\n"
        "Ow     O       0 0 0 0 1 2.5 0 0 0\n  0 0 0 0 0 0\n"
        "N1     N       0 0 0 0 1 0 0 0 0\n  0 0 0 0 0 0 0 0\n  2 90 3 0 0 0 0 0 1 -21\n  0 0 0 0 0 0 0\n";
    ASSERT_EQ(read(text), 0) << message();
    EXPECT_EQ(line(), 23);
    const float d = 57.29577951308232f;
    const Atom_Entry& c1 = atom(1);
    // (0, 1, 1) Cartesian: r = sqrt 2, theta = 45 degrees, phi = 90 degrees
    // (from radians); THETA, PHI and CHI given in radians.
    EXPECT_NEAR(c1.Atom_Value[8], std::sqrt(2.0f), 1e-5f);
    EXPECT_NEAR(c1.Atom_Value[9], 45.0f, 1e-4f);
    EXPECT_NEAR(c1.Atom_Value[10], 90.0f, 1e-4f);
    EXPECT_NEAR(c1.Atom_Value[6], 1.0f * d, 1e-4f);
    EXPECT_NEAR(c1.Atom_Value[7], 0.5f * d, 1e-4f);
    EXPECT_NEAR(c1.Atom_Value[14], 2.0f * d, 1e-4f);
    expect_slots(c1.Atom_Value, {{12, 0.25f}, {14, 0.45f}, {16, 7.0f}});
    expect_slots(c1.Atom_Code, {{8, 81.0f}, {9, 91.0f}, {15, 151.0f}, {16, 0.0f}});
    EXPECT_EQ(c1.Vek, 1);  // DEG
    EXPECT_EQ(c1.Mag, 0);  // KIND: spherical
    // Further atoms convert as their first atom says; only parts of their lines are kept.
    const Atom_Entry& c2 = atom(2);
    EXPECT_NEAR(c2.Atom_Value[8], 1.0f, 1e-6f);
    EXPECT_NEAR(c2.Atom_Value[9], 90.0f, 1e-4f);
    EXPECT_NEAR(c2.Atom_Value[10], 0.0f, 1e-4f);
    expect_slots(c2.Atom_Value, {{12, 0.0f}});
    expect_slots(c2.Atom_Code, {{5, 5.0f}, {6, 0.0f}, {9, 31.0f}, {11, 51.0f}, {12, 0.0f}});
    EXPECT_EQ(c2.Vek, 1);
    EXPECT_EQ(c2.Mag, 0);
    EXPECT_NEAR(atom(3).Atom_Value[8], 2.0f, 1e-6f);
    EXPECT_NEAR(atom(3).Atom_Value[9], 0.0f, 1e-4f);
    // Free atoms: N_t the rounded slot 6 (1.6 gives betas, 2.5 rounds to 3).
    EXPECT_EQ(atom(4).N_t, 2);
    expect_slots(atom(4).Atom_Value, {{13, 0.01f}, {18, 0.6f}});
    expect_slots(atom(4).Atom_Code, {{5, 5.0f}, {6, 0.0f}});
    EXPECT_EQ(atom(5).N_t, 3);
    // Cylindrical (2, 90 degrees, 3) to Cartesian (0, 2, 3); KIND becomes 1.
    const Atom_Entry& n1 = atom(6);
    EXPECT_NEAR(n1.Atom_Value[8], 0.0f, 1e-5f);
    EXPECT_NEAR(n1.Atom_Value[9], 2.0f, 1e-5f);
    EXPECT_NEAR(n1.Atom_Value[10], 3.0f, 1e-6f);
    EXPECT_EQ(n1.Mag, 1);
    EXPECT_EQ(n1.Vek, 1);
    EXPECT_EQ(capture.lines,
              (std::vector<std::string>{" =>  Warning!!, Some anisotropic Beta of atom O      exceeds 0.5!",
                                        " =>  Warning!!, Fractional coordidate of atom O      exceeds 1.2!",
                                        " =>  Warning!!, Occupation factor of atom O      is negative !"}));
    // A further atom before any first atom of its phase.
    job = std::make_unique<Engine_Job>();
    phase(1).Nat = 1;
    phase(2).Nat = 2;
    phase(2).Jbt = 4;
    EXPECT_EQ(read("O      O       0 0 0 0 1 0 0 0 0\n  0 0 0 0 0 0\nC2     C       0 0 0 0.5 1 0 0 0 0\n", 2), 100);
    EXPECT_EQ(message(), " Rigid-body atom C2 of phase  2 comes before the first atom of its body (a label numbered 1)");
    EXPECT_EQ(message(1), " => Please check your input file at line:      3 !");
    EXPECT_EQ(atom(2).Atom, "O");
}
