// SPDX-License-Identifier: GPL-3.0-or-later
// The constraint commands of a phase (name-line VARY and FIX words, command
// lines DLIM, VARY, FIX_, SAME and FIX, with their refusals) and the
// constraint pass over a job: opposite propagation vectors, automatic
// constraints on or off, the cell and atom steps, shared sites, isotropic to
// anisotropic, FIX_ and SAME, and the trace file.
#include <gtest/gtest.h>

#include <filesystem>

#include "engine_fixture.hpp"
#include "kestrel/core/line_reader.hpp"
#include "kestrel/crystal/cell.hpp"
#include "kestrel/engine/constraints/codes.hpp"
#include "kestrel/engine/constraints/symmetry_constraints.hpp"
#include "kestrel/symmetry/set_spacegroup.hpp"

using namespace kestrel;
using namespace kestrel::engine;
using namespace kestrel::engine::test;

namespace {

struct Constraints : ::testing::Test {
    Scratch_Dir dir;
    Message_Capture capture;
    std::unique_ptr<Engine_Job> job = small_job(1, 10, 5, 100, 4);
    Constraints() {
        job->state.kept.header.Aut = 1;
        job->state.r.run.Nph = 1;
        core::Init_Line_Reader();
    }
    Phase_Control& pc(int p = 1) { return job->state.r.phase[static_cast<std::size_t>(p - 1)]; }
    Atom_Entry& atom(int n) { return job->state.r.atoms[static_cast<std::size_t>(n - 1)]; }
    std::array<float, MPAR>& cell_codes(int p = 1, int k = 1) {
        return job->state.r.phase_params[static_cast<std::size_t>(k - 1)].ref().Par_Code[static_cast<std::size_t>(p - 1)];
    }
    // Phase p: group, cubic or tetragonal cell, Laue class, Jbt, atoms.
    void phase(int p, const char* symbol, int laue, int jbt, int nat, float a = 4.0f) {
        auto& st = job->state.kept.structure[static_cast<std::size_t>(p - 1)];
        symmetry::Set_SpaceGroup(symbol, st.Group);
        ASSERT_GT(st.Group.General_Multiplicity, 0) << symbol;
        crystal::Build_Crystal_Cell({a, a, a}, {90, 90, 90}, st.Cell, "A");
        pc(p).Laue = laue;
        pc(p).Jbt = jbt;
        pc(p).Nat = nat;
    }
    void place(int n, const char* label, const char* typ, std::array<float, 3> x, std::array<float, 3> codes) {
        atom(n).Atom = label;
        atom(n).Typ = typ;
        for (int i = 0; i < 3; ++i) {
            atom(n).Atom_Value[static_cast<std::size_t>(i)] = x[static_cast<std::size_t>(i)];
            atom(n).Atom_Code[static_cast<std::size_t>(i)] = codes[static_cast<std::size_t>(i)];
        }
    }
    int status() const { return core::line_reader_state().Status; }
    std::vector<std::string> messages() const {
        const auto& st = core::line_reader_state();
        return {st.Message_Lines.begin(), st.Message_Lines.begin() + st.Message_Count};
    }
    // The command lines of phase 1, read into a fresh record.
    Constraint_Commands commands(std::vector<std::string> lines, bool expect_ok = true) {
        pc().Command_Lines = lines;
        pc().Command_Count = static_cast<int>(lines.size());
        Constraint_Commands cc;
        EXPECT_EQ(Read_Phase_Command_Lines(*job, 1, cc), expect_ok);
        return cc;
    }
};

using Labels = std::vector<std::string>;

}  // namespace

TEST(Constraint_Commands, NameLineVaryAndFixWords) {
    // Multiplier 0.5 after xyz; nothing readable after b gives 1.0.
    Constraint_Commands a;
    EXPECT_TRUE(Read_Name_Line_Commands("Fe2O3 VARY xyz 0.5 b FIX cell", a, 1));
    EXPECT_TRUE(a.Vary_Xyz);
    EXPECT_FLOAT_EQ(a.Xyz_Multiplier, 0.5f);
    EXPECT_TRUE(a.Vary_B);
    EXPECT_FLOAT_EQ(a.B_Multiplier, 1.0f);
    EXPECT_TRUE(a.Fix_Cell);
    EXPECT_FALSE(a.Vary_Cell || a.Fix_Xyz || a.Fix_B);
    // FIX before VARY: the VARY part is empty, its words count as FIX words.
    Constraint_Commands b;
    EXPECT_TRUE(Read_Name_Line_Commands("Phase FIX cell VARY xyz b", b, 1));
    EXPECT_FALSE(b.Vary_Xyz || b.Vary_B || b.Vary_Cell);
    EXPECT_TRUE(b.Fix_Cell && b.Fix_Xyz && b.Fix_B);
}

