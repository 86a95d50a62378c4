// SPDX-License-Identifier: GPL-3.0-or-later
// Placeholder until the driver lands.
#include <ostream>

#include "mergix_main.hpp"

namespace kestrel::mergix {

int Mergix_Main(std::span<const std::string>, std::ostream& console, std::istream&) {
    console << " => mergix: not built yet\n";
    return Mergix_Failure;
}

}  // namespace kestrel::mergix
