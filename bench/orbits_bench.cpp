// SPDX-License-Identifier: GPL-3.0-or-later
// Orbits and site symmetry of positions against gemmi on the same groups and
// points: Orbit_With_Ops against gemmi's GroupOps applied to the point with
// the images deduplicated modulo whole cells, Position_Orbit against the same
// deduplicated modulo the lattice (coset representatives and centring
// vectors), Site_Symmetry_Ops against the count of operators that fix the
// point and against UnitCell::is_special_position. Inputs: 50 groups, the
// numbers 1..230 evenly spaced, each built by Set_SpaceGroup from its number;
// the general point (0.1234, 0.3456, 0.5678), and the special points made by
// putting that point into the first position of every Wyckoff orbit of those
// groups. One iteration runs every group (or every special point) once.
#include <benchmark/benchmark.h>

#include "kestrel/core/fixed_text.hpp"
#include "kestrel/symmetry/orbits.hpp"
#include "kestrel/symmetry/set_spacegroup.hpp"
#include "kestrel/symmetry/sym_op.hpp"
#include "kestrel/symmetry/symmetry_state.hpp"

#if KESTREL_HAVE_GEMMI
#include <gemmi/symmetry.hpp>
#include <gemmi/unitcell.hpp>
#endif

#include <array>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

namespace ks = kestrel::symmetry;
using kestrel::core::Vec3;

namespace {

// Also supplies the free coordinates of the special points that inputs() builds.
constexpr Vec3<float> general_point{0.1234f, 0.3456f, 0.5678f};

// One point with its group. The pointers do not own anything: they refer to elements of the
// vectors in Inputs and stay valid only while those vectors keep their storage.
struct Case {
    const ks::Space_Group_Data* group;
    Vec3<float> x;
#if KESTREL_HAVE_GEMMI
    const gemmi::GroupOps* ops;
    const gemmi::UnitCell* cell;
#endif
};

// groups, ops and cells run in parallel, one index per group. The cases point into them, so none
// of the three may be resized once the first case has been made.
struct Inputs {
    std::vector<ks::Space_Group_Data> groups;
#if KESTREL_HAVE_GEMMI
    std::vector<gemmi::GroupOps> ops;
    std::vector<gemmi::UnitCell> cells;
#endif
    std::vector<Case> general, special;
};

#if KESTREL_HAVE_GEMMI
// A cell of the group's crystal system, so that the images are true symmetry.
gemmi::UnitCell cell_of(int number) {
    // Each test relies on the earlier ones having returned: number 62 fails the first two and gets
    // three different lengths with right angles. Trigonal groups share the hexagonal cell, so they
    // are taken on hexagonal axes.
    if (number <= 2) return gemmi::UnitCell(10, 11, 12, 80, 95, 105);
    if (number <= 15) return gemmi::UnitCell(10, 11, 12, 90, 100, 90);
    if (number <= 74) return gemmi::UnitCell(10, 11, 12, 90, 90, 90);
    if (number <= 142) return gemmi::UnitCell(10, 10, 12, 90, 90, 90);
    if (number <= 194) return gemmi::UnitCell(10, 10, 12, 90, 90, 120);
    return gemmi::UnitCell(10, 10, 10, 90, 90, 90);
}
#endif

const Inputs& inputs() {
    // Built once, on the first call, and shared by all benchmarks. They fetch their list before
    // the timed loop, so this work is not measured.
    static const Inputs in = [] {
        Inputs r;
        r.groups.resize(50);
#if KESTREL_HAVE_GEMMI
        r.ops.resize(50);
        r.cells.resize(50);
#endif
        for (int i = 0; i < 50; ++i) {
            // Integer rounding to the nearest step of 229/49: i = 0 gives 1, i = 1 gives 1 +
            // 253/49 = 6, and i = 49 gives 1 + 11245/49 = 230.
            const int number = 1 + (229 * i + 24) / 49;
            ks::Space_Group_Data& g = r.groups[static_cast<std::size_t>(i)];
            ks::Set_SpaceGroup(std::to_string(number), g);
            if (ks::Symmetry_Error()) std::fprintf(stderr, "group %d: %s\n", number, ks::Symmetry_Error_Message().c_str());
#if KESTREL_HAVE_GEMMI
            // The same operators, read from the record's own texts.
            std::vector<gemmi::Op> list;
            for (int k = 0; k < g.General_Multiplicity; ++k)
                list.push_back(gemmi::parse_triplet(
                    std::string(kestrel::core::trim(g.Operator_Texts[static_cast<std::size_t>(k)]))));
            // Separates the list into coset representatives (sym_ops) and centring vectors
            // (cen_ops). order() is the product of the two counts, so the comparison below shows
            // whether gemmi holds as many operators as the record. A mismatch is only reported.
            r.ops[static_cast<std::size_t>(i)] = gemmi::split_centering_vectors(list);
            if (r.ops[static_cast<std::size_t>(i)].order() != g.General_Multiplicity)
                std::fprintf(stderr, "group %d: gemmi order %d\n", number, r.ops[static_cast<std::size_t>(i)].order());
            gemmi::UnitCell& cell = r.cells[static_cast<std::size_t>(i)];
            cell = cell_of(number);
            // is_special_position() works on the symmetry images stored in the cell, so they have
            // to be set before that benchmark runs.
            cell.set_cell_images_from_spacegroup(gemmi::find_spacegroup_by_ops(r.ops[static_cast<std::size_t>(i)]));
#endif
        }
        // A second pass, begun only when every group is complete: one general case per group, then
        // one special case per Wyckoff orbit.
        for (std::size_t i = 0; i < r.groups.size(); ++i) {
            const ks::Space_Group_Data& g = r.groups[i];
#if KESTREL_HAVE_GEMMI
            const Case base{&g, general_point, &r.ops[i], &r.cells[i]};
#else
            const Case base{&g, general_point};
#endif
            r.general.push_back(base);
            for (int k = 0; k < g.Orbit_Count; ++k) {
                kestrel::core::Mat3<int> m{};
                Vec3<float> v{};
                ks::Read_Sym_Op_Text(g.Orbits[static_cast<std::size_t>(k)].Positions[0], 1, m, &v);
                Case c = base;
                // Applies the position's matrix and translation to the general point. A zero
                // second row with translation 1/4 gives (0.1234, 0.25, 0.5678).
                for (std::size_t a = 0; a < 3; ++a) {
                    c.x[a] = v[a];
                    for (std::size_t b = 0; b < 3; ++b) c.x[a] += static_cast<float>(m(a, b)) * general_point[b];
                }
                r.special.push_back(c);
            }
        }
        // Drops any error left from building the groups, so the timed calls do not start with it
        // set.
        ks::Clear_Symmetry_Error();
        return r;
    }();
    return in;
}

const std::vector<Case>& cases(bool special) { return special ? inputs().special : inputs().general; }

// total is the sum of one pass, because the benchmarks reset it in each iteration. The "sum"
// counter therefore does not grow with the iteration count, and can be compared between a kestrel
// function and the gemmi loop that counts the same thing.
void finish(benchmark::State& state, const std::vector<Case>& list, long long total) {
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(list.size()));
    state.counters["points"] = static_cast<double>(list.size());
    state.counters["sum"] = static_cast<double>(total);
}

