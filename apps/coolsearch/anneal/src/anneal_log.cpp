// SPDX-License-Identifier: GPL-3.0-or-later
// The annealing log (".anl"): two header lines written when a run starts,
// then one row per temperature appended as soon as the temperature is done,
// so that the log of an interrupted run holds every finished temperature.
// The file is opened and closed for every row. A log that cannot be opened
// or written is reported once on the screen and the run goes on without it.
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>

#include "anneal.hpp"
#include "kestrel/core/fixed_text.hpp"
#include "kestrel/core/format.hpp"

namespace kestrel::coolsearch {

namespace {

// Parameters named in the heading (and logged by the single-configuration
// rows).
constexpr int Logged_Params = 26;

// Writes text and a line end to an open file, flushes and closes it; the
// error text of the first step that failed, empty on success.
std::string write_and_close(std::FILE* f, std::string_view text) {
    std::string failure;
    if (std::fwrite(text.data(), 1, text.size(), f) != text.size() || std::fputc('\n', f) == EOF)
        failure = std::strerror(errno);
    if (std::fflush(f) != 0 && failure.empty()) failure = std::strerror(errno);
    if (std::fclose(f) != 0 && failure.empty()) failure = std::strerror(errno);
    return failure;
}

}  // namespace

Anneal_Log::Anneal_Log(std::optional<std::string_view> log_name, const Anneal_Setup& setup,
                       std::span<const std::string> par_name, int npar) {
    if (!log_name || core::is_blank(*log_name)) return;
    file_ = std::string(core::trim_right(*log_name)) + ".anl";

    std::string header = "! Simulated Anneling Run with cost function: ";
    header += core::trim_right(setup.cost_name);
    header += '\n';
    header += "! NT    Temp  <Cost-val>   %Accpt     <Step>     Cp   ";
    const int k = std::clamp(std::min(npar, Logged_Params), 0, static_cast<int>(par_name.size()));
    for (int i = 0; i < k; ++i) {
        header += "  ";
        header += core::fixed(par_name[static_cast<std::size_t>(i)], Anneal_Name_Length);
    }

    errno = 0;
    std::FILE* f = std::fopen(file_.c_str(), "w");  // replaces a log of an earlier run
    if (!f) {
        fail(std::string("cannot be created (") + std::strerror(errno) + ")");
        return;
    }
    const std::string failure = write_and_close(f, header);
    if (!failure.empty()) fail("cannot be written (" + failure + ")");
}

void Anneal_Log::append(std::string_view row) {
    if (!active()) return;
    errno = 0;
    std::FILE* f = std::fopen(file_.c_str(), "a");
    if (!f) {
        fail(std::string("cannot be opened for appending (") + std::strerror(errno) + ")");
        return;
    }
    const std::string failure = write_and_close(f, row);
    if (!failure.empty()) fail("cannot be written (" + failure + ")");
}

std::string Anneal_Log::row(int nt, std::span<const float> values) {
    std::string line;
    core::put_int(line, nt, 4);
    for (float v : values) core::put_fixed(line, v, 10, 4);
    return line;
}

void Anneal_Log::fail(std::string_view what) {
    if (failed_) return;
    failed_ = true;
    Anneal_Screen_Line(" => The annealing log " + file_ + " " + std::string(what) +
                       ": the run goes on without it");
}

}  // namespace kestrel::coolsearch
