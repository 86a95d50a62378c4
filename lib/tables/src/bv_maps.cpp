// SPDX-License-Identifier: GPL-3.0-or-later
#include "bv_map_common.hpp"

#include "kestrel/tables/bv_pairs.hpp"

#include "kestrel/core/fixed_text.hpp"
#include "kestrel/core/format.hpp"
#include "kestrel/core/grid_file.hpp"
#include "kestrel/core/maths.hpp"
#include "kestrel/core/text_utils.hpp"
#include "kestrel/core/units.hpp"
#include "kestrel/crystal/atoms_in_cell.hpp"

#include <cmath>
#include <limits>

namespace kestrel::tables {

// Blanks at the end of a padded file code are dropped, so "run1  " gives "run1.map"; a blank code
// gives ".map".
std::string BV_Map_File_Name(std::string_view file_code) {
    return std::string(core::trim_right(file_code)) + ".map";
}

// "run1  " with "_bvs" gives "run1_bvs". The extension is left to the grid writer.
std::string BV_Map_Grid_Stem(std::string_view file_code, std::string_view suffix) {
    return std::string(core::trim_right(file_code)) + std::string(suffix);
}

namespace bv_map {
namespace {

// Returns an owned string, so callers can join it to other text with +.
std::string trimmed(std::string_view s) {
    return std::string(core::trim_right(s));
}

// The magnitude after the first "+" (or, without one, the first "-") of a
// species text: "LI+1" gives 1, "O-2 " gives 2; 0 when there is none.
float valence_of(std::string_view text) {
    // The plus sign is looked for over the whole text first, so a minus sign that stands earlier
    // does not win over it.
    std::size_t pos = text.find('+');
    if (pos == std::string_view::npos) pos = text.find('-');
    if (pos == std::string_view::npos) return 0.0f;
    float q = 0.0f;
    core::Fmt_Target target = &q;
    // A non-zero status means the text after the sign could not be read as a number, and the
    // species then counts as having no valence.
    if (core::list_read(text.substr(pos + 1), std::span<const core::Fmt_Target>(&target, 1)) != 0)
        return 0.0f;
    // A valence of 0 is not refused by prepare. In the bond-valence sum map the mismatch is then S
    // itself, so points with almost no bond valence match best.
    return std::isfinite(q) ? std::fabs(q) : 0.0f;
}

// True when each number the maps take from the cell is finite and the three lengths are positive.
// The reciprocal lengths set the half-widths of the translation box, whose bounds are converted to
// int, and a NaN or infinity has no int value.
bool finite_cell(const crystal::Crystal_Cell& cell) {
    for (int k = 0; k < 3; ++k) {
        if (!std::isfinite(cell.Lengths[k]) || !(cell.Lengths[k] > 0.0f)) return false;
        if (!std::isfinite(cell.Angles[k]) || !std::isfinite(cell.Recip_Lengths[k])) return false;
        for (int l = 0; l < 3; ++l)
            if (!std::isfinite(cell.Cr_Orth_cel(k, l))) return false;
    }
    return std::isfinite(cell.Cell_Volume);
}

}  // namespace

// Fills setup step by step, and each check guards what follows it. When it returns false setup may
// be partly filled and must not be used. A caller can tell an empty request from a refusal only by
// the error, since both return false.
bool prepare(const Atom_Config_List& config, const symmetry::Space_Group_Data& group,
             const crystal::Crystal_Cell& cell, int nx, int ny, int nz,
             std::string_view test_species, float cutoff, Setup& setup) {
    setup = Setup{};
    // The declared count can differ from the size of the vector, so the smaller one is used; a
    // negative count ends in the return below.
    const int n_atoms =
        std::min<long long>(config.Atom_Count, static_cast<long long>(config.Atoms.size()));
    if (n_atoms <= 0 || nx <= 0 || ny <= 0 || nz <= 0) return false;
    setup.atom_count = n_atoms;
    // The smallest of three numbers, so that species 1 to species_count can be looked up in both
    // Species and Eff_Radius.
    setup.species_count = static_cast<int>(std::min<long long>(
        config.Species_Count,
        static_cast<long long>(std::min(config.Species.size(), config.Eff_Radius.size()))));
    setup.nx = nx;
    setup.ny = ny;
    setup.nz = nz;
    setup.cutoff = cutoff;

    // The test ion: atoms whose species text (upper case, trailing blanks
    // ignored) is the first four characters of test_species, upper-cased.
    Test_Ion& ion = setup.ion;
    ion.key = core::Upper_Case(core::fixed(test_species, 4));
    // A view into ion.key, so ion.key must not change while is_test is in use. Species texts are
    // compared at full length, so one with more than four characters does not match.
    const std::string_view key = core::trim_right(ion.key);
    auto species_text = [&](int s) -> const std::string& {
        return config.Species[static_cast<std::size_t>(s - 1)];
    };
    auto is_test = [&](const crystal::Atom_Record& a) {
        const int s = a.Indices[0];
        // The range test must stay first: species_text subtracts 1 and indexes without a check of
        // its own.
        return s >= 1 && s <= setup.species_count &&
               core::trim_right(core::Upper_Case(species_text(s))) == key;
    };
    // Atoms are copied because config is const and the test atoms have to be switched off before
    // the cell is expanded.
    crystal::Atom_List work;
    crystal::Allocate_Atom_List(n_atoms, work);
    if (static_cast<int>(work.Atoms.size()) < n_atoms) {
        Set_BVS_Error(" The map's work list of atoms cannot be created");
        return false;
    }
    bool found = false;
    for (int i = 0; i < n_atoms; ++i) {
        const crystal::Atom_Record& a = config.Atoms[static_cast<std::size_t>(i)];
        work.Atoms[static_cast<std::size_t>(i)] = a;
        if (!is_test(a)) continue;
        // Atoms of the test species are made inactive here so that the expansion below leaves them
        // out: the ion must not interact with its own sites.
        work.Atoms[static_cast<std::size_t>(i)].Active = false;
        found = true;
        // Overwritten at each match, so with several matching atoms the species number, sign and
        // charge come from the last.
        ion.species = a.Indices[0];
        ion.sign = a.Charge < 0.0f ? -1.0f : 1.0f;
        ion.charge = a.Charge;
    }
    // Must come before the lookups below: without a match ion.species is still 0 and the index
    // would be -1.
    if (!found) {
        Set_BVS_Error("The point atom " + std::string(test_species) +
                      " is not in the Species Table");
        return false;
    }
    ion.text = species_text(ion.species);
    ion.radius = config.Eff_Radius[static_cast<std::size_t>(ion.species - 1)];
    ion.valence = valence_of(ion.text);

    // Every atom of the cell but the test species.
    crystal::Atoms_In_Cell_List(group, work, setup.environment, true);
    crystal::Free_Atom_List(work);
    // Lets the maps index radii and pair tables by an atom's species number without testing it
    // again.
    for (const crystal::Atom_Record& a : setup.environment.Atoms) {
        if (a.Indices[0] < 1 || a.Indices[0] > setup.species_count) {
            Set_BVS_Error("The atom " + trimmed(a.Label) + " is not in the Species Table");
            return false;
        }
    }

    // Widening the first factor carries the product in long long; 50000 x 50000 alone is already
    // beyond a 32-bit int.
    const long long points = static_cast<long long>(nx) * ny * nz;
    if (points > Max_Map_Points) {
        Set_BVS_Error(" The map grid has too many points: " + std::to_string(points));
        return false;
    }
    // Tested before the half-widths are formed, as each is a multiple of the cut-off.
    if (!std::isfinite(cutoff)) {
        Set_BVS_Error(" The map cut-off is not a finite number");
        return false;
    }
    if (!finite_cell(cell)) {
        Set_BVS_Error(" The cell of the map is not valid");
        return false;
    }
    // Free_Values[0] is the weight of an ion in the bond-valence sum, so a single NaN there would
    // spoil each grid point within reach of the atom.
    for (const crystal::Atom_Record& a : setup.environment.Atoms) {
        if (!std::isfinite(a.Coords[0]) || !std::isfinite(a.Coords[1]) ||
            !std::isfinite(a.Coords[2]) || !std::isfinite(a.Free_Values[0]) ||
            !std::isfinite(a.Charge)) {
            Set_BVS_Error(" The atom " + trimmed(a.Label) +
                          " has a coordinate or occupancy that is not a finite number");
            return false;
        }
    }
    // The box spans the sphere of radius cutoff: its fractional half-width
    // along a is cutoff |a*| (not cutoff/a, which is short in oblique cells).
    double terms = static_cast<double>(points) *
                   static_cast<double>(std::max<std::size_t>(setup.environment.Atoms.size(), 1));
    for (int k = 0; k < 3; ++k) {
        setup.half_width[k] = cutoff * cell.Recip_Lengths[k];
        // An interval of width 2h holds at most floor(2h) + 1 integers; the rest covers the margin
        // in axis_bounds. A cut-off of 8 with |a*| = 0.1 gives h = 0.8 and a factor of 4. With the
        // same factor on each axis, a million points and 20 atoms come to 1.28e9 terms.
        terms *= std::floor(2.0 * std::fabs(static_cast<double>(setup.half_width[k]))) + 3.0;
    }
    // Written as !(x <= limit) so that a NaN or an infinite estimate is refused too. The limit on
    // the half-widths keeps the conversions to int in floor_int and ceil_int within range.
    if (!(terms <= Max_Map_Image_Terms) || !(std::fabs(setup.half_width[0]) <= Max_Half_Width) ||
        !(std::fabs(setup.half_width[1]) <= Max_Half_Width) ||
        !(std::fabs(setup.half_width[2]) <= Max_Half_Width)) {
        Set_BVS_Error(" The map needs too many image terms: lower the cut-off or the grid");
        return false;
    }
    return true;
}

// Reads the matrix column by column in the field order of Lattice. It is the matrix to_cartesian
// uses, so adding u times the a vector moves a point just as adding u to its fractional x does.
Lattice lattice_of(const crystal::Crystal_Cell& cell) noexcept {
    const auto& m = cell.Cr_Orth_cel;
    return Lattice{m(0, 0), m(1, 0), m(2, 0), m(0, 1), m(1, 1), m(2, 1), m(0, 2), m(1, 2), m(2, 2)};
}

float grid_cell_volume(const crystal::Crystal_Cell& cell, int nx, int ny, int nz) {
    const float ca = core::Cosd_sp(cell.Angles[0]);
    const float cb = core::Cosd_sp(cell.Angles[1]);
    const float cg = core::Cosd_sp(cell.Angles[2]);
    // The factor is 1 for three right angles and 0.866 for 90, 90, 120. The absolute value keeps
    // rounding from giving the root a negative argument. A cubic cell of 10 angstrom on a 20 x 20
    // x 20 grid gives 0.5^3 = 0.125.
    const float f = std::sqrt(std::fabs(1.0f - ca * ca - cb * cb - cg * cg + 2.0f * ca * cb * cg));
    return (cell.Lengths[0] / static_cast<float>(nx)) * (cell.Lengths[1] / static_cast<float>(ny)) *
           (cell.Lengths[2] / static_cast<float>(nz)) * f;
}

// The asterisks fill exactly w characters, so the columns after them stay in place.
void put_real(std::string& out, double x, int w, int d) {
    if (!std::isfinite(x)) {
        out.append(static_cast<std::size_t>(w), '*');
        return;
    }
    core::put_fixed(out, x, w, d);
}

float finite_or_clamped(float x) noexcept {
    constexpr float big = std::numeric_limits<float>::max();
    // NaN needs its own test, as both comparisons below are false for it and it would be returned
    // unchanged.
    if (std::isnan(x)) return big;
    if (x > big) return big;
    if (x < -big) return -big;
    return x;
}

void put_cell_group_cutoff(std::vector<std::string>& lines, const crystal::Crystal_Cell& cell,
                           const symmetry::Space_Group_Data& group, float cutoff) {
    std::string r = "CELL ";
    for (int k = 0; k < 3; ++k) put_real(r, cell.Lengths[k], 12, 4);
    r += "   ";
    for (int k = 0; k < 3; ++k) put_real(r, cell.Angles[k], 8, 3);
    lines.push_back(std::move(r));
    lines.push_back("SPGR  " + trimmed(group.HM_Symbol));
    r = " => Global distance cutoff:";
    put_real(r, cutoff, 10, 4);
    r += " angstroms";
    lines.push_back(std::move(r));
}

// Prints the species texts at their stored length, while pair_head sets them to four characters. c
// and a count from 1 and are not checked here.
std::string radius_line(const Atom_Config_List& config, int c, int a) {
    auto s = [&](int k) { return config.Species[static_cast<std::size_t>(k - 1)]; };
    auto radius = [&](int k) { return config.Eff_Radius[static_cast<std::size_t>(k - 1)]; };
    std::string r = "   Cation (Eff. radius): " + s(c) + "(";
    put_real(r, radius(c), 6, 3);
    r += ")      Anion  (Eff. radius): " + s(a) + "(";
    put_real(r, radius(a), 6, 3);
    r += ")";
    return r;
}

std::string pair_head(const Atom_Config_List& config, int c, int a) {
    auto species4 = [&](int s) {
        return core::fixed(config.Species[static_cast<std::size_t>(s - 1)], 4);
    };
    std::string r = "   Type";
    core::put_int(r, c, 3);
    r += ": " + species4(c) + " with type";
    core::put_int(r, a, 3);
    r += ": " + species4(a);
    return r;
}

void put_volume_lines(std::vector<std::string>& lines, float volume,
                      const crystal::Crystal_Cell& cell) {
    std::string r = "Available volume for ion mobility in the unit cell:";
    put_real(r, volume, 10, 4);
    r += " angstroms^3";
    lines.push_back(std::move(r));
    r = "Volume  fraction for ion mobility in the unit cell:";
    // A volume of 5 in a cell of 100 gives 5.0000%. A quotient that is not finite comes out as
    // asterisks.
    put_real(r, 100.0f * volume / cell.Cell_Volume, 10, 4);
    r += "%";
    lines.push_back(std::move(r));
}

std::string_view reference_text(int c, int a) {
    const int ref = BV_Ref_Index()(c, a);
    // An index outside the list falls back to entry 0, so a pair with a bad reference still gets a
    // line.
    const int k = ref >= 0 && ref < BV_Reference_Count ? ref : 0;
    return core::trim_right(BV_Reference_Texts[static_cast<std::size_t>(k)]);
}

void put_grid_head(std::vector<std::string>& lines, int nx, int ny, int nz) {
    lines.emplace_back("! Grid values: ndimx,ndimy,ndimz [0,ndimx-1] [0,ndimy-1] [0,ndimz-1]  ");
    std::string r = "GRID ";
    // The three sizes, then the first and last index on each axis: a grid of 20 points along x
    // gives 20 and the range 0 to 19.
    for (int v : {nx, ny, nz, 0, nx - 1, 0, ny - 1, 0, nz - 1}) core::put_int(r, v, 6);
    lines.push_back(std::move(r));
}

// Values follow the order of the grid, x fastest, and lines break after ten values whatever the
// row length. 25 values give lines of 10, 10 and 5.
void put_density_map(std::vector<std::string>& lines, std::span<const float> grid) {
    lines.emplace_back("DENSITY_MAP");
    std::string r;
    int on_line = 0;
    for (float v : grid) {
        core::put_general(r, finite_or_clamped(v), 14, 5);
        if (++on_line == 10) {
            lines.push_back(std::move(r));
            // A moved-from string has an unspecified value, so it is cleared before it is filled
            // again.
            r.clear();
            on_line = 0;
        }
    }
    // Skipped when the count is a multiple of ten, which would otherwise add an empty line.
    if (on_line > 0) lines.push_back(std::move(r));
}

// An empty return means success, so each failure path falls back to the file name when no cause is
// given; an empty cause would be taken for a written file.
std::string write_map_text(const std::string& name, const std::vector<std::string>& lines) {
    int lun = -1;
    core::Find_Free_Unit(lun);
    if (lun < 1) return name + ": no free file unit";
    std::string cause;
    if (core::unit_open(lun, name, core::Open_Status::Replace, core::Open_Action::Write, &cause) !=
        0)
        return cause.empty() ? name : cause;
    int st = 0;
    // After the first failed record the remaining lines are skipped, so st keeps the status of
    // that failure.
    for (const std::string& line : lines)
        if (st == 0) st = core::unit_write_record(lun, line);
    if (st != 0) {
        // Read before the unit is closed, so that the message is that of the failed write.
        cause = core::unit_last_error();
        core::unit_close(lun, false);  // the old file, if any, stays
        return cause.empty() ? name : cause;
    }
    // The close can fail as well, since the finished file takes its final name there, so its
    // status counts like that of a write.
    if (core::unit_close(lun) != 0) {
        cause = core::unit_last_error();
        return cause.empty() ? name : cause;
    }
    return {};
}

std::string write_map_grid(std::span<const float> grid, int nx, int ny, int nz,
                           const crystal::Crystal_Cell& cell, std::string_view title,
                           std::string_view stem) {
    // The same file as lib/formats' Write_Grid_Binary writes (core's writer),
    // with the failure returned instead of kept in an error pair; the message
    // is cut to the export module's 132 characters, as it was.
    return core::write_grid_binary_file(grid, nx, ny, nz, cell.Lengths, cell.Angles, title, stem,
                                        "P")
        .substr(0, 132);
}

void report_file_failure(const std::string& cause, bool& reported) {
    // reported belongs to the caller and is passed to each report of one map, so a second failure
    // leaves the first message in place.
    if (cause.empty() || reported) return;
    Set_BVS_Error(" The map file cannot be written: " + cause);
    reported = true;
}

}  // namespace bv_map
}  // namespace kestrel::tables
