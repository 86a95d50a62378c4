// SPDX-License-Identifier: GPL-3.0-or-later
// The 19 colour names of the scene files with their red, green and blue
// fractions, and the search that turns a colour name in a viewer text into
// those values. Shared by every writer of scene files. Depends on nothing.
#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace kestrel::engine {

struct Scene_Colour {
    const char* Name;
    float Red, Green, Blue;
};

// BLACK (0) .. GOLD (18).
extern const std::array<Scene_Colour, 19> Scene_Colours;

struct Scene_Colour_Hit {
    int Colour = 0;            // index in Scene_Colours
    std::size_t Position = 0;  // 0-based place of the name in the text
};

// The first colour found in an upper-case text, searched from GOLD down to
// BLACK, each name as 9 characters with its trailing blanks (so a name is
// found only when blanks or the end of a padded text follow it).
std::optional<Scene_Colour_Hit> Find_Scene_Colour(std::string_view text);

// The red, green and blue of a colour and 1.0 (4f5.2).
std::string Scene_Colour_Values(int colour);

}  // namespace kestrel::engine
