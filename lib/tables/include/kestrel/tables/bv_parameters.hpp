// SPDX-License-Identifier: GPL-3.0-or-later
// The built-in bond-valence parameter tables (classic d0/B0, soft, and the Morse
// parameters of cation-oxygen pairs) and their pure look-ups by species pair.
// Depends on lib/core (blank-padded texts) only.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

namespace kestrel::tables {

inline constexpr int bv_anion_count = 14;
// The anions of the pair tables, column k (from 0) of every row.
inline constexpr std::array<std::string_view, bv_anion_count> BV_Anion_List = {
    "O-2 ", "F-1 ", "CL-1", "BR-1", "I-1 ", "S-2 ", "SE-2",
    "TE-2", "N-3 ", "P-3 ", "AS-3", "H-1 ", "O-1 ", "SE-1"};
// 246 cation keys plus a second, never reached "CF+3" row (row 39, after CL+7).
inline constexpr int bvs_param_table_size = 247;
inline constexpr int soft_bv_table_size = 168;
inline constexpr int bvel_oxide_table_size = 132;

// Column k (0-based) of every per-anion array below belongs to anion k of this
// order: O-2, F-1, CL-1, BR-1, I-1, S-2, SE-2, TE-2, N-3, P-3, AS-3, H-1, O-1, SE-1.
// Keys are upper case, blank-padded, without terminator. Ref indexes the 36
// reference texts (0 "Unknown").

// Classic bond valence s = exp((d0 - d)/B0). A pair is present exactly when its d0
// is not 0; an absent pair holds d0 0, B0 0.37, Ref 0, and every present pair
// cites a source from 1 up.
struct BVS_Param_Entry {
    char Symbol[4];
    float d0[bv_anion_count];
    float B0[bv_anion_count];
    std::int32_t Ref[bv_anion_count];
};

// Soft bond valence. An absent pair is all zero, B0 included, so exp((R0 - d)/B0)
// of an absent pair is not a number: callers take a pair with B0 <= 0 as absent
// (soft_bv_pair_listed). Nc 0 in a listed pair means no coordination is given.
struct Soft_BV_Entry {
    char Symbol[4];
    float R0[bv_anion_count];
    float B0[bv_anion_count];
    float Nc[bv_anion_count];
    float Rcut[bv_anion_count];
    std::int32_t Ref[bv_anion_count];
};

// Morse parameters of the pair of a cation with "O-2 ": energy
// D0*[{exp(alpha(Rmin-d))-1}^2-1]. Key of 5 characters ("FE+3 ", "NH4+1"); every
// real is positive; Ref is 33 throughout.
struct BVEL_Oxide_Entry {
    char Symbol[5];
    float Nc;
    float R0;
    float Rcut;
    float D0;
    float Rmin;
    float alpha;
    std::int32_t Ref;
};

// Constant data that exist for the whole program, rows in the order of the
// generators' key lists (row n, numbered from 1, at element n-1). Nothing frees or
// rewrites them, so every caller reads the same rows at any time.
extern const BVS_Param_Entry BVS_Param_Table[bvs_param_table_size];
extern const Soft_BV_Entry Soft_BV_Table[soft_bv_table_size];
extern const BVEL_Oxide_Entry BVEL_Oxide_Table[bvel_oxide_table_size];

// Load and release of the three tables, as for the other built-in tables: a load
// marks its table present (its rows always hold the built-in values, so a load
// on a present table leaves the same rows), a release marks it absent and does
// nothing when it is absent. Loads and releases are not counted. The pair fills
// load what they read and release it at their normal end; a fill that stops on
// an error leaves its tables marked present.
void Load_BVS_Param_Table() noexcept;
void Free_BVS_Param_Table() noexcept;
bool BVS_Param_Table_Allocated() noexcept;
void Load_Soft_BV_Table() noexcept;
void Free_Soft_BV_Table() noexcept;
bool Soft_BV_Table_Allocated() noexcept;
void Load_BVEL_Oxide_Table() noexcept;
void Free_BVEL_Oxide_Table() noexcept;
bool BVEL_Oxide_Table_Allocated() noexcept;

// The same routines under the names the pair fills' description gives them
// (Free_BV_Pair_Table releases the classic parameter table, not the per-pair
// arrays that Free_BV_Pair_Tables of bv_pairs.hpp releases).
inline void Load_BV_Pair_Table() noexcept { Load_BVS_Param_Table(); }
inline void Free_BV_Pair_Table() noexcept { Free_BVS_Param_Table(); }
inline void Load_BVEL_Pair_Table() noexcept { Load_BVEL_Oxide_Table(); }
inline void Remove_Bvel_Table() noexcept { Free_BVEL_Oxide_Table(); }

// A listed soft pair: B0 > 0 (and so R0 > 0). Absent pairs have B0 0.
constexpr bool soft_bv_pair_listed(const Soft_BV_Entry& row, int column) noexcept {
    return column >= 0 && column < bv_anion_count && row.B0[column] > 0.0f;
}

// A present classic pair: d0 > 0.
constexpr bool bvs_pair_present(const BVS_Param_Entry& row, int column) noexcept {
    return column >= 0 && column < bv_anion_count && row.d0[column] > 0.0f;
}

// Look-ups. Texts are species symbols ("FE+3", "B+3 ", "O-2 "), compared with the
// keys exactly, case included; a text shorter than the key counts as padded with
// blanks, trailing blanks of a longer text are ignored. The first matching row wins.
// No look-up has side effects.

// 0-based anion column of the anion text, -1 when it is none of the 14 anions.
int bv_anion_column(std::string_view anion) noexcept;

// Row of the cation, nullptr when no row has its key.
const BVS_Param_Entry* find_bvs_param_row(std::string_view cation) noexcept;
const Soft_BV_Entry* find_soft_bv_row(std::string_view cation) noexcept;
const BVEL_Oxide_Entry* find_bvel_oxide_row(std::string_view cation) noexcept;

// Row of the cation when its pair with the anion holds values; nullptr for an unknown
// cation or anion and for an absent pair (classic: d0 0; soft: B0 <= 0; oxide table:
// an anion other than "O-2 "). The values are at column bv_anion_column(anion).
const BVS_Param_Entry* find_bvs_param_pair(std::string_view cation,
                                           std::string_view anion) noexcept;
const Soft_BV_Entry* find_soft_bv_pair(std::string_view cation, std::string_view anion) noexcept;
const BVEL_Oxide_Entry* find_bvel_oxide_pair(std::string_view cation,
                                             std::string_view anion) noexcept;

}  // namespace kestrel::tables
