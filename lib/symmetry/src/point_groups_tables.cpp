// SPDX-License-Identifier: GPL-3.0-or-later
// Lattice type of an operator list and multiplication tables.
#include "kestrel/symmetry/point_groups_tables.hpp"

#include "kestrel/core/fixed_text.hpp"
#include "kestrel/symmetry/closure.hpp"
#include "kestrel/symmetry/lattice.hpp"
#include "kestrel/symmetry/point_groups.hpp"
#include "kestrel/symmetry/symmetry_state.hpp"

#include <algorithm>
#include <array>
#include <cmath>

namespace kestrel::symmetry {

using core::Mat3;
using core::Vec3;

// Derives lattice type, centre of symmetry and crystal system from a plain operator list, and
// builds the table of operator products. Distinct_Rotations keeps first occurrences in list order,
// treats R and -R as one when centric, and stops once the output is full. Lattice_Type_From_Ops
// first settles the centring, then looks for the inversion, and needs both before it can reduce
// the rotations and pass them to Crystal_System_From_Rotations. Multiplication_Table works on a
// finished group and matches products up to lattice translations. Problems are reported through
// the module's symmetry error.
int Distinct_Rotations(std::span<const Mat3<int>> rotations, bool centric, std::span<Mat3<int>> out) noexcept {
    std::size_t m = 0;
    for (const Mat3<int>& r : rotations) {
        if (m == out.size()) break;
        const Mat3<int> minus = core::negated(r);
        bool seen = false;
        for (std::size_t j = 0; j < m && !seen; ++j) seen = out[j] == r || (centric && out[j] == minus);
        if (!seen) out[m++] = r;
    }
    return static_cast<int>(m);
}

// Outputs are reset first, with centre_kind 1 meaning no inversion found, 2 an inversion at the
// origin and 0 one elsewhere. A negative n counts as no operators, and n is capped by the shorter
// of the two lists.
void Lattice_Type_From_Ops(int& crystal_system_code, int& centre_kind, int& lattice_index, int n,
                           std::span<const Mat3<int>> rotations,
                           std::span<const Vec3<float>> translations, std::string& lattice_symbol,
                           Vec3<float>& centre, std::string& letter,
                           std::optional<std::string_view> given_letter) {
    crystal_system_code = 0;
    centre_kind = 1;
    lattice_index = 0;
    centre = Vec3<float>{};
    core::assign_fixed(lattice_symbol, "");
    const std::size_t count =
        std::min({static_cast<std::size_t>(std::max(n, 0)), rotations.size(), translations.size()});

    char l = ' ';
    // A given P, p or empty text is handled like no letter at all: the centring is then searched
    // for among the operators.
    if (given_letter && !given_letter->empty() && (*given_letter)[0] != 'P' && (*given_letter)[0] != 'p')
        l = (*given_letter)[0];
    const bool given = l != ' ';
    std::array<Vec3<float>, Max_Found_Lattice_Vectors> found{};
    int nf = 0;
    bool overflow = false;
    const Mat3<int> id = Mat3<int>::identity();
    if (!given) {
        bool fa = false, fb = false, fc = false, fi = false, fr = false, fz = false;
        for (std::size_t k = 0; k < count; ++k) {
            // An identity rotation with a nonzero translation is a centring vector; other
            // operators say nothing about the lattice here.
            if (rotations[k] != id) continue;
            const Vec3<float>& t = translations[k];
            const Vec3<int> r{twelfths_in_cell(t[0]), twelfths_in_cell(t[1]), twelfths_in_cell(t[2])};
            if (r == Vec3<int>{0, 0, 0}) continue;
            if (nf == Max_Found_Lattice_Vectors) {
                // The surplus vector is skipped, and the error waits until the end so that the
                // other results are still filled in.
                overflow = true;
                continue;
            }
            Vec3<float>& w = found[static_cast<std::size_t>(nf++)];
            for (std::size_t c = 0; c < 3; ++c) w[c] = static_cast<float>(r[c]) / 12.0f;
            // The position in the pattern table picks the flag. A vector that matches no pattern
            // lands in the default case and marks the lattice as Z.
            switch (std::find(Centring_Patterns.begin(), Centring_Patterns.end(), r) -
                    Centring_Patterns.begin()) {
                case 0: fa = true; break;
                case 1: fb = true; break;
                case 2: fc = true; break;
                case 3: fi = true; break;
                case 4:
                case 5: fr = true; break;
                default: fz = true; break;
            }
            // Translations off the twelfths keep their real value.
            for (std::size_t c = 0; c < 3; ++c) {
                const float v = t[c] - std::floor(t[c]);
                // A component that counts as a full 12 twelfths, or is not finite, keeps the value
                // already set from r.
                if (std::isfinite(v) && twelfths_of(v) != 12) w[c] = v;
            }
        }
        // Two face centrings imply the third, so any two of A, B, C make the lattice F.
        const bool ff = (fa ? 1 : 0) + (fb ? 1 : 0) + (fc ? 1 : 0) >= 2;
        l = 'P';
        lattice_index = 1;
        const std::array<bool, 7> flags{fa, fb, fc, fi, fr, ff, fz};
        // Later flags override earlier ones. With A, B and C set, the loop passes through index 4
        // and ends at 7 for F; an unmatched vector gives 8 whatever else was found.
        for (std::size_t k = 0; k < flags.size(); ++k)
            if (flags[k]) {
                l = Lattice_Bravais_Letters[k + 1];
                lattice_index = static_cast<int>(k) + 2;
            }
    }
    core::assign_fixed(letter, std::string(1, l));
    Lattice_Centring_From_Symbol(std::string(1, l), nf,
                                 std::span<const Vec3<float>>(found.data(), static_cast<std::size_t>(nf)));
    // A given letter gets its index from the lattice state that the call above has just filled; on
    // an error the index stays 0.
    if (given && !Symmetry_Error()) lattice_index = lattice_state().Lattice_Type_Index;

    const Mat3<int> minus = core::negated(id);
    for (std::size_t k = 0; k < count; ++k) {
        if (rotations[k] != minus) continue;
        const Vec3<float>& t = translations[k];
        if (twelfths_of(t[0]) == 0 && twelfths_of(t[1]) == 0 && twelfths_of(t[2]) == 0) {
            centre_kind = 2;
        } else {
            centre_kind = 0;
            // An inversion x -> -x + t leaves t/2 fixed, so t = (1/2, 0, 0) puts the centre at
            // (1/4, 0, 0).
            centre = {t[0] / 2.0f, t[1] / 2.0f, t[2] / 2.0f};
        }
    }

    // A list that holds the inversion through the origin is centric at the
    // origin even when its last -1 is a centring copy of it (-1 at half a
    // centring vector): the later operator must not hide the origin.
    if (centre_kind == 0) {
        const std::string lattice_letter(1, l);
        for (std::size_t k = 0; k < count; ++k)
            if (rotations[k] == minus && Is_Lattice_Translation(translations[k], lattice_letter)) {
                centre_kind = 2;
                centre = Vec3<float>{};
            }
    }

    // The crystal system from the distinct rotations, one of each pair R, -R
    // of a centric list: a full list repeats them in every centring block.
    std::array<Mat3<int>, Max_Group_Operators> distinct;
    // Needs the final centre_kind, as it decides whether R and -R are merged. Without merging, 2/m
    // would count two axes of order 2 or -2 and be taken for triclinic.
    const int m = Distinct_Rotations(rotations.first(count), centre_kind != 1, distinct);
    // Stays blank if the rotations are rejected, so the symbol then lacks its family letter.
    std::string family(1, ' ');
    Crystal_System_From_Rotations(std::span<const Mat3<int>>(distinct.data(), static_cast<std::size_t>(m)),
                                  crystal_system_code, family);
    const char second = lattice_index >= 1 && lattice_index <= 8
                            ? Lattice_Bravais_Letters[static_cast<std::size_t>(lattice_index - 1)]
                            : ' ';
    // Family letter plus lattice letter, such as "mC" for a monoclinic C lattice.
    core::assign_fixed(lattice_symbol, family + second);
    if (overflow) Set_Symmetry_Error(" Too many centring vectors among the operators");
}

// Entry (i, j) is the 1-based number of the operator equal to operator i composed with operator j.
// Zero means not filled.
void Multiplication_Table(const Space_Group_Data& group, core::MatView<int> table,
                          std::optional<bool> all_operators) {
    for (std::ptrdiff_t j = 0; j < table.cols(); ++j)
        for (std::ptrdiff_t i = 0; i < table.rows(); ++i) table(i, j) = 0;
    std::string letter = group.Lattice_Letter;
    // By default the table covers the reduced operators, doubled for a centric group, and products
    // are matched modulo the group's own centring.
    long long c = group.Centre_Kind == 1 ? group.Reduced_Op_Count : 2LL * group.Reduced_Op_Count;
    if (all_operators.value_or(false)) {
        // With the full list, centring copies are operators in their own right, so the primitive
        // lattice is used to keep them apart.
        letter = "P";
        c = group.General_Multiplicity;
    }
    c = std::clamp<long long>(c, 0, static_cast<long long>(group.Operators.size()));
    const std::ptrdiff_t fit = std::min<std::ptrdiff_t>({static_cast<std::ptrdiff_t>(c), table.rows(),
                                                         table.cols()});
    for (std::ptrdiff_t i = 0; i < fit; ++i)
        for (std::ptrdiff_t j = 0; j < fit; ++j) {
            const Sym_Op p = Compose_Sym_Ops(group.Operators[static_cast<std::size_t>(i)],
                                             group.Operators[static_cast<std::size_t>(j)]);
            int found = 0;
            // The search runs over all c operators even when the table is smaller, so an entry may
            // exceed the table's size.
            for (long long k = 0; k < c && found == 0; ++k) {
                const Sym_Op& q = group.Operators[static_cast<std::size_t>(k)];
                if (q.Rotation_Part != p.Rotation_Part) continue;
                const Vec3<float> d{p.Translation_Part[0] - q.Translation_Part[0],
                                    p.Translation_Part[1] - q.Translation_Part[1],
                                    p.Translation_Part[2] - q.Translation_Part[2]};
                if (Is_Lattice_Translation(d, letter)) found = static_cast<int>(k) + 1;
            }
            // The set is not closed under composition. Filling stops, and the remaining entries
            // keep their zeros.
            if (found == 0) {
                Set_Symmetry_Error(
                    " Problems constructing the multiplication Table of the space group: " +
                    std::string(core::trim(group.HM_Symbol)));
                return;
            }
            table(i, j) = found;
        }
    // The part that fits is complete at this point; the error tells the caller that operators were
    // left out.
    if (fit < c) Set_Symmetry_Error(" Multiplication table too small for the operators");
}

}  // namespace kestrel::symmetry
