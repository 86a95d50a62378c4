// SPDX-License-Identifier: GPL-3.0-or-later
// The X space menu as a user runs it: the headless program opens a profile
// file that kesref wrote, converts it to d-space and back to 2theta, and the
// drawn points, ticks and excluded stretch are checked against d computed
// here from the file's lines (d = lambda1 / (2 sin(theta))).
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
#include "kestrel/testing/scratch_dir.hpp"

namespace kestrel::tracewell {
namespace {

using namespace testing;

std::string read_all(const fs::path& p) {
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

std::vector<double> numbers(const std::string& list) {
    std::vector<double> v;
    std::stringstream ss(list);
    for (std::string item; std::getline(ss, item, ',');) v.push_back(std::stod(item));
    return v;
}

std::optional<std::string> field(const std::string& line, const std::string& name) {
    const std::regex text("\"" + name + "\":\"((?:[^\"\\\\]|\\\\.)*)\"");
    const std::regex list("\"" + name + "\":\\[([^\\]]*)\\]");
    const std::regex number("\"" + name + "\":(-?[0-9.eE+-]+)");
    std::smatch m;
    if (std::regex_search(line, m, text) || std::regex_search(line, m, list) ||
        std::regex_search(line, m, number))
        return m[1].str();
    return std::nullopt;
}

struct Program_Run {
    int status = -1;
    std::vector<std::string> record;
    std::string errors;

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
            for (double c : numbers(field(l, "colour").value_or("")))
                d.colour.push_back(static_cast<int>(c));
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
            if (l.find("\"call\":\"WMessageBox\"") != std::string::npos)
                v.push_back(field(l, "text").value_or(""));
        return v;
    }
};

class Xspace_Program : public ::testing::Test {
  protected:
    kestrel::testing::Scratch_Dir scratch{"tracewell_xspace_program"};
    fs::path home = scratch.path() / "home", suite = scratch.path() / "suite",
             work = scratch.path() / "work";

    void SetUp() override {
        for (const fs::path& d : {home, suite, work}) fs::create_directories(d);
    }

