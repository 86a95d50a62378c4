// SPDX-License-Identifier: GPL-3.0-or-later
// The bond-valence sum map and its map file.
#include "bv_map_common.hpp"

#include "kestrel/tables/bv_pairs.hpp"

#include "kestrel/core/fixed_text.hpp"
#include "kestrel/core/format.hpp"
#include "kestrel/core/maths.hpp"
#include "kestrel/crystal/geometry.hpp"

#include <cmath>

namespace kestrel::tables {
namespace {

using bv_map::put_real;

// The ions of the environment as flat arrays: Cartesian position of the image
// in the cell and the constants of each term.
struct Counter_Ions : bv_map::Ion_Positions {
    // Entry n of weight, d0 and b0 belongs to the ion at index n of the base's position arrays, so
    // each add() must be paired with one push onto all three.
    std::vector<float> weight, d0, b0;
};
struct Like_Ions : bv_map::Ion_Positions {
    // One entry per added ion: 0.99 times the sum of both radii, which the repulsion term divides
    // by the distance.
    std::vector<float> rho_min;
};

// s and t count from 1, hence the subtraction. Padding is cut from both texts, so "LI+1" and "O-2
// " give "LI+1-O-2".
std::string pair_name(const Atom_Config_List& config, int s, int t) {
    return std::string(core::trim_right(config.Species[static_cast<std::size_t>(s - 1)])) + "-" +
           std::string(core::trim_right(config.Species[static_cast<std::size_t>(t - 1)]));
}

}  // namespace

// Builds the map in memory and touches no file. prepare checks the input and supplies the
// environment, the ions are split by the sign of their charge, for_each_point sums over them at
// each grid point, and the text lines are made from the finished grid. With delta the grid holds S
// at accepted points and 0 elsewhere, and no sites are collected; without it the grid holds S
// everywhere and sites with a small mismatch are listed. After a refusal result.produced is false
// and *volume has not been written.
void BVS_Map_Records(const Atom_Config_List& config, const symmetry::Space_Group_Data& group,
                     const crystal::Crystal_Cell& cell, int nx, int ny, int nz,
                     std::string_view test_species, float cutoff, std::optional<float> delta,
                     float* volume, BV_Map_Result& result) {
    // Cleared before the first check, so a refused call cannot hand back the map of an earlier
    // one.
    result = BV_Map_Result{};
    bv_map::Setup st;
    if (!bv_map::prepare(config, group, cell, nx, ny, nz, test_species, cutoff, st)) return;
    const bv_map::Test_Ion& ion = st.ion;
    const int t = ion.species;
    // Must precede the loop below, which reads both tables at (t, e) with species numbers up to
    // species_count.
    if (BVS_D0().size() < st.species_count || BVS_B0().size() < st.species_count) {
        Set_BVS_Error(
            " The bond-valence pair table does not cover the species: fill it before the map");
        return;
    }

    Counter_Ions counter;
    Like_Ions like;
    for (const crystal::Atom_Record& a : st.environment.Atoms) {
        // prepare has already refused environment atoms whose species number lies outside 1 to
        // species_count, so e - 1 is a valid index here.
        const int e = a.Indices[0];
        // A zero charge counts as positive, the same rule prepare uses for the test ion: a neutral
        // atom is like-charged to a cation and a counter-ion to an anion.
        const float sign = a.Charge < 0.0f ? -1.0f : 1.0f;
        float cx, cy, cz;
        bv_map::to_cartesian(cell, a.Coords[0], a.Coords[1], a.Coords[2], cx, cy, cz);
        if (sign == ion.sign) {
            // Like-charged ions only decide, by their repulsion, whether a
            // point is kept in the mode with delta.
            if (!delta) continue;
            like.add(a, cx, cy, cz);
            // Radii of 0.70 and 1.30 give 1.98 angstrom.
            like.rho_min.push_back(
                0.99f * (ion.radius + config.Eff_Radius[static_cast<std::size_t>(e - 1)]));
        } else {
            const float d0 = BVS_D0()(t, e), b0 = BVS_B0()(t, e);
            // b0 divides the exponent of each term, so zero must be refused here, before any sum
            // is made.
            if (!std::isfinite(d0) || !std::isfinite(b0) || !(b0 > 0.0f)) {
                Set_BVS_Error(" The bond-valence pair parameters of " + pair_name(config, t, e) +
                              " are not usable (B0 must be above 0, both finite)");
                return;
            }
            counter.add(a, cx, cy, cz);
            counter.weight.push_back(a.Free_Values[0]);
            counter.d0.push_back(d0);
            counter.b0.push_back(b0);
        }
    }

    const std::size_t n_points = static_cast<std::size_t>(nx) * ny * nz;
    result.grid.assign(n_points, 0.0f);
    const float q = ion.valence;
    const bv_map::Lattice lat = bv_map::lattice_of(cell);
    const std::size_t capacity = static_cast<std::size_t>(nx);
    std::vector<BV_Map_Site> kept;
    long long kept_points = 0, terms = 0;

    // Box_Filter keeps references to these vectors and sizes its storage from them when
    // constructed, so both filters must come after the last add(), and the vectors must outlive
    // them. Without delta the like-charged set is empty and its loops cost nothing.
    bv_map::Box_Filter counter_boxes(counter.fx, counter.fy, counter.fz, st.half_width);
    bv_map::Box_Filter like_boxes(like.fx, like.fy, like.fz, st.half_width);
    bv_map::for_each_point(
        cell, nx, ny, nz, counter_boxes, like_boxes,
        [&](int i, int j, int k, float px, float py, float pz, float Px, float Py, float Pz) {
            float S = 0.0f;
            // for_each_point refreshes the row before it calls this lambda, so m runs over ions
            // that have translations along b and c for the current point; box() then settles those
            // along a.
            for (std::size_t m = 0; m < counter_boxes.row_count(); ++m) {
                std::size_t n;
                bv_map::Box box;
                if (!counter_boxes.box(m, px, n, box)) continue;
                const float w_n = counter.weight[n], d0 = counter.d0[n], b0 = counter.b0[n];
                bv_map::for_each_image(counter.x[n] - Px, counter.y[n] - Py, counter.z[n] - Pz, lat,
                                       box, cutoff, [&](float d) {
                                           ++terms;
                                           // With d0 = 2.0 and b0 = 0.4, an image at 2.4 angstrom
                                           // gives exp(-1) = 0.37, and half of that for a weight
                                           // of 0.5.
                                           S += w_n * std::exp((d0 - d) / b0);
                                       });
            }
            // An exponential that overflows would make S infinite, and a zero weight times
            // infinity would make it NaN. The clamp turns both into a huge finite sum, which keeps
            // the mismatch comparisons below meaningful.
            S = bv_map::finite_or_clamped(S);
            const float mismatch = std::fabs(S - q);
            const std::size_t at = bv_map::grid_offset(i, j, k, nx, ny);
            if (delta) {
                float R = 0.0f;
                for (std::size_t m = 0; m < like_boxes.row_count(); ++m) {
                    std::size_t n;
                    bv_map::Box box;
                    if (!like_boxes.box(m, px, n, box)) continue;
                    const float rho = like.rho_min[n];
                    bv_map::for_each_image(like.x[n] - Px, like.y[n] - Py, like.z[n] - Pz, lat, box,
                                           cutoff, [&](float d) {
                                               ++terms;
                                               const float r = rho / d, r2 = r * r;
                                               const float r6 = r2 * r2 * r2;
                                               // The term is (rho/d)^18. If an image sits on the
                                               // point, d is 0.0001 and the power overflows to
                                               // infinity, which fails the test on R and drops the
                                               // point.
                                               R += r6 * r6 * r6;
                                           });
                }
                // For a single like-charged image R <= 0.01 means rho/d <= 0.774: with rho = 1.98
                // the point must be at least about 2.56 angstrom away. Points that fail keep the 0
                // set by assign.
                if (mismatch <= *delta && R <= 0.01f) {
                    result.grid[at] = S;
                    ++kept_points;
                }
                return;
            }
            result.grid[at] = S;
            // At most nx sites are held. Once the list is full, later points neither join it nor
            // replace an entry.
            if (!(mismatch < 0.15f) || kept.size() >= capacity) return;
            // The first kept position within 0.8 angstrom (no lattice
            // translation) takes this point when it is worse.
            const crystal::Vec3<float> p{px, py, pz};
            // Points at x = 0.01 and x = 0.99 therefore count as far apart in a long cell,
            // although they are neighbours across the cell edge.
            bool near = false;
            for (BV_Map_Site& site : kept) {
                if (crystal::Distance_Metric(site.position, p, cell) < 0.8f) {
                    if (site.mismatch > mismatch) site = BV_Map_Site{p, S, mismatch};
                    near = true;
                    break;
                }
            }
            if (!near) kept.push_back(BV_Map_Site{p, S, mismatch});
        });

    // Counts images inside the cut-off for both ion sets, not the translations tried.
    result.image_terms = terms;
    if (!delta && !kept.empty()) {
        std::vector<float> mismatches(kept.size());
        for (std::size_t s = 0; s < kept.size(); ++s) mismatches[s] = kept[s].mismatch;
        std::vector<int> order(kept.size());
        // SORT fills order with positions in kept, used from 0 below; the sites themselves are
        // copied once, in that order.
        core::SORT(mismatches, static_cast<int>(kept.size()), order);
        result.sites.reserve(kept.size());
        for (int s : order) result.sites.push_back(kept[static_cast<std::size_t>(s)]);
    }
    float vol = 0.0f;
    if (delta && volume) {
        // If 50 of 1000 points are kept in a cell of 100 cubic angstrom, each stands for 0.1 and
        // the volume is 5.
        vol = static_cast<float>(kept_points) * bv_map::grid_cell_volume(cell, nx, ny, nz);
        *volume = vol;
    }

    // The text map file.
    auto& L = result.map_lines;
    L.emplace_back("BVS Map Calculations using Linkmeter Program");
    L.push_back("BVS Map for species " + std::string(core::trim_right(ion.text)));
    bv_map::put_cell_group_cutoff(L, cell, group, cutoff);
    L.emplace_back();
    L.emplace_back(" Bond-Valence parameters (d0,B0) for Zachariasen formula:  s= exp{(d0-d)/B0}");
    L.emplace_back("   (data read from internal table or provided by the user)");
    L.emplace_back();
    // Lists the cation-anion pairs of config, including pairs without the test species, so the
    // tables are read here at entries the loop above may not have checked; put_real prints
    // asterisks for one that is not finite.
    bv_map::for_each_pair(config, st.species_count, [&](int c, int a) {
        std::string r = bv_map::pair_head(config, c, a) + " d0=";
        put_real(r, BVS_D0()(c, a), 6, 3);
        r += "    B0=";
        put_real(r, BVS_B0()(c, a), 6, 3);
        r += "   => Reference: ";
        r += bv_map::reference_text(c, a);
        L.push_back(std::move(r));
        L.push_back(bv_map::radius_line(config, c, a));
        L.emplace_back();
    });
    L.emplace_back("! List ot atoms  ");
    for (int n = 0; n < st.atom_count; ++n) {
        const crystal::Atom_Record& a = config.Atoms[static_cast<std::size_t>(n)];
        // The numbers start at column 20, over the end of a long label.
        std::string r = core::fixed("Atom " + std::string(core::trim_right(a.Label)) + "  " +
                                        core::fixed(a.Scatt_Symbol, 4),
                                    19);
        for (float x : {a.Coords[0], a.Coords[1], a.Coords[2], a.Biso, a.Occ})
            put_real(r, x, 12, 5);
        L.push_back(std::move(r));
    }
    // With delta but a null volume, neither the volume lines nor the list of positions is written.
    if (delta && volume) {
        L.emplace_back();
        std::string r = "Value of delta for volumen calculation:";
        put_real(r, *delta, 10, 4);
        L.push_back(std::move(r));
        bv_map::put_volume_lines(L, vol, cell);
    } else if (!delta) {
        L.push_back("! List ot favourable positions for inserting the species " +
                    std::string(core::trim_right(ion.text)));
        int number = 0;
        for (const BV_Map_Site& site : result.sites) {
            std::string r = "#";
            core::put_int(r, ++number, 4);
            r += "  Position: (";
            for (int c = 0; c < 3; ++c) put_real(r, site.position[c], 10, 5);
            r += ")  Valence: ";
            put_real(r, site.sum, 8, 3);
            L.push_back(std::move(r));
        }
    }
    bv_map::put_grid_head(L, nx, ny, nz);
    bv_map::put_density_map(L, result.grid);
    result.nx = nx;
    result.ny = ny;
    result.nz = nz;
    // Set last, after the grid and all lines are complete; BVS_Map_Grid writes files on this flag
    // alone.
    result.produced = true;
}

// Runs BVS_Map_Records and writes its result as a text map and a binary grid. *volume is set
// before any file is opened, so it holds its value even when writing fails.
void BVS_Map_Grid(const Atom_Config_List& config, const symmetry::Space_Group_Data& group,
                  const crystal::Crystal_Cell& cell, std::string_view file_code, int nx, int ny,
                  int nz, std::string_view test_species, float cutoff, std::optional<float> delta,
                  float* volume) {
    BV_Map_Result result;
    BVS_Map_Records(config, group, cell, nx, ny, nz, test_species, cutoff, delta, volume, result);
    if (!result.produced) return;
    // Shared by both reports: a failed text file does not stop the grid file from being tried, and
    // the first failure is the one kept in the error.
    bool reported = false;
    bv_map::report_file_failure(
        bv_map::write_map_text(BV_Map_File_Name(file_code), result.map_lines), reported);
    bv_map::report_file_failure(
        bv_map::write_map_grid(result.grid, nx, ny, nz, cell, "Bond Valence Map",
                               BV_Map_Grid_Stem(file_code, "_bvs")),
        reported);
}

}  // namespace kestrel::tables
