// SPDX-License-Identifier: GPL-3.0-or-later
// The control-file editor's read and write steps: a job read, held in the
// editor's form and saved twice is not changed by saving; both saves give
// the same bytes; the saved file read back gives the records read first;
// with automatic numbering the parameter numbers are compacted and the
// limits and linear restraints still name their parameters. The fixture
// (written by hand) has a negative Nba, Ratio and muR, a vector given with
// its opposite (Nvk -1), a rigid group in degrees (DEG 1), limits with
// negative steps and linear restraints on parameters 1, 2 and 5, with the
// numbers 1, 2, 5 and 9 in use.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <map>
#include <set>
#include <sstream>

#include "../engine_fixture.hpp"
#include "kestrel/core/line_reader.hpp"
#include "kestrel/core/units.hpp"
#include "kestrel/engine/constraints/codes.hpp"
#include "kestrel/engine/control_file/editor_read.hpp"
#include "kestrel/engine/control_file/pcr_reader.hpp"
#include "kestrel/engine/control_writer/editor_job.hpp"
#include "kestrel/engine/control_writer/pcr_writer.hpp"

using namespace kestrel::engine;
using namespace kestrel::engine::test;
namespace core = kestrel::core;

namespace {

const fs::path Data = fs::path(KESTREL_ENGINE_EDITOR_TEST_DATA);

std::string fixture(const std::string& name) {
    std::ifstream in(Data / name, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

std::string status_text() {
    const core::Line_Reader_State& st = core::line_reader_state();
    std::string s = "status " + std::to_string(st.Status);
    for (int m = 0; m < st.Message_Count; ++m) s += " / " + st.Message_Lines[static_cast<std::size_t>(m)];
    return s + " / " + engine_session().error.Engine_Error_Message;
}

// The session names a run gives the reader, and the data file it looks for.
void set_names(const Scratch_Dir& dir) {
    engine_session().files.Control_Code = "job";
    engine_session().files.Data_Codes[0] = "data";
    engine_session().files.Data_Extensions[0] = ".dat";
    dir.write("data.dat", "x\n");
}

// The file as the engine reads it, without the editor's steps.
std::unique_ptr<Engine_Job> read_raw(const std::string& file) {
    core::unit_close(Pcr_Unit);
    EXPECT_EQ(core::unit_open(Pcr_Unit, file, core::Open_Status::Old, core::Open_Action::Read), 0) << file;
    auto job = std::make_unique<Engine_Job>();
    Read_Pcr_File(*job);
    core::unit_close(Pcr_Unit);
    return job;
}

// One line of a text that begins with the given words after blanks, or "".
std::string line_after(const std::string& text, const std::string& comment) {
    std::istringstream in(text);
    for (std::string l; std::getline(in, l);)
        if (l.starts_with(comment)) {
            std::getline(in, l);
            return l;
        }
    return {};
}

// Every refinable slot of a job in code form, by a name of its own: the
// code word of each (slots with code 0 left out).
std::map<std::string, float> codes_of(const Engine_Job& job) {
    const Engine_State& s = job.state;
    std::map<std::string, float> out;
    auto put = [&](const std::string& name, float c) {
        if (c != 0.0f) out[name] = c;
    };
    const int npatt = s.kept.header.NPATT, nph = s.r.run.Nph;
    for (int k = 0; k < npatt; ++k)
        for (int sl = 0; sl < NGL; ++sl)
            put("pattern " + std::to_string(k + 1) + " slot " + std::to_string(sl + 1),
                s.r.pattern_params[static_cast<std::size_t>(k)].Glb_Code[static_cast<std::size_t>(sl)]);
    int first = 0;
    for (int p = 0; p < nph; ++p) {
        const std::string ph = "phase " + std::to_string(p + 1);
        for (int k = 0; k < npatt; ++k) {
            const auto& block = s.r.phase_params[static_cast<std::size_t>(k)];
            if (!block.materialised()) continue;
            for (int sl = 0; sl < MPAR; ++sl)
                put(ph + " pattern " + std::to_string(k + 1) + " slot " + std::to_string(sl + 1),
                    block.get().Par_Code[static_cast<std::size_t>(p)][static_cast<std::size_t>(sl)]);
        }
        const Phase_Vectors& v = s.r.vectors[static_cast<std::size_t>(p)];
        for (std::size_t i = 0; i < v.Code.size(); ++i)
            for (std::size_t c = 0; c < 3; ++c)
                put(ph + " vector " + std::to_string(i + 1) + " component " + std::to_string(c + 1), v.Code[i][c]);
        const int nat = s.r.phase[static_cast<std::size_t>(p)].Nat;
        for (int a = first; a < first + nat; ++a)
            for (int sl = 0; sl < NAT_P; ++sl)
                put("atom " + s.r.atoms[static_cast<std::size_t>(a)].Atom + " slot " + std::to_string(sl + 1),
                    s.r.atoms[static_cast<std::size_t>(a)].Atom_Code[static_cast<std::size_t>(sl)]);
        first += nat;
    }
    return out;
}

// The slots that carry parameter number n (sorted names).
std::set<std::string> slots_of_number(const std::map<std::string, float>& codes, int n) {
    std::set<std::string> out;
    for (const auto& [name, c] : codes)
        if (Code_Number(c) == n) out.insert(name);
    return out;
}

// What the limits and linear restraints of a job read in code form name:
// per limit line and per restraint term, the slots of its parameter.
std::vector<std::set<std::string>> targets_of(const Engine_Job& job) {
    const auto codes = codes_of(job);
    std::vector<std::set<std::string>> out;
    for (int t = 0; t < job.state.r.run.Nre; ++t) out.push_back(slots_of_number(codes, job.arrays.ILI.data[t]));
    for (const Linear_Restraint& r : job.state.kept.restraints)
        for (int t = 0; t < r.Restraint_Terms; ++t) out.push_back(slots_of_number(codes, r.Restraint_Param[t]));
    return out;
}

#define SAME(a, b, f) EXPECT_EQ((a).f, (b).f) << what << " " #f

// The records of two jobs read from control files, field by field on the
// records a save must keep; the codes are compared after the renumbering
// (number old -> renumbered[old]), the limits and restraints by the
// parameters they name.
void expect_same_job(const Engine_Job& x, const Engine_Job& y, const std::map<int, int>& renumbered) {
    const Engine_State& a = x.state;
    const Engine_State& b = y.state;
    std::string what = "header";
    SAME(a.kept.header, b.kept.header, NPATT);
    SAME(a.kept.header, b.kept.header, Title);
    SAME(a.kept.header, b.kept.header, Aut);
    SAME(a.kept.header, b.kept.header, Single_Pattern_Layout);
    what = "run";
    SAME(a.r.run, b.r.run, Nph);
    SAME(a.r.run, b.r.run, Nre);
    SAME(a.r.run, b.r.run, NLI);
    SAME(a.r.run, b.r.run, Cry);
    SAME(a.r.run, b.r.run, NCY);
    for (int i = 0; i < a.kept.header.NPATT; ++i) {
        what = "pattern " + std::to_string(i + 1);
        const Pattern_Control& p = a.r.pattern[i];
        const Pattern_Control& q = b.r.pattern[i];
        SAME(p, q, Nba); SAME(p, q, Nba_Sign); SAME(p, q, Bkg_No_List); SAME(p, q, Ratio_Negative);
        SAME(p, q, Lambda_Weight); SAME(p, q, muR); SAME(p, q, Iabscor); SAME(p, q, Lambda1); SAME(p, q, Lambda2);
        SAME(p, q, Thmin); SAME(p, q, Step); SAME(p, q, Thmax);
        EXPECT_EQ(p, q) << what;
        for (int k = 0; k < NGL; ++k)
            EXPECT_EQ(a.r.pattern_params[i].Glb_Value[k], b.r.pattern_params[i].Glb_Value[k]) << what << " slot " << k + 1;
    }
    int atoms = 0;
    for (int k = 0; k < a.r.run.Nph; ++k) {
        what = "phase " + std::to_string(k + 1);
        const Phase_Control& p = a.r.phase[k];
        const Phase_Control& q = b.r.phase[k];
        SAME(p, q, Nat); SAME(p, q, Jbt); SAME(p, q, Nvk); SAME(p, q, Nvk_Sign_Marker); SAME(p, q, Phase_Name);
        SAME(p, q, Space_Group_Symbol);
        EXPECT_EQ(a.r.vectors[k].Value, b.r.vectors[k].Value) << what << " vectors";
        const auto& u = a.r.phase_params[0].get().Par_Value[k];
        const auto& w = b.r.phase_params[0].get().Par_Value[k];
        for (int s = 0; s < MPAR; ++s) EXPECT_FLOAT_EQ(u[s], w[s]) << what << " slot " << s + 1;
        EXPECT_EQ(a.r.phase_pattern[0][k].Cell_Parameters, b.r.phase_pattern[0][k].Cell_Parameters) << what;
        for (int i = atoms; i < atoms + p.Nat; ++i) {
            const Atom_Entry& e = a.r.atoms[i];
            const Atom_Entry& f = b.r.atoms[i];
            what = "atom " + e.Atom;
            SAME(e, f, Atom); SAME(e, f, Typ); SAME(e, f, N_t); SAME(e, f, Spc); SAME(e, f, Vek); SAME(e, f, Mag);
            for (int s = 0; s < NAT_P; ++s) EXPECT_FLOAT_EQ(e.Atom_Value[s], f.Atom_Value[s]) << what << " slot " << s + 1;
        }
        atoms += p.Nat;
    }
    // The codes, renumbered.
    std::map<std::string, float> expected;
    for (const auto& [name, c] : codes_of(x)) {
        const int n = Code_Number(c);
        const auto m = renumbered.find(n);
        expected[name] = Pack_Code(m == renumbered.end() ? n : m->second, Code_Multiplier(c));
    }
    const auto got = codes_of(y);
    EXPECT_EQ(expected.size(), got.size());
    for (const auto& [name, c] : expected) {
        const auto g = got.find(name);
        ASSERT_NE(g, got.end()) << name;
        EXPECT_NEAR(g->second, c, 1e-4f) << name;
    }
    // The limits: bounds, names, steps and marks per line; the restraints.
    for (int t = 0; t < a.r.run.Nre; ++t) {
        what = "limit line " + std::to_string(t + 1);
        const int n = x.arrays.ILI.data[t], m = y.arrays.ILI.data[t];
        EXPECT_EQ(x.arrays.VLIM1.data[n - 1], y.arrays.VLIM1.data[m - 1]) << what;
        EXPECT_EQ(x.arrays.VLIM2.data[n - 1], y.arrays.VLIM2.data[m - 1]) << what;
        EXPECT_EQ(x.arrays.NAMPAR.data[n - 1], y.arrays.NAMPAR.data[m - 1]) << what;
        EXPECT_EQ(a.r.limits.Step[t], b.r.limits.Step[t]) << what;
        EXPECT_EQ(a.r.limits.Negative_Step[t], b.r.limits.Negative_Step[t]) << what;
        EXPECT_EQ(a.r.limits.Bound[t], b.r.limits.Bound[t]) << what;
    }
    ASSERT_EQ(a.kept.restraints.size(), b.kept.restraints.size());
    for (std::size_t r = 0; r < a.kept.restraints.size(); ++r) {
        const Linear_Restraint& e = a.kept.restraints[r];
        const Linear_Restraint& f = b.kept.restraints[r];
        what = "restraint " + e.Restraint_Id;
        SAME(e, f, Restraint_Id); SAME(e, f, Restraint_Terms); SAME(e, f, Restraint_Value); SAME(e, f, Restraint_Sigma);
        SAME(e, f, Restraint_Coeff);
    }
    EXPECT_EQ(targets_of(x), targets_of(y)) << "the limits and restraints name other parameters";
    EXPECT_EQ(a.kept.anneal.Accept, b.kept.anneal.Accept);
    EXPECT_EQ(a.kept.anneal.Accept_Negative, b.kept.anneal.Accept_Negative);
}

// The held records a save must leave as they are (the codes aside, which
// the first save renumbers).
void expect_held_unchanged(const Engine_State& before, const Engine_State& after) {
    std::string what = "held";
    for (int i = 0; i < before.kept.header.NPATT; ++i) {
        const Pattern_Control& p = before.r.pattern[i];
        const Pattern_Control& q = after.r.pattern[i];
        SAME(p, q, Nba); SAME(p, q, Nba_Sign); SAME(p, q, Lambda_Weight); SAME(p, q, muR); SAME(p, q, Iabscor);
        SAME(p, q, Ratio_Negative);
    }
    for (int k = 0; k < before.r.run.Nph; ++k) {
        SAME(before.r.phase[k], after.r.phase[k], Nvk);
        SAME(before.r.phase[k], after.r.phase[k], Nvk_Sign_Marker);
        EXPECT_EQ(before.r.vectors[k].Value, after.r.vectors[k].Value) << "phase " << k + 1;
    }
    for (int i = 0; i < NATS; ++i) EXPECT_EQ(before.r.atoms[i].Atom_Value, after.r.atoms[i].Atom_Value) << "atom " << i + 1;
    EXPECT_EQ(before.r.limits.Step, after.r.limits.Step);
    EXPECT_EQ(before.r.limits.Negative_Step, after.r.limits.Negative_Step);
    EXPECT_EQ(before.kept.anneal.Accept, after.kept.anneal.Accept);
    EXPECT_EQ(before.kept.anneal.Accept_Negative, after.kept.anneal.Accept_Negative);
}

struct Saved {
    std::string first, second;
};

// The editor's road: read, save, save again.
Saved open_and_save_twice(Scratch_Dir& dir, Engine_Job& job, const std::string& text) {
    dir.write("job.pcr", text);
    EXPECT_TRUE(Read_Editor_Job(job, "job.pcr")) << status_text();
    const Engine_State held = job.state;
    Saved s;
    Editor_Save_Result r = Save_Editor_Job(job, "saved.pcr");
    EXPECT_TRUE(r.saved) << status_text();
    EXPECT_FALSE(r.diverted);
    s.first = dir.read("saved.pcr");
    expect_held_unchanged(held, job.state);
    // The steps before the writer may run more than once.
    EXPECT_TRUE(Prepare_Job_For_Write(job)) << status_text();
    r = Save_Editor_Job(job, "saved.pcr");
    EXPECT_TRUE(r.saved) << status_text();
    s.second = dir.read("saved.pcr");
    expect_held_unchanged(held, job.state);
    return s;
}

}  // namespace

TEST(Editor_Save, SavingLeavesTheJobAndTwoSavesAreTheSame) {
    Scratch_Dir dir;
    Message_Capture capture;
    set_names(dir);
    const std::string text = fixture("editor_signs.pcr");
    dir.write("job.pcr", text);
    auto first = read_raw("job.pcr");
    ASSERT_EQ(core::line_reader_state().Status, 0) << status_text();

    auto job = std::make_unique<Engine_Job>();
    const Saved s = open_and_save_twice(dir, *job, text);
    EXPECT_EQ(s.first, s.second) << "the second save differs";
    // The editor holds Nba with the file's sign.
    EXPECT_EQ(job->state.r.pattern[0].Nba, -3);

    // The saved file read again: the records read first, with the numbers
    // 1, 2, 5, 9 compacted to 1, 2, 4, 3. (Four numbers in use, so R = 4;
    // the free numbers 3, 4, 6, 7, 8 are taken from below by the highest
    // numbers in use above R: 9 takes 3, then 8, 7, 6 carry nothing, 5
    // takes 4.)
    auto again = read_raw("saved.pcr");
    ASSERT_EQ(core::line_reader_state().Status, 0) << status_text() << "\n" << s.first;
    expect_same_job(*first, *again, {{9, 3}, {5, 4}});
    EXPECT_EQ(again->state.r.run.Refined_Parameter_Count, 4);

    // The lines themselves, in the columns of the format: Nba -3 on the
    // flag line (19I4), Ratio -0.50000 (F9.5) and muR -0.3000 (F8.4), Nvk
    // -1 of the vector given with its opposite, the rigid group's THETA
    // 60 degrees (F9.3, not 60 x 57.3 = 3437.747), the limit steps with
    // their signs (F12.4) on the numbers 2, 4 and 3, the restraints on 1, 2
    // and 4.
    const std::string& t = s.first;
    EXPECT_EQ(line_after(t, "!Job Npr Nph Nba").substr(8, 8), "   2  -3");
    EXPECT_EQ(line_after(t, "! Lambda1").substr(18, 9), " -0.50000");
    EXPECT_EQ(line_after(t, "! Lambda1").substr(52, 8), " -0.3000");
    EXPECT_EQ(line_after(t, "!Nat Dis Ang Pr1").substr(0, 4), "   2");
    EXPECT_NE(t.find("       100.000  -1   5   0\n"), std::string::npos) << t;
    EXPECT_NE(t.find("  2.00000  1.00000  1.00000   60.000   30.000  0"), std::string::npos) << t;
    EXPECT_NE(t.find("\n   2      0.0000      1.0000     -0.5000   0  Scale_p1\n"), std::string::npos) << t;
    EXPECT_NE(t.find("\n   4      0.0000      1.0000      0.2000   1  X_Fe1\n"), std::string::npos) << t;
    EXPECT_NE(t.find("\n   3     10.0000    170.0000     -5.0000   0  Theta_C1\n"), std::string::npos) << t;
    EXPECT_NE(t.find("\n  1.0000  1  -1.0000  2"), std::string::npos) << t;
    EXPECT_NE(t.find("\n  1.0000  4"), std::string::npos) << t;

    // A third save of the job read from the saved file gives the same bytes.
    auto third = std::make_unique<Engine_Job>();
    ASSERT_TRUE(Read_Editor_Job(*third, "saved.pcr")) << status_text();
    ASSERT_TRUE(Save_Editor_Job(*third, "third.pcr").saved) << status_text();
    EXPECT_EQ(dir.read("third.pcr"), s.first);
}

// A simulated-annealing job: Accept and the limit steps keep their signs
// through the saves (the held values stay magnitudes with their marks), and
// the rigid group's angles in degrees stay in degrees.
TEST(Editor_Save, AnnealingSettingsKeepTheirSigns) {
    Scratch_Dir dir;
    Message_Capture capture;
    set_names(dir);
    const std::string text = fixture("editor_anneal.pcr");
    dir.write("job.pcr", text);
    auto first = read_raw("job.pcr");
    ASSERT_EQ(core::line_reader_state().Status, 0) << status_text();
    EXPECT_TRUE(first->state.kept.anneal.Accept_Negative);

    auto job = std::make_unique<Engine_Job>();
    const Saved s = open_and_save_twice(dir, *job, text);
    EXPECT_EQ(s.first, s.second) << "the second save differs";
    const std::string& t = s.first;
    // Accept -0.02 in F9.5; the steps in F12.4 as the file gave them: -8,
    // 12 and -0.0002 (the least size of a search's rewrite is not the
    // editor's: the save changes no step the user gave).
    EXPECT_NE(t.find("\n  6.00000   0.8500 -0.02000       40        3        0        31415\n"), std::string::npos) << t;
    EXPECT_NE(t.find("\n   1      0.0000    180.0000     -8.0000   0  THETA\n"), std::string::npos) << t;
    EXPECT_NE(t.find("\n   2      0.0000    360.0000     12.0000   1  PHI\n"), std::string::npos) << t;
    EXPECT_NE(t.find("\n   3      0.0000    360.0000     -0.0002   1  CHI\n"), std::string::npos) << t;
    // THETA and PHI of the group (2F9.3) and CHI (F9.3 in the third line) in degrees.
    EXPECT_NE(t.find("   45.000  120.000  0"), std::string::npos) << t;
    EXPECT_NE(t.find("   15.000    0.000     1     1\n"), std::string::npos) << t;

    auto again = read_raw("saved.pcr");
    ASSERT_EQ(core::line_reader_state().Status, 0) << status_text() << "\n" << t;
    expect_same_job(*first, *again, {});
}

// Automatic numbering with a limit on a number no code carries (3) and a
// newly refined slot (B of O1, code 1.0): the new slot takes 3, the first
// free number, and 9 moves to 4; the limit on 3 named no parameter and is
// moved above the numbers in use (to 10, one above the largest number met,
// 9), so that it does not name the new one.
TEST(Editor_Save, AReferenceToAGapDoesNotNameANewParameter) {
    Scratch_Dir dir;
    Message_Capture capture;
    set_names(dir);
    std::string text = fixture("editor_signs.pcr");
    auto replace = [&](const std::string& from, const std::string& to) {
        const std::size_t at = text.find(from);
        ASSERT_NE(at, std::string::npos) << from;
        text.replace(at, from.size(), to);
    };
    // Nre 3 -> 4 on the flag line, O1's B code 1.0, and a fourth limit line.
    replace("   0   0   0   0   0   0   0   0   0   3   0   0   0   0   1",
            "   0   0   0   0   0   0   0   0   0   4   0   0   0   0   1");
    replace("               0.00   -51.50     0.00     0.00     0.00", "               0.00   -51.50     0.00     1.00     0.00");
    replace("   9     10.0000    170.0000     -5.0000   0  Theta_C1\n",
            "   9     10.0000    170.0000     -5.0000   0  Theta_C1\n   3      1.0000      2.0000      0.0000   0  Gap\n");
    auto job = std::make_unique<Engine_Job>();
    const Saved s = open_and_save_twice(dir, *job, text);
    EXPECT_EQ(s.first, s.second) << "the second save differs";
    auto again = read_raw("saved.pcr");
    ASSERT_EQ(core::line_reader_state().Status, 0) << status_text() << "\n" << s.first;
    const Engine_Job& j = *again;
    ASSERT_EQ(j.state.r.run.Nre, 4);
    EXPECT_EQ(j.arrays.ILI.data[0], 2);
    EXPECT_EQ(j.arrays.ILI.data[1], 5);
    EXPECT_EQ(j.arrays.ILI.data[2], 4);
    EXPECT_EQ(j.arrays.ILI.data[3], 10);
    EXPECT_EQ(j.arrays.VLIM1.data[9], 1.0f);
    EXPECT_EQ(j.arrays.VLIM2.data[9], 2.0f);
    const auto codes = codes_of(j);
    EXPECT_EQ(slots_of_number(codes, 3), (std::set<std::string>{"atom O1 slot 4"}));
    EXPECT_EQ(slots_of_number(codes, 4), (std::set<std::string>{"atom C1 slot 7"}));
    EXPECT_EQ(slots_of_number(codes, 5), (std::set<std::string>{"atom Fe1 slot 1", "atom O1 slot 2"}));
    EXPECT_TRUE(slots_of_number(codes, 10).empty());
    EXPECT_EQ(j.state.r.run.Refined_Parameter_Count, 5);
}

// A background kind chosen in a dialog is written as chosen: the job read
// with Nba -3 (sign record -1) set to 10 points of linear interpolation is
// written with 10, not -10 (which would be cubic splines), and reads back so.
TEST(Editor_Save, ABackgroundKindChangedIsWrittenAsChosen) {
    Scratch_Dir dir;
    Message_Capture capture;
    set_names(dir);
    dir.write("job.pcr", fixture("editor_signs.pcr"));
    auto job = std::make_unique<Engine_Job>();
    ASSERT_TRUE(Read_Editor_Job(*job, "job.pcr")) << status_text();
    Pattern_Control& p = job->state.r.pattern[0];
    ASSERT_EQ(p.Nba, -3);
    ASSERT_EQ(p.Nba_Sign, -1);
    p.Nba = 10;
    for (int k = 0; k < 10; ++k) {
        p.Bkg_Position[k] = 10.0f + 10.0f * k;
        job->state.r.pattern_params[0].Glb_Value[13 + k] = 100.0f + k;
        job->state.r.pattern_params[0].Glb_Code[13 + k] = 0.0f;
    }
    ASSERT_TRUE(Save_Editor_Job(*job, "saved.pcr").saved) << status_text();
    EXPECT_EQ(job->state.r.pattern[0].Nba, 10);
    const std::string t = dir.read("saved.pcr");
    EXPECT_EQ(line_after(t, "!Job Npr Nph Nba").substr(8, 8), "   2  10") << t;
    auto back = read_raw("saved.pcr");
    ASSERT_EQ(core::line_reader_state().Status, 0) << status_text() << "\n" << t;
    EXPECT_EQ(back->state.r.pattern[0].Nba, 10);
    EXPECT_EQ(back->state.r.pattern[0].Nba_Sign, 1);
    EXPECT_EQ(back->state.r.pattern[0].Bkg_Position[9], 100.0f);
    EXPECT_EQ(back->state.r.pattern_params[0].Glb_Value[22], 109.0f);
}

// Saves that do not replace the target: a directory that does not exist
// (nothing written, the writer's message naming the file), and a value too
// wide for its field (the job goes to the ".new" file, the target keeps its
// bytes, and the result says it is not a save).
TEST(Editor_Save, SavesThatLeaveTheTargetAsItWas) {
    Scratch_Dir dir;
    Message_Capture capture;
    set_names(dir);
    dir.write("job.pcr", fixture("editor_signs.pcr"));
    const std::string old_bytes = "old contents\n";
    dir.write("saved.pcr", old_bytes);
    {
        auto job = std::make_unique<Engine_Job>();
        ASSERT_TRUE(Read_Editor_Job(*job, "job.pcr")) << status_text();
        const Editor_Save_Result r = Save_Editor_Job(*job, "no_such_dir/saved.pcr");
        EXPECT_FALSE(r.saved);
        EXPECT_FALSE(r.diverted);
        EXPECT_EQ(r.file, "");
        EXPECT_EQ(core::line_reader_state().Status, 100);
        EXPECT_EQ(core::line_reader_state().Message_Lines[0],
                  "Error opening file: no_such_dir/saved.pcr (the directory no_such_dir cannot be written: No such "
                  "file or directory)");
        EXPECT_FALSE(fs::exists(dir.path() / "no_such_dir"));
    }
    {
        auto job = std::make_unique<Engine_Job>();
        ASSERT_TRUE(Read_Editor_Job(*job, "job.pcr")) << status_text();
        // 12345.678 needs 9 characters before the decimals of F9.6.
        job->state.r.pattern[0].Lambda1 = 12345.678f;
        const Editor_Save_Result r = Save_Editor_Job(*job, "saved.pcr");
        EXPECT_FALSE(r.saved);
        EXPECT_TRUE(r.diverted);
        EXPECT_EQ(r.file, "saved.new");
        EXPECT_EQ(dir.read("saved.pcr"), old_bytes);
        EXPECT_NE(dir.read("saved.new").find("*********"), std::string::npos);
    }
}

// The symmetry constraints run at every save: in a tetragonal group with
// refined cell lengths and an atom on a special position (and one whose x is
// refined with a code still unnumbered, 1.0) the first save constrains the
// codes, and a second save gives the same bytes.
TEST(Editor_Save, SymmetryConstraintsGiveTheSameSaveTwice) {
    Scratch_Dir dir;
    Message_Capture capture;
    set_names(dir);
    std::string text = fixture("editor_signs.pcr");
    auto replace = [&](const std::string& from, const std::string& to) {
        const std::size_t at = text.find(from);
        ASSERT_NE(at, std::string::npos) << from;
        text.replace(at, from.size(), to);
    };
    replace("P 1                      <--Space group symbol\n!Atom   Typ       X",
            "P 4/m m m                <--Space group symbol\n!Atom   Typ       X");
    replace("Fe1    FE     0.10000  0.20000  0.30000", "Fe1    FE     0.00000  0.00000  0.50000");
    replace("O1     O      0.40000  0.50000  0.60000", "O1     O      0.25000  0.00000  0.00000");
    replace("               0.00   -51.50     0.00     0.00     0.00", "               1.00     0.00     0.00     0.00     0.00");
    replace("   5.000000   6.000000   7.000000  80.000000  95.000000 100.000000\n    0.00000    0.00000",
            "   5.000000   5.000000   7.000000  90.000000  90.000000  90.000000\n   71.00000   81.00000");
    auto job = std::make_unique<Engine_Job>();
    const Saved s = open_and_save_twice(dir, *job, text);
    EXPECT_EQ(s.first, s.second) << "the second save differs";
    auto again = read_raw("saved.pcr");
    ASSERT_EQ(core::line_reader_state().Status, 0) << status_text() << "\n" << s.first;
    const auto codes = codes_of(*again);
    // a and b tied (one parameter), the position of Fe1 on 4/mmm fixed.
    const auto a = codes.find("phase 1 pattern 1 slot 6"), b = codes.find("phase 1 pattern 1 slot 7");
    ASSERT_NE(a, codes.end());
    ASSERT_NE(b, codes.end());
    EXPECT_EQ(Code_Number(a->second), Code_Number(b->second));
    EXPECT_EQ(codes.count("atom Fe1 slot 1"), 0u);
    EXPECT_EQ(codes.count("atom O1 slot 1"), 1u);
    auto third = std::make_unique<Engine_Job>();
    ASSERT_TRUE(Read_Editor_Job(*third, "saved.pcr")) << status_text();
    ASSERT_TRUE(Save_Editor_Job(*third, "third.pcr").saved) << status_text();
    EXPECT_EQ(dir.read("third.pcr"), s.first);
}

// A job read without automatic numbering (Aut 0) is saved so: the same
// tetragonal job as above gets none of the constraints kesref applies only
// with Aut 1 (Fe1's x on the special position keeps its number 5), and a
// code ticked in the editor (O1's B, a multiplier without a number) is
// written with a number of its own, the count following. The reader ties b
// to a (71) whatever Aut holds, so the numbers 1, 2, 5, 7, 9 and the new
// one are compacted to 1..6: the new code takes 3, 9 takes 4 and 7 takes 6.
TEST(Editor_Save, AJobWithoutAutomaticNumberingKeepsIt) {
    Scratch_Dir dir;
    Message_Capture capture;
    set_names(dir);
    std::string text = fixture("editor_signs.pcr");
    auto replace = [&](const std::string& from, const std::string& to) {
        const std::size_t at = text.find(from);
        ASSERT_NE(at, std::string::npos) << from;
        text.replace(at, from.size(), to);
    };
    replace("   0   5   2  -3   0   0   0   0   0   0   0   0   0   3   0   0   0   0   1",
            "   0   5   2  -3   0   0   0   0   0   0   0   0   0   3   0   0   0   0   0");
    replace("P 1                      <--Space group symbol\n!Atom   Typ       X",
            "P 4/m m m                <--Space group symbol\n!Atom   Typ       X");
    replace("Fe1    FE     0.10000  0.20000  0.30000", "Fe1    FE     0.00000  0.00000  0.50000");
    replace("O1     O      0.40000  0.50000  0.60000", "O1     O      0.25000  0.00000  0.00000");
    replace("   5.000000   6.000000   7.000000  80.000000  95.000000 100.000000\n    0.00000    0.00000",
            "   5.000000   5.000000   7.000000  90.000000  90.000000  90.000000\n   71.00000   81.00000");
    dir.write("job.pcr", text);
    auto job = std::make_unique<Engine_Job>();
    ASSERT_TRUE(Read_Editor_Job(*job, "job.pcr")) << status_text();
    EXPECT_EQ(job->state.kept.header.Aut, 0);
    // The tick of a refine box: code 1, a multiplier without a number.
    ASSERT_EQ(job->state.r.atoms[1].Atom, "O1");
    job->state.r.atoms[1].Atom_Code[3] = 1.0f;
    ASSERT_TRUE(Save_Editor_Job(*job, "saved.pcr").saved) << status_text();
    const std::string first = dir.read("saved.pcr");
    EXPECT_EQ(line_after(first, "!Job Npr Nph Nba").substr(68), "   0   0") << first;
    auto again = read_raw("saved.pcr");
    ASSERT_EQ(core::line_reader_state().Status, 0) << status_text() << "\n" << first;
    EXPECT_EQ(again->state.kept.header.Aut, 0);
    EXPECT_EQ(again->state.r.run.Refined_Parameter_Count, 6);
    const auto codes = codes_of(*again);
    EXPECT_EQ(slots_of_number(codes, 6), (std::set<std::string>{"phase 1 pattern 1 slot 6", "phase 1 pattern 1 slot 7"}));
    EXPECT_EQ(slots_of_number(codes, 4), (std::set<std::string>{"atom C1 slot 7"}));
    EXPECT_EQ(slots_of_number(codes, 3), (std::set<std::string>{"atom O1 slot 4"}));
    EXPECT_EQ(slots_of_number(codes, 5), (std::set<std::string>{"atom Fe1 slot 1", "atom O1 slot 2"}));
    // A second save of the job read back gives the same bytes.
    auto third = std::make_unique<Engine_Job>();
    ASSERT_TRUE(Read_Editor_Job(*third, "saved.pcr")) << status_text();
    ASSERT_TRUE(Save_Editor_Job(*third, "third.pcr").saved) << status_text();
    EXPECT_EQ(dir.read("third.pcr"), first);
}

// A linear-restraint line that does not decode. The refinement programs
// refuse the file with the reader's message. The editor's build reads it
// without restraints (NLI 0; the closing scan passes over their lines), so
// that the user can open the job to mend it, and keeps the line for the
// editor's warning; everything else is what the same file with good
// restraint lines gives.
TEST(Editor_Save, AnUndecodableRestraintLineIsReadWithoutRestraintsInTheEditor) {
    Scratch_Dir dir;
    Message_Capture capture;
    set_names(dir);
    const std::string good = fixture("editor_signs.pcr");
    const std::string line = "R1       2     1.000000     0.010000";
    const std::size_t at = good.find(line);
    ASSERT_NE(at, std::string::npos);
    std::string bad = good;
    bad.replace(at, line.size(), "R1  two  0.500000  0.010000");
    int bad_line = 1;
    for (std::size_t i = 0; i < at; ++i) bad_line += good[i] == '\n';
    dir.write("good.pcr", good);
    dir.write("bad.pcr", bad);
    auto first = read_raw("good.pcr");
    ASSERT_EQ(core::line_reader_state().Status, 0) << status_text();
    ASSERT_EQ(first->state.r.run.NLI, 2);
    auto job = read_raw("bad.pcr");
    if (NPATT != 7) {
        EXPECT_EQ(core::line_reader_state().Status, 100);
        EXPECT_EQ(status_text().find(" Error reading the  2 linear restraints# ") != std::string::npos, true)
            << status_text();
        return;
    }
    ASSERT_EQ(core::line_reader_state().Status, 0) << status_text();
    EXPECT_EQ(job->state.r.run.NLI, 0);
    EXPECT_TRUE(job->state.kept.restraints.empty());
    EXPECT_EQ(editor_read_state().Unread_Restraint_Line, bad_line);
    EXPECT_EQ(editor_read_state().Unread_Restraint_Text, "R1  two  0.500000  0.010000");
    // The phases, atoms and patterns read are those of the good file.
    ASSERT_EQ(job->state.r.run.Nph, first->state.r.run.Nph);
    for (int k = 0; k < first->state.r.run.Nph; ++k)
        EXPECT_EQ(job->state.r.phase[static_cast<std::size_t>(k)], first->state.r.phase[static_cast<std::size_t>(k)])
            << "phase " << k + 1;
    EXPECT_EQ(job->state.r.atoms, first->state.r.atoms);
    for (int i = 0; i < first->state.kept.header.NPATT; ++i)
        EXPECT_EQ(job->state.r.pattern[static_cast<std::size_t>(i)], first->state.r.pattern[static_cast<std::size_t>(i)])
            << "pattern " << i + 1;
    EXPECT_EQ(job->state.r.limits, first->state.r.limits);
    // A good file read after it has no unread line.
    read_raw("good.pcr");
    EXPECT_EQ(editor_read_state().Unread_Restraint_Line, 0);
}

// The editor's save changes no value the file gave: a coordinate and an
// occupancy of eight decimals (more than their F9.5 and F10.5 fields hold)
// are written with their eight decimals, the fields widened; values the
// fields hold are written as laid out. Both saves give the same bytes, and
// the engine's reader (kesref's, in the 80-pattern build) reads the saved
// file back to the values the file gave. The refinement programs' rewrite
// keeps its fields (the occupancy to five decimals there).
TEST(Editor_Save, ValuesWithMoreDigitsThanTheirFieldsAreSavedWithThem) {
    Scratch_Dir dir;
    Message_Capture capture;
    set_names(dir);
    std::string text = fixture("editor_signs.pcr");
    const std::string line = "Fe1    FE     0.10000  0.20000  0.30000  0.50000  1.00000";
    const std::size_t at = text.find(line);
    ASSERT_NE(at, std::string::npos);
    text.replace(at, line.size(), "Fe1    FE     0.12345678  0.20000  0.30000  0.50000  0.04166667");
    auto job = std::make_unique<Engine_Job>();
    const Saved s = open_and_save_twice(dir, *job, text);
    EXPECT_EQ(s.first, s.second) << "the second save differs";
    // The fields after the label and type (13 columns): X in F9.5 and Occ
    // in F10.5, each three columns wider for its three more decimals (F12.8
    // and F13.8); Y, Z and Biso as laid out.
    EXPECT_NE(s.first.find("\nFe1    FE      0.12345678  0.20000  0.30000  0.50000   0.04166667   0"),
              std::string::npos)
        << s.first;
    auto again = read_raw("saved.pcr");
    ASSERT_EQ(core::line_reader_state().Status, 0) << status_text() << "\n" << s.first;
    const auto& v = again->state.r.atoms[0].Atom_Value;
    // The single-precision values nearest the decimals written in the file.
    EXPECT_EQ(v[0], 0.12345678f);
    EXPECT_EQ(v[4], 0.04166667f);
    EXPECT_EQ(v[1], 0.2f);
    // The rewrite of a run: the fields as they are.
    const Pcr_Writer_Context run = Pcr_File_Lines(*again, Pcr_Write_Mode::Run);
    bool found = false;
    for (const std::string& l : run.lines)
        if (l.starts_with("Fe1 ")) {
            found = true;
            EXPECT_NE(l.find("  0.12346  0.20000  0.30000  0.50000   0.04167"), std::string::npos) << l;
        }
    EXPECT_TRUE(found);
}
