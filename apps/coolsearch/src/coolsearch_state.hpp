// SPDX-License-Identifier: GPL-3.0-or-later
// Coolsearch's run state: the job (code, listing, structure, lines and
// keyword values), the selected costs with their weights and data, and the
// observations (reflections, groups of overlapped powder reflections, the
// profile points). One object of each for the process; the driver fills
// them, the cost routine reads them and writes every trial into the working
// atoms, the reports and result files read them at the end.
#pragma once

#include <array>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "anneal.hpp"
#include "kestrel/core/text_words.hpp"
#include "kestrel/crystal/atoms.hpp"
#include "kestrel/crystal/cell.hpp"
#include "kestrel/crystal/reflection_list.hpp"
#include "kestrel/symmetry/space_group_data.hpp"
#include "kestrel/tables/bv_config.hpp"

namespace kestrel::coolsearch {

// ---- The costs ------------------------------------------------------------
inline constexpr int Cost_Count = 12;
// The index of each cost (the number of its label C0 ... C11), in a
// namespace of its own: the names of the single costs' routines
// (Cost_Fobs_Fcal, ...) are the same.
namespace cost_index {
enum Cost_Index : int {
    Cost_F2obs_F2cal = 0,
    Cost_Fobs_Fcal = 1,
    Cost_Dis_Restr = 2,
    Cost_Ang_Restr = 3,
    Cost_Tor_Restr = 4,
    Cost_Bond_Valence = 5,
    Cost_Bvs_Coulomb = 6,
    Cost_FoFc_Powder = 7,
    Cost_Coordination = 8,
    Cost_Anti_Bump = 9,
    Cost_Powder_Profile = 10,
    Cost_Powder_WProfile = 11,
};
}  // namespace cost_index
using cost_index::Cost_Index;

struct Cost_Setup {
    std::array<int, Cost_Count> icost{};          // 1: the cost is selected
    std::array<float, Cost_Count> wcost{};        // weights, normalised to a sum of 1
    std::array<float, Cost_Count> cost_value{};   // values at the last evaluation
    float dmax = 3.2f;                            // largest distance of the neighbour tables
    int max_coor = 0;                             // neighbours per atom of the tables
    float coor_scale = 0.0f;                      // 100 / sum of the expected coordinations
    std::string radiation = "NUC";                // "NUC", "XRA" or "ELE"
    float wavelength = 0.0f;                      // angstroms
    int n_bump = 0;                               // anti-bump relations
    std::vector<std::string> bump_species1, bump_species2;  // 2 characters, as written
    std::vector<float> bump_dmin;
    std::vector<int> bump_power;
    tables::Atom_Config_List bv_config;           // bond-valence configuration
    bool profile_weighted = false;                // a WEIGHT line was read
    int weight_scheme = 0;                        // 1 constant, 2 mixed, other sigma squared
    std::vector<std::string> cost_line_warnings;  // words of cost lines that select nothing, values that do not read
    bool error = false;
    std::string error_text;                       // 132 characters at most
};
Cost_Setup& cost_setup() noexcept;

// ---- The observations -----------------------------------------------------
// One group of overlapped powder reflections; arrays of n entries.
struct Gobs_Group {
    int n = 0;
    std::vector<std::array<int, 3>> hkl;  // in file order
    std::vector<int> code;                // the sixth value of each line
    std::vector<int> ptr;                 // 1-based position in the reflection list
    float gobs = 0.0f;
    float sigma = 0.0f;
};
struct Gobs_List {
    int count = 0;
    std::vector<Gobs_Group> groups;  // groups[i] is group i + 1
};

// One point of the profile observation file.
struct Profile_Point {
    float yobs = 0.0f, ycal = 0.0f, backg = 0.0f, sigma2 = 0.0f, x = 0.0f;
    int nc = 0, NRef1 = 0, NRef2 = 0;
    std::vector<float> jLPC_x_Omega;  // nc contribution factors, of reflections NRef1 ...
};

struct Observation_State {
    bool obs_error = false;
    std::string obs_error_text;      // 256 characters at most
    bool int_form = false;           // the file was in the integrated-intensity form
    float lambda_obs = 0.0f;         // wavelength of such a file
    float sum_obs = 0.0f;            // sum of |Fo|, or of the groups' Gobs
    float scale_factor = 1.0f;       // shared by the observation costs and reports
    std::vector<float> two_theta;    // degrees, per reflection of an .int file (index 0 = reflection 1)
    int max_refl = 0;                // reflections the profile points may use
    // The profile points (index 0 = point 1), np_profile of them kept.
    std::vector<Profile_Point> profile;
    int np_profile = 0;
    float sum_yobs = 0.0f;
    float mean_sigma2 = 0.0f;
    // The program's observed lists, which the structure factors fill.
    crystal::Reflection_List reflections;
    Gobs_List gobs;
};
Observation_State& observation_state() noexcept;

// ---- The job --------------------------------------------------------------
struct Driver_State {
    std::string job_code;             // without its extension
    bool code_given = false;          // from the command line
    int listing = 0;                  // unit of xx.out in lib/core's table
    crystal::Crystal_Cell cell;
    symmetry::Space_Group_Data space_group;
    crystal::Atom_List atoms;         // the working atoms: every trial is written here
    crystal::Atom_List solution_atoms;
    core::File_Line_List job_lines;   // every line of xx.gni
    core::File_Line_List restraint_lines;
    bool restraint_file_given = false;
    std::string scene_commands = " ";
    bool scene_commands_given = false;
    // Why the scene file could not be written last ("" after a write that
    // succeeded): each new failure is said once on the screen.
    std::string scene_failure;
    bool local_opt = false;
    std::string hkl_file, profile_file, restraint_file;
    std::string line_buffer;
    std::string title;                // of the CIF file; read again by the VESTA writer
    std::vector<int> bvs_flags;
    int np_max = 0;                   // 11 per atom
    double cpu_start = 0.0;           // processor seconds at the start of the annealing
};
Driver_State& driver_state() noexcept;

// Every record back to its state at the start of the program (tests run
// several jobs in one process).
void Reset_Coolsearch_State();

}  // namespace kestrel::coolsearch
