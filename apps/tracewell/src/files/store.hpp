// SPDX-License-Identifier: GPL-3.0-or-later
// The plotter's store of loaded profiles: up to 2000 slots, each a library
// Diffraction_Pattern with the plotter's own Prf_Data beside it, and the list
// of peaks of the embedded peak fits. Depends on lib/instrument and the
// fit records of lib/optim.
#pragma once

#include <array>
#include <string>
#include <vector>

#include "kestrel/instrument/pattern_record.hpp"
#include "kestrel/optim/fit_records.hpp"

namespace kestrel::tracewell {

// Declared lengths of the record's texts; the texts are held trimmed and
// never longer than these.
inline constexpr std::size_t Prf_File_Name_Length = 250;
inline constexpr std::size_t Prf_Directory_Length = 250;
inline constexpr std::size_t Prf_Kind_Length = 10;
inline constexpr std::size_t Prf_Format_Name_Length = 30;
inline constexpr std::size_t Prf_Label_Length = 80;

inline constexpr int Max_Profiles = 2000;
inline constexpr int Max_Excluded_Regions = 100;
inline constexpr int Max_Fit_Peaks = 300;

// The plotter's record of one loaded profile. Per-reflection arrays are
// indexed from 0 (reflection i of the file is element i - 1). An array that
// was never allocated is a different state from one allocated with length 0:
// `reflections_allocated` tells them apart for Reflection_Code, Phase_Index,
// Position and Label (a pattern-file loader allocates them empty).
struct Prf_Data {
    std::string File_Name;    // without directory, or "<copy>", "<smoothing>", ...
    std::string Directory;    // directory the file was read from
    std::string Kind;         // "DATA", "RIETV", "PRF", "MONO", "SMOO", "SUMM", ...
    std::string Format_Name;  // format the file was read with
    int N_Phases = 0;
    int N_Reflections = 0;
    std::vector<int> Kvector_Counts;  // per phase
    // Kvectors[phase][vector] = {x, y, z}
    std::vector<std::vector<std::array<float, 3>>> Kvectors;
    bool reflections_allocated = false;
    std::vector<int> Reflection_Code;
    std::vector<int> Kvector_Index;  // 0 for a fundamental reflection
    std::vector<int> Phase_Index;    // 1-based phase: the row of its tick
    std::vector<float> Position;     // abscissa in the profile's scattering variable
    std::vector<std::string> Label;  // shown under the pointer
    int N_Excluded = 0;
    std::array<float, Max_Excluded_Regions> Excluded_Low{};
    std::array<float, Max_Excluded_Regions> Excluded_High{};
};

// The empty record: texts blank, counts zero, arrays released, limits zero.
void Clear_Prf_Data(Prf_Data& record);
// The record of a pattern-file profile: cleared, with the four reflection
// arrays allocated empty.
void Allocate_Empty_Reflections(Prf_Data& record);

// One peak of the peak-fitting list.
struct Fit_Peak {
    std::string Label;  // up to 10 characters
    float Position = 0.0f;
    float Intensity = 0.0f;
    bool Position_Set = false;
    float Shift_A = 0.0f;
    float Shift_B = 0.0f;
    float Shift_Width = 0.0f;
    float Shift_Eta = 0.0f;
    bool Width_Set = false;
    int Use = 1;
    std::array<int, 6> Codes{1, 1, 1, 0, 0, 0};
};

// The fit settings cleared together with the peak list (with the count of
// background points, which Calc_Marks() holds beside the points).
struct Fit_Settings {
    int Cycles = 30;
    float Line_X1 = 0.0f, Line_Y1 = 0.0f, Line_X2 = 0.0f, Line_Y2 = 0.0f;
    bool Line_1_Set = false, Line_2_Set = false;
    std::array<float, 6> Global{};  // U, V, W, Z, Eta0, X (or their TOF counterparts)
    std::array<int, 6> Global_Codes{};
    std::array<float, 2> Asymmetry{};
    std::array<int, 2> Asymmetry_Codes{};
    float Dtt = 0.0f;  // d-to-time-of-flight coefficient
    bool Fit_Done = false;
    bool Fit_Peaks_Prepared = false;
};

// The radiation of a constant-wavelength fit: the two wavelengths and the
// K-alpha2/K-alpha1 intensity ratio. Set by a confirmed peak-detection
// dialog; Clear_Fit_Peaks leaves it.
struct Fit_Radiation {
    float Lambda1 = 0.0f, Lambda2 = 0.0f, ka_ratio = 0.0f;
};

// The state of the peak fits that Clear_Fit_Peaks leaves alone: the title
// and columns of the last .pik file read, the background points' codes, the
// fit conditions and the parameter vector of the last fit (its layout: the
// fit's global block, then one value per background point, then one block
// per peak in use).
struct Fit_Run_State {
    std::string Title;                                  // up to 150 characters
    int Nbac = 0;                                       // background points the fit uses
    std::array<int, Max_Fit_Peaks> Background_Codes{};  // 1 refined, 0 fixed
    int ka_ratio_Code = 0;
    int Inst = 0, Jobt = 0, Cont = 0;  // .pik columns, only kept
    bool pik_loaded = false;
    bool intensities_fitted = false;
    optim::Fit_Conditions Conditions;
    optim::Fit_Parameter_Vector Vector;
};

// The store. Slots are numbered 1..Max_Profiles; slot i is element i - 1 of
// the vectors, which are reserved for the full capacity at construction so
// that a reference to a slot stays valid while later slots are added.
struct Profile_Store {
    Profile_Store();
    std::vector<instrument::Diffraction_Pattern> Patterns;
    std::vector<Prf_Data> Prf_Records;
    int Profile_Count = 0;
    // Per slot: chosen by the Show dialog, drawn, and taken by the commands
    // that act on the chosen profiles; all true after a reset.
    std::array<bool, Max_Profiles> Selected;
    // Per slot: the profile carries a calculated profile whose curve is drawn
    // beside it; all false after a reset.
    std::array<bool, Max_Profiles> Rietveld_Flag;
    int Prf_Profile_Index = 0;  // slot whose reflections are drawn; 0 none
    bool Prf_Loaded = false;
    bool Multi_On_Load = false;
    // The spacing between consecutive profiles last applied by "Shift" (X
    // and Y); 0 after a reset.
    float Shift_Last_X = 0.0f, Shift_Last_Y = 0.0f;

