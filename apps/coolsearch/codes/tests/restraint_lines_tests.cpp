// SPDX-License-Identifier: GPL-3.0-or-later
// The dfix, afix and tfix lines: the records they store, their messages, a
// bad line among good ones, and lines that do not fit the sized room.
#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "kestrel/core/fixed_text.hpp"
#include "kestrel/core/text_numbers.hpp"
#include "refcodes.hpp"

namespace kestrel::coolsearch {
namespace {

// Atoms 1..6 of the list.
crystal::Atom_List test_atoms() {
    crystal::Atom_List list;
    for (const char* label : {"Ti1", "O1", "O2", "C1", "C2", "H1"}) {
        crystal::Atom_Record r;
        r.Label = core::fixed(label, 20);
        list.Atoms.push_back(r);
    }
    list.Num_Atoms = static_cast<int>(list.Atoms.size());
    return list;
}

core::File_Line_List lines_of(const std::vector<std::string>& lines) {
    core::File_Line_List list;
    list.Line_Count = static_cast<int>(lines.size());
    for (const auto& l : lines) list.Lines.push_back(core::fixed(l, core::file_line_length));
    return list;
}

const std::string no_code(8, ' ');
std::string code(const char* c) {
    return core::fixed(c, 8);
}

enum class Kind { Dfix, Afix, Tfix };

void read_line(Kind kind, const std::string& text, const crystal::Atom_List& atoms) {
    switch (kind) {
        case Kind::Dfix:
            Read_Dfix_Line(text, atoms);
            break;
        case Kind::Afix:
            Read_Afix_Line(text, atoms);
            break;
        case Kind::Tfix:
            Read_Tfix_Line(text, atoms);
            break;
    }
}

// One stored record, whatever its kind: the atoms written (0 past the
// kind's number) and the codes of atoms 2..4.
struct Expected_Record {
    float target, sigma;
    std::array<int, 4> atoms;
    std::array<std::string, 3> codes;
};

struct Line_Case {
    const char* name;
    Kind kind;
    std::string text;  // the line after its keyword
    std::vector<Expected_Record> records;
    std::string message;  // empty: no error
};

class Restraint_Lines : public ::testing::Test {
  protected:
    void SetUp() override { refcode_module() = Refcode_Module{}; }
    void TearDown() override { refcode_module() = Refcode_Module{}; }
    // Room for ten restraints of each kind.
    static void make_room() {
        Refcode_Module& m = refcode_module();
        m.Distance_Restraints.assign(10, {});
        m.Angle_Restraints.assign(10, {});
        m.Torsion_Restraints.assign(10, {});
    }
};

template <class Record>
void expect_records(const std::vector<Record>& stored, int count, const Line_Case& c) {
    ASSERT_EQ(count, static_cast<int>(c.records.size())) << c.name;
    for (std::size_t k = 0; k < c.records.size(); ++k) {
        const Record& r = stored[k];
        const Expected_Record& e = c.records[k];
        float target, calc;
        if constexpr (requires { r.Dobs; }) {
            target = r.Dobs;
            calc = r.Dcalc;
        } else {
            target = r.Ang_obs;
            calc = r.Ang_calc;
        }
        EXPECT_FLOAT_EQ(target, e.target) << c.name << " record " << k;
        EXPECT_EQ(calc, 0.0f) << c.name;
        EXPECT_FLOAT_EQ(r.Sigma, e.sigma) << c.name << " record " << k;
        for (std::size_t a = 0; a < r.Atoms.size(); ++a)
            EXPECT_EQ(r.Atoms[a], e.atoms[a]) << c.name << " atom " << a;
        for (std::size_t s = 0; s < r.Symm_Codes.size(); ++s)
            EXPECT_EQ(r.Symm_Codes[s], e.codes[s]) << c.name << " code " << s;
    }
}

// Atoms: 1 Ti1, 2 O1, 3 O2, 4 C1, 5 C2, 6 H1. Sigmas: absent gives 0.02
// (DFIX), 0.2 (AFIX), 0.5 (TFIX); a given one below 0.0001, 0.001, 0.02 is
// raised to it. Messages are built by hand from the message table, with
// the text after the keyword as the line's own.
TEST_F(Restraint_Lines, LinesStoreTheirGroupsOrGiveTheirMessage) {
    const std::vector<Line_Case> cases = {
        {"dfix no sigma", Kind::Dfix, "1.54 C1 C2", {{1.54f, 0.02f, {4, 5}, {no_code}}}, ""},
        {"dfix zero sigma raised",
         Kind::Dfix,
         "2.0 0 Ti1 O1",
         {{2.0f, 0.0001f, {1, 2}, {no_code}}},
         ""},
        {"dfix negative sigma raised, negative target kept",
         Kind::Dfix,
         "-1.5 -0.5 Ti1 O1",
         {{-1.5f, 0.0001f, {1, 2}, {no_code}}},
         ""},
        {"dfix two pairs share target and sigma",
         Kind::Dfix,
         "1.95 0.01 Ti1 O1 Ti1 O2",
         {{1.95f, 0.01f, {1, 2}, {no_code}}, {1.95f, 0.01f, {1, 3}, {no_code}}},
         ""},
        {"dfix second atom with symmetry",
         Kind::Dfix,
         "1.95 0.01 Ti1 O1_2.565",
         {{1.95f, 0.01f, {1, 2}, {code("_2.565")}}},
         ""},
        {"dfix other letter case",
         Kind::Dfix,
         "1.95 0.01 tI1 o2",
         {{1.95f, 0.01f, {1, 3}, {no_code}}},
         ""},
        {"dfix quoted label", Kind::Dfix, "1.1 \"C1\" H1", {{1.1f, 0.02f, {4, 6}, {no_code}}}, ""},
        {"dfix first atom with symmetry",
         Kind::Dfix,
         "1.95 0.01 Ti1_2.565 O1",
         {},
         " The first atom in DFIX command must belong to the asymmetric unit: 1.95 0.01 Ti1_2.565 "
         "O1"},
        {"dfix odd label count: second group lacks an atom",
         Kind::Dfix,
         "1.95 0.01 Ti1 O1 Ti1",
         {},
         "  Some atom names in1.95 0.01 Ti1 O1 Ti1 not found in the asymmetric unit"},
        {"dfix unknown label",
         Kind::Dfix,
         "1.95 0.01 Ti1 Zr1",
         {},
         "  Some atom names in1.95 0.01 Ti1 Zr1 not found in the asymmetric unit"},
        {"dfix symmetry suffix on an unknown label",
         Kind::Dfix,
         "1.95 Ti1 Zr1_2.555",
         {},
         "  Some atom names in1.95 Ti1 Zr1_2.555 not found in the asymmetric unit"},
        {"dfix label first", Kind::Dfix, "Ti1 O1 1.95", {}, "Error in DFIX line: Ti1 O1 1.95"},
        {"dfix distance and sigma only",
         Kind::Dfix,
         "1.95 0.01",
         {},
         "Illegal DFIX command  1.95 0.01"},
        {"dfix trailing blanks left out of the message",
         Kind::Dfix,
         "1.95 0.01    ",
         {},
         "Illegal DFIX command  1.95 0.01"},
        {"dfix blank text", Kind::Dfix, "     ", {}, ""},
        {"afix no sigma",
         Kind::Afix,
         "90 O1 Ti1 O2",
         {{90.0f, 0.2f, {2, 1, 3}, {no_code, no_code}}},
         ""},
        {"afix small sigma raised, third atom with symmetry",
         Kind::Afix,
         "109.5 0.0005 H1 C1 C2_3.455",
         {{109.5f, 0.001f, {6, 4, 5}, {no_code, code("_3.455")}}},
         ""},
        {"afix two triples",
         Kind::Afix,
         "120 1.5 C1 C2 H1 C2 C1_2.555 O1_2.555",
         {{120.0f, 1.5f, {4, 5, 6}, {no_code, no_code}},
          {120.0f, 1.5f, {5, 4, 2}, {code("_2.555"), code("_2.555")}}},
         ""},
        {"afix missing third atom",
         Kind::Afix,
         "109.5 H1 C1",
         {},
         "  Some atom names in 109.5 H1 C1 not found in the asymmetric unit"},
        {"afix first atom with symmetry",
         Kind::Afix,
         "109.5 0.5 H1_2.555 C1 C2",
         {},
         " The first atom in AFIX command must belong to the asymmetric unit: 109.5 0.5 H1_2.555 "
         "C1 C2"},
        {"afix no angle", Kind::Afix, "abc H1 C1 C2", {}, "Error in AFIX line: abc H1 C1 C2"},
        {"afix angle only", Kind::Afix, "109.5", {}, "Illegal AFIX command  109.5"},
        {"tfix no sigma",
         Kind::Tfix,
         "180 C1 C2 O1 Ti1",
         {{180.0f, 0.5f, {4, 5, 2, 1}, {no_code, no_code, no_code}}},
         ""},
        {"tfix two quadruples, sigma raised",
         Kind::Tfix,
         "60 0.001 C1 C2_4.556 O1 Ti1_1.554 C2 C1 O2 H1",
         {{60.0f, 0.02f, {4, 5, 2, 1}, {code("_4.556"), no_code, code("_1.554")}},
          {60.0f, 0.02f, {5, 4, 3, 6}, {no_code, no_code, no_code}}},
         ""},
        {"tfix first atom with symmetry",
         Kind::Tfix,
         "60 1.0 C1_2.555 C2 O1 Ti1",
         {},
         " The first atom in TFIX must belong to the asymmetric unit: 60 1.0 C1_2.555 C2 O1 Ti1"},
        {"tfix three atoms",
         Kind::Tfix,
         "60 C1 C2 O1",
         {},
         "  Some atom names in60 C1 C2 O1 not found in the asymmetric unit"},
        {"tfix no angle", Kind::Tfix, "x C1 C2 O1 Ti1", {}, "Error in TFIX line: x C1 C2 O1 Ti1"},
        {"tfix angle only", Kind::Tfix, "60", {}, "Illegal TFIX command  60"},
    };
    const crystal::Atom_List atoms = test_atoms();
    for (const Line_Case& c : cases) {
        refcode_module() = Refcode_Module{};
        make_room();
        read_line(c.kind, c.text, atoms);
        const Refcode_Module& m = refcode_module();
        EXPECT_EQ(Refcode_Error(), !c.message.empty()) << c.name;
        EXPECT_EQ(Refcode_Error_Message(), c.message) << c.name;
        switch (c.kind) {
            case Kind::Dfix:
                expect_records(m.Distance_Restraints, m.Distance_Restraint_Count, c);
                break;
            case Kind::Afix:
                expect_records(m.Angle_Restraints, m.Angle_Restraint_Count, c);
                break;
            case Kind::Tfix:
                expect_records(m.Torsion_Restraints, m.Torsion_Restraint_Count, c);
                break;
        }
        // The other lists are never touched.
        if (c.kind != Kind::Dfix) {
            EXPECT_EQ(m.Distance_Restraint_Count, 0) << c.name;
        }
        if (c.kind != Kind::Afix) {
            EXPECT_EQ(m.Angle_Restraint_Count, 0) << c.name;
        }
        if (c.kind != Kind::Tfix) {
            EXPECT_EQ(m.Torsion_Restraint_Count, 0) << c.name;
        }
        EXPECT_EQ(m.Distance_Restraints.size(), 10u) << c.name;
    }
}

// A bad AFIX line, then a good DFIX line: the distance is stored and the
// angle's message is still the module's error; a later bad line replaces
// it, and restraints of earlier lines stay.
TEST_F(Restraint_Lines, AnErrorLineThenAGoodOne) {
    make_room();
    const crystal::Atom_List atoms = test_atoms();
    Read_Afix_Line("109.5 H1 C1 Xx", atoms);
    Read_Dfix_Line("1.54 C1 C2", atoms);
    const Refcode_Module& m = refcode_module();
    EXPECT_TRUE(Refcode_Error());
    EXPECT_EQ(Refcode_Error_Message(),
              "  Some atom names in 109.5 H1 C1 Xx not found in the asymmetric unit");
    EXPECT_EQ(m.Angle_Restraint_Count, 0);
    ASSERT_EQ(m.Distance_Restraint_Count, 1);
    EXPECT_EQ(m.Distance_Restraints[0].Atoms, (std::array<int, 2>{4, 5}));
    Read_Dfix_Line("C1 C2", atoms);
    EXPECT_EQ(Refcode_Error_Message(), "Error in DFIX line: C1 C2");
    EXPECT_EQ(m.Distance_Restraint_Count, 1);
    EXPECT_FLOAT_EQ(m.Distance_Restraints[0].Dobs, 1.54f);
}

// Sized over "DFIX 1.95 0.01 Ti1 O1 Ti1 O2" (6 words after the keyword,
// even: 6/2 - 1 = 2 restraints), the line read once fills the list; read a
// second time it would write past it: refused whole, nothing changed. A
// list sized over a shorter line (3 words: 1 restraint) refuses a longer
// line than it was sized for, even with one place free.
TEST_F(Restraint_Lines, AFullListRefusesTheLine) {
    const crystal::Atom_List atoms = test_atoms();
    std::string line = "DFIX 1.95 0.01 Ti1 O1 Ti1 O2";
    Size_Restraint_Lists(lines_of({line}));
    Refcode_Module& m = refcode_module();
    ASSERT_EQ(m.Distance_Restraints.size(), 2u);
    core::Cut_First_Word(line);
    Read_Dfix_Line(line, atoms);
    EXPECT_FALSE(Refcode_Error());
    EXPECT_EQ(m.Distance_Restraint_Count, 2);
    Read_Dfix_Line(line, atoms);
    EXPECT_TRUE(Refcode_Error());
    EXPECT_EQ(Refcode_Error_Message(),
              "No room for the 2 restraints of the DFIX line in the distance list (2 of 2 in use): "
              "1.95 0.01 Ti1 O1 Ti1 O2");
    EXPECT_EQ(m.Distance_Restraint_Count, 2);
    EXPECT_EQ(m.Distance_Restraints.size(), 2u);
    EXPECT_EQ(m.Distance_Restraints[1].Atoms, (std::array<int, 2>{1, 3}));

    Size_Restraint_Lists(
        lines_of({"DFIX 1.95 Ti1 O1", "AFIX 90 O1 Ti1 O2", "TFIX 180 C1 C2 O1 Ti1"}));
    Clear_Refcode_Error();
    ASSERT_EQ(m.Distance_Restraints.size(), 1u);
    Read_Dfix_Line("1.95 0.01 Ti1 O1 Ti1 O2", atoms);
    EXPECT_TRUE(Refcode_Error());
    EXPECT_EQ(m.Distance_Restraint_Count, 0);
    // The angle and torsion lists refuse in the same way.
    Read_Afix_Line("90 O1 Ti1 O2", atoms);
    Read_Afix_Line("90 O1 Ti1 O2", atoms);
    EXPECT_EQ(Refcode_Error_Message(),
              "No room for the 1 restraints of the AFIX line in the angle list (1 of 1 in use): 90 "
              "O1 Ti1 O2");
    EXPECT_EQ(m.Angle_Restraint_Count, 1);
    Read_Tfix_Line("180 C1 C2 O1 Ti1", atoms);
    Read_Tfix_Line("180 C1 C2 O1 Ti1", atoms);
    EXPECT_EQ(Refcode_Error_Message(),
              "No room for the 1 restraints of the TFIX line in the torsion list (1 of 1 in use): "
              "180 C1 C2 O1 Ti1");
    EXPECT_EQ(m.Torsion_Restraint_Count, 1);
}

// Lines of a kind the sizing found none of are ignored without a message,
// bad ones too.
TEST_F(Restraint_Lines, AListWithoutRoomIgnoresItsLines) {
    const crystal::Atom_List atoms = test_atoms();
    Size_Restraint_Lists(lines_of({"AFIX 90 O1 Ti1 O2"}));
    Read_Dfix_Line("1.54 C1 C2", atoms);
    Read_Tfix_Line("not a number", atoms);
    EXPECT_FALSE(Refcode_Error());
    EXPECT_EQ(refcode_module().Distance_Restraint_Count, 0);
    EXPECT_TRUE(refcode_module().Distance_Restraints.empty());
    EXPECT_EQ(refcode_module().Torsion_Restraint_Count, 0);
}

// The sizing and the readers agree on well-formed lines: every list is
// exactly full after its own lines are read.
TEST_F(Restraint_Lines, SizedListsFillExactly) {
    const crystal::Atom_List atoms = test_atoms();
    const std::vector<std::string> lines = {"DFIX 1.95 Ti1 O1",
                                            "DFIX 1.95 0.01 Ti1 O1 Ti1 O2",
                                            "dfix 1.4 C1 C2 C2 O1 O1 C1_2.555",
                                            "AFIX 90 O1 Ti1 O2",
                                            "AFIX 109 0.5 H1 C1 C2 H1 C1 O1",
                                            "TFIX 180 C1 C2 O1 Ti1",
                                            "TFIX 60 2 C1 C2 O1 Ti1 C2 C1 O2 H1"};
    Size_Restraint_Lists(lines_of(lines));
    const Refcode_Module& m = refcode_module();
    for (std::string line : lines) {
        std::string keyword;
        keyword.resize(4);
        core::Cut_First_Word(line, nullptr, &keyword);
        if (keyword == "DFIX" || keyword == "dfix") Read_Dfix_Line(line, atoms);
        if (keyword == "AFIX") Read_Afix_Line(line, atoms);
        if (keyword == "TFIX") Read_Tfix_Line(line, atoms);
        ASSERT_FALSE(Refcode_Error()) << line << ": " << Refcode_Error_Message();
    }
    // 1 + 2 + 3 distances, 1 + 2 angles, 1 + 2 torsions.
    EXPECT_EQ(m.Distance_Restraints.size(), 6u);
    EXPECT_EQ(m.Distance_Restraint_Count, 6);
    EXPECT_EQ(m.Angle_Restraints.size(), 3u);
    EXPECT_EQ(m.Angle_Restraint_Count, 3);
    EXPECT_EQ(m.Torsion_Restraints.size(), 3u);
    EXPECT_EQ(m.Torsion_Restraint_Count, 3);
    EXPECT_EQ(m.Distance_Restraints[5].Atoms, (std::array<int, 2>{2, 4}));
    EXPECT_EQ(m.Distance_Restraints[4].Atoms, (std::array<int, 2>{5, 2}));
    EXPECT_EQ(m.Distance_Restraints[4].Symm_Codes[0], no_code);
    EXPECT_EQ(m.Distance_Restraints[5].Symm_Codes[0], code("_2.555"));
}

// Words beyond those a line may hold (20 for DFIX, 30 for AFIX and TFIX)
// and an unclosed quote refuse the line instead of dropping its last words.
TEST_F(Restraint_Lines, OverlongAndUnquotedLinesAreRefused) {
    make_room();
    const crystal::Atom_List atoms = test_atoms();
    std::string dfix = "1.5 0.1";
    for (int k = 0; k < 9; ++k) dfix += " C1 C2";  // 20 words: 9 groups, accepted
    Read_Dfix_Line(dfix, atoms);
    EXPECT_FALSE(Refcode_Error());
    EXPECT_EQ(refcode_module().Distance_Restraint_Count, 9);
    Read_Dfix_Line(dfix + " C1", atoms);  // 21 words
    EXPECT_EQ(Refcode_Error_Message(), "Too many words in DFIX line (at most 20): " + dfix + " C1");
    EXPECT_EQ(refcode_module().Distance_Restraint_Count, 9);
    std::string afix = "90";
    for (int k = 0; k < 10; ++k) afix += " O1 Ti1 O2";  // 31 words
    Read_Afix_Line(afix, atoms);
    EXPECT_EQ(Refcode_Error_Message().substr(0, 42), "Too many words in AFIX line (at most 30): ");
    EXPECT_EQ(refcode_module().Angle_Restraint_Count, 0);
    Clear_Refcode_Error();
    Read_Dfix_Line("1.5 C1 C2 C1 \"C2", atoms);
    EXPECT_EQ(Refcode_Error_Message(), "Non balanced quotes in DFIX line: 1.5 C1 C2 C1 \"C2");
    EXPECT_EQ(refcode_module().Distance_Restraint_Count, 9);
}

// Two atoms with one label: the first of the list is the one restrained;
// an atom with a blank label is never taken for a missing word.
TEST_F(Restraint_Lines, TheFirstAtomOfALabelIsTaken) {
    make_room();
    crystal::Atom_List atoms = test_atoms();
    crystal::Atom_Record twin;
    twin.Label = core::fixed("C1", 20);
    atoms.Atoms.push_back(twin);                    // atom 7, a second C1
    atoms.Atoms.push_back(crystal::Atom_Record{});  // atom 8, blank label
    atoms.Num_Atoms = 8;
    Read_Dfix_Line("1.5 H1 C1", atoms);
    ASSERT_FALSE(Refcode_Error());
    EXPECT_EQ(refcode_module().Distance_Restraints[0].Atoms, (std::array<int, 2>{6, 4}));
    Read_Dfix_Line("1.5 H1 C1 H1", atoms);
    EXPECT_EQ(Refcode_Error_Message(),
              "  Some atom names in1.5 H1 C1 H1 not found in the asymmetric unit");
    EXPECT_EQ(refcode_module().Distance_Restraint_Count, 1);
}

}  // namespace
}  // namespace kestrel::coolsearch
