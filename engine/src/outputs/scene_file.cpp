// SPDX-License-Identifier: GPL-3.0-or-later
// The scene file of a phase for the structure viewer: space group, cell,
// display box, view and background, the atoms with their viewer attributes
// and the bond, connectivity and polyhedron lines. The viewer texts come from
// the control file (the phase name, the cell line and the atom lines from
// their "#"); this routine only reads them. The caller opens and closes the
// unit.
#include <algorithm>
#include <array>
#include <cctype>
#include <cstdlib>
#include <string>
#include <string_view>

#include "kestrel/core/fixed_text.hpp"
#include "kestrel/core/text_utils.hpp"
#include "kestrel/engine/job/job.hpp"
#include "kestrel/engine/outputs/final_outputs.hpp"
#include "kestrel/engine/outputs/scene_colours.hpp"
#include "../setup/setup_output.hpp"
#include "structure_files1.hpp"

namespace kestrel::engine {

const std::array<Scene_Colour, 19> Scene_Colours{{
    {"BLACK", 0.00f, 0.00f, 0.00f},     {"WHITE", 1.00f, 1.00f, 1.00f},    {"YELLOW", 1.00f, 1.00f, 0.00f},
    {"RED", 1.00f, 0.00f, 0.00f},       {"GREEN", 0.00f, 1.00f, 0.00f},    {"BLUE", 0.00f, 0.00f, 1.00f},
    {"GREY", 0.50f, 0.50f, 0.50f},      {"VIOLET", 0.90f, 0.50f, 0.90f},   {"CYAN", 0.00f, 1.00f, 1.00f},
    {"BROWN", 0.54f, 0.27f, 0.07f},     {"DARKGREEN", 0.00f, 0.39f, 0.00f}, {"SEAGREEN", 0.18f, 0.54f, 0.34f},
    {"ORANGE", 1.00f, 0.64f, 0.00f},    {"SALMON", 0.97f, 0.50f, 0.44f},   {"PINK", 1.00f, 0.75f, 0.79f},
    {"DEEPPINK", 1.00f, 0.08f, 0.57f},  {"MAGENTA", 1.00f, 0.00f, 1.00f},  {"PURPLE", 0.63f, 0.12f, 0.94f},
    {"GOLD", 1.00f, 0.84f, 0.00f},
}};

std::optional<Scene_Colour_Hit> Find_Scene_Colour(std::string_view text) {
    for (int c = static_cast<int>(Scene_Colours.size()) - 1; c >= 0; --c) {
        const std::string name = setup_out::padded(Scene_Colours[static_cast<std::size_t>(c)].Name, 9);
        const std::size_t q = text.find(name);
        if (q != std::string_view::npos) return Scene_Colour_Hit{c, q};
    }
    return std::nullopt;
}

std::string Scene_Colour_Values(int colour) {
    const Scene_Colour& c = Scene_Colours[static_cast<std::size_t>(colour)];
    return setup_out::records("(4f5.2)", c.Red, c.Green, c.Blue, 1.0f).at(0);
}

namespace {

using setup_out::padded;
using setup_out::put;

std::string trim(std::string_view s) { return std::string(core::trim_right(s)); }
bool blank(std::string_view s) { return core::trim_right(s).empty(); }
std::string from(std::string_view s, std::size_t p) { return p < s.size() ? std::string(s.substr(p)) : std::string(); }

// The symbol of an ATOM line: two characters of the species, the first in
// upper case, the second in lower case or blank when a digit.
std::string element_symbol(std::string_view typ, std::size_t first) {
    const std::string t = padded(from(typ, first), 2);
    std::string s(2, ' ');
    s[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(t[0])));
    const unsigned char c = static_cast<unsigned char>(t[1]);
    s[1] = std::isdigit(c) ? ' ' : static_cast<char>(std::tolower(c));
    return padded(s, 4);
}

// The attribute text of an atom's viewer text t (80 characters): after its
// "#" up to the first of BOND, CONN, POLY (by that priority), with a colour
// name after COLOR turned into its red, green, blue and 1.0.
std::string attribute_text(const std::string& t) {
    const std::string u = core::Upper_Case(t);
    const std::size_t hash = u.find('#');
    const std::size_t start = hash == std::string::npos ? 0 : hash + 1;  // 0-based first character
    std::size_t end = t.size();
    for (const char* kw : {"BOND", "CONN", "POLY"})
        if (const std::size_t k = u.find(kw); k != std::string::npos) {
            end = k;
            break;
        }
    std::string attr = end > start ? t.substr(start, end - start) : std::string();
    attr = padded(attr, 132);
    const std::string ua = core::Upper_Case(attr);
    if (ua.find("COLOR") != std::string::npos)
        if (const auto hit = Find_Scene_Colour(ua)) attr = attr.substr(0, hit->Position) + Scene_Colour_Values(hit->Colour);
    return attr;
}

}  // namespace

