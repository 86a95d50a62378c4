// SPDX-License-Identifier: GPL-3.0-or-later
// The magnetic blocks of a qsc scene file (between MAG_STRUCTURE or "{" and
// END_MAG_STRUCTURE or "}"): the magnetic lattice, the propagation vectors,
// the operators with their magnetic parts (SYMM with MSYM lines, or the
// listing form "n op magnetic-part" of a magnetic space group), and the
// magnetic atoms (a MATOM line and its SKP rows of Revavuz coefficients).
//
// Each block collects its own lattice, k vectors and operators and stores
// them as a description of its own at its first MATOM line; the refinement
// engine writes one block per magnetic phase into one file, and each phase
// keeps its own symmetry. Keywords are searched in the line's upper-case
// copy; values are read in free form from the rest of the line. A value that
// does not read skips its line's effect; a component naming a k vector or an
// operator set the block does not have is left out of its atom; each is
// named with its line in the reader's notes. NODISPLAY on a MATOM line after
// ATOM lines hides the magnetic atom (the writer marks moments hidden so).
#include <algorithm>
#include <array>
#include <cmath>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "kestrel/core/fixed_text.hpp"
#include "kestrel/core/format.hpp"
#include "kestrel/core/math3d.hpp"
#include "kestrel/core/text_utils.hpp"
#include "kestrel/core/text_words.hpp"
#include "kestrel/symmetry/sym_op.hpp"
#include "kestrel/symmetry/symmetry_state.hpp"
#include "magnetic.hpp"
#include "scene_lines.hpp"

