// SPDX-License-Identifier: GPL-3.0-or-later
// Test support: tracewell run as a user runs it, the executable with the
// headless backend, a script of user actions (KESTREL_GUI_SCRIPT) and the
// record of its calls (KESTREL_GUI_LOG), in a scratch directory with its own
// HOME and KESTREL and nothing else of the environment; the primitives of
// the record; and the points of a profile file read from its lines, apart
// from the program's reader.
#pragma once

#include <gtest/gtest.h>

#include <sys/wait.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "kesref_job.hpp"
#include "kestrel/testing/headless_run.hpp"
#include "kestrel/testing/scratch_dir.hpp"

namespace kestrel::tracewell::testing {

inline std::string read_all(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// One drawing primitive of the record.
struct Drawn {
    std::string kind, tag, text;
    std::vector<int> colour;
    int points = 0;
    std::vector<double> first, last;
};

inline std::vector<double> numbers(const std::string& list) {
    std::vector<double> v;
    std::stringstream ss(list);
    for (std::string item; std::getline(ss, item, ',');) v.push_back(std::stod(item));
    return v;
}

inline std::optional<std::string> field(const std::string& line, const std::string& name) {
    const std::regex text("\"" + name + "\":\"((?:[^\"\\\\]|\\\\.)*)\"");
    const std::regex list("\"" + name + "\":\\[([^\\]]*)\\]");
    const std::regex number("\"" + name + "\":(-?[0-9.eE+-]+)");
    std::smatch m;
    if (std::regex_search(line, m, text) || std::regex_search(line, m, list) ||
        std::regex_search(line, m, number))
        return m[1].str();
    return std::nullopt;
}

struct Program_Run : kestrel::testing::Headless_Run {

    bool has(const std::string& fragment) const {
        for (const auto& l : record)
            if (l.find(fragment) != std::string::npos) return true;
        return false;
    }
    // The primitives drawn into the last bitmap that was put on the window.
    std::vector<Drawn> last_plot() const {
        std::string bitmap;
        for (const auto& l : record)
            if (l.find("\"kind\":\"bitmap\"") != std::string::npos) bitmap = *field(l, "bitmap");
        std::vector<Drawn> out;
        if (bitmap.empty()) return out;
        const std::string mark = "\"call\":\"Gr\",\"bitmap\":" + bitmap + ",";
        for (const auto& l : record) {
            if (l.find(mark) == std::string::npos) continue;
            Drawn d;
            d.kind = field(l, "kind").value_or("");
            d.tag = field(l, "tag").value_or("");
            d.text = field(l, "text").value_or("");
            for (double c : numbers(field(l, "colour").value_or(""))) d.colour.push_back(static_cast<int>(c));
            d.points = static_cast<int>(std::stod(field(l, "points").value_or("0")));
            d.first = numbers(field(l, "first").value_or(""));
            d.last = numbers(field(l, "last").value_or(""));
            out.push_back(d);
        }
        return out;
    }
    // The texts of status-bar part 5 (the plot mode), in order.
    std::vector<std::string> modes() const {
        std::vector<std::string> v;
        for (const auto& l : record)
            if (l.find("\"call\":\"WindowOutStatusBar\",\"part\":5,") != std::string::npos)
                v.push_back(field(l, "text").value_or(""));
        return v;
    }
    std::vector<std::string> boxes() const {
        std::vector<std::string> v;
        for (const auto& l : record)
            if (l.find("\"call\":\"WMessageBox\"") != std::string::npos) v.push_back(field(l, "text").value_or(""));
        return v;
    }
};

class Program_Test : public ::testing::Test {
  protected:
    kestrel::testing::Scratch_Dir scratch{"tracewell_program"};
    fs::path home = scratch.path() / "home", suite = scratch.path() / "suite", work = scratch.path() / "work";

    void SetUp() override {
        for (const fs::path& d : {home, suite, work}) fs::create_directories(d);
    }

    // Runs the program in dir (work unless given) with the arguments and
    // the script lines, under env -i with only HOME, KESTREL and PATH, and
    // the further NAME=VALUE settings of extra_env (a later entry of a name
    // wins).
    Program_Run run(const std::vector<std::string>& args, const std::vector<std::string>& script,
                    std::optional<fs::path> dir = std::nullopt, const std::vector<std::string>& extra_env = {}) {
        std::vector<std::string> env = {"HOME=" + home.string(), "KESTREL=" + suite.string(), "PATH=/usr/bin:/bin"};
        env.insert(env.end(), extra_env.begin(), extra_env.end());
        Program_Run r;
        static_cast<kestrel::testing::Headless_Run&>(r) =
            kestrel::testing::Run_Headless(TRACEWELL_EXE, scratch.path(), dir.value_or(work), env, args, script);
        return r;
    }
};

// The points of a combined or separate tab-separated profile file as the
// refinement program wrote them: x (the zero taken off), observed,
// calculated, difference; and its tick positions.
struct Prf_Lines {
    double lambda = 0, zero = 0;
    std::vector<double> x, yobs, ycal, diff;
    std::vector<double> ticks;
};

inline Prf_Lines read_lines(const fs::path& file) {
    const std::vector<std::string> l = lines_of(file);
    std::istringstream g(l.at(1));
    int nph = 0, npts = 0;
    double l1 = 0, l2 = 0, zero = 0;
    g >> nph >> npts >> l1 >> l2 >> zero;
    std::size_t h = 2;
    while (l.at(h).rfind(" 2Theta\t", 0) != 0) ++h;
    Prf_Lines p;
    p.lambda = l1;
    p.zero = zero;
    for (int i = 0; i < npts; ++i) {
        const auto f = split_tabs(l.at(h + 1 + static_cast<std::size_t>(i)));
        p.x.push_back(std::stod(f[0]) - zero);
        p.yobs.push_back(std::stod(f[1]));
        p.ycal.push_back(std::stod(f[2]));
        p.diff.push_back(std::stod(f[3]));
    }
    // Separate layout: the reflections follow the points, position first.
    for (std::size_t k = h + 1 + static_cast<std::size_t>(npts); k < l.size(); ++k) {
        const auto f = split_tabs(l[k]);
        if (f.size() >= 2 && !f[0].empty()) p.ticks.push_back(std::stod(f[0]) - zero);
    }
    return p;
}

inline bool near(double a, double b) { return std::abs(a - b) <= 1e-4 * std::max(1.0, std::abs(b)); }

inline const Drawn* find_set(const std::vector<Drawn>& plot, const std::string& kind, std::vector<int> colour) {
    for (const auto& d : plot)
        if (d.tag == "pg_data" && d.kind == kind && d.colour == colour) return &d;
    return nullptr;
}

}  // namespace kestrel::tracewell::testing
