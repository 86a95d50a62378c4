// SPDX-License-Identifier: GPL-3.0-or-later
// The Monte Carlo search for a starting configuration of the phases whose
// observations are integrated intensities: random configurations of the
// parameters of the limits block scored by RF2, the best ranked, listed and
// applied, then written as solution files. Depends on the annealing search's
// configuration operations, kernels and context (anneal.hpp).
#pragma once

#include "kestrel/engine/anneal/anneal.hpp"

namespace kestrel::engine {

struct Engine_Job;

// The reflection rows of phase (1-based) in an integrated-intensity pattern,
// stored from the top of the reflection arrays down: top, and the lowest row
// first of the whole range; count the phase's reflections.
struct Monte_Carlo_Range {
    int top = 0, first = 1, count = 0;
};
Monte_Carlo_Range Monte_Carlo_Phase_Range(const Engine_Job& job, int pattern, int phase);

// The number of solutions a search (Monte Carlo or annealing) lists: Nsolu, 0 when it is below 1; a
// larger Nsolu than the NSOL the job keeps is held at NSOL in the settings,
// with a message.
int Monte_Carlo_Solution_Count(Engine_Job& job);

// RF2 of the current model over the rows top down to first: FF by the
// phase's kernel, CORR by its extinction, the scale of each row's group,
// the scale ratio k = s_obs / T (Nscalef not 0) or 1, and 100 sum |FOBS - a|
// / s_obs, where a gathers k scale CORR FF of the rows met since the last
// observed one (FOBS >= RMub SIGM). Rows of ICOD 0 take no part. ok is false
// when RF2 or k cannot be formed (s_obs or, with Nscalef, T zero).
struct Monte_Carlo_Score {
    bool ok = false;
    float rf2 = 0.0f, ratio = 1.0f, total = 0.0f;
};
Monte_Carlo_Score Monte_Carlo_RF2(Engine_Job& job, Anneal_Context& ctx, int pattern, int phase, int atom_offset,
                                  int top, int first, float s_obs);

// Places configuration (its RF2) in the list of nsolu solutions at the first
// position whose cost is strictly greater (an equal cost goes behind),
// printing the insertion and storing the model's values there; returns the
// position, 0 when it does not enter. insertions counts the insertions of
// the phase (the title is repeated before every fourth).
int Monte_Carlo_Rank(Engine_Job& job, int pattern, int configuration, int phase, int atom_offset, int nat,
                     float rf2, int nsolu, int& insertions);

// The search of every phase whose Irf in pattern is +-4 (the job
// controller's default for |Cry| = 2); ctx gives the deviates and the
// rigid-body kernel.
void Monte_Carlo_Search(Engine_Job& job, int pattern);
void Monte_Carlo_Search(Engine_Job& job, Anneal_Context& ctx, int pattern);

}  // namespace kestrel::engine
