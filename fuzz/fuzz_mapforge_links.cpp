// SPDX-License-Identifier: GPL-3.0-or-later
// Fuzz target of Mapforge's links file reader (the ".enl" of the iso-surface
// view). Input: the text of a links file (at most 64 KiB), written to
// links.enl in the process's private directory and read by Read_Links_File
// over a map of three atoms in P -1, with the GUI layer started headless;
// the view with the links is then drawn.
//
// Invariants: a reading shows at most one message, and one exactly when it
// noted something it ignored; a file of fewer than 2 lines loads nothing;
// a loaded file has N = lines - 1 entries, each with an atom number of the
// map (or 0 for an empty entry), at most 10 links and every link naming one
// of the N entries; the centred positions are finite and centred.
#include "harness.hpp"

#include <cmath>
#include <string>

#include "iso_surface.hpp"
#include "kestrel/core/text_words.hpp"
#include "kestrel/crystal/cell.hpp"
#include "kestrel/gui/headless.hpp"
#include "kestrel/symmetry/set_spacegroup.hpp"
#include "map_data.hpp"
#include "section_view.hpp"
#include "state.hpp"

namespace {

namespace fuzz = kestrel::fuzz;
namespace mf = kestrel::mapforge;

void check(bool holds, const char* what) {
    if (!holds) fuzz::invariant_violated("mapforge_links", what);
}

std::size_t boxes() {
    std::size_t n = 0;
    for (const std::string& line : kestrel::gui::Headless_Record())
        if (line.find("\"call\":\"WMessageBox\"") != std::string::npos) ++n;
    return n;
}

const mf::Map_Data& links_map() {
    static const mf::Map_Data map = [] {
        mf::Map_Data m;
        kestrel::crystal::Build_Crystal_Cell({10, 8, 6}, {90, 90, 90}, m.Cell);
        kestrel::symmetry::Set_SpaceGroup("P -1", m.Space_Group);
        m.Atoms.Num_Atoms = 3;
        m.Atoms.Atoms.assign(3, {});
        m.Atoms.Atoms[0].Coords = {0.1f, 0.2f, 0.3f};
        m.Atoms.Atoms[1].Coords = {0.25f, 0.25f, 0.5f};
        m.Atoms.Atoms[2].Coords = {0.5f, 0.0f, 0.1f};
        return m;
    }();
    return map;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text = fuzz::as_text(data, size, 65536);
    const std::string dir = fuzz::private_directory("mapforge_links");
    if (!fuzz::write_file(dir + "/links.enl", text)) return 0;
    kestrel::gui::Gui_Start_Headless("");
    mf::The_Mapforge_State() = mf::Mapforge_State{};
    mf::The_Map_Data() = links_map();
    mf::The_Section_View() = mf::Section_View{};
    mf::The_Mapforge_State().Job_Code = dir + "/links";
    int lines = 0;
    kestrel::core::Count_File_Lines(dir + "/links.enl", lines);

    mf::Read_Links_File();
    const mf::Section_View& v = mf::The_Section_View();
    check(boxes() == (mf::Links_File_Notes().empty() ? 0u : 1u), "a message without a note, or more than one");
    if (lines < 2) {
        check(!v.Links_Loaded, "a file of fewer than 2 lines loaded links");
        return 0;
    }
    check(v.Links_Loaded, "a file of 2 lines or more loaded nothing");
    const int n = v.Link_Count;
    check(n == lines - 1 && v.Links.size() == static_cast<std::size_t>(n) &&
              v.Link_Fractional.size() == v.Links.size() && v.Link_Cartesian.size() == v.Links.size(),
          "the entry arrays do not hold N = lines - 1 entries");
    std::array<double, 3> sum{};
    for (std::size_t e = 0; e < v.Links.size(); ++e) {
        const mf::Link_Entry& entry = v.Links[e];
        check(entry.atom >= 0 && entry.atom <= 3, "an entry kept an atom number outside the map's atoms");
        check(entry.count >= 0 && entry.count <= 10, "an entry kept more than 10 links");
        for (int j = 0; j < entry.count; ++j)
            check(entry.links[static_cast<std::size_t>(j)] >= 1 && entry.links[static_cast<std::size_t>(j)] <= n,
                  "a link names no entry");
        for (std::size_t a = 0; a < 3; ++a) {
            check(std::isfinite(v.Link_Cartesian[e][a]), "a link position is not finite");
            sum[a] += v.Link_Cartesian[e][a];
        }
    }
    for (double s : sum) check(std::fabs(s) <= 1e-3 * std::max(1, n), "the links are not centred");
    check(v.Cartesian_Box[0] < v.Cartesian_Box[2] && v.Cartesian_Box[3] < v.Cartesian_Box[5],
          "the frame of the links is empty");
    mf::Draw_Iso_Surface_View();
    return 0;
}