void BM_Orbit_With_Ops(benchmark::State& state, bool special) {
    const auto& list = cases(special);
    // 192 is the largest number of operators modulo whole cells in a space group: 48 times the
    // four centring vectors of an F lattice.
    std::array<Vec3<float>, 192> orbit;
    long long total = 0;
    for (auto _ : state) {
        total = 0;
        for (const Case& c : list) {
            int n = 0;
            ks::Orbit_With_Ops(c.x, *c.group, n, orbit);
            total += n;
        }
        benchmark::DoNotOptimize(orbit.data());
    }
    finish(state, list, total);
}

void BM_Position_Orbit(benchmark::State& state, bool special) {
    const auto& list = cases(special);
    long long total = 0;
    for (auto _ : state) {
        total = 0;
        for (const Case& c : list) total += ks::Position_Orbit(c.x, *c.group);
        benchmark::DoNotOptimize(total);
    }
    finish(state, list, total);
}

void BM_Site_Symmetry_Ops(benchmark::State& state, bool special) {
    const auto& list = cases(special);
    // A site symmetry group has at most 48 operators, the order of m-3m.
    std::array<int, 48> ops;
    std::array<Vec3<float>, 48> translations;
    long long total = 0;
    for (auto _ : state) {
        total = 0;
        for (const Case& c : list) {
            int n = 0;
            ks::Site_Symmetry_Ops(c.x, *c.group, n, ops, translations);
            total += n;
        }
        benchmark::DoNotOptimize(ops.data());
    }
    finish(state, list, total);
}

#if KESTREL_HAVE_GEMMI
// Measures the distance to the nearest integer, so differences of either sign and of several cells
// pass. With eps = 1e-5, 0.999995 counts as whole and 0.9999 does not.
bool integral_within(const std::array<double, 3>& d, double eps) {
    for (double v : d)
        if (std::fabs(v - std::round(v)) > eps) return false;
    return true;
}

// floor() brings negative coordinates into the cell as well: -0.1234 becomes 0.8766. Values just
// below 1 and just above 0 stay far apart, so images still have to be compared with
// integral_within().
std::array<double, 3> wrapped(const std::array<double, 3>& v) {
    return {v[0] - std::floor(v[0]), v[1] - std::floor(v[1]), v[2] - std::floor(v[2])};
}

std::array<double, 3> as_double(const Vec3<float>& x) { return {x[0], x[1], x[2]}; }