TEST_F(Constraints, CommandLines) {
    auto cc = commands({"VARY xyz_Fe1 xyz_O2", "  VARY x_O1 z_O1 xyz_Fe1234", "FIX b_O1 xyz", "FIX_   Fe \"Mn\" O",
                        "vary cell", "VARY b 0.25 cell"});
    EXPECT_FALSE(cc.Vary_Xyz);  // the first xyz is followed by "_"
    EXPECT_EQ(cc.Vary_Xyz_Labels, (Labels{"Fe1", "O2", "Fe1234"}));
    EXPECT_EQ(cc.Vary_X_Labels, (Labels{"O1"}));
    EXPECT_EQ(cc.Vary_Z_Labels, (Labels{"O1"}));  // " z_" only, not the end of "xyz_"
    EXPECT_TRUE(cc.Vary_Y_Labels.empty());
    EXPECT_EQ(cc.Fix_B_Labels, (Labels{"O1"}));
    EXPECT_FALSE(cc.Fix_B);
    EXPECT_TRUE(cc.Fix_Xyz);
    EXPECT_EQ(cc.Fix_Species, (Labels{"Fe", "Mn", "O"}));
    // A lower-case keyword is no command; the last line varies b and the cell.
    EXPECT_TRUE(cc.Vary_Cell);
    EXPECT_TRUE(cc.Vary_B);
    EXPECT_FLOAT_EQ(cc.B_Multiplier, 0.25f);
}

TEST_F(Constraints, SameDrawsParametersAndLosesItsMinusSigns) {
    job->state.r.codes.Maximum_Lcode = 20;
    auto cc = commands({"SAME     Fe -0.5 O 0.8", "SAME     Mn 0.3 Fe"});
    // The last SAME line holds the words; each line draws numbers.
    EXPECT_EQ(cc.Same_Words, (Labels{"Mn", "0.3", "Fe"}));
    EXPECT_EQ(cc.Same_Numbers, (std::vector<int>{23}));
    EXPECT_EQ(job->state.r.codes.Maximum_Lcode, 23);
    EXPECT_EQ(pc().Command_Lines[0], "SAME     Fe  0.5 O 0.8");
    cc = commands({"SAME     Fe -0.5 O 0.8"});
    EXPECT_EQ(cc.Same_Words, (Labels{"Fe", "-0.5", "O", "0.8"}));
    EXPECT_EQ(cc.Same_Numbers, (std::vector<int>{24, 25}));
}

TEST_F(Constraints, DlimLines) {
    job = small_job(2, 10, 5, 100, 4);
    job->state.r.run.Nph = 1;
    commands({"DLIM 1 1.2 DLIM 2 1.5", "DLIM x"});
    EXPECT_FLOAT_EQ(job->state.r.phase_pattern[0][0].Dlim, 1.2f);
    EXPECT_FLOAT_EQ(job->state.r.phase_pattern[1][0].Dlim, 1.5f);
    EXPECT_EQ(capture.lines, (std::vector<std::string>{" =>  Values of n_pat and dlim:   1   1.200",
                                                       " =>  Values of n_pat and dlim:   2   1.500",
                                                       " =>  Values of n_pat and dlim:   0   0.000",
                                                       " => W A R N I N G: Dlim not applied!"}));
    // On the name line: the first DLIM anywhere.
    EXPECT_TRUE(Apply_Dlim(*job, 1, "Phase 1  DLIM 2 0.9", true));
    EXPECT_FLOAT_EQ(job->state.r.phase_pattern[1][0].Dlim, 0.9f);
}

