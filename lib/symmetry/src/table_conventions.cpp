// SPDX-License-Identifier: GPL-3.0-or-later
// Conversion of a space group between the International Tables setting and the
// settings of four tabulations of irreducible representations.
#include "kestrel/symmetry/table_conventions.hpp"

#include "kestrel/core/fixed_text.hpp"
#include "kestrel/core/maths.hpp"
#include "kestrel/core/rational.hpp"
#include "kestrel/core/text_utils.hpp"
#include "kestrel/symmetry/convention_table.hpp"
#include "kestrel/symmetry/lattice.hpp"
#include "kestrel/symmetry/spgr_tables.hpp"
#include "kestrel/symmetry/sym_op.hpp"
#include "kestrel/symmetry/symmetry_state.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <numeric>  // for std::gcd
#include <optional>
#include <vector>

namespace kestrel::symmetry {

namespace {

using core::Mat3;
using core::Vec3;

constexpr std::size_t operator_text_length = 50;

// 24 t rounded to the nearest integer, halves away from zero; a value that no
// translation can have saturates and NaN gives 0, so nothing is undefined.
long long nint24(float t) noexcept {
    const double x = 24.0 * static_cast<double>(t);
    if (std::isnan(x)) return 0;
    return std::llround(std::clamp(x, -1.0e12, 1.0e12));
}

// ---------------------------------------------------------------------------
// The transformation of a unimodular table text: 4 x 4 integer operators, the
// translation in 24ths, multiplied as they stand.

using Seitz_24 = std::array<long long, 16>;  // element (i, j) at 4 i + j

Seitz_24 seitz_24(const Mat3<int>& r, const Vec3<float>& t) noexcept {
    Seitz_24 s{};
    for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 3; ++j) s[static_cast<std::size_t>(4 * i + j)] = r(i, j);
        s[static_cast<std::size_t>(4 * i + 3)] = (nint24(t[static_cast<std::size_t>(i)]) + 48) % 24;
    }
    s[15] = 1;
    return s;
}

Seitz_24 product(const Seitz_24& a, const Seitz_24& b) noexcept {
    Seitz_24 c{};
    for (std::size_t i = 0; i < 4; ++i)
        for (std::size_t j = 0; j < 4; ++j) {
            long long s = 0;
            for (std::size_t k = 0; k < 4; ++k) s += a[4 * i + k] * b[4 * k + j];
            c[4 * i + j] = s;
        }
    return c;
}

// ---------------------------------------------------------------------------
// Exact affine maps with rational entries, for transformations that change the
// cell: their inverses are not integral.

using Fraction = core::Rational;

// x -> r x + t; r(i, j) at 3 i + j.
struct Exact_Map {
    std::array<Fraction, 9> r{};
    std::array<Fraction, 3> t{};
};

Exact_Map exact_map(const Mat3<int>& r, const Vec3<float>& t) noexcept {
    Exact_Map m;
    for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 3; ++j) m.r[static_cast<std::size_t>(3 * i + j)] = Fraction{r(i, j), 1};
        m.t[static_cast<std::size_t>(i)] = core::make_rational(nint24(t[static_cast<std::size_t>(i)]), 24);
    }
    return m;
}

// a after b.
Exact_Map compose(const Exact_Map& a, const Exact_Map& b) noexcept {
    Exact_Map c;
    for (std::size_t i = 0; i < 3; ++i) {
        Fraction t = a.t[i];
        for (std::size_t j = 0; j < 3; ++j) {
            Fraction s{};
            for (std::size_t k = 0; k < 3; ++k) s = s + a.r[3 * i + k] * b.r[3 * k + j];
            c.r[3 * i + j] = s;
            t = t + a.r[3 * i + j] * b.t[j];
        }
        c.t[i] = t;
    }
    return c;
}

Fraction determinant(const std::array<Fraction, 9>& m) noexcept {
    return m[0] * (m[4] * m[8] - m[5] * m[7]) - m[1] * (m[3] * m[8] - m[5] * m[6]) +
           m[2] * (m[3] * m[7] - m[4] * m[6]);
}

