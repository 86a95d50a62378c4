// SPDX-License-Identifier: GPL-3.0-or-later
// The code lines of one molecule: fix and vary groups by atom and for the
// molecule as a whole (centre, orientation), the site symmetry of atoms in
// fractional coordinates, the names, owners and conditions of new
// parameters, equal lines (under both names of the routine), the equal
// lines of a molecular crystal through its reader, the density of the codes
// after mixed lines, and the case writer of the independent write-back
// check (tools/apps/coolsearch_molecule_write_back.py).
//
// Expected entries are worked by hand from the molecule below; the site
// symmetry of P 1 2/m 1 (International Tables, Vol. A: the mirror at y = 0
// fixes y; 2/m at the origin fixes every coordinate).
#include <gtest/gtest.h>

#include <cctype>
#include <cstdlib>
#include <tuple>
#include <fstream>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "code_names.hpp"
#include "code_slots.hpp"
#include "kestrel/core/fixed_text.hpp"
#include "kestrel/crystal/cell.hpp"
#include "kestrel/crystal/molecule_fractional.hpp"
#include "kestrel/crystal/molecule_spherical.hpp"
#include "kestrel/crystal/molecule_zmatrix.hpp"
#include "kestrel/symmetry/set_spacegroup.hpp"
#include "refcodes.hpp"

