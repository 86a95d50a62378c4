// SPDX-License-Identifier: GPL-3.0-or-later
// The atom lines of crystal-and-magnetic, rigid-body and modulated phases,
// written by hand from their edit descriptors; the rigid-body angles held in
// radians after the listing and written back in degrees by the control-file
// writer, and the annealing limits of orientation angles converted once.
#include <cmath>
#include <cstdio>

#include "kestrel/core/line_reader.hpp"
#include "kestrel/engine/job/arrays.hpp"
#include "kestrel/engine/control_file/pcr_reader.hpp"
#include "kestrel/engine/control_writer/pcr_writer.hpp"
#include "phase_listing_a_fixture.hpp"

using namespace kestrel::engine;
using namespace kestrel::engine::test;
namespace core = kestrel::core;

namespace {

constexpr double Pi = 3.14159265358979323846;

Lines heads(const Lines& l) {
    Lines out;
    for (const std::string& s : l) out.push_back(s.size() >= 25 ? s.substr(0, 25) : s);
    return out;
}

// Fw.d values one after the other.
std::string fixed(int w, int d, std::initializer_list<double> v) {
    std::string out;
    for (double x : v) {
        char b[64];
        std::snprintf(b, sizeof b, "%*.*f", w, d, x);
        out += b;
    }
    return out;
}
std::string ints(int w, std::initializer_list<int> v) {
    std::string out;
    for (int x : v) {
        char b[32];
        std::snprintf(b, sizeof b, "%*d", w, x);
        out += b;
    }
    return out;
}
std::string blanks(int n) { return std::string(static_cast<std::size_t>(n), ' '); }

}  // namespace

// (1X,A,1X,A,3X,I4,2X,I2,1X,5F10.5,I8,2I5) for the atom; Icod 3 writes the
// magnetic and the beta pairs, no form factors; the multiplicity of
// (0.5, 0, 0) in P m -3 m is 3 (cctbx site_symmetry), stored with its ratio
// occ / (m / 48).
TEST_F(Phase_Listing_Test, CrystalMagneticAtomLines) {
    set_phase(1, "P M -3 M", {4, 4, 4, 90, 90, 90}, {{"Fe1", "MFE3", 0.5f, 0, 0, 0.3f, 0.0625f, 3}});
    Atom_Entry& a = st().r.atoms[0];
    a.Mag = 1;
    a.Vek = 2;
    for (int s = 6; s <= 18; ++s) a.Atom_Value[static_cast<std::size_t>(s - 1)] = 0.5f * static_cast<float>(s);
    a.Atom_Code[5] = 61.0f;
    Write_Crystal_Magnetic_Atoms(*job, 1);
    EXPECT_EQ(a.Mult, 3);
    EXPECT_FLOAT_EQ(st().r.Occupancy_Ratio[0], 0.0625f / (3.0f / 48.0f));
    expect_lines(listing(),
                 {" Fe1    MFE3" + blanks(3) + ints(4, {1}) + blanks(2) + ints(2, {2}) + blanks(1) +
                      fixed(10, 5, {0.5, 0, 0, 0.3, 0.0625}) + ints(8, {3}) + ints(5, {0, 3}),
                  "                 Codes:       0.00      0.00      0.00      0.00      0.00",
                  "                Mag Par    3.00000   3.50000   4.00000   4.50000   5.00000   5.50000   6.00000",
                  "                 Codes:      61.00      0.00      0.00      0.00      0.00      0.00      0.00",
                  "                 Betas:    6.50000   7.00000   7.50000   8.00000   8.50000   9.00000",
                  "                 Codes:       0.00      0.00      0.00      0.00      0.00      0.00"});
}