    std::array<Fit_Peak, Max_Fit_Peaks> Fit_Peaks;
    int Fit_Peak_Count = 0;
    Fit_Settings Fit;
    Fit_Radiation Radiation;
    Fit_Run_State Fit_Run;

    // Slot i (1-based); grows the vectors up to slot i when needed. Slots
    // outside 1..Max_Profiles are a program fault.
    instrument::Diffraction_Pattern& Pattern(int slot);
    Prf_Data& Record(int slot);
};

// The plotter's one store.
Profile_Store& Store();

// Whether loaded profile slot (1-based) came from a refinement's profile
// file: its Kind is "PRF", or "MONO" for a monochromatic one. The profile
// arithmetic leaves such profiles out.
bool Is_Profile_File_Profile(int slot);

// The empty pattern: title and scattering variable blank, no points, limits
// and wavelengths zero, the x, y, calculated, sigma and background arrays
// released with their flags. Every other field keeps its value; the point
// status and merge-count arrays stay as they are.
void Clear_Pattern(instrument::Diffraction_Pattern& pattern);

// The main menu's "View target at centre".
inline constexpr int Target_At_Centre_Item = 40111;

// Empties the store (every slot in use cleared, none selected out, none with
// a calculated curve) and returns the main-window state that depends on
// loaded profiles to its empty form: display switches, the background
// points (Calc_Marks' count zero), the centre-target toggle and its check
// mark, the quick view's excluded regions, status-bar parts 3 and 4;
// unloads the two modeless dialogs and closes the information window.
void Reset_Profiles();
// Resets the peak list and the fit settings, the background points
// (Calc_Marks' count) among them.
void Clear_Fit_Peaks();

}  // namespace kestrel::tracewell
