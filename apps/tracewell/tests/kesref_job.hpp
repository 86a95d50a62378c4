// SPDX-License-Identifier: GPL-3.0-or-later
// Test support: refinement jobs that kesref runs in a scratch directory to
// write the profile files the plotter reads (the bundled example and the
// simulated jobs of engine/tests/data/refine, made by
// tools/engine/refine_sim/refine_sim.py), with the control file's Prf and
// Hkl flags set and optionally one excluded region; and a separate reading
// of the lines they write.
#pragma once

#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <ostream>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

namespace kestrel::tracewell::testing {

namespace fs = std::filesystem;

inline std::vector<std::string> lines_of(const fs::path& file) {
    std::ifstream in(file);
    std::vector<std::string> v;
    for (std::string l; std::getline(in, l);) v.push_back(l);
    return v;
}

inline std::vector<std::string> split_tabs(const std::string& s) {
    std::vector<std::string> f;
    std::size_t start = 0;
    for (;;) {
        const std::size_t t = s.find('\t', start);
        f.push_back(s.substr(start, t == std::string::npos ? std::string::npos : t - start));
        if (t == std::string::npos) return f;
        start = t + 1;
    }
}

struct Job {
    const char* name;
    const char* source;  // directory under the source tree
    const char* code;
    int prf;        // the control file's Prf
    bool excluded;  // add the region 40..44 degrees
    int phases;
};

// The control file with Prf and Hkl set on the flags line (after "!Ipr"),
// and optionally one excluded region.
inline std::string edited_control(const fs::path& pcr, const Job& job) {
    std::vector<std::string> l = lines_of(pcr);
    std::ostringstream out;
    for (std::size_t i = 0; i < l.size(); ++i) {
        std::string line = l[i];
        if (i > 0 && l[i - 1].rfind("!Ipr", 0) == 0) {
            std::istringstream is(line);
            std::vector<int> v;
            for (int x; is >> x;) v.push_back(x);
            v.at(9) = job.prf;
            v.at(13) = 1;  // Hkl: the reflection list
            line.clear();
            for (int x : v)
                line += std::string(4 - std::to_string(x).size(), ' ') + std::to_string(x);
        }
        if (job.excluded && i > 0 && l[i - 1].rfind("!Job", 0) == 0) {
            std::istringstream is(line);
            std::vector<int> v;
            for (int x; is >> x;) v.push_back(x);
            v.at(4) = 1;  // Nex
            line.clear();
            for (int x : v)
                line += std::string(4 - std::to_string(x).size(), ' ') + std::to_string(x);
        }
        out << line << "\n";
        if (job.excluded && l[i].rfind("!NCY", 0) == 0) {
            out << l[++i] << "\n";
            out << "   40.0000   44.0000\n";
        }
    }
    return out.str();
}

// The reflections of each phase in the .hkl file: h k l, d, position.
inline std::map<int, std::vector<std::tuple<int, int, int, double, double>>> hkl_blocks(
    const fs::path& file) {
    std::map<int, std::vector<std::tuple<int, int, int, double, double>>> b;
    int phase = 0;
    for (const std::string& l : lines_of(file)) {
        if (l.rfind(">Phase no.:", 0) == 0) {
            phase = std::stoi(l.substr(11, 4));
            continue;
        }
        std::istringstream is(l);
        int code = 0, h = 0, k = 0, ll = 0, mult = 0;
        double d = 0, t = 0;
        if (phase > 0 && is >> code >> h >> k >> ll >> mult >> d >> t)
            b[phase].emplace_back(h, k, ll, d, t);
    }
    return b;
}

inline void PrintTo(const Job& job, std::ostream* os) { *os << job.name; }

// Copies the job's data file and its edited control file into dir as
// job.dat and job.pcr and runs kesref on them; its screen goes to
// screen.txt. True when kesref ended with status 0.
inline bool Run_Kesref_Job(const fs::path& dir, const Job& job) {
    const fs::path src = fs::path(KESTREL_SOURCE_DIR) / job.source;
    fs::copy_file(src / (std::string(job.code) + ".dat"), dir / "job.dat", fs::copy_options::overwrite_existing);
    std::ofstream(dir / "job.pcr") << edited_control(src / (std::string(job.code) + ".pcr"), job);
    const std::string cmd = "cd '" + dir.string() + "' && '" KESREF_EXE "' job job < /dev/null > screen.txt 2>&1";
    const int raw = std::system(cmd.c_str());
    return WIFEXITED(raw) && WEXITSTATUS(raw) == 0;
}

}  // namespace kestrel::tracewell::testing
