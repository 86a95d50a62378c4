// SPDX-License-Identifier: GPL-3.0-or-later
#include "kestrel/core/host_services.hpp"

#include <utility>

namespace kestrel::core {

namespace {

// Function-local, so that an installer running during static
// initialisation finds them constructed.
Message_Windows& windows() {
    static Message_Windows w;
    return w;
}

Command_Runner& runner() {
    static Command_Runner r;
    return r;
}

}  // namespace

void Set_Message_Windows(Message_Windows w) { windows() = std::move(w); }
const Message_Windows& Installed_Message_Windows() { return windows(); }

void Set_Command_Runner(Command_Runner r) { runner() = std::move(r); }
const Command_Runner& Installed_Command_Runner() { return runner(); }

}  // namespace kestrel::core
