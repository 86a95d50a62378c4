// SPDX-License-Identifier: GPL-3.0-or-later
// Numbering of the refinement codes: each written code c is split into the
// parameter number int(|c|/10) and the signed multiplier; codes that ask to
// be refined without a number get the free numbers, and the numbers are then
// closed up to run from 1 to the parameter count without gaps.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "input_syntax.hpp"
#include "section_readers.hpp"

namespace kestrel::stackfit {

namespace {

// Calls visit(code, number) for every code of the three tables in their
// order: global slots, then the atoms of each distinct layer type, then the
// transitions i to j of all pairs of layer types.
template <class Visit>
void for_each_code(Visit&& visit) {
    Refinement_Tables& t = refinement_tables();
    const Stack_Input& in = stack_input();
    const int globals = std::clamp(t.global_count, 0, Global_Slots);
    for (int m = 0; m < globals; ++m) visit(t.global_code[m], t.global_param[m]);
    const int distinct = std::clamp(in.n_actual, 0, Input_Layer_Types);
    for (int d = 0; d < distinct; ++d) {
        const int atoms = std::clamp(in.atom_count[d], 0, Input_Layer_Atoms);
        for (int f = 0; f < atoms; ++f)
            for (int k = 0; k < 5; ++k) visit(t.atom_code[d][f][k], t.atom_param[d][f][k]);
    }
    const int types = std::clamp(in.n_types, 0, Input_Layer_Types);
    for (int i = 0; i < types; ++i)
        for (int j = 0; j < types; ++j)
            for (int k = 0; k < 10; ++k) visit(t.trans_code[i][j][k], t.trans_param[i][j][k]);
}

}  // namespace

int Decode_Refinement_Codes(int& highest) {
    highest = 0;
    bool refused = false;
    for_each_code([&](float& code, std::int16_t& number) {
        if (refused) return;
        // Single precision, as the codes are held.
        const float tens = std::trunc(std::fabs(code) / 10.0f);
        // The list of refinable items holds Input_Refinable_Items parameters;
        // a larger number would also overflow the 16-bit number.
        if (!(tens <= static_cast<float>(Input_Refinable_Items))) {
            Set_Read_Error("ERROR: a refinement code asks for a parameter number above " +
                           std::to_string(Input_Refinable_Items) +
                           ", the most that can be refined");
            refused = true;
            return;
        }
        const int n = static_cast<int>(tens);
        number = static_cast<std::int16_t>(n);
        code = std::copysign(std::fabs(code) - 10.0f * tens, code);
        if (code == 0) code = 0;  // no negative zero multiplier
        highest = std::max(highest, n);
    });
    if (refused) highest = 0;
    return highest;
}

void Number_Refinement_Codes(int& count) {
    const int N = std::max(count, 0);
    // Which of 1..N are in use.
    std::vector<int> uses(static_cast<std::size_t>(N) + 1, 0);
    for_each_code([&](float&, std::int16_t& number) {
        if (number >= 1 && number <= N) ++uses[number];
    });
    std::vector<int> free_numbers;
    int used = 0;
    for (int k = 1; k <= N; ++k) {
        if (uses[k] == 0)
            free_numbers.push_back(k);
        else
            ++used;
    }
    // Numbers for the codes that ask for one.
    std::size_t next_free = 0;
    int next_extra = N + 1;
    int last_given = 0;
    int automatic = 0;
    for_each_code([&](float& code, std::int16_t& number) {
        if (number != 0 || std::fabs(code) <= 0.001f) return;
        if (std::fabs(code) > 1.001f) code = std::copysign(std::fabs(code) - 1.0f, code);
        last_given = next_free < free_numbers.size() ? free_numbers[next_free++] : next_extra++;
        number = static_cast<std::int16_t>(last_given);
        ++automatic;
    });
    // No free number left: the numbers are dense already.
    if (next_free == free_numbers.size()) {
        count = std::max(N, last_given);
        return;
    }
    // Move the highest numbers down into the free numbers that remain.
    count = used + automatic;
    const std::size_t remaining = free_numbers.size() - next_free;
    std::size_t f = next_free;
    int top = N;
    for (std::size_t step = 0; step < remaining && f < free_numbers.size(); ++step, --top) {
        bool moved = false;
        for_each_code([&](float&, std::int16_t& number) {
            if (number == top) {
                number = static_cast<std::int16_t>(free_numbers[f]);
                moved = true;
            }
        });
        if (moved) ++f;
    }
}

}  // namespace kestrel::stackfit