// The inverse of a map whose determinant is not zero.
Exact_Map inverse(const Exact_Map& a) noexcept {
    const Fraction det = determinant(a.r);
    Exact_Map b;
    for (std::size_t i = 0; i < 3; ++i)
        for (std::size_t j = 0; j < 3; ++j) {
            const std::size_t r0 = (j + 1) % 3, r1 = (j + 2) % 3, c0 = (i + 1) % 3,
                              c1 = (i + 2) % 3;
            b.r[3 * i + j] =
                (a.r[3 * r0 + c0] * a.r[3 * r1 + c1] - a.r[3 * r0 + c1] * a.r[3 * r1 + c0]) / det;
        }
    for (std::size_t i = 0; i < 3; ++i) {
        Fraction s{};
        for (std::size_t k = 0; k < 3; ++k) s = s + b.r[3 * i + k] * a.t[k];
        b.t[i] = -s;
    }
    return b;
}

// An operator of the converted group: integral rotation, translation in 24ths
// within 0..23.
struct Cell_Op {
    std::array<int, 9> r{};
    std::array<int, 3> t{};
};

using Vec24 = std::array<int, 3>;

int mod24(long long n) noexcept {
    return static_cast<int>(((n % 24) + 24) % 24);
}

// 24 x as an integer, when it is one.
std::optional<long long> in_24ths(Fraction x) noexcept {
    const Fraction y = core::make_rational(24 * x.num, x.den);
    if (y.den != 1) return std::nullopt;
    return y.num;
}

std::optional<Vec24> vector_in_24ths(const std::array<Fraction, 3>& v) noexcept {
    Vec24 w{};
    for (std::size_t k = 0; k < 3; ++k) {
        const auto n = in_24ths(v[k]);
        if (!n) return std::nullopt;
        w[k] = mod24(*n);
    }
    return w;
}

Vec24 vector_of(const Vec3<float>& v) noexcept {
    return {mod24(nint24(v[0])), mod24(nint24(v[1])), mod24(nint24(v[2]))};
}

bool differ_by(const Vec24& a, const Vec24& b, const Vec24& shift) noexcept {
    for (std::size_t k = 0; k < 3; ++k)
        if (mod24(static_cast<long long>(a[k]) - b[k] - shift[k]) != 0) return false;
    return true;
}

// The lattice translations of a record read from its operators (the null one
// first, then each distinct pure translation in the order of the list).
std::vector<Vec24> operator_centrings(const std::vector<Sym_Op>& ops, int total) {
    std::vector<Vec24> centrings{Vec24{}};
    for (int k = 0; k < total; ++k) {
        const Sym_Op& op = ops[static_cast<std::size_t>(k)];
        if (op.Rotation_Part != Mat3<int>::identity()) continue;
        const Vec24 v = vector_of(op.Translation_Part);
        if (std::find(centrings.begin(), centrings.end(), v) == centrings.end())
            centrings.push_back(v);
    }
    return centrings;
}

// Names and closes the candidate centring vectors of a cell (24ths, not null,
// distinct) with the lattice module, which makes them the current lattice;
// letter receives the lattice letter. The refusal message on failure.
std::optional<std::string> name_cell_lattice(const std::vector<Vec24>& candidates,
                                             std::string& letter) {
    if (candidates.size() >= static_cast<std::size_t>(Max_Lattice_Translations))
        return std::string(Convention_Inconsistent_Group);
    std::array<Vec3<float>, Max_Lattice_Translations> vectors{};
    for (std::size_t i = 0; i < candidates.size(); ++i)
        for (std::size_t k = 0; k < 3; ++k)
            vectors[i][k] = static_cast<float>(candidates[i][k]) / 24.0f;
    int n = static_cast<int>(candidates.size());
    letter.assign(1, 'P');
    Lattice_Type_Of_Group(n, vectors, letter);
    if (Symmetry_Error()) return Symmetry_Error_Message();
    Lattice_Centring_From_Symbol(
        letter, n, std::span<const Vec3<float>>(vectors.data(), static_cast<std::size_t>(n)));
    if (Symmetry_Error()) return Symmetry_Error_Message();
    return std::nullopt;
}

