// SPDX-License-Identifier: GPL-3.0-or-later
// Test support for the editor's shell: scratch directories with copies of
// the fixtures, a file's bytes and their hash, the real program run by a
// headless script (its own HOME, KESTREL and nothing else of the
// environment), and the fields of the record's lines.
#pragma once

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

namespace kestrel::ctlcraft::test {

namespace fs = std::filesystem;

inline std::string read_all(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// The hash of a file's bytes (0 for a missing file).
inline std::size_t bytes_hash(const fs::path& p) {
    if (!fs::exists(p)) return 0;
    return std::hash<std::string>{}(read_all(p));
}

inline std::optional<std::string> field(const std::string& line, const std::string& name) {
    std::smatch m;
    if (std::regex_search(line, m, std::regex("\"" + name + "\":\"((?:[^\"\\\\]|\\\\.)*)\"")) ||
        std::regex_search(line, m, std::regex("\"" + name + "\":\\[([^\\]]*)\\]")) ||
        std::regex_search(line, m, std::regex("\"" + name + "\":(-?[0-9]+)")))
        return m[1].str();
    return std::nullopt;
}

// A directory of its own under the system's temporary one, removed at the end.
class Scratch {
  public:
    explicit Scratch(const std::string& tag) {
        static int n = 0;
        dir_ = fs::temp_directory_path() / ("ctlcraft_" + tag + "_" + std::to_string(::getpid()) + "_" + std::to_string(++n));
        fs::remove_all(dir_);
        fs::create_directories(dir_);
    }
    ~Scratch() {
        std::error_code ec;
        fs::permissions(dir_, fs::perms::owner_all, fs::perm_options::add, ec);
        fs::remove_all(dir_, ec);
    }
    const fs::path& path() const { return dir_; }
    fs::path operator/(const std::string& name) const { return dir_ / name; }
    // Copies a fixture of tests/data to name (relative to the directory).
    fs::path copy(const std::string& fixture, const std::string& name) const {
        const fs::path to = dir_ / name;
        fs::create_directories(to.parent_path());
        fs::copy_file(fs::path(CTLCRAFT_DATA) / fixture, to, fs::copy_options::overwrite_existing);
        return to;
    }

  private:
    fs::path dir_;
};

struct Program_Run {
    int status = -1;
    std::vector<std::string> record;
    std::string errors;

    bool has(const std::string& fragment) const {
        for (const auto& l : record)
            if (l.find(fragment) != std::string::npos) return true;
        return false;
    }
    std::vector<std::string> calls(const std::string& call) const {
        std::vector<std::string> v;
        for (const auto& l : record)
            if (l.find("\"call\":\"" + call + "\"") != std::string::npos) v.push_back(l);
        return v;
    }
    std::vector<std::string> boxes() const {
        std::vector<std::string> v;
        for (const auto& l : calls("WMessageBox")) v.push_back(field(l, "text").value_or(""));
        return v;
    }
    // The last text written into a status-bar part.
    std::string part(int part) const {
        std::string t;
        for (const auto& l : calls("WindowOutStatusBar"))
            if (field(l, "part") == std::to_string(part)) t = field(l, "text").value_or("");
        return t;
    }
    // The last state set for a menu item ("enabled", "disabled"; empty: none).
    std::string menu_state(int item) const {
        std::string s;
        for (const auto& l : calls("WMenuSetState"))
            if (field(l, "item") == std::to_string(item) && field(l, "kind") == "enabled")
                s = field(l, "value").value_or("");
        return s;
    }
};

// Runs the editor in dir with the arguments and the script lines, HOME
// and KESTREL in the scratch directory; extra holds further NAME=VALUE
// settings of the environment.
inline Program_Run run_editor(const Scratch& s, const fs::path& dir, const std::vector<std::string>& args,
                              const std::vector<std::string>& script, const std::string& extra = {}) {
    const fs::path sc = s / "script.txt", log = s / "record.txt", err = s / "stderr.txt";
    {
        std::ofstream out(sc);
        for (const auto& l : script) out << l << "\n";
    }
    fs::remove(log);
    fs::create_directories(s / "home");
    std::string cmd = "cd '" + dir.string() + "' && env -i HOME='" + (s / "home").string() + "' KESTREL='" +
                      (s / "suite").string() + "' PATH=/usr/bin:/bin TZ=UTC KESTREL_GUI=headless KESTREL_GUI_SCRIPT='" +
                      sc.string() + "' KESTREL_GUI_LOG='" + log.string() + "' " + extra + " '" CTLCRAFT_EXE "'";
    for (const auto& a : args) cmd += " '" + a + "'";
    cmd += " > /dev/null 2> '" + err.string() + "' < /dev/null";
    const int raw = std::system(cmd.c_str());
    Program_Run r;
    r.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    std::stringstream ss(read_all(log));
    for (std::string l; std::getline(ss, l);) r.record.push_back(l);
    r.errors = read_all(err);
    return r;
}

}  // namespace kestrel::ctlcraft::test
