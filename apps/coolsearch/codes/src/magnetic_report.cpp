// SPDX-License-Identifier: GPL-3.0-or-later
// The report of the refinable parameters of a magnetic structure: the rows
// of the shared parameter table for the moment components and phase of
// every magnetic atom, then its basis-function coefficients, then the
// domain populations. No constraint section. Reads, changes nothing.
#include <algorithm>
#include <cstddef>
#include <string>
#include <string_view>

#include "code_names.hpp"
#include "kestrel/core/fixed_text.hpp"
#include "kestrel/core/units.hpp"
#include "magnetic_slots.hpp"
#include "param_rows.hpp"
#include "refcodes.hpp"

namespace kestrel::coolsearch {

namespace {

// A label of the magnetic records: its first 10 characters.
std::string_view first_ten(const std::string& label) {
    return std::string_view(label).substr(0, std::min<std::size_t>(label.size(), 10));
}

}  // namespace

void Print_Magnetic_Refinable_Params(const crystal::Magnetic_Atom_List& atoms,
                                     const crystal::Magnetic_Domain& domains, const crystal::Magnetic_Model& model,
                                     std::optional<int> unit) {
    const param_rows::Param_Rows rows(unit.value_or(core::Stdout_Unit));
    if (rows.count() < 1) return;
    rows.table_heading();

    const bool spherical = core::fixed(model.Frame_Text, 15) == "Spherical_Frame";
    const int moment_base = spherical ? Mag_Row_Rm : Mag_Row_Rx;
    const std::size_t n = Magnetic_Atoms_Held(atoms);
    // The row of a slot of the atom's last moment set, when it is coded
    // (negative codes included); the name carries the label's first 10
    // characters.
    const auto slot_row = [&](const crystal::Magnetic_Atom_Record& a, int row) {
        const Mag_Code s = Mag_Row_Code(a, a.Slot_Count - 1, row);
        if (s.code == 0) return;
        const std::string_view label = first_ten(a.Label);
        rows.parameter_row(Code_Param_Name(Mag_Code_Names[static_cast<std::size_t>(row - 1)], label), s.code,
                           s.multiplier);
    };
    // Atoms whose number of sets names no set of the record have no rows.
    for (std::size_t i = 0; i < n; ++i) {
        const crystal::Magnetic_Atom_Record& a = atoms.Atoms[i];
        if (!Has_Last_Moment_Set(a)) continue;
        for (int k = 0; k < 6; ++k) slot_row(a, moment_base + k);
        slot_row(a, Mag_Row_Phase);
    }
    for (std::size_t i = 0; i < n; ++i) {
        const crystal::Magnetic_Atom_Record& a = atoms.Atoms[i];
        if (!Has_Last_Moment_Set(a)) continue;
        for (int row = Mag_Row_C1; row <= Mag_Row_C12; ++row) slot_row(a, row);
    }
    const int nd = std::clamp(domains.Num_Domains, 0, crystal::Max_Magnetic_Domains);
    const int nc = domains.Chirality ? 2 : 1;
    for (int d = 0; d < nd; ++d)
        for (int c = 0; c < nc; ++c) {
            const auto cc = static_cast<std::size_t>(c);
            const auto dd = static_cast<std::size_t>(d);
            const int code = domains.Pop_Code[cc][dd];
            if (code == 0) continue;
            const std::string name = core::fixed(core::trim_right(first_ten(domains.Pop_Label[cc][dd])), Param_Name_Length);
            rows.parameter_row(name, code, domains.Pop_Mult[cc][dd]);
        }
}

}  // namespace kestrel::coolsearch
