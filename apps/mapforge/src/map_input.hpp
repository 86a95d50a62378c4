// SPDX-License-Identifier: GPL-3.0-or-later
// The settings of the map program's input file (".inp") besides the title,
// cell, atoms and grid that the map record holds, with the file's writer and
// reader. One instance for the whole run. Depends on lib/core, lib/crystal,
// lib/tables (element symbols), lib/formats (messages), the GUI layer's file
// selector and the program's state and map records.
#pragma once

#include <array>
#include <string>
#include <vector>

namespace kestrel::mapforge {

// The unit on which the input file (and a section file opened as a check)
// is read.
inline constexpr int Map_Input_Unit = 11;
// At most this many atoms are taken from one input file.
inline constexpr int Max_Input_Atoms = 800;

// Kinds of synthesis (Revavuz_Kind).
inline constexpr int Kind_Fobs = 1, Kind_Fcalc = 2, Kind_Difference = 3, Kind_Patterson_Fosq = 4,
                     Kind_Patterson_Fcsq = 5, Kind_Aabb = 6, Kind_User = 7;

struct Map_Input {
    std::string Spgr_Symbol;  // at most 20 characters, no trailing blanks
    int Revavuz_Kind = Kind_Fobs;
    float F000 = 0.0f;
    float Scale = 1.0f;
    float S_Min = 0.0f;
    float S_Max = 0.0f;
    float Sigma_Cut = 0.0f;
    std::string Reflection_File;  // file names: no trailing blanks, empty when blank
    // Columns of h, k, l, Fo, Fc, sigma, phase, A, B (1-based; 0 absent).
    std::array<int, 9> Columns{};
    std::string Atom_File;
    int List_Mode = 0;  // bit 1 list atoms, bit 2 distances and angles
    std::array<float, 3> List_Distances{};
    int Peak_Count = 0;
    std::array<std::array<float, 3>, 3> Transform_Matrix{};  // rows as read
    bool Binary_Flag = false;
};

Map_Input& The_Map_Input();

// Asks for the file name (file selector), writes the input file, sets
// Input_File. Cancelled when the selector is cancelled; Error_Flag with
// "Cannot open the input file" when it cannot be written.
void Write_Map_Input();

// Writes the input file of the current settings to path (through a
// temporary renamed over it, so a failure leaves an old file intact). False
// with "Cannot open the input file" shown and Error_Flag set on failure.
bool Write_Map_Input_File(const std::string& path);

// The lines of the input file for the current settings.
std::vector<std::string> Map_Input_Lines();

// Reads the input file open on Map_Input_Unit from its position to an "end"
// directive or the end of the file. Error_Flag on a read error ("Reading
// instructions on Input File") or a malformed directive (no message).
void Read_Map_Input();

}  // namespace kestrel::mapforge
