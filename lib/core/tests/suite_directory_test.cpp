// SPDX-License-Identifier: GPL-3.0-or-later
// The suite folder: KESTREL when given, else share/kestrel beside bin.
#include "kestrel/core/suite_directory.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>

namespace fs = std::filesystem;
using kestrel::core::Suite_Directory_From;

TEST(SuiteDirectory, KestrelWinsThenTheShareFolderBesideBin) {
    const fs::path root = fs::temp_directory_path() / ("suite_dir_" + std::to_string(::getpid()));
    fs::remove_all(root);
    fs::create_directories(root / "bin");
    const std::string bin = (root / "bin").string();
    // No share folder and no KESTREL (or a blank one): no suite folder.
    EXPECT_EQ(Suite_Directory_From(std::nullopt, bin), "");
    EXPECT_EQ(Suite_Directory_From("   ", bin), "");
    fs::create_directories(root / "share" / "kestrel");
    EXPECT_EQ(fs::path(Suite_Directory_From(std::nullopt, bin)), fs::canonical(root / "share" / "kestrel"));
    EXPECT_EQ(Suite_Directory_From("", bin), Suite_Directory_From(std::nullopt, bin));
    // KESTREL is the suite folder as given, blanks and closing separators cut.
    EXPECT_EQ(Suite_Directory_From("  /opt/kestrel//  ", bin), "/opt/kestrel");
    EXPECT_EQ(Suite_Directory_From("/", bin), "/");
    EXPECT_EQ(Suite_Directory_From(std::nullopt, ""), "");
    fs::remove_all(root);
}
