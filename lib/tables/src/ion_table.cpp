// SPDX-License-Identifier: GPL-3.0-or-later
// Load, release and look-ups of the ion property table.
#include "kestrel/tables/ion_table.hpp"

#include "kestrel/tables/tables_state.hpp"

#include <type_traits>

namespace kestrel::tables {

// Finds ion properties by a four-character symbol. Setting and removing the table switch a shared
// flag that find_ion does not consult.
static_assert(std::is_trivially_copyable_v<Ion_Property_Entry>);
static_assert(sizeof(Ion_Property_Entry) == 10 * 4);

void Set_Ion_Table() noexcept { tables_state().ion_table_loaded = true; }

void Remove_Ion_Table() noexcept { tables_state().ion_table_loaded = false; }

bool Ion_Table_Allocated() noexcept { return tables_state().ion_table_loaded; }

const Ion_Property_Entry* find_ion(std::string_view symbol) noexcept {
    // Longer text passes when the rest is blank; otherwise "FE+3X" would be cut to "FE+3" and
    // match the wrong ion. Case is significant.
    for (std::size_t i = 4; i < symbol.size(); ++i)
        if (symbol[i] != ' ') return nullptr;
    char key[4] = {' ', ' ', ' ', ' '};
    for (std::size_t i = 0; i < 4 && i < symbol.size(); ++i) key[i] = symbol[i];
    for (const Ion_Property_Entry& e : Ion_Table)
        if (e.Ion_Symbol[0] == key[0] && e.Ion_Symbol[1] == key[1] &&
            e.Ion_Symbol[2] == key[2] && e.Ion_Symbol[3] == key[3])
            return &e;
    return nullptr;
}

void Ion_Radius(std::string_view symbol, float& radius) noexcept {
    const Ion_Property_Entry* e = find_ion(symbol);
    radius = e ? e->Radius : 0.0f;
    // An unknown ion and an entry with a radius under 0.01 both end up as 1.0.
    if (radius < 0.01f) radius = 1.0f;
}

}  // namespace kestrel::tables
