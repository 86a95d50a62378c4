// The report of refinable parameters, constraint relations and restraints:
// its edge cases against lines whose fields are placed by hand at their
// columns, and the whole listing of a rutile and a quartz job against golden
// text written independently of the format layer by
//   /usr/bin/python3 apps/coolsearch/codes/tests/data/report_golden.py
// (fields put into a line buffer at their columns with Python's % formats,
// operator triplets from cctbx).
#include <gtest/gtest.h>

#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

#include "kestrel/core/fixed_text.hpp"
#include "kestrel/core/units.hpp"
#include "kestrel/symmetry/set_spacegroup.hpp"
#include "kestrel/symmetry/space_group_data.hpp"
#include "kestrel/symmetry/sym_op.hpp"
#include "kestrel/symmetry/symmetry_state.hpp"
#include "refcodes.hpp"
#include "report_capture.hpp"

namespace kestrel::coolsearch::report_testing {

// ---- Building a job by hand ------------------------------------------------

struct Job {
    crystal::Atom_List atoms;
    symmetry::Space_Group_Data group;
};

inline crystal::Atom_Record atom(const char* label, core::Vec3<float> x, float occ, float biso) {
    crystal::Atom_Record a;
    a.Label = core::fixed(label, 20);
    a.Coords = x;
    a.Occ = occ;
    a.Biso = biso;
    return a;
}

inline Job structure(const char* group, std::vector<crystal::Atom_Record> atoms) {
    Job job;
    symmetry::Set_SpaceGroup(group, job.group);
    job.atoms.Num_Atoms = static_cast<int>(atoms.size());
    job.atoms.Atoms = std::move(atoms);
    return job;
}

// A fresh module: room for capacity parameters, none in use, no restraints.
inline void reset_module(int capacity) {
    refcode_module() = Refcode_Module{};
    Reset_Refcode_Arrays(capacity);
}

// Appends parameter number RefParam_Count + 1; returns that number.
inline int add_param(const char* name, float value, float low, float high, float step,
                     int condition, int owner) {
    RefParam_List& p = refcode_module().params;
    const auto k = static_cast<std::size_t>(p.RefParam_Count++);
    p.Param_Name[k] = core::fixed(name, Param_Name_Length);
    p.Param_Value[k] = value;
    p.Param_Bounds[k] = {low, high, step};
    p.Param_Condition[k] = condition;
    p.Param_Owner[k] = owner;
    return p.RefParam_Count;
}

// The symmetry code of the operator given by its triplet (found among the
// group's operators with the same translation), followed by the lattice
// shift: "_m.abc" with a, b, c = shift + 5.
inline std::string code_of(const symmetry::Space_Group_Data& group, const char* triplet,
                           std::array<int, 3> shift = {0, 0, 0}) {
    core::Mat3<int> r{};
    core::Vec3<float> t{};
    symmetry::Read_Sym_Op_Text(triplet, 1, r, &t);
    for (std::size_t m = 0; m < group.Operators.size(); ++m) {
        const symmetry::Sym_Op& op = group.Operators[m];
        bool same = op.Rotation_Part == r;
        for (std::size_t i = 0; i < 3; ++i)
            same = same && std::fabs(op.Translation_Part[i] - t[i]) < 1e-4f;
        if (same) {
            std::string code = "_" + std::to_string(m + 1) + ".";
            for (int s : shift) code += std::to_string(s + 5);
            return core::fixed(code, Symm_Code_Length);
        }
    }
    ADD_FAILURE() << "no operator " << triplet << " in " << group.HM_Symbol;
    return std::string(Symm_Code_Length, ' ');
}

inline void add_dfix(float d, float sigma, int a1, int a2, std::string code = "") {
    Refcode_Module& m = refcode_module();
    Distance_Restraint r;
    r.Dobs = d;
    r.Sigma = sigma;
    r.Atoms = {a1, a2};
    r.Symm_Codes[0] = core::fixed(code, Symm_Code_Length);
    m.Distance_Restraints.push_back(r);
    m.Distance_Restraint_Count = static_cast<int>(m.Distance_Restraints.size());
}

// Rutile, P4_2/mnm: Ti1 at 2a (0,0,0), O1 at 4f (x,x,0), x = 0.3048.
inline Job rutile_structure() {
    return structure("P 42/m n m", {atom("Ti1", {0.0f, 0.0f, 0.0f}, 1.0f, 0.42f),
                                    atom("O1", {0.3048f, 0.3048f, 0.0f}, 1.0f, 0.61f)});
}

// The codes, parameters and restraints the lines
//   vary xyz 0 1 0.05 1
//   vary occ 0.5 1 0.02
//   vary biso 0.1 2 0.05
//   equal B_Ti1 B_O1 1.5
//   dfix 1.9487 0.01 Ti1 O1_m.545     (m: the operator -y+1/2,x+1/2,z+1/2)
// give (one option word per line: "vary xyz occ biso" on one line would make
// "occ biso" one group). Ti1 at mmm keeps no coordinate; O1 at m.mm has y
// tied to x with the multiplier 1 and z fixed; the equal line ties B of O1
// to B_Ti1 with 1.5 and removes O1's own B parameter (number 5).
inline void set_rutile_codes(Job& job) {
    reset_module(20);
    crystal::Atom_Record& ti = job.atoms.Atoms[0];
    crystal::Atom_Record& o = job.atoms.Atoms[1];
    const int x = add_param("X_O1", 0.3048f, 0.0f, 1.0f, 0.05f, 1, 2);
    o.Coords_Code = {x, x, 0};
    o.Coords_Multiplier = {1.0f, 1.0f, 0.0f};
    ti.Occ_Code = add_param("Occ_Ti1", 1.0f, 0.5f, 1.0f, 0.02f, 0, 1);
    o.Occ_Code = add_param("Occ_O1", 1.0f, 0.5f, 1.0f, 0.02f, 0, 2);
    ti.Occ_Multiplier = o.Occ_Multiplier = 1.0f;
    ti.Biso_Code = o.Biso_Code = add_param("B_Ti1", 0.42f, 0.1f, 2.0f, 0.05f, 0, 1);
    ti.Biso_Multiplier = 1.0f;
    o.Biso_Multiplier = 1.5f;
    refcode_module().Constraint_Count = 1;
    add_dfix(1.9487f, 0.01f, 1, 2, code_of(job.group, "-y+1/2,x+1/2,z+1/2", {0, -1, 0}));
}

// Quartz, P3_221: Si1 at 3a (x,0,2/3), x = 0.4697, O1 at 6c (0.4135,
// 0.2669, 0.7858); the site symmetry of 3a (cctbx: special op x-1/2*y,0,2/3,
// one free coordinate) leaves x alone refined.
inline Job quartz_structure() {
    return structure("P 32 2 1", {atom("Si1", {0.4697f, 0.0f, 2.0f / 3.0f}, 1.0f, 0.5f),
                                  atom("O1", {0.4135f, 0.2669f, 0.7858f}, 1.0f, 0.9f)});
}

// The lines
//   vary xyz 0 1 0.05 1
//   vary occ 0.5 1 0.02
//   vary biso 0.1 2 0.05
//   equal B_Si1 B_O1 1.8
//   dfix 1.6040 0.01 Si1 O1_m.556     (m: x-y,-y,-z+1/3)
//   dfix 1.6131 0.01 Si1 O1_m.654     (m: -y,x-y,z+2/3)
//   dfix 1.6040 0.01 O1 Si1
//   afix 109.0 0.5 O1 Si1 O1_m.556    (m: x-y,-y,-z+1/3)
//   tfix -150.0 5.0 Si1 O1 Si1_m.665 O1_n.555  (m: -x+y,-x,z+1/3; n: y,x,-z)
inline void set_quartz_codes(Job& job) {
    reset_module(20);
    crystal::Atom_Record& si = job.atoms.Atoms[0];
    crystal::Atom_Record& o = job.atoms.Atoms[1];
    si.Coords_Code = {add_param("X_Si1", 0.4697f, 0.0f, 1.0f, 0.05f, 1, 1), 0, 0};
    si.Coords_Multiplier = {1.0f, 0.0f, 0.0f};
    o.Coords_Code[0] = add_param("X_O1", 0.4135f, 0.0f, 1.0f, 0.05f, 1, 2);
    o.Coords_Code[1] = add_param("Y_O1", 0.2669f, 0.0f, 1.0f, 0.05f, 1, 2);
    o.Coords_Code[2] = add_param("Z_O1", 0.7858f, 0.0f, 1.0f, 0.05f, 1, 2);
    o.Coords_Multiplier = {1.0f, 1.0f, 1.0f};
    si.Occ_Code = add_param("Occ_Si1", 1.0f, 0.5f, 1.0f, 0.02f, 0, 1);
    o.Occ_Code = add_param("Occ_O1", 1.0f, 0.5f, 1.0f, 0.02f, 0, 2);
    si.Occ_Multiplier = o.Occ_Multiplier = 1.0f;
    si.Biso_Code = o.Biso_Code = add_param("B_Si1", 0.5f, 0.1f, 2.0f, 0.05f, 0, 1);
    si.Biso_Multiplier = 1.0f;
    o.Biso_Multiplier = 1.8f;
    refcode_module().Constraint_Count = 1;

    Refcode_Module& m = refcode_module();
    const std::string down = code_of(job.group, "x-y,-y,-z+1/3", {0, 0, 1});
    add_dfix(1.6040f, 0.01f, 1, 2, down);
    add_dfix(1.6131f, 0.01f, 1, 2, code_of(job.group, "-y,x-y,z+2/3", {1, 0, -1}));
    add_dfix(1.6040f, 0.01f, 2, 1);
    Angle_Restraint a;
    a.Ang_obs = 109.0f;
    a.Sigma = 0.5f;
    a.Atoms = {2, 1, 2};
    a.Symm_Codes = {std::string(Symm_Code_Length, ' '), down};
    m.Angle_Restraints.push_back(a);
    m.Angle_Restraint_Count = 1;
    Torsion_Restraint t;
    t.Ang_obs = -150.0f;
    t.Sigma = 5.0f;
    t.Atoms = {1, 2, 1, 2};
    t.Symm_Codes = {std::string(Symm_Code_Length, ' '),
                    code_of(job.group, "-x+y,-x,z+1/3", {1, 1, 0}), code_of(job.group, "y,x,-z")};
    m.Torsion_Restraints.push_back(t);
    m.Torsion_Restraint_Count = 1;
}

// A line made of texts put at their (1-based) columns, later ones over
// earlier ones, without trailing blanks.
inline std::string at(std::initializer_list<std::pair<int, std::string>> fields) {
    std::string line;
    for (const auto& [column, text] : fields) {
        const auto start = static_cast<std::size_t>(column - 1);
        if (line.size() < start + text.size()) line.resize(start + text.size(), ' ');
        line.replace(start, text.size(), text);
    }
    return std::string(core::trim_right(line));
}

// ---- Fixture: the report written on a unit to a scratch file --------------

class Report_Test : public Report_Capture_Test {
  protected:
    void SetUp() override {
        Report_Capture_Test::SetUp();
        reset_module(10);
    }
    std::vector<std::string> report(const Job& job) {
        return captured([&](int unit) { Print_Refinable_Params(job.atoms, job.group, unit); });
    }
};

const std::string Table_Heading =
    "    Name      N.Param   Code-Name       Value        L.Bound       U.Bound         Step    "
    "Condition   "
    "Multiplier    N.Atom";
const std::string Relation_Heading = "       N.Constr     Name      Father    Factor";
const std::string Distance_Heading = "   N.Rest  Distance    Sigma    Atom1     Atom2: Symmetry_Op";

// Two iron atoms in P1.
Job two_irons() {
    return structure("P 1", {atom("Fe1", {0.1f, 0.2f, 0.3f}, 1.0f, 0.5f),
                             atom("Fe2", {0.4f, 0.5f, 0.6f}, 1.0f, 0.7f)});
}

TEST_F(Report_Test, NothingIsWrittenWithoutParametersRelationsOrRestraints) {
    EXPECT_TRUE(report(two_irons()).empty());
}

TEST_F(Report_Test, RelationCountAloneGivesTheHeaderBlockOnly) {
    refcode_module().Constraint_Count = 2;
    const std::vector<std::string> expected{" ", " => Constraints relations:     2", " ",
                                            Relation_Heading, "    " + std::string(45, '=')};
    EXPECT_EQ(report(two_irons()), expected);
}

// Without a unit the report goes to the console.
TEST_F(Report_Test, ReportWithoutUnitGoesToTheConsole) {
    refcode_module().Constraint_Count = 1;
    const Job job = two_irons();
    ::testing::internal::CaptureStdout();
    Print_Refinable_Params(job.atoms, job.group);
    core::unit_flush(core::Stdout_Unit);
    const std::string out = ::testing::internal::GetCapturedStdout();
    EXPECT_EQ(out, " \n => Constraints relations:     1\n \n" + Relation_Heading + "\n    " +
                       std::string(45, '=') + "\n");
}

TEST_F(Report_Test, ParametersWithoutAtomsGiveTheTableHeaderOnly) {
    add_param("X_Fe1", 0.1f, 0.0f, 1.0f, 0.1f, 0, 1);
    Job job = two_irons();
    job.atoms = crystal::Atom_List{};
    const std::vector<std::string> expected{" ", " => Refinable Parameters:     1", " ",
                                            Table_Heading, " " + std::string(123, '=')};
    EXPECT_EQ(report(job), expected);
}

// One parameter per slot: table rows, and with a relation count the block
// of relations without rows. Row columns: name 5, N.Param 16-18, name of the
// parameter 27, value 39-46, bounds 53-60 and 67-74, step 81-88, condition
// 97-98, multiplier 105-112, owner 113-121.
TEST_F(Report_Test, SingleSlotParameterHasARowAndNoRelation) {
    Job job = two_irons();
    job.atoms.Atoms[1].Occ_Code = add_param("Occ_Fe2", 0.75f, 0.25f, 1.0f, 0.05f, 0, 2);
    job.atoms.Atoms[1].Occ_Multiplier = 1.0f;
    job.atoms.Atoms[0].Coords_Code[2] = add_param("Z_Fe1", -0.125f, -0.5f, 0.5f, 0.01f, 1, 1);
    job.atoms.Atoms[0].Coords_Multiplier[2] = -2.0f;
    refcode_module().Constraint_Count = 1;
    const std::vector<std::string> lines = report(job);
    ASSERT_EQ(lines.size(), 12u);
    EXPECT_EQ(lines[5], at({{5, "Z_Fe1"},
                            {16, "  2"},
                            {27, "Z_Fe1"},
                            {39, " -0.1250"},
                            {53, " -0.5000"},
                            {67, "  0.5000"},
                            {81, "  0.0100"},
                            {97, " 1"},
                            {105, "  -2.000"},
                            {113, "        1"}}));
    EXPECT_EQ(lines[6], at({{5, "Occ_Fe2"},
                            {16, "  1"},
                            {27, "Occ_Fe2"},
                            {39, "  0.7500"},
                            {53, "  0.2500"},
                            {67, "  1.0000"},
                            {81, "  0.0500"},
                            {97, " 0"},
                            {105, "   1.000"},
                            {113, "        2"}}));
    EXPECT_EQ(lines[7], " ");
    EXPECT_EQ(lines[8], " => Constraints relations:     1");
    EXPECT_EQ(lines[11], "    " + std::string(45, '='));
}

// Relation rows: n at 10-12, slot name from 21, father from 31, factor 39-46.
TEST_F(Report_Test, ChildOfAFatherGetsOneRelationRow) {
    Job job = two_irons();
    const int x = add_param("X_Fe1", 0.1f, 0.0f, 1.0f, 0.1f, 0, 1);
    job.atoms.Atoms[0].Coords_Code[0] = job.atoms.Atoms[1].Coords_Code[0] = x;
    job.atoms.Atoms[0].Coords_Multiplier[0] = 1.0f;
    job.atoms.Atoms[1].Coords_Multiplier[0] = -1.0f;
    refcode_module().Constraint_Count = 1;
    const std::vector<std::string> lines = report(job);
    ASSERT_EQ(lines.size(), 13u);
    EXPECT_EQ(lines[12], at({{10, "  1"}, {21, "X_Fe2"}, {31, "X_Fe1"}, {39, " -1.0000"}}));
}

// Parameter 1 drives the occupancy of Fe1 (its father) and B11 of Fe1 and
// the occupancy of Fe2: the scan leaves Fe1 at its occupancy, so only Fe2
// gets a row; the relation number runs on from parameter 1 to parameter 2
// (x of Fe2 tied to the father x of Fe1).
TEST_F(Report_Test, OccupancyFatherEndsTheScanOfItsAtom) {
    Job job = two_irons();
    crystal::Atom_Record& fe1 = job.atoms.Atoms[0];
    crystal::Atom_Record& fe2 = job.atoms.Atoms[1];
    const int occ = add_param("Occ_Fe1", 1.0f, 0.0f, 1.0f, 0.1f, 0, 1);
    fe1.Occ_Code = fe1.Aniso_Code[0] = fe2.Occ_Code = occ;
    fe1.Occ_Multiplier = 1.0f;
    fe1.Aniso_Multiplier[0] = 0.25f;
    fe2.Occ_Multiplier = 0.5f;
    const int x = add_param("X_Fe1", 0.1f, 0.0f, 1.0f, 0.1f, 0, 1);
    fe1.Coords_Code[0] = fe2.Coords_Code[0] = x;
    fe1.Coords_Multiplier[0] = fe2.Coords_Multiplier[0] = 1.0f;
    refcode_module().Constraint_Count = 3;
    const std::vector<std::string> lines = report(job);
    ASSERT_EQ(lines.size(), 17u);
    EXPECT_EQ(lines[15], at({{10, "  1"}, {21, "Occ_Fe2"}, {31, "Occ_Fe1"}, {39, "  0.5000"}}));
    EXPECT_EQ(lines[16], at({{10, "  2"}, {21, "X_Fe2"}, {31, "X_Fe1"}, {39, "  1.0000"}}));
}

// "Occ_" and a label of 20 characters make a slot name cut to 20: columns
// 5-15 show "Occ_ABCDEFG", 19-24 "KLMNOP" (its characters 15-20), and 25-26
// stay blank (an uncut name would put "QR" there).
TEST_F(Report_Test, LongLabelGivesASlotNameCutTo20) {
    Job job = structure("P 1", {atom("ABCDEFGHIJKLMNOPQRST", {0.1f, 0.2f, 0.3f}, 1.0f, 0.5f)});
    job.atoms.Atoms[0].Occ_Code = add_param("Occ_Long", 1.0f, 0.0f, 1.0f, 0.1f, 0, 1);
    job.atoms.Atoms[0].Occ_Multiplier = 1.0f;
    const std::vector<std::string> lines = report(job);
    ASSERT_EQ(lines.size(), 6u);
    EXPECT_EQ(lines[5].substr(0, 32), "    Occ_ABCDEFG  1KLMNOP  Occ_Lo");
}

TEST_F(Report_Test, ParameterNumberOf1000FillsItsFieldWithAsterisks) {
    reset_module(1000);
    for (int k = 1; k <= 1000; ++k) add_param("Occ_Fe1", 1.0f, 0.0f, 1.0f, 0.1f, 0, 1);
    Job job = two_irons();
    job.atoms.Atoms[0].Occ_Code = 1000;
    job.atoms.Atoms[0].Occ_Multiplier = 1.0f;
    const std::vector<std::string> lines = report(job);
    ASSERT_EQ(lines.size(), 6u);
    EXPECT_EQ(lines[1], " => Refinable Parameters:  1000");
    EXPECT_EQ(lines[5].substr(8, 10), "Fe1    ***");
}

// Distance rows: k 1-7, distance 11-18, sigma 23-28, first label from 34,
// second label and operator text from 43.
TEST_F(Report_Test, DistanceRestraintShowsTheOperatorOfItsCode) {
    Job job = two_irons();
    add_dfix(2.5f, 0.02f, 1, 2);
    add_dfix(2.25f, 0.125f, 1, 2, "_1");
    const std::vector<std::string> lines = report(job);
    const std::vector<std::string> expected{
        " ",
        " => Distance Restraints relations:     2",
        " ",
        Distance_Heading,
        " " + std::string(63, '='),
        at({{1, "      1"}, {11, "  2.5000"}, {23, " 0.020"}, {34, "Fe1"}, {43, "Fe2:"}}),
        at({{1, "      2"}, {11, "  2.2500"}, {23, " 0.125"}, {34, "Fe1"}, {43, "Fe2: x,y,z"}})};
    EXPECT_EQ(lines, expected);
}

// What the lists do not hold is never read: an operator number beyond the
// group's (P1 has one) shows as "?" and the code; a slot code above the
// parameters in use gets its name, code and multiplier only; a restraint
// atom outside the list shows as "?". The symmetry module's error pair is
// as the caller left it.
TEST_F(Report_Test, NumbersOutsideTheListsAreShownNotRead) {
    Job job = two_irons();
    job.atoms.Atoms[1].Biso_Code = 7;
    job.atoms.Atoms[1].Biso_Multiplier = 1.0f;
    add_param("X_Fe1", 0.1f, 0.0f, 1.0f, 0.1f, 0, 1);
    add_dfix(2.5f, 0.02f, 1, 2, "_9.556");
    add_dfix(2.5f, 0.02f, 3, 2, "_x");
    symmetry::Set_Symmetry_Error("pending");
    const std::vector<std::string> lines = report(job);
    ASSERT_EQ(lines.size(), 13u);
    EXPECT_EQ(lines[5], at({{5, "B_Fe2"}, {16, "  7"}, {105, "   1.000"}}));
    EXPECT_EQ(
        lines[11],
        at({{1, "      1"}, {11, "  2.5000"}, {23, " 0.020"}, {34, "Fe1"}, {43, "Fe2: ?_9.556"}}));
    EXPECT_EQ(lines[12],
              at({{1, "      2"}, {11, "  2.5000"}, {23, " 0.020"}, {34, "?"}, {43, "Fe2: ?_x"}}));
    EXPECT_TRUE(symmetry::Symmetry_Error());
    EXPECT_EQ(symmetry::Symmetry_Error_Message(), "pending");
    symmetry::Clear_Symmetry_Error();
}

// Torsion rows: labels of 20 characters push the later fields right, each
// one blank after the text before it; nothing is overwritten.
TEST_F(Report_Test, TorsionRowKeepsLongLabelsWhole) {
    const char* names[4] = {"AAAAAAAAAAAAAAAAAAA1", "BBBBBBBBBBBBBBBBBBB2", "CCCCCCCCCCCCCCCCCCC3",
                            "DDDDDDDDDDDDDDDDDDD4"};
    std::vector<crystal::Atom_Record> atoms;
    for (const char* n : names) atoms.push_back(atom(n, {0.1f, 0.2f, 0.3f}, 1.0f, 0.5f));
    Job job = structure("P 1", std::move(atoms));
    Refcode_Module& m = refcode_module();
    Torsion_Restraint t;
    t.Ang_obs = 179.5f;
    t.Sigma = 2.0f;
    t.Atoms = {1, 2, 3, 4};
    t.Symm_Codes = {std::string(8, ' '), core::fixed("_1.655", 8), std::string(8, ' ')};
    m.Torsion_Restraints.push_back(t);
    m.Torsion_Restraint_Count = 1;
    const std::vector<std::string> lines = report(job);
    ASSERT_EQ(lines.size(), 6u);
    const std::string expected = std::string("      1") + "     " + names[0] + " " + names[1] +
                                 ":" + " " + names[2] + ": x+1,y,z" + " " + names[3] + ":" + " " +
                                 "    179.5000" + " " + " 2.0000";
    EXPECT_EQ(lines[5], expected);
}

// A short torsion row stands under the captions: k in 1-7, labels at 13,
// 26, 50, 74, the angle ending at 110 and the sigma at 118.
TEST_F(Report_Test, TorsionRowStandsUnderItsCaptions) {
    Job job = two_irons();
    Refcode_Module& m = refcode_module();
    Torsion_Restraint t;
    t.Ang_obs = -60.25f;
    t.Sigma = 1.5f;
    t.Atoms = {1, 2, 1, 2};
    t.Symm_Codes = {core::fixed("_1.565", 8), std::string(8, ' '), core::fixed("_1", 8)};
    m.Torsion_Restraints.push_back(t);
    m.Torsion_Restraint_Count = 1;
    const std::vector<std::string> lines = report(job);
    ASSERT_EQ(lines.size(), 6u);
    EXPECT_EQ(lines[3],
              "   N.Rest   Atom1        Atom2: Symmetry_Op      Atom3: Symmetry_Op      Atom4: "
              "Symmetry_Op"
              "              Angle   Sigma");
    EXPECT_EQ(lines[4], " " + std::string(118, '='));
    EXPECT_EQ(lines[5], at({{1, "      1"},
                            {13, "Fe1"},
                            {26, "Fe2: x,y+1,z"},
                            {50, "Fe1:"},
                            {74, "Fe2: x,y,z"},
                            {99, "    -60.2500"},
                            {112, " 1.5000"}}));
}

// ---- The golden listings ----------------------------------------------------

TEST_F(Report_Test, RutileJobGivesTheGoldenListing) {
    Job job = rutile_structure();
    set_rutile_codes(job);
    expect_golden(report(job), "report_rutile.txt");
}

TEST_F(Report_Test, QuartzJobGivesTheGoldenListing) {
    Job job = quartz_structure();
    set_quartz_codes(job);
    expect_golden(report(job), "report_quartz.txt");
}

// The same jobs as the program reads them: the code and restraint lines of
// the job file through the line reader, into a module sized as the program
// sizes it (11 parameters per atom, the restraint lists for the lines),
// after the codes were cleared. The listing must be the same golden text.
core::File_Line_List job_lines(const std::vector<std::string>& text) {
    core::File_Line_List list;
    list.Line_Count = static_cast<int>(text.size());
    for (const std::string& l : text) list.Lines.push_back(core::fixed(l, 256));
    return list;
}

void read_job(Job& job, const std::vector<std::string>& text) {
    const core::File_Line_List lines = job_lines(text);
    refcode_module() = Refcode_Module{};
    Reset_Refcode_Arrays(11 * job.atoms.Num_Atoms);
    Size_Restraint_Lists(lines);
    Clear_Atom_Codes(&job.atoms);
    Read_Refcode_Lines(lines, 1, lines.Line_Count, job.atoms, job.group);
    EXPECT_FALSE(Refcode_Error()) << Refcode_Error_Message();
}

std::string trimmed_code(const symmetry::Space_Group_Data& g, const char* triplet, std::array<int, 3> shift = {}) {
    return std::string(core::trim(code_of(g, triplet, shift)));
}

TEST_F(Report_Test, RutileJobLinesGiveTheGoldenListing) {
    Job job = rutile_structure();
    read_job(job, {"vary xyz 0 1 0.05 1", "vary occ 0.5 1 0.02", "  VARY biso 0.1 2 0.05  ! all atoms",
                   "equal B_Ti1 B_O1 1.5",
                   "dfix 1.9487 0.01 Ti1 O1" + trimmed_code(job.group, "-y+1/2,x+1/2,z+1/2", {0, -1, 0})});
    expect_golden(report(job), "report_rutile.txt");
}

TEST_F(Report_Test, QuartzJobLinesGiveTheGoldenListing) {
    Job job = quartz_structure();
    const std::string down = trimmed_code(job.group, "x-y,-y,-z+1/3", {0, 0, 1});
    read_job(job, {"vary xyz 0 1 0.05 1", "vary occ 0.5 1 0.02", "vary biso 0.1 2 0.05", "equal B_Si1 B_O1 1.8",
                   "dfix 1.6040 0.01 Si1 O1" + down,
                   "dfix 1.6131 0.01 Si1 O1" + trimmed_code(job.group, "-y,x-y,z+2/3", {1, 0, -1}),
                   "dfix 1.6040 0.01 O1 Si1", "afix 109.0 0.5 O1 Si1 O1" + down,
                   "tfix -150.0 5.0 Si1 O1 Si1" + trimmed_code(job.group, "-x+y,-x,z+1/3", {1, 1, 0}) + " O1" +
                       trimmed_code(job.group, "y,x,-z")});
    expect_golden(report(job), "report_quartz.txt");
}

// The coordinate codes of the two jobs are those the site symmetry gives
// (all three coordinates offered, numbered from 1): rutile Ti1 none, O1 y
// tied to x with 1 and z fixed; quartz Si1 x alone, O1 all three.
TEST_F(Report_Test, JobCoordinateCodesFollowTheSiteSymmetry) {
    struct Expected {
        std::array<int, 3> codes;
        float y_multiplier;
    };
    const auto check = [](Job job, std::initializer_list<Expected> expected) {
        std::size_t i = 0;
        for (const Expected& e : expected) {
            const crystal::Atom_Record& a = job.atoms.Atoms[i++];
            int count = 0;
            std::array<int, 3> codes{};
            core::Vec3<float> multipliers{1.0f, 1.0f, 1.0f};
            Constrain_Site_Position(a.Coords, job.group, count, codes, multipliers);
            EXPECT_EQ(codes, e.codes) << core::trim_right(a.Label);
            if (codes[1] != 0) {
                EXPECT_FLOAT_EQ(multipliers[1], e.y_multiplier) << core::trim_right(a.Label);
            }
        }
    };
    check(rutile_structure(), {{{0, 0, 0}, 0.0f}, {{1, 1, 0}, 1.0f}});
    check(quartz_structure(), {{{1, 0, 0}, 0.0f}, {{1, 2, 3}, 1.0f}});
}

// The report changes none of its inputs.
TEST_F(Report_Test, ReportLeavesListsAndAtomsAsTheyWere) {
    Job job = quartz_structure();
    set_quartz_codes(job);
    const std::vector<crystal::Atom_Record> atoms = job.atoms.Atoms;
    const RefParam_List params = refcode_module().params;
    report(job);
    EXPECT_EQ(job.atoms.Atoms, atoms);
    EXPECT_EQ(refcode_module().params.Param_Name, params.Param_Name);
    EXPECT_EQ(refcode_module().params.RefParam_Count, params.RefParam_Count);
}

}  // namespace kestrel::coolsearch::report_testing
