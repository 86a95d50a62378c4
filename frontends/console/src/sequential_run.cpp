// SPDX-License-Identifier: GPL-3.0-or-later
// The console program's sequential mode: one control file refined against a
// numbered series of data files, one job per file found, with the series'
// log on unit 34, one console line per file, the listing and summary removed
// after each job and, on request, the job's outputs kept under names built
// from the data file's name. Files are removed and copied by the program
// itself, never through a command processor, so no name can run a command.
#include <algorithm>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <system_error>
#include <vector>

#include "console_io.hpp"
#include "kestrel/console/console_main.hpp"
#include "kestrel/core/replacement_file.hpp"
#include "kestrel/engine/services/job_files.hpp"
#include "kestrel/engine/job/limits.hpp"
#include "kestrel/engine/services/stop_signal.hpp"

#include <filesystem>

namespace kestrel::console {

using namespace detail;

namespace {

namespace fs = std::filesystem;

std::vector<std::string> records(std::string_view format, std::initializer_list<core::Fmt_Value> values) {
    const core::Format f(format);
    std::vector<std::string> out;
    core::format_write(f, std::span<const core::Fmt_Value>(values.begin(), values.size()), out);
    return out;
}

void log_records(const std::vector<std::string>& r) {
    for (const std::string& s : r) core::unit_write_record(Log_Unit, s);
}

void console_records(Console_Context& ctx, const std::vector<std::string>& r) {
    for (const std::string& s : r) console_line(ctx, s);
}

// The next word of line: up to its first blank, or, when it begins with a
// double quote, up to the next one (a name with blanks); line becomes the
// rest, leading blanks removed. False when nothing follows the word.
bool next_word(std::string& line, std::string& word) {
    line = trim_left(line);
    std::size_t end;
    if (!line.empty() && line[0] == '"') {
        const std::size_t q = line.find('"', 1);
        if (q == std::string::npos) return false;
        word = line.substr(1, q - 1);
        end = q + 1;
    } else {
        end = line.find(' ');
        if (end == std::string::npos) return false;
        word = line.substr(0, end);
    }
    line = trim_left(line.substr(end));
    return !blank(line);
}

// Drops the text up to the next blank, then the blanks.
void drop_word(std::string& line) {
    const std::size_t b = line.find(' ');
    line = b == std::string::npos ? std::string() : trim_left(line.substr(b));
}

bool read_int(std::string_view text, int& value) {
    int v = 0;
    if (blank(text) || core::list_read(text, std::initializer_list<core::Fmt_Target>{&v}) != 0) return false;
    value = v;
    return true;
}

// The data code split into its stem and extension (".dat" when it has none).
void split_data_code(engine::Job_Files& f) {
    const std::string code(core::trim_right(f.Data_Codes[0]));
    if (const std::size_t d = first_dot(code); d != std::string::npos) {
        f.Data_Stem = code.substr(0, d);
        f.Data_Extensions[0] = code.substr(d, 6);
    } else {
        f.Data_Stem = code;
        f.Data_Extensions[0] = ".dat";
    }
}

// The command line of the series; false on an error in it.
bool read_command_line(std::string line, engine::Job_Files& f, int& first, int& last) {
    std::string word;
    if (!next_word(line, word)) return false;
    f.Control_Code = word;
    if (!next_word(line, word)) return false;
    f.Data_Codes[0] = word;
    if (core::list_read(line, std::initializer_list<core::Fmt_Target>{&first, &last}) != 0) return false;
    split_data_code(f);
    drop_word(line);
    drop_word(line);
    if (blank(line)) return true;
    engine::Cut_Temperature_Option(line, f);
    bool* const flags[5] = {&f.Save_Prf, &f.Save_Hkl, &f.Save_Mic, &f.Save_Dis, &f.Save_Calc};
    for (bool* flag : flags) {
        if (line.empty()) break;
        if (line[0] == 'y' || line[0] == 'Y') *flag = true;
        line = trim_left(line.substr(1));
    }
    if (!blank(line) && (line[0] == 'n' || line[0] == 'N')) {
        f.Pause_At_End = false;
        line = line.substr(1);
    }
    if (!blank(line) && !read_int(line, f.Sequential_Count)) f.Sequential_Count = 0;
    return true;
}

// The series described by answers to questions; false on an answer that is
// not usable (reported on the console).
bool ask_series(Console_Context& ctx, engine::Job_Files& f, int& first, int& last) {
    console_text(ctx, "  ==> Code of the starting *.pcr file (xx for xx.pcr): ");
    f.Control_Code = answer_line();
    if (blank(f.Control_Code)) {
        console_line(ctx, " =>   No input file has been provided! ");
        return false;
    }
    console_line(ctx, "  ==> Give the code of data files (yy for yynnn.dat,uxd,acq)  ");
    std::string shown(core::trim_right(f.Control_Code));
    if (shown.size() < 17) shown.resize(17, ' ');
    console_text(ctx, "                               (<cr> =" + shown + "): ");
    f.Data_Codes[0] = answer_line();
    if (blank(f.Data_Codes[0])) f.Data_Codes[0] = f.Control_Code;
    split_data_code(f);
    for (auto [question, value] : {std::pair{"  ==> Number of the starting *.dat file: ", &first},
                                   std::pair{"  ==> Number of the     last *.dat file: ", &last}}) {
        console_text(ctx, question);
        const std::string a = answer_line();
        if (!read_int(a, *value)) {
            console_line(ctx, "  ==> Not a whole number: " + std::string(core::trim_right(a)));
            return false;
        }
    }
    console_text(ctx, "  ==> Do you want to save PRF files (<cr>=n)?: ");
    f.Save_Prf = answer_yes();
    console_text(ctx, "  ==> Do you want to save HKL files of each phase (<cr>=n)?: ");
    f.Save_Hkl = answer_yes();
    console_text(ctx, "  ==> Do you want to save MIC/STR/SIZ files of each phase (<cr>=n)?: ");
    f.Save_Mic = answer_yes();
    console_text(ctx, "  ==> Do you want to save DIS files of each phase (<cr>=n)?: ");
    f.Save_Dis = answer_yes();
    return true;
}

// A file number as the names hold it: its own digits, or zero-padded to
// width digits (a number with more digits keeps them all).
std::string number_text(int n, int width) {
    std::string d = std::to_string(n);
    if (n >= 0 && static_cast<int>(d.size()) < width) d.insert(0, static_cast<std::size_t>(width) - d.size(), '0');
    return d;
}

// Copies a file that exists to a name, replacing that file only once the
// copy is complete. A copy that fails is said, with its reason: the file
// kept for this job would otherwise be lost without a word when the next
// job writes its own (the series goes on).
void copy_if_present(const std::string& from, const std::string& to) {
    if (!core::file_exists(from)) return;
    auto failed = [&](const std::string& why) {
        engine::Write_Message(" => " + from + " could not be kept as " + to + (why.empty() ? "" : ": " + why));
    };
    std::ifstream in(from, std::ios::binary);
    if (!in) return failed("it cannot be read");
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad()) return failed("it cannot be read");
    core::Replacement_File out;
    if (!out.open(to)) return failed(out.error());
    out.write(bytes);
    if (!out.commit()) failed(out.error());
}

void log_banner(const engine::Engine_Session& s) {
    const std::string lead(5, ' ');
    const std::string stars = "   " + std::string(58, '*');
    std::vector<std::string> r = {"", ""};
    r.push_back(lead + stars);
    r.push_back(lead + program_line("   ", stars.size()));
    r.push_back(lead + stars);
    r.push_back(lead + "                  M U L T I -- P A T T E R N                ");
    r.push_back(lead + "       Rietveld, Profile Matching & Integrated Intensity");
    r.push_back(lead + "            Refinement of X-ray and/or Neutron Data");
    const std::string& os = s.System_Name;
    r.push_back(lead + (os == "WIN"   ? "           (WindowsConsole-version - Sequential mode)"
                        : os == "LIN" ? "            (LinuxConsole-version - Sequential mode)"
                        : os == "MAC" ? "           (MacOS Console-version - Sequential mode)"
                                      : "                (Console-version - Sequential mode)"));
    r.push_back("");
    r.push_back("                       L O G   F I L E");
    r.push_back("");
    r.push_back("");
    log_records(r);
}

// The outputs of the job kept under names built from the data codes.
void keep_outputs(Console_Context& ctx, const engine::Job_Files& f, int npatt, int nph) {
    const std::string pcr(core::trim_right(f.Control_Code));
    const std::string data1(core::trim_right(f.Data_Codes[0]));
    auto data = [&](int i) { return std::string(core::trim_right(f.Data_Codes[static_cast<std::size_t>(i - 1)])); };
    const bool multi = f.Multi_Pattern_Sequence;
    if (f.Save_Prf) {
        if (multi) {
            for (int i = 1; i <= npatt; ++i) copy_if_present(pcr + "_" + std::to_string(i) + ".prf", data(i) + ".prf");
        } else {
            copy_if_present(pcr + ".prf", data1 + ".prf");
        }
    }
    if (f.Save_Hkl) {
        for (int j = 1; j <= nph; ++j) {
            const std::string pj = std::to_string(j);
            if (multi) {
                for (int i = 1; i <= npatt; ++i)
                    copy_if_present(pcr + pj + "_" + std::to_string(i) + ".hkl", data(i) + "_" + pj + ".hkl");
            } else {
                copy_if_present(pcr + pj + ".hkl", data1 + "_" + pj + ".hkl");
            }
        }
    }
    if (f.Save_Mic) {
        for (int j = 1; j <= nph; ++j) {
            const std::string pj = std::to_string(j);
            copy_if_present(pcr + pj + ".mic", data1 + "_" + pj + ".mic");
            copy_if_present(pcr + "_strain_" + pj + ".str", data1 + "_strain_" + pj + ".str");
            copy_if_present(pcr + "_size_" + pj + ".siz", data1 + "_size_" + pj + ".siz");
        }
    }
    if (f.Save_Dis) {
        for (int j = 1; j <= nph; ++j) {
            const std::string pj = std::to_string(j);
            copy_if_present(pcr + "_" + pj + ".dis", data1 + "_" + pj + ".dis");
        }
    }
}

// What the screen says when a job of the series ends the program on an
// error (a data file that does not read, a control file refused): the
// messages go to the series' log, so the last lines the job wrote there are
// shown on the screen too, with the file the series stopped at, the files
// done and those not run.
class Series_Stop_Report {
public:
    Series_Stop_Report(Console_Context& ctx, std::string log) : ctx_(ctx), log_(std::move(log)) {
        engine::Session_Hooks& h = engine::engine_session().hooks;
        previous_sink_ = h.message_sink;
        previous_end_ = h.program_end;
        h.message_sink = [this](std::string_view line) {
            // The console's copy of a job's stop line (written to the log
            // just before): the report below shows it among the job's last
            // lines, so it is not shown twice.
            if (!current_.empty() && engine::engine_session().Message_Unit == core::Stdout_Unit &&
                !job_lines_.empty() && job_lines_.back() == line)
                return;
            if (previous_sink_) previous_sink_(line);
            else core::unit_write_record(engine::engine_session().Message_Unit, line);
            if (job_lines_.size() == Shown_Lines) job_lines_.erase(job_lines_.begin());
            job_lines_.emplace_back(line);
        };
        h.program_end = [this](int status) {
            if (status != 0 && !current_.empty()) report();
            if (previous_end_) previous_end_(status);
        };
    }
    ~Series_Stop_Report() {
        engine::Session_Hooks& h = engine::engine_session().hooks;
        h.message_sink = previous_sink_;
        h.program_end = previous_end_;
    }
    Series_Stop_Report(const Series_Stop_Report&) = delete;
    Series_Stop_Report& operator=(const Series_Stop_Report&) = delete;