// Counts the stores cannot hold and patterns the job does not have are
// refused with the phase and the line named.
TEST_F(Constraints, CommandRefusals) {
    // Occurrences may touch: each "x_" starts the label of the one before.
    std::string many = "VARY ";
    for (int i = 1; i <= 49; ++i) many += "x_";
    std::string species = "FIX_   ", same = "SAME     ";
    for (int i = 1; i <= 11; ++i) species += " S" + std::to_string(i);
    for (int i = 1; i <= 21; ++i) same += " W" + std::to_string(i);
    struct Case {
        std::string line;
        std::vector<std::string> want;
    };
    const Case cases[] = {
        {"DLIM 3 1.0", {" DLIM names pattern   3: it must be 1 to   1. Phase:   1", " Line: DLIM 3 1.0"}},
        {"DLIM 0 1.0", {" DLIM names pattern   0: it must be 1 to   1. Phase:   1", " Line: DLIM 0 1.0"}},
        {many, {" More than 48 labels after \"x_\". Phase:   1", " Line: " + many}},
        {species, {" More than 10 words on a FIX_ line. Phase:   1", " Line: " + species}},
        {same, {" More than 20 words on a SAME line. Phase:   1", " Line: " + same}},
    };
    for (const Case& c : cases) {
        core::Init_Line_Reader();
        commands({c.line}, false);
        EXPECT_EQ(status(), 100) << c.line;
        EXPECT_EQ(messages(), c.want) << c.line;
    }
    EXPECT_EQ(job->state.r.phase_pattern[0][0].Dlim, 0.0f);
}

// Nvk given as -1 with one vector coded (1, 0, 0) and Maximum_Lcode 7:
// the code becomes 81, and -k follows with codes -81, 0, 0.
TEST_F(Constraints, OppositePropagationVectors) {
    phase(1, "P 1", 1, 1, 0);
    pc().Nvk = 1;
    pc().Nvk_Sign_Marker = "Y";
    auto& v = job->state.r.vectors[0];
    v.Value.assign(1, {0.5f, 0.25f, 0.0f});
    v.Code.assign(1, {1.0f, 0.0f, 0.0f});
    job->state.r.pattern_params[0].Glb_Code[0] = 71.0f;
    ASSERT_TRUE(Symmetry_Constraints_Phase(*job));
    EXPECT_EQ(pc().Nvk, 2);
    ASSERT_EQ(v.Code.size(), 2u);
    EXPECT_EQ(v.Code[0], (std::array<float, 3>{81.0f, 0.0f, 0.0f}));
    EXPECT_EQ(v.Code[1], (std::array<float, 3>{-81.0f, -0.0f, -0.0f}));
    EXPECT_EQ(v.Value[1], (std::array<float, 3>{-0.5f, -0.25f, -0.0f}));
    EXPECT_EQ(job->state.r.codes.Maximum_Lcode, 8);
}

// A multiplier written after "xyz" or "b" that does not read is refused with
// the phase and the line, on the name line as on a command line; a word that
// is no number after them (or a label's digits) leaves the multiplier 1.0.
TEST_F(Constraints, VaryMultipliers) {
    struct Case {
        std::string line;
        bool name_line;
        float xyz, b;             // the multipliers read when the line is taken
        std::string refused;      // the reason when it is not
    };
    const Case cases[] = {
        {"VARY xyz -0.5 b 2", false, -0.5f, 2.0f, ""},
        {"VARY xyz b cell", false, 1.0f, 1.0f, ""},
        {"VARY x_Pb12a xyz", false, 1.0f, 1.0f, ""},  // "b" inside a label
        {"Fe2O3 VARY xyz FIX cell", true, 1.0f, 0.0f, ""},
        {"VARY xyz 0.5x", false, 0, 0, "The multiplier \"0.5x\" after \"xyz\" does not read as a number"},
        {"VARY b 1e50", false, 0, 0, "The multiplier \"1e50\" after \"b\" does not read as a number"},
        {"VARY xyz 0.3 b Infinity", false, 0, 0, "The multiplier \"Infinity\" after \"b\" does not read as a number"},
        {"Fe2O3 VARY xyz .5. b", true, 0, 0, "The multiplier \".5.\" after \"xyz\" does not read as a number"},
    };
    for (const Case& c : cases) {
        core::Init_Line_Reader();
        Constraint_Commands cc;
        bool ok;
        if (c.name_line) {
            ok = Read_Name_Line_Commands(c.line, cc, 1);
        } else {
            pc().Command_Lines = {c.line};
            pc().Command_Count = 1;
            ok = Read_Phase_Command_Lines(*job, 1, cc);
        }
        EXPECT_EQ(ok, c.refused.empty()) << c.line;
        if (ok) {
            EXPECT_FLOAT_EQ(cc.Xyz_Multiplier, c.xyz) << c.line;
            EXPECT_FLOAT_EQ(cc.B_Multiplier, c.b) << c.line;
        } else {
            EXPECT_EQ(status(), 100) << c.line;
            EXPECT_EQ(messages(), (std::vector<std::string>{" " + c.refused + ". Phase:   1", " Line: " + c.line}))
                << c.line;
        }
    }
}