namespace kestrel::coolsearch {
namespace {

using crystal::Molecule;

core::File_Line_List lines_of(const std::vector<std::string>& text) {
    core::File_Line_List list;
    for (const std::string& t : text) list.Lines.push_back(core::fixed(t, 256));
    list.Line_Count = static_cast<int>(list.Lines.size());
    return list;
}

void fresh_list(int room = 60) {
    refcode_module() = Refcode_Module{};
    Reset_Refcode_Arrays(room);
}

struct Atom_Site {
    const char* label;
    core::Vec3<float> x;
    float occ, biso;
};

// C1 in a general position, C2 on the mirror y = 0, O1 at the origin (2/m);
// centre (0.1, 0.2, 0.05), angles (10, 20, 30).
Molecule test_molecule(const char* kind) {
    const std::vector<Atom_Site> sites{{"C1", {0.11f, 0.21f, 0.31f}, 1.0f, 0.5f},
                                       {"C2", {0.15f, 0.0f, 0.25f}, 0.9f, 0.6f},
                                       {"O1", {0.0f, 0.0f, 0.0f}, 0.8f, 0.7f}};
    Molecule mol;
    crystal::Reset_Molecule(mol, static_cast<int>(sites.size()));
    mol.Coordinates_Type = kind;
    mol.Centre = {0.1f, 0.2f, 0.05f};
    mol.Angles = {10.0f, 20.0f, 30.0f};
    for (std::size_t j = 0; j < sites.size(); ++j) {
        mol.Labels[j] = core::fixed(sites[j].label, 20);
        mol.Coords[j] = sites[j].x;
        mol.Occ[j] = sites[j].occ;
        mol.Biso[j] = sites[j].biso;
    }
    return mol;
}

symmetry::Space_Group_Data p2m() {
    symmetry::Space_Group_Data g;
    symmetry::Set_SpaceGroup("P 1 2/m 1", g);
    return g;
}

// "name/owner/condition" of every entry in use, blank-separated.
std::string entries() {
    const RefParam_List& p = refcode_module().params;
    std::string out;
    for (int k = 0; k < p.RefParam_Count; ++k) {
        const auto e = static_cast<std::size_t>(k);
        if (!out.empty()) out += ' ';
        out += std::string(core::trim_right(p.Param_Name[e])) + "/" + std::to_string(p.Param_Owner[e]) + "/" +
               std::to_string(p.Param_Condition[e]);
    }
    return out;
}

// The slot that parameter p's name designates: the code-name row and the
// atom label of the name (centre and orientation names carry "Mol").
struct Named_Slot {
    int* code = nullptr;
    float* mult = nullptr;
    float value = 0.0f;
};
Named_Slot slot_of_name(Molecule& mol, std::string_view name) {
    const int row = Find_Code_Name_Index(name, Atom_Code_Names);
    if (row >= 13 && row <= 15)
        return {&mol.Centre_Pars[row - 13], &mol.Centre_Codes[row - 13], mol.Centre[row - 13]};
    if (row >= 16 && row <= 18)
        return {&mol.Angles_Pars[row - 16], &mol.Angles_Codes[row - 16], mol.Angles[row - 16]};
    const std::string_view label = Code_Name_Label(name);
    for (std::size_t j = 0; j < Molecule_Atoms_Held(mol); ++j) {
        if (!Code_Label_Matches(label, mol.Labels[j])) continue;
        if (row <= 3) return {&mol.Coords_Pars[j][row - 1], &mol.Coords_Codes[j][row - 1], mol.Coords[j][row - 1]};
        if (row == 4) return {&mol.Biso_Pars[j], &mol.Biso_Codes[j], mol.Biso[j]};
        if (row == 5) return {&mol.Occ_Pars[j], &mol.Occ_Codes[j], mol.Occ[j]};
    }
    return {};
}

// Every code of the molecule lies in 0..RefParam_Count, every parameter is
// held by some slot, and the slot a parameter is named after holds it with
// multiplier 1 and the parameter's value.
void expect_dense(Molecule& mol) {
    const RefParam_List& p = refcode_module().params;
    std::vector<int> holders(static_cast<std::size_t>(p.RefParam_Count) + 1, 0);
    For_Each_Molecule_Slot(mol, [&](int& code, float&) {
        ASSERT_GE(code, 0);
        ASSERT_LE(code, p.RefParam_Count);
        ++holders[static_cast<std::size_t>(code)];
    });
    for (int k = 1; k <= p.RefParam_Count; ++k) {
        const std::string name(core::trim_right(p.Param_Name[static_cast<std::size_t>(k - 1)]));
        EXPECT_GE(holders[static_cast<std::size_t>(k)], 1) << "parameter " << k << " " << name;
        const Named_Slot s = slot_of_name(mol, name);
        ASSERT_NE(s.code, nullptr) << name;
        EXPECT_EQ(*s.code, k) << name;
        EXPECT_FLOAT_EQ(*s.mult, 1.0f) << name;
        EXPECT_FLOAT_EQ(p.Param_Value[static_cast<std::size_t>(k - 1)], s.value) << name;
    }
}

// ---- fix and vary lines --------------------------------------------------------

struct Line_Case {
    const char* what;
    const char* kind;  // the molecule's coordinate kind
    std::vector<std::string> lines;
    std::string entries;  // name/owner/condition after the lines
    const char* error;    // "" for none
};

class MoleculeLines : public ::testing::TestWithParam<Line_Case> {};

TEST_P(MoleculeLines, GiveTheEntriesAndCodes) {
    const Line_Case& c = GetParam();
    fresh_list(c.error == std::string_view("room") ? 2 : 60);
    Molecule mol = test_molecule(c.kind);
    const core::File_Line_List list = lines_of(c.lines);
    Read_Molecule_Code_Lines(list, 1, list.Line_Count, mol, p2m());
    EXPECT_EQ(entries(), c.entries);
    if (c.error == std::string_view("room")) {
        EXPECT_EQ(Refcode_Error_Message(),
                  "No room for the refinable parameter Occ_O1: the list holds at most 2 parameters");
    } else {
        EXPECT_EQ(Refcode_Error(), *c.error != '\0');
        EXPECT_EQ(Refcode_Error_Message(), std::string(c.error));
    }
    expect_dense(mol);
}

const std::string Xyz_F = "X_C1/1/0 Y_C1/1/0 Z_C1/1/0 X_C2/2/0 Z_C2/2/0";

INSTANTIATE_TEST_SUITE_P(
    Lines, MoleculeLines,
    ::testing::Values(
        // C2's y lies on the mirror and O1 at 2/m: symmetry fixes them.
        Line_Case{"xyz, fractional", "F", {"vary xyz"}, Xyz_F, ""},
        // Cartesian coordinates are the molecule's own: no site symmetry.
        Line_Case{"xyz, Cartesian", "C", {"vary xyz"},
                  "X_C1/1/0 Y_C1/1/0 Z_C1/1/0 X_C2/2/0 Y_C2/2/0 Z_C2/2/0 X_O1/3/0 Y_O1/3/0 Z_O1/3/0", ""},
        Line_Case{"names with bounds", "C", {"vary X_C1 0 1 0.05 1 Y_C2 0.2"}, "X_C1/1/1 Y_C2/2/0", ""},
        Line_Case{"centre", "F", {"vary cent 0 1 0.1 1"}, "Xc_Mol/0/1 Yc_Mol/0/1 Zc_Mol/0/1", ""},
        Line_Case{"orientation keeps the condition", "F", {"vary orie 0 360 5 1"},
                  "Theta_Mol/0/1 Phi_Mol/0/1 Chi_Mol/0/1", ""},
        // By code name the angle's condition is 0; Xc_ with any atom label.
        Line_Case{"by code names", "F", {"vary theta_C1 0 360 5 1 Xc_O1 0 1 0.1 1"}, "Theta_Mol/0/0 Xc_Mol/0/1", ""},
        // Atom by atom: coordinates, occupancy, B, then (first atom only)
        // the centre and the orientation (condition 0).
        Line_Case{"all", "F", {"vary all 0 1 0.01 1"},
                  "X_C1/1/1 Y_C1/1/1 Z_C1/1/1 Occ_C1/1/1 B_C1/1/1 Xc_entre_Mol/0/1 Yc_entre_Mol/0/1 "
                  "Zc_entre_Mol/0/1 Theta_Orient_Mol/0/0 Phi_Orient_Mol/0/0 Chi_Orient_Mol/0/0 X_C2/2/1 "
                  "Z_C2/2/1 Occ_C2/2/1 B_C2/2/1 Occ_O1/3/1 B_O1/3/1",
                  ""},
        Line_Case{"biso in full", "F", {"vary biso"}, "B_C1/1/0 B_C2/2/0 B_O1/3/0", ""},
        Line_Case{"two groups", "F", {"vary xyz occ"}, Xyz_F + " Occ_C1/1/0 Occ_C2/2/0 Occ_O1/3/0", ""},
        Line_Case{"xyz biso is one group", "F", {"vary xyz biso"}, "", " Atom label not found for biso"},
        Line_Case{"fix all after vary all", "F", {"vary all", "fix all"}, "", ""},
        Line_Case{"fix one coordinate", "F", {"vary xyz", "FIX X_C1"}, "Y_C1/1/0 Z_C1/1/0 X_C2/2/0 Z_C2/2/0", ""},
        Line_Case{"vary twice", "F", {"vary occ", "vary occ"}, "Occ_C1/1/0 Occ_C2/2/0 Occ_O1/3/0", ""},
        Line_Case{"fix of unrefined", "F", {"fixed cent"}, "", ""},
        Line_Case{"comments, blanks, other lines", "F", {"! vary biso", "   ", "dfix 1.5 C1 C2", "vary occ ! biso"},
                  "Occ_C1/1/0 Occ_C2/2/0 Occ_O1/3/0", ""},
        Line_Case{"bani ends the reading", "F", {"vary bani", "vary occ"}, "", ""},
        Line_Case{"ther refines nothing", "F", {"vary ther"}, "", ""},
        Line_Case{"fix without names", "F", {"fix"}, "", "Option not defined"},
        Line_Case{"unknown code name", "F", {"vary occ", "vary Q_C1", "vary biso"}, "Occ_C1/1/0 Occ_C2/2/0 Occ_O1/3/0",
                  "Code-name not found for Q_C1"},
        Line_Case{"unknown atom", "F", {"vary X_N9 0 1"}, "", " Atom label not found for X_N9 0 1"},
        Line_Case{"seven-character label", "F", {"vary X_C1XXXXX"}, "", " Atom label not found for X_C1XXXXX"},
        Line_Case{"five numbers", "F", {"vary 1 2 3 4 5"}, "", "Only numbers in 1 2 3 4 5"},
        Line_Case{"anisotropic name", "F", {"vary B11_C1"}, "", "Option not defined"},
        Line_Case{"six groups", "F", {"vary xyz occ all cen ori the"}, "",
                  "More than 5 option groups in: xyz occ all cen ori the"},
        // A failing equal line does not stop the reading and stays reported.
        Line_Case{"failing equal line", "F", {"vary occ", "equal Occ_C1", "vary biso"},
                  "Occ_C1/1/0 Occ_C2/2/0 Occ_O1/3/0 B_C1/1/0 B_C2/2/0 B_O1/3/0",
                  "EQUAL keyword needs two labels: Occ_C1"},
        Line_Case{"full list", "F", {"vary occ"}, "Occ_C1/1/0 Occ_C2/2/0", "room"}),
    [](const auto& info) {
        std::string n;
        for (char ch : std::string(info.param.what)) n += std::isalnum(static_cast<unsigned char>(ch)) ? ch : '_';
        return n;
    });

// The multipliers symmetry gives: C2's y fixed (code 0), O1 fixed entirely;
// the full list refuses a coordinate and leaves it unrefined.
TEST(MoleculeLines, SiteSymmetryAndRoomOfCoordinates) {
    fresh_list();
    Molecule mol = test_molecule("F");
    Read_Molecule_Code_Lines(lines_of({"vary xyz"}), 1, 1, mol, p2m());
    EXPECT_EQ(mol.Coords_Pars[1], (std::array<int, 3>{4, 0, 5}));
    EXPECT_EQ(mol.Coords_Pars[2], (std::array<int, 3>{0, 0, 0}));

    fresh_list(1);
    mol = test_molecule("F");
    Read_Molecule_Code_Lines(lines_of({"vary xyz"}), 1, 1, mol, p2m());
    EXPECT_EQ(Refcode_Error_Message(), "No room for the refinable parameter Y_C1: the list holds at most 1 parameters");
    EXPECT_EQ(mol.Coords_Pars[0], (std::array<int, 3>{1, 0, 0}));
    EXPECT_EQ(refcode_module().params.RefParam_Count, 1);
    refcode_module() = Refcode_Module{};
}

// ---- one request --------------------------------------------------------------

struct Request_Case {
    const char* what;
    int option;
    const char* mode;
    int atom;
    int index;
    int count;  // RefParam_Count afterwards
    const char* error;
};

class ApplyMoleculeCode : public ::testing::TestWithParam<Request_Case> {};

TEST_P(ApplyMoleculeCode, ChecksItsRequest) {
    const Request_Case& c = GetParam();
    fresh_list();
    Molecule mol = test_molecule("C");
    Apply_Molecule_Code(c.option, c.mode, c.atom, c.index, 0.0f, 1.0f, 0.1f, 0, mol, p2m());
    EXPECT_EQ(refcode_module().params.RefParam_Count, c.count);
    EXPECT_EQ(Refcode_Error_Message(), std::string(c.error));
}

INSTANTIATE_TEST_SUITE_P(Requests, ApplyMoleculeCode,
                         ::testing::Values(Request_Case{"atom 0", Option_Cent, "var", 0, 0, 0, "Number of atom no defined"},
                                           Request_Case{"atom beyond", Option_Xyz, "var", 4, 0, 0, "Number of atom no defined"},
                                           // The centre has no atom: any number from 1 on.
                                           Request_Case{"centre, atom beyond", Option_Cent, "var", 4, 0, 3, ""},
                                           Request_Case{"bani", Option_Bani, "var", 1, 0, 0, "Option not defined"},
                                           Request_Case{"bani fix", Option_Bani, "fix", 1, 0, 0, "Option not defined"},
                                           Request_Case{"no option, no row", Option_None, "var", 1, 0, 0, "Option not defined"},
                                           Request_Case{"Bns_", Option_None, "var", 1, 12, 0, "Option not defined"},
                                           Request_Case{"Th_S_ row", Option_None, "var", 1, 21, 0, ""},
                                           Request_Case{"option 9", 9, "var", 1, 0, 0, ""},
                                           Request_Case{"other mode", Option_Xyz, "add", 1, 0, 0, ""},
                                           Request_Case{"Zc_ row", Option_None, "var", 2, 15, 1, ""}),
                         [](const auto& info) {
                             std::string n;
                             for (char ch : std::string(info.param.what))
                                 n += std::isalnum(static_cast<unsigned char>(ch)) ? ch : '_';
                             return n;
                         });

// A molecule without atoms: its centre is varied and fixed again, the
// parameter leaving the list.
TEST(ApplyMoleculeCode, MoleculeWithoutAtoms) {
    fresh_list();
    Molecule mol;
    crystal::Reset_Molecule(mol);
    Apply_Molecule_Code(Option_Cent, "var", 1, 0, 0.0f, 1.0f, 0.1f, 0, mol, p2m());
    EXPECT_EQ(entries(), "Xc_Mol/0/0 Yc_Mol/0/0 Zc_Mol/0/0");
    Apply_Molecule_Code(Option_None, "fix", 1, 14, 0.0f, 0.0f, 0.0f, 0, mol, p2m());
    EXPECT_EQ(entries(), "Xc_Mol/0/0 Zc_Mol/0/0");
    EXPECT_EQ(mol.Centre_Pars, (std::array<int, 3>{1, 0, 2}));
    Apply_Molecule_Code(Option_All, "fix", 1, 0, 0.0f, 0.0f, 0.0f, 0, mol, p2m());
    EXPECT_EQ(Refcode_Error_Message(), "Number of atom no defined");
    Apply_Molecule_Code(Option_Cent, "fix", 1, 0, 0.0f, 0.0f, 0.0f, 0, mol, p2m());
    EXPECT_EQ(refcode_module().params.RefParam_Count, 0);
    refcode_module() = Refcode_Module{};
}

// ---- equal lines of a molecule --------------------------------------------------

struct Equal_Case {
    const char* what;
    std::vector<std::string> lines;
    const char* entries;
    // Slots checked afterwards: name, code, multiplier.
    std::vector<std::tuple<const char*, int, float>> slots;
    int relations;
    const char* error;
};

class MoleculeEqualLines : public ::testing::TestWithParam<Equal_Case> {};

// Cartesian molecule: every coordinate is a parameter of its own, numbered
// X_C1 1, Y_C1 2, Z_C1 3, X_C2 4, Y_C2 5, Z_C2 6, X_O1 7, Y_O1 8, Z_O1 9.
TEST_P(MoleculeEqualLines, TieTheSlots) {
    const Equal_Case& c = GetParam();
    for (const bool other_name : {false, true}) {
        fresh_list();
        Molecule mol = test_molecule("C");
        const core::File_Line_List list = lines_of(c.lines);
        if (other_name) {
            // The same lines through Read_Molecule_Equal: the same routine.
            Read_Molecule_Code_Lines(lines_of({c.lines[0]}), 1, 1, mol, p2m());
            for (std::size_t k = 1; k < c.lines.size(); ++k) {
                std::string text = c.lines[k];
                Read_Molecule_Equal(text.substr(text.find(' ') + 1), mol);
            }
        } else {
            Read_Molecule_Code_Lines(list, 1, list.Line_Count, mol, p2m());
        }
        SCOPED_TRACE(other_name ? "Read_Molecule_Equal" : "Read_Molecule_Code_Lines");
        EXPECT_EQ(entries(), c.entries);
        for (const auto& [name, code, mult] : c.slots) {
            const Named_Slot s = slot_of_name(mol, name);
            ASSERT_NE(s.code, nullptr) << name;
            EXPECT_EQ(*s.code, code) << name;
            EXPECT_FLOAT_EQ(*s.mult, mult) << name;
        }
        EXPECT_EQ(refcode_module().Constraint_Count, c.relations);
        EXPECT_EQ(Refcode_Error_Message(), std::string(c.error));
        expect_dense(mol);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Equal, MoleculeEqualLines,
    ::testing::Values(
        // X_C2 (4) and then Y_O1 (8, by then 7) leave the list.
        Equal_Case{"factor and fallback",
                   {"vary xyz", "equal X_C1 X_C2 -1.0 Y_O1"},
                   "X_C1/1/0 Y_C1/1/0 Z_C1/1/0 Y_C2/2/0 Z_C2/2/0 X_O1/3/0 Z_O1/3/0",
                   {{"X_C2", 1, -1.0f}, {"Y_O1", 1, 1.0f}, {"Z_O1", 7, 1.0f}},
                   2,
                   ""},
        // The reference's own code drops with the removal of a lower one.
        Equal_Case{"reference above the target",
                   {"vary cent", "equal Yc_C1 Xc_C1 0.5"},
                   "Yc_Mol/0/0 Zc_Mol/0/0",
                   {{"Xc_C1", 1, 0.5f}, {"Yc_C1", 1, 1.0f}, {"Zc_C1", 2, 1.0f}},
                   1,
                   ""},
        // A target already following the reference keeps the parameter.
        Equal_Case{"target holds the reference's code",
                   {"vary xyz", "equal X_C1 X_C2", "equal X_C1 X_C2 2"},
                   "X_C1/1/0 Y_C1/1/0 Z_C1/1/0 Y_C2/2/0 Z_C2/2/0 X_O1/3/0 Y_O1/3/0 Z_O1/3/0",
                   {{"X_C2", 1, 2.0f}, {"X_C1", 1, 1.0f}},
                   2,
                   ""},
        Equal_Case{"centre to an atom",
                   {"vary cent", "equal Xc_O1 Z_C2 -1"},
                   "Xc_Mol/0/0 Yc_Mol/0/0 Zc_Mol/0/0",
                   {{"Z_C2", 1, -1.0f}},
                   1,
                   ""},
        Equal_Case{"unrefined reference", {"vary occ", "equal X_C1 Y_C2"}, "Occ_C1/1/0 Occ_C2/2/0 Occ_O1/3/0", {}, 0,
                   "No refinable parameter was selected for X_C1"},
        Equal_Case{"reference of no atom", {"vary occ", "equal Occ_N1 Occ_C2"}, "Occ_C1/1/0 Occ_C2/2/0 Occ_O1/3/0",
                   {}, 0, "Incompatible relation: Occ_N1"},
        Equal_Case{"anisotropic reference", {"vary occ", "equal B11_C1 Occ_C2"}, "Occ_C1/1/0 Occ_C2/2/0 Occ_O1/3/0",
                   {}, 0, "Incompatible Code-name for parameter name: B11_C1"},
        Equal_Case{"anisotropic target", {"vary occ", "equal Occ_C1 Bns_C2"}, "Occ_C1/1/0 Occ_C2/2/0 Occ_O1/3/0",
                   {}, 0, "Incompatible Code-name for Bns_C2"},
        Equal_Case{"target of no atom", {"vary occ", "equal Occ_C1 Occ_N1"}, "Occ_C1/1/0 Occ_C2/2/0 Occ_O1/3/0", {},
                   0, "Incompatible relation: Occ_N1"},
        // The factor is used up; the next word must be a name.
        Equal_Case{"number where a name stands",
                   {"vary occ", "equal Occ_C1 Occ_C2 0.5 0.7"},
                   "Occ_C1/1/0 Occ_O1/3/0",
                   {{"Occ_C2", 1, 0.5f}},
                   1,
                   "No Lattica code-name was found for 0.7"},
        Equal_Case{"unknown code name", {"vary occ", "equal Q_C1 Occ_C2"}, "Occ_C1/1/0 Occ_C2/2/0 Occ_O1/3/0", {}, 0,
                   "Code-name not found for parameter name: Q_C1"},
        Equal_Case{"reference without underscore", {"vary occ", "equal C1 Occ_C2"}, "Occ_C1/1/0 Occ_C2/2/0 Occ_O1/3/0",
                   {}, 0, "The name C1 does not fit any known code-name of Lattica "}),
    [](const auto& info) {
        std::string n;
        for (char ch : std::string(info.param.what)) n += std::isalnum(static_cast<unsigned char>(ch)) ? ch : '_';
        return n;
    });

// ---- mixed lines keep the codes dense ------------------------------------------

TEST(MoleculeLines, MixedLinesKeepTheCodesDense) {
    const std::vector<std::string> text{
        "vary all 0 1 0.01",        "fix Y_C1",         "equal X_C1 X_C2 -1 Z_O1 Z_C2 0.5", "fix cent",
        "vary B_C1 0 2 Occ_C2 0 1", "equal Theta_C1 Phi_C1", "fix Occ_C2",                 "vary Xc_C1 0 1 0.1",
        "vary xyz",                 "equal B_C1 B_C2 B_O1 2", "fix X_C2",                  "vary orie"};
    for (const char* kind : {"F", "C"}) {
        SCOPED_TRACE(kind);
        fresh_list();
        Molecule mol = test_molecule(kind);
        const core::File_Line_List list = lines_of(text);
        // Line by line, so that the numbering is checked after each.
        for (int k = 1; k <= list.Line_Count; ++k) {
            Read_Molecule_Code_Lines(list, k, k, mol, p2m());
            EXPECT_FALSE(Refcode_Error()) << text[static_cast<std::size_t>(k - 1)] << ": " << Refcode_Error_Message();
            expect_dense(mol);
        }
        // fix X_C2 removed the parameter X_C1 shares with X_C2.
        EXPECT_EQ(mol.Coords_Pars[0][0], 0);
        EXPECT_EQ(mol.Coords_Pars[1][0], 0);
        EXPECT_EQ(mol.Biso_Pars[1], mol.Biso_Pars[0]);
        EXPECT_FLOAT_EQ(mol.Biso_Codes[2], 2.0f);
    }
    refcode_module() = Refcode_Module{};
}

// ---- equal lines of a molecular crystal through its reader -----------------

TEST(MolcrysEqualLines, TieCentresOfMolecules) {
    fresh_list();
    crystal::Molecular_Crystal c;
    crystal::Init_Molecular_Crystal(c, 0, 2);
    symmetry::Set_SpaceGroup("P 1", c.SpG);
    for (std::size_t k = 0; k < 2; ++k) {
        crystal::Reset_Molecule(c.Mols[k], 1);
        c.Mols[k].Labels[0] = core::fixed(k == 0 ? "C1" : "C2", 20);
        c.Mols[k].Centre = {0.1f * (k + 1), 0.2f, 0.3f};
    }
    // Centres: molecule 1 codes 1, 2, 3; molecule 2 codes 4, 5, 6. Xc_MOL
    // (every molecule) leaves molecule 1's own x (the reference's code) and
    // removes 4; Yc_MOL2 removes 5 (then 4); the bad number is refused and
    // stays reported; the last line ties z (then 4) to z of molecule 1.
    const core::File_Line_List list = lines_of({"vary MOL cent", "equal Xc_MOL1 Xc_MOL", "equal Yc_MOL1 Yc_MOL2 -1",
                                                "equal Zc_MOL1 Zc_MOL7", "equal Zc_MOL1 Zc_MOL2 0.5"});
    Read_Refcode_Lines_Molcrys(list, 1, list.Line_Count, c);
    EXPECT_EQ(Refcode_Error_Message(), "Wrong molecule number in parameter name: Zc_MOL7");
    EXPECT_EQ(refcode_module().params.RefParam_Count, 3);
    EXPECT_EQ(c.Mols[0].Centre_Pars, (std::array<int, 3>{1, 2, 3}));
    EXPECT_EQ(c.Mols[1].Centre_Pars, (std::array<int, 3>{1, 2, 3}));
    EXPECT_EQ(c.Mols[1].Centre_Codes, (core::Vec3<float>{1.0f, -1.0f, 0.5f}));
    EXPECT_EQ(refcode_module().Constraint_Count, 4);
    refcode_module() = Refcode_Module{};
}

// ---- the case writer of the write-back check ----------------------------------

// Reads the cases of
//   /usr/bin/python3 tools/apps/coolsearch_molecule_write_back.py
// (48 cases of Cartesian, spherical and Z-matrix molecules in value and
// shift mode; 0 differences against numpy), writes
// each molecule back from the parameter list and converts it with
// lib/crystal to Cartesian and fractional coordinates; writes per case the
// error flag, the written-back fields and both conversions.
TEST(MoleculeWriteBackCheck, WritesTheCasesOfTheIndependentCheck) {
    const char* in_name = std::getenv("COOLSEARCH_MOLECULE_WRITE_BACK_IN");
    const char* out_name = std::getenv("COOLSEARCH_MOLECULE_WRITE_BACK_OUT");
    if (in_name == nullptr || out_name == nullptr) GTEST_SKIP() << "run by the python check";
    std::ifstream in(in_name);
    ASSERT_TRUE(in) << in_name;
    std::ofstream out(out_name);
    ASSERT_TRUE(out) << out_name;
    out.precision(9);
    std::string kind, mode;
    int np = 0, na = 0;
    core::Vec3<float> lengths{};
    while (in >> kind >> mode >> np >> na >> lengths[0] >> lengths[1] >> lengths[2]) {
        refcode_module() = Refcode_Module{};
        crystal::Clear_Molecule_Error();
        Reset_Refcode_Arrays(np);
        RefParam_List& p = refcode_module().params;
        p.RefParam_Count = np;
        for (int k = 0; k < np; ++k) in >> p.Param_Value[k] >> p.Param_Shift[k];
        Molecule mol;
        crystal::Reset_Molecule(mol, na);
        mol.Coordinates_Type = kind;
        mol.Angles_Type = "P";
        mol.Placed = true;
        const auto field = [&](float& v, int& c, float& m) { in >> v >> c >> m; };
        for (int i = 0; i < 3; ++i) field(mol.Centre[i], mol.Centre_Pars[i], mol.Centre_Codes[i]);
        for (int i = 0; i < 3; ++i) field(mol.Angles[i], mol.Angles_Pars[i], mol.Angles_Codes[i]);
        for (int j = 0; j < na; ++j) {
            const auto k = static_cast<std::size_t>(j);
            mol.Labels[k] = core::fixed("A" + std::to_string(j + 1), 20);
            for (int i = 0; i < 3; ++i) field(mol.Coords[k][i], mol.Coords_Pars[k][i], mol.Coords_Codes[k][i]);
            for (int i = 0; i < 3; ++i) in >> mol.Conn[k][i];
        }
        mol.Connect_Set = kind == "Z";
        State_To_Molecule(mol, mode);
        out << (Refcode_Error() ? 1 : 0) << '\n';
        const auto vec = [&](const core::Vec3<float>& v) { out << v[0] << ' ' << v[1] << ' ' << v[2] << '\n'; };
        vec(mol.Centre);
        vec(mol.Angles);
        for (const auto& x : mol.Coords) vec(x);
        if (kind == "S") crystal::Spherical_to_Cartesian(mol);
        if (kind == "Z") crystal::Zmatrix_to_Cartesian(mol);
        for (const auto& x : mol.Coords) vec(x);
        crystal::Crystal_Cell cell;
        crystal::Build_Crystal_Cell(lengths, {90.0f, 90.0f, 90.0f}, cell);
        crystal::Cartesian_to_Fractional(mol, cell);
        for (const auto& x : mol.Coords) vec(x);
        out << (crystal::Molecule_Error() ? 1 : 0) << '\n';
    }
    refcode_module() = Refcode_Module{};
}

}  // namespace
}  // namespace kestrel::coolsearch
