// SPDX-License-Identifier: GPL-3.0-or-later
// A byte copy of a file, for keeping an earlier copy of an output where a
// file system has no hard links.
#pragma once

#include <string>

namespace kestrel::core {

// Copies the bytes of from to to, which gets from's permission bits: to is
// created, or truncated when it exists (with exclusive, a to that exists is
// refused). A copy that fails part way removes the to it made; false then.
bool Copy_File_Bytes(const std::string& from, const std::string& to, bool exclusive = false);

}  // namespace kestrel::core
