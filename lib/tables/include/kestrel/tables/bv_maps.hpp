// SPDX-License-Identifier: GPL-3.0-or-later
// Bond-valence maps over the unit cell: the bond-valence sum of a test ion
// (BVS_Map_Grid) and its bond-valence energy landscape (BVEL_Map_Grid), with
// the text map file "<code>.map" (gni keywords and a Revavuz density block)
// and the binary grid "<code>_bvs.pgrid" / "<code>_bvel.pgrid". Reads an
// Atom_Config_List completed by Species_From_Atom_List and the pair tables of
// Fill_BVS_Pair_Table / Fill_BVEL_Pair_Table. Depends on bv_config, bv_pairs,
// the ion table, lib/crystal, lib/symmetry and lib/core (its binary grid file
// writer, which lib/formats' grid export uses too).
#pragma once

#include "kestrel/tables/bv_config.hpp"

#include "kestrel/crystal/cell.hpp"
#include "kestrel/symmetry/space_group_data.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kestrel::tables {

// A favourable insertion position of the sum map (mode without delta).
struct BV_Map_Site {
    crystal::Vec3<float> position{};  // fractional
    float sum = 0.0f;                 // bond-valence sum there
    float mismatch = 0.0f;            // |sum - valence|
};

// What a map computes, before any file is written.
struct BV_Map_Result {
    bool produced = false;  // false: nothing to map, or refused (BVS_Error set)
    int nx = 0, ny = 0, nz = 0;
    // Point (i, j, k), from 0, at ((i/nx, j/ny, k/nz)) is grid[i + nx (j + ny k)].
    std::vector<float> grid;
    // Energy map: images within the cut-off of each point, both kinds.
    std::vector<std::int32_t> contributions;
    // Terms summed over the whole map: images within the cut-off, both kinds
    // (the sum map without delta counts only the counter-ions it sums).
    long long image_terms = 0;
    // Sum map without delta: the kept positions in increasing mismatch.
    std::vector<BV_Map_Site> sites;
    // The text map file's records; empty when none is to be written.
    std::vector<std::string> map_lines;
};

// Grid sizes the maps accept: at most this many points, and at most
// Max_Map_Image_Terms image distances for the whole map (points x environment
// atoms x translations of the box), so no input can take unbounded memory or
// time.
inline constexpr long long Max_Map_Points = 1LL << 26;
inline constexpr double Max_Map_Image_Terms = 2.5e11;

// The file names of a map: file_code without trailing blanks followed by
// ".map", and the stem of its binary grid ("_bvs" or "_bvel" added; the
// grid writer adds ".pgrid").
std::string BV_Map_File_Name(std::string_view file_code);
std::string BV_Map_Grid_Stem(std::string_view file_code, std::string_view suffix);

// The bond-valence sum map of the test ion (test_species: its first four
// characters, any case, name a species of config) over nx x ny x nz points:
// at each point the sum over every ion of the cell within cutoff (angstroms)
// of opposite charge sign, w exp((d0 - d)/B0), except the ions of the test
// species. Images of an ion are searched in the translation box of
// half-widths cutoff |a*|, cutoff |b*|, cutoff |c*| around the point.
//   With delta: a point keeps its sum only when |sum - valence| <= delta and
//   the repulsion sum over like-charged ions, (0.99 (r_t + r_n)/d)^18, is at
//   most 0.01; otherwise 0. With volume too, *volume = kept points x the
//   volume of one grid cell, and the map file has the volume block.
//   Without delta: every point keeps its sum, and the positions with
//   mismatch below 0.15 are kept (at most nx), merged within 0.8 angstrom
//   (no lattice translation), and listed by increasing mismatch.
// The BVS_Error flag is never cleared. Nothing to map (no atoms, a dimension
// below 1): produced false, nothing else. Refused (BVS_Error set, volume
// untouched, produced false):
//   "The point atom " + test_species as passed + " is not in the Species Table",
//   "The atom " + label + " is not in the Species Table" (an atom of the cell
//       whose species number names no species of config),
//   " The bond-valence pair table does not cover the species: fill it before the map",
//   " The bond-valence pair parameters of " + species + "-" + species +
//       " are not usable (B0 must be above 0, both finite)",
//   " The map cut-off is not a finite number",
//   " The map grid has too many points: " + nx x ny x nz,
//   " The map needs too many image terms: lower the cut-off or the grid",
//   " The atom " + label + " has a coordinate or occupancy that is not a finite number",
//   " The cell of the map is not valid".
// A sum that overflows is kept as the largest single-precision value.
void BVS_Map_Records(const Atom_Config_List& config, const symmetry::Space_Group_Data& group,
                     const crystal::Crystal_Cell& cell, int nx, int ny, int nz,
                     std::string_view test_species, float cutoff, std::optional<float> delta,
                     float* volume, BV_Map_Result& result);

