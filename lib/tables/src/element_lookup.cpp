// SPDX-License-Identifier: GPL-3.0-or-later
// The element table's load and release, and the element look-ups.
#include "kestrel/tables/element_lookup.hpp"

#include "kestrel/core/fixed_text.hpp"
#include "kestrel/tables/element_table.hpp"
#include "kestrel/tables/tables_state.hpp"

#include <array>

namespace kestrel::tables {

// Loading and releasing just switch a flag in the shared state; the searches read Element_Table
// directly and work with the flag either way. Each property look-up turns its symbol into a
// two-character key, sets the flag if it is clear, searches the table and returns one field, or a
// default when the element is not found.
void Load_Element_Table() noexcept { tables_state().element_table_loaded = true; }

void Free_Element_Table() noexcept { tables_state().element_table_loaded = false; }

// Compares exactly, so callers must supply upper case as lookup_key does. A short symbol is padded
// with blanks, characters after the second are ignored, and the first match is returned, or null.
const Element_Info* find_element(std::string_view two) noexcept {
    const char a = two.size() > 0 ? two[0] : ' ';
    const char b = two.size() > 1 ? two[1] : ' ';
    for (const Element_Info& e : Element_Table)
        if (e.Symbol[0] == a && e.Symbol[1] == b) return &e;
    return nullptr;
}

namespace {

// The two characters a property look-up compares: upper case, the second
// blanked outside A to Z when letter_only.
std::array<char, 2> lookup_key(std::string_view symbol, bool letter_only) noexcept {
    std::array<char, 2> k{' ', ' '};
    for (std::size_t i = 0; i < 2 && i < symbol.size(); ++i) k[i] = core::upper_char(symbol[i]);
    // Lets an atom label stand in for a symbol: "O1" becomes "O" and a blank, while "FE" is
    // unchanged. Without letter_only the digit stays in the key.
    if (letter_only && (k[1] < 'A' || k[1] > 'Z')) k[1] = ' ';
    return k;
}

// Shared body of the property look-ups: field picks the value from the entry found, and absent is
// the answer for an unknown symbol.
template <class Field>
float look_up(std::string_view symbol, bool letter_only, float absent, Field field) {
    const std::array<char, 2> k = lookup_key(symbol, letter_only);
    if (!tables_state().element_table_loaded) Load_Element_Table();
    const Element_Info* e = find_element({k.data(), k.size()});
    return e ? field(*e) : absent;
}

}  // namespace

float Element_Atomic_Weight(std::string_view symbol) {
    return look_up(symbol, false, 0.0f, [](const Element_Info& e) { return e.Atomic_Weight; });
}

float Element_Atomic_Volume(std::string_view symbol) {
    return look_up(symbol, false, 0.0f, [](const Element_Info& e) { return e.Atomic_Volume; });
}

// An unknown element gives 1.4 here, where the other look-ups give 0.
float Element_Covalent_Radius(std::string_view symbol) {
    return look_up(symbol, true, 1.4f, [](const Element_Info& e) { return e.Covalent_Radius; });
}

float Element_Scattering_Length(std::string_view symbol) {
    return look_up(symbol, true, 0.0f, [](const Element_Info& e) { return e.Scattering_Length; });
}

float Element_Incoherent_Cross_Section(std::string_view symbol) {
    return look_up(symbol, true, 0.0f,
                   [](const Element_Info& e) { return e.Incoherent_Cross_Section; });
}

float Element_Absorption_Cross_Section(std::string_view symbol) {
    return look_up(symbol, true, 0.0f,
                   [](const Element_Info& e) { return e.Absorption_Cross_Section; });
}

// Takes the radius from the first of the five slots whose oxidation state equals state. A result
// of 0 can mean an unknown element or a state that is not listed.
float Element_Ionic_Radius(std::string_view symbol, int state) {
    return look_up(symbol, true, 0.0f, [state](const Element_Info& e) {
        for (int i = 0; i < 5; ++i)
            if (e.Oxidation_States[i] == state) return e.Ionic_Radii[i];
        return 0.0f;
    });
}

void Element_Symbol_Of(std::string_view label, std::string& symbol, int* atomic_number) {
    const std::string s = core::element_symbol_of(label);
    core::assign_fixed(symbol, s);
    if (atomic_number == nullptr) return;
    if (!tables_state().element_table_loaded) Load_Element_Table();
    const char key[2] = {core::upper_char(s[0]), core::upper_char(s[1])};
    // When the element is not found the caller's number is left as it was, so set it beforehand to
    // be able to tell.
    if (const Element_Info* e = find_element({key, 2})) *atomic_number = e->Atomic_Number;
}

}  // namespace kestrel::tables
