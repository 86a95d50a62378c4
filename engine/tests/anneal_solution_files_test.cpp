// SPDX-License-Identifier: GPL-3.0-or-later
// The solution files of the global searches (code.so1 ... code.so10): the
// block headers and every atom layout against lines written out by hand
// from their edit descriptors (the column arithmetic in the comments), the
// MAGDOM codeword, the bounds on the number of solutions, a failed write
// that leaves the old file, and the strongest check: the blocks of a
// solution file put into a control file and read back by the engine's own
// reader give the values and codes of the solution.
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <algorithm>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <fstream>
#include <functional>
#include <sstream>

#include "anneal_fixture.hpp"
#include "engine_fixture.hpp"
#include "kestrel/testing/file_size_limit.hpp"
#include "kestrel/core/fixed_text.hpp"
#include "kestrel/core/line_reader.hpp"
#include "kestrel/engine/anneal/anneal.hpp"
#include "kestrel/engine/anneal/solution_files.hpp"
#include "kestrel/engine/job/arrays.hpp"
#include "kestrel/engine/constraints/codes.hpp"
#include "kestrel/engine/control_file/pcr_reader.hpp"
#include "kestrel/engine/job/profile_tables.hpp"

using namespace kestrel::engine;
using namespace kestrel::engine::test;
namespace core = kestrel::core;

namespace {

using Lines = std::vector<std::string>;

Lines split_lines(const std::string& text) {
    Lines l;
    std::istringstream in(text);
    for (std::string s; std::getline(in, s);) l.push_back(s);
    return l;
}

std::string joined(const Lines& l) {
    std::string s;
    for (const std::string& x : l) s += x + "\n";
    return s;
}

// A job of one pattern and one phase of nat atoms in P 1, codes held as
// numbers and multipliers (as a search holds them), one stored solution.
std::unique_ptr<Engine_Job> solution_job(int jbt, int nat) {
    auto job = small_job(1, 10, 5, 20);
    Allocate_Dynamic_Arrays(*job);
    job->state.r.phase_params[0].ref();
    job->state.r.run.Nph = 1;
    Phase_Control& pc = job->state.r.phase[0];
    pc.Jbt = jbt;
    pc.Nat = nat;
    pc.Phase_Name = "phase";
    pc.Space_Group_Symbol = "P 1";
    job->state.r.anneal.Nsolu = 1;
    job->state.r.anneal_search.Solution_Costs[0] = 3.25f;
    job->state.kept.Codes_Converted = true;
    return job;
}

Atom_Entry& atom(Engine_Job& job, int i, std::string label, std::string type, int nt = 0) {
    Atom_Entry& a = job.state.r.atoms[static_cast<std::size_t>(i - 1)];
    a.Atom = std::move(label);
    a.Typ = std::move(type);
    a.N_t = nt;
    return a;
}

void slot(Atom_Entry& a, int s, float value, int number = 0, float mult = 0.0f) {
    a.Atom_Value[static_cast<std::size_t>(s - 1)] = value;
    a.Atom_Number[static_cast<std::size_t>(s - 1)] = number;
    a.Atom_Code[static_cast<std::size_t>(s - 1)] = mult;
}

// The lines of solution file k after the writer ran in a scratch directory.
Lines solution_file(Engine_Job& job, int k = 1) {
    Scratch_Dir dir;
    Message_Capture capture;
    engine_session().files.Control_Code = "job";
    Write_Pcr_Phase_Block(job, 1);
    return split_lines(dir.read("job.so" + std::to_string(k)));
}

// The last n lines.
Lines tail(const Lines& l, std::size_t n) {
    return n <= l.size() ? Lines(l.end() - static_cast<std::ptrdiff_t>(n), l.end()) : l;
}

const std::string Z9 = "     0.00";  // a zero codeword in F9.2

std::string times(const std::string& s, int n) {
    std::string r;
    for (int i = 0; i < n; ++i) r += s;
    return r;
}

}  // namespace

// The block of a crystal phase: "!", the cost in F8.2, the name in its 164
// columns, "!", the phase lines (3I4,3F4.1,5I4,F12.2,3I4) with Irf written
// 0, "!", the space-group line (A20 and the text), then the atoms.
TEST(Anneal_Solution_Files, CrystalPhaseBlockAndAtomLines) {
    auto job = solution_job(0, 2);
    Phase_Control& pc = job->state.r.phase[0];
    pc.Nvk = 2;
    pc.Nvk_Sign_Marker = "Y";  // given as -1: held as a vector and its opposite
    pc.ATZ = 123.456f;
    Phase_Pattern& q = job->state.r.phase_pattern[0][0];
    q.Irf = 4;
    q.Npr = 5;
    q.Profile_Values[2] = 1.0f;
    job->state.r.codes.phase[0].Phase_Atom_Level = 1;  // the beta header
    Atom_Entry& a = atom(*job, 1, "O1", "O", 5);
    slot(a, 1, 0.25f, 12, -1.0f);  // codeword -121.00
    slot(a, 2, 0.5f);              // fixed: 0.00
    slot(a, 3, 0.125f);
    slot(a, 4, 0.4f, 7, 0.5f);  // 70.50
    slot(a, 5, 1.0f);
    slot(a, 13, 0.0123f, 9, 1.0f);  // betas and form factors: zero codewords whatever their codes
    slot(a, 19, 1.5f, 8, 1.0f);
    slot(a, 32, -2.0f);
    Atom_Entry& b = atom(*job, 2, "Si", "SI", 2);
    slot(b, 1, 12345.678f);  // F9.5 has no room: nine asterisks
    slot(b, 18, 0.001f);
    const Lines l = solution_file(*job);
    // "!  Data for PHASE number: " + I3 + "  ==> Current R_Bragg: " + F8.2.
    // Nvk 2 with the mark is written -(2 div 2) = -1; ATZ 123.456 in F12.2
    // is "      123.46".
    const Lines head = {
        "!",
        "!  Data for PHASE number:   1  ==> Current R_Bragg:     3.25",
        "phase" + std::string(159, ' '),
        "!",
        "!Nat Dis Mom Pr1 Pr2 Pr3 Jbt Irf Isy Str Furth     ATZ   Nvk Npr More",
        "   2   0   0 0.0 0.0 1.0   0   0   0   0   0      123.46  -1   5   0",
        "!",
        "P 1                      <--Space group symbol",
        "!Atom   Typ       X        Y        Z     Biso      Occ     In Fin N_t  /Codes",
        "!      beta11   beta22   beta33   beta12   beta13   beta23  /Codes",
    };
    // Atom: "O1    " 1X "O   " 2X (13 columns), 5F9.5, 3I4; codes 13X, 5F9.2.
    // N_t 5: the form-factor line, slots 19-25 and 26-32 and the betas, each
    // (4X,nF9.5) over (4X,nF9.2) zeros.
    const Lines atoms = {
        "O1     O       0.25000  0.50000  0.12500  0.40000  1.00000   0   0   5",
        "               -121.00     0.00     0.00    70.50     0.00",
        "! Form-factor refinable parameters",
        "      1.50000  0.00000  0.00000  0.00000  0.00000  0.00000  0.00000",
        "    " + times(Z9, 7),
        "      0.00000  0.00000  0.00000  0.00000  0.00000  0.00000 -2.00000",
        "    " + times(Z9, 7),
        "      0.01230  0.00000  0.00000  0.00000  0.00000  0.00000",
        "    " + times(Z9, 6),
        "Si     SI    *********  0.00000  0.00000  0.00000  0.00000   0   0   2",
        "                  0.00     0.00     0.00     0.00     0.00",
        "      0.00000  0.00000  0.00000  0.00000  0.00000  0.00100",
        "    " + times(Z9, 6),
    };
    Lines expected = head;
    expected.insert(expected.end(), atoms.begin(), atoms.end());
    EXPECT_EQ(l, expected) << joined(l);
    // Irf is written 0 but the state keeps the pattern's 4.
    EXPECT_EQ(q.Irf, 4);
}

