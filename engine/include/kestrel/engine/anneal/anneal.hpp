// SPDX-License-Identifier: GPL-3.0-or-later
// The simulated-annealing search for a starting configuration: the
// configuration of a phase read from and written into the model through the
// refinement codes (store, apply, random draw), the moves of one selected
// parameter with its constrained partners, the form-factor table and
// structure-factor kernels of the search, its cost function and the driver
// with its progress files and listings. Depends on the engine's job, state,
// arrays and structure-factor kernels.
#pragma once

#include <array>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "kestrel/engine/anneal/anneal_records.hpp"

namespace kestrel::engine {

struct Engine_Job;
struct Strf_Scratch;

// ---- Configuration vector ------------------------------------------------------

// The configuration pass over phase (1-based) of pattern: the atoms
// atom_offset + 1 .. atom_offset + nat with their slots 1..64, the phase's
// slots 1..1800 in the pattern, then both populations of every domain of the
// phase's domain set. Only slots whose parameter is selected (NUMPAR 1) take
// part; the first slot of a parameter leads, the others follow by their
// multiplier times its shift (SHF).

// SOLUC(n, s) of parameter n and solution s (both 1-based).
float& Solution_Value(Engine_Job& job, int n, int s);

// Inserts the model's values of the selected parameters and the cost as
// solution position, moving the later ones down (the one at Nsolu is lost).
// A non-zero print flag prints the configuration on the screen.
void Store_Configuration(Engine_Job& job, int pattern, int position, int configuration, int phase, int atom_offset,
                         int nat, float cost, int print);
// Writes solution 1 into the model.
void Anneal_Apply_Configuration(Engine_Job& job, int pattern, int phase, int atom_offset, int nat);
// Writes stored solution s into the model: the atoms, the phase slots of the
// pattern (none for pattern 0) and, when asked, the domain populations.
void Apply_Stored_Solution(Engine_Job& job, int pattern, int phase, int atom_offset, int nat, int s,
                           bool populations);
// Draws every selected parameter of the atoms and phase slots between its
// limits, one deviate per leading slot in the order of the pass.
void Random_Configuration(Engine_Job& job, int pattern, int phase, int atom_offset, int nat,
                          const std::function<float()>& uniform);

// ---- Parameter moves -------------------------------------------------------------

// The places that carry each selected parameter i (1-based): its first at
// position i of the list of its kind, the others at consecutive positions
// after Nre (one running position shared by the three lists); Counts[i - 1]
// > 0 atom columns (codes 65 n + p), < 0 phase slots or, when no phase slot
// carries it, domain populations (q = d, or Domain_Count + d for the chiral
// population of domain d), 0 nothing. Position p at [p - 1].
struct Anneal_Move_Tables {
    std::vector<int> Atom_List, Slot_List, Population_List;
    std::vector<int> Counts;
};

void Build_Anneal_Move_Tables(Engine_Job& job, int pattern, int phase, int nat, int atom_offset, int n_selected,
                              Anneal_Move_Tables& tables);

enum class Move_Outcome {
    Moved,    // every place moved by its multiplier times the step
    Reduced,  // a domain population step was halved to keep the dependent population in 0..1
    Refused,  // no halving brings the dependent population into 0..1: nothing moved, step 0
};
// Most halvings of a population step before the move is refused.
inline constexpr int Max_Population_Halvings = 40;

// The values a move changed, as they were before it: restoring them undoes
// the move exactly (a move by -step can differ in the last bit).
struct Anneal_Move_Undo {
    std::vector<std::pair<float*, float>> saved;
    void clear() { saved.clear(); }
    void restore() {
        for (auto it = saved.rbegin(); it != saved.rend(); ++it) *it->first = it->second;
        saved.clear();
    }
};

// Moves selected parameter i by step through the tables. position is the
// running partner position (Nre at the start of a cycle), advanced past the
// parameter's partner entries. Partner populations of a domain parameter
// move with it, the dependent population absorbing all of their changes.
Move_Outcome Anneal_Move_Parameter(Engine_Job& job, int pattern, int phase, int i, int& position,
                                   const Anneal_Move_Tables& tables, float& step, Anneal_Move_Undo* undo = nullptr);

// The current value of every refined parameter number of the phase (at
// [n - 1], the first place in the order atoms, phase slots, populations);
// fills IANA.
std::vector<float> Collect_Parameter_Values(Engine_Job& job, int pattern, int phase, int atom_offset, int nat);
// Sets parameter number to value at its first place; the later places move
// by their multiplier times the shift. Fills DERIV (old value), SHF, IANA.
void Set_Parameter_Value(Engine_Job& job, int pattern, int phase, int atom_offset, int nat, int number, float value);

// ---- Form-factor table and kernels --------------------------------------------------

// Fills the form-factor table and CORR for the reflections last down to
// first of the phase; cell holds Cell_A..Cell_C on its diagonal and Cell_D,
// Cell_E, Cell_F at (2,3), (1,3), (1,2) (0-based [1][2], [0][2], [0][1]).
// Nat x reflections above MaxPOINT stops the run; returns false then.
bool Anneal_Form_Factors(Engine_Job& job, int pattern, int phase, int atom_offset, int last, int first,
                         const std::array<std::array<float, 3>, 3>& cell);

// F^2 of reflection h (1-based row) of a phase of independent atoms times
// the square of the centring factor, from the table; writes ASFA and BSFA
// (or adds them as a fixed part for Irf 3 or -4).
void Sfac_Anneal_Atoms(Engine_Job& job, int pattern, int last, int h, int phase, int nsym, int nat,
                       int atom_offset, int icent, const std::array<float, 3>& H, float s2, float& value);
// The same with the atoms at their mode-displaced positions (the job's
// mode-position cache, prepared when the phase's flag is clear).
void Sfac_Modes_Simple(Engine_Job& job, int pattern, int last, int h, int phase, int nsym, int nat,
                       int atom_offset, int icent, const std::array<float, 3>& H, float s2, float& value);

// The rigid-body kernel of the searches (groups of a Jbt 4 phase, without
// derivatives); given by the rigid-body module.
using Rigid_Body_Simple_Kernel =
    std::function<void(Engine_Job& job, int pattern, int h, int phase, int nsym, int nat, int atom_offset,
                       int icent, const std::array<float, 3>& H, float s2, float& value)>;

// ---- Cost and driver ---------------------------------------------------------------------

// What a search draws from and calls; tests script the deviates.
struct Anneal_Context {
    std::function<float()> uniform;  // empty: the engine's generator
    Rigid_Body_Simple_Kernel rigid_body;  // empty: Jbt 4 phases are not searched
    std::shared_ptr<Strf_Scratch> scratch;  // the magnetic kernels' scratch, made when needed
    float draw();
};

// FF of the reflections last down to first of phase in pattern from the
// current model, by the kernel of the phase's Jbt: independent atoms (0, from
// the form-factor table made for last), rigid-body groups (4, ctx's kernel;
// none: 0), mode-displaced atoms (+-6), the intensity calculation's kernel
// for the magnetic kinds (their magnetic part kept in BK). Shared by the
// annealing cost and the Monte Carlo search.
void Anneal_Calculated_Intensities(Engine_Job& job, Anneal_Context& ctx, int pattern, int phase, int atom_offset,
                                   int last, int first);

// The cost of the current model over the reflections last down to first of
// phase in pattern: 100 sum |Fobs - o| / obs_sum over the reflection groups
// (o: the group's sum of scale times CORR times FF, the scale of |ICOD| by
// Scale_Factor_Slot), or the reduced chi-square when the settings ask for it. plot lays the
// groups out in Y, YC and TXV of the pattern. A division that cannot be
// made (obs_sum 0, degrees of freedom 0 or less) sets the search's error
// and gives Unfilled_Solution_Cost.
float Sim_Anneal_Cost(Engine_Job& job, Anneal_Context& ctx, int pattern, int phase, int atom_offset, int last,
                      int first, float obs_sum, bool plot = false);

// The trial value of a move: clamped to lo..hi (bound 0) or wrapped once
// (lib/optim's Wrap_Periodic).
float Anneal_Trial_Value(float y, float lo, float hi, int bound) noexcept;
// lib/optim's Metropolis test of a cost change at temperature T (downhill
// accepted without a draw; uphill draws one deviate, also when the
// probability is 0), drawing from uniform or, when it is empty, from
// Engine_Uniform.
bool Metropolis_Accept(float dR, float T, const std::function<float()>& uniform);
// lib/optim's step of a parameter after a temperature step with acceptance
// ratio r, its control factor c and its range.
float Adapt_Step(float s, float c, float r, float range) noexcept;

// The search of every phase whose Irf in pattern is +-4 (the job controller's
// default for |Cry| = 3).
void Sim_Anneal_Structure(Engine_Job& job, int pattern, int nre);
void Sim_Anneal_Structure(Engine_Job& job, Anneal_Context& ctx, int pattern, int nre);

}  // namespace kestrel::engine
