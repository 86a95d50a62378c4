// SPDX-License-Identifier: GPL-3.0-or-later
// The CIF report: the lines are composed in memory, then written through the
// unit table, which puts a replacement beside the old file and renames it
// over the old one on close; a failed write discards the replacement.
#include "kestrel/formats/cif_report.hpp"

#include "kestrel/core/fixed_text.hpp"
#include "kestrel/core/format.hpp"
#include "kestrel/core/text_numbers.hpp"
#include "kestrel/core/units.hpp"
#include "kestrel/crystal/adp.hpp"
#include "kestrel/formats/cif_forms.hpp"
#include "kestrel/formats/formats_state.hpp"

#include <cmath>
#include <filesystem>
#include <optional>
#include <system_error>

namespace kestrel::formats {

namespace {

using core::trim_right;
using crystal::Tensor6;

// The factor 8 pi^2 in B = 8 pi^2 U. It is divided out to turn Biso into U: a Biso of 0.5 gives U
// = 0.5 / 78.957 = 0.00633.
constexpr double eight_pi2 = 78.95683520871486;

// The text is written into a buffer of 30 blanks and returned with its padding, so callers have to
// trim it before joining it to a line.
std::string value_text(float value, float sigma) {
    std::string t(30, ' ');
    core::Value_Sigma_Text(value, sigma, t);
    return t;
}

// Pads on the right only; text already at or beyond width is returned uncut. With width 37 the 14
// characters of "_cell_length_a" are followed by 23 blanks, and the value begins in column 38.
std::string padded(std::string_view s, std::size_t width) {
    std::string t(s);
    if (t.size() < width) t.resize(width, ' ');
    return t;
}

// One "#" and 77 "=" make a separator line of 78 characters, which CIF readers skip as a comment.
std::string rule() { return "#" + std::string(77, '='); }

// The U_ij of an anisotropic atom with their standard deviations.
struct U_Tensor {
    Tensor6 u{};
    Tensor6 sigma{};
};

// Brings the stored coefficients to U_ij whatever convention the atom uses. The standard
// deviations go through the same conversion as the values, so both stay on one scale. Only the
// beta form needs the cell here.
U_Tensor u_tensor(const crystal::Atom_Record& a, const crystal::Crystal_Cell& cell) {
    U_Tensor t;
    if (a.Aniso_Kind == "beta") {
        t.u = crystal::Convert_Betas_U(a.Aniso, cell);
        t.sigma = crystal::Convert_Betas_U(a.Aniso_Sigma, cell);
    } else if (a.Aniso_Kind == "b_ij") {
        t.u = crystal::Convert_B_U(a.Aniso);
        t.sigma = crystal::Convert_B_U(a.Aniso_Sigma);
    } else {
        // "u_ij", and coefficients of no known kind, are taken as U_ij.
        t.u = a.Aniso;
        t.sigma = a.Aniso_Sigma;
    }
    return t;
}

// U_eq and its standard deviation, propagated from the six independent
// standard deviations through the linear weights of U_eq in this cell.
void u_equivalent(const U_Tensor& t, const crystal::Crystal_Cell& cell, float& ueq, float& sigma) {
    ueq = crystal::Equivalent_Isotropic_U(cell, t.u);
    double var = 0.0;
    for (std::size_t k = 0; k < 6; ++k) {
        // A tensor with a single 1 in place k makes U_eq equal to the weight of that component, so
        // the weights need no formula of their own. In an orthogonal cell the diagonal weights are
        // 1/3 and the others 0: three diagonal deviations of 0.003 give sqrt(3 * 0.001^2) =
        // 0.0017.
        Tensor6 e{};
        e[k] = 1.0f;
        const double w = crystal::Equivalent_Isotropic_U(cell, e);
        var += (w * t.sigma[k]) * (w * t.sigma[k]);
    }
    sigma = static_cast<float>(std::sqrt(var));
}

// Site occupancies (the record holds occupancy times m/M), normalised to the
// first site or to the first mixed site of two atoms; nullopt when they
// cannot be formed.
struct Site_Occupancy {
    // Left empty when no occupancy can be formed; atom_loops then writes "?" in that column.
    std::optional<float> occ;
    float sigma = 0.0f;
};

std::vector<Site_Occupancy> site_occupancies(const crystal::Atom_List& atoms, int general_mult) {
    // Bounded by both the declared count and the stored atoms, with a negative count taken as 0,
    // so the indexing below stays inside the list.
    const std::size_t n = std::min<std::size_t>(static_cast<std::size_t>(std::max(atoms.Num_Atoms, 0)),
                                                atoms.Atoms.size());
    std::vector<Site_Occupancy> occ(n);
    for (std::size_t i = 0; i < n; ++i) {
        const crystal::Atom_Record& a = atoms.Atoms[i];
        // A multiplicity below 1 on either side would make the factor zero, negative or undefined,
        // so the atom keeps an empty occupancy.
        if (a.Mult < 1 || general_mult < 1) continue;
        const float f = static_cast<float>(a.Mult) / static_cast<float>(general_mult);
        // Undoes the m/M factor. With Mult 4 in a group of general multiplicity 8, f is 0.5, and a
        // stored Occ of 0.5 becomes 1.0.
        occ[i].occ = a.Occ / f;
        occ[i].sigma = a.Occ_Sigma / f;
    }
    // The first atom sets the scale; without its value the others are returned unnormalised.
    if (n == 0 || !occ[0].occ) return occ;
    float r = *occ[0].occ;
    if (n >= 2) {
        const auto& x1 = atoms.Atoms[0].Coords;
        const auto& x2 = atoms.Atoms[1].Coords;
        const float d = std::fabs(x1[0] - x2[0]) + std::fabs(x1[1] - x2[1]) + std::fabs(x1[2] - x2[2]);
        // The first two atoms count as one mixed site when their coordinate differences add up to
        // less than 0.001. Their occupancies are then summed: 0.25 and 0.25 give r = 0.5, and each
        // atom is written as 0.5.
        if (d < 0.001f) {
            if (!occ[1].occ) return occ;
            r += *occ[1].occ;
        }
    }
    // Dividing by zero or by a value that is not finite would spoil every row, so the occupancies
    // stay as they are.
    if (r == 0.0f || !std::isfinite(r)) return occ;
    for (Site_Occupancy& s : occ) {
        if (!s.occ) continue;
        *s.occ /= r;
        // The divisor is treated as exact: its own standard deviation is not carried into the
        // result.
        s.sigma /= r;
    }
    return occ;
}

// The leading blank separates the value from the one before it in the row, and trimming drops the
// padding left by value_text.
void append_value(std::string& row, float value, float sigma) {
    row += ' ';
    row += trim_right(value_text(value, sigma));
}

void symmetry_lines(const symmetry::Space_Group_Data& group, std::vector<std::string>& lines) {
    // The cell setting is not derived from the group; it is left as the unknown mark.
    lines.push_back(padded("_symmetry_cell_setting", 37) + "?");
    // The quotes keep a symbol with inner blanks, such as 'P n m a', as one CIF value.
    lines.push_back(padded("_symmetry_space_group_name_H-M", 37) + "'" +
                    std::string(trim_right(group.HM_Symbol)) + "'");
    lines.push_back(padded("_symmetry_space_group_name_Hall", 37) + "'" +
                    std::string(trim_right(group.Hall_Symbol)) + "'");
    lines.emplace_back(" ");
    lines.emplace_back("loop_");
    lines.emplace_back("    _symmetry_equiv_pos_as_xyz   #<--must include 'x,y,z'");
    // The multiplicity may differ from the number of stored texts; the smaller of the two is used,
    // and a negative multiplicity gives no operator rows.
    const std::size_t m = std::min<std::size_t>(
        static_cast<std::size_t>(std::max(group.General_Multiplicity, 0)), group.Operator_Texts.size());
    for (std::size_t k = 0; k < m; ++k) {
        std::string op = "'" + std::string(trim_right(group.Operator_Texts[k])) + "'";
        if (op.size() > Cif_Template_Line_Length) op.resize(Cif_Template_Line_Length);
        lines.push_back(std::move(op));
    }
}

void cell_lines(const crystal::Crystal_Cell& cell, std::vector<std::string>& lines) {
    static constexpr std::string_view names[6] = {"_cell_length_a",    "_cell_length_b",
                                                  "_cell_length_c",    "_cell_angle_alpha",
                                                  "_cell_angle_beta",  "_cell_angle_gamma"};
    for (std::size_t k = 0; k < 6; ++k) {
        // Indices 0 to 2 are the lengths and 3 to 5 the angles, in the order of names; k = 4 reads
        // Angles[1], the beta angle.
        const float v = k < 3 ? cell.Lengths[k] : cell.Angles[k - 3];
        const float s = k < 3 ? cell.Lengths_Sigma[k] : cell.Angles_Sigma[k - 3];
        lines.push_back(padded(names[k], 37) + std::string(core::trim(value_text(v, s))));
    }
    // The volume is written with four decimals and no standard deviation, so it does not go
    // through value_text.
    std::string volume = padded("_cell_volume", 31);
    core::put_fixed(volume, cell.Cell_Volume, 14, 4);
    lines.push_back(std::move(volume));
}

void atom_loops(const crystal::Crystal_Cell& cell, const symmetry::Space_Group_Data& group,
                const crystal::Atom_List& atoms, std::vector<std::string>& lines) {
    lines.emplace_back("loop_");
    // Each row below must supply its values in the order of these tags, because a CIF loop assigns
    // values to columns by position alone.
    for (std::string_view h :
         {"    _atom_site_label", "    _atom_site_fract_x", "    _atom_site_fract_y",
          "    _atom_site_fract_z", "    _atom_site_U_iso_or_equiv", "    _atom_site_occupancy",
          "    _atom_site_adp_type              # Not in version 2.0.1", "    _atom_site_type_symbol"})
        lines.emplace_back(h);

    // This list has one entry for each usable atom, and its size also bounds the row loop.
    const std::vector<Site_Occupancy> occ = site_occupancies(atoms, group.General_Multiplicity);
    // Indices of the anisotropic atoms, gathered in the first loop so that the second loop keeps
    // the same atom order.
    std::vector<std::size_t> aniso;
    for (std::size_t i = 0; i < occ.size(); ++i) {
        const crystal::Atom_Record& a = atoms.Atoms[i];
        float u = 0.0f;
        float su = 0.0f;
        std::string_view adp = ".";
        if (a.Thermal_Kind == "aniso") {
            // An anisotropic atom shows its U_eq here, and its six components follow in the second
            // loop.
            u_equivalent(u_tensor(a, cell), cell, u, su);
            adp = "Uani";
            aniso.push_back(i);
        } else {
            // "isotr", and the "." type of an unknown word, carry Biso as U.
            u = static_cast<float>(static_cast<double>(a.Biso) / eight_pi2);
            su = static_cast<float>(static_cast<double>(a.Biso_Sigma) / eight_pi2);
            if (a.Thermal_Kind == "isotr") adp = "Uiso";
        }
        std::string row = " " + std::string(trim_right(a.Label));
        for (std::size_t k = 0; k < 3; ++k) append_value(row, a.Coords[k], a.Coords_Sigma[k]);
        append_value(row, u, su);
        // The column cannot be left out when the value is missing, or the later values of the row
        // would shift to the wrong tags.
        if (occ[i].occ)
            append_value(row, *occ[i].occ, occ[i].sigma);
        else
            row += " ?";
        // The limit is applied before the displacement type and the scattering symbol are
        // appended, so those two columns are still written after a cut. The error is set without
        // stopping: the remaining rows are composed and the file is still written.
        if (row.size() > Cif_Template_Line_Length) {
            row.resize(Cif_Template_Line_Length);
            Set_Format_Error("Write_Cif_Template: the row of atom " + std::string(core::trim(a.Label)) +
                             " was cut at 132 characters");
        }
        row += ' ';
        row += adp;
        row += ' ';
        row += core::fixed(a.Scatt_Symbol, 4);
        lines.push_back(std::move(row));
    }

    // A loop header with no rows is not valid CIF, so the whole loop is left out.
    if (aniso.empty()) return;
    lines.emplace_back(" ");
    lines.emplace_back("loop_");
    for (std::string_view h : {"    _atom_site_aniso_label", "    _atom_site_aniso_U_11",
                               "    _atom_site_aniso_U_22", "    _atom_site_aniso_U_33",
                               "    _atom_site_aniso_U_12", "    _atom_site_aniso_U_13",
                               "    _atom_site_aniso_U_23"})
        lines.push_back(padded(h, 27));
    lines.emplace_back("    _atom_site_aniso_type_symbol");
    for (std::size_t i : aniso) {
        const crystal::Atom_Record& a = atoms.Atoms[i];
        // The values are written as U_ij whatever kind the atom stores, matching the tags above.
        // The order 11, 22, 33, 12, 13, 23 is that of the tensor elements.
        const U_Tensor t = u_tensor(a, cell);
        std::string row = " " + std::string(trim_right(a.Label));
        for (std::size_t k = 0; k < 6; ++k) append_value(row, t.u[k], t.sigma[k]);
        row += "  ";
        row += core::fixed(a.Scatt_Symbol, 4);
        lines.push_back(std::move(row));
    }
}

// The unit already connected to the file, if any (the preconnected standard
// units are never files).
std::optional<int> unit_of_file(const std::string& name) {
    std::error_code ec;
    // Resolving the path lets different spellings of one file match, and weakly_canonical also
    // accepts a file that does not exist yet. If the name cannot be resolved, no unit is reported.
    const std::filesystem::path target = std::filesystem::weakly_canonical(name, ec);
    if (ec) return std::nullopt;
    for (int u = 1; u <= core::Max_Unit_Number; ++u) {
        if (u == core::Stdin_Unit || u == core::Stdout_Unit) continue;
        const std::string other = core::unit_file_name(u);
        if (other.empty()) continue;
        const std::filesystem::path p = std::filesystem::weakly_canonical(other, ec);
        // A unit whose own name cannot be resolved is passed over, and the search goes on with the
        // next one.
        if (!ec && p == target) return u;
    }
    return std::nullopt;
}

}  // namespace

// Fills lines from scratch with the sections in their numbered order and touches no file. Modes 0
// and 1 give the full form with its text sections, and mode 1 also changes the heading of section
// 6 to powder. Any other value gives structural data only, since the range of mode is checked by
// Write_Cif_Template and not here.
void Cif_Template_Lines(int mode, std::string_view block_code, const crystal::Crystal_Cell& cell,
                        const symmetry::Space_Group_Data& group, const crystal::Atom_List& atoms,
                        std::vector<std::string>& lines) {
    lines.clear();
    const bool form = mode == 0 || mode == 1;
    if (form) {
        Cif_Form_Opening(mode, lines);
    } else {
        // The count and character build a string of 66 "#" in place.
        lines.emplace_back(66, '#');
        lines.emplace_back("###    CIF file from Lattica, contains only structural data    ###");
        lines.emplace_back(66, '#');
    }
    lines.emplace_back(" ");
    // A data block needs a name, so a blank code becomes "data_?".
    lines.push_back(core::is_blank(block_code) ? std::string("data_?")
                                               : "data_" + std::string(trim_right(block_code)));
    lines.emplace_back(" ");
    if (form) Cif_Form_Chemical(lines);

    lines.emplace_back(" ");
    lines.push_back(rule());
    lines.emplace_back(" ");
    lines.emplace_back(mode == 1 ? "# 6. POWDER SPECIMEN AND CRYSTAL DATA" : "# 6. CRYSTAL DATA");
    lines.emplace_back(" ");
    symmetry_lines(group, lines);
    lines.emplace_back(" ");
    cell_lines(cell, lines);
    if (form) Cif_Form_Crystal(mode, lines);

    lines.emplace_back(" ");
    lines.push_back(rule());
    lines.emplace_back(" ");
    lines.emplace_back("# 9. ATOMIC COORDINATES AND DISPLACEMENT PARAMETERS");
    lines.emplace_back(" ");
    atom_loops(cell, group, atoms, lines);
    if (form) Cif_Form_Closing(lines);
}

void Write_Cif_Template(std::string_view file_name, int mode, std::string_view block_code,
                        const crystal::Crystal_Cell& cell, const symmetry::Space_Group_Data& group,
                        const crystal::Atom_List& atoms) {
    // Nothing is returned, so the caller learns the outcome from the format error; clearing it
    // first keeps an error of an earlier call from being taken for one of this call.
    Clear_Format_Error();
    // Refused before any unit is closed or opened, so a wrong mode leaves an existing file as it
    // was.
    if (mode < 0 || mode > 2) {
        Set_Format_Error("Write_Cif_Template: mode " + std::to_string(mode) + " is not 0, 1 or 2");
        return;
    }
    std::vector<std::string> lines;
    Cif_Template_Lines(mode, block_code, cell, group, atoms, lines);

    const std::string name(trim_right(file_name));
    int unit = Cif_Template_Unit;
    // If the file is still connected to some unit, that unit is closed and used again in place of
    // the default one, so the file is not open on two units.
    if (const std::optional<int> connected = unit_of_file(name)) {
        unit = *connected;
        core::unit_close(unit);
    }
    std::string message;
    if (core::unit_open(unit, name, core::Open_Status::Replace, core::Open_Action::Write, &message) != 0) {
        Set_Format_Error("Error opening the CIF file: " + message);
        return;
    }
    for (const std::string& line : lines) {
        if (core::unit_write_record(unit, line) != 0) {
            // The cause is read before the unit is closed, since the close may set an error text
            // of its own.
            const std::string cause = core::unit_last_error();
            // The false argument gives up the replacement, so a partly written report does not
            // take the place of the old file.
            core::unit_close(unit, false);
            Set_Format_Error("Error writing the CIF file: " + cause);
            return;
        }
    }
    // The new file takes its final name only at this close, so a failure here counts as a failed
    // write.
    if (core::unit_close(unit) != 0) Set_Format_Error("Error writing the CIF file: " + core::unit_last_error());
}

}  // namespace kestrel::formats
