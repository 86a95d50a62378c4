// SPDX-License-Identifier: GPL-3.0-or-later
#include "kestrel/crystal/reflection_print.hpp"

#include "kestrel/core/format.hpp"
#include "kestrel/core/units.hpp"

#include <algorithm>
#include <climits>

namespace kestrel::crystal {

namespace {

// Builds the printed table of a reflection list, observed against calculated structure factors,
// and sends it to an output unit. Reflection_List_Info_Records fills a vector of text lines in
// order: title, column heads, one row per reflection, count and index extremes, the last through
// extremes_line. Write_Reflection_List_Info asks for those lines first and then writes them one by
// one, so the layout can be had without any output.
std::string extremes_line(std::string_view kind, const Hkl& v) {
    std::string line = " => H_" + std::string(kind) + ": ";
    core::put_int(line, v[0], 4);
    line += "    K_" + std::string(kind) + ": ";
    core::put_int(line, v[1], 4);
    line += "    L_" + std::string(kind) + ": ";
    core::put_int(line, v[2], 4);
    return line;
}

}  // namespace

void Reflection_List_Info_Records(const Reflection_List& list, std::optional<std::string_view> mode,
                                  std::vector<std::string>& out) {
    out.clear();
    // substr shortens to what is there, so a mode of fewer than 3 characters is no error; it just
    // fails to match and gets the X-ray title.
    const std::string_view m3 = mode ? mode->substr(0, 3) : std::string_view{};
    const bool neutrons = mode && (m3 == "NUC" || m3 == "nuc");
    // Any given mode adds the two leading blank lines, whether or not it selects neutrons.
    if (mode) {
        out.emplace_back();
        out.emplace_back();
    }
    if (neutrons) {
        out.emplace_back("    LIST OF REFLECTIONS AND STRUCTURE FACTORS(NEUTRONS)");
        out.push_back("    " + std::string(51, '='));
    } else {
        out.emplace_back("    LIST OF REFLECTIONS AND STRUCTURE FACTORS(X-RAYS)");
        out.push_back("    " + std::string(49, '='));
    }
    out.emplace_back();
    out.emplace_back("   H   K   L   Mult  SinTh/Lda    |Fobs|      SFobs        |Fc|       Delta");
    out.emplace_back();

    // A count beyond the records held lists what is there.
    const int shown = std::clamp(list.Num_Refs, 0, static_cast<int>(list.Refs.size()));
    for (int i = 0; i < shown; ++i) {
        const Reflection& r = list.Refs[static_cast<std::size_t>(i)];
        std::string line;
        for (int j = 0; j < 3; ++j) core::put_int(line, r.H[j], 4);
        core::put_int(line, r.Mult, 5);
        const float delta = r.Fobs - r.Fc;  // single precision, as stored
        for (float x : {r.S, r.Fobs, r.SFobs, r.Fc, delta}) core::put_fixed(line, x, 12, 5);
        out.push_back(std::move(line));
    }
    out.emplace_back(" ");
    out.emplace_back(" ");
    std::string count = " => Number of Reflections: ";
    // Prints the stored count, which can differ from the number of rows when it was clamped above.
    core::put_int(count, list.Num_Refs, 6);
    out.push_back(std::move(count));

    Hkl hi{INT_MIN, INT_MIN, INT_MIN}, lo{INT_MAX, INT_MAX, INT_MAX};
    // The extremes cover the records held in Refs, not just the rows shown. Starting from INT_MIN
    // and INT_MAX lets the first record replace both.
    for (const Reflection& r : list.Refs)
        for (int j = 0; j < 3; ++j) {
            hi[j] = std::max(hi[j], r.H[j]);
            lo[j] = std::min(lo[j], r.H[j]);
        }
    out.push_back(extremes_line("max", hi));
    out.push_back(extremes_line("min", lo));
    out.emplace_back(" ");
}

void Write_Reflection_List_Info(const Reflection_List& list, std::optional<int> unit,
                                std::optional<std::string_view> mode) {
    std::vector<std::string> records;
    Reflection_List_Info_Records(list, mode, records);
    const int u = unit.value_or(core::Stdout_Unit);
    // Stops at the first record that fails, so no later line follows a gap.
    for (const std::string& r : records)
        if (core::unit_write_record(u, r) != 0) return;
}

}  // namespace kestrel::crystal
