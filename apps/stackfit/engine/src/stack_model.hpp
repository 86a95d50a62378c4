// SPDX-License-Identifier: GPL-3.0-or-later
// The stacking-fault engine's state: one record holding the layered crystal
// (layer types, atoms, transitions), the radiation and instrument, the kind
// and range of the calculation, what the set-up derives from them and the
// work arrays and results of a calculation. Every engine operation reads and
// writes its fields directly through stack_model(). Depends on the standard
// library only.
//
// Storage is 0-based: layer type i (1..num_layer_types on screen and in the
// input) lives at index i - 1. Values that are numbers of layer types, atom
// types or fundamental layers (unique_of_layer, atom_type_of,
// layer_sequence) keep their 1-based values; 0 in layer_sequence marks an
// unset position. Per-transition tables are indexed [j][i] for the
// transition from type i to type j; the stacking matrices [i][j].
#pragma once

#include <array>
#include <complex>
#include <cstdint>
#include <deque>
#include <functional>
#include <string>
#include <unordered_set>
#include <vector>

namespace kestrel::stackfit {

inline constexpr int Max_Layer_Types = 20;
inline constexpr int Max_Unique_Layers = 20;
inline constexpr int Max_Layer_Atoms = 200;
inline constexpr int Max_Atom_Types = 20;
inline constexpr int Max_Sequence_Layers = 5000;
inline constexpr int Max_Recursive_Layers = 1022;
inline constexpr int Max_Spectrum_Points = 200001;
inline constexpr int Max_Ludcmp_Order = 100;
inline constexpr int Layer_Count_Digits = 10;
inline constexpr int Lateral_Half_Width = 100;  // lateral_profile covers -100..100
inline constexpr int Aglq16_Stack_Size = 200;

using Complex = std::complex<double>;
template <class T>
using Transition_Table = std::array<std::array<T, Max_Layer_Types>, Max_Layer_Types>;
using Complex_Matrix = std::array<std::array<Complex, Max_Layer_Types>, Max_Layer_Types>;
using Layer_Vector = std::array<Complex, Max_Layer_Types>;
template <class T>
using Atom_Table = std::array<std::array<T, Max_Layer_Atoms>, Max_Unique_Layers>;  // [layer m][atom a]
using Vector3 = std::array<double, 3>;

// Diffraction point-group codes and their 12-character symbols.
inline constexpr int Symmetry_Unknown = -1;
inline constexpr int Symmetry_Axial = 11;
// The blank-padded symbol of a code 1..11 or -1; blanks for any other code.
std::string Point_Group_Symbol(int code);

// One accepted trial of a symmetry test: kind 'R' (n-fold axis) or 'M'
// (mirror n), the drawn point and the intensities of its equivalents.
struct Symmetry_Trial {
    char kind = 'R';
    int n = 0;
    int h = 0, k = 0;
    double l = 0;
    std::vector<double> intensity;
};

inline constexpr int Radiation_Xray = 0;
inline constexpr int Radiation_Neutron = 1;
inline constexpr int Radiation_Electron = 2;

// Hash of a reflection's (h, k, l), for the reflection table's duplicate test.
struct Reflection_Key_Hash {
    std::size_t operator()(const std::array<int, 3>& key) const noexcept {
        std::uint64_t x = static_cast<std::uint32_t>(key[0]);
        x = x * 0x9E3779B97F4A7C15ull ^ static_cast<std::uint32_t>(key[1]);
        x = x * 0x9E3779B97F4A7C15ull ^ static_cast<std::uint32_t>(key[2]);
        return static_cast<std::size_t>(x ^ (x >> 29));
    }
};

// The driver's calculation and experimental settings that the model echo
// prints; the driver fills them with the model. Texts are full length (the
// echo pads them to 20 columns).
struct Refinement_Settings {
    float scale_factor = 0;        // SCALEF, refinable "Scale_Factor"
    float background_level = 0;    // BCKG_LEVEL
    // LOCAL_OPTIMIZER and its settings
    std::string local_optimizer;
    int MXFUN = 0;
    float EPS = 0;
    int IOUT = 0;
    float ACC = 0;
    // LMA (Levenberg-Marquardt) settings
    bool boxp_given = false;
    float BOXP = 0;
    int CORRMAX = 0;
    int MAXFUN = 0;
    float TOL = 0;
    int NPRINT = 0;
    // EXPERIMENTAL: the observed pattern and the regions left out of the fit
    std::string observed_file;
    std::string observed_format;
    std::vector<std::array<float, 2>> excluded_regions;  // lower, upper limit
};

struct Stack_Model {
    // ---- Constants (the driver writes them at program start) -------------
    double pi = 3.141592653589793;
    double two_pi = 6.283185307179586;
    double deg_to_rad = 0.017453292519943295;
    double rad_to_deg = 57.29577951308232;

