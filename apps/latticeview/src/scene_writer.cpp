// SPDX-License-Identifier: GPL-3.0-or-later
// The scene-file writer. Every line is one formatted record of the format
// layer, so the columns are those the reader and other programs expect; the
// whole file is built in memory and handed to the replacement write, which
// keeps it in a temporary beside the target until the last byte went out and
// renames it into place.
#include "scene_writer.hpp"

#include "magnetic.hpp"
#include "polyhedra.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <set>
#include <span>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "kestrel/core/fixed_text.hpp"
#include "kestrel/core/format.hpp"
#include "kestrel/core/replacement_file.hpp"
#include "kestrel/core/text_utils.hpp"
#include "kestrel/core/units.hpp"
#include "kestrel/symmetry/set_spacegroup.hpp"
#include "kestrel/symmetry/sym_op.hpp"
#include "kestrel/symmetry/symmetry_state.hpp"

namespace kestrel::latticeview {

namespace {

using core::Fmt_Value;

// One record of a format with its values.
void put(std::vector<std::string>& records, const core::Format& format,
         std::span<const Fmt_Value> values) {
    std::vector<std::string> out;
    core::format_write(format, values, out);
    records.insert(records.end(), out.begin(), out.end());
}

// The lines an object writer put on a stream, one record each.
void take_lines(std::vector<std::string>& records, const std::string& text) {
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) records.push_back(line);
}

// ---------------------------------------------------------------- operators
// modulo lattice translations: the rotation and the translation in 24ths
// reduced into 0..23, which holds every translation of a crystallographic
// group (halves, thirds, quarters, sixths, eighths, twelfths).
struct Op_Key {
    std::array<int, 9> r{};
    std::array<int, 3> t{};
    auto operator<=>(const Op_Key&) const = default;
};

int mod24(long v) {
    return static_cast<int>(((v % 24) + 24) % 24);
}

Op_Key key_of(const symmetry::Sym_Op& op) {
    Op_Key k;
    for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 3; ++j) k.r[3 * i + j] = op.Rotation_Part(i, j);
        k.t[i] = mod24(std::lround(static_cast<double>(op.Translation_Part[i]) * 24.0));
    }
    return k;
}

Op_Key compose(const Op_Key& a, const Op_Key& b) {
    Op_Key c;
    for (int i = 0; i < 3; ++i) {
        long t = a.t[i];
        for (int j = 0; j < 3; ++j) {
            int s = 0;
            for (int m = 0; m < 3; ++m) s += a.r[3 * i + m] * b.r[3 * m + j];
            c.r[3 * i + j] = s;
            t += static_cast<long>(a.r[3 * i + j]) * b.t[j];
        }
        c.t[i] = mod24(t);
    }
    return c;
}

// The set the generators span (with the identity), given up beyond limit
// elements: a crystallographic group has at most 192 modulo lattice
// translations, so more means the list is no such group.
std::set<Op_Key> closure(const std::vector<Op_Key>& generators, std::size_t limit) {
    Op_Key identity;
    identity.r = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    std::set<Op_Key> group{identity};
    std::vector<Op_Key> pending{identity};
    while (!pending.empty() && group.size() <= limit) {
        const Op_Key x = pending.back();
        pending.pop_back();
        for (const Op_Key& g : generators) {
            const Op_Key y = compose(x, g);
            if (group.insert(y).second) pending.push_back(y);
        }
    }
    return group;
}

std::set<Op_Key> operator_set(const symmetry::Space_Group_Data& group) {
    std::set<Op_Key> s;
    for (const symmetry::Sym_Op& op : group.Operators) s.insert(key_of(op));
    return s;
}

std::string operator_text(const symmetry::Space_Group_Data& group, std::size_t k) {
    if (k < group.Operator_Texts.size() && !core::trim(group.Operator_Texts[k]).empty())
        return std::string(core::trim(group.Operator_Texts[k]));
    std::string text;
    symmetry::Int_Sym_Op_To_Text(group.Operators[k].Rotation_Part,
                                 group.Operators[k].Translation_Part, text);
    return std::string(core::trim(text));
}

// ---------------------------------------------------------------- sections
void background_line(std::vector<std::string>& records) {
    static const core::Format format("(a,4f7.3)");
    const Rgba& c = The_Scene().background;
    const Fmt_Value v[] = {std::string_view("BKG"), c[0], c[1], c[2], c[3]};
    put(records, format, v);
}

