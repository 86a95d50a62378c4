// SPDX-License-Identifier: GPL-3.0-or-later
#include "kestrel/crystal/reflection_ops.hpp"

#include <algorithm>
#include <array>
#include <cmath>

namespace kestrel::crystal {

namespace {

using symmetry::Space_Group_Data;
using symmetry::Sym_Op;

// Works out how reflections, with whole or real indices, behave under a space group: equivalence,
// systematic absence, multiplicity, phase shift, sin(theta)/lambda and parity. The templates in
// the unnamed namespace hold the arithmetic once, and the public functions pass Hkl or Vec3<float>
// to them; the overloads of same then choose exact or tolerant comparison. The two test classes
// analyse the operators in their constructors and fall back to the operator-by-operator functions
// when the list lacks the structure they need. That fallback keeps the address of the caller's
// group, so the group must outlive the test object.
constexpr float tolerance = 0.0002f;

// Kinds 0 and 2 both count as centrosymmetric here, and other values do not.
bool centric(const Space_Group_Data& g) noexcept { return g.Centre_Kind == 0 || g.Centre_Kind == 2; }

// Operators that exist in the record (General_Multiplicity bounded by the array).
int all_ops(const Space_Group_Data& g) noexcept {
    // A negative count gives 0, so loops over the result do not run; a count above the array size
    // is cut to it.
    return std::clamp(g.General_Multiplicity, 0, static_cast<int>(g.Operators.size()));
}
// Can be 0. images therefore raises its buffer size to 1 and images_into stores h before it looks
// at this count.
int reduced_ops(const Space_Group_Data& g) noexcept {
    return std::clamp(g.Reduced_Op_Count, 0, static_cast<int>(g.Operators.size()));
}
// The reduced operators and, for a centrosymmetric group, their inverted images.
int point_ops(const Space_Group_Data& g) noexcept {
    const int n = std::max(1, centric(g) ? 2 : 1) * g.Reduced_Op_Count;
    // With 4 reduced operators a centric group gives 8 and another group 4, cut to the operators
    // held.
    return std::clamp(n, 0, static_cast<int>(g.Operators.size()));
}

// The indices act as a row vector on the left of the matrix, so component j sums down column j.
// With m(0,1) = -1, m(1,0) = 1, m(2,2) = 1 and zeros elsewhere, (1, 2, 3) becomes (2, -1, 3).
template <class V>
V rotate(const V& h, const Mat3<int>& m) {
    V r{};
    for (int j = 0; j < 3; ++j)
        r[j] = h[0] * m(0, j) + h[1] * m(1, j) + h[2] * m(2, j);
    return r;
}

// Component by component: std::array's == goes through memcmp.
bool same(const Hkl& a, const Hkl& b) noexcept { return a[0] == b[0] && a[1] == b[1] && a[2] == b[2]; }
// Real components carry rounding errors, so the templates compare them within the tolerance.
bool same(const Vec3<float>& a, const Vec3<float>& b) noexcept { return Kvector_Equal(a, b); }

template <class V>
V negative(const V& v) {
    return {-v[0], -v[1], -v[2]};
}

// Rotates h and compares with k, stopping at the first match. With friedel a match with -k counts
// too, which saves rotating -h as well.
template <class V>
bool equivalent(const V& h, const V& k, const Space_Group_Data& g, bool friedel) {
    const V mk = negative(k);
    for (int i = 0; i < point_ops(g); ++i) {
        const V r = rotate(h, g.Operators[i].Rotation_Part);
        if (same(r, k) || (friedel && same(r, mk))) return true;
    }
    return false;
}

// An operator that maps h onto itself while shifting its phase by a fraction of a turn forces the
// structure factor to zero. For h = (0, 0, 1) and a translation (0, 0, 0.5) the product is 0.5 and
// the reflection is absent; (0, 0, 2) gives 1 and passes. The loop takes the full operator list,
// not just the reduced one, so that operators differing in translation alone take part.
template <class V>
bool absent(const V& h, const Space_Group_Data& g) {
    for (int i = 0; i < all_ops(g); ++i) {
        const Sym_Op& op = g.Operators[i];
        if (!same(rotate(h, op.Rotation_Part), h)) continue;
        const float x = float(h[0]) * op.Translation_Part[0] + float(h[1]) * op.Translation_Part[1] +
                        float(h[2]) * op.Translation_Part[2];
        if (std::fabs(x - std::round(x)) > tolerance) return true;
    }
    return false;
}

// The distinct images of h under the reduced operators, written from out[0]
// (out has room for every reduced operator); with signs, an image equal to
// the negative of a listed one is dropped too. Returns their number.
template <class V>
int images_into(const V& h, const Space_Group_Data& g, bool signs, V* out) {
    int n = 0;
    // h is stored without a rotation, so operator 0 is taken to be the identity and the loop
    // starts at 1. The result is thus at least 1, and out needs room for one vector even when
    // there are no reduced operators.
    out[n++] = h;
    for (int i = 1; i < reduced_ops(g); ++i) {
        const V r = rotate(h, g.Operators[i].Rotation_Part);
        const V mr = negative(r);
        bool listed = false;
        for (int j = 0; j < n; ++j)
            if (same(out[j], r) || (signs && same(out[j], mr))) {
                listed = true;
                break;
            }
        if (!listed) out[n++] = r;
    }
    return n;
}

template <class V>
std::vector<V> images(const V& h, const Space_Group_Data& g, bool signs) {
    // Sized for the case where no two images coincide, then shrunk to the number that images_into
    // reports.
    std::vector<V> list(static_cast<std::size_t>(std::max(reduced_ops(g), 1)));
    list.resize(static_cast<std::size_t>(images_into(h, g, signs, list.data())));
    return list;
}

template <class V>
int multiplicity(const V& h, const Space_Group_Data& g, bool friedel) {
    // Images and their negatives form one set when the set is doubled below;
    // otherwise -h is a different reflection and only repeats are dropped.
    const bool doubled = friedel || centric(g);
    constexpr int room = 192;  // every point group on the stack
    int n = 0;
    // images_into can write one entry per reduced operator, so the fixed buffer serves while that
    // count fits; a longer list goes to the heap.
    if (reduced_ops(g) <= room) {
        std::array<V, room> buffer;
        n = images_into(h, g, doubled, buffer.data());
    } else {
        n = static_cast<int>(images(h, g, doubled).size());
    }
    return doubled ? 2 * n : n;
}

template <class V>
void equivalents(const V& h, const Space_Group_Data& g, bool friedel, int& n, std::vector<V>& list) {
    // When the negatives are appended below, an image equal to the negative
    // of a listed one would come twice: drop it here.
    const bool doubled = friedel || centric(g);
    list = images(h, g, doubled);
    if (doubled) {
        // The length is taken before the loop because the list grows inside it. Entry i + m is
        // then the negative of entry i: with the identity alone and friedel set, (1, 2, 3) gives a
        // list of two, the second being (-1, -2, -3).
        const std::size_t m = list.size();
        for (std::size_t i = 0; i < m; ++i) list.push_back(negative(list[i]));
    }
    n = static_cast<int>(list.size());
}

template <class V>
float phase_of(const V& h, float phase, const Sym_Op& op) {
    const double ht = double(float(h[0]) * op.Translation_Part[0] + float(h[1]) * op.Translation_Part[1] +
                             float(h[2]) * op.Translation_Part[2]);
    return static_cast<float>(std::fmod(double(phase) - 360.0 * ht + 3600.0, 360.0));
}

// Half the length of the reciprocal vector, from the reciprocal metric GR. Only the upper
// off-diagonal terms are read, doubled, so GR must be symmetric. With diagonal terms of 0.04 and
// no others, (1, 0, 0) gives s = 0.04 and a result of 0.1.
template <class V>
float sintl(const V& h, const Crystal_Cell& c) {
    const float x = float(h[0]), y = float(h[1]), z = float(h[2]);
    const Mat3<float>& g = c.GR;
    const float s = x * x * g(0, 0) + y * y * g(1, 1) + z * z * g(2, 2) + 2.0f * x * y * g(0, 1) +
                    2.0f * x * z * g(0, 2) + 2.0f * y * z * g(1, 2);
    // Rounding can push s just below zero, where sqrt would return NaN.
    return 0.5f * std::sqrt(std::max(s, 0.0f));
}

}  // namespace

bool Reflections_Equal(const Hkl& h1, const Hkl& h2) { return h1 == h2; }

bool Kvector_Equal(const Vec3<float>& v1, const Vec3<float>& v2) {
    // The comparison is negated so that a NaN component makes the vectors unequal.
    for (int i = 0; i < 3; ++i)
        if (!(std::fabs(v1[i] - v2[i]) <= tolerance)) return false;
    return true;
}

Hkl Rotate_Hkl(const Hkl& h, const Mat3<int>& m) { return rotate(h, m); }
Vec3<float> Rotate_Kvector(const Vec3<float>& v, const Mat3<int>& m) { return rotate(v, m); }

// A missing friedel counts as false, so h and -h match only if an operator relates them.
bool Reflections_Equivalent(const Hkl& h, const Hkl& k, const Space_Group_Data& group,
                            std::optional<bool> friedel) {
    return equivalent(h, k, group, friedel.value_or(false));
}
bool Reflections_Equivalent_Real(const Vec3<float>& h, const Vec3<float>& k, const Space_Group_Data& group,
                                 std::optional<bool> friedel) {
    return equivalent(h, k, group, friedel.value_or(false));
}

bool Reflection_Absent(const Hkl& h, const Space_Group_Data& group) { return absent(h, group); }

namespace {

// A rotation whose elements are -1, 0 or 1 (every rotation of a
// conventional setting) as one number in base 3; -1 for any other.
int rotation_code(const Mat3<int>& m) noexcept {
    // Each element adds one base-3 digit, -1, 0 and 1 becoming 0, 1 and 2. The identity has the
    // digits 211121112, which is 16484.
    int c = 0;
    for (std::size_t k = 0; k < 9; ++k) {
        const int e = m.e[k];
        // Callers must test for -1 before they use the code as a table index.
        if (e < -1 || e > 1) return -1;
        c = c * 3 + e + 1;
    }
    return c;
}
// Codes run from 0 to 19682, so a table of this size has a place for each.
constexpr int rotation_codes = 19683;  // 3^9

// Whether the components of a - b are whole numbers, within the tolerance.
bool same_modulo_cells(const Vec3<float>& a, const Vec3<float>& b) noexcept {
    for (int i = 0; i < 3; ++i) {
        // Comparing with the nearest whole number makes 0.9999 and 0.0 agree: d = 0.9999 lies
        // 0.0001 from 1.
        const float d = a[i] - b[i];
        if (!(std::fabs(d - std::round(d)) <= tolerance)) return false;
    }
    return true;
}

}  // namespace

// Groups the operators by rotation and checks that each rotation's translations are one
// translation plus the whole lattice. If h.c is whole for the lattice translations c, a single
// translation per rotation then decides absence, because the others change h.t by whole numbers.
Reflection_Absence_Test::Reflection_Absence_Test(const Space_Group_Data& group) : group_(&group) {
    const int n = all_ops(group);
    std::vector<Mat3<int>> rotations;
    std::vector<int> codes;  // of rotations, compared first
    std::vector<std::vector<Vec3<float>>> by_rotation;
    for (int i = 0; i < n; ++i) {
        const Sym_Op& op = group.Operators[i];
        const int code = rotation_code(op.Rotation_Part);
        // The code is a quick first comparison. Rotations with larger elements share the code -1,
        // so the matrices must be compared as well.
        std::size_t r = 0;
        while (r < rotations.size() && !(codes[r] == code && rotations[r] == op.Rotation_Part)) ++r;
        if (r == rotations.size()) {
            rotations.push_back(op.Rotation_Part);
            codes.push_back(code);
            by_rotation.emplace_back();
        }
        by_rotation[r].push_back(op.Translation_Part);
    }
    // The lattice: the translations of the identity, the null one among them.
    const Mat3<int> identity = Mat3<int>::identity();
    const auto id = static_cast<std::size_t>(std::find(rotations.begin(), rotations.end(), identity) - rotations.begin());
    // find returns the end when the identity is missing, so id is checked before it is used as an
    // index.
    by_rotation_ = id < rotations.size() &&
                   std::any_of(by_rotation[id].begin(), by_rotation[id].end(),
                               [](const Vec3<float>& t) { return same_modulo_cells(t, Vec3<float>{}); });
    // Each rotation's translations: one of them plus each lattice translation once.
    for (std::size_t r = 0; by_rotation_ && r < rotations.size(); ++r) {
        const std::vector<Vec3<float>>& ts = by_rotation[r];
        // With equal counts, finding every shifted translation shows the two sets match. If the
        // lattice holds (0, 0, 0) and (0.5, 0.5, 0), a rotation with (0, 0, 0.5) must also have
        // (0.5, 0.5, 0.5).
        by_rotation_ = ts.size() == by_rotation[id].size();
        for (const Vec3<float>& c : by_rotation[id]) {
            // Without this exit, a later translation that is found would overwrite an earlier
            // failure.
            if (!by_rotation_) break;
            const Vec3<float> shifted{ts[0][0] + c[0], ts[0][1] + c[1], ts[0][2] + c[2]};
            by_rotation_ = std::any_of(ts.begin(), ts.end(),
                                       [&](const Vec3<float>& t) { return same_modulo_cells(t, shifted); });
        }
    }
    if (!by_rotation_) return;
    // The null translation puts no condition on h, so it is left out.
    for (const Vec3<float>& c : by_rotation[id])
        if (!same_modulo_cells(c, Vec3<float>{})) lattice_.push_back(c);
    for (std::size_t r = 0; r < rotations.size(); ++r) {
        if (r == id) continue;
        // rotations_ and translations_ are parallel: the same index gives a rotation and its
        // representative translation.
        rotations_.push_back(rotations[r]);
        translations_.push_back(by_rotation[r][0]);
    }
}

bool Reflection_Absence_Test::absent_by_operators(const Hkl& h) const noexcept {
    return Reflection_Absent(h, *group_);
}

// When the distinct rotations form a group, the number of different images of h is the group size
// divided by the number of rotations that keep h: 8 rotations of which 2 keep h give 4. The
// constructor collects the rotations, with their negatives when doubled, and checks that they do
// form a group.
Reflection_Multiplicity_Test::Reflection_Multiplicity_Test(const Space_Group_Data& group, bool friedel)
    : friedel_(friedel), doubled_(friedel || centric(group)) {
    // Distinct rotations by their codes; any other element sends every
    // reflection to Reflection_Multiplicity.
    std::vector<bool> member(rotation_codes, false);
    bool closed = true;
    // Repeats are dropped, since a rotation counted twice would distort the ratio.
    const auto add = [&](const Mat3<int>& m) {
        const int code = rotation_code(m);
        if (code < 0) {
            closed = false;
        } else if (!member[static_cast<std::size_t>(code)]) {
            member[static_cast<std::size_t>(code)] = true;
            rotations_.push_back(m);
        }
    };
    for (int i = 0; i < reduced_ops(group); ++i) {
        add(group.Operators[i].Rotation_Part);
        if (doubled_) add(core::negated(group.Operators[i].Rotation_Part));
    }
    // The count of rotations keeping h gives the orbit only in a group: the
    // set must be closed under products. The products of a few generators,
    // grown inside the set, reach all of it exactly when it is (a product
    // that leaves the set says it is not), with far fewer products than all
    // pairs.
    closed = closed && !rotations_.empty();
    if (closed) {
        std::vector<bool> reached(rotation_codes, false);
        std::vector<Mat3<int>> generators, words;
        for (std::size_t r = 0; closed && r < rotations_.size(); ++r) {
            const auto first = static_cast<std::size_t>(rotation_code(rotations_[r]));
            // A rotation already reached is a product of the earlier generators and would add
            // nothing new.
            if (reached[first]) continue;
            generators.push_back(rotations_[r]);
            reached[first] = true;
            words.push_back(rotations_[r]);
            // words grows while it is scanned, so its size is read again on each pass. The scan
            // restarts at 0 for a new generator because the older words have yet to be multiplied
            // by it.
            for (std::size_t w = 0; closed && w < words.size(); ++w)
                for (std::size_t g = 0; closed && g < generators.size(); ++g) {
                    const Mat3<int> p = core::matrix_product(words[w], generators[g]);
                    const int code = rotation_code(p);
                    // The sign test must come first: -1 is no valid index into member.
                    closed = code >= 0 && member[static_cast<std::size_t>(code)];
                    if (closed && !reached[static_cast<std::size_t>(code)]) {
                        reached[static_cast<std::size_t>(code)] = true;
                        words.push_back(p);
                    }
                }
        }
    }
    if (!closed) group_ = &group;
}

// Dereferences group_, which the constructor sets when the closure check fails, so it is meant for
// that case.
int Reflection_Multiplicity_Test::by_images(const Hkl& h) const noexcept {
    return Reflection_Multiplicity(h, *group_, friedel_);
}

bool Reflection_Absent_Real(const Vec3<float>& h, const Space_Group_Data& group) { return absent(h, group); }

int Reflection_Multiplicity(const Hkl& h, const Space_Group_Data& group, bool friedel) {
    return multiplicity(h, group, friedel);
}
int Reflection_Multiplicity_Real(const Vec3<float>& h, const Space_Group_Data& group, bool friedel) {
    return multiplicity(h, group, friedel);
}

void Equivalent_Reflections(const Hkl& h, const Space_Group_Data& group, bool friedel, int& n,
                            std::vector<Hkl>& list) {
    equivalents(h, group, friedel, n, list);
}
void Equivalent_Reflections_Real(const Vec3<float>& h, const Space_Group_Data& group, bool friedel, int& n,
                                 std::vector<Vec3<float>>& list) {
    equivalents(h, group, friedel, n, list);
}

void Reflections_Equivalent_Phase(const Hkl& h, float phase, const Sym_Op& op, Hkl& k, float& phase_out) {
    // The phase needs the original h. Computing it before k is written lets a caller pass the same
    // object as h and k.
    phase_out = phase_of(h, phase, op);
    k = rotate(h, op.Rotation_Part);
}
void Reflections_Equivalent_Phase_Real(const Vec3<float>& h, float phase, const Sym_Op& op, Vec3<float>& k,
                                       float& phase_out) {
    phase_out = phase_of(h, phase, op);
    k = rotate(h, op.Rotation_Part);
}

float Reflection_Sintl(const Hkl& h, const Crystal_Cell& cell) { return sintl(h, cell); }
float Reflection_Sintl_Real(const Vec3<float>& h, const Crystal_Cell& cell) { return sintl(h, cell); }

// GR turns the reciprocal components into components along the cell axes, and Cr_Orth_cel turns
// those into Cartesian ones.
Vec3<float> Reflection_Cartesian_Unit(const Vec3<float>& h, const Crystal_Cell& cell) {
    const Vec3<float> u = core::matrix_vector(cell.Cr_Orth_cel, core::matrix_vector(cell.GR, h));
    const float n = std::sqrt(u[0] * u[0] + u[1] * u[1] + u[2] * u[2]);
    // A null vector has no direction and gives zeros; the negated test sends a NaN length the same
    // way.
    if (!(n > 0.0f)) return {};
    return {u[0] / n, u[1] / n, u[2] / n};
}
Vec3<float> Reflection_Cartesian_Unit_Int(const Hkl& h, const Crystal_Cell& cell) {
    return Reflection_Cartesian_Unit({float(h[0]), float(h[1]), float(h[2])}, cell);
}

// Estimates the count as the volume of a reciprocal sphere of radius 2 smax times the cell volume,
// with 5% added to the outer sphere. For smax = 0.5 and volume = 100, x is 1.05 and the count 439;
// with mult = 4 the result is 878 / 4 = 219.
int Get_Max_Num_Reflections(float smax, float volume, std::optional<float> smin, std::optional<int> mult) {
    float x = 8.0f * smax * smax * smax * 1.05f;
    if (smin) x -= 8.0f * *smin * *smin * *smin;
    const double count = double(x) * 4.0 * M_PI * double(volume) / 3.0;
    // The clamp comes before the conversion because converting a double that is out of range is
    // undefined. An infinite or NaN count becomes 0.
    long long n = std::isfinite(count) ? static_cast<long long>(std::clamp(count, -2.0e9, 2.0e9)) : 0;
    if (mult) n = (2 * n) / std::max(*mult, 1);
    // Doubling can bring n to 4e9, beyond an int, so it is limited again.
    return static_cast<int>(std::clamp<long long>(n, -2000000000LL, 2000000000LL));
}

bool Hkl_Vector_Parity(const Hkl& h, const Parity_Vectors& vectors) {
    if (!vectors.Active || vectors.Count <= 0) return false;
    const int c = vectors.Components;
    // Guards the reads of Values below, including the fourth component when c is 4 or more.
    if (c < 3 || vectors.Values.size() < static_cast<std::size_t>(c)) return false;
    const float d = float(h[0]) * vectors.Values[0] + float(h[1]) * vectors.Values[1] +
                    float(h[2]) * vectors.Values[2];
    if (c >= 4 && vectors.Values[3] <= 0.0f) return std::fabs(d - std::round(d)) < tolerance;
    // Tests for an odd multiple of one half. With the vector (0.5, 0, 0), h = 1 gives 2d = 1 and
    // true, h = 2 gives 2 and false. Comparing with 0 rather than 1 matters for negative values,
    // whose remainder is -1.
    return static_cast<long long>(std::round(2.0f * d)) % 2 != 0;
}

}  // namespace kestrel::crystal
