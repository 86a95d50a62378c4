// SPDX-License-Identifier: GPL-3.0-or-later
// A 20-atom phase for the standard atoms dialog's tests: rows 1 and 2 as
// they are (kcl.pcr's K and Cl, or blank), rows 3 to 20 set here with
// isotropic, anisotropic, special-form-factor (one SASH atom with its
// record) and "BIso -> BAniso" atoms and codes whose statuses are known.
#pragma once

#include <string>

#include "kestrel/engine/job/state.hpp"
#include "parameters/atom_table.hpp"

namespace kestrel::ctlcraft::test {

// Row kinds: 5 and 6 anisotropic, 8 SASH with a form factor, 9 a form
// factor of another type, 10 "BIso -> BAniso"; every other row isotropic.
// Codes: row 3's x 71 (its own number: "refin"), rows 4 and 7 y 81 and
// -81.5 (one number: "refco"), row 5's beta11 91 ("refin"); the rest 0.
inline void Make_Twenty_Atoms(engine::Engine_State& s) {
    ASSERT_TRUE(Set_Phase_Atom_Count(s, 1, 20));
    for (int i = 3; i <= 20; ++i) {
        engine::Atom_Entry& a = Phase_Atom(s, 1, i);
        a.Atom = "O" + std::to_string(i);
        a.Typ = "O";
        a.Atom_Value[0] = 0.01f * static_cast<float>(i);
        a.Atom_Value[1] = 0.25f;
        a.Atom_Value[2] = 0.5f;
        a.Atom_Value[3] = 0.75f;
        a.Atom_Value[4] = 1.0f;
    }
    Phase_Atom(s, 1, 3).Atom_Code[0] = 71.0f;
    Phase_Atom(s, 1, 4).Atom_Code[1] = 81.0f;
    Phase_Atom(s, 1, 7).Atom_Code[1] = -81.5f;
    for (int i : {5, 6}) {
        engine::Atom_Entry& a = Phase_Atom(s, 1, i);
        a.N_t = 2;
        for (int k = 0; k < 6; ++k) a.Atom_Value[static_cast<std::size_t>(12 + k)] = 0.001f * static_cast<float>(i * 10 + k);
    }
    Phase_Atom(s, 1, 5).Atom_Code[12] = 91.0f;
    ASSERT_TRUE(Set_Atom_Type(s, 1, 8, "SASH"));
    ASSERT_TRUE(Set_Atom_Thermal_Kind(s, 1, 8, 4));
    Phase_Atom(s, 1, 9).N_t = 4;
    Phase_Atom(s, 1, 9).Typ = "FE";
    for (int k = 0; k < 14; ++k) {
        Phase_Atom(s, 1, 8).Atom_Value[static_cast<std::size_t>(18 + k)] = 0.5f + static_cast<float>(k);
        Phase_Atom(s, 1, 9).Atom_Value[static_cast<std::size_t>(18 + k)] = 0.25f * static_cast<float>(k);
    }
    Phase_Atom(s, 1, 10).N_t = -2;
    engine::Sash_Record r;
    r.Kind = "ylmp";
    r.Coefficients = 2;
    r.Terms[0] = {2, 0, 1};
    r.Terms[1] = {4, 2, -1};
    r.Local_Frame = {{{0.0f, 1.0f, 0.0f}, {-1.0f, 0.0f, 0.0f}, {0.0f, 0.0f, 1.0f}}};
    ASSERT_TRUE(Store_Sash_Record(s, 1, 1, r));
}

}  // namespace kestrel::ctlcraft::test
