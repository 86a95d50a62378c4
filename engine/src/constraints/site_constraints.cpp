// SPDX-License-Identifier: GPL-3.0-or-later
// Site constraints of one atom: the codes of its position from the locations
// of the symmetry elements of its site (a three-character string per
// coordinate), the codes and values of its anisotropic betas from the
// symmetrised test tensor, and the betas of an isotropic B.
#include <algorithm>
#include <cmath>
#include <set>
#include <string>
#include <vector>

#include "kestrel/core/format.hpp"
#include "kestrel/core/maths.hpp"
#include "kestrel/core/units.hpp"
#include "kestrel/crystal/site_tensor.hpp"
#include "kestrel/engine/constraints/codes.hpp"
#include "kestrel/engine/constraints/symmetry_constraints.hpp"
#include "kestrel/symmetry/orbits.hpp"
#include "kestrel/symmetry/sym_op.hpp"
#include "kestrel/symmetry/symmetry_elements.hpp"

namespace kestrel::engine {
namespace {

constexpr std::size_t npos = std::string::npos;

void trace_line(std::optional<int> unit, const std::string& line) {
    if (unit) core::unit_write_record(*unit, line);
}

bool has(const std::string& s, std::string_view what) { return s.find(what) != npos; }

// A location component cleaned of numbers: only x, y, z, "-", "2" and
// blanks kept; "  0" when no variable is left, otherwise without a trailing
// "2" (a fraction's denominator) and then a trailing "-", left-aligned.
std::string clean_component(std::string c) {
    for (char& ch : c)
        if (ch != 'x' && ch != 'y' && ch != 'z' && ch != '-' && ch != '2' && ch != ' ') ch = ' ';
    if (c.find_first_of("xyz") == npos) return "  0";
    auto drop_last = [&](char what) {
        const std::size_t last = c.find_last_not_of(' ');
        if (last != npos && c[last] == what) c[last] = ' ';
    };
    drop_last('2');
    drop_last('-');
    const std::size_t first = c.find_first_not_of(' ');
    return first == npos ? std::string() : c.substr(first);
}

// The first three characters of a component, right-aligned in three.
std::string right3(const std::string& c) {
    std::string t = c.substr(0, 3);
    const std::size_t last = t.find_last_not_of(' ');
    t = last == npos ? std::string() : t.substr(0, last + 1);
    return std::string(3 - t.size(), ' ') + t;
}

bool one_of(const std::string& s, std::initializer_list<std::string_view> set) {
    return std::find(set.begin(), set.end(), s) != set.end();
}

std::string code_triplet(const std::array<float, 3>& v, int w, int d) {
    std::string s;
    for (float x : v) core::put_fixed(s, x, w, d);
    return s;
}

// The strings into numbers and multipliers: a coordinate fixed by symmetry
// loses its number; coordinates tied to x take its number with the sign,
// double or half of its multiplier; with x not free, z follows y.
void strings_to_numbers(const std::array<std::string, 3>& str, std::array<int, 3>& n, std::array<float, 3>& m) {
    for (std::size_t i = 0; i < 3; ++i)
        if (str[i] == "  0") n[i] = 0, m[i] = 0.0f;
    if (has(str[0], "a")) {
        for (std::size_t i = 1; i < 3; ++i) {
            if (has(str[i], "-a")) {
                n[i] = n[0];
                m[i] = -m[0];
            } else if (has(str[i], "a")) {
                n[i] = n[0];
                m[i] = m[0];
                if (has(str[i], "2")) m[i] *= 2.0f;
                else if (has(str[0], "2")) m[i] *= 0.5f;
            }
        }
    } else if (has(str[1], "b") && has(str[2], "b")) {
        n[2] = n[1];
        if (str[1] == str[2]) m[2] = m[1];
        else if ((str[1] == "  b" && str[2] == " -b") || (str[1] == " -b" && str[2] == "  b")) m[2] = -m[1];
    }
}

// The rank of the constraints R d = d of the site rotations, and the ties
// they impose: eliminating z first, then y, then x, so that the free
// coordinates are the first ones in x, y, z order. dep[i] is -1 for a free
// coordinate, else the free coordinate it follows with factor[i] (dep[i] =
// i with factor 0: fixed; -2: it follows more than one).
struct Exact_Ties {
    int rank = 0;
    std::array<int, 3> dep{-1, -1, -1};
    std::array<double, 3> factor{};
};

Exact_Ties exact_ties(const std::vector<core::Mat3<int>>& rotations) {
    std::vector<std::array<double, 3>> rows;
    for (const auto& r : rotations)
        for (int i = 0; i < 3; ++i) {
            std::array<double, 3> row{};
            for (int j = 0; j < 3; ++j) row[static_cast<std::size_t>(j)] = r(i, j) - (i == j ? 1.0 : 0.0);
            rows.push_back(row);
        }
    Exact_Ties t;
    std::array<int, 3> pivot_row{-1, -1, -1};
    std::size_t next = 0;
    for (int col : {2, 1, 0}) {
        const std::size_t c = static_cast<std::size_t>(col);
        std::size_t best = next;
        for (std::size_t r = next; r < rows.size(); ++r)
            if (std::fabs(rows[r][c]) > std::fabs(rows[best][c])) best = r;
        if (best >= rows.size() || std::fabs(rows[best][c]) < 1e-9) continue;
        std::swap(rows[best], rows[next]);
        const double p = rows[next][c];
        for (double& v : rows[next]) v /= p;
        for (std::size_t r = 0; r < rows.size(); ++r) {
            if (r == next || std::fabs(rows[r][c]) < 1e-12) continue;
            const double f = rows[r][c];
            for (std::size_t j = 0; j < 3; ++j) rows[r][j] -= f * rows[next][j];
        }
        pivot_row[c] = static_cast<int>(next++);
    }
    t.rank = static_cast<int>(next);
    for (std::size_t i = 0; i < 3; ++i) {
        if (pivot_row[i] < 0) continue;
        const auto& row = rows[static_cast<std::size_t>(pivot_row[i])];
        int followed = 0;
        for (std::size_t j = 0; j < 3; ++j) {
            if (j == i || pivot_row[j] >= 0 || std::fabs(row[j]) < 1e-9) continue;
            ++followed;
            t.dep[i] = static_cast<int>(j);
            t.factor[i] = -row[j];
        }
        if (followed == 0) t.dep[i] = static_cast<int>(i), t.factor[i] = 0.0;
        if (followed > 1) t.dep[i] = -2;
    }
    return t;
}

// Whether shifts through numbers n and multipliers m stay on the site and
// leave as many free numbers as the site has free coordinates.
bool strings_keep_site(const std::vector<core::Mat3<int>>& rotations, const std::array<int, 3>& n,
                       const std::array<float, 3>& m) {
    std::set<int> numbers;
    for (std::size_t i = 0; i < 3; ++i)
        if (n[i] != 0 && m[i] != 0.0f) numbers.insert(n[i]);
    for (int k : numbers) {
        std::array<double, 3> u{};
        for (std::size_t i = 0; i < 3; ++i)
            if (n[i] == k) u[i] = m[i];
        for (const auto& r : rotations)
            for (int i = 0; i < 3; ++i) {
                double s = -u[static_cast<std::size_t>(i)];
                for (int j = 0; j < 3; ++j) s += r(i, j) * u[static_cast<std::size_t>(j)];
                if (std::fabs(s) > 1e-6) return false;
            }
    }
    return static_cast<int>(numbers.size()) == 3 - exact_ties(rotations).rank;
}

// The numbers and multipliers from the site rotations: a free coordinate
// keeps its own, a fixed one loses them, a tied one takes the number of the
// coordinate it follows with that coordinate's multiplier times the factor.
// A coordinate that follows two others (no such site is known) keeps its own.
void ties_from_rotations(const std::vector<core::Mat3<int>>& rotations, std::array<int, 3>& n,
                         std::array<float, 3>& m) {
    const Exact_Ties t = exact_ties(rotations);
    const std::array<int, 3> n0 = n;
    const std::array<float, 3> m0 = m;
    for (std::size_t i = 0; i < 3; ++i) {
        const int d = t.dep[i];
        if (d < 0) continue;
        if (d == static_cast<int>(i)) {
            n[i] = 0;
            m[i] = 0.0f;
        } else {
            n[i] = n0[static_cast<std::size_t>(d)];
            m[i] = static_cast<float>(t.factor[i]) * m0[static_cast<std::size_t>(d)];
        }
    }
}

}  // namespace

Site_Operators Find_Site_Operators(const core::Vec3<float>& position, const symmetry::Space_Group_Data& group) {
    Site_Operators s;
    symmetry::Site_Symmetry_Ops(core::Reduce_To_Unit_Cell(position), group, s.Count, s.Ops, s.Translations);
    s.Count = std::clamp(s.Count, 0, 48);
    return s;
}

bool Get_atompos_ctr(const core::Vec3<float>& position, const symmetry::Space_Group_Data& group, int& counter,
                     std::array<float, 3>& codes, const Site_Operators* site, std::optional<int> trace_unit) {
    const core::Vec3<float> x0 = core::Reduce_To_Unit_Cell(position);
    const Site_Operators found = site ? Site_Operators{} : Find_Site_Operators(x0, group);
    const Site_Operators& so = site ? *site : found;

    std::array<int, 3> n{};
    std::array<float, 3> m{};
    for (std::size_t i = 0; i < 3; ++i) {
        const float c = codes[i];
        n[i] = Code_Number(c);
        m[i] = Code_Multiplier(c);
        if (n[i] < 1 && std::fabs(m[i]) > 0.001f) n[i] = ++counter;
    }

    std::array<std::string, 3> str{"  x", "  y", "  z"};
    trace_line(trace_unit, " => Atom Position:" + code_triplet(x0, 10, 5));
    const int nops = std::min(so.Count, 48);
    if (nops < 2) {
        str = {"  a", "  b", "  c"};
    } else {
        trace_line(trace_unit, " => List of symmetry element of the stabilizer without identity:");
        const int op_limit = static_cast<int>(group.Operators.size());
        for (int k = 1; k < nops; ++k) {
            const int op = so.Ops[static_cast<std::size_t>(k)];
            if (op < 1 || op > op_limit) continue;
            const symmetry::Sym_Op& g = group.Operators[static_cast<std::size_t>(op - 1)];
            core::Vec3<float> t{};
            for (std::size_t i = 0; i < 3; ++i) t[i] = g.Translation_Part[i] + so.Translations[static_cast<std::size_t>(k)][i];
            std::string text(40, ' '), symbol(40, ' ');
            symmetry::Int_Sym_Op_To_Text(g.Rotation_Part, t, text);
            symmetry::Sym_Op_Text_Symbol(text, symbol);
            auto write_trace = [&] {
                std::string t = text, y = symbol;
                t.resize(30, ' ');
                y.resize(std::max<std::size_t>(30, y.find_last_not_of(' ') + 1), ' ');
                trace_line(trace_unit, "     Operator " + core::fmt_int(k + 1, 2) + ": " + t + " " + y + "  ssymb:" +
                                           str[0] + str[1] + str[2]);
            };
            std::string sym = symbol;
            if (const std::size_t semi = sym.find(';'); semi != npos) {
                core::Mat3<int> r{};
                core::Vec3<float> point{};
                symmetry::Read_Sym_Op_Text(std::string_view(sym).substr(semi + 1), 1, r, &point, false);
                float d = 0.0f;
                for (std::size_t i = 0; i < 3; ++i) d += std::fabs(x0[i] - point[i]);
                if (d < 0.001f) {
                    str = {"  0", "  0", "  0"};
                    write_trace();
                    continue;
                }
                sym.resize(semi);
            }
            // The location: after the first blank that follows ")" (or the
            // start), split at the first two commas after ")".
            const std::size_t paren = sym.find(')');
            const std::size_t p = paren == npos ? 0 : paren;
            const std::size_t blank = sym.find(' ', p);
            std::array<std::string, 3> comp;
            if (blank != npos) {
                const std::size_t c1 = sym.find(',', p), c2 = c1 == npos ? npos : sym.find(',', c1 + 1);
                const std::size_t start = blank + 1;
                auto piece = [&](std::size_t from, std::size_t to) {
                    if (from >= sym.size() || (to != npos && to < from)) return std::string();
                    std::string s = sym.substr(from, to == npos ? npos : to - from);
                    return s.substr(0, std::min<std::size_t>(s.size(), 10));
                };
                comp[0] = piece(start, c1);
                comp[1] = c1 == npos ? std::string() : piece(c1 + 1, c2);
                comp[2] = c2 == npos ? std::string() : piece(c2 + 1, npos);
            }
            for (auto& c : comp) c = clean_component(c);
            if (!one_of(str[0], {"  0", "  a"})) str[0] = right3(comp[0]);
            if (!one_of(str[1], {"  0", "  a", "  b", " -a", " 2a"})) str[1] = right3(comp[1]);
            if (!one_of(str[2], {"  0", "  a", "  b", "  c", " -a", " -b", " 2a", " 2b"})) str[2] = right3(comp[2]);
            for (auto& s : str) {
                char& last = s.back();
                if (last == 'x') last = 'a';
                else if (last == 'y') last = 'b';
                else if (last == 'z') last = 'c';
            }
            write_trace();
        }
    }

    // The site rotations, for the check of what the strings say.
    std::vector<core::Mat3<int>> rotations;
    for (int k = 1; k < nops; ++k) {
        const int op = so.Ops[static_cast<std::size_t>(k)];
        if (op >= 1 && op <= static_cast<int>(group.Operators.size()))
            rotations.push_back(group.Operators[static_cast<std::size_t>(op - 1)].Rotation_Part);
    }
    // What the strings give for distinct numbers and unit multipliers.
    std::array<int, 3> pn{1, 2, 3};
    std::array<float, 3> pm{1.0f, 1.0f, 1.0f};
    strings_to_numbers(str, pn, pm);
    const bool strings_hold = strings_keep_site(rotations, pn, pm);
    if (strings_hold) {
        strings_to_numbers(str, n, m);
    } else {
        // The strings would let the atom leave its site (the first element
        // listed settles a coordinate that a later one fixes or ties, or a
        // tie of z to y is dropped): the ties come from the site rotations.
        ties_from_rotations(rotations, n, m);
        trace_line(trace_unit, "     Ties taken from the site operators");
    }
    for (std::size_t i = 0; i < 3; ++i) codes[i] = std::fabs(m[i]) < 0.001f ? 0.0f : Pack_Code(n[i], m[i]);
    trace_line(trace_unit, "     Codes positions: " + code_triplet(codes, 10, 2));
    trace_line(trace_unit, "     Codes   string : ( " + str[0] + str[1] + str[2] + " )");
    return strings_hold;
}

void get_atombet_ctr(const core::Vec3<float>& position, std::array<float, 6>& betas,
                     const symmetry::Space_Group_Data& group, int& counter, std::array<float, 6>& beta_codes,
                     const Site_Operators* site, std::optional<int> trace_unit) {
    float sum = 0.0f;
    for (float c : beta_codes) sum += std::fabs(c);
    if (sum < 0.01f) return;
    std::array<int, 6> n{};
    std::array<float, 6> m{};
    for (std::size_t k = 0; k < 6; ++k) {
        n[k] = Code_Number(beta_codes[k]);
        m[k] = std::fmod(beta_codes[k], 10.0f);
        if (n[k] < 1 && std::fabs(m[k]) > 0.01f) n[k] = ++counter;
    }
    const core::Vec3<float> x0 = core::Reduce_To_Unit_Cell(position);
    const Site_Operators found = site ? Site_Operators{} : Find_Site_Operators(x0, group);
    const Site_Operators& so = site ? *site : found;

    // The pattern and the tied values from the symmetrised test tensor.
    std::array<int, 6> numbers = n;
    std::array<float, 6> pattern_multipliers{1, 1, 1, 1, 1, 1};
    int unused = 0;
    crystal::Tensor_Constraints_Result result;
    crystal::Set_Tensor_Constraints(x0, betas, group, unused, numbers, pattern_multipliers,
                                    std::min(so.Count, 48), std::span<const int>(so.Ops), std::nullopt, &result);
    for (std::size_t k = 0; k < 6; ++k) {
        const char letter = result.Constraint_Pattern[k];
        const float M = result.Multipliers[k];
        const int named = letter == '0' ? 0 : n[static_cast<std::size_t>(letter - 'a')];
        // A component follows the number of the one it is tied to; it is not
        // refined when its own code asked for nothing, when the site fixes it,
        // or when the component it follows is not refined (a bare multiplier
        // would be numbered on its own later and break the tie).
        beta_codes[k] = std::fabs(m[k]) < 0.01f || letter == '0' || named == 0 ? 0.0f : Pack_Code(named, M);
    }
    if (trace_unit) {
        std::string line = "     Codes on Betas       : ";
        for (float c : beta_codes) core::put_fixed(line, c, 9, 2);
        trace_line(trace_unit, line);
        line = "     Codes and multipliers:  " + result.Constraint_Pattern + " ";
        for (float x : result.Multipliers) core::put_fixed(line, x, 7, 3);
        trace_line(trace_unit, line);
        trace_line(trace_unit, "     Beta_TOT matrix:  ");
        for (int r = 0; r < 3; ++r) {
            line = std::string(22, ' ');
            for (int c = 0; c < 3; ++c) core::put_fixed(line, result.Tensor_TOT(r, c), 10, 1);
            trace_line(trace_unit, line);
        }
    }
}

void Betas_From_Biso(const crystal::Crystal_Cell& cell, float B, float B_Code, std::array<float, 6>& betas,
                     std::array<float, 6>& beta_codes) {
    // A A^T with A the orthonormal-to-crystal matrix is the reciprocal metric.
    const auto& A = cell.Orth_Cr_cel;
    auto aat = [&](int i, int j) {
        double s = 0.0;
        for (int k = 0; k < 3; ++k) s += static_cast<double>(A(i, k)) * A(j, k);
        return static_cast<float>(0.25 * B * s);
    };
    betas = {aat(0, 0), aat(1, 1), aat(2, 2), aat(0, 1), aat(0, 2), aat(1, 2)};
    if (std::fabs(B_Code) > 1.0e-5f) beta_codes = {B_Code, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f};
    else beta_codes.fill(0.0f);
}

void Phase_Betas_From_Biso(const Engine_Job& job, int phase, float B, float B_Code, std::array<float, 6>& betas,
                           std::array<float, 6>& beta_codes) {
    const int p = std::clamp(phase, 1, NPHT);
    Betas_From_Biso(job.state.kept.structure[static_cast<std::size_t>(p - 1)].Cell, B, B_Code, betas, beta_codes);
}

}  // namespace kestrel::engine