    // ---- Console ---------------------------------------------------------
    // Engine messages are whole lines on the console (unit 6); when
    // console_capture is set they are appended there instead, one line per
    // entry (tests and the driver's quiet paths read them).
    std::vector<std::string>* console_capture = nullptr;
    // When console_log is set, the last Console_Log_Lines lines printed are
    // kept there (the driver's record of a run, whose last lines give a
    // failed run's reason).
    static constexpr std::size_t Console_Log_Lines = 12;
    std::deque<std::string>* console_log = nullptr;

    // ---- Layers and atoms (input) ----------------------------------------
    int num_layer_types = 0;
    int n_unique = 0;
    std::array<int, Max_Layer_Types> unique_of_layer{};     // 1-based fundamental layer
    std::array<int, Max_Unique_Layers> layer_atom_count{};
    std::array<int, Max_Unique_Layers> layer_symmetry{};    // 0 NONE, 1 CENTROSYMMETRIC
    Atom_Table<Vector3> atom_xyz{};       // fractions until Coordinates_To_Phases, then times 2 pi
    Atom_Table<double> atom_B{};
    Atom_Table<double> atom_occupancy{};
    Atom_Table<int> atom_type_of{};       // 1-based atom type (Read_Scattering_Factors)
    Atom_Table<int> atom_number{};
    Atom_Table<std::string> atom_label{}; // 4 characters
    std::array<double, Max_Unique_Layers> layer_top_z{};
    std::array<double, Max_Unique_Layers> layer_bottom_z{};
    int n_atom_types = 0;
    // Set by Coordinates_To_Phases: atom_xyz holds phase units.
    bool coordinates_in_phases = false;

    // ---- Cell and reciprocal metric ----------------------------------------
    double cell_a = 0, cell_b = 0, cell_c = 0, cell_gamma = 0;  // gamma in radians
    double a0 = 0, b0 = 0, c0 = 0, d0 = 0;
    double root_ab = 0, root_bc = 0, root_ca = 0;

    // ---- Transitions (input; [j][i] from type i to type j) -------------
    Transition_Table<double> alpha_ij{};
    Transition_Table<Vector3> R_ij{};
    Transition_Table<double> FW_11{}, FW_22{}, FW_33{}, FW_12{}, FW_23{}, FW_31{};

    // ---- Stacking (input) ----------------------------------------------------
    bool recursive_stacking = false;
    bool infinite_stacking = false;
    bool explicit_stacking = false;
    bool draw_sequence = false;
    float l_cnt = 0;
    std::array<int, Max_Sequence_Layers> layer_sequence{};  // 1-based types, 0 unset

    // ---- Radiation and instrument (input) ----------------------------------
    int radiation_kind = Radiation_Xray;
    double lambda = 0;
    double lambda2 = 0, ratio = 0;
    int broadening_kind = 0;
    double FWHM = 0;
    double broad_u = 0, broad_v = 0, broad_w = 0;
    float broad_x = 0, broad_Dg = 0, broad_Dl = 0;
    float broad_gamma = 0;
    bool trim_near_origin = false;
    bool finite_lateral = false;
    double diameter_a = 0, diameter_b = 0;

