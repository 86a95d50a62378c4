// SPDX-License-Identifier: GPL-3.0-or-later
// The two-character chemical symbol the structure readers take from a
// species or scattering-type word (private to lib/formats).
#pragma once

#include "kestrel/core/fixed_text.hpp"

#include <string>
#include <string_view>

namespace kestrel::formats::detail {

// The first character in upper case and the second in lower case, unless the
// second is a digit or a sign ("Fe3+" gives "Fe", "O2-" gives "O "). The CIF
// and gni readers' form.
inline std::string species_symbol(std::string_view word) {
    std::string s(2, ' ');
    if (word.empty()) return s;
    s[0] = core::upper_char(word[0]);
    const char second = word.size() > 1 ? word[1] : ' ';
    if (std::string_view("0123456789+-").find(second) == std::string_view::npos) s[1] = core::lower_char(second);
    return s;
}

// The first two characters, the first in upper and the second in lower case
// whatever it is. The control-file and SHELX readers' form.
inline std::string type_symbol(std::string_view word) {
    std::string s(2, ' ');
    if (!word.empty()) s[0] = core::upper_char(word[0]);
    if (word.size() > 1) s[1] = core::lower_char(word[1]);
    return s;
}

}  // namespace kestrel::formats::detail
