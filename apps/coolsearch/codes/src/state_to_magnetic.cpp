// SPDX-License-Identifier: GPL-3.0-or-later
// Write-back of the refinable-parameter vectors into a magnetic structure:
// the last moment set of every magnetic atom (moment components in the
// frame the model names, phase, basis-function coefficients), then the
// populations of the magnetic domains.
#include <algorithm>
#include <cstddef>
#include <string>

#include "kestrel/core/fixed_text.hpp"
#include "magnetic_slots.hpp"
#include "refcodes.hpp"
#include "state_write_back.hpp"

namespace kestrel::coolsearch {

void State_To_Magnetic_Atom_List(crystal::Magnetic_Atom_List& atoms, std::optional<std::string_view> mode,
                                 const crystal::Magnetic_Model& model, crystal::Magnetic_Domain& domains) {
    using write_back::Mode;
    Refcode_Module& m = refcode_module();
    m.error.clear();
    write_back::Write_Back pass(m.params, write_back::mode_of(mode));
    // The spherical arrays only when the frame text is exactly this word
    // (its 15 characters, letter case included).
    const bool spherical = core::fixed(model.Frame_Text, 15) == "Spherical_Frame";
    const int moment_base = spherical ? Mag_Row_Rm : Mag_Row_Rx;
    // Other modes change no moment and keep the moments' sigmas.
    const bool moment_sigmas = pass.mode() != Mode::other;

    const std::size_t n = Magnetic_Atoms_Held(atoms);
    for (std::size_t i = 0; i < n; ++i) {
        crystal::Magnetic_Atom_Record& a = atoms.Atoms[i];
        // An atom whose number of sets names no set of the record holds no
        // coded field to write.
        if (!Has_Last_Moment_Set(a)) continue;
        const int set = a.Slot_Count - 1;
        for (int k = 0; k < 6; ++k) {
            const Mag_Param p = Mag_Row_Param(a, set, moment_base + k);
            if (!pass.apply(*p.value, *p.multiplier, *p.code, moment_sigmas ? p.sigma : nullptr)) return;
        }
        for (int row = Mag_Row_Phase; row <= Mag_Row_C12; ++row) {
            const Mag_Param p = Mag_Row_Param(a, set, row);
            if (!pass.apply(*p.value, *p.multiplier, *p.code, p.sigma)) return;
        }
    }

    // The populations, each with its sigma in every mode; a record of more
    // domains than it holds is refused before any is written.
    if (domains.Num_Domains > crystal::Max_Magnetic_Domains) {
        m.error.set("Number of magnetic domains out of range (0 to 24): " + std::to_string(domains.Num_Domains));
        return;
    }
    const int nd = std::max(domains.Num_Domains, 0);
    const int nc = domains.Chirality ? 2 : 1;
    for (int d = 0; d < nd; ++d)
        for (int c = 0; c < nc; ++c) {
            const auto cc = static_cast<std::size_t>(c);
            const auto dd = static_cast<std::size_t>(d);
            if (!pass.apply(domains.Pop[cc][dd], domains.Pop_Mult[cc][dd], domains.Pop_Code[cc][dd],
                            &domains.Pop_Sigma[cc][dd]))
                return;
        }
}

}  // namespace kestrel::coolsearch
