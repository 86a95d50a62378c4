// SPDX-License-Identifier: GPL-3.0-or-later
#include "kestrel/optim/fit_records.hpp"

#include <algorithm>

namespace kestrel::optim {

// Grows but never shrinks. Each run of order_ entries is copied separately because its start
// moves: from order 2 to 3, the second run goes from offset 2 to 3.
void Fit_Matrix::reserve_order(int n) {
    if (n <= order_) return;
    std::vector<float> grown(static_cast<std::size_t>(n) * static_cast<std::size_t>(n), 0.0f);
    for (int j = 0; j < order_; ++j)
        std::copy_n(data_.begin() + static_cast<std::ptrdiff_t>(j) * order_, order_,
                    grown.begin() + static_cast<std::ptrdiff_t>(j) * n);
    data_ = std::move(grown);
    // Changed last, since the copy above still needs the old order.
    order_ = n;
}

Optim_State& optim_state() noexcept {
    static Optim_State state;
    return state;
}

}  // namespace kestrel::optim
