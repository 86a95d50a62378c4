// SPDX-License-Identifier: GPL-3.0-or-later
// Test support shared by the console programs' tests: one run of a real
// program in a directory of the test's choice, standard input from a text
// (or the end of input at once), standard output and error captured
// together, the exit status. Depends on the standard library and POSIX only.
#pragma once

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

extern char** environ;

namespace kestrel::testing {

struct Console_Run {
    bool started = false;
    int status = -1;     // the exit status (-1: not a normal exit)
    std::string screen;  // standard output and error as written
};

// Runs exe in dir with the arguments; input, when given, is what the
// program reads on standard input (written to dir/stdin.txt), otherwise
// standard input is /dev/null. The screen goes through dir/screen.txt,
// removed afterwards.
inline Console_Run Run_Console(const std::string& exe, const std::filesystem::path& dir,
                               const std::vector<std::string>& args,
                               const std::optional<std::string>& input = std::nullopt) {
    namespace fs = std::filesystem;
    const fs::path screen_file = dir / "screen.txt";
    const fs::path input_file = input ? dir / "stdin.txt" : fs::path("/dev/null");
    if (input) std::ofstream(input_file, std::ios::binary) << *input;
    std::vector<std::string> words = {exe};
    words.insert(words.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (auto& w : words) argv.push_back(w.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addchdir_np(&actions, dir.c_str());
    posix_spawn_file_actions_addopen(&actions, 0, input_file.c_str(), O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, screen_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    pid_t pid = 0;
    Console_Run r;
    const int rc = posix_spawn(&pid, exe.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) return r;
    r.started = true;
    int status = 0;
    ::waitpid(pid, &status, 0);
    r.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    std::ifstream in(screen_file, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    r.screen = ss.str();
    fs::remove(screen_file);
    return r;
}

}  // namespace kestrel::testing
