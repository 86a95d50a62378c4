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

#include "kestrel/gui/headless.hpp"
#include "kestrel/testing/headless_run.hpp"
#include "kestrel/testing/scratch_dir.hpp"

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

// A directory of its own under the system's temporary one, removed at the
// end (with its owner's rights given back first: a test may take them).
class Scratch : public kestrel::testing::Scratch_Dir {
  public:
    explicit Scratch(const std::string& tag) : Scratch_Dir("ctlcraft_" + tag), dir_(path()) {}
    ~Scratch() {
        std::error_code ec;
        fs::permissions(dir_, fs::perms::owner_all, fs::perm_options::add, ec);
    }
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

struct Program_Run : kestrel::testing::Headless_Run {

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
// and KESTREL in the scratch directory, the clock in UTC; extra holds
// further NAME=VALUE settings of the environment.
// The message boxes the headless layer of this process recorded: their
// record lines, or their texts.
inline std::vector<std::string> Recorded_Box_Lines() {
    std::vector<std::string> out;
    for (const std::string& l : gui::Headless_Record())
        if (l.find("\"call\":\"WMessageBox\"") != std::string::npos) out.push_back(l);
    return out;
}
inline std::vector<std::string> Recorded_Box_Texts() {
    std::vector<std::string> out;
    for (const std::string& l : Recorded_Box_Lines()) out.push_back(field(l, "text").value_or(""));
    return out;
}

inline Program_Run run_editor(const Scratch& s, const fs::path& dir, const std::vector<std::string>& args,
                              const std::vector<std::string>& script, const std::vector<std::string>& extra = {}) {
    fs::create_directories(s / "home");
    std::vector<std::string> env = {"HOME=" + (s / "home").string(), "KESTREL=" + (s / "suite").string(),
                                    "PATH=/usr/bin:/bin", "TZ=UTC"};
    env.insert(env.end(), extra.begin(), extra.end());
    Program_Run r;
    static_cast<kestrel::testing::Headless_Run&>(r) = kestrel::testing::Run_Headless(CTLCRAFT_EXE, s.path(), dir, env, args, script, true);
    return r;
}

}  // namespace kestrel::ctlcraft::test
