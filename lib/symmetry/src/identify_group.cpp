// SPDX-License-Identifier: GPL-3.0-or-later
// Hall's explicit symbol of a complete group, derived from its reduced
// operators in the form the setting table stores, and its look-up there.
#include "kestrel/symmetry/identify_group.hpp"

#include "kestrel/core/fixed_text.hpp"
#include "kestrel/symmetry/closure.hpp"       // for twelfths_in_cell
#include "kestrel/symmetry/hall_symbol.hpp"   // for the rotation and letter tables, and the parser
#include "kestrel/symmetry/lattice.hpp"       // for the centrings of a letter
#include "kestrel/symmetry/point_groups.hpp"  // for Rotation_Order and the class texts
#include "kestrel/symmetry/spgr_tables.hpp"
#include "kestrel/symmetry/symmetry_state.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string_view>
#include <utility>  // for std::as_const
#include <vector>

namespace kestrel::symmetry {

using core::Mat3;
using core::Vec3;

namespace {

constexpr std::size_t symbol_length = 20;

// A selected generator: signed order, axis symbol (axis character, then the
// axis a prime or double prime belongs to) and screw digit or letters.
struct Hall_Generator {
    int Order = 0;
    std::array<char, 2> Axis_Symbol{' ', ' '};
    std::array<char, 3> Translation_Symbol{' ', ' ', ' '};
};

struct Work_Operator {
    Mat3<int> rotation{};
    Vec3<float> translation{};
};

bool is_zero(const Mat3<int>& m) noexcept { return m == Mat3<int>{}; }
using core::negated;

// The lower-case axis symbol of a table row: x, y, z or * as they stand; a
// prime or double prime followed by the first axis it belongs to.
std::array<char, 2> axis_symbol_of(const Hall_Rotation_Matrix& row) noexcept {
    const char c = row.Axes.front();
    if (c == '\'' || c == '"') {
        const char first = row.First_Axes.front();
        return {c, static_cast<char>(first - 'A' + 'a')};
    }
    if (c == '*') return {'*', ' '};
    // Rows that stand for every axis letter (the identity) are never searched.
    return {static_cast<char>(c - 'A' + 'a'), ' '};
}

// Rows of the rotation table other than the identity, in table order.
bool is_hall_rotation(const Mat3<int>& m) noexcept {
    const Mat3<int> minus = negated(m);
    for (const Hall_Rotation_Matrix& row : Hall_Rotation_Matrices) {
        if (row.N == 1) continue;
        if (row.Matrix == m || row.Matrix == minus) return true;
    }
    return false;
}

// The first row of absolute order a equal to the rotation (its negative for
// an improper one); blank when none is.
std::array<char, 2> find_axis_symbol(const Mat3<int>& m, int n) noexcept {
    const int a = std::abs(n);
    const Mat3<int> proper = n < 0 ? negated(m) : m;
    for (const Hall_Rotation_Matrix& row : Hall_Rotation_Matrices)
        if (row.N == a && row.Matrix == proper) return axis_symbol_of(row);
    return {' ', ' '};
}

// Hall's translation letters in the order they are tried when a vector is
// written with them.
constexpr std::string_view letter_order = "nabcduvw";

const Vec3<int>& letter_vector(char lower) noexcept {
    const char upper = static_cast<char>(lower - 'a' + 'A');
    for (const Hall_Translation_Letter& l : Hall_Translation_Letters)
        if (l.Letter == upper) return l.Twelfths;
    return Hall_Translation_Letters.front().Twelfths;  // not reached: every letter is tabled
}

// Writes v (twelfths) as at most three letters from position `next` of the
// symbol; each pass takes the first letter that leaves no component negative.
void decompose_into_letters(Vec3<int> v, std::array<char, 3>& symbol, std::size_t next) noexcept {
    for (int pass = 0; pass < 3; ++pass) {
        if (v[0] == 0 && v[1] == 0 && v[2] == 0) return;
        for (char letter : letter_order) {
            const Vec3<int>& l = letter_vector(letter);
            if (v[0] - l[0] < 0 || v[1] - l[1] < 0 || v[2] - l[2] < 0) continue;
            if (next < symbol.size()) symbol[next++] = letter;
            for (int i = 0; i < 3; ++i) v[i] -= l[i];
            break;
        }
    }
}

// Screw digit of a threefold or sixfold rotation along x, y or z, or 0 when
// the translation takes none (then it is written with letters).
char screw_digit(int a, int along) noexcept {
    if (a == 3) {
        if (along == 4) return '1';
        if (along == 8) return '2';
    } else if (a == 6) {
        switch (along) {
            case 2: return '1';
            case 4: return '2';
            case 8: return '4';
            case 10: return '5';
            default: break;
        }
    }
    return 0;
}

// Whether the generator of absolute order a and axis symbol s is kept, the
// rule chosen by the order counts of the whole list.
bool selected(int a, const std::array<char, 2>& s, const std::array<int, 7>& c) noexcept {
    const bool axis_z = s[0] == 'z', axis_x = s[0] == 'x', star = s[0] == '*';
    const bool prime_mark = s[0] == '\'' || s[0] == '"';
    if (c[6] > 0) return (a == 6 && axis_z) || (a == 2 && prime_mark && s[1] == 'z');
    if (c[4] > 0) return (a == 4 && axis_z) || (a == 3 && star) || (a == 2 && axis_x);
    if (c[3] > 0) return (a == 3 && (axis_z || star)) || (a == 2 && (axis_z || axis_x || prime_mark));
    return a == 2 && (axis_z || axis_x);
}

// Two generators in Hall's order: the higher order first, and of two equal
// orders the one along z.
void order_pair(Hall_Generator& e1, Hall_Generator& e2) noexcept {
    const int n1 = std::abs(e1.Order), n2 = std::abs(e2.Order);
    if (n1 < n2 || (n1 == n2 && e2.Axis_Symbol[0] == 'z')) std::swap(e1, e2);
}

void canonical_order(std::array<Hall_Generator, 4>& e, int g) noexcept {
    auto n = [&](int k) { return std::abs(e[static_cast<std::size_t>(k)].Order); };
    if (g == 2) {
        order_pair(e[0], e[1]);
    } else if (g == 3) {
        if (n(0) == 1 || n(0) == 3) std::rotate(e.begin(), e.begin() + 1, e.begin() + 3);
        if (n(1) == 1 || n(1) == 3) std::swap(e[1], e[2]);
        order_pair(e[0], e[1]);
    } else if (g == 4) {
        if (n(0) == 1) std::rotate(e.begin(), e.begin() + 1, e.end());
        if (n(1) == 1) std::rotate(e.begin() + 1, e.begin() + 2, e.end());
        if (n(2) == 1) std::swap(e[2], e[3]);
        if (n(0) == 3) std::rotate(e.begin(), e.begin() + 1, e.begin() + 3);
        if (n(1) == 3) std::swap(e[1], e[2]);
        order_pair(e[0], e[1]);
    }
}

// Whether entry k (1-based) writes its axis character.
bool axis_written(int k, int n_abs, int n1_abs, const std::array<char, 2>& s) noexcept {
    switch (k) {
        case 1: return s[0] != 'z';
        case 2:
            if (n_abs == 2) {
                if (n1_abs == 2 || n1_abs == 4) return s[0] != 'x';
                if (n1_abs == 3 || n1_abs == 6) return s[0] != '\'';
                return false;
            }
            return n_abs == 3 || n_abs == 4 || n_abs == 6;
        case 3: return n_abs != 1 && n_abs != 3;
        default: return false;
    }
}

// Appends characters while the text has room; beyond it they are dropped.
struct Symbol_Writer {
    std::string text = std::string(symbol_length, ' ');
    std::size_t pos = 0;
    void put(char c) {
        if (pos < text.size()) text[pos] = c;
        ++pos;
    }
};


// ---- A symbol checked against the group it names ---------------------------

bool less_24(const Op_24& a, const Op_24& b) noexcept {
    if (a.r.e != b.r.e) return a.r.e < b.r.e;
    return a.t < b.t;
}

// The whole group of reduced operators with the inversion of centre_kind
// (through centre for 0) and the centrings, exact modulo whole cells and
// sorted; false when a translation is off the 24ths or no finite group of at
// most Max_Exact_Group_Order elements comes out.
bool exact_group(std::span<const Work_Operator> reduced, int centre_kind, const Vec3<float>& centre,
                 std::span<const Vec3<float>> centrings, std::vector<Op_24>& group) {
    std::vector<Op_24> generators;
    generators.reserve(reduced.size() + centrings.size() + 1);
    for (const Work_Operator& w : reduced) {
        Op_24 op{w.rotation, {}};
        if (!translation_in_24ths(w.translation, op.t)) return false;
        generators.push_back(op);
    }
    if (centre_kind == 0 || centre_kind == 2) {
        Op_24 inversion{negated(Mat3<int>::identity()), {}};
        const Vec3<float> twice{2.0f * centre[0], 2.0f * centre[1], 2.0f * centre[2]};
        if (centre_kind == 0 && !translation_in_24ths(twice, inversion.t)) return false;
        generators.push_back(inversion);
    }
    for (const Vec3<float>& c : centrings) {
        Op_24 op{Mat3<int>::identity(), {}};
        if (!translation_in_24ths(c, op.t)) return false;
        generators.push_back(op);
    }
    if (generate_group_24(generators, Max_Exact_Group_Order, group) != Group_24_Outcome::complete) return false;
    std::sort(group.begin(), group.end(), less_24);
    return true;
}

// The whole group a Hall symbol builds, exact modulo whole cells, and the
// number of group elements its parsed list stands for; the parser's traces
// (the module error, the current lattice) are undone.
bool hall_text_group(std::string_view text, std::vector<Op_24>& group, std::size_t* cosets = nullptr) {
    const core::Module_Error_State error = symmetry_state().error;
    const Lattice_State lattice = lattice_state();
    std::array<Mat3<int>, Closure_Table_Capacity> rotations{};
    std::array<Vec3<float>, Closure_Table_Capacity> translations{};
    int system = 0, centre_kind = 0, lattice_index = 0, count = 0, generators = 0;
    std::string lattice_symbol(2, ' ');
    Vec3<float> centre{};
    Hall_Symbol_To_Generators(system, centre_kind, lattice_index, count, rotations, translations, lattice_symbol,
                              centre, generators, text);
    bool built = !Symmetry_Error() && count >= 1 && count <= Closure_Table_Capacity;
    if (built) {
        std::array<Work_Operator, Closure_Table_Capacity> reduced{};
        for (int i = 0; i < count; ++i)
            reduced[static_cast<std::size_t>(i)] = {rotations[static_cast<std::size_t>(i)],
                                                    translations[static_cast<std::size_t>(i)]};
        const Lattice_State& parsed = lattice_state();
        const auto m =
            static_cast<std::size_t>(std::clamp(parsed.Lattice_Translation_Count, 1, Max_Lattice_Translations));
        built = exact_group(std::span<const Work_Operator>(reduced.data(), static_cast<std::size_t>(count)),
                            centre_kind, centre, std::span<const Vec3<float>>(parsed.Lattice_Translations.data() + 1, m - 1),
                            group);
        // The number of cosets the parser's list stands for: each entry one
        // coset, as one of each pair R, -R when the group is centric.
        if (cosets) *cosets = static_cast<std::size_t>(count) * m * (centre_kind == 0 || centre_kind == 2 ? 2 : 1);
    }
    symmetry_state().error = error;
    lattice_state() = lattice;
    return built;
}

// Whether the Hall symbol (as the parser reads it) builds exactly the group,
// each entry of its list standing for its own coset (the builder expands the
// list without merging).
bool hall_text_builds(std::string_view text, const std::vector<Op_24>& group) {
    std::vector<Op_24> built;
    std::size_t cosets = 0;
    return hall_text_group(text, built, &cosets) && built == group && cosets == group.size();
}

// Hall's letters for v (twelfths, each in 0..11) in the order the derivation
// tries them, appended to out; false when v is not a sum of letters.
bool letters_of(Vec3<int> v, std::string& out) {
    while (v != Vec3<int>{0, 0, 0}) {
        bool fitted = false;
        for (char letter : letter_order) {
            const Vec3<int>& l = letter_vector(letter);
            if (v[0] < l[0] || v[1] < l[1] || v[2] < l[2]) continue;
            for (int i = 0; i < 3; ++i) v[i] -= l[i];
            out += letter;
            fitted = true;
            break;
        }
        if (!fitted) return false;
    }
    return true;
}

// A matrix symbol written by explicit_matrix_symbol and the axis it names
// (upper case, as the parser holds it).
struct Matrix_Symbol {
    std::string text;
    char axis = 0;
};

// The matrix symbol of an operator in matrix-symbol place slot with its
// axis written out ("4x", "-2y", "2'ab", "3z1"), valid after a first axis
// first_axis (ignored for slot 0); empty text when the notation cannot
// write it. Every axis is written, none left to the parser's defaults.
Matrix_Symbol explicit_matrix_symbol(const Op_24& op, int slot, char first_axis) {
    const int n = Rotation_Order(op.r);
    const int a = std::abs(n);
    if (a < 2) return {};
    const Mat3<int> proper = n < 0 ? negated(op.r) : op.r;
    char axis = 0;
    for (const Hall_Rotation_Matrix& row : Hall_Rotation_Matrices) {
        if (row.N != a || row.Matrix != proper) continue;
        const char c = row.Axes.front();
        // The first symbol names the first axis itself.
        const char first = slot == 0 ? c : first_axis;
        if (!row.First_Axes.empty() && row.First_Axes.find(first) == std::string_view::npos) continue;
        axis = c;
        break;
    }
    if (axis == 0) return {};
    Vec3<int> v;
    for (std::size_t i = 0; i < 3; ++i) {
        if (op.t[i] % 2 != 0) return {};  // the notation writes twelfths
        v[i] = op.t[i] / 2;
    }
    std::string symbol = n < 0 ? "-" : "";
    symbol += static_cast<char>('0' + a);
    symbol += axis >= 'A' && axis <= 'Z' ? static_cast<char>(axis - 'A' + 'a') : axis;
    std::string letters;
    if (letters_of(v, letters)) return {symbol + letters, axis};
    // A screw along a coordinate axis: k/N of a cell along it and nothing across.
    const std::size_t along = std::string_view("XYZ").find(axis);
    if (a < 3 || along == std::string_view::npos) return {};
    if (v[(along + 1) % 3] != 0 || v[(along + 2) % 3] != 0) return {};
    for (int k = 1; k < a; ++k)
        if (12 * k / a == v[along] && 12 * k % a == 0) return {symbol + static_cast<char>('0' + k), axis};
    return {};
}

// A Hall symbol that writes every axis out, for a group whose symbol by
// Hall's rules does not build it (an axis the rules do not select, such as
// a four-fold along x) or needs a fifth generator: the lattice part, then
// operators of the group taken greedily (higher orders first) while they
// enlarge the group generated so far, then the inversion off the origin.
// Empty when the notation cannot write the group in four matrix symbols and
// Hall_Text_Length characters.
std::string explicit_hall_text(const std::vector<Op_24>& group, std::string_view lattice_part, int centre_kind,
                               const Vec3<float>& centre, std::span<const Vec3<float>> centrings) {
    std::vector<Op_24> base;
    for (const Vec3<float>& c : centrings) {
        Op_24 op{Mat3<int>::identity(), {}};
        if (!translation_in_24ths(c, op.t)) return {};
        base.push_back(op);
    }
    std::string inversion_symbol;
    if (centre_kind == 2) base.push_back({negated(Mat3<int>::identity()), {}});
    if (centre_kind == 0) {
        Op_24 inversion{negated(Mat3<int>::identity()), {}};
        const Vec3<float> twice{2.0f * centre[0], 2.0f * centre[1], 2.0f * centre[2]};
        if (!translation_in_24ths(twice, inversion.t)) return {};
        Vec3<int> v;
        for (std::size_t i = 0; i < 3; ++i) {
            if (inversion.t[i] % 2 != 0) return {};
            v[i] = inversion.t[i] / 2;
        }
        inversion_symbol = "-1";
        if (!letters_of(v, inversion_symbol)) return {};
        base.push_back(inversion);
    }
    // Candidates: higher orders first, each order in the group's sorted
    // order; proper rotations before improper ones, and only proper ones in a
    // centric group (the inversion gives the others: an improper generator
    // beside it would make the parser list both R and -R).
    const bool centric = centre_kind == 0 || centre_kind == 2;
    std::vector<Op_24> candidates;
    for (const Op_24& op : group) {
        const int n = Rotation_Order(op.r);
        if (std::abs(n) >= 2 && (n > 0 || !centric)) candidates.push_back(op);
    }
    std::stable_sort(candidates.begin(), candidates.end(), [](const Op_24& x, const Op_24& y) {
        const int nx = Rotation_Order(x.r), ny = Rotation_Order(y.r);
        if ((nx > 0) != (ny > 0)) return nx > 0;
        return std::abs(nx) > std::abs(ny);
    });
    std::vector<Op_24> lattice_group;
    if (generate_group_24(base, Max_Exact_Group_Order, lattice_group) != Group_24_Outcome::complete) return {};
    std::sort(lattice_group.begin(), lattice_group.end(), less_24);
    // One attempt, the first axis chosen by the first operator written or,
    // for a group whose axes all need one (a lone diagonal twofold), set by
    // an identity written first ("P 1z 2\"", "P 1x -2'").
    const auto attempt = [&](char preset) -> std::string {
        const int room = Max_Hall_Matrix_Symbols - (inversion_symbol.empty() ? 0 : 1) - (preset == ' ' ? 0 : 1);
        std::vector<Op_24> spanned = lattice_group;
        std::vector<Op_24> generators = base;
        std::string text(lattice_part);
        char first_axis = preset;
        if (preset != ' ') text += std::string(" 1") + static_cast<char>(preset - 'A' + 'a');
        int symbols = 0;
        const int slot_offset = preset == ' ' ? 0 : 1;
        // Passes until one adds nothing: a twofold axis written with a
        // prime waits for the first axis that it is read after.
        for (bool added = true; added && spanned != group;) {
            added = false;
            for (const Op_24& op : candidates) {
                if (spanned == group) break;
                if (std::binary_search(spanned.begin(), spanned.end(), op, less_24)) continue;
                const int slot = symbols + slot_offset;
                const Matrix_Symbol symbol = explicit_matrix_symbol(op, slot, first_axis);
                if (symbol.text.empty()) continue;
                if (symbols == room) return {};
                generators.push_back(op);
                if (generate_group_24(generators, Max_Exact_Group_Order, spanned) != Group_24_Outcome::complete)
                    return {};
                std::sort(spanned.begin(), spanned.end(), less_24);
                if (slot == 0) first_axis = symbol.axis;
                text += ' ';
                text += symbol.text;
                ++symbols;
                added = true;
            }
        }
        if (spanned != group) return {};
        if (symbols == 0 && preset == ' ' && inversion_symbol.empty()) text += " 1";
        if (!inversion_symbol.empty()) text += ' ' + inversion_symbol;
        if (text.size() > static_cast<std::size_t>(Hall_Text_Length)) return {};
        return text;
    };
    for (char preset : {' ', 'Z', 'X', 'Y'}) {
        std::string text = attempt(preset);
        if (!text.empty()) return text;
    }
    return {};
}
}  // namespace

namespace {

// The whole group the record's reduced operators stand for, with the
// centrings of its lattice letter; false when it cannot be held exactly.
bool record_group(const Space_Group_Data& group, std::span<const Work_Operator> reduced,
                  std::vector<Vec3<float>>& centrings, std::vector<Op_24>& whole) {
    const std::span<const Vec3<float>> vectors = lattice_test_vectors(group.Lattice_Letter);
    centrings.assign(vectors.begin(), vectors.end());
    return exact_group(reduced, group.Centre_Kind, group.Inversion_Centre, centrings, whole);
}

// Identify_Group_By_Hall_Symbol; with explicit_on_fifth, a fifth selected
// generator is no failure: the group is named by explicit_hall_text.
void identify(Space_Group_Data& group, std::string* symbol, bool explicit_on_fifth) {
    // The work list holds the reduced operators as the record gives them.
    const int count = std::max(group.Reduced_Op_Count, 0);
    if (count > Max_Identify_Operators || static_cast<std::size_t>(count) > group.Operators.size()) {
        Set_Symmetry_Error(" Too many reduced operators to identify the group");
        return;
    }
    std::array<Work_Operator, Max_Identify_Operators> work{};
    for (int i = 0; i < count; ++i) {
        const Sym_Op& op = group.Operators[static_cast<std::size_t>(i)];
        work[static_cast<std::size_t>(i)] = {op.Rotation_Part, op.Translation_Part};
    }
    const std::array<Work_Operator, Max_Identify_Operators> record_work = work;

    std::array<Hall_Generator, 4> entries{};
    int g = 0;

    // Lattice part.
    std::string lattice_part;
    const char letter = group.Lattice_Letter.empty() ? ' ' : group.Lattice_Letter[0];
    if (group.Centre_Kind == 0 || group.Centre_Kind == 1) lattice_part = std::string(1, letter);
    else if (group.Centre_Kind == 2) lattice_part = std::string("-") + letter;

    // An inversion away from the origin is a generator -1 whose letters
    // write twice its centre.
    if (group.Centre_Kind == 0) {
        Vec3<int> v;
        for (int i = 0; i < 3; ++i) {
            const float t = 24.0f * group.Inversion_Centre[i];
            v[i] = std::isfinite(t) ? static_cast<int>(std::lround(std::clamp(t, -1.0e6f, 1.0e6f))) : 0;
        }
        entries[0].Order = -1;
        entries[0].Axis_Symbol = {'z', ' '};
        decompose_into_letters(v, entries[0].Translation_Symbol, 0);
        g = 1;
    }

    // Operators about axes the notation names, higher orders first; within
    // one order in the order the scan meets them.
    for (int i = 0; i < count; ++i) {
        Work_Operator& w = work[static_cast<std::size_t>(i)];
        if (!is_hall_rotation(w.rotation)) w.rotation = Mat3<int>{};
    }
    std::array<int, 7> c{};
    auto present_order = [&](int i) {
        const Mat3<int>& r = work[static_cast<std::size_t>(i)].rotation;
        return is_zero(r) ? 0 : std::abs(Rotation_Order(r));
    };
    for (int i = 0; i < count; ++i) ++c[static_cast<std::size_t>(present_order(i))];
    int m = 0;
    for (int a = 6; a >= 1; --a) {
        if (c[static_cast<std::size_t>(a)] == 0) continue;
        for (int j = 0; j < count; ++j) {
            if (present_order(j) != a) continue;
            std::swap(work[static_cast<std::size_t>(j)], work[static_cast<std::size_t>(m)]);
            ++m;
        }
    }

    // A fifth selected generator: Hall's rules cannot write the group.
    bool fifth = false;
    auto add = [&](const Hall_Generator& e) {
        if (g == 4) return false;
        entries[static_cast<std::size_t>(g++)] = e;
        return true;
    };
    if (m == 0) {
        Hall_Generator e;
        e.Order = 1;
        e.Axis_Symbol = {'z', ' '};
        if (!add(e)) fifth = true;
    }

    c.fill(0);
    for (int j = 0; j < m; ++j) ++c[static_cast<std::size_t>(present_order(j))];
    if (c[6] > 0) c[3] = 0;
    for (int j = 0; j < m; ++j) {
        const Work_Operator& w = work[static_cast<std::size_t>(j)];
        const int n = Rotation_Order(w.rotation);
        const int a = std::abs(n);
        if (c[static_cast<std::size_t>(a)] == 0) continue;
        Hall_Generator e;
        e.Order = n;
        e.Axis_Symbol = find_axis_symbol(w.rotation, n);
        Vec3<int> v;
        for (int i = 0; i < 3; ++i) v[i] = twelfths_in_cell(w.translation[i]);
        std::size_t next = 0;
        const std::size_t axis_index = std::string_view("xyz").find(e.Axis_Symbol[0]);
        if ((a == 3 || a == 6) && axis_index != std::string_view::npos && e.Axis_Symbol[1] == ' ') {
            const int along = v[static_cast<int>(axis_index)];
            const int across1 = v[static_cast<int>((axis_index + 1) % 3)];
            const int across2 = v[static_cast<int>((axis_index + 2) % 3)];
            const char digit = (across1 == 0 && across2 == 0) ? screw_digit(a, along) : 0;
            if (digit != 0) {
                e.Translation_Symbol[next++] = digit;
                v[static_cast<int>(axis_index)] = 0;
            }
        }
        decompose_into_letters(v, e.Translation_Symbol, next);
        if ((m == 1 || selected(a, e.Axis_Symbol, c)) && !add(e)) {
            fifth = true;
            break;
        }
    }
    if (fifth && !explicit_on_fifth) {
        Set_Symmetry_Error(" Error in generators");
        return;
    }

    // Of a prime and a double-prime twofold axis only one is kept: the prime
    // one when it lies across z.
    if (g > 1) {
        int prime = -1, double_prime = -1;
        for (int k = 0; k < g; ++k) {
            if (entries[static_cast<std::size_t>(k)].Axis_Symbol[0] == '\'') prime = k;
            if (entries[static_cast<std::size_t>(k)].Axis_Symbol[0] == '"') double_prime = k;
        }
        if (prime >= 0 && double_prime >= 0) {
            const int removed =
                entries[static_cast<std::size_t>(prime)].Axis_Symbol[1] == 'z' ? double_prime : prime;
            for (int k = removed; k + 1 < g; ++k)
                entries[static_cast<std::size_t>(k)] = entries[static_cast<std::size_t>(k + 1)];
            entries[static_cast<std::size_t>(g - 1)] = Hall_Generator{};
            --g;
        }
    }

    canonical_order(entries, g);

    // Composition.
    Symbol_Writer out;
    for (char ch : lattice_part) out.put(ch);
    out.pos = core::len_trim(lattice_part) + 1;
    const int n1 = std::abs(entries[0].Order);
    for (int k = 1; k <= g; ++k) {
        const Hall_Generator& e = entries[static_cast<std::size_t>(k - 1)];
        const int n_abs = std::abs(e.Order);
        if (e.Order < 0) out.put('-');
        out.put(static_cast<char>('0' + n_abs));
        if (axis_written(k, n_abs, n1, e.Axis_Symbol)) out.put(e.Axis_Symbol[0]);
        const std::string_view translation(e.Translation_Symbol.data(), e.Translation_Symbol.size());
        for (std::size_t i = 0; i < core::len_trim(translation); ++i) out.put(translation[i]);
        out.put(' ');
    }
    std::string text = out.text;

    // A group with the inversion at the origin loses the last minus sign of
    // its generators: the lattice part already carries the centre.
    if (text[0] == '-') {
        const std::size_t last = text.rfind('-');
        if (last != 0) {
            text.erase(last, 1);
            text.push_back(' ');
        }
    }

    // Hall's letters hold twelfths: a translation off them (an eighth) names
    // no table setting, and its rounded symbol would name another group.
    const auto whole_twelfths = [](float t) {
        const double x = 12.0 * static_cast<double>(t);
        return std::isfinite(x) && std::fabs(x - std::nearbyint(x)) <= 12.0 * 0.0002;
    };
    bool twelfths = true;
    for (int i = 0; i < count; ++i)
        for (std::size_t k = 0; k < 3; ++k)
            twelfths = twelfths && whole_twelfths(group.Operators[static_cast<std::size_t>(i)].Translation_Part[k]);
    if (group.Centre_Kind == 0)
        for (std::size_t k = 0; k < 3; ++k) twelfths = twelfths && whole_twelfths(2.0f * group.Inversion_Centre[k]);

    // The symbol names the group only when it builds exactly the group's
    // operators: Hall's rules select axes along z first, so a group in
    // another orientation (a four-fold along x) or with axes they leave out
    // would be given the symbol of a smaller group. Such a group is written
    // with every axis explicit, or left without a symbol.
    if (twelfths) {
        std::vector<Vec3<float>> centrings;
        std::vector<Op_24> whole;
        const std::span<const Work_Operator> reduced(record_work.data(), static_cast<std::size_t>(count));
        // What Hall_Symbol will hold: a leading blank unless the text begins
        // with "-", cut to its 16 characters.
        const auto stored = [](std::string_view t) {
            std::string kept(!t.empty() && t[0] != '-' ? 1 : 0, ' ');
            kept.append(t);
            kept.resize(std::min(kept.size(), static_cast<std::size_t>(Hall_Text_Length)));
            return kept;
        };
        bool named = record_group(group, reduced, centrings, whole);
        if (named && (fifth || !hall_text_builds(stored(text), whole))) {
            const std::string written =
                explicit_hall_text(whole, core::trim_right(lattice_part), group.Centre_Kind, group.Inversion_Centre,
                                   centrings);
            const std::string kept = stored(written);
            named = !written.empty() && core::trim(kept) == written && hall_text_builds(kept, whole);
            if (named) text = core::fixed(written, symbol_length);
        }
        if (!named) twelfths = false;
    }

    const Spgr_Table_Row* hit = nullptr;
    const std::string_view key = core::trim_right(text);
    for (const Spgr_Table_Row& row : std::as_const(spgr_tables_state()).Spgr_Table) {
        if (!twelfths) break;
        if (core::trim_right(row.hall_symbol()) == key) {
            hit = &row;
            break;
        }
    }

    if (!twelfths) text.assign(symbol_length, ' ');
    if (text[0] != '-' && twelfths) text = core::fixed(" " + text, symbol_length);

    core::assign_fixed(group.Hall_Symbol, text);
    if (hit != nullptr) {
        group.Group_Number = hit->Number;
        core::assign_fixed(group.HM_Symbol, hit->hm_symbol());
        Laue_Class_Text(hit->Laue_Index, group.Laue_Class);
        Point_Group_Text(hit->Point_Group_Index, group.Point_Group);
        core::assign_fixed(group.Table_Setting, hit->setting_code());
        for (int i = 0; i < 3; ++i) {
            group.Asym_Unit(i, 0) = static_cast<float>(hit->Asu_Bounds[i]) / 24.0f;
            group.Asym_Unit(i, 1) = static_cast<float>(hit->Asu_Bounds[3 + i]) / 24.0f;
        }
    } else {
        core::assign_fixed(group.HM_Symbol, "Unknown");
        core::assign_fixed(group.Table_Setting, "User-");
    }
    if (symbol != nullptr) core::assign_fixed(*symbol, text);
}

}  // namespace

namespace {

// ---- Identification by operators -------------------------------------------

// A group's operators as sorted words, one per operator: the nine rotation
// elements (each -1, 0 or 1 in every table setting) in base 3 above the
// translation in 24ths (each component 0..23).
using Operator_Key = std::vector<std::uint32_t>;

bool key_of_group(std::span<const Op_24> group, Operator_Key& key) {
    key.clear();
    key.reserve(group.size());
    for (const Op_24& op : group) {
        std::uint32_t rotation = 0;
        for (std::size_t k = 0; k < 9; ++k) {
            const int e = op.r.e[k];
            if (e < -1 || e > 1) return false;
            rotation = rotation * 3 + static_cast<std::uint32_t>(e + 1);
        }
        std::uint32_t translation = 0;
        for (std::size_t k = 0; k < 3; ++k) {
            const int t = op.t[k];
            if (t < 0 || t > 23) return false;
            translation = translation * 24 + static_cast<std::uint32_t>(t);
        }
        key.push_back(rotation << 14 | translation);
    }
    std::sort(key.begin(), key.end());
    key.erase(std::unique(key.begin(), key.end()), key.end());
    return true;
}

std::uint64_t hash_of_key(const Operator_Key& key) noexcept {
    std::uint64_t h = 1469598103934665603ULL;  // FNV-1a
    for (std::uint32_t w : key) {
        h ^= w;
        h *= 1099511628211ULL;
    }
    return h;
}


// The table's groups by the hash of their keys; keys[row - 1] is the key of
// row row (empty for a row whose group cannot be held, which none is).
struct Operator_Index {
    std::vector<std::pair<std::uint64_t, int>> by_hash;
    std::vector<Operator_Key> keys;
};

Operator_Index build_operator_index() {
    Operator_Index index;
    index.keys.resize(static_cast<std::size_t>(spgr_table_rows));
    std::vector<Op_24> group;
    for (int row = 1; row <= spgr_table_rows; ++row) {
        const std::string_view hall = spgr_rows[row - 1].hall_symbol();
        Operator_Key& key = index.keys[static_cast<std::size_t>(row - 1)];
        if (!hall_text_group(hall, group) || !key_of_group(group, key)) {
            key.clear();
            continue;
        }
        index.by_hash.emplace_back(hash_of_key(key), row);
    }
    // Stable: of equal hashes the earlier row comes first.
    std::stable_sort(index.by_hash.begin(), index.by_hash.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    return index;
}

const Operator_Index& operator_index() {
    static const Operator_Index index = build_operator_index();
    return index;
}

}  // namespace

std::optional<int> find_spgr_row_by_operators(const Space_Group_Data& group) {
    const auto total = static_cast<std::size_t>(
        std::clamp(group.General_Multiplicity, 0, static_cast<int>(group.Operators.size())));
    if (total == 0) return std::nullopt;
    std::vector<Op_24> ops(total);
    for (std::size_t i = 0; i < total; ++i) {
        ops[i].r = group.Operators[i].Rotation_Part;
        if (!translation_in_24ths(group.Operators[i].Translation_Part, ops[i].t)) return std::nullopt;
    }
    Operator_Key key;
    // A list with an operator twice is no group of the table.
    if (!key_of_group(ops, key) || key.size() != total) return std::nullopt;
    const Operator_Index& index = operator_index();
    const std::uint64_t h = hash_of_key(key);
    auto it = std::lower_bound(index.by_hash.begin(), index.by_hash.end(), h,
                               [](const auto& entry, std::uint64_t value) { return entry.first < value; });
    for (; it != index.by_hash.end() && it->first == h; ++it)
        if (index.keys[static_cast<std::size_t>(it->second - 1)] == key) return it->second;
    return std::nullopt;
}

void Identify_Group_By_Hall_Symbol(Space_Group_Data& group, std::string* symbol) {
    identify(group, symbol, false);
}

void Identify_Built_Group(Space_Group_Data& group) { identify(group, nullptr, true); }

}  // namespace kestrel::symmetry
