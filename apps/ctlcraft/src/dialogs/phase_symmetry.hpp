// SPDX-License-Identifier: GPL-3.0-or-later
// The phase symmetry dialog (148) of one phase: the operators from the
// space-group symbol (built by lib/symmetry), user-given operators with
// magnetic and displacement matrices, or operators with basis functions;
// its pages 145, 149 and 150. Stores into the job only on OK. Depends on
// the editor's shell, lib/symmetry and gui.
#pragma once

#include <array>
#include <string>

namespace kestrel::ctlcraft {

inline constexpr int Symmetry_Dialog = 148, Symmetry_Tabs = 1216;
inline constexpr int Symmetry_Page_Operators = 145, Symmetry_Page_Matrices = 149, Symmetry_Page_Irreps = 150;
inline constexpr int Symmetry_Source = 1236, Symmetry_Symbol = 1233, Symmetry_Automatic = 1246;
inline constexpr int Symmetry_Laue = 1235, Symmetry_Centric = 1238, Symmetry_Count = 1234, Symmetry_Grid = 1237,
                     Symmetry_Inversion_Reversal = 1248;
inline constexpr int Symmetry_Mag_Count = 1240, Symmetry_Mag_Grid = 1241, Symmetry_Dep_Count = 1249,
                     Symmetry_Dep_Grid = 1242;
inline constexpr int Symmetry_Basis_Count = 1251, Symmetry_Basis_Grid = 1244, Symmetry_Irrep_Count = 1250,
                     Symmetry_Complex = 1252, Symmetry_Irrep_Grid = 1243;

// Isy of the items of list 1236.
inline constexpr std::array<int, 3> Symmetry_Source_Isy = {0, -1, -2};
// The 14 items of the Laue list 1235.
extern const std::array<const char*, 14> Laue_List;

// The Laue list item of a group's Laue class as lib/symmetry names it (0: none).
int Laue_Item(const std::string& laue_class);

void Register_Symmetry_Dialog();

// Loads dialog 148 for phase c (1-based) with the calculation type jbt,
// fills and shows it; Run_Phase_Symmetry serves it until OK or Cancel.
void Open_Phase_Symmetry(int c, int jbt);
void Run_Phase_Symmetry();
void Dialog_Phase_Symmetry(int c, int jbt);

// Fills the three pages for an operator source (see the dialog).
void Fill_Symmetry_Pages(int c, int jbt, int isy, const std::string& symbol, int nsym, int magmat, int depmat);

}  // namespace kestrel::ctlcraft
