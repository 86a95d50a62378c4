// SPDX-License-Identifier: GPL-3.0-or-later
// The scene-file reader. A qsc scene file is a list of keyword lines; a gni
// structure file opens through the same reader, since its CELL, SPGR and
// ATOM lines are the same keywords. A keyword counts anywhere in a line (it
// is searched in the line's upper-case copy, so MATOM also holds ATOM and a
// keyword inside a trailing comment counts); its values are read in free
// form from the rest of the line after the keyword, in the line's own case,
// and whatever follows them is ignored. A value that does not read skips the
// keyword's effect: a scene file is often written by hand or by another
// program while the viewer shows it. What would make the picture wrong is
// never passed over in silence: a CELL line that does not read refuses the
// file, and each ATOM line whose coordinates do not read is named in the
// notes the caller shows, as is each other value passed over (a view, a
// colour, a radius, a bond, a polyhedron, a space group that falls back to
// P 1, a magnetic lattice, operator or SKP row) and each value that reads
// but that the writer's field could not hold (it would be saved as
// asterisks).
//
// The file is loaded whole (the structure readers' line list: lines cut to
// 256 characters, the end-of-line characters of any system removed) before
// the scene is touched, so a file that does not open, or holds nothing,
// leaves the scene exactly as it was and the caller says why.
#include "scene.hpp"
#include "scene_lines.hpp"
#include "magnetic.hpp"
#include "polyhedra.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <filesystem>
#include <limits>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "kestrel/core/fixed_text.hpp"
#include "kestrel/core/format.hpp"
#include "kestrel/core/math3d.hpp"
#include "kestrel/core/text_utils.hpp"
#include "kestrel/core/text_words.hpp"
#include "kestrel/crystal/cell.hpp"
#include "kestrel/crystal/crystal_state.hpp"
#include "kestrel/formats/file_lines.hpp"
#include "kestrel/formats/formats_state.hpp"
#include "kestrel/formats/gni_keywords.hpp"
#include "kestrel/symmetry/sym_op.hpp"
#include "kestrel/symmetry/symmetry_state.hpp"

