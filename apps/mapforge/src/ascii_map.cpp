// SPDX-License-Identifier: GPL-3.0-or-later
// The MAP text map and the section text file.
#include "ascii_map.hpp"

#include "binary_map.hpp"
#include "map_data.hpp"
#include "map_input.hpp"
#include "section_view.hpp"
#include "state.hpp"

#include "kestrel/core/fixed_text.hpp"
#include "kestrel/core/format.hpp"
#include "kestrel/core/text_numbers.hpp"
#include "kestrel/core/text_utils.hpp"
#include "kestrel/core/text_words.hpp"
#include "kestrel/core/units.hpp"
#include "kestrel/formats/formats_state.hpp"
#include "kestrel/formats/messages.hpp"
#include "kestrel/formats/structure_file.hpp"
#include "kestrel/instrument/map_stats.hpp"

#include <array>
#include <cmath>
#include <fstream>
#include <new>

namespace kestrel::mapforge {

namespace {

constexpr const char* Message_Open_Ascii = "Opening the Ascii File";
constexpr const char* Message_Grid = "Opening the Ascii File in MAP format (Grid Dimensions)";
constexpr const char* Message_Keyword = "Keyword DENSITY_MAP not provided!";
constexpr const char* Message_Data = "Error reading the Ascii File in MAP format (data)";
constexpr const char* Message_Open_Binary = "Opening the Binary File";

void fail(std::string_view message) {
    The_Mapforge_State().Error_Flag = true;
    formats::Error_Message(message);
}

// A line as the map reader takes it: its first 80 characters.
std::string first_80(const std::string& line) {
    std::string s = line.substr(0, std::min<std::size_t>(line.size(), 80));
    if (!s.empty() && s.back() == '\r') s.pop_back();
    return s;
}

std::string_view left_adjusted(std::string_view s) {
    const std::size_t p = s.find_first_not_of(" \t");
    return p == std::string_view::npos ? std::string_view{} : s.substr(p);
}

bool read_value(std::string_view token, float& v) {
    if (core::read_plain_real(token, v)) return true;
    return core::fmt_detail::read_real(token, -1, 0, v) == 0;
}

}  // namespace

void Read_Map_Ascii() {
    Mapforge_State& st = The_Mapforge_State();
    Map_Data& m = The_Map_Data();
    Map_Input& inp = The_Map_Input();
    const std::string file(core::trim_right(st.Ascii_Map_File));

    // The structure part ends at the grid line: the density lines that
    // follow may be longer than the 132 characters a gni line may hold (the
    // bond-valence maps write ten values of 14 characters to a line), so the
    // gni reader is given the lines before it.
    core::File_Line_List structure;
    {
        std::ifstream part(file);
        int number = 0;
        for (std::string l; std::getline(part, l);) {
            if (!l.empty() && l.back() == '\r') l.pop_back();
            const std::string head = first_80(l);
            // Lines 1 and 2 (the second is the title) are never the grid line.
            if (++number > 2 && left_adjusted(head).substr(0, 4) == "GRID") break;
            // The bond-valence maps' header lines (pair parameters with their
            // references) may run past column 132, where the gni reader stops
            // with an error; text the structure does not read is cut there.
            // A cell, group or atom line keeps its length, so that the reader
            // still refuses one that would lose a value.
            if (l.size() > 132) {
                const std::string key = core::Lower_Case(left_adjusted(l).substr(0, 4));
                if (key != "cell" && key != "spgr" && key != "spac" && key != "atom") l.resize(132);
            }
            structure.Lines.push_back(std::move(l));
        }
        structure.Line_Count = static_cast<int>(structure.Lines.size());
    }
    formats::Clear_Format_Error();
    formats::Read_Structure_File(file, m.Cell, m.Space_Group, m.Atoms, "GNI", std::nullopt, nullptr,
                                 &structure);
    if (formats::Format_Error_Flag()) return fail(formats::Format_Error_Message());

    std::ifstream in(file);
    if (!in) return fail(Message_Open_Ascii);
    std::string line;
    if (!std::getline(in, line)) return fail("The MAP file " + file + " ends before its title line");
    if (!std::getline(in, line)) return fail("The MAP file " + file + " ends before its title line");
    m.Title = core::fixed(first_80(line), 80);

    int line_number = 2;
    std::string grid_line;
    while (true) {
        if (!std::getline(in, line)) return fail("The MAP file " + file + " has no GRID line");
        ++line_number;
        const std::string head = first_80(line);
        const std::string_view s = left_adjusted(head);
        if (s.substr(0, 4) == "GRID") {
            grid_line = std::string(s.substr(4));
            break;
        }
    }

    inp.Revavuz_Kind = Kind_Fobs;
    inp.F000 = 0.0f;
    inp.Scale = 1.0f;

    std::array<float, 12> values{};
    std::array<int, 12> integers{};
    int count = 0;
    if (!core::GETNUM(grid_line, values, integers, count) || count < 9)
        return fail("The GRID line (line " + std::to_string(line_number) + ") of the MAP file " + file +
                    " does not hold nine integers");
    m.Grid_Size = {integers[0], integers[1], integers[2]};
    // Sizes below 1 (zero or negative) give no grid.
    // The refusals of the sizes name the grid line.
    const std::string grid_where =
        ": the GRID line (line " + std::to_string(line_number) + ") of the MAP file " + file;
    if (m.Grid_Size[0] < 1 || m.Grid_Size[1] < 1 || m.Grid_Size[2] < 1)
        return fail(std::string(Message_Grid) + grid_where + " gives a size below 1");

    if (!std::getline(in, line) || first_80(line).substr(0, std::min<std::size_t>(line.size(), 11)) != "DENSITY_MAP")
        return fail(Message_Keyword);

    // Each value takes at least one character and a separator: a grid the
    // rest of the file cannot hold is refused before anything is allocated.
    const std::size_t n = Grid_Point_Count(m.Grid_Size);
    {
        const std::streampos here = in.tellg();
        in.seekg(0, std::ios::end);
        const std::streampos end = in.tellg();
        in.seekg(here);
        if (here != std::streampos(-1) && end != std::streampos(-1) &&
            static_cast<unsigned long long>(n) > static_cast<unsigned long long>(end - here) / 2 + 1)
            return fail(std::string(Message_Data) + grid_where + " asks for more values than the file holds");
    }
    Map_Data out;
    try {
        out.Density.assign(n, 0.0f);
    } catch (const std::bad_alloc&) {
        return fail(std::string(Message_Data) + grid_where + " asks for more values than memory holds");
    }
    // The values line by line, so that one that does not read, or is not
    // finite (a NaN would spoil every contour and statistic), is named with
    // its line; the map is then not converted.
    std::size_t filled = 0, extra = 0;
    int value_line = line_number + 1;  // the DENSITY_MAP line
    auto bad_value = [&](std::string_view token, const char* why) {
        fail(std::string(Message_Data) + ": the density value \"" + std::string(token) + "\" on line " +
             std::to_string(value_line) + " of the MAP file " + file + " " + why);
    };
    while (std::getline(in, line)) {
        ++value_line;
        std::size_t at = 0;
        for (;;) {
            at = line.find_first_not_of(" \t\r", at);
            if (at == std::string::npos) break;
            const std::size_t end = std::min(line.find_first_of(" \t\r", at), line.size());
            const std::string_view token = std::string_view(line).substr(at, end - at);
            at = end;
            if (filled == n) {
                ++extra;
                continue;
            }
            float& v = out.Density[filled];
            if (!read_value(token, v)) return bad_value(token, "cannot be read");
            if (!std::isfinite(v)) return bad_value(token, "is not finite: nothing is converted");
            ++filled;
        }
    }
    if (filled < n) return fail(Message_Data);
    // Values beyond the grid's count: one line too many would shift every
    // later value by whole cells, so the map is not converted.
    if (extra > 0)
        return fail("The MAP file " + file + " holds " + std::to_string(n + extra) +
                    " density values for a grid of " + std::to_string(n) + " (" +
                    std::to_string(m.Grid_Size[0]) + " x " + std::to_string(m.Grid_Size[1]) + " x " +
                    std::to_string(m.Grid_Size[2]) + "): nothing is converted");

    instrument::Density_Grid_View view{out.Density.data(), m.Grid_Size[0], m.Grid_Size[1], m.Grid_Size[2]};
    instrument::Map_Statistics(view, m.Density_Max, m.Density_Min, m.Density_Mean, m.Density_Sigma);
    m.Box_Limits = {0, 1, 0, 1, 0, 1};
    for (int a = 0; a < 3; ++a) m.Box_Step[a] = 1.0f / static_cast<float>(m.Grid_Size[a]);
    in.close();

    out.Title = m.Title;
    out.Version = Map_Binary_Version;
    out.Cell = m.Cell;
    out.Space_Group = m.Space_Group;
    out.Atoms = m.Atoms;
    out.Grid_Size = m.Grid_Size;
    out.Density_Min = m.Density_Min;
    out.Density_Max = m.Density_Max;
    out.Box_Limits = m.Box_Limits;
    out.Box_Step = m.Box_Step;
    out.Density_Mean = m.Density_Mean;
    out.Density_Sigma = m.Density_Sigma;

    Map_File_Settings s;
    s.Binary_Map_File = st.Binary_Map_File;
    s.Atom_File = inp.Atom_File;
    s.Columns = inp.Columns;
    s.List_Mode = inp.List_Mode;
    s.List_Distances = inp.List_Distances;
    s.F000 = 0.0f;
    s.Scale = 1.0f;
    s.Revavuz_Kind = Kind_Fobs;
    s.S_Min = inp.S_Min;
    s.S_Max = inp.S_Max;
    s.Sigma_Cut = inp.Sigma_Cut;
    s.Peak_Count = 0;
    std::string bytes;
    if (!Map_Binary_Bytes(out, s, nullptr, bytes) ||
        !Write_Binary_File(std::string(core::trim_right(st.Binary_Map_File)), bytes))
        return fail(Message_Open_Binary);
}

std::vector<std::string> Section_Ascii_Lines(std::string& message) {
    const Map_Data& m = The_Map_Data();
    const Section_View& v = The_Section_View();
    std::vector<std::string> lines;
    message.clear();
    const int nx = m.Grid_Size[0], ny = m.Grid_Size[1], nz = m.Grid_Size[2];
    if (nx < 1 || ny < 1 || nz < 1 || m.Box_Density.size() != Box_Point_Count(m.Grid_Size) ||
        v.Section_Axis < 1 || v.Section_Axis > 3) {
        message = "There is no section of a map to write";
        return lines;
    }
    const int axis = v.Section_Axis;
    // The layer shown: that of the grid axis the section's layers step.
    const int layer = v.Layer[static_cast<std::size_t>(Layer_Axis(axis))];  // 1-based plane along it
    const int planes = (axis == 1 ? nz : axis == 2 ? nx : ny) + 1;
    if (layer < 1 || layer > planes) {
        message = "The layer " + std::to_string(layer) + " lies outside the map";
        return lines;
    }
    lines.push_back(core::fixed(m.Title, 80));
    std::string cell = "CELL ";
    for (float x : m.Cell.Lengths) core::put_fixed(cell, x, 12, 5);
    for (float x : m.Cell.Angles) core::put_fixed(cell, x, 12, 5);
    lines.push_back(std::move(cell));

    // a runs over the horizontal axis, b over the vertical one (0-based here).
    const int na = (axis == 1 ? nx : axis == 2 ? ny : nz) + 1;
    const int nb = (axis == 1 ? ny : axis == 2 ? nz : nx) + 1;
    const int l = layer - 1;
    lines.reserve(lines.size() + static_cast<std::size_t>(na) * nb);
    // The plain section grid of the view: the drawing keeps it up to date
    // only while no plane is shown, so with a plane the same grid is taken
    // from the box the values come from (the limits may have changed since).
    const int ha = axis == 1 ? 0 : axis == 2 ? 1 : 2, va = axis == 1 ? 1 : axis == 2 ? 2 : 0;
    const float u0 = v.Plane_Mode ? m.Box_Limits[static_cast<std::size_t>(2 * ha)] : v.Grid_Min[0];
    const float w0 = v.Plane_Mode ? m.Box_Limits[static_cast<std::size_t>(2 * va)] : v.Grid_Min[1];
    const float du = v.Plane_Mode ? m.Box_Step[static_cast<std::size_t>(ha)] : v.Grid_Step[0];
    const float dw = v.Plane_Mode ? m.Box_Step[static_cast<std::size_t>(va)] : v.Grid_Step[1];
    for (int a = 0; a < na; ++a) {
        for (int b = 0; b < nb; ++b) {
            const float u = u0 + static_cast<float>(a) * du;
            const float w = w0 + static_cast<float>(b) * dw;
            const std::size_t idx = axis == 1 ? m.box_index(a, b, l)
                                    : axis == 2 ? m.box_index(l, a, b)
                                                : m.box_index(b, l, a);
            std::string r;
            core::put_fixed(r, u, 10, 4);
            core::put_fixed(r, w, 10, 4);
            r += "   ";
            core::put_fixed(r, m.Box_Density[idx], 15, 3);
            lines.push_back(std::move(r));
        }
    }
    return lines;
}

void Write_Section_Ascii() {
    const std::string file(core::trim_right(The_Mapforge_State().Ascii_Map_File));
    std::string message;
    const std::vector<std::string> lines = Section_Ascii_Lines(message);
    if (lines.empty()) return fail(message);
    if (!core::Write_Records_Staged(file, lines, message)) return fail(Message_Open_Ascii);
}

void Open_Ascii_Map() {
    core::unit_close(Map_Input_Unit);
    const std::string file(core::trim_right(The_Mapforge_State().Ascii_Map_File));
    if (core::unit_open(Map_Input_Unit, file, core::Open_Status::Old, core::Open_Action::Read) != 0)
        fail(Message_Open_Ascii);
}

}  // namespace kestrel::mapforge
