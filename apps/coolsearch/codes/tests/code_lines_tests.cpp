// SPDX-License-Identifier: GPL-3.0-or-later
// The code-line readers: keywords and comments, the option groups of a fix
// or vary line, restraint lines among them, the molecular kinds on an atom
// line, too many groups, and the object word of a molecular-crystal line.
#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "kestrel/core/fixed_text.hpp"
#include "kestrel/symmetry/set_spacegroup.hpp"
#include "refcodes.hpp"

namespace kestrel::coolsearch {
namespace {

core::File_Line_List lines_of(const std::vector<std::string>& lines) {
    core::File_Line_List list;
    list.Line_Count = static_cast<int>(lines.size());
    for (const auto& l : lines) list.Lines.push_back(core::fixed(l, core::file_line_length));
    return list;
}

std::vector<std::string> names_in_use() {
    const RefParam_List& p = refcode_module().params;
    std::vector<std::string> names;
    for (int i = 0; i < p.RefParam_Count; ++i) names.emplace_back(core::trim_right(p.Param_Name[static_cast<std::size_t>(i)]));
    return names;
}

std::vector<std::string> trimmed(const std::vector<std::string>& groups, int count) {
    std::vector<std::string> out;
    for (int i = 0; i < count; ++i) out.emplace_back(core::trim_right(groups[static_cast<std::size_t>(i)]));
    return out;
}

class CodeLines : public ::testing::Test {
protected:
    crystal::Atom_List atoms;
    symmetry::Space_Group_Data p1;
    void SetUp() override {
        for (const char* label : {"Fe1", "O1"}) {
            crystal::Atom_Record r;
            r.Label = core::fixed(label, 20);
            r.Coords = {0.1f, 0.2f, 0.3f};
            atoms.Atoms.push_back(r);
        }
        atoms.Num_Atoms = 2;
        symmetry::Set_SpaceGroup(" P 1", p1, std::nullopt, std::nullopt, "HAL");
    }
    void read(const std::vector<std::string>& text) {
        const core::File_Line_List lines = lines_of(text);
        Reset_Refcode_Arrays(22);
        Size_Restraint_Lists(lines);
        Read_Refcode_Lines(lines, 1, lines.Line_Count, atoms, p1);
    }
};

struct Lines_Case {
    const char* what;
    std::vector<std::string> lines;
    std::vector<std::string> names;
    const char* message;
};

const Lines_Case lines_cases[] = {
    {"lower case", {"vary xyz Fe1"}, {"X_Fe1", "Y_Fe1", "Z_Fe1"}, ""},
    {"capitals and indented", {"   VARY XYZ Fe1"}, {"X_Fe1", "Y_Fe1", "Z_Fe1"}, ""},
    {"a comment after the line", {"vary occ Fe1 ! and O1 later"}, {"Occ_Fe1"}, ""},
    {"words starting vary or fixe are keywords", {"varying occ Fe1", "fixed occ Fe1"}, {}, ""},
    {"fix needs a blank after it", {"vary occ Fe1", "fixit occ Fe1"}, {"Occ_Fe1"}, ""},
    {"blank, comment and other lines", {"", "   ", "! vary xyz", "   !vary occ", "title vary xyz"}, {}, ""},
    {"lines that are read and ignored",
     {"aequ Fe1 O1", "DEQU 1.0 Fe1 O1", "flat Fe1 O1 Fe1 O1", "tequ 1 2 3 4"}, {}, ""},
    // Two groups: xyz with the numbers after its label, then occ.
    {"two groups", {"vary xyz Fe1 0.1 0.2 0.01 occ O1"}, {"X_Fe1", "Y_Fe1", "Z_Fe1", "Occ_O1"}, ""},
    {"no option word: one group of kind 0", {"vary X_O1 B_Fe1"}, {"X_O1", "B_Fe1"}, ""},
    {"vary then fix leaves it fixed", {"vary xyz Fe1", "fix Y_Fe1"}, {"X_Fe1", "Z_Fe1"}, ""},
    {"fix then vary leaves it refined", {"fix Y_Fe1", "vary Y_Fe1"}, {"Y_Fe1"}, ""},
    // The molecular kinds on an atom line are refused with the atom
    // routine's message, and the reading ends there.
    {"cent on a vary line", {"vary occ Fe1", "vary cent O1 occ Fe1", "vary occ O1"}, {"Occ_Fe1"},
     "Option Not defined by this type of variables"},
    {"orie on a fix line", {"vary occ Fe1", "fix orie Fe1", "fix occ Fe1"}, {"Occ_Fe1"},
     "Incompatible information for this type of variable "},
    {"ther alone", {"VARY THER", "vary occ O1"}, {}, "Option Not defined by this type of variables"},
    {"a failing group ends the reading", {"vary occ Zr1 xyz Fe1", "vary occ O1"}, {},
     " Atom label not found for Zr1"},
    // Six groups: text before the first key, xyz, occ, all, cen, ori.
    {"more groups than a line holds", {"vary Fe1 xyz O1 occ O1 all Fe1 cen O1 ori O1", "vary occ O1"}, {},
     "More than 5 option groups in: Fe1 xyz O1 occ O1 all Fe1 cen O1 ori O1"},
    // The restraint line fails, the next one is stored, the failure stays.
    {"bad afix then good dfix", {"afix 109.5 Fe1 Xx O1", "dfix 2.0 0.01 Fe1 O1"}, {},
     "  Some atom names in 109.5 Fe1 Xx O1 not found in the asymmetric unit"},
    // ... also when good vary lines follow it.
    {"bad afix then good vary", {"afix 109.5 Fe1 Xx O1", "vary occ O1"}, {"Occ_O1"},
     "  Some atom names in 109.5 Fe1 Xx O1 not found in the asymmetric unit"},
    {"the last failing restraint line is reported",
     {"afix 109.5 Fe1 Xx O1", "dfix Fe1 O1 Fe1", "vary occ O1"}, {"Occ_O1"}, "Error in DFIX line: Fe1 O1 Fe1"},
};

TEST_F(CodeLines, LinesOfAJob) {
    for (const Lines_Case& c : lines_cases) {
        SCOPED_TRACE(c.what);
        for (crystal::Atom_Record& a : atoms.Atoms) {
            a.Coords_Code = {};
            a.Coords_Multiplier = {};
            a.Occ_Code = a.Biso_Code = 0;
        }
        read(c.lines);
        EXPECT_EQ(Refcode_Error(), *c.message != '\0');
        EXPECT_EQ(Refcode_Error_Message(), c.message);
        EXPECT_EQ(names_in_use(), c.names);
    }
}

TEST_F(CodeLines, BoundsOfTheGroupsAndTheStoredRestraint) {
    read({"vary xyz Fe1 0.1 0.2 0.01 occ O1", "afix 109.5 Fe1 Xx O1", "dfix 2.0 0.01 Fe1 O1"});
    const RefParam_List& p = refcode_module().params;
    ASSERT_EQ(p.RefParam_Count, 4);
    EXPECT_EQ(p.Param_Bounds[2], (std::array<float, 3>{0.1f, 0.2f, 0.01f}));
    EXPECT_EQ(p.Param_Bounds[3], (std::array<float, 3>{0, 0, 0}));
    const Refcode_Module& m = refcode_module();
    ASSERT_EQ(m.Distance_Restraint_Count, 1);
    EXPECT_FLOAT_EQ(m.Distance_Restraints[0].Dobs, 2.0f);
    EXPECT_EQ(m.Distance_Restraints[0].Atoms, (std::array<int, 2>{1, 2}));
    EXPECT_EQ(m.Angle_Restraint_Count, 0);

    // Numbers written before the label belong to no name and are not read.
    for (crystal::Atom_Record& a : atoms.Atoms) {
        a.Coords_Code = {};
        a.Occ_Code = 0;
    }
    read({"vary xyz 0.1 0.2 0.01 Fe1 occ O1"});
    EXPECT_EQ(names_in_use(), (std::vector<std::string>{"X_Fe1", "Y_Fe1", "Z_Fe1", "Occ_O1"}));
    EXPECT_EQ(p.Param_Bounds[0], (std::array<float, 3>{0, 0, 0}));
}

TEST_F(CodeLines, RangeOfLines) {
    const core::File_Line_List lines = lines_of({"vary occ Fe1", "vary occ O1", "vary B_O1"});
    Reset_Refcode_Arrays(22);
    refcode_module().error.set("left from before");
    Read_Refcode_Lines(lines, 3, 2, atoms, p1);
    EXPECT_FALSE(Refcode_Error());
    EXPECT_EQ(refcode_module().params.RefParam_Count, 0);
    Read_Refcode_Lines(lines, 2, 2, atoms, p1);
    EXPECT_EQ(names_in_use(), (std::vector<std::string>{"Occ_O1"}));
    // A range past the list reads the lines it holds.
    Read_Refcode_Lines(lines, 3, 9, atoms, p1);
    EXPECT_EQ(names_in_use(), (std::vector<std::string>{"Occ_O1", "B_O1"}));
}

struct Split_Case {
    const char* text;
    std::vector<std::string> groups;
};

const Split_Case split_cases[] = {
    {"xyz Fe1 O1 occ O1", {"xyz Fe1 O1", "occ O1"}},
    {"Fe1 O1 xyz", {"Fe1 O1", "xyz"}},
    {"occ Fe1 xyz O1", {"occ Fe1", "xyz O1"}},
    {"Xyz fe1 OCC O1", {"Xyz fe1", "OCC O1"}},
    {"biso Fe1 O1", {"biso Fe1 O1"}},                  // "biso" holds no key
    {"xyz Fe1 XYZ O1", {"xyz Fe1 XYZ O1"}},            // a key twice starts one group
    {"   Fe1 O1", {"Fe1 O1"}},
    {"", {""}},
    {"all", {"all"}},
    {"the Fe1 cen O1 ori O1", {"the Fe1", "cen O1", "ori O1"}},
};

TEST(SplitCodeOptions, Groups) {
    for (const Split_Case& c : split_cases) {
        SCOPED_TRACE(c.text);
        Clear_Refcode_Error();
        std::vector<std::string> groups(5, std::string(40, 'z'));
        int count = -1;
        Split_Code_Options(c.text, count, groups);
        EXPECT_FALSE(Refcode_Error());
        EXPECT_EQ(trimmed(groups, count), c.groups);
        for (std::size_t i = 0; i < groups.size(); ++i) {
            EXPECT_EQ(groups[i].size(), 40u);
            if (static_cast<int>(i) >= count) {
                EXPECT_TRUE(core::is_blank(groups[i])) << i;
            }
        }
    }
}

// Four groups for room of three: the first three are stored, nothing is
// written past the array, and the module's error says why.
TEST(SplitCodeOptions, MoreGroupsThanRoom) {
    Clear_Refcode_Error();
    std::vector<std::string> groups(3, std::string(20, ' '));
    int count = 0;
    Split_Code_Options("xyz Fe1 occ O1 all Fe1 ban O1", count, groups);
    EXPECT_EQ(count, 3);
    EXPECT_EQ(trimmed(groups, 3), (std::vector<std::string>{"xyz Fe1", "occ O1", "all Fe1"}));
    EXPECT_TRUE(Refcode_Error());
    EXPECT_EQ(Refcode_Error_Message(), "More than 3 option groups in: xyz Fe1 occ O1 all Fe1 ban O1");
    // No room at all.
    Clear_Refcode_Error();
    Split_Code_Options("Fe1", count, std::span<std::string>());
    EXPECT_EQ(count, 0);
    EXPECT_EQ(Refcode_Error_Message(), "More than 0 option groups in: Fe1");
}

TEST(SplitCodeOptions, OptionKinds) {
    const std::pair<const char*, int> kinds[] = {
        {"xyz Fe1", 1}, {"OCC", 2}, {"Biso O1", 3}, {"bani", 4},  {"all", 5},     {"cent", 6},
        {"orient", 7},  {"Thermal", 8}, {"xyzz", 0}, {"Fe1", 0}, {"", 0}, {"bis O1", 0},
    };
    for (const auto& [group, kind] : kinds) EXPECT_EQ(Option_Kind_Of_Group(group), kind) << group;
}

TEST(MolcrysLines, ObjectWord) {
    struct Case {
        const char* text;
        int selector;
        const char* rest;
    };
    const Case cases[] = {
        {"MOL2 cent", 2, "cent"},  {"mol12 xyz", 12, "xyz"}, {"MOL cent", 0, "cent"},
        {"Mol1x orie", 0, "orie"}, {"O1 xyz", -1, "xyz"},    {"", -1, ""},
    };
    for (const Case& c : cases) {
        std::string text = core::fixed(c.text, 132);
        EXPECT_EQ(Read_Molecule_Selector(text), c.selector) << c.text;
        EXPECT_EQ(core::trim_right(text), c.rest) << c.text;
    }
}

// The molecular-crystal reader knows fix, vary and equal only: restraint
// lines and the rest are passed over, and a line of too many groups is
// refused before any group is read.
TEST(MolcrysLines, OtherLinesAndTooManyGroups) {
    crystal::Molecular_Crystal crystal;
    const core::File_Line_List lines = lines_of({"dfix 2.0 Fe1 O1", "afix 90 Fe1 O1 Fe1", "flat", "! fix all"});
    Size_Restraint_Lists(lines);
    Read_Refcode_Lines_Molcrys(lines, 1, lines.Line_Count, crystal);
    EXPECT_FALSE(Refcode_Error());
    EXPECT_EQ(refcode_module().Distance_Restraint_Count, 0);
    EXPECT_EQ(refcode_module().Angle_Restraint_Count, 0);

    const core::File_Line_List many = lines_of({"vary MOL1 Fe1 xyz O1 occ O1 all Fe1 cen O1 ori O1"});
    Read_Refcode_Lines_Molcrys(many, 1, 1, crystal);
    EXPECT_EQ(Refcode_Error_Message(), "More than 5 option groups in: Fe1 xyz O1 occ O1 all Fe1 cen O1 ori O1");
}

}  // namespace
}  // namespace kestrel::coolsearch

