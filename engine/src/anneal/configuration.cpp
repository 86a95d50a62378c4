// SPDX-License-Identifier: GPL-3.0-or-later
// The configuration of a searched phase: read from and written into the
// model through the refinement codes, stored as a ranked solution, applied
// and drawn at random between the limits.
#include <string>
#include <vector>

#include "anneal_common.hpp"
#include "kestrel/core/format.hpp"
#include "kestrel/engine/anneal/anneal.hpp"
#include "kestrel/engine/services/services.hpp"
#include "kestrel/engine/services/timing.hpp"

namespace kestrel::engine {

using namespace anneal_detail;

namespace {

// Moves whole sets of parameter values between the model and the ranked table SOLUC, and draws
// random sets within the limits. Reading and writing both walk the model with for_each_place and
// use the marks in IANA to tell the first slot of a parameter number from the later slots tied to
// it. A write records in SHF how far the first slot moved, so that the tied slots can follow. Rank
// 1 is the configuration that Anneal_Apply_Configuration puts back. The variable below receives
// accesses outside the table.
float solution_dummy = 0.0f;

// The pass with a new value for every selected parameter: the leading slot
// takes it, the later slots follow the shift by their multiplier.
template <class New_Value>
void write_pass(Engine_Job& job, int pattern, int phase, int atom_offset, int nat, bool populations,
                New_Value&& value_of) {
    // The marks are shared with Store_Configuration. One left over from an earlier walk would make
    // a first slot look like a tied one, and it would be shifted by an old SHF value instead of
    // being set.
    clear_marks(job);
    for_each_place(job, pattern, phase, atom_offset, nat, populations, [&](Place& pl) {
        const int n = pl.number;
        if (!selected(job, n)) return;
        int* mark = param_at(job.arrays.IANA, n);
        float* shf = param_at(job.arrays.SHF, n);
        if (mark == nullptr || shf == nullptr) return;
        if (*mark == 0) {
            // The old value must be read before it is overwritten. Going from 0.20 to 0.35 stores
            // a shift of 0.15, and a later slot with multiplier -1 then drops by 0.15. The value
            // source is asked once per parameter number, so tied slots share one random draw.
            const float old = *pl.value;
            *pl.value = value_of(n);
            *shf = *pl.value - old;
            *mark = 1;
        } else {
            *pl.value += pl.multiplier * *shf;
        }
    });
}

std::vector<std::string> format_lines(const char* format, const std::vector<core::Fmt_Value>& values) {
    std::vector<std::string> out;
    core::format_write(core::Format(format), values, out);
    return out;
}

}  // namespace

float& Solution_Value(Engine_Job& job, int n, int s) {
    Engine_Array<float>& a = job.arrays.SOLUC;
    const std::int64_t rows = a.rank >= 1 ? a.extent[0] : 0;
    // Parameters run fastest: with 50 rows, parameter 3 of solution 2 is element 2 + 50 = 52.
    const std::int64_t k = (n - 1) + rows * (s - 1);
    // Outside the table the caller gets a scratch variable reset to 0, so a read gives 0 and a
    // write is lost.
    if (n < 1 || n > rows || s < 1 || s > NSOL || k >= a.size()) return solution_dummy = 0.0f;
    return a.data[static_cast<std::size_t>(k)];
}

void Store_Configuration(Engine_Job& job, int pattern, int position, int configuration, int phase, int atom_offset,
                         int nat, float cost, int print) {
    auto& costs = job.state.r.anneal_search.Solution_Costs;
    const int nsolu = std::clamp(job.state.r.anneal.Nsolu, 1, NSOL);
    if (position < 1 || position > nsolu) return;
    const int nref = job.state.r.run.Refined_Parameter_Count;
    clear_marks(job);
    // Runs from the bottom up so that each rank is copied before it is overwritten. Storing at
    // position 1 of 3 moves 2 to 3, then 1 to 2, and the old rank 3 drops out.
    for (int s = nsolu; s >= position + 1; --s) {
        costs[ix(s - 1)] = costs[ix(s - 2)];
        for (int n = 1; n <= nref; ++n) Solution_Value(job, n, s) = Solution_Value(job, n, s - 1);
    }
    costs[ix(position - 1)] = cost;
    for_each_place(job, pattern, phase, atom_offset, nat, true, [&](Place& pl) {
        const int n = pl.number;
        if (!selected(job, n)) return;
        int* mark = param_at(job.arrays.IANA, n);
        // Only the first slot of a number is stored; the tied slots are rebuilt from its shift
        // when the solution is applied.
        if (mark == nullptr || *mark != 0) return;
        *mark = 1;
        Solution_Value(job, n, position) = *pl.value;
    });
    if (print == 0) return;
    if (configuration != 1) Write_Message_Value(" -> Parameters of configuration no.: ", configuration, 0.0f, 1);
    const int nre = std::min(job.state.r.run.Nre, static_cast<int>(job.arrays.ILI.size()));
    // Prints in groups of eight, a line of parameter numbers above a line of values: 10 parameters
    // give a group of 8 and one of 2.
    for (int k0 = 0; k0 < nre; k0 += 8) {
        std::vector<core::Fmt_Value> numbers, values;
        for (int k = k0; k < std::min(nre, k0 + 8); ++k) {
            const int n = job.arrays.ILI.data[ix(k)];
            numbers.emplace_back(static_cast<long long>(n));
            values.emplace_back(static_cast<double>(Solution_Value(job, n, position)));
        }
        for (const std::string& l : format_lines("(8I9)", numbers)) Write_Message(l);
        for (const std::string& l : format_lines("(8F9.4)", values)) Write_Message(l);
    }
}

void Anneal_Apply_Configuration(Engine_Job& job, int pattern, int phase, int atom_offset, int nat) {
    Apply_Stored_Solution(job, pattern, phase, atom_offset, nat, 1, true);
}

// s must be a filled rank. An s outside the table reads as 0, which would set the selected
// parameters to 0.
void Apply_Stored_Solution(Engine_Job& job, int pattern, int phase, int atom_offset, int nat, int s,
                           bool populations) {
    write_pass(job, pattern, phase, atom_offset, nat, populations, [&](int n) { return Solution_Value(job, n, s); });
}

void Random_Configuration(Engine_Job& job, int pattern, int phase, int atom_offset, int nat,
                          const std::function<float()>& uniform) {
    write_pass(job, pattern, phase, atom_offset, nat, false, [&](int n) {
        const float lo = *param_at(job.arrays.VLIM1, n), hi = *param_at(job.arrays.VLIM2, n);
        // Uses the caller's generator if there is one, otherwise the engine's. With limits -0.5
        // and 0.5, a draw of 0.25 gives -0.25.
        const float u = uniform ? uniform() : Engine_Uniform();
        return lo + (hi - lo) * u;
    });
}

float Anneal_Context::draw() { return uniform ? uniform() : Engine_Uniform(); }

}  // namespace kestrel::engine
