// Refinement codes of coordinates and anisotropic displacement parameters
// tied to the site symmetry of an atom.
#include <algorithm>
#include <array>
#include <cmath>
#include <string>

#include "kestrel/core/format.hpp"
#include "kestrel/core/units.hpp"
#include "kestrel/symmetry/orbits.hpp"
#include "kestrel/symmetry/sym_op.hpp"
#include "kestrel/symmetry/symmetry_elements.hpp"
#include "refcodes.hpp"

namespace kestrel::coolsearch {
namespace {

using core::Vec3;
namespace sy = symmetry;

// The operators that leave one position where it is, in fixed-size arrays. Entry 0 stands for the
// identity: both constraint routines start their loops at entry 1, so a stabiliser that came from
// the caller must have the identity first as well.
struct Stabiliser {
    int count = 0;
    // Numbers here are 1-based places in group.Operators, so users subtract 1 before indexing.
    std::array<int, sy::Max_Site_Symmetry_Ops> operators{};
    std::array<Vec3<float>, sy::Max_Site_Symmetry_Ops> translations{};
};

// Fills s from the position alone; used when the caller gave no stabiliser or an incomplete one.
void compute_stabiliser(const Vec3<float>& x, const sy::Space_Group_Data& group, Stabiliser& s) {
    s.count = 0;
    sy::Site_Symmetry_Ops(x, group, s.count, std::span<int>(s.operators),
                          std::span<Vec3<float>>(s.translations));
    // The loops index the two arrays by count, so it must never exceed their size or be negative.
    s.count = std::clamp(s.count, 0, sy::Max_Site_Symmetry_Ops);
}

// The caller's stabiliser when it is given whole (needs_translations: the
// position routine), else the computed one. A count beyond the work arrays
// or the caller's arrays is cut to what they hold.
void take_stabiliser(const Vec3<float>& x, const sy::Space_Group_Data& group, const Site_Stabiliser* given,
                     bool needs_translations, Stabiliser& s) {
    // A stabiliser without translations is enough for the displacement routine, which uses
    // rotations only. The position routine needs the translations to locate the symmetry elements,
    // so for it the whole stabiliser is computed afresh instead of mixing given and computed
    // parts.
    if (given == nullptr || (needs_translations && given->Translations.empty()) || given->Operators.empty()) {
        compute_stabiliser(x, group, s);
        return;
    }
    // A negative count becomes 0 before the cast; as an unsigned size it would turn into a huge
    // number.
    std::size_t n = static_cast<std::size_t>(std::max(given->Count, 0));
    n = std::min({n, s.operators.size(), given->Operators.size()});
    if (needs_translations) n = std::min(n, given->Translations.size());
    s.count = static_cast<int>(n);
    for (std::size_t k = 0; k < n; ++k) {
        s.operators[k] = given->Operators[k];
        s.translations[k] = needs_translations ? given->Translations[k] : Vec3<float>{};
    }
}

// Without a unit nothing is written, so callers may call this unconditionally.
void print(std::optional<int> unit, const std::string& line) {
    if (unit) core::unit_write_record(*unit, line);
}

// Writes text into line from the 1-based column on, over what stands there.
void put_at(std::string& line, int column, const std::string& text) {
    // The line is padded with blanks up to the end of the new text. A later text overwrites the
    // tail of an earlier one: a 40-character text at column 20 reaches column 59 and loses its end
    // to one put at column 55.
    const std::size_t at = static_cast<std::size_t>(column - 1);
    if (line.size() < at + text.size()) line.resize(at + text.size(), ' ');
    line.replace(at, text.size(), text);
}

bool contains(const std::string& s, std::string_view w) { return s.find(w) != std::string::npos; }

// 1-based Fortran-style substring [from, to] of a text, empty when from > to.
std::string sub(const std::string& s, int from, int to) {
    // Both ends are cut to the text, so a column past the end gives a shorter or empty result and
    // no exception. For "x,2x,z", columns 3 to 4 give "2x".
    from = std::max(from, 1);
    to = std::min(to, static_cast<int>(s.size()));
    if (from > to) return {};
    return s.substr(static_cast<std::size_t>(from - 1), static_cast<std::size_t>(to - from + 1));
}

// 1-based position of c in s after column `after` (relative to after+1), 0 if absent.
int index_after(const std::string& s, char c, int after) {
    // The result counts from after+1, so callers add `after` back to get a column. In "m x,2x,z"
    // the first comma is at column 4; searching after 4 returns 3, and 4 + 3 = 7 is the second
    // comma.
    if (after >= static_cast<int>(s.size())) return 0;
    auto p = s.find(c, static_cast<std::size_t>(std::max(after, 0)));
    return p == std::string::npos ? 0 : static_cast<int>(p) + 1 - after;
}

// Cuts or pads with blanks to exactly n characters, which the column arithmetic on symbols and
// locations relies on.
std::string fit(std::string s, std::size_t n) {
    s.resize(n, ' ');
    return s;
}

std::string trim_right(std::string s) {
    while (!s.empty() && s.back() == ' ') s.pop_back();
    return s;
}

// Gives the three-character, right-aligned form that the tables and comparisons below expect: "x"
// becomes "  x" and "2x" becomes " 2x". Cutting to three characters first keeps 3 - t.size() from
// going below zero.
std::string right3(const std::string& component) {
    std::string t = trim_right(component.substr(0, std::min<std::size_t>(3, component.size())));
    return std::string(3 - t.size(), ' ') + t;
}

// Cleans one location component into the form of a code text; empty when the
// component is fixed (no coordinate letter).
bool clean_component(std::string& c) {
    // Keeps only letters, minus signs and the digit 2, the one factor the codes know. The steps
    // after it remove what is left of a constant: "x-1/2" becomes "x-  2", then loses the trailing
    // 2 and the trailing minus and ends as "x". In "2x" the 2 is not last and stays.
    for (char& ch : c)
        if (ch != ' ' && ch != 'x' && ch != 'y' && ch != 'z' && ch != '-' && ch != '2') ch = ' ';
    // False means the component has no coordinate letter, so the coordinate is fixed by the
    // symmetry element.
    if (c.find_first_of("xyz") == std::string::npos) return false;
    auto last = c.find_last_not_of(' ');
    auto two = c.find('2');
    if (two != std::string::npos && two == last) c = c.substr(0, two);
    last = c.find_last_not_of(' ');
    auto minus = c.find('-');
    if (minus != std::string::npos && minus == last) c = c.substr(0, minus);
    auto first = c.find_first_not_of(' ');
    c = first == std::string::npos ? std::string() : c.substr(first);
    return true;
}

// Compares whole texts, blanks included, so both sides must be in the right-aligned
// three-character form.
bool is_one_of(const std::string& t, std::initializer_list<const char*> set) {
    return std::any_of(set.begin(), set.end(), [&](const char* s) { return t == s; });
}

}  // namespace

// Numbers are handed out first, then the symmetry elements through the position are turned into
// one short text per coordinate, and these texts finally zero or tie the codes. count is not
// lowered when a tie drops a number, so the caller must compare it with the resulting codes to
// learn whether the number is in use.
void Constrain_Site_Position(const Vec3<float>& position, const sy::Space_Group_Data& group, int& count,
                             std::array<int, 3>& codes, Vec3<float>& multipliers, const Site_Stabiliser* stabiliser,
                             std::optional<int> print_unit) {
    // With count 10, codes {0, 4, 0} and multipliers {1, 1, 0}, x gets 11, y keeps 4, z stays 0
    // and count becomes 11. A coordinate entering with code 0 and multiplier 0 can get a code only
    // through a tie.
    for (int i = 0; i < 3; ++i)
        if (codes[i] < 1 && std::fabs(multipliers[i]) > 0.001f) codes[i] = ++count;

    // The letters x, y, z mark coordinates that no operator has settled; a, b, c replace them once
    // one has.
    std::array<std::string, 3> text{"  x", "  y", "  z"};
    if (print_unit) {
        print(print_unit, "");
        print(print_unit, " => Atom Position:" + core::fmt_fixed(position[0], 10, 5) +
                              core::fmt_fixed(position[1], 10, 5) + core::fmt_fixed(position[2], 10, 5));
    }
    Stabiliser stab;
    take_stabiliser(position, group, stabiliser, true, stab);
    // The line of one stabiliser operator: its text, its symbol and the code
    // texts as they stand after it.
    const auto operator_line = [&](int entry, const std::string& op_text, const std::string& symbol,
                                   const char* label) {
        if (!print_unit) return;
        std::string line = "     Operator " + core::fmt_int(entry, 2) + ": ";
        put_at(line, 20, trim_right(op_text));
        put_at(line, 55, trim_right(symbol));
        std::string codes_text = label;
        for (const auto& t : text) codes_text += t + "  ";
        put_at(line, 90, codes_text);
        print(print_unit, line);
    };
    // Only the identity: a general position, where the three letters differ and the tie steps
    // below find nothing to do.
    if (stab.count < 2) {
        text = {"  a", "  b", "  c"};
    } else {
        print(print_unit, " => List of symmetry element of the stabilizer without identity:");
        for (int k = 1; k < stab.count; ++k) {
            const int index = stab.operators[static_cast<std::size_t>(k)];
            // A number outside the operator list is skipped, since it would index past the group's
            // operators.
            if (index < 1 || index > static_cast<int>(group.Operators.size())) continue;
            const sy::Sym_Op& op = group.Operators[static_cast<std::size_t>(index - 1)];
            // Adding the stabiliser's translation places the element at this position and not at
            // an equivalent one elsewhere. For an inversion -x,-y,-z at 1/2,0,0 the translation is
            // 1,0,0, and the centre lies at half of it, on the position.
            Vec3<float> t{};
            for (int i = 0; i < 3; ++i)
                t[i] = op.Translation_Part[i] + stab.translations[static_cast<std::size_t>(k)][i];
            std::string op_text(40, ' ');
            sy::Int_Sym_Op_To_Text(op.Rotation_Part, t, op_text);
            op_text = fit(op_text, 40);
            std::string symbol(40, ' ');
            sy::Sym_Op_Text_Symbol(op_text, symbol);
            symbol = fit(symbol, 40);
            std::string location;
            // A symbol with a semicolon carries a point after it. That point is read as an
            // operator text, and its coordinates come back as the translation p; the rotation r is
            // not used.
            auto semi = symbol.find(';');
            if (semi != std::string::npos) {
                core::Mat3<int> r{};
                Vec3<float> p{};
                sy::Read_Sym_Op_Text(std::string_view(symbol).substr(semi + 1), 1, r, &p);
                if (std::fabs(position[0] - p[0]) + std::fabs(position[1] - p[1]) +
                        std::fabs(position[2] - p[2]) < 0.001f) {
                    // The position is the point itself, so all three coordinates are fixed. "  0"
                    // is in all three protected lists, so later operators cannot free them again.
                    text = {"  0", "  0", "  0"};
                    operator_line(k + 1, op_text, symbol, "  ssymb:");
                    continue;
                }
                location = fit(symbol.substr(0, semi), 40);
            } else {
                location = symbol;
            }
            // Components: after an optional parenthesised translation, the
            // text from the first blank is "c1,c2,c3".
            const int p = static_cast<int>(location.find(')')) + 1;  // npos + 1 == 0
            // For "m x,2x,z" p is 0, the blank is at column 2 and the commas are at 4 and 7, which
            // gives the components "x", "2x" and "z".
            int b = p + index_after(location, ' ', p);
            int c1 = p + index_after(location, ',', p);
            if (b == 0) b = 1;
            if (c1 == 0) c1 = 1;
            int c2 = c1 + index_after(location, ',', c1);
            if (c2 == 0) c2 = 1;
            std::array<std::string, 3> comp{fit(sub(location, b + 1, c1 - 1), 10),
                                            fit(sub(location, c1 + 1, c2 - 1), 10),
                                            fit(sub(location, c2 + 1, 40), 10)};
            static const std::initializer_list<const char*> protected_x{"  0", "  a"};
            static const std::initializer_list<const char*> protected_y{"  0", "  a", "  b", " -a", " 2a"};
            static const std::initializer_list<const char*> protected_z{"  0", "  a", "  b", "  c",
                                                                          " 2a", " 2b", " -a", " -b"};
            const std::array<const std::initializer_list<const char*>*, 3> prot{&protected_x, &protected_y,
                                                                                &protected_z};
            for (int i = 0; i < 3; ++i) {
                // This test comes before the protected lists, so a coordinate that any operator
                // fixes becomes "  0" even if an earlier one had settled it as free or tied.
                if (!clean_component(comp[i])) {
                    text[i] = "  0";
                    continue;
                }
                // A text found in its coordinate's list is kept; otherwise this operator's
                // component replaces it.
                if (!is_one_of(text[i], *prot[i])) text[i] = right3(comp[i]);
            }
            // Renaming the last letter marks the text as settled and puts it in the form the lists
            // hold: at x,2x,z the texts become "  a", " 2a" and "  c".
            for (auto& s : text) {
                if (s.back() == 'x') s.back() = 'a';
                if (s.back() == 'y') s.back() = 'b';
                if (s.back() == 'z') s.back() = 'c';
            }
            operator_line(k + 1, op_text, symbol, "  Ssymb:");
        }
    }

    for (int i = 0; i < 3; ++i)
        if (text[i] == "  0") {
            codes[i] = 0;
            multipliers[i] = 0.0f;
        }
    // y and z tied to x share its code and scale its multiplier. For "  a", " 2a", "  c" with
    // codes 11, 12, 13 and multipliers of 1, y ends with code 11 and multiplier 2, and number 12
    // is left without a coordinate. "-a" is tested first because it also contains "a".
    if (contains(text[0], "a")) {
        for (int i = 1; i < 3; ++i) {
            if (contains(text[i], "-a")) {
                codes[i] = codes[0];
                multipliers[i] = -multipliers[0];
            } else if (contains(text[i], "a")) {
                codes[i] = codes[0];
                multipliers[i] = multipliers[0];
                if (contains(text[i], "2"))
                    multipliers[i] = 2.0f * multipliers[0];
                else if (contains(text[0], "2"))
                    multipliers[i] = 0.5f * multipliers[0];
            }
        }
    }
    // z tied to y. This is done also when x is free (a location x,y,y), and
    // a factor 2 between the texts is applied as it is for x, so that every
    // relation of the location reaches the codes.
    if (contains(text[1], "b") && contains(text[2], "b")) {
        codes[2] = codes[1];
        if (text[1] == text[2])
            multipliers[2] = multipliers[1];
        else if ((text[1] == "  b" && text[2] == " -b") || (text[1] == " -b" && text[2] == "  b"))
            multipliers[2] = -multipliers[1];
        else if (text[1] == "  b" && text[2] == " 2b")
            multipliers[2] = 2.0f * multipliers[1];
        else if (text[1] == " 2b" && text[2] == "  b")
            multipliers[2] = 0.5f * multipliers[1];
    }
    // A tie to an unrefined coordinate must not leave a code behind. When Vary_Site_Coordinate
    // frees y at x,x,z with x unrefined, y first gets a new number, then takes x's code and
    // multiplier 0; count no longer equals y's code, so the caller reports Tied and does not keep
    // the number.
    for (int i = 0; i < 3; ++i)
        if (std::fabs(multipliers[i]) < 0.001f) codes[i] = 0;
    if (print_unit) {
        std::string c = "     Codes positions: ", m = "     Multipliers    : ", t = "     Codes   string : ( ";
        for (int i = 0; i < 3; ++i) {
            c += core::fmt_int(codes[i], 5);
            m += core::fmt_fixed(multipliers[i], 5, 1);
            t += text[static_cast<std::size_t>(i)];
        }
        print(print_unit, c);
        print(print_unit, m);
        print(print_unit, t + " )");
    }
}

// Finds the relations numerically: a probe tensor is summed over the stabiliser, and equalities,
// halves and zeros in the sum show which components the symmetry ties or cancels. Components run
// 11, 22, 33, 12, 13, 23, lettered a to f. Besides codes and multipliers, betas itself is changed
// to obey the relations.
void Constrain_Site_Betas(const Vec3<float>& position, crystal::Tensor6& betas,
                          const sy::Space_Group_Data& group, int& count, std::array<int, 6>& codes,
                          crystal::Tensor6& multipliers, const Site_Stabiliser* stabiliser,
                          std::optional<int> print_unit) {
    std::array<float, 6> real_codes{};
    for (int i = 0; i < 6; ++i) {
        // The incoming multiplier only decides whether an unrefined component gets a number; its
        // value is replaced at the end. As in the position routine, count keeps numbers that a tie
        // later drops.
        real_codes[i] = static_cast<float>(codes[i]);
        if (real_codes[i] < 1.0f && std::fabs(multipliers[i]) > 0.01f) real_codes[i] = static_cast<float>(++count);
    }
    Stabiliser stab;
    take_stabiliser(position, group, stabiliser, false, stab);

    // The entries are symmetric but otherwise unrelated, so a relation in the sum comes from the
    // operators and not from the probe. The sum starts with the probe itself, which is the
    // identity's share.
    const double probe[3][3] = {{17, 7, 3}, {7, 13, 5}, {3, 5, 11}};
    double tot[3][3];
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) tot[i][j] = probe[i][j];
    for (int k = 1; k < stab.count; ++k) {
        const int index = stab.operators[static_cast<std::size_t>(k)];
        if (index < 1 || index > static_cast<int>(group.Operators.size())) continue;
        const auto& r = group.Operators[static_cast<std::size_t>(index - 1)].Rotation_Part;
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 3; ++j) {
                // One element of R P R^T, the probe transformed by this operator's rotation.
                double s = 0.0;
                for (int m = 0; m < 3; ++m)
                    for (int n = 0; n < 3; ++n) s += r(i, m) * probe[m][n] * r(j, n);
                tot[i][j] += s;
            }
    }
    // Scaled and rounded to integers so that the tests below can compare exactly. With integer
    // rotations the values are multiples of 1000, so halving them loses nothing.
    auto image = [&](int i, int j) { return static_cast<long>(std::lround(tot[i][j] * 1000.0)); };
    const long I11 = image(0, 0), I22 = image(1, 1), I33 = image(2, 2);
    const long I12 = image(0, 1), I13 = image(0, 2), I23 = image(1, 2);

    // The starting pattern leaves the six components independent. It stands at a general position
    // and wherever no test below matches.
    std::string letters = "abcdef";
    std::array<float, 6> mult{1, 1, 1, 1, 1, 1};
    // A letter names the component whose code and value are taken, "0" a component that vanishes,
    // and m holds the factors in the same order.
    auto set = [&](const char* l, std::array<float, 6> m) {
        letters = l;
        mult = m;
    };
    const bool d12 = I11 != I22, d13 = I11 != I33, d23 = I22 != I33;
    // The diagonal decides the branch, the off-diagonal terms the pattern; special cases must
    // precede the looser tests that would also accept them. A twofold axis -x,-y,z sums to 34, 26,
    // 22, 14, 0, 0: the diagonal terms differ and 14 is half of neither 34 nor 26, so "abcd00"
    // results.
    if (d12 && d13 && d23) {
        if (I12 == 0 && I13 == 0 && I23 == 0) set("abc000", {1, 1, 1, 0, 0, 0});
        else if (I12 == 0 && I13 == 0) set("abc00f", {1, 1, 1, 0, 0, 1});
        else if (I12 == 0 && I23 == 0) set("abc0e0", {1, 1, 1, 0, 1, 0});
        else if (I13 == 0 && I23 == 0 && I12 == I11 / 2) set("abca00", {1, 1, 1, 0.5f, 0, 0});
        else if (I13 == 0 && I23 == 0 && I12 == I22 / 2) set("abcb00", {1, 1, 1, 0.5f, 0, 0});
        else if (I13 == 0 && I23 == 0) set("abcd00", {1, 1, 1, 1, 0, 0});
        else if (I12 == I11 / 2 && I13 == 0) set("abca0f", {1, 1, 1, 0.5f, 0, 1});
        else if (I12 == I11 / 2 && I23 == I13 / 2) set("abcaee", {1, 1, 1, 0.5f, 1, 0.5f});
        else if (I12 == I11 / 2) set("abcdef", {1, 1, 1, 1, 1, 1});
        else if (I12 == I22 / 2 && I23 == 0) set("abcbe0", {1, 1, 1, 0.5f, 1, 0});
        else if (I12 == I22 / 2 && I13 == I23 / 2) set("abcbff", {1, 1, 1, 0.5f, 0.5f, 1});
    } else if (!d23 && d12) {
        if (I12 == 0 && I13 == 0 && I23 == 0) set("abb000", {1, 1, 1, 0, 0, 0});
        else if (I12 == 0 && I13 == 0) set("abb00f", {1, 1, 1, 0, 0, 1});
        else if (I13 == I12) set("abbddf", {1, 1, 1, 1, 1, 1});
        else if (I13 == -I12) set("abbddf", {1, 1, 1, 1, -1, 1});
    } else if (!d13 && d12) {
        if (I12 == 0 && I23 == 0 && I13 == 0) set("aba000", {1, 1, 1, 0, 0, 0});
        else if (I12 == 0 && I23 == 0) set("aba0e0", {1, 1, 1, 0, 1, 0});
        else if (I23 == I12) set("abaded", {1, 1, 1, 1, 1, 1});
        else if (I23 == -I12) set("abaded", {1, 1, 1, 1, 1, -1});
    } else if (!d12 && d13) {
        // A threefold axis along z in hexagonal axes sums to 46, 46, 33, 23, 0, 0. As 23 is half
        // of 46 this gives "aaca00", with component 12 equal to half of 11. A mirror exchanging x
        // and y gives 30, 30, 22, 14, 8, 8 and so "aacdee".
        if (I12 == 0 && I13 == 0 && I23 == 0) set("aac000", {1, 1, 1, 0, 0, 0});
        else if (I13 == 0 && I23 == 0 && I12 == I11 / 2) set("aaca00", {1, 1, 1, 0.5f, 0, 0});
        else if (I13 == 0 && I23 == 0) set("aacd00", {1, 1, 1, 1, 0, 0});
        else if (I23 == I13) set("aacdee", {1, 1, 1, 1, 1, 1});
        else if (I23 == -I13) set("aacdee", {1, 1, 1, 1, 1, -1});
    } else {
        // Equal diagonal terms, as for a threefold axis along x,x,x: 41 three times, then 15 three
        // times, which gives "aaaddd". The other sign combinations cover axes along the remaining
        // body diagonals.
        if (I12 == 0 && I13 == 0 && I23 == 0) set("aaa000", {1, 1, 1, 0, 0, 0});
        else if (I13 == I12 && I23 == I12) set("aaaddd", {1, 1, 1, 1, 1, 1});
        else if (I13 == I12 && I23 == -I12) set("aaaddd", {1, 1, 1, 1, 1, -1});
        else if (I13 == -I12 && I23 == -I12) set("aaaddd", {1, 1, 1, 1, -1, -1});
        else if (I13 == -I12 && I23 == I12) set("aaaddd", {1, 1, 1, 1, -1, 1});
    }

    // Ties and values: a component lettered after another takes that one's
    // code and its value times the multiplier; a "0" component is zero.
    const crystal::Tensor6 source = betas;
    for (int i = 0; i < 6; ++i) {
        const char l = letters[static_cast<std::size_t>(i)];
        if (l == '0') {
            real_codes[i] = 0.0f;
            betas[i] = 0.0f;
            continue;
        }
        // One copy is enough, because a letter used for a tie names a component that keeps its own
        // letter. Values come from the unchanged copy, so the order of the loop does not matter,
        // even in "abcbff", where 13 takes from the later 23.
        const int s = l - 'a';
        if (s != i) {
            real_codes[i] = real_codes[static_cast<std::size_t>(s)];
            betas[i] = mult[i] * source[static_cast<std::size_t>(s)];
        }
    }
    for (int i = 0; i < 6; ++i) {
        multipliers[i] = mult[i];
        // With "aaca00" and fresh codes 11 to 16 the result is 11, 11, 13, 11, 0, 0. A component
        // tied to an unrefined one gets code 0 but keeps the factor from the table as its
        // multiplier.
        codes[i] = (letters[static_cast<std::size_t>(i)] == '0' || std::fabs(mult[i]) < 0.01f)
                       ? 0
                       : static_cast<int>(std::lround(real_codes[i]));
    }
    if (print_unit) {
        std::string c = "     Codes on Betas       :  ", m = "     Codes and multipliers:  ";
        for (int i = 0; i < 6; ++i) c += core::fmt_int(codes[i], 5);
        for (const char l : letters) m += std::string(1, l) + " ";
        for (int i = 0; i < 6; ++i) m += core::fmt_fixed(multipliers[i], 7, 3);
        print(print_unit, c);
        print(print_unit, m);
        print(print_unit, "     Beta_TOT matrix:  ");
        // This is the plain sum over the stabiliser, not divided by the number of operators.
        for (const auto& row : tot)
            print(print_unit, std::string(22, ' ') + core::fmt_fixed(row[0], 12, 4) + core::fmt_fixed(row[1], 12, 4) +
                                  core::fmt_fixed(row[2], 12, 4));
    }
}

}  // namespace kestrel::coolsearch