// A MULT atom of Icod 4: five form-factor pairs (codes with five
// decimals), the multipole texts, its Slater exponents and its rotation to
// local axes; a DISP atom of Icod 5: betas, two pairs, its two radial
// models and the atoms that define its axes.
TEST_F(Phase_Listing_Test, SpecialFormFactorAtoms) {
    set_phase(1, "P 1", {4, 4, 4, 90, 90, 90},
              {{"Cu1", "MULT", 0, 0, 0, 0.3f, 1, 4}, {"Cu2", "DISP", 0.5f, 0, 0, 0.3f, 1, 5}});
    auto& table = st().r.atom_tables.Magnetic_FF;
    table.Count = 2;
    table.Records[0].Exponents = {4, 4, 4, 4, 4, 4};
    table.Records[0].Angle = 30.0f;
    table.Records[0].Axis = {0, 0, 1};
    table.Records[1].Exponents = {2, 1, 0, 0, 0, 0};
    table.Records[1].Frame_By_Atoms = -1;
    table.Records[1].Frame_Text = "1 2 Cu1 Cu2 Cu1 Cu3";
    st().r.atoms[0].Spc = 1;
    st().r.atoms[1].Spc = 2;
    Write_Crystal_Magnetic_Atoms(*job, 1);
    const Lines out = listing();
    Lines want = {" Cu1    MULT" + blanks(3) + ints(4, {0}) + blanks(2) + ints(2, {0}) + blanks(1) + fixed(10, 5, {0}),
                  "                 Codes:  "};
    for (int q = 0; q < 5; ++q) want.insert(want.end(), {"                 Formf:  ", "                 Codes:  "});
    want.insert(want.end(), {"   Scattering density app", "   List of 32 coefficient", "       A(00+), Zed(s1), B",
                             "       Zed(1),  A(22+), A", "       A(33+),  A(33-), A", "       Zed(3),  A(44+), A",
                             "       A(41+),  A(41-), A", "   Exponents of Slater Fu", "   Rotation to local cart",
                             "                -> Angle:"});
    want.insert(want.end(), {" Cu2    DISP" + blanks(3) + ints(4, {0}) + blanks(2) + ints(2, {0}) + blanks(1) +
                                 fixed(10, 5, {0.5}),
                             "                 Codes:  ", "                 Betas:  ",
                             "                 Codes:  "});
    for (int q = 0; q < 2; ++q) want.insert(want.end(), {"                 Formf:  ", "                 Codes:  "});
    want.insert(want.end(), {"   Scattering density fro", "   List of 8+1 coefficien", "            Occ,  A(11+),",
                             "       Phi(00+), Zeff(p), ", "   Radial Model (np, ns):", "   Local cartesian axes o",
                             "   -> V1 V2  Atoms 1->4 :"});
    expect_lines(heads(out), heads(want));
    EXPECT_EQ(out[3], "                 Codes:    0.00000   0.00000   0.00000   0.00000   0.00000   0.00000   0.00000");
    EXPECT_EQ(out[19], "   Exponents of Slater Functions (ns1,ns2,n1,n2,n3,n4):  4  4  4  4  4  4");
    EXPECT_EQ(out[21], "                -> Angle:  30.0000    -> Axis:   0.0000  0.0000  1.0000");
    EXPECT_EQ(out[34], "   Radial Model (np, ns):  2  1");
    EXPECT_EQ(out[36], "   -> V1 V2  Atoms 1->4 : 1 2 Cu1 Cu2 Cu1 Cu3");
}

// The SASH record: kind and count, the matrix rows (15X,3F10.4) and the
// index triples of ylmp.
TEST_F(Phase_Listing_Test, SashRecord) {
    auto& t = st().r.atom_tables.Sash;
    t.Count = 1;
    t.Records[0].Kind = "ylmp";
    t.Records[0].Coefficients = 2;
    t.Records[0].Terms[0] = {0, 0, 0};
    t.Records[0].Terms[1] = {2, 1, 1};
    t.Records[0].Local_Frame = {{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}};
    Write_Sash_Record(*job, 1);
    expect_lines(listing(), {"  Symmetry Adapted Spherical Harmonics: ylmp   Number of coefficients:   2",
                             "  Transformation matrix to local cartesian axes: ",
                             "                   1.0000    0.0000    0.0000",
                             "                   0.0000    1.0000    0.0000",
                             "                   0.0000    0.0000    1.0000",
                             "  Indices of ylmp (l,m,p):   0  0  0    2  1  1"});
}