// The translations of the current lattice in 24ths, the null one first.
std::vector<Vec24> current_centrings() {
    const Lattice_State& lattice = lattice_state();
    const int m = std::clamp(lattice.Lattice_Translation_Count, 1, Max_Lattice_Translations);
    std::vector<Vec24> centrings;
    for (int l = 0; l < m; ++l)
        centrings.push_back(vector_of(lattice.Lattice_Translations[static_cast<std::size_t>(l)]));
    return centrings;
}

// The lattice fields of the record from the current lattice, named by letter.
// order lists the current lattice's translations in the order the record
// keeps them (empty: the lattice module's order).
void store_lattice_fields(Space_Group_Data& group, const std::string& letter,
                          const std::vector<std::size_t>& order) {
    const Lattice_State& lattice = lattice_state();
    const int m = std::clamp(lattice.Lattice_Translation_Count, 1, Max_Lattice_Translations);
    group.Centring_Count = m;
    group.Centring_Vectors.assign(lattice.Lattice_Translations.begin(),
                                  lattice.Lattice_Translations.begin() + m);
    if (order.size() == static_cast<std::size_t>(m))
        for (std::size_t l = 0; l < order.size(); ++l)
            group.Centring_Vectors[l] = lattice.Lattice_Translations[order[l]];
    core::assign_fixed(group.Lattice_Letter, letter);
    const char family = group.Lattice_Symbol.empty() ? ' ' : group.Lattice_Symbol[0];
    core::assign_fixed(group.Lattice_Symbol, std::string{family, letter.empty() ? ' ' : letter[0]});
    const int index = lattice.Lattice_Type_Index;
    core::assign_fixed(group.Bravais_Lattice,
                       index >= 1 && index <= 8
                           ? Centring_Texts[static_cast<std::size_t>(index - 1)]
                           : std::string_view{});
}

// Where each block of the operator list (reduced set and centric half, then one
// block per centring vector, each opening with the identity rotation) finds its
// centring among the lattice's translations; empty when the list is not laid
// out so.
std::vector<std::size_t> block_order(const std::vector<Sym_Op>& ops, int total,
                                     const std::vector<Vec24>& centrings) {
    const std::size_t m = centrings.size();
    const std::size_t n = static_cast<std::size_t>(total);
    if (m == 0 || n % m != 0) return {};
    const std::size_t block = n / m;
    std::vector<std::size_t> order;
    std::vector<bool> used(m, false);
    for (std::size_t l = 0; l < m; ++l) {
        const Sym_Op& op = ops[l * block];
        if (op.Rotation_Part != Mat3<int>::identity()) return {};
        const Vec24 v = vector_of(op.Translation_Part);
        const auto at = std::find(centrings.begin(), centrings.end(), v);
        if (at == centrings.end()) return {};
        const std::size_t i = static_cast<std::size_t>(at - centrings.begin());
        if (used[i]) return {};
        used[i] = true;
        order.push_back(i);
    }
    return order;
}

