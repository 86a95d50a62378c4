// SPDX-License-Identifier: GPL-3.0-or-later
// The head of a phase block (name, commands, phase lines of both layouts,
// bond-valence and space-group lines) and the symmetry of a phase in each of
// its forms; symbol mode checked against cctbx for every setting of its
// symbol iterator (fixture made by tools/gen_symbol_mode_fixture.py).
#include <gtest/gtest.h>

#include <filesystem>

#include <cmath>
#include <fstream>
#include <set>
#include <sstream>

#include "engine_fixture.hpp"
#include "kestrel/core/line_reader.hpp"
#include "kestrel/core/units.hpp"
#include "kestrel/engine/control_file/editor_read.hpp"
#include "kestrel/engine/control_file/pcr_reader.hpp"
#include "kestrel/symmetry/standard_rotations.hpp"

using namespace kestrel::engine;
using namespace kestrel::engine::test;
namespace core = kestrel::core;
namespace sym = kestrel::symmetry;

namespace {

// A phase line of the one-pattern layout: Nat Dis Ang Pr1-3 Jbt Irf Isy Str
// Furth ATZ Nvk Npr More.
std::string phase_line(int nat, int jbt, int irf, int isy, int nvk = 0, int more = 0, int dis = 0) {
    char b[160];
    std::snprintf(b, sizeof b, "%4d%4d   0 0.0 0.0 0.0 %4d%4d%4d   0   0   0.0 %4d   0 %4d", nat, dis, jbt, irf, isy,
                  nvk, more);
    return b;
}

class Pcr_Phase : public ::testing::Test {
protected:
    Scratch_Dir dir;
    Message_Capture capture;
    std::unique_ptr<Engine_Job> job = std::make_unique<Engine_Job>();
    int nat = -1;
    // The phase reader on a file holding phase blocks only; lines before the
    // block are counted as `before`. Returns the line reader's status.
    int read(const std::string& text, int phase = 1, int before = 0) {
        core::close_all_units();
        dir.write("job.pcr", text);
        EXPECT_EQ(core::unit_open(Pcr_Unit, "job.pcr", core::Open_Status::Old, core::Open_Action::Read), 0);
        core::Init_Line_Reader(before);
        core::line_reader_state().Status = 0;
        Read_Pcr_Phase_Commands(*job, phase, nat);
        return core::line_reader_state().Status;
    }
    // Further phases from the same open file.
    int read_next(int phase) {
        Read_Pcr_Phase_Commands(*job, phase, nat);
        return core::line_reader_state().Status;
    }
    std::vector<std::string> messages() const {
        const auto& st = core::line_reader_state();
        return {st.Message_Lines.begin(), st.Message_Lines.begin() + st.Message_Count};
    }
    int line() const { return core::line_reader_state().Line_Counter; }
    Phase_Control& pc(int p = 1) { return job->state.r.phase[p - 1]; }
    Phase_Kept& pk(int p = 1) { return job->state.kept.phase[p - 1]; }
    Phase_Symmetry& ps(int p = 1) { return job->state.r.symmetry[p - 1]; }
    Phase_Pattern& pp(int pattern, int p = 1) { return job->state.r.phase_pattern[pattern - 1][p - 1]; }
    void two_patterns() {
        job->state.kept.header.NPATT = 2;
        job->state.kept.header.Single_Pattern_Layout = false;
        job->state.r.pattern[0].Npr = 5;
        job->state.r.pattern[1].Npr = 7;
        job->state.r.pattern[1].Job = 1;
    }
};

// The diagonal rotation diag(a, b, c).
core::Mat3<int> diag(int a, int b, int c) {
    core::Mat3<int> m{};
    m(0, 0) = a, m(1, 1) = b, m(2, 2) = c;
    return m;
}

// The rotation of a signed standard-rotation code.
core::Mat3<int> rotation_of(int code) {
    core::Mat3<int> m = sym::Standard_Rotations[static_cast<std::size_t>(std::abs(code) - 1)];
    if (code < 0)
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 3; ++j) m(i, j) = -m(i, j);
    return m;
}

}  // namespace

TEST_F(Pcr_Phase, OnePatternLayoutWithoutCommandsInSymbolMode) {
    // P 1 21/c 1: four operators, centre at the origin: Nsym 2, Cen 2, L 1.
    const std::string text = "! phase\nIron oxide\n!Nat Dis ...\n" + phase_line(3, 0, 0, 0, -1) + "\n" +
                             "  P 1  21/c   1      <- comment\n";
    ASSERT_EQ(read(text), 0) << messages()[0];
    EXPECT_EQ(nat, 3);
    EXPECT_EQ(pc().Phase_Name.substr(0, 10), "Iron oxide");
    EXPECT_EQ(pc().Command_Count, 0);
    EXPECT_EQ(pc().Space_Group_Symbol, "P 1 21/c 1");
    EXPECT_EQ(pk().Group_Symbol_Kind, 0);
    EXPECT_EQ(pc().Nsym, 2);
    EXPECT_EQ(pc().Cen, 2);
    EXPECT_EQ(pk().Centring_Multiplier, 2);
    EXPECT_EQ(pc().Centring_Multiplier_Sq, 4);
    EXPECT_EQ(pc().Nvk, 1);
    EXPECT_EQ(pc().Nvk_Sign_Marker, "Y");
    EXPECT_EQ(pp(1).Contribution, 1);
    EXPECT_FLOAT_EQ(pp(1).Profile_Values[2], 1.0f);  // all three about zero
    EXPECT_FLOAT_EQ(pp(1).Brind, 1.0f);
    EXPECT_EQ(pp(1).Npr, job->state.r.pattern[0].Npr);
    EXPECT_EQ(pp(1).Jtyp, job->state.r.pattern[0].Job);
    EXPECT_EQ(line(), 5);  // the space-group line
}