// A body's first atom (label numbered 1) in degrees (DEG 1) of a spherical
// system (KIND 0): listed as given, then P7, P8, P15, P10 and P11 held in
// radians; a further atom of a cylindrical body (KIND 2) has P10 only. The
// control-file writer gives the degrees back; a second listing of the phase
// leaves the radians alone. In an annealing run the limits of "ThRGB" and
// "PhiIn" parameters go to radians once, with the warning lines, and the
// control file keeps them in degrees.
TEST_F(Phase_Listing_Test, RigidBodyAnglesHeldInRadians) {
    set_phase(1, "P 1", {5, 5, 5, 90, 90, 90}, {{"C1", "C", 0.1f, 0.2f, 0.3f, 0.5f, 1, 0}, {"C2", "C", 0, 0, 0, 0.5f, 1, 0}});
    phase(1).Jbt = 4;
    st().r.run.Nph = 1;
    Atom_Entry& a = st().r.atoms[0];
    Atom_Entry& b = st().r.atoms[1];
    a.Vek = b.Vek = 1;
    a.Mag = 0;
    b.Mag = 2;
    const float deg[] = {0, 0, 0, 0, 0, 0, 30, 60, 1.5f, 45, 90, 0, 0, 0, 120, 0};
    for (int s = 6; s <= 16; ++s) a.Atom_Value[static_cast<std::size_t>(s - 1)] = b.Atom_Value[static_cast<std::size_t>(s - 1)] = deg[s - 1];
    Allocate_Dynamic_Arrays(*job);
    auto& arr = job->arrays;
    st().r.run.Cry = 3;
    st().r.run.Nre = 2;
    arr.ILI.data[0] = 1;
    arr.ILI.data[1] = 2;
    arr.NAMPAR.data[0] = "ThRGB_C1";
    arr.NAMPAR.data[1] = "Scale_ph1";
    arr.VLIM1.data[0] = 10.0f;
    arr.VLIM2.data[0] = 50.0f;
    arr.VLIM1.data[1] = 0.5f;
    arr.VLIM2.data[1] = 2.0f;
    st().r.limits.Step = {2.0f, 0.1f};
    st().r.limits.Bound = {0, 0};
    st().r.limits.Negative_Step = {0, 0};

    Write_Rigid_Body_Atoms(*job, 1);
    const Lines out = listing();
    // The heading (11 lines), four lines per atom, the warning pair after
    // the first atom.
    ASSERT_EQ(out.size(), 11u + 4u + 2u + 4u);
    EXPECT_EQ(out[11], " C1     C   " + blanks(12) + fixed(10, 5, {0.1, 0.2, 0.3, 0.5, 1.0, 0.0}) +
                           fixed(10, 3, {30, 60}) + ints(5, {0, 1}));
    EXPECT_EQ(out[13], blanks(17) + " P9--> " + fixed(10, 5, {1.5}) + fixed(10, 3, {45, 90}) + fixed(10, 5, {0, 0, 0}) +
                           fixed(10, 3, {120, 0}));
    // 10 * pi/180 = 0.17453, 50 * pi/180 = 0.87266, 2 * pi/180 = 0.03491.
    EXPECT_EQ(out[15], "               WARNING! (Angular parameters changed internally to radians: ");
    EXPECT_EQ(out[16], "               Limits and step for Simulated Annealing: ThRGB_C1    0.1745    0.8727    0.0349");
    const auto rad = [](double d) { return static_cast<float>(d * Pi / 180.0); };
    EXPECT_FLOAT_EQ(a.Atom_Value[6], rad(30));
    EXPECT_FLOAT_EQ(a.Atom_Value[7], rad(60));
    EXPECT_FLOAT_EQ(a.Atom_Value[14], rad(120));
    EXPECT_FLOAT_EQ(a.Atom_Value[9], rad(45));
    EXPECT_FLOAT_EQ(a.Atom_Value[10], rad(90));
    EXPECT_FLOAT_EQ(a.Atom_Value[8], 1.5f);
    EXPECT_FLOAT_EQ(b.Atom_Value[6], 30.0f);  // not a first atom
    EXPECT_FLOAT_EQ(b.Atom_Value[9], rad(45));
    EXPECT_FLOAT_EQ(b.Atom_Value[10], 90.0f);  // cylindrical: P10 only
    EXPECT_FLOAT_EQ(arr.VLIM1.data[0], rad(10));
    EXPECT_FLOAT_EQ(arr.VLIM2.data[1], 2.0f);

    // Listed again: nothing converted twice.
    Write_Rigid_Body_Atoms(*job, 1);
    EXPECT_FLOAT_EQ(a.Atom_Value[6], rad(30));
    EXPECT_FLOAT_EQ(arr.VLIM1.data[0], rad(10));
    EXPECT_EQ(listing().size(), 11u + 4u + 4u);

    // The writer: the first atom's body line and the limits in degrees.
    Pcr_Writer_Context w;
    Write_Pcr_Rigid_Body_Atoms(*job, w, 1);
    ASSERT_GE(w.lines.size(), 5u);
    EXPECT_NE(w.lines[2].find("  30.000   60.000"), std::string::npos) << w.lines[2];
    EXPECT_NE(w.lines[4].find("  1.50000   45.000   90.000"), std::string::npos) << w.lines[4];
    EXPECT_NE(w.lines[4].find("  120.000"), std::string::npos) << w.lines[4];
    Pcr_Writer_Context limits;
    Write_Pcr_Closing_Blocks(*job, limits);
    ASSERT_GE(limits.lines.size(), 3u);
    EXPECT_EQ(limits.lines[1], "   1     10.0000     50.0000      2.0000   0  ThRGB_C1");
    EXPECT_EQ(limits.lines[2], "   2      0.5000      2.0000      0.1000   0  Scale_ph1");
}

