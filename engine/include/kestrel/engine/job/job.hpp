// SPDX-License-Identifier: GPL-3.0-or-later
// A refinement job: its limits, dynamic arrays, memory total and state
// records. A job owns everything of its own; two jobs in one process share
// nothing (what lives for the program run is in the engine session).
// Depends on the engine's arrays and state.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "kestrel/engine/anneal/anneal_frames.hpp"
#include "kestrel/engine/job/arrays.hpp"
#include "kestrel/engine/cycle/job_routines.hpp"
#include "kestrel/engine/job/dimensions.hpp"
#include "kestrel/engine/job/limits.hpp"
#include "kestrel/engine/patterns/pattern_data.hpp"
#include "kestrel/engine/job/state.hpp"
#include "kestrel/engine/structure_factors/form_factors.hpp"
#include "kestrel/engine/structure_factors/modes.hpp"
#include "kestrel/engine/structure_factors/modulated.hpp"

namespace kestrel::engine {

struct Engine_Job {
    Engine_Dimensions dims;
    Dynamic_Arrays arrays;
    Engine_State state;
    Pattern_Reader_State pattern_reader;  // the observed-pattern reader's state between patterns
    // Bytes: the fixed arrays plus the dynamic arrays now allocated.
    std::int64_t Allocated_Memory = Fixed_Array_Memory;
    bool Arrays_Allocated = false;
    // The catalogue of candidate parameter names (30-character entries).
    std::vector<std::string> Parameter_Name_List;
    // Tests: an allocation of the named array fails when this returns true.
    std::function<bool(std::string_view name)> allocation_fault;
    // Made once per cycle by the structure-factor kernels: the atom positions
    // of symmetry-mode phases and the supercells of modulated phases.
    Mode_Position_Cache mode_positions;
    Modulated_Cycle_Cache modulated_cycle;
    // The object atoms' set-up of the cycle and the form factors' once-a-run
    // reports: filled from within the structure-factor calls (which see the
    // job read-only), cleared by the reset.
    mutable Object_Setup_Table object_setup;
    mutable Form_Factor_Reports form_reports;
    // What the searches' scene and frame writers keep between frames.
    Anneal_Frame_State anneal_frames;
    // The calculations outside the cycle that this program provides.
    Job_Routines routines;
    // Threads of the pattern calculations (0: the hardware's count); the
    // results do not depend on it.
    int Calculation_Threads = 0;

    // The job's number of patterns N.
    int Pattern_Count() const noexcept { return state.kept.header.NPATT; }
    // Pattern k (1-based) takes part in the refinement: its flag on the
    // NPATT line is 1.
    bool Pattern_Used(int k) const noexcept {
        return k >= 1 && k <= NPATT && state.kept.header.Pattern_Flag[static_cast<std::size_t>(k - 1)] == 1;
    }
};

// Gives the state records their start values before the body of a control
// file is read; clears the allocated dynamic arrays (Code_ph to 1) and leaves
// WGHT, what the reader read before the call and the kept records alone.
// Clears the engine's error and each pattern's Reflection_Data_Switch.
void Reset_Global_State(Engine_Job& job);

}  // namespace kestrel::engine
