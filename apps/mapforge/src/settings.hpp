// SPDX-License-Identifier: GPL-3.0-or-later
// Mapforge's settings (colours, the twenty contour levels' colours and line
// styles, the browser) with their file "mapforge.set", and the last working
// directory with its directory file.
#pragma once

#include <array>
#include <string>
#include <string_view>

namespace kestrel::mapforge {

struct Level_Style {
    int colour_index = 197;   // palette colour 196 + level
    int line_style = 0;       // 0 and 1 solid, 2 dots, 3 dashes, 4 dot-dash
    int line_width = 1;
};

struct Rgb {
    int red = 0, green = 0, blue = 0;
};

struct Mapforge_Settings {
    std::string Settings_Path;
    int Background_Colour = 0;   // red + 256 green + 65536 blue
    int Foreground_Colour = 0;
    int Level_Colour_Set = 1;    // 1, 2 built-in sets, 3 the user's colours
    std::array<Level_Style, 20> Level_Styles{};
    std::array<Rgb, 20> User_Colours{};
    std::string Browser;
};

Mapforge_Settings& The_Mapforge_Settings();

// The built-in colour sets 1 and 2 (per level, red, green, blue).
const std::array<Rgb, 20>& Level_Colour_Set_Table(int set);

// Colours packed as red + 256 green + 65536 blue, and back.
int Pack_Rgb(const Rgb& colour);
Rgb Unpack_Rgb(int packed);
// The colour of palette entry 196 + level (level 1 to 20) for the current
// Level_Colour_Set: built-in set 1 or 2, or the user's colours (set 3).
Rgb Level_Palette_Colour(int level);
// The start values: set 1, every level with its palette entry, line style 0
// and width 1, colours 0, no browser, no path.
void Reset_Mapforge_Settings();

// Builds Settings_Path from the named variable (on Windows; HOME/.kss
// elsewhere), sets Suite_Directory from it and reads the file when it exists.
void Read_Mapforge_Settings(std::string_view variable);
void Write_Mapforge_Settings(std::string_view variable);
// mode "w..." writes the current directory into the directory file;
// anything else reads the last directory (kestool.set's LastD line first)
// into Work_Directory and makes it current.
void Read_Last_Directory(std::string_view mode = {});

}  // namespace kestrel::mapforge
