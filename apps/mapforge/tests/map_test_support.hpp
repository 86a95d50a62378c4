// SPDX-License-Identifier: GPL-3.0-or-later
// Helpers of the map-file tests: a fixture that starts each test from fresh
// program records under the headless GUI backend, the texts of the error
// boxes shown since a point of the record, the committed oracle table, and
// file helpers.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "binary_map.hpp"
#include "kestrel/gui/headless.hpp"
#include "map_data.hpp"
#include "map_input.hpp"
#include "section_view.hpp"
#include "state.hpp"

namespace mapforge_test {

namespace mf = kestrel::mapforge;

inline std::string data_file(const std::string& name) { return std::string(MAPFORGE_DATA) + "/" + name; }

inline std::string slurp(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

inline void spit(const std::string& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary);
    out << bytes;
}

// The value of "text" in a record line (JSON string escapes \" \\ \n undone).
inline std::string json_text(const std::string& line) {
    const std::string key = "\"text\":\"";
    std::size_t p = line.find(key);
    if (p == std::string::npos) return {};
    std::string out;
    for (p += key.size(); p < line.size() && line[p] != '"'; ++p) {
        if (line[p] == '\\' && p + 1 < line.size()) {
            ++p;
            out += line[p] == 'n' ? '\n' : line[p];
        } else {
            out += line[p];
        }
    }
    return out;
}

// The error boxes shown since the record held `from` lines.
inline std::vector<std::string> error_boxes(std::size_t from) {
    std::vector<std::string> texts;
    const auto& rec = kestrel::gui::Headless_Record();
    for (std::size_t i = from; i < rec.size(); ++i)
        if (rec[i].find("\"call\":\"WMessageBox\"") != std::string::npos &&
            rec[i].find("\"title\":\"Error Message\"") != std::string::npos)
            texts.push_back(json_text(rec[i]));
    return texts;
}

// Fresh records; the GUI layer started headless with the given script.
class Map_Test : public ::testing::Test {
  protected:
    void SetUp() override { reset(""); }
    void reset(const std::string& script) {
        kestrel::gui::Gui_Start_Headless(script);
        mf::The_Mapforge_State() = mf::Mapforge_State{};
        mf::The_Map_Data() = mf::Map_Data{};
        mf::The_Map_Input() = mf::Map_Input{};
        mf::The_Section_View() = mf::Section_View{};
        mf::The_Map_Load_Hooks() = mf::Map_Load_Hooks{};
        mark = kestrel::gui::Headless_Record().size();
    }
    std::vector<std::string> boxes() const { return error_boxes(mark); }
    std::size_t mark = 0;
};

// Lines of the oracle table that start with the key, split at blanks
// ("|" kept as a word).
inline std::vector<std::vector<std::string>> oracle(const std::string& key) {
    std::ifstream in(data_file("maps_oracle.txt"));
    std::vector<std::vector<std::string>> rows;
    for (std::string line; std::getline(in, line);) {
        if (line.rfind(key + " ", 0) != 0) continue;
        std::istringstream s(line.substr(key.size() + 1));
        std::vector<std::string> words;
        for (std::string w; s >> w;) words.push_back(w);
        rows.push_back(words);
    }
    return rows;
}

// The numbers of the i-th "|"-separated part of an oracle row.
inline std::vector<double> part(const std::vector<std::string>& row, int index) {
    std::vector<double> out;
    int k = 0;
    for (const std::string& w : row) {
        if (w == "|") {
            ++k;
            continue;
        }
        if (k != index) continue;
        try {
            out.push_back(std::stod(w));
        } catch (const std::exception&) {
            // a name in the row, not a number
        }
    }
    return out;
}

// Cr_Orth_cel^T Cr_Orth_cel, row by row, in double.
inline std::vector<double> metric_of(const kestrel::crystal::Crystal_Cell& cell) {
    std::vector<double> g(9, 0.0);
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            for (int k = 0; k < 3; ++k)
                g[3 * i + j] += double(cell.Cr_Orth_cel(k, i)) * double(cell.Cr_Orth_cel(k, j));
    return g;
}

}  // namespace mapforge_test
