// SPDX-License-Identifier: GPL-3.0-or-later
// What the global searches keep in the job: the costs of the ranked
// solutions (their values are the job's SOLUC array), the form-factor table
// of the phase being searched and the search's error flag and message.
// Depends on the engine's limits only.
#pragma once

#include <array>
#include <string>
#include <vector>

#include "kestrel/engine/job/limits.hpp"

namespace kestrel::engine {

// The cost a solution slot holds before a search fills it.
inline constexpr float Unfilled_Solution_Cost = 9.9999e34f;

struct Anneal_Search_Records {
    // Cost of stored solution s (1-based) at [s - 1]; solution 1 the best.
    std::array<float, NSOL> Solution_Costs{};
    // The form-factor table of the searched phase: entry k (1-based) =
    // i + Nat (last - h) for atom i at reflection h, at [k - 1]: the
    // scattering factor with f' and the magnetic form factor.
    std::vector<std::array<float, 2>> Form_Table;
    int Form_Table_Phase = 0, Form_Table_Last = 0, Form_Table_First = 0;
    // Set by the searches when a phase cannot be searched (the message says
    // why); cleared at the start of a search.
    bool Error = false;
    std::string Error_Message;
    bool operator==(const Anneal_Search_Records&) const = default;
};

}  // namespace kestrel::engine
