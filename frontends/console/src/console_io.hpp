// SPDX-License-Identifier: GPL-3.0-or-later
// What the console program's main routine and its sequential mode share: the
// console writes, the keyboard answers, the job run on a job of its own, the
// text helpers of the command line and the log's opening.
#pragma once

#include <cstdio>
#include <memory>
#include <string>
#include <string_view>

#include "kestrel/console/console_main.hpp"
#include "kestrel/core/fixed_text.hpp"
#include "kestrel/core/format.hpp"
#include "kestrel/core/units.hpp"
#include "kestrel/engine/cycle/cycle.hpp"
#include "kestrel/engine/job/job.hpp"
#include "kestrel/engine/services/services.hpp"
#include "kestrel/engine/services/session.hpp"

namespace kestrel::console::detail {

// Text to the console as it is (a question ends without a line end).
inline void console_text(Console_Context& ctx, std::string_view text) {
    if (ctx.console_write) {
        ctx.console_write(text);
        return;
    }
    // The message services write the console through the unit table's
    // stdout; flushing it first keeps the two in order.
    core::unit_flush(core::Stdout_Unit);
    std::fwrite(text.data(), 1, text.size(), stdout);
    std::fflush(stdout);
}

inline void console_line(Console_Context& ctx, std::string_view text) {
    std::string s(text);
    s += '\n';
    console_text(ctx, s);
}

// One answer line from the keyboard; the end of the input is the empty answer.
inline std::string answer_line() {
    std::string s;
    engine::Read_Console_Line(s);
    return s;
}

// A yes/no answer: "Y" or "y" first is yes; anything else, an empty line
// included, is no.
inline bool answer_yes() {
    const std::string s = answer_line();
    return !s.empty() && (s[0] == 'y' || s[0] == 'Y');
}

// One job on a job record of its own, so that nothing of one job reaches the
// next; the caller reads the counts it needs before the record goes.
inline std::unique_ptr<engine::Engine_Job> run_one_job(Console_Context& ctx) {
    auto job = std::make_unique<engine::Engine_Job>();
    if (ctx.run_job)
        ctx.run_job(*job, 0);
    else
        engine::Run_Pcr_Job(*job, 0);
    return job;
}

inline std::string trim_left(std::string_view s) {
    const std::size_t i = s.find_first_not_of(' ');
    return i == std::string_view::npos ? std::string() : std::string(s.substr(i));
}

inline std::string trim(std::string_view s) { return std::string(core::trim(s)); }

inline bool blank(std::string_view s) { return s.find_first_not_of(' ') == std::string_view::npos; }

// The first three characters with A..Z turned to a..z.
inline std::string lowered_prefix(std::string_view s) {
    std::string p(s.substr(0, 3));
    for (char& c : p)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return p;
}

// Where the file-name part of a path begins: a "." in a directory (".",
// "..", "run.1/") is no extension.
inline std::size_t name_start(std::string_view path) {
    const std::size_t s = path.find_last_of('/');
    return s == std::string_view::npos ? 0 : s + 1;
}

// The last and the first "." of the file-name part, npos when it has none.
inline std::size_t last_dot(std::string_view path) {
    const std::size_t d = path.find_last_of('.');
    return d == std::string_view::npos || d < name_start(path) ? std::string_view::npos : d;
}
inline std::size_t first_dot(std::string_view path) { return path.find('.', name_start(path)); }

// The banner line "** PROGRAM Kestrel (version) **" filled to width.
inline std::string program_line(std::string_view lead, std::size_t width) {
    std::string s(lead);
    s += "** PROGRAM Kestrel (";
    s += Program_Version;
    s += ")";
    if (s.size() + 3 < width) s.append(width - 3 - s.size(), ' ');
    return s + " **";
}

// Opens the log on its unit to replace the file of that name; false when it
// cannot be made (then nothing is connected).
inline bool open_log(const std::string& name) {
    return core::unit_open(Log_Unit, name, core::Open_Status::Replace, core::Open_Action::Write) == 0;
}

// The open-failure text of a file and its unit, as the job-file opener words it.
inline std::string open_failure_text(std::string_view name, int unit) {
    return " => Error opening file: " + std::string(core::trim_right(name)) + " Unit:" + core::fmt_int(unit, 2);
}

}  // namespace kestrel::console::detail
