// SPDX-License-Identifier: GPL-3.0-or-later
// Coolsearch's routines: the cost set-up from the job lines, the combined
// cost of a trial state with its restraint, bond-valence, coordination,
// anti-bump, structure-factor and profile terms, the observation readers,
// the cost and reflection reports, the scene files and the profile file, and
// the program driver. Depends on the run state (coolsearch_state.hpp), the
// annealing engine, the refinement codes and the library.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "coolsearch_state.hpp"

namespace kestrel::coolsearch {

// ---- Cost set-up ------------------------------------------------------------
// Reads the cost, weight, coordination, anti-bump, dmax, tol, radiation and
// wavelength lines into cost_setup(); prepares the bond-valence
// configuration and the neighbour tables when a cost needs them. Reads the
// driver's atoms and space group. A failure sets cost_setup().error.
void Readn_Set_CostFunctPars(const core::File_Line_List& job_lines);
// The divisors of the selected costs that are known only once the
// observations, the profile and the restraints are read (the sum of the
// observations, the profile's total and its N - NP, the variances, the
// restraint sigmas): false with a message (also set as cost_setup().error and
// error_text) when one of them is zero, which would make the cost infinite.
// The driver calls it after the observations and the codes are read.
bool Check_Cost_Divisors(std::string& message);
// The search range of every refinable parameter: false with a message naming
// the first parameter whose range is empty (its low bound not below its high
// one) or, when the algorithm takes the steps as given (nalgor above 0),
// whose step is 0: the search could not move it.
bool Check_Param_Ranges(int nalgor, std::string& message);

// ---- Cost evaluation ----------------------------------------------------------
// The cost routine of the annealing: v holds one value per refinable
// parameter (the first RefParam_Count of the vector are used).
void Combined_Cost_Eval(const Anneal_Vector& v, float& cost);
// Precomputes, after the codes are read, which atoms and kinds of slot each
// parameter drives, so that the one-atom path is taken only where it gives
// the full path's cost (a coordinate of one isotropic atom).
void Prepare_Cost_Paths();
void Eval_Anti_Bump(float& cost);
void Scale_Obs_Calc(float& cost);
void Cost_F2obs_F2cal(float& cost);
void Cost_Fobs_Fcal(float& cost);
void Cost_FoFc_Powder(float& cost);
void Cost_Coordination(float& cost);

// ---- Restraint costs (a is the 1-based number of the changed atom) ----------
void Cost_Distance_Restraints(float& cost);
void Cost_Distance_Restraints_Atom(int a, float& cost);
void Cost_Angle_Restraints(float& cost);
void Cost_Angle_Restraints_Atom(int a, float& cost);
void Cost_Torsion_Restraints(float& cost);
void Cost_Torsion_Restraints_Atom(int a, float& cost);

// ---- Observations -------------------------------------------------------------
// Single-crystal observations (one per reflection), from an ".int" file
// (three header lines) or a free "h k l F sigma" list.
void Load_Fobs_Data(std::string_view file_name, const crystal::Crystal_Cell& cell,
                    const symmetry::Space_Group_Data& group, bool friedel, crystal::Reflection_List& refl);
// Groups of overlapped powder reflections, each with one observed intensity.
void Load_Gobs_Data(std::string_view file_name, const crystal::Crystal_Cell& cell,
                    const symmetry::Space_Group_Data& group, bool friedel, Gobs_List& gobs,
                    crystal::Reflection_List& refl);
// The profile points of a ".spr" file with the contributions of the
// reflections to each.
void Read_Spr_Profile(std::string_view file_name);

// ---- Reports and result files ---------------------------------------------------
void Print_Cost_Setup(int unit);
void Print_Final_Costs(int unit);
void Print_FoFc_Table(int unit, const crystal::Reflection_List& refl,
                      std::optional<std::string_view> radiation = std::nullopt);
void Print_GobsFc_Table(int unit, const Gobs_List& gobs, const crystal::Reflection_List& refl,
                        std::optional<std::string_view> radiation = std::nullopt);
// The scene file of the structure viewer: text is the file name ending in
// ".qsc" followed by the scene commands; state and cost the configuration.
void Write_QSC(std::string_view text, const Anneal_Vector& state, float cost);
// The VESTA file that imports xx_gen.cif.
void Save_Vesta_Scene();
// The profile file xx.prf of the plotter.
void Save_Profile_Prf(std::string_view code);

// ---- The program ------------------------------------------------------------------
// The whole run of "coolsearch [job]"; input answers the prompts (the
// console by default). Returns the exit status: 0 after "Normal End", not 0
// after a failure.
int Run_Coolsearch(std::span<const std::string> args);

}  // namespace kestrel::coolsearch