// Rewrites group for the cell of the exact map c (old coordinates to new).
// Returns the refusal message, group untouched, when the result would not be a
// space group of the new cell held in 24ths.
std::optional<std::string> convert_cell(Space_Group_Data& group, const Exact_Map& c) {
    const int total =
        std::clamp(group.General_Multiplicity, 0, static_cast<int>(group.Operators.size()));
    if (total == 0) return std::nullopt;
    const Exact_Map ci = inverse(c);
    const Fraction det = determinant(c.r);
    const Fraction volume_ratio = det.num < 0 ? -det : det;  // old cell volume / new cell volume

    // The lattice translations of the group are read from its operators.
    const std::vector<Vec24> old_centrings = operator_centrings(group.Operators, total);
    const int m_old = static_cast<int>(old_centrings.size());

    // The images of every operator.
    std::vector<Cell_Op> images(static_cast<std::size_t>(total));
    for (std::size_t k = 0; k < images.size(); ++k) {
        const Sym_Op& op = group.Operators[k];
        const Exact_Map s =
            compose(compose(c, exact_map(op.Rotation_Part, op.Translation_Part)), ci);
        for (std::size_t e = 0; e < 9; ++e) {
            if (s.r[e].den != 1 || s.r[e].num > 1000 || s.r[e].num < -1000)
                return std::string(Convention_Non_Integral_Rotations);
            images[k].r[e] = static_cast<int>(s.r[e].num);
        }
        const auto t = vector_in_24ths(s.t);
        if (!t) return std::string(Convention_Fine_Translations);
        images[k].t = *t;
    }

    // The new basis vectors must be lattice translations of the group.
    for (std::size_t j = 0; j < 3; ++j) {
        const auto v = vector_in_24ths({ci.r[j], ci.r[3 + j], ci.r[6 + j]});
        const bool lattice =
            v && std::any_of(old_centrings.begin(), old_centrings.end(),
                             [&](const Vec24& l) { return differ_by(*v, l, Vec24{}); });
        if (!lattice) return std::string(Convention_Not_A_Lattice_Cell);
    }

    // Centring vectors of the new cell: the old lattice translations and the old
    // basis vectors seen in it, closed by the lattice module.
    std::vector<Vec24> candidates;
    const auto add = [&](const std::array<Fraction, 3>& v) {
        const auto w = vector_in_24ths(v);
        if (!w) return false;
        if (*w == Vec24{}) return true;
        if (std::find(candidates.begin(), candidates.end(), *w) == candidates.end())
            candidates.push_back(*w);
        return true;
    };
    for (std::size_t l = 1; l < old_centrings.size(); ++l) {
        std::array<Fraction, 3> v{};
        for (std::size_t i = 0; i < 3; ++i)
            for (std::size_t k = 0; k < 3; ++k)
                v[i] = v[i] + c.r[3 * i + k] * core::make_rational(old_centrings[l][k], 24);
        if (!add(v)) return std::string(Convention_Fine_Translations);
    }
    for (std::size_t j = 0; j < 3; ++j)
        if (!add({c.r[j], c.r[3 + j], c.r[6 + j]}))
            return std::string(Convention_Fine_Translations);
    std::string letter(1, 'P');
    const Lattice_State saved = lattice_state();
    const auto fail = [&](std::string message) {
        lattice_state() = saved;
        return std::optional<std::string>(std::move(message));
    };
    if (auto refused = name_cell_lattice(candidates, letter)) return fail(*refused);
    const std::vector<Vec24> new_centrings = current_centrings();
    const int m_new = static_cast<int>(new_centrings.size());
    // A cell |det| times smaller holds |det| times fewer lattice points.
    const Fraction expected_centrings = core::make_rational(m_old, 1) / volume_ratio;
    if (expected_centrings.den != 1 || expected_centrings.num != m_new)
        return fail(std::string(Convention_Inconsistent_Group));

    // One operator per coset of the new lattice, in the order of the old list.
    std::vector<Cell_Op> block;
    for (const Cell_Op& op : images) {
        const bool known = std::any_of(block.begin(), block.end(), [&](const Cell_Op& b) {
            if (b.r != op.r) return false;
            return std::any_of(new_centrings.begin(), new_centrings.end(),
                               [&](const Vec24& l) { return differ_by(op.t, b.t, l); });
        });
        if (!known) block.push_back(op);
    }
    const Fraction expected_total = core::make_rational(total, 1) / volume_ratio;
    if (expected_total.den != 1 || expected_total.num != static_cast<long long>(block.size()) * m_new)
        return fail(std::string(Convention_Inconsistent_Group));

    const std::size_t new_total = block.size() * static_cast<std::size_t>(m_new);
    group.Operators.assign(new_total, Sym_Op{});
    group.Operator_Texts.assign(new_total, std::string(operator_text_length, ' '));
    for (std::size_t l = 0; l < new_centrings.size(); ++l)
        for (std::size_t j = 0; j < block.size(); ++j) {
            Sym_Op& op = group.Operators[l * block.size() + j];
            for (std::size_t e = 0; e < 9; ++e) op.Rotation_Part.e[e] = 0;
            for (int r = 0; r < 3; ++r)
                for (int s = 0; s < 3; ++s)
                    op.Rotation_Part(r, s) = block[j].r[static_cast<std::size_t>(3 * r + s)];
            for (std::size_t k = 0; k < 3; ++k)
                op.Translation_Part[k] =
                    static_cast<float>((block[j].t[k] + new_centrings[l][k]) % 24) / 24.0f;
            Int_Sym_Op_To_Text(op.Rotation_Part, op.Translation_Part,
                               group.Operator_Texts[l * block.size() + j]);
        }
    group.General_Multiplicity = static_cast<int>(new_total);
    store_lattice_fields(group, letter, {});
    return std::nullopt;
}

