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

void Read_Mapforge_Settings(std::string_view variable);
void Write_Mapforge_Settings(std::string_view variable);
// mode "w..." writes, anything else reads.
void Read_Last_Directory(std::string_view mode = {});

}  // namespace kestrel::mapforge
