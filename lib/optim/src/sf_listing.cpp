// SPDX-License-Identifier: GPL-3.0-or-later
// The structure-factor listing and the coefficient form factor.
#include "kestrel/optim/sf_listing.hpp"

#include "kestrel/core/format.hpp"
#include "kestrel/core/units.hpp"
#include "kestrel/core/fixed_text.hpp"
#include "kestrel/optim/sf_kernel.hpp"
#include "kestrel/optim/sf_state.hpp"

#include <cmath>

namespace kestrel::optim {

// Builds the reflection listing as text records and sends them to a unit, and also evaluates a
// form factor from given coefficients. The writer has the record builder fill a vector first, so
// the same listing can be had without a unit. Mode matches in all upper or all lower case; "Nuc",
// an unknown word or no mode gives the X-ray title, and no mode also drops the two leading blank
// lines.
void Structure_Factor_List_Records(const crystal::Reflection_List& reflex,
                                   std::optional<std::string_view> mode,
                                   std::vector<std::string>& records) {
    records.clear();
    core::Listing_Records out(&records);
    if (mode) out.blank(2);
    if (mode && (core::equal_padded(*mode, "NUC") || core::equal_padded(*mode, "nuc"))) {
        out.text("    LIST OF REFLECTIONS AND STRUCTURE FACTORS(NEUTRONS)");
        out.text("    " + std::string(51, '='));
    } else if (mode && (core::equal_padded(*mode, "ELE") || core::equal_padded(*mode, "ele"))) {
        out.text("    LIST OF REFLECTIONS AND STRUCTURE FACTORS(ELECTRONS)");
        out.text("    " + std::string(52, '='));
    } else {
        out.text("    LIST OF REFLECTIONS AND STRUCTURE FACTORS(X-RAYS)");
        out.text("    " + std::string(49, '='));
    }
    out.blank();
    out.text("   H   K   L   Mult    SinTh/Lda       dspc          |Fc|         Phase          F-Real        F-Imag       |Fc|^2      Num");
    out.blank();
    static const core::Format row("(3i4,i5,6f14.5,f14.3,i8)");
    const int nref = SF_Reflection_Count(reflex);
    for (int i = 0; i < nref; ++i) {
        const crystal::Reflection& r = reflex.Refs[static_cast<std::size_t>(i)];
        for (int m = 0; m < 3; ++m) out.put(static_cast<long long>(r.H[static_cast<std::size_t>(m)]));
        out.put(static_cast<long long>(r.Mult));
        out.put(r.S);
        // S is sin(theta)/lambda, so Bragg's law gives d = 1/(2S): S = 0.25 prints 2.0.
        out.put(0.5f / r.S);
        out.put(r.Fc);
        out.put(r.Phase);
        out.put(r.F_Real);
        out.put(r.F_Imag);
        out.put(r.Fc * r.Fc);
        out.put(static_cast<long long>(i + 1));
        out.write(row);
    }
}

// Stops at the first record the unit refuses; the records before it stay written and the status is
// not passed on.
void Write_Structure_Factor_List(int unit, const crystal::Reflection_List& reflex,
                                 std::optional<std::string_view> mode) {
    std::vector<std::string> records;
    Structure_Factor_List_Records(reflex, mode, records);
    for (const std::string& r : records)
        if (core::unit_write_record(unit, r) != 0) return;
}

// The kernel wants the square of s: s = 0.5 enters the exponentials as 0.25, and at s = 0 the
// result is the sum of a plus c.
float Coefficient_Form_Factor(float s, const float a[4], const float b[4], float c) noexcept {
    return SF_Form_Factor_S2(a, b, c, s * s);
}

}  // namespace kestrel::optim
