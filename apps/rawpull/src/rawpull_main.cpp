// SPDX-License-Identifier: GPL-3.0-or-later
#include "rawpull_main.hpp"

#include <ctime>
#include <fstream>

#include "command_groups.hpp"
#include "info_listing.hpp"
#include "kestrel/core/format.hpp"
#include "kestrel/core/fixed_text.hpp"
#include "kestrel/core/text_utils.hpp"
#include "run_sequence.hpp"
#include "stages.hpp"

namespace kestrel::rawpull {

namespace {

constexpr const char* Program_Version = "Version 1.0  (December 2026)";

// Processor time, not elapsed time, so waiting for a key hardly counts. Only differences between
// two calls are meaningful.
double cpu_seconds() { return static_cast<double>(std::clock()) / CLOCKS_PER_SEC; }

// Text as wide as width or wider comes back whole, never cut. An odd blank goes to the right: 4
// characters in width 9 get 2 blanks before and 3 after.
std::string centred(std::string_view text, std::size_t width) {
    if (text.size() >= width) return std::string(text);
    const std::size_t left = (width - text.size()) / 2;
    std::string l(left, ' ');
    l += text;
    l.resize(width, ' ');
    return l;
}

// Only blanks are removed in front, so a leading tab stays; a text of blanks alone gives an empty
// string.
std::string trimmed(std::string_view s) {
    std::string t(core::trim_right(s));
    const auto first = t.find_first_not_of(' ');
    return first == std::string::npos ? std::string() : t.substr(first);
}

// The finishing prompt closes every way out; status is what the program
// returns.
int finish(const Run_IO& io, int status) {
    Wait_Enter(io);
    return status;
}

}  // namespace

std::string Total_Cpu_Line(double seconds) {
    return " => Total CPU-time: " + core::fmt_fixed(seconds, 8, 2) + " seconds";
}

int Rawpull_Main(const std::vector<std::string>& args, const Rawpull_Console& console, std::istream* keyboard) {
    const double cpu_start = cpu_seconds();
    // args leaves out the program's name, so it is put in slot 0. The pointers refer into the
    // strings of args, which must stay unchanged while argv is used.
    std::vector<const char*> argv{"rawpull"};
    for (const auto& a : args) argv.push_back(a.c_str());
    const std::string command_line = Command_Line_Text(static_cast<int>(argv.size()), argv.data());

    Run_IO io;
    io.console = console;
    io.keyboard = keyboard;

    // Done before the log is opened: a help request or an instruction file that fails here leaves
    // an existing rawpull.log untouched.
    Command_Groups groups(command_line, console);
    if (groups.source() == Command_Groups::Source::Help) {
        Write_Rawpull_Help(console);
        return finish(io, 0);
    }
    if (groups.source() == Command_Groups::Source::File_Failed) return finish(io, 1);

    std::ofstream log("rawpull.log", std::ios::out | std::ios::trunc);
    if (!log) {
        console.error("Cannot open the log file rawpull.log for writing");
        return finish(io, 1);
    }
    io.log = &log;

    console.write("");
    console.write(" => PROGRAM  Rawpul running ... ");
    console.write("");

    const std::string rule = " --------------------------------------------- ";
    io.log_line("");
    io.log_line(rule);
    io.log_line(centred("PROGRAM  Rawpull", rule.size()));
    io.log_line("     Data retrival for NFX diffractometers     ");
    io.log_line(centred(Program_Version, rule.size()));
    io.log_line(rule);
    io.log_line("");
    io.log_line(" => Provided arguments in the command line: ");
    io.log_line("   " + groups.command_line());

    // Lives outside the loop on purpose of the parser's partial reset: fields that
    // Reset_Group_Fields does not list, such as the excluded detectors, the zero shift and the UB
    // matrix, carry over from one group to the next.
    Rawpull_Options options;
    std::string group;
    bool failed_groups = false;
    for (;;) {
        const Command_Groups::Next next = groups.next(group);
        if (next == Command_Groups::Next::Failed) {
            log.flush();
            return finish(io, 1);
        }
        if (next == Command_Groups::Next::End) break;

        io.log_line(" => Final command line: ");
        io.log_line("   " + trimmed(group));
        // Puts the command line on disk before the long work, so the log shows which group was
        // running if the program is stopped.
        log.flush();
        const double group_start = cpu_seconds();

        // The parser clears error only at its very end, so each early return counts as a
        // rejection. A rejected group ends the run; the groups after it are not tried.
        int error = 1;
        Read_Rawpull_Arguments(group, options, error, console);
        if (error != 0) {
            Write_Rejected_Group(group, console);
            log.flush();
            return finish(io, 1);
        }

        Numor_List list;
        // A listing ends the run here, so groups after it are not read.
        if (options.information_mode) {
            Info_Listing info(options, io);
            if (!info.ok()) return finish(io, 1);
            Collect_Numors(options, io, list, &info);
            info.End();
            log.flush();
            // A listing without a single numor read lists nothing.
            return finish(io, list.N > 0 ? 0 : 1);
        }
        Collect_Numors(options, io, list);
        // A group whose stage failed has said why; the next group of an
        // instruction file still runs, and the run ends with status 1.
        const int status = Run_Pattern_Stages(options, list, list.N, group_start, io);
        log.flush();
        // With three groups, a plain failure in the second still lets the third run and gives
        // status 1 at the end; Stage_Ends_Run in the second skips the third and the closing lines.
        if (status == Stage_Ends_Run) return finish(io, 1);
        if (status != Stage_Done) failed_groups = true;
    }

    if (groups.source() == Command_Groups::Source::Instruction_File)
        for (const auto& l : groups.End_Lines()) console.write(l);
    const std::string cpu = Total_Cpu_Line(cpu_seconds() - cpu_start);
    console.write("");
    io.log_line("");
    // A run with a failed group did not finish normally: it says so alone.
    if (failed_groups) {
        const std::string note = " => Some command groups failed: see the messages above";
        console.write(note + " and the file rawpull.log");
        io.log_line(note);
    } else {
        console.write(" => Program Rawpull finished normally, look at the file: rawpull.log for details");
        io.log_line(" => Program Rawpull finished normally");
    }
    console.write(cpu);
    io.log_line(cpu);
    // finish waits for Enter while log is still open, so without this flush the last lines could
    // be missing from the file during the wait.
    log.flush();
    return finish(io, failed_groups ? 1 : 0);
}

}  // namespace kestrel::rawpull
