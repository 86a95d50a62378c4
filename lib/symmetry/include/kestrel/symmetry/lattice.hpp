// SPDX-License-Identifier: GPL-3.0-or-later
// Lattice letters P A B C I R F Z, their centring translations and texts, the
// current lattice of the module, and the naming, closure and tests of sets of
// centring vectors. Depends on lib/core.
#pragma once

#include "kestrel/symmetry/sym_op.hpp"

#include <array>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace kestrel::symmetry {

inline constexpr int Max_Lattice_Translations = 192;  // the null one included

// The current lattice: set by Lattice_Centring_From_Symbol and
// Conventional_Lattice_Centring, read by Is_Lattice_Translation for Z and by
// callers outside the module.
struct Lattice_State {
    int Lattice_Translation_Count = 1;
    // [0] the null translation, then the centring translations.
    std::array<core::Vec3<float>, Max_Lattice_Translations> Lattice_Translations{};
    // The lattice code 1..8 (P A B C I R F Z), the letter's 1-based place in
    // Lattice_Bravais_Letters; Centring_Texts[Lattice_Type_Index - 1] is its text.
    int Lattice_Type_Index = 1;
    std::string Lattice_Type_Letter = "P";
    // The letter of the last text that held one, used for a text without any.
    char remembered_letter = ' ';
};

// The one instance of the program.
Lattice_State& lattice_state() noexcept;

inline constexpr std::string_view Lattice_Bravais_Letters = "PABCIRFZ";

inline constexpr float lattice_third = 1.0f / 3.0f;
inline constexpr float lattice_two_thirds = 2.0f / 3.0f;
// A, B, C, I, R (two, obverse, hexagonal axes), F (A, B, C in that order).
inline constexpr std::array<core::Vec3<float>, 9> Standard_Centring_Vectors{{
    {0.0f, 0.5f, 0.5f},                                      // A
    {0.5f, 0.0f, 0.5f},                                      // B
    {0.5f, 0.5f, 0.0f},                                      // C
    {0.5f, 0.5f, 0.5f},                                      // I
    {lattice_two_thirds, lattice_third, lattice_third},      // R
    {lattice_third, lattice_two_thirds, lattice_two_thirds}, // R
    {0.0f, 0.5f, 0.5f},                                      // F
    {0.5f, 0.0f, 0.5f},                                      // F
    {0.5f, 0.5f, 0.0f},                                      // F
}};

// Centrings in twelfths: A, B, C, I, R, R.
inline constexpr std::array<core::Vec3<int>, 6> Centring_Patterns{{
    {0, 6, 6}, {6, 0, 6}, {6, 6, 0}, {6, 6, 6}, {8, 4, 4}, {4, 8, 8}}};

// The 51-character centring text of each lattice, by Lattice_Type_Index - 1.
inline constexpr std::array<std::string_view, 8> Centring_Texts{{
    "  P: { 000 }                                       ",
    "  A: { 000;  0  1/2 1/2 }+                         ",
    "  B: { 000; 1/2  0  1/2 }+                         ",
    "  C: { 000; 1/2 1/2  0  }+                         ",
    "  I: { 000; 1/2 1/2 1/2 }+                         ",
    "  R: { 000; 2/3 1/3 1/3; 1/3 2/3 2/3   }+          ",
    "  F: { 000;  0  1/2 1/2; 1/2  0  1/2; 1/2 1/2  0 }+",
    "  Z: { 000;  Unconventional Z-centering vectors  }+",
}};

// Sets the current lattice from the first character of text that is neither
// a blank nor "-" (any case). Z (also z, X, x) takes n and vectors, both
// required. Clears the error pair; messages: "Wrong Lattice Symbol <c>",
// "Unconventional Lattice Symbol Z needs centring vectors", and, when a Z set
// exceeds the 191 centring translations the lattice holds or n exceeds the
// vectors given, "Too many centring vectors for the lattice" with the vectors
// stored up to the capacity.
void Lattice_Centring_From_Symbol(std::string_view text, std::optional<int> n = std::nullopt,
                                  std::optional<std::span<const core::Vec3<float>>> vectors =
                                      std::nullopt);
// The same, refusing Z always.
void Conventional_Lattice_Centring(std::string_view text);

// Names a set of n centring vectors (at most the span's size) by exact
// comparison of 12 t with Centring_Patterns: one of P A B C I R F Z, written
// into letter (its length kept).
void Lattice_Symbol_Of_Centrings(int n, std::span<const core::Vec3<float>> vectors,
                                 std::string& letter);
// The lenient twin: unmatched vectors are passed over, never Z.
void Lattice_Symbol_Of_Vectors(int n, std::span<const core::Vec3<float>> vectors,
                               std::string& letter);

// Removes null and duplicate vectors, closes the set under sums reduced to
// the cell (within the span's capacity), writes it back with its count n and
// names it: one of P I A B C R F Z. A closure that would exceed the capacity
// stops there and sets "Centring vectors exceed the capacity of the array".
void Lattice_Type_Of_Group(int& n, std::span<core::Vec3<float>> vectors, std::string& letter);

// Whether v is a lattice translation of the letter (integral vectors always
// are; "Z", upper case only, uses the current lattice).
bool Is_Lattice_Translation(const core::Vec3<float>& v, std::string_view letter);

// The centring vectors Is_Lattice_Translation tries for a letter after the
// integral test: none for P and for any text that names no lattice, those
// of Standard_Centring_Vectors for A B C I R F, the current lattice's for Z
// (valid until the current lattice changes). Hot loops resolve the letter
// once and test with lattice_translation_within.
std::span<const core::Vec3<float>> lattice_test_vectors(std::string_view letter) noexcept;

// Is_Lattice_Translation of v with the letter's vectors and the tolerance given.
inline bool lattice_translation_within(const core::Vec3<float>& v,
                                       std::span<const core::Vec3<float>> vectors,
                                       float eps) noexcept {
    if (core::all_integral_within(v.data(), 3, eps)) return true;
    for (const core::Vec3<float>& c : vectors) {
        const core::Vec3<float> d{v[0] - c[0], v[1] - c[1], v[2] - c[2]};
        if (core::all_integral_within(d.data(), 3, eps)) return true;
    }
    return false;
}

// Equal rotations and translations that differ by a lattice translation.
bool Same_Sym_Op_Mod_Lattice(const Sym_Op& a, const Sym_Op& b, std::string_view letter);

}  // namespace kestrel::symmetry
