// SPDX-License-Identifier: GPL-3.0-or-later
#include "files/store.hpp"

#include <cstdio>
#include <cstdlib>

namespace kestrel::tracewell {

Profile_Store::Profile_Store() {
    Patterns.reserve(Max_Profiles);
    Prf_Records.reserve(Max_Profiles);
    Selected.fill(true);
    Rietveld_Flag.fill(false);
}

namespace {
[[noreturn]] void slot_fault(int slot) {
    std::fprintf(stderr, "Fault: /tracewell/store/slot %d outside 1..%d\n", slot, Max_Profiles);
    std::fflush(nullptr);
    std::exit(3);
}
}  // namespace

instrument::Diffraction_Pattern& Profile_Store::Pattern(int slot) {
    if (slot < 1 || slot > Max_Profiles) slot_fault(slot);
    while (static_cast<int>(Patterns.size()) < slot) Patterns.emplace_back();
    return Patterns[static_cast<std::size_t>(slot - 1)];
}

Prf_Data& Profile_Store::Record(int slot) {
    if (slot < 1 || slot > Max_Profiles) slot_fault(slot);
    while (static_cast<int>(Prf_Records.size()) < slot) Prf_Records.emplace_back();
    return Prf_Records[static_cast<std::size_t>(slot - 1)];
}

Profile_Store& Store() {
    static Profile_Store store;
    return store;
}

void Clear_Prf_Data(Prf_Data& record) { record = Prf_Data{}; }

void Allocate_Empty_Reflections(Prf_Data& record) {
    Clear_Prf_Data(record);
    record.reflections_allocated = true;
}

}  // namespace kestrel::tracewell
