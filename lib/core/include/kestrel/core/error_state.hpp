// SPDX-License-Identifier: GPL-3.0-or-later
// The library's error pattern: one flag and one message per module, cleared on
// entry by the module's fallible routines and tested by the caller. Depends on
// nothing.
#pragma once

#include <string>
#include <string_view>

namespace kestrel::core {

struct Module_Error_State {
    static constexpr std::size_t message_length = 150;

    bool flag = false;
    // The message exactly as set (leading and trailing blanks kept), cut at
    // 150 characters; empty when clear (the blank message).
    std::string message;

    void clear() noexcept {
        flag = false;
        message.clear();
    }
    void set(std::string_view text) {
        flag = true;
        message.assign(text.substr(0, message_length));
    }
};

}  // namespace kestrel::core
