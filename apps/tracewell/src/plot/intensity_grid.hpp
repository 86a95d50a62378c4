// SPDX-License-Identifier: GPL-3.0-or-later
// The intensity grid of a series of loaded profiles that share one
// abscissa: the common abscissae inside an X window, one row per profile
// (its number or its sample temperature) and their intensities. One builder
// fills it for the contour map, the 3-D surface and stack and the OpenGL
// model; it checks the profiles first and leaves the previous grid as it
// was when they do not fit. Depends on plot_state and files/store.
#pragma once

#include <string>
#include <vector>

namespace kestrel::tracewell {

struct Intensity_Grid {
    int NGridX = 0;             // abscissae (at least 10 after a build)
    std::vector<float> GridX;   // GridX[i - 1], i = 1..NGridX, from profile 1
    int NGridY = 0;             // rows = patterns in the grid (at least 4)
    std::vector<float> GridY;   // per row the pattern number or the temperature
    std::vector<float> GridZ;   // GridZ(i, j) is GridZ[(i - 1) + NGridX (j - 1)]
    std::string GridYLegend;    // "Pattern" or "Temperature" (up to 30 characters)
    bool Allocated = false;     // a build has succeeded since start-up

    float Z(int i, int j) const {
        return GridZ[static_cast<std::size_t>(i - 1) + static_cast<std::size_t>(NGridX) * static_cast<std::size_t>(j - 1)];
    }
};

// The plotter's one grid.
Intensity_Grid& Grid();

// The refusals of the builder, in the order it checks them.
inline constexpr const char* Grid_Xspace_Refused = "Graphic type not permitted in present xspace";
inline constexpr const char* Grid_X_Size_Mismatch = "X Size mismatch data";
inline constexpr const char* Grid_X_Values_Differ = "X-values of different patterns are not equal ";
inline constexpr const char* Grid_Too_Few_Rows = "Data points along Y < 4";
inline constexpr const char* Grid_Too_Few_Columns = "Data points along X < 10";
// A profile range reaching outside the loaded profiles (never asked by the
// program's own callers, which clip the range; refused rather than read).
inline constexpr const char* Grid_Range_Outside = "Profiles outside the loaded ones";

// Builds the grid from profiles first..last over the abscissae of profile 1
// strictly between xlo and xhi. The x-space must be "2theta", "TOF", "mono",
// "Distance" or "Lambda"; every loaded profile must have as many abscissae
// as the next and the same values exactly; the grid needs 4 rows and 10
// columns. Rows are the temperatures of the profiles when the temperatures
// of all loaded profiles are ordered (rising, or falling, as the first two
// decide), else the profile numbers. failed and message report a refusal
// (the caller shows it after "ERROR: "); the previous grid stays then.
void Build_Grid_From_Profiles(float xlo, float xhi, int first, int last, bool& failed, std::string& message);

}  // namespace kestrel::tracewell
