// SPDX-License-Identifier: GPL-3.0-or-later
// Fuzz target of Set_SpaceGroup from operator lists. Input: line 1 the option
// ("GEN", "FIX" or any text of at most 8 characters) and, after a blank, the
// count of texts to use (any integer; "-" for none; the number of operator
// lines when absent); line 2 the symbol (at most 64 characters); then one
// operator text per line (at most 400 lines of 80 characters). A group built
// other than with "FIX" is checked for closure when KESTREL_FUZZ_INVARIANTS is set.
#include "group_checks.hpp"
#include "harness.hpp"
#include "kestrel/symmetry/group_report.hpp"
#include "kestrel/symmetry/set_spacegroup.hpp"

#include <cctype>
#include <cstdlib>
#include <optional>
#include <span>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    namespace sym = kestrel::symmetry;
    std::string_view input = kestrel::fuzz::as_text(data, size, 40000);
    const std::vector<std::string_view> head =
        kestrel::fuzz::split_words(kestrel::fuzz::take_line(input), 2);
    const std::string option(head.empty() ? std::string_view{} : head[0].substr(0, 8));
    const std::string symbol(kestrel::fuzz::take_line(input).substr(0, 64));
    const std::vector<std::string> texts = kestrel::fuzz::split_lines(input, 400, 80);
    std::optional<int> count = static_cast<int>(texts.size());
    if (head.size() > 1) {
        const std::string n(head[1].substr(0, 12));
        if (n == "-") count.reset();
        else {
            const long long v = std::strtoll(n.c_str(), nullptr, 10);
            count = v < -1000000 ? -1000000 : v > 1000000 ? 1000000 : static_cast<int>(v);
        }
    }
    static sym::Space_Group_Data group;  // large; kept between runs
    group = sym::Space_Group_Data{};
    sym::Set_SpaceGroup(symbol, group, std::span<const std::string>(texts), count, option);
    const bool checks = kestrel::fuzz::invariant_mode() != kestrel::fuzz::Invariant_Mode::off;
    if (sym::Symmetry_Error()) {
        if (checks && sym::Symmetry_Error_Message().find_first_not_of(' ') == std::string::npos)
            kestrel::fuzz::invariant_violated("failure without a message", option + " " + symbol);
        return 0;
    }
    std::vector<std::string> records;
    sym::SpaceGroup_Report_Records(group, false, records);
    std::string route = option;
    route.erase(0, route.find_first_not_of(' '));
    for (char& c : route) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    if (checks && !route.starts_with("FIX")) {
        std::string what = option + " " + symbol;
        for (const std::string& t : texts) what += " {" + t + "}";
        kestrel::fuzz::check_built_group(group, what);
    }
    return 0;
}
