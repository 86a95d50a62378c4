// SPDX-License-Identifier: GPL-3.0-or-later
// The restraint costs: calculated distances, angles and torsions of
// restraints read from dfix, afix and tfix lines (symmetry images
// included) against cctbx, the cost of an ideal SiO4 tetrahedron, the
// one-atom forms against the full ones, unwrapped differences and an
// operator number beyond the group's list.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "coolsearch.hpp"
#include "kestrel/core/fixed_text.hpp"
#include "kestrel/symmetry/set_spacegroup.hpp"
#include "kestrel/symmetry/sym_op.hpp"
#include "refcodes.hpp"

namespace kestrel::coolsearch {
namespace {

core::File_Line_List lines_of(const std::vector<std::string>& text) {
    core::File_Line_List list;
    list.Line_Count = static_cast<int>(text.size());
    for (const std::string& l : text) list.Lines.push_back(core::fixed(l, core::file_line_length));
    return list;
}

// The code "_n.abc" of the group's operator with the triplet's rotation and
// translation, followed by the lattice shift (a, b, c = shift + 5).
std::string code_of(const symmetry::Space_Group_Data& group, const char* triplet, std::array<int, 3> shift = {}) {
    core::Mat3<int> r{};
    core::Vec3<float> t{};
    symmetry::Read_Sym_Op_Text(triplet, 1, r, &t);
    for (std::size_t m = 0; m < group.Operators.size(); ++m) {
        const symmetry::Sym_Op& op = group.Operators[m];
        bool same = op.Rotation_Part == r;
        for (std::size_t i = 0; i < 3; ++i) same = same && std::fabs(op.Translation_Part[i] - t[i]) < 1e-4f;
        if (same) {
            std::string code = "_" + std::to_string(m + 1) + ".";
            for (int s : shift) code += std::to_string(s + 5);
            return code;
        }
    }
    ADD_FAILURE() << "no operator " << triplet;
    return "";
}

class Restraints : public ::testing::Test {
protected:
    void SetUp() override {
        Reset_Coolsearch_State();
        refcode_module() = Refcode_Module{};
    }
    void structure(const char* group, core::Vec3<float> lengths, core::Vec3<float> angles,
                   const std::vector<std::pair<const char*, core::Vec3<float>>>& atoms) {
        Driver_State& ds = driver_state();
        crystal::Build_Crystal_Cell(lengths, angles, ds.cell);
        symmetry::Set_SpaceGroup(group, ds.space_group);
        ds.atoms.Num_Atoms = static_cast<int>(atoms.size());
        ds.atoms.Atoms.clear();
        for (const auto& [label, x] : atoms) {
            crystal::Atom_Record a;
            a.Label = core::fixed(label, 20);
            a.Chem_Symbol = core::fixed(std::string(label).substr(0, 2), 2);
            a.Coords = x;
            a.Occ = 1.0f;
            ds.atoms.Atoms.push_back(a);
        }
    }
    void read(const std::vector<std::string>& text) {
        const core::File_Line_List lines = lines_of(text);
        Reset_Refcode_Arrays(11 * driver_state().atoms.Num_Atoms);
        Size_Restraint_Lists(lines);
        Clear_Atom_Codes(&driver_state().atoms);
        Read_Refcode_Lines(lines, 1, lines.Line_Count, driver_state().atoms, driver_state().space_group);
        ASSERT_FALSE(Refcode_Error()) << Refcode_Error_Message();
    }
    static float cost_of(void (*f)(float&)) {
        float c = -1.0f;
        f(c);
        return c;
    }
};

// Four atoms in P 1 21/c 1 (a 6.2, b 8.07, c 10.55 A, beta 109), images
// under n = -x,y+1/2,-z+1/2 and m = -x,-y,-z. Expected values from cctbx:
//   /usr/bin/python3 - <<EOF
//   from cctbx import uctbx, sgtbx
//   uc = uctbx.unit_cell((6.2, 8.07, 10.55, 90, 109, 90))
//   A = {"A1": (0.10, 0.20, 0.30), "A2": (0.35, 0.15, 0.42), "A3": (0.22, 0.41, 0.18), "A4": (0.05, 0.33, 0.61)}
//   def img(l, op="x,y,z", t=(0,0,0)):
//       s = sgtbx.rt_mx(op) * A[l]; return tuple(s[i] + t[i] for i in range(3))
//   n = "-x,y+1/2,-z+1/2"; m = "-x,-y,-z"
//   uc.distance(img("A1"), img("A2"))                                     # 1.700101
//   uc.distance(img("A1"), img("A2", n, (0,1,0)))                         # 12.078069
//   uc.distance(img("A3"), img("A4", m, (-1,0,0)))                        # 11.153241
//   uc.angle(img("A2"), img("A1"), img("A3"))                             # 101.443434
//   uc.angle(img("A1"), img("A2", n, (0,1,0)), img("A3", m))              # 19.702551
//   uc.dihedral(img("A1"), img("A2"), img("A3"), img("A4"))               # 66.001104
//   uc.dihedral(img("A1"), img("A2", n, (0,1,0)), img("A3"), img("A4", m, (-1,0,1)))  # 23.389348
//   EOF
// The library's torsion sign is the opposite of cctbx's.
TEST_F(Restraints, CalculatedValuesAgreeWithCctbx) {
    structure("P 1 21/c 1", {6.2f, 8.07f, 10.55f}, {90.0f, 109.0f, 90.0f},
              {{"A1", {0.10f, 0.20f, 0.30f}}, {"A2", {0.35f, 0.15f, 0.42f}}, {"A3", {0.22f, 0.41f, 0.18f}},
               {"A4", {0.05f, 0.33f, 0.61f}}});
    const symmetry::Space_Group_Data& g = driver_state().space_group;
    const std::string n565 = code_of(g, "-x,y+1/2,-z+1/2", {0, 1, 0});
    const std::string m455 = code_of(g, "-x,-y,-z", {-1, 0, 0});
    const std::string m555 = code_of(g, "-x,-y,-z");
    const std::string m456 = code_of(g, "-x,-y,-z", {-1, 0, 1});
    read({"dfix 1.7 0.01 A1 A2", "dfix 12.0 0.1 A1 A2" + n565, "dfix 11.0 0.1 A3 A4" + m455,
          "afix 100 1.0 A2 A1 A3", "afix 20 1.0 A1 A2" + n565 + " A3" + m555, "tfix -60 2.0 A1 A2 A3 A4",
          "tfix -20 2.0 A1 A2" + n565 + " A3 A4" + m456});
    const Refcode_Module& m = refcode_module();
    ASSERT_EQ(m.Distance_Restraint_Count, 3);
    ASSERT_EQ(m.Angle_Restraint_Count, 2);
    ASSERT_EQ(m.Torsion_Restraint_Count, 2);
    const float c2 = cost_of(Cost_Distance_Restraints);
    const float c3 = cost_of(Cost_Angle_Restraints);
    const float c4 = cost_of(Cost_Torsion_Restraints);
    const double d[3] = {1.700101, 12.078069, 11.153241};
    const double a[2] = {101.443434, 19.702551};
    const double t[2] = {-66.001104, -23.389348};
    double e2 = 0, e3 = 0, e4 = 0;
    for (int i = 0; i < 3; ++i) {
        const Distance_Restraint& r = m.Distance_Restraints[static_cast<std::size_t>(i)];
        EXPECT_NEAR(r.Dcalc, d[i], 2e-4) << "distance " << i + 1;
        e2 += std::pow((r.Dobs - d[i]) / r.Sigma, 2);
    }
    for (int i = 0; i < 2; ++i) {
        const Angle_Restraint& r = m.Angle_Restraints[static_cast<std::size_t>(i)];
        EXPECT_NEAR(r.Ang_calc, a[i], 2e-3) << "angle " << i + 1;
        e3 += std::pow((r.Ang_obs - a[i]) / r.Sigma, 2);
    }
    for (int i = 0; i < 2; ++i) {
        const Torsion_Restraint& r = m.Torsion_Restraints[static_cast<std::size_t>(i)];
        EXPECT_NEAR(r.Ang_calc, t[i], 2e-3) << "torsion " << i + 1;
        e4 += std::pow((r.Ang_obs - t[i]) / r.Sigma, 2);
    }
    EXPECT_NEAR(c2, e2, 1e-3 * e2);
    EXPECT_NEAR(c3, e3, 1e-3 * e3);
    EXPECT_NEAR(c4, e4, 1e-3 * e4);
}

// An ideal SiO4 tetrahedron in P 1 (Si-O 1.61 A along the four body
// diagonals, O-Si-O = acos(-1/3) = 109.4712 degrees) in a triclinic cell.
// Against DFIX 1.61 and AFIX 109.47 (sigma 0.01 and 1.0) the costs are the
// rounding of the positions and 6 x (0.0012 / 1.0)^2 = 8.8e-6 for the
// angles: the restraint cost is below 1e-4.
TEST_F(Restraints, IdealTetrahedronCostsNothing) {
    const core::Vec3<float> lengths{7.0f, 8.0f, 9.0f}, angles{80.0f, 95.0f, 105.0f};
    structure("P 1", lengths, angles, {});
    crystal::Crystal_Cell& cell = driver_state().cell;
    const float r = 1.61f / std::sqrt(3.0f);
    const core::Vec3<float> centre{0.4f, 0.3f, 0.6f};
    const core::Vec3<float> cart_centre = core::matrix_vector(cell.Cr_Orth_cel, centre);
    std::vector<std::pair<const char*, core::Vec3<float>>> atoms{{"Si1", centre}};
    const float dirs[4][3] = {{1, 1, 1}, {1, -1, -1}, {-1, 1, -1}, {-1, -1, 1}};
    const char* names[4] = {"O1", "O2", "O3", "O4"};
    for (int k = 0; k < 4; ++k) {
        const core::Vec3<float> c{cart_centre[0] + r * dirs[k][0], cart_centre[1] + r * dirs[k][1],
                                  cart_centre[2] + r * dirs[k][2]};
        atoms.emplace_back(names[k], core::matrix_vector(cell.Orth_Cr_cel, c));
    }
    structure("P 1", lengths, angles, atoms);
    read({"dfix 1.61 0.01 Si1 O1 Si1 O2 Si1 O3 Si1 O4",
          "afix 109.47 1.0 O1 Si1 O2 O1 Si1 O3 O1 Si1 O4 O2 Si1 O3 O2 Si1 O4 O3 Si1 O4"});
    ASSERT_EQ(refcode_module().Distance_Restraint_Count, 4);
    ASSERT_EQ(refcode_module().Angle_Restraint_Count, 6);
    EXPECT_LT(cost_of(Cost_Distance_Restraints) + cost_of(Cost_Angle_Restraints), 1e-4f);
    for (int i = 0; i < 6; ++i)
        EXPECT_NEAR(refcode_module().Angle_Restraints[static_cast<std::size_t>(i)].Ang_calc, 109.4712f, 2e-3f);
}

// The one-atom forms recompute the restraints of the moved atom and keep
// the others: after a move of A3 they give the full forms' cost; a move of
// an atom no restraint names changes nothing; a move the one-atom form is
// not told of (A1 moved, A4 named) is not seen, which shows that the stored
// values of the others are what it sums.
TEST_F(Restraints, OneAtomFormsMatchTheFullForms) {
    structure("P 1", {6.0f, 7.0f, 8.0f}, {90.0f, 100.0f, 90.0f},
              {{"A1", {0.10f, 0.20f, 0.30f}}, {"A2", {0.30f, 0.15f, 0.40f}}, {"A3", {0.20f, 0.40f, 0.20f}},
               {"A4", {0.05f, 0.30f, 0.60f}}, {"A5", {0.70f, 0.70f, 0.70f}}});
    read({"dfix 1.7 0.01 A1 A2 A3 A4", "afix 100 1.0 A2 A1 A3", "tfix 60 2.0 A1 A2 A3 A4"});
    float full2 = 0, full3 = 0, full4 = 0;
    Cost_Distance_Restraints(full2);
    Cost_Angle_Restraints(full3);
    Cost_Torsion_Restraints(full4);

    crystal::Atom_List& atoms = driver_state().atoms;
    atoms.Atoms[2].Coords = {0.23f, 0.37f, 0.25f};
    float one2 = 0, one3 = 0, one4 = 0;
    Cost_Distance_Restraints_Atom(3, one2);
    Cost_Angle_Restraints_Atom(3, one3);
    Cost_Torsion_Restraints_Atom(3, one4);
    Cost_Distance_Restraints(full2);
    Cost_Angle_Restraints(full3);
    Cost_Torsion_Restraints(full4);
    EXPECT_FLOAT_EQ(one2, full2);
    EXPECT_FLOAT_EQ(one3, full3);
    EXPECT_FLOAT_EQ(one4, full4);

    atoms.Atoms[4].Coords = {0.1f, 0.9f, 0.5f};
    Cost_Distance_Restraints_Atom(5, one2);
    Cost_Torsion_Restraints_Atom(5, one4);
    EXPECT_FLOAT_EQ(one2, full2);
    EXPECT_FLOAT_EQ(one4, full4);

    atoms.Atoms[0].Coords = {0.12f, 0.22f, 0.31f};
    Cost_Distance_Restraints_Atom(4, one2);
    EXPECT_FLOAT_EQ(one2, full2);
    Cost_Distance_Restraints(full2);
    EXPECT_NE(one2, full2);
}

// Differences are taken as they come: a torsion of +179.9 observed against
// a calculated -179.9 gives (359.8 / 2)^2 with sigma 2. The four points
// (worked by hand in Cartesian coordinates, cubic cell of 10 A): p1 =
// (0, 1, 0), p2 = 0, p3 = (1, 0, 0), p4 = (1, -cos e, sin e) with a small
// e below 180 so that the library's torsion is -(180 - e).
TEST_F(Restraints, TorsionDifferencesAreNotWrapped) {
    const float e = 0.1f * 3.14159265f / 180.0f;
    structure("P 1", {10.0f, 10.0f, 10.0f}, {90.0f, 90.0f, 90.0f},
              {{"A1", {0.0f, 0.1f, 0.0f}},
               {"A2", {0.0f, 0.0f, 0.0f}},
               {"A3", {0.1f, 0.0f, 0.0f}},
               {"A4", {0.1f, -0.1f * std::cos(e), 0.1f * std::sin(e)}}});
    read({"tfix 179.9 2.0 A1 A2 A3 A4"});
    const float c4 = cost_of(Cost_Torsion_Restraints);
    const float calc = refcode_module().Torsion_Restraints[0].Ang_calc;
    EXPECT_NEAR(std::fabs(calc), 179.9f, 2e-3f);
    ASSERT_LT(calc, 0.0f);
    EXPECT_NEAR(c4, (179.9f - calc) * (179.9f - calc) / 4.0f, 1.0f);
    EXPECT_GT(c4, 3.2e4f);
}

// A code naming operator 9 of a group of 4 (written straight into the
// record: the line readers should refuse it) reads no operator beyond the
// list: the identity stands for it, with the code's translation. A blank
// code uses the stored position; a sigma of 0 gives a large finite cost.
TEST_F(Restraints, OperatorBeyondTheGroupAndSigmaZero) {
    structure("P 1 21/c 1", {5.0f, 6.0f, 7.0f}, {90.0f, 90.0f, 90.0f},
              {{"A1", {0.1f, 0.1f, 0.1f}}, {"A2", {0.2f, 0.1f, 0.1f}}});
    read({"dfix 0.5 0.01 A1 A2", "dfix 1.0 0.01 A1 A2"});
    Refcode_Module& m = refcode_module();
    ASSERT_EQ(m.Distance_Restraint_Count, 2);
    m.Distance_Restraints[1].Symm_Codes[0] = core::fixed("_9.655", Symm_Code_Length);
    float c = 0;
    Cost_Distance_Restraints(c);
    // Blank code: |0.1 a| = 0.5. Operator 9 taken as x,y,z plus (1,0,0):
    // |(1.1, 0, 0) a| = 5.5.
    EXPECT_NEAR(m.Distance_Restraints[0].Dcalc, 0.5f, 1e-5f);
    EXPECT_NEAR(m.Distance_Restraints[1].Dcalc, 5.5f, 1e-5f);
    EXPECT_NEAR(c, (4.5f / 0.01f) * (4.5f / 0.01f), 1.0f);

    m.Distance_Restraints[1].Sigma = 0.0f;
    Cost_Distance_Restraints(c);
    EXPECT_TRUE(std::isfinite(c));
    EXPECT_GE(c, 1e29f);
}

}  // namespace
}  // namespace kestrel::coolsearch