// A modulated atom of Icod 4 with one wave lists slots 19..25 twice: on the
// first form-factor line (codes with five decimals) and on its "depla:"
// line (codes with two), with the wave's two words; Icod 3 with two waves
// writes the magnetic and beta pairs and two "depla:" pairs.
TEST_F(Phase_Listing_Test, ModulatedAtomLines) {
    set_phase(1, "P 1", {4, 4, 4, 90, 90, 90}, {{"Fe1", "FE", 0, 0, 0, 0.3f, 1, 4}, {"Fe2", "FE", 0.5f, 0, 0, 0.3f, 1, 3}});
    Atom_Entry& a = st().r.atoms[0];
    a.Nki = 1;
    a.Dep.ref()[0] = 1;
    a.Dvek.ref()[0] = 2;
    for (int s = 19; s <= 25; ++s) {
        a.Atom_Value[static_cast<std::size_t>(s - 1)] = 0.01f * static_cast<float>(s);
        a.Atom_Code[static_cast<std::size_t>(s - 1)] = static_cast<float>(s);
    }
    st().r.atoms[1].Nki = 2;
    Write_Modulated_Atoms(*job, 1);
    const Lines out = listing();
    const Lines want = {"",
                        " => Initial parameters ==>",
                        " Atom    Ntyp  Imag  Ikv      x         y         z         B         occ.     Icod   Mult ",
                        " Fe1    FE  " + blanks(3) + ints(4, {0}) + blanks(2) + ints(2, {0}) + blanks(1) +
                            fixed(10, 5, {0, 0, 0, 0.3, 1}) + ints(4, {4, 1}) + ints(5, {1}),
                        "                 Codes:       0.00      0.00      0.00      0.00      0.00",
                        "                 Formf:    0.19000   0.20000   0.21000   0.22000   0.23000   0.24000   0.25000",
                        "                 Codes:   19.00000  20.00000  21.00000  22.00000  23.00000  24.00000  25.00000",
                        "                 Formf:    0.00000   0.00000   0.00000   0.00000   0.00000   0.00000   0.00000",
                        "                 Codes:    0.00000   0.00000   0.00000   0.00000   0.00000   0.00000   0.00000",
                        "                 depla:    0.19000   0.20000   0.21000   0.22000   0.23000   0.24000   0.25000   1   2",
                        "                 Codes:      19.00     20.00     21.00     22.00     23.00     24.00     25.00"};
    ASSERT_EQ(out.size(), want.size() + 2u + 2u + 2u + 4u);
    expect_lines(Lines(out.begin(), out.begin() + static_cast<std::ptrdiff_t>(want.size())), want);
    const Lines second = heads(Lines(out.begin() + static_cast<std::ptrdiff_t>(want.size()), out.end()));
    expect_lines(second, {(" Fe2    FE  " + blanks(3) + ints(4, {0}) + blanks(2) + ints(2, {0}) + blanks(1) +
                           fixed(10, 5, {0.5})).substr(0, 25),
                          "                 Codes:  ", "                Mag Par  ",
                          "                 Codes:  ", "                 Betas:  ", "                 Codes:  ",
                          "                 depla:  ", "                 Codes:  ", "                 depla:  ",
                          "                 Codes:  "});
}