// The atom layouts of the other kinds, each the tail of its file.
TEST(Anneal_Solution_Files, AtomLinesByPhaseKind) {
    struct Case {
        const char* what;
        int jbt;
        std::function<void(Engine_Job&)> build;
        Lines expected;
    };
    const std::vector<Case> cases = {
        // Jbt 10, N_t 3: the magnetic pair (7F10.5,A)/(7F10.2), then the betas
        // (6F10.5,A)/(6F10.2). Atom line: "Fe1   " 1X "MFE3" 3X I4 1X I2 1X
        // 5F10.5 I5; codes 22X 5F10.2.
        {"crystal and magnetic, N_t 3",
         10,
         [](Engine_Job& job) {
             Atom_Entry& a = atom(job, 1, "Fe1", "MFE3", 3);
             a.Mag = 1;
             slot(a, 1, 0.5f, 3, 1.0f);
             slot(a, 5, 1.0f);
             slot(a, 6, 1.8f, 11, -1.0f);
             slot(a, 12, 0.25f);
             slot(a, 13, 0.002f, 4, 0.5f);
         },
         {"!Atom   Typ    Mag Vek      X         Y         Z       Biso      Occ    N_type",
          "!Line below:Codes",
          "!       Rx       Ry        Rz        Ix        Iy        Iz      MagPh",
          "!Line below:Codes or...",
          "!    beta11   beta22   beta33   beta12   beta13   beta23  /Line below:Codes",
          "Fe1    MFE3      1  0    0.50000   0.00000   0.00000   0.00000   1.00000    3",
          "                           31.00      0.00      0.00      0.00      0.00",
          "   1.80000   0.00000   0.00000   0.00000   0.00000   0.00000   0.25000 <-MagPar",
          "   -111.00      0.00      0.00      0.00      0.00      0.00      0.00",
          "   0.00200   0.00000   0.00000   0.00000   0.00000   0.00000 <-Betas",
          "     40.50      0.00      0.00      0.00      0.00      0.00"}},
        // On a layer axis held as fractions (c = 20) the coordinate goes
        // back to angstroms: z 0.1 is 2.00000.
        {"crystal, a layer axis",
         0,
         [](Engine_Job& job) {
             job.state.r.phase[0].Layer_Axis = 3;
             job.state.r.phase[0].Layer_Fractions = 1;
             job.state.kept.structure[0].Cell.Lengths = {5.0f, 6.0f, 20.0f};
             Atom_Entry& a = atom(job, 1, "O1", "O");
             slot(a, 3, 0.1f);
             slot(a, 5, 1.0f);
         },
         {"O1     O       0.00000  0.00000  2.00000  0.00000  1.00000   0   0   0", "             " + times(Z9, 5)}},
        // A rigid body on a layer axis: only the body's centre Z0 (slot 14)
        // is held as a fraction; DEG 0 writes the third line (4x,8f9.5,2i6).
        {"rigid body, a layer axis",
         4,
         [](Engine_Job& job) {
             job.state.r.phase[0].Layer_Axis = 3;
             job.state.r.phase[0].Layer_Fractions = 1;
             job.state.kept.structure[0].Cell.Lengths = {5.0f, 6.0f, 20.0f};
             Atom_Entry& a = atom(job, 1, "C1", "C");
             slot(a, 3, 0.3f);
             slot(a, 14, 0.1f);
         },
         {"C1     C       0.00000  0.00000  0.30000  0.00000  0.00000  0.00000  0.00000  0.00000  0  ",
          "             " + times(Z9, 8),
          "      0.00000  0.00000  0.00000  0.00000  0.00000  2.00000  0.00000  0.00000     0     0",
          "    " + times(Z9, 7)}},
        // N_t -5: the form factors without betas (the reader takes none for -5).
        {"crystal, N_t -5",
         0,
         [](Engine_Job& job) {
             Atom_Entry& a = atom(job, 1, "O1", "O", -5);
             slot(a, 13, 0.5f);
         },
         {"O1     O       0.00000  0.00000  0.00000  0.00000  0.00000   0   0  -5", "             " + times(Z9, 5),
          "! Form-factor refinable parameters", "    " + times("  0.00000", 7), "    " + times(Z9, 7),
          "    " + times("  0.00000", 7), "    " + times(Z9, 7)}},
        // Jbt -10: the spherical header.
        {"crystal and magnetic, spherical, N_t 0",
         -10,
         [](Engine_Job& job) { atom(job, 1, "Fe1", "MFE3", 0); },
         {"!       Rm      Rphi   Rtheta        Im       Rphi     Rtheta      MagPh",
          "!Line below:Codes or...",
          "!    beta11   beta22   beta33   beta12   beta13   beta23  /Line below:Codes",
          "Fe1    MFE3      0  0    0.00000   0.00000   0.00000   0.00000   0.00000    0",
          "                            0.00      0.00      0.00      0.00      0.00"}},
        // Jbt 1: four lines per atom, (a,1x,a,i3,1x,i2,1x,5f8.5,3f8.3/18x,
        // 8f8.2/2x,6f8.3,f8.5/2x,7f8.2); the third and fourth lines hold
        // slots 9, 10, 11, 13, 14, 15 and 12.
        {"magnetic",
         1,
         [](Engine_Job& job) {
             Atom_Entry& a = atom(job, 1, "Fe1", "MFE3", 1);
             a.Mag = 1;
             a.Vek = 1;
             slot(a, 1, 0.5f);
             slot(a, 6, 1.8f, 11, 1.0f);
             slot(a, 9, 0.3f, 12, -1.0f);
             slot(a, 12, 0.125f, 5, 1.0f);
             slot(a, 13, 0.004f);
         },
         {"!Atom   Typ  Mag Vek    X      Y      Z       Biso   Occ      Rx      Ry      Rz",
          "!       Ix     Iy     Iz    beta11  beta22  beta33   MagPh",
          "Fe1    MFE3  1  1  0.50000 0.00000 0.00000 0.00000 0.00000   1.800   0.000   0.000",
          "                      0.00    0.00    0.00    0.00    0.00  111.00    0.00    0.00",
          "     0.300   0.000   0.000   0.004   0.000   0.000 0.12500",
          "   -121.00    0.00    0.00    0.00    0.00    0.00   51.00"}},
        // Another magnetic kind without atoms: the headers and one empty line.
        {"magnetic without atoms",
         5,
         [](Engine_Job& job) { job.state.r.phase[0].Nat = 0; },
         {"!Atom   Typ  Mag Vek    X      Y      Z       Biso   Occ      Mom     Phic   Phase",
          "!     Phi & Theta  of Cone-axis + unused params", ""}},
        // Rigid body: "C1" starts a group (DEG 1, KIND 1: (A,1X,A,2X,6F9.5,
        // 2F9.3,I3,2X,A), 13X 8F9.2, (4X,6F9.5,2F9.3,2I6), 4X 7F9.2), "C12"
        // is a member ((A,1X,A,2X,5F9.5,8X,3I4,7X,I3,2X,A): slot 6 = 2.6
        // writes 3; then 13X 5F9.2, 4X 3F9.5, 4X 3F9.2), "O" is free
        // ((A,1X,A,2X,5F9.5,20X,4I3,2X,A), 13X 5F9.2). Every codeword zero.
        {"rigid body",
         4,
         [](Engine_Job& job) {
             job.state.r.phase[0].Nat = 3;
             Atom_Entry& c1 = atom(job, 1, "C1", "C");
             c1.Vek = 1;  // DEG
             c1.Mag = 1;  // KIND
             c1.Atom_Comment = "# ring";
             slot(c1, 1, 0.2f);
             slot(c1, 2, 0.3f);
             slot(c1, 3, 0.4f, 6, 1.0f);
             slot(c1, 4, 1.5f);
             slot(c1, 5, 1.0f);
             slot(c1, 6, 1.0f);
             slot(c1, 7, 43.0f, 4, 1.0f);
             slot(c1, 8, 22.0f);
             slot(c1, 9, 1.39f);
             slot(c1, 12, 0.234f, 7, 1.0f);
             slot(c1, 13, 0.306f);
             slot(c1, 14, 0.124f);
             slot(c1, 15, 68.0f);
             Atom_Entry& c12 = atom(job, 2, "C12", "C");
             c12.Vek = 1;
             c12.Mag = 1;
             c12.Spc = 2;
             c12.Atom_Comment = "# member";
             slot(c12, 1, 0.1f, 8, 1.0f);
             slot(c12, 4, 1.5f);
             slot(c12, 5, 1.0f);
             slot(c12, 6, 2.6f);
             slot(c12, 7, 1.0f);
             slot(c12, 8, 2.0f);
             slot(c12, 9, 1.2f);
             slot(c12, 10, -0.7f);
             Atom_Entry& o = atom(job, 3, "O", "O");
             o.Atom_Comment = "# free";
             slot(o, 1, 0.5f, 9, 1.0f);
             slot(o, 4, 1.0f);
             slot(o, 5, 1.0f);
         },
         {"!Atom   Typ       x        y        z         B      Occ       P6     THETA     PHI  Spc",
          "!    r/xc/rho the/yc/phi phi/zc/z   X0       Y0       Z0      CHI    P16:SAT   DEG  KIND",
          "C1     C       0.20000  0.30000  0.40000  1.50000  1.00000  1.00000   43.000   22.000  0  # ring",
          "             " + times(Z9, 8),
          "      1.39000  0.00000  0.00000  0.23400  0.30600  0.12400   68.000    0.000     1     1",
          "    " + times(Z9, 7),
          "C12    C       0.10000  0.00000  0.00000  1.50000  1.00000           3   1   2         2  # member",
          "             " + times(Z9, 5),
          "      1.20000 -0.70000  0.00000",
          "    " + times(Z9, 3),
          "O      O       0.50000  0.00000  0.00000  1.00000  1.00000                      0  0  0  0  # free",
          "             " + times(Z9, 5)}},
    };
    for (const Case& c : cases) {
        auto job = solution_job(c.jbt, 1);
        c.build(*job);
        const Lines l = solution_file(*job);
        EXPECT_EQ(tail(l, c.expected.size()), c.expected) << c.what << "\n" << joined(l);
    }
}

