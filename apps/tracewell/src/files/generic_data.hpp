// SPDX-License-Identifier: GPL-3.0-or-later
// The plot description of the generic graphics window: the plot type, the
// sets (at most 40) with their point counts, options and labels, the
// title and legends, the X, Y and E arrays (one column per set), the
// file's lines and its block table. Filled by the ".gdf" reader and the
// ".seq" reader, drawn by the generic plots. Depends on nothing else.
#pragma once

#include <array>
#include <string>
#include <vector>

namespace kestrel::tracewell {

inline constexpr int Generic_Max_Sets = 40;
inline constexpr std::size_t Generic_Line_Length = 132;
inline constexpr std::size_t Generic_Label_Length = 40;

// The messages of the two readers and of the window.
inline constexpr const char* Gdf_No_Lines = "No lines could be read";
inline constexpr const char* Gdf_Bad_Plot_Count = "Error reading the number of Plots!";
inline constexpr const char* Gdf_Zero_Plots = "Number of plots to draw is zero!";
inline constexpr const char* Gdf_Incompatible_Blocks = "Plot information incompatible with the number of curves!";
inline constexpr const char* Gdf_No_Points = "Error reading the maximum points for curves!";
inline constexpr const char* Gdf_Bad_Point_Count = "Error in the number of points for this data set";
inline constexpr const char* Gdf_Bad_Data = "Error reading data!";
inline constexpr const char* Generic_Incompatible_Format = "Incompatible format for Graphics representation!";
inline constexpr const char* Seq_No_Blocks = "No Sequential Blocks was found!";
inline constexpr const char* Seq_Bad_Parameter_Count = "Error reading the number of Parameters!";
inline constexpr const char* Seq_Bad_Pattern_Count = "Error reading the number of Patterns!";
inline constexpr const char* Seq_Bad_Phase_Count = "Error reading the number of Phases!";
inline constexpr const char* Seq_Bad_Phase_Lines = "Error reading the Phase Parameters!";
inline constexpr const char* Seq_Bad_Parameter_Lines = "Error reading the Plot Parameters!";
inline constexpr const char* Seq_Too_Many_Curves = "Maximum number of curves attained!";

struct Generic_Graph_Data {
    int Window = 0;                      // the open generic window (0: closed)
    std::string Plot_Type = "polyl";     // "polyl", "scatt", "histo", "polar", "piech" or another word
    int Number_Of_Sets = 0;              // 0: nothing to draw
    std::array<int, Generic_Max_Sets> Points{};
    std::array<bool, Generic_Max_Sets> Legend{}, Error_Bar{}, Marker{}, Scatter{};
    std::array<std::string, Generic_Max_Sets> Labels{};
    std::string Title, X_Legend, Y_Legend;
    std::string File_Name;
    // X, Y and E: Rows x Number_Of_Sets, set k's column from (k - 1) Rows.
    int Rows = 0;
    std::vector<double> X, Y, E;
    std::vector<std::string> File_Lines;
    std::array<int, Generic_Max_Sets> Block_First{}, Block_Last{};  // 1-based lines, 0: none
    // Set by a read that succeeded, cleared when a read starts: a redraw
    // after a failed read draws the title screen, never what the failed
    // read left half-filled.
    bool Drawable = false;

    // 1-based point i of set k (1-based).
    double& x(int i, int k) { return X[cell(i, k)]; }
    double& y(int i, int k) { return Y[cell(i, k)]; }
    double& e(int i, int k) { return E[cell(i, k)]; }
    double x(int i, int k) const { return X[cell(i, k)]; }
    double y(int i, int k) const { return Y[cell(i, k)]; }
    double e(int i, int k) const { return E[cell(i, k)]; }
    std::size_t cell(int i, int k) const {
        return static_cast<std::size_t>(k - 1) * static_cast<std::size_t>(Rows) + static_cast<std::size_t>(i - 1);
    }
    // The arrays hold every point the counts name: the sets may be drawn.
    bool Consistent() const;
};

Generic_Graph_Data& Generic_Graph();

// The first number after the keyword on the first line of lines[first..last]
// that holds it, and how many numbers that line gives after it (0 when no
// line holds the keyword); at receives that line (0-based), unchanged
// otherwise. Both readers of the generic window take their counts so.
int Key_Value(const std::vector<std::string>& lines, int first, int last, const char* key, float& value,
              int* at = nullptr);

// Clears the four option arrays and the labels, the number of sets and the
// points, the title, legends and file name; the plot type becomes "polyl".
// The window handle, the file lines and the arrays stay.
void Initialise_Generic_Graph_Data();

// X, Y and E recreated with rows x sets zeros.
void Resize_Generic_Arrays(int rows, int sets);

}  // namespace kestrel::tracewell