// Doubling the vectors past the vector tables is refused.
TEST_F(Constraints, TooManyOppositeVectors) {
    phase(1, "P 1", 1, 1, 0);
    pc().Nvk = 193;
    pc().Nvk_Sign_Marker = "Y";
    job->state.r.vectors[0].Value.assign(193, {});
    job->state.r.vectors[0].Code.assign(193, {});
    EXPECT_FALSE(Symmetry_Constraints_Phase(*job));
    EXPECT_EQ(status(), 100);
    EXPECT_EQ(messages(), (std::vector<std::string>{
                              " The vectors and their opposites (386) pass the 384 propagation vectors of a phase. Phase:   1"}));
    EXPECT_EQ(pc().Nvk, 193);
}

// With Aut off, or Cry 3, only the opposite vectors and the name line's
// DLIM are handled; with Aut on an atom on the threefold axis is tied and
// the cubic cell's codes follow a.
TEST_F(Constraints, AutomaticConstraintsOnlyWhenAsked) {
    struct Case {
        int aut, cry;
        bool constrained;
    };
    for (const Case c : {Case{0, 0, false}, Case{1, 3, false}, Case{1, 0, true}}) {
        job = small_job(1, 10, 5, 100, 4);
        job->state.kept.header.Aut = c.aut;
        job->state.r.run.Nph = 1;
        job->state.r.run.Cry = c.cry;
        phase(1, "P 2 3", 13, 0, 1);
        pc().Phase_Name = "Cub DLIM 1 1.1";
        place(1, "A1", "Fe", {0.1f, 0.1f, 0.1f}, {1.0f, 1.0f, 1.0f});
        cell_codes()[5] = 21.0f;
        ASSERT_TRUE(Symmetry_Constraints_Phase(*job));
        EXPECT_FLOAT_EQ(job->state.r.phase_pattern[0][0].Dlim, 1.1f);
        const std::array<float, 3> want = c.constrained ? std::array<float, 3>{31, 31, 31} : std::array<float, 3>{1, 1, 1};
        for (int i = 0; i < 3; ++i) EXPECT_EQ(atom(1).Atom_Code[static_cast<std::size_t>(i)], want[static_cast<std::size_t>(i)]) << c.aut << c.cry;
        EXPECT_EQ(cell_codes()[6], c.constrained ? 21.0f : 0.0f);
    }
}

// A magnetic phase: the cell step runs, the atom steps do not.
TEST_F(Constraints, MagneticPhaseHasNoAtomSteps) {
    phase(1, "P 4/m m m", 5, 1, 1);
    place(1, "M1", "MFE3", {0.0f, 0.0f, 0.0f}, {1.0f, 1.0f, 1.0f});
    cell_codes()[5] = 11.0f;
    cell_codes()[8] = 21.0f;
    ASSERT_TRUE(Symmetry_Constraints_Phase(*job));
    EXPECT_EQ(cell_codes()[6], 11.0f);
    EXPECT_EQ(cell_codes()[8], 0.0f);
    EXPECT_EQ(atom(1).Atom_Code[0], 1.0f);
}

