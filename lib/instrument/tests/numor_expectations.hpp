// SPDX-License-Identifier: GPL-3.0-or-later
// The expectation files written beside the numor fixtures by
// tools/instrument/numor_fixtures.py (its own transcription of the layouts).
#pragma once

#include "kestrel/core/fixed_text.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace kestrel::instrument::numor_test {

inline const std::string numor_data_dir = std::string(KESTREL_INSTRUMENT_TEST_DATA) + "/numor/";

struct Numor_Expectation {
    std::string file, instrument, mode, message;
    std::vector<std::pair<std::string, std::string>> fields;
};

// Records "fixture / instrument / mode / message / <field> <value>... / end".
inline std::vector<Numor_Expectation> load_numor_expectations(const std::string& name) {
    std::ifstream in(numor_data_dir + name);
    std::vector<Numor_Expectation> out;
    std::string line;
    Numor_Expectation cur;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#') continue;
        const std::size_t sp = line.find(' ');
        const std::string key = line.substr(0, sp);
        const std::string value = sp == std::string::npos ? "" : line.substr(sp + 1);
        if (key == "fixture") cur = Numor_Expectation{value, "", "", "", {}};
        else if (key == "instrument") cur.instrument = value;
        else if (key == "mode") cur.mode = value;
        else if (key == "message") cur.message = value;
        else if (key == "end") out.push_back(cur);
        else cur.fields.emplace_back(key, value);
    }
    return out;
}

// The message with "{path}" replaced by the fixture's path, cut at 150.
inline std::string expected_message(std::string message, const std::string& path) {
    if (const std::size_t p = message.find("{path}"); p != std::string::npos) message.replace(p, 6, path);
    return message.substr(0, 150);
}

// Texts of the expectation files write a line feed as \n and a TAB as \t.
inline std::string unescape(const std::string& s) {
    std::string out;
    for (std::size_t i = 0; i < s.size(); ++i) {
        if (s[i] == '\\' && i + 1 < s.size()) {
            const char c = s[++i];
            out.push_back(c == 'n' ? '\n' : c == 't' ? '\t' : c);
        } else {
            out.push_back(s[i]);
        }
    }
    return out;
}

}  // namespace kestrel::instrument::numor_test

namespace kestrel::instrument::numor_test {

// A key "Name(i)" or "Name(i,j)": the name and its 1-based indices.
struct Indexed_Key {
    std::string name;
    std::vector<int> index;
};
inline Indexed_Key split_key(const std::string& key) {
    Indexed_Key k;
    const std::size_t open = key.find('(');
    k.name = key.substr(0, open);
    if (open == std::string::npos) return k;
    std::size_t p = open + 1;
    while (p < key.size() && key[p] != ')') {
        std::size_t used = 0;
        k.index.push_back(std::stoi(key.substr(p), &used));
        p += used;
        if (p < key.size() && key[p] == ',') ++p;
    }
    return k;
}

// Checks a key naming one of a numor's text fields (compared without
// trailing blanks); false when the key names none of them.
template <class Record>
bool check_text_field(const Record& r, const std::string& key, const std::string& text) {
    const std::map<std::string, const std::string*> texts = {
        {"Instrument", &r.Instrument}, {"Header", &r.Header}, {"Title", &r.Title},
        {"Scan_Type", &r.Scan_Type}};
    const auto t = texts.find(key);
    if (t == texts.end()) return false;
    EXPECT_EQ(std::string(core::trim_right(*t->second)), text);
    return true;
}

}  // namespace kestrel::instrument::numor_test
