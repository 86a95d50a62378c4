// SPDX-License-Identifier: GPL-3.0-or-later
// Displacement-parameter constraints of one rotation, by exact Gauss-Jordan
// elimination over the rationals (64-bit numerators and denominators, every
// operation checked for overflow).
#include "kestrel/symmetry/adp_constraints.hpp"

#include "kestrel/core/rational.hpp"

#include "kestrel/symmetry/sym_op.hpp"
#include "kestrel/symmetry/symmetry_state.hpp"

#include <cstdint>
#include <numeric>  // for std::gcd
#include <utility>

namespace kestrel::symmetry {

namespace {

constexpr const char* relations_wrong = "Symmetry relations in B Factors are wrong! ";

// The tensor components in parameter order, as (row, column) of beta.
constexpr int pair_row[6] = {0, 1, 2, 0, 0, 1};
constexpr int pair_col[6] = {0, 1, 2, 1, 2, 2};

using core::Rational;

using System = std::array<std::array<Rational, 6>, 6>;

// Row p, column q: the coefficient of parameter q in component p of
// R beta R^T - beta. beta is 2 pi^2 times the covariance of a displacement u
// in fractional coordinates (exp(-h^T beta h) = exp(-2 pi^2 <(h.u)^2>)); the
// operator maps u to R u, so beta becomes R beta R^T. The transposed form
// R^T beta R agrees with it only for orthogonal R and gives wrong relations
// for the three- and six-fold axes of hexagonal cells.
bool build_system(const core::Mat3<int>& R, System& T) noexcept {
    for (int q = 0; q < 6; ++q) {
        const int a = pair_row[q], b = pair_col[q];
        for (int p = 0; p < 6; ++p) {
            const int c = pair_row[p], d = pair_col[p];
            // (R E R^T)(c, d) for the symmetric unit tensor E of component q.
            std::int64_t v = static_cast<std::int64_t>(R(c, a)) * R(d, b);
            if (a != b) {
                const std::int64_t w = static_cast<std::int64_t>(R(c, b)) * R(d, a);
                if (__builtin_add_overflow(v, w, &v)) return false;
            }
            if (p == q) --v;  // cannot overflow: v > INT64_MIN + 2^31 here
            T[p][q] = Rational{v, 1};
        }
    }
    return true;
}

// Gauss-Jordan elimination taking the pivot columns from beta23 down to
// beta11, so that the columns left without a pivot (the free parameters) are
// the lowest-numbered ones that can be chosen freely. pivot_row[q] is the row
// of column q's pivot, -1 for a free column.
bool reduce(System& T, std::array<int, 6>& pivot_row) noexcept {
    pivot_row.fill(-1);
    int used = 0;
    for (int col = 5; col >= 0 && used < 6; --col) {
        int r = used;
        while (r < 6 && T[r][col].num == 0) ++r;
        if (r == 6) continue;
        std::swap(T[r], T[used]);
        const Rational pivot = T[used][col];
        for (int j = 0; j < 6; ++j)
            if (!core::rational_div(T[used][j], pivot, T[used][j])) return false;
        for (int i = 0; i < 6; ++i) {
            if (i == used || T[i][col].num == 0) continue;
            const Rational f = T[i][col];
            for (int j = 0; j < 6; ++j) {
                Rational prod;
                if (!core::rational_mul(f, T[used][j], prod) || !core::rational_sub(T[i][j], prod, T[i][j])) return false;
            }
        }
        pivot_row[col] = used++;
    }
    return true;
}

void set_undetermined(Adp_Codes& codes, Adp_Multipliers& multipliers) noexcept {
    codes.fill(-1);
    multipliers.fill(0.0f);
}

}  // namespace

void B_Factor_Constraints(const core::Mat3<int>& rotation, Adp_Codes& codes,
                          Adp_Multipliers& multipliers) {
    Clear_Symmetry_Error();
    System T{};
    std::array<int, 6> pivot_row{};
    if (!build_system(rotation, T) || !reduce(T, pivot_row)) {
        set_undetermined(codes, multipliers);
        Set_Symmetry_Error(relations_wrong);
        return;
    }
    bool expressible = true;
    for (int p = 0; p < 6; ++p) {
        const auto i = static_cast<std::size_t>(p);
        if (pivot_row[i] < 0) {
            codes[i] = p + 1;
            multipliers[i] = 1.0f;
            continue;
        }
        // Reduced row: beta_p + sum over free q of T(row, q) beta_q = 0.
        const auto& row = T[static_cast<std::size_t>(pivot_row[i])];
        int terms = 0, free_q = -1;
        for (int q = 0; q < 6; ++q) {
            if (q == p || pivot_row[static_cast<std::size_t>(q)] >= 0) continue;
            if (row[static_cast<std::size_t>(q)].num != 0) {
                ++terms;
                free_q = q;
            }
        }
        if (terms == 0) {
            codes[i] = p + 1;
            multipliers[i] = 0.0f;
        } else if (terms == 1) {
            const Rational& c = row[static_cast<std::size_t>(free_q)];
            codes[i] = free_q + 1;
            multipliers[i] = static_cast<float>(-static_cast<double>(c.num) /
                                                static_cast<double>(c.den));
        } else {
            codes[i] = -1;
            multipliers[i] = 0.0f;
            expressible = false;
        }
    }
    if (!expressible) Set_Symmetry_Error(relations_wrong);
}

void B_Factor_Constraints_Text(std::string_view text, Adp_Codes& codes,
                               Adp_Multipliers& multipliers) {
    core::Mat3<int> rotation{};
    core::Vec3<float> translation{};
    Read_Sym_Op_Text(text, 1, rotation, &translation, false);
    if (Symmetry_Error()) {
        set_undetermined(codes, multipliers);
        return;
    }
    B_Factor_Constraints(rotation, codes, multipliers);
}

}  // namespace kestrel::symmetry
