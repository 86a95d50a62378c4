// SPDX-License-Identifier: GPL-3.0-or-later
// The symmetry operator of the whole library and the small operations on it:
// image of a point, equality, products, inverse, reduction of translations,
// and its Jones-faithful text in both directions. Depends on lib/core.
#pragma once

#include "kestrel/core/math3d.hpp"
#include "kestrel/symmetry/symmetry_state.hpp"

#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace kestrel::symmetry {

// One operator (R, t): the image of x is R x + t. Rotation_Part(r, c), 0-based,
// is the coefficient of coordinate c in component r of the image; it is stored
// by columns. A B applies B first.
struct Sym_Op {
    core::Mat3<int> Rotation_Part{};
    core::Vec3<float> Translation_Part{};
};

// An operator whose rotation may be non-integral (setting changes).
struct Real_Sym_Op {
    core::Mat3<float> Rotation_Part{};
    core::Vec3<float> Translation_Part{};
};

// R x + t, not reduced to the cell. Inline: the orbit and site-symmetry
// routines call it once per operator and position.
inline core::Vec3<float> Apply_Sym_Op(const Sym_Op& op, const core::Vec3<float>& x) noexcept {
    core::Vec3<float> y{};
    for (int r = 0; r < 3; ++r) {
        float s = op.Translation_Part[static_cast<std::size_t>(r)];
        for (int c = 0; c < 3; ++c)
            s += static_cast<float>(op.Rotation_Part(r, c)) * x[static_cast<std::size_t>(c)];
        y[static_cast<std::size_t>(r)] = s;
    }
    return y;
}

// Equal rotations and translations within 0.0002 per component.
bool Same_Sym_Op(const Sym_Op& a, const Sym_Op& b) noexcept;

// True when n <= 0 or none of the first n operators of list (at most its
// size) equals op by Same_Sym_Op.
bool Sym_Op_Absent_From_List(const Sym_Op& op, int n, std::span<const Sym_Op> list) noexcept;

// True when one of the rotations 2..n (1-based; at most the span's size) has a
// first or second column whose absolute values add up to more than 1, as the
// rotations of hexagonal axes do.
bool Has_Hexagonal_Rotations(int n, std::span<const core::Mat3<int>> rotations) noexcept;

// A B = (R_A R_B, R_A t_B + t_A); the translation is not reduced. Integer
// products wrap on overflow.
Sym_Op Compose_Sym_Ops(const Sym_Op& a, const Sym_Op& b) noexcept;

// Inverse of (R, t): rotation = the real inverse rounded to the nearest
// integers, translation = -(real inverse) t. Clears the error pair; a
// singular rotation gives zero outputs and "Inversion Matrix Failed".
void Invert_Sym_Op(const core::Mat3<int>& rotation, const core::Vec3<float>& translation,
                   core::Mat3<int>& inverse_rotation, core::Vec3<float>& inverse_translation);

// Each component c of the first n translations (at most the span's size)
// becomes c + 10 - floor(c + 10); *centre_flag (when given) receives 2 - k.
void Reduce_Op_Translations(int n, int k, std::span<core::Vec3<float>> translations,
                            int* centre_flag = nullptr) noexcept;

// Jones-faithful texts without blanks ("-y,x-y,z+1/3"), cut or blank-padded to
// text's length. Sym_Op_To_Text writes a zero row with zero translation as
// "0" and non-integral coefficients as fractions (x/2, 2y/3);
// Int_Sym_Op_To_Text leaves such a row empty and writes 2x, -3y.
void Sym_Op_To_Text(const core::Mat3<float>& m, const core::Vec3<float>& t, std::string& text);
void Int_Sym_Op_To_Text(const core::Mat3<int>& r, const core::Vec3<float>& t, std::string& text);

// Reads an operator text from start_column (1-based; below 1 reads from 1).
// Blanks are ignored, letters may be upper case, constants may be fractions
// or decimals; coefficients are single digits. A text of fewer than three
// components repeats its last one. Returns the determinant of the rotation
// (not to be used after a failure). Clears the error pair; messages:
// " Invalid character... <c> in operator string", " Blank operator field",
// and with check absent or true " The above operator is wrong: <text>" for a
// zero determinant.
int Read_Sym_Op_Text(std::string_view text, int start_column, core::Mat3<int>& rotation,
                     core::Vec3<float>* translation = nullptr,
                     std::optional<bool> check = std::nullopt);

// Reads the moment part of a magnetic operator, "u,-v,w,+1", optionally after
// "msym " or "dsym " (any case): rotation from the letters u, v, w, time
// reversal from the integer after the last comma (0 when it does not read).
// Clears the error pair; messages: " Invalid character... <c> in Sym. Op.",
// " Blank operator field <text>", and with check true
// " The above operator is wrong <text>" for a zero determinant.
void Read_Moment_Op_Text(std::string_view text, core::Mat3<int>& rotation, int& time_reversal,
                         std::optional<bool> check = std::nullopt);

}  // namespace kestrel::symmetry
