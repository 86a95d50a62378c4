// SPDX-License-Identifier: GPL-3.0-or-later
// The peers of the benchmarks that are Python scripts: one run of
// /usr/bin/python3 with an argument vector (never a shell), its standard
// output into a file, and that file read back as "key value" lines.
// Header-only; the benchmarks that compare with such a peer include it.
#pragma once

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

extern char** environ;

namespace kestrel::bench {

// Runs /usr/bin/python3 with the words (the script first) and its standard
// output in screen; true when it ran and exited with status 0.
// A number as an argument of a peer script, every digit of a single kept.
inline std::string Exact_Argument(double v) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.9g", v);
    return buf;
}

inline bool Run_Python_Script(std::vector<std::string> words, const std::filesystem::path& screen) {
    words.insert(words.begin(), "/usr/bin/python3");
    std::vector<char*> argv;
    for (auto& w : words) argv.push_back(w.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, screen.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    pid_t pid = 0;
    const int rc = ::posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    int status = 0;
    return rc == 0 && ::waitpid(pid, &status, 0) >= 0 && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// The "key value" pairs of a peer's screen (a key met twice: its last value).
inline std::map<std::string, double> Read_Key_Values(const std::filesystem::path& screen) {
    std::map<std::string, double> values;
    std::ifstream in(screen);
    for (std::string key; in >> key;) {
        double v = 0;
        if (!(in >> v)) break;
        values[key] = v;
    }
    return values;
}

// The peak resident size of this process so far, in kilobytes.
inline long Peak_Resident_Kb() {
    rusage u{};
    ::getrusage(RUSAGE_SELF, &u);
    return u.ru_maxrss;
}

// A fresh private directory under the temporary directory, named after tag;
// false when none can be made.
inline bool Make_Scratch_Dir(const std::string& tag, std::filesystem::path& dir) {
    std::string name = (std::filesystem::temp_directory_path() / ("kestrel_" + tag + "_XXXXXX")).string();
    if (::mkdtemp(name.data()) == nullptr) return false;
    dir = name;
    return true;
}

}  // namespace kestrel::bench
