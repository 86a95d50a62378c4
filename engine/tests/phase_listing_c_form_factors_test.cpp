// SPDX-License-Identifier: GPL-3.0-or-later
// The phase listing's scattering coefficients of a phase in a pattern, the
// starting magnetic form factors, the local axes of orbital and multipole
// atoms and the count lines of a magnetic phase. Listing lines are written
// by hand from the layouts; the form factors and the frame built from atoms
// are checked against numpy (tools/engine/phase_listing_form_factors.py).
#include <cmath>
#include <cstdio>
#include <sstream>

#include "kestrel/engine/structure_factors/species.hpp"
#include "phase_listing_a_fixture.hpp"

using namespace kestrel::engine;
using namespace kestrel::engine::test;
namespace core = kestrel::core;

namespace {

using Lines = std::vector<std::string>;

// The numbers of a reference file of tools/engine/phase_listing_form_factors.py.
std::vector<double> reference(const std::string& name) {
    std::ifstream in(std::string(KESTREL_ENGINE_TEST_DATA) + "/phase_listing_ff/" + name);
    std::vector<double> v;
    for (std::string l; std::getline(in, l);) {
        if (l.empty() || l[0] == '#') continue;
        std::istringstream s(l);
        for (double x; s >> x;) v.push_back(x);
    }
    return v;
}

std::vector<double> numbers(const std::string& line) {
    std::istringstream s(line);
    std::vector<double> v;
    for (double x; s >> x;) v.push_back(x);
    return v;
}

// Three values under F12.4, as the matrix rows are written.
std::string f12_4(double a, double b, double c) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%12.4f%12.4f%12.4f", a, b, c);
    return buf;
}

class Phase_Form_Factors : public Phase_Listing_Test {
  protected:
    // Phase 1 with its atoms' records of orbital frames: atom i of type
    // types[i] gets record i + 1 with the given frame text (by atoms) or
    // angle and axis.
    Magnetic_FF_Record& frame_record(int atom, int record) {
        auto& t = st().r.atom_tables.Magnetic_FF;
        t.Count = std::max(t.Count, record);
        st().r.atoms[static_cast<std::size_t>(atom - 1)].Spc = record;
        return t.Records[static_cast<std::size_t>(record - 1)];
    }
    // The phase's cell in the set-up's Cartesian frame (a along x, c* along z).
    void frame_a_cell(int p) {
        auto& s = st().kept.structure[static_cast<std::size_t>(p - 1)];
        const auto& c = pp(p, 1).Cell_Parameters;
        kestrel::crystal::Build_Crystal_Cell({c[0], c[1], c[2]}, {c[3], c[4], c[5]}, s.Cell,
                                             std::string_view("A"));
    }
};

const Lines unit_rows = {f12_4(1, 0, 0), f12_4(0, 1, 0), f12_4(0, 0, 1), ""};

}  // namespace

// An MPOL atom of a crystal-and-magnetic phase in a neutron pattern: the
// set-up's scattering step gives it the Fe3+ <j0> expansion (the ion from
// its label), and the listing shows 100 values that match numpy's
// evaluation of the published coefficients to the fifth decimal; an atom of
// a tabulated magnetic species (MFE2) gets no block.
TEST_F(Phase_Form_Factors, MpolAtomListsItsJ0FormFactorAgainstNumpy) {
    set_phase(1, "P 1", {5, 5, 5, 90, 90, 90},
              {{"Fe3", "MPOL", 0, 0, 0, 0.5f, 1}, {"Fe2", "MFE2", 0.5f, 0, 0, 0.5f, 1, 1}});
    phase(1).Jbt = 10;
    pp(1, 1).Jtyp = 1;
    Set_Phase_Scattering_Coefficients(*job, 1, 1);
    listing();
    Write_Starting_Form_Factors(*job, 1, 1);
    const Lines got = listing();
    ASSERT_EQ(got.size(), 4u + 10u);
    expect_lines({got.begin(), got.begin() + 4},
                 {"", " => Initial magnetic form-factor for atom: Fe3     MPOL",
                  "    100 values starting at sinTheta/Lambda=0.01 and ending at "
                  "sinTheta/Lambda=1.00 (step=0.01): ",
                  ""});
    const std::vector<double> want = reference("fe3_j0.txt");
    ASSERT_EQ(want.size(), 100u);
    for (int r = 0; r < 10; ++r) {
        const std::string& l = got[static_cast<std::size_t>(4 + r)];
        EXPECT_EQ(l.size(), 120u) << l;
        const std::vector<double> v = numbers(l);
        ASSERT_EQ(v.size(), 10u) << l;
        for (int k = 0; k < 10; ++k)
            EXPECT_NEAR(v[static_cast<std::size_t>(k)], want[static_cast<std::size_t>(10 * r + k)],
                        1.5e-5)
                << "s = " << 0.01 * (10 * r + k + 1);
    }
}

