// SPDX-License-Identifier: GPL-3.0-or-later
// Load, release and look-ups of the built-in bond-valence parameter tables.
#include "kestrel/tables/bv_parameters.hpp"

#include "kestrel/core/fixed_text.hpp"
#include "kestrel/tables/tables_state.hpp"

namespace kestrel::tables {

// The rows are constant, so loading can only mark a table present.
void Load_BVS_Param_Table() noexcept { tables_state().bvs_param_table_loaded = true; }
// Clears the mark and nothing else: the look-ups below read the constant rows without testing it,
// and row pointers stay valid.
void Free_BVS_Param_Table() noexcept { tables_state().bvs_param_table_loaded = false; }
bool BVS_Param_Table_Allocated() noexcept { return tables_state().bvs_param_table_loaded; }
void Load_Soft_BV_Table() noexcept { tables_state().soft_bv_table_loaded = true; }
void Free_Soft_BV_Table() noexcept { tables_state().soft_bv_table_loaded = false; }
bool Soft_BV_Table_Allocated() noexcept { return tables_state().soft_bv_table_loaded; }
void Load_BVEL_Oxide_Table() noexcept { tables_state().bvel_oxide_table_loaded = true; }
void Free_BVEL_Oxide_Table() noexcept { tables_state().bvel_oxide_table_loaded = false; }
bool BVEL_Oxide_Table_Allocated() noexcept { return tables_state().bvel_oxide_table_loaded; }

namespace {

// Linear search in which the first matching row wins. The view is built from the full size of the
// Symbol array, so it does not rely on a terminating zero. The result points into the constant
// table and must not be freed.
template <class Row, int N>
const Row* first_row(const Row (&table)[N], std::string_view text) noexcept {
    for (const Row& row : table)
        if (core::equal_padded(std::string_view(row.Symbol, sizeof row.Symbol), text))
            return &row;
    return nullptr;
}

}  // namespace

// Returns a zero-based column shared by the bond-valence and soft rows, or -1 for an unlisted
// anion; test for -1 before indexing a row.
int bv_anion_column(std::string_view anion) noexcept {
    for (int k = 0; k < bv_anion_count; ++k)
        if (core::equal_padded(BV_Anion_List[k], anion)) return k;
    return -1;
}

const BVS_Param_Entry* find_bvs_param_row(std::string_view cation) noexcept {
    return first_row(BVS_Param_Table, cation);
}

const Soft_BV_Entry* find_soft_bv_row(std::string_view cation) noexcept {
    return first_row(Soft_BV_Table, cation);
}

const BVEL_Oxide_Entry* find_bvel_oxide_row(std::string_view cation) noexcept {
    return first_row(BVEL_Oxide_Table, cation);
}

// Returns the whole cation row, not a single value, so the caller still needs bv_anion_column to
// pick the parameters. For an unlisted anion the presence test is handed -1.
const BVS_Param_Entry* find_bvs_param_pair(std::string_view cation,
                                           std::string_view anion) noexcept {
    const BVS_Param_Entry* row = find_bvs_param_row(cation);
    return row && bvs_pair_present(*row, bv_anion_column(anion)) ? row : nullptr;
}

// Same scheme for the soft table: null means that either the cation row or the listed pair is
// absent.
const Soft_BV_Entry* find_soft_bv_pair(std::string_view cation, std::string_view anion) noexcept {
    const Soft_BV_Entry* row = find_soft_bv_row(cation);
    return row && soft_bv_pair_listed(*row, bv_anion_column(anion)) ? row : nullptr;
}

const BVEL_Oxide_Entry* find_bvel_oxide_pair(std::string_view cation,
                                             std::string_view anion) noexcept {
    // Oxide rows have no anion columns, so any anion other than O-2 is turned away before the
    // cation is searched.
    if (!core::equal_padded(anion, "O-2 ")) return nullptr;
    return find_bvel_oxide_row(cation);
}

}  // namespace kestrel::tables
