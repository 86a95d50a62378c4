// SPDX-License-Identifier: GPL-3.0-or-later
// The code lines of a magnetic structure: the cutting of a fix or vary line
// into option groups, the option kinds, the dispatch of groups and equal
// lines, the fix and vary of domain populations with and without
// chirality, the refusals of records beyond their room, and the codes of
// every object after mixed lines, dense and pointing at their entries.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <set>
#include <string>
#include <vector>

#include "code_slots.hpp"
#include "magnetic_fixture.hpp"
#include "magnetic_slots.hpp"
#include "refcodes.hpp"

namespace kestrel::coolsearch {
namespace {

using namespace magnetic_testing;

struct Split_Case {
    const char* text;
    std::vector<std::string> groups;
    std::vector<int> kinds;
};

TEST(MagneticLines, SplitIntoOptionGroups) {
    const std::vector<Split_Case> cases{
        {"Rxyz Fe1 Ixyz Fe2", {"Rxyz Fe1", "Ixyz Fe2"}, {1, 2}},
        {"RXYZ FE1 IXYZ FE2", {"RXYZ FE1", "IXYZ FE2"}, {1, 2}},
        {"Rx_Fe1 Rxyz Fe2", {"Rx_Fe1", "Rxyz Fe2"}, {0, 1}},
        {"  mxyz Fe1 magd dom1 dom2", {"mxyz Fe1", "magd dom1 dom2"}, {3, 4}},
        {"magd dom1", {"magd dom1"}, {4}},
        {"Rm_Fe1 0 5 C1_Fe2", {"Rm_Fe1 0 5 C1_Fe2"}, {0}},
        // A key inside a word holding "_" starts no group, and such a
        // first word is a code name, not an option word.
        {"Rxyz_Fe1 Ixyz Fe2", {"Rxyz_Fe1", "Ixyz Fe2"}, {0, 2}},
        {"Fe1 Rxyz Fe2 Ixyz Fe3 Mxyz Mn4 Magd d1", {"Fe1", "Rxyz Fe2", "Ixyz Fe3", "Mxyz Mn4", "Magd d1"},
         {0, 1, 2, 3, 4}},
    };
    for (const Split_Case& c : cases) {
        SCOPED_TRACE(c.text);
        std::array<std::string, 5> groups;
        groups.fill(std::string(132, 'x'));
        int count = 0;
        Split_Mag_Code_Options(c.text, count, groups);
        EXPECT_FALSE(Refcode_Error());
        std::vector<std::string> got;
        std::vector<int> kinds;
        for (int g = 0; g < count; ++g) {
            EXPECT_EQ(groups[static_cast<std::size_t>(g)].size(), 132u);
            got.emplace_back(core::trim_right(groups[static_cast<std::size_t>(g)]));
            kinds.push_back(Mag_Option_Kind_Of_Group(groups[static_cast<std::size_t>(g)]));
        }
        for (std::size_t g = static_cast<std::size_t>(count); g < groups.size(); ++g)
            EXPECT_EQ(core::len_trim(groups[g]), 0u);
        EXPECT_EQ(got, c.groups);
        EXPECT_EQ(kinds, c.kinds);
    }
}

// Room for fewer groups than the line has: the module's error, the groups
// that fit stored.
TEST(MagneticLines, MoreGroupsThanRoomAreRefused) {
    std::array<std::string, 2> groups{std::string(132, ' '), std::string(132, ' ')};
    int count = 0;
    Split_Mag_Code_Options("Fe1 Rxyz Fe2 Ixyz Fe3", count, groups);
    EXPECT_EQ(count, 2);
    EXPECT_EQ(Refcode_Error_Message(), std::string("More than 2 option groups in: Fe1 Rxyz Fe2 Ixyz Fe3"));
    Clear_Refcode_Error();
}

class MagneticReader : public ::testing::Test {
protected:
    crystal::Magnetic_Atom_List atoms = mag_list({mag_atom("Fe1", 1), mag_atom("Fe2", 1)});
    crystal::Magnetic_Domain domains = domains_of({"dom1", "dom2", "dom3"}, false);
    void SetUp() override { reset_module(60); }
    void TearDown() override { refcode_module() = Refcode_Module{}; }
    void read(const std::vector<std::string>& lines) {
        const core::File_Line_List list = lines_of(lines);
        Read_Mag_Refcode_Lines(list, 1, list.Line_Count, atoms, domains);
    }
};

TEST_F(MagneticReader, EmptyRangeCommentsAndOtherLinesChangeNothing) {
    refcode_module().error.set("old");
    const core::File_Line_List list = lines_of({"vary rxyz"});
    Read_Mag_Refcode_Lines(list, 2, 1, atoms, domains);
    EXPECT_FALSE(Refcode_Error());
    read({"", "   ", "! vary rxyz", "  !fix", "dfix 1.0 Fe1 Fe2", "variable rxyz"});
    EXPECT_FALSE(Refcode_Error());
    EXPECT_EQ(refcode_module().params.RefParam_Count, 0);
}

struct Reader_Case {
    std::vector<std::string> lines;
    std::vector<std::string> names;
    int constraints;
    const char* error;
};

TEST_F(MagneticReader, LinesDispatchTheirGroups) {
    const std::vector<Reader_Case> cases{
        // The group before the first key is handled first.
        {{"vary Rx_Fe1 Rxyz Fe2"}, {"Rx_Fe1", "Rx_Fe2", "Ry_Fe2", "Rz_Fe2"}, 0, ""},
        {{"VARY MXYZ", "FIX RXYZ FE1 IXYZ FE2"}, {"Ix_Fe1", "Iy_Fe1", "Iz_Fe1", "Rx_Fe2", "Ry_Fe2", "Rz_Fe2"}, 0, ""},
        {{"vary rxyz Fe1 ! Fe2", "fixed Ry_Fe1"}, {"Rx_Fe1", "Rz_Fe1"}, 0, ""},
        {{"vary magd dom1"}, {"dom1"}, 0, ""},
        {{"vary magd"}, {}, 0, ""},
        {{"vary magd dom2 dom1", "vary magd dom1"}, {"dom1", "dom2"}, 0, ""},
        {{"vary magd dom1 dom2", "fix magd dom1"}, {"dom2"}, 0, ""},
        // Equal lines: of atoms before any fix or vary and after an rxyz
        // group, of populations after a magd group.
        {{"vary Rx_Fe1", "equal Rx_Fe1 Rx_Fe2"}, {"Rx_Fe1"}, 1, ""},
        {{"vary magd dom1 dom2 dom3", "equal dom1 dom2 -1 dom3"}, {"dom1"}, 2, ""},
        {{"vary magd dom1 dom2 dom3", "vary rxyz Fe1", "equal Rx_Fe1 Rx_Fe2"}, {"dom1", "dom2", "dom3", "Rx_Fe1",
                                                                             "Ry_Fe1", "Rz_Fe1"}, 1, ""},
        {{"vary rxyz Fe1 magd dom1", "equal Rx_Fe1 Rx_Fe2"}, {"Rx_Fe1", "Ry_Fe1", "Rz_Fe1", "dom1"}, 0,
         "The name Rx_Fe1 does not fit any known code-name of Lattica "},
        // A failing group ends the reading; a failing equal line does not,
        // and is reported at the end.
        {{"vary rxyz Fe1", "vary Q_Fe1", "vary rxyz Fe2"}, {"Rx_Fe1", "Ry_Fe1", "Rz_Fe1"}, 0,
         "Code-name not found for Q_Fe1"},
        {{"equal Rx_Fe1 Rx_Fe2", "vary rxyz Fe2"}, {"Rx_Fe2", "Ry_Fe2", "Rz_Fe2"}, 0,
         "No refinable parameter was selected for Rx_Fe1"},
        {{"vary Rxyz_Fe1"}, {}, 0, "Code-name not found for Rxyz_Fe1"},
    };
    for (const Reader_Case& c : cases) {
        SCOPED_TRACE(c.lines.back());
        reset_module(60);
        atoms = mag_list({mag_atom("Fe1", 1), mag_atom("Fe2", 1)});
        domains = domains_of({"dom1", "dom2", "dom3"}, false);
        read(c.lines);
        EXPECT_EQ(Refcode_Error_Message(), std::string(c.error));
        EXPECT_EQ(names_in_use(), c.names);
        EXPECT_EQ(refcode_module().Constraint_Count, c.constraints);
    }
}

// "vary magd dom1": bounds 0 and 1, step 0.01, condition 1, owner 0, the
// population's value; a second vary keeps the number.
TEST_F(MagneticReader, DomainVaryEntersThePopulation) {
    domains.Pop[0][0] = 0.7f;
    read({"vary magd dom1", "vary magd DOM1"});
    ASSERT_FALSE(Refcode_Error()) << Refcode_Error_Message();
    const RefParam_List& p = refcode_module().params;
    ASSERT_EQ(p.RefParam_Count, 1);
    EXPECT_EQ(domains.Pop_Code[0][0], 1);
    EXPECT_FLOAT_EQ(domains.Pop_Mult[0][0], 1.0f);
    EXPECT_FLOAT_EQ(p.Param_Value[0], 0.7f);
    EXPECT_EQ(p.Param_Bounds[0], (std::array<float, 3>{0.0f, 1.0f, 0.01f}));
    EXPECT_EQ(p.Param_Condition[0], 1);
    EXPECT_EQ(p.Param_Owner[0], 0);
}

struct Domain_Case {
    bool chirality;
    std::vector<std::string> names;  // after an empty vary of every population
};

// An empty magd text selects every population: per domain the first and,
// with chirality, the second, with bounds 0.
TEST_F(MagneticReader, EmptyDomainTextSelectsEveryPopulation) {
    const std::vector<Domain_Case> cases{{false, {"dom1", "dom2", "dom3"}},
                                         {true, {"dom1", "dom1c", "dom2", "dom2c", "dom3", "dom3c"}}};
    for (const Domain_Case& c : cases) {
        SCOPED_TRACE(c.chirality);
        reset_module(60);
        domains = domains_of({"dom1", "dom2", "dom3"}, c.chirality);
        Read_Domain_Fix_Vary(4, "var", "", domains);
        ASSERT_FALSE(Refcode_Error()) << Refcode_Error_Message();
        EXPECT_EQ(names_in_use(), c.names);
        EXPECT_EQ(refcode_module().params.Param_Bounds[0], (std::array<float, 3>{0.0f, 0.0f, 0.0f}));
        // A named second population with chirality only.
        Read_Domain_Fix_Vary(4, "fix", "magd dom2c", domains);
        EXPECT_EQ(static_cast<int>(names_in_use().size()), static_cast<int>(c.names.size()) - (c.chirality ? 1 : 0));
        EXPECT_EQ(domains.Pop_Code[1][1], 0);
    }
}

struct Pop_Case {
    int kind;
    const char* directive;
    int domain, population;
    bool chirality;
    int num_domains;
    const char* error;
    int count;  // parameters afterwards
};

TEST_F(MagneticReader, DomainPopulationCases) {
    const std::vector<Pop_Case> cases{
        {4, "var", 1, 1, false, 3, "", 1},
        {4, "var", 3, 2, true, 3, "", 1},
        {4, "var", 24, 2, true, 24, "", 1},
        {4, "fix", 1, 1, false, 3, "", 0},
        {4, "set", 1, 1, false, 3, "", 0},
        {1, "var", 1, 1, false, 3, "", 0},
        {-1, "fix", 1, 1, false, 3, "", 0},
        {0, "var", 1, 1, false, 3, "Option not defined", 0},
        {2, "fix", 1, 1, false, 3, "Option not defined", 0},
        {3, "var", 1, 1, false, 3, "Option not defined", 0},
        {5, "var", 1, 1, false, 3, "Option not defined", 0},
        {4, "var", 0, 1, false, 3, "Number of domains no defined", 0},
        {4, "var", 4, 1, false, 3, "Number of domains no defined", 0},
        {4, "var", 25, 1, true, 24, "Number of domains no defined", 0},
        {4, "var", 1, 2, false, 3, "Number of population no defined", 0},
        {4, "var", 1, 0, true, 3, "Number of population no defined", 0},
        {4, "var", 1, 1, true, 25, "Number of magnetic domains out of range (0 to 24): 25", 0},
    };
    for (const Pop_Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.kind) + c.directive + " " + std::to_string(c.domain) + "," +
                     std::to_string(c.population));
        reset_module(60);
        domains = domains_of({"dom1", "dom2", "dom3"}, c.chirality);
        domains.Num_Domains = c.num_domains;
        Fix_Vary_Domain_Pop(c.kind, c.directive, c.domain, c.population, 0.0f, 1.0f, 0.01f, 1, domains);
        EXPECT_EQ(Refcode_Error_Message(), std::string(c.error));
        EXPECT_EQ(refcode_module().params.RefParam_Count, c.count);
    }
}

