// SPDX-License-Identifier: GPL-3.0-or-later
// Load, release and row look-ups of the magnetic form-factor tables.
#include "kestrel/tables/magnetic_form.hpp"

#include "kestrel/tables/tables_state.hpp"

namespace kestrel::tables {

namespace {

// Turns an ion key into rows of the magnetic tables. find_magnetic_j0_row gives a 1-based row,
// with 0 for none, and magnetic_integral_rows derives the other rows from it. Neither consults the
// load flags.
constexpr int ions_with_j2_j4 = 97;  // rows 1-97 of Magnetic_J0_Table
constexpr int first_ion_with_j6 = 59;

}  // namespace

void Load_Magnetic_Form_Tables() noexcept {
    Tables_State& st = tables_state();
    st.magnetic_j0_loaded = true;
    st.magnetic_j2_loaded = true;
    st.magnetic_j4_loaded = true;
    st.magnetic_j6_loaded = true;
}

void Free_Magnetic_Form_Tables() noexcept {
    Tables_State& st = tables_state();
    st.magnetic_j0_loaded = false;
    st.magnetic_j2_loaded = false;
    st.magnetic_j4_loaded = false;
    st.magnetic_j6_loaded = false;
}

int find_magnetic_j0_row(std::string_view type) noexcept {
    // Text after the fourth character must be blank, or a longer name would match on its first
    // four characters.
    for (std::size_t i = 4; i < type.size(); ++i)
        if (type[i] != ' ') return 0;
    char key[4];
    for (std::size_t i = 0; i < 4; ++i) key[i] = i < type.size() ? type[i] : ' ';
    for (int row = 1; row <= magnetic_j0_table_size; ++row) {
        const char* k = Magnetic_J0_Table[row - 1].Key;
        if (k[0] == key[0] && k[1] == key[1] && k[2] == key[2] && k[3] == key[3]) return row;
    }
    return 0;
}

Magnetic_Integral_Rows magnetic_integral_rows(int j0_row) noexcept {
    Magnetic_Integral_Rows rows;
    // A failed search returns 0, which lands here and yields the default rows, so the two
    // functions can be chained without a check.
    if (j0_row < 1 || j0_row > ions_with_j2_j4) return rows;
    rows.j2_row = j0_row;
    rows.j4_row = j0_row;
    // Row 59 maps to 1 and row 97 to 39; rows 1 to 58 keep the default j6_row.
    if (j0_row >= first_ion_with_j6) rows.j6_row = j0_row - (first_ion_with_j6 - 1);
    return rows;
}

}  // namespace kestrel::tables
