// SPDX-License-Identifier: GPL-3.0-or-later
// The rows of an allocatable space-group table (setting or Wyckoff table),
// as a vector that knows whether a row may have been changed in place.
//
// Reading through a const reference hands out const rows only. Every access
// that hands out a row, or the storage, for writing (operator[], data(),
// begin(), end() of a non-const table) marks the table: from then on a row
// may differ from what the table's initialiser wrote, and the look-ups scan
// the table instead of answering from the index of the constant image. The
// mark stays until the storage is released, since a reference or pointer
// handed out earlier may still be written through after a refill in place.
// A table that was never marked holds exactly what its initialiser wrote,
// which makes the index's answer the scan's answer at the cost of one flag.
#pragma once

#include <algorithm>
#include <cstddef>
#include <vector>

namespace kestrel::symmetry {

template <class Row>
class Table_Rows {
public:
    using value_type = Row;
    using size_type = std::size_t;
    using iterator = Row*;
    using const_iterator = const Row*;

    size_type size() const noexcept { return rows_.size(); }
    bool empty() const noexcept { return rows_.empty(); }
    size_type capacity() const noexcept { return rows_.capacity(); }

    const Row* data() const noexcept { return rows_.data(); }
    const Row& operator[](size_type i) const noexcept { return rows_[i]; }
    const Row* begin() const noexcept { return rows_.data(); }
    const Row* end() const noexcept { return rows_.data() + rows_.size(); }
    const Row* cbegin() const noexcept { return begin(); }
    const Row* cend() const noexcept { return end(); }

    Row* data() noexcept { return writable(); }
    Row& operator[](size_type i) noexcept { return writable()[i]; }
    Row* begin() noexcept { return writable(); }
    Row* end() noexcept { return writable() + rows_.size(); }

    // The rows as a vector, for readers that take one.
    operator const std::vector<Row>&() const noexcept { return rows_; }

    // Whether a row or the storage was handed out for writing since the
    // storage was allocated.
    bool handed_out_for_writing() const noexcept { return handed_out_; }

    // The initialiser's fill: write(out) writes count rows into the storage,
    // the storage already held when it has count rows (allocated otherwise).
    // It does not clear the mark (see above).
    template <class Write>
    void fill(size_type count, Write write) {
        if (rows_.size() != count) {
            release();
            rows_.resize(count);
        }
        write(rows_.data());
    }
    // Frees the storage; the next fill allocates new storage, unmarked.
    void release() noexcept {
        std::vector<Row>().swap(rows_);
        handed_out_ = false;
    }

private:
    Row* writable() noexcept {
        handed_out_ = true;
        return rows_.data();
    }

    std::vector<Row> rows_;
    bool handed_out_ = false;
};

}  // namespace kestrel::symmetry