    // Runs the program in dir (work unless given) with the arguments and
    // the script lines, under env -i with only HOME, KESTREL and PATH.
    Program_Run run(const std::vector<std::string>& args, const std::vector<std::string>& script,
                    std::optional<fs::path> dir = std::nullopt) {
        const fs::path s = scratch.path() / "script.txt", log = scratch.path() / "record.txt",
                       err = scratch.path() / "stderr.txt";
        std::ofstream(s) << [&] {
            std::string t;
            for (const auto& l : script) t += l + "\n";
            return t;
        }();
        fs::remove(log);
        std::string cmd = "cd '" + dir.value_or(work).string() + "' && env -i HOME='" +
                          home.string() + "' KESTREL='" + suite.string() +
                          "' PATH=/usr/bin:/bin KESTREL_GUI=headless KESTREL_GUI_SCRIPT='" +
                          s.string() + "' KESTREL_GUI_LOG='" + log.string() +
                          "' '" TRACEWELL_EXE "'";
        for (const auto& a : args) cmd += " '" + a + "'";
        cmd += " 2> '" + err.string() + "' < /dev/null";
        const int raw = std::system(cmd.c_str());
        Program_Run r;
        r.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
        std::stringstream ss(read_all(log));
        for (std::string l; std::getline(ss, l);) r.record.push_back(l);
        r.errors = read_all(err);
        return r;
    }
};

bool near(double a, double b) {
    return std::abs(a - b) <= 1e-4 * std::max(1.0, std::abs(b));
}

const Drawn* find_set(const std::vector<Drawn>& plot, const std::string& kind,
                      std::vector<int> colour) {
    for (const auto& d : plot)
        if (d.tag == "pg_data" && d.kind == kind && d.colour == colour) return &d;
    return nullptr;
}

// The file's points: 2theta with the zero taken off, observed; its ticks;
// lambda1.
struct Prf_Points {
    double lambda = 0;
    std::vector<double> x, yobs, ticks;
};

Prf_Points read_points(const fs::path& file) {
    const std::vector<std::string> l = lines_of(file);
    std::istringstream g(l.at(1));
    int nph = 0, npts = 0;
    double l1 = 0, l2 = 0, zero = 0;
    g >> nph >> npts >> l1 >> l2 >> zero;
    std::size_t h = 2;
    while (l.at(h).rfind(" 2Theta\t", 0) != 0) ++h;
    Prf_Points p;
    p.lambda = l1;
    for (int i = 0; i < npts; ++i) {
        const auto f = split_tabs(l.at(h + 1 + static_cast<std::size_t>(i)));
        p.x.push_back(std::stod(f[0]) - zero);
        p.yobs.push_back(std::stod(f[1]));
    }
    for (std::size_t k = h + 1 + static_cast<std::size_t>(npts); k < l.size(); ++k) {
        const auto f = split_tabs(l[k]);
        if (f.size() >= 2 && !f[0].empty()) p.ticks.push_back(std::stod(f[0]) - zero);
    }
    return p;
}

std::vector<double> drawn_ticks(const std::vector<Drawn>& plot) {
    std::vector<double> t;
    for (const auto& d : plot)
        if (d.tag == "pg_line" && d.colour == std::vector<int>{0, 128, 0}) t.push_back(d.first[0]);
    std::sort(t.begin(), t.end());
    return t;
}

TEST_F(Xspace_Program, ConvertsARefinementsProfileToDSpaceAndBack) {
    const Job job{"pbso4_excluded", "examples/kesref", "pbso4", 3, true, 1};
    ASSERT_TRUE(Run_Kesref_Job(work, job));
    const Prf_Points p = read_points(work / "job.prf");
    const std::size_t n = p.x.size();
    ASSERT_GT(n, 100u);
    ASSERT_GT(p.lambda, 1.0);
    const auto d_of = [&](double tth) { return p.lambda / (2 * std::sin(tth / 2 * M_PI / 180)); };

    // In d-space the points run from the d of the last angle to that of the
    // first, each with its own intensity.
    Program_Run r = run({"job.prf"}, {"menu 40017", "menu 40005"});
    ASSERT_EQ(r.status, 0) << r.errors;
    EXPECT_TRUE(r.has(
        "{\"call\":\"WMenuSetState\",\"item\":40017,\"kind\":\"checked\",\"value\":\"checked\"}"));
    EXPECT_TRUE(r.has("d-spacing ("));
    std::vector<Drawn> plot = r.last_plot();
    const Drawn* obs = find_set(plot, "markers", {255, 0, 0});
    ASSERT_NE(obs, nullptr);
    EXPECT_TRUE(near(obs->first[0], d_of(p.x.back())) && near(obs->first[1], p.yobs.back()))
        << obs->first[0] << " " << d_of(p.x.back());
    EXPECT_TRUE(near(obs->last[0], d_of(p.x.front())) && near(obs->last[1], p.yobs.front()))
        << obs->last[0] << " " << d_of(p.x.front());
    // The excluded region 40..44 degrees moved with its points.
    const Drawn* grey = find_set(plot, "markers", {192, 192, 192});
    ASSERT_NE(grey, nullptr);
    std::size_t inside = 0;
    for (double x : p.x) inside += (x >= 40.0 - 1e-4 && x <= 44.0 + 1e-4) ? 1 : 0;
    EXPECT_NEAR(grey->points, static_cast<int>(inside), 1);
    // One tick per reflection at its d.
    std::vector<double> want;
    for (double t : p.ticks) want.push_back(d_of(t));
    std::sort(want.begin(), want.end());
    const std::vector<double> ticks = drawn_ticks(plot);
    ASSERT_EQ(ticks.size(), want.size());
    for (std::size_t k = 0; k < ticks.size(); ++k) EXPECT_TRUE(near(ticks[k], want[k])) << k;

    // And back to 2theta: the file's angles again.
    r = run({"job.prf"}, {"menu 40017", "menu 40042", "menu 40005"});
    ASSERT_EQ(r.status, 0) << r.errors;
    EXPECT_TRUE(r.boxes().size() == 1u) << r.boxes().size();  // the settings box only
    plot = r.last_plot();
    obs = find_set(plot, "markers", {255, 0, 0});
    ASSERT_NE(obs, nullptr);
    EXPECT_TRUE(near(obs->first[0], p.x.front()) && near(obs->first[1], p.yobs.front()))
        << obs->first[0];
    EXPECT_TRUE(near(obs->last[0], p.x.back()) && near(obs->last[1], p.yobs.back()))
        << obs->last[0];
    std::vector<double> back = drawn_ticks(plot), file_ticks = p.ticks;
    std::sort(file_ticks.begin(), file_ticks.end());
    ASSERT_EQ(back.size(), file_ticks.size());
    for (std::size_t k = 0; k < back.size(); ++k) EXPECT_TRUE(near(back[k], file_ticks[k])) << k;

    // The same space again is refused in a box, and the plot stays.
    r = run({"job.prf"}, {"menu 40017", "menu 40017", "menu 40005"});
    ASSERT_EQ(r.status, 0) << r.errors;
    ASSERT_EQ(r.boxes().size(), 2u);
    EXPECT_EQ(r.boxes()[1], "Same xspace...");
    plot = r.last_plot();
    obs = find_set(plot, "markers", {255, 0, 0});
    ASSERT_NE(obs, nullptr);
    EXPECT_TRUE(near(obs->first[0], d_of(p.x.back())));
}

}  // namespace
}  // namespace kestrel::tracewell
