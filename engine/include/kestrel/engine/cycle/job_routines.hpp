// SPDX-License-Identifier: GPL-3.0-or-later
// The calculations a job hands to routines outside the least-squares cycle:
// the integrated intensities of a pattern, the scene file of a phase, the
// final outputs, the simulated-annealing and Monte Carlo searches. A routine
// that is not given is a calculation this program does not make; the job
// says so and ends without it. Depends on nothing of the engine.
#pragma once

#include <functional>

namespace kestrel::engine {

struct Engine_Job;
struct Normal_Equations;

// The program's own scene file of a phase and final outputs
// (outputs/final_outputs.hpp).
void Write_Qsc_Scene(Engine_Job& job, int k, int first_atom, int unit, int host);
void Final_Outputs(Engine_Job& job, int maxphases);
// The program's own integrated intensities of a pattern in a cycle
// (intensities/intensities.hpp).
void Integrated_Intensity_Cycle(Engine_Job& job, int pattern, Normal_Equations& ne, int cycle);
// The program's own simulated annealing (anneal/anneal.hpp).
void Sim_Anneal_Structure(Engine_Job& job, int pattern, int nre);
// The program's own Monte Carlo search (anneal/monte_carlo.hpp).
void Monte_Carlo_Search(Engine_Job& job, int pattern);

struct Job_Routines {
    // The calculation of profile pattern k (1-based) in a cycle in place of
    // the program's own: the reflections of its points, its background, YC
    // of its points, its terms of the normal equations and the cycle's point
    // counts. Returns false when it cannot calculate
    // the pattern.
    std::function<bool(Engine_Job&, int k, Normal_Equations&)> Profile_Pattern;
    // The integrated intensities of pattern k (1-based) in the cycle, with
    // their terms of the normal equations.
    std::function<void(Engine_Job&, int k, Normal_Equations&, int cycle)> Integrated_Intensities =
        &kestrel::engine::Integrated_Intensity_Cycle;
    // The scene of a phase (1-based) written on unit, after the atoms of the
    // phases before it; flag k > 0 joins the scene of phase k, -1 a magnetic
    // phase of its own, -10 a phase of Jbt 10, 0 any other.
    std::function<void(Engine_Job&, int phase, int atom_offset, int unit, int flag)> Write_Qsc_Scene =
        ::kestrel::engine::Write_Qsc_Scene;
    // Every output file after the calculation (the size of the phase work arrays).
    std::function<void(Engine_Job&, int phases)> Final_Outputs = &kestrel::engine::Final_Outputs;
    std::function<void(Engine_Job&, int mode, int nre)> Sim_Anneal_Structure =
        static_cast<void (*)(Engine_Job&, int, int)>(&::kestrel::engine::Sim_Anneal_Structure);
    std::function<void(Engine_Job&, int mode)> Monte_Carlo_Search =
        static_cast<void (*)(Engine_Job&, int)>(&::kestrel::engine::Monte_Carlo_Search);
};

}  // namespace kestrel::engine
