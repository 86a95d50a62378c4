// SPDX-License-Identifier: GPL-3.0-or-later
// Reflection marks of a trial cell: the state of the HKL Gen feature (space
// group, cell, slider bases and scales), the set-up dialog 157 that chooses
// the group and checks the conversion constants of the first profile, and
// the generation of the unique reflections of the group inside the plotted
// window as marks in the current x-space (stored in the plot's calculation
// marks, which the plot engine draws in calculation mode 4). Depends on
// files/store, plot (plot state, calculation marks), lib/symmetry
// (Set_SpaceGroup), lib/crystal (cell, reflection generation) and the gui
// layer.
#pragma once

#include <array>
#include <string>
#include <vector>

#include "kestrel/crystal/cell.hpp"
#include "kestrel/crystal/reflection_list.hpp"
#include "kestrel/gui/dlg.hpp"
#include "kestrel/symmetry/space_group_data.hpp"

namespace kestrel::tracewell {

inline constexpr int HKLGen_Setup_Dialog = 157;
inline constexpr int Setup_Symbol_Field = 1424;
inline constexpr int Setup_2Theta_Radio = 1020;
inline constexpr int Setup_Tof_Radio = 1021;
inline constexpr int Setup_Wavelength_Field = 1421;
inline constexpr int Setup_Dtt1_Field = 1422;
inline constexpr int Setup_Dtt2_Field = 1435;

// The value fields of the cell in the HKL Gen window (dialog 156), in the
// order a, b, c, alpha, beta, gamma.
inline constexpr std::array<int, 6> HKLGen_Value_Fields{1423, 1425, 1427, 1429, 1432, 1433};

// The cell parameters in the order a, b, c, alpha, beta, gamma.
enum Cell_Index : int { Cell_A = 0, Cell_B, Cell_C, Cell_Alpha, Cell_Beta, Cell_Gamma };

struct HKLGen_State {
    std::string Symbol = "P b m n";  // last accepted Hermann-Mauguin symbol
    std::string Crystal_System;      // trimmed crystal-system word of the last built group
    std::array<float, 6> Cell{5.0f, 5.0f, 5.0f, 90.0f, 90.0f, 90.0f};
    std::array<float, 6> Base{5.0f, 5.0f, 5.0f, 90.0f, 90.0f, 90.0f};
    std::array<float, 6> Divisor{200.0f, 200.0f, 200.0f, 200.0f, 200.0f, 200.0f};
    crystal::Crystal_Cell Crystal{};
    // The generated reflections behind the marks, in the marks' order
    // (increasing s), each with its multiplicity.
    std::vector<crystal::Hkl_Record> Reflections;
    bool Window_Open = false;
    std::string Message;
    // The group of the last generation, kept so that slider moves do not
    // rebuild an unchanged group.
    symmetry::Space_Group_Data Group{};
    std::string Group_Symbol;
};

HKLGen_State& HKLGen();

gui::Dialog_Resource HKLGen_Setup_Resource();

// The label of a mark: each index as an integer, preceded by one blank
// (" 1 0 -2").
std::string Hkl_Mark_Label(int h, int k, int l);

// The set-up dialog 157: status 0 when a group was accepted, -1 with the
// message otherwise ("Cancelled" for Cancel).
int HKLGen_Dialog(std::string& message);

// The limits in s = sin(theta)/lambda of the window xmin..xmax in an
// x-space for the conversion constants c1 (wavelength or dtt1) and c2
// (dtt2); false with the message for an x-space that has none.
bool Hkl_S_Limits(const std::string& xspace, float xmin, float xmax, float c1, float c2, float& s_min,
                  float& s_max, std::string& message);
// The abscissa of s in an x-space (one of the five that have limits).
float Hkl_Position(const std::string& xspace, float s, float c1, float c2);

// Regenerates the marks from the state's cell (already read) in the plot's
// x-space and window: status 0, or -1 with the message and the previous
// marks kept.
int Generate_Marks_From_State(std::string& message);
// Reads the cell from dialog 156 by the crystal system, then generates as
// Generate_Marks_From_State does. The message is blanked first.
int Generate_HKL_Marks(std::string& message);

}  // namespace kestrel::tracewell
