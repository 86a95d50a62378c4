// SPDX-License-Identifier: GPL-3.0-or-later
// The VESTA project file of a refined job: it imports the structure CIF and
// a density grid by name and adds the plotting box, the bond-search rules
// and the polyhedra switches that the control file's comments of phase 1
// give (BOX on the cell line, CONN and POLY on the atom lines).
#include <algorithm>
#include <string>
#include <vector>

#include "kestrel/engine/job/held_outputs.hpp"
#include "kestrel/core/text_utils.hpp"
#include "kestrel/core/units.hpp"
#include "kestrel/engine/outputs/final_writers.hpp"
#include "kestrel/engine/outputs/structure_files2.hpp"
#include "kestrel/engine/services/services.hpp"
#include "kestrel/engine/services/session.hpp"
#include "structure_files2_common.hpp"
#include "kestrel/engine/control_file/data_file_names.hpp"

namespace kestrel::engine {

namespace {

using namespace structure_files;

// The text from 0-based position p on, left-adjusted in a field of n.
std::string left_adjusted(const std::string& s, std::size_t p, std::size_t n) {
    std::string t = p < s.size() ? s.substr(p) : std::string();
    const std::size_t f = t.find_first_not_of(' ');
    t = f == std::string::npos ? std::string() : t.substr(f);
    return padded(t, n);
}

}  // namespace

std::vector<std::string> Vesta_File_Lines(const Engine_Job& job) {
    const Engine_State& st = job.state;
    const std::string code = trimmed(engine_session().files.Control_Code);
    const int npatt = job.Pattern_Count();
    const int plot = std::max(st.r.run.Pattern_To_Plot, 1);
    std::vector<std::string> out;
    out.emplace_back("#VESTA_FORMAT_VERSION 3.1.9");
    out.emplace_back(" ");
    out.emplace_back(" ");
    out.emplace_back("CRYSTAL");
    out.emplace_back("TITLE");
    const std::string& title = st.kept.header.Title;
    out.push_back("  " + trimmed(title.size() > 4 ? title.substr(4, 146) : std::string()));
    out.emplace_back(" ");
    out.emplace_back("IMPORT_STRUCTURE");
    const std::string stem = npatt == 1 ? code : code + "_" + std::to_string(plot);
    // The files beside the ".vesta" file (the job's) are named bare, so that
    // the viewer opens them from its folder.
    out.push_back(Name_From_Control_Folder(stem + ".cif", code));
    out.emplace_back(" ");
    out.emplace_back("IMPORT_DENSITY 1");
    // Flipping ratios of phase 1 in pattern 1: the spin-density grid.
    const bool spin = st.kept.single_crystal.itypd == 2;
    out.push_back("+1.000000E+000 " + Name_From_Control_Folder(spin ? code + "_dens.pgrid" : stem + ".pgrid", code));
    out.emplace_back(" ");
    out.emplace_back("BOUND");
    const std::string cell = padded(st.r.phase[0].Cell_Comment, 80);
    const std::size_t box = core::Upper_Case(cell).find("BOX");
    out.push_back(box == std::string::npos ? "    -0.1      1.1      -0.1      1.1      -0.1     1.1 "
                                           : cell.substr(std::min<std::size_t>(box + 3, 80)));
    out.emplace_back("  0   0   0   0  0");
    out.emplace_back("SBOND");
    const Atom_Range r = atom_range(st, 1);
    std::vector<std::string> bonds, poly(static_cast<std::size_t>(r.count));
    int flag = 0;
    for (int a = 0; a < r.count; ++a) {
        const std::string t = padded(st.r.atoms[ix(r.first + a)].Atom_Comment, 80);
        if (trimmed(t).empty()) continue;
        const std::string u = core::Upper_Case(t);
        if (const std::size_t c = u.find("CONN"); c != std::string::npos) {
            std::string W = left_adjusted(t, c + 4, 80);
            const std::size_t k = W.find(' ');
            const std::string e = padded(W.substr(0, k), 2);
            W = left_adjusted(W, k, 80);
            const std::size_t j = W.find(' ');
            bonds.push_back(padded(e + "  " + W.substr(0, j + 1) + "  " + W.substr(j + 1), 80));
        }
        if (const std::size_t g = u.find("POLY"); g != std::string::npos) {
            poly[ix(a)] = left_adjusted(t, g + 4, 80).substr(0, 2);
            flag = 1;
        }
    }
    for (std::size_t i = 0; i < bonds.size(); ++i) {
        const std::string e = trimmed(padded(bonds[i].substr(0, bonds[i].find(' ')), 2));
        const int P = std::any_of(poly.begin(), poly.end(), [&](const std::string& p) { return trimmed(p) == e && !e.empty(); })
                          ? 1
                          : 0;
        out.push_back(fixed("(I3)", static_cast<int>(i + 1)) + "  " + trimmed(bonds[i]) +
                      setup_out::records("(5I3)", 0, 1, P, 0, 1).at(0));
    }
    out.emplace_back("  0 0 0 0");
    out.emplace_back(" ");
    out.emplace_back("STYLE");
    out.emplace_back("MODEL   2  1  0");
    out.emplace_back("SURFS   0  1  1");
    out.emplace_back("SECTS  96  0");
    out.push_back("POLYS  " + std::to_string(flag));
    return out;
}

void Write_Vesta_File(Engine_Job& job) {
    const std::vector<std::string> lines = Vesta_File_Lines(job);
    const std::string name = trimmed(engine_session().files.Control_Code) + ".vesta";
    int unit = 0;
    core::Find_Free_Unit(unit);
    std::string message;
    if (unit < 1 || core::unit_open_staged(unit, Held_Output_Name(name), &message) != 0) {
        Stop_Warning_Box(" => Error opening file: " + name + " " + message, 1);
        return;
    }
    for (const std::string& l : lines) core::unit_write_record(unit, l);
    core::unit_close(unit);
}

}  // namespace kestrel::engine