// A Z-matrix body (P6 = 4, or -4) takes the distance header; the first atom
// with DEG 1 lays out its internal coordinates by KIND, a KIND without a
// layout writes nothing for the first atom and only the first line of a
// member; DEG 0 writes (a,1x,a,2x,8f9.5,i3,2x,a/13x,8f9.2/4x,8f9.5,2i6/
// 4x,7f9.2).
TEST(Anneal_Solution_Files, RigidBodyLayoutsByKind) {
    const std::string d_head = "!     dist   Bond-ang  Torsion-ang  X0       Y0       Z0      CHI    Connectiv DEG  KIND";
    struct Case {
        const char* what;
        int deg, kind;
        float p6;
        Lines expected;  // the lines after the two headers
    } cases[] = {
        // KIND 0: (4X,F9.5,2F9.3,3F9.5,2F9.3,2I6).
        {"Z-matrix, KIND 0", 1, 0, -4.0f,
         {"C1     C       0.00000  0.00000  0.00000  0.00000  1.00000 -4.00000   10.000   20.000  0  #",
          "             " + times(Z9, 8),
          "      1.50000  109.500  -60.000  0.10000  0.20000  0.30000   30.000    0.000     1     0",
          "    " + times(Z9, 7),
          "C2     C       0.00000  0.00000  0.00000  0.00000  1.00000           1   0   0         0  #",
          "             " + times(Z9, 5),
          "      1.40000  120.000  180.000",
          "    " + times(Z9, 3)}},
        // KIND 2: (4X,F9.5,F9.3,4F9.5,2F9.3,2I6); members (F9.5,F9.3,F9.5),
        // -60 and 180 filling their F9.5 one column right of the field before.
        {"cylindrical, KIND 2", 1, 2, 1.0f,
         {"C1     C       0.00000  0.00000  0.00000  0.00000  1.00000  1.00000   10.000   20.000  0  #",
          "             " + times(Z9, 8),
          "      1.50000  109.500 -60.00000  0.10000  0.20000  0.30000   30.000    0.000     1     2",
          "    " + times(Z9, 7),
          "C2     C       0.00000  0.00000  0.00000  0.00000  1.00000           1   0   0         0  #",
          "             " + times(Z9, 5),
          "      1.40000  120.000 180.00000",
          "    " + times(Z9, 3)}},
        {"an unknown KIND", 1, 7, 1.0f,
         {"C2     C       0.00000  0.00000  0.00000  0.00000  1.00000           1   0   0         0  #"}},
        // DEG 0: every value in F9.5 (the angles 10 and 20 as 10.00000); a
        // value that fills its F9.5 after another field (109.5, -60, 120,
        // 180) is moved one column right, so that the line reads by words.
        {"DEG 0", 0, 0, 1.0f,
         {"C1     C       0.00000  0.00000  0.00000  0.00000  1.00000  1.00000 10.00000 20.00000  0  #",
          "             " + times(Z9, 8),
          "      1.50000 109.50000 -60.00000  0.10000  0.20000  0.30000 30.00000  0.00000     0     0",
          "    " + times(Z9, 7),
          "C2     C       0.00000  0.00000  0.00000  0.00000  1.00000           1   0   0         0  #",
          "             " + times(Z9, 5),
          "      1.40000 120.00000 180.00000",
          "    " + times(Z9, 3)}},
    };
    for (const Case& c : cases) {
        auto job = solution_job(4, 2);
        Atom_Entry& c1 = atom(*job, 1, "C1", "C");
        c1.Vek = c.deg;
        c1.Mag = c.kind;
        c1.Atom_Comment = "#";
        slot(c1, 5, 1.0f);
        slot(c1, 6, c.p6);
        slot(c1, 7, 10.0f);
        slot(c1, 8, 20.0f);
        slot(c1, 9, 1.5f);
        slot(c1, 10, 109.5f);
        slot(c1, 11, -60.0f);
        slot(c1, 12, 0.1f);
        slot(c1, 13, 0.2f);
        slot(c1, 14, 0.3f);
        slot(c1, 15, 30.0f);
        Atom_Entry& c2 = atom(*job, 2, "C2", "C");
        c2.Vek = c.deg;
        c2.Mag = c.kind;
        c2.Atom_Comment = "#";
        slot(c2, 5, 1.0f);
        slot(c2, 6, 1.0f);
        slot(c2, 9, 1.4f);
        slot(c2, 10, 120.0f);
        slot(c2, 11, 180.0f);
        const Lines l = solution_file(*job);
        const std::size_t n = c.expected.size();
        ASSERT_GE(l.size(), n + 2) << c.what;
        EXPECT_EQ(l[l.size() - n - 1], std::fabs(c.p6) == 4.0f ? d_head
                                                                : "!    r/xc/rho the/yc/phi phi/zc/z   X0       Y0       Z0      CHI    P16:SAT   DEG  KIND")
            << c.what;
        EXPECT_EQ(tail(l, n), c.expected) << c.what << "\n" << joined(l);
    }
}

