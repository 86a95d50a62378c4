// SPDX-License-Identifier: GPL-3.0-or-later
// What each object list of the scene draws, counted so that the scene's
// total stays within its bound when one object is compiled again: spheres
// per atom object, half cylinders per bond rule, keyed by list name.
#pragma once

#include <cstddef>
#include <unordered_map>

namespace kestrel::latticeview {

class Drawn_Count {
public:
    // What the list may still draw: the bound less what the other lists draw.
    std::size_t room(int list, std::size_t bound) const {
        const auto it = per_list_.find(list);
        const std::size_t others = total_ - (it == per_list_.end() ? 0 : it->second);
        return others >= bound ? 0 : bound - others;
    }
    void set(int list, std::size_t n) {
        forget(list);
        per_list_[list] = n;
        total_ += n;
    }
    void forget(int list) {
        const auto it = per_list_.find(list);
        if (it == per_list_.end()) return;
        total_ -= it->second;
        per_list_.erase(it);
    }
    void clear() {
        per_list_.clear();
        total_ = 0;
    }
    std::size_t total() const { return total_; }

private:
    std::unordered_map<int, std::size_t> per_list_;
    std::size_t total_ = 0;
};

Drawn_Count& Drawn_Spheres();
Drawn_Count& Drawn_Half_Cylinders();
void Forget_Drawn_Counts();

}  // namespace kestrel::latticeview
