// SPDX-License-Identifier: GPL-3.0-or-later
// A block of a large fixed-size store that takes memory only once written:
// an empty block reads as its value-initialised contents. Copies are deep, so
// the owning record keeps plain value semantics (assignment resets and copies
// it). Depends on nothing.
#pragma once

#include <memory>

namespace kestrel::engine {

template <class T>
class Lazy_Block {
public:
    Lazy_Block() = default;
    Lazy_Block(const Lazy_Block& o) : p_(o.p_ ? std::make_unique<T>(*o.p_) : nullptr) {}
    Lazy_Block(Lazy_Block&&) noexcept = default;
    Lazy_Block& operator=(const Lazy_Block& o) {
        if (this != &o) {
            if (!o.p_) p_.reset();
            else if (p_) *p_ = *o.p_;
            else p_ = std::make_unique<T>(*o.p_);
        }
        return *this;
    }
    Lazy_Block& operator=(Lazy_Block&&) noexcept = default;

    // The contents for reading: the shared empty block when never written.
    const T& get() const noexcept { return p_ ? *p_ : empty(); }
    // The contents for writing; takes the memory on first use.
    T& ref() {
        if (!p_) p_ = std::make_unique<T>();
        return *p_;
    }
    bool materialised() const noexcept { return static_cast<bool>(p_); }
    void clear() noexcept { p_.reset(); }

    bool operator==(const Lazy_Block& o) const { return get() == o.get(); }

private:
    static const T& empty() noexcept {
        static const T e{};
        return e;
    }
    std::unique_ptr<T> p_;
};

}  // namespace kestrel::engine