TEST_F(Pcr_Phase, CommandBlock) {
    const std::string text =
        "Phase with commands\n"
        "  commands\n"
        "CONTENT Fe 2 O 3\n"
        "NN_GRID 12 14 16\n"
        "LAYER_B 3  MAG_MERGE\n"
        "SAVE_MAG_STRF\n"
        "MAGDOM  u,v,w,0.0 : 0.6 0.0\n"
        "MAGDOM  -u,-v,w,0.5 TWIN : 0.4 0.3 11.0 21.0\n"
        "some text\n"
        "   end commands\n" +
        phase_line(1, 1, 0, 0) + "\nP 1\n";
    ASSERT_EQ(read(text), 0) << messages()[0];
    EXPECT_EQ(pc().Command_Count, 7);
    EXPECT_EQ(pc().Command_Lines[6], "some text");
    const Phase_Globals& g = job->state.r.phase_globals;
    ASSERT_EQ(g.Content_Species_Count, 2);
    EXPECT_EQ(g.Content_Symbol[0], "Fe");
    EXPECT_EQ(g.Content_Symbol[1], "O");
    EXPECT_EQ(g.Content_Count[0], 2);
    EXPECT_EQ(g.Content_Count[1], 3);
    EXPECT_EQ(g.Content_Atomic_Number[0], 26);
    EXPECT_EQ(g.Content_Atomic_Number[1], 8);
    EXPECT_EQ(pk().Content_Given, 1);
    EXPECT_EQ(pk().Density_Map_Grid, (std::array<int, 3>{12, 14, 16}));
    EXPECT_EQ(pc().Layer_Axis, 2);
    EXPECT_EQ(pc().Layer_Order, 3);
    EXPECT_EQ(pk().Mag_Merge, 0);  // the line with LAYER_B is done
    EXPECT_EQ(pc().Save_Mag_Strf, 1);
    ASSERT_EQ(pk().Domain_Record_Index, 1);
    const Magnetic_Domain_Record& d = job->state.kept.domain_records.at(0);
    EXPECT_EQ(d.Domain_Count, 2);
    EXPECT_TRUE(d.Chirality_Domains);
    EXPECT_TRUE(d.Twin_Domains);
    EXPECT_FALSE(d.Domain_Translations_Given);
    EXPECT_EQ(d.Domain_Rotation[0], diag(1, 1, 1));
    EXPECT_EQ(d.Domain_Rotation[1], diag(-1, -1, 1));
    EXPECT_FLOAT_EQ(d.Domain[0][0].Value, 0.6f);  // one population and code
    EXPECT_FLOAT_EQ(d.Domain[0][0].Code, 0.0f);
    EXPECT_FLOAT_EQ(d.Domain[1][0].Value, 0.4f);  // two of each
    EXPECT_FLOAT_EQ(d.Domain[1][1].Value, 0.3f);
    EXPECT_FLOAT_EQ(d.Domain[1][0].Code, 11.0f);
    EXPECT_FLOAT_EQ(d.Domain[1][1].Code, 21.0f);
    // The CONTENT decode does not count a line: the space-group line is line 12.
    EXPECT_EQ(line(), 12);
}

TEST_F(Pcr_Phase, ContentWithAZeroCountGivesNoSpecies) {
    ASSERT_EQ(read("P\nCOMMANDS\nCONTENT Fe 0 O 3\nEND\n" + phase_line(1, 0, 0, 0) + "\nP 1\n"), 0);
    EXPECT_EQ(job->state.r.phase_globals.Content_Species_Count, 0);
    EXPECT_EQ(pk().Content_Given, 1);
}

// Three phases hold the three domain records; the domains of a fourth
// phase are refused by name, not passed over (its structure factors would
// be refined without the domains the file asks for).
TEST_F(Pcr_Phase, FourPhasesShareThreeDomainRecords) {
    std::string text;
    for (int p = 1; p <= 4; ++p)
        text += "Phase " + std::to_string(p) + "\nCOMMANDS\nMAGDOMT  -x,-y,z+1/2 : 0.5 0.0\nEND COMMANDS\n" +
                phase_line(1, 1, 0, 0) + "\nP 1\n";
    ASSERT_EQ(read(text, 1), 0);
    for (int p = 2; p <= 3; ++p) ASSERT_EQ(read_next(p), 0) << p;
    EXPECT_EQ(read_next(4), 100);
    ASSERT_FALSE(messages().empty());
    EXPECT_EQ(messages().front(),
              " Magnetic domains are taken for three phases at most: the MAGDOM lines of phase   4 cannot be used");
    EXPECT_EQ(pk(1).Domain_Record_Index, 1);
    EXPECT_EQ(pk(2).Domain_Record_Index, 2);
    EXPECT_EQ(pk(3).Domain_Record_Index, 3);
    EXPECT_EQ(pk(4).Domain_Record_Index, 0);
    const Magnetic_Domain_Record& d = job->state.kept.domain_records.at(2);
    EXPECT_TRUE(d.Domain_Translations_Given);
    EXPECT_EQ(d.Domain_Rotation[0], diag(-1, -1, 1));
    EXPECT_FLOAT_EQ(d.Domain_Translation[0][2], 0.5f);
}