namespace kestrel::latticeview {

namespace {

// Widths of the texts a line gives: a space-group symbol or generator, a
// label, a chemical symbol, and the words of an ATOM line (at most 10 of at
// most 50 characters).
constexpr std::size_t group_text_width = 80;
constexpr std::size_t label_width = 10;
constexpr std::size_t symbol_width = 2;
constexpr std::size_t word_count = 10;
constexpr std::size_t word_width = 50;

// Continuous reading retries the open at once: another program may be
// rewriting the file at that moment. Ten tries of a failed open cost a few
// system calls each; the caller paces the re-reads.
constexpr int continuous_open_tries = 10;

constexpr double degree = 3.14159265358979323846 / 180.0;
double cosd(double x) { return std::cos(x * degree); }
double sind(double x) { return std::sin(x * degree); }

// Two names of the given width (cut to it, a shorter one blank-padded) and
// two reals, as the BOND and CONN lines give them; false unless all four
// read.
struct Named_Pair {
    std::string name1, name2;
    double dmin = 0, dmax = 0;
};
bool read_named_pair(std::string_view text, std::size_t width, Named_Pair& pair) {
    // A name left at the fill character was a null value: not read.
    constexpr char unread = '\0';
    std::string n1(width, unread), n2(width, unread);
    double d[2] = {std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::quiet_NaN()};
    const std::array<core::Fmt_Target, 4> targets{&n1, &n2, &d[0], &d[1]};
    if (core::list_read(text, targets) != 0 || !core::targets_finite(targets)) return false;
    if (n1[0] == unread || n2[0] == unread) return false;
    pair = {n1, n2, d[0], d[1]};
    return true;
}

std::string trimmed(std::string_view s) { return std::string(core::trim_right(s)); }

// Values of one read kept from line to line. The magnetic-block values
// (block flag, magnetic-form and spherical flags, group flag, moment scale)
// are read here so that a block's own lines find them set.
struct Reader_State {
    Rgba colour{0.5, 0.5, 0.5, 1.0};
    double radius = 1.0;
    double moment_scale = 1.0;
    int atom_lines = 0;
    bool first_generator_block = true;
    bool in_block = false;
    bool magnetic_form = false, spherical = false, group_flag = false;
    std::vector<int> skipped_atom_lines;  // 1-based numbers of the ATOM (and MATOM) lines left out
    int unreadable_box_line = 0;          // 1-based number of the first BOX line that does not read
    // Values passed over (they do not read, or do not fit the writer's
    // field), each with its 1-based line number, for the status line.
    std::vector<std::pair<int, std::string>> notes;
    void note(std::size_t line, std::string text) { notes.emplace_back(static_cast<int>(line), std::move(text)); }
};

// The view keywords, each replacing the view when its values read; one that
// does not read is noted with its line (number) and leaves the view.
void read_view_keywords(const Scene_Line& line, std::size_t number, Quaternion& view, Reader_State& state) {
    auto unread = [&](std::string_view key) {
        state.note(number, "a " + std::string(key) + " whose values cannot be read; the view is kept");
    };
    if (line.has("VIEW")) {
        std::array<double, 3> v{};
        if (!read_reals(line.value("VIEW"), v)) unread("VIEW");
        else {
            const double n = std::hypot(v[0], v[1], v[2]);
            if (n > 1e-5 && std::isfinite(n)) {
                for (double& c : v) c /= n;
                const double angle = std::acos(std::clamp(v[2], -1.0, 1.0)) / degree;
                const Vec3 u{-v[1], v[0], 0.0};
                const double m = std::hypot(u[0], u[1]);
                if (m > 1e-5) {
                    const double s = sind(angle / 2);
                    view = Quaternion_Normalised({cosd(angle / 2), s * u[0] / m, s * u[1] / m, 0.0});
                }
            }
        }
    }
    if (line.has("ROTXYZ")) {
        std::array<double, 3> r{};
        if (!read_reals(line.value("ROTXYZ"), r)) unread("ROTXYZ");
        else {
            const Quaternion qx{cosd(r[0] / 2), sind(r[0] / 2), 0, 0};
            const Quaternion qy{cosd(r[1] / 2), 0, sind(r[1] / 2), 0};
            const Quaternion qz{cosd(r[2] / 2), 0, 0, sind(r[2] / 2)};
            // The rotation about x applies first.
            view = Quaternion_Normalised(Quaternion_Product(Quaternion_Product(qz, qy), qx));
        }
    }
    if (line.has("ROTAX")) {
        std::array<double, 4> r{};
        if (!read_reals(line.value("ROTAX"), r))
            unread("ROTAX");
        else
            view = Quaternion_Normalised(Quaternion_From_Axis_Angle(r[0], {r[1], r[2], r[3]}));
    }
    if (line.has("SPHER")) {
        std::array<double, 2> r{};
        // SPHERICAL (the magnetic block's components) is no view.
        if (!read_reals(line.value("SPHER"), r)) {
            if (!line.has("SPHERICAL")) unread("SPHER");
        } else {
            const double theta = r[0], phi = r[1];
            const Vec3 u{-sind(phi) * sind(theta), cosd(phi) * sind(theta), 0.0};
            const double m = std::hypot(u[0], u[1]);
            if (m > 1e-5) {
                const double s = sind(theta / 2);
                view = Quaternion_Normalised({cosd(theta / 2), s * u[0] / m, s * u[1] / m, 0.0});
            }
        }
    }
}

// A generator text that reads as an operator; other GENR lines are skipped,
// so that a block of any length builds a group from the lines that read.
bool generator_reads(const std::string& text) {
    core::Mat3<int> rotation{};
    core::Vec3<float> translation{};
    symmetry::Read_Sym_Op_Text(text, 1, rotation, &translation);
    const bool ok = !symmetry::Symmetry_Error();
    symmetry::Clear_Symmetry_Error();
    return ok;
}

// The CELL line. Six values that read give the cell, when they span one (a
// file with a CELL line that does not read, or gives no cell, is refused
// before the scene is touched); a cell that the library refuses (values
// beyond a single-precision real) changes nothing.
void read_cell_line(const Scene_Line& line, bool hidden, const Rgba* colour) {
    std::array<double, 6> p{};
    if (!read_reals(Blank_Parenthesised(line.value("CELL")), p)) return;
    for (double v : p)
        if (!core::fits_float(v)) return;
    crystal::Crystal_Cell cell{};
    crystal::Build_Crystal_Cell({static_cast<float>(p[0]), static_cast<float>(p[1]), static_cast<float>(p[2])},
                                {static_cast<float>(p[3]), static_cast<float>(p[4]), static_cast<float>(p[5])},
                                cell);
    const bool library_cell = !crystal::Cell_Error();
    crystal::Clear_Cell_Error();
    if (!library_cell || !Set_View_Cell({p[0], p[1], p[2]}, {p[3], p[4], p[5]})) return;
    Scene& scene = The_Scene();
    scene.crystal_cell = cell;
    if (scene.view_cell) {
        scene.view_cell->hidden = hidden;
        scene.view_cell->multiple = line.has("MULTIPLE");
        // The writer saves the cell's colour on its line, so that a saved
        // scene opens with it again.
        if (colour) scene.view_cell->colour = *colour;
    }
}

// The ATOM line (and a MATOM line outside a magnetic block): label, symbol
// and x, y, z from its first five words.
void read_atom_line(const Scene_Line& line, int line_number, bool hidden, Reader_State& state) {
    const std::string part = Blank_Parenthesised(line.value("ATOM"));
    std::vector<std::string> words(word_count, std::string(word_width, ' '));
    int count = 0;
    core::Split_Words_Quoted(part, words, count);
    Vec3 xyz{};
    for (std::size_t k = 0; k < 3; ++k) {
        std::array<double, 1> x{};
        if (!read_reals(words[k + 2], x)) {
            state.skipped_atom_lines.push_back(line_number);
            return;
        }
        xyz[k] = x[0];
    }
    const std::string label = trimmed(words[0].substr(0, label_width));
    if (!fit_fields(xyz, 9, 5)) {
        state.note(static_cast<std::size_t>(line_number),
                   "the atom " + label + " has a coordinate that does not fit its field F9.5; line skipped");
        return;
    }
    const std::string symbol = words[1].substr(0, symbol_width);
    ++state.atom_lines;
    Scene& scene = The_Scene();
    for (std::size_t k = 0; k < 3; ++k) {
        scene.atom_extent[k] = std::min(scene.atom_extent[k], xyz[k]);
        scene.atom_extent[k + 3] = std::max(scene.atom_extent[k + 3], xyz[k]);
    }
    if (!line.has("RADIUS")) state.radius = Element_Default_Radius(symbol);
    // The master list is built once, after the whole file.
    Add_Atom_Object(label, symbol, xyz, 0.5, state.radius, hidden,
                    line.has("COLOR") ? std::optional<Rgba>(state.colour) : std::nullopt, false);
}

// The BOND (labels) and CONN (chemical symbols) rules.
void read_bond_line(const Scene_Line& line, std::size_t number, bool by_symbol, bool hidden, Reader_State& state) {
    Named_Pair pair;
    const std::string key = by_symbol ? "CONN" : "BOND";
    if (!read_named_pair(line.value(key), by_symbol ? symbol_width : label_width, pair)) {
        state.note(number, "a " + key + " line whose names and distances cannot be read; line skipped");
        return;
    }
    if (!fit_fields(std::array<double, 2>{pair.dmin, pair.dmax}, 7, 3)) {
        state.note(number, "a " + key + " distance that does not fit its field F7.3; line skipped");
        return;
    }
    if (!line.has("RADIUS")) state.radius = 1.0;
    const std::optional<Rgba> colour = line.has("COLOR") ? std::optional<Rgba>(state.colour) : std::nullopt;
    if (by_symbol) {
        Scene& scene = The_Scene();
        scene.polyhedron_distance_limit = std::max(scene.polyhedron_distance_limit, pair.dmax);
        Add_Bond_By_Symbols(pair.name1, pair.name2, pair.dmin, pair.dmax, state.radius, hidden, colour);
    } else {
        Add_Bond_By_Labels(trimmed(pair.name1), trimmed(pair.name2), pair.dmin, pair.dmax, state.radius, hidden,
                           colour);
    }
}

// Why the file gave no lines, naming it.
std::string open_failure(const std::string& file_name) {
    namespace fs = std::filesystem;
    std::error_code ec;
    const fs::path path(file_name);
    if (file_name.empty()) return "No scene file name was given";
    if (fs::is_directory(path, ec)) return "The scene file " + file_name + " is a directory";
    if (!fs::exists(path, ec)) return "The scene file " + file_name + " does not exist";
    if (fs::is_regular_file(path, ec) && fs::file_size(path, ec) == 0 && !ec)
        return "The scene file " + file_name + " is empty";
    return "The scene file " + file_name + " cannot be read";
}

// Whether a line that is no comment holds a keyword of the scene file (or
// begins a magnetic block with a brace).
bool any_scene_keyword(const std::vector<std::string>& lines) {
    static constexpr std::string_view keywords[] = {
        "MOLECULE", "U,V,W", "MX,MY,MZ", "SHUB", "ARROW_DISP", "SPHER", "GROUP", "NODISPLAY", "COLOR",
        "RADIUS",   "SCALE", "VIEW",     "ROTXYZ", "ROTAX",    "SPACEG", "SPGR", "GENR",      "MAG_STRUCTURE",
        "BKG",      "BOX",   "BOND",     "POLY",   "CONN"};
    for (const std::string& text : lines) {
        const Scene_Line line(text);
        if (line.comment()) continue;
        if (line.first() == '{' || line.first() == '}') return true;
        for (std::string_view k : keywords)
            if (line.has(k)) return true;
    }
    return false;
}

// The note on the ATOM lines left out: the first few named by number.
std::string skipped_atoms_note(const std::string& name, const std::vector<int>& lines) {
    constexpr std::size_t named = 5;
    std::string text = name + (lines.size() == 1 ? ", line " : ", lines ");
    for (std::size_t k = 0; k < lines.size() && k < named; ++k)
        text += (k ? ", " : "") + std::to_string(lines[k]);
    if (lines.size() > named) text += " and " + std::to_string(lines.size() - named) + " more";
    text += lines.size() == 1 ? ": an ATOM line whose coordinates cannot be read; line skipped"
                              : ": ATOM lines whose coordinates cannot be read; lines skipped";
    return text;
}

// The first blank-separated word of a line, upper case.
std::string first_word(std::string_view upper) {
    const std::size_t b = upper.find_first_not_of(" \t");
    if (b == std::string_view::npos) return {};
    const std::size_t e = upper.find_first_of(" \t", b);
    return std::string(upper.substr(b, e == std::string_view::npos ? std::string_view::npos : e - b));
}

}  // namespace

bool Begins_With_Scene_Keyword(std::string_view text, bool gni, bool in_magnetic_block) {
    static constexpr std::string_view keywords[] = {
        "TITLE",  "MOLECULE", "U,V,W",    "MX,MY,MZ", "SHUB",   "ARROW_DISP", "SPHERICAL",     "SPHER",
        "GROUP",  "NODISPLAY", "COLOR",   "RADIUS",   "SCALE",  "VIEW",       "ROTXYZ",        "ROTAX",
        "SPACEG", "SPGR",     "GENR",     "MAG_STRUCTURE", "END_MAG_STRUCTURE", "BKG",          "BOX",
        "CELL",   "MULTIPLE", "ATOM",     "BOND",     "POLY",   "EDGE",       "EDGECOL",       "CONN",
        "LATTICE", "MAGCENT", "K",        "KVECT",    "SYMM",   "MSYM",       "MATOM",         "SKP",
        "ENVELOP", "ENVELOPCOL",
        // The refinement program writes the view of a phase as SVIEW (its
        // VIEW is read); the stacking-fault program's own scene commands
        // (SEQ, STACK_VECT) come with the ones it hands to the viewer.
        "SVIEW", "SEQ", "STACK_VECT"};
    const Scene_Line line(text);
    if (line.text.empty() || line.comment() || line.first() == '{' || line.first() == '}') return true;
    const std::string word = first_word(line.upper);
    for (std::string_view k : keywords)
        if (word == k) return true;
    if (gni && formats::Is_Gni_Keyword(word)) return true;
    if (in_magnetic_block) {
        const char c = word[0];
        if ((c >= '0' && c <= '9') || c == '+' || c == '-' || word.find(',') != std::string::npos) return true;
    }
    return false;
}

bool Read_Scene_File(const std::string& file_name, Quaternion* view, bool continuous, std::string* why) {
    // The whole file first: nothing of the scene changes when it gives no
    // lines.
    const std::string name = trimmed(file_name);
    core::File_Line_List file;
    const int tries = continuous ? continuous_open_tries : 1;
    for (int t = 0; t < tries; ++t) {
        formats::Load_File_List(name, file);
        if (!formats::Format_Error_Flag()) break;
    }
    const bool loaded = !formats::Format_Error_Flag() && file.Line_Count > 0;
    formats::Clear_Format_Error();
    if (!loaded) {
        if (why) *why = open_failure(name);
        return false;
    }
    if (why) why->clear();
    // A CELL line whose six numbers read but give no cell (a length or angle
    // not positive, a flat cell, an angle of 180 degrees) refuses the whole
    // file, so that its atoms are not drawn in the previous scene's cell; so
    // does a file whose CELL lines all fail to read (a word, NaN, too few
    // numbers), where the atoms would be drawn in a made-up cell. A CELL
    // line that does not read beside one that gives the cell (a title that
    // speaks of the cell) changes nothing. A file with neither a CELL nor an
    // ATOM line (nor any other keyword of a scene) holds no scene and is
    // refused too.
    bool any_cell = false, any_atom = false;  // a CELL line that gives the cell, an ATOM (or MATOM) line
    std::size_t unreadable_cell = 0;          // the first CELL line that does not read (1-based; 0: none)
    for (std::size_t n = 0; n < file.Lines.size(); ++n) {
        const Scene_Line line(file.Lines[n]);
        if (line.comment()) continue;
        any_atom = any_atom || line.has("ATOM");
        if (!line.has("CELL")) continue;
        std::array<double, 6> p{};
        if (!read_reals(Blank_Parenthesised(line.value("CELL")), p)) {
            if (unreadable_cell == 0) unreadable_cell = n + 1;
            continue;
        }
        bool fits = true;
        for (double v : p) fits = fits && core::fits_float(v);
        if (fits && Valid_View_Cell({p[0], p[1], p[2]}, {p[3], p[4], p[5]})) {
            any_cell = true;
            continue;
        }
        if (why)
            *why = " The file " + name + " is not read: its cell on line " + std::to_string(n + 1) +
                   " is not a real cell";
        return false;
    }
    if (!any_cell && unreadable_cell > 0) {
        if (why)
            *why = " The file " + name + " is not read: its cell on line " + std::to_string(unreadable_cell) +
                   " cannot be read";
        return false;
    }
    if (!any_cell && !any_atom && !any_scene_keyword(file.Lines)) {
        if (why) *why = name + " holds no scene (no CELL, no ATOM line)";
        return false;
    }

    Scene& scene = The_Scene();
    scene.primitives.arrow_displacement = -0.5;
    scene.molecule_mode = false;
    scene.polyhedron_distance_limit = 1.9;
    scene.atom_extent = {2, 2, 2, -2, -2, -2};
    Set_Scene_Space_Group("P 1");
    Init_Display_Limits();
    Delete_All_Atoms();
    Delete_All_Bonds();
    Delete_All_Magnetic_Atoms();
    Free_Magnetic_Description();
    Begin_Magnetic_Read();
    Delete_All_Polyhedra();
    if (view) *view = {1, 0, 0, 0};

    Reader_State state;
    // What the magnetic reader reads and sets, with the count of ATOM lines
    // read so far.
    const auto magnetic_values = [&state] {
        return Magnetic_Reader_Values{&state.colour,     &state.radius,    &state.moment_scale,
                                      &state.group_flag, &state.spherical, &state.magnetic_form,
                                      state.atom_lines,  &state.skipped_atom_lines, &state.notes};
    };
    const std::vector<std::string>& lines = file.Lines;
    // A line that begins with no keyword of the file (a mistyped one, CELX
    // or SYMN) is named: what it holds is not in the scene, nor in a file
    // saved from it.
    const bool gni = core::Lower_Case(std::filesystem::path(name).extension().string()) == ".gni";
    scene.unread_file = name;
    scene.unread_lines.clear();
    // The lines of a gni molecule block (after MOLE or MOLEX, up to the next
    // keyword) begin with numbers or labels.
    bool in_molecule = false;
    std::size_t next = 0;
    while (next < lines.size()) {
        const Scene_Line line(lines[next++]);
        if (line.comment()) continue;
        const bool keyword = Begins_With_Scene_Keyword(line.text, gni, state.in_block);
        if (gni && !line.text.empty()) {
            const std::string word = first_word(line.upper);
            if (keyword) in_molecule = formats::Is_Gni_Block_Head(word);
        }
        if (!keyword && !in_molecule) {
            state.note(next, "no keyword of the file begins the line \"" + line.text +
                                 "\": its first word is passed over");
            scene.unread_lines.push_back("line " + std::to_string(next) + ": " + line.text);
        }

        if (line.has("MOLECULE")) scene.molecule_mode = true;
        if (line.has("U,V,W") || line.has("MX,MY,MZ") || line.has("SHUB")) state.magnetic_form = true;
        if (line.has("ARROW_DISP")) scene.primitives.arrow_displacement = 0.0;
        if (line.has("SPHERICAL")) state.spherical = true;
        if (line.has("GROUP")) state.group_flag = true;
        const bool hidden = line.has("NODISPLAY");

        // A colour, radius or scale that does not read (or that the
        // writer's field cannot hold) leaves the one in force, which the
        // objects of the line then take: noted with the line.
        bool colour_read = false;
        if (line.has("COLOR")) {
            std::array<double, 4> c{};
            if (read_reals(line.value("COLOR"), c) && fit_fields(c, 6, 3)) {
                state.colour = {c[0], c[1], c[2], c[3]};
                colour_read = true;
            } else
                state.note(next, "a COLOR whose four values cannot be read or do not fit their fields F6.3; "
                                 "the colour before is used");
        }
        if (line.has("RADIUS")) {
            std::array<double, 1> r{};
            // Bond lines write their radius in seven columns, the others in six.
            const int width = line.has("BOND") || line.has("CONN") ? 7 : 6;
            if (read_reals(line.value("RADIUS"), r) && fit_fields(r, width, 3))
                state.radius = r[0];
            else
                state.note(next, "a RADIUS that cannot be read or does not fit its field F" + std::to_string(width) +
                                     ".3; the radius before is used");
        }
        if (line.has("SCALE") && state.in_block) {
            std::array<double, 1> s{};
            if (read_reals(line.value("SCALE"), s))
                state.moment_scale = s[0];
            else
                state.note(next, "a SCALE that cannot be read; the scale before is used");
        }
        if (view) read_view_keywords(line, next, *view, state);

        // A symbol the library does not know gives P 1: the atoms would be
        // drawn without their symmetry, so the line is named.
        if (line.has("SPACEG") || line.has("SPGR")) {
            const std::string key = line.has("SPACEG") ? "SPACEG" : "SPGR";
            const std::string symbol = trimmed(line.value(key, group_text_width));
            if (!Set_Scene_Space_Group(symbol))
                state.note(next, "the space group \"" + std::string(core::trim(symbol)) +
                                     "\" is not known; the group P 1 is used");
        }

        if (line.has("GENR") && state.first_generator_block) {
            // The block runs while the lines hold GENR; the first line
            // without it is read next as a line of its own.
            // A repeated generator adds nothing to the group, so only its
            // first line is kept: a block of thousands of lines builds the
            // group of its distinct operators (at most the library's room
            // for generators; more make the group P 1).
            std::vector<std::string> generators;
            std::set<std::string> seen;
            // A generator that does not read is left out, named with its line.
            auto take = [&generators, &seen, &state](const Scene_Line& l, std::size_t number) {
                std::string g = l.left_value("GENR", group_text_width);
                if (!generator_reads(g)) {
                    state.note(number, "a GENR operator that cannot be read; the operator is left out");
                    return;
                }
                if (seen.insert(core::without_blanks(core::Lower_Case(g))).second) generators.push_back(std::move(g));
            };
            const std::size_t first_line = next;
            take(line, next);
            while (next < lines.size()) {
                const Scene_Line more(lines[next]);
                if (!more.has("GENR")) break;
                take(more, next + 1);
                ++next;
            }
            if (generators.empty())
                Set_Scene_Space_Group("P 1");
            else if (!Set_Scene_Space_Group("", generators))
                state.note(first_line, "the GENR operators give no space group; the group P 1 is used");
            state.first_generator_block = false;
            continue;
        }

        const Magnetic_Reader_Values magnetic = magnetic_values();
        if ((line.has("MAG_STRUCTURE") && !line.has("END_MAG_STRUCTURE")) || line.first() == '{') {
            state.in_block = true;
            Open_Magnetic_Block(magnetic);
        }
        if (line.has("END_MAG_STRUCTURE") || line.first() == '}') {
            state.in_block = false;
            Close_Magnetic_Block(magnetic);
        }
        if (line.has("BKG")) {
            std::array<double, 4> c{};
            if (read_reals(line.value("BKG"), c) && fit_fields(c, 7, 3))
                scene.background = {c[0], c[1], c[2], c[3]};
            else
                state.note(next, "a BKG whose four values cannot be read or do not fit their fields F7.3; "
                                 "the background is kept");
        }
        if (line.has("BOX")) {
            std::array<double, 6> b{};
            if (read_reals(line.value("BOX"), b) && !fit_fields(b, 8, 3)) {
                Init_Display_Limits();
                state.note(next, "a BOX limit that does not fit its field F8.3; the default box is drawn");
            } else if (read_reals(line.value("BOX"), b)) {
                Set_Display_Limits(b[0], b[1], b[2], b[3], b[4], b[5]);
            } else {
                // A word, NaN or too few numbers: the default box is drawn,
                // and the status line says which line was not read.
                Init_Display_Limits();
                if (state.unreadable_box_line == 0) state.unreadable_box_line = static_cast<int>(next);
            }
        }
        if (line.has("CELL")) read_cell_line(line, hidden, colour_read ? &state.colour : nullptr);
        if (line.has("ATOM") && !state.in_block) read_atom_line(line, static_cast<int>(next), hidden, state);
        if (line.has("BOND")) read_bond_line(line, next, false, hidden, state);
        if (line.has("POLY")) {
            // The centre label; RADIUS gives the edge width, EDGE (or
            // EDGECOL) the edges, EDGECOL their colour (black otherwise).
            constexpr char unread = '\0';
            std::string label(label_width, unread);
            const std::array<core::Fmt_Target, 1> target{&label};
            if (core::list_read(line.value("POLY"), target) != 0 || label[0] == unread) {
                state.note(next, "a POLY line without a label that can be read; line skipped");
            } else {
                std::array<double, 3> edge_colour{0, 0, 0};
                if (line.has("EDGECOL")) {
                    std::array<double, 3> c{};
                    if (read_reals(line.value("EDGECOL"), c))
                        edge_colour = c;
                    else
                        state.note(next, "an EDGECOL whose three values cannot be read; the edges are black");
                }
                Add_Polyhedron_Object(trimmed(label), hidden,
                                      line.has("COLOR") ? std::optional<Rgba>(state.colour) : std::nullopt,
                                      line.has("EDGE"), edge_colour, line.has("RADIUS") ? state.radius : 1.0);
            }
        }
        if (line.has("CONN")) read_bond_line(line, next, true, hidden, state);
        // A magnetic block's own lines (lattice, k vectors, operators,
        // magnetic atoms), which may read further lines.
        if (state.in_block) Read_Magnetic_Line(lines, next, line.text, hidden, magnetic);
    }

    if (state.in_block) {
        // A block the file does not close.
        Close_Magnetic_Block(magnetic_values());
    }
    Build_Atom_Master_List();

    if (scene.molecule_mode) {
        const auto& e = scene.atom_extent;
        Set_Display_Limits(e[0], e[3], e[1], e[4], e[2], e[5]);
    }
    // What was left out or assumed, for the status line.
    if (why) {
        std::vector<std::string> notes;
        if (!state.skipped_atom_lines.empty()) notes.push_back(skipped_atoms_note(name, state.skipped_atom_lines));
        if (state.unreadable_box_line > 0)
            notes.push_back(name + ", line " + std::to_string(state.unreadable_box_line) +
                            ": a BOX line whose six limits cannot be read; the default box is drawn");
        if (!any_cell && !scene.molecule_mode && !scene.atoms.empty())
            notes.push_back(name + " has no CELL line: its atoms are drawn in " +
                            (scene.view_cell ? std::string("the cell shown before") : std::string("a cube of 1 angstrom")));
        // The values passed over, the first few by line.
        constexpr std::size_t named = 5;
        for (std::size_t k = 0; k < state.notes.size() && k < named; ++k)
            notes.push_back(name + ", line " + std::to_string(state.notes[k].first) + ": " + state.notes[k].second);
        if (state.notes.size() > named)
            notes.push_back("and " + std::to_string(state.notes.size() - named) + " more values passed over");
        for (const std::string& n : notes) *why += (why->empty() ? "" : "; ") + n;
    }
    return true;
}

bool Reread_Scene_File(const std::string& file_name, std::string* why) {
    const std::optional<Display_Limits> kept = The_Scene().limits;
    if (!Read_Scene_File(file_name, nullptr, true, why)) return false;
    if (kept) Set_Display_Limits(kept->xmin, kept->xmax, kept->ymin, kept->ymax, kept->zmin, kept->zmax);
    return true;
}

}  // namespace kestrel::latticeview
