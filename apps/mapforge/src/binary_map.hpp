// SPDX-License-Identifier: GPL-3.0-or-later
// The binary map: the little-endian stream through which the map program
// hands a density map over (title, version, the cell, group and atom blocks
// of the library's binary structure stream, the calculation settings, the
// grid and box, the statistics, the density and the peaks), its readers and
// the writer the MAP-text conversion uses. Depends on lib/core, lib/crystal,
// lib/symmetry, lib/formats (messages) and the program's records.
#pragma once

#include "map_data.hpp"
#include "map_input.hpp"
#include "section_view.hpp"
#include "state.hpp"

#include <array>
#include <functional>
#include <iosfwd>
#include <string>
#include <string_view>

namespace kestrel::mapforge {

// The version the binary maps written by this program carry.
inline constexpr const char* Map_Binary_Version = "04.06";

// Steps of other modules that the load calls; the shell sets them. Each
// does nothing while unset.
struct Map_Load_Hooks {
    // Runs the map program on Input_File; sets Error_Flag when it failed.
    std::function<void()> Run_Map_Calculation;
    // Puts the plot state back to its start values.
    std::function<void()> Reset_Section_View;
    // After a load that succeeded: the menu enables the map commands.
    std::function<void()> Map_Loaded;
};
Map_Load_Hooks& The_Map_Load_Hooks();

// The binary map beside an input or text map: the name up to and including
// its last '.' (of the file name, not of a directory) followed by "bin";
// ".bin" appended to a name without one.
std::string Binary_Map_Name(std::string_view name);

// What a load may overwrite before it fails part-way: taken before the
// load and put back when it fails, so that a damaged file leaves the map
// that was loaded as it was (Error_Flag stays set).
struct Loaded_Map {
    Map_Data data;
    Map_Input input;
    Section_View view;
    Mapforge_State state;
};
Loaded_Map Take_Loaded_Map();
void Restore_Loaded_Map(Loaded_Map&& kept);

// Loads the binary map of Binary_Map_File (derived first from Input_File or
// Ascii_Map_File by Loaded_Kind). With run_calculation and an input file
// loaded, the map program runs first. Error_Flag on any failure, with the
// message of the item that could not be read.
void Read_Map_Binary(bool run_calculation = false);

// Items 1 to 28 from an open stream into the map, the input settings and
// the state. A failing item shows its group's message, sets Error_Flag and
// stops. A grid whose density cannot be in the bytes left is refused here
// with the density message, before anything is allocated for it.
void Read_Map_Header(std::istream& in);
// Item 29 into Density (allocated by Allocate_Map_Arrays), then Fill_Map_Box.
void Read_Map_Density(std::istream& in);
// Item 30 into Atoms when Peak_Count is 1 or more.
void Read_Map_Peaks(std::istream& in);

// Items 6 to 19 of the stream: the settings of the calculation.
struct Map_File_Settings {
    std::string Input_File;
    std::string Binary_Map_File;
    std::string Reflection_File;
    std::string Atom_File;
    std::array<int, 9> Columns{};
    int List_Mode = 0;
    std::array<float, 3> List_Distances{};
    float F000 = 0.0f;
    float Scale = 1.0f;
    int Revavuz_Kind = 1;
    float S_Min = 0.0f;
    float S_Max = 0.0f;
    float Sigma_Cut = 0.0f;
    int Peak_Count = 0;
};

// The whole stream of a map: items 1 to 29 from map (its Title, Version,
// Cell, Space_Group, Atoms, Grid_Size, Density_Min/Max, Box_Limits,
// Box_Step, Density_Mean/Sigma and Density) and settings, and item 30 from
// peaks when settings.Peak_Count is 1 or more. False (bytes incomplete) when
// the group or atom writer refuses its record or Density does not hold the
// grid.
bool Map_Binary_Bytes(const Map_Data& map, const Map_File_Settings& settings,
                      const crystal::Atom_List* peaks, std::string& bytes);

// The position of the first (or, with last, the last) '.' of the file-name
// part of a path (after its last '/'), npos when that part holds none: a
// dot in a directory name is no extension.
std::size_t Name_Dot(std::string_view path, bool last) noexcept;

// Writes bytes to path through a temporary renamed over it; false (an old
// file untouched) when it cannot be written.
bool Write_Binary_File(const std::string& path, const std::string& bytes);

}  // namespace kestrel::mapforge
