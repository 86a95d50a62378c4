// SPDX-License-Identifier: GPL-3.0-or-later
// Fuzz target of Latticeview's scene-file reader. Input: the bytes of a scene
// file (at most 16 KiB), written to scene.qsc in the process's private
// directory and read twice by Read_Scene_File with the view passed, into a
// scene reset first. So that one input stays fast, an input with more than 6
// lines holding ATOM or more than 3 holding BOND or CONN is passed over (the
// bond search is quadratic in the positions of the atoms it pairs).
//
// Invariants: a read fails exactly when the file is empty or holds a cell
// line that gives no real cell, and then says why; after a read the view is a finite unit quaternion, the group is set,
// the cell (when one is set) and the box are finite with every lower bound of
// the box at most its upper bound, there are no more atoms than lines
// holding ATOM (MATOM included), every stored coordinate and every generated
// position lies in [0, 1) outside molecule mode, and the second read gives
// the same atoms and bond rules as the first.
#include "harness.hpp"

#include <cmath>
#include <string>
#include <vector>

#include "kestrel/core/text_utils.hpp"
#include "scene.hpp"

namespace {

namespace fuzz = kestrel::fuzz;
namespace lv = kestrel::latticeview;

constexpr std::size_t max_atom_lines = 6;
constexpr std::size_t max_bond_lines = 3;

bool finite_all(std::initializer_list<double> values) {
    for (double v : values)
        if (!std::isfinite(v)) return false;
    return true;
}

bool in_cell(const lv::Vec3& p) {
    for (double c : p)
        if (!(c >= 0.0 && c < 1.0)) return false;
    return true;
}

// What a second read must give again: the atoms and the bond rules.
std::string summary() {
    std::string s;
    for (const lv::Atom_Object& a : lv::The_Scene().atoms) {
        s += a.label + "|" + a.symbol + "|";
        for (double c : a.xyz) s += std::to_string(c) + ",";
        s += std::to_string(a.positions.size()) + (a.hidden ? "h" : "") + ";";
    }
    for (const lv::Bond_Object& b : lv::The_Scene().bonds)
        s += b.name1 + "-" + b.name2 + (b.by_symbol ? "s" : "l") + std::to_string(b.dmin) + ":" +
             std::to_string(b.dmax) + ";";
    return s;
}

void check_scene(bool ok, std::size_t size, const std::string& why, const lv::Quaternion& view,
                 std::size_t atom_lines) {
    if (fuzz::invariant_mode() == fuzz::Invariant_Mode::off) return;
    const char* target = "latticeview_scene";
    // A read fails on an empty file, and on a file whose cell line gives no
    // real cell (its reason names the line).
    const bool refused_cell = why.find(" is not a real cell") != std::string::npos;
    if (ok ? size == 0 : size > 0 && !refused_cell)
        fuzz::invariant_violated(target, "a read failed on a file with lines (but for its cell), or the reverse");
    if (!ok) {
        if (why.empty()) fuzz::invariant_violated(target, "a failed read without a reason");
        return;
    }
    const lv::Scene& s = lv::The_Scene();
    if (!finite_all({view[0], view[1], view[2], view[3]}) ||
        std::fabs(std::hypot(std::hypot(view[0], view[1]), std::hypot(view[2], view[3])) - 1.0) > 1e-9)
        fuzz::invariant_violated(target, "the view is not a finite unit quaternion after a read");
    if (!s.group) fuzz::invariant_violated(target, "no space group after a read");
    if (s.view_cell) {
        const lv::View_Cell& c = *s.view_cell;
        if (!finite_all({c.a, c.b, c.c, c.alpha, c.beta, c.gamma, c.volume}) || !(c.volume > 0.0))
            fuzz::invariant_violated(target, "a cell that is not finite, or has no volume, after a read");
    }
    if (!s.limits) {
        fuzz::invariant_violated(target, "no display box after a read");
    } else {
        const lv::Display_Limits& b = *s.limits;
        if (!finite_all({b.xmin, b.xmax, b.ymin, b.ymax, b.zmin, b.zmax}) || b.xmin > b.xmax || b.ymin > b.ymax ||
            b.zmin > b.zmax)
            fuzz::invariant_violated(target, "a display box that is not finite or not ordered after a read");
    }
    if (s.atoms.size() > atom_lines)
        fuzz::invariant_violated(target, "more atoms than lines holding ATOM after a read");
    for (const lv::Atom_Object& a : s.atoms) {
        if (!finite_all({a.xyz[0], a.xyz[1], a.xyz[2], a.radius}))
            fuzz::invariant_violated(target, "an atom with a value that is not finite");
        if (s.molecule_mode) continue;
        if (!in_cell(a.xyz)) fuzz::invariant_violated(target, "an atom's coordinates outside [0, 1)");
        for (const lv::Vec3& p : a.positions)
            if (!in_cell(p)) fuzz::invariant_violated(target, "a generated position outside [0, 1)");
    }
    if (!std::isfinite(s.polyhedron_distance_limit))
        fuzz::invariant_violated(target, "a polyhedron distance limit that is not finite");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text = fuzz::as_text(data, size, 16384);
    std::size_t atom_lines = 0, bond_lines = 0;
    for (std::string_view rest = text; !rest.empty();) {
        const std::string upper = kestrel::core::Upper_Case(fuzz::take_line(rest));
        if (upper.find("ATOM") != std::string::npos) ++atom_lines;
        if (upper.find("BOND") != std::string::npos || upper.find("CONN") != std::string::npos) ++bond_lines;
    }
    if (atom_lines > max_atom_lines || bond_lines > max_bond_lines) return 0;
    const std::string file = fuzz::private_directory("latticeview_scene") + "/scene.qsc";
    if (!fuzz::write_file(file, text)) return 0;

    lv::Reset_Scene();
    lv::Quaternion view{1, 0, 0, 0};
    std::string why;
    const bool ok = lv::Read_Scene_File(file, &view, false, &why);
    check_scene(ok, text.size(), why, view, atom_lines);
    const std::string first = summary();
    lv::Quaternion again{0, 0, 0, 1};
    const bool ok_again = lv::Read_Scene_File(file, &again, false, &why);
    check_scene(ok_again, text.size(), why, again, atom_lines);
    if (fuzz::invariant_mode() != fuzz::Invariant_Mode::off && ok && summary() != first)
        fuzz::invariant_violated("latticeview_scene", "a second read of the file gave other atoms or bonds");
    lv::Reset_Scene();
    return 0;
}
