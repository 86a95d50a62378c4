// SPDX-License-Identifier: GPL-3.0-or-later
// Test support shared by the windowed programs' tests: one run of a real
// program under the GUI layer's headless backend, with a script of user
// actions (KESTREL_GUI_SCRIPT) and the record of its calls
// (KESTREL_GUI_LOG), in a directory of the test's choice under `env -i`
// with only the settings the test names, standard input empty. Depends on
// the standard library and POSIX only.
#pragma once

#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <utility>
#include <sstream>
#include <string>
#include <vector>

namespace kestrel::testing {

struct Headless_Run {
    int status = -1;                  // the exit status (-1: not a normal exit)
    std::vector<std::string> record;  // the record's lines
    std::string errors;               // what the program wrote to standard error
};

// Runs exe in dir with the arguments and the script lines; env holds the
// environment as NAME=VALUE entries (nothing else of the test's own
// environment reaches the program); scratch receives the script, the record
// and the error output. Standard output goes to /dev/null when quiet.
inline Headless_Run Run_Headless(const std::string& exe, const std::filesystem::path& scratch,
                                 const std::filesystem::path& dir, const std::vector<std::string>& env,
                                 const std::vector<std::string>& args, const std::vector<std::string>& script,
                                 bool quiet = false) {
    namespace fs = std::filesystem;
    const fs::path s = scratch / "script.txt", log = scratch / "record.txt", err = scratch / "stderr.txt";
    {
        std::ofstream out(s);
        for (const auto& l : script) out << l << "\n";
    }
    fs::remove(log);
    auto quoted = [](const std::string& t) {
        std::string q = "'";
        for (char c : t) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
        return q + "'";
    };
    std::string cmd = "cd " + quoted(dir.string()) + " && env -i";
    for (const auto& e : env) cmd += " " + quoted(e);
    cmd += " KESTREL_GUI=headless KESTREL_GUI_SCRIPT=" + quoted(s.string()) + " KESTREL_GUI_LOG=" +
           quoted(log.string()) + " " + quoted(exe);
    for (const auto& a : args) cmd += " " + quoted(a);
    if (quiet) cmd += " > /dev/null";
    cmd += " 2> " + quoted(err.string()) + " < /dev/null";
    const int raw = std::system(cmd.c_str());
    auto read_all = [](const fs::path& p) {
        std::ifstream in(p, std::ios::binary);
        std::stringstream ss;
        ss << in.rdbuf();
        return ss.str();
    };
    Headless_Run r;
    r.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    std::stringstream lines(read_all(log));
    for (std::string l; std::getline(lines, l);) r.record.push_back(l);
    r.errors = read_all(err);
    return r;
}

// The status-bar lines of the menu items as the last Load_Root_Menu line of
// a headless record gives them: (item, text) in menu order, the texts as
// recorded (JSON escapes kept).
inline std::vector<std::pair<int, std::string>> Menu_Status_Lines(const std::vector<std::string>& record) {
    std::string load;
    for (const std::string& l : record)
        if (l.rfind("{\"call\":\"Load_Root_Menu\"", 0) == 0) load = l;
    std::vector<std::pair<int, std::string>> out;
    const std::size_t at = load.find("\"status\":[");
    if (at == std::string::npos) return out;
    static const std::regex entry("\\{\"item\":([0-9]+),\"text\":\"((?:[^\"\\\\]|\\\\.)*)\"\\}");
    for (auto it = std::sregex_iterator(load.begin() + static_cast<long>(at), load.end(), entry);
         it != std::sregex_iterator(); ++it)
        out.emplace_back(std::stoi((*it)[1].str()), (*it)[2].str());
    return out;
}

}  // namespace kestrel::testing
