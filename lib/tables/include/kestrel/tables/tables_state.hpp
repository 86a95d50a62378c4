// SPDX-License-Identifier: GPL-3.0-or-later
// State of the tables module: which built-in tables are loaded (the tables
// themselves are constant data, so a release by one caller never takes a
// table from under another) and the error pairs of its calculations.
// Depends on lib/core only.
#pragma once

#include "kestrel/core/error_state.hpp"
#include "kestrel/tables/bv_square_table.hpp"

namespace kestrel::tables {

// The pair parameter tables over the current structure's species.
struct BV_Pairs_State {
    BV_Square_Table<float> bvs_d0, bvs_b0;
    BV_Square_Table<float> bvel_nc, bvel_r0, bvel_rcut, bvel_d0, bvel_rmin, bvel_alpha;
    BV_Square_Table<int> ref_index;
};

struct Tables_State {
    // The loaded flags of the built-in tables, set by their loaders and
    // cleared by their release routines.
    bool element_table_loaded = false;
    bool xray_form_table_loaded = false;
    bool anomalous_table_loaded = false;
    bool magnetic_j0_loaded = false;
    bool magnetic_j2_loaded = false;
    bool magnetic_j4_loaded = false;
    bool magnetic_j6_loaded = false;
    bool ion_table_loaded = false;
    bool bvs_param_table_loaded = false;
    bool soft_bv_table_loaded = false;
    bool bvel_oxide_table_loaded = false;
    // Bond valence: the error pair of its configuration, tables and maps.
    core::Module_Error_State bvs_error;
    BV_Pairs_State bv_pairs;
};

// The one instance of the program.
Tables_State& tables_state() noexcept;

}  // namespace kestrel::tables
