// SPDX-License-Identifier: GPL-3.0-or-later
// Shared by the fuzz targets of bisectix06's readers: the stop handler that
// turns the program's end after an input error into an exception the target
// catches, and the reset of the state a reader fills. Depends on the
// program's library.
#pragma once

#include <cstdio>
#include <string>

#include <fcntl.h>   // for open
#include <unistd.h>  // for dup2

#include "bisectix.hpp"
#include "kestrel/core/units.hpp"

namespace kestrel::fuzz {

// Thrown by the stop handler: the reader reported an input error and would
// have ended the program (status 1).
struct Bisectix_Stopped {};

[[noreturn]] inline void throw_bisectix_stop() { throw Bisectix_Stopped{}; }

// The state of a fresh run, with the stop handler set; standard input an
// empty file of the private directory dir (not /dev/null, which a broken
// machine may hold as a file), so that a question a reader falls back on
// gets the blank answer of the end of input.
inline void reset_bisectix_run(const std::string& dir) {
    static const bool once = [&dir] {
        const std::string empty = dir + "/empty_input";
        std::FILE* f = std::fopen(empty.c_str(), "wb");
        if (f) std::fclose(f);
        const int fd = ::open(empty.c_str(), O_RDONLY);
        const bool ok = fd >= 0 && ::dup2(fd, 0) == 0;
        if (fd > 0) ::close(fd);
        std::clearerr(stdin);
        return ok;
    }();
    (void)once;
    auto& st = bisectix::state();
    st.obs = bisectix::Observed_Lines{};
    st.par = bisectix::Search_Parameters{};
    st.input_name.clear();
    st.code.clear();
    st.title.clear();
    st.listing.clear();
    st.stop_handler = throw_bisectix_stop;
    auto& ex = bisectix::export_state();
    ex.entry = bisectix::Summary_Entry{};
    ex.choice = bisectix::Instrument_Choice{};
    ex.background = bisectix::Background_Points{};
    ex.irf = bisectix::Irf_Values{};
    ex.own_uvw = {};
    ex.own_uvw_ok = false;
}

}  // namespace kestrel::fuzz
