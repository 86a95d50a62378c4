// SPDX-License-Identifier: GPL-3.0-or-later
// The tie of one target slot to a reference slot on an equal line, and the
// reading of the target's multiplier after its name: shared by the equal
// lines of every kind of structure. Depends on the code words.
#pragma once

#include <cstddef>
#include <span>
#include <string>
#include <vector>

#include "code_words.hpp"

namespace kestrel::coolsearch::equal_ties {

// A (code, multiplier) pair of a record.
struct Slot {
    int* code = nullptr;
    float* multiplier = nullptr;
};

// The multiplier of the target at word i: the next word when it holds
// exactly one number (it is then used up), else the fallback. Returns the
// index of the next target.
inline std::size_t take_factor(const std::vector<std::string>& words, std::size_t i, float fallback,
                               float& factor) {
    factor = fallback;
    if (i + 1 < words.size()) {
        float v = 0.0f;
        if (Single_Code_Number(words[i + 1], v)) {
            factor = v;
            return i + 2;
        }
    }
    return i + 1;
}

// Ties one target slot to a reference slot. A non-zero code of the target
// is removed first, unless one of the reference slots of the relation holds
// that very number: the target then already follows (or the removal would
// take away) the reference's own parameter, and only its multiplier and
// code are set. The code is read from the reference after the removal,
// which lowers it when the removed number was smaller.
template <class Remove>
void tie_slot(Slot target, float factor, Slot reference, std::span<const Slot> guarded,
              Remove&& remove) {
    const int t = *target.code;
    bool held_by_reference = false;
    for (const Slot& s : guarded) held_by_reference = held_by_reference || *s.code == t;
    if (t != 0 && !held_by_reference) remove(t);
    *target.multiplier = factor;
    *target.code = *reference.code;
}

template <class Remove>
void tie_slot(Slot target, float factor, Slot reference, Remove&& remove) {
    tie_slot(target, factor, reference, std::span<const Slot>(&reference, 1), remove);
}

}  // namespace kestrel::coolsearch::equal_ties
