// SPDX-License-Identifier: GPL-3.0-or-later
// A rigid-body job through the whole set-up: the iron job of the set-up
// tests with its phase replaced by a rigid body in P 1 (a body's first atom
// with its angles in degrees, and a free atom). The phase section carries
// the model lines with the rigid-body comment, the symmetry information
// and the rigid-body atom table as written by hand from their layouts; the
// angles are held in radians afterwards, and the control file written from
// the set-up's state has the same atom lines as one written straight after
// reading.
#include <algorithm>

#include "kestrel/engine/control_writer/pcr_writer.hpp"
#include "kestrel/engine/setup/run_setup.hpp"
#include "phase_listing_c_fixture.hpp"

using namespace kestrel::engine;
using namespace kestrel::engine::test;

namespace {

std::string rigid_job() {
    std::string pcr = test_data("run_setup/refine.pcr");
    pcr = with(pcr, "Iron\n", "Rigid body\n");
    pcr = with(pcr, "   2   0   0 0.0 0.0 1.0   0   0   0   0   0        0.00   0   5   0",
               "   2   0   0 0.0 0.0 1.0   4   0   0   0   0        0.00   0   5   0");
    pcr = with(pcr, "I m -3 m                 <--Space group symbol", "P 1                      <--Space group symbol");
    const std::size_t from = pcr.find("!Atom   Typ"), to = pcr.find("!-------> Profile Parameters");
    pcr.replace(from, to - from,
                "!Atom   Typ       x        y        z         B      Occ       P6     THETA     PHI  Spc\n"
                "C1     C      0.10000  0.20000  0.30000  0.50000  1.00000  0.00000 30.00000 60.00000    0\n"
                "   0.00 0.00 0.00 31.00 0.00 0.00 0.00 0.00\n"
                "   1.50000 45.00000 90.00000 0.00000 0.00000 0.00000 120.00000 0.00000   1   0\n"
                "   0.00 0.00 0.00 0.00 0.00 0.00 0.00\n"
                "Oa     O      0.50000  0.50000  0.50000  0.50000  1.00000  0.00000  0.00000  0.00000    0\n"
                "   0.00 0.00 0.00 0.00 0.00 0.00\n");
    return with(pcr, "   2.866   2.866   2.866  90.000  90.000  90.000", "   5.000   5.000   5.000  90.000  90.000  90.000");
}

// The observed pattern: 20 to 60 degrees by 0.5, counts 100 .. 180.
std::string pattern_file() {
    std::string s = "  20.0  0.5  60.0\n";
    for (int i = 0; i < 81; ++i) s += " " + std::to_string(100 + i) + (i % 10 == 9 ? "\n" : "");
    return s + "\n";
}

std::ptrdiff_t index_of(const Lines& l, const std::string& s) {
    const auto it = std::find(l.begin(), l.end(), s);
    return it == l.end() ? -1 : it - l.begin();
}

class Rigid_Body_Job : public Control_File_Job {};

}  // namespace

