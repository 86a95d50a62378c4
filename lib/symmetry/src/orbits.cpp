// SPDX-License-Identifier: GPL-3.0-or-later
// Orbits, site symmetry, orbit coordinate texts and the special Wyckoff listing.
#include "kestrel/symmetry/orbits.hpp"

#include "kestrel/core/fixed_text.hpp"
#include "kestrel/core/format.hpp"
#include "kestrel/core/maths.hpp"
#include "kestrel/core/units.hpp"
#include "kestrel/symmetry/lattice.hpp"
#include "kestrel/symmetry/sym_op.hpp"
#include "kestrel/symmetry/symmetry_state.hpp"

#include <algorithm>
#include <bit>    // for std::bit_cast
#include <cmath>  // for std::trunc, std::fabs
#include <cstdint>

namespace kestrel::symmetry {

using core::Mat3;
using core::Vec3;

namespace {

Vec3<float> difference(const Vec3<float>& a, const Vec3<float>& b) noexcept {
    return {a[0] - b[0], a[1] - b[1], a[2] - b[2]};
}

// The operators the routines may read: General_Multiplicity, but never more
// than the record holds nor than the scratch arrays (Max_Group_Operators).
// A record whose count does not fit sets the module error; the routines then
// work on the operators that are there.
int usable_operator_count(const Space_Group_Data& group) {
    const int held = static_cast<int>(std::min<std::size_t>(
        group.Operators.size(), static_cast<std::size_t>(Max_Group_Operators)));
    if (group.General_Multiplicity > held) {
        Set_Symmetry_Error(" Operator count of the group out of range");
        return held;
    }
    return std::max(group.General_Multiplicity, 0);
}

const Sym_Op& op_at(const Space_Group_Data& group, int index0) noexcept {
    return group.Operators[static_cast<std::size_t>(index0)];
}

// How two orbit points are compared: the same point when their difference is
// a lattice translation of the vectors (none: whole cells only), tested as
// Is_Lattice_Translation tests it, with the tolerance read once.
struct Point_Match {
    std::span<const Vec3<float>> vectors;
    float eps = 0.0f;
};

// The test of both letters at once: an integral difference is a translation
// of every letter, so when either letter has no centring vectors the pair
// test is the integral test alone.
Point_Match match_of(std::string_view letter_a, std::string_view letter_b) {
    const std::span<const Vec3<float>> a = lattice_test_vectors(letter_a);
    const std::span<const Vec3<float>> b = lattice_test_vectors(letter_b);
    return {a.empty() || b.empty() ? std::span<const Vec3<float>>{} : a, core::Math_Epsilon()};
}

bool same_point(const Vec3<float>& p, const Vec3<float>& y, const Point_Match& match) noexcept {
    return lattice_translation_within(difference(p, y), match.vectors, match.eps);
}

// The kept points in columns, for a scan the compiler can vectorise. Used
// when every difference it forms lies well inside the range where
// core::integral_within rounds by its fast form: images are reduced to the
// cell, and the position itself and the centring vectors are checked to be
// within a million cells. The scan reads whole blocks of 16; a block is
// zeroed when its first point is set, so no lane reads an unset value.
constexpr int scan_block = 16;
static_assert(Max_Group_Operators % scan_block == 0);

struct Kept_Points {
    std::array<float, Max_Group_Operators> x, y, z;
    void set(int j, const Vec3<float>& p) noexcept {
        const auto u = static_cast<std::size_t>(j);
        if (j % scan_block == 0) {
            std::fill_n(x.begin() + j, scan_block, 0.0f);
            std::fill_n(y.begin() + j, scan_block, 0.0f);
            std::fill_n(z.begin() + j, scan_block, 0.0f);
        }
        x[u] = p[0];
        y[u] = p[1];
        z[u] = p[2];
    }
};

using core::integral_within_near;

// lattice_translation_within(kept point j - y) for K centring vectors.
template <int K>
inline bool kept_matches(const Kept_Points& kept, int j, const Vec3<float>& y,
                         const Vec3<float>* vectors, float eps) noexcept {
    const float dx = kept.x[static_cast<std::size_t>(j)] - y[0];
    const float dy = kept.y[static_cast<std::size_t>(j)] - y[1];
    const float dz = kept.z[static_cast<std::size_t>(j)] - y[2];
    if (integral_within_near(dx, eps) && integral_within_near(dy, eps) && integral_within_near(dz, eps))
        return true;
    for (int l = 0; l < K; ++l) {
        const Vec3<float>& c = vectors[l];
        if (integral_within_near(dx - c[0], eps) && integral_within_near(dy - c[1], eps) &&
            integral_within_near(dz - c[2], eps))
            return true;
    }
    return false;
}

// The first kept point j in [0, n) that is the same point as y, or -1.
// Each block of 16 is tested in full without a branch (lanes at n and
// beyond masked), then the block that holds a match is searched for its
// first.
template <int K, bool Faces>
int first_kept_match(const Kept_Points& kept, int n, const Vec3<float>& y, const Vec3<float>* vectors,
                     float eps) noexcept {
    const float y0 = y[0], y1 = y[1], y2 = y[2];
    std::array<float, 3 * (K > 0 ? K : 1)> c{};
    for (int l = 0; l < K; ++l)
        for (int i = 0; i < 3; ++i) c[static_cast<std::size_t>(3 * l + i)] = vectors[l][static_cast<std::size_t>(i)];
    // A few points are tested one by one, stopping at the first component
    // that fails.
    if (n <= 4) {
        for (int j = 0; j < n; ++j)
            if (kept_matches<K>(kept, j, y, vectors, eps)) return j;
        return -1;
    }
    for (int j0 = 0; j0 < n; j0 += scan_block) {
        const float* px = kept.x.data() + j0;
        const float* py = kept.y.data() + j0;
        const float* pz = kept.z.data() + j0;
        const int live = n - j0;
        int any = 0;
        for (int i = 0; i < scan_block; ++i) {
            const float dx = px[i] - y0, dy = py[i] - y1, dz = pz[i] - y2;
            const int ax = integral_within_near(dx, eps), ay = integral_within_near(dy, eps),
                      az = integral_within_near(dz, eps);
            int hit = ax & ay & az;
            if constexpr (Faces) {
                // The three face vectors hold only 0 and 1/2: d - 0 is d, so
                // each component needs the two tests only.
                const int bx = integral_within_near(dx - 0.5f, eps), by = integral_within_near(dy - 0.5f, eps),
                          bz = integral_within_near(dz - 0.5f, eps);
                hit |= (ax & by & bz) | (bx & ay & bz) | (bx & by & az);
            } else {
                for (int l = 0; l < K; ++l)
                    hit |= integral_within_near(dx - c[static_cast<std::size_t>(3 * l)], eps) &
                           integral_within_near(dy - c[static_cast<std::size_t>(3 * l + 1)], eps) &
                           integral_within_near(dz - c[static_cast<std::size_t>(3 * l + 2)], eps);
            }
            any |= hit & static_cast<int>(i < live);
        }
        if (any == 0) continue;
        const int j1 = std::min(j0 + scan_block, n);
        for (int j = j0; j < j1; ++j)
            if (kept_matches<K>(kept, j, y, vectors, eps)) return j;
    }
    return -1;
}

// Appends the images that differ from every point kept. Returns false when a
// point does not fit in the orbit (or, when given, the operator-number
// array). Whether an image is dropped depends only on whether some kept
// point is the same point, so the kept points may be tried in any order:
// the point that the image of the same operator without its centring
// translation met is tried first, then all in turn. K is the number of
// centring vectors of the columnwise scan, -1 for the general form.
template <int K, bool Faces = false>
bool build_orbit_with(const Vec3<float>& x, const Space_Group_Data& group, int ops,
                      const Point_Match& match, int& n, std::span<Vec3<float>> orbit,
                      std::span<int> image_operators) {
    const bool numbered = !image_operators.empty();
    orbit[0] = x;
    n = 1;
    if (numbered) image_operators[0] = 1;
    const Vec3<float>* vectors = match.vectors.data();
    const float eps = match.eps;
    Kept_Points kept;
    if constexpr (K >= 0) kept.set(0, x);
    const auto matches = [&](int j, const Vec3<float>& y) {
        if constexpr (K >= 0)
            return kept_matches<K>(kept, j, y, vectors, eps);
        else
            return same_point(orbit[static_cast<std::size_t>(j)], y, match);
    };
    const int centrings = group.Centring_Count;
    const int block = centrings >= 1 && ops % centrings == 0 ? ops / centrings : ops;
    std::array<int, Max_Group_Operators> met;  // for operators below block: the point met
    met[0] = 0;
    for (int k = 1; k < ops; ++k) {
        const Vec3<float> image = core::reduce_to_cell(Apply_Sym_Op(op_at(group, k), x));
        int found = -1;
        if (k >= block) {
            const int guess = met[static_cast<std::size_t>(k % block)];
            if (matches(guess, image)) found = guess;
        }
        if (found < 0) {
            if constexpr (K >= 0) {
                found = first_kept_match<K, Faces>(kept, n, image, vectors, eps);
            } else {
                for (int j = 0; j < n && found < 0; ++j)
                    if (matches(j, image)) found = j;
            }
        }
        if (found < 0) {
            if (static_cast<std::size_t>(n) >= orbit.size() ||
                (numbered && static_cast<std::size_t>(n) >= image_operators.size()))
                return false;
            orbit[static_cast<std::size_t>(n)] = image;
            if constexpr (K >= 0) kept.set(n, image);
            if (numbered) image_operators[static_cast<std::size_t>(n)] = k + 1;
            found = n++;
        }
        if (k < block) met[static_cast<std::size_t>(k)] = found;
    }
    return true;
}

// Whether the vectors are the three face vectors of F, in any order.
bool faces(std::span<const Vec3<float>> vectors) noexcept {
    if (vectors.size() != 3) return false;
    int seen = 0;
    for (const Vec3<float>& c : vectors) {
        int zero = -1, halves = 0;
        for (int i = 0; i < 3; ++i) {
            const float v = c[static_cast<std::size_t>(i)];
            if (std::bit_cast<std::uint32_t>(v) == std::bit_cast<std::uint32_t>(0.0f)) zero = i;
            else if (v == 0.5f) ++halves;
        }
        if (zero < 0 || halves != 2) return false;
        seen |= 1 << zero;
    }
    return seen == 7;
}

bool build_orbit(const Vec3<float>& x, const Space_Group_Data& group, int ops,
                 const Point_Match& match, int& n, std::span<Vec3<float>> orbit,
                 std::span<int> image_operators) {
    n = 0;
    if (orbit.empty()) return false;
    constexpr float near_cell = 1.0e6f;
    const auto small = [](const Vec3<float>& v) {
        return std::fabs(v[0]) < near_cell && std::fabs(v[1]) < near_cell && std::fabs(v[2]) < near_cell;
    };
    bool fast = small(x) && match.vectors.size() <= 3;
    for (const Vec3<float>& c : match.vectors) fast = fast && small(c);
    if (fast) {
        switch (match.vectors.size()) {
            case 0: return build_orbit_with<0>(x, group, ops, match, n, orbit, image_operators);
            case 1: return build_orbit_with<1>(x, group, ops, match, n, orbit, image_operators);
            case 2: return build_orbit_with<2>(x, group, ops, match, n, orbit, image_operators);
            default:
                return faces(match.vectors)
                           ? build_orbit_with<3, true>(x, group, ops, match, n, orbit, image_operators)
                           : build_orbit_with<3>(x, group, ops, match, n, orbit, image_operators);
        }
    }
    return build_orbit_with<-1>(x, group, ops, match, n, orbit, image_operators);
}

// Position_Orbit without the tolerance handling: the distinct images modulo
// the group's lattice. The scratch orbit lives on the stack.
int distinct_images(const Vec3<float>& x, const Space_Group_Data& group) {
    std::array<Vec3<float>, Max_Group_Operators> scratch;
    const int ops = usable_operator_count(group);
    const std::string_view letter = group.Lattice_Letter;
    int n = 0;
    build_orbit(x, group, ops, match_of(letter, letter), n, scratch, {});
    return n;
}

// Whether t is one of the n texts kept; the first is compared in its
// written form (first_written), the others are written forms already.
bool held_text(std::span<const std::string> texts, int n, std::string_view first_written,
               std::string_view t) noexcept {
    if (n > 0 && core::equal_padded(first_written, t)) return true;
    for (int i = 1; i < n; ++i)
        if (core::equal_padded(texts[static_cast<std::size_t>(i)], t)) return true;
    return false;
}

}  // namespace

Wyckoff_List Wyckoff_List_Of(const Space_Group_Data& group) {
    Wyckoff_List list;
    list.Orbit_Count = group.Orbit_Count;
    list.Orbits = group.Orbits;
    return list;
}

int Position_Orbit(const Vec3<float>& x, const Space_Group_Data& group) {
    Clear_Symmetry_Error();
    core::Set_Math_Epsilon(0.001f);
    // The count is taken modulo the lattice, so the position is first brought
    // into the cell (x - floor(x) is exact): far from the cell the images of a
    // single-precision position lose their fractions and would count apart.
    Vec3<float> in_cell = x;
    for (float& c : in_cell)
        if (std::isfinite(c)) c -= std::floor(c);
    const int n = distinct_images(in_cell, group);
    core::Reset_Math_Epsilon();
    // A count beyond the lattice's 192 translations cannot be a group's; the
    // product is kept within those bounds.
    if (group.Centring_Count < 0 || group.Centring_Count > Max_Group_Centrings) {
        Set_Symmetry_Error(" Centring count of the group out of range");
        return n * std::clamp(group.Centring_Count, 0, Max_Group_Centrings);
    }
    return n * group.Centring_Count;
}

float Site_Multiplicity_Ratio(const Vec3<float>& x, const Space_Group_Data& group) {
    const int multiplicity = Position_Orbit(x, group);
    if (group.General_Multiplicity <= 0) {
        Set_Symmetry_Error(" The group has no operators");
        return 0.0f;
    }
    return static_cast<float>(multiplicity) / static_cast<float>(group.General_Multiplicity);
}

void Orbit_With_Ops(const Vec3<float>& x, const Space_Group_Data& group, int& n,
                    std::span<Vec3<float>> orbit, std::span<int> image_operators,
                    bool group_lattice, bool shift) {
    Clear_Symmetry_Error();
    const int ops = usable_operator_count(group);
    const std::string_view letter = group.Lattice_Letter;
    const std::string_view compared = group_lattice ? letter : std::string_view("P");
    if (!build_orbit(x, group, ops, match_of(letter, compared), n, orbit, image_operators))
        Set_Symmetry_Error(" Dimension of the orbit array exceeded");
    if (!shift) return;
    for (int j = 0; j < n; ++j)
        for (float& c : orbit[static_cast<std::size_t>(j)])
            if (c >= 0.5f) c -= 1.0f;
}

// Classes: each orbit point q still without a class, in order, is sent
// through the operators of the list; each image gives the current class
// number to the first point still without a class that it lands on, and the
// number grows by one once the list is done for q. So q itself gets a class
// only when an operator of the list maps it onto itself (the identity does).
void Orbit_Split_By_Ops(const Vec3<float>& x, const Space_Group_Data& group,
                        std::span<const int> operator_list, int& n, std::span<Vec3<float>> orbit,
                        std::span<int> classes, bool p_lattice) {
    Clear_Symmetry_Error();
    n = 0;
    const int ops = usable_operator_count(group);
    const bool counts_fit = !Symmetry_Error();
    const std::size_t list_length = std::min(
        operator_list.size(), static_cast<std::size_t>(std::max(group.General_Multiplicity, 0)));
    std::size_t used = 0;
    for (; used < list_length && operator_list[used] != 0; ++used) {
        if (operator_list[used] < 1 || operator_list[used] > ops) {
            Set_Symmetry_Error(" Operator number out of range in the operator list");
            return;
        }
    }
    const std::string_view compared =
        p_lattice ? std::string_view("P") : std::string_view(group.Lattice_Letter);
    const Point_Match match = match_of(compared, compared);
    if (!build_orbit(x, group, ops, match, n, orbit, {})) {
        Set_Symmetry_Error(" Dimension of the orbit array exceeded");
        return;
    }
    if (classes.size() < static_cast<std::size_t>(n)) {
        Set_Symmetry_Error(" Dimension of the class array exceeded");
        return;
    }
    std::fill_n(classes.begin(), n, 0);
    int current = 1;
    for (int q = 0; q < n; ++q) {
        if (classes[static_cast<std::size_t>(q)] != 0) continue;
        for (std::size_t e = 0; e < used; ++e) {
            const Sym_Op& op = op_at(group, operator_list[e] - 1);
            const Vec3<float> image =
                core::reduce_to_cell(Apply_Sym_Op(op, orbit[static_cast<std::size_t>(q)]));
            for (int u = 0; u < n; ++u) {
                int& c = classes[static_cast<std::size_t>(u)];
                if (c != 0) continue;
                if (same_point(orbit[static_cast<std::size_t>(u)], image, match)) {
                    c = current;
                    break;
                }
            }
        }
        ++current;
    }
    if (!counts_fit) Set_Symmetry_Error(" Operator count of the group out of range");
}

void Site_Symmetry_Ops(const Vec3<float>& x, const Space_Group_Data& group, int& n,
                       std::span<int> operators, std::span<Vec3<float>> translations) {
    Clear_Symmetry_Error();
    n = 0;
    std::fill(operators.begin(), operators.end(), 0);
    std::fill(translations.begin(), translations.end(), Vec3<float>{});
    const std::size_t capacity = std::min(operators.size(), translations.size());
    if (capacity == 0) {
        Set_Symmetry_Error(" Dimension of the site-symmetry arrays exceeded");
        return;
    }
    operators[0] = 1;
    n = 1;
    const int ops = usable_operator_count(group);
    // Each of the three terms of the deviation is at most the sum, and the
    // shifts -1, 0, 1 of one component are a whole cell apart, so at most one
    // shift per component (and one translation per operator) can pass. That
    // translation is found component by component and the sum formed as
    // before; the matches are then listed by translation (a, b, c with c
    // innermost, 27 in all), by operator within one translation.
    // (Far from the cell, where adding a whole cell is lost to rounding,
    // every translation is tried as it stands.)
    constexpr float limit = 0.0004f;
    constexpr float near_cell = 1.0e6f;
    if (!(std::fabs(x[0]) < near_cell && std::fabs(x[1]) < near_cell && std::fabs(x[2]) < near_cell)) {
        for (int a = -1; a <= 1; ++a)
            for (int b = -1; b <= 1; ++b)
                for (int c = -1; c <= 1; ++c) {
                    const Vec3<float> shift{static_cast<float>(a), static_cast<float>(b),
                                            static_cast<float>(c)};
                    for (int k = 1; k < ops; ++k) {
                        const Vec3<float> y = Apply_Sym_Op(op_at(group, k), x);
                        float deviation = 0.0f;
                        for (std::size_t i = 0; i < 3; ++i) deviation += std::fabs(y[i] + shift[i] - x[i]);
                        if (!(deviation <= limit)) continue;
                        if (static_cast<std::size_t>(n) >= capacity) {
                            Set_Symmetry_Error(" Dimension of the site-symmetry arrays exceeded");
                            return;
                        }
                        operators[static_cast<std::size_t>(n)] = k + 1;
                        translations[static_cast<std::size_t>(n)] = shift;
                        ++n;
                    }
                }
        return;
    }
    std::array<int, Max_Group_Operators> match_op;
    std::array<int, Max_Group_Operators> match_shift;  // 9 (a + 1) + 3 (b + 1) + (c + 1)
    std::array<int, 28> per_shift{};
    int matches = 0;
    for (int k = 1; k < ops; ++k) {
        const Vec3<float> y = Apply_Sym_Op(op_at(group, k), x);
        std::array<int, 3> shift{};
        bool candidate = true;
        for (std::size_t i = 0; i < 3 && candidate; ++i) {
            candidate = false;
            for (int t = -1; t <= 1 && !candidate; ++t) {
                if (std::fabs(y[i] + static_cast<float>(t) - x[i]) <= limit) {
                    shift[i] = t;
                    candidate = true;
                }
            }
        }
        if (!candidate) continue;
        float deviation = 0.0f;
        for (std::size_t i = 0; i < 3; ++i) deviation += std::fabs(y[i] + static_cast<float>(shift[i]) - x[i]);
        if (!(deviation <= limit)) continue;
        const int code = 9 * (shift[0] + 1) + 3 * (shift[1] + 1) + (shift[2] + 1);
        match_op[static_cast<std::size_t>(matches)] = k + 1;
        match_shift[static_cast<std::size_t>(matches)] = code;
        ++per_shift[static_cast<std::size_t>(code + 1)];
        ++matches;
    }
    // Counting sort by translation, stable in the operator order.
    for (std::size_t c = 1; c < per_shift.size(); ++c) per_shift[c] += per_shift[c - 1];
    std::array<int, Max_Group_Operators> order;
    for (int m = 0; m < matches; ++m)
        order[static_cast<std::size_t>(per_shift[static_cast<std::size_t>(match_shift[static_cast<std::size_t>(m)])]++)] = m;
    for (int e = 0; e < matches; ++e) {
        if (static_cast<std::size_t>(n) >= capacity) {
            Set_Symmetry_Error(" Dimension of the site-symmetry arrays exceeded");
            return;
        }
        const int m = order[static_cast<std::size_t>(e)];
        const int code = match_shift[static_cast<std::size_t>(m)];
        operators[static_cast<std::size_t>(n)] = match_op[static_cast<std::size_t>(m)];
        translations[static_cast<std::size_t>(n)] = {static_cast<float>(code / 9 - 1),
                                                     static_cast<float>(code / 3 % 3 - 1),
                                                     static_cast<float>(code % 3 - 1)};
        ++n;
    }
}

void Wyckoff_Orbit_Texts(const Space_Group_Data& group, std::string_view coordinate_text, int& n,
                         std::span<std::string> texts) {
    Clear_Symmetry_Error();
    n = 0;
    for (std::string& t : texts) t.assign(Orbit_Text_Length, ' ');
    const std::string_view given = core::trim(coordinate_text);
    if (given.empty()) return;
    if (texts.empty()) {
        Set_Symmetry_Error(" Dimension of the texts array exceeded");
        return;
    }
    texts[0] = core::fixed(given, Orbit_Text_Length);
    n = 1;

    // A coordinate triplet has determinant 0, which the reader reports; the
    // coefficients and constants are what is wanted, so only the flag goes.
    Mat3<int> r0{};
    Vec3<float> t0{};
    Read_Sym_Op_Text(coordinate_text, 1, r0, &t0);
    symmetry_state().error.flag = false;

    // The images are compared with the text in the writer's form, so that a
    // text given in another form ("0,Y,0", "1/4+x,0,0", "x, 0, 0") is not
    // counted again when an operator maps the position onto itself.
    std::string first_written(Orbit_Text_Length, ' ');
    Sym_Op_To_Text(core::as_real(r0), core::reduce_to_cell(t0), first_written);

    const int ops = usable_operator_count(group);
    const bool counts_fit = !Symmetry_Error();
    const int centrings =
        std::clamp(group.Centring_Count, 1,
                   static_cast<int>(std::max<std::size_t>(group.Centring_Vectors.size(), 1)));
    const int coset_ops =
        std::min(ops, std::max(group.General_Multiplicity, 0) / std::max(group.Centring_Count, 1));
    std::string text(Orbit_Text_Length, ' ');
    for (int k = 1; k < coset_ops; ++k) {
        const Sym_Op& op = op_at(group, k);
        const Mat3<float> rotation = core::as_real(op.Rotation_Part);
        const Mat3<float> w = core::matrix_product(rotation, core::as_real(r0));
        Vec3<float> v = core::matrix_vector(rotation, t0);
        for (std::size_t i = 0; i < 3; ++i) v[i] += op.Translation_Part[i];
        v = core::reduce_to_cell(v);
        Sym_Op_To_Text(w, v, text);
        if (held_text(texts, n, first_written, text)) continue;
        bool centred_copy = false;
        for (int l = 1; l < centrings && !centred_copy; ++l) {
            const Vec3<float>& c = group.Centring_Vectors[static_cast<std::size_t>(l)];
            std::string shifted(Orbit_Text_Length, ' ');
            Sym_Op_To_Text(w, core::reduce_to_cell({v[0] + c[0], v[1] + c[1], v[2] + c[2]}), shifted);
            centred_copy = held_text(texts, n, first_written, shifted);
        }
        if (centred_copy) continue;
        if (static_cast<std::size_t>(n) >= texts.size()) {
            Set_Symmetry_Error(" Dimension of the texts array exceeded");
            return;
        }
        texts[static_cast<std::size_t>(n)] = core::fixed(core::trim(text), Orbit_Text_Length);
        ++n;
    }
    if (!counts_fit) Set_Symmetry_Error(" Operator count of the group out of range");
}

void Special_Wyckoff_Records(int orbit_count, std::span<const Wyckoff_Orbit> orbits,
                             std::string_view symbol, bool sort,
                             std::vector<std::string>& records) {
    Clear_Symmetry_Error();
    records.clear();
    if (orbit_count == 0) return;
    const int capacity = static_cast<int>(
        std::min<std::size_t>(orbits.size(), static_cast<std::size_t>(Max_Wyckoff_Orbits)));
    bool counts_fit = orbit_count > 0 && orbit_count <= capacity;
    for (int k = 0; counts_fit && k < orbit_count; ++k) {
        const int p = orbits[static_cast<std::size_t>(k)].Position_Count;
        counts_fit = p >= 0 && p <= Max_Orbit_Positions;
    }
    if (!counts_fit) {
        Set_Symmetry_Error(" Wyckoff list counts out of range");
        return;
    }

    // Print order, as orbit indices (0-based).
    std::array<int, Max_Wyckoff_Orbits> order{};
    if (sort) {
        std::array<int, Max_Wyckoff_Orbits> counts{};
        std::array<int, Max_Wyckoff_Orbits> ascending{};
        for (int k = 0; k < orbit_count; ++k)
            counts[static_cast<std::size_t>(k)] =
                orbits[static_cast<std::size_t>(k)].Position_Count;
        core::SORT_Int(counts, orbit_count, ascending);
        for (int k = 0; k < orbit_count; ++k)
            order[static_cast<std::size_t>(k)] =
                ascending[static_cast<std::size_t>(orbit_count - 1 - k)];
    } else {
        for (int k = 0; k < orbit_count; ++k)
            order[static_cast<std::size_t>(k)] = orbit_count - 1 - k;
    }

    records.emplace_back();
    records.push_back(" => Special Wyckoff Positions for " + std::string(core::trim_right(symbol)));
    records.emplace_back(" ");
    records.emplace_back(
        "    Multp     Site        Representative Coordinates (centring translations excluded)");

    static constexpr std::string_view letters = "abcdefghijklmnopqrstuvwxyz";
    // A field of 40 characters; a NUL of an unfilled text prints as a blank.
    auto position_field = [](const Wyckoff_Orbit& orbit, int slot) {
        std::string field(Orbit_Text_Length, ' ');
        if (slot < orbit.Position_Count) {
            const std::string& text = orbit.Positions[static_cast<std::size_t>(slot)];
            for (std::size_t i = 0; i < field.size() && i < text.size(); ++i)
                field[i] = text[i] == '\0' ? ' ' : text[i];
        }
        return field;
    };
    for (int k = 0; k < orbit_count; ++k) {
        const Wyckoff_Orbit& orbit =
            orbits[static_cast<std::size_t>(order[static_cast<std::size_t>(k)])];
        const char letter = letters[static_cast<std::size_t>(orbit_count - 1 - k)];
        const int record_count = (orbit.Position_Count + 2) / 3;
        for (int i = 0; i < record_count; ++i) {
            std::string line(4, ' ');
            if (i == 0) {
                core::put_int(line, orbit.Multiplicity, 3);
                line.append(7, ' ');
                line.push_back(letter);
                line.append(11, ' ');
            } else {
                line.append(22, ' ');
            }
            line.append(3, ' ');  // up to column 29
            // Each later field is written over the earlier one from its own
            // start column (30, 50, 70) on.
            line += position_field(orbit, 3 * i);
            line.replace(49, std::string::npos, position_field(orbit, 3 * i + 1));
            line.replace(69, std::string::npos, position_field(orbit, 3 * i + 2));
            records.push_back(std::move(line));
        }
        records.emplace_back(" ");
    }
}

void Write_Special_Wyckoff(const Wyckoff_List& list, std::string_view symbol,
                           std::optional<int> unit, bool sort) {
    std::vector<std::string> records;
    Special_Wyckoff_Records(list.Orbit_Count, list.Orbits, symbol, sort, records);
    const int u = unit.value_or(core::Stdout_Unit);
    for (const std::string& r : records)
        if (core::unit_write_record(u, r) != 0) break;
}

}  // namespace kestrel::symmetry
