// SPDX-License-Identifier: GPL-3.0-or-later
// What the viewer's program tests share: reading the headless record (the
// values of a record line's "key":"..." and "key":[...] items), a file's
// bytes, and the fixture that runs the real program on a scene.
#pragma once

#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "kestrel/testing/headless_run.hpp"

namespace kestrel::latticeview::test {

// The value of "key":"..." in a record line, unescaped (empty when absent).
inline std::string json_text(const std::string& line, const std::string& key) {
    const std::string tag = "\"" + key + "\":\"";
    std::size_t p = line.find(tag);
    if (p == std::string::npos) return {};
    std::string out;
    for (p += tag.size(); p < line.size() && line[p] != '"'; ++p) {
        if (line[p] == '\\' && p + 1 < line.size()) ++p;
        out += line[p];
    }
    return out;
}

// The numbers of "key":[...] in a record line (empty when absent).
template <class T = double>
std::vector<T> json_list(const std::string& line, const std::string& key) {
    const std::string tag = "\"" + key + "\":[";
    const std::size_t p = line.find(tag);
    if (p == std::string::npos) return {};
    std::string body = line.substr(p + tag.size(), line.find(']', p) - p - tag.size());
    std::replace(body.begin(), body.end(), ',', ' ');
    std::istringstream in(body);
    std::vector<T> v;
    for (T x; in >> x;) v.push_back(x);
    return v;
}
inline std::vector<double> json_numbers(const std::string& line, const std::string& key) {
    return json_list<double>(line, key);
}
inline std::vector<int> json_ints(const std::string& line, const std::string& key) {
    return json_list<int>(line, key);
}

inline std::string slurp(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

#ifdef LATTICEVIEW_EXE
// The real program run headless on a scene of the test's own: the scratch
// directory is named by prefix and the test, the scene is written there as
// scene.qsc, a script runs after the splash's timer and ends by closing the
// window.
class Viewer_Program_Test : public ::testing::Test {
  protected:
    Viewer_Program_Test(std::string prefix, std::string scene) : prefix_(std::move(prefix)), scene_(std::move(scene)) {}
    std::filesystem::path root, work;
    kestrel::testing::Headless_Run result;

    void SetUp() override {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        root = std::filesystem::path(LATTICEVIEW_SCRATCH) /
               (prefix_ + std::string(info->name()) + "_" + std::to_string(::getpid()));
        std::filesystem::remove_all(root);
        work = root / "work";
        std::filesystem::create_directories(work);
        std::ofstream(work / "scene.qsc", std::ios::binary) << scene_;
    }
    void TearDown() override {
        if (!HasFailure()) std::filesystem::remove_all(root);
    }
    int run(const std::vector<std::string>& args, std::vector<std::string> script,
            const std::vector<std::string>& env = {}) {
        script.insert(script.begin(), "timer");
        script.push_back("close 0");
        result =
            kestrel::testing::Run_Headless(LATTICEVIEW_EXE, root, work, env, args, script, true);
        return result.status;
    }
    // The record's lines of the event whose Get_Message holds marker (the
    // n-th such event, from 0), up to the next message.
    std::vector<std::string> event(const std::string& marker, int n = 0) const {
        const auto& r = result.record;
        for (std::size_t i = 0; i < r.size(); ++i) {
            if (r[i].rfind("{\"call\":\"Get_Message\"", 0) != 0 ||
                r[i].find(marker) == std::string::npos)
                continue;
            if (n-- > 0) continue;
            std::vector<std::string> out;
            for (std::size_t j = i + 1;
                 j < r.size() && r[j].rfind("{\"call\":\"Get_Message\"", 0) != 0; ++j)
                out.push_back(r[j]);
            return out;
        }
        return {};
    }
    static std::vector<std::string> calls(const std::vector<std::string>& lines,
                                          const std::string& name) {
        std::vector<std::string> out;
        for (const auto& l : lines)
            if (l.rfind("{\"call\":\"" + name + "\"", 0) == 0) out.push_back(l);
        return out;
    }
    std::vector<std::string> calls(const std::string& name) const {
        return calls(result.record, name);
    }

  private:
    std::string prefix_, scene_;
};
#endif  // LATTICEVIEW_EXE

}  // namespace kestrel::latticeview::test
