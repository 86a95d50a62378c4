// SPDX-License-Identifier: GPL-3.0-or-later
// A square table over a structure's species, indexed by species numbers from
// 1, symmetric by construction; reads outside it give its creation value and
// writes there do nothing. Depends on nothing.
#pragma once

#include <cstddef>
#include <vector>

namespace kestrel::tables {

// A read-only square table over species 1..size(). Indices are species numbers
// (from 1); an index outside 1..size() reads the table's creation value, so no
// species number can reach outside the table.
template <class T>
class BV_Square_Table {
public:
    BV_Square_Table() = default;
    BV_Square_Table(int n, T initial)
        : n_(n > 0 ? n : 0), initial_(initial),
          values_(static_cast<std::size_t>(n_) * static_cast<std::size_t>(n_), initial) {}

    int size() const noexcept { return n_; }
    bool contains(int i, int j) const noexcept { return i >= 1 && i <= n_ && j >= 1 && j <= n_; }
    T operator()(int i, int j) const noexcept {
        return contains(i, j) ? values_[offset(i, j)] : initial_;
    }
    // Both [i, j] and [j, i]; nothing when either is out of range.
    void set_pair(int i, int j, T v) noexcept {
        if (!contains(i, j)) return;
        values_[offset(i, j)] = v;
        values_[offset(j, i)] = v;
    }

private:
    std::size_t offset(int i, int j) const noexcept {
        return static_cast<std::size_t>(i - 1) * static_cast<std::size_t>(n_) +
               static_cast<std::size_t>(j - 1);
    }
    int n_ = 0;
    T initial_{};
    std::vector<T> values_;
};

}  // namespace kestrel::tables
