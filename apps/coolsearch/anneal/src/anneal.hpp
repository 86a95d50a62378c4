// SPDX-License-Identifier: GPL-3.0-or-later
// Coolsearch's simulated-annealing engine: the annealing conditions of a job
// (the SIM_ANN block), state vectors of at most 80 parameters for one
// configuration or for up to 30 annealed side by side, the annealing of one
// configuration and of many with their death rules, the local minimiser of
// random directions that finishes good configurations, and the annealing
// log. It knows nothing of crystals: the cost is a routine of a vector of 80
// reals. Depends on lib/optim (the shared annealing steps), lib/formats (the
// job file's lines, screen lines) and lib/core (units, format layer, the
// uniform source).
//
// Arrays are 0-based: parameter i of the listings (1-based) is element
// i - 1, configuration k is column k - 1. Texts are blank-padded to their
// fixed lengths.
#pragma once

#include <array>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "kestrel/core/error_state.hpp"
#include "kestrel/core/text_words.hpp"

namespace kestrel::coolsearch {

inline constexpr int Anneal_Max_Params = 80;
inline constexpr int Anneal_Max_Configs = 30;
inline constexpr std::size_t Anneal_Name_Length = 15;
inline constexpr std::size_t Anneal_Cost_Name_Length = 60;

using Anneal_Vector = std::array<float, Anneal_Max_Params>;

// The annealing conditions; the member initialisers are the reader's presets.
struct Anneal_Setup {
    float T_ini = 5.0f;
    float anneal = 0.9f;
    float accept = 0.01f;
    float threshold = 0.0f;
    int init_config = 0;
    int nalgor = 0;
    int nm_cycl = 0;
    int num_temps = 1;
    int num_therm = 0;
    int num_conf = 1;
    std::string cost_name = std::string(" Unnamed Cost Function").append(Anneal_Cost_Name_Length - 22, ' ');
    int seed = 0;
};

// One configuration.
struct Anneal_State {
    int npar = 0;
    std::array<int, Anneal_Max_Params> code{};
    std::array<int, Anneal_Max_Params> bound{};
    Anneal_Vector state{};
    Anneal_Vector step{};
    Anneal_Vector low{};
    Anneal_Vector high{};
    Anneal_Vector best_config{};
    float cost = 0.0f;
    std::array<std::string, Anneal_Max_Params> par_name;  // 15 characters, right-adjusted

    Anneal_State() { par_name.fill(std::string(Anneal_Name_Length, ' ')); }
};

// Up to 30 configurations annealed side by side; state[i][k] is parameter i
// of configuration k.
struct Anneal_MultiState {
    int npar = 0;
    int nconf = 0;
    std::array<int, Anneal_Max_Params> code{};
    std::array<int, Anneal_Max_Params> bound{};
    std::array<std::array<float, Anneal_Max_Configs>, Anneal_Max_Params> state{};
    std::array<std::array<float, Anneal_Max_Configs>, Anneal_Max_Params> step{};
    std::array<float, Anneal_Max_Configs> cost{};
    Anneal_Vector low{};
    Anneal_Vector high{};
    Anneal_Vector best_config{};
    Anneal_Vector sigma{};
    std::array<std::string, Anneal_Max_Params> par_name;  // 15 characters, right-adjusted