// The symmetry section by Isy: the operators as rows and translations
// (3(3I4,F12.6)), each followed for a magnetic phase by its magnetic
// matrices (9I4,F12.6) (code 1 is the identity of the rotation table, -1
// its negative); the symmetry lines as read, then "!"; a magnetic group
// given by its symbol with the time-reversal values of the operators and
// the centre. A profile-matching phase (Jbt 2) has its Irf set to 2.
TEST(Anneal_Solution_Files, SymmetrySections) {
    struct Case {
        const char* what;
        int jbt, isy;
        std::function<void(Engine_Job&)> build;
        Lines expected;  // from the space-group line
    };
    const std::vector<Case> cases = {
        {"operators with magnetic matrices", 1, 1,
         [](Engine_Job& job) {
             Phase_Control& pc = job.state.r.phase[0];
             pc.Nsym = 2;
             pc.Cen = 1;
             pc.Laue = 1;
             pc.MagMat = 1;
             Phase_Symmetry& ps = job.state.r.symmetry[0];
             ps.Operator_Code[0] = 1;
             ps.Operator_Code[1] = -1;
             ps.Operator_Translation[1] = {0.5f, 0.0f, 0.5f};
             ps.Mag_Matrix_Code[0][0] = 1;
             ps.Mag_Matrix_Code[1][0] = -1;
             ps.Mag_Matrix_Phase[1][0] = 0.5f;
         },
         {"P 1                      <--Space group symbol for hkl generation", "!Nsym Cen Laue MagMat", "   2   1   1   1",
          "!S11 S12 S13     T1        S21 S22 S23     T2    S31 S32 S33       T3",
          "!M11 M12 M13  M21 M22 M23  M31 M32 M33     Ph",
          "   1   0   0    0.000000   0   1   0    0.000000   0   0   1    0.000000",
          "   1   0   0   0   1   0   0   0   1    0.000000",
          "  -1   0   0    0.500000   0  -1   0    0.000000   0   0  -1    0.500000",
          "  -1   0   0   0  -1   0   0   0  -1    0.500000"}},
        {"operators of a crystal phase", 0, 1,
         [](Engine_Job& job) {
             Phase_Control& pc = job.state.r.phase[0];
             pc.Nsym = 1;
             pc.MagMat = 0;
             job.state.r.symmetry[0].Operator_Code[0] = 1;
         },
         {"P 1                      <--Space group symbol", "!Nsym Cen Laue MagMat", "   1   0   0   0",
          "!S11 S12 S13     T1        S21 S22 S23     T2    S31 S32 S33       T3",
          "   1   0   0    0.000000   0   1   0    0.000000   0   0   1    0.000000"}},
        {"symmetry lines", 1, -1,
         [](Engine_Job& job) {
             Phase_Control& pc = job.state.r.phase[0];
             pc.Nsym = 1;
             pc.Cen = 1;
             pc.Laue = 1;
             pc.MagMat = 1;
             pc.Sym_Lines = {"SYMM x,y,z   ", "MSYM u,v,w,0.0"};
             pc.Sym_Line_Count = 2;
         },
         {"P 1                      <--Space group symbol for hkl generation", "!Nsym Cen Laue MagMat", "   1   1   1   1",
          "!", "SYMM x,y,z", "MSYM u,v,w,0.0", "!"}},
        {"time reversal", 10, 0,
         [](Engine_Job& job) {
             Phase_Control& pc = job.state.r.phase[0];
             pc.Space_Group_Symbol = "P -1";
             pc.Time_Reversal_Given = 1;
             pc.Nsym = 2;
             pc.Cen = 2;
             job.state.r.symmetry[0].Time_Reversal = {1, -1, 1};
         },
         {"P -1                 Magnetic symmetry below", "! Time Reversal Operations on Crystal Space Group",
          "  1 -1  1"}},
        // 24 operators and the centre: the reader takes the values from one
        // line, so all 25 stand on it (in lines of 24 the last would be lost).
        {"time reversal of 24 operators and the centre", 10, 0,
         [](Engine_Job& job) {
             Phase_Control& pc = job.state.r.phase[0];
             pc.Space_Group_Symbol = "P m -3 m";
             pc.Time_Reversal_Given = 1;
             pc.Nsym = 24;
             pc.Cen = 2;
             auto& t = job.state.r.symmetry[0].Time_Reversal;
             for (int i = 0; i < 25; ++i) t[static_cast<std::size_t>(i)] = i % 2 == 0 ? 1 : -1;
         },
         {"P m -3 m             Magnetic symmetry below", "! Time Reversal Operations on Crystal Space Group",
          times("  1 -1", 12) + "  1"}},
        // Symmetry by basis functions: the reader takes the number of basis
        // functions on the counts line (5I6) and their indicators (12I3).
        {"basis functions", 1, -2,
         [](Engine_Job& job) {
             Phase_Control& pc = job.state.r.phase[0];
             pc.Nsym = 1;
             pc.Cen = 1;
             pc.Laue = 1;
             pc.MagMat = 1;
             pc.N_Bas = 3;
             job.state.r.symmetry[0].Basis_Imag_Flags = {0, 1, 1};
             pc.Sym_Lines = {"SYMM x,y,z", "BASR 1 0 0 0 1 0 0 0 1"};
             pc.Sym_Line_Count = 2;
         },
         {"P 1                      <--Space group symbol for hkl generation", "! Nsym   Cen  Laue Ireps N_Bas",
          "     1     1     1     1     3", "! Real(0)-Imaginary(1) indicator for Ci", "  0  1  1", "!", "SYMM x,y,z",
          "BASR 1 0 0 0 1 0 0 0 1", "!"}},
        // A group given by its Hall symbol is written so again: as a plain
        // symbol the reader would take it for a Hermann-Mauguin one.
        {"Hall symbol", 0, 0,
         [](Engine_Job& job) {
             job.state.r.phase[0].Space_Group_Symbol = "-P 2ac 2n";
             job.state.kept.phase[0].Group_Symbol_Kind = 1;
         },
         {"HALL -P 2ac 2n           "}},
    };
    for (const Case& c : cases) {
        auto job = solution_job(c.jbt, 0);
        job->state.r.phase[0].Isy = c.isy;
        c.build(*job);
        const Lines l = solution_file(*job);
        const auto at = std::find(l.begin(), l.end(), c.expected[0]);
        ASSERT_NE(at, l.end()) << c.what << "\n" << joined(l);
        ASSERT_GE(l.end() - at, static_cast<std::ptrdiff_t>(c.expected.size())) << c.what;
        EXPECT_EQ(Lines(at, at + static_cast<std::ptrdiff_t>(c.expected.size())), c.expected) << c.what << "\n" << joined(l);
    }
    auto job = solution_job(2, 0);
    job->state.r.phase_pattern[0][0].Irf = 0;
    solution_file(*job);
    EXPECT_EQ(job->state.r.phase_pattern[0][0].Irf, 2);
}

// Nsolu 0 writes no file; ten solutions give ten files, the tenth
// code.so10, and a count above the ten the job holds is held to them (never
// read past the lists). File k holds solution k in every phase block, with its
// cost (an unfilled slot's start cost overflows F8.2), and the atoms hold
// solution 1 on return.
TEST(Anneal_Solution_Files, OneFilePerSolutionUpToTen) {
    for (int nsolu : {0, 10, 12}) {
        auto job = solution_job(0, 1);
        job->state.r.run.Nph = 2;
        Phase_Control& p2 = job->state.r.phase[1];
        p2.Nat = 0;
        p2.Phase_Name = "empty";
        p2.Space_Group_Symbol = "P -1";
        job->state.r.anneal.Nsolu = nsolu;
        job->state.r.phase_pattern[0][0].Irf = 4;  // phase 1 searched
        Atom_Entry& a = atom(*job, 1, "O1", "O");
        slot(a, 1, 0.0f, 1, 1.0f);
        job->arrays.NUMPAR.data[0] = 1;
        job->state.r.run.Refined_Parameter_Count = 1;
        auto& costs = job->state.r.anneal_search.Solution_Costs;
        for (int k = 1; k <= NSOL; ++k) {
            Solution_Value(*job, 1, k) = 0.1f * static_cast<float>(k);
            costs[static_cast<std::size_t>(k - 1)] = 1.5f * static_cast<float>(k);
        }
        costs[8] = Unfilled_Solution_Cost;
        Scratch_Dir dir;
        Message_Capture capture;
        engine_session().files.Control_Code = "job";
        Write_Pcr_Phase_Block(*job, 1);
        const int files = std::min(nsolu, NSOL);
        for (int k = 1; k <= 11; ++k)
            EXPECT_EQ(fs::exists(dir.path() / ("job.so" + std::to_string(k))), k <= files) << nsolu << " " << k;
        if (files == 0) continue;
        for (int k = 1; k <= files; ++k) {
            const Lines l = split_lines(dir.read("job.so" + std::to_string(k)));
            // F8.2 of 1.5 k: 3.00 for k = 2.
            char cost[16];
            std::snprintf(cost, sizeof cost, "%8.2f", 1.5 * k);
            const std::string c = k == 9 ? std::string("********") : std::string(cost);
            std::vector<std::size_t> blocks;
            for (std::size_t i = 0; i < l.size(); ++i)
                if (l[i].starts_with("!  Data for PHASE number: ")) blocks.push_back(i);
            ASSERT_EQ(blocks.size(), 2u) << k;
            EXPECT_EQ(l[blocks[0]], "!  Data for PHASE number:   1  ==> Current R_Bragg: " + c);
            EXPECT_EQ(l[blocks[1]], "!  Data for PHASE number:   2  ==> Current R_Bragg: " + c);
            // x of solution k in F9.5 after the 13 columns of label and type.
            char x[16];
            std::snprintf(x, sizeof x, "%9.5f", 0.1 * k);
            const auto atom_line = std::find_if(l.begin(), l.end(), [](const std::string& s) { return s.starts_with("O1 "); });
            ASSERT_NE(atom_line, l.end());
            EXPECT_EQ(atom_line->substr(13, 9), x) << k;
            EXPECT_EQ(atom_line[1].substr(13, 9), "    11.00") << k;  // parameter 1, multiplier 1
        }
        // The model is left as it was (the search has applied its best).
        EXPECT_FLOAT_EQ(job->state.r.atoms[0].Atom_Value[0], 0.0f);
        EXPECT_EQ(job->state.r.atoms[0].Atom_Number[0], 1);
        EXPECT_EQ(job->state.r.atoms[0].Atom_Code[0], 1.0f);
    }
}