// Every operator applied, images kept unless whole cells from one kept.
void BM_Gemmi_Orbit(benchmark::State& state, bool special) {
    const auto& list = cases(special);
    std::array<std::array<double, 3>, 192> orbit;
    long long total = 0;
    for (auto _ : state) {
        total = 0;
        for (const Case& c : list) {
            const auto x = as_double(c.x);
            int n = 0;
            for (const gemmi::Op& op : *c.ops) {
                const auto y = wrapped(op.apply_to_xyz(x));
                bool known = false;
                // A linear search that stops at the first match. n is both the count and the next
                // free slot. A general point with 192 operators finds no match and costs 192 * 191
                // / 2 = 18336 comparisons.
                for (int j = 0; j < n && !known; ++j) {
                    const auto& p = orbit[static_cast<std::size_t>(j)];
                    known = integral_within({p[0] - y[0], p[1] - y[1], p[2] - y[2]}, 1e-5);
                }
                if (!known) orbit[static_cast<std::size_t>(n++)] = y;
            }
            total += n;
        }
        benchmark::DoNotOptimize(orbit.data());
    }
    finish(state, list, total);
}

// The coset representatives applied, images kept unless a lattice
// translation from one kept; the count times the centrings.
void BM_Gemmi_Multiplicity(benchmark::State& state, bool special) {
    const auto& list = cases(special);
    std::array<std::array<double, 3>, 48> orbit;
    long long total = 0;
    for (auto _ : state) {
        total = 0;
        for (const Case& c : list) {
            const auto x = as_double(c.x);
            int n = 0;
            for (const gemmi::Op& op : c.ops->sym_ops) {
                const auto y = wrapped(op.apply_to_xyz(x));
                bool known = false;
                for (int j = 0; j < n && !known; ++j) {
                    const auto& p = orbit[static_cast<std::size_t>(j)];
                    // gemmi stores translations as integers in units of 1/24, so 12 stands for one
                    // half. The zero vector is among cen_ops, so images that differ by whole cells
                    // only are caught too.
                    for (const gemmi::Op::Tran& t : c.ops->cen_ops) {
                        const std::array<double, 3> d{p[0] - y[0] - t[0] / 24.0, p[1] - y[1] - t[1] / 24.0,
                                                      p[2] - y[2] - t[2] / 24.0};
                        if (integral_within(d, 1e-3)) {
                            known = true;
                            break;
                        }
                    }
                }
                if (!known) orbit[static_cast<std::size_t>(n++)] = y;
            }
            // Only images distinct modulo the lattice were kept, so each stands for one point per
            // centring vector: 48 images in an F group give 192.
            total += n * static_cast<long long>(c.ops->cen_ops.size());
        }
        benchmark::DoNotOptimize(orbit.data());
    }
    finish(state, list, total);
}

// The operators that map the point onto itself modulo whole cells.
void BM_Gemmi_Stabilizer(benchmark::State& state, bool special) {
    const auto& list = cases(special);
    long long total = 0;
    for (auto _ : state) {
        total = 0;
        for (const Case& c : list) {
            const auto x = as_double(c.x);
            int n = 0;
            for (const gemmi::Op& op : *c.ops) {
                // No wrapping is needed, since integral_within() ignores whole cells: inversion
                // takes 0.5 to -0.5, and the difference of -1 counts as fixed. The identity always
                // passes, so n is at least 1.
                const auto y = op.apply_to_xyz(x);
                n += integral_within({y[0] - x[0], y[1] - x[1], y[2] - x[2]}, 1.3e-4) ? 1 : 0;
            }
            total += n;
        }
        benchmark::DoNotOptimize(total);
    }
    finish(state, list, total);
}

// Tests by distance, with 0.8 angstroms as the limit, and adds up the number of images found near
// the point. The point itself is not counted, so this sum is not on the same scale as that of
// BM_Gemmi_Stabilizer.
void BM_Gemmi_Is_Special_Position(benchmark::State& state, bool special) {
    const auto& list = cases(special);
    long long total = 0;
    for (auto _ : state) {
        total = 0;
        for (const Case& c : list)
            total += c.cell->is_special_position(gemmi::Fractional(c.x[0], c.x[1], c.x[2]), 0.8);
        benchmark::DoNotOptimize(total);
    }
    finish(state, list, total);
}
#endif

// The second argument names the variant in the report and the third selects the list in cases().
BENCHMARK_CAPTURE(BM_Orbit_With_Ops, general, false);
BENCHMARK_CAPTURE(BM_Orbit_With_Ops, special, true);
BENCHMARK_CAPTURE(BM_Position_Orbit, general, false);
BENCHMARK_CAPTURE(BM_Position_Orbit, special, true);
BENCHMARK_CAPTURE(BM_Site_Symmetry_Ops, general, false);
BENCHMARK_CAPTURE(BM_Site_Symmetry_Ops, special, true);
#if KESTREL_HAVE_GEMMI
BENCHMARK_CAPTURE(BM_Gemmi_Orbit, general, false);
BENCHMARK_CAPTURE(BM_Gemmi_Orbit, special, true);
BENCHMARK_CAPTURE(BM_Gemmi_Multiplicity, general, false);
BENCHMARK_CAPTURE(BM_Gemmi_Multiplicity, special, true);
BENCHMARK_CAPTURE(BM_Gemmi_Stabilizer, general, false);
BENCHMARK_CAPTURE(BM_Gemmi_Stabilizer, special, true);
BENCHMARK_CAPTURE(BM_Gemmi_Is_Special_Position, general, false);
BENCHMARK_CAPTURE(BM_Gemmi_Is_Special_Position, special, true);
#endif

}  // namespace

BENCHMARK_MAIN();
