// SPDX-License-Identifier: GPL-3.0-or-later
// Bond-valence atom configuration: allocation, release, species and radii, and
// the bond-valence error pair.
#include "kestrel/tables/bv_config.hpp"

#include "kestrel/tables/tables_state.hpp"

#include "kestrel/core/fixed_text.hpp"
#include "kestrel/core/maths.hpp"  // for Sort_Text_List
#include "kestrel/core/text_utils.hpp"
#include "kestrel/tables/element_lookup.hpp"
#include "kestrel/tables/ion_table.hpp"

#include <algorithm>
#include <cmath>
#include <new>
#include <stdexcept>

namespace kestrel::tables {

namespace {

// Label is set to a fixed 20 characters, so the reason text starts in the same column for every
// atom whatever the length of its label.
std::string atom_message(const crystal::Atom_Record& atom, std::string_view what) {
    return " The Atom " + core::fixed(atom.Label, 20) + std::string(what);
}

// Radius by the element look-ups or the ion table; q is signed.
float element_radius(const std::string& species, std::string_view element, int q,
                     bool use_covalent, bool use_ion_table) {
    // The start value 0 stands for no radius; the caller replaces anything below 0.01.
    // use_covalent is tested first, so use_ion_table has no effect while it is false. The ion
    // table route needs the whole species text ("FE+3"), the other two the element text.
    float r = 0.0f;
    if (!use_covalent)
        r = Element_Ionic_Radius(element, q);
    else if (!use_ion_table)
        r = Element_Covalent_Radius(element);
    else
        Ion_Radius(species, r);
    return r;
}

}  // namespace

// This is the pair held in tables_state(), shared by the configuration, the pair tables and the
// maps, so clearing it here clears what any of them reported.
core::Module_Error_State& bvs_error_state() noexcept { return tables_state().bvs_error; }

void Clear_BVS_Error() noexcept { bvs_error_state().clear(); }

// Gives the position in BV_Anion_List counted from 1, so that 0 can mean not listed; a caller
// subtracts 1 before it indexes BV_Anion_Radii. A text longer than four characters matches
// nothing, even if its first four would.
int find_bv_anion(std::string_view species) noexcept {
    for (int k = 0; k < BV_Anion_Count; ++k)
        if (species.size() <= 4 && core::equal_padded(species, BV_Anion_List[k])) return k + 1;
    return 0;
}

std::string bv_species_text(std::string_view symbol, int q) {
    // The text has room for one digit only, and a neutral atom has no sign to write, so such
    // charges give an empty text. Species_From_Atom_List refuses them before it calls this.
    if (q == 0 || q < -9 || q > 9) return {};
    // Blanks are stripped after the parts are joined because a one-letter symbol is padded first:
    // "O" with q = -2 becomes "O -2", then "O-2", then "O-2 ". The sign and digit therefore follow
    // the letters directly, the form that the ion table uses for its symbols.
    const std::string text = core::Upper_Case(core::fixed(symbol, 2)) + (q > 0 ? '+' : '-') +
                             static_cast<char>('0' + std::abs(q));
    return core::fixed(core::Strip_Blanks(text), 4);
}

// Only sizes the records and resets the counts; no atom data is copied from atom_list. The caller
// fills Atoms afterwards, and Species_From_Atom_List then derives the species, radii and
// Total_Atoms.
void Allocate_Atom_Config_List(const crystal::Atom_List& atom_list, Atom_Config_List& config) {
    config.Atom_Count = atom_list.Num_Atoms;
    config.Species_Count = 0;
    config.Anion_Count = 0;
    config.Cation_Count = 0;
    // A percentage: the cost functions turn 20 into a factor of 1.2 on the sum of two radii.
    config.Tolerance = 20.0f;
    config.Total_Atoms = 0.0f;
    // Exactly Atom_Count fresh records: an earlier, smaller Atoms must not be
    // reused for a larger structure.
    config.Atoms = std::vector<crystal::Atom_Record>();
    try {
        // A negative count is raised to 0 first, since its conversion to size_t would ask for an
        // enormous array.
        config.Atoms.resize(static_cast<std::size_t>(std::max(atom_list.Num_Atoms, 0)));
    } catch (const std::bad_alloc&) {
        // A failed allocation leaves an empty configuration with count 0, so later passes over the
        // atoms do nothing; no exception for lack of memory leaves this function.
        config.Atoms = std::vector<crystal::Atom_Record>();
        config.Atom_Count = 0;
    } catch (const std::length_error&) {
        config.Atoms = std::vector<crystal::Atom_Record>();
        config.Atom_Count = 0;
    }
}

void Free_Atom_Config_List(Atom_Config_List& config) {
    // Assigning a new vector, unlike clear(), also gives up the storage held by the old one.
    config.Atoms = std::vector<crystal::Atom_Record>();
    config.Atom_Count = 0;
    config.Species_Count = 0;
    config.Anion_Count = 0;
    config.Cation_Count = 0;
}

void Species_From_Atom_List(Atom_Config_List& config, std::optional<int> general_multiplicity,
                            std::optional<float> tolerance, bool use_covalent,
                            bool use_ion_table) {
    // A count beyond the records held (a caller's own edit) reads only those.
    const int n = std::min<long long>(config.Atom_Count, static_cast<long long>(config.Atoms.size()));
    if (config.Atom_Count < 1 || n < 1) return;
    std::vector<crystal::Atom_Record>& atoms = config.Atoms;
    if (tolerance) config.Tolerance = *tolerance;

    // Occupancies, normalised so that the first atom counts as fully occupied.
    if (general_multiplicity) {
        const int gm = *general_multiplicity;
        // Multiplicities are divisors below, so they are all checked before the first occupancy is
        // written; a refusal here leaves the Free_Values of every atom as they were.
        if (gm < 1) {
            Set_BVS_Error(" The general multiplicity is below 1: occupancies cannot be normalised");
            return;
        }
        for (int i = 0; i < n; ++i)
            if (atoms[i].Mult < 1) {
                Set_BVS_Error(atom_message(
                    atoms[i], "has a site multiplicity below 1: occupancies cannot be normalised"));
                return;
            }
        const float m = static_cast<float>(gm);
        // w1 is the occupancy of the first atom relative to its full site. With a general
        // multiplicity of 8 and a first atom of Mult 4 and Occ 0.5, w1 = 0.5 * 8 / 4 = 1, its
        // factor f is (8 / 4) / 1 = 2, and its normalised occupancy becomes 0.5 * 2 = 1.
        const float w1 = atoms[0].Occ * m / static_cast<float>(atoms[0].Mult);
        if (!(std::isfinite(w1) && w1 != 0.0f)) {
            Set_BVS_Error(atom_message(atoms[0], "has occupancy 0: occupancies cannot be normalised"));
            return;
        }
        for (int i = 0; i < n; ++i) {
            const float f = (m / static_cast<float>(atoms[i].Mult)) / w1;
            atoms[i].Free_Values[0] = atoms[i].Occ * f;
            atoms[i].Free_Values[1] = atoms[i].Occ_Sigma * f;
        }
    } else {
        for (int i = 0; i < n; ++i) {
            // Without a general multiplicity the occupancies are taken as already normalised.
            atoms[i].Free_Values[0] = atoms[i].Occ;
            atoms[i].Free_Values[1] = atoms[i].Occ_Sigma;
        }
    }
    // Total_Atoms adds up the same weight, Mult times normalised occupancy, that the cost
    // functions give each deviation, which makes their quotient a mean per atom. It must therefore
    // be computed after Free_Values[0].
    float total = 0.0f;
    for (int i = 0; i < n; ++i) total += static_cast<float>(atoms[i].Mult) * atoms[i].Free_Values[0];
    config.Total_Atoms = total;

    if (use_ion_table && !Ion_Table_Allocated()) Set_Ion_Table();

    // Species of every atom; a structure of more than 50 species, or with a
    // charge that has no one-digit text, is refused before anything else
    // changes, so that no atom keeps a species number that names another.
    std::vector<std::string> cations, anions;
    std::vector<std::string> atom_species(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i) {
        const crystal::Atom_Record& atom = atoms[i];
        const float q_real = std::round(atom.Charge);  // halves away from zero
        if (q_real == 0.0f) {
            Set_BVS_Error(atom_message(atom, "has not charge"));
            return;
        }
        // Written as a negated comparison so that a NaN charge is refused too; it must come before
        // the conversion to int, which is undefined for NaN or values out of range.
        if (!(std::fabs(q_real) <= 9.0f)) {
            Set_BVS_Error(atom_message(atom, "has a charge outside -9 to +9"));
            return;
        }
        const int q = static_cast<int>(q_real);
        std::string text = bv_species_text(atom.Chem_Symbol, q);
        std::vector<std::string>& list = q > 0 ? cations : anions;
        if (std::find(list.begin(), list.end(), text) == list.end()) {
            // The limit counts cations and anions together and is tested only for a text not seen
            // before, so further atoms of a known species still pass when the lists are full.
            if (cations.size() + anions.size() >= static_cast<std::size_t>(BV_Max_Species)) {
                Set_BVS_Error(atom_message(atom, "has a species beyond the limit of 50: ") +
                              std::string(core::trim_right(text)));
                return;
            }
            list.push_back(text);
        }
        atom_species[static_cast<std::size_t>(i)] = std::move(text);
    }
    // Each list is sorted on its own and the anions are appended to the cations. Species numbers 1
    // to Cation_Count are thus cations and the rest anions.
    core::Sort_Text_List(cations);
    core::Sort_Text_List(anions);

    config.Cation_Count = static_cast<int>(cations.size());
    config.Anion_Count = static_cast<int>(anions.size());
    config.Species_Count = config.Cation_Count + config.Anion_Count;
    config.Species = cations;
    config.Species.insert(config.Species.end(), anions.begin(), anions.end());
    config.Eff_Radius.assign(config.Species.size(), 0.0f);

    for (std::size_t s = 0; s < config.Species.size(); ++s) {
        const std::string& text = config.Species[s];
        // Every text here came from bv_species_text with a charge of 1 to 9 in size, so a sign and
        // a digit are present: "FE+3" splits into "FE" and 3.
        const std::size_t sign = text.find_first_of("+-");
        const std::string element = text.substr(0, sign);
        const int digit = text[sign + 1] - '0';
        float r = 0.0f;
        const int k = text[sign] == '-' ? find_bv_anion(text) : 0;
        if (k == 0) {
            // Cations, and anions that the tables do not list.
            r = element_radius(text, element, text[sign] == '+' ? digit : -digit, use_covalent,
                               use_ion_table);
            // 0.8 replaces a radius that the element look-ups could not give. It never applies to
            // the ion table, because Ion_Radius itself answers 1.0 in that case.
            if (r < 0.01f) r = 0.8f;
        } else if (!use_covalent) {
            r = BV_Anion_Radii[static_cast<std::size_t>(k - 1)];
        } else {
            r = element_radius(text, text, -digit, use_covalent, use_ion_table);
        }
        config.Eff_Radius[s] = r;
    }

    for (int i = 0; i < n; ++i) {
        const auto it = std::find(config.Species.begin(), config.Species.end(),
                                  atom_species[static_cast<std::size_t>(i)]);
        // The number counts from 1, as the cost and map code expects when it reads Eff_Radius[s -
        // 1]. The search always succeeds, since every text was put into one of the two lists.
        atoms[i].Indices[0] = static_cast<int>(it - config.Species.begin()) + 1;
    }
}

}  // namespace kestrel::tables