// The MAGDOM lines: everything after the ":" is replaced by the domain's
// population in F10.5 and its codeword sign(m)(10 n + |m|) in F8.2 (n = 12,
// m = -1 is -121.00, which reads back as parameter 12 with multiplier -1;
// 10 n + m would give 119.00, parameter 11 with multiplier 9); with
// chirality (2F10.5,2F8.2); a twinned set keeps its mark after the values.
// Command lines fill their 132 columns. A ":" too far right for the values
// leaves the line as read, with a message.
TEST(Anneal_Solution_Files, MagneticDomainLines) {
    struct Case {
        const char* what;
        bool chiral, twin;
        Lines commands, expected;
        bool message;
    } cases[] = {
        {"populations", false, false,
         {"MAGDOM  u,v,w,0.0 : 0.6 -121.0", "Scale 1", "magdom -u,-v,-w,0.0 : 0.4 121.0 extra"},
         {"MAGDOM  u,v,w,0.0 :   0.60000 -121.00", "Scale 1", "magdom -u,-v,-w,0.0 :   0.40000  121.00"}, false},
        {"chiral populations", true, false,
         {"MAGDOM  u,v,w,0.5 : 0.6 0.2 -121.0 131.0", "MAGDOM  -u,-v,-w,0.5 : 0.4 0.8 121.0 -131.0"},
         {"MAGDOM  u,v,w,0.5 :   0.60000   0.20000 -121.00  131.00",
          "MAGDOM  -u,-v,-w,0.5 :   0.40000   0.80000  121.00 -131.00"}, false},
        {"twin domains", false, true,
         {"MAGDOM  u,v,w,0.0 TWIN : 0.6 -121.0", "MAGDOM  -u,-v,-w,0.0 : 0.4 121.0 TWIN"},
         {"MAGDOM  u,v,w,0.0 TWIN :   0.60000 -121.00    TWIN", "MAGDOM  -u,-v,-w,0.0 :   0.40000  121.00    TWIN"},
         false},
        {"no room after the colon", false, false,
         {"MAGDOM  u,v,w,0.0" + std::string(100, ' ') + ": 0.6 -121.0", "MAGDOM  -u,-v,-w,0.0 : 0.4 121.0"},
         {"MAGDOM  u,v,w,0.0" + std::string(100, ' ') + ": 0.6 -121.0", "MAGDOM  -u,-v,-w,0.0 :   0.40000  121.00"},
         true},
    };
    for (const Case& c : cases) {
        auto job = solution_job(1, 0);
        Phase_Control& pc = job->state.r.phase[0];
        pc.Command_Lines = c.commands;
        pc.Command_Count = static_cast<int>(c.commands.size());
        job->state.kept.phase[0].Domain_Record_Index = 1;
        Magnetic_Domain_Record rec;
        rec.Domain_Count = 2;
        rec.Domain.resize(2);
        rec.Chirality_Domains = c.chiral;
        rec.Twin_Domains = c.twin;
        // Numbers and multipliers as a search holds them.
        rec.Domain[0][0] = {0.6f, 12.0f, -1.0f};
        rec.Domain[1][0] = {0.4f, 12.0f, 1.0f};
        rec.Domain[0][1] = {0.2f, 13.0f, 1.0f};
        rec.Domain[1][1] = {0.8f, 13.0f, -1.0f};
        job->state.kept.domain_records = {rec};
        Scratch_Dir dir;
        Message_Capture capture;
        engine_session().files.Control_Code = "job";
        Write_Pcr_Phase_Block(*job, 1);
        const Lines l = split_lines(dir.read("job.so1"));
        Lines expected = {"COMMANDS"};
        for (const std::string& e : c.expected) expected.push_back(e + std::string(132 - std::min<std::size_t>(132, e.size()), ' '));
        expected.push_back("END COMMANDS");
        ASSERT_GE(l.size(), 4 + expected.size()) << c.what;
        EXPECT_EQ(Lines(l.begin() + 4, l.begin() + 4 + static_cast<std::ptrdiff_t>(expected.size())), expected)
            << c.what << "\n" << joined(l);
        EXPECT_EQ(capture.lines.size(), c.message ? 1u : 0u) << c.what;
        if (c.message && !capture.lines.empty())
            EXPECT_NE(capture.lines[0].find("MAGDOM line of phase 1"), std::string::npos) << capture.lines[0];
    }
}

namespace {

using kestrel::testing::File_Size_Limit;

}  // namespace

// A write that cannot be completed leaves the old code.so1 byte for byte,
// no temporary beside it, and says so; a name that cannot be made (a
// directory of that name) is reported the same way.
TEST(Anneal_Solution_Files, AFailedWriteLeavesTheOldFile) {
    Scratch_Dir dir;
    Message_Capture capture;
    engine_session().files.Control_Code = "job";
    const std::string old = "old solution\n";
    dir.write("job.so1", old);
    auto job = solution_job(0, 1);
    atom(*job, 1, "O1", "O");
    {
        File_Size_Limit limit(100);  // the block is longer (its name line alone has 164 columns)
        Write_Pcr_Phase_Block(*job, 1);
    }
    EXPECT_EQ(dir.read("job.so1"), old);
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(dir.path())) names.push_back(e.path().filename().string());
    EXPECT_EQ(names, std::vector<std::string>{"job.so1"});
    ASSERT_EQ(capture.lines.size(), 1u);
    EXPECT_EQ(capture.lines[0], " => Error writing the solution file: job.so1 (an old file is left as it was)");
    // Written whole once the limit is gone.
    Write_Pcr_Phase_Block(*job, 1);
    EXPECT_TRUE(dir.read("job.so1").starts_with("!\n!  Data for PHASE number:   1"));

    capture.lines.clear();
    fs::create_directory(dir.path() / "dir.so1");
    engine_session().files.Control_Code = "dir";
    Write_Pcr_Phase_Block(*job, 1);
    ASSERT_EQ(capture.lines.size(), 1u);
    EXPECT_EQ(capture.lines[0], " => Error writing the solution file: dir.so1 (an old file is left as it was)");
    EXPECT_TRUE(fs::is_directory(dir.path() / "dir.so1"));
}

namespace {

// A one-pattern control file of four phases: a crystal phase with atoms
// tied by their codes, a magnetic phase with two domains, a rigid body (a
// first atom, a member and a free atom) and a nuclear-and-magnetic phase. Each phase block is followed by
// the phase's pattern section; the solution files' blocks are put in place
// of the phase blocks to read them back.
const std::string Head = R"(COMM Solution files read back
!Job Npr Nph Nba Nex Nsc Nor Dum Iwg Ilo Ias Res Ste Nre Cry Uni Cor Opt Aut
   1   5   4  -5   0   0   0   0   0   0   0   0   0   0   0   0   0   0   0
!Ipr Ppl Ioc Mat Pcr Ls1 Ls2 Ls3 NLI Prf Ins Rpa Sym Hkl Fou Sho Ana
   0   0   0   0   0   0   0   0   0   0  10   0   0   0   0   0   0
! lambda1 Lambda2    Ratio    Bkpos    Wdt    Cthm     muR   AsyLim   Rpolarz  2nd-muR -> Patt# 1
 1.500000 1.500000  0.00000   60.000  8.0000  0.0000  0.0000    0.00    0.0000  0.0000
!NCY  Eps  R_at  R_an  R_pr  R_gl     Thmin       Step       Thmax    PSD    Sent0
 20  0.01  1.00  1.00  1.00  1.00     10.0000   0.050000    110.0000   0.000   0.000
!
  12    !Number of refined parameters
!  Zero    Code    SyCos    Code   SySin    Code  Lambda     Code MORE ->Patt# 1
   0.000000   0.00  0.00000  0.00  0.00000  0.00 1.500000  0.00   0
!   Background coefficients/codes  for Pattern#  1
   190.000000   -16.000000     8.000000    -2.000000     0.000000     0.000000
     0.00     0.00     0.00     0.00     0.00     0.00
     0.000000     0.000000     0.000000     0.000000     0.000000     0.000000
     0.00     0.00     0.00     0.00     0.00     0.00
     0.000000     0.000000     0.000000     0.000000     0.000000     0.000000
     0.00     0.00     0.00     0.00     0.00     0.00
     0.000000     0.000000     0.000000     0.000000     0.000000     0.000000
     0.00     0.00     0.00     0.00     0.00     0.00
)";

const std::string Rule = "!-------------------------------------------------------------------------------\n";

const std::string Crystal_Block = R"(crystal phase
!
!Nat Dis Ang Pr1 Pr2 Pr3 Jbt Irf Isy Str Furth       ATZ    Nvk Npr More
   2   0   0 0.0 0.0 1.0   0   0   0   0   0        0.00   0   5   1
!
!Jvi Jdi Hel Sol Mom Ter  Brind   RMua    RMub    RMuc   Jtyp  Nsp_Ref Ph_Shift N_Domains
   0   0   0   0   0   0  0.7500  0.0000  0.0000  0.0000   1      0      0      0