void Write_Qsc_Scene(Engine_Job& job, int k, int first_atom, int unit, int host) {
    const Resettable& r = job.state.r;
    if (k < 1 || k > NPHT) return;
    const Phase_Control& pc = r.phase[static_cast<std::size_t>(k - 1)];
    // The magnetic block of a magnetic phase joining an earlier phase's file
    // is all such a call writes.
    if (host > 0) return structure_files::Write_Qsc_Magnetic_Block(job, k, first_atom, unit, host);

    const std::string name = padded(pc.Phase_Name, 164);
    const std::string u = core::Upper_Case(name.substr(0, 132));

    // View text: from the last of the view keywords present (in this order)
    // to the end of the name; then the background after "BKG".
    std::string view, bkg;
    for (const char* kw : {"ROTAX", "VIEW", "SVIEW", "ROTXYZ"})
        if (const std::size_t p = u.find(kw); p != std::string::npos) view = name.substr(p, 132);
    if (!blank(view)) {
        if (const std::size_t b = view.find("BKG"); b != std::string::npos) {
            bkg = view.substr(b + 3);
            view.resize(b);
        }
    } else if (const std::size_t b = u.find("BKG"); b != std::string::npos) {
        bkg = u.substr(b + 3);
    }
    if (!blank(bkg)) {
        if (const auto hit = Find_Scene_Colour(padded(bkg, 132))) bkg = Scene_Colour_Values(hit->Colour);
    }

    // Cell text and box text from the cell line's viewer text.
    const bool joint = host == -10;
    const std::string t = padded(pc.Cell_Comment, 80);
    const std::string tu = core::Upper_Case(t);
    const std::size_t hash = tu.find('#'), box_at = tu.find("BOX");
    std::string cell_text, box_text = "BOX   -0.15  1.15   -0.15  1.15    -0.15  1.15 ";
    if (box_at != std::string::npos) {
        const std::size_t start = hash == std::string::npos ? 0 : hash + 1;
        cell_text = box_at > start ? t.substr(start, box_at - start) : std::string();
        box_text = t.substr(box_at);
        if (joint) box_text = trim(box_text);
    } else if (hash != std::string::npos) {
        cell_text = t.substr(hash + 1);
    } else {
        cell_text = " DISPLAY MULTIPLE";
    }
    if (joint) cell_text = trim(cell_text);

    const std::string sg = padded(pc.Space_Group_Symbol, 20);
    put(unit, "!   FILE for Latticeview: generated automatically by Kestrel ");
    put(unit, "!Title: " + (joint ? trim(name) : name));
    if (joint && (pc.Isy == -1 || pc.Isy == 2)) {
        const int lines = std::clamp(pc.Sym_Line_Count, 0, static_cast<int>(pc.Sym_Lines.size()));
        for (int i = 0; i < lines; ++i) {
            const std::string& line = pc.Sym_Lines[static_cast<std::size_t>(i)];
            if (line.find("MSYM") != std::string::npos) continue;
            const std::string_view left = core::trim(line);
            const std::size_t gap = left.find(' ');
            const std::string_view rest = gap == std::string_view::npos ? std::string_view() : core::trim(left.substr(gap));
            put(unit, "GENR " + std::string(rest.substr(0, std::min(rest.size(), rest.find(' ')))));
        }
        if (pc.Cen == 2) put(unit, "GENR -x,-y,-z");
        switch (sg[0]) {
            case 'A': put(unit, "GENR x,y+1/2,z+1/2"); break;
            case 'B': put(unit, "GENR x+1/2,y,z+1/2"); break;
            case 'C': put(unit, "GENR x+1/2,y+1/2,z"); break;
            case 'I': put(unit, "GENR x+1/2,y+1/2,z+1/2"); break;
            case 'R':
                put(unit, "GENR x+2/3,y+1/3,z+1/3");
                put(unit, "GENR x+1/3 ,y+2/3,z+2/3");
                break;
            case 'F':
                put(unit, "GENR x+1/2,y+1/2,z");
                put(unit, "GENR x+1/2,y,z+1/2");
                break;
            default: break;
        }
    } else if (host == -1 && pc.Cen != 2) {
        put(unit, "SPACEG " + sg.substr(0, 1) + " 1");
    } else {
        put(unit, "SPACEG " + sg);
    }
    const auto& cell = r.phase_pattern[0][static_cast<std::size_t>(k - 1)].Cell_Parameters;
    setup_out::put_checked(unit, {"a", "b", "c", "alpha", "beta", "gamma"}, "the CELL line", "(a5,3f12.6,3f9.4,2x,a)",
                           "CELL ", cell[0], cell[1], cell[2], cell[3], cell[4], cell[5], cell_text);
    put(unit, box_text);
    if (!blank(view)) put(unit, trim(view));
    if (!blank(bkg)) put(unit, "BKG " + trim(bkg));
    if (host == -1) return structure_files::Write_Qsc_Magnetic_Block(job, k, first_atom, unit, host);

    // Atoms of the phase: the ones after the first first_atom of the table,
    // no further than the table's end.
    const int total = static_cast<int>(r.atoms.size());
    const int first = std::clamp(first_atom, 0, total);
    const int last = std::clamp(first_atom + pc.Nat, first, total);
    for (int a = first; a < last; ++a) {
        const Atom_Entry& at = r.atoms[static_cast<std::size_t>(a)];
        const bool magnetic_species = joint && (at.N_t & ~2) == 1;
        setup_out::put_checked(unit, {"x", "y", "z"}, "the ATOM line of " + trim(at.Atom),
                               "(a5,a6,2x,a4,2x,3f9.5,a2,a)", "ATOM ", padded(at.Atom, 6),
                               element_symbol(at.Typ, magnetic_species ? 1 : 0), at.Atom_Value[0], at.Atom_Value[1],
                               at.Atom_Value[2], "  ", trim(attribute_text(padded(at.Atom_Comment, 80))));
    }
    for (int a = first; a < last; ++a) {
        const std::string text = padded(r.atoms[static_cast<std::size_t>(a)].Atom_Comment, 80);
        if (blank(text)) continue;
        const std::string up = core::Upper_Case(text);
        for (const char* kw : {"BOND", "CONN", "POLY"})
            if (const std::size_t p = up.find(kw); p != std::string::npos) put(unit, text.substr(p));
    }
    if (joint) structure_files::Write_Qsc_Magnetic_Block(job, k, first_atom, unit, host);
}

}  // namespace kestrel::engine