void cell_line(std::vector<std::string>& records) {
    static const core::Format format("(a,6f10.4,a,4f7.3,2a)");
    const std::optional<View_Cell>& cell = The_Scene().view_cell;
    if (!cell) return;
    const Fmt_Value v[] = {std::string_view("CELL "),
                           cell->a,
                           cell->b,
                           cell->c,
                           cell->alpha,
                           cell->beta,
                           cell->gamma,
                           std::string_view(" COLOR"),
                           cell->colour[0],
                           cell->colour[1],
                           cell->colour[2],
                           cell->colour[3],
                           std::string_view(cell->multiple ? " MULTIPLE" : "         "),
                           std::string_view(cell->hidden ? " NODISPLAY" : "          ")};
    put(records, format, v);
}

void box_line(std::vector<std::string>& records) {
    static const core::Format format("(a,6f8.3)");
    const std::optional<Display_Limits>& b = The_Scene().limits;
    if (!b) return;
    const Fmt_Value v[] = {
        std::string_view("BOX"), b->xmin, b->xmax, b->ymin, b->ymax, b->zmin, b->zmax};
    put(records, format, v);
}

// The ROTAX line of a view. Its rounded axis is not of unit length, so the
// view the reader makes of it (the axis normalised) can round to a line
// that differs in a last digit; the line written is the one that the
// reader's view gives again (found in a step or two), so that saving a
// scene read from a saved file writes the same bytes. The view moves by the
// rounding only.
std::string rotax_record(const Quaternion& view) {
    static const core::Format format("(a,f9.3,3f9.5)");
    double angle = 0;
    Vec3 axis{};
    Quaternion_To_Axis_Angle(Quaternion_Normalised(view), angle, axis);
    const Fmt_Value v[] = {std::string_view("ROTAX "), angle, axis[0], axis[1], axis[2]};
    std::vector<std::string> out;
    core::format_write(format, v, out);
    return out.empty() ? std::string() : out.front();
}

// The view the reader takes from a ROTAX line.
std::optional<Quaternion> rotax_view(const std::string& line) {
    double r[4];
    const std::array<core::Fmt_Target, 4> targets{&r[0], &r[1], &r[2], &r[3]};
    if (core::list_read(std::string_view(line).substr(6), targets) != 0 ||
        !core::targets_finite(targets))
        return std::nullopt;
    return Quaternion_Normalised(Quaternion_From_Axis_Angle(r[0], {r[1], r[2], r[3]}));
}

void view_line(std::vector<std::string>& records, const Quaternion& view) {
    std::string line = rotax_record(view);
    for (int step = 0; step < 8; ++step) {
        const std::optional<Quaternion> back = rotax_view(line);
        if (!back) break;
        const std::string again = rotax_record(*back);
        if (again == line) break;
        line = again;
    }
    records.push_back(line);
}

void group_lines(std::vector<std::string>& records) {
    const std::optional<symmetry::Space_Group_Data>& group = The_Scene().group;
    if (!group) return;
    if (Group_Needs_Generators(*group)) {
        for (const std::string& g : Group_Generator_Texts(*group)) records.push_back("GENR " + g);
        return;
    }
    static const core::Format format("(2a)");
    const std::string symbol = core::fixed(group->HM_Symbol, 20);
    const Fmt_Value v[] = {std::string_view("SPACEG "), std::string_view(symbol)};
    put(records, format, v);
}

// ---------------------------------------------------------------- magnetic
// One block per magnetic description (the engine writes one per magnetic
// phase, and the reader keeps one description per block): its lattice
// letter, k vectors, SYMM operators each with its MSYM parts, then the
// magnetic atoms of that description, each a MATOM line and its SKP rows.
//
// The description holds the operators as they act: a centrosymmetric block
// was read with its operators doubled by the inversion, so the lattice is
// written without the "-" and the doubled list reads back to the same
// operators. SKP rows are written in crystal components (the moments along
// the cell axes), also for atoms read from spherical components, which are
// stored converted; SPHERICAL is therefore never written. Positions and
// phases are the stored ones (the position reduced into the cell with the
// phase shifted to give the same moments), which read back unchanged.
// A reduced coordinate just below 1 is written as 1.00000, which the reader
// would reduce to 0 with the phases shifted by -k: the writer does that
// itself (0 and the shifted phases, the same moments), so that the file reads
// back to what it says and saves again to the same bytes.
void written_site(const Magnetic_Atom_Object& atom, const Magnetic_Description& d, Vec3& xyz,
                  std::vector<double>& phases) {
    static const core::Format coordinate("(f9.5)");
    Vec3 shift{};
    xyz = atom.xyz;
    for (int c = 0; c < 3; ++c) {
        std::vector<std::string> out;
        const Fmt_Value v[] = {atom.xyz[c]};
        core::format_write(coordinate, v, out);
        if (!out.empty() && core::trim(out.front()) == "1.00000") {
            xyz[c] = 0.0;
            shift[c] = -1.0;
        }
    }
    phases.clear();
    for (const Moment_Component& m : atom.components) {
        double phase = m.phase;
        if (m.k_number >= 1 && static_cast<std::size_t>(m.k_number) <= d.kvectors.size()) {
            const Vec3& k = d.kvectors[static_cast<std::size_t>(m.k_number - 1)];
            phase += k[0] * shift[0] + k[1] * shift[1] + k[2] * shift[2];
        }
        phases.push_back(phase);
    }
}

