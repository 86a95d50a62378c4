// SPDX-License-Identifier: GPL-3.0-or-later
#include "mergix_run.hpp"

#include <iostream>

namespace kestrel::mergix {

void Mergix_Run::say(std::string_view line) const {
    if (console) *console << line << '\n';
}

void Mergix_Run::prompt(std::string_view text) const {
    // Without a line end the text could stay in the stream's buffer, so it is flushed here.
    if (console) *console << text << std::flush;
}

bool Mergix_Run::answer(std::string& line) const {
    line.clear();
    // A missing keyboard acts as the end of input; a final line lacking its line end still counts
    // as an answer.
    if (!keyboard || !std::getline(*keyboard, line)) {
        line.clear();
        return false;
    }
    if (!line.empty() && line.back() == '\r') line.pop_back();
    return true;
}

}  // namespace kestrel::mergix
