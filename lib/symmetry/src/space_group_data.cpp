// SPDX-License-Identifier: GPL-3.0-or-later
// Equality, copy and binary form of the space-group record.
#include "kestrel/symmetry/space_group_data.hpp"

#include "kestrel/core/binary_io.hpp"
#include "kestrel/core/fixed_text.hpp"
#include "kestrel/core/text_utils.hpp"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <istream>
#include <ostream>

namespace kestrel::symmetry {

namespace {

// Compares, copies and serialises space-group records. The binary form is an untagged sequence of
// little-endian 32-bit words and blank-padded texts of fixed width, so the put helpers and Reader
// must agree field by field and in the same order. Write_Group_Binary checks the counts before it
// emits a byte, and Read_Group_Binary applies the same bounds as it goes, before it allocates or
// indexes. Reader keeps a failure flag and an estimate of the bytes left, which lets large counts
// be refused early. Problems with counts, and a copy that is refused, are reported through the
// module's shared error state.
void put_u32(std::ostream& out, std::uint32_t v) {
    std::string b;
    core::put_le_u32(b, v);
    out.write(b.data(), 4);
}
// The unsigned conversion wraps modulo 2^32, so -1 is stored as 0xFFFFFFFF, and the cast back in
// Reader::i32 restores it.
void put_i32(std::ostream& out, int v) { put_u32(out, static_cast<std::uint32_t>(v)); }
// The bit pattern is stored rather than a rounded text, so a value comes back exactly, negative
// zero included.
void put_f32(std::ostream& out, float v) { put_u32(out, std::bit_cast<std::uint32_t>(v)); }
// No length is stored with a text. The reader has to ask for the same n, or the fields after it
// shift.
void put_text(std::ostream& out, const std::string& s, std::size_t n) {
    std::string f = core::fixed(s, n);
    out.write(f.data(), static_cast<std::streamsize>(n));
}
void put_vec(std::ostream& out, const core::Vec3<float>& v) {
    // Three 32-bit words, the 12 bytes per vector that the reader's fits check for the centring
    // vectors counts on.
    for (float x : v) put_f32(out, x);
}

// Once a read comes up short, good_ stays false and later reads fail without touching the stream.
// This is what lets the caller chain reads with && and test only the combined result.
class Reader {
public:
    explicit Reader(std::istream& in) : in_(in), left_(core::stream_bytes_left(in)) {}
    bool good() const noexcept { return good_; }
    // Whether n items of size bytes each can remain (always true when the
    // stream cannot tell its size).
    bool fits(long long n, long long size) const noexcept {
        // Dividing left_ avoids the overflow that n * size could give. With 100 bytes left and
        // items of 98, 100 / 98 is 1, so one item fits and two do not. The size must not be zero.
        return left_ < 0 || n <= left_ / size;
    }
    // On failure v keeps its former value. The bytes are put together by get_le_u32, so the result
    // does not depend on the byte order of the host.
    bool u32(std::uint32_t& v) {
        unsigned char b[4];
        if (!bytes(reinterpret_cast<char*>(b), 4)) return false;
        v = core::get_le_u32(b);
        return true;
    }
    bool i32(int& v) {
        std::uint32_t u;
        if (!u32(u)) return false;
        v = static_cast<int>(u);
        return true;
    }
    bool f32(float& v) {
        std::uint32_t u;
        if (!u32(u)) return false;
        v = std::bit_cast<float>(u);
        return true;
    }
    // Components before a failing one have already been stored, so a false result can leave v
    // partly changed.
    bool vec(core::Vec3<float>& v) { return f32(v[0]) && f32(v[1]) && f32(v[2]); }
    bool text(std::string& s, std::size_t n) {
        // Reading into a local string leaves s as it was when the stream ends early.
        std::string t(n, ' ');
        if (!bytes(t.data(), n)) return false;
        s = std::move(t);
        return true;
    }
    bool logical(bool& b) {
        int v;
        if (!i32(v)) return false;
        // Any nonzero word counts as true. The writer uses -1 for true.
        b = v != 0;
        return true;
    }

private:
    bool bytes(char* p, std::size_t n) {
        if (!good_) return false;
        in_.read(p, static_cast<std::streamsize>(n));
        // gcount tells a partial read from a full one, and a partial read counts as a failure.
        if (static_cast<std::size_t>(in_.gcount()) != n) {
            good_ = false;
            return false;
        }
        // A negative left_ means that the size is unknown and must stay negative, so only a known
        // size is counted down.
        if (left_ >= 0) left_ -= static_cast<long long>(n);
        return true;
    }
    std::istream& in_;
    long long left_;
    bool good_ = true;
};

}  // namespace

// Two groups are compared by their operator texts alone, and symbols and settings play no part. A
// record with a multiplicity of zero or less equals nothing, not even itself, so an empty record
// does not match another empty one.
bool Equal_Space_Groups(const Space_Group_Data& a, const Space_Group_Data& b) {
    if (a.General_Multiplicity <= 0) return false;
    if (b.General_Multiplicity <= 0 || b.General_Multiplicity != a.General_Multiplicity)
        return false;
    return core::Same_Text_Set(a.Operator_Texts, a.General_Multiplicity, b.Operator_Texts,
                               b.General_Multiplicity);
}

// Converts a record with float rotations to one with integer rotations. The target is reset first
// and all rotations are checked before a field is filled, so a refused copy leaves a default
// record and an error message, not a mixture of old and new.
void Copy_SpgN_To_Spg(const Space_Group_Dyn& source, Space_Group_Data& target) {
    target = Space_Group_Data{};
    Clear_Symmetry_Error();
    const std::size_t m = source.General_Multiplicity <= 0
                              ? 0
                              : static_cast<std::size_t>(source.General_Multiplicity);
    // The operator list may be shorter than the multiplicity claims. With 48 claimed and 24
    // present, 24 are checked and copied, and the other 24 stay default operators.
    const std::size_t available = std::min(m, source.Operators.size());
    // Only rotations whose elements are integers within 0.005 can be held.
    for (std::size_t j = 0; j < available; ++j)
        for (float x : source.Operators[j].Rotation_Part.e)
            if (!(std::fabs(x) < 1.0e6f) || std::fabs(x - std::round(x)) > 0.005f) {
                // The test above is written as a negated "less than" so that NaN is refused too,
                // and the bound of 1.0e6 keeps the later cast within the range of int. An element
                // of 0.996 passes, being 0.004 from 1, while 0.49 is refused.
                Set_Symmetry_Error("No copy was possible for SpgN to Spg ");
                return;
            }
    target.Group_Number = source.Group_Number;
    // The widths of the fields that the binary form also carries match those used there, so
    // writing a copied record cuts nothing off.
    target.HM_Symbol = core::fixed(source.HM_Symbol, 20);
    target.Hall_Symbol = core::fixed(source.Hall_Symbol, 16);
    target.General_Hall_Symbol = core::fixed(source.General_Hall_Symbol, 90);
    target.Crystal_System = core::fixed(source.Crystal_System, 12);
    target.Laue_Class = core::fixed(source.Laue_Class, 5);
    target.Point_Group = core::fixed(source.Point_Group, 5);
    target.Table_Setting = core::fixed(source.Table_Setting, 5);
    target.Setting_Type = core::fixed(source.Setting_Type, 90);
    target.Lattice_Letter = core::fixed(source.Lattice_Letter, 1);
    target.Lattice_Symbol = core::fixed(source.Lattice_Symbol, 2);
    target.Centring_Count = source.Centring_Count;
    if (!source.Centring_Vectors.empty()) {
        // The list gets its size from the count, not from the source list. A count of 3 with two
        // vectors present gives a third vector of zeros.
        target.Centring_Vectors.assign(
            source.Centring_Count <= 0 ? 0 : static_cast<std::size_t>(source.Centring_Count),
            core::Vec3<float>{});
        const std::size_t n = std::min(target.Centring_Vectors.size(), source.Centring_Vectors.size());
        std::copy_n(source.Centring_Vectors.begin(), n, target.Centring_Vectors.begin());
    }
    target.Bravais_Lattice = core::fixed(source.Bravais_Lattice, 51);
    target.Centrosymmetry_Text = core::fixed(source.Centrosymmetry_Text, 80);
    target.Centre_Kind = source.Centre_Kind;
    target.Inversion_Centre = source.Inversion_Centre;
    target.Reduced_Op_Count = source.Reduced_Op_Count;
    target.General_Multiplicity = source.General_Multiplicity;
    target.Generator_Count = source.Generator_Count;
    if (!source.Operator_Texts.empty()) {
        // Missing texts are left as 50 blanks, which keeps the list as long as the multiplicity.
        target.Operator_Texts.assign(m, std::string(50, ' '));
        for (std::size_t j = 0; j < std::min(m, source.Operator_Texts.size()); ++j)
            target.Operator_Texts[j] = core::fixed(source.Operator_Texts[j], 50);
    }
    target.Operators.assign(m, Sym_Op{});
    for (std::size_t j = 0; j < available; ++j) {
        // Rounding comes before the cast because the cast truncates: 0.996 would otherwise become
        // 0 instead of 1.
        for (std::size_t i = 0; i < 9; ++i)
            target.Operators[j].Rotation_Part.e[i] =
                static_cast<int>(std::round(source.Operators[j].Rotation_Part.e[i]));
        target.Operators[j].Translation_Part = source.Operators[j].Translation_Part;
    }
}

namespace {

// The bounds of the counts a binary record carries. The reader applies them
// as it goes (before allocating), the writer before it writes anything, so
// that whatever is written reads back.
constexpr int max_centre_kind = 2;

// Both ends are included, so a count of zero is valid.
bool within(int value, int high) noexcept { return value >= 0 && value <= high; }

// The first count of g outside its bound or beyond the entries its arrays
// hold, as the message names it; nullptr when every count fits.
const char* count_out_of_range(const Space_Group_Data& g) noexcept {
    // The range test must come first. It rules out negative counts, which the cast to size_t would
    // turn into huge values.
    if (!within(g.Centring_Count, Max_Group_Centrings) ||
        static_cast<std::size_t>(g.Centring_Count) > g.Centring_Vectors.size())
        return "centring";
    if (!within(g.Centre_Kind, max_centre_kind)) return "centre kind";
    if (!within(g.General_Multiplicity, Max_Group_Operators) ||
        static_cast<std::size_t>(g.General_Multiplicity) > g.Operators.size() ||
        static_cast<std::size_t>(g.General_Multiplicity) > g.Operator_Texts.size())
        return "operator";
    // The multiplicity serves as the upper bound here, which makes sense only after its own check
    // above.
    if (!within(g.Reduced_Op_Count, g.General_Multiplicity)) return "reduced operator";
    if (!within(g.Generator_Count, Max_Group_Operators)) return "generator";
    if (!within(g.Orbit_Count, Max_Wyckoff_Orbits)) return "orbit";
    // Orbits is indexed only once Orbit_Count has passed its bound.
    for (int j = 0; j < g.Orbit_Count; ++j)
        if (!within(g.Orbits[static_cast<std::size_t>(j)].Position_Count, Max_Orbit_Positions))
            return "orbit position";
    return nullptr;
}

void set_count_error(const char* what) {
    Set_Symmetry_Error(std::string("Binary space group: ") + what + " count out of range");
}

}  // namespace

bool Write_Group_Binary(const Space_Group_Data& g, std::ostream& out) {
    // Nothing has been written when this returns false, so the stream holds no partial record.
    if (const char* what = count_out_of_range(g)) {
        set_count_error(what);
        return false;
    }
    // From here on the order of the calls is the file format. A change needs the same change in
    // Read_Group_Binary.
    put_i32(out, g.Group_Number);
    put_text(out, g.HM_Symbol, 20);
    put_text(out, g.Hall_Symbol, 16);
    put_text(out, g.Crystal_System, 12);
    put_text(out, g.Laue_Class, 5);
    put_text(out, g.Point_Group, 5);
    put_text(out, g.Table_Setting, 5);
    put_text(out, g.Setting_Type, 90);
    put_i32(out, g.Hexagonal ? -1 : 0);
    put_text(out, g.Lattice_Letter, 1);
    put_text(out, g.Lattice_Symbol, 2);
    // The reader takes the count as the number of vectors that follow.
    put_i32(out, g.Centring_Count);
    for (int j = 0; j < g.Centring_Count; ++j)
        put_vec(out, g.Centring_Vectors[static_cast<std::size_t>(j)]);
    put_text(out, g.Bravais_Lattice, 51);
    put_text(out, g.Centrosymmetry_Text, 80);
    put_i32(out, g.Centre_Kind);
    put_vec(out, g.Inversion_Centre);
    put_i32(out, g.Reduced_Op_Count);
    put_i32(out, g.General_Multiplicity);
    put_i32(out, g.Generator_Count);
    // One operator takes 98 bytes: nine integers (36), three floats (12) and a text of 50. The
    // reader uses that figure.
    for (int j = 0; j < g.General_Multiplicity; ++j) {
        const auto uj = static_cast<std::size_t>(j);
        for (int e : g.Operators[uj].Rotation_Part.e) put_i32(out, e);
        put_vec(out, g.Operators[uj].Translation_Part);
        put_text(out, g.Operator_Texts[uj], 50);
    }
    for (float x : g.Asym_Unit.e) put_f32(out, x);
    put_i32(out, g.Orbit_Count);
    for (int j = 0; j < g.Orbit_Count; ++j) {
        const Wyckoff_Orbit& o = g.Orbits[static_cast<std::size_t>(j)];
        put_i32(out, o.Position_Count);
        put_text(out, o.Representative, 40);
        for (int i = 0; i < o.Position_Count; ++i)
            put_text(out, o.Positions[static_cast<std::size_t>(i)], 40);
    }
    return true;
}

// ok becomes true only after the last field. On an early return g holds what was read up to then.
// A bad count also sets an error message, whereas a stream that ends early just returns.
void Read_Group_Binary(Space_Group_Data& g, std::istream& in, bool& ok) {
    g = Space_Group_Data{};
    ok = false;
    Reader r(in);
    // A count out of its bound stops the read with that field 0.
    const auto bad_count = [&](int& field, const char* what) {
        field = 0;
        set_count_error(what);
    };
    // && evaluates from left to right and stops at the first failure, so the fields are consumed
    // in record order.
    if (!(r.i32(g.Group_Number) && r.text(g.HM_Symbol, 20) && r.text(g.Hall_Symbol, 16) &&
          r.text(g.Crystal_System, 12) && r.text(g.Laue_Class, 5) && r.text(g.Point_Group, 5) &&
          r.text(g.Table_Setting, 5) && r.text(g.Setting_Type, 90) && r.logical(g.Hexagonal) &&
          r.text(g.Lattice_Letter, 1) && r.text(g.Lattice_Symbol, 2) && r.i32(g.Centring_Count)))
        return;
    const int n = g.Centring_Count;
    // The bound is checked before the cast and the allocation below, so a damaged count cannot
    // request a huge list.
    if (!within(n, Max_Group_Centrings)) return bad_count(g.Centring_Count, "centring");
    if (!r.fits(n, 12)) return;
    g.Centring_Vectors.assign(static_cast<std::size_t>(n), core::Vec3<float>{});
    for (auto& v : g.Centring_Vectors)
        if (!r.vec(v)) return;
    if (!(r.text(g.Bravais_Lattice, 51) && r.text(g.Centrosymmetry_Text, 80) &&
          r.i32(g.Centre_Kind)))
        return;
    if (!within(g.Centre_Kind, max_centre_kind)) return bad_count(g.Centre_Kind, "centre kind");
    if (!(r.vec(g.Inversion_Centre) && r.i32(g.Reduced_Op_Count) &&
          r.i32(g.General_Multiplicity) && r.i32(g.Generator_Count)))
        return;
    const int m = g.General_Multiplicity;
    if (!within(m, Max_Group_Operators)) return bad_count(g.General_Multiplicity, "operator");
    // m has been accepted by now, so it can bound the reduced count, as in count_out_of_range.
    if (!within(g.Reduced_Op_Count, m)) return bad_count(g.Reduced_Op_Count, "reduced operator");
    if (!within(g.Generator_Count, Max_Group_Operators))
        return bad_count(g.Generator_Count, "generator");
    // With 200 bytes left, m = 2 needs 196 and goes on, while m = 3 is refused before the lists
    // are allocated.
    if (!r.fits(m, 98)) return;
    g.Operators.assign(static_cast<std::size_t>(m), Sym_Op{});
    g.Operator_Texts.assign(static_cast<std::size_t>(m), std::string(50, ' '));
    for (std::size_t j = 0; j < g.Operators.size(); ++j) {
        for (int& e : g.Operators[j].Rotation_Part.e)
            if (!r.i32(e)) return;
        if (!(r.vec(g.Operators[j].Translation_Part) && r.text(g.Operator_Texts[j], 50))) return;
    }
    for (float& x : g.Asym_Unit.e)
        if (!r.f32(x)) return;
    if (!r.i32(g.Orbit_Count)) return;
    const int k = g.Orbit_Count;
    if (!within(k, Max_Wyckoff_Orbits)) return bad_count(g.Orbit_Count, "orbit");
    // 44 bytes is the least an orbit can take: its position count (4) and its representative (40).
    if (!r.fits(k, 44)) return;
    for (int j = 0; j < k; ++j) {
        Wyckoff_Orbit& o = g.Orbits[static_cast<std::size_t>(j)];
        if (!r.i32(o.Position_Count)) return;
        const int p = o.Position_Count;
        if (!within(p, Max_Orbit_Positions)) return bad_count(o.Position_Count, "orbit position");
        // The representative and p positions of 40 bytes each: p = 3 needs 160 bytes.
        if (!r.fits(40LL * p + 40, 1)) return;
        if (!r.text(o.Representative, 40)) return;
        for (int i = 0; i < p; ++i)
            if (!r.text(o.Positions[static_cast<std::size_t>(i)], 40)) return;
    }
    ok = true;
}

// The width is 4 only when four_wide holds true; false and an absent value both give 3. So n = 5
// with true yields 20 zeros. A negative n is kept in Capacity but gives no entries, since max is
// applied before the cast to an unsigned size.
void Allocate_Integer_Table(int n, Integer_Table& table, std::optional<bool> four_wide) {
    table = Integer_Table{};
    table.Capacity = n;
    table.Entry_Count = 0;
    table.Width = four_wide.value_or(false) ? 4 : 3;
    table.Entries.assign(static_cast<std::size_t>(std::max(n, 0)) * static_cast<std::size_t>(table.Width), 0);
}

}  // namespace kestrel::symmetry