    // ---- Symmetry (input and results) -------------------------------------
    std::string point_group_name = std::string(12, ' ');
    int symmetry_code = 1;
    double tolerance = 0;
    bool mirror_on_h = false, mirror_on_k = false;
    bool mirror_on_diagonal = false;  // the vertical mirror h = k (symmetry tests)
    // When set, the symmetry tests append every accepted trial here: the
    // test, its point and the intensities of its equivalent points in the
    // order they are taken (tests compare the sampling with a reference).
    std::vector<Symmetry_Trial>* symmetry_trial_log = nullptr;

    // ---- Model texts and the driver's layer bookkeeping ---------------------
    std::string title;                    // 132 characters (empty when the input has none)
    std::vector<bool> layer_is_new;       // per layer type; empty when the input had none
    std::vector<int> layer_equal_to;      // per layer type, the earlier type it repeats, 0 none
    bool seq_random = false, seq_semirandom = false, seq_specific = false;
    std::array<int, 4> seq_rule{};
    std::array<float, 300> item_mult{};   // multiplier of each refinable item
    int input_unit = 5;                   // the driver's answers: standard input
    Refinement_Settings refinement_settings;

    // ---- Streak and selected-area settings (input) -------------------------
    int adapt_quad = 0;                   // 1: the adaptive integrator
    int h_streak = 0, k_streak = 0, l0_streak = 0, l1_streak = 0;
    double dl_streak = 0;
    std::vector<float> streak_two_theta = std::vector<float>(Max_Spectrum_Points, 0.0f);  // degrees, point p at p - 1
    int i_plane = 0;                      // 1 h0l, 2 0kl, 3 hhl, 4 h-hl
    double l_upper = 0;
    int loglin = 0;                       // 0 logarithmic, 1 linear
    double brightness = 0;
    int sadp_bits = 16;
    int sadp_adaptive = 1;
    int sadp_max_pixel = 0;
    int sadp_row_len = 0;
    double sadp_scale = 0;

    // ---- Calculation kind and range (input) --------------------------------
    int calculation_kind = 3;
    int refine_mode = 0;
    double th2_min = 0, th2_max = 0;
    double d_theta = 0;   // half the 2-theta step
    int spectrum_points = 0;
    // The driver's reuse of the raw spectrum during a refinement.
    int recompute_spectrum = 0;
    int cost_calls = 0;

    // ---- Derived by the set-up (OPTIMZ, GET_G) -------------------------------
    Transition_Table<bool> transition_on{};
    std::array<int, Layer_Count_Digits> layer_count_powers{};  // digit a (1-based) at a - 1
    int power_count = 0;
    std::array<bool, Max_Unique_Layers> same_B_in_layer{};
    Transition_Table<bool> fw_zero{};
    bool no_fw = false;
    bool same_fw = false;
    std::array<double, 6> fw_shared{};  // 11, 22, 33, 12, 23, 31
    bool all_centro = false;
    bool one_type_seq = false;
    double lateral_step = 0;
    std::array<double, 2 * Lateral_Half_Width + 1> lateral_profile{};  // index k + 100
    double lateral_scale = 0;
    int h_limit = 0, k_limit = 0;
    double l_limit = 0;
    double two_theta_symmetry = 0;
    int symmetry_trials = 0;
    double symmetry_deviation = 0;
    double threshold_intensity = 0;
    bool mirror_l = false;
    double wedge_h1 = 0, wedge_k1 = 0, wedge_h2 = 0, wedge_k2 = 0;
    double wedge_count = 0;
    double edge_weight = 0;
    bool rotations_only = false;
    double wedge_angle1 = 0, wedge_angle2 = 0;
    Transition_Table<bool> conflict_reported{};

    // ---- A-priori probabilities ---------------------------------------------
    std::array<double, Max_Layer_Types> existence_prob{};
    std::array<std::array<double, Max_Layer_Types>, Max_Layer_Types> prob_matrix{};  // [row][col]
    std::array<int, Max_Layer_Types> prob_pivot{};
    std::array<double, Max_Ludcmp_Order> lu_row_scale{};

    // ---- Transition factor -------------------------------------------------------
    Transition_Table<double> alpha_scale{};

