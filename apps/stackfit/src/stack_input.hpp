// SPDX-License-Identifier: GPL-3.0-or-later
// Stackfit's input: the stacking model as the structure input file (".skf")
// states it, the three refinement tables of its refinable values, and the
// state of the reader and of the run that the sections set. One instance of
// each for the run, reached through stack_input(), refinement_tables(),
// input_reader() and run_settings(). Depends on lib/optim (fit conditions),
// lib/symmetry and lib/crystal (the average cell and group of STRUCTURAL).
//
// Storage is 0-based: layer type i of the file is index i - 1, atom a of a
// distinct layer type t is [t - 1][a - 1]. Values that are numbers of layer
// types (layer_actual, layer_sequence, layer_equal_to) keep their 1-based
// values. Reals are single precision as the file's values are.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "kestrel/crystal/cell.hpp"
#include "kestrel/instrument/pattern_record.hpp"
#include "kestrel/optim/fit_records.hpp"
#include "kestrel/symmetry/space_group_data.hpp"

namespace kestrel::stackfit {

inline constexpr int Input_Layer_Types = 20;
inline constexpr int Input_Layer_Atoms = 200;
inline constexpr int Input_Sequence_Layers = 5000;
inline constexpr int Input_Refinable_Items = 300;
inline constexpr int Input_Background_Patterns = 15;
inline constexpr int Input_Chebyshev_Terms = 24;
inline constexpr int Global_Slots = 56;
inline constexpr int Input_Line_Length = 132;
inline constexpr int Read_Error_Length = 120;
inline constexpr int Scene_Command_Lines = 40;
inline constexpr int Scene_Command_Length = 180;
inline constexpr int Average_Cell_List = 32;
inline constexpr int Excluded_Region_Capacity = 100;

template <class T>
using Layer_Atom_Table = std::array<std::array<T, Input_Layer_Atoms>, Input_Layer_Types>;  // [type][atom]
template <class T>
using Input_Transition_Table = std::array<std::array<T, Input_Layer_Types>, Input_Layer_Types>;  // [j][i]: i to j

struct Stack_Input {
    int rad_type = 0;
    float lambda1 = 0, lambda2 = 0, ratio = 0;
    int broad_type = 0;
    float cell_a = 0, cell_b = 0, cell_c = 0;
    float cell_gamma = 0;  // radians
    float diameter_a = 0, diameter_b = 0;
    float zero_shift = 0, sycos = 0, sysin = 0;
    float U = 0, V = 0, W = 0;
    float profile_extra = 0;
    float x = 0;
    float Dg = 0, Dl = 0;
    float sym_tolerance = 0;
    float bckg_level = 100;
    std::string laue_symbol = std::string(Input_Line_Length, ' ');
    float Scale_Factor = 0;
    int n_types = 0;
    float layer_cnt = 0;
    int laue_index = 0;
    int n_actual = 0;
    int n_items = 0;
    int max_atoms = 0;
    int seq_rule_count = 0;
    int n_bgr_patterns = 0;
    int n_cheb = 0;
    bool recursive = false;
    bool explicit_ = false;  // "explicit" in the file's vocabulary
    bool finite_width = false;
    bool inf_thick = false;
    bool trim = false;
    bool bgr_patterns = false;
    bool bgr_inter = false;
    bool bgr_cheb = false;
    Layer_Atom_Table<std::string> atom_name{};  // 4 characters
    std::array<std::string, Input_Background_Patterns> bgr_file{};      // 20 characters
    std::array<std::string, Input_Background_Patterns> bgr_hkl_file{};  // 20 characters
    std::array<int, Input_Layer_Types> layer_symmetry{};
    Layer_Atom_Table<int> atom_number{};
    std::array<int, Input_Sequence_Layers> layer_sequence{};
    std::array<int, Input_Layer_Types> layer_actual{};  // 1-based distinct layer type
    std::array<int, Input_Layer_Types> atom_count{};
    std::array<int, Input_Refinable_Items> item_param{};
    std::array<float, Input_Refinable_Items> item_mult{};
    Layer_Atom_Table<std::array<float, 3>> atom_pos{};
    Layer_Atom_Table<float> atom_biso{};
    Layer_Atom_Table<float> atom_occ{};
    std::array<float, Input_Layer_Types> layer_high_z{};
    std::array<float, Input_Layer_Types> layer_low_z{};
    Input_Transition_Table<float> trans_alpha{};
    Input_Transition_Table<std::array<float, 3>> trans_vector{};
    // FW_11, FW_22, FW_33, FW_12, FW_23, FW_31
    std::array<Input_Transition_Table<float>, 6> trans_fw{};
    std::array<float, Input_Chebyshev_Terms> cheb_coeff{};
    std::array<float, Input_Background_Patterns> bgr_scale{};
    std::array<float, Input_Refinable_Items> item_value{};
    std::array<float, Input_Refinable_Items> param_value{};
    // Empty (no characters at all) until a TITLE line gives one.
    std::string title;
    // Sized by the LAYER reader to n_types; empty when not read.
    std::vector<bool> layer_is_new;
    std::vector<int> layer_equal_to;
    bool seq_random = false, seq_semirandom = false, seq_specific = false;
    std::array<int, 4> seq_rule{};
};

// The refinement tables: per refinable value its value, its code as written
// (after numbering the signed multiplier) and its parameter number.
struct Refinement_Tables {
    std::array<float, Global_Slots> global_value{};
    std::array<float, Global_Slots> global_code{};
    std::array<std::int16_t, Global_Slots> global_param{};
    int global_count = 0;
    // [distinct layer type][atom][x, y, z, Biso, occupancy]
    Layer_Atom_Table<std::array<float, 5>> atom_value{};
    Layer_Atom_Table<std::array<float, 5>> atom_code{};
    Layer_Atom_Table<std::array<std::int16_t, 5>> atom_param{};
    // [i][j] for the transition from i to j: alpha, Rx, Ry, Rz, FW_11, FW_22,
    // FW_33, FW_12, FW_31, FW_23
    Input_Transition_Table<std::array<float, 10>> trans_value{};
    Input_Transition_Table<std::array<float, 10>> trans_code{};
    Input_Transition_Table<std::array<std::int16_t, 10>> trans_param{};
};

// The reader's own state and the values the sections keep beside the record.
struct Input_Reader {
    std::vector<std::string> file_lines;  // 132 characters each
    int line_count = 0;
    std::array<int, 8> section_line{};    // 1-based line numbers, 0 = not found
    bool read_error = false;
    std::string read_error_message;       // at most 120 characters, but a file's name is kept whole
    // The line of the instruction being read, and the line a failure that is
    // told on the console only (read_error_message empty) was found on (0:
    // none), for the driver's message.
    int instruction_line = 0;
    int failed_line = 0;
    // INSTRUMENTAL
    bool use_aberrations = false;
    // STRUCTURAL: what the result files need
    std::string aver_spg_symbol = std::string(20, ' ');
    symmetry::Space_Group_Data aver_spg;
    bool aver_spg_given = false;
    std::array<float, 6> aver_cell_parameters{};
    crystal::Crystal_Cell aver_cell;
    bool aver_cell_given = false;
    bool calc_avcell = false;
    int avcell_count = 0;
    std::array<int, Average_Cell_List> avcell_list{};
    std::array<std::string, Scene_Command_Lines> scene_cmd{};
    int scene_cmd_count = 0;
    bool scene_seq = false;
};

// The run variables the CALCULATION (and later EXPERIMENTAL) section sets.
struct Local_Opt_Settings {
    std::string method = std::string(20, ' ');
    int MXFUN = 0;
    float EPS = 0;
    int IOUT = 0;
    float ACC = 0;
};

// The EXPERIMENTAL section: the observed pattern, its exclusions and the
// background, and the background patterns read for the fit.
struct Experimental_Settings {
    std::string pattern_file;                           // case kept, whole name
    std::string pattern_format = std::string(20, ' ');  // upper case
    std::vector<std::array<float, 2>> excluded_regions; // lower, upper limit
    bool exp_streak = false;
    std::string bgr_inter_file;                         // whole name
    std::string bgr_inter_mode = std::string(20, ' ');  // "INTERPOLATION"
    // Filled by Read_Background_Patterns: [pattern][observed point].
    std::vector<std::vector<float>> bgr_pattern_data;
    // Reflections of the patterns' hkl files, [pattern][reflection].
    std::array<int, Input_Background_Patterns> bgr_refl_count{};
    std::vector<std::vector<std::array<int, 3>>> bgr_refl_hkl;
    std::vector<std::vector<float>> bgr_refl_pos;
};

// The kinds of refined parameters (set from the list of refinable items
// before a fit; each set to 1 and never cleared).
struct Refine_Flags {
    int refine_trans = 0, refine_cell = 0, refine_alpha = 0, refine_layers = 0, refine_biso = 0;
    int refine_any = 0;  // the raw spectrum must be recomputed
};

struct Run_Settings {
    int run_mode = 0;   // 0 SIMULATION, 3 LOCAL_OPTIMIZER, 4 LMA
    int calc_type = 0;  // 1 STREAK, 3 POWDER, 4 SADP
    bool replace_files = false;
    bool unbroaden = false;
    std::array<float, 3> th2_range_deg{};  // 2theta min, max, step
    bool powder_range_given = false;       // by a POWDER line
    optim::Fit_Conditions fit_conditions;
    // The fit's parameter vector; emptied when INSTRUMENTAL is read, seeded
    // before a fit.
    optim::Fit_Parameter_Vector fit_parameters;
    Local_Opt_Settings local_opt;
    // The seam of the simulated counts: the Poisson deviates are drawn from
    // lib/core's uniform source, seeded from the clock unless fixed here.
    bool poisson_seed_fixed = false;
    std::uint64_t poisson_seed = 0;
    Experimental_Settings experimental;
    Refine_Flags refine;
    // The observed pattern of a refinement (x in degrees, sigma holding
    // variances), with its calculated curve and background.
    instrument::Diffraction_Pattern pattern;
    // The run's names: the base (input name without its extension and
    // without "_new"), the model's name (base + ".skf", what
    // Make_Output_Name derives result names from), the listing and its stem.
    std::string base_name, model_name, listing_name, listing_stem;
};

Stack_Input& stack_input() noexcept;
Refinement_Tables& refinement_tables() noexcept;
Input_Reader& input_reader() noexcept;
Run_Settings& run_settings() noexcept;
// Fresh start values of all four (a new run; tests).
void Reset_Input_State();

}  // namespace kestrel::stackfit
