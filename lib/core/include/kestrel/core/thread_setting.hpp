// SPDX-License-Identifier: GPL-3.0-or-later
// The number of threads a user asks for in KESTREL_THREADS, read the same way
// by every program that runs work on several threads. Depends on nothing.
#pragma once

namespace kestrel::core {

// The whole number of at least 1 that a KESTREL_THREADS value holds (the
// whole text a decimal number), else 0 (unset, empty, zero, negative or not
// a number): the caller then takes its own default and its own upper limit.
long Thread_Setting_From(const char* value) noexcept;

// Thread_Setting_From of the environment's KESTREL_THREADS.
long Thread_Setting() noexcept;

}  // namespace kestrel::core
