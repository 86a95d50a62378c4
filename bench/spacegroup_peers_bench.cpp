// SPDX-License-Identifier: GPL-3.0-or-later
// Set_SpaceGroup side by side with its peers, per group over the whole
// setting table: by Hall symbol against gemmi's symops_from_hall with every
// operator and its triplet text, and against spglib's database look-up; by HM
// symbol against gemmi's find_spacegroup_by_name with operators and texts.
#include <benchmark/benchmark.h>

#include "kestrel/core/fixed_text.hpp"
#include "kestrel/symmetry/set_spacegroup.hpp"
#include "kestrel/symmetry/setting_table.hpp"

#if KESTREL_HAVE_GEMMI
#include <gemmi/symmetry.hpp>
#endif
#if KESTREL_HAVE_SPGLIB
#include <spglib.h>
#endif

#include <cstdint>
#include <string>
#include <vector>

namespace ks = kestrel::symmetry;

namespace {

// Times space-group set-up from a symbol, with one benchmark per library and per kind of symbol.
// The symbol lists are built from the setting table before the timed loop starts, so trimming and
// copying the names costs nothing in the figures. In the table benchmarks one iteration is a full
// pass over the list, and the item count turns that into a rate per group. The gemmi and spglib
// benchmarks are compiled only when their macros are non-zero.
std::vector<std::string> hall_symbols() {
    std::vector<std::string> s;
    for (const ks::Spgr_Table_Row& row : ks::spgr_rows) s.emplace_back(kestrel::core::trim(row.hall_symbol()));
    return s;
}

std::vector<std::string> hm_symbols() {
    std::vector<std::string> s;
    for (const ks::Spgr_Table_Row& row : ks::spgr_rows) s.emplace_back(kestrel::core::trim(row.hm_symbol()));
    return s;
}

// Counts groups rather than passes: 10 iterations over 530 groups report 5300 items. The printed
// time remains that of a whole pass, so lists of different length compare by items per second.
void per_group(benchmark::State& state, std::size_t groups) {
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(groups));
}

void BM_Kestrel_By_Hall(benchmark::State& state) {
    const std::vector<std::string> symbols = hall_symbols();
    // One object takes every result in turn, which keeps its construction out of the timing.
    ks::Space_Group_Data group;
    for (auto _ : state)
        for (const std::string& s : symbols) {
            // The two empty optionals only fill the positions before "HAL", which has the string
            // read as a Hall symbol.
            ks::Set_SpaceGroup(s, group, std::nullopt, std::nullopt, "HAL");
            benchmark::DoNotOptimize(group.Operator_Texts.data());
        }
    per_group(state, symbols.size());
}
BENCHMARK(BM_Kestrel_By_Hall)->Unit(benchmark::kMicrosecond);

void BM_Kestrel_By_HM(benchmark::State& state) {
    const std::vector<std::string> symbols = hm_symbols();
    ks::Space_Group_Data group;
    for (auto _ : state)
        for (const std::string& s : symbols) {
            ks::Set_SpaceGroup(s, group);
            benchmark::DoNotOptimize(group.Operator_Texts.data());
        }
    per_group(state, symbols.size());
}
BENCHMARK(BM_Kestrel_By_HM)->Unit(benchmark::kMicrosecond);

// A single symbol per iteration, so the printed time is already the time per group and no item
// count is set.
void BM_Kestrel_P1(benchmark::State& state) {
    ks::Space_Group_Data group;
    for (auto _ : state) {
        ks::Set_SpaceGroup("P 1", group, std::nullopt, std::nullopt, "HAL");
        benchmark::DoNotOptimize(group.Operator_Texts.data());
    }
}
BENCHMARK(BM_Kestrel_P1);

#if KESTREL_HAVE_GEMMI
// Adding up the lengths makes the result depend on every triplet; "P 1" has the one operator x,y,z
// and gives 5.
std::size_t gemmi_texts(const gemmi::GroupOps& ops) {
    std::size_t length = 0;
    for (const gemmi::Op& op : ops.all_ops_sorted()) length += op.triplet().size();
    return length;
}

void BM_Gemmi_By_Hall(benchmark::State& state) {
    const std::vector<std::string> symbols = hall_symbols();
    for (auto _ : state)
        for (const std::string& s : symbols) {
            const gemmi::GroupOps ops = gemmi::symops_from_hall(s.c_str());
            benchmark::DoNotOptimize(gemmi_texts(ops));
        }
    per_group(state, symbols.size());
}
BENCHMARK(BM_Gemmi_By_Hall)->Unit(benchmark::kMicrosecond);

void BM_Gemmi_By_HM(benchmark::State& state) {
    std::vector<std::string> symbols;
    // Names gemmi does not know give a null pointer and are dropped here, because the timed loop
    // dereferences the result unchecked.
    for (const std::string& s : hm_symbols())
        if (gemmi::find_spacegroup_by_name(s)) symbols.push_back(s);
    for (auto _ : state)
        for (const std::string& s : symbols) {
            const gemmi::SpaceGroup* sg = gemmi::find_spacegroup_by_name(s);
            benchmark::DoNotOptimize(gemmi_texts(sg->operations()));
        }
    per_group(state, symbols.size());
    // Shows how many symbols survived the filter.
    state.counters["groups"] = static_cast<double>(symbols.size());
}
BENCHMARK(BM_Gemmi_By_HM)->Unit(benchmark::kMicrosecond);

void BM_Gemmi_P1(benchmark::State& state) {
    for (auto _ : state) {
        const gemmi::GroupOps ops = gemmi::symops_from_hall("P 1");
        benchmark::DoNotOptimize(gemmi_texts(ops));
    }
}
BENCHMARK(BM_Gemmi_P1);
#endif

#if KESTREL_HAVE_SPGLIB
// spglib's 530 Hall numbers: operators only, no texts.
void BM_Spglib_Database(benchmark::State& state) {
    // 192 is the most operators a space group has in its conventional cell: 48 times 4 for face
    // centring.
    int rotations[192][3][3];
    double translations[192][3];
    for (auto _ : state)
        for (int hall_number = 1; hall_number <= 530; ++hall_number)
            benchmark::DoNotOptimize(spg_get_symmetry_from_database(rotations, translations, hall_number));
    per_group(state, 530);
}
BENCHMARK(BM_Spglib_Database)->Unit(benchmark::kMicrosecond);
#endif

}  // namespace

BENCHMARK_MAIN();
