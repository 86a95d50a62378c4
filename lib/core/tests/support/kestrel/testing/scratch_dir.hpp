// SPDX-License-Identifier: GPL-3.0-or-later
// Test support shared by the test trees: a scratch directory of one test's
// own, made unique by mkdtemp under the system's temp directory (TMPDIR) and
// removed with the object, so that suites running at once never share a file
// name. Depends on GoogleTest and the standard library only.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>  // for mkdtemp

#include <filesystem>
#include <string>
#include <system_error>

namespace kestrel::testing {

class Scratch_Dir {
public:
    explicit Scratch_Dir(const std::string& tag) {
        std::string name = (std::filesystem::temp_directory_path() / ("kestrel_" + tag + "_XXXXXX")).string();
        if (::mkdtemp(name.data()) == nullptr) ADD_FAILURE() << "cannot make a scratch directory " << name;
        path_ = name;
    }
    ~Scratch_Dir() {
        std::error_code ec;
        std::filesystem::remove_all(path_, ec);
    }
    Scratch_Dir(const Scratch_Dir&) = delete;
    Scratch_Dir& operator=(const Scratch_Dir&) = delete;

    const std::filesystem::path& path() const noexcept { return path_; }
    // The path of a file in the directory.
    std::string file(const std::string& name) const { return (path_ / name).string(); }

private:
    std::filesystem::path path_;
};

}  // namespace kestrel::testing
