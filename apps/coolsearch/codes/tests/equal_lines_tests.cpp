// SPDX-License-Identifier: GPL-3.0-or-later
// The equal lines of atoms, one molecule, magnetic domains and a molecular
// crystal: which slots end up following which parameter with which
// multiplier, the parameters removed (the list staying dense), the count of
// relations and the messages. Codes and parameter lists are set by hand;
// every expected state is derived by hand in the comment above its case.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "code_slots.hpp"
#include "kestrel/core/fixed_text.hpp"
#include "refcodes.hpp"

namespace kestrel::coolsearch {
namespace {

// Fills parameters 1..n of a list with room for 40: name as given, value
// 10 * number, so that a moved entry shows where it came from.
void set_params(const std::vector<std::string>& names) {
    // Sizing the arrays comes first: names and values are then written by index into storage that
    // this call has prepared.
    Reset_Refcode_Arrays(40);
    RefParam_List& p = refcode_module().params;
    // The count is written directly, so a code k in a slot refers to entry k - 1 of the list. With
    // X_Fe1 and X_Fe2 given, code 2 is X_Fe2 at index 1.
    p.RefParam_Count = static_cast<int>(names.size());
    for (std::size_t i = 0; i < names.size(); ++i) {
        // Names are padded with blanks to the full field width. expect_params pads its expected
        // names in the same way, so whole strings can be compared, trailing blanks included.
        p.Param_Name[i] = core::fixed(names[i], Param_Name_Length);
        p.Param_Value[i] = 10.0f * static_cast<float>(i + 1);
    }
}

// The list after the call: the names in use, in order (with their values
// checked against the names they started with), and the freed places blank.
void expect_params(const std::vector<std::string>& before, const std::vector<std::string>& after,
                   const std::string& where) {
    // Three things are checked: the count, the surviving entries in their new places, and the
    // places freed at the end. Name and value are compared separately, so a removal that moved the
    // names but left the values behind would show.
    const RefParam_List& p = refcode_module().params;
    // A failed ASSERT leaves only this function, not the test that called it, so the remaining
    // cases of a table still run and report.
    ASSERT_EQ(p.RefParam_Count, static_cast<int>(after.size())) << where;
    for (std::size_t i = 0; i < after.size(); ++i) {
        EXPECT_EQ(p.Param_Name[i], core::fixed(after[i], Param_Name_Length))
            << where << " entry " << i + 1;
        // Finds where the surviving name stood before the call, which gives the value it must
        // still carry. With X_Fe1, X_Fe2, Y_Fe3, Occ_O1 before and X_Fe2 removed, entry 2 is now
        // Y_Fe3; its origin is index 2, so the value must be 30. The first match is taken, so the
        // names within one case have to be distinct.
        std::size_t origin = 0;
        while (origin < before.size() && before[origin] != after[i]) ++origin;
        EXPECT_FLOAT_EQ(p.Param_Value[i], 10.0f * static_cast<float>(origin + 1))
            << where << " entry " << i + 1;
    }
    // When four parameters shrink to three, entry 4 must be blank with value 0; a stale copy of
    // the last parameter left there would fail. Nothing is checked here when no parameter was
    // removed.
    for (std::size_t i = after.size(); i < before.size(); ++i) {
        EXPECT_EQ(p.Param_Name[i], std::string(Param_Name_Length, ' '))
            << where << " freed " << i + 1;
        EXPECT_EQ(p.Param_Value[i], 0.0f) << where << " freed " << i + 1;
    }
}

// The parameter list, the relation count and the error all live in one global module, so a test
// would otherwise see what an earlier one left. The table tests repeat the reset for each row,
// because SetUp runs once per test and not once per row.
class Equal_Lines : public ::testing::Test {
  protected:
    void SetUp() override { refcode_module() = Refcode_Module{}; }
    void TearDown() override { refcode_module() = Refcode_Module{}; }
};

// ---------------------------------------------------------------------------
// Atoms

enum Atom_Slot { X, Y, Z, B, Occ, B11, B22, B33, B12, B13, B23 };

// Returns a reference, so the same function serves to set a code, to read it and to clear it after
// checking. The offsets rely on the order of Atom_Slot: X, Y, Z must stay adjacent, and the six
// tensor slots must follow the order of Aniso_Code. B12 - B11 is 3, for example, the fourth tensor
// entry. Every slot from B11 on goes through the default branch.
int& code_of(crystal::Atom_Fields& a, Atom_Slot s) {
    switch (s) {
        case X:
        case Y:
        case Z:
            return a.Coords_Code[s - X];
        case B:
            return a.Biso_Code;
        case Occ:
            return a.Occ_Code;
        default:
            return a.Aniso_Code[s - B11];
    }
}
// Picks the multiplier that belongs to the slot code_of picks. The two switches must stay in step,
// or a case would set the code of one slot and the multiplier of another.
float& mult_of(crystal::Atom_Fields& a, Atom_Slot s) {
    switch (s) {
        case X:
        case Y:
        case Z:
            return a.Coords_Multiplier[s - X];
        case B:
            return a.Biso_Multiplier;
        case Occ:
            return a.Occ_Multiplier;
        default:
            return a.Aniso_Multiplier[s - B11];
    }
}

// One refined slot of one atom, used both to set up a case and to state what is expected after it.
// The code is the 1-based parameter number, with 0 for a slot that is not refined.
struct Atom_Code {
    int atom;  // 0-based: Fe1, Fe2, Fe3, O1
    Atom_Slot slot;
    int code;
    float mult;
};

// The order of the labels fixes the atom indices the tables use: 0 is Fe1, 1 is Fe2, 2 is Fe3 and
// 3 is O1. A new label belongs at the end, or the existing rows would point at other atoms.
crystal::Atom_List iron_atoms() {
    crystal::Atom_List list;
    for (const char* label : {"Fe1", "Fe2", "Fe3", "O1"}) {
        crystal::Atom_Record r;
        // Labels are stored blank-padded to 20 characters, while the texts of the cases name them
        // without padding and in either letter case.
        r.Label = core::fixed(label, 20);
        list.Atoms.push_back(r);
    }
    // The count is a separate member that appending to the vector does not update, so it has to be
    // kept equal to the number of labels above.
    list.Num_Atoms = 4;
    return list;
}

// One row: the state before, the line to read, and the full state expected after it. Rows are
// filled by position, so a new field in the middle would shift the values of the rows below. Entry
// k of params is the parameter that code k + 1 refers to, so codes and names of a row have to be
// changed together.
struct Atom_Case {
    const char* name;
    std::vector<Atom_Code> before;
    std::vector<std::string> params;
    std::string text;
    std::vector<Atom_Code> after;  // every slot not listed has code 0
    std::vector<std::string> params_after;
    int relations;
    std::string message;  // empty: no error
};

// The codes of every slot: those listed with their multipliers, all others 0.
void expect_atom_codes(crystal::Atom_List atoms, const std::vector<Atom_Code>& expected,
                       const std::string& where) {
    // Each listed slot is compared and then set to 0, so that the sweep below can demand 0
    // everywhere without knowing which slots were listed. The list is taken by value for this
    // reason: the caller's atoms keep their codes. A slot listed twice with a nonzero code would
    // fail the second time, as it has already been cleared.
    for (const Atom_Code& e : expected) {
        crystal::Atom_Record& a = atoms.Atoms[static_cast<std::size_t>(e.atom)];
        EXPECT_EQ(code_of(a, e.slot), e.code) << where << " atom " << e.atom << " slot " << e.slot;
        EXPECT_FLOAT_EQ(mult_of(a, e.slot), e.mult)
            << where << " atom " << e.atom << " slot " << e.slot;
        code_of(a, e.slot) = 0;
    }
    // Catches a code written to a slot the case did not expect, such as a second atom tied by
    // mistake. Only codes are swept; the multiplier of an unlisted slot is not looked at.
    for (std::size_t i = 0; i < atoms.Atoms.size(); ++i)
        For_Each_Atom_Slot(atoms.Atoms[i], [&](int& code, float&) {
            EXPECT_EQ(code, 0) << where << " atom " << i;
        });
}

// Runs each row from a new module, a new parameter list and new atoms, so rows do not depend on
// their order. The row's name is put into the messages, since the line number of a failure is the
// same for all rows.
void run_atom_cases(const std::vector<Atom_Case>& cases) {
    for (const Atom_Case& c : cases) {
        refcode_module() = Refcode_Module{};
        // This has to follow the reset of the module, which would otherwise throw away the
        // parameter list just filled.
        set_params(c.params);
        crystal::Atom_List atoms = iron_atoms();
        for (const Atom_Code& b : c.before) {
            code_of(atoms.Atoms[static_cast<std::size_t>(b.atom)], b.slot) = b.code;
            mult_of(atoms.Atoms[static_cast<std::size_t>(b.atom)], b.slot) = b.mult;
        }
        // An error is planted before the call. Rows that expect success then also show that
        // reading a line clears the earlier error, and rows that fail show that the new message
        // replaces the old one.
        refcode_module().error.set("left over from an earlier line");
        Read_Atom_Equal(c.text, atoms);
        EXPECT_EQ(Refcode_Error(), !c.message.empty()) << c.name;
        EXPECT_EQ(Refcode_Error_Message(), c.message) << c.name;
        // The module was replaced at the start of the row, so the count can be compared directly
        // instead of as a difference. It counts targets tied, not lines read: a Bns_ target adds
        // 6.
        EXPECT_EQ(refcode_module().Constraint_Count, c.relations) << c.name;
        expect_atom_codes(atoms, c.after, c.name);
        expect_params(c.params, c.params_after, c.name);
    }
}

// The common starting point of the refused lines: two refined x coordinates and nothing else. Such
// rows give the same tables as before and after, which states that a refused line changes neither
// the codes nor the parameter list.
const std::vector<std::string> two_x = {"X_Fe1", "X_Fe2"};
const std::vector<Atom_Code> two_x_codes = {{0, X, 1, 1.0f}, {1, X, 2, 1.0f}};

TEST_F(Equal_Lines, AtomRelationsRemoveAndRenumber) {
    // The names stand in the order of the tensor slots in Atom_Slot, so parameter b + 1 is the one
    // that slot B11 + b carries in the tables built below.
    const std::vector<std::string> six_b = {"B11_Fe1", "B22_Fe1", "B33_Fe1",
                                            "B12_Fe1", "B13_Fe1", "B23_Fe1"};
    std::vector<Atom_Code> fe1_betas;
    for (int b = 0; b < 6; ++b)
        fe1_betas.push_back({0, static_cast<Atom_Slot>(B11 + b), b + 1, 1.0f});
    // What Fe2 must look like once its six tensor slots follow those of Fe1: the codes are 1 to 6
    // again, slot by slot, and not 1 six times. Fe2's B12 therefore follows parameter 4, the one
    // of Fe1's B12.
    std::vector<Atom_Code> fe2_betas;
    for (int b = 0; b < 6; ++b)
        fe2_betas.push_back({1, static_cast<Atom_Slot>(B11 + b), b + 1, 1.0f});
    // The first list is taken by value and returned, so the shared tables such as fe1_betas can be
    // used again in later rows.
    const auto join = [](std::vector<Atom_Code> a, const std::vector<Atom_Code>& b) {
        a.insert(a.end(), b.begin(), b.end());
        return a;
    };
    // Fe1's betas with B11 multiplier 1 and the others 0.5: a Bns_ target
    // takes B11's (the reference's) multiplier for all six.
    std::vector<Atom_Code> fe1_betas_half = fe1_betas;
    for (std::size_t b = 1; b < 6; ++b) fe1_betas_half[b].mult = 0.5f;

    // 30 words: the reference, fourteen times "Y_Fe3 -1", then Z_Fe3.
    std::string thirty = "X_Fe1";
    // Each pass adds two words but one relation. The line thus gives 14 + 1 = 15 relations,
    // although only two slots, Y_Fe3 and Z_Fe3, gain a code.
    for (int k = 0; k < 14; ++k) thirty += " Y_Fe3 -1";
    thirty += " Z_Fe3";
    // The extra word is a multiplier for Z_Fe3. Reading only the first 30 words would still tie
    // Y_Fe3 and Z_Fe3, so the row's unchanged codes show that the line is refused as a whole. The
    // text has 139 characters and the message's opening 32, together 171, so the last 21 do not
    // fit into the 150 expected.
    const std::string thirty_one = thirty + " 2";

    // A line is worked through from left to right, and a relation already made is not undone when
    // a later word fails. In "X_Fe1 Y_Fe3 0.5 Q_Fe2" the first target keeps code 1 with 0.5 and
    // the count stays at 1, while the error names Q_Fe2. Rows that fail at the reference, or at
    // the first target, therefore expect no change at all.
    const std::vector<Atom_Case> cases = {
        // X_Fe2's parameter 2 leaves; Y_Fe3 3 -> 2, Occ_O1 4 -> 3; X_Fe2
        // takes code 1 and X_Fe1's multiplier 0.5.
        {"both refined",
         {{0, X, 1, 0.5f}, {1, X, 2, 1.0f}, {2, Y, 3, 1.0f}, {3, Occ, 4, 1.0f}},
         {"X_Fe1", "X_Fe2", "Y_Fe3", "Occ_O1"},
         "X_Fe1 X_Fe2",
         {{0, X, 1, 0.5f}, {1, X, 1, 0.5f}, {2, Y, 2, 1.0f}, {3, Occ, 3, 1.0f}},
         {"X_Fe1", "Y_Fe3", "Occ_O1"},
         1,
         ""},
        // The target X_Fe1 holds 1, below the reference's 2: removing 1
        // lowers X_Fe2 to 1 and Y_Fe3 to 2; X_Fe1 then reads 1.
        {"reference with the higher code",
         {{0, X, 1, 1.0f}, {1, X, 2, 0.5f}, {2, Y, 3, 1.0f}},
         {"X_Fe1", "X_Fe2", "Y_Fe3"},
         "X_Fe2 X_Fe1",
         {{0, X, 1, 0.5f}, {1, X, 1, 0.5f}, {2, Y, 2, 1.0f}},
         {"X_Fe2", "Y_Fe3"},
         1,
         ""},
        {"target not refined",
         {{0, X, 1, 1.0f}, {2, Y, 2, 1.0f}},
         {"X_Fe1", "Y_Fe3"},
         "X_Fe1 X_Fe2",
         {{0, X, 1, 1.0f}, {1, X, 1, 1.0f}, {2, Y, 2, 1.0f}},
         {"X_Fe1", "Y_Fe3"},
         1,
         ""},
        // -1.0 belongs to X_Fe2; Y_Fe3 has none and takes X_Fe1's 0.5.
        {"multiplier after a target, default for the next",
         {{0, X, 1, 0.5f}, {1, X, 2, 1.0f}},
         two_x,
         "X_Fe1 X_Fe2 -1.0 Y_Fe3",
         {{0, X, 1, 0.5f}, {1, X, 1, -1.0f}, {2, Y, 1, 0.5f}},
         {"X_Fe1"},
         2,
         ""},
        // Fe2: B11 and B22 share 7, B33 has 8. B11: 7 removed (B22 -> 0,
        // 8 -> 7), code 1; B22: code 2; B33: 7 removed, code 3; then 4, 5, 6.
        // All take B11_Fe1's multiplier 1.
        {"Bns_ target: six relations",
         join(fe1_betas_half, {{1, B11, 7, 1.0f}, {1, B22, 7, 1.0f}, {1, B33, 8, 1.0f}}),
         {"B11_Fe1", "B22_Fe1", "B33_Fe1", "B12_Fe1", "B13_Fe1", "B23_Fe1", "B11_Fe2", "B33_Fe2"},
         "B11_Fe1 Bns_Fe2",
         join(fe1_betas_half, fe2_betas),
         six_b,
         6,
         ""},
        {"Bns_ target with its multiplier", fe1_betas, six_b, "b11_fe1 BNS_fe2 -0.5",
         join(fe1_betas,
              [&] {
                  // A multiplier written after a Bns_ name goes to all six slots, in place of the
                  // reference's own. The codes stay 1 to 6; only the factor differs from
                  // fe2_betas.
                  std::vector<Atom_Code> v = fe2_betas;
                  for (auto& e : v) e.mult = -0.5f;
                  return v;
              }()),
         six_b, 6, ""},
        {"letter case of names and labels",
         {{0, X, 1, 1.0f}},
         {"X_Fe1"},
         "x_FE1 OCC_o1",
         {{0, X, 1, 1.0f}, {3, Occ, 1, 1.0f}},
         {"X_Fe1"},
         1,
         ""},
        // Same code: only the multiplier changes, nothing is removed (else
        // parameter 1, the reference's own, would leave with both slots).
        {"target already sharing the reference's code",
         {{0, X, 1, 1.0f}, {1, X, 1, 1.0f}, {2, Y, 2, 1.0f}},
         {"X_Fe1", "Y_Fe3"},
         "X_Fe1 X_Fe2 -1",
         {{0, X, 1, 1.0f}, {1, X, 1, -1.0f}, {2, Y, 2, 1.0f}},
         {"X_Fe1", "Y_Fe3"},
         1,
         ""},
        {"reference named as its own target",
         {{0, X, 1, 1.0f}},
         {"X_Fe1"},
         "X_Fe1 X_Fe1 2",
         {{0, X, 1, 2.0f}},
         {"X_Fe1"},
         1,
         ""},
        // Fe2's B11 follows Fe1's B22 (parameter 2): removing 2 would take
        // Fe1's B22 off, so it is kept and Fe2's six follow Fe1's six.
        {"Bns_ target holding another reference parameter", join(fe1_betas, {{1, B11, 2, 1.0f}}),
         six_b, "B11_Fe1 Bns_Fe2", join(fe1_betas, fe2_betas), six_b, 6, ""},
        // Y_Fe3 takes 1 the first time and keeps it the next thirteen.
        {"thirty words",
         two_x_codes,
         two_x,
         thirty,
         {{0, X, 1, 1.0f}, {1, X, 2, 1.0f}, {2, Y, 1, -1.0f}, {2, Z, 1, 1.0f}},
         two_x,
         15,
         ""},
        {"thirty-one words refused", two_x_codes, two_x, thirty_one, two_x_codes, two_x, 0,
         // The message is cut at its 150 characters.
         ("Too many words (at most 30) in: " + thirty_one).substr(0, 150)},
        {"unbalanced quotes", two_x_codes, two_x, "X_Fe1 \"X_Fe3", two_x_codes, two_x, 0,
         "Non balanced quotes in: X_Fe1 \"X_Fe3"},
        {"reference not refined", two_x_codes, two_x, "X_Fe3 X_Fe2", two_x_codes, two_x, 0,
         "No refinable parameter was selected for X_Fe3"},
        {"reference Bns_", two_x_codes, two_x, "Bns_Fe1 X_Fe2", two_x_codes, two_x, 0,
         "No refinable parameter was selected for Bns_Fe1"},
        {"single name", two_x_codes, two_x, "  X_Fe1  ", two_x_codes, two_x, 0,
         "EQUAL keyword needs two labels: X_Fe1"},
        {"blank text", two_x_codes, two_x, "", two_x_codes, two_x, 0,
         "EQUAL keyword needs two labels: "},
        // X_Fe3 is tied before 2.0 is met where a name should stand.
        {"number where a target is expected",
         two_x_codes,
         two_x,
         "X_Fe1 X_Fe3 -1.0 2.0",
         {{0, X, 1, 1.0f}, {1, X, 2, 1.0f}, {2, X, 1, -1.0f}},
         two_x,
         1,
         "No Lattica code-name was found for 2.0"},
        {"reference without underscore", two_x_codes, two_x, "Fe1 X_Fe2", two_x_codes, two_x, 0,
         "The name Fe1 does not fit any known code-name of Lattica "},
        {"reference label unknown", two_x_codes, two_x, "X_Fe9 X_Fe2", two_x_codes, two_x, 0,
         " Atom label not found for X_Fe9 X_Fe2"},
        {"reference label of seven characters", two_x_codes, two_x, "X_Fe1xxxx X_Fe2", two_x_codes,
         two_x, 0, " Atom label not found for X_Fe1xxxx X_Fe2"},
        {"reference code name unknown", two_x_codes, two_x, "Q_Fe1 X_Fe2", two_x_codes, two_x, 0,
         "Code-name not found for parameter name: Q_Fe1"},
        {"reference of a molecule row", two_x_codes, two_x, "Xc_Fe1 X_Fe2", two_x_codes, two_x, 0,
         "Incompatible Code-name for parameter name: Xc_Fe1"},
        {"target without underscore", two_x_codes, two_x, "X_Fe1 Fe2", two_x_codes, two_x, 0,
         "No Lattica code-name was found for Fe2"},
        {"target label unknown", two_x_codes, two_x, "X_Fe1 Y_Fe9", two_x_codes, two_x, 0,
         " Atom label not found for Y_Fe9"},
        {"target code name unknown", two_x_codes, two_x, "X_Fe1 Q_Fe3", two_x_codes, two_x, 0,
         "Code-name not found for Q_Fe3"},
        // The label is looked for first, and a tensor name's label part
        // (after the first "_") is L_Fe3.
        {"target of a tensor row", two_x_codes, two_x, "X_Fe1 Th_L_Fe3", two_x_codes, two_x, 0,
         " Atom label not found for Th_L_Fe3"},
        {"target of a molecule row", two_x_codes, two_x, "X_Fe1 Phi_Fe3", two_x_codes, two_x, 0,
         "Incompatible Code-name for parameter name: Phi_Fe3"},
        // The first target is tied; the failing second leaves X_Fe2 alone.
        {"failure after a relation",
         two_x_codes,
         two_x,
         "X_Fe1 Y_Fe3 0.5 Q_Fe2",
         {{0, X, 1, 1.0f}, {1, X, 2, 1.0f}, {2, Y, 1, 0.5f}},
         two_x,
         1,
         "Code-name not found for Q_Fe2"},
    };
    run_atom_cases(cases);
}

// ---------------------------------------------------------------------------
// One molecule: atoms C1, C2, O1

enum Mol_Slot { MX, MY, MZ, MB, MOcc, Xc, Yc, Zc, Theta, Phi, Chi, T11 };

// The molecule's counterpart of Atom_Code. For the centre, the orientation and T11 the atom index
// has no effect, and the rows simply write 0 there.
struct Mol_Code {
    int atom;  // 0-based, for MX..MOcc
    Mol_Slot slot;
    int code;
    float mult;
};

// In a molecule the parameter numbers are held in the _Pars arrays and the multipliers in the
// _Codes arrays, unlike an atom, whose _Code members hold the numbers. Taking the array by the
// sound of its name would swap the two.
int& code_of(crystal::Molecule& m, int atom, Mol_Slot s) {
    const auto j = static_cast<std::size_t>(atom);
    switch (s) {
        case MX:
        case MY:
        case MZ:
            return m.Coords_Pars[j][s - MX];
        case MB:
            return m.Biso_Pars[j];
        case MOcc:
            return m.Occ_Pars[j];
        case Xc:
        case Yc:
        case Zc:
            return m.Centre_Pars[s - Xc];
        case T11:
            return m.T_Pars[0];
        // Reached by Theta, Phi and Chi, which must stay adjacent in Mol_Slot for the offset to
        // hold. T11 follows them in the enum and so needs its own case above; any slot added after
        // it needs one too, or it would index the angles with 4 or more.
        default:
            return m.Angles_Pars[s - Theta];
    }
}
// Mirrors code_of slot by slot, reading the _Codes arrays, which hold the factors as float. A slot
// added to one function has to be added to the other.
float& mult_of(crystal::Molecule& m, int atom, Mol_Slot s) {
    const auto j = static_cast<std::size_t>(atom);
    switch (s) {
        case MX:
        case MY:
        case MZ:
            return m.Coords_Codes[j][s - MX];
        case MB:
            return m.Biso_Codes[j];
        case MOcc:
            return m.Occ_Codes[j];
        case Xc:
        case Yc:
        case Zc:
            return m.Centre_Codes[s - Xc];
        case T11:
            return m.T_Codes[0];
        default:
            return m.Angles_Codes[s - Theta];
    }
}

// Builds a molecule with as many atoms as there are labels and no refined parameter. An empty list
// gives a molecule without atoms, which the crystal tests use to reach molecule numbers of two
// digits.
crystal::Molecule small_molecule(const std::vector<const char*>& labels) {
    crystal::Molecule m;
    // This must come before the labels are written, since it gives the per-atom arrays their size
    // for this number of atoms.
    crystal::Reset_Molecule(m, static_cast<int>(labels.size()));
    for (std::size_t j = 0; j < labels.size(); ++j) m.Labels[j] = core::fixed(labels[j], 20);
    return m;
}

// Works like expect_atom_codes: the molecule is a copy, each listed slot is compared and cleared,
// and what remains must be 0.
void expect_molecule_codes(crystal::Molecule m, const std::vector<Mol_Code>& expected,
                           const std::string& where) {
    for (const Mol_Code& e : expected) {
        EXPECT_EQ(code_of(m, e.atom, e.slot), e.code)
            << where << " atom " << e.atom << " slot " << e.slot;
        EXPECT_FLOAT_EQ(mult_of(m, e.atom, e.slot), e.mult)
            << where << " atom " << e.atom << " slot " << e.slot;
        code_of(m, e.atom, e.slot) = 0;
    }
    // The sweep goes over the slots the removal code knows, so it also reaches ones that Mol_Slot
    // has no name for, such as the other tensor entries.
    For_Each_Molecule_Slot(m, [&](int& code, float&) { EXPECT_EQ(code, 0) << where; });
}

// Has the same fields in the same order as Atom_Case, with slots of a molecule in place of those
// of an atom.
struct Mol_Case {
    const char* name;
    std::vector<Mol_Code> before;
    std::vector<std::string> params;
    std::string text;
    std::vector<Mol_Code> after;
    std::vector<std::string> params_after;
    int relations;
    std::string message;
};

TEST_F(Equal_Lines, MoleculeRelations) {
    const std::vector<std::string> p2 = {"X_C1", "Xc_Mol"};
    // One atom slot and one slot of the molecule as a whole are refined, so the refused rows show
    // that neither kind is disturbed. Names of tensor components are refused for a molecule's
    // atoms, whether they stand as reference or as target.
    const std::vector<Mol_Code> c2 = {{0, MX, 1, 1.0f}, {0, Xc, 2, 1.0f}};
    const std::vector<Mol_Case> cases = {
        // C2's parameter 2 leaves; T11 3 -> 2.
        {"two atom coordinates",
         {{0, MX, 1, 1.0f}, {1, MX, 2, 1.0f}, {0, T11, 3, 1.0f}},
         {"X_C1", "X_C2", "T11"},
         "X_C1 X_C2",
         {{0, MX, 1, 1.0f}, {1, MX, 1, 1.0f}, {0, T11, 2, 1.0f}},
         {"X_C1", "T11"},
         1,
         ""},
        // Yc: 2 removed (Theta 3 -> 2), code 1, multiplier -1; Theta_: 2
        // removed, code 1 with Xc's multiplier 0.5. The label after Xc_ and
        // Theta_ is not looked at.
        {"centre to centre and orientation",
         {{0, Xc, 1, 0.5f}, {0, Yc, 2, 1.0f}, {0, Theta, 3, 1.0f}},
         {"Xc_Mol", "Yc_Mol", "Theta_Mol"},
         "Xc_Mol Yc_Mol -1 Theta_anything",
         {{0, Xc, 1, 0.5f}, {0, Yc, 1, -1.0f}, {0, Theta, 1, 0.5f}},
         {"Xc_Mol"},
         2,
         ""},
        {"orientation reference, atom targets",
         {{0, Chi, 1, 1.0f}, {2, MOcc, 2, 1.0f}},
         {"Chi_Mol", "Occ_O1"},
         "Chi_Mol Occ_O1 0.25 B_C2",
         {{0, Chi, 1, 1.0f}, {2, MOcc, 1, 0.25f}, {1, MB, 1, 1.0f}},
         {"Chi_Mol"},
         2,
         ""},
        {"target already sharing the reference's code",
         {{0, Xc, 1, 1.0f}, {0, Yc, 1, 1.0f}},
         {"Xc_Mol"},
         "Xc_Mol Yc_Mol 2",
         {{0, Xc, 1, 1.0f}, {0, Yc, 1, 2.0f}},
         {"Xc_Mol"},
         1,
         ""},
        {"reference atom label unknown", c2, p2, "X_C9 X_C1", c2, p2, 0,
         "Incompatible relation: X_C9"},
        {"target atom label unknown", c2, p2, "X_C1 Y_C9", c2, p2, 0,
         "Incompatible relation: Y_C9"},
        {"reference anisotropic", c2, p2, "B11_C1 X_C2", c2, p2, 0,
         "Incompatible Code-name for parameter name: B11_C1"},
        {"reference Bns_", c2, p2, "Bns_C1 X_C2", c2, p2, 0,
         "Incompatible Code-name for parameter name: Bns_C1"},
        {"target anisotropic", c2, p2, "X_C1 B22_C2", c2, p2, 0,
         "Incompatible Code-name for B22_C2"},
        {"target Bns_", c2, p2, "X_C1 Bns_C2", c2, p2, 0, "Incompatible Code-name for Bns_C2"},
        {"reference not refined", c2, p2, "Zc_Mol Xc_Mol", c2, p2, 0,
         "No refinable parameter was selected for Zc_Mol"},
        {"reference code name unknown", c2, p2, "Q_C1 X_C2", c2, p2, 0,
         "Code-name not found for parameter name: Q_C1"},
        {"target code name unknown", c2, p2, "X_C1 Q_C2", c2, p2, 0,
         "Code-name not found for Q_C2"},
        {"reference without underscore", c2, p2, "C1 X_C2", c2, p2, 0,
         "The name C1 does not fit any known code-name of Lattica "},
        {"target without underscore", c2, p2, "X_C1 C2", c2, p2, 0,
         "No Lattica code-name was found for C2"},
        {"single name", c2, p2, "X_C1", c2, p2, 0, "EQUAL keyword needs two labels: X_C1"},
    };
    for (const Mol_Case& c : cases) {
        refcode_module() = Refcode_Module{};
        set_params(c.params);
        // The order of the labels gives the indices used in the rows: 0 for C1, 1 for C2 and 2 for
        // O1.
        crystal::Molecule mol = small_molecule({"C1", "C2", "O1"});
        for (const Mol_Code& b : c.before) {
            code_of(mol, b.atom, b.slot) = b.code;
            // Multipliers are set together with the codes because a target without its own factor
            // takes the reference's. In the row with Xc at 0.5, Theta_ has no number after it and
            // must end with 0.5.
            mult_of(mol, b.atom, b.slot) = b.mult;
        }
        Read_Molecule_Equal(c.text, mol);
        EXPECT_EQ(Refcode_Error_Message(), c.message) << c.name;
        EXPECT_EQ(Refcode_Error(), !c.message.empty()) << c.name;
        EXPECT_EQ(refcode_module().Constraint_Count, c.relations) << c.name;
        expect_molecule_codes(mol, c.after, c.name);
        expect_params(c.params, c.params_after, c.name);
    }
}

// ---------------------------------------------------------------------------
// Magnetic domains: three domains, populations "Pop_d1" .. "Pop_d3" and,
// for the second chirality component, "Pop_d1c" .. "Pop_d3c".

struct Pop_Code {
    // The population of one domain in one component. Component 0 is always in use; component 1
    // counts as a population only when the domain set has chirality.
    int component;  // 0-based
    int domain;     // 0-based
    int code;
    float mult;
};
// A label that replaces a standard one in a single case, for example to give two domains the same
// label.
struct Pop_Label {
    int component, domain;
    const char* label;
};

// Labels of both components are filled in whether or not chirality is on. The row that asks for
// Pop_d1c without chirality thus shows that an existing label is passed over, not merely that it
// is absent.
crystal::Magnetic_Domain three_domains(bool chirality) {
    crystal::Magnetic_Domain d;
    d.Num_Domains = 3;
    d.Chirality = chirality;
    for (std::size_t k = 0; k < 3; ++k) {
        // The index k counts from 0 and the label from 1, so domain 0 in a table row is Pop_d1 in
        // the text. Labels are padded to 10 characters.
        d.Pop_Label[0][k] = core::fixed("Pop_d" + std::to_string(k + 1), 10);
        d.Pop_Label[1][k] = core::fixed("Pop_d" + std::to_string(k + 1) + "c", 10);
    }
    return d;
}

// Every code of both components of all 24 domains: those listed, all others 0.
void expect_domain_codes(const crystal::Magnetic_Domain& d, const std::vector<Pop_Code>& expected,
                         const std::string& where) {
    // The domains are read without being changed, so each code is looked up in the expected list
    // instead of being cleared as in the atom version. The loop goes over all places, not just the
    // three in use, and so notices a code written beyond Num_Domains.
    for (std::size_t c = 0; c < 2; ++c)
        for (std::size_t k = 0; k < crystal::Max_Magnetic_Domains; ++k) {
            int code = 0;
            float mult = 0.0f;
            bool listed = false;
            // There is no early exit, so if a population were listed twice the later entry would
            // count. One that is not listed keeps the expected code 0 set above.
            for (const Pop_Code& e : expected)
                if (static_cast<std::size_t>(e.component) == c &&
                    static_cast<std::size_t>(e.domain) == k) {
                    code = e.code;
                    mult = e.mult;
                    listed = true;
                }
            EXPECT_EQ(d.Pop_Code[c][k], code)
                << where << " population " << c + 1 << " of domain " << k + 1;
            // Multipliers are compared for listed populations only. A population may therefore be
            // listed with code 0 and multiplier 0 to state that its factor was cleared along with
            // its code.
            if (listed) {
                EXPECT_FLOAT_EQ(d.Pop_Mult[c][k], mult)
                    << where << " population " << c + 1 << " of domain " << k + 1;
            }
        }
}

// Like Atom_Case, with two more settings ahead of the codes: whether the second components count,
// and which labels differ from the standard ones.
struct Domain_Case {
    const char* name;
    bool chirality;
    std::vector<Pop_Label> labels;  // replacing the standard ones
    std::vector<Pop_Code> before;
    std::vector<std::string> params;
    std::string text;
    std::vector<Pop_Code> after;
    std::vector<std::string> params_after;
    int relations;
    std::string message;
};

TEST_F(Equal_Lines, DomainRelations) {
    // These names deliberately differ from the labels in the texts. A population is found by its
    // label in the domain set, and the parameter names only serve to show which entry of the list
    // was removed.
    const std::vector<std::string> p3 = {"P1", "P2", "P3"};
    const std::vector<Pop_Code> c3 = {{0, 0, 1, 1.0f}, {0, 1, 2, 1.0f}, {0, 2, 3, 1.0f}};
    // The target's own parameter leaves before the reference's number is taken over. In "pop_d2
    // POP_d1" the reference holds 2 and the target 1: removing 1 lowers the reference to 1, and
    // that is the code the target gets, with the reference's 1.0 in place of its former 0.5.
    // Copying the 2 beforehand would leave the target pointing past the end of a list with one
    // entry.
    const std::vector<Domain_Case> cases = {
        // Domain 2's parameter 2 leaves; domain 3: 3 -> 2.
        {"two populations",
         false,
         {},
         c3,
         p3,
         "Pop_d1 Pop_d2",
         {{0, 0, 1, 1.0f}, {0, 1, 1, 1.0f}, {0, 2, 2, 1.0f}},
         {"P1", "P3"},
         1,
         ""},
        // Without chirality the second components are no populations: the
        // stale code 5 there is neither renumbered nor found.
        {"second component ignored without chirality",
         false,
         {},
         {{0, 0, 1, 0.5f}, {0, 1, 2, 1.0f}, {1, 0, 5, 1.0f}},
         {"P1", "P2"},
         "pop_d2 POP_d1",
         {{0, 0, 1, 1.0f}, {0, 1, 1, 1.0f}, {1, 0, 5, 1.0f}},
         {"P2"},
         1,
         ""},
        {"second-component label without chirality",
         false,
         {},
         c3,
         p3,
         "Pop_d1 Pop_d1c",
         c3,
         p3,
         0,
         "Domain population label not found for Pop_d1c"},
        // Chirality: domain 2's second component (2) leaves, domain 3's
        // second (3) becomes 2.
        {"second components with chirality",
         true,
         {},
         {{0, 0, 1, 1.0f}, {1, 1, 2, 1.0f}, {1, 2, 3, 1.0f}},
         p3,
         "Pop_d1 Pop_d2c 0.5",
         {{0, 0, 1, 1.0f}, {1, 1, 1, 0.5f}, {1, 2, 2, 1.0f}},
         {"P1", "P3"},
         1,
         ""},
        {"second component as reference",
         true,
         {},
         {{1, 1, 1, -1.0f}, {0, 0, 2, 1.0f}},
         {"P1", "P2"},
         "Pop_d2c Pop_d1",
         {{1, 1, 1, -1.0f}, {0, 0, 1, -1.0f}},
         {"P1"},
         1,
         ""},
        // Domains 2 and 3 carry the same label: the last one (code 2) counts.
        {"last matching domain",
         false,
         {{0, 1, "dup_d"}, {0, 2, "dup_d"}},
         {{0, 1, 1, 1.0f}, {0, 2, 2, 0.5f}},
         {"P1", "P2"},
         "dup_d Pop_d1",
         {{0, 1, 1, 1.0f}, {0, 2, 2, 0.5f}, {0, 0, 2, 0.5f}},
         {"P1", "P2"},
         1,
         ""},
        // The key ends eight characters after the "d": "d12345678".
        {"characters past the key ignored",
         false,
         {{0, 0, "d12345678"}},
         {{0, 0, 1, 1.0f}},
         {"P1"},
         "d12345678xyz Pop_d3",
         {{0, 0, 1, 1.0f}, {0, 2, 1, 1.0f}},
         {"P1"},
         1,
         ""},
        {"target already sharing the reference's code",
         false,
         {},
         {{0, 0, 1, 1.0f}, {0, 1, 1, 1.0f}},
         {"P1"},
         "Pop_d1 Pop_d2 -1",
         {{0, 0, 1, 1.0f}, {0, 1, 1, -1.0f}},
         {"P1"},
         1,
         ""},
        // A matched reference that is not refined: its target's parameter 2
        // leaves and the target follows nothing (code 0, multiplier 0).
        {"reference not refined",
         false,
         {},
         {{0, 0, 1, 1.0f}, {0, 1, 2, 1.0f}},
         {"P1", "P2"},
         "Pop_d3 Pop_d2",
         {{0, 0, 1, 1.0f}, {0, 1, 0, 0.0f}},
         {"P1"},
         1,
         ""},
        {"reference with a capital D only",
         false,
         {},
         c3,
         p3,
         "POP_D1 Pop_d2",
         c3,
         p3,
         0,
         "The name POP_D1 does not fit any known code-name of Lattica "},
        {"target with a capital D only",
         false,
         {},
         c3,
         p3,
         "Pop_d1 POP_D2",
         c3,
         p3,
         0,
         "No Lattica code-name was found for POP_D2"},
        {"reference matching no population",
         false,
         {},
         c3,
         p3,
         "Pop_d9 Pop_d1",
         c3,
         p3,
         0,
         "Domain population label not found for Pop_d9"},
        {"target matching no population after a relation",
         false,
         {},
         c3,
         p3,
         "Pop_d1 Pop_d2 Pop_d9",
         {{0, 0, 1, 1.0f}, {0, 1, 1, 1.0f}, {0, 2, 2, 1.0f}},
         {"P1", "P3"},
         1,
         "Domain population label not found for Pop_d9"},
        {"single name",
         false,
         {},
         c3,
         p3,
         "Pop_d1",
         c3,
         p3,
         0,
         "EQUAL keyword needs two labels: Pop_d1"},
    };
    for (const Domain_Case& c : cases) {
        refcode_module() = Refcode_Module{};
        set_params(c.params);
        crystal::Magnetic_Domain d = three_domains(c.chirality);
        // Labels are replaced before the line is read, since the names in the text are matched
        // against them. Places not mentioned keep their standard labels.
        for (const Pop_Label& l : c.labels)
            d.Pop_Label[static_cast<std::size_t>(l.component)][static_cast<std::size_t>(l.domain)] =
                core::fixed(l.label, 10);
        for (const Pop_Code& b : c.before) {
            d.Pop_Code[static_cast<std::size_t>(b.component)][static_cast<std::size_t>(b.domain)] =
                b.code;
            d.Pop_Mult[static_cast<std::size_t>(b.component)][static_cast<std::size_t>(b.domain)] =
                b.mult;
        }
        // Here and in the molecule and crystal tests no earlier error is planted; the module is
        // simply new. Only the atom rows check that an old error is cleared.
        Read_Domain_Equal(c.text, d);
        EXPECT_EQ(Refcode_Error_Message(), c.message) << c.name;
        EXPECT_EQ(Refcode_Error(), !c.message.empty()) << c.name;
        EXPECT_EQ(refcode_module().Constraint_Count, c.relations) << c.name;
        expect_domain_codes(d, c.after, c.name);
        expect_params(c.params, c.params_after, c.name);
    }
}

// Codes 1 (1,1), 2 (2,1) and (1,2), 3 (2,2), 4 on domain 4 beyond the
// three in use. Removing 2: with chirality both holders clear, 3 -> 2 and
// the list loses entry 2; without it only (1,2) holds 2 and the second
// components keep their codes. Domain 4 is never touched.
TEST_F(Equal_Lines, DomainCodeRemoval) {
    // Both runs start from the same codes, so the difference in the expected state comes from the
    // chirality flag alone. A new list is filled for each run because the removal shortens it.
    for (const bool chirality : {true, false}) {
        set_params({"P1", "P2", "P3", "P4"});
        crystal::Magnetic_Domain d = three_domains(chirality);
        d.Pop_Code[0][0] = 1;
        d.Pop_Code[1][0] = 2;
        d.Pop_Code[0][1] = 2;
        d.Pop_Code[1][1] = 3;
        // Domain 4 has index 3 and lies outside the three in use. Its code 4 is above the removed
        // 2 and would fall to 3 if the removal went over all places.
        d.Pop_Code[0][3] = 4;
        // All factors start at 1, so a factor of 0 afterwards can only come from the removal.
        for (auto& component : d.Pop_Mult) component.fill(1.0f);
        Delete_Domain_Code(2, d);
        const std::string where = chirality ? "chirality" : "no chirality";
        if (chirality) {
            // The two holders of 2 are listed with 0 and 0.0 so that their multipliers are checked
            // as well. Code 3 of the second component moves down to 2, in step with P3 moving to
            // place 2 of the list.
            expect_domain_codes(d,
                                {{0, 0, 1, 1.0f},
                                 {1, 0, 0, 0.0f},
                                 {0, 1, 0, 0.0f},
                                 {1, 1, 2, 1.0f},
                                 {0, 3, 4, 1.0f}},
                                where);
        } else {
            // The second components keep 2 and 3 with their factors, although the list entry
            // behind 2 is removed: without chirality they are not populations, so they are neither
            // cleared nor renumbered.
            expect_domain_codes(d,
                                {{0, 0, 1, 1.0f},
                                 {1, 0, 2, 1.0f},
                                 {0, 1, 0, 0.0f},
                                 {1, 1, 3, 1.0f},
                                 {0, 3, 4, 1.0f}},
                                where);
        }
        // One holder in use is enough for the entry to go, so both runs end with the same list. P3
        // and P4 keep their values 30 and 40 in places 2 and 3.
        expect_params({"P1", "P2", "P3", "P4"}, {"P1", "P3", "P4"}, where);
    }
    // A number no population holds removes no entry.
    set_params({"P1", "P2"});
    // The number 2 is present in the data, but only in a second component that does not count
    // here. The removal must treat it as held by nobody.
    crystal::Magnetic_Domain d = three_domains(false);
    d.Pop_Code[0][0] = 1;
    d.Pop_Code[1][0] = 2;  // not a population without chirality
    Delete_Domain_Code(2, d);
    // The list keeps both entries. Had the second component been searched, P2 would have been
    // dropped and the count would be 1.
    EXPECT_EQ(refcode_module().params.RefParam_Count, 2);
    EXPECT_EQ(d.Pop_Code[1][0], 2);
}

// ---------------------------------------------------------------------------
// Molecular crystal: free atoms O1, O2, N1; molecule 1 with C1, C2,
// molecule 2 with C1, N1, molecules 3 to 12 without atoms.

enum class Obj { Free, Mol_Atom, Mol };

// One slot anywhere in the crystal. The slot is a plain int because it holds a value of either
// enum, and obj says which one it has to be cast back to. The functions free_atom, mol_atom and
// mol_own fill in the unused fields, so the rows need not.
struct Crystal_Code {
    Obj obj;
    int mol;    // 0-based molecule (Mol_Atom, Mol)
    int index;  // 0-based atom (Free, Mol_Atom)
    int slot;   // Atom_Slot for Free, Mol_Slot otherwise
    int code;
    float mult;
};

// Labels are repeated on purpose: C1 stands in both molecules, and N1 is both a free atom and an
// atom of molecule 2. The rows about where a label is looked up depend on this, so renaming one of
// these atoms would change what they test.
crystal::Molecular_Crystal test_crystal() {
    crystal::Molecular_Crystal c;
    for (const char* label : {"O1", "O2", "N1"}) {
        crystal::Atom_Record r;
        r.Label = core::fixed(label, 20);
        c.Atoms.push_back(r);
    }
    // The counts of free atoms and of molecules are separate members, which filling the vectors
    // does not change. Both have to follow the contents.
    c.N_Free = 3;
    c.Mols.push_back(small_molecule({"C1", "C2"}));
    c.Mols.push_back(small_molecule({"C1", "N1"}));
    // Twelve molecules are enough to need numbers of two digits, such as MOL12, and make MOL13 the
    // first number out of range.
    for (int k = 3; k <= 12; ++k) c.Mols.push_back(small_molecule({}));
    c.N_Mol = 12;
    return c;
}

// Hands the request to the atom or the molecule version. Only Free is told apart: for an atom of a
// molecule and for the molecule itself the slot alone decides whether the index is used. The index
// 0 given for a molecule without atoms is therefore never applied to an array.
int& code_of(crystal::Molecular_Crystal& c, const Crystal_Code& e) {
    if (e.obj == Obj::Free)
        return code_of(c.Atoms[static_cast<std::size_t>(e.index)], static_cast<Atom_Slot>(e.slot));
    return code_of(c.Mols[static_cast<std::size_t>(e.mol)], e.index, static_cast<Mol_Slot>(e.slot));
}
// Follows the same path as code_of above, so that an entry's code and multiplier come from the
// same slot.
float& mult_of(crystal::Molecular_Crystal& c, const Crystal_Code& e) {
    if (e.obj == Obj::Free)
        return mult_of(c.Atoms[static_cast<std::size_t>(e.index)], static_cast<Atom_Slot>(e.slot));
    return mult_of(c.Mols[static_cast<std::size_t>(e.mol)], e.index, static_cast<Mol_Slot>(e.slot));
}

// The molecule index is set to 0 and has no meaning for a free atom. In test_crystal the index 0
// is O1, 1 is O2 and 2 is N1.
Crystal_Code free_atom(int index, Atom_Slot s, int code, float mult) {
    return {Obj::Free, 0, index, s, code, mult};
}
// Both indices count from 0, so mol_atom(0, 1, MX, ...) is the x of C2 in molecule 1.
Crystal_Code mol_atom(int mol, int index, Mol_Slot s, int code, float mult) {
    return {Obj::Mol_Atom, mol, index, s, code, mult};
}
// For slots of the molecule as a whole. The index counts from 0 while the text counts from 1:
// mol_own(11, Xc, ...) is Xc_MOL12.
Crystal_Code mol_own(int mol, Mol_Slot s, int code, float mult) {
    return {Obj::Mol, mol, 0, s, code, mult};
}

struct Crystal_Case {
    const char* name;
    std::vector<Crystal_Code> before;
    std::vector<std::string> params;
    std::string text;
    std::vector<Crystal_Code> after;
    std::vector<std::string> params_after;
    int relations;
    std::string message;
};

TEST_F(Equal_Lines, MolecularCrystalRelations) {
    const std::vector<std::string> p1 = {"X_O1"};
    // One refined slot of each kind: a free atom, an atom of a molecule and a molecule's centre.
    // The refused rows start from this and expect it unchanged, so damage to any of the three
    // kinds would show.
    const std::vector<Crystal_Code> c1 = {free_atom(0, X, 1, 0.5f), mol_atom(0, 1, MX, 2, 1.0f),
                                          mol_own(0, Xc, 3, 1.0f)};
    const std::vector<std::string> p3 = {"X_O1", "X_C2", "Xc_Mol1"};
    std::vector<Crystal_Code> o1_betas, o2_betas;
    for (int b = 0; b < 6; ++b) {
        o1_betas.push_back(free_atom(0, static_cast<Atom_Slot>(B11 + b), b + 1, 1.0f));
        // O2's slots carry 0.5 because the row that uses them writes that factor after Bns_O2,
        // while O1's keep 1.
        o2_betas.push_back(free_atom(1, static_cast<Atom_Slot>(B11 + b), b + 1, 0.5f));
    }
    const auto join = [](std::vector<Crystal_Code> a, const std::vector<Crystal_Code>& b) {
        a.insert(a.end(), b.begin(), b.end());
        return a;
    };
    // Xc of every molecule: molecule 1 already follows parameter 1 (only its
    // multiplier is set), molecule 2's parameter 2 leaves, 3..12 take 1.
    std::vector<Crystal_Code> all_centres;
    // Twelve entries match the twelve relations expected: molecule 1, which holds the reference
    // itself, is counted among the targets too.
    for (int k = 0; k < 12; ++k) all_centres.push_back(mol_own(k, Xc, 1, 1.0f));

    // MOL without a number depends on its place: as the first name it means molecule 1, as a
    // target it means each molecule in turn. An atom's label is looked for among the free atoms
    // first and then in the molecules, where the last match counts, so X_C1 ties the atom of
    // molecule 2. Centre and orientation names need MOL; an atom's label after them is refused.
    const std::vector<Crystal_Case> cases = {
        {"single name", c1, p3, "X_O1", c1, p3, 0, "EQUAL keyword needs two labels: X_O1"},
        {"factor after a name",
         {free_atom(0, X, 1, 0.5f)},
         p1,
         "X_O1 Y_O2 -1.0",
         {free_atom(0, X, 1, 0.5f), free_atom(1, Y, 1, -1.0f)},
         p1,
         1,
         ""},
        {"first name's multiplier, a name is no factor",
         {free_atom(0, X, 1, 0.5f)},
         p1,
         "X_O1 Y_O2 Y_N1",
         {free_atom(0, X, 1, 0.5f), free_atom(1, Y, 1, 0.5f), free_atom(2, Y, 1, 0.5f)},
         p1,
         2,
         ""},
        // O2's x is parameter 3, O1's x parameter 5: 3 leaves, 4 -> 3 and
        // 5 -> 4, and O2's x follows 4.
        {"target's parameter below the first name's",
         {free_atom(0, Y, 1, 1.0f), free_atom(0, Z, 2, 1.0f), free_atom(1, X, 3, 1.0f),
          free_atom(1, Y, 4, 1.0f), free_atom(0, X, 5, 1.0f)},
         {"Y_O1", "Z_O1", "X_O2", "Y_O2", "X_O1"},
         "X_O1 X_O2",
         {free_atom(0, Y, 1, 1.0f), free_atom(0, Z, 2, 1.0f), free_atom(1, Y, 3, 1.0f),
          free_atom(0, X, 4, 1.0f), free_atom(1, X, 4, 1.0f)},
         {"Y_O1", "Z_O1", "Y_O2", "X_O1"},
         1,
         ""},
        {"every molecule's centre",
         {mol_own(0, Xc, 1, 1.0f), mol_own(1, Xc, 2, 1.0f)},
         {"Xc_Mol1", "Xc_Mol2"},
         "Xc_MOL1 Xc_MOL",
         all_centres,
         {"Xc_Mol1"},
         12,
         ""},
        {"first name without a number is molecule 1",
         {mol_own(0, Xc, 1, 0.5f)},
         {"Xc_Mol1"},
         "Xc_mol Yc_MOL2",
         {mol_own(0, Xc, 1, 0.5f), mol_own(1, Yc, 1, 0.5f)},
         {"Xc_Mol1"},
         1,
         ""},
        {"two-digit molecule numbers",
         {mol_own(11, Xc, 1, 1.0f)},
         {"Xc_Mol12"},
         "Xc_MOL12 Yc_MOL12 -1",
         {mol_own(11, Xc, 1, 1.0f), mol_own(11, Yc, 1, -1.0f)},
         {"Xc_Mol12"},
         1,
         ""},
        {"orientation of a numbered molecule",
         {mol_own(1, Phi, 1, 1.0f)},
         {"Phi_Mol2"},
         "Phi_MOL2 Chi_MOL2",
         {mol_own(1, Phi, 1, 1.0f), mol_own(1, Chi, 1, 1.0f)},
         {"Phi_Mol2"},
         1,
         ""},
        // C1 stands in both molecules: the later one's C1 is tied.
        {"label in two molecules",
         {free_atom(0, X, 1, 1.0f)},
         p1,
         "X_O1 X_C1",
         {free_atom(0, X, 1, 1.0f), mol_atom(1, 0, MX, 1, 1.0f)},
         p1,
         1,
         ""},
        // N1 is a free atom and an atom of molecule 2: the free atom is tied.
        {"free atom before molecules",
         {free_atom(0, X, 1, 1.0f)},
         p1,
         "X_O1 Y_N1 2",
         {free_atom(0, X, 1, 1.0f), free_atom(2, Y, 1, 2.0f)},
         p1,
         1,
         ""},
        {"molecule atom as first name",
         {mol_atom(0, 1, MB, 1, 1.0f)},
         {"B_C2"},
         "B_C2 B_O2 Occ_C1",
         {mol_atom(0, 1, MB, 1, 1.0f), free_atom(1, B, 1, 1.0f), mol_atom(1, 0, MOcc, 1, 1.0f)},
         {"B_C2"},
         2,
         ""},
        {"Bns_ of a free atom",
         o1_betas,
         {"1", "2", "3", "4", "5", "6"},
         "B11_O1 Bns_O2 0.5",
         join(o1_betas, o2_betas),
         {"1", "2", "3", "4", "5", "6"},
         6,
         ""},
        {"target already sharing the first name's code",
         {free_atom(0, X, 1, 1.0f), free_atom(1, X, 1, 1.0f)},
         p1,
         "X_O1 X_O2 -1",
         {free_atom(0, X, 1, 1.0f), free_atom(1, X, 1, -1.0f)},
         p1,
         1,
         ""},
        {"Bns_ after a molecule atom", c1, p3, "X_C2 Bns_O2", c1, p3, 0,
         "Incompatible relation: Bns_O2"},
        {"anisotropic first name of a molecule atom", c1, p3, "B11_C2 X_O1", c1, p3, 0,
         "Option no valid"},
        {"anisotropic target of a molecule atom", c1, p3, "X_O1 B22_C2", c1, p3, 0,
         "Option no valid"},
        {"Bns_ target of a molecule atom", c1, p3, "X_O1 Bns_C2", c1, p3, 0, "Option no valid"},
        {"centre without MOL as first name", c1, p3, "Xc_O1 X_O2", c1, p3, 0, "Option no valid"},
        {"orientation without MOL as target", c1, p3, "X_O1 Theta_C1", c1, p3, 0,
         "Option no valid"},
        {"Bns_ first name",
         o1_betas,
         {"1", "2", "3", "4", "5", "6"},
         "Bns_O1 X_O2",
         o1_betas,
         {"1", "2", "3", "4", "5", "6"},
         0,
         "No refinable parameter was selected for Bns_O1"},
        {"first name not refined", c1, p3, "X_O2 X_O1", c1, p3, 0,
         "No refinable parameter was selected for X_O2"},
        {"first name's label unknown", c1, p3, "X_Q9 X_O1", c1, p3, 0,
         "Incompatible option for parameter name: X_Q9"},
        {"target's label unknown", c1, p3, "X_O1 Y_Q9", c1, p3, 0,
         "Incompatible option for parameter name: Y_Q9"},
        {"first name's code name unknown", c1, p3, "Q_O1 X_O2", c1, p3, 0,
         "Code-name not found for parameter name: Q_O1"},
        {"tensor first name", c1, p3, "Th_L_MOL X_O2", c1, p3, 0,
         "Code-name not found for parameter name: Th_L_MOL"},
        {"target's code name unknown", c1, p3, "X_O1 Q_O2", c1, p3, 0,
         "Code-name not found for Q_O2"},
        {"first name without underscore", c1, p3, "O1 X_O2", c1, p3, 0,
         "The name O1 does not fit any known code-name of Lattica "},
        {"target without underscore", c1, p3, "X_O1 O2", c1, p3, 0,
         "No Lattica code-name was found for O2"},
        {"molecule number beyond the crystal", c1, p3, "Xc_MOL13 Xc_MOL1", c1, p3, 0,
         "Wrong molecule number in parameter name: Xc_MOL13"},
        {"target's molecule number beyond the crystal", c1, p3, "Xc_MOL1 Yc_MOL13", c1, p3, 0,
         "Wrong molecule number in parameter name: Yc_MOL13"},
        {"molecule number that is no number", c1, p3, "Xc_MOL1 Yc_MOLa", c1, p3, 0,
         "Wrong molecule number in parameter name: Yc_MOLa"},
        // A number of three digits is no molecule of the crystal's (names
        // carry two): refused, not read as the molecule of its first two.
        {"three-digit first molecule number", c1, p3, "Xc_MOL123 Xc_MOL1", c1, p3, 0,
         "Wrong molecule number in parameter name: Xc_MOL123"},
        {"three-digit target molecule number", c1, p3, "Xc_MOL1 Yc_MOL123", c1, p3, 0,
         "Wrong molecule number in parameter name: Yc_MOL123"},
    };
    for (const Crystal_Case& c : cases) {
        refcode_module() = Refcode_Module{};
        set_params(c.params);
        // Built anew for each row, since reading the line changes the codes in place.
        crystal::Molecular_Crystal crystal = test_crystal();
        for (const Crystal_Code& b : c.before) {
            code_of(crystal, b) = b.code;
            mult_of(crystal, b) = b.mult;
        }
        Read_Molcrys_Equal_Line(c.text, crystal);
        EXPECT_EQ(Refcode_Error_Message(), c.message) << c.name;
        EXPECT_EQ(Refcode_Error(), !c.message.empty()) << c.name;
        EXPECT_EQ(refcode_module().Constraint_Count, c.relations) << c.name;
        // The checks run on the crystal itself and clear each listed slot as they go, so they have
        // to come after the call and before the sweep below. The comparison of the parameter list
        // is not affected, as it reads only the module.
        for (const Crystal_Code& e : c.after) {
            EXPECT_EQ(code_of(crystal, e), e.code)
                << c.name << " slot " << e.slot << " of " << e.mol << "/" << e.index;
            EXPECT_FLOAT_EQ(mult_of(crystal, e), e.mult) << c.name << " slot " << e.slot;
            code_of(crystal, e) = 0;
        }
        // Goes over the free atoms and the molecules, so a relation that reached the wrong
        // molecule is caught. In the X_C1 row, a code left on the C1 of molecule 1 would fail
        // here.
        For_Each_Molcrys_Slot(crystal, [&](int& code, float&) { EXPECT_EQ(code, 0) << c.name; });
        expect_params(c.params, c.params_after, c.name);
    }
}

}  // namespace
}  // namespace kestrel::coolsearch