TEST_F(Rigid_Body_Job, SetUpListsTheBodyAndKeepsTheControlFile) {
    dir.write("data.dat", pattern_file());
    ASSERT_TRUE(read(rigid_job()));
    // The atom lines the writer gives straight after reading.
    Pcr_Writer_Context before;
    Write_Pcr_Rigid_Body_Atoms(*job, before, 1);

    Setup_Run_Conditions(*job);
    const Lines out = listing(), sum = summary();

    // The model lines with the rigid-body comment (its credit line is ours).
    const std::ptrdiff_t model = index_of(out, " => Structural model: Rigid-Body refinement");
    ASSERT_GT(model, 0);
    const Lines comment = {"", "", " ==>  Rigid Body constraints for phase  1",
                           "==>   General Rigid-Body-constraints/TLS Subroutine for Rietveld Refinements   <=="};
    for (std::size_t i = 0; i < comment.size(); ++i)
        EXPECT_EQ(out[static_cast<std::size_t>(model) + 1 + i], comment[i]);
    EXPECT_EQ(out[static_cast<std::size_t>(model) + 6], "                 See Kestrel Manual for more informations");
    EXPECT_NE(std::find(sum.begin(), sum.end(), " => Rigid-Body refinement for phase: 1"), sum.end());

    // The symmetry information of P 1: its one operator, the identity
    // (cubic table entry 1, "( x, y, z)" right-aligned in 14 columns).
    const std::ptrdiff_t sym = index_of(out, " => Symmetry information on space group: P 1                 ");
    ASSERT_GT(sym, model);
    EXPECT_EQ(out[static_cast<std::size_t>(sym) + 1], " -> The multiplicity of the general position is:   1");
    const std::string& op = out[static_cast<std::size_t>(sym) + 7];
    EXPECT_EQ(op.substr(0, 11), "   1: ( 1) ");
    EXPECT_EQ(op.substr(25), " -->     ( x, y, z) + {  0.0000  0.0000  0.0000}");

    // The rigid-body table: heading (11 lines), then four lines per atom.
    const std::ptrdiff_t table = index_of(out, " => The meaning of the following list of 15 (Pi,i=1,15) atomic parameters");
    ASSERT_GT(table, sym);
    const std::string b17(17, ' ');
    const Lines atoms = {
        " Atom    Ntyp                  P1        P2        P3        P4        P5        P6        P7        P8     Spc   Mult ",
        "                               P9       P10       P11       P12       P13       P14       P15       P16",
        "",
        // IW2 (DEG) 1: (1X,A,1X,A,12X,6F10.5,2F10.3,2I5); P7 and P8 in degrees as given.
        " C1     C   " + std::string(12, ' ') +
            "   0.10000   0.20000   0.30000   0.50000   1.00000   0.00000    30.000    60.000    0    1",
        b17 + "Codes: " + "      0.00      0.00      0.00     31.00      0.00      0.00      0.00      0.00",
        // (17X,A,F10.5,2F10.3,3F10.5,2F10.3).
        b17 + " P9--> " + "   1.50000    45.000    90.000   0.00000   0.00000   0.00000   120.000     0.000",
        b17 + "Codes: " + "      0.00      0.00      0.00      0.00      0.00      0.00      0.00",
        // The free atom: IW2 0, (1X,A,1X,A,12X,8F10.5,2I5).
        " Oa     O   " + std::string(12, ' ') +
            "   0.50000   0.50000   0.50000   0.50000   1.00000   0.00000   0.00000   0.00000    0    1",
        b17 + "Codes: " + "      0.00      0.00      0.00      0.00      0.00      0.00      0.00      0.00",
        b17 + " P9--> " + "   0.00000   0.00000   0.00000   0.00000   0.00000   0.00000   0.00000   0.00000",
        b17 + "Codes: " + "      0.00      0.00      0.00      0.00      0.00      0.00      0.00",
    };
    ASSERT_GT(out.size(), static_cast<std::size_t>(table) + 5 + atoms.size());
    EXPECT_EQ(out[static_cast<std::size_t>(table) + 4], "");
    expect_lines(Lines(out.begin() + table + 5, out.begin() + table + 5 + static_cast<std::ptrdiff_t>(atoms.size())),
                 atoms);

    // Held in radians for the cycles: 30, 60, 120, 45 and 90 degrees.
    const auto& v = st().r.atoms[0].Atom_Value;
    constexpr double r = 3.14159265358979323846 / 180.0;
    EXPECT_NEAR(v[6], 30 * r, 1e-6);
    EXPECT_NEAR(v[7], 60 * r, 1e-6);
    EXPECT_NEAR(v[14], 120 * r, 1e-6);
    EXPECT_NEAR(v[9], 45 * r, 1e-6);
    EXPECT_NEAR(v[10], 90 * r, 1e-6);

    // The control file keeps the degrees: the same value lines as before
    // (the body's first line with P7, P8, its internal-coordinate line with
    // P10, P11, P15, and the free atom); the code lines are the codes'
    // normal form, which the set-up makes first.
    Pcr_Writer_Context after;
    Write_Pcr_Rigid_Body_Atoms(*job, after, 1);
    ASSERT_EQ(after.lines.size(), 8u);
    ASSERT_EQ(before.lines.size(), 8u);
    for (std::size_t i : {0u, 1u, 2u, 4u, 6u}) EXPECT_EQ(after.lines[i], before.lines[i]) << i;
}