!
P 1                      <--Space group symbol
!Atom   Typ       X        Y        Z     Biso       Occ     In Fin N_t Spc /Codes
O1     O      0.100000   0.200000   0.300000   0.50000   1.00000   0   0   0    0  # first
               21.00     0.00     0.00    31.00     0.00
O2     O      0.300000   0.400000   0.600000   0.60000   1.00000   0   0   2    0
              -21.00    51.00     0.00    30.50     0.00
   0.01000  0.02000  0.03000  0.00100  0.00200  0.00300
     61.00     0.00     0.00     0.00     0.00     0.00
)";

const std::string Magnetic_Block = R"(magnetic phase
COMMANDS
MAGDOM  u,v,w,0.0 : 0.6 -121.0
MAGDOM  -u,-v,-w,0.0 : 0.4 121.0
END COMMANDS
!Nat Dis Mom Pr1 Pr2 Pr3 Jbt Irf Isy Str Furth       ATZ    Nvk Npr More
   2   0   0 0.0 0.0 1.0   1   0  -1   0   0        0.00   0   5   0
!
P 1                      <--Space group symbol
!Nsym Cen Laue MagMat
   1   1   1   1
!
SYMM x,y,z
MSYM u,v,w,0.0
!Atom   Typ  Mag Vek    X      Y      Z       Biso    Occ      Rx      Ry      Rz
!     Ix     Iy     Iz    beta11  beta22  beta33   MagPh
Fe1    MFE3  1  0  0.00000  0.00000  0.00000  0.35000  1.00000   1.80000   0.00000   0.00000
                0.00     0.00     0.00     0.00     0.00   111.00     0.00     0.00
             0.00000   0.00000   0.00000   0.00000   0.00000   0.00000   0.00000
                0.00     0.00     0.00     0.00     0.00     0.00     0.00
Fe2    MFE3  1  0  0.50000  0.50000  0.50000  0.35000  1.00000  -1.80000   0.00000   0.00000
                0.00     0.00     0.00     0.00     0.00  -111.00     0.00     0.00
             0.00000   0.00000   0.00000   0.00000   0.00000   0.00000   0.00000
                0.00     0.00     0.00     0.00     0.00     0.00     0.00
)";

const std::string Rigid_Block = R"(rigid body
!
!Nat Dis Ang Pr1 Pr2 Pr3 Jbt Irf Isy Str Furth       ATZ    Nvk Npr More
   3   0   0 0.0 0.0 1.0   4   0   0   0   0        0.00   0   5   0
!
P 21 21 21               <--Space group symbol
!Atom   Typ       x        y        z         B      Occ       P6     THETA     PHI  Spc
!    r/xc/rho the/yc/phi phi/zc/z   X0       Y0       Z0      CHI    P16:SAT   DEG  KIND
C1     C      0.216233   0.461535   0.089184   1.50000   1.00000   1.00000   43.00000   22.00000   0
            0.00     0.00     0.00     0.00     0.00     0.00    41.00     0.00
    1.390000   0.000000   0.000000   0.234000   0.306000   0.124000   68.00000   0.000   1   1
            0.00     0.00     0.00    71.00     0.00     0.00     0.00
C2     C      0.098299   0.396828   0.181219   1.50000   1.00000   1   0   0   0
            0.00     0.00     0.00     0.00     0.00     0.00     0.00     0.00
    0.695000   1.203775   0.000000   0   0   0   0   0
            0.00     0.00     0.00     0.00     0.00     0.00     0.00
O      O      0.500000   0.100000   0.200000   1.00000   1.00000   0   0   0   0
            0.00     0.00     0.00     0.00     0.00     0.00
)";

const std::string Nuclear_Magnetic_Block = R"(nuclear and magnetic phase
!
!Nat Dis Mom Pr1 Pr2 Pr3 Jbt Irf Isy Str Furth       ATZ    Nvk Npr More
   1   0   0 0.0 0.0 1.0  10   0   0   0   0        0.00   0   5   0
!
P 1                      <--Space group symbol
!Atom   Typ    Mag Vek      X         Y         Z       Biso      Occ    N_type  Spc/Fftype /Line below:Codes
Mn1    MMN2      1  0    0.10000   0.20000   0.30000   0.40000   1.00000    3    0
                          91.00      0.00      0.00      0.00      0.00
  2.00000   0.00000   0.00000   0.00000   0.00000   0.00000   0.00000 <-MagPar
   101.00      0.00      0.00      0.00      0.00      0.00      0.00
  0.00100   0.00200   0.00300   0.00000   0.00000   0.00000 <-Betas
    -81.00      0.00      0.00      0.00      0.00      0.00      0.00
)";

std::string pattern_section(const std::string& cell) {
    return "!-------> Profile Parameters for Pattern #  1\n"
           "!  Scale        Shape1      Bov      Str1      Str2      Str3   Strain-Model\n"
           "     1.800000   0.30000  0.00000  0.00000  0.00000  0.00000       0\n"
           "       0.00     0.00     0.00     0.00     0.00     0.00\n"
           "!       U         V          W           X          Y        GauSiz   LorSiz Size-Model\n"
           "   0.040000  -0.050000   0.040000   0.002000   0.00000   0.00000   0.00000    0\n"
           "       0.00     0.00     0.00     0.00     0.00     0.00     0.00\n"
           "!     a          b         c        alpha      beta       gamma      #Cell Info\n" +
           cell +
           "\n       0.00     0.00     0.00     0.00     0.00     0.00\n"
           "!  Pref1    Pref2      Asy1     Asy2     Asy3     Asy4\n"
           "  0.00000  0.00000  0.00000  0.00000  0.00000  0.00000\n"
           "     0.00     0.00     0.00     0.00     0.00     0.00\n";
}

const std::vector<std::string> Sections = {
    pattern_section("   5.000000   6.000000   7.000000  90.000000  90.000000  90.000000"),
    pattern_section("   2.872000   2.872000   2.872000  90.000000  90.000000  90.000000"),
    pattern_section("   7.300000   8.600000  10.200000  90.000000  90.000000  90.000000"),
    pattern_section("   4.000000   4.000000   4.000000  90.000000  90.000000  90.000000"),
};

const std::string Tail = "!  2Th1/TOF1    2Th2/TOF2  Pattern to plot\n    10.000   110.000  1\n";

std::string control_file(const std::vector<std::string>& blocks) {
    std::string t = Head;
    for (std::size_t i = 0; i < blocks.size(); ++i) t += Rule + blocks[i] + Sections[i];
    return t + Tail;
}

std::unique_ptr<Engine_Job> read_control_file(const Scratch_Dir& dir, const std::string& text, std::string& messages) {
    dir.write("job.pcr", text);
    core::unit_close(Pcr_Unit);
    EXPECT_EQ(core::unit_open(Pcr_Unit, "job.pcr", core::Open_Status::Old, core::Open_Action::Read), 0);
    core::Init_Line_Reader();
    auto job = std::make_unique<Engine_Job>();
    Read_Pcr_File(*job);
    core::unit_close(Pcr_Unit);
    const core::Line_Reader_State& lr = core::line_reader_state();
    messages = "status " + std::to_string(lr.Status);
    for (int m = 0; m < lr.Message_Count; ++m) messages += " / " + lr.Message_Lines[static_cast<std::size_t>(m)];
    return job;
}

// The codeword of an atom slot, whether the codes are held as code words or
// as numbers and multipliers.
float codeword(const Engine_Job& job, int atom, int s) {
    const Atom_Entry& a = job.state.r.atoms[static_cast<std::size_t>(atom - 1)];
    if (!job.state.kept.Codes_Converted) return a.Atom_Code[static_cast<std::size_t>(s - 1)];
    return Pack_Code(a.Atom_Number[static_cast<std::size_t>(s - 1)], a.Atom_Code[static_cast<std::size_t>(s - 1)]);
}
float population_codeword(const Engine_Job& job, int d) {
    const Domain_Population& p = job.state.kept.domain_records.at(0).Domain.at(static_cast<std::size_t>(d - 1))[0];
    return job.state.kept.Codes_Converted ? Pack_Code(static_cast<int>(p.Number), p.Code) : p.Code;
}

// The blocks of the phases in a solution file: each from its "!" line
// before "!  Data for PHASE number: ".
std::vector<std::string> phase_blocks(const Lines& l) {
    std::vector<std::string> blocks;
    for (std::size_t i = 0; i < l.size(); ++i) {
        if (i + 1 < l.size() && l[i] == "!" && l[i + 1].starts_with("!  Data for PHASE number: ")) blocks.emplace_back();
        if (!blocks.empty()) blocks.back() += l[i] + "\n";
    }
    return blocks;
}

}  // namespace