// The lattice fields of a record whose operators a change that keeps the cell
// has rewritten: the lattice of the converted operators' pure translations,
// named as a change of cell names it, its translations kept in the order of
// the operator blocks. The refusal message, record and current lattice
// untouched, when those translations do not close on a lattice.
std::optional<std::string> relabel_lattice(Space_Group_Data& group,
                                           const std::vector<Sym_Op>& converted, int total) {
    const std::vector<Vec24> centrings = operator_centrings(converted, total);
    const std::vector<Vec24> candidates(centrings.begin() + 1, centrings.end());
    std::string letter(1, 'P');
    const Lattice_State saved = lattice_state();
    if (auto refused = name_cell_lattice(candidates, letter)) {
        lattice_state() = saved;
        return refused;
    }
    const std::vector<Vec24> lattice = current_centrings();
    if (lattice.size() != centrings.size()) {
        lattice_state() = saved;
        return std::string(Convention_Inconsistent_Group);
    }
    store_lattice_fields(group, letter, block_order(converted, total, lattice));
    return std::nullopt;
}

Mat3<float> real_matrix(const std::array<Fraction, 9>& r) noexcept {
    Mat3<float> m;
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) {
            const Fraction& f = r[static_cast<std::size_t>(3 * i + j)];
            m(i, j) = static_cast<float>(static_cast<double>(f.num) / static_cast<double>(f.den));
        }
    return m;
}
Vec3<float> real_vector(const std::array<Fraction, 3>& t) noexcept {
    Vec3<float> v;
    for (std::size_t k = 0; k < 3; ++k)
        v[k] = static_cast<float>(static_cast<double>(t[k].num) / static_cast<double>(t[k].den));
    return v;
}

struct Transform {
    Mat3<int> r = Mat3<int>::identity();
    Vec3<float> t{};
};

bool is_tabulation(const std::string& name) noexcept {
    return name == "ML" || name == "KO" || name == "BC" || name == "ZA";
}

}  // namespace