TEST_F(Pcr_Phase, MultiPatternLayoutContributingToPatternTwoOnly) {
    two_patterns();
    const std::string text =
        "Two patterns\n"
        "   2   0   0   0   0   0   0   0.0   0   1\n"
        "   0   0   0   1   0   0   2\n"
        "   0   1\n"
        "   0   0   9   4   1\n"
        "  0.0 0.0 0.0 0.0 0.0 0.0 0.0\n"
        "P 1\n";
    ASSERT_EQ(read(text), 0) << messages()[0] << (messages().size() > 1 ? messages()[1] : "") << line();
    EXPECT_EQ(nat, 2);
    EXPECT_EQ(pc().Sol, 1);
    EXPECT_EQ(pc().N_Domains, 2);
    EXPECT_TRUE(job->state.r.phase_globals.Domains_Present);
    EXPECT_EQ(pp(1).Contribution, 0);
    EXPECT_EQ(pp(2).Contribution, 1);
    EXPECT_EQ(pp(1).Npr, 5);  // from pattern 1
    EXPECT_EQ(pp(2).Npr, 7);
    EXPECT_EQ(pp(2).Jtyp, 1);  // the pattern's Job, not the word read
    EXPECT_EQ(pp(2).Nsp_Ref, 4);
    EXPECT_FLOAT_EQ(pp(1).Brind, 1.0f);
    EXPECT_FLOAT_EQ(pp(1).Profile_Values[2], 1.0f);
    EXPECT_EQ(line(), 7);
}

TEST_F(Pcr_Phase, CompletionRules) {
    // Jbt 6: "VARY xyz" blanked, "FIX xyz" at columns 32-38.
    ASSERT_EQ(read("Rigid VARY xyz\n" + phase_line(1, 6, 0, 0) + "\nP 1\n"), 0);
    EXPECT_EQ(pc().Phase_Name, "Rigid                          FIX xyz");
    // Cry 1: every phase-pattern pair enters as integrated intensities.
    job = std::make_unique<Engine_Job>();
    job->state.r.run.Cry = 1;
    ASSERT_EQ(read("X\n" + phase_line(1, 0, 0, 0, 0, 0, 2) + "\nP 1\n"), 0);
    EXPECT_EQ(pp(1).Irf, 4);
    EXPECT_FLOAT_EQ(pp(1).Rmua, 1.0f);
    EXPECT_TRUE(job->state.r.run.Integrated_Phase_Met);
    EXPECT_TRUE(job->state.r.run.Restraints_Present);
}

TEST_F(Pcr_Phase, ThirdWordAndJobTypeByJbt) {
    struct Case {
        int jbt, isy, jbt_after, ang, mom;
    } cases[] = {
        {0, 0, 0, 7, 0}, {1, 0, 1, 0, 7}, {-5, 0, -5, 0, 7}, {-1, -2, 1, 0, 7}, {4, 0, 4, 7, 0},
    };
    for (const Case& c : cases) {
        job = std::make_unique<Engine_Job>();
        char l[160];
        std::snprintf(l, sizeof l, "   1   0   7 0.0 0.0 0.0 %4d   0 %4d   0   0   0.0   0   0   0", c.jbt, c.isy);
        const std::string sym = c.isy == -2 ? "   1   1   2   1   1\n   0\nSYMM x,y,z\nBASR 1 0 0\n" : "";
        ASSERT_EQ(read("P\n" + std::string(l) + "\nP 1\n" + sym), 0) << c.jbt << " " << messages()[0];
        EXPECT_EQ(pc().Jbt, c.jbt_after) << c.jbt;
        EXPECT_EQ(pk().Ang, c.ang) << c.jbt;
        EXPECT_EQ(pc().Mom_Restraints, c.mom) << c.jbt;
        EXPECT_TRUE(job->state.r.run.Restraints_Present) << c.jbt;
    }
}

TEST_F(Pcr_Phase, EveryLineIsEchoedOnceToTheDebugListing) {
    const std::string text = "Name\n! comment\nCOMMANDS\nMAG_MERGE\nEND\n!Nat\n" + phase_line(1, 1, 0, 3) +
                             "\n  P 1\n   1   1   2   1\nSYMM x,y,z\n! c\nMSYM u,v,w,0.0\n";
    job->state.kept.header.Print_Pcr = true;
    job->state.kept.header.Echo_Unit = Pcr_Echo_Unit;
    core::close_all_units();
    dir.write("job.pcr", text);
    ASSERT_EQ(core::unit_open(Pcr_Unit, "job.pcr", core::Open_Status::Old, core::Open_Action::Read), 0);
    ASSERT_EQ(core::unit_open(Pcr_Echo_Unit, "debug_PCR.lst", core::Open_Status::Replace, core::Open_Action::Read_Write),
              0);
    core::Init_Line_Reader();
    core::line_reader_state().Status = 0;
    ASSERT_EQ(read_next(1), 0) << messages()[0];
    core::unit_close(Pcr_Echo_Unit);
    // Lines as read, trimmed; the space-group line shifted left.
    std::string expected = text;
    expected.replace(expected.find("  P 1"), 5, "P 1");
    EXPECT_EQ(dir.read("debug_PCR.lst"), expected);
    EXPECT_EQ(line(), 12);
}