// A modulated phase (Jbt 15, P -1) whose atoms the control-file reader
// reads: the model lines, then the atom table, as written by hand. Fe1 at
// x = 1.3 (a general position of P -1: m 2) with two waves; Mn1 of Icod 3
// on the centre (m 1) with its moment; O1 of Icod 5 with one wave, whose
// values stand where its first form-factor line would. No site symmetry
// goes to the symmetry file for these atoms.
TEST_F(Phase_Listing_Test, ModulatedPhaseReadFromTheControlFile) {
    set_phase(1, "P -1", {4, 5, 6, 90, 90, 90}, {});
    phase(1).Nat = 3;
    phase(1).Jbt = 15;
    phase(1).Nvk = 3;
    st().r.run.Sym = 1;
    ASSERT_EQ(core::unit_open(Symmetry_Unit, "job.sym", core::Open_Status::Replace, core::Open_Action::Write), 0);
    dir.write("atoms.pcr",
              "Fe1  FE3    2   0  1.3 0 0 -1.01 1   0   2\n  0 0 0 0 0\n"
              "  0.1 0.2 0.3 0.4 0.5 0.6 0.7 1 3\n  1 2 3 4 5 6 7\n"
              "  1.1 1.2 1.3 1.4 1.5 1.6 1.7 0 2\n  8 9 10 11 12 13 14\n"
              "Mn1  MN3    0   2  0 0 0 0 1   3   0\n  0 0 0 0 0\n  14.5 -14.5 14.0 0 0 0 30\n  0 0 0 0 0 0 0\n"
              "O1   O      0   0  0 0 0 0 1   5   1\n  0 0 0 0 0\n"
              " 1 2 3 4 5 6 7\n 0 0 0 0 0 0 0\n 1 2 3 4 5 6 7\n 0 0 0 0 0 0 0\n 0.6 0.5 0 0 0 0\n 0 0 0 0 0 0\n"
              "  9 9 9 9 9 9 9 0 1\n  0 0 0 0 0 0 0\n");
    ASSERT_EQ(core::unit_open(Pcr_Unit, "atoms.pcr", core::Open_Status::Old, core::Open_Action::Read), 0);
    core::Init_Line_Reader();
    Read_Pcr_Atoms(*job, 1, 3);
    core::unit_close(Pcr_Unit);
    ASSERT_EQ(core::line_reader_state().Status, 0);
    listing();
    Write_Structural_Model_Lines(*job, 1);
    Write_Phase_Atom_Table(*job, 1);
    const std::string b16 = blanks(16), b17 = blanks(17);
    const std::string c5 = b17 + "Codes: " + fixed(10, 2, {0, 0, 0, 0, 0});
    const std::string c7 = b17 + "Codes: " + fixed(10, 2, {0, 0, 0, 0, 0, 0, 0});
    auto atom = [&](const char* label, const char* species, int imag, int ikv, std::initializer_list<double> v, int icod,
                    int nki, int m) {
        return std::string(" ") + label + " " + species + blanks(3) + ints(4, {imag}) + blanks(2) + ints(2, {ikv}) +
               blanks(1) + fixed(10, 5, v) + ints(4, {icod, nki}) + ints(5, {m});
    };
    expect_lines(listing(),
                 {" => Modulated structure description",
                  " => Crystal+Magnetic Structure or Magnetic Form-Factor Refinement",
                  "",
                  " => Initial parameters ==>",
                  " Atom    Ntyp  Imag  Ikv      x         y         z         B         occ.     Icod   Mult ",
                  atom("Fe1   ", "FE3 ", 2, 0, {1.3, 0, 0, -1.01, 1}, 0, 2, 2),
                  c5,
                  b17 + "depla: " + fixed(10, 5, {0.1, 0.2, 0.3, 0.4, 0.5, 0.6, 0.7}) + ints(4, {1, 3}),
                  b17 + "Codes: " + fixed(10, 2, {1, 2, 3, 4, 5, 6, 7}),
                  b17 + "depla: " + fixed(10, 5, {1.1, 1.2, 1.3, 1.4, 1.5, 1.6, 1.7}) + ints(4, {0, 2}),
                  b17 + "Codes: " + fixed(10, 2, {8, 9, 10, 11, 12, 13, 14}),
                  atom("Mn1   ", "MN3 ", 0, 2, {0, 0, 0, 0, 1}, 3, 0, 1),
                  c5,
                  b16 + "Mag Par " + fixed(10, 5, {14.5, -14.5, 14.0, 0, 0, 0, 30}),
                  c7,
                  b17 + "Betas: " + fixed(10, 5, {0, 0, 0, 0, 0, 0}),
                  b17 + "Codes: " + fixed(10, 2, {0, 0, 0, 0, 0, 0}),
                  atom("O1    ", "O   ", 0, 0, {0, 0, 0, 0, 1}, 5, 1, 1),
                  c5,
                  b16 + "Mag Par " + fixed(10, 5, {0, 0, 0, 0, 0, 0, 0}),
                  c7,
                  b17 + "depla: " + fixed(10, 5, {9, 9, 9, 9, 9, 9, 9}) + ints(4, {0, 1}),
                  c7});
    expect_lines(summary(), {" => Crystal+Magnetic Structure or Magnetic Form-Factor Refinement for phase: 1"});
    core::unit_close(Symmetry_Unit);
    EXPECT_TRUE(read_lines("job.sym").empty());
}

