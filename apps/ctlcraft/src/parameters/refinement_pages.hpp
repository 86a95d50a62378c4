// SPDX-License-Identifier: GPL-3.0-or-later
// The pattern and phase pages of the refinement dialog: their control
// tables, what each page shows for a job (values, the checked buttons and
// the buttons that do not apply, worked out without a window), the routines
// that put it on a page, and the choice of the dialog each button opens.
// Depends on the engine's job records and gui.
#pragma once

#include <array>

#include "kestrel/engine/job/state.hpp"

namespace kestrel::ctlcraft {

inline constexpr int Refinement_Dialog = 104;
inline constexpr int Pattern_Tab = 1051, Phase_Tab = 1093;

// The page dialogs of the two tab controls, pattern 1 and phase 1 first.
inline constexpr std::array<int, 7> Pattern_Pages{124, 125, 151, 272, 273, 274, 275};
inline constexpr std::array<int, 8> Phase_Pages{263, 262, 264, 290, 298, 306, 314, 322};

// Controls of a pattern page.
inline constexpr int Ste_Field = 1094, Least_Squares_Radio = 1209, Maximum_Likelihood_Radio = 1210,
                     Unit_Weights_Radio = 1211, Background_Button = 1125, Instrumental_Button = 1127,
                     Micro_Absorption_Button = 1126;
// Controls of a phase page; the pattern radio buttons are 1190 to 1196.
inline constexpr int Atoms_Button = 1034, Vectors_Button = 1273, Profile_Button = 1271,
                     Microstructure_Button = 1346, Shifts_Button = 1383, Further_Button = 1396,
                     First_Pattern_Radio = 1190;

// What a pattern page shows: true for an enabled control.
struct Pattern_Page_View {
    int Ste = 0;
    // The weighting button to check (1209 to 1211), 0: the group as it is.
    int weight_radio = 0;
    bool ste = true, weights = true;
    bool background = true, instrumental = true, micro_absorption = true;
    friend bool operator==(const Pattern_Page_View&, const Pattern_Page_View&) = default;
};

// What a phase page shows.
struct Phase_Page_View {
    // The radio buttons of patterns 1 to 7.
    std::array<bool, 7> pattern{true, true, true, true, true, true, true};
    // The pattern whose button is checked (1 to 7), 0: the group as it is.
    int checked_pattern = 0;
    bool atoms = true, vectors = true, profile = true, microstructure = true, shifts = true, further = true;
    // The Profile button reads "Intensities".
    bool intensities = false;
    friend bool operator==(const Phase_Page_View&, const Phase_Page_View&) = default;
};

// The job's counts of patterns and phases as the pages see them (at most 7
// patterns are held by the editor's engine; phases up to the engine's 16).
int Refinement_Pattern_Count(const engine::Engine_State& job) noexcept;
int Refinement_Phase_Count(const engine::Engine_State& job) noexcept;

// The view of the page of pattern n (1 to 7) and of phase a (1 to 8). A job
// without patterns (phases) gives a view with every control disabled.
Pattern_Page_View Refinement_Pattern_Page_View(const engine::Engine_State& job, int n);
Phase_Page_View Refinement_Phase_Page_View(const engine::Engine_State& job, int a);

// The page dialogs' control tables, registered once (the refinement dialog
// registers them with its own).
void Register_Refinement_Pages();

// Brings the page of pattern n (phase a) to the front of its tab control of
// dialog 104 and puts the view of the job on it: values, the checked
// buttons, the disabled buttons, the "Intensities" caption. Neither enables a
// control. On return dialog 104 is the selected dialog.
void Show_Refinement_Pattern_Page(int n);
void Show_Refinement_Phase_Page(int a);

// The dialogs the page buttons open.
enum class Atoms_Dialog_Kind { None, Standard, Magnetic, Free_And_Rigid, Helical, Symmetry_Modes, Magnetic_Anisotropic,
                               Magnetic_Phases };
// By the absolute value of Jbt: 0 or 2 the standard atoms dialog, 1, 4, 5,
// 6, 10 and 15 the dialogs of those kinds, any other value none.
Atoms_Dialog_Kind Atoms_Dialog_For_Jbt(int jbt) noexcept;

enum class Background_Dialog_Kind { None, Points, Parameters };
// Nba of 2 or more, or -5 or less: the points; -4, -3, -1, 0, 1: the
// parameters; -2: none.
Background_Dialog_Kind Background_Dialog_For_Nba(int nba) noexcept;

// The Profile button opens the integrated-intensities dialog (Irf of
// absolute value 4), else the profile dialog.
bool Intensities_For_Irf(int irf) noexcept;

}  // namespace kestrel::ctlcraft
