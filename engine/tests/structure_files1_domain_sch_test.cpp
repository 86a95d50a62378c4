// SPDX-License-Identifier: GPL-3.0-or-later
// The scene files of magnetic domains and the drawing-program input file,
// every line written by hand from their layouts: two domains related by a
// two-fold axis (moments turned, positions kept; with translations the
// positions moved too), a twin set (no file); the STRUPLO file of a P 21/c
// phase, the centring lines of F and R lattices and Schakal's atom names.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

#include "engine_checks.hpp"
#include "engine_fixture.hpp"
#include "kestrel/crystal/cell.hpp"
#include "kestrel/engine/job/job.hpp"
#include "kestrel/engine/outputs/final_writers.hpp"
#include "kestrel/engine/services/session.hpp"
#include "kestrel/symmetry/set_spacegroup.hpp"

namespace kestrel::engine {
namespace {

using namespace test;

// A file that cannot be opened gives an empty list rather than an error, so a scene or drawing
// file that was not written shows up as a failed comparison or size check in the calling test.
Lines file_lines(const std::string& name) {
    Lines l;
    std::ifstream in(name);
    for (std::string s; std::getline(in, s);) l.push_back(s);
    return l;
}

// Only lengthens: max(size, n) keeps a string longer than n whole, so an overlong line is not
// hidden by a cut.
std::string pad(std::string s, std::size_t n) {
    s.resize(std::max(s.size(), n), ' ');
    return s;
}

// Sets only the three diagonal elements; the others rely on the value-initialisation of m.
core::Mat3<int> diagonal(int a, int b, int c) {
    core::Mat3<int> m{};
    m(0, 0) = a;
    m(1, 1) = b;
    m(2, 2) = c;
    return m;
}

// Fills phase 1 with one magnetic atom and two domains. The expected lines in domain_file repeat
// the name, cell, propagation vector and label set here, so the two must change together.
void domain_phase(Engine_Job& job, bool translations) {
    auto& st = job.state;
    Phase_Control& pc = st.r.phase[0];
    pc.Phase_Name = "Fe domains";
    pc.Space_Group_Symbol = "P 1";
    pc.Jbt = 1;
    pc.Nat = 1;
    pc.Nvk = 1;
    pc.Nvk_Sign_Marker = "N";
    pc.N_Domains = 2;
    st.r.vectors[0].Value = {{0.5f, 0.0f, 0.0f}};
    st.r.phase_pattern[0][0].Cell_Parameters = {5.0f, 5.0f, 5.0f, 90.0f, 90.0f, 90.0f};
    // The cell stands twice, as the pattern's parameters and as the built Crystal_Cell; both need
    // the same values.
    crystal::Build_Crystal_Cell({5.0f, 5.0f, 5.0f}, {90.0f, 90.0f, 90.0f}, st.kept.structure[0].Cell, "A");
    Atom_Entry& a = st.r.atoms[0];
    a.Atom = "Fe1";
    a.Typ = "MNI2";
    a.Mag = 1;
    a.N_t = 1;
    a.Atom_Value[0] = 0.1f, a.Atom_Value[1] = 0.2f, a.Atom_Value[2] = 0.3f;
    // The moment's components begin at element 5. The third is left at its default and is expected
    // in the file as 0.00000.
    a.Atom_Value[5] = 1.0f, a.Atom_Value[6] = 2.0f;
    st.kept.domain_records.resize(1);
    Magnetic_Domain_Record& rec = st.kept.domain_records[0];
    rec.Domain_Count = 2;
    rec.Domain.resize(2);
    // Identity, then a half turn about the third axis, which takes the moment (1, 2, 0) to (-1,
    // -2, 0).
    rec.Domain_Rotation = {diagonal(1, 1, 1), diagonal(-1, -1, 1)};
    rec.Domain_Translation = {{0, 0, 0}, {translations ? 0.5f : 0.0f, 0, 0}};
    // This flag decides whether a domain's operator acts on positions at all: without it the
    // second domain keeps x = 0.1 and y = 0.2, with it they become -0.1 + 0.5 = 0.4 and -0.2.
    rec.Domain_Translations_Given = translations;
    // Counted from 1, so this value refers to domain_records[0].
    st.kept.phase[0].Domain_Record_Index = 1;
}

// Only the domain number, position and moment vary between the expected files. Both texts are
// pasted into fixed columns and must bring their own leading blanks.
Lines domain_file(const char* position, const char* moment, int d) {
    return {
        "!   FILE for Latticeview: Magnetic Domain #" + std::string(d < 10 ? " " : "") + std::to_string(d),
        pad("!Title: Fe domains", 8 + 164),
        "SPACEG P 1                 ",
        "CELL     5.000000    5.000000    5.000000  90.0000  90.0000  90.0000   DISPLAY MULTIPLE",
        "BOX   -0.15  1.15   -0.15  1.15    -0.15  1.15 ",
        " ",
        "{",
        "LATTICE P",
        "K     0.50000   0.00000   0.00000",
        "SYMM  x,y,z",
        "MSYM  u,v,w,0.0",
        // MNI2 gives Ni.
        "MATOM Fe1     Ni    " + std::string(position) + "  SCALE 1.0 GROUP ",
        "SKP           1  1" + std::string(moment) + "    0.00000  0.00000  0.00000    0.00000  ",
        "}",
    };
}

TEST(DomainScenes, TwoDomainsOfATwoFoldAxis) {
    Scratch_Dir dir;
    Stop_Capture cap;
    // The writer is handed only the job and a phase number; the stem of the file names comes from
    // the session and must be set before the call.
    engine_session().files.Control_Code = "abc";
    Engine_Job job;
    domain_phase(job, false);
    // One call writes a file for each of the two domains; the phase number counts from 1, so this
    // is phase[0].
    Write_Domain_Scenes(job, 1);
    // Positions as in the table; the second domain's moment is R_2 (1, 2, 0).
    expect_lines(file_lines("abc_ph1_dom1.qsc"),
                 domain_file("  0.10000  0.20000  0.30000", "  1.00000  2.00000  0.00000", 1));
    expect_lines(file_lines("abc_ph1_dom2.qsc"),
                 domain_file("  0.10000  0.20000  0.30000", " -1.00000 -2.00000  0.00000", 2));
}

TEST(DomainScenes, TranslationsMoveThePositions) {
    Scratch_Dir dir;
    Stop_Capture cap;
    engine_session().files.Control_Code = "abc";
    Engine_Job job;
    domain_phase(job, true);
    Write_Domain_Scenes(job, 1);
    // R_2 r + (1/2, 0, 0) = (0.4, -0.2, 0.3).
    expect_lines(file_lines("abc_ph1_dom2.qsc"),
                 domain_file("  0.40000 -0.20000  0.30000", " -1.00000 -2.00000  0.00000", 2));
}

TEST(DomainScenes, TwinSetWritesNothing) {
    Scratch_Dir dir;
    Stop_Capture cap;
    engine_session().files.Control_Code = "abc";
    Engine_Job job;
    domain_phase(job, false);
    // Must follow domain_phase, which creates the record. It is the only difference from the
    // two-domain case that writes files.
    job.state.kept.domain_records[0].Twin_Domains = true;
    Write_Domain_Scenes(job, 1);
    EXPECT_FALSE(std::filesystem::exists("abc_ph1_dom1.qsc"));
}

// Sets up phase 2 behind a one-atom phase 1, so its atoms start at atoms[1]. A writer that ignored
// this offset would list Si. Jvi selects the dialect: 1 gives the ATOM and SYMM lines, 2 the SPGR
// line and split atom names.
void sch_phase(Engine_Job& job, const char* symbol, int jvi) {
    auto& st = job.state;
    Phase_Control& pc = st.r.phase[1];
    st.r.phase[0].Nat = 1;
    // The replacement keeps the length at 75, four letters and 71 N; a cut at 70 therefore leaves
    // 66 N.
    pc.Phase_Name = std::string(75, 'N').replace(0, 4, "Name");
    pc.Space_Group_Symbol = symbol;
    pc.Jvi = jvi;
    pc.Nat = 2;
    symmetry::Set_SpaceGroup(symbol, st.kept.structure[1].Group);
    // Nsym and Cen are read from the group, so Set_SpaceGroup has to run first.
    pc.Nsym = st.kept.structure[1].Group.Reduced_Op_Count;
    pc.Cen = st.kept.structure[1].Group.Centre_Kind;
    st.r.phase_pattern[0][1].Cell_Parameters = {5.0f, 6.0f, 7.0f, 90.0f, 100.0f, 90.0f};
    auto atom = [&](int i, const char* label, float x) {
        Atom_Entry& a = st.r.atoms[static_cast<std::size_t>(i)];
        a.Atom = label;
        a.Atom_Value[0] = x, a.Atom_Value[1] = 0.25f, a.Atom_Value[2] = 0.5f;
    };
    atom(0, "Si", 0.0f);  // phase 1
    atom(1, "Fe12", 0.1f);
    atom(2, "O1", 0.2f);
}

TEST(SchFile, StruploDialect) {
    Scratch_Dir dir;
    Stop_Capture cap;
    engine_session().files.Control_Code = "abc";
    Engine_Job job;
    sch_phase(job, "P 1 21/c 1", 1);
    // The file name is the control code followed directly by the phase number. For this group two
    // SYMM operators and the inversion make up the four general positions.
    Write_Sch_File(job, 2);
    // The name cut at 70; per operator the translation (f12.6) and the row
    // (3i4) of each of the three rows; the centre at the origin as DUPL.
    expect_lines(file_lines("abc2.sch"),
                 {"TITL Name" + std::string(66, 'N'),
                  "Remark: P 1 21/c 1          ",
                  "CELL     5.0000    6.0000    7.0000   90.0000  100.0000   90.0000",
                  "ATOM Fe12      0.10000   0.25000   0.50000",
                  "ATOM O1        0.20000   0.25000   0.50000",
                  "SYMM     0.000000   1   0   0    0.000000   0   1   0    0.000000   0   0   1",
                  "SYMM     0.000000  -1   0   0    0.500000   0   1   0    0.500000   0   0  -1",
                  "DUPL  1-X,1-Y,1-Z",
                  "BOX    0.05  0.05  0.05",
                  "ADD",
                  "END"});
}

TEST(SchFile, CentringLinesAndSchakalNames) {
    Scratch_Dir dir;
    Stop_Capture cap;
    engine_session().files.Control_Code = "abc";
    {
        Engine_Job job;
        sch_phase(job, "F m -3 m", 1);
        Write_Sch_File(job, 2);
        const Lines l = file_lines("abc2.sch");
        // Guards the iterator arithmetic below: with fewer than seven lines, end() - 7 would point
        // before the start of the list.
        ASSERT_GE(l.size(), 7u);
        // After the SYMM lines: the inversion, then the three F translations.
        expect_lines(Lines(l.end() - 7, l.end()),
                     {"DUPL  1-X,1-Y,1-Z", "DUPL X, 1/2+Y, 1/2+Z    ", "DUPL 1/2+X, Y, 1/2+Z    ",
                      "DUPL 1/2+X, 1/2+Y, Z    ", "BOX    0.05  0.05  0.05", "ADD", "END"});
    }
    {
        // The three blocks write the same file name, so each reads its file before the next block
        // writes.
        Engine_Job job;
        sch_phase(job, "R -3 m", 2);
        auto& r = job.state.r;
        r.atoms[1].Atom = "Mn";
        r.atoms[2].Atom = "Ca3b";
        Write_Sch_File(job, 2);
        const Lines l = file_lines("abc2.sch");
        // The atoms are the last two of the 14 lines, at indices 12 and 13; a shorter list must
        // stop the test before it is indexed.
        ASSERT_EQ(l.size(), 14u);
        // The lattice letter follows the cut 70-character name after three blanks.
        EXPECT_EQ(l[0], "TITL Name" + std::string(66, 'N') + "   R");
        EXPECT_EQ(l[2], "SPGR R -3 m              ");
        // Mn: no digit, so "Mn" and " 1"; Ca3b: "Ca" and "3b".
        EXPECT_EQ(l[12], "Mn  1   0.10000   0.25000   0.50000");
        EXPECT_EQ(l[13], "Ca 3b   0.20000   0.25000   0.50000");
    }
    {
        Engine_Job job;
        sch_phase(job, "P 1", 2);
        auto& r = job.state.r;
        r.atoms[2].Atom = "O1";
        Write_Sch_File(job, 2);
        const Lines l = file_lines("abc2.sch");
        ASSERT_EQ(l.size(), 14u);
        // The label splits at its first digit, here into "Fe" and "12".
        EXPECT_EQ(l[12], "Fe 12   0.10000   0.25000   0.50000");
        // A one-letter symbol is not padded: the number follows after one blank, and the blanks
        // behind it keep x in the same columns as for "Fe 12".
        EXPECT_EQ(l[13], "O 1     0.20000   0.25000   0.50000");
    }
}

}  // namespace
}  // namespace kestrel::engine
