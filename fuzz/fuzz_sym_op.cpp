// SPDX-License-Identifier: GPL-3.0-or-later
// Fuzz target of the operator texts: the input (at most 256 characters) is
// read as an operator, whose rotation and translation are written back by
// both text writers; it is also read as a magnetic moment part and as an
// atom label's symmetry code, which is written back as a code. With
// KESTREL_FUZZ_INVARIANTS set, an operator whose translations are multiples
// of 1/24 must read back the same from its written text.
#include "harness.hpp"
#include "kestrel/symmetry/sym_op.hpp"
#include "kestrel/symmetry/symmetry_codes.hpp"

#include <cmath>
#include <string>

namespace {

// Translations that the text writer gives exactly as fractions: multiples of
// 1/24 of at most 10 (larger ones may overflow its fields).
bool in_24ths(const kestrel::core::Vec3<float>& t) {
    for (float c : t) {
        const double v = 24.0 * static_cast<double>(c);
        if (!std::isfinite(v) || std::fabs(v) > 240 || std::fabs(v - std::nearbyint(v)) > 1e-3) return false;
    }
    return true;
}

bool same_translation(const kestrel::core::Vec3<float>& a, const kestrel::core::Vec3<float>& b) {
    for (std::size_t k = 0; k < 3; ++k)
        if (std::fabs(static_cast<double>(a[k]) - static_cast<double>(b[k])) > 1e-3) return false;
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    namespace core = kestrel::core;
    namespace sym = kestrel::symmetry;
    const std::string_view text = kestrel::fuzz::as_text(data, size, 256);

    for (int start_column : {1, 3}) {
        core::Mat3<int> rotation{};
        core::Vec3<float> translation{};
        sym::Read_Sym_Op_Text(text, start_column, rotation, &translation, true);
        if (sym::Symmetry_Error()) continue;
        std::string out(50, ' ');
        sym::Int_Sym_Op_To_Text(rotation, translation, out);
        core::Mat3<float> real_rotation{};
        for (std::size_t k = 0; k < 9; ++k) real_rotation.e[k] = static_cast<float>(rotation.e[k]);
        std::string real_out(50, ' ');
        sym::Sym_Op_To_Text(real_rotation, translation, real_out);
        core::Mat3<int> rotation_again{};
        core::Vec3<float> translation_again{};
        sym::Read_Sym_Op_Text(out, 1, rotation_again, &translation_again, false);
        if (kestrel::fuzz::invariant_mode() != kestrel::fuzz::Invariant_Mode::off && out.back() == ' ' &&
            in_24ths(translation) && (sym::Symmetry_Error() || rotation_again != rotation ||
                                      !same_translation(translation, translation_again)))
            kestrel::fuzz::invariant_violated("operator text round trip",
                                              std::string(text) + " -> " + out);
    }

    core::Mat3<int> moment{};
    int time_reversal = 0;
    sym::Read_Moment_Op_Text(text, moment, time_reversal, true);

    int n = 0;
    core::Vec3<float> t{};
    sym::Sym_Code_From_Label(text, n, t);
    std::string code(12, ' ');
    sym::Sym_Code_Text(n, t, code);
    return 0;
}