// The strongest check: a control file is read, its codes turned into
// numbers, a search's solutions stored; the blocks of each solution file
// put in place of the phase blocks read back to the solution's values and
// codes. The expected values are worked by hand from the leading-slot rule
// (parameter 10 is the moment of the fourth phase's atom: 2.0 -> 2.5):
//   crystal: parameter 2 leads at x(O1) 0.1 -> 0.15 (shift 0.05), x(O2)
//     follows with multiplier -1: 0.3 - 0.05 = 0.25; parameter 3 leads at
//     B(O1) 0.5 -> 0.9 (shift 0.4), B(O2) = 0.6 + 0.5 * 0.4 = 0.8;
//     parameter 5 (y of O2) is not selected: it keeps 0.4;
//   magnetic: parameter 11 leads at Rx(Fe1) 1.8 -> 2.1, Rx(Fe2) follows
//     with -1: -1.8 - 0.3 = -2.1; parameter 12 (the domains) is selected
//     but the populations keep the model's 0.6 and 0.4;
//   rigid body: THETA (parameter 4) is held in radians: 0.9 rad is
//     0.9 * 180 / pi = 51.5662 degrees, written 51.566 (F9.3); X0
//     (parameter 7) 0.25; the other angles go back to their degrees.
// Solution 2 moves the same parameters to other values.
TEST(Anneal_Solution_Files, SolutionFilesReadBackToTheSolution) {
    Scratch_Dir dir;
    Message_Capture capture;
    engine_session().files.Control_Code = "job";
    dir.write("kestrel.dim", "MaxPOINT = 6000 !\nMaxREFLX = 200 !\nMaxPARAM = 40 !\nMaxOVERL = 40 !\n");
    std::string messages;
    auto job = read_control_file(dir, control_file({Crystal_Block, Magnetic_Block, Rigid_Block, Nuclear_Magnetic_Block}), messages);
    ASSERT_EQ(core::line_reader_state().Status, 0) << messages;
    if (!job->state.kept.Codes_Converted) Codes_To_Parameters(*job);
    ASSERT_EQ(core::line_reader_state().Status, 0);
    ASSERT_TRUE(job->state.kept.Codes_Converted);
    Engine_State& st = job->state;
    // The set-up holds the rigid body's angles in radians.
    constexpr double deg = 3.14159265358979323846 / 180.0;
    for (int s : {7, 8, 15}) st.r.atoms[4].Atom_Value[static_cast<std::size_t>(s - 1)] *= static_cast<float>(deg);
    st.r.setup.rigid_angles_in_radians[2] = true;
    const std::vector<Atom_Entry> atoms_before(st.r.atoms.begin(), st.r.atoms.begin() + 9);

    // Two solutions of the selected parameters 2, 3, 4, 7, 10, 11 and 12;
    // 5 has a value stored but is not selected.
    struct Solution {
        int n;
        float v1, v2;
    };
    const Solution sol[] = {{2, 0.15f, 0.12f}, {3, 0.9f, 1.1f},  {4, 0.9f, 0.5f}, {7, 0.25f, 0.35f},
                            {11, 2.1f, 1.9f},  {12, 0.7f, 0.8f}, {5, 0.99f, 0.99f},
                            {10, 2.5f, 2.2f}};
    for (const Solution& s : sol) {
        if (s.n != 5) job->arrays.NUMPAR.data[static_cast<std::size_t>(s.n - 1)] = 1;
        Solution_Value(*job, s.n, 1) = s.v1;
        Solution_Value(*job, s.n, 2) = s.v2;
    }
    st.r.run.Refined_Parameter_Count = 12;
    st.r.anneal.Nsolu = 2;
    st.r.anneal_search.Solution_Costs[0] = 3.25f;
    st.r.anneal_search.Solution_Costs[1] = 4.5f;
    // The four phases searched, as a search of integrated intensities leaves them.
    for (int p = 0; p < 4; ++p) st.r.phase_pattern[0][static_cast<std::size_t>(p)].Irf = 4;
    Write_Pcr_Phase_Block(*job, 1);

    // On return the atoms are as the search left them: values, numbers and
    // multipliers.
    for (std::size_t i = 0; i < atoms_before.size(); ++i) {
        EXPECT_EQ(st.r.atoms[i].Atom_Value, atoms_before[i].Atom_Value) << i;
        EXPECT_EQ(st.r.atoms[i].Atom_Number, atoms_before[i].Atom_Number) << i;
        EXPECT_EQ(st.r.atoms[i].Atom_Code, atoms_before[i].Atom_Code) << i;
    }

    struct Expect {
        int atom, slot;
        float value1, value2, code;  // the codeword read back
        float tolerance;             // half the last written decimal
    };
    const float f5 = 5.1e-6f, f3 = 5.1e-4f;
    const Expect expect[] = {
        // crystal
        {1, 1, 0.15f, 0.12f, 21.0f, f5},
        {2, 1, 0.25f, 0.28f, -21.0f, f5},  // 0.3 - (0.12 - 0.1)
        {1, 4, 0.9f, 1.1f, 31.0f, f5},
        {2, 4, 0.8f, 0.9f, 30.5f, f5},  // 0.6 + 0.5 (1.1 - 0.5)
        {2, 2, 0.4f, 0.4f, 51.0f, f5},
        {1, 2, 0.2f, 0.2f, 0.0f, f5},
        {2, 13, 0.01f, 0.01f, 0.0f, f5},  // betas: values kept, codewords written zero
        // magnetic (Fe1 atom 3, Fe2 atom 4); the moments in F8.3
        {3, 6, 2.1f, 1.9f, 111.0f, f3},
        {4, 6, -2.1f, -1.9f, -111.0f, f3},
        {4, 1, 0.5f, 0.5f, 0.0f, f5},
        // rigid body (C1 atom 5, C2 atom 6, O atom 7): all codes zero
        {5, 7, 51.5662f, 28.6479f, 0.0f, f3},  // 0.5 rad = 28.6479 degrees
        {5, 8, 22.0f, 22.0f, 0.0f, f3},
        {5, 15, 68.0f, 68.0f, 0.0f, f3},
        {5, 12, 0.25f, 0.35f, 0.0f, f5},
        {5, 9, 1.39f, 1.39f, 0.0f, f5},
        {6, 1, 0.098299f, 0.098299f, 0.0f, f5},
        {6, 6, 1.0f, 1.0f, 0.0f, f5},  // the reference atom
        {6, 10, 1.203775f, 1.203775f, 0.0f, f5},
        {7, 1, 0.5f, 0.5f, 0.0f, f5},
        // nuclear and magnetic (Mn1 atom 8): the moment in F10.5, the betas
        // with their codes
        {8, 6, 2.5f, 2.2f, 101.0f, f5},
        {8, 1, 0.1f, 0.1f, 91.0f, f5},
        {8, 13, 0.001f, 0.001f, -81.0f, f5},
    };
    const std::string so1 = dir.read("job.so1"), so2 = dir.read("job.so2");
    for (int k : {1, 2}) {
        const std::vector<std::string> blocks = phase_blocks(split_lines(k == 1 ? so1 : so2));
        ASSERT_EQ(blocks.size(), 4u) << k;
        auto back = read_control_file(dir, control_file(blocks), messages);
        ASSERT_EQ(core::line_reader_state().Status, 0) << "solution " << k << ": " << messages << "\n"
                                                         << (k == 1 ? so1 : so2);
        const Engine_State& b = back->state;
        EXPECT_EQ(b.r.run.Nph, 4);
        EXPECT_EQ(core::trim_right(b.r.phase[0].Phase_Name), "crystal phase");
        EXPECT_EQ(b.r.phase[1].Jbt, 1);
        EXPECT_EQ(b.r.phase[2].Jbt, 4);
        EXPECT_EQ(b.r.phase[3].Jbt, 10);
        EXPECT_EQ(b.r.phase[0].More, 1);
        EXPECT_FLOAT_EQ(b.r.phase_pattern[0][0].Brind, 0.75f);
        for (int p = 0; p < 4; ++p) EXPECT_EQ(b.r.phase[static_cast<std::size_t>(p)].Nat, st.r.phase[static_cast<std::size_t>(p)].Nat);
        for (const Expect& e : expect) {
            const Atom_Entry& a = b.r.atoms[static_cast<std::size_t>(e.atom - 1)];
            EXPECT_NEAR(a.Atom_Value[static_cast<std::size_t>(e.slot - 1)], k == 1 ? e.value1 : e.value2, e.tolerance)
                << "solution " << k << " atom " << e.atom << " slot " << e.slot;
            EXPECT_FLOAT_EQ(codeword(*back, e.atom, e.slot), e.code)
                << "solution " << k << " atom " << e.atom << " slot " << e.slot;
        }
        // Labels, types, the integers of the lines and the rigid-body
        // description read back as they were.
        for (std::size_t i = 0; i < atoms_before.size(); ++i) {
            const Atom_Entry& a = b.r.atoms[i];
            const Atom_Entry& o = atoms_before[i];
            EXPECT_EQ(core::trim_right(a.Atom), core::trim_right(o.Atom)) << i;
            EXPECT_EQ(core::trim_right(a.Typ), core::trim_right(o.Typ)) << i;
            EXPECT_EQ(a.N_t, o.N_t) << i;
            EXPECT_EQ(a.Mag, o.Mag) << i;
            EXPECT_EQ(a.Vek, o.Vek) << i;
            // The crystal layout has no comment column; the rigid-body one has.
            EXPECT_EQ(a.Atom_Comment, i < 2 ? std::string() : o.Atom_Comment) << i;
        }
        // The domains: the model's populations with their codewords, -121
        // read back as parameter 12 with multiplier -1; the last population
        // is the dependent one (the conversion of the codes fixes it).
        ASSERT_EQ(b.kept.domain_records.size(), 1u);
        ASSERT_EQ(b.kept.domain_records[0].Domain_Count, 2);
        EXPECT_NEAR(b.kept.domain_records[0].Domain[0][0].Value, 0.6f, f5);
        EXPECT_NEAR(b.kept.domain_records[0].Domain[1][0].Value, 0.4f, f5);
        EXPECT_FLOAT_EQ(population_codeword(*back, 1), -121.0f);
        EXPECT_FLOAT_EQ(population_codeword(*back, 2), 0.0f);
        EXPECT_EQ(Code_Number(population_codeword(*back, 1)), 12);
        EXPECT_FLOAT_EQ(Code_Multiplier(population_codeword(*back, 1)), -1.0f);
    }
}