TEST_F(Pcr_Phase, BondValenceLinesAndHallSymbol) {
    const std::string text = "BVS phase\n" + phase_line(2, 0, 0, 0, 0, 1) +
                             "\n   0   3   0   0   0   0  0.0 0.0 0.0 0.0   0   0   0   0\n"
                             "  3.0  2.5  bvs\n   2   1  2.0\nFE+3 NI+2\nO-2\n"
                             "hall  -P 2ybc\n";
    ASSERT_EQ(read(text), 0) << messages()[0];
    EXPECT_EQ(pc().BVS_Keyword, "BVS");
    EXPECT_EQ(pc().N_cations, 2);
    EXPECT_EQ(pc().Cation_Names[1], "NI+2");
    EXPECT_EQ(pc().Anion_Names[0], "O-2");
    EXPECT_EQ(pk().Group_Symbol_Kind, 1);
    EXPECT_EQ(pc().Space_Group_Symbol, "-P 2ybc");
    EXPECT_EQ(pc().Nsym, 2);
    EXPECT_EQ(pc().Cen, 2);
}

// Errors of the phase head: status, message lines and the true line number.
TEST_F(Pcr_Phase, ErrorsOfThePhaseHead) {
    std::string many = "P\nCOMMANDS\n";
    for (int i = 0; i < 21; ++i) many += "line\n";
    many += "END\n";
    struct Case {
        const char* what;
        std::string text;
        int status;
        std::vector<std::string> messages;
        int line;
    } cases[] = {
        {"no name", "! only a comment\n", 100, {" Error reading the phase name in PCR file. Phase:   1"}, 1},
        {"open command block", "P\nCOMMANDS\nCONTENT Fe 1\n", 100, {" Error reading the command lines of Phase:   1"}, 3},
        {"21 command lines", many, 100, {" Too many command lines for Phase:   1 # limited to:  20"}, 24},
        {"grid", "P\nCOMMANDS\nNN_GRID 1 x\nEND\n", 100,
         {" Error reading the grid for density map in phase number:   1"}, 3},
        {"layer order", "P\nCOMMANDS\nLAYER_A\nEND\n", 100,
         {" Error reading the order of the supercell in layered structure. Phase:   1"}, 3},
        {"domain population", "P\nCOMMANDS\nMAGDOM u,v,w,0.0 : x\nEND\n", 100,
         {" Error reading population of magnetic domains. Phase:   1"}, 3},
        {"intensities without atoms", "P\n" + phase_line(0, 2, 0, 0) + "\nP 1\n", 100,
         {"  ERROR: You are trying to perform a calculation of intensities without atoms for phase  1",
          "  Introduce atoms or, if you have experimental data, just do a Profile Matching refinement!!! ",
          " => Please check your input file at line:      2 !"},
         2},
        {"letter in the phase line", "P\n!\n   1   0   0 0.0 0.0 0.0   x\nP 1\n", 0, {}, 3},
        {"no space-group line", "P\n" + phase_line(1, 0, 0, 0) + "\n! end\n", 100,
         {"  Error reading the space group symbol of phase  1"}, 3},
        {"centring count unread", "P\n" + phase_line(1, 1, 0, 2) + "\nZ -1\n", 100,
         {"  Error reading the number of lattice centring (anti)translations of phase  1"}, 3},
        {"48 centring translations", "P\n" + phase_line(1, 1, 0, 2) + "\nZ 48\n", 100,
         {" Number of lattice centring (anti)translations:  48: it must be 0 to  47. Phase:   1",
          " => Please check your input file at line:      3 !"},
         3},
        {"17 cation names",
         "P\n" + phase_line(2, 0, 0, 0, 0, 1) +
             "\n   0   3   0   0   0   0  0.0 0.0 0.0 0.0   0   0   0   0\n  3.0  2.5  BVS\n  17   1  2.0\n",
         100,
         {" Number of cation names:  17: it must be 0 to  16. Phase:   1",
          " => Please check your input file at line:      5 !"},
         5},
    };
    for (const Case& c : cases) {
        job = std::make_unique<Engine_Job>();
        const int status = read(c.text);
        if (c.status == 0) {
            // A word that does not fit its letter: the line reader's own code.
            EXPECT_GT(status, 0) << c.what;
            ASSERT_FALSE(messages().empty()) << c.what;
            const std::string last = messages().back();
            const std::size_t at = last.find("at line:");
            ASSERT_NE(at, std::string::npos) << c.what << ": " << last;
            EXPECT_EQ(std::stoi(last.substr(at + 8)), 3) << c.what << ": " << last;
        } else {
            EXPECT_EQ(status, c.status) << c.what;
            EXPECT_EQ(messages(), c.messages) << c.what;
        }
        EXPECT_EQ(line(), c.line) << c.what;
    }
}

TEST_F(Pcr_Phase, FileHklPatternOutsideTheJobIsRefused) {
    dir.write("a.hkl", "title\nSpace group: P 21 21 21 ; cell 5 6 7 90 90 90\n");
    ASSERT_EQ(read("P\nCOMMANDS\nFILE_HKL a.hkl\nEND\n" + phase_line(1, 3, 0, 0) + "\nP 1\n"), 0) << messages()[0];
    EXPECT_EQ(pp(1).Hkl_File, "a.hkl");
    EXPECT_EQ(pc().Space_Group_Symbol, "P 21 21 21");  // taken from the file
    EXPECT_EQ(pc().Nsym, 4);
    job = std::make_unique<Engine_Job>();
    EXPECT_EQ(read("P\nCOMMANDS\nFILE_HKL 2 a.hkl\nEND\n" + phase_line(1, 3, 0, 0) + "\nP 1\n"), 100);
    EXPECT_EQ(messages(), (std::vector<std::string>{" FILE_HKL names pattern   2: it must be 1 to   1. Phase:   1",
                                                    " => Please check your input file at line:      3 !"}));
    // A file that cannot be opened is refused, not a stop of the program.
    job = std::make_unique<Engine_Job>();
    EXPECT_EQ(read("P\nCOMMANDS\nFILE_HKL none.hkl\nEND\n" + phase_line(1, 3, 0, 0) + "\nP 1\n"), 100);
    EXPECT_EQ(messages(), (std::vector<std::string>{" => Error opening the file none.hkl when checking space group"}));
}

