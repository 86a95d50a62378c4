// SPDX-License-Identifier: GPL-3.0-or-later
// Mapforge's plot state: the kind of plot, the switches, the section axis
// and layers, the oblique box, the defined plane, the levels, the 3-D
// angles, the mouse, the iso-surface vertices and links and the values of
// the displayed section. One instance for the whole run; the shell's reset
// gives the start values, the plot mode keeps them from one visit to the
// next.
#pragma once

#include <array>
#include <string>
#include <vector>

#include "kestrel/core/math3d.hpp"

namespace kestrel::mapforge {

// Plot kinds.
inline constexpr int Plot_Contour_2D = 1;
inline constexpr int Plot_Fill_Contour_2D = 2;
inline constexpr int Plot_Contour_3D = 3;
inline constexpr int Plot_Isosurface = 4;

inline constexpr int Max_Levels = 20;
inline constexpr int Max_Iso_Vertices = 150000;

// One vertex of the iso-surface list: x, y, z (fractional, then turned
// Cartesian) and the group code its group's first vertex carries.
struct Iso_Vertex {
    float x = 0.0f, y = 0.0f, z = 0.0f, code = 0.0f;
};

// One entry of the links file: its atom number, the number of links and
// the linked entry numbers (1-based, as the file gives them).
struct Link_Entry {
    int atom = 0;
    int count = 0;
    std::array<int, 10> links{};
};

struct Section_View {
    bool Added_Layers = false;
    bool Show_Legend = false;
    bool Pointer_Active = false;
    bool Show_Atoms = false;
    bool Show_Peaks = false;
    bool Plane_Mode = false;
    int Plot_Kind = Plot_Contour_2D;
    bool Levels_In_Sigma = false;
    bool Levels_Fixed = false;
    std::array<std::string, Max_Levels> Legend_Texts{};
    int Level_Count = Max_Levels;
    int Layer_Range_Count = 1;
    std::array<float, 2> Density_Level_Range{};
    std::array<float, 2> Sigma_Level_Range{};
    float Iso_Sigma_Level = 1.5f;
    std::array<float, 4> Layer_Ranges{};
    std::array<float, 2> Added_Range{};
    std::array<int, 3> Layer{1, 1, 1};     // current layer (1-based grid plane) per grid axis
    // Per section axis (index axis - 1): set when the angle between the two
    // in-plane axes differs from 90 degrees.
    std::array<bool, 3> Oblique_Cell{};
    // 1 sections across grid axis 3 (layers along z), 2 across axis 1, 3 across axis 2.
    int Section_Axis = 1;
    std::array<float, 6> Cartesian_Box{};  // H_Min, H_Step, H_Max, V_Min, V_Step, V_Max (angstroms)
    std::array<float, 2> Plane_U_Range{};
    std::array<float, 2> Plane_V_Range{};
    float Plane_Offset = 0.0f;
    std::array<float, 4> Plane_Normal{};
    std::array<std::string, 3> Plane_Point_Texts{};
    bool User_Colours_Defined = false;
    int Picture_Bitmap = 0;
    float View_Azimuth = -90.0f;
    float View_Elevation = 22.5f;
    bool Iso_Frame_Fixed = false;
    // The plain section grid: fractional start, end and step (horizontal,
    // vertical, layer).
    std::array<float, 3> Grid_Min{};
    std::array<float, 3> Grid_Max{};
    std::array<float, 3> Grid_Step{};
    float Plane_Tilt = 0.0f;
    float Plane_Turn = 0.0f;
    core::Mat3<float> Iso_Rotation = core::Mat3<float>::identity();
    int Iso_Vertex_Count = 0;
    std::vector<Iso_Vertex> Iso_Vertices;  // at most Max_Iso_Vertices
    int Mouse_Button = 0;
    std::array<float, 2> Mouse_Position{};
    bool Links_Loaded = false;
    int Link_Count = 0;
    std::array<float, 3> Link_Centre{};
    std::vector<Link_Entry> Links;
    std::vector<core::Vec3<float>> Link_Fractional;
    std::vector<core::Vec3<float>> Link_Cartesian;
    // The displayed section: Section_Values[i + Section_Columns * j].
    int Section_Columns = 0;
    int Section_Rows = 0;
    std::vector<float> Section_Values;
    bool Sum_All = true;
    bool Sum_Positive = false;
    bool Sum_Negative = false;
    // The export names of the plot (PostScript and metafile/SVG).
    std::string PostScript_File;
    std::string Metafile_File;
};

Section_View& The_Section_View();

// The grid axis (0-based index of Layer) whose layers a section axis steps:
// z for 1 (xy planes), x for 2, y for 3.
inline int Layer_Axis(int section_axis) noexcept { return section_axis == 2 ? 0 : section_axis == 3 ? 1 : 2; }

}  // namespace kestrel::mapforge
