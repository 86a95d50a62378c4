// SPDX-License-Identifier: GPL-3.0-or-later
// Reader of the oracle fixtures under tests/data: lines "key v1 v2 ...",
// grouped into records that start at a given key; '#' lines are comments.
#pragma once

#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace kestrel::crystal::testing {

using Fixture_Record = std::map<std::string, std::vector<double>>;

inline std::vector<Fixture_Record> read_fixture(const std::string& name, const std::string& first_key) {
    std::vector<Fixture_Record> records;
    std::ifstream in(std::string(KESTREL_CRYSTAL_TEST_DATA) + "/" + name);
    std::string line;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#') continue;
        std::istringstream ss(line);
        std::string key;
        ss >> key;
        if (key == first_key || records.empty()) records.emplace_back();
        std::vector<double>& v = records.back()[key];
        for (double x; ss >> x;) v.push_back(x);
    }
    return records;
}

}  // namespace kestrel::crystal::testing
