// SPDX-License-Identifier: GPL-3.0-or-later
// The super-cell atoms of a job's phases: sites against gemmi and cctbx,
// the rotated U tensors against cctbx, the super-cell copies and their
// parents.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <string>
#include <vector>

#include "job_reader.hpp"
#include "pdf_calc.hpp"
#include "kestrel/core/fixed_text.hpp"

namespace kestrel::radialsum {
namespace {

std::string data(const char* name) { return std::string(RADIALSUM_TEST_DATA) + "/" + name; }

// Reads a fixture job (without listing, screen captured).
bool read_job(const char* code) {
    Reset_PDF_Job();
    pdf_job_reader() = Pdf_Job_Reader_State{};
    static std::vector<std::string> console;
    console.clear();
    pdf_job_reader().console_capture = &console;
    bool ok = false;
    Read_Pdf_Job(data(code), "GNI", ok);
    return ok;
}

using Site = std::array<double, 3>;

// Whether p equals q modulo whole cells.
bool same_site(const Site& p, const Site& q) {
    for (int c = 0; c < 3; ++c) {
        double d = p[c] - q[c];
        d -= std::round(d);
        if (std::fabs(d) > 2e-4) return false;
    }
    return true;
}

// The unit-cell sites of the asymmetric-unit atom `parent` (1-based).
std::vector<Site> sites_of(const crystal::Atom_List& s, int parent) {
    std::vector<Site> out;
    for (int i = 0; i < s.Num_Atoms; ++i) {
        const crystal::Atom_Record& a = s.Atoms[static_cast<std::size_t>(i)];
        if (a.Indices[Supercell_Parent_Slot] == parent) out.push_back({a.Coords[0], a.Coords[1], a.Coords[2]});
    }
    return out;
}

// Sites from gemmi, multiplicities from cctbx (gemmi 0.5.7, Debian 12 cctbx):
//   /usr/bin/python3 -c '
//   import gemmi, numpy as np; from cctbx import crystal
//   def sites(hm, x):
//       out = []
//       for op in gemmi.SpaceGroup(hm).operations():
//           p = np.mod(np.array(op.apply_to_xyz(list(x))), 1.0)
//           if not any(np.allclose(np.mod(p - q + .5, 1) - .5, 0, atol=1e-4) for q in out): out.append(p)
//       return out
//   for hm, cell, x in [("F m -3 m", (3.524,)*3 + (90,)*3, (0, 0, 0)),
//                       ("P 32 2 1", (4.916, 4.916, 5.4054, 90, 90, 120), (.4697, 0, 2/3.)),
//                       ("P 32 2 1", (4.916, 4.916, 5.4054, 90, 90, 120), (.4135, .2669, .1191))]:
//       cs = crystal.symmetry(unit_cell=cell, space_group_symbol=hm)
//       print(hm, x, cs.special_position_settings().site_symmetry(x).multiplicity(),
//             [tuple(np.round(p, 4)) for p in sites(hm, x)])'
// Output (multiplicity, then the sites):
//   F m -3 m (0,0,0) 4: (0,0,0) (0,.5,.5) (.5,0,.5) (.5,.5,0)
//   P 32 2 1 (.4697,0,2/3) 3: (.4697,0,.6667) (0,.4697,.3333) (.5303,.5303,0)
//   P 32 2 1 (.4135,.2669,.1191) 6: (.4135,.2669,.1191) (.7331,.1466,.7858)
//     (.8534,.5865,.4524) (.2669,.4135,.8809) (.1466,.7331,.2142) (.5865,.8534,.5476)
// The fixture writes 2/3 as 0.6667: its images must still count as three.
struct Site_Case {
    const char* job;
    int parent;
    std::vector<Site> expected;
};

void PrintTo(const Site_Case& c, std::ostream* os) { *os << c.job << " atom " << c.parent; }

class SupercellSites : public ::testing::TestWithParam<Site_Case> {};

TEST_P(SupercellSites, AreTheGroupImagesOfEachAtom) {
    const Site_Case& c = GetParam();
    ASSERT_TRUE(read_job(c.job)) << pdf_job_reader().message;
    // Fixtures with SUPCEL 1 1 1 only: the super-cell is the unit cell.
    ASSERT_EQ(pdf_job().Phases[0].supcel, (std::array<int, 3>{1, 1, 1}));
    const std::vector<Site> got = sites_of(pdf_job().Supercell_Atoms[0], c.parent);
    ASSERT_EQ(got.size(), c.expected.size());
    for (const Site& e : c.expected) {
        int found = 0;
        for (const Site& g : got) found += same_site(g, e) ? 1 : 0;
        EXPECT_EQ(found, 1) << c.job << " site " << e[0] << " " << e[1] << " " << e[2];
    }
    // Coordinates are centred: every one in [-0.5, 0.5).
    for (const Site& g : got)
        for (double v : g) {
            EXPECT_GE(v, -0.5);
            EXPECT_LT(v, 0.5);
        }
}

INSTANTIATE_TEST_SUITE_P(
    GemmiAndCctbx, SupercellSites,
    ::testing::Values(Site_Case{"job_ni", 1, {{0, 0, 0}, {0, .5, .5}, {.5, 0, .5}, {.5, .5, 0}}},
                      Site_Case{"job_quartz", 1, {{.4697, 0, .6667}, {0, .4697, .3333}, {.5303, .5303, 0}}},
                      Site_Case{"job_quartz",
                                2,
                                {{.4135, .2669, .1191},
                                 {.7331, .1466, .7858},
                                 {.8534, .5865, .4524},
                                 {.2669, .4135, .8809},
                                 {.1466, .7331, .2142},
                                 {.5865, .8534, .5476}}}));

// NaCl 2 2 2: every unit-cell site of Na (gemmi: 0,0,0 and the three face
// centres) appears at (i + x)/2 for the eight cells, 32 Na and 32 Cl, each
// with its parent's number, occupancy factor 1 (o = m/M = 4/192 scaled
// back by M/m) and the label of the cell.
TEST(Supercell, NaCl222HoldsEveryCopyAsFractionsOfTheSupercell) {
    ASSERT_TRUE(read_job("job_nacl")) << pdf_job_reader().message;
    const crystal::Atom_List& s = pdf_job().Supercell_Atoms[0];
    ASSERT_EQ(s.Num_Atoms, 64);
    const std::vector<Site> na = {{0, 0, 0}, {0, .5, .5}, {.5, 0, .5}, {.5, .5, 0}};
    const std::vector<Site> cl = {{.5, .5, .5}, {.5, 0, 0}, {0, .5, 0}, {0, 0, .5}};
    for (int parent : {1, 2}) {
        const std::vector<Site> got = sites_of(s, parent);
        ASSERT_EQ(got.size(), 32u);
        for (const Site& u : parent == 1 ? na : cl)
            for (int i = 0; i < 2; ++i)
                for (int j = 0; j < 2; ++j)
                    for (int l = 0; l < 2; ++l) {
                        const Site e{(i + u[0]) / 2, (j + u[1]) / 2, (l + u[2]) / 2};
                        int found = 0;
                        for (const Site& g : got) found += same_site(g, e) ? 1 : 0;
                        EXPECT_EQ(found, 1) << "parent " << parent << " at " << e[0] << " " << e[1] << " " << e[2];
                    }
    }
    for (const crystal::Atom_Record& a : s.Atoms) {
        EXPECT_NEAR(a.Occ, 1.0f, 1e-6f);
        EXPECT_EQ(a.Mult, 1);
    }
    // Cell (0,0,1) follows cell (0,0,0): atom 9 is the first Na image there.
    EXPECT_EQ(core::trim_right(s.Atoms[0].Label), "Na_001_000000");
    EXPECT_EQ(core::trim_right(s.Atoms[8].Label), "Na_001_000001");
    EXPECT_EQ(s.Atoms[8].Indices[Supercell_Parent_Slot], 1);
    EXPECT_EQ(s.Atoms[4].Indices[Supercell_Parent_Slot], 2);
    // The phase's cell is the super-cell's: 11.28 A edges.
    EXPECT_NEAR(pdf_job().Phase_Cell[0].Lengths[0], 11.28f, 1e-4f);
}

// The parent is kept by number, so a label longer than the label text
// keeps (8 characters) and two atoms of one label stay apart.
TEST(Supercell, ParentsAreNumbersNotLabels) {
    crystal::Atom_List a;
    crystal::Allocate_Atom_List(2, a);
    for (int i = 0; i < 2; ++i) {
        crystal::Atom_Record& r = a.Atoms[static_cast<std::size_t>(i)];
        r.Label = core::fixed("Oxygen_long_label", 20);
        r.Chem_Symbol = "O ";
        r.Mult = 1;
        r.Occ = 1.0f;
        r.Coords = {0.1f * static_cast<float>(i + 1), 0.2f, 0.3f};
    }
    symmetry::Space_Group_Data g;
    g.General_Multiplicity = 1;
    g.Lattice_Letter = "P";
    g.Centring_Count = 1;
    g.Operators.resize(1);
    for (int d = 0; d < 3; ++d) g.Operators[0].Rotation_Part(d, d) = 1;
    PDF_Phase p;
    p.supcel = {2, 1, 1};
    crystal::Atom_List s;
    ASSERT_TRUE(Build_Supercell_Atoms(a, g, p, s));
    ASSERT_EQ(s.Num_Atoms, 4);
    // Cells (0,0,0) then (1,0,0): parents 1, 2, 1, 2; x = (i + x0)/2.
    const int parents[] = {1, 2, 1, 2};
    const float xs[] = {0.05f, 0.1f, 0.55f, 0.6f};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(s.Atoms[static_cast<std::size_t>(i)].Indices[Supercell_Parent_Slot], parents[i]);
        EXPECT_NEAR(s.Atoms[static_cast<std::size_t>(i)].Coords[0], xs[i], 1e-6f);
    }
    EXPECT_EQ(core::trim_right(s.Atoms[2].Label), "Oxygen_l_001_010000");
    // A cell index of 100 does not fit its two digits: "**".
    p.supcel = {101, 1, 1};
    ASSERT_TRUE(Build_Supercell_Atoms(a, g, p, s));
    ASSERT_EQ(s.Num_Atoms, 202);
    EXPECT_EQ(core::trim_right(s.Atoms[200].Label), "Oxygen_l_001_**0000");
    // Any multiple below 1 places nothing; a super-cell beyond the limit is refused.
    p.supcel = {0, 1, 1};
    EXPECT_TRUE(Build_Supercell_Atoms(a, g, p, s));
    EXPECT_EQ(s.Num_Atoms, 0);
    p.supcel = {100, 100, 100};
    std::string why;
    EXPECT_FALSE(Build_Supercell_Atoms(a, g, p, s, &why, 1000));
    EXPECT_EQ(why, "The super-cell 100 x 100 x 100 would hold 2000000 atoms, more than the 1000 that can be built");
    EXPECT_EQ(s.Num_Atoms, 0);
    // Within the limit but beyond the memory: 10 x 10 x 10 cells of 2 atoms
    // in 10 kB.
    p.supcel = {10, 10, 10};
    pdf_calc_state().Memory_Limit = 10240.0;
    EXPECT_FALSE(Build_Supercell_Atoms(a, g, p, s, &why));
    pdf_calc_state().Memory_Limit = 0.0;
    EXPECT_EQ(why.rfind("The super-cell 10 x 10 x 10 of 2000 atoms needs about ", 0), 0u) << why;
    EXPECT_NE(why.find(" more than the 10 kB available"), std::string::npos) << why;
    EXPECT_EQ(s.Num_Atoms, 0);
}

// An atom at x = 0.75 is centred to -0.25; in a 2 1 1 super-cell its
// copies lie at -0.125 and 0.375 (hand derivation: (0 - 0.25)/2, (1 - 0.25)/2).
TEST(Supercell, CentredCoordinateSplitsOverTheCells) {
    crystal::Atom_List a;
    crystal::Allocate_Atom_List(1, a);
    a.Atoms[0].Label = core::fixed("X1", 20);
    a.Atoms[0].Mult = 1;
    a.Atoms[0].Occ = 1.0f;
    a.Atoms[0].Coords = {0.75f, 0.0f, 0.0f};
    symmetry::Space_Group_Data g;
    g.General_Multiplicity = 1;
    g.Lattice_Letter = "P";
    g.Centring_Count = 1;
    g.Operators.resize(1);
    for (int d = 0; d < 3; ++d) g.Operators[0].Rotation_Part(d, d) = 1;
    PDF_Phase p;
    p.supcel = {2, 1, 1};
    crystal::Atom_List s;
    ASSERT_TRUE(Build_Supercell_Atoms(a, g, p, s));
    ASSERT_EQ(s.Num_Atoms, 2);
    EXPECT_NEAR(s.Atoms[0].Coords[0], -0.125f, 1e-7f);
    EXPECT_NEAR(s.Atoms[1].Coords[0], 0.375f, 1e-7f);
}

// The O atom of quartz with U_cif (.0176 .0117 .0151 .0097 -.0031 -.0048):
// each image carries R U R^T of its operator. Reference from cctbx, the
// rotation done in Cartesian axes:
//   /usr/bin/python3 -c '
//   import numpy as np; from cctbx import adptbx, uctbx, sgtbx
//   uc = uctbx.unit_cell((4.916, 4.916, 5.4054, 90, 90, 120))
//   M = np.array(uc.orthogonalization_matrix()).reshape(3, 3)
//   c = adptbx.u_cif_as_u_cart(uc, (.0176, .0117, .0151, .0097, -.0031, -.0048))
//   U = np.array([[c[0], c[3], c[4]], [c[3], c[1], c[5]], [c[4], c[5], c[2]]])
//   for op in sgtbx.space_group_info("P 32 2 1").group().all_ops():
//       Rc = M @ np.array(op.r().as_double()).reshape(3, 3) @ np.linalg.inv(M)
//       V = Rc @ U @ Rc.T
//       print(op.as_xyz(), np.mod(op * (.4135, .2669, .1191), 1).round(4),
//             np.round(adptbx.u_cart_as_u_cif(uc, (V[0,0], V[1,1], V[2,2], V[0,1], V[0,2], V[1,2])), 6))'
// Output:
//   x,y,z            (.4135,.2669,.1191)  .0176 .0117 .0151 .0097 -.0031 -.0048
//   -y,x-y,z+2/3     (.7331,.1466,.7858)  .0117 .0099 .0151 .0020  .0048  .0017
//   -x+y,-x,z+1/3    (.8534,.5865,.4524)  .0099 .0176 .0151 .0079 -.0017  .0031
//   x-y,-y,-z+1/3    (.1466,.7331,.2142)  .0099 .0117 .0151 .0020 -.0017 -.0048
//   -x,-x+y,-z+2/3   (.5865,.8534,.5476)  .0176 .0099 .0151 .0079 -.0031  .0017
//   y,x,-z           (.2669,.4135,.8809)  .0117 .0176 .0151 .0097  .0048  .0031
TEST(Supercell, AnisotropicUIsRotatedByEachOperator) {
    ASSERT_TRUE(read_job("job_quartz")) << pdf_job_reader().message;
    struct Row {
        Site x;
        std::array<float, 6> u;
    };
    const Row rows[] = {{{.4135, .2669, .1191}, {.0176f, .0117f, .0151f, .0097f, -.0031f, -.0048f}},
                        {{.7331, .1466, .7858}, {.0117f, .0099f, .0151f, .0020f, .0048f, .0017f}},
                        {{.8534, .5865, .4524}, {.0099f, .0176f, .0151f, .0079f, -.0017f, .0031f}},
                        {{.1466, .7331, .2142}, {.0099f, .0117f, .0151f, .0020f, -.0017f, -.0048f}},
                        {{.5865, .8534, .5476}, {.0176f, .0099f, .0151f, .0079f, -.0031f, .0017f}},
                        {{.2669, .4135, .8809}, {.0117f, .0176f, .0151f, .0097f, .0048f, .0031f}}};
    const crystal::Atom_List& s = pdf_job().Supercell_Atoms[0];
    int matched = 0;
    for (const crystal::Atom_Record& a : s.Atoms) {
        if (a.Indices[Supercell_Parent_Slot] != 2) continue;
        for (const Row& r : rows) {
            if (!same_site({a.Coords[0], a.Coords[1], a.Coords[2]}, r.x)) continue;
            ++matched;
            for (int c = 0; c < 6; ++c) EXPECT_NEAR(a.Aniso[static_cast<std::size_t>(c)], r.u[c], 1e-5f) << c;
        }
    }
    EXPECT_EQ(matched, 6);
}

}  // namespace
}  // namespace kestrel::radialsum
