// SPDX-License-Identifier: GPL-3.0-or-later
// Shared by the pattern reader tests: the x y sigma rows of a fixture's
// .expected file and a scratch directory of the test's own.
#pragma once

#include <gtest/gtest.h>

#include <stdlib.h>  // for mkdtemp

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace pattern_test {

struct Point {
    double x, y, sigma;
};

// The rows of path (lines starting with '#' and empty lines skipped).
inline std::vector<Point> read_expected_points(const std::string& path) {
    std::ifstream in(path);
    std::vector<Point> points;
    std::string line;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#') continue;
        std::istringstream s(line);
        Point p{};
        s >> p.x >> p.y >> p.sigma;
        points.push_back(p);
    }
    return points;
}

// Files written for one test into a directory of their own, removed after it.
class Scratch {
public:
    explicit Scratch(const std::string& prefix = "kestrel_pattern_") {
        // Unique among suites running at once (the random seed is 0 unless
        // the tests are shuffled).
        std::string name = (std::filesystem::temp_directory_path() /
                            (prefix + ::testing::UnitTest::GetInstance()->current_test_info()->name() + "_XXXXXX"))
                               .string();
        if (::mkdtemp(name.data()) == nullptr) ADD_FAILURE() << "cannot make a scratch directory " << name;
        dir_ = name;
    }
    ~Scratch() {
        std::error_code ec;
        std::filesystem::remove_all(dir_, ec);
    }
    std::string write(const std::string& name, const std::string& content) const {
        const std::string path = (dir_ / name).string();
        std::ofstream(path, std::ios::binary) << content;
        return path;
    }
    const std::filesystem::path& dir() const noexcept { return dir_; }

private:
    std::filesystem::path dir_;
};

}  // namespace pattern_test
