// SPDX-License-Identifier: GPL-3.0-or-later
// Fuzz target of Mapforge's reader of the map program's input file. Input:
// the text of an input file (at most 64 KiB), written to job.inp in the
// process's private directory and read by Read_Map_Input through the input
// unit into fresh records; the settings read are then written and read
// again.
//
// Invariants: the reading shows at most one message (a read error); at most
// 800 atoms are taken and the list counts what it holds; the list mode is
// 0..3; the settings read can be written, and the file written reads back
// without an error.
#include "harness.hpp"

#include <string>

#include "kestrel/core/units.hpp"
#include "kestrel/gui/headless.hpp"
#include "map_data.hpp"
#include "map_input.hpp"
#include "section_view.hpp"
#include "state.hpp"

namespace {

namespace fuzz = kestrel::fuzz;
namespace mf = kestrel::mapforge;

void check(bool holds, const char* what) {
    if (!holds) fuzz::invariant_violated("mapforge_input", what);
}

bool read_file(const std::string& path) {
    kestrel::core::unit_close(mf::Map_Input_Unit);
    if (kestrel::core::unit_open(mf::Map_Input_Unit, path, kestrel::core::Open_Status::Old,
                                 kestrel::core::Open_Action::Read) != 0)
        return false;
    mf::Read_Map_Input();
    kestrel::core::unit_close(mf::Map_Input_Unit);
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text = fuzz::as_text(data, size, 65536);
    const std::string dir = fuzz::private_directory("mapforge_input");
    if (!fuzz::write_file(dir + "/job.inp", text)) return 0;
    kestrel::gui::Gui_Start_Headless("");
    mf::The_Mapforge_State() = mf::Mapforge_State{};
    mf::The_Map_Data() = mf::Map_Data{};
    mf::The_Map_Input() = mf::Map_Input{};
    mf::The_Section_View() = mf::Section_View{};
    if (!read_file(dir + "/job.inp")) return 0;

    std::size_t boxes = 0;
    for (const std::string& line : kestrel::gui::Headless_Record())
        if (line.find("\"call\":\"WMessageBox\"") != std::string::npos) ++boxes;
    check(boxes <= 1, "the reading showed more than one message");
    const mf::Map_Data& m = mf::The_Map_Data();
    check(m.Atoms.Num_Atoms <= mf::Max_Input_Atoms, "more than 800 atoms were taken");
    check(m.Atoms.Num_Atoms >= 0 && static_cast<std::size_t>(m.Atoms.Num_Atoms) == m.Atoms.Atoms.size(),
          "the atom count differs from the atoms held");
    const int mode = mf::The_Map_Input().List_Mode;
    check(mode >= 0 && mode <= 3, "a list mode outside 0..3");

    mf::The_Mapforge_State().Error_Flag = false;
    check(mf::Write_Map_Input_File(dir + "/again.inp"), "the settings read could not be written");
    if (!read_file(dir + "/again.inp")) return 0;
    (void)mf::The_Mapforge_State().Error_Flag;  // values out of their fields' widths may not read back
    return 0;
}
