// SPDX-License-Identifier: GPL-3.0-or-later
// The editor as a user starts and closes it, run by a headless script.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace {

namespace fs = std::filesystem;

TEST(CtlcraftStart, OpensItsWindowAndEndsWhenClosed) {
    // The process id keeps test processes running at the same time out of each other's directory.
    const fs::path dir = fs::temp_directory_path() / ("ctlcraft_start_" + std::to_string(::getpid()));
    fs::create_directories(dir);
    // The temporary stream closes at the end of this statement, so the script is on disk before
    // the editor starts.
    std::ofstream(dir / "script.txt") << "close 0\n";
    // env -i drops the caller's environment, so only the variables listed here reach the editor;
    // the relative file names resolve after the cd.
    const std::string cmd = "cd '" + dir.string() + "' && env -i HOME='" + dir.string() +
                            "' PATH=/usr/bin:/bin KESTREL_GUI=headless KESTREL_GUI_SCRIPT=script.txt "
                            "KESTREL_GUI_LOG=record.txt '" CTLCRAFT_EXE "' > out.txt 2>&1";
    const int raw = std::system(cmd.c_str());
    // WEXITSTATUS means something only after a normal exit; a failure here returns early and
    // leaves the directory with out.txt in place.
    ASSERT_TRUE(WIFEXITED(raw));
    EXPECT_EQ(WEXITSTATUS(raw), 0);
    std::stringstream record;
    record << std::ifstream(dir / "record.txt").rdbuf();
    EXPECT_NE(record.str().find("\"call\":\"WindowOpen\""), std::string::npos);
    fs::remove_all(dir);
}

}  // namespace