// A whole search ends with its solution files: one per stored solution,
// file k with the cost of solution k and its coordinates, the costs ranked,
// and the model holding solution 1 afterwards. The data are the cctbx
// intensities of three atoms in P1 (tools/engine/anneal_p1_reference.py),
// the first atom fixed at the origin, the coordinates of the others
// parameters 1-6 searched between 0 and 1.
TEST(Anneal_Solution_Files, ASearchEndsWithItsRankedSolutionFiles) {
    using namespace anneal_test;
    Scratch_Dir dir;
    Message_Capture capture;
    engine_session().files.Control_Code = (dir.path() / "p1").string();
    std::ifstream in(std::string(KESTREL_ENGINE_TEST_DATA) + "/anneal/p1_three_atoms.txt");
    ASSERT_TRUE(in);
    std::array<float, 6> cell{};
    std::vector<float> species;
    struct Refl {
        int h, k, l;
        float stl, f2;
    };
    std::vector<Refl> refl;
    for (std::string line; std::getline(in, line);) {
        std::istringstream r(line);
        std::string key, label;
        r >> key;
        if (key == "cell") {
            for (float& v : cell) r >> v;
        } else if (key == "atom") {
            float f = 0;
            r >> label >> f;
            species.push_back(f);
        } else if (key == "refl") {
            Refl x{};
            r >> x.h >> x.k >> x.l >> x.stl >> x.f2;
            refl.push_back(x);
        }
    }
    ASSERT_EQ(species.size(), 3u);
    const int nref = static_cast<int>(refl.size());
    auto job = anneal_job(nref, 10, 3 * nref);
    Engine_State& st = job->state;
    st.r.run.Cry = 3;
    st.r.phase[0].Nat = 3;
    st.r.phase[0].Phase_Name = "P1 three atoms";
    st.r.phase[0].Space_Group_Symbol = "P 1";
    st.r.phase_pattern[0][0].Irf = 4;
    st.r.reflections.Phase_Reflection_Count[0][0] = nref;
    std::array<float, 6> m{};
    ASSERT_TRUE(Reciprocal_Metric_Coefficients(cell, m));
    for (int j = 0; j < 6; ++j) set_phase_slot(*job, 6 + j, m[static_cast<std::size_t>(j)]);
    set_phase_slot(*job, 1, 1.0f);
    double sum = 0;
    for (int i = 0; i < nref; ++i) {
        const Refl& f = refl[static_cast<std::size_t>(i)];
        reflection(*job, nref - i, f.h, f.k, f.l, f.stl, f.f2, 1.0f, 1);
        sum += f.f2;
    }
    st.r.intensities.Data[0][0].Sums.SumF2 = static_cast<float>(sum);
    st.r.intensities.Data[0][0].Sums.Nobserv = nref;
    for (int i = 1; i <= 3; ++i) {
        constant_species(*job, i, species[static_cast<std::size_t>(i - 1)]);
        Set_Species_Index(st.r.atoms[static_cast<std::size_t>(i - 1)], 1, 0, i);
        st.r.atoms[static_cast<std::size_t>(i - 1)].Atom = "A" + std::to_string(i);
        st.r.atoms[static_cast<std::size_t>(i - 1)].Typ = "X";
        set_atom_slot(*job, i, 5, 1.0f);
        for (int c = 1; c <= 3; ++c) set_atom_slot(*job, i, c, i == 1 ? 0.0f : 0.5f, i == 1 ? 0 : 3 * (i - 2) + c);
    }
    for (int v = 1; v <= 6; ++v) select(*job, v, v, 0.0f, 1.0f, 0.1f, 1);
    st.kept.Codes_Converted = true;  // numbers and multipliers, as the set-up leaves them
    auto& as = st.kept.anneal;
    as.T_ini = 40.0f;
    as.Anneal = 0.9f;
    as.Accept = 0.001f;
    as.NumTemps = 3;
    as.NumThCyc = 2;
    as.Seed_Random = 987;
    as.Seed_Copies.fill(987);
    st.r.anneal.NCyclM = 25;
    st.r.anneal.Nsolu = 3;
    Sim_Anneal_Structure(*job, 1, 6);
    ASSERT_FALSE(st.r.anneal_search.Error) << st.r.anneal_search.Error_Message;

    const auto& costs = st.r.anneal_search.Solution_Costs;
    for (int k = 1; k <= 4; ++k) {
        const std::string name = "p1.so" + std::to_string(k);
        ASSERT_EQ(fs::exists(dir.path() / name), k <= 3) << name;
        if (k > 3) continue;
        if (k > 1) EXPECT_LE(costs[static_cast<std::size_t>(k - 2)], costs[static_cast<std::size_t>(k - 1)]);
        const Lines l = split_lines(dir.read(name));
        char cost[32];
        std::snprintf(cost, sizeof cost, "%8.2f", static_cast<double>(costs[static_cast<std::size_t>(k - 1)]));
        const std::string c = std::string(cost).size() > 8 ? std::string("********") : std::string(cost);
        ASSERT_GE(l.size(), 2u);
        EXPECT_EQ(l[1], "!  Data for PHASE number:   1  ==> Current R_Bragg: " + c) << name;
        // Atoms 2 and 3 carry parameters 1-3 and 4-6 (multiplier 1), in the
        // columns of x, y, z (F9.5 after 13 columns) and their codewords.
        for (int i = 2; i <= 3; ++i) {
            const auto at = std::find_if(l.begin(), l.end(),
                                         [&](const std::string& s) { return s.starts_with("A" + std::to_string(i) + " "); });
            ASSERT_NE(at, l.end()) << name;
            ASSERT_NE(at + 1, l.end()) << name;
            for (int c3 = 0; c3 < 3; ++c3) {
                const int n = 3 * (i - 2) + c3 + 1;
                char x[32], w[32];
                std::snprintf(x, sizeof x, "%9.5f", static_cast<double>(Solution_Value(*job, n, k)));
                std::snprintf(w, sizeof w, "%9.2f", 10.0 * n + 1.0);
                EXPECT_EQ(at->substr(static_cast<std::size_t>(13 + 9 * c3), 9), x) << name << " parameter " << n;
                EXPECT_EQ(at[1].substr(static_cast<std::size_t>(13 + 9 * c3), 9), w) << name << " parameter " << n;
            }
        }
    }
    // The model holds solution 1, the best.
    for (int n = 1; n <= 6; ++n)
        EXPECT_FLOAT_EQ(st.r.atoms[static_cast<std::size_t>(1 + (n - 1) / 3)].Atom_Value[static_cast<std::size_t>((n - 1) % 3)],
                        Solution_Value(*job, n, 1))
            << n;
}