// The scattering step passes the pattern's |Nsc| (user species first), the
// phase's |Jtyp| and the anomalous column: for X-ray intensity data (Jtyp 0,
// Irf 4) the column follows the wavelength with strict bounds, so 1.44 Å
// (x = 1.54) takes molybdenum's column and 1.45 Å copper's; any other Irf
// keeps the pattern's column. Fe f'' (International Tables, Vol. C, Table
// 4.2.6.8): 3.197 for Cu K-alpha, 0.844 for Mo K-alpha. Neutrons (Jtyp -1)
// get Fe's scattering length, 9.45 fm.
TEST_F(Phase_Form_Factors, ScatteringCoefficientsFollowTheJobAndTheAnomalousColumn) {
    const struct {
        int jtyp, irf, nsc;
        float lambda;
        int default_column;
        float dfp, dfpp;  // of the Fe slot; dfp < -90: not checked
    } cases[] = {
        {0, 4, 0, 1.44f, 3, -99.0f, 0.844f},   // x = 1.54 is not above 1.54051: column 4
        {0, 4, 0, 1.45f, 5, -99.0f, 3.197f},   // column 3
        {0, 0, 0, 0.71f, 3, -99.0f, 3.197f},   // Irf 0: the pattern's column
        {2, -4, 1, 1.45f, 5, -99.0f, 3.197f},  // behind one user species
        {-1, 0, 0, 1.54f, 0, 0.945f, 0.0f},    // time of flight: neutrons
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << "Jtyp " << c.jtyp << " Irf " << c.irf << " lambda " << c.lambda);
        job = small_job(1);
        set_phase(1, "P 1", {5, 5, 5, 90, 90, 90}, {{"Fe1", "FE", 0, 0, 0, 0.5f, 1}});
        pp(1, 1).Jtyp = c.jtyp;
        pp(1, 1).Irf = c.irf;
        st().r.pattern[0].Lambda1 = c.lambda;
        st().r.pattern[0].Nsc = -c.nsc;  // the sign of Nsc does not change the count
        if (c.nsc > 0) st().r.species[0].Slot[0].Name = "USR1";
        st().r.setup.pattern[0].Anomalous_Column = c.default_column;
        Set_Phase_Scattering_Coefficients(*job, 1, 1);
        const int s = Species_Index(st().r.atoms[0], 1, 0);
        ASSERT_EQ(s, 1 + c.nsc);
        const Species_Slot& slot = st().r.species[0].Slot[static_cast<std::size_t>(s - 1)];
        if (c.dfp > -90.0f) EXPECT_NEAR(slot.Dfp, c.dfp, 0.002f);
        EXPECT_NEAR(slot.Dfpp, c.dfpp, 0.03f);
        listing();
    }
}