    // The job on a data file begins; later: the files not run yet.
    void job_starts(std::string name, std::vector<std::string> later) {
        job_lines_.clear();
        current_ = std::move(name);
        later_ = std::move(later);
    }
    void job_done() {
        done_.push_back(current_);
        current_.clear();
    }

private:
    static constexpr std::size_t Shown_Lines = 10;

    static std::string joined(const std::vector<std::string>& names) {
        if (names.empty()) return "none";
        std::string text;
        for (const std::string& n : names) text += (text.empty() ? "" : ", ") + n;
        return text;
    }
    void report() {
        console_line(ctx_, "");
        console_line(ctx_, "      ## Kestrel: the series stopped at " + current_ + ": its job ended on this error:");
        for (const std::string& l : job_lines_) console_line(ctx_, l);
        console_line(ctx_, " => Files of the series done: " + joined(done_));
        console_line(ctx_, " => Files of the series not run: " + joined(later_));
        console_line(ctx_, " => Details in " + log_ + " file");
    }

    Console_Context& ctx_;
    std::string log_;
    std::function<void(std::string_view)> previous_sink_;
    std::function<void(int)> previous_end_;
    std::vector<std::string> job_lines_, done_, later_;
    std::string current_;
};

}  // namespace

int Sequential_Run(std::string_view line_in, Console_Context& ctx) {
    engine::Engine_Session& s = engine::engine_session();
    engine::Job_Files& f = s.files;
    f.Control_Code.clear();
    s.Message_Unit = Log_Unit;
    f.Data_Extensions[0].clear();
    f.Sequential_Count = 0;

    int first = 0, last = 0;
    const std::string line(core::trim_right(line_in));
    if (blank(line)) {
        if (!ask_series(ctx, f, first, last)) return Sequential_Not_Started;
    } else if (!read_command_line(line, f, first, last)) {
        console_line(ctx, "  ==> Error in command line! cmd_line=" + line);
        return Sequential_Not_Started;
    }

    const int step = last < first ? -1 : 1;
    const std::string pcr(core::trim_right(f.Control_Code));
    const std::string log = pcr + ".log";
    if (!open_log(log)) {
        console_line(ctx, open_failure_text(log, Log_Unit));
        return Sequential_Not_Started;
    }
    log_banner(s);
    log_records(records("(a,a)", {" => Analysis of data files of code: ", std::string_view(f.Data_Stem)}));
    log_records(records("(2(a,i4))", {"    between  numbers ", static_cast<long long>(first), " and ",
                                      static_cast<long long>(last)}));
    log_records(records("(a,a)", {" => The code of the starting *.pcr file is:", std::string_view(pcr)}));
    console_text(ctx, " \n\n");

    // Naming test: the numbers unpadded, or zero-padded to the width of
    // the first padded name that exists for the smaller number.
    const std::string ext(core::trim_right(f.Data_Extensions[0]));
    const int n = std::min(first, last);
    const int digits = static_cast<int>(std::to_string(n).size());
    int width = -1;
    if (f.Multi_Pattern_Sequence || core::file_exists(f.Data_Stem + number_text(n, 0) + ext)) {
        width = 0;
    } else {
        for (int w = 8; w > digits && n >= 0; --w) {
            if (core::file_exists(f.Data_Stem + number_text(n, w) + ext)) {
                width = w;
                break;
            }
        }
    }
    f.Data_Codes[0] = f.Data_Stem + number_text(n, std::max(width, 0));
    if (width < 0) {
        console_line(ctx, " => Abnormal end... Illegal format of names of data files! ");
        console_line(ctx, " => Press <Enter> to close this session ....");
        answer_line();
        return Sequential_Abnormal_End;
    }

    std::string running = "    -- Running Kestrel (" + std::string(Program_Version) + ") in sequential mode ... ";
    running.resize(std::max<std::size_t>(running.size(), 80), ' ');
    console_text(ctx, "\n    " + std::string(76, '-') + "\n");
    console_line(ctx, running);
    console_text(ctx, "    " + std::string(76, '-') + "\n\n");

    int failed = 0;  // jobs whose cycles ended on divergence or a singular matrix
    const long long count = (static_cast<long long>(last) + step - first) / step;
    // The data files of the series, as the jobs name them.
    auto file_of = [&](long long number) {
        return f.Data_Stem + number_text(static_cast<int>(number), width) +
               std::string(core::trim_right(f.Data_Extensions[0]));
    };
    Series_Stop_Report stop_report(ctx, log);
    long long number = first;
    for (long long k = 0; k < count; ++k, number += step) {
        f.Data_Codes[0] = f.Data_Stem + number_text(static_cast<int>(number), width);
        const std::string name = std::string(core::trim_right(f.Data_Codes[0])) +
                                 std::string(core::trim_right(f.Data_Extensions[0]));
        if (!f.Multi_Pattern_Sequence && !core::file_exists(name)) {
            // A file missing from the series is named where the user looks:
            // the console and the series' log.
            const std::string skipped = " ## Kestrel skipping " + name + ": the data file does not exist";
            console_records(ctx, records("(t6,a)", {std::string_view(skipped)}));
            log_records({" => Data file skipped: " + name + " does not exist"});
            continue;
        }

        // The job reads its sequence number (the sequential results file).
        ++f.Sequential_Count;
        std::vector<std::string> later;
        for (long long m = k + 1, q = number + step; m < count; ++m, q += step)
            if (f.Multi_Pattern_Sequence || core::file_exists(file_of(q))) later.push_back(file_of(q));
        stop_report.job_starts(name, std::move(later));
        const auto job = run_one_job(ctx);
        stop_report.job_done();
        const double chi2 = job->state.r.setup.pattern[0].Agreement.A.Chi2;
        if (f.Multi_Pattern_Sequence) {
            console_records(ctx, records("(t6,a,i3,t72,a,g12.3)",
                                         {" ## Kestrel processing sequential multi_pattern file number: ",
                                          static_cast<long long>(f.Sequential_Count), ": Chi2 = ", chi2}));
        } else {
            const std::string shown = " ## Kestrel processing " + std::string(core::trim_right(f.Data_Codes[0])) +
                                      std::string(core::trim_right(f.Data_Extensions[0]));
            console_records(ctx, records("(t6,a,t60,a,g12.3)", {std::string_view(shown), ": Chi2 = ", chi2}));
        }
        // A job whose cycles ended abnormally failed: it is named on the
        // console and in the log, and the series goes on with the next file
        // (the job left the control file as it was).
        if (job->state.r.cycle.Abort != 0) {
            ++failed;
            const std::string name = std::string(core::trim_right(f.Data_Codes[0])) +
                                     std::string(core::trim_right(f.Data_Extensions[0]));
            console_records(ctx, records("(t6,a)", {std::string_view(" ## Kestrel: the job on " + name +
                                                                     " failed (divergence or a singular matrix)")}));
            log_records({" => The job on " + name + " failed: its cycles ended on divergence or a singular matrix"});
        }

        // The listing and summary are complete files once their units are
        // closed; then they go, and the next job writes its own.
        core::unit_close(engine::Listing_Unit);
        core::unit_close(engine::Summary_Unit);
        std::error_code ec;
        fs::remove(pcr + ".out", ec);
        fs::remove(pcr + ".sum", ec);

        const int npatt = std::clamp(job->Pattern_Count(), 1, engine::NPATT);
        const int nph = std::clamp(job->state.r.run.Nph, 0, engine::NPHT);
        keep_outputs(ctx, f, npatt, nph);
        core::unit_write_record(Log_Unit, std::string(80, '-'));
        // A stop signal ends the series with the job it cut short.
        if (engine::Stop_Signal_Number() != 0) break;
    }

    console_text(ctx, "\n\n    \n");
    if (f.Sequential_Count == 0) console_line(ctx, " => No file processed! Check the input code for data files! ");
    console_records(ctx, records("(a,i5)", {" => Number of processed files: ", static_cast<long long>(f.Sequential_Count)}));
    // A series with a failed job never ends as a normal one: its last line
    // says so and the program's exit status is not 0.
    if (failed == 0)
        console_line(ctx, " => Normal end...Details in " + pcr + ".log file");
    else
        console_line(ctx, " => Abnormal end: " + std::to_string(failed) + (failed == 1 ? " job" : " jobs") +
                              " of the series failed...Details in " + pcr + ".log file");
    if (f.Pause_At_End) {
        console_line(ctx, " => Press <Enter> to close this session ....");
        answer_line();
    }
    return failed == 0 ? Sequential_Normal_End : Sequential_Abnormal_End;
}

}  // namespace kestrel::console
