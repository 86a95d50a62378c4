// SPDX-License-Identifier: GPL-3.0-or-later
// Filling and release of the convention table, and the choice of a row's field by code.
#include "kestrel/symmetry/convention_table.hpp"

#include "kestrel/symmetry/spgr_tables.hpp"

#include <cstring>  // for std::memcpy
#include <type_traits>

namespace kestrel::symmetry {

// Copies the built-in rows into the shared table state as raw bytes, gives that memory back on
// request, and picks one transform field of a row.
static_assert(std::is_trivially_copyable_v<Convention_Table_Row>);
static_assert(sizeof(Convention_Table_Row) == 6 + 17 + 18 + 32 + 18);

void Init_Convention_Table() {
    auto& table = spgr_tables_state().Convention_Table;
    if (table.size() != static_cast<std::size_t>(convention_table_size)) {
        table.clear();
        table.resize(convention_table_size);
    }
    std::memcpy(table.data(), convention_rows, sizeof convention_rows);
}

void Free_Convention_Table() {
    // Swapping with an empty temporary releases the memory; clear() alone would keep the capacity.
    std::vector<Convention_Table_Row>().swap(spgr_tables_state().Convention_Table);
}

// The view spans the whole field, trailing blanks included, and points into the row, so it must
// not outlive it. An unknown or lower-case code gives an empty view.
std::string_view convention_transform(const Convention_Table_Row& row,
                                      std::string_view code) noexcept {
    if (code == "ML") return {row.ML_Transform, sizeof row.ML_Transform};
    if (code == "KO") return {row.KO_Transform, sizeof row.KO_Transform};
    if (code == "BC") return {row.BC_Transform, sizeof row.BC_Transform};
    if (code == "ZA") return {row.ZA_Transform, sizeof row.ZA_Transform};
    return {};
}

}  // namespace kestrel::symmetry