void Convert_Group_Convention(std::string_view source, std::string_view target,
                              Space_Group_Data& group, std::string& transformation_text,
                              std::string& inverse_text) {
    Clear_Symmetry_Error();
    Init_Convention_Table();
    std::string from = core::fixed(source.substr(0, std::min<std::size_t>(2, source.size())), 2);
    std::string to = core::fixed(target.substr(0, std::min<std::size_t>(2, target.size())), 2);
    transformation_text = std::string(Convention_Text_Length, ' ');
    inverse_text = std::string(Convention_Text_Length, ' ');
    core::Upper_Case_In_Place(from);
    core::Upper_Case_In_Place(to);
    if (core::is_blank(from) || core::is_blank(to)) {
        Set_Symmetry_Error(" Blank Option");
        return;
    }
    if (group.Group_Number < 1 || group.Group_Number > convention_table_size) {
        Set_Symmetry_Error(" Space Group Not Defined...");
        return;
    }
    const std::string old_setting = group.Setting_Type;
    group.Setting_Type = core::fixed("Changed from " + from + " to " + to, 90);

    const Convention_Table_Row& row =
        spgr_tables_state().Convention_Table[static_cast<std::size_t>(group.Group_Number - 1)];
    const auto table_text = [&](const std::string& code) {
        return core::fixed(convention_transform(row, code), Convention_Text_Length);
    };
    Transform a, a_inv, b, b_inv;
    const auto read = [&](Transform& x) { Read_Sym_Op_Text(transformation_text, 1, x.r, &x.t); };
    const auto invert = [](const Transform& x, Transform& y) {
        Invert_Sym_Op(x.r, x.t, y.r, y.t);
        return !Symmetry_Error();
    };

    // Which maps are used: from the standard setting, back to it, or between two
    // tabulations (through the standard setting); none leaves identities.
    enum class Route { identities, from_standard, to_standard, between };
    Route route = Route::identities;
    if (from == "IT") {
        if (to == "IT") return;
        transformation_text = table_text(to);
        read(a);
        if (!invert(a, a_inv)) return;
        route = Route::from_standard;
    } else if (is_tabulation(from)) {
        if (to == from) return;
        if (to == "IT") {
            transformation_text = table_text(from);
            read(a_inv);
            if (!invert(a_inv, a)) return;
            route = Route::to_standard;
        } else if (is_tabulation(to)) {
            transformation_text = table_text(from);
            read(a_inv);
            if (!invert(a_inv, a)) return;
            transformation_text = table_text(to);
            read(b);
            if (!invert(b, b_inv)) return;
            route = Route::between;
        }
    }

    const auto unimodular = [](const Mat3<int>& r) {
        const int d = core::Determinant_Int_3x3(r);
        return d == 1 || d == -1;
    };
    const bool cell_kept = unimodular(a.r) && unimodular(b.r);
    const int total =
        std::clamp(group.General_Multiplicity, 0, static_cast<int>(group.Operators.size()));

    if (cell_kept) {
        const Transform& shown = route == Route::from_standard ? a_inv
                                 : route == Route::to_standard ? a
                                 : route == Route::between     ? b_inv
                                                               : Transform{};
        Int_Sym_Op_To_Text(shown.r, shown.t, inverse_text);
        const Seitz_24 c = product(seitz_24(b.r, b.t), seitz_24(a.r, a.t));
        const Seitz_24 d = product(seitz_24(a_inv.r, a_inv.t), seitz_24(b_inv.r, b_inv.t));
        std::vector<Sym_Op> converted(group.Operators.begin(), group.Operators.end());
        for (std::size_t i = 0; i < static_cast<std::size_t>(total); ++i) {
            Sym_Op& op = converted[i];
            const Seitz_24 s =
                product(product(c, seitz_24(op.Rotation_Part, op.Translation_Part)), d);
            for (int r = 0; r < 3; ++r) {
                for (int k = 0; k < 3; ++k)
                    op.Rotation_Part(r, k) =
                        static_cast<int>(s[static_cast<std::size_t>(4 * r + k)]);
                op.Translation_Part[static_cast<std::size_t>(r)] =
                    core::reduce_to_cell(static_cast<float>(s[static_cast<std::size_t>(4 * r + 3)]) / 24.0f);
            }
        }
        // The centring follows the operators: A m m 2 on axes that make its
        // centring C is C-centred.
        if (auto refused = total > 0 ? relabel_lattice(group, converted, total) : std::nullopt) {
            group.Setting_Type = old_setting;
            Set_Symmetry_Error(*refused);
            return;
        }
        group.Operators = std::move(converted);
        if (group.Operator_Texts.size() < static_cast<std::size_t>(total))
            group.Operator_Texts.resize(static_cast<std::size_t>(total),
                                        std::string(operator_text_length, ' '));
        for (std::size_t i = 0; i < static_cast<std::size_t>(total); ++i)
            Int_Sym_Op_To_Text(group.Operators[i].Rotation_Part,
                               group.Operators[i].Translation_Part, group.Operator_Texts[i]);
        return;
    }

    // A change of cell: the exact map and its exact inverse in place of rounded
    // integer inverses.
    const Exact_Map first = exact_map(route == Route::from_standard ? a.r : a_inv.r,
                                      route == Route::from_standard ? a.t : a_inv.t);
    Exact_Map c;
    Exact_Map shown;
    if (route == Route::from_standard) {
        c = first;
        shown = inverse(first);
    } else if (route == Route::to_standard) {
        c = inverse(first);
        shown = c;
    } else {
        const Exact_Map second = exact_map(b.r, b.t);
        c = compose(second, inverse(first));
        shown = inverse(second);
    }
    Sym_Op_To_Text(real_matrix(shown.r), real_vector(shown.t), inverse_text);
    if (auto refused = convert_cell(group, c)) {
        group.Setting_Type = old_setting;
        Set_Symmetry_Error(*refused);
    }
}

}  // namespace kestrel::symmetry