// A scale or edge width in the F5.2 column of a MATOM line; a value too wide
// for it (100 or more) would print as asterisks, which do not read back: it
// is written in the width it needs after one blank.
std::string fitted_number(double x) {
    if (core::fits_field(x, core::Number_Field::F(5, 2))) return core::fmt_fixed(x, 5, 2);
    return " " + std::string(core::trim(core::fmt_fixed(x, 16, 2)));
}

void magnetic_atom_lines(std::vector<std::string>& records, const Magnetic_Atom_Object& atom,
                         const Magnetic_Description& d) {
    static const core::Format plain("(3a,3f9.5,4a)");
    static const core::Format envelope("(3a,3f9.5,4a,4f5.2,a)");
    static const core::Format edges("(3a,3f9.5,4a,4f5.2,a,4f5.2,2a,a)");
    static const core::Format row("(a,2i3,7f9.3,a,4f6.3)");
    // A label of the full 10 characters gets one blank after it, so that it
    // does not run into the symbol and the line reads back (as ATOM lines).
    std::string label = core::fixed(atom.label, 10);
    if (core::trim_right(label).size() == 10) label += ' ';
    const std::string symbol = core::fixed(atom.symbol, 2);
    const std::string_view group(atom.group ? " GROUP" : "      ");
    const std::string_view hidden(atom.hidden ? " NODISPLAY" : "          ");
    Vec3 xyz{};
    std::vector<double> phases;
    written_site(atom, d, xyz, phases);
    const std::string scale = fitted_number(atom.scale);
    const std::string width = fitted_number(atom.edge_width);
    std::vector<Fmt_Value> v{std::string_view("MATOM "), std::string_view(label), std::string_view(symbol),
                             xyz[0], xyz[1], xyz[2], std::string_view(" SCALE "), std::string_view(scale), group};
    const core::Format* format = &plain;
    if (atom.envelope) {
        format = atom.edge ? &edges : &envelope;
        v.emplace_back(std::string_view(" ENVELOP ENVELOPCOL "));
        for (double c : atom.envelope_colour) v.emplace_back(c);
        if (atom.edge) {
            v.emplace_back(std::string_view(" EDGE EDGECOL "));
            for (double c : atom.edge_colour) v.emplace_back(c);
            v.emplace_back(std::string_view(" RADIUS "));
            v.emplace_back(std::string_view(width));
        }
    }
    v.emplace_back(hidden);
    put(records, *format, v);
    for (std::size_t j = 0; j < atom.components.size(); ++j) {
        const Moment_Component& c = atom.components[j];
        const Fmt_Value r[] = {std::string_view("SKP "),
                               static_cast<long long>(c.k_number),
                               static_cast<long long>(c.msym_set),
                               c.coefficient[0].real(),
                               c.coefficient[1].real(),
                               c.coefficient[2].real(),
                               c.coefficient[0].imag(),
                               c.coefficient[1].imag(),
                               c.coefficient[2].imag(),
                               phases[j],
                               std::string_view(" COLOR "),
                               c.colour[0],
                               c.colour[1],
                               c.colour[2],
                               c.colour[3]};
        put(records, row, r);
    }
}

void magnetic_description_lines(std::vector<std::string>& records, const Magnetic_Description& d) {
    static const core::Format text("(2a)");
    static const core::Format kline("(a,3f8.4)");
    const std::string lattice = std::string(core::trim(d.lattice)).substr(0, 1);
    if (!lattice.empty()) {
        const Fmt_Value v[] = {std::string_view("LATTICE "), std::string_view(lattice)};
        put(records, text, v);
    }
    for (const Vec3& k : d.kvectors) {
        const Fmt_Value v[] = {std::string_view("K "), k[0], k[1], k[2]};
        put(records, kline, v);
    }
    for (std::size_t r = 0; r < d.symm_texts.size(); ++r) {
        const std::string op = core::fixed(d.symm_texts[r], 80);
        const Fmt_Value v[] = {std::string_view("SYMM "), std::string_view(op)};
        put(records, text, v);
        if (r >= d.msym_texts.size()) continue;
        for (const std::string& m : d.msym_texts[r]) {
            const std::string part = core::fixed(m, 80);
            const Fmt_Value w[] = {std::string_view("MSYM "), std::string_view(part)};
            put(records, text, w);
        }
    }
}