// An angle among a body's internal coordinates (P10 of a spherical system)
// searched under a limit line named as the user likes: its limits and step
// go to radians with the value (40, 50, 1 degrees: 0.6981, 0.8727, 0.0175).
TEST_F(Phase_Listing_Test, InternalAngleSearchLimitsInRadians) {
    set_phase(1, "P 1", {5, 5, 5, 90, 90, 90}, {{"C1", "C", 0.1f, 0.2f, 0.3f, 0.5f, 1, 0}});
    phase(1).Jbt = 4;
    st().r.run.Nph = 1;
    Atom_Entry& a = st().r.atoms[0];
    a.Vek = 1;
    a.Mag = 0;
    a.Atom_Value[9] = 45.0f;
    a.Atom_Number[9] = 1;  // slot 10
    Allocate_Dynamic_Arrays(*job);
    auto& arr = job->arrays;
    st().r.run.Cry = 3;
    st().r.run.Nre = 1;
    arr.ILI.data[0] = 1;
    arr.NAMPAR.data[0] = "BOND_ANGLE";
    arr.VLIM1.data[0] = 40.0f;
    arr.VLIM2.data[0] = 50.0f;
    st().r.limits.Step = {1.0f};
    st().r.limits.Bound = {0};
    st().r.limits.Negative_Step = {0};
    Write_Rigid_Body_Atoms(*job, 1);
    const auto rad = [](double d) { return static_cast<float>(d * Pi / 180.0); };
    EXPECT_FLOAT_EQ(a.Atom_Value[9], rad(45));
    EXPECT_FLOAT_EQ(arr.VLIM1.data[0], rad(40));
    EXPECT_FLOAT_EQ(arr.VLIM2.data[0], rad(50));
    EXPECT_FLOAT_EQ(st().r.limits.Step[0], rad(1));
    const Lines out = listing();
    EXPECT_NE(std::find(out.begin(), out.end(),
                        "               Limits and step for Simulated Annealing: BOND_ANGLE    0.6981    0.8727    0.0175"),
              out.end());
}