// BVS_Map_Records, then the text map file and the binary grid (title "Bond
// Valence Map"), each written beside its target and renamed over it when
// complete. A file that cannot be written sets BVS_Error with
// " The map file cannot be written: " + the cause naming the file (the first
// failure of the call is kept); the other file is still written.
void BVS_Map_Grid(const Atom_Config_List& config, const symmetry::Space_Group_Data& group,
                  const crystal::Crystal_Cell& cell, std::string_view file_code, int nx, int ny,
                  int nz, std::string_view test_species, float cutoff,
                  std::optional<float> delta = std::nullopt, float* volume = nullptr);

// The bond-valence energy landscape of the test ion, eV: at each point the
// Morse sum over the counter-ions within cutoff,
//   D0 w ((exp(alpha (Rmin - d)) - 1)^2 - 1),
// plus 14.399645 times the screened Coulomb sum over the like-charged ions,
//   (erfc(d/rho)/d - erfc(cutoff/rho)/cutoff) q_t q_n w / sqrt(n_t n_n),
// rho = 0.74 (r_t + r_n), n the principal quantum numbers of the ion table
// (marked present when it is absent, and left so). Box, environment and
// the refusals as BVS_Map_Records (with the BVEL parameters: all finite), and
//   " The species " + species + " is not in the ion table: its principal quantum number is unknown"
//       (the test ion, or a species of the cell of its charge sign),
// before anything is written; a given pixel_count is then untouched.
// delta, volume, min_energy and pixel_count form one group: a given
// pixel_count is set to 0 first, and only when all four are given are
// *min_energy (lowest E), *pixel_count (points with E <= E_min + delta) and
// *volume (their volume) set and the volume block written. density_form:
// absent, no text map file (map_lines empty); true, the file ends with the
// density map; false, with the list of points, energies and image counts.
// An energy that overflows is kept as the largest single-precision value of
// its sign.
void BVEL_Map_Records(const Atom_Config_List& config, const symmetry::Space_Group_Data& group,
                      const crystal::Crystal_Cell& cell, int nx, int ny, int nz,
                      std::string_view test_species, float cutoff, std::optional<float> delta,
                      float* volume, float* min_energy, int* pixel_count,
                      std::optional<bool> density_form, BV_Map_Result& result);

// BVEL_Map_Records, then the text map file (when density_form is given) and
// the binary grid (title "Bond Valence Energy Landscape"), written as by
// BVS_Map_Grid, with its handling of a file that cannot be written.
void BVEL_Map_Grid(const Atom_Config_List& config, const symmetry::Space_Group_Data& group,
                   const crystal::Crystal_Cell& cell, std::string_view file_code, int nx, int ny,
                   int nz, std::string_view test_species, float cutoff,
                   std::optional<float> delta = std::nullopt, float* volume = nullptr,
                   float* min_energy = nullptr, int* pixel_count = nullptr,
                   std::optional<bool> density_form = std::nullopt);

}  // namespace kestrel::tables