// Atoms on one site with equal N_t share codes; an isotropic atom asking
// for anisotropic betas gets them from its B in the cell; FIX_ fixes every
// code of a species; SAME gives one Biso parameter per species. The largest
// number in use is Fe1's Biso parameter 4, so new numbers start at 5.
TEST_F(Constraints, AtomSteps) {
    phase(1, "P m -3 m", 14, 0, 4);
    pc().Command_Lines = {"FIX_   Mn", "SAME     O  -0.7"};
    pc().Command_Count = 2;
    place(1, "Fe1", "Fe", {0.0f, 0.0f, 0.0f}, {1.0f, 1.0f, 1.0f});
    atom(1).N_t = -2;
    atom(1).Atom_Value[3] = 1.0f;
    atom(1).Atom_Code[3] = 41.0f;
    place(2, "Co1", "Co", {0.0f, 0.0f, 0.0005f}, {0.0f, 0.0f, 0.0f});
    atom(2).N_t = 2;
    place(3, "Mn1", "Mn", {0.3f, 0.2f, 0.1f}, {1.0f, 1.0f, 1.0f});
    atom(3).Atom_Code[4] = 1.0f;
    place(4, "O1", "O", {0.5f, 0.0f, 0.0f}, {0.0f, 0.0f, 0.0f});
    atom(4).Atom_Value[3] = 0.4f;
    ASSERT_TRUE(Symmetry_Constraints_Phase(*job));
    // SAME took number 5; then Fe1: its position codes drew 6, 7, 8 and were
    // fixed at the origin; its Biso code 41 went to beta11 with 1.0 on the
    // other betas, which drew 9..13 and were tied to beta11 by the cubic
    // site (aaa000).
    const Atom_Entry& fe = atom(1);
    EXPECT_EQ(fe.N_t, 2);
    EXPECT_EQ(fe.Atom_Value[3], 0.0f);
    EXPECT_EQ(fe.Atom_Code[3], 0.0f);
    // beta11 = B / 4 a*^2 = 1 / 4 / 16.
    EXPECT_FLOAT_EQ(fe.Atom_Value[12], 0.015625f);
    EXPECT_FLOAT_EQ(fe.Atom_Value[13], 0.015625f);
    EXPECT_FLOAT_EQ(fe.Atom_Value[15], 0.0f);
    EXPECT_EQ((std::array<float, 6>{fe.Atom_Code[12], fe.Atom_Code[13], fe.Atom_Code[14], fe.Atom_Code[15],
                                    fe.Atom_Code[16], fe.Atom_Code[17]}),
              (std::array<float, 6>{41, 41, 41, 0, 0, 0}));
    EXPECT_EQ((std::array<float, 3>{fe.Atom_Code[0], fe.Atom_Code[1], fe.Atom_Code[2]}), (std::array<float, 3>{}));
    // Co1 shares the site (within 0.001) and takes Fe1's codes and position.
    EXPECT_EQ(atom(2).Atom_Value[2], 0.0f);
    EXPECT_EQ(atom(2).Atom_Code[12], 41.0f);
    // Mn: every code 0.
    for (float c : atom(3).Atom_Code) EXPECT_EQ(c, 0.0f);
    // O: Biso from |-0.7| with the SAME parameter.
    EXPECT_FLOAT_EQ(atom(4).Atom_Value[3], 0.7f);
    EXPECT_EQ(atom(4).Atom_Code[3], 51.0f);
    EXPECT_EQ(job->state.r.codes.Maximum_Lcode, 13);
}

// VARY and FIX by label and globally, in the order of the atom steps: the
// global VARY multiplier goes to free codes, a label's FIX wins over VARY.
TEST_F(Constraints, SelectiveVaryAndFix) {
    phase(1, "P 1", 1, 0, 2);
    pc().Phase_Name = "Tri VARY xyz 0.5";
    pc().Command_Lines = {"VARY y_A1 b_A2", "FIX z_A1 x_A2"};
    pc().Command_Count = 2;
    place(1, "A1", "C", {0.1f, 0.2f, 0.3f}, {0.0f, 0.0f, 0.0f});
    place(2, "A2", "C", {0.4f, 0.5f, 0.6f}, {0.0f, 0.0f, 0.0f});
    ASSERT_TRUE(Symmetry_Constraints_Phase(*job));
    // A1: y from its label (1.0 -> 11), x from the global 0.5 (-> 20.5, drawn
    // first), z fixed. A2: Biso fresh (31), x fixed, y and z 0.5.
    EXPECT_EQ((std::array<float, 3>{atom(1).Atom_Code[0], atom(1).Atom_Code[1], atom(1).Atom_Code[2]}),
              (std::array<float, 3>{10.5f, 21.0f, 0.0f}));
    EXPECT_EQ(atom(2).Atom_Code[3], 31.0f);
    EXPECT_EQ((std::array<float, 3>{atom(2).Atom_Code[0], atom(2).Atom_Code[1], atom(2).Atom_Code[2]}),
              (std::array<float, 3>{0.0f, 40.5f, 50.5f}));
}

// The trace names the control file, and is complete when it appears.
TEST_F(Constraints, TraceFile) {
    engine_session().files.Control_Code = "job1";
    phase(1, "P m -3 m", 14, 0, 1);
    place(1, "A1", "Fe", {0.1f, 0.1f, 0.1f}, {1.0f, 1.0f, 1.0f});
    ASSERT_TRUE(Symmetry_Constraints_Phase(*job, true));
    const std::string text = dir.read("job1_debug.inf");
    const std::string sep = "    " + std::string(65, '-') + "\n";
    const std::string head = sep + "    Debug symmetry constraints on PCR-file: job1.pcr\n" + sep;
    EXPECT_EQ(text.substr(0, head.size()), head);
    EXPECT_NE(text.find("    Maximum_Lcode after Get_atompos_ctr/get_atombet_ctr: "), std::string::npos);
    EXPECT_NE(text.find(" => Atom Position:"), std::string::npos);
    int files = 0;
    for (const auto& e : std::filesystem::directory_iterator(dir.path())) files += e.is_regular_file();
    EXPECT_EQ(files, 1);
}