// The file of FILE_HKL is looked for beside the control file, then in the
// current directory: the refinement programs keep the path that opens it,
// the editor the name as written (and reads the file by the path found).
TEST_F(Pcr_Phase, FileHklBesideTheControlFile) {
    std::filesystem::create_directories("sub");  // the test works in its scratch directory
    dir.write("sub/a.hkl", "title\nSpace group: P 21 21 21 ; cell 5 6 7 90 90 90\n");
    const std::string control = engine_session().files.Control_Code;
    engine_session().files.Control_Code = "sub/job";
    for (const bool editor : {false, true}) {
        SCOPED_TRACE(editor ? "editor" : "refinement");
        editor_read_state().Editor_Read = editor;
        job = std::make_unique<Engine_Job>();
        const int status = read("P\nCOMMANDS\nFILE_HKL a.hkl\nEND\n" + phase_line(1, 3, 0, 0) + "\nP 1\n");
        editor_read_state().Editor_Read = false;
        ASSERT_EQ(status, 0) << messages()[0];
        EXPECT_EQ(pp(1).Hkl_File, editor ? "a.hkl" : "sub/a.hkl");
        EXPECT_EQ(pc().Space_Group_Symbol, "P 21 21 21");
    }
    engine_session().files.Control_Code = control;
}

// ---- The symmetry forms -------------------------------------------------------

TEST_F(Pcr_Phase, SymbolModeEdgeCases) {
    struct Case {
        const char* symbol;
        int nsym, cen, multiplier;
    } cases[] = {
        {"P -1", 1, 2, 2},       // the inversion alone
        {"F m -3 m", 24, 2, 8},  // 192 operators, 48 after the duplicate test
        {"P 1 21/c 1", 2, 2, 2},
        {"F d -3 m:1", 48, 1, 4},  // centre away from the origin: both halves stay
    };
    for (const Case& c : cases) {
        job = std::make_unique<Engine_Job>();
        ASSERT_EQ(read("P\n" + phase_line(1, 0, 0, 0) + "\n" + c.symbol + "\n"), 0) << c.symbol;
        EXPECT_EQ(pc().Nsym, c.nsym) << c.symbol;
        EXPECT_EQ(pc().Cen, c.cen) << c.symbol;
        EXPECT_EQ(pk().Centring_Multiplier, c.multiplier) << c.symbol;
        EXPECT_EQ(pc().Centring_Multiplier_Sq, c.multiplier * c.multiplier) << c.symbol;
    }
}

TEST_F(Pcr_Phase, TextFormOfAMagneticPhaseWithCentringCopies) {
    // I-centred, four operators and their four centring copies: the copies
    // are not listed, the magnetic matrices of all eight are converted.
    const char* ops[] = {"x,y,z", "-x,-y,z", "-x,y,-z", "x,-y,-z", "x+1/2,y+1/2,z+1/2", "-x+1/2,-y+1/2,z+1/2",
                         "-x+1/2,y+1/2,-z+1/2", "x+1/2,-y+1/2,-z+1/2"};
    const char* mags[] = {"u,v,w,0.0", "-u,-v,w,0.0", "u,-v,w,0.25", "-u,v,-w,0.0"};
    std::string text = "Magnetic\n" + phase_line(1, 1, 0, 1 + 2) + "\nI 2 2 2\n   8   1   4   1\n";
    for (int w = 0; w < 8; ++w) text += std::string("SYMM  ") + ops[w] + "\n! comment\nMSYM  " + mags[w % 4] + "\n";
    ASSERT_EQ(read(text), 0) << messages()[0];
    EXPECT_EQ(pc().Nsym, 4);
    EXPECT_EQ(pk().Centring_Multiplier, 2);
    EXPECT_EQ(pc().Sym_Line_Count, 16);  // comment lines among magnetic lines are not stored
    for (int w = 0; w < 8; ++w) {
        // diag(1,-1,1) is the negative of standard rotation 3 (-x,y,-z).
        const int expected[] = {1, 2, -3, 3};
        EXPECT_EQ(ps().Mag_Matrix_Code[w][0], expected[w % 4]) << w;
    }
    EXPECT_FLOAT_EQ(ps().Mag_Matrix_Phase[2][0], 0.25f);
    EXPECT_EQ(pk().User_Operators_Fixed, 1);
    EXPECT_EQ(line(), 4 + 24);
}