// Local axes from atoms in a monoclinic cell (a 5, b 6, c 7, beta 100):
// axis i1 along A1 -> A2, axis i2 in the plane with A3 -> A4, the third
// completing the frame; every pair of axis numbers puts the same three
// vectors (numpy's Gram-Schmidt frame) into columns i1, i2 and i3.
TEST_F(Phase_Form_Factors, LocalAxesFromAtomsAgainstNumpy) {
    const std::vector<double> e = reference("local_axes.txt");
    ASSERT_EQ(e.size(), 9u);
    const struct { int i1, i2, i3; } cases[] = {{1, 2, 3}, {2, 3, 1}, {1, 3, 2}, {3, 1, 2}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.i1 << " " << c.i2);
        job = small_job(1);
        set_phase(1, "P 1", {5, 6, 7, 90, 100, 90},
                  {{"Cu1", "MULT", 0, 0, 0, 0.5f, 1},
                   {"O1", "O", 0.1f, 0.2f, 0.3f, 0.5f, 1},
                   {"O2", "O", 0.4f, 0.25f, 0.35f, 0.5f, 1},
                   {"O3", "O", 0.0f, 0.5f, 0.5f, 0.5f, 1}});
        frame_a_cell(1);
        Magnetic_FF_Record& r = frame_record(1, 1);
        r.Frame_By_Atoms = -1;
        r.Frame_Text =
            "  " + std::to_string(c.i1) + "  " + std::to_string(c.i2) + "  O1  O2  Cu1  O3";
        Write_Local_Axes(*job, 1);
        // Column k of the matrix is local axis k.
        double m[3][3];
        for (int row = 0; row < 3; ++row) {
            m[row][c.i1 - 1] = e[static_cast<std::size_t>(row)];
            m[row][c.i2 - 1] = e[static_cast<std::size_t>(3 + row)];
            m[row][c.i3 - 1] = e[static_cast<std::size_t>(6 + row)];
        }
        Lines want = {"", " => Rotation matrix to local cartesian axis for atom: Cu1     MULT"};
        for (int row = 0; row < 3; ++row) want.push_back(f12_4(m[row][0], m[row][1], m[row][2]));
        want.push_back("");
        expect_lines(listing(), want);
        for (int row = 0; row < 3; ++row)
            for (int k = 0; k < 3; ++k)
                EXPECT_NEAR(r.Rotation[row][k], m[row][k], 2e-6) << row << k;
    }
}

// Unusable frame lines leave the unit matrix with the warning: equal axis
// numbers, an axis number 0 or 4, a word that is no number, A1 and A2 at
// the same place, A3 -> A4 parallel to A1 -> A2, and a label that names no
// atom of the phase (an atom of another phase does not count).
TEST_F(Phase_Form_Factors, UnusableFrameLinesGiveTheUnitMatrixWithAWarning) {
    const std::string texts[] = {
        "1 1 O1 O2 Cu1 O3", "0 2 O1 O2 Cu1 O3", "1 4 O1 O2 Cu1 O3",  "x 2 O1 O2 Cu1 O3",
        "1 2 O1 O1 Cu1 O3", "1 2 O1 O2 O1 O2",  "1 2 O1 O2 Cu1 Zn9", "1 2 O1 O2 Cu1 Mn1",
    };
    for (const std::string& text : texts) {
        SCOPED_TRACE(text);
        job = small_job(1);
        set_phase(1, "P 1", {5, 6, 7, 90, 100, 90},
                  {{"Cu1", "DIPO", 0, 0, 0, 0.5f, 1},
                   {"O1", "O", 0.1f, 0.2f, 0.3f, 0.5f, 1},
                   {"O2", "O", 0.4f, 0.25f, 0.35f, 0.5f, 1},
                   {"O3", "O", 0.0f, 0.5f, 0.5f, 0.5f, 1}});
        set_phase(2, "P 1", {5, 6, 7, 90, 100, 90}, {{"Mn1", "MN", 0.3f, 0.3f, 0.3f, 0.5f, 1}});
        Magnetic_FF_Record& r = frame_record(1, 1);
        r.Frame_By_Atoms = -1;
        r.Frame_Text = text;
        r.Rotation[0][1] = 7.0f;  // a stale matrix is replaced
        Write_Local_Axes(*job, 1);
        Lines want = {"",
                      "  => WARNING! The given atom information cannot be used for calculating the "
                      "rotation matrix",
                      "     The input line is:" + text +
                          " -> The rotation matrix is fixed to be the unit matrix",
                      "",
                      "",
                      " => Rotation matrix to local cartesian axis for atom: Cu1     DIPO"};
        want.insert(want.end(), unit_rows.begin(), unit_rows.end());
        expect_lines(listing(), want);
        for (int row = 0; row < 3; ++row)
            for (int k = 0; k < 3; ++k) EXPECT_EQ(r.Rotation[row][k], row == k ? 1.0f : 0.0f);
    }
}

