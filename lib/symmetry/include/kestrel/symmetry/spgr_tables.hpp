// SPDX-License-Identifier: GPL-3.0-or-later
// The space-group table module: the generator, setting, convention and
// Wyckoff tables as module state, written in memory from the program's own
// constants, with the module's error pair. Depends on lib/core only.
#pragma once

#include "kestrel/core/error_state.hpp"
#include "kestrel/symmetry/convention_table.hpp"
#include "kestrel/symmetry/generator_table.hpp"
#include "kestrel/symmetry/setting_table.hpp"
#include "kestrel/symmetry/table_rows.hpp"
#include "kestrel/symmetry/wyckoff_table.hpp"

#include <string>
#include <vector>

namespace kestrel::symmetry {

// The module's state, alive for the whole run. An allocatable table is either
// empty (not allocated) or holds all its rows; row n of a table (1-based in
// the tables' own numbering) is element n - 1.
struct Spgr_Tables_State {
    // Written only by Generators_From_Table; the module never clears it.
    core::Module_Error_State error;
    std::vector<std::string> Generator_Table;  // 230 rows of 120 characters once loaded
    bool Generator_Table_Loaded = false;
    // Filled by Init_Spgr_Table; a row taken for writing marks the table
    // (table_rows.hpp), so that the look-ups scan it from then on.
    Table_Rows<Spgr_Table_Row> Spgr_Table;
    std::vector<Convention_Table_Row> Convention_Table;
    // Filled by Init_Wyckoff_Table, marked alike.
    Table_Rows<Wyckoff_Table_Row> Wyckoff_Table;
};

// The one instance of the program.
Spgr_Tables_State& spgr_tables_state() noexcept;

inline bool Spgr_Tables_Error_Flag() noexcept { return spgr_tables_state().error.flag; }
inline const std::string& Spgr_Tables_Error_Message() noexcept {
    return spgr_tables_state().error.message;
}

}  // namespace kestrel::symmetry
