// SPDX-License-Identifier: GPL-3.0-or-later
// The memory a process can still take, for the size checks made before a
// large table is allocated, and a size as a message shows it. Depends on
// nothing else in lib/core.
#pragma once

#include <string>

namespace kestrel::core {

// The bytes this process can still take: the system's available memory
// (MemAvailable), within the address-space and data limits and the control
// group's limit.
double System_Available_Memory_Bytes();

// A size for a message, rounded up: "27 kB", "12 MB", "3.4 GB".
std::string Memory_Text(double bytes);

}  // namespace kestrel::core