namespace kestrel::coolsearch {
namespace {

// The example of the README, on rutile (P 42/m n m, Ti1 at 0,0,0 on mmm, O1
// at x,x,0 on m.mm): O1's x is the one coordinate parameter (y follows it
// with 1, z and Ti1's coordinates are fixed by their sites), biso varies
// both B with the bounds 0.1, 2.0 and the step 0.1, the fix then takes
// Ti1's B out again and B_O1 moves down to number 2; the dfix line holds one
// distance with the sigma 0.01.
TEST(CodeLinesExample, RutileJobOfTheReadme) {
    refcode_module() = Refcode_Module{};
    crystal::Atom_List atoms;
    crystal::Allocate_Atom_List(2, atoms);
    atoms.Atoms[0].Label = core::fixed("Ti1", 20);
    atoms.Atoms[1].Label = core::fixed("O1", 20);
    atoms.Atoms[1].Coords = {0.3048f, 0.3048f, 0.0f};
    atoms.Atoms[0].Biso = 0.4f;
    atoms.Atoms[1].Biso = 0.6f;
    symmetry::Space_Group_Data group;
    symmetry::Set_SpaceGroup("P 42/m n m", group);
    const core::File_Line_List lines = lines_of(
        {"vary xyz O1 0.0 0.5 0.01", "vary biso 0.1 2.0 0.1", "fix B_Ti1", "dfix 1.95 0.01 Ti1 O1"});
    Reset_Refcode_Arrays(11 * atoms.Num_Atoms);
    Size_Restraint_Lists(lines);
    Clear_Atom_Codes(&atoms);
    Read_Refcode_Lines(lines, 1, lines.Line_Count, atoms, group);
    ASSERT_FALSE(Refcode_Error()) << Refcode_Error_Message();
    EXPECT_EQ(names_in_use(), (std::vector<std::string>{"X_O1", "B_O1"}));
    const RefParam_List& p = refcode_module().params;
    EXPECT_EQ(p.Param_Bounds[0], (std::array<float, 3>{0.0f, 0.5f, 0.01f}));
    EXPECT_EQ(p.Param_Bounds[1], (std::array<float, 3>{0.1f, 2.0f, 0.1f}));
    EXPECT_FLOAT_EQ(p.Param_Value[0], 0.3048f);
    EXPECT_FLOAT_EQ(p.Param_Value[1], 0.6f);
    const crystal::Atom_Record& o = atoms.Atoms[1];
    EXPECT_EQ(o.Coords_Code, (std::array<int, 3>{1, 1, 0}));
    EXPECT_EQ(o.Coords_Multiplier[1], 1.0f);
    EXPECT_EQ(o.Biso_Code, 2);
    EXPECT_EQ(atoms.Atoms[0].Coords_Code, (std::array<int, 3>{0, 0, 0}));
    EXPECT_EQ(atoms.Atoms[0].Biso_Code, 0);
    ASSERT_EQ(refcode_module().Distance_Restraint_Count, 1);
    EXPECT_FLOAT_EQ(refcode_module().Distance_Restraints[0].Sigma, 0.01f);
}

}  // namespace
}  // namespace kestrel::coolsearch