// A frame given by angle and axis: 90 degrees about c of an orthogonal
// cell turns x to y and y to -x (right-handed). Atoms of other types and an
// MPOL atom get no matrix; the atoms of phase 2 find their own record.
TEST_F(Phase_Form_Factors, LocalAxesFromAngleAndAxisAndOnlyForOrbitalTypes) {
    set_phase(1, "P 1", {4, 5, 6, 90, 90, 90},
              {{"Fe1", "FE", 0, 0, 0, 0.5f, 1}, {"Fe3", "MPOL", 0.5f, 0, 0, 0.5f, 1}});
    set_phase(2, "P 1", {4, 5, 6, 90, 90, 90}, {{"Ni1", "QUAD", 0, 0, 0, 0.5f, 1}});
    Magnetic_FF_Record& r = frame_record(3, 1);
    r.Angle = 90.0f;
    r.Axis = {0.0f, 0.0f, 2.0f};
    Write_Local_Axes(*job, 1);
    EXPECT_TRUE(listing().empty());
    Write_Local_Axes(*job, 2);
    const Lines got = listing();
    ASSERT_EQ(got.size(), 6u);
    expect_lines({got.begin(), got.begin() + 2},
                 {"", " => Rotation matrix to local cartesian axis for atom: Ni1     QUAD"});
    const double want[3][3] = {{0, -1, 0}, {1, 0, 0}, {0, 0, 1}};
    for (int row = 0; row < 3; ++row) {
        const std::vector<double> v = numbers(got[static_cast<std::size_t>(2 + row)]);
        ASSERT_EQ(v.size(), 3u);
        for (int k = 0; k < 3; ++k) {
            EXPECT_NEAR(v[static_cast<std::size_t>(k)], want[row][k], 1e-4);
            EXPECT_NEAR(r.Rotation[row][k], want[row][k], 1e-6);
        }
    }
    EXPECT_EQ(got[5], "");
}

// The count lines of a magnetic phase (|Jbt| 1 or 5).
TEST_F(Phase_Form_Factors, MagneticPhaseCounts) {
    phase(1).Nat = 2;
    phase(1).Dis = 1;
    phase(1).Mom_Restraints = 13;
    Write_Magnetic_Counts(*job, 1);
    expect_lines(listing(),
                 {" => Number of atoms:    2", " => Number   of   distance    constraints:    1",
                  " => Number of magnetic moment constraints:   13"});
}

// In the phase section: the local axes right after the cell metric of the
// first pattern, the form factors after the pattern's scattering
// coefficients.
TEST_F(Phase_Form_Factors, SectionPlacesAxesAfterTheMetricAndFormFactorsAfterTheCoefficients) {
    set_phase(1, "P 1", {5, 5, 5, 90, 90, 90},
              {{"Fe3", "MPOL", 0, 0, 0, 0.5f, 1}, {"Cu1", "DIPO", 0.5f, 0.5f, 0.5f, 0.5f, 1, 1}});
    phase(1).Jbt = 10;
    st().r.pattern[0].Job = 1;
    pp(1, 1).Jtyp = 1;
    pp(1, 1).Contribution = 1;
    Magnetic_FF_Record& r = frame_record(2, 1);
    r.Axis = {0.0f, 0.0f, 1.0f};
    Write_Phase_Section(*job, 1);
    const Lines out = listing();
    auto at = [&](const std::string& s) {
        const auto it = std::find(out.begin(), out.end(), s);
        return it == out.end() ? std::ptrdiff_t{-1} : it - out.begin();
    };
    Lines metric;
    kestrel::crystal::Crystal_Cell_Records(st().kept.structure[0].Cell, metric);
    const std::ptrdiff_t cell = at(" => Cell constraints according to Laue symmetry: -1   ");
    const std::ptrdiff_t axes =
        at(" => Rotation matrix to local cartesian axis for atom: Cu1     DIPO");
    const std::ptrdiff_t coefficients = at(" => Scattering coefficients from internal table");
    const std::ptrdiff_t mpol = at(" => Initial magnetic form-factor for atom: Fe3     MPOL");
    const std::ptrdiff_t dipo = at(" => Initial magnetic form-factor for atom: Cu1     DIPO");
    ASSERT_GE(cell, 0);
    EXPECT_EQ(axes, cell + 1 + static_cast<std::ptrdiff_t>(metric.size()) + 1);
    EXPECT_GT(coefficients, axes);
    EXPECT_GT(mpol, coefficients);
    EXPECT_EQ(dipo, mpol + 14);  // heading, text, blank, ten lines of values, blank
    EXPECT_EQ(std::count(out.begin(), out.end(),
                         " => Rotation matrix to local cartesian axis for atom: Cu1     DIPO"),
              1);
}
