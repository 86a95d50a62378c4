// SPDX-License-Identifier: GPL-3.0-or-later
// Removal of one parameter number from the codes of an atom list, a
// molecular crystal or one molecule: the slots that followed it become
// unrefined, the higher numbers close the gap and the entry leaves the
// list of refinable parameters, so that the numbering stays dense. The
// structures attached as sharing the list are renumbered with them.
#include <algorithm>
#include <type_traits>
#include <variant>
#include <vector>

#include "code_slots.hpp"
#include "magnetic_slots.hpp"
#include "refcodes.hpp"

namespace kestrel::coolsearch {

void Delete_Atom_Code(int n, crystal::Atom_List& atoms) {
    const std::size_t count = Atoms_Held(atoms);
    Remove_Code_From_Slots(n, [&](auto&& f) {
        for (std::size_t i = 0; i < count; ++i) For_Each_Atom_Slot(atoms.Atoms[i], f);
    });
}

void Delete_Molcrys_Code(int n, crystal::Molecular_Crystal& crystal) {
    Remove_Code_From_Slots(n, [&](auto&& f) { For_Each_Molcrys_Slot(crystal, f); });
}

void Fix_Molecule_RefParam(int n, crystal::Molecule& molecule) {
    Remove_Code_From_Slots(n, [&](auto&& f) { For_Each_Molecule_Slot(molecule, f); });
}

}  // namespace kestrel::coolsearch

// ---- Structures sharing the parameter list ----

namespace kestrel::coolsearch {

namespace {

template <class T>
void attach(T* holder) {
    std::vector<Code_Holder>& h = refcode_module().Code_Holders;
    const Code_Holder entry{holder};
    if (std::find(h.begin(), h.end(), entry) == h.end()) h.push_back(entry);
}

}  // namespace

void Attach_Code_Holder(crystal::Atom_List& atoms) {
    attach(&atoms);
}
void Attach_Code_Holder(crystal::Molecular_Crystal& crystal) {
    attach(&crystal);
}
void Attach_Code_Holder(crystal::Molecule& molecule) {
    attach(&molecule);
}
void Attach_Code_Holder(crystal::Magnetic_Atom_List& atoms) {
    attach(&atoms);
}
void Attach_Code_Holder(crystal::Magnetic_Domain& domains) {
    attach(&domains);
}
void Attach_Code_Holder(NonAtomic_Param_List& list) {
    attach(&list);
}
void Detach_Code_Holders() {
    refcode_module().Code_Holders.clear();
}

void Collect_Attached_Slots(std::vector<Slot_Ref>& slots) {
    const auto add = [&](int& code, float& multiplier) { slots.push_back({&code, &multiplier}); };
    for (const Code_Holder& holder : refcode_module().Code_Holders) {
        std::visit(
            [&](auto* h) {
                using T = std::remove_pointer_t<decltype(h)>;
                if constexpr (std::is_same_v<T, crystal::Atom_List>) {
                    const std::size_t n = Atoms_Held(*h);
                    for (std::size_t i = 0; i < n; ++i) For_Each_Atom_Slot(h->Atoms[i], add);
                } else if constexpr (std::is_same_v<T, crystal::Molecular_Crystal>) {
                    For_Each_Molcrys_Slot(*h, add);
                } else if constexpr (std::is_same_v<T, crystal::Molecule>) {
                    For_Each_Molecule_Slot(*h, add);
                } else if constexpr (std::is_same_v<T, crystal::Magnetic_Atom_List>) {
                    For_Each_Magnetic_Slot(*h, add);
                } else if constexpr (std::is_same_v<T, crystal::Magnetic_Domain>) {
                    For_Each_Domain_Population(
                        *h, [&](int& code, float& multiplier, int, int) { add(code, multiplier); });
                } else {
                    const std::size_t n = NonAtomic_Items_Held(*h);
                    for (std::size_t i = 0; i < n; ++i)
                        add(h->Items[i].Code, h->Items[i].Multiplier);
                }
            },
            holder);
    }
}

}  // namespace kestrel::coolsearch