// The magnetic blocks, "{" to "}" each. A magnetic atom without components
// (its rows named nothing its block has) shows no moment and is not written:
// a MATOM line without SKP rows stores no atom. A description without such
// atoms is not written either: the reader stores a block's description at
// its first MATOM line, so such a block would not read back. A scene without
// magnetic atoms gets one empty block, which reads as no magnetic structure.
void magnetic_blocks(std::vector<std::string>& records) {
    const Magnetic_State& m = The_Magnetic();
    bool any = false;
    const auto written = [](const Magnetic_Atom_Object& a, std::size_t d) {
        return a.description == d && !a.components.empty();
    };
    for (std::size_t d = 0; d < m.descriptions.size(); ++d) {
        const bool used = std::any_of(m.atoms.begin(), m.atoms.end(),
                                      [&](const Magnetic_Atom_Object& a) { return written(a, d); });
        if (!used) continue;
        any = true;
        records.emplace_back("{");
        magnetic_description_lines(records, m.descriptions[d]);
        for (const Magnetic_Atom_Object& a : m.atoms)
            if (written(a, d)) magnetic_atom_lines(records, a, m.descriptions[d]);
        records.emplace_back("}");
    }
    if (!any) {
        records.emplace_back("{");
        records.emplace_back("}");
    }
}

// ---------------------------------------------------------------- fields
// The first value of the scene that its field in the lines above cannot
// hold: a number too wide for it would be written as asterisks, which no
// reader takes back. Described with its line's keyword and its field.
struct Field_Check {
    std::string why;
    void operator()(std::string_view what, double x, int w, int d) {
        if (!why.empty() || core::fits_field(x, core::Number_Field::F(w, d))) return;
        why = std::string(what) + " " + std::string(core::trim(core::fmt_general(x, 15, 7))) +
              " does not fit its field F" + std::to_string(w) + "." + std::to_string(d);
    }
    void operator()(std::string_view what, std::span<const double> v, int w, int d) {
        for (double x : v) (*this)(what, x, w, d);
    }
};

std::string unwritable_value() {
    Field_Check check;
    const Scene& scene = The_Scene();
    check("the background colour (BKG)", scene.background, 7, 3);
    if (const auto& c = scene.view_cell) {
        check("the cell (CELL)", std::array<double, 6>{c->a, c->b, c->c, c->alpha, c->beta, c->gamma}, 10, 4);
        check("the cell colour (CELL ... COLOR)", c->colour, 7, 3);
    }
    if (const auto& b = scene.limits)
        check("the box (BOX)", std::array<double, 6>{b->xmin, b->xmax, b->ymin, b->ymax, b->zmin, b->zmax}, 8, 3);
    for (const Atom_Object& a : scene.atoms) {
        const std::string what = "of the atom " + a.label;
        check("a coordinate " + what + " (ATOM)", a.xyz, 9, 5);
        check("the radius " + what + " (RADIUS)", a.radius, 6, 3);
        if (!a.table_colour) check("the colour " + what + " (COLOR)", a.colour, 6, 3);
    }
    for (const Bond_Object& b : scene.bonds) {
        const std::string what = " of the bond " + b.name1 + " " + b.name2 + (b.by_symbol ? " (CONN)" : " (BOND)");
        check("a distance" + what, std::array<double, 2>{b.dmin, b.dmax}, 7, 3);
        check("the radius" + what, b.radius, 7, 3);
        if (b.colour_given && !b.pair_sets.empty()) check("the colour" + what, b.pair_sets.front().first_colour, 6, 3);
    }
    for (const Polyhedron_Object& p : The_Polyhedra().objects) {
        const std::string what = " of the polyhedron " + p.label + " (POLY)";
        if (p.colour) check("the colour" + what, *p.colour, 6, 3);
        if (p.edge_flag) {
            check("the edge colour" + what, p.edge_colour, 6, 3);
            check("the edge width" + what, p.edge_width, 6, 3);
        }
    }
    const Magnetic_State& m = The_Magnetic();
    for (const Magnetic_Description& d : m.descriptions)
        for (const Vec3& k : d.kvectors) check("a propagation vector (K)", k, 8, 4);
    for (const Magnetic_Atom_Object& a : m.atoms) {
        const std::string what = " of the magnetic atom " + a.label;
        check("a coordinate" + what + " (MATOM)", a.xyz, 9, 5);
        for (const Moment_Component& c : a.components) {
            for (const auto& z : c.coefficient) {
                check("a moment coefficient" + what + " (SKP)", z.real(), 9, 3);
                check("a moment coefficient" + what + " (SKP)", z.imag(), 9, 3);
            }
            check("a phase" + what + " (SKP)", c.phase, 9, 3);
            check("a colour" + what + " (SKP ... COLOR)", c.colour, 6, 3);
        }
    }
    return check.why;
}