TEST_F(Pcr_Phase, MatrixFormOfACentredPhaseKeepsTheCentringCopies) {
    // Not magnetic: every operator stays in the list, the multiplier is L x Cen.
    const std::string text = "P\n" + phase_line(1, 0, 0, 1) +
                             "\nC 1 2 1\n   4   1   2   0\n"
                             "  1  0  0  0.0   0  1  0  0.0   0  0  1  0.0\n"
                             " -1  0  0  0.0   0  1  0  0.0   0  0 -1  0.0\n"
                             "  1  0  0  0.5   0  1  0  0.5   0  0  1  0.0\n"
                             " -1  0  0  0.5   0  1  0  0.5   0  0 -1  0.0\n";
    ASSERT_EQ(read(text), 0) << messages()[0];
    EXPECT_EQ(pc().Nsym, 4);
    EXPECT_EQ(pk().Centring_Multiplier, 2);
    EXPECT_EQ(pc().Centring_Multiplier_Sq, 4);
    EXPECT_EQ(ps().Operator_Code[1], 3);  // -x,y,-z
    EXPECT_FLOAT_EQ(ps().Operator_Translation[3][1], 0.5f);
    EXPECT_EQ(pc().Sym_Line_Count, 0);  // templated lines are not stored
    EXPECT_EQ(pk().User_Operators_Fixed, 1);
    EXPECT_EQ(job->state.kept.structure[0].Group.General_Multiplicity, 4);
    EXPECT_EQ(line(), 8);
}

TEST_F(Pcr_Phase, MagneticMatrixOutsideTheStandardRotationsIsReportedAndReadOn) {
    const std::string text = "P\n" + phase_line(1, 1, 0, 3) +
                             "\nP 1\n   2   1   2   1\nSYMM x,y,z\nMSYM u+v,v,w,0.0\nSYMM x,y,z+1/2\nMSYM u,v,w,0.0\n";
    ASSERT_EQ(read(text), 0) << messages()[0];
    EXPECT_EQ(ps().Mag_Matrix_Code[0][0], 0);
    EXPECT_EQ(ps().Mag_Matrix_Code[1][0], 1);
    ASSERT_EQ(capture.lines.size(), 1u);
    EXPECT_NE(capture.lines[0].find("Try to re-write your S.O. using a rotational part identical to a S.O. of the space "
                                    "group P m -3 m or P 6/m m m"),
              std::string::npos)
        << capture.lines[0];
}

TEST_F(Pcr_Phase, ContentAndGridOnOneLine) {
    // The grid is read; the CONTENT decode fails on the grid's words and is
    // ignored without a report.
    ASSERT_EQ(read("P\nCOMMANDS\nCONTENT Fe 2 NN_GRID 4 5 6\nEND\n" + phase_line(1, 0, 0, 0) + "\nP 1\n"), 0);
    EXPECT_EQ(pk().Density_Map_Grid, (std::array<int, 3>{4, 5, 6}));
    EXPECT_EQ(pk().Content_Given, 0);
    EXPECT_EQ(line(), 6);
}

TEST_F(Pcr_Phase, GeneratorsFlagNeedsGenInOneCase) {
    for (const auto& [keyword, fixed] : {std::pair{"GENR", 0}, std::pair{"Genr", 1}}) {
        job = std::make_unique<Engine_Job>();
        const std::string text = "P\n" + phase_line(1, 0, 0, 1 + 2) + "\nP 2\n   2   1   2   0\n" + keyword +
                                 "  -x,y,-z\nSYMM  x,y,z\n";
        ASSERT_EQ(read(text), 0) << keyword;
        EXPECT_EQ(pk().User_Operators_Fixed, fixed) << keyword;
    }
}

TEST_F(Pcr_Phase, ShubnikovOperators) {
    struct Case {
        const char* what;
        std::string lines;
        int status;
        std::string message;
        core::Mat3<int> second;  // magnetic matrix of operator 2
    } cases[] = {
        {"two words", "SHUB x,y,z,+1\nSHUB -x,y,-z,-1\n", 0, "", diag(1, -1, 1)},
        {"matrix word", "SHUB x,y,z mx,my,mz\nSHUB -x,y,-z mx,-my,mz\n", 0, "", diag(1, -1, 1)},
        {"time inversion word", "SHUB x,y,z +1\nSHUB -x,y,-z -1\n", 0, "", diag(1, -1, 1)},
        {"form kept per phase", "SHUB x,y,z +1\nSHUB -x,y,-z mx,my,mz\n", 100,
         " Error Reading the time inversion part of the operator: mx,my,mz  for phase:  1", {}},
        {"five words", "SHUB x,y,z +1\nSHUB -x,y,-z -1 a b\n", 100,
         " Error in Shubnikov operator: SHUB -x,y,-z -1 a b, for phase:  1", {}},
        {"bad time inversion", "SHUB x,y,z,+1\nSHUB -x,y,-z,q\n", 100,
         " Error Reading the time inversion part of the operator: -x,y,-z,q  for phase:  1", {}},
    };
    for (const Case& c : cases) {
        job = std::make_unique<Engine_Job>();
        const std::string text = "P\n" + phase_line(1, 1, 0, 2) + "\nP 2'\n   2   1   2   1\n" + c.lines;
        EXPECT_EQ(read(text), c.status) << c.what;
        if (c.status != 0) {
            EXPECT_EQ(messages(), std::vector<std::string>{c.message}) << c.what;
            continue;
        }
        EXPECT_EQ(pc().Nsym, 2) << c.what;
        EXPECT_EQ(pc().MagMat, 1) << c.what;
        EXPECT_EQ(rotation_of(ps().Mag_Matrix_Code[1][0]), c.second) << c.what;
        EXPECT_EQ(ps().Mag_Matrix_Code[0][0], 1) << c.what;
    }
}

