// SPDX-License-Identifier: GPL-3.0-or-later
// Mapforge's program-wide state: the system kind, directories, job code,
// file names, the kind of file loaded and the flags every step reads and
// sets. One instance for the whole run. The map in memory, the map
// program's input settings and the plot state are records of their own.
#pragma once

#include <array>
#include <string>

namespace kestrel::mapforge {

// What was loaded (Mapforge_State::Loaded_Kind).
inline constexpr int Loaded_Input = 0;       // ".inp"
inline constexpr int Loaded_Binary = 1;      // ".bin"
inline constexpr int Loaded_Ascii = 2;       // ".asc"
inline constexpr int Loaded_Map_Text = 3;    // ".map"

struct Mapforge_State {
    std::string OS_Kind = "UNIX";    // "WIND" or "UNIX"
    char Dir_Separator = '/';
    std::string Suite_Directory;     // KESTREL
    std::string Work_Directory;
    std::string Job_Code;
    std::string Input_File;
    std::string Output_File;
    std::string Binary_Map_File;
    std::string Ascii_Map_File;
    int Loaded_Kind = Loaded_Input;
    bool Error_Flag = false;
    bool Cancelled = false;
    bool Input_Modified = false;
    bool Settings_Changed = false;
    bool Calculated = false;
    int View_Window = 0;
    std::array<int, 5> Saved_Menu_States{};
};

Mapforge_State& The_Mapforge_State();

}  // namespace kestrel::mapforge
