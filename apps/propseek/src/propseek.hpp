// SPDX-License-Identifier: GPL-3.0-or-later
// Propseek: the propagation vector of a magnetic or modulated structure from
// the positions of its satellite peaks. The settings and satellites read from
// the ".sat" file, the search over special vectors and a k grid, and its
// report in the ".kup" listing. Depends on lib/core, lib/crystal and the
// console message routines of lib/formats.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace kestrel::propseek {

// Capacities. Input beyond them is refused with a message, except the parent
// reflections, whose generation stops with a warning at the candidate limit.
inline constexpr int Max_Satellites = 80;
inline constexpr int Max_Candidates = 50000;   // magnitudes per candidate k
inline constexpr int Max_Solutions = 6000;     // NSOL
inline constexpr int Max_Matches = 24;         // candidates kept per satellite
inline constexpr int Max_Divisions = 1000000;  // per axis, so that T fits 64 bits
// Grid points of the k search (K_DIV + 1 on each axis of non-zero width): a
// billion points take minutes; a grid beyond it is refused before the search.
inline constexpr double Max_Kvectors = 1.0e9;
inline constexpr float Empty_Slot_R = 30.0f;

enum Satellite_Kind : int { Kind_None = 0, Kind_2Theta = 1, Kind_Dstar = 2, Kind_Q = 3, Kind_D = 4, Kind_TOF = 5 };

struct Kvector_Search_Settings {
    std::string title = std::string(132, ' ');
    int lattice = 1;  // 1 P, 2 R, 3 F, 4 I, 5 C, 6 A, 7 B
    int nsol = 10;
    float lambda = 1.0f;
    float dtt1 = 0.0f;
    float tolerance = 0.3f;
    bool cw = true;
    bool tof = false;
    int harmonic = 0;
    bool commensurate = false;
    bool long_output = false;
    bool short_output = true;
    std::array<float, 6> cell{};
    bool cell_read = false;
    std::array<float, 6> k_range{0.0f, 1.0f, 0.0f, 1.0f, 0.0f, 1.0f};  // x min, max, y min, max, z min, max
    std::array<int, 3> ndiv{200, 200, 200};
    float R_exp = 0.0f;
    float R_acc = 0.0f;
};

struct Satellite_List {
    int kind = Kind_None;
    int N = 0;
    std::vector<float> x, P, Dstar, E;  // 0-based; Dstar increasing
};

enum Solution_Origin : int { Origin_Empty = 0, Origin_Special = 1, Origin_Grid = 2 };

struct Kvector_Solution {
    std::array<float, 3> k{};
    float R = Empty_Slot_R;
    int origin = Origin_Empty;  // the pass that put it in the list
};

struct Satellite_Matches {
    std::vector<int> count;                           // per satellite, 0..24
    std::vector<std::array<int, Max_Matches>> list;   // 0-based candidate numbers
};

struct Best_Solution_Snapshot {
    std::vector<float> S;
    Satellite_Matches matches;
};

// One run's state. Screen lines go to screen_unit, the listing to
// listing_unit (both units of the unit table).
struct Propseek_State {
    std::string input_name, output_name;
    int screen_unit = 6;
    int listing_unit = -1;
    Kvector_Search_Settings settings;
    Satellite_List satellites;

    // Search results.
    std::array<float, 6> g{};  // g11, g22, g33, g12, g13, g23
    int H_max = 0, K_max = 0, L_max = 0;
    std::vector<std::array<int, 3>> parents;
    bool parents_truncated = false;
    std::vector<Kvector_Solution> best;
    float best_R = Empty_Slot_R;
    long long evaluated = 0, accepted = 0, visited = 0;
    int best_special = 0;  // 1-based table number, 0 none
    float best_special_R = 0.0f;
    Best_Solution_Snapshot snapshot;
};

// The 90 special vectors, in table order.
extern const std::array<std::array<float, 3>, 90> Special_Kvector_Table;

// Reads state.input_name into the settings and satellites and writes the echo
// to the listing. Returns true on an error, after its message on the screen.
bool Read_Satellite_Input(Propseek_State& state);

// The listing lines of the echo that a successful Read_Satellite_Input wrote,
// for a listing opened only once the input has been read (the reader then ran
// with no listing unit; its screen lines were written then).
void Write_Input_Echo(Propseek_State& state);

// The index limits: ceil((S_max + |k|max) a) for h and the same with b and c,
// where S_max is the largest D* plus its error and |k|max the longest k (or
// n k) that the search will try. Needs the settings and satellites.
void Index_Limits(Propseek_State& state);

// The whole search with its report; Index_Limits is called first.
void Search_Kvectors(Propseek_State& state);

}  // namespace kestrel::propseek
