// SPDX-License-Identifier: GPL-3.0-or-later
// Index sorts (quicksort with an explicit stack, median-of-three pivots and
// insertion for short ranges), the string-list sort, the counting sort of an
// index list, the swap family and matrix traces.
#include "kestrel/core/maths.hpp"

#include <algorithm>  // for std::stable_sort
#include <cstdint>
#include <limits>
#include <type_traits>
#include <vector>

namespace kestrel::core {

namespace {

constexpr int nstack_pairs = 25;
constexpr std::ptrdiff_t insertion_limit = 7;  // ranges with r - l < 7

// The quicksort on positions 0..n-1 of an element list: at(k) is the element
// at position k, key(e) its value. Works on 0-based positions. The
// partition scans carry bound checks (guarded) that never trigger for
// ordered values, the median of three standing at both ends, but keep a NaN
// from running them out of the range; without a NaN they are left out, with
// the same result. False when the stack overflows.
template <bool guarded, class At, class Key>
bool quicksort_elements(std::ptrdiff_t n, At at, Key key) {
    using Elem = std::remove_reference_t<decltype(at(0))>;
    auto v = [&](std::ptrdiff_t k) { return key(at(k)); };
    auto swap_at = [&](std::ptrdiff_t p, std::ptrdiff_t q) {
        const Elem t = at(p);
        at(p) = at(q);
        at(q) = t;
    };

    std::ptrdiff_t stack[2 * nstack_pairs];
    int pending = 0;
    std::ptrdiff_t l = 0, r = n - 1;
    for (;;) {
        if (r - l < insertion_limit) {
            for (std::ptrdiff_t j = l + 1; j <= r; ++j) {
                const Elem t = at(j);
                const auto a = key(t);
                // Scans down to the start of the whole list: everything left
                // of l is no greater than any entry of the range.
                std::ptrdiff_t i = j - 1;
                for (; i >= 0; --i) {
                    if (v(i) <= a) break;
                    at(i + 1) = at(i);
                }
                at(i + 1) = t;
            }
            if (pending == 0) return true;
            --pending;
            l = stack[2 * pending];
            r = stack[2 * pending + 1];
            continue;
        }
        const std::ptrdiff_t k = l + (r - l) / 2;
        swap_at(k, l + 1);
        if (v(l + 1) > v(r)) swap_at(l + 1, r);
        if (v(l) > v(r)) swap_at(l, r);
        if (v(l + 1) > v(l)) swap_at(l + 1, l);
        const Elem t = at(l);
        const auto a = key(t);
        std::ptrdiff_t i = l + 1, j = r;
        for (;;) {
            if constexpr (guarded) {
                do ++i; while (i < r && v(i) < a);
                do --j; while (j > l && v(j) > a);
            } else {
                do ++i; while (v(i) < a);
                do --j; while (v(j) > a);
            }
            if (j < i) break;
            swap_at(i, j);
        }
        at(l) = at(j);
        at(j) = t;
        if (pending == nstack_pairs) return false;
        if (r - i + 1 >= j - l) {
            stack[2 * pending] = i;
            stack[2 * pending + 1] = r;
            r = j - 1;
        } else {
            stack[2 * pending] = l;
            stack[2 * pending + 1] = j - 1;
            l = i;
        }
        ++pending;
    }
}

// Lists at least this long are sorted as (value, index) pairs held
// together, whose scans stay in cache; shorter ones through the index list.
// Both make the same comparisons and moves: the same permutation.
constexpr int paired_sort_length = 512;

template <class T>
void index_sort(VecView<const T> values, int n, VecView<int> index) {
    Clear_Math_Error();
    if (n <= 0) return;
    if (n > index.size() || n > values.size()) {
        Set_Math_Error(" N exceeds the dimension of the value or index vector in SORT");
        return;
    }
    bool sorted = true;
    if (n < paired_sort_length) {
        for (int j = 0; j < n; ++j) index[j] = j;
        sorted = quicksort_elements<true>(
            n, [&](std::ptrdiff_t k) -> int& { return index[k]; }, [&](int e) { return values[e]; });
    } else {
        struct Pair {
            T value;
            int index;
        };
        std::vector<Pair> pairs(static_cast<std::size_t>(n));
        bool unordered = false;  // a value that compares with nothing (NaN)
        for (int j = 0; j < n; ++j) {
            const T x = values[j];
            unordered = unordered || !(x == x);
            pairs[static_cast<std::size_t>(j)] = {x, j};
        }
        const auto at = [&](std::ptrdiff_t k) -> Pair& { return pairs[static_cast<std::size_t>(k)]; };
        const auto key = [](const Pair& e) { return e.value; };
        sorted = unordered ? quicksort_elements<true>(n, at, key) : quicksort_elements<false>(n, at, key);
        for (int j = 0; j < n; ++j) index[j] = pairs[static_cast<std::size_t>(j)].index;
    }
    if (!sorted) Set_Math_Error(" NSTACK too small in SORT");
}

// Unsigned-byte order with the shorter text compared as if blank-padded.
int compare_padded(const std::string& a, const std::string& b) noexcept {
    const std::size_t n = a.size() > b.size() ? a.size() : b.size();
    for (std::size_t k = 0; k < n; ++k) {
        const unsigned char ca = k < a.size() ? static_cast<unsigned char>(a[k]) : ' ';
        const unsigned char cb = k < b.size() ? static_cast<unsigned char>(b[k]) : ' ';
        if (ca != cb) return ca < cb ? -1 : 1;
    }
    return 0;
}

// Hoare partition around a copy of the first element; returns the 0-based
// start of the second section (0 for an empty list).
std::ptrdiff_t partition_text(VecView<std::string> list) {
    const std::ptrdiff_t size = list.size();
    if (size == 0) return 0;
    const std::string x = list[0];
    std::ptrdiff_t i = -1, j = size;
    for (;;) {
        do --j; while (j > 0 && compare_padded(list[j], x) > 0);
        do ++i; while (i < size - 1 && compare_padded(list[i], x) < 0);
        if (i < j) {
            list[i].swap(list[j]);
            continue;
        }
        return i == j ? i + 1 : i;
    }
}

}  // namespace

void SORT(VecView<const float> values, int n, VecView<int> index) { index_sort(values, n, index); }
void SORT_Int(VecView<const int> values, int n, VecView<int> index) {
    index_sort(values, n, index);
}

void Partition_Text_List(VecView<std::string> list, int& marker) {
    marker = static_cast<int>(partition_text(list));
}

// Sorts the shorter section by recursion and the longer one in the loop, so
// the depth stays logarithmic on presorted lists; the sections are disjoint,
// so the result is the same as sorting the left one first.
void Sort_Text_List(VecView<std::string> list) {
    while (list.size() >= 2) {
        const std::ptrdiff_t m = partition_text(list);
        VecView<std::string> left(list.data(), m, list.stride());
        VecView<std::string> right(list.data() + m * list.stride(), list.size() - m, list.stride());
        if (left.size() <= right.size()) {
            Sort_Text_List(left);
            list = right;
        } else {
            Sort_Text_List(right);
            list = left;
        }
    }
}

void Counting_Sort_Index(VecView<const int> keys, int n, VecView<const int> index_in,
                         VecView<int> index_out) {
    if (n <= 0) return;
    if (n > index_in.size()) {
        Set_Math_Error(" Index list out of range in Counting_Sort_Index");
        return;
    }
    for (int i = 0; i < n; ++i) {
        if (index_in[i] < 0 || index_in[i] >= keys.size()) {
            Set_Math_Error(" Index list out of range in Counting_Sort_Index");
            return;
        }
    }
    int lo = keys[0], hi = keys[0];
    for (std::ptrdiff_t i = 1; i < keys.size(); ++i) {
        if (keys[i] < lo) lo = keys[i];
        if (keys[i] > hi) hi = keys[i];
    }
    const std::int64_t span = static_cast<std::int64_t>(hi) - lo + 1;
    const std::ptrdiff_t cap = index_out.size() < n ? index_out.size() : n;
    // A stable order by key is unique, so a wide key range is sorted by a
    // stable comparison sort instead of allocating a huge count vector.
    if (span > (std::int64_t{1} << 22) && span > 4 * static_cast<std::int64_t>(n)) {
        std::vector<int> order(static_cast<std::size_t>(n));
        for (int i = 0; i < n; ++i) order[static_cast<std::size_t>(i)] = index_in[i];
        std::stable_sort(order.begin(), order.end(),
                         [&](int p, int q) { return keys[p] < keys[q]; });
        for (std::ptrdiff_t i = 0; i < cap; ++i) index_out[i] = order[static_cast<std::size_t>(i)];
    } else {
        std::vector<int> count(static_cast<std::size_t>(span), 0);
        for (int i = 0; i < n; ++i) ++count[static_cast<std::size_t>(keys[index_in[i]] - std::int64_t{lo})];
        int below = 0;
        for (int& c : count) {
            const int here = c;
            c = below;
            below += here;
        }
        for (int i = 0; i < n; ++i) {
            const std::size_t k = static_cast<std::size_t>(keys[index_in[i]] - std::int64_t{lo});
            const int pos = count[k]++;
            if (pos < cap) index_out[pos] = index_in[i];
        }
    }
    if (cap < n) Set_Math_Error(" Dimension of INDEX_OUT exceeded in Counting_Sort_Index");
}

namespace {

template <class T>
void swap_vectors(VecView<T> a, VecView<T> b) {
    const std::ptrdiff_t n = a.size() < b.size() ? a.size() : b.size();
    std::vector<T> tmp(static_cast<std::size_t>(n));
    for (std::ptrdiff_t i = 0; i < n; ++i) tmp[static_cast<std::size_t>(i)] = a[i];
    for (std::ptrdiff_t i = 0; i < n; ++i) a[i] = b[i];
    for (std::ptrdiff_t i = 0; i < n; ++i) b[i] = tmp[static_cast<std::size_t>(i)];
}

template <class T>
void swap_matrices(MatView<T> a, MatView<T> b) {
    const std::ptrdiff_t rows = a.rows() < b.rows() ? a.rows() : b.rows();
    const std::ptrdiff_t cols = a.cols() < b.cols() ? a.cols() : b.cols();
    std::vector<T> tmp(static_cast<std::size_t>(rows * cols));
    for (std::ptrdiff_t j = 0; j < cols; ++j)
        for (std::ptrdiff_t i = 0; i < rows; ++i) tmp[static_cast<std::size_t>(i + j * rows)] = a(i, j);
    for (std::ptrdiff_t j = 0; j < cols; ++j)
        for (std::ptrdiff_t i = 0; i < rows; ++i) a(i, j) = b(i, j);
    for (std::ptrdiff_t j = 0; j < cols; ++j)
        for (std::ptrdiff_t i = 0; i < rows; ++i) b(i, j) = tmp[static_cast<std::size_t>(i + j * rows)];
}

template <class T>
T trace(MatView<const T> a) noexcept {
    const std::ptrdiff_t n = a.rows() < a.cols() ? a.rows() : a.cols();
    T s{};
    for (std::ptrdiff_t i = 0; i < n; ++i) s += a(i, i);
    return s;
}

}  // namespace

void Swap_Complex(std::complex<float>& a, std::complex<float>& b) noexcept {
    const std::complex<float> t = a;
    a = b;
    b = t;
}
void Swap_Complex_Matrix(MatView<std::complex<float>> a, MatView<std::complex<float>> b) {
    swap_matrices(a, b);
}
void Swap_Complex_Vector(VecView<std::complex<float>> a, VecView<std::complex<float>> b) {
    swap_vectors(a, b);
}
void Swap_Pair(int& a, int& b) noexcept {
    const int t = a;
    a = b;
    b = t;
}
void Swap_Int_Matrix(MatView<int> a, MatView<int> b) { swap_matrices(a, b); }
void Swap_Int_Vector(VecView<int> a, VecView<int> b) { swap_vectors(a, b); }
void Swap_Real(float& a, float& b) noexcept {
    const float t = a;
    a = b;
    b = t;
}
void Swap_Real_Matrix(MatView<float> a, MatView<float> b) { swap_matrices(a, b); }
void Swap_Real_Vector(VecView<float> a, VecView<float> b) { swap_vectors(a, b); }

void Swap_Masked(float& a, float& b, bool mask) noexcept {
    if (mask) Swap_Real(a, b);
}

void Swap_Masked_Matrix(MatView<float> a, MatView<float> b, MatView<const bool> mask) {
    std::ptrdiff_t rows = mask.rows(), cols = mask.cols();
    rows = std::min({rows, a.rows(), b.rows()});
    cols = std::min({cols, a.cols(), b.cols()});
    std::vector<float> tmp(static_cast<std::size_t>(rows * cols));
    for (std::ptrdiff_t j = 0; j < cols; ++j)
        for (std::ptrdiff_t i = 0; i < rows; ++i)
            if (mask(i, j)) tmp[static_cast<std::size_t>(i + j * rows)] = a(i, j);
    for (std::ptrdiff_t j = 0; j < cols; ++j)
        for (std::ptrdiff_t i = 0; i < rows; ++i)
            if (mask(i, j)) a(i, j) = b(i, j);
    for (std::ptrdiff_t j = 0; j < cols; ++j)
        for (std::ptrdiff_t i = 0; i < rows; ++i)
            if (mask(i, j)) b(i, j) = tmp[static_cast<std::size_t>(i + j * rows)];
}

void Swap_Masked_Vector(VecView<float> a, VecView<float> b, VecView<const bool> mask) {
    const std::ptrdiff_t n = std::min({mask.size(), a.size(), b.size()});
    std::vector<float> tmp(static_cast<std::size_t>(n));
    for (std::ptrdiff_t i = 0; i < n; ++i)
        if (mask[i]) tmp[static_cast<std::size_t>(i)] = a[i];
    for (std::ptrdiff_t i = 0; i < n; ++i)
        if (mask[i]) a[i] = b[i];
    for (std::ptrdiff_t i = 0; i < n; ++i)
        if (mask[i]) b[i] = tmp[static_cast<std::size_t>(i)];
}

float Matrix_Trace_R(MatView<const float> a) noexcept { return trace(a); }

int Matrix_Trace_I(MatView<const int> a) noexcept {
    const std::ptrdiff_t n = a.rows() < a.cols() ? a.rows() : a.cols();
    std::int64_t s = 0;  // at most 2^31 terms of |v| <= 2^31: no int64 overflow
    for (std::ptrdiff_t i = 0; i < n; ++i) s += a(i, i);
    if (s > std::numeric_limits<int>::max()) return std::numeric_limits<int>::max();
    if (s < std::numeric_limits<int>::min()) return std::numeric_limits<int>::min();
    return static_cast<int>(s);
}

std::complex<float> Matrix_Trace_C(MatView<const std::complex<float>> a) noexcept {
    return trace(a);
}

}  // namespace kestrel::core
