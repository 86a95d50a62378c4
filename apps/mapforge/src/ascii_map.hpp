// SPDX-License-Identifier: GPL-3.0-or-later
// The text forms of a density map: the MAP format (a gni structure, a GRID
// line, DENSITY_MAP and the values), converted into a binary map, and the
// section file ".asc" that the plot exports. Each works on Ascii_Map_File
// of the program state. Depends on lib/core, lib/formats, lib/instrument
// and the program's records.
#pragma once

#include <string>
#include <vector>

namespace kestrel::mapforge {

// Reads the MAP-format file Ascii_Map_File (the structure part through the
// gni reader, then the title, the grid and the density) and writes the
// binary map Binary_Map_File, replacing an old one only when complete.
// Error_Flag, with its message shown, on failure.
void Read_Map_Ascii();

// The lines of the section file for the current section of Box_Density
// (Section_Axis and its Layer of the plot state); empty, with message set,
// when there is no such section.
std::vector<std::string> Section_Ascii_Lines(std::string& message);

// Writes the section file Ascii_Map_File; an old file is replaced only when
// the new one is complete. Error_Flag, with its message, on failure.
void Write_Section_Ascii();

// Opens Ascii_Map_File on Map_Input_Unit as a check (nothing is read; the
// unit stays connected). "Opening the Ascii File" and Error_Flag on failure.
void Open_Ascii_Map();

}  // namespace kestrel::mapforge
