// SPDX-License-Identifier: GPL-3.0-or-later
// Fuzz target of the binary space-group record. Input: one byte of flags
// (bit 0: full report; bit 1: subgroup search), then the record as
// Write_Group_Binary writes it. The record read is reported (to a unit on
// /dev/null) and, for groups of at most 48 operators, searched for subgroups
// into 4 slots; a record read whole is written, read and written again, and
// with KESTREL_FUZZ_INVARIANTS set the two writes must agree.
#include "harness.hpp"
#include "kestrel/core/units.hpp"
#include "kestrel/symmetry/group_report.hpp"
#include "kestrel/symmetry/space_group_data.hpp"
#include "kestrel/symmetry/subgroups.hpp"

#include <array>
#include <cstdlib>
#include <sstream>
#include <string>

namespace {

constexpr int report_unit = 97;

bool open_report_unit() {
    return kestrel::core::unit_open(report_unit, "/dev/null", kestrel::core::Open_Status::Old,
                                    kestrel::core::Open_Action::Write) == 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    namespace sym = kestrel::symmetry;
    static const bool unit_open = open_report_unit();
    if (size < 1) return 0;
    const unsigned flags = data[0];
    const std::string_view record = kestrel::fuzz::as_text(data + 1, size - 1, 1 << 20);

    static sym::Space_Group_Data group;  // large; kept between runs
    group = sym::Space_Group_Data{};
    std::istringstream in{std::string(record)};
    bool ok = false;
    sym::Read_Group_Binary(group, in, ok);

    if (unit_open) sym::Print_SpaceGroup_Report(group, report_unit, (flags & 1) != 0);
    // KESTREL_FUZZ_NO_SUBGROUPS set: no subgroup search, so that a campaign
    // gets past its unbounded searches to the reader and the report.
    static const bool no_subgroups = std::getenv("KESTREL_FUZZ_NO_SUBGROUPS") != nullptr;
    if ((flags & 2) != 0 && !no_subgroups && group.General_Multiplicity <= 48) {
        static std::array<sym::Space_Group_Data, 4> subgroups;
        int count = 0;
        sym::Subgroups_From_Generator_Pairs(group, subgroups, count);
    }
    if (!ok) return 0;

    std::ostringstream first;
    sym::Write_Group_Binary(group, first);
    static sym::Space_Group_Data again;
    again = sym::Space_Group_Data{};
    std::istringstream back(first.str());
    bool ok_again = false;
    sym::Read_Group_Binary(again, back, ok_again);
    std::ostringstream second;
    sym::Write_Group_Binary(again, second);
    if (kestrel::fuzz::invariant_mode() != kestrel::fuzz::Invariant_Mode::off &&
        (!ok_again || first.str() != second.str()))
        kestrel::fuzz::invariant_violated("binary round trip", ok_again ? "second write differs"
                                                                        : "written record does not read");
    return 0;
}
