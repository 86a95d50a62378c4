// SPDX-License-Identifier: GPL-3.0-or-later
// The SHELX instruction template.
#include "kestrel/formats/shelx_template.hpp"

#include "kestrel/core/fixed_text.hpp"
#include "kestrel/core/format.hpp"
#include "kestrel/core/replacement_file.hpp"
#include "kestrel/core/text_utils.hpp"
#include "kestrel/formats/formats_state.hpp"
#include "kestrel/tables/element_lookup.hpp"
#include "kestrel/tables/element_table.hpp"

#include <cmath>
#include <string>
#include <vector>

namespace kestrel::formats {
namespace {

using core::fmt_fixed;
using core::fmt_int;

// Turns a cell, a space group and an atom list into the text of a SHELX instruction file. A first
// pass over the atoms resolves each to an atomic number, numbers the distinct elements in order of
// first appearance and sums their cell contents. The text is then built whole in memory from those
// tables, and only after that is the file opened, written and committed. Failures are reported
// through Set_Format_Error, and an atom without an element or too many elements ends the work
// before the file is touched.
int atomic_number_of(const crystal::Atom_Record& a) {
    if (a.Z >= 1 && a.Z <= 105) return a.Z;
    for (std::string_view text : {std::string_view(a.Chem_Symbol), std::string_view(a.Label)}) {
        if (core::is_blank(text)) continue;
        std::string symbol(2, ' ');
        int z = 0;
        tables::Element_Symbol_Of(core::trim(text), symbol, &z);
        if (z >= 1 && z <= 105) return z;
    }
    return 0;
}

// Needs z in 1 to 105, as atomic_number_of gives once 0 is ruled out, because z - 1 indexes the
// table. A one-letter symbol has a blank second character, which is dropped.
std::string element_symbol(int z) {
    const std::string_view s = tables::Element_Table[z - 1].symbol();
    std::string out(1, s[0]);
    if (s[1] != ' ') out += static_cast<char>(std::tolower(static_cast<unsigned char>(s[1])));
    return out;
}

// An element count: an integer when it is one, two decimals otherwise (a
// count too large for F12.2 shows as asterisks).
std::string count_text(double n) {
    const double r = std::round(n);
    // The tolerance absorbs rounding in summed occupancies: 7.9996 gives "8", while 2.5 gives
    // "2.50". The 1e9 bound keeps the integer conversion in range.
    if (std::fabs(r) < 1e9 && std::fabs(n - r) < 1e-3) return std::to_string(static_cast<long long>(r));
    std::string t = fmt_fixed(n, 12, 2);
    return std::string(core::trim(t));
}

// A full F7.3 field (an angle of 100 or more) would run into the one before
// it, and SHELX reads the line in free format: such a field gets a blank.
std::string separated(std::string field) {
    // 90.000 leaves a leading blank in seven columns and passes unchanged; 120.000 fills them and
    // becomes " 120.000".
    if (!field.empty() && field[0] != ' ') field.insert(field.begin(), ' ');
    return field;
}

}  // namespace

// The result is seen only through the format error state, which is not cleared here, so an earlier
// error stays set. The argument z goes only into ZERR; the UNIT counts come from the atoms.
void Write_Shx_Template(std::string_view file_name, int mode, std::string_view title,
                        float wavelength, int z, const crystal::Crystal_Cell& cell,
                        const symmetry::Space_Group_Data& group, const crystal::Atom_List& atoms) {
    const std::string name(core::trim_right(file_name));
    // Guards against a Num_Atoms larger than the vector; a negative one leaves the loops empty.
    const int n_atoms = std::min<int>(atoms.Num_Atoms, static_cast<int>(atoms.Atoms.size()));

    // The distinct elements first, so that a file that SHELX could not use
    // is never written.
    std::vector<int> elements;
    std::vector<double> units;
    // One-based SFAC positions: atoms Fe, O, Fe get 1, 2, 1.
    std::vector<int> sfac_of(static_cast<std::size_t>(std::max(n_atoms, 0)), 0);
    for (int i = 0; i < n_atoms; ++i) {
        const crystal::Atom_Record& a = atoms.Atoms[static_cast<std::size_t>(i)];
        const int zn = atomic_number_of(a);
        if (zn == 0) {
            Set_Format_Error(" Atom " + std::string(core::trim(a.Label)) + " has no known element");
            return;
        }
        std::size_t k = 0;
        while (k < elements.size() && elements[k] != zn) ++k;
        if (k == elements.size()) {
            if (elements.size() == static_cast<std::size_t>(Shx_Template_Max_Elements)) {
                Set_Format_Error(" More than 15 elements for the SFAC line");
                return;
            }
            elements.push_back(zn);
            units.push_back(0.0);
        }
        // Occupancy is taken relative to the general position: 0.5 with multiplicity 8 adds 4
        // atoms to the cell.
        units[k] += static_cast<double>(a.Occ) * group.General_Multiplicity;
        sfac_of[static_cast<std::size_t>(i)] = static_cast<int>(k) + 1;
    }

    std::string out;
    out += "TITL " + std::string(core::trim_right(title)) + "\n";
    out += "CELL " + fmt_fixed(wavelength, 8, 5);
    for (int i = 0; i < 3; ++i) out += fmt_fixed(cell.Lengths[static_cast<std::size_t>(i)], 9, 4);
    for (int i = 0; i < 3; ++i) out += separated(fmt_fixed(cell.Angles[static_cast<std::size_t>(i)], 7, 3));
    out += "\nZERR " + fmt_int(z, 3) + "     ";
    for (int i = 0; i < 3; ++i) out += fmt_fixed(cell.Lengths_Sigma[static_cast<std::size_t>(i)], 8, 4);
    for (int i = 0; i < 3; ++i) out += fmt_fixed(cell.Angles_Sigma[static_cast<std::size_t>(i)], 7, 3);
    out += "\n";

    bool origin_error = false;
    // Here the error line replaces everything from LATT to END, yet the file is still written.
    if (group.Centre_Kind == 0) {
        out += " ERROR: Origin not at -1 \n";
        origin_error = true;
    } else {
        // SHELX marks a lattice without a centre of symmetry by a negative number, so C with
        // Centre_Kind 1 gives -7.
        const int sign = group.Centre_Kind == 1 ? -1 : 1;
        int magnitude = 1;
        switch (group.Lattice_Letter.empty() ? ' ' : group.Lattice_Letter[0]) {
            case 'I': magnitude = 2; break;
            case 'R': magnitude = 3; break;
            case 'F': magnitude = 4; break;
            case 'A': magnitude = 5; break;
            case 'B': magnitude = 6; break;
            case 'C': magnitude = 7; break;
            default: break;
        }
        out += "LATT " + fmt_int(sign * magnitude, 2) + "\n";
        const int reduced = std::min<int>(group.Reduced_Op_Count,
                                          static_cast<int>(group.Operator_Texts.size()));
        // Starts at 1 because SHELX supplies the identity itself; centring and inversion follow
        // from LATT.
        for (int i = 1; i < reduced; ++i) {
            std::string op = core::Upper_Case(group.Operator_Texts[static_cast<std::size_t>(i)]);
            op.resize(50, ' ');
            out += "SYMM " + op + "\n";
        }
        out += "SFAC";
        for (int e : elements) out += " " + element_symbol(e);
        out += "\nUNIT";
        // Must keep the order of SFAC, since SHELX pairs the two lines by position.
        for (double u : units) out += " " + count_text(u);
        out += "\n";
        // Any mode other than 0, 1 or 2 adds no instructions, and HKLF follows UNIT directly.
        if (mode == 0) out += "PATT \n";
        if (mode == 1) out += "TREF \n";
        if (mode == 2) {
            out += "L.S. 10\nFVAR 1.0\nWGHT 0.2\nFMAP 2\n";
            for (int i = 0; i < n_atoms; ++i) {
                const crystal::Atom_Record& a = atoms.Atoms[static_cast<std::size_t>(i)];
                std::string label = a.Label.substr(0, std::min<std::size_t>(4, a.Label.size()));
                label.resize(4, ' ');
                out += label + fmt_int(sfac_of[static_cast<std::size_t>(i)], 3);
                for (float x : a.Coords) out += fmt_fixed(x, 11, 5);
                // Adding 10 tells SHELX to hold the occupancy fixed: 0.5 is written as 10.50000.
                out += fmt_fixed(static_cast<double>(a.Occ) + 10.0, 11, 5) + "\n";
            }
        }
        out += "HKLF 4\nEND \n";
    }

    core::Replacement_File file;
    if (!file.open(name)) {
        Set_Format_Error("Error opening the file: " + name);
        return;
    }
    file.write(out);
    if (!file.commit()) {
        Set_Format_Error("Error writing the file: " + name);
        return;
    }
    // Set last, after the commit, so a failed open or write is reported instead.
    if (origin_error) Set_Format_Error(" ERROR: Origin not at -1 ");
}

}  // namespace kestrel::formats
