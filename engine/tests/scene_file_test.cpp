// SPDX-License-Identifier: GPL-3.0-or-later
// The scene file of a phase: whole files written by hand from the layout
// (a phase of its own, a phase with nuclear and magnetic structure), then a
// table of single lines (view and background keywords, colour names, cell
// and box texts, element symbols, the magnetic layouts).
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>

#include "engine_checks.hpp"
#include "engine_fixture.hpp"
#include "kestrel/core/units.hpp"
#include "kestrel/engine/job/job.hpp"
#include "kestrel/engine/outputs/final_outputs.hpp"
#include "kestrel/engine/outputs/scene_colours.hpp"

namespace kestrel::engine {
namespace {

using namespace test;

std::string pad(std::string s, std::size_t n) {
    s.resize(std::max(s.size(), n), ' ');
    return s;
}

void add_atom(Engine_Job& job, int index, const char* label, const char* typ, float x, float y, float z,
              const char* comment, int n_t = 0) {
    Atom_Entry& a = job.state.r.atoms[static_cast<std::size_t>(index)];
    a.Atom = label;
    a.Typ = typ;
    a.Atom_Value[0] = x;
    a.Atom_Value[1] = y;
    a.Atom_Value[2] = z;
    a.Atom_Comment = comment;
    a.N_t = n_t;
}

// Rock salt NiO as phase 2 (after one atom of phase 1).
void nio(Engine_Job& job) {
    auto& r = job.state.r;
    r.run.Nph = 2;
    r.phase[0].Nat = 1;
    Phase_Control& pc = r.phase[1];
    pc.Phase_Name = "NiO VIEW 0 0 1 BKG white";
    pc.Space_Group_Symbol = "F m -3 m";
    pc.Cell_Comment = "# DISPLAY MULTIPLE BOX -0.2 1.2 -0.2 1.2 -0.2 1.2";
    pc.Nat = 2;
    r.phase_pattern[0][1].Cell_Parameters = {4.1771f, 4.1771f, 4.1771f, 90.0f, 90.0f, 90.0f};
    add_atom(job, 0, "Si", "SI", 0.1f, 0.1f, 0.1f, "# BOND Si Si 0 3");
    add_atom(job, 1, "Ni", "NI", 0.0f, 0.0f, 0.0f, "# RADIUS 0.6 COLOR gold BOND Ni O 0.0 2.2");
    add_atom(job, 2, "O", "O2-", 0.5f, 0.5f, 0.5f, "");
}

Lines scene(Engine_Job& job, int k, int first_atom, int host) {
    EXPECT_EQ(core::unit_open(131, "job.qsc", core::Open_Status::Replace, core::Open_Action::Write), 0);
    Write_Qsc_Scene(job, k, first_atom, 131, host);
    EXPECT_EQ(core::unit_close(131), 0);
    Lines l;
    std::ifstream in("job.qsc");
    for (std::string s; std::getline(in, s);) l.push_back(s);
    return l;
}

TEST(SceneFile, PhaseOfItsOwn) {
    Scratch_Dir dir;
    Stop_Capture cap;
    Engine_Job job;
    nio(job);
    // The name after VIEW keeps its case, so "white" stays a word; the cell
    // text runs from after "#" to before BOX, the box line from BOX to the
    // 80th character of the cell-line text; Ni's attributes stop before
    // BOND and its gold becomes 1.00 0.84 0.00 1.00; O2- gives O.
    const Lines want = {
        "!   FILE for Latticeview: generated automatically by Kestrel ",
        pad("!Title: NiO VIEW 0 0 1 BKG white", 8 + 164),
        "SPACEG F m -3 m            ",
        "CELL     4.177100    4.177100    4.177100  90.0000  90.0000  90.0000   DISPLAY MULTIPLE ",
        pad("BOX -0.2 1.2 -0.2 1.2 -0.2 1.2", 80 - 19),
        "VIEW 0 0 1",
        "BKG  white",
        "ATOM Ni      Ni      0.00000  0.00000  0.00000   RADIUS 0.6 COLOR  1.00 0.84 0.00 1.00",
        "ATOM O       O       0.50000  0.50000  0.50000  ",
        pad("BOND Ni O 0.0 2.2", 80 - 24),
    };
    expect_lines(scene(job, 2, 1, 0), want);
}

TEST(SceneFile, PhaseWithNuclearAndMagneticStructure) {
    Scratch_Dir dir;
    Stop_Capture cap;
    Engine_Job job;
    auto& r = job.state.r;
    Phase_Control& pc = r.phase[0];
    pc.Phase_Name = "FeO magnetic";
    pc.Space_Group_Symbol = "C 2/m";
    pc.Cell_Comment = "# DISPLAY MULTIPLE";
    pc.Nat = 1;
    pc.Isy = 2;
    pc.Cen = 2;
    pc.Sym_Lines = {"  SYMM x,y,z  1", "MSYM u,v,w,1", "SYMM -x,y+1/2,-z"};
    pc.Sym_Line_Count = 3;
    r.phase_pattern[0][0].Cell_Parameters = {5.0f, 6.0f, 7.0f, 90.0f, 100.0f, 90.0f};
    // N_type 3 (a magnetic form factor, bit 2 set): the symbol from the
    // species' second and third characters.
    add_atom(job, 0, "Fe1", "MFE3", 0.25f, 0.0f, 0.5f, "# COLOR RED RADIUS 1", 3);
    const Lines want = {
        "!   FILE for Latticeview: generated automatically by Kestrel ",
        "!Title: FeO magnetic",
        "GENR x,y,z",
        "GENR -x,y+1/2,-z",
        "GENR -x,-y,-z",
        "GENR x+1/2,y+1/2,z",
        "CELL     5.000000    6.000000    7.000000  90.0000 100.0000  90.0000   DISPLAY MULTIPLE",
        "BOX   -0.15  1.15   -0.15  1.15    -0.15  1.15 ",
        // RED followed by one blank only is no colour name.
        "ATOM Fe1     Fe      0.25000  0.00000  0.50000   COLOR RED RADIUS 1",
    };
    const Lines l = scene(job, 1, 0, -10);
    ASSERT_GE(l.size(), want.size());
    expect_lines(Lines(l.begin(), l.begin() + static_cast<std::ptrdiff_t>(want.size())), want);
    // The magnetic block follows the ATOM lines: the atom with a magnetic
    // form factor as a magnetic atom, its moment as stored (all zero here).
    ASSERT_GE(l.size(), want.size() + 3);
    EXPECT_EQ(l[want.size()], " ");
    EXPECT_EQ(l[want.size() + 1], "{");
    EXPECT_EQ(l[want.size() + 2], "LATTICE C");
    EXPECT_EQ(l[l.size() - 3], "MATOM Fe1     Fe      0.25000  0.00000  0.50000  SCALE 1.0 GROUP ");
    EXPECT_EQ(l.back(), "}");
}

struct Line_Case {
    const char* name;
    std::function<void(Engine_Job&)> change;
    int host;
    std::size_t line;  // 0-based
    std::string want;
};

const Line_Case line_cases[] = {
    {"Background_without_view_converts_the_colour", [](Engine_Job& j) { j.state.r.phase[1].Phase_Name = "NiO BKG white"; },
     0, 5, "BKG  1.00 1.00 1.00 1.00"},
    {"Later_view_keyword_wins", [](Engine_Job& j) { j.state.r.phase[1].Phase_Name = "NiO ROTAX 1 0 0 VIEW 0 1 0"; },
     0, 5, "VIEW 0 1 0"},
    {"Sview_alone", [](Engine_Job& j) { j.state.r.phase[1].Phase_Name = "NiO SVIEW 1 1 0"; }, 0, 5, "SVIEW 1 1 0"},
    {"Cell_line_without_hash", [](Engine_Job& j) { j.state.r.phase[1].Cell_Comment = ""; }, 0, 3,
     "CELL     4.177100    4.177100    4.177100  90.0000  90.0000  90.0000   DISPLAY MULTIPLE"},
    {"Default_box", [](Engine_Job& j) { j.state.r.phase[1].Cell_Comment = ""; }, 0, 4,
     "BOX   -0.15  1.15   -0.15  1.15    -0.15  1.15 "},
    {"Species_MN", [](Engine_Job& j) { j.state.r.atoms[1].Typ = "MN"; }, 0, 7,
     "ATOM Ni      Mn      0.00000  0.00000  0.00000   RADIUS 0.6 COLOR  1.00 0.84 0.00 1.00"},
    {"Species_FE_plus_3", [](Engine_Job& j) { j.state.r.atoms[1].Typ = "FE+3"; }, 0, 7,
     "ATOM Ni      Fe      0.00000  0.00000  0.00000   RADIUS 0.6 COLOR  1.00 0.84 0.00 1.00"},
    {"Deeppink_before_pink", [](Engine_Job& j) { j.state.r.atoms[1].Atom_Comment = "#COLOR deeppink"; }, 0, 7,
     "ATOM Ni      Ni      0.00000  0.00000  0.00000  COLOR  1.00 0.08 0.57 1.00"},
    {"Magnetic_phase_of_its_own_not_centric", [](Engine_Job& j) { j.state.r.phase[1].Cen = 1; }, -1, 2,
     "SPACEG F 1"},
    {"Magnetic_phase_of_its_own_centric", [](Engine_Job& j) { j.state.r.phase[1].Cen = 2; }, -1, 2,
     "SPACEG F m -3 m            "},
};

class SceneLine : public ::testing::TestWithParam<Line_Case> {};

TEST_P(SceneLine, Holds) {
    const Line_Case& c = GetParam();
    Scratch_Dir dir;
    Stop_Capture cap;
    Engine_Job job;
    nio(job);
    c.change(job);
    const Lines l = scene(job, 2, 1, c.host);
    ASSERT_GT(l.size(), c.line);
    EXPECT_EQ(l[c.line], c.want);
}

INSTANTIATE_TEST_SUITE_P(Cases, SceneLine, ::testing::ValuesIn(line_cases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(SceneFile, LayoutsWithoutAtomLines) {
    Scratch_Dir dir;
    Stop_Capture cap;
    Engine_Job job;
    nio(job);
    // A magnetic phase of its own: the header part, no ATOM lines, then the
    // magnetic block (blank, "{", LATTICE, K, SYMM, MSYM, a MATOM and an SKP
    // line per atom, "}").
    const Lines own = scene(job, 2, 1, -1);
    ASSERT_EQ(own.size(), 7u + 11u);
    EXPECT_EQ(own[7], " ");
    EXPECT_EQ(own[8], "{");
    EXPECT_EQ(own[9], "LATTICE F");
    for (const std::string& s : own) EXPECT_NE(s.rfind("ATOM", 0), 0u) << s;
    // Joining phase 1's file: nothing of the header part, the block alone.
    const Lines joined = scene(job, 2, 1, 1);
    ASSERT_EQ(joined.size(), 11u);
    EXPECT_EQ(joined[1], "{");
    EXPECT_EQ(joined.back(), "}");
    // No atoms: the header part alone.
    job.state.r.phase[1].Nat = 0;
    EXPECT_EQ(scene(job, 2, 1, 0).size(), 7u);
}

TEST(SceneFile, JobsWriteScenesThroughTheProgramsOwnRoutine) {
    // The cycle loop's per-cycle scenes go through the job's routine, which
    // is this writer unless a program gives another.
    Scratch_Dir dir;
    Stop_Capture cap;
    Engine_Job job;
    nio(job);
    ASSERT_TRUE(job.routines.Write_Qsc_Scene);
    ASSERT_EQ(core::unit_open(132, "job2.qsc", core::Open_Status::Replace, core::Open_Action::Write), 0);
    job.routines.Write_Qsc_Scene(job, 2, 1, 132, 0);
    ASSERT_EQ(core::unit_close(132), 0);
    EXPECT_EQ(dir.read("job2.qsc").rfind("!   FILE for Latticeview", 0), 0u);
}

TEST(SceneColours, TableAndSearchOrder) {
    // The table as the scene files define it: 19 names, BLACK first, GOLD last.
    ASSERT_EQ(Scene_Colours.size(), 19u);
    EXPECT_STREQ(Scene_Colours[0].Name, "BLACK");
    EXPECT_STREQ(Scene_Colours[18].Name, "GOLD");
    EXPECT_EQ(Scene_Colour_Values(9), " 0.54 0.27 0.07 1.00");  // BROWN
    // DARKGREEN holds GREEN: the search from GOLD down finds DARKGREEN first.
    const auto hit = Find_Scene_Colour("COLOR DARKGREEN         ");
    ASSERT_TRUE(hit);
    EXPECT_STREQ(Scene_Colours[static_cast<std::size_t>(hit->Colour)].Name, "DARKGREEN");
    EXPECT_EQ(hit->Position, 6u);
    EXPECT_FALSE(Find_Scene_Colour("COLOR RED RADIUS 1"));
}

}  // namespace
}  // namespace kestrel::engine