namespace kestrel::latticeview {

namespace {

constexpr std::size_t text_width = 80;

struct Block_State {
    std::string lattice;
    bool centrosymmetric = false;
    std::vector<Vec3> kvectors;
    std::vector<std::string> symm;
    std::vector<std::vector<std::string>> msym;
    int msym_columns = 0;
    bool expecting_msym = false, expecting_skp = false, derive = false;
    std::optional<std::size_t> stored;  // the block's description, from its first MATOM
    int atom_line = 0;                  // 1-based line of the MATOM awaiting its SKP rows
    // The magnetic atom being read.
    Magnetic_Atom_Input atom;
};

Block_State& block() {
    static Block_State state;
    return state;
}

// The k vector of a K or KVECT line; false when its numbers do not read.
bool take_kvector(std::string_view rest) {
    std::array<double, 3> k{};
    if (!read_reals(rest, k)) return false;
    block().kvectors.push_back({k[0], k[1], k[2]});
    return true;
}

std::string uvw_letters(std::string s) {
    for (char& c : s) {
        if (c == 'x') c = 'u';
        else if (c == 'y') c = 'v';
        else if (c == 'z') c = 'w';
    }
    return s;
}

// The listing form of the operators: every line up to the next MATOM line.
void read_operator_list(const std::vector<std::string>& lines, std::size_t& next, const Magnetic_Reader_Values& v) {
    const int atom_lines = v.atom_lines;
    // next is the line after the one taken: its 1-based number.
    const auto unread = [&v, &next](const std::string& why) {
        if (v.notes) v.notes->emplace_back(static_cast<int>(next), why);
    };
    Block_State& b = block();
    b.msym_columns = 1;
    --next;  // the current line is the list's first
    const std::size_t first_line = next + 1;
    while (next < lines.size()) {
        if (lines[next].find("MATOM") != std::string::npos) break;
        std::string t(core::trim(lines[next++]));
        if (t.empty() || t[0] == '!' || t[0] == '#') continue;
        if (const std::size_t bang = t.find('!', 1); bang != std::string::npos) t.resize(bang);
        std::vector<std::string> words(4, std::string(text_width, ' '));
        int count = 0;
        core::Split_Words_Quoted(core::Lower_Case(t), words, count);
        if (count < 3) {
            unread("an operator line without its number, operator and magnetic part; line skipped");
            continue;
        }
        const std::string op(core::trim(words[1])), mag(core::trim(words[2]));
        std::string magnetic;
        if (mag.find('u') == std::string::npos && mag.find("mx") == std::string::npos) b.derive = true;
        if (b.derive) {
            core::Mat3<int> r{};
            core::Vec3<float> tr{};
            symmetry::Read_Sym_Op_Text(Operator_Part(op), 1, r, &tr);
            const bool ok = !symmetry::Symmetry_Error();
            symmetry::Clear_Symmetry_Error();
            int reversal = 0;
            const std::array<core::Fmt_Target, 1> target{&reversal};
            if (!ok || core::list_read(mag, target) != 0 || (reversal != 1 && reversal != -1)) {
                unread("an operator line whose operator or time reversal (+1 or -1) cannot be read; line skipped");
                continue;
            }
            const int m = core::Determinant_Int_3x3(r) * reversal;
            for (int i = 0; i < 3; ++i)
                for (int j = 0; j < 3; ++j) r(i, j) *= m;
            std::string text(text_width, ' ');
            symmetry::Int_Sym_Op_To_Text(r, {0, 0, 0}, text);
            magnetic = uvw_letters(std::string(core::trim(text)));
        } else if (mag.find('u') != std::string::npos) {
            magnetic = mag;
        } else {
            std::string s = mag;
            for (char& c : s) {
                if (c == 'm' || c == 'M') c = ' ';
            }
            magnetic = uvw_letters(core::without_blanks(s));
        }
        if (!Operator_Text_Reads(op)) unread("an operator that cannot be read; the positions it makes are wrong");
        b.symm.push_back(op);
        b.msym.push_back({magnetic + ",0.0"});
    }
    if (atom_lines == 0 && !b.symm.empty()) {
        // The group of the distinct operators, without their time reversal
        // (a magnetic group lists the identity with +1 and with -1).
        std::vector<std::string> generators;
        for (const std::string& op : b.symm) {
            std::string g = core::without_blanks(core::Lower_Case(Operator_Part(op)));
            if (std::find(generators.begin(), generators.end(), g) == generators.end()) generators.push_back(g);
        }
        if (!Set_Scene_Space_Group("", generators, true) && v.notes)
            v.notes->emplace_back(static_cast<int>(first_line),
                                  "the operators of the listing give no space group; the group P 1 is used");
    }
}

// The coefficient of an SKP row from its six reals.
Complex3 row_coefficient(const std::array<double, 6>& c, bool spherical) {
    Complex3 s{};
    if (!spherical) {
        for (int a = 0; a < 3; ++a) s[a] = {c[a], c[a + 3]};
        return s;
    }
    // (modulus, azimuth phi, polar angle theta) in degrees, in the library
    // cell's Cartesian frame; the converter takes (r, theta, phi). Turned into
    // crystal components by Orth_Cr_cel, then into moments along the axes
    // (Bohr magnetons per unit axis length) by the cell lengths.
    const crystal::Crystal_Cell& cell = The_Scene().crystal_cell;
    Vec3 part[2];
    for (int h = 0; h < 2; ++h) {
        core::Vec3<double> xyz{};
        core::Cartesian_From_Spherical_Vector_dp(c[3 * h], c[3 * h + 2], c[3 * h + 1], xyz, "D");
        for (int a = 0; a < 3; ++a) {
            double v = 0.0;
            for (int b = 0; b < 3; ++b) v += static_cast<double>(cell.Orth_Cr_cel(a, b)) * xyz[b];
            part[h][a] = v * static_cast<double>(cell.Lengths[a]);
        }
    }
    for (int a = 0; a < 3; ++a) s[a] = {part[0][a], part[1][a]};
    return s;
}

// One SKP row; false when its numbers do not read (the row is skipped).
bool read_skp_row(const Scene_Line& line, const Magnetic_Reader_Values& v, std::string* why) {
    const std::string part = Blank_Parenthesised(line.value("SKP"));
    int k = 0, set = 0;
    std::array<double, 7> r{};
    r.fill(std::nan(""));
    std::vector<core::Fmt_Target> targets{&k, &set};
    for (double& x : r) targets.emplace_back(&x);
    if (core::list_read(part, targets) != 0 || !core::targets_finite(targets)) return false;
    // Coefficients beyond a single-precision real would overflow the sums.
    for (double x : r)
        if (!core::fits_float(x)) return false;
    // A row naming a k vector or an operator set its block does not have
    // has no moment to show.
    if (const Block_State& b = block(); b.stored) {
        const Magnetic_Description& d = The_Magnetic().descriptions.at(*b.stored);
        if (k < 1 || static_cast<std::size_t>(k) > d.kvectors.size() || set < 1 || set > d.set_count()) {
            if (why)
                *why = "an SKP row naming k vector " + std::to_string(k) + " and operator set " + std::to_string(set) +
                       " (its block has " + std::to_string(d.kvectors.size()) + " and " +
                       std::to_string(d.set_count()) + "); row skipped";
            return false;
        }
    }
    Moment_Input row;
    row.k_number = k;
    row.msym_set = set;
    row.coefficient = row_coefficient({r[0], r[1], r[2], r[3], r[4], r[5]}, *v.spherical);
    row.phase = r[6];
    row.colour = *v.colour;
    block().atom.components.push_back(row);
    return true;
}

// A magnetic atom still waiting for its SKP rows when the next MATOM line
// or the end of its block comes has no moment: it is not stored, and its
// line is named.
void note_atom_without_rows(const Magnetic_Reader_Values& v) {
    Block_State& b = block();
    if (b.expecting_skp && v.notes)
        v.notes->emplace_back(b.atom_line, "a MATOM line without SKP rows; the magnetic atom " + b.atom.label +
                                               " has no moment and is left out");
    b.expecting_skp = false;
}

void read_matom(const Scene_Line& line, int line_number, bool hidden, const Magnetic_Reader_Values& v) {
    Block_State& b = block();
    if (!b.stored) {
        // The block's description, at its first magnetic atom: with the
        // centrosymmetric flag, every operator followed (after all of them)
        // by its product with the inversion, with the same magnetic parts.
        if (b.centrosymmetric) {
            const std::size_t n = b.symm.size();
            for (std::size_t r = 0; r < n; ++r) {
                core::Mat3<int> rot{};
                core::Vec3<float> t{};
                symmetry::Read_Sym_Op_Text(Operator_Part(b.symm[r]), 1, rot, &t);
                symmetry::Clear_Symmetry_Error();
                for (int i = 0; i < 3; ++i) {
                    t[i] = -t[i];
                    for (int j = 0; j < 3; ++j) rot(i, j) = -rot(i, j);
                }
                std::string text(text_width, ' ');
                symmetry::Int_Sym_Op_To_Text(rot, t, text);
                b.symm.push_back(std::string(core::trim(text)));
                b.msym.push_back(b.msym[r]);
            }
        }
        Magnetic_Description d;
        d.lattice = b.lattice.substr(0, 1);
        d.kvectors = b.kvectors;
        d.symm_texts = b.symm;
        d.msym_texts = b.msym;
        b.stored = Store_Magnetic_Description(d);
    }
    note_atom_without_rows(v);
    const std::string part = Blank_Parenthesised(line.value("MATOM"));
    std::vector<std::string> words(10, std::string(50, ' '));
    int count = 0;
    core::Split_Words_Quoted(part, words, count);
    Vec3 xyz{};
    for (std::size_t k = 0; k < 3; ++k) {
        std::array<double, 1> x{};
        if (!read_reals(words[k + 2], x)) {
            // (Its SKP rows are then no other atom's: the one before no
            // longer waits for rows.)
            if (v.skipped_atom_lines) v.skipped_atom_lines->push_back(line_number);
            return;
        }
        xyz[k] = x[0];
    }
    b.atom_line = line_number;
    Magnetic_Atom_Input& a = b.atom;
    a = {};
    a.label = std::string(core::trim_right(words[0].substr(0, 10)));
    a.symbol = words[1].substr(0, 2);
    a.xyz = xyz;
    a.description = *b.stored;
    // NODISPLAY hides the sphere shown for the magnetic atom when no ATOM
    // line came; after ATOM lines (as in a saved scene, where it marks
    // moments hidden with the menu) it hides the magnetic atom.
    a.hidden = hidden && v.atom_lines > 0;
    b.expecting_skp = true;
    if (!line.has("COLOR")) *v.colour = Element_Default_Colour(a.symbol);
    if (v.atom_lines == 0) {
        Scene& scene = The_Scene();
        for (std::size_t k = 0; k < 3; ++k) {
            scene.atom_extent[k] = std::min(scene.atom_extent[k], xyz[k]);
            scene.atom_extent[k + 3] = std::max(scene.atom_extent[k + 3], xyz[k]);
        }
        if (!line.has("RADIUS")) *v.radius = Element_Default_Radius(a.symbol);
        Add_Atom_Object(a.label, a.symbol, xyz, 0.5, *v.radius, hidden,
                        line.has("COLOR") ? std::optional<Rgba>(*v.colour) : std::nullopt, false);
    }
    a.envelope = line.has("ENVELOP");
    a.edge = line.has("EDGE");
    std::array<double, 4> c{};
    a.edge_colour = Rgba{0, 0, 0, 1};
    // A colour that does not read keeps the default, said with its line.
    if (line.has("EDGECOL")) {
        if (read_reals(line.value("EDGECOL"), std::span<double>(c.data(), 3)))
            a.edge_colour = Rgba{c[0], c[1], c[2], 1.0};
        else if (v.notes)
            v.notes->emplace_back(line_number, "an EDGECOL whose three values cannot be read; the default colour is used");
    }
    if (line.has("ENVELOPCOL")) {
        if (read_reals(line.value("ENVELOPCOL"), c))
            a.envelope_colour = Rgba{c[0], c[1], c[2], c[3]};
        else if (v.notes)
            v.notes->emplace_back(line_number,
                                  "an ENVELOPCOL whose four values cannot be read; the default colour is used");
    }
}

void read_skp_rows(const std::vector<std::string>& lines, std::size_t& next, const Scene_Line& first,
                   const Magnetic_Reader_Values& v) {
    Block_State& b = block();
    // next is the line after the one read: its 1-based number.
    auto row = [&](const Scene_Line& l, std::size_t number) {
        std::string why = "an SKP row whose numbers cannot be read; row skipped";
        if (!read_skp_row(l, v, &why) && v.notes) v.notes->emplace_back(static_cast<int>(number), why);
    };
    row(first, next);
    while (next < lines.size()) {
        const Scene_Line more(lines[next]);
        // The next atom's line may carry COLOR itself: it is given back to
        // the block, not taken as a colour line of this atom.
        if (more.has("MATOM")) break;
        if (more.has("COLOR")) {
            std::array<double, 4> c{};
            if (read_reals(more.value("COLOR"), c) && fit_fields(c, 6, 3))
                *v.colour = {c[0], c[1], c[2], c[3]};
            else if (v.notes)
                v.notes->emplace_back(static_cast<int>(next + 1),
                                      "a COLOR whose four values cannot be read or do not fit their fields F6.3; "
                                      "the colour before is used");
        }
        if (more.has("SKP")) {
            row(more, next + 1);
        } else if (!more.has("COLOR")) {
            break;
        }
        ++next;
    }
    Magnetic_Atom_Input& a = b.atom;
    a.scale = *v.moment_scale;
    a.group = *v.group_flag;
    a.edge_width = *v.radius;
    Add_Magnetic_Atom(a);
    *v.group_flag = false;
    *v.moment_scale = 1.0;
    b.expecting_skp = false;
    a = {};
}

}  // namespace

void Begin_Magnetic_Read() { block() = {}; }

void Open_Magnetic_Block(const Magnetic_Reader_Values& values) {
    note_atom_without_rows(values);
    block() = {};
    // The listing form is told by the block's own lines.
    *values.magnetic_form = false;
}

void Close_Magnetic_Block(const Magnetic_Reader_Values& values) {
    note_atom_without_rows(values);
    block() = {};
}

void Read_Magnetic_Line(const std::vector<std::string>& lines, std::size_t& next, std::string_view text, bool hidden,
                        const Magnetic_Reader_Values& v) {
    Block_State& b = block();
    const Scene_Line line(text);
    if (line.has("MAG_STRUCTURE") || (!line.text.empty() && line.text[0] == '{')) return;
    if (line.has("LATTICE")) {
        const std::string l = line.left_value("LATTICE", text_width);
        if (!l.empty() && l[0] == '-') {
            b.lattice = l.substr(1, 1);
            b.centrosymmetric = true;
        } else {
            b.lattice = l.substr(0, 2);
        }
        const std::string letter(core::trim(b.lattice.substr(0, 1)));
        if (v.notes && !Lattice_Centrings(letter, nullptr))
            v.notes->emplace_back(static_cast<int>(next),
                                  "the magnetic lattice " + letter + " is not known; no centring is used");
    }
    if (line.has("MAGCENT")) b.centrosymmetric = true;
    // Continuation lines of a k-vector list begin with their keyword, so a
    // MATOM line of potassium after the list is read as an atom.
    // A k vector that does not read is left out, said with its line (the
    // moments along it then go with it).
    const auto kvector = [&](std::string_view rest, std::size_t number) {
        if (!take_kvector(rest) && v.notes)
            v.notes->emplace_back(static_cast<int>(number),
                                  "a k vector whose three values cannot be read; the vector and its moments are left out");
    };
    if (line.has("K ") && !line.has("SKP") && !line.has("MATOM")) {
        kvector(line.value("K "), next);
        while (next < lines.size()) {
            const Scene_Line more(lines[next]);
            if (more.upper.empty() || more.upper[0] != 'K' || more.has("KVECT")) break;
            kvector(more.value("K"), next + 1);
            ++next;
        }
        return;
    }
    if (line.has("KVECT")) {
        kvector(line.value("KVECT"), next);
        while (next < lines.size()) {
            const Scene_Line more(lines[next]);
            if (!more.has("KVECT")) break;
            kvector(more.value("KVECT"), next + 1);
            ++next;
        }
        return;
    }
    if (line.has("SYMM")) {
        b.symm.push_back(line.left_value("SYMM", text_width));
        if (!Operator_Text_Reads(b.symm.back()) && v.notes)
            v.notes->emplace_back(static_cast<int>(next),
                                  "a SYMM operator that cannot be read; the positions it makes are wrong");
        b.msym.emplace_back();
        b.msym_columns = 0;
        b.expecting_msym = true;
    } else if (line.has("MSYM") && b.expecting_msym) {
        // A magnetic part or phase that does not read is kept as written
        // (the moments of its set are left out), said with its line.
        const auto msym = [&](const std::string& text, std::size_t number) {
            core::Mat3<int> r{};
            double theta = 0.0;
            if (!Read_Magnetic_Operator(text, r, theta) && v.notes)
                v.notes->emplace_back(static_cast<int>(number),
                                      "an MSYM whose magnetic part or phase cannot be read; its moments are left out");
            b.msym.back().push_back(text);
        };
        msym(line.left_value("MSYM", text_width), next);
        while (next < lines.size()) {
            const Scene_Line more(lines[next]);
            if (!more.has("MSYM")) break;
            msym(more.left_value("MSYM", text_width), next + 1);
            ++next;
        }
        b.msym_columns = static_cast<int>(b.msym.back().size());
        b.expecting_msym = false;
        return;
    } else if (*v.magnetic_form && b.symm.empty() && b.msym_columns == 0 && !line.has("MATOM") &&
               !line.has("LATTICE") && !line.has("MAGCENT")) {
        read_operator_list(lines, next, v);
        return;
    }
    // next is the line after this one: this line's 1-based number.
    if (line.has("MATOM")) read_matom(line, static_cast<int>(next), hidden, v);
    if (line.has("SKP") && b.expecting_skp) read_skp_rows(lines, next, line, v);
}

}  // namespace kestrel::latticeview
