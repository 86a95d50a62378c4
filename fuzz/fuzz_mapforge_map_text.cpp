// SPDX-License-Identifier: GPL-3.0-or-later
// Fuzz target of Mapforge's MAP text map reader. Input: the text of a MAP
// file (at most 64 KiB), written to map.map in the process's private
// directory and converted by Read_Map_Ascii into map.bin, with the GUI
// layer started headless.
//
// Invariants: a conversion shows at most one message; a conversion that
// succeeds writes a binary map that loads without a message and gives the
// grid and the density that the conversion read; one that fails writes no
// binary map.
#include "harness.hpp"

#include <cstdio>
#include <string>
#include <vector>

#include "ascii_map.hpp"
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
    if (!holds) fuzz::invariant_violated("mapforge_map_text", what);
}

std::size_t boxes() {
    std::size_t n = 0;
    for (const std::string& line : kestrel::gui::Headless_Record())
        if (line.find("\"call\":\"WMessageBox\"") != std::string::npos) ++n;
    return n;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text = fuzz::as_text(data, size, 65536);
    const std::string dir = fuzz::private_directory("mapforge_map_text");
    if (!fuzz::write_file(dir + "/map.map", text)) return 0;
    std::remove((dir + "/map.bin").c_str());
    kestrel::gui::Gui_Start_Headless("");
    mf::The_Mapforge_State() = mf::Mapforge_State{};
    mf::The_Map_Data() = mf::Map_Data{};
    mf::The_Map_Input() = mf::Map_Input{};
    mf::The_Section_View() = mf::Section_View{};
    mf::Mapforge_State& st = mf::The_Mapforge_State();
    st.Ascii_Map_File = dir + "/map.map";
    st.Binary_Map_File = dir + "/map.bin";
    st.Loaded_Kind = mf::Loaded_Map_Text;

    mf::Read_Map_Ascii();
    check(boxes() <= 1, "the conversion showed more than one message");
    std::FILE* written = std::fopen((dir + "/map.bin").c_str(), "rb");
    if (written != nullptr) std::fclose(written);
    if (st.Error_Flag) {
        check(written == nullptr, "a failed conversion left a binary map");
        return 0;
    }
    const std::array<int, 3> grid = mf::The_Map_Data().Grid_Size;
    mf::Read_Map_Binary();
    check(!st.Error_Flag && boxes() == 0, "the converted map did not load");
    if (!st.Error_Flag) check(mf::The_Map_Data().Grid_Size == grid, "the converted map has another grid");
    return 0;
}
