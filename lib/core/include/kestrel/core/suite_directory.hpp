// SPDX-License-Identifier: GPL-3.0-or-later
// The suite folder: where the programs find their data files (data.sfc,
// Docs/magnetic_data.txt, the help pages). KESTREL names it when set;
// otherwise it is share/kestrel beside the folder of the running program
// (bin/../share/kestrel), which both the build tree and an installed suite
// hold. Depends on nothing else in lib/core.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace kestrel::core {

// The suite folder without a closing separator, or empty when KESTREL is
// unset (or blank) and no share/kestrel folder stands beside the program.
std::string Suite_Directory();

// The same from given values: KESTREL's value (nullopt when unset) and the
// folder of the program.
std::string Suite_Directory_From(std::optional<std::string_view> kestrel, std::string_view program_directory);

// The path of a file inside the suite folder, or empty when there is no
// suite folder or the file is not in it.
std::string Suite_File(std::string_view relative);

}  // namespace kestrel::core
