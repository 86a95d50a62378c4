// SPDX-License-Identifier: GPL-3.0-or-later
// The console refinement program's main routine: the code of the job from the
// command line or the keyboard, the optional log on unit 34, one job or a
// loop of jobs, and the hand-over of a sequential command line.
#include <algorithm>
#include <string>

#include "console_io.hpp"
#include "kestrel/console/console_main.hpp"
#include "kestrel/engine/job/limits.hpp"
#include "kestrel/engine/services/stop_signal.hpp"

namespace kestrel::console {

using namespace detail;

std::string Join_Command_Line(std::span<const std::string> args) {
    std::string line;
    for (const std::string& a : args) {
        std::string arg(core::trim_right(std::string_view(a).substr(0, std::min<std::size_t>(a.size(), 512))));
        if (arg.find(' ') != std::string::npos) arg = '"' + arg + '"';
        line = std::string(core::trim_right(line)) + " " + arg;
        line = trim_left(line);
        if (line.size() > 256) line.resize(256);
    }
    return line;
}

namespace {

// The operating system the program is built for, as the banner and the
// separator of the suite directory name it.
constexpr const char* build_system_name() {
#if defined(_WIN32)
    return "WIN";
#elif defined(__APPLE__)
    return "MAC";
#elif defined(__linux__)
    return "LIN";
#elif defined(__sun)
    return "SOL";
#else
    return "UNX";
#endif
}

void banner(const engine::Engine_Session& s) {
    const std::string stars = std::string(8, ' ') + std::string(58, '*');
    engine::Write_Message(stars);
    engine::Write_Message(program_line(std::string(8, ' '), 66));
    engine::Write_Message(stars);
    engine::Write_Message("                       M U L T I -- P A T T E R N                ");
    engine::Write_Message("            Rietveld, Profile Matching & Integrated Intensity");
    engine::Write_Message("                 Refinement of X-ray and/or Neutron Data");
    const std::string& os = s.System_Name;
    if (os == "WIN")
        engine::Write_Message("                 (Multi_Pattern: WindowsConsole-version)");
    else if (os == "LIN")
        engine::Write_Message("                     (Multi_Pattern: Linux-version)");
    else if (os == "MAC")
        engine::Write_Message("                     (Multi_Pattern: MacIntosh-version)");
    else if (os == "SOL")
        engine::Write_Message("                     (Multi_Pattern: Solaris-version)");
    else
        engine::Write_Message("                     (Multi_Pattern: generic-version)");
    engine::Write_Message(" ");
}

// The next word of line: the text between double quotes, leading blanks
// removed, when the word begins with one (blank when the second quote is
// missing), otherwise the text up to the first blank; line becomes what
// follows, leading blanks removed.
std::string next_word(std::string& line) {
    line = trim_left(line);
    std::string word;
    if (!line.empty() && line[0] == '"') {
        const std::size_t q = line.find('"', 1);
        if (q == std::string::npos) {
            line.clear();
            return {};
        }
        word = trim_left(line.substr(1, q - 1));
        line = line.substr(q + 1);
    } else {
        const std::size_t b = std::min(line.find(' '), line.size());
        word = line.substr(0, b);
        line = line.substr(b);
    }
    line = trim_left(line);
    return word;
}

// Splits the code, the data code with its extension and the log word of a
// command line, and opens the log it names (a log that cannot be made is a
// fatal stop).
void split_command_line(std::string line, engine::Job_Files& f, bool& final_prompt) {
    std::string& pcr = f.Control_Code;
    std::string& data = f.Data_Codes[0];
    std::string& ext = f.Data_Extensions[0];
    // Each of the two words may be quoted on its own: a quoted data-file name
    // after a plain code keeps the code.
    pcr = next_word(line);
    data = next_word(line);
    pcr = std::string(core::trim_right(pcr));
    data = std::string(core::trim_right(data));
    if (const std::size_t d = last_dot(pcr); d != std::string::npos) pcr.resize(d);
    f.Data_File_Given = !blank(data);
    if (blank(data)) {
        data = pcr;
        ext.clear();
    }
    if (const std::size_t d = last_dot(data); d != std::string::npos) {
        ext = data.substr(d, 6);
        data.resize(d);
    } else {
        ext.clear();
    }
    if (blank(line)) return;
    std::string log = std::string(core::trim_right(line));
    if (log == "lprompt") {
        final_prompt = true;
        return;
    }
    if (log.find('\n') != std::string::npos) {
        log.pop_back();
        log = std::string(core::trim_right(log));
    }
    // A log name given between double quotes keeps its blanks, not its quotes.
    if (log.size() >= 2 && log.front() == '"' && log.back() == '"') log = log.substr(1, log.size() - 2);
    log += ".log";
    engine::Engine_Session& s = engine::engine_session();
    banner(s);
    engine::Write_Message("                       PCR file: " + pcr + ".pcr");
    engine::Write_Message("                       DAT file: " + data + (ext.empty() ? std::string(".dat") : ext));
    engine::Write_Message("    Kestrel log-output in file: " + log);
    if (!open_log(log)) engine::Stop_Warning_Box(open_failure_text(log, Log_Unit), 1);
    s.Message_Unit = Log_Unit;
    banner(s);
}

}  // namespace

int Console_Main(std::span<const std::string> args, Console_Context ctx) {
    engine::Engine_Session& s = engine::engine_session();
    engine::Job_Files& f = s.files;
    std::string command_line = Join_Command_Line(args);
    bool arguments = !blank(command_line);
    bool final_prompt = false;
    char answer = 's';
    bool abnormal_end = false;  // a job's cycles ended on divergence or a singular matrix
    s.Message_Unit = 6;
    s.System_Name = build_system_name();

    auto end = [&]() {
        if (final_prompt) {
            console_text(ctx, "  ==> Please press <Enter> to finish ...  ");
            answer_line();
        }
        engine::Write_Message("END ");
        return abnormal_end ? engine::Fatal_Stop_Status : 0;
    };

    auto sequential = [&](std::string_view line) {
        f.Sequential_Mode = 1;
        final_prompt = false;
        if (command_line.find("multi_pattern") != std::string::npos) f.Multi_Pattern_Sequence = true;
        const int status = Sequential_Run(line, ctx);
        if (status == Sequential_Not_Started) return engine::Fatal_Stop_Status;
        end();
        return status == Sequential_Normal_End ? 0 : engine::Fatal_Stop_Status;
    };
    bool prompt = !arguments;
    if (arguments) {
        const std::string p = lowered_prefix(command_line);
        if (p == "cyc" || p == "seq") {
            return sequential(command_line.size() > 4 ? command_line.substr(4) : std::string());
        }
        split_command_line(command_line, f, final_prompt);
        if (s.Message_Unit == 6) banner(s);
    }
    for (;;) {
        if (prompt) {
            banner(s);
            console_text(ctx, "  ==> Give the code of the files (xx for xx.pcr): ");
            f.Control_Code = answer_line();
            if (blank(f.Control_Code)) engine::Stop_Warning_Box("  No input file has been provided! ", 1);
            f.Data_Codes[0].clear();
            f.Data_Extensions[0].clear();
            f.Data_File_Given = false;
        }
        // Code check.
        const std::string p = lowered_prefix(f.Control_Code);
        if (p == "cyc" || p == "seq") {
            return sequential(command_line);
        }
        f.Sequential_Mode = 0;
        f.Sequential_Count = 0;
        while (answer == 's' || answer == 'S') {
            const auto job = run_one_job(ctx);
            abnormal_end = abnormal_end || job->state.r.cycle.Abort != 0;
            const int npatt = std::clamp(job->Pattern_Count(), 1, engine::NPATT);
            engine::Write_Message(" ");
            engine::Write_Message(" => Data Files : ");
            for (int i = 0; i < npatt; ++i)
                engine::Write_Message("            - " + std::string(core::trim_right(f.Data_Codes[i])) +
                                      std::string(core::trim_right(f.Data_Extensions[i])));
            engine::Write_Message(" => PCR  File  : " + std::string(core::trim_right(f.Control_Code)));
            // A job ended by a stop signal ends the program.
            if (arguments || engine::Stop_Signal_Number() != 0) {
                answer = 'q';
            } else {
                console_line(ctx, " => Do you want to continue (<cr>=N)? ");
                console_text(ctx, "         (s:same, a:another problem): ");
                const std::string a = answer_line();
                answer = a.empty() ? ' ' : a[0];
            }
        }
        if (answer != 'a' && answer != 'A') break;
        answer = 's';
        command_line.clear();
        arguments = false;
        prompt = true;
    }
    return end();
}

}  // namespace kestrel::console
