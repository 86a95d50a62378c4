// SPDX-License-Identifier: GPL-3.0-or-later
// Load, release and look-ups of the anomalous-scattering table; the choice of
// its column for a wavelength.
#include "kestrel/tables/anomalous.hpp"

#include "kestrel/tables/tables_state.hpp"

#include <cmath>
#include <type_traits>

namespace kestrel::tables {

static_assert(std::is_trivially_copyable_v<Anomalous_Entry>);
static_assert(std::is_trivially_copyable_v<Xray_Anode_Entry>);

// The entries are constant, so loading can only mark the table present.
void Load_Anomalous_Table() noexcept { tables_state().anomalous_table_loaded = true; }

void Free_Anomalous_Table() noexcept { tables_state().anomalous_table_loaded = false; }

const Anomalous_Entry* anomalous_by_atomic_number(int z) noexcept {
    if (z < 1 || z > Anomalous_Table_Size) return nullptr;
    return &Anomalous_Table[z - 1];
}

const Anomalous_Entry* find_anomalous(std::string_view symbol) noexcept {
    for (std::size_t i = 2; i < symbol.size(); ++i)
        if (symbol[i] != ' ') return nullptr;
    const char c0 = symbol.size() > 0 ? symbol[0] : ' ';
    const char c1 = symbol.size() > 1 ? symbol[1] : ' ';
    for (const Anomalous_Entry& e : Anomalous_Table)
        if (e.Symbol[0] == c0 && e.Symbol[1] == c1) return &e;
    return nullptr;
}

int anomalous_column_by_reference(double lambda) noexcept {
    // The refinement engine's own reference lines, older Kalpha1 values.
    constexpr double reference[4] = {2.28962, 1.93597, 1.54051, 0.70926};
    for (int k = 0; k < 4; ++k)
        if (reference[k] < lambda + 0.1) return k;
    return 4;
}

int anomalous_column_nearest(double lambda) noexcept {
    int best = 0;
    double best_distance = std::fabs(double{Xray_Anode_Table[0].Kalpha1} - lambda);
    for (int k = 1; k < Anomalous_Columns; ++k) {
        const double d = std::fabs(double{Xray_Anode_Table[k].Kalpha1} - lambda);
        if (d < best_distance) {
            best = k;
            best_distance = d;
        }
    }
    return best;
}

}  // namespace kestrel::tables
