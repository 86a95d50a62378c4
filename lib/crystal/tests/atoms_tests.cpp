// SPDX-License-Identifier: GPL-3.0-or-later
#include "kestrel/crystal/atoms.hpp"

#include <gtest/gtest.h>

namespace kestrel::crystal {
namespace {

// The record is filled with non-default values first, so a reset that skipped one of these four
// fields would be caught.
TEST(AtomRecord, ResetGivesTheDefaults) {
    Atom_Record a;
    a.Label = "Fe1";
    a.Occ = 0.5f;
    a.Free_Code[24] = 7;
    a.Active = false;
    Reset_Atom_Record(a);
    // Text fields are padded with blanks to a fixed width, so an emptied label is twenty spaces
    // and not an empty string.
    EXPECT_EQ(a.Label, std::string(20, ' '));
    EXPECT_EQ(a.Chem_Symbol, "  ");
    EXPECT_EQ(a.Scatt_Symbol, "    ");
    EXPECT_EQ(a.Wyckoff, ".");
    EXPECT_TRUE(a.Active);
    EXPECT_EQ(a.Z, 0);
    EXPECT_EQ(a.Mult, 0);
    EXPECT_EQ(a.Occ, 0.0f);
    EXPECT_EQ(a.Free_Code[24], 0);
    EXPECT_EQ(a.Aniso_Kind, "none");
    EXPECT_EQ(a.Thermal_Kind, "isotr");
    EXPECT_EQ(a.Info.substr(0, 5), "None ");
    EXPECT_EQ(a.Info.size(), 40u);
}

TEST(AtomList, AllocationKeepsTheCountAndReleasesTheOldAtoms) {
    Atom_List list;
    // Starts as true so that the check below proves the call wrote the flag on success.
    bool failed = true;
    Allocate_Atom_List(4, list, &failed);
    EXPECT_FALSE(failed);
    ASSERT_EQ(list.Atoms.size(), 4u);
    list.Atoms[0].Label = "first";
    Allocate_Atom_List(2, list);
    EXPECT_EQ(list.Num_Atoms, 2);
    ASSERT_EQ(list.Atoms.size(), 2u);
    EXPECT_EQ(list.Atoms[0], Atom_Record{});  // the first array's atoms are gone
    // A count of zero or less is not a failure, and it is stored as given: -3 leaves Num_Atoms at
    // -3 beside an empty Atoms.
    for (int n : {0, -3}) {
        Allocate_Atom_List(n, list, &failed);
        EXPECT_EQ(list.Num_Atoms, n);
        EXPECT_TRUE(list.Atoms.empty());
        EXPECT_FALSE(failed);
    }
    Allocate_Atom_List(3, list);
    // Freeing drops the atoms but keeps the count, so after it Num_Atoms no longer tells how many
    // elements may be indexed; Atoms.size() does.
    Free_Atom_List(list);
    EXPECT_EQ(list.Num_Atoms, 3);
    EXPECT_TRUE(list.Atoms.empty());
    Free_Atom_List(list);  // a list without atoms: nothing happens
    EXPECT_TRUE(list.Atoms.empty());
}

TEST(AtomList, CopyReplacesTheTargetWhole) {
    Atom_List source, target;
    Allocate_Atom_List(3, source);
    const char* labels[] = {"Si1", "O1", "O2"};
    for (int i = 0; i < 3; ++i) {
        source.Atoms[i].Label.replace(0, 3, labels[i]);
        source.Atoms[i].Wyckoff = "abc"[i];
        source.Atoms[i].Info = Atom_Record::fixed_info("site " + std::to_string(i));
        source.Atoms[i].Coords = {0.1f * i, 0.2f, 0.3f};
    }
    // The target starts longer than the source, so atoms left over from the old ten would show in
    // the size check.
    Allocate_Atom_List(10, target);
    Copy_Atom_List(source, target);
    EXPECT_EQ(target.Num_Atoms, 3);
    ASSERT_EQ(target.Atoms.size(), 3u);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(target.Atoms[i], source.Atoms[i]);
    // A copy that emptied the target before reading the source would lose all three atoms here.
    Copy_Atom_List(target, target);  // onto itself: unchanged
    EXPECT_EQ(target.Atoms.size(), 3u);
    EXPECT_EQ(target.Atoms[2], source.Atoms[2]);
}

TEST(AtomList, UequivFromTheAnisoValues) {
    Crystal_Cell cell;
    Build_Crystal_Cell({10, 10, 10}, {90, 90, 90}, cell);
    Atom_List list;
    Allocate_Atom_List(2, list);
    // The three leading values are the diagonal terms: (0.01 + 0.02 + 0.03) / 3 = 0.02. Atom 0
    // keeps its allocated values and must give exactly zero.
    list.Atoms[1].Aniso = {0.01f, 0.02f, 0.03f, 0, 0, 0};
    Set_Uequiv_Of_List(cell, list);
    EXPECT_EQ(list.Atoms[0].Uequiv, 0.0f);
    // A third of the trace in an orthogonal cell.
    EXPECT_NEAR(list.Atoms[1].Uequiv, 0.02f, 1e-8f);
}

TEST(MagneticAtoms, DefaultsAndOptionalArguments) {
    Magnetic_Atom_Record m;
    m.Mult = 4;
    m.Slot_Matrix[431] = 3;
    Init_Magnetic_Atom_Record(m);
    // The multiplicity restarts at 1 here, whereas Reset_Atom_Record sets it to 0.
    EXPECT_EQ(m.Mult, 1);
    EXPECT_EQ(m.Label.size(), 10u);
    EXPECT_EQ(m.Info, std::string(40, ' '));
    EXPECT_EQ(m.Tensor_Kind.substr(0, 4), "none");
    EXPECT_EQ(m.Slot_Matrix[431], 0.0f);
    Magnetic_Atom_List list;
    Allocate_Magnetic_Atom_List(2, list);
    EXPECT_FALSE(list.Has_Value);
    EXPECT_EQ(list.Direction, (Vec3<float>{0, 0, 1}));
    ASSERT_EQ(list.Atoms.size(), 2u);
    EXPECT_EQ(list.Atoms[1].Mult, 1);
    // Passing the optional value also turns Has_Value on; the earlier call without it left the
    // flag off and the direction at 0 0 1.
    Allocate_Magnetic_Atom_List(1, list, 77, Vec3<float>{1, 0, 0});
    EXPECT_TRUE(list.Has_Value);
    EXPECT_EQ(list.Given_Value, 77);
    EXPECT_EQ(list.Direction, (Vec3<float>{1, 0, 0}));
    Free_Magnetic_Atom_List(list);
    EXPECT_EQ(list.Num_Atoms, 1);
    EXPECT_TRUE(list.Atoms.empty());
}

// Replaces as many blanks as the text has characters, so the result stays twenty wide for any text
// of up to twenty characters.
std::string label20(const char* s) {
    std::string t(20, ' ');
    t.replace(0, std::char_traits<char>::length(s), s);
    return t;
}

TEST(AtomLabels, SameLabelPrefix) {
    // Two halves of four characters each, "O1  " and "Si3 ", the same layout that Join_Labels
    // returns.
    const std::string pair = "O1  Si3 ";
    struct Case {
        const char* a;
        const char* b;
        bool expected;
    };
    const Case cases[] = {
        {"O1_2", "Si3_1", true},  {"Si3_1", "O1_2", true},   // either order
        {"O1", "Si3_1", false},                              // no "_" in the first label
        {"O12_1", "Si3_1", false},                           // "O12" is not the half "O1  "
        {"O_1", "Si3_2", true},                              // "O" begins the first half
        {"_1", "Si3_2", true},                               // an empty prefix always matches
        {"O1_1", "Si3456_1", false},                         // would run past the eighth character
    };
    for (const Case& k : cases)
        EXPECT_EQ(Same_Label_Prefix(label20(k.a), label20(k.b), pair), k.expected) << k.a << " " << k.b;
}

// Each label is cut at its underscore, then trimmed or padded to four characters: "Ca12345_1"
// becomes "Ca12345", then "Ca12", and "O_2" becomes "O   ". A label without an underscore is used
// whole, so "Oxygen1" gives "Oxyg", while Same_Label_Prefix rejects the pair whose first label
// lacks one.
TEST(AtomLabels, JoinLabels) {
    EXPECT_EQ(Join_Labels(label20("O1_2"), label20("Si3_1")), "O1  Si3 ");
    EXPECT_EQ(Join_Labels(label20("Oxygen1"), label20("Si")), "OxygSi  ");
    EXPECT_EQ(Join_Labels(label20("Ca12345_1"), label20("O_2")), "Ca12O   ");
}

}  // namespace
}  // namespace kestrel::crystal