    Anneal_MultiState() { par_name.fill(std::string(Anneal_Name_Length, ' ')); }
};

// The routine to minimise: v holds 80 values of which the first npar
// matter; f receives the cost. The drivers end with a call on their best
// configuration, so the caller's side effects then reflect the solution.
using Cost_Routine = std::function<void(const Anneal_Vector& v, float& f)>;

// Told of every improvement of the best configuration (and of a locally
// minimised one) with the caller's scene text, the configuration and its
// cost: the program rewrites its scene file there.
using Scene_Writer = std::function<void(std::string_view scene_text, const Anneal_Vector& best, float cost)>;

// ---- The module's state ---------------------------------------------------------------
struct Anneal_Module {
    core::Module_Error_State error;
    // Screen lines (written without trailing blanks through lib/formats'
    // Write_Plain_Line) are appended here instead when it is set (tests).
    std::vector<std::string>* screen_capture = nullptr;
    // When set, the engine's uniform deviates in [0, 1) come from here
    // instead of lib/core's uniform source (tests script the draws).
    std::function<float()> uniform_hook;
};
Anneal_Module& anneal_module() noexcept;
inline bool Anneal_Error_Flag() noexcept { return anneal_module().error.flag; }
inline const std::string& Anneal_Error_Message() noexcept { return anneal_module().error.message; }

// A screen line (trailing blanks removed).
void Anneal_Screen_Line(std::string_view text);
// A listing line on an open unit of lib/core's table (trailing blanks removed).
void Anneal_Listing_Line(int unit, std::string_view text);

// ---- Random numbers --------------------------------------------------------------------
// Seeds the engine's source: seeds[0] == 0 from the system clock, any other
// value reproducibly from that value. The annealing drivers and the local
// minimiser draw from the same source.
void Seed_SimAnn_Random(std::span<const int> seeds);
// One deviate in [0, 1) (the hook's when set).
float SimAnn_Uniform();

// ---- Conditions --------------------------------------------------------------------------
void Read_SimAnn_Conditions(const core::File_Line_List& lines, Anneal_Setup& setup);
void Print_SimAnn_Conditions(int unit, const Anneal_Setup& setup);
// The run checks: refuse (module error set, nothing changed) a state with
// no parameters or more than 80, fewer than 2 cycles per temperature, no
// cycle left after thermalisation (num_therm >= nm_cycl) and, for many
// configurations, more than 30; otherwise clear the error flag (the message
// stays), put fallbacks in for odd conditions, name blank parameters
// "Par_<i>" (right-adjusted like every stored name) and set code 0 for
// parameters whose bounds coincide.
void Check_SimAnn_Run(Anneal_Setup& setup, Anneal_State& state);
void Check_SimAnn_MultiRun(Anneal_Setup& setup, Anneal_MultiState& mstate);

// ---- State vectors -----------------------------------------------------------------------
// limits[i] = lower bound, upper bound, step of parameter i. More than 80
// parameters, more than 30 configurations, or lists shorter than n set the
// module error and leave the record untouched; success does not clear the
// error.
void Init_SimAnn_State(int n, std::span<const int> bound_in, std::span<const std::array<float, 3>> limits,
                       std::span<const std::string> names, std::span<const float> values, Anneal_State& svec,
                       std::optional<std::span<const int>> codes = std::nullopt);
void Init_SimAnn_MultiState(int n, int nconf, std::span<const int> bound_in,
                            std::span<const std::array<float, 3>> limits, std::span<const std::string> names,
                            std::span<const float> values, Anneal_MultiState& mstate,
                            std::optional<std::span<const int>> codes = std::nullopt);
void Print_SimAnn_State(int unit, const Anneal_State& svec, std::string_view title);
void Print_SimAnn_MultiState(int unit, const Anneal_MultiState& mstate, std::string_view title,
                             bool with_costs = false);
void Apply_Boundary_Conditions(int n, std::span<float> v, std::span<const float> low, std::span<const float> high,
                               std::span<const int> bound);

// ---- The annealing log (".anl") ------------------------------------------------------------
// The log of one run: created with its two header lines, then one row per
// temperature. A log that cannot be created or written is reported once on
// the screen and the run goes on without it.
class Anneal_Log {
public:
    // No log when name is empty (the program passes none).
    Anneal_Log(std::optional<std::string_view> log_name, const Anneal_Setup& setup,
               std::span<const std::string> par_name, int npar);
    bool active() const noexcept { return !file_.empty() && !failed_; }
    const std::string& file() const noexcept { return file_; }
    // Appends one row (the caller formats it): the file is opened at its
    // end, the row written, flushed and closed.
    void append(std::string_view row);
    // A row in the log's layout: nt as I4, then each value as F10.4.
    static std::string row(int nt, std::span<const float> values);

private:
    void fail(std::string_view what);
    std::string file_;
    bool failed_ = false;
};

// ---- Drivers -------------------------------------------------------------------------------
// listing: an open unit of lib/core's table.
void Simanneal_Gen(const Cost_Routine& cost_routine, Anneal_Setup& setup, Anneal_State& svec, int listing,
                   std::optional<std::string_view> log_name = std::nullopt,
                   std::optional<std::string_view> scene_text = std::nullopt, const Scene_Writer& scene = {});
// The local minimiser of random directions; x[0..n-1] in and out, f out.
void Local_Minimize_State(const Cost_Routine& cost_routine, int n, std::span<float> x, float& f,
                          std::span<const float> low, std::span<const float> high, std::span<const int> bound);
void SimAnneal_MultiConf(const Cost_Routine& cost_routine, Anneal_Setup& setup, Anneal_MultiState& mstate,
                         int listing, std::optional<std::string_view> log_name = std::nullopt,
                         std::optional<std::string_view> scene_text = std::nullopt, const Scene_Writer& scene = {});
void SimAnneal_MultiConf_Local(const Cost_Routine& cost_routine, Anneal_Setup& setup, Anneal_MultiState& mstate,
                               int listing, std::optional<std::string_view> log_name = std::nullopt,
                               std::optional<std::string_view> scene_text = std::nullopt,
                               const Scene_Writer& scene = {});

}  // namespace kestrel::coolsearch