TEST_F(Pcr_Phase, BasisFunctionsAndRepresentationCount) {
    // Complex basis functions, two representations, two functions.
    const std::string text = "P\n" + phase_line(1, 1, 0, -2) +
                             "\nP 2\n   2   1   2  -2   2\n   0   1\n"
                             "SYMM x,y,z\nBASR 1 0 0  0 1 0\nBASI 0 0 0  0 0 1\nBASR 2 0 0  0 2 0\nBASI 0 0 0  0 0 2\n"
                             "SYMM -x,y,-z\n! c\nBASR 1 0 0  0 -1 0\nBASI 0 0 0  0 0 1\nBASR 3 0 0  0 1 0\nBASI 0 0 0  0 0 3\n";
    ASSERT_EQ(read(text), 0) << messages()[0];
    EXPECT_EQ(job->state.r.phase_globals.Irreps_Total, 2);
    EXPECT_EQ(ps().Basis_Imag_Flags[1], 1);
    EXPECT_FLOAT_EQ(ps().Basis_Real[Phase_Symmetry::basis_index(0, 0, 1, 1)], 3.0f);
    EXPECT_FLOAT_EQ(ps().Basis_Real[Phase_Symmetry::basis_index(1, 1, 0, 1)], -1.0f);
    EXPECT_FLOAT_EQ(ps().Basis_Imag[Phase_Symmetry::basis_index(2, 1, 1, 0)], 2.0f);
    EXPECT_EQ(pc().Sym_Line_Count, 10);
    EXPECT_EQ(line(), 16);
}

// Errors of the symmetry lines: status, message and true line number.
TEST_F(Pcr_Phase, ErrorsOfTheSymmetryLines) {
    struct Case {
        const char* what;
        std::string head;  // Jbt Isy and the symmetry lines after the phase line
        int jbt, isy;
        int status;
        std::vector<std::string> messages;
        int line;
    } cases[] = {
        {"385 operators", "   385   1   2   0\n", 0, 1, 100,
         {" Number of symmetry operators: 385: it must be 0 to 384. Phase:   1",
          " => Please check your input file at line:      4 !"},
         4},
        {"13 basis functions", "   1   1   2   1  13\n", 1, -2, 100,
         {" Number of basis functions:  13: it must be 0 to  12. Phase:   1",
          " => Please check your input file at line:      4 !"},
         4},
        {"ten representations", "   1   1   2  10   1\n   0\n", 1, -2, 100,
         {" Too many irreducible representations. Phase:   1"}, 5},
        {"nine magnetic matrices", "   1   1   2   9\n", 1, 3, 100, {" Too many magnetic rotation matrices in phase  1"}, 4},
        {"nine displacement matrices", "   1   1   2   9   0\n", 15, 3, 100,
         {" Too many atomic shifts rotation matrices in phase  1"}, 4},
        {"short BASR", "   1   1   2   1   2\n   0   0\nSYMM x,y,z\nBASR 1 0 0 0 1\n", 1, -2, 100,
         {" Error Reading BASR! ...less Basis Functions than asked. Phase:  1"}, 7},
        {"displacive phase with basis functions", "   1   1   2   0   1\n", 15, -2, 100,
         {" A displacive phase (Jbt 15) cannot give its symmetry by basis functions (Isy -2). Phase:   1",
          " => Please check your input file at line:      3 !"},
         3},
        {"end inside the operators", "   2   1   2   0\nSYMM x,y,z\n! only a comment\n", 0, 3, -1,
         {" => End of the control file inside the symmetry of phase  1, after line 6"}, 6},
        {"end inside the magnetic lines", "   1   1   2   1\nSYMM x,y,z\n", 1, 3, -1,
         {" => End of the control file inside the symmetry of phase  1, after line 5"}, 5},
    };
    for (const Case& c : cases) {
        job = std::make_unique<Engine_Job>();
        const std::string text = "P\n" + phase_line(1, c.jbt, 0, c.isy) + "\nP 1\n" + c.head;
        EXPECT_EQ(read(text), c.status) << c.what;
        EXPECT_EQ(messages(), c.messages) << c.what;
        EXPECT_EQ(line(), c.line) << c.what;
    }
}

TEST_F(Pcr_Phase, MoreThan7680SymmetryLinesAreRefused) {
    // 384 operators with 8 displacement lines and 8 magnetic lines each
    // (17 stored lines an operator) need 6528 lines; comment lines among the
    // displacement lines are stored too and take the count past 7680.
    std::string text = "P\n" + phase_line(1, 15, 0, 3) + "\nP 1\n 384   1   2   8   8\n";
    for (int w = 0; w < 384; ++w) {
        text += "SYMM x,y,z\n";
        for (int k = 0; k < 8; ++k) text += "! d\nDSYM u,v,w,0.0\n";
        for (int k = 0; k < 8; ++k) text += "MSYM u,v,w,0.0\n";
    }
    EXPECT_EQ(read(text), 100);
    ASSERT_EQ(messages().size(), 2u);
    EXPECT_EQ(messages()[0], " Too many symmetry lines in phase  1: at most 7680");
    EXPECT_EQ(pc().Sym_Line_Count, 0);
    // 4 lines before the operators, then 25 lines per operator, all stored:
    // the 7681st is the sixth line of operator 308.
    EXPECT_EQ(line(), 4 + 307 * 25 + 6);
}

