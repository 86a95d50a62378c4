// SPDX-License-Identifier: GPL-3.0-or-later
// The description of one magnetic space group: numbers, type and symbols, then
// operators, lattice translations and Wyckoff positions in the BNS and OG
// settings, or the Wyckoff positions transformed to a setting of the user's.
#pragma once

#include "magnetic_database.hpp"

#include <iosfwd>
#include <optional>

namespace kestrel::spinsym {

// A setting typed by the user: rows of the matrix are the new axes in terms
// of a, b, c ("b,c,a" has row 1 = b); origin is the shift of the origin in
// the old axes. direct false: the typed text is the inverse transformation.
struct Magnetic_Setting {
    core::Mat3<float> matrix{};
    core::Vec3<float> origin{};
    bool direct = true;
};

struct Printout_Flags {
    bool hexagonal_group = false;  // hexagonal operator labels
    bool use_mxmymz = false;       // Wyckoff texts in the "x,y,z mx,my,mz +1" style
};

// Writes group n (1..1651) of database to out: the compact layout on the
// console (detailed false) or the detailed one of the debug file. With a
// setting, only its Wyckoff positions in that setting. A singular setting
// writes its one line to console and nothing else.
void write_magnetic_data(const Magnetic_Database& database, int n, std::ostream& out, bool detailed,
                         const Printout_Flags& flags, const std::optional<Magnetic_Setting>& setting,
                         std::ostream& console);

// The position (X, M, t) in a new setting, positions x = X.p + t with p the
// free parameters. With P the matrix whose columns are the new axes (the
// transpose of the setting's rows) and p the origin shift, X' = P^-1 X P,
// M' = P^-1 M P and t' = P^-1 (t + (X - I) p) (International Tables A, 5.1);
// an inverse setting first turns (P, p) into (P^-1, -P^-1 p). false when the
// matrix is singular.
bool Transform_Wyckoff_Position(const Magnetic_Setting& setting, const core::Mat3<int>& X,
                                const core::Mat3<int>& M, const core::Vec3<float>& t, core::Mat3<int>& X_new,
                                core::Mat3<int>& M_new, core::Vec3<float>& t_new);

}  // namespace kestrel::spinsym
