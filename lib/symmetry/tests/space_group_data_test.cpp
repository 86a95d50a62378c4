// SPDX-License-Identifier: GPL-3.0-or-later
// The space-group record: equality, copy from the real-rotation form, binary form.
#include "kestrel/symmetry/space_group_data.hpp"

#include "kestrel/core/fixed_text.hpp"

#include <gtest/gtest.h>

#include <sstream>

namespace {

using namespace kestrel::symmetry;
using kestrel::core::fixed;
using kestrel::core::Mat3;

// P 1 21/c 1 as a record would hold it: four operators, one orbit.
Space_Group_Data p21c() {
    // Fields not set here keep their defaults, and the tests count on that: the orbit's
    // Representative, for one, stays 40 NUL characters. The second argument of fixed is the width
    // to which a text is blank-padded, and the binary form stores the symbols at these widths, so
    // a changed width would shift the offsets worked out further down.
    Space_Group_Data g;
    g.Group_Number = 14;
    g.HM_Symbol = fixed("P 1 21/c 1", 20);
    g.Hall_Symbol = fixed("-P 2ybc", 16);
    g.General_Hall_Symbol = fixed("not carried", 90);
    g.Crystal_System = fixed("Monoclinic", 12);
    g.Laue_Class = fixed("2/m", 5);
    g.Point_Group = fixed("2/m", 5);
    g.Setting_Type = fixed("Generated from Hall symbol", 90);
    g.Lattice_Letter = "P";
    g.Lattice_Symbol = "mP";
    g.Centring_Count = 1;
    g.Centring_Vectors = {{0, 0, 0}};
    g.Bravais_Lattice = fixed("  P: { 000 }", 51);
    g.Centrosymmetry_Text = fixed("Centric (-1 at origin)", 80);
    g.Centre_Kind = 2;
    // The counts have to agree with each other: 2 reduced operators, doubled by the inversion and
    // taken once for the single centring, give the 4 of General_Multiplicity. Operators 3 and 4
    // below are accordingly the negated rotations of 1 and 2.
    g.Reduced_Op_Count = 2;
    g.General_Multiplicity = 4;
    g.Generator_Count = 1;
    const char* texts[4] = {"x,y,z", "-x,y+1/2,-z+1/2", "-x,-y,-z", "x,-y+1/2,z+1/2"};
    g.Operators = {
        {Mat3<int>::identity(), {0, 0, 0}},
        {Mat3<int>::from_rows({{-1, 0, 0}, {0, 1, 0}, {0, 0, -1}}), {0, 0.5f, 0.5f}},
        {Mat3<int>::from_rows({{-1, 0, 0}, {0, -1, 0}, {0, 0, -1}}), {0, 0, 0}},
        {Mat3<int>::from_rows({{1, 0, 0}, {0, -1, 0}, {0, 0, 1}}), {0, 0.5f, 0.5f}},
    };
    // Operator_Texts runs parallel to Operators, one text of 50 characters per operator in the
    // same order. Write_Group_Binary refuses a record in which a text is missing.
    for (const char* t : texts) g.Operator_Texts.push_back(fixed(t, 50));
    g.Orbit_Count = 1;
    // A value other than the default, so that the round trip can show that the binary form does
    // not carry it.
    g.Orbits[0].Multiplicity = 2;
    g.Orbits[0].Position_Count = 2;
    g.Orbits[0].Positions[0] = fixed("0,0,0", 40);
    g.Orbits[0].Positions[1] = fixed("0,1/2,1/2", 40);
    g.Asym_Unit = kestrel::core::SmallMatrix<float, 3, 2>::from_rows({{0, 1}, {0, 0.25f}, {0, 1}});
    return g;
}

std::string to_bytes(const Space_Group_Data& g) {
    std::ostringstream out(std::ios::binary);
    // EXPECT rather than ASSERT, because a fatal assertion returns without a value and cannot be
    // used in a function that returns a string.
    EXPECT_TRUE(Write_Group_Binary(g, out));
    return out.str();
}

TEST(SpaceGroupData, EqualSpaceGroups) {
    const Space_Group_Data a = p21c();
    Space_Group_Data b = a;
    // Just the texts trade places while Operators stays as it was, so the comparison has to accept
    // the same texts in another order.
    std::swap(b.Operator_Texts[1], b.Operator_Texts[3]);  // order does not matter
    EXPECT_TRUE(Equal_Space_Groups(a, b));
    b.Operator_Texts[1] = fixed("-x,y-1/2,-z+1/2", 50);  // the same operator written otherwise
    EXPECT_FALSE(Equal_Space_Groups(a, b));
    // Two default records hold no operators, and that does not count as being equal.
    EXPECT_FALSE(Equal_Space_Groups(Space_Group_Data{}, Space_Group_Data{}));
}

TEST(SpaceGroupData, CopySpgNToSpg) {
    Space_Group_Dyn d;
    d.Group_Number = 3;
    d.HM_Symbol = fixed("P 1 2 1", 20);
    d.Centring_Count = 1;
    d.Centring_Vectors = {{0, 0, 0}};
    d.General_Multiplicity = 2;
    d.Operators.resize(2);
    // Elements slightly off an integer are rounded: 0.999 becomes 1, -0.003 becomes 0 and 1.004
    // becomes 1, which makes this the identity checked below.
    d.Operators[0].Rotation_Part = Mat3<float>::from_rows({{0.999f, -0.003f, 0}, {0, 1, 0}, {0, 0, 1.004f}});
    d.Operators[1].Rotation_Part = Mat3<float>::from_rows({{-1, 0, 0}, {0, 1, 0}, {0, 0, -1}});
    d.Operators[1].Translation_Part = {0, 0.5f, 0};
    d.Operator_Texts = {fixed("x,y,z", 50), fixed("-x,y+1/2,-z", 50)};
    // The target starts as a full P 21/c record, so anything the copy fails to replace or reset
    // would show, such as its Orbit_Count of 1.
    Space_Group_Data g = p21c();
    Copy_SpgN_To_Spg(d, g);
    ASSERT_FALSE(Symmetry_Error()) << Symmetry_Error_Message();
    EXPECT_EQ(g.Group_Number, 3);
    EXPECT_EQ(g.Operators[0].Rotation_Part, Mat3<int>::identity());
    EXPECT_EQ(g.Operators[1].Rotation_Part(0, 0), -1);
    EXPECT_FLOAT_EQ(g.Operators[1].Translation_Part[1], 0.5f);
    EXPECT_EQ(g.Orbit_Count, 0);  // orbits keep their default
    EXPECT_EQ(g.Operator_Texts[1], fixed("-x,y+1/2,-z", 50));

    // Elements that are no integer: 0.5, and 1.5 (which rounding would turn into 2).
    for (float bad : {0.5f, 1.5f, -2.01f, NAN, 1e30f}) {
        SCOPED_TRACE(bad);
        Space_Group_Dyn e = d;
        // This element is 0 in d, so it alone decides the outcome. -2.01 is refused though it is
        // just 0.01 from an integer, while 1.004 passed above, so the tolerance lies between 0.004
        // and 0.01. NaN and 1e30 have no int value at all and must be caught before the
        // conversion.
        e.Operators[1].Rotation_Part(2, 1) = bad;
        Space_Group_Data h = p21c();
        Copy_SpgN_To_Spg(e, h);
        EXPECT_TRUE(Symmetry_Error());
        EXPECT_EQ(Symmetry_Error_Message(), "No copy was possible for SpgN to Spg ");
        // A failed copy leaves an emptied record, neither the old P 21/c contents nor a
        // half-copied mixture.
        EXPECT_EQ(h.General_Multiplicity, 0);
        EXPECT_TRUE(h.Operators.empty());
    }
}

TEST(SpaceGroupData, BinaryRoundTrip) {
    const Space_Group_Data g = p21c();
    const std::string bytes = to_bytes(g);
    // 355 fixed bytes + 12 per centring vector + 98 per operator + 44 + 40 per position per orbit.
    EXPECT_EQ(bytes.size(), 355u + 12u * 1 + 98u * 4 + (44u + 40u * 2));
    // Item 1 little-endian, then the symbol.
    EXPECT_EQ(bytes.substr(0, 4), std::string("\x0e\0\0\0", 4));
    EXPECT_EQ(bytes.substr(4, 20), g.HM_Symbol);

    std::istringstream in(bytes, std::ios::binary);
    Space_Group_Data r;
    // Starts as the opposite of the expected result, so the reader has to set it itself.
    bool ok = false;
    Read_Group_Binary(r, in, ok);
    ASSERT_TRUE(ok);
    Space_Group_Data expected = g;
    // The general Hall symbol and the orbit multiplicity have no place in the binary form. They
    // come back as 90 blanks and 0, whatever the written record held.
    expected.General_Hall_Symbol = std::string(90, ' ');
    expected.Orbits[0].Multiplicity = 0;
    EXPECT_EQ(r.HM_Symbol, expected.HM_Symbol);
    EXPECT_EQ(r.General_Hall_Symbol, expected.General_Hall_Symbol);
    EXPECT_EQ(r.Centring_Vectors, expected.Centring_Vectors);
    // Fatal on failure, because the loop below indexes four operators.
    ASSERT_EQ(r.Operators.size(), 4u);
    for (std::size_t j = 0; j < 4; ++j) {
        EXPECT_EQ(r.Operators[j].Rotation_Part, expected.Operators[j].Rotation_Part);
        EXPECT_EQ(r.Operators[j].Translation_Part, expected.Operators[j].Translation_Part);
    }
    EXPECT_EQ(r.Operator_Texts, expected.Operator_Texts);
    EXPECT_EQ(r.Orbit_Count, 1);
    EXPECT_EQ(r.Orbits[0].Multiplicity, 0);
    EXPECT_EQ(r.Orbits[0].Positions[1], expected.Orbits[0].Positions[1]);
    // The representative was never set, and its NUL characters come back as they were, not turned
    // into blanks.
    EXPECT_EQ(r.Orbits[0].Representative, std::string(40, '\0'));
    EXPECT_EQ(r.Asym_Unit, expected.Asym_Unit);
    EXPECT_EQ(to_bytes(r), bytes);  // a second trip changes nothing
}

TEST(SpaceGroupData, BinaryCorruptStreams) {
    const std::string bytes = to_bytes(p21c());
    // Every truncation fails without touching memory it should not.
    for (std::size_t cut = 0; cut < bytes.size(); ++cut) {
        // The cuts run from 0 to 882 of the 883 bytes, so the stream ends once inside or before
        // every item, the very last byte included.
        std::istringstream in(bytes.substr(0, cut), std::ios::binary);
        Space_Group_Data r;
        bool ok = true;
        Read_Group_Binary(r, in, ok);
        EXPECT_FALSE(ok) << cut;
    }
    // Ending inside the operators keeps items up to 20.
    {
        // The fixed 355 bytes less the 24 and 4 that come after the operators, plus 12 for the one
        // centring vector, give 339. Another 50 bytes end the stream inside the first operator,
        // which takes 98.
        const std::size_t operators_at = 355 - 24 - 4 + 12;  // before item 21
        std::istringstream in(bytes.substr(0, operators_at + 50), std::ios::binary);
        Space_Group_Data r;
        bool ok = true;
        Read_Group_Binary(r, in, ok);
        EXPECT_FALSE(ok);
        EXPECT_EQ(r.General_Multiplicity, 4);
        EXPECT_EQ(r.Generator_Count, 1);
        EXPECT_EQ(r.Centre_Kind, 2);
    }
    // Counts out of range, negative ones included: centring (offset 164),
    // centre kind, reduced operators, operators, generators (offsets from the
    // item sizes of the form), orbit count and position count.
    struct Case {
        const char* name;
        std::size_t offset;
        // Unsigned, so that negative counts can be given as their bit patterns and shifted without
        // sign trouble: 0xffffffff is read back as -1.
        std::uint32_t value;
        const char* message;
    };
    // The widths of the items before the centring count, in stream order, which add up to 164.
    const std::size_t n_at = 4 + 20 + 16 + 12 + 5 + 5 + 5 + 90 + 4 + 1 + 2;
    // The 12 is the record's single centring vector, so this offset and those built on it hold for
    // a Centring_Count of 1 only. The result is 311, and m_at comes to 331.
    const std::size_t kind_at = n_at + 4 + 12 + 51 + 80;
    const std::size_t reduced_at = kind_at + 4 + 12;
    const std::size_t m_at = reduced_at + 4;
    const std::size_t generators_at = m_at + 4;
    // Past the operator and generator counts, four operators of 98 bytes and the 24 bytes after
    // them: 331 + 8 + 392 + 24 = 755. The first orbit's position count follows directly at 759.
    const std::size_t k_at = m_at + 8 + 4 * 98 + 24;
    const Case cases[] = {
        {"centrings 2^31-1", n_at, 0x7fffffffu, "Binary space group: centring count out of range"},
        {"centrings 193", n_at, 193u, "Binary space group: centring count out of range"},
        {"centrings -2^31", n_at, 0x80000000u, "Binary space group: centring count out of range"},
        {"centrings -1", n_at, 0xffffffffu, "Binary space group: centring count out of range"},
        {"centre kind 3", kind_at, 3u, "Binary space group: centre kind count out of range"},
        {"centre kind -1", kind_at, 0xffffffffu, "Binary space group: centre kind count out of range"},
        // 4 operators follow: a reduced set of 5 cannot be among them.
        {"reduced 5", reduced_at, 5u, "Binary space group: reduced operator count out of range"},
        {"reduced 10^6", reduced_at, 1000000u, "Binary space group: reduced operator count out of range"},
        {"reduced -1", reduced_at, 0xffffffffu, "Binary space group: reduced operator count out of range"},
        {"operators 10^9", m_at, 1000000000u, "Binary space group: operator count out of range"},
        {"operators -1", m_at, 0xffffffffu, "Binary space group: operator count out of range"},
        {"generators -1", generators_at, 0xffffffffu, "Binary space group: generator count out of range"},
        {"orbits 27", k_at, 27u, "Binary space group: orbit count out of range"},
        {"orbits -1", k_at, 0xffffffffu, "Binary space group: orbit count out of range"},
        {"positions 49", k_at + 4, 49u, "Binary space group: orbit position count out of range"},
        {"positions -1", k_at + 4, 0xffffffffu, "Binary space group: orbit position count out of range"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string corrupt = bytes;
        // Overwrites the count in place with the low byte first, so 193 becomes c1 00 00 00. The
        // length stays the same, which leaves the bad count as the only reason to fail.
        for (int b = 0; b < 4; ++b) corrupt[c.offset + b] = static_cast<char>((c.value >> (8 * b)) & 0xff);
        std::istringstream in(corrupt, std::ios::binary);
        Space_Group_Data r;
        bool ok = true;
        // The error pair is shared state that outlives a call, so it is cleared to make sure that
        // the message compared below comes from this case.
        Clear_Symmetry_Error();
        Read_Group_Binary(r, in, ok);
        EXPECT_FALSE(ok);
        EXPECT_TRUE(Symmetry_Error());
        EXPECT_EQ(Symmetry_Error_Message(), c.message);
        // The offending count is left 0: every count read stays within its bound.
        for (int count : {r.Centring_Count, r.Centre_Kind, r.Reduced_Op_Count, r.General_Multiplicity,
                          r.Generator_Count, r.Orbit_Count, r.Orbits[0].Position_Count})
            EXPECT_TRUE(count >= 0 && count <= 4) << count;
    }
    // A negative centring count with its vector removed, as a corrupt file
    // would carry it (-2^31 and no bytes for item 13).
    {
        std::string corrupt = bytes;
        // With the vector gone the next item follows the count directly. A reader that took a
        // negative count for an empty list would find everything after it aligned and would
        // succeed, so the count itself must be refused.
        corrupt.erase(n_at + 4, 12);
        for (int b = 0; b < 4; ++b) corrupt[n_at + b] = b == 3 ? '\x80' : '\0';
        std::istringstream in(corrupt, std::ios::binary);
        Space_Group_Data r;
        bool ok = true;
        Read_Group_Binary(r, in, ok);
        EXPECT_FALSE(ok);
        EXPECT_EQ(r.Centring_Count, 0);
        EXPECT_EQ(Symmetry_Error_Message(), "Binary space group: centring count out of range");
    }
    // A count within its bound but beyond the bytes left is a short stream:
    // ok false, the error pair untouched, nothing allocated.
    {
        std::string corrupt = bytes;
        // The count was 1, so its upper three bytes are 0 and changing the low byte gives 150.
        // That many vectors would need 1800 bytes, more than the whole stream holds.
        corrupt[n_at] = static_cast<char>(150);
        std::istringstream in(corrupt, std::ios::binary);
        Space_Group_Data r;
        bool ok = true;
        Clear_Symmetry_Error();
        Read_Group_Binary(r, in, ok);
        EXPECT_FALSE(ok);
        EXPECT_FALSE(Symmetry_Error());
        EXPECT_EQ(r.Centring_Count, 150);
        EXPECT_TRUE(r.Centring_Vectors.empty());
    }
}

// A record whose counts are out of range or beyond its arrays is refused
// before a byte is written; the default record (all counts 0) is written.
TEST(SpaceGroupData, BinaryWriteRefusesInconsistentRecords) {
    struct Case {
        const char* name;
        // A plain function pointer is enough, since the lambdas below capture nothing.
        void (*patch)(Space_Group_Data&);
        const char* message;
    };
    // Two sorts of bad count share a message: values outside the permitted range, and values
    // within it that exceed the array behind them, such as 2 centrings with one vector stored.
    const Case cases[] = {
        {"centrings 2^31-1", [](Space_Group_Data& g) { g.Centring_Count = 0x7fffffff; },
         "Binary space group: centring count out of range"},
        {"centrings beyond the vectors", [](Space_Group_Data& g) { g.Centring_Count = 2; },
         "Binary space group: centring count out of range"},
        {"centrings -1", [](Space_Group_Data& g) { g.Centring_Count = -1; },
         "Binary space group: centring count out of range"},
        {"centre kind 7", [](Space_Group_Data& g) { g.Centre_Kind = 7; },
         "Binary space group: centre kind count out of range"},
        {"operators beyond the array", [](Space_Group_Data& g) { g.General_Multiplicity = 5; },
         "Binary space group: operator count out of range"},
        {"operator texts missing", [](Space_Group_Data& g) { g.Operator_Texts.pop_back(); },
         "Binary space group: operator count out of range"},
        {"operators -3", [](Space_Group_Data& g) { g.General_Multiplicity = -3; },
         "Binary space group: operator count out of range"},
        {"reduced 5 of 4", [](Space_Group_Data& g) { g.Reduced_Op_Count = 5; },
         "Binary space group: reduced operator count out of range"},
        {"generators -1", [](Space_Group_Data& g) { g.Generator_Count = -1; },
         "Binary space group: generator count out of range"},
        {"orbits 27", [](Space_Group_Data& g) { g.Orbit_Count = 27; },
         "Binary space group: orbit count out of range"},
        {"positions 49", [](Space_Group_Data& g) { g.Orbits[0].Position_Count = 49; },
         "Binary space group: orbit position count out of range"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh record for each case, so that patches do not add up.
        Space_Group_Data g = p21c();
        c.patch(g);
        std::ostringstream out(std::ios::binary);
        Clear_Symmetry_Error();
        EXPECT_FALSE(Write_Group_Binary(g, out));
        // An empty stream shows that the checks come before the first byte, even for the orbit
        // counts, which stand near the end of the form.
        EXPECT_TRUE(out.str().empty());
        EXPECT_EQ(Symmetry_Error_Message(), c.message);
    }
    // Counts of 0 with nothing allocated: 355 fixed bytes (the sum of the
    // item sizes), read back as a record with empty arrays.
    std::ostringstream out(std::ios::binary);
    EXPECT_TRUE(Write_Group_Binary(Space_Group_Data{}, out));
    EXPECT_EQ(out.str().size(), 355u);
    std::istringstream in(out.str(), std::ios::binary);
    // Filled beforehand, so the empty arrays afterwards show that reading replaces the old
    // contents instead of adding to them.
    Space_Group_Data r = p21c();
    bool ok = false;
    Read_Group_Binary(r, in, ok);
    EXPECT_TRUE(ok);
    EXPECT_TRUE(r.Centring_Vectors.empty());
    EXPECT_EQ(r.General_Multiplicity, 0);
}

TEST(SpaceGroupData, AllocateIntegerTable) {
    Integer_Table t;
    // With the last argument true each entry takes four integers, so a capacity of 5 gives 5 * 4 =
    // 20 zeros.
    Allocate_Integer_Table(5, t, true);
    EXPECT_EQ(t.Capacity, 5);
    EXPECT_EQ(t.Entry_Count, 0);
    EXPECT_EQ(t.Entries, std::vector<int>(20, 0));
    // A negative capacity gives an empty table, and the entries of the earlier allocation are
    // dropped. Without the last argument the width is 3.
    Allocate_Integer_Table(-2, t);
    EXPECT_EQ(t.Width, 3);
    EXPECT_TRUE(t.Entries.empty());
}

}  // namespace
