// SPDX-License-Identifier: GPL-3.0-or-later
// Latticeview's scene dialogs: symmetry (102), box limits (103), cell (105),
// axes (106), atoms (107 with pages 109, 114, 113), about (108), magnetic
// phase (110), magnetic operators (111), bonds (112 with pages 115, 116),
// graphics (117), lamp (118) and magnetic moment (120). They hold copies of
// the scene: Fill_Scene_Dialogs copies the scene in, the Enter and
// field-change handlers and the list buttons change the scene through the
// routines of its owners. Every routine leaves dialog 101 current, except
// Show_Viewer_Dialog, which leaves the dialog it shows current (the one the
// user types into).
#pragma once

#include <string>

namespace kestrel::latticeview {

// Registers the dialogs' resources (once per process is enough; again is
// harmless) and loads every dialog but 101 and the splash.
void Register_Scene_Dialogs();
void Load_Viewer_Dialogs();
// file_name: the current scene file, shown in status field 1006 unless
// status is off (the line then keeps a reader's message).
void Fill_Scene_Dialogs(const std::string& file_name, bool status = true);
void Show_File_Status(const std::string& file_name);
void Apply_Dialog_Enter(int dialog);
void Apply_Dialog_Change(int dialog, int field);

// The list buttons.
void Insert_Atom_From_Dialog();
void Delete_Atom_From_Dialog();
void Insert_Bond_From_Dialog();
void Delete_Bond_From_Dialog();
void Insert_Kvector_From_Dialog();
void Delete_Kvector_From_Dialog();
// Runs the list-button handler of push button id (1070, 1071, 1142, 1140,
// 1120, 1112, and the magnetic operators' 1131, 1132, 1137, 1138); false
// for any other button.
bool Run_List_Button(int id);

void Refresh_Atom_List();
void Refresh_Bond_List();
void Refresh_Kvector_List();
void Refresh_Magnetic_Lattice();
void Show_Atom_Pages();
void Show_Bond_Pages();

// Shows the dialog of a menu command (40009 About, 40013 Symmetry, 40021
// Cell, 40015 Atoms, 40016 Bonds, 40012 k vectors, 40019 magnetic
// operators, 40014 moment, 40029 graphics, 40026 lamp, 40023 axes, 40025
// box); false for any other command.
bool Show_Viewer_Dialog(int command);

// The texts of the lists' last rows.
inline constexpr const char* New_Atom_Row = "-New atom-";
inline constexpr const char* New_Bond_Row = "-New bond-";
inline constexpr const char* New_Kvector_Row = "-New k vector-";

}  // namespace kestrel::latticeview
