// SPDX-License-Identifier: GPL-3.0-or-later
// Reading the headless record of the viewer's program tests: the values of
// a record line's "key":"..." and "key":[...] items, and a file's bytes.
#pragma once

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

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

}  // namespace kestrel::latticeview::test