namespace kestrel::coolsearch {
namespace {

// The restraint lines of a job are read with the job's group: a symmetry
// code must name one of its operators (P 1 has one), since the restraint
// costs and the report index the operator list by it. The same line read
// without a group is stored as before.
TEST_F(CodeLines, RestraintSymmetryCodesNameOperatorsOfTheGroup) {
    read({"dfix 2.0 0.01 Fe1 O1_1.556", "dfix 2.1 Fe1 O1_2", "afix 100 Fe1 O1_x Fe1"});
    const Refcode_Module& m = refcode_module();
    ASSERT_EQ(m.Distance_Restraint_Count, 1);
    EXPECT_EQ(m.Distance_Restraints[0].Symm_Codes[0], core::fixed("_1.556", Symm_Code_Length));
    EXPECT_EQ(m.Angle_Restraint_Count, 0);
    // The last failing line is the one reported.
    EXPECT_EQ(Refcode_Error_Message(),
              "Symmetry code _x names no operator of the group (1 to 1) in AFIX line: 100 Fe1 O1_x Fe1");
    read({"dfix 2.1 Fe1 O1_2"});
    EXPECT_EQ(Refcode_Error_Message(),
              "Symmetry code _2 names no operator of the group (1 to 1) in DFIX line: 2.1 Fe1 O1_2");
    EXPECT_EQ(refcode_module().Distance_Restraint_Count, 0);

    Read_Dfix_Line("2.1 Fe1 O1_2", atoms);
    EXPECT_EQ(refcode_module().Distance_Restraint_Count, 1);
}

}  // namespace
}  // namespace kestrel::coolsearch
