// SPDX-License-Identifier: GPL-3.0-or-later
// The bond-valence energy landscape map and its map file.
#include "bv_map_common.hpp"

#include "kestrel/tables/bv_pairs.hpp"
#include "kestrel/tables/ion_table.hpp"

#include "kestrel/core/fixed_text.hpp"
#include "kestrel/core/format.hpp"
#include "kestrel/core/text_utils.hpp"

#include <algorithm>
#include <cmath>

namespace kestrel::tables {
namespace {

using bv_map::put_real;

// e^2/(4 pi eps0) in eV angstrom, as a single-precision value.
constexpr float coulomb_ev_angstrom = 14.399645f;

// The vectors run parallel to the positions of the base: entry n of each belongs to the ion that
// the n-th add() stored. Every add() must therefore be followed by one push_back on each vector.
struct Counter_Ions : bv_map::Ion_Positions {
    std::vector<float> depth, rmin, alpha;
};
// The same parallel rule holds here. factor and shift are worked out once per ion because they do
// not depend on the grid point.
struct Like_Ions : bv_map::Ion_Positions {
    std::vector<float> rho, factor, shift;
};

// The text of a species, trailing blanks removed.
std::string species_name(const Atom_Config_List& config, int s) {
    // Species numbers count from 1, hence the - 1.
    return std::string(core::trim_right(config.Species[static_cast<std::size_t>(s - 1)]));
}

// Label without trailing blanks in A6, and a blank and the scattering
// symbol in A6.
void put_label_symbol(std::string& r, const crystal::Atom_Record& a) {
    core::put_text(r, core::trim_right(a.Label), 6);
    core::put_text(r, " " + core::fixed(a.Scatt_Symbol, 4), 6);
}

void put_atom_numbers(std::string& r, const crystal::Atom_Record& a) {
    // Six fields of 12 columns: the coordinates, Biso, the occupancy as given and the normalised
    // occupancy.
    for (float x : {a.Coords[0], a.Coords[1], a.Coords[2], a.Biso, a.Occ, a.Free_Values[0]})
        put_real(r, x, 12, 5);
}

}  // namespace

// Checks the input, sorts the surrounding ions into attracting and repelling ones, sums the energy
// at each grid point and, when asked, builds the map text. Every early return leaves
// result.produced false. An absent density_form means no text, false a list of points and true the
// density form.
void BVEL_Map_Records(const Atom_Config_List& config, const symmetry::Space_Group_Data& group,
                      const crystal::Crystal_Cell& cell, int nx, int ny, int nz,
                      std::string_view test_species, float cutoff, std::optional<float> delta,
                      float* volume, float* min_energy, int* pixel_count,
                      std::optional<bool> density_form, BV_Map_Result& result) {
    // Emptied first, so that a refused call never shows the grid or lines of an earlier one.
    result = BV_Map_Result{};
    if (std::min<long long>(config.Atom_Count, static_cast<long long>(config.Atoms.size())) <= 0 ||
        nx <= 0 || ny <= 0 || nz <= 0)
        return;
    if (!Ion_Table_Allocated()) Set_Ion_Table();
    bv_map::Setup st;
    if (!bv_map::prepare(config, group, cell, nx, ny, nz, test_species, cutoff, st)) return;
    const bv_map::Test_Ion& ion = st.ion;
    const int t = ion.species;

    // Principal quantum numbers of the species, 0 for one the ion table lacks.
    std::vector<float> quantum(static_cast<std::size_t>(st.species_count), 0.0f);
    // The text is put in upper case because find_ion compares case exactly. A species that is not
    // found keeps 0 and is refused only if it takes part in a like-charged pair, the one place
    // where the number is used in the energy.
    for (int s = 1; s <= st.species_count; ++s) {
        const std::string text =
            core::Upper_Case(core::fixed(config.Species[static_cast<std::size_t>(s - 1)], 4));
        if (const Ion_Property_Entry* e = find_ion(text))
            quantum[static_cast<std::size_t>(s - 1)] = static_cast<float>(e->Quantum_Number);
    }
    auto n_of = [&](int s) { return quantum[static_cast<std::size_t>(s - 1)]; };
    const float n_t = n_of(t);

    // The tables are indexed below by species numbers up to species_count, so one filled for a
    // smaller structure must be refused before the first look-up.
    if (BVEL_D0().size() < st.species_count || BVEL_Rmin().size() < st.species_count ||
        BVEL_Alpha().size() < st.species_count) {
        Set_BVS_Error(
            " The bond-valence energy pair table does not cover the species: fill it before the "
            "map");
        return;
    }
    // A like-charged pair divides by sqrt(n_t n): refuse any number that is
    // unknown rather than write an infinite energy.
    auto unknown_quantum = [&](int s) {
        // Returns void, which lets the loop below report the error and leave the function in one
        // return statement.
        Set_BVS_Error(" The species " + species_name(config, s) +
                      " is not in the ion table: its principal quantum number is unknown");
    };

    const float rc = cutoff;
    Counter_Ions counter;
    Like_Ions like;
    // Each surrounding ion goes to one list: equal sign to the test ion means screened Coulomb
    // repulsion, opposite sign a Morse term. All refusals happen in this loop, before the grid is
    // allocated.
    for (const crystal::Atom_Record& a : st.environment.Atoms) {
        const int e = a.Indices[0];
        // A charge of 0 counts as positive.
        const float sign = a.Charge < 0.0f ? -1.0f : 1.0f;
        float cx, cy, cz;
        bv_map::to_cartesian(cell, a.Coords[0], a.Coords[1], a.Coords[2], cx, cy, cz);
        const float w_n = a.Free_Values[0];
        if (sign == ion.sign) {
            if (!(n_t > 0.0f)) return unknown_quantum(t);
            if (!(n_of(e) > 0.0f)) return unknown_quantum(e);
            // rho is the screening length: radii of 1.0 and 0.8 give 0.74 * 1.8 = 1.332 angstroms.
            const float rho =
                0.74f * (ion.radius + config.Eff_Radius[static_cast<std::size_t>(e - 1)]);
            // The charges have equal sign, so the factor is positive for a positive occupancy.
            // Charges +1 and +2, quantum numbers 2 and 3 and full occupancy give 2 / sqrt(6) =
            // 0.816.
            const float f = ion.charge * a.Charge * w_n / std::sqrt(n_t * n_of(e));
            // erfc(d/rho)/d - erfc(rc/rho)/rc vanishes at the cut-off.
            const float shift = rc > 0.0f ? std::erfc(rc / rho) / rc : 0.0f;
            like.add(a, cx, cy, cz);
            like.rho.push_back(rho);
            like.factor.push_back(f);
            like.shift.push_back(shift);
        } else {
            // The test species comes first whatever its sign, while the listing below asks for
            // cation then anion. The pair tables must therefore answer in both orders.
            const float d0 = BVEL_D0()(t, e), rmin = BVEL_Rmin()(t, e), alpha = BVEL_Alpha()(t, e);
            // A single NaN or infinite parameter would spread into the sum of every grid point
            // within reach of this ion, so it is refused here with the pair named.
            if (!std::isfinite(d0) || !std::isfinite(rmin) || !std::isfinite(alpha)) {
                Set_BVS_Error(" The bond-valence energy pair parameters of " +
                              species_name(config, t) + "-" + species_name(config, e) +
                              " are not finite numbers");
                return;
            }
            counter.add(a, cx, cy, cz);
            // Occupancy enters as a factor on the depth, which scales the whole Morse term of a
            // partly occupied site.
            counter.depth.push_back(d0 * w_n);
            counter.rmin.push_back(rmin);
            counter.alpha.push_back(alpha);
        }
    }
    // The volume calculation needs delta and all three outputs together; if one is missing, volume
    // and min_energy are not written and a given pixel_count is just set to 0.
    const bool group_given = delta && volume && min_energy && pixel_count;
    if (pixel_count) *pixel_count = 0;

    // The first factor is widened before multiplying, so the product is not formed in int, where a
    // fine grid could overflow.
    const std::size_t n_points = static_cast<std::size_t>(nx) * ny * nz;
    result.grid.assign(n_points, 0.0f);
    result.contributions.assign(n_points, 0);
    const bv_map::Lattice lat = bv_map::lattice_of(cell);

    // The filters use the fractional coordinates and half widths to discard ions that cannot come
    // within the cut-off of a point, so distances are worked out only for the rest.
    bv_map::Box_Filter counter_boxes(counter.fx, counter.fy, counter.fz, st.half_width);
    bv_map::Box_Filter like_boxes(like.fx, like.fy, like.fz, st.half_width);
    bv_map::for_each_point(
        cell, nx, ny, nz, counter_boxes, like_boxes,
        [&](int i, int j, int k, float px, float, float, float Px, float Py, float Pz) {
            // The Morse and Coulomb sums, each over its ions in list order.
            float em = 0.0f, ec = 0.0f;
            std::int32_t count = 0;
            // m runs over the rows of the filter, while box() sets n, the number of the ion; the
            // parameter vectors must be read with n, not m.
            for (std::size_t m = 0; m < counter_boxes.row_count(); ++m) {
                std::size_t n;
                bv_map::Box box;
                if (!counter_boxes.box(m, px, n, box)) continue;
                const float depth = counter.depth[n], rmin = counter.rmin[n];
                const float alpha = counter.alpha[n];
                // The separation is passed without lattice shifts; for_each_image calls the lambda
                // with the distance d of each periodic image to be counted.
                bv_map::for_each_image(counter.x[n] - Px, counter.y[n] - Py, counter.z[n] - Pz, lat,
                                       box, rc, [&](float d) {
                                           ++count;
                                           // At d = rmin, g is 0 and the term is -depth, the
                                           // bottom of the well. Far away g tends to -1 and the
                                           // term to 0, and at short range it grows steeply
                                           // positive.
                                           const float g = std::exp(alpha * (rmin - d)) - 1.0f;
                                           em += depth * (g * g - 1.0f);
                                       });
            }
            for (std::size_t m = 0; m < like_boxes.row_count(); ++m) {
                std::size_t n;
                bv_map::Box box;
                if (!like_boxes.box(m, px, n, box)) continue;
                const float rho = like.rho[n], f = like.factor[n], shift = like.shift[n];
                bv_map::for_each_image(like.x[n] - Px, like.y[n] - Py, like.z[n] - Pz, lat, box, rc,
                                       [&](float d) {
                                           ++count;
                                           // Subtracting the shift makes the term reach 0 at the
                                           // cut-off, so the energy does not jump when an image
                                           // enters or leaves the sphere.
                                           ec += (std::erfc(d / rho) / d - shift) * f;
                                       });
            }
            const std::size_t at = bv_map::grid_offset(i, j, k, nx, ny);
            // The Morse sum carries the units of D0, while the Coulomb sum is in charges squared
            // per angstrom and needs the constant to become eV. They are joined in double and
            // narrowed once.
            const double e = static_cast<double>(em) +
                             static_cast<double>(coulomb_ev_angstrom) * static_cast<double>(ec);
            // Very close to an ion the terms can exceed the range of float. The value is passed
            // through finite_or_clamped because the minimum, the pixel count and both map files
            // read the stored grid.
            result.grid[at] = bv_map::finite_or_clamped(static_cast<float>(e));
            // Counts images of both kinds, attracting and repelling; the point list prints it
            // beside the energy.
            result.contributions[at] = count;
            result.image_terms += count;
        });

    float e_min = 0.0f, vol = 0.0f;
    int pixels = 0;
    if (group_given) {
        // The grid has at least one point, since nx, ny and nz were checked to be positive, so the
        // iterator can be dereferenced.
        e_min = *std::min_element(result.grid.begin(), result.grid.end());
        // The limit is inclusive: with a minimum of -3.0 and delta = 1.0, each point at -2.0 or
        // below counts. The minimum itself counts for any delta from 0 up, so pixels is then at
        // least 1.
        const float top = e_min + *delta;
        for (float e : result.grid)
            if (e <= top) ++pixels;
        // Every counted point stands for an equal share of the cell, so the volume is the count
        // times that share.
        vol = static_cast<float>(pixels) * bv_map::grid_cell_volume(cell, nx, ny, nz);
        *min_energy = e_min;
        *pixel_count = pixels;
        *volume = vol;
    }
    result.nx = nx;
    result.ny = ny;
    result.nz = nz;
    // Set before the text is built: the grid is complete here, and a caller that gave no
    // density_form still gets it.
    result.produced = true;
    if (!density_form) return;

    auto& L = result.map_lines;
    L.emplace_back("BVEL Map Calculations using Linkmeter Program");
    L.push_back("BVEL Map for species " + std::string(core::trim_right(ion.text)));
    bv_map::put_cell_group_cutoff(L, cell, group, cutoff);
    L.emplace_back(
        " Bond-Valence Energy parameters (D0,Rmin,alpha) for Morse Potential:  "
        "D0*[{exp(alpha(dmin-d))-1}^2-1]");
    L.emplace_back("   (data read from internal table or provided by the user)");
    L.emplace_back();
    auto species4 = [&](int s) {
        return core::fixed(config.Species[static_cast<std::size_t>(s - 1)], 4);
    };
    // c and a are species numbers from 1, a cation and an anion. Each pair adds five lines: the
    // head, two lines of parameters, the radii and a blank one.
    bv_map::for_each_pair(config, st.species_count, [&](int c, int a) {
        L.push_back(bv_map::pair_head(config, c, a));
        std::string r = "    D0  =";
        put_real(r, BVEL_D0()(c, a), 9, 5);
        r += "       Rmin =";
        put_real(r, BVEL_Rmin()(c, a), 9, 5);
        r += "  Alpha =";
        put_real(r, BVEL_Alpha()(c, a), 9, 5);
        L.push_back(std::move(r));
        r = "  Av. Coord.=";
        put_real(r, BVEL_Nc()(c, a), 9, 5);
        r += "    R0  =";
        put_real(r, BVEL_R0()(c, a), 9, 5);
        r += "   R-cutoff =";
        put_real(r, BVEL_Rcut()(c, a), 9, 5);
        r += "   => Reference: ";
        r += bv_map::reference_text(c, a);
        L.push_back(std::move(r));
        L.push_back(bv_map::radius_line(config, c, a));
        L.emplace_back();
    });
    // The numbers are kept as float for the square root and rounded back to integers for printing.
    // A species that the ion table lacks prints as 0 if no like-charged pair needed it.
    auto put_quantum = [](std::string& r, float n) { core::put_int(r, std::lround(n), 3); };
    std::string r = "   Principal Quantum Number (test ion): ";
    put_quantum(r, n_t);
    r += " for species: " + std::string(core::trim_right(test_species));
    L.push_back(std::move(r));
    for (int s = 1; s <= st.species_count; ++s) {
        r = "   Principal Quantum Number: ";
        put_quantum(r, n_of(s));
        r += " for species: " + species4(s);
        L.push_back(std::move(r));
    }
    L.emplace_back(" List of atoms  ");
    L.emplace_back(
        "      Label  Species       X           Y           Z         Biso     OccFactor    "
        "Occupancy ");
    for (int n = 0; n < st.atom_count; ++n) {
        const crystal::Atom_Record& a = config.Atoms[static_cast<std::size_t>(n)];
        const int s = a.Indices[0];
        // Species are compared by number, so every atom of the test species is skipped, not just
        // one site.
        if (s == t) continue;  // the test species is left out
        r = "Atom ";
        put_label_symbol(r, a);
        r += "  ";  // T20
        put_atom_numbers(r, a);
        L.push_back(std::move(r));
    }
    L.emplace_back();
    L.emplace_back(" Expanded List of atoms  ");
    L.emplace_back(
        "    #      Label  Species     X           Y           Z         Biso     OccFactor    "
        "Occupancy ");
    int number = 0;
    // Lists the ions that entered the sums, numbered from 1, as opposed to the atoms of the
    // configuration above.
    for (const crystal::Atom_Record& a : st.environment.Atoms) {
        r.clear();
        core::put_int(r, ++number, 5);
        r += " Atom ";
        put_label_symbol(r, a);
        // The parts take 5 + 6 + 6 + 6 = 23 columns, so the resize drops one to let x begin in
        // column 23.
        r.resize(22);  // T23: x starts in the symbol's last column
        put_atom_numbers(r, a);
        L.push_back(std::move(r));
    }
    if (group_given) {
        L.emplace_back();
        r = "Value of delta for volumen calculation:";
        put_real(r, *delta, 10, 4);
        r += " eV";
        L.push_back(std::move(r));
        bv_map::put_volume_lines(L, vol, cell);
        r = "Minum Energy (in eV):";
        put_real(r, e_min, 10, 4);
        r += "  Number of pixels with Emin < Energy < Emin+Delta: ";
        core::put_int(r, pixels, 8);
        L.push_back(std::move(r));
    }
    bv_map::put_grid_head(L, nx, ny, nz);
    if (*density_form) {
        bv_map::put_density_map(L, result.grid);
        return;
    }
    L.emplace_back("    X         Y         Z        Energy(eV)   #Contr.Terms");
    // x runs fastest and z slowest. The offset comes from the same grid_offset call that stored
    // the values, so each line pairs a coordinate with its own energy.
    for (int k = 0; k < nz; ++k)
        for (int j = 0; j < ny; ++j)
            for (int i = 0; i < nx; ++i) {
                const std::size_t at = bv_map::grid_offset(i, j, k, nx, ny);
                r.clear();
                put_real(r, bv_map::grid_coordinate(i, nx), 10, 5);
                put_real(r, bv_map::grid_coordinate(j, ny), 10, 5);
                put_real(r, bv_map::grid_coordinate(k, nz), 10, 5);
                put_real(r, result.grid[at], 14, 6);
                core::put_int(r, result.contributions[at], 12);
                L.push_back(std::move(r));
            }
}

// Computes the map once and writes files from it. Calculation errors are set by BVEL_Map_Records;
// nothing is written in that case.
void BVEL_Map_Grid(const Atom_Config_List& config, const symmetry::Space_Group_Data& group,
                   const crystal::Crystal_Cell& cell, std::string_view file_code, int nx, int ny,
                   int nz, std::string_view test_species, float cutoff, std::optional<float> delta,
                   float* volume, float* min_energy, int* pixel_count,
                   std::optional<bool> density_form) {
    BV_Map_Result result;
    BVEL_Map_Records(config, group, cell, nx, ny, nz, test_species, cutoff, delta, volume,
                     min_energy, pixel_count, density_form, result);
    if (!result.produced) return;
    // Shared by both writes, so the second report knows whether the first has already reported a
    // failure. A failed text file does not stop the grid file from being written.
    bool reported = false;
    // Tests whether the option was given, not its value: false still writes the text file, with
    // the list of points.
    if (density_form)
        bv_map::report_file_failure(
            bv_map::write_map_text(BV_Map_File_Name(file_code), result.map_lines), reported);
    // The grid file does not depend on density_form and is written for every map produced.
    bv_map::report_file_failure(
        bv_map::write_map_grid(result.grid, nx, ny, nz, cell, "Bond Valence Energy Landscape",
                               BV_Map_Grid_Stem(file_code, "_bvel")),
        reported);
}

}  // namespace kestrel::tables