    // ---- Random generator and drawn sequences --------------------------------
    std::array<double, 55> rnd_table{};
    int rnd_ready = 0;
    int rnd_cursor = 0;   // 1..55
    int rnd_lag = 0;      // 1..55
    // The seam of the drawn sequences: GETLAY reseeds lib/core's uniform
    // source from the clock at every call, or from this seed when it is set
    // (reproducible sequences).
    bool sequence_seed_fixed = false;
    std::uint64_t sequence_seed = 0;
    // When set, GETLAY takes its uniform draws in [0, 1) from this source
    // instead (tests force given draw values through it).
    std::function<double()> sequence_draw_hook;

    // ---- Point state (overwritten at every reciprocal point) --------------------
    Atom_Table<double> atom_hk_phase{};
    Layer_Vector layer_ff{};
    Layer_Vector layer_wave{};
    Transition_Table<Complex> hk_phase{};    // [j][i]
    Complex_Matrix stack_mat_hk{};           // [i][j]
    double fw_hk = 0;
    Complex_Matrix stack_mat{};              // [i][j]
    std::array<int, Max_Layer_Types> lu_pivot{};
    Transition_Table<Complex> pair_phase{};  // [j][i]
    Complex seq_wave{};

    // ---- Finite-crystal work matrices ------------------------------------------
    Complex_Matrix mat_product{};
    Complex_Matrix mat_work{};
    std::array<Complex_Matrix, Layer_Count_Digits> mat_squares{};
    Complex_Matrix mat_saved{};

    // ---- Scattering factors ---------------------------------------------------------
    std::string scattering_file_name = "data.sfc";
    std::array<std::string, Max_Atom_Types> atom_type_names{};  // 4 characters, upper case
    std::array<bool, Max_Atom_Types> type_found{};
    std::array<std::array<double, 9>, Max_Atom_Types> xray_sf_coeffs{};  // a1 b1 a2 b2 a3 b3 a4 b4 c
    std::array<double, Max_Atom_Types> neutron_sf{};
    std::array<int, Max_Atom_Types> electron_Z{};
    std::array<double, Max_Atom_Types> type_ff{};
    std::array<double, Max_Atom_Types> type_sum_re{};
    std::array<Complex, Max_Atom_Types> type_sum{};
    std::array<Complex, Max_Unique_Layers> unique_ff{};

    // ---- Integration along l ----------------------------------------------------------
    std::array<double, 16> abscissa_l{};
    std::array<Layer_Vector, 16> abscissa_ff{};  // [abscissa][layer type]
    std::array<double, 3> sample_l{};
    std::array<int, 3> sample_pos{};             // 1-based positions among the 16: 1, 8, 16
    std::array<Layer_Vector, 3> sample_ff{};
    std::array<double, Aglq16_Stack_Size> aglq_stack{};
    // The first moment in l (the integral of l I(l) dl) of the last GLQ16 or
    // AGLQ16 integral, from the same evaluations of the intensity: the
    // powder spectrum books each step at its centroid.
    double l_moment = 0;

    // ---- Powder spectrum ---------------------------------------------------------------
    std::vector<double> spectrum = std::vector<double>(Max_Spectrum_Points, 0.0);            // point p at p - 1
    std::vector<double> broadened_spectrum = std::vector<double>(Max_Spectrum_Points, 0.0);
    std::vector<double> lateral_weight = std::vector<double>(Max_Spectrum_Points, 0.0);     // scratch
    int reflection_count = 0;
    std::vector<float> reflection_two_theta;              // degrees
    std::vector<std::array<int, 3>> reflection_hkl;
    // The table's bound for the current calculation, and the set of its
    // entries beside it (the table keeps the order of recording).
    long long reflection_capacity = 0;
    std::unordered_set<std::array<int, 3>, Reflection_Key_Hash> reflection_seen;
    bool reflection_overflow_reported = false;
    bool l_commensurate = false;
    double lateral_hk_width = 0;
};

// The one instance of the run.
Stack_Model& stack_model() noexcept;
// Puts every field back to its start value (a fresh run; tests).
void Reset_Stack_Model();

}  // namespace kestrel::stackfit
