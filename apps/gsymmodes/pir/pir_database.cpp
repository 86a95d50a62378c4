// SPDX-License-Identifier: GPL-3.0-or-later
#include "pir_database.hpp"

namespace kestrel::gsymmodes {

// Not built yet: no block is ever written.
void Read_Pir_Database(std::vector<std::string>&, const std::optional<std::string>&, std::string_view,
                       const std::array<float, 3>&, bool&, bool& block_written) {
    block_written = false;
}

}  // namespace kestrel::gsymmodes