TEST_F(Pcr_Phase, TimeReversalWithTheCrystalGroup) {
    // P m m m: eight operators, n = 4, c = 5 values with the centre.
    std::string sg = "P m m m";
    sg.resize(24, ' ');
    sg += "Mag";
    ASSERT_EQ(read("P\n" + phase_line(1, 10, 0, 0) + "\n" + sg + "\n  1 -1  1 -1 -1\n"), 0) << messages()[0];
    EXPECT_EQ(pc().Time_Reversal_Given, 1);
    EXPECT_EQ(pc().MagMat, 1);
    ASSERT_EQ(pc().Nsym, 4);
    const int tr[] = {1, -1, 1, -1};
    for (int i = 0; i < 4; ++i) {
        // Proper rotations: the code times the value, and the inverted partner.
        EXPECT_GT(ps().Operator_Code[i], 0);
        EXPECT_EQ(ps().Mag_Matrix_Code[i][0], ps().Operator_Code[i] * tr[i]) << i;
        EXPECT_EQ(ps().Mag_Matrix_Code[4 + i][0], -ps().Operator_Code[i] * tr[i]) << i;
    }
    // "MAG" in capitals is not the marker; a short line is refused.
    job = std::make_unique<Engine_Job>();
    std::string upper = sg.substr(0, 24) + "MAG";
    ASSERT_EQ(read("P\n" + phase_line(1, 10, 0, 0) + "\n" + upper + "\n"), 0);
    EXPECT_EQ(pc().Time_Reversal_Given, 0);
    job = std::make_unique<Engine_Job>();
    EXPECT_EQ(read("P\n" + phase_line(1, 10, 0, 0) + "\n" + sg + "\n  1 -1  1 -1\n"), 100);
    EXPECT_EQ(messages(), (std::vector<std::string>{
                              " Error Reading time reversal symbols! ...please provide +1 or -1 for the first  5 "
                              "symmetry operators"}));
}

// Symbol mode against cctbx, every setting of its symbol iterator, read both
// from the Hermann-Mauguin symbol and from "HALL" and the Hall symbol.
TEST_F(Pcr_Phase, SymbolModeAgreesWithCctbxForEverySetting) {
    std::ifstream f(std::string(KESTREL_ENGINE_TEST_DATA) + "/symbol_mode_cctbx.txt");
    ASSERT_TRUE(f) << "fixture missing";
    std::string row;
    int settings = 0, declared = -1;
    // Symbols the library's group builder does not know (the Hall form of
    // the same setting is still checked).
    std::set<std::string> unknown;
    while (std::getline(f, row)) {
        if (row.rfind("# settings:", 0) == 0) declared = std::stoi(row.substr(11));
        if (row.empty() || row[0] == '#') continue;
        std::vector<std::string> part;
        std::stringstream ss(row);
        for (std::string p; std::getline(ss, p, '|');) part.push_back(p);
        ASSERT_EQ(part.size(), 7u) << row;
        const int L = std::stoi(part[2]), cen = std::stoi(part[3]), nsym = std::stoi(part[4]);
        auto triples = [](const std::string& s, int width) {
            std::vector<std::vector<int>> out;
            std::stringstream a(s);
            for (std::string item; std::getline(a, item, ',');) {
                std::stringstream b(item);
                std::vector<int> v(static_cast<std::size_t>(width));
                for (int& x : v) b >> x;
                out.push_back(v);
            }
            return out;
        };
        const auto ltr = triples(part[5], 3);
        const auto ops = triples(part[6], 12);
        ++settings;
        for (const std::string& line_text : {part[0], "HALL " + part[1]}) {
            // One job for all: the symbol mode rewrites what is checked.
            job->state.kept.structure[0].Group = {};
            ASSERT_EQ(read("P\n" + phase_line(1, 0, 0, 0) + "\n" + line_text + "\n"), 0) << line_text;
            const std::string what = line_text;
            if (job->state.kept.structure[0].Group.General_Multiplicity == 0) {
                unknown.insert(what);
                continue;
            }
            EXPECT_EQ(pc().Cen, cen) << what;
            EXPECT_EQ(pc().Nsym, nsym) << what;
            EXPECT_EQ(pk().Centring_Multiplier, L * cen) << what;
            EXPECT_EQ(pc().Centring_Multiplier_Sq, L * cen * L * cen) << what;
            // Each listed operator is an operator of the group, modulo lattice
            // and integer translations; their rotations are distinct.
            std::set<int> codes;
            for (int i = 0; i < pc().Nsym; ++i) {
                const int code = ps().Operator_Code[i];
                ASSERT_NE(code, 0) << what;
                if (cen == 2) EXPECT_GT(code, 0) << what;
                codes.insert(code);
                const core::Mat3<int> R = rotation_of(code);
                const auto& t = ps().Operator_Translation[i];
                bool found = false;
                for (const auto& op : ops) {
                    bool same_r = true;
                    for (int a = 0; a < 9; ++a) same_r = same_r && R(a / 3, a % 3) == op[a];
                    if (!same_r) continue;
                    for (const auto& c : ltr) {
                        bool same_t = true;
                        for (int a = 0; a < 3; ++a) {
                            const double d = t[a] * 24.0 - op[9 + a] - c[a];
                            same_t = same_t && std::fabs(d - 24.0 * std::round(d / 24.0)) < 1e-3;
                        }
                        found = found || same_t;
                    }
                }
                EXPECT_TRUE(found) << what << " operator " << i + 1;
            }
            EXPECT_EQ(static_cast<int>(codes.size()), pc().Nsym) << what;
        }
    }
    EXPECT_EQ(settings, 530);
    // "B b m b" (No. 66 in the setting b,c,a) is read as the table's
    // "B A M B": every symbol of cctbx's iterator is known and checked.
    EXPECT_EQ(unknown, std::set<std::string>{});
    EXPECT_EQ(declared, settings);
}
