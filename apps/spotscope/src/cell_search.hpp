// SPDX-License-Identifier: GPL-3.0-or-later
// The unit-cell search from the electron-diffraction planes (or the spot
// vectors of other sources): families of reciprocal vectors, triples,
// Niggli reduction, ranking and the console report; the best cell installed.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "state.hpp"

namespace kestrel::spotscope {

// found: false on entry, true at the end of a run that kept at least one cell.
// Reads the first Spot_Count rows of The_Spots() (Spot_Vectors as the
// Cartesian reciprocal vectors, Spot_Visible as the selection flags), d_min
// and the planes of The_Planes(); after a found cell, cell 1 of The_Crystal()
// is the best cell, Spot_Indices() holds the indices of every row and the
// planes with both basis points hold their basis indices (ED_Plane::hkl) and
// zone axes (Plane_Zone_Axes()).
void Find_Cells_From_Planes(bool& found);

// The largest number of spot + inter-spot vectors a run accepts; a larger
// list (counted before anything is allocated) ends the run not found.
inline constexpr std::int64_t Max_Search_Vectors = 8'000'000;
// The largest number of pairs of selected spots a run examines (about 20000
// spots); more end the run not found before the pairs are counted.
inline constexpr std::int64_t Max_Search_Pairs = 200'000'000;

// One cell of the search: for the candidates of the triple search the cell
// of the three family means, its volume and family numbers (1-based); for the
// kept list the conventional cell, R2, the index matrix Q (Cartesian
// reciprocal vector to Miller indices of the cell), the cell-type text and
// the Niggli cell it came from.
struct Cell_Candidate {
    std::array<float, 6> cell{};
    float volume = 0.0f;
    std::array<int, 3> families{};
    float r_factor = 0.0f;
    Mat3<float> index_matrix{};
    std::string cell_type;
    std::array<float, 6> niggli{};
};

// The kept cells of the last run that kept any, in the order of the ranking
// (best first).
const std::vector<Cell_Candidate>& Ranked_Cells();

// The indices nint(Q v) of the spot rows 1..Spot_Count (row n at [n-1]) from
// the last run that found a cell.
const std::vector<Vec3<int>>& Spot_Indices();

// The zone axis of each plane (plane p at [p-1]) from the last run that
// indexed it; [0 0 0] for a plane never indexed.
const std::array<Vec3<int>, Max_ED_Planes>& Plane_Zone_Axes();

// The cell of three reciprocal vectors of moduli m (reciprocal angstroms)
// with the angle gamma between the first two, the angles r and s of the third
// to the x and y axes (degrees) and their Miller indices h1, h2, h3: the
// Niggli cell ("Triclinic cell (Niggli Cell)") or the conventional cell, its
// transformation from the cell of the vectors, its type text and success.
// No agreement test, nothing written.
void Cell_From_Three_Reciprocal_Vectors(const Vec3<float>& m, float gamma, float r, float s,
                                        const Vec3<float>& h1, const Vec3<float>& h2,
                                        const Vec3<float>& h3, crystal::Crystal_Cell& cell,
                                        Mat3<float>& transformation, std::string& cell_type,
                                        bool& ok);

}  // namespace kestrel::spotscope