// More domains than the record holds: every domain routine refuses, the
// reader stops at the group.
TEST_F(MagneticReader, DomainCountAboveTheRecordIsRefused) {
    domains.Num_Domains = 30;
    const std::string message = "Number of magnetic domains out of range (0 to 24): 30";
    read({"vary magd", "vary rxyz Fe1"});
    EXPECT_EQ(Refcode_Error_Message(), message);
    EXPECT_EQ(refcode_module().params.RefParam_Count, 0);
    read({"vary magd dom1"});
    EXPECT_EQ(Refcode_Error_Message(), message);
    domains.Num_Domains = 3;
    read({"vary magd dom1 dom2"});
    domains.Num_Domains = 30;
    read({"vary magd dom1", "equal dom1 dom2"});
    EXPECT_EQ(Refcode_Error_Message(), message);
    EXPECT_EQ(refcode_module().Constraint_Count, 0);
}

// A list with room for 2: the third population is refused and the refusal
// stays reported although later populations are looked at no more.
TEST_F(MagneticReader, FullListIsRefusedForPopulations) {
    reset_module(2);
    read({"vary magd dom1 dom2 dom3"});
    EXPECT_EQ(Refcode_Error_Message(),
              std::string("No room for the refinable parameter dom3: the list holds at most 2 parameters"));
    EXPECT_EQ(names_in_use(), (std::vector<std::string>{"dom1", "dom2"}));
    EXPECT_EQ(domains.Pop_Code[0][2], 0);
}

