// SPDX-License-Identifier: GPL-3.0-or-later
#include "kestrel/engine/job/arrays.hpp"

#include <algorithm>
#include <new>
#include <stdexcept>
#include <tuple>

#include "kestrel/core/format.hpp"
#include "kestrel/engine/job/job.hpp"
#include "kestrel/engine/services/services.hpp"
#include "kestrel/engine/services/session.hpp"
#include "array_list.hpp"

namespace kestrel::engine {
namespace {

using namespace detail;

std::int64_t nonneg(std::int64_t v) { return v < 0 ? 0 : v; }

// The extents of an array for the limits and n pattern columns.
std::tuple<int, std::array<std::int64_t, 3>> extents_of(Shape s, const Engine_Dimensions& d,
                                                        std::int64_t n) {
    const std::int64_t P = nonneg(d.MaxPARAM), O = nonneg(d.MaxOVERL), R = nonneg(d.MaxREFLX),
                       T = nonneg(d.MaxPOINT);
    n = nonneg(n);
    switch (s) {
    case Shape::P: return {1, {P, 1, 1}};
    case Shape::P0: return {1, {P + 1, 1, 1}};
    case Shape::PP: return {2, {P, P, 1}};
    case Shape::O: return {1, {O, 1, 1}};
    case Shape::OP: return {2, {O, P, 1}};
    case Shape::P10: return {2, {P, 10, 1}};
    case Shape::RN: return {2, {R, n, 1}};
    case Shape::R6N: return {3, {R, 6, n}};
    case Shape::RSlots: return {2, {R, NPATT, 1}};
    case Shape::Mhv: return {3, {3, R, n}};
    case Shape::TN: return {2, {T, n, 1}};
    case Shape::TN1: return {2, {T > 0 ? T + 1 : 0, n, 1}};
    case Shape::TVar: return {2, {T, std::max<std::int64_t>(n, 2), 1}};
    case Shape::Weights: return {1, {n, 1, 1}};
    }
    return {0, {0, 0, 0}};
}

template <class T>
std::int64_t counted_elements(const Array_Info& info, const Engine_Array<T>& arr) {
    if (!arr.allocated) return 0;
    if (info.shape == Shape::P0) return arr.extent[0] - 1;  // counted as MaxPARAM elements
    // Mhv is counted as one pattern column, whatever the number of patterns.
    if (info.shape == Shape::Mhv) return arr.extent[0] * arr.extent[1];
    // The spare abscissa of each column is not counted (MaxPOINT per column).
    if (info.shape == Shape::TN1) return arr.extent[0] > 0 ? (arr.extent[0] - 1) * arr.extent[1] : 0;
    std::int64_t n = 1;
    for (int i = 0; i < arr.rank; ++i) n *= arr.extent[i];
    return n;
}

// Makes storage of the given extents, value-initialised. False when the
// memory cannot be had (or a test asks for a failure).
template <class T>
bool make_storage(const Engine_Job& job, std::string_view name, int rank,
                  const std::array<std::int64_t, 3>& ext, std::vector<T>& out) {
    if (job.allocation_fault && job.allocation_fault(name)) return false;
    std::int64_t n = 1;
    for (int i = 0; i < rank; ++i) n *= ext[i];
    try {
        out.assign(static_cast<std::size_t>(n), T{});
    } catch (const std::bad_alloc&) {
        return false;
    } catch (const std::length_error&) {
        return false;
    }
    return true;
}

void refresh_memory(Engine_Job& job) {
    job.Allocated_Memory = Fixed_Array_Memory + Dynamic_Array_Memory(job.arrays);
}

// A pattern-column change of the 31 per-pattern arrays: every new array is
// made before anything is replaced, so a failure leaves all of them as they
// were. new_columns(info) gives an array's new column count; source(j) the
// old column that new column j takes (-1: none, the column stays
// value-initialised).
template <class NewColumns, class Source>
bool rebuild_pattern_arrays(Engine_Job& job, NewColumns new_columns, Source source) {
    std::vector<std::function<void()>> commits;
    bool ok = true;
    for_each_array(job.arrays, [&](const Array_Info& info, auto& arr) {
        if (!ok || !info.per_pattern) return;
        using T = typename std::decay_t<decltype(arr.data)>::value_type;
        auto [rank, ext] = extents_of(info.shape, job.dims, 0);
        const std::int64_t cols = new_columns(info);
        ext[rank - 1] = cols;
        auto storage = std::make_shared<std::vector<T>>();
        if (!make_storage(job, info.name, rank, ext, *storage)) {
            ok = false;
            return;
        }
        std::int64_t col_size = 1;
        for (int i = 0; i + 1 < rank; ++i) col_size *= ext[i];
        if (arr.allocated && arr.column_size() == col_size) {
            for (std::int64_t j = 0; j < cols; ++j) {
                std::int64_t src = source(info, j);
                if (src < 0 || src >= arr.columns()) continue;
                std::copy_n(arr.column(src), col_size, storage->data() + j * col_size);
            }
        }
        commits.push_back([&arr, storage, rank = rank, ext = ext]() {
            arr.data = std::move(*storage);
            arr.rank = rank;
            arr.extent = ext;
            arr.allocated = true;
        });
    });
    if (!ok) {
        Write_Message(" => Error allocating Temporal Arrays");
        return false;
    }
    for (auto& c : commits) c();
    refresh_memory(job);
    return true;
}

}  // namespace

std::int64_t Dynamic_Array_Memory(const Dynamic_Arrays& a) {
    std::int64_t total = 0;
    for_each_array(a, [&](const Array_Info& info, const auto& arr) {
        total += info.count_bytes * counted_elements(info, arr);
    });
    return total;
}

const std::array<std::string_view, 53>& Dynamic_Array_Names() {
    static const std::array<std::string_view, 53> names = [] {
        std::array<std::string_view, 53> n{};
        Dynamic_Arrays a;
        std::size_t i = 0;
        for_each_array(a, [&](const Array_Info& info, auto&) { n[i++] = info.name; });
        return n;
    }();
    return names;
}

void Allocate_Dynamic_Arrays(Engine_Job& job) {
    const std::int64_t n = job.Pattern_Count();
    refresh_memory(job);
    for_each_array(job.arrays, [&](const Array_Info& info, auto& arr) {
        // An array still allocated from an earlier job is a failed allocation.
        if (arr.allocated) Allocation_Error_Stop(job, info.name);
        auto [rank, ext] = extents_of(info.shape, job.dims, n);
        if (!make_storage(job, info.name, rank, ext, arr.data)) Allocation_Error_Stop(job, info.name);
        arr.rank = rank;
        arr.extent = ext;
        arr.allocated = true;
        refresh_memory(job);
    });
    job.Arrays_Allocated = true;
}

void Deallocate_Dynamic_Arrays(Engine_Job& job) {
    // The order of the allocation, WGHT last. Releasing a vector cannot fail,
    // so the release messages of the arrays never appear.
    for_each_array(job.arrays, [&](const Array_Info& info, auto& arr) {
        if (info.shape != Shape::Weights) arr.release();
    });
    job.arrays.WGHT.release();
    job.Arrays_Allocated = false;
    refresh_memory(job);
}

[[noreturn]] void Allocation_Error_Stop(Engine_Job& job, std::string_view name) {
    std::string n(name);
    std::size_t e = n.find_last_not_of(' ');
    n.resize(e == std::string::npos ? 0 : e + 1);
    std::string line = " => Error allocating " + n;
    if (line.size() > 80) line.resize(80);
    Write_Message(line);
    line = "    Already allocated memory: " + core::fmt_int(job.Allocated_Memory, 10) + " bytes";
    Write_Message(line);
    Write_Message("    Deallocation of memory and stop proceeds");
    Deallocate_Dynamic_Arrays(job);
    End_Engine_Program(Fatal_Stop_Status);
}

void Allocate_SimAnneal_Array(Engine_Job& job) {
    Engine_Array<float>& y = job.arrays.Y;
    y.release();
    refresh_memory(job);
    const std::array<std::int64_t, 3> ext{nonneg(job.dims.MaxPOINT), 2, 1};
    if (!make_storage(job, "Y_SimAnneal", 2, ext, y.data)) Allocation_Error_Stop(job, "Y_SimAnneal");
    y.rank = 2;
    y.extent = ext;
    y.allocated = true;
    refresh_memory(job);
}

bool Decrease_Pattern_Count(Engine_Job& job, int n) {
    const int N = job.Pattern_Count();
    if (N <= 1) {
        Write_Message(" => Error decreasing the number of Patterns. You have 0 Patterns to delete!");
        return false;
    }
    // Y keeps at least two columns here; every other array follows the count.
    auto cols = [&](const Array_Info& info) -> std::int64_t {
        return info.name == "Y" ? std::max(N - 1, 2) : N - 1;
    };
    // The columns before n stay, those after it move down one.
    auto source = [&](const Array_Info&, std::int64_t j) -> std::int64_t {
        if (j >= N - 1) return -1;
        return j < n - 1 ? j : j + 1;
    };
    return rebuild_pattern_arrays(job, cols, source);
}

bool Increase_Pattern_Count(Engine_Job& job) {
    const int N = job.Pattern_Count();
    if (N >= NPATT) {
        Write_Message(" => Error increasing the number of Patterns. You have the maximum possible!");
        return false;
    }
    auto cols = [&](const Array_Info& info) -> std::int64_t {
        return info.name == "Y" ? std::max(N + 1, 2) : N + 1;
    };
    auto source = [&](const Array_Info&, std::int64_t j) -> std::int64_t { return j; };
    // The weighting records grow with the patterns: the new one gets the default record.
    std::vector<Weight_Scheme_Record> weights;
    if (!make_storage(job, "WGHT", 1, {N + 1, 1, 1}, weights)) {
        Write_Message(" => Error allocating Temporal Arrays");
        return false;
    }
    if (!rebuild_pattern_arrays(job, cols, source)) return false;
    Engine_Array<Weight_Scheme_Record>& w = job.arrays.WGHT;
    for (std::int64_t j = 0; j < std::min<std::int64_t>(w.size(), N + 1); ++j) weights[j] = w.data[j];
    w.data = std::move(weights);
    w.rank = 1;
    w.extent = {N + 1, 1, 1};
    w.allocated = true;
    refresh_memory(job);
    return true;
}

}  // namespace kestrel::engine