bool open_in_program(const std::string& name) {
    for (int unit = 1; unit <= core::Max_Unit_Number; ++unit)
        if (unit != core::Stdin_Unit && unit != core::Stdout_Unit && core::unit_is_open(unit) &&
            core::trim_right(core::unit_file_name(unit)) == name)
            return true;
    return false;
}

void fail(const std::string& message) {
    Scene_Writer_State& w = The_Scene_Writer();
    w.Scene_Write_Error = true;
    w.Scene_Write_Message = message;
}

}  // namespace

Scene_Writer_State& The_Scene_Writer() {
    static Scene_Writer_State state;
    return state;
}

bool Group_Needs_Generators(const symmetry::Space_Group_Data& group) {
    const std::string symbol = core::Lower_Case(std::string(core::trim(group.HM_Symbol)));
    if (symbol.empty() || symbol == "unknown") return true;
    // The symbol must give the same operators again (a generated group that
    // the library named after a table row in another setting would not).
    symmetry::Space_Group_Data rebuilt;
    symmetry::Set_SpaceGroup(core::trim(group.HM_Symbol), rebuilt);
    const bool failed = symmetry::Symmetry_Error() || rebuilt.Operators.empty();
    symmetry::Clear_Symmetry_Error();
    return failed || operator_set(rebuilt) != operator_set(group);
}

std::vector<std::string> Group_Generator_Texts(const symmetry::Space_Group_Data& group) {
    std::vector<std::string> texts;
    std::vector<Op_Key> kept;
    std::set<Op_Key> spanned = closure(kept, 192);
    for (std::size_t k = 0; k < group.Operators.size(); ++k) {
        const Op_Key op = key_of(group.Operators[k]);
        if (spanned.count(op) != 0) continue;
        kept.push_back(op);
        texts.push_back(operator_text(group, k));
        spanned = closure(kept, 192);
    }
    return texts;
}

void Write_Scene_Magnetic(std::ostream& out) {
    std::vector<std::string> records;
    magnetic_blocks(records);
    for (const std::string& r : records) out << r << '\n';
}

std::vector<std::string> Scene_File_Records(const Quaternion& view) {
    std::vector<std::string> records;
    background_line(records);
    cell_line(records);
    box_line(records);
    view_line(records, view);
    group_lines(records);
    // The display settings the reader takes from keywords of their own: a
    // molecule (atoms as given, no cell or axes, the box round the atoms)
    // and arrows starting at their atom; before the atoms, which molecule
    // mode keeps unreduced.
    const Scene& scene = The_Scene();
    if (scene.molecule_mode) records.emplace_back("MOLECULE");
    if (scene.primitives.arrow_displacement == 0.0) records.emplace_back("ARROW_DISP");
    std::ostringstream objects;
    Write_Atom_Lines(objects);
    Write_Bond_Lines(objects);
    Write_Scene_Magnetic(objects);
    Write_Poly_Lines(objects);
    take_lines(records, objects.str());
    return records;
}

void Write_Scene_File(const std::string& file_name, const Quaternion& view) {
    Scene_Writer_State& w = The_Scene_Writer();
    w = Scene_Writer_State{};
    const std::string name(core::trim_right(file_name));
    if (The_Scene().file_being_edited || open_in_program(name)) {
        fail(Scene_Being_Edited_Message);
        return;
    }
    if (const std::string why = unwritable_value(); !why.empty()) {
        fail(" The file " + name + " is not saved: " + why);
        return;
    }
    // The bytes go to a temporary beside the file and replace it only when
    // all of them were written; a folder where no temporary can be made
    // refuses the open (the old file is never written in place).
    std::string bytes;
    for (const std::string& r : Scene_File_Records(view)) bytes += r + "\n";
    core::Replacement_File file;
    if (!file.open(name)) {
        fail(Scene_Open_Error_Prefix + name);
        return;
    }
    file.write(bytes);
    if (!file.commit()) fail(Scene_Write_Error_Prefix + name);
}

}  // namespace kestrel::latticeview
