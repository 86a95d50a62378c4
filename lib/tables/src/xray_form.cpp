// SPDX-License-Identifier: GPL-3.0-or-later
// Load, release and search of the X-ray form-factor table.
#include "kestrel/tables/xray_form.hpp"

#include "kestrel/tables/tables_state.hpp"

#include <cmath>
#include <type_traits>

namespace kestrel::tables {

// Finds an X-ray form-factor entry by its four-character key and evaluates it at a given s. The
// search reads the table whatever the load flag says.
static_assert(std::is_trivially_copyable_v<Xray_Form_Entry>);
static_assert(sizeof(Xray_Form_Entry) == 4 + 4 + 4 * 4 + 4 * 4 + 4);

// The entries are constant, so loading can only mark the table present.
void Load_Xray_Form_Table() noexcept { tables_state().xray_form_table_loaded = true; }

void Free_Xray_Form_Table() noexcept { tables_state().xray_form_table_loaded = false; }

const Xray_Form_Entry* find_xray_form(std::string_view symbol) noexcept {
    for (std::size_t i = 4; i < symbol.size(); ++i)
        if (symbol[i] != ' ') return nullptr;
    char key[4] = {' ', ' ', ' ', ' '};
    for (std::size_t i = 0; i < 4 && i < symbol.size(); ++i) {
        const char ch = symbol[i];
        // Folds A to Z to the lower case of the stored keys, so "FE+2" is searched as "fe+2";
        // digits and signs pass unchanged.
        key[i] = (ch >= 'A' && ch <= 'Z') ? static_cast<char>(ch - 'A' + 'a') : ch;
    }
    for (const Xray_Form_Entry& e : Xray_Form_Table)
        if (e.Key[0] == key[0] && e.Key[1] == key[1] && e.Key[2] == key[2] && e.Key[3] == key[3])
            return &e;
    return nullptr;
}

// Sums four Gaussians and a constant. At s = 0 the exponentials are 1, so the result is c plus the
// four a values; the sign of s has no effect.
double xray_form_factor(const Xray_Form_Entry& entry, double s) noexcept {
    const double s2 = s * s;
    double f = entry.c;
    for (int i = 0; i < 4; ++i) f += double{entry.a[i]} * std::exp(-double{entry.b[i]} * s2);
    return f;
}

}  // namespace kestrel::tables
