// SPDX-License-Identifier: GPL-3.0-or-later
// Fuzz target of the operator texts: the input (at most 256 characters) is
// read as an operator, whose rotation and translation are written back by
// both text writers; it is also read as a magnetic moment part and as an
// atom label's symmetry code, which is written back as a code.
#include "harness.hpp"
#include "kestrel/symmetry/sym_op.hpp"
#include "kestrel/symmetry/symmetry_codes.hpp"

#include <string>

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
        sym::Read_Sym_Op_Text(out, 1, rotation, &translation, false);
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
