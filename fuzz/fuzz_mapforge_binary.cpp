// SPDX-License-Identifier: GPL-3.0-or-later
// Fuzz target of Mapforge's binary map reader. Input: the bytes of a binary
// map (at most 1 MiB), written to map.bin in the process's private directory
// and loaded by Read_Map_Binary into fresh records, with the GUI layer
// started headless (the error boxes close by themselves).
//
// Invariants: a load that fails shows at most one message; a load that
// succeeds leaves a grid of at least one point along each axis whose
// density array holds exactly nx ny nz values (no more than the file's bytes
// can hold) and a box of (nx+1)(ny+1)(nz+1) values, an atom list whose count
// is the number of records it holds, and extremes of the box that bound
// every finite box value.
#include "harness.hpp"

#include <cmath>
#include <string>

#include "binary_map.hpp"
#include "kestrel/gui/headless.hpp"
#include "map_data.hpp"
#include "map_input.hpp"
#include "section_view.hpp"
#include "state.hpp"

namespace {

namespace fuzz = kestrel::fuzz;
namespace mf = kestrel::mapforge;

void check(bool holds, const char* what) {
    if (!holds) fuzz::invariant_violated("mapforge_binary", what);
}

std::size_t error_boxes(std::size_t from) {
    std::size_t n = 0;
    const auto& rec = kestrel::gui::Headless_Record();
    for (std::size_t i = from; i < rec.size(); ++i)
        if (rec[i].find("\"call\":\"WMessageBox\"") != std::string::npos) ++n;
    return n;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes = fuzz::as_text(data, size, 1u << 20);
    const std::string file = fuzz::private_directory("mapforge_binary") + "/map.bin";
    if (!fuzz::write_file(file, bytes)) return 0;
    kestrel::gui::Gui_Start_Headless("");
    mf::The_Mapforge_State() = mf::Mapforge_State{};
    mf::The_Map_Data() = mf::Map_Data{};
    mf::The_Map_Input() = mf::Map_Input{};
    mf::The_Section_View() = mf::Section_View{};
    mf::The_Mapforge_State().Binary_Map_File = file;
    mf::The_Mapforge_State().Loaded_Kind = mf::Loaded_Binary;

    mf::Read_Map_Binary();
    const mf::Mapforge_State& st = mf::The_Mapforge_State();
    const mf::Map_Data& m = mf::The_Map_Data();
    if (st.Error_Flag) {
        check(error_boxes(0) <= 1, "a failed load showed more than one message");
        return 0;
    }
    check(error_boxes(0) == 0, "a load that succeeded showed a message");
    check(m.Grid_Size[0] >= 1 && m.Grid_Size[1] >= 1 && m.Grid_Size[2] >= 1, "a grid without points was taken");
    check(m.Density.size() == mf::Grid_Point_Count(m.Grid_Size), "the density does not hold the grid");
    check(4 * m.Density.size() <= bytes.size(), "more density values than the file holds");
    check(m.Box_Density.size() == mf::Box_Point_Count(m.Grid_Size), "the box does not hold the grid");
    check(m.Atoms.Num_Atoms >= 0 && static_cast<std::size_t>(m.Atoms.Num_Atoms) == m.Atoms.Atoms.size(),
          "the atom count differs from the atoms held");
    for (float v : m.Box_Density)
        if (std::isfinite(v) && std::isfinite(m.Density_Min) && std::isfinite(m.Density_Max))
            check(v >= m.Density_Min && v <= m.Density_Max, "a box value outside the box's extremes");
    return 0;
}