// After mixed fix, vary and equal lines the codes of the atoms' moment sets
// and of the populations, visited through the slot visitors, use exactly
// the numbers 1..RefParam_Count, and every entry's namesake slot (the slot
// whose code name and label make the entry's name) holds that number with
// multiplier 1. Removals from the atoms renumber the populations and the
// other way round (the last line removes a number below the atoms' ones).
TEST_F(MagneticReader, CodesStayDenseAndPointAtTheirEntries) {
    atoms = mag_list({mag_atom("Fe1", 2), mag_atom("Fe2", 1), mag_atom("Mn3", 3)});
    domains = domains_of({"dom1", "dom2", "dom3"}, true);
    read({"vary mxyz Fe1 Rxyz Mn3", "vary MagPh_Fe2 C1_Fe1 C9_Mn3 Iphi_Fe2 0 3.14", "fix Ry_Fe1 ixyz Fe1",
          "equal Rx_Mn3 Rx_Fe1 -1 Rz_Fe1", "vary magd dom1 dom1c dom2 dom3 dom3c", "equal dom1 dom1c -1 dom2",
          "fix magd dom3c", "vary Magd dom3c Rxyz Fe2", "equal C1_Fe1 C9_Mn3 2", "fix Rz_Mn3", "fix magd dom1"});
    ASSERT_FALSE(Refcode_Error()) << Refcode_Error_Message();
    const RefParam_List& p = refcode_module().params;
    std::set<int> used;
    For_Each_Magnetic_Slot(atoms, [&](int& code, float&) {
        if (code != 0) used.insert(code);
    });
    For_Each_Domain_Population(domains, [&](int& code, float&, int, int) {
        if (code != 0) used.insert(code);
    });
    std::set<int> all;
    for (int n = 1; n <= p.RefParam_Count; ++n) all.insert(n);
    EXPECT_EQ(used, all);
    // Worked by hand line by line (entries in order of creation, the
    // removed ones closing up).
    EXPECT_EQ(names_in_use(), (std::vector<std::string>{"Rx_Mn3", "Ry_Mn3", "MagPh_Fe2", "C1_Fe1", "Iphi_Fe2",
                                                        "dom3", "dom3c", "Rx_Fe2", "Ry_Fe2", "Rz_Fe2"}));
    for (int n = 1; n <= p.RefParam_Count; ++n) {
        const std::string name(core::trim_right(p.Param_Name[static_cast<std::size_t>(n - 1)]));
        SCOPED_TRACE(name);
        int holders = 0;
        for (crystal::Magnetic_Atom_Record& a : atoms.Atoms)
            for (int row = 1; row <= 25; ++row)
                if (Row_Names[static_cast<std::size_t>(row - 1)] + std::string(core::trim_right(a.Label)) == name) {
                    EXPECT_EQ(code_at(a, a.Slot_Count - 1, row), n);
                    EXPECT_FLOAT_EQ(mult_at(a, a.Slot_Count - 1, row), 1.0f);
                    ++holders;
                }
        for (std::size_t c = 0; c < 2; ++c)
            for (std::size_t d = 0; d < 3; ++d)
                if (std::string(core::trim_right(domains.Pop_Label[c][d])) == name) {
                    EXPECT_EQ(domains.Pop_Code[c][d], n);
                    ++holders;
                }
        EXPECT_EQ(holders, 1);
    }
    // The tied slots follow their references.
    EXPECT_EQ(code_at(atoms.Atoms[0], 1, 1), 1);  // Rx_Fe1 follows Rx_Mn3 with -1
    EXPECT_FLOAT_EQ(mult_at(atoms.Atoms[0], 1, 1), -1.0f);
    EXPECT_EQ(code_at(atoms.Atoms[0], 1, 3), 1);  // and Rz_Fe1 with Rx_Mn3's 1
    EXPECT_FLOAT_EQ(mult_at(atoms.Atoms[0], 1, 3), 1.0f);
    EXPECT_EQ(code_at(atoms.Atoms[2], 2, 22), 4);  // C9_Mn3 follows C1_Fe1 with 2
    EXPECT_FLOAT_EQ(mult_at(atoms.Atoms[2], 2, 22), 2.0f);
    EXPECT_EQ(domains.Pop_Code[1][0], 0);  // dom1c and dom2 left with dom1
    EXPECT_EQ(domains.Pop_Code[0][1], 0);
    EXPECT_EQ(refcode_module().Constraint_Count, 5);
    EXPECT_FLOAT_EQ(p.Param_Bounds[4][1], 3.14f);
}

}  // namespace
}  // namespace kestrel::coolsearch
