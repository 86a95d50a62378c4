// SPDX-License-Identifier: GPL-3.0-or-later
// The cell ties of a phase by its Laue class, on values and codes, and the
// rebuilt metric.
#include "kestrel/engine/constraints/cell_constraints.hpp"

#include <cmath>
#include <string_view>

#include "kestrel/crystal/cell.hpp"
#include "kestrel/crystal/crystal_state.hpp"

namespace kestrel::engine {
namespace {

// Slot indices (0-based) of the cell codes in Phase_Params.
constexpr int Slot_A = 5, Slot_B = 6, Slot_C = 7, Slot_Alpha = 8, Slot_Beta = 9, Slot_Gamma = 10;

// The unique axis of a monoclinic setting: the first letter of the table
// setting choice after a leading minus ("b1", "-b1", "c2" ...).
char unique_axis(const std::string& setting) {
    // Blanks and one leading minus are skipped, so " -b1" gives 'b'. A blank setting gives ' ',
    // which matches no monoclinic case in tie().
    std::string_view s(setting);
    while (!s.empty() && s.front() == ' ') s.remove_prefix(1);
    if (!s.empty() && s.front() == '-') s.remove_prefix(1);
    return s.empty() ? ' ' : s.front();
}

// A code without a parameter number but with a multiplier gets the next
// free number, multiplier +1.
void fresh_number(float& code, int& counter) {
    // A codeword is 10 n + |m| with a sign, so a magnitude below 10 has no parameter number. With
    // counter at 12, code 1.0 becomes 131.0 and counter 13; 121.0 is left alone, and so is a fixed
    // slot at 0.
    if (std::fabs(code) < 10.0f && std::fabs(code) >= 0.01f) {
        ++counter;
        code = 10.0f * static_cast<float>(counter) + 1.0f;
    }
}

// The ties of one Laue class on values (when given) and codes.
void tie(int laue, char axis, float* v, float* c, int* counter) {
    // Codes are indexed by the Slot_ constants (5 to 10), values by 0 to 5 for a, b, c, alpha,
    // beta, gamma: v[3] and c[Slot_Alpha] are the same angle.
    auto zero = [&](std::initializer_list<int> slots) {
        for (int s : slots) c[s] = 0.0f;
    };
    auto right = [&](std::initializer_list<int> angles) {
        if (v)
            for (int i : angles) v[i] = 90.0f;
    };
    // A class not listed, or a monoclinic axis other than a, b or c, leaves values and codes
    // untouched.
    switch (laue) {
        case 2:
            if (axis == 'b') {
                right({3, 5});
                zero({Slot_Alpha, Slot_Gamma});
            } else if (axis == 'c') {
                right({3, 4});
                zero({Slot_Alpha, Slot_Beta});
            } else if (axis == 'a') {
                right({4, 5});
                zero({Slot_Beta, Slot_Gamma});
            }
            break;
        case 3:
            right({3, 4, 5});
            zero({Slot_Alpha, Slot_Beta, Slot_Gamma});
            break;
        case 4:
        case 5:
            if (v) v[1] = v[0];
            right({3, 4, 5});
            c[Slot_B] = c[Slot_A];
            zero({Slot_Alpha, Slot_Beta, Slot_Gamma});
            break;
        case 6:
        case 7:
            if (v) {
                v[1] = v[2] = v[0];
                v[4] = v[5] = v[3];
            }
            // Numbered before the copies below, so that the three angles share one parameter.
            if (counter) fresh_number(c[Slot_Alpha], *counter);
            c[Slot_B] = c[Slot_C] = c[Slot_A];
            c[Slot_Beta] = c[Slot_Gamma] = c[Slot_Alpha];
            break;
        case 8:
        case 9:
        case 10:
        case 11:
        case 12:
            if (v) {
                v[1] = v[0];
                v[3] = v[4] = 90.0f;
                v[5] = 120.0f;
            }
            c[Slot_B] = c[Slot_A];
            zero({Slot_Alpha, Slot_Beta});
            // Unlike alpha and beta, gamma keeps a code, that of a, although its value is held at
            // 120.
            c[Slot_Gamma] = c[Slot_A];
            break;
        case 13:
        case 14:
            if (v) v[1] = v[2] = v[0];
            right({3, 4, 5});
            c[Slot_B] = c[Slot_C] = c[Slot_A];
            zero({Slot_Alpha, Slot_Beta, Slot_Gamma});
            break;
        default:
            break;
    }
}

// Phase and pattern are 1-based and not range-checked. The pointer leads into the job's own block,
// so the ties change the stored codes directly.
float* cell_codes(Engine_Job& job, int phase, int pattern) {
    Phase_Params_Block& b = job.state.r.phase_params[static_cast<std::size_t>(pattern - 1)].ref();
    return b.Par_Code[static_cast<std::size_t>(phase - 1)].data();
}

}  // namespace

// Ties the caller's cell in place, then rebuilds the metric from it. On false the cell and codes
// are already tied, but the metric terms and the stored cell are unchanged.
bool Cell_Constraints_Laue(Engine_Job& job, int phase, int pattern, Working_Cell& cell) {
    const std::size_t k = static_cast<std::size_t>(phase - 1);
    Engine_State& st = job.state;
    Phase_Structure& ps = st.kept.structure[k];
    tie(st.r.phase[k].Laue, unique_axis(ps.Group.Table_Setting), cell.data(), cell_codes(job, phase, pattern),
        nullptr);

    crystal::Crystal_Cell built;
    crystal::Build_Crystal_Cell({cell[0], cell[1], cell[2]}, {cell[3], cell[4], cell[5]}, built,
                                std::string_view("A"));
    // The negated comparison also rejects a NaN volume.
    if (crystal::Cell_Error() || !(built.Cell_Volume > 0.0f) || !std::isfinite(built.Cell_Volume)) return false;

    // Off-diagonal terms are doubled so that 1/d² is a plain sum over hh, kk, ll, hk, hl and kl.
    // The terms are not kept per phase: each successful call overwrites them.
    const auto& g = built.GR;
    auto& t = st.r.Reciprocal_Metric_Terms;
    t[0][0] = g(0, 0);
    t[1][1] = g(1, 1);
    t[2][2] = g(2, 2);
    t[0][1] = 2.0f * g(0, 1);
    t[0][2] = 2.0f * g(0, 2);
    t[1][2] = 2.0f * g(1, 2);
    // Only the first successful call for a phase stores the built cell.
    if (!st.kept.Cell_Constraints_Done[k]) {
        ps.Cell = built;
        st.kept.Cell_Constraints_Done[k] = true;
    }
    return true;
}

// Works on codes only. Slot a is numbered first because tie() copies its code: in class 13, code 1
// with counter 0 gives 11 for a, b and c.
void Cell_Constraints_Laue(Engine_Job& job, int phase, int pattern, int& counter) {
    const std::size_t k = static_cast<std::size_t>(phase - 1);
    Engine_State& st = job.state;
    float* c = cell_codes(job, phase, pattern);
    fresh_number(c[Slot_A], counter);
    tie(st.r.phase[k].Laue, unique_axis(st.kept.structure[k].Group.Table_Setting), nullptr, c, &counter);
}

}  // namespace kestrel::engine
