// SPDX-License-Identifier: GPL-3.0-or-later
#include <istream>

#include "mergix_control.hpp"

namespace kestrel::mergix {

namespace {
// The record as the reader sees it: one trailing carriage return dropped
// (files written on another system), cut at 132 characters.
void clean_line(std::string& line) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.size() > 132) line.resize(132);
}
}  // namespace

Line_Source Stream_Lines(std::istream& in) {
    return [&in](std::string& line) {
        if (!std::getline(in, line)) return false;
        clean_line(line);
        return true;
    };
}

Line_Source Memory_Lines(const std::vector<std::string>& lines, std::size_t& next) {
    return [&lines, &next](std::string& line) {
        if (next >= lines.size()) return false;
        line = lines[next++];
        clean_line(line);
        return true;
    };
}

}  // namespace kestrel::mergix
