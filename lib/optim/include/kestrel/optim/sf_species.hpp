// SPDX-License-Identifier: GPL-3.0-or-later
// The species scattering record (neutron lengths, anomalous terms and X-ray
// coefficients per species), the reader of user lines "B_", "DELT_" and
// "XCOEFF_", and the species data of an atom list from the library's tables.
// Depends on lib/tables, lib/crystal and lib/core's line list.
#pragma once

#include "kestrel/core/text_words.hpp"
#include "kestrel/crystal/atoms.hpp"
#include "kestrel/tables/xray_form.hpp"

#include <optional>
#include <string>
#include <vector>

namespace kestrel::optim {

// Entry j (0-based) of each array is species j + 1.
struct Scattering_Species {
    int Num = 0;
    std::vector<std::string> Symb;  // 6 characters
    std::vector<float> Br, Bi;      // neutron length, 1e-12 cm
    std::vector<float> Dfp, Dfpp;
    std::vector<tables::Xray_Form_Entry> Xcoef;
};

// The most entries Read_Additional_Form_Factors keeps.
inline constexpr int Max_Additional_Species = 20;

// Num = n (0 for n < 0) with blank symbols and zero values.
void Allocate_Scattering_Species(int n, Scattering_Species& species);

// Reads the lines beginning (after leading blanks, prefix in either case)
// "B_<symb> br bi", "DELT_<symb> f' f''" or "XCOEFF_<symb> a1..a4 b1..b4 c",
// one entry per line. ok false with mess on a line that cannot be read or
// beyond 20 entries; additional then stays empty.
void Read_Additional_Form_Factors(const core::File_Line_List& lines, Scattering_Species& additional,
                                  bool& ok, std::string& mess);

// The species of the atoms (one per upper-case chemical symbol): lengths,
// with lambda the anomalous terms of the nearest anode line, X-ray
// coefficients, additional values replacing tabulated ones. Normalises each
// atom's chemical symbol, sets its Z and its first index word (species
// number). ok false with mess on a missing length or coefficient set.
void Set_Scattering_Species(crystal::Atom_List& atoms, Scattering_Species& species, bool& ok,
                            std::string& mess, std::optional<float> lambda = std::nullopt,
                            std::optional<int> lun = std::nullopt,
                            const Scattering_Species* additional = nullptr);

}  // namespace kestrel::optim
