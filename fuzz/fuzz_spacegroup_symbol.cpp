// SPDX-License-Identifier: GPL-3.0-or-later
// Fuzz target of Set_SpaceGroup by symbol. Input: line 1 the symbol (a
// number, an HM or a Hall symbol; at most 64 characters); line 2, when
// present, the option (at most 8 characters, "HMS", "ITC", "HAL" or any
// other text), a leading '*' asking for the HM symbol from the Hall symbol.
// A built group gets its report. With KESTREL_FUZZ_INVARIANTS set, a failure
// must carry a message and a built group must be closed.
#include "group_checks.hpp"
#include "harness.hpp"
#include "kestrel/symmetry/group_report.hpp"
#include "kestrel/symmetry/set_spacegroup.hpp"

#include <optional>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    namespace sym = kestrel::symmetry;
    std::string_view input = kestrel::fuzz::as_text(data, size, 256);
    const std::string symbol(kestrel::fuzz::take_line(input).substr(0, 64));
    std::optional<std::string> option;
    bool hall_request = false;
    if (!input.empty()) {
        std::string_view o = kestrel::fuzz::take_line(input);
        if (!o.empty() && o[0] == '*') {
            hall_request = true;
            o.remove_prefix(1);
        }
        option.emplace(o.substr(0, 8));
    }
    static sym::Space_Group_Data group;  // large; kept between runs
    group = sym::Space_Group_Data{};
    if (option) sym::Set_SpaceGroup(symbol, group, std::nullopt, std::nullopt, *option, hall_request);
    else sym::Set_SpaceGroup(symbol, group, std::nullopt, std::nullopt, std::nullopt, hall_request);
    const bool checks = kestrel::fuzz::invariant_mode() != kestrel::fuzz::Invariant_Mode::off;
    if (sym::Symmetry_Error()) {
        if (checks && sym::Symmetry_Error_Message().find_first_not_of(' ') == std::string::npos)
            kestrel::fuzz::invariant_violated("failure without a message", symbol);
        return 0;
    }
    std::vector<std::string> records;
    sym::SpaceGroup_Report_Records(group, false, records);
    if (!checks) return 0;
    kestrel::fuzz::check_built_group(group, symbol);
    // No comparison with the HM route: a symbol outside the table is read as
    // a Hall symbol on the default route ("P 4 2" is P 4 2 2 there), and the
    // HM reader may read the same text as another, equally valid group.
    return 0;
}
