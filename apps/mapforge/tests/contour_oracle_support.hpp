// SPDX-License-Identifier: GPL-3.0-or-later
// The committed truth table of the section geometry and contour tests
// (tools/apps/mapforge_contours.py derives it with cctbx, scipy and
// skimage): "key values..." lines, and the map it describes.
#pragma once

#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "kestrel/crystal/cell.hpp"
#include "map_data.hpp"

namespace mapforge_test {

// key -> its words after the key.
inline const std::map<std::string, std::vector<std::string>>& contour_oracle() {
    static const auto table = [] {
        std::map<std::string, std::vector<std::string>> t;
        std::ifstream in(std::string(MAPFORGE_DATA) + "/contours_oracle.txt");
        std::string line;
        while (std::getline(in, line)) {
            std::istringstream words(line);
            std::string key, w;
            words >> key;
            auto& v = t[key];
            while (words >> w) v.push_back(w);
        }
        return t;
    }();
    return table;
}

inline std::vector<double> oracle_numbers(const std::string& key, std::size_t from = 0) {
    const auto& t = contour_oracle();
    auto it = t.find(key);
    std::vector<double> v;
    if (it == t.end()) {
        ADD_FAILURE() << "the oracle has no line " << key;
        return v;
    }
    for (std::size_t i = from; i < it->second.size(); ++i) v.push_back(std::stod(it->second[i]));
    return v;
}

// Loads a map of the oracle: cell (six numbers), grid (three) from `map_key`,
// the density (x fastest) from `density_key`; the cell in the frame letter
// given (default: the library's).
inline void load_oracle_map(const std::string& map_key, const std::string& density_key, const char* frame = nullptr) {
    namespace mf = kestrel::mapforge;
    const auto m = oracle_numbers(map_key);
    mf::Map_Data& d = mf::The_Map_Data();
    const kestrel::core::Vec3<float> len{float(m[0]), float(m[1]), float(m[2])};
    const kestrel::core::Vec3<float> ang{float(m[3]), float(m[4]), float(m[5])};
    if (frame)
        kestrel::crystal::Build_Crystal_Cell(len, ang, d.Cell, std::string_view(frame));
    else
        kestrel::crystal::Build_Crystal_Cell(len, ang, d.Cell);
    d.Grid_Size = {int(m[6]), int(m[7]), int(m[8])};
    mf::Allocate_Map_Arrays();
    const auto rho = oracle_numbers(density_key);
    ASSERT_EQ(rho.size(), d.Density.size());
    for (std::size_t i = 0; i < rho.size(); ++i) d.Density[i] = static_cast<float>(rho[i]);
    d.Box_Limits = {0, 1, 0, 1, 0, 1};
    d.Box_Step = {1.0f / d.Grid_Size[0], 1.0f / d.Grid_Size[1], 1.0f / d.Grid_Size[2]};
    mf::Fill_Map_Box();
}

}  // namespace mapforge_test
