// SPDX-License-Identifier: GPL-3.0-or-later
// Sequential runs of the windowed program: one control file refined against
// a numbered series of data files, set by a command text or the options
// dialog; the series' log, a screen line per file, the listing and summary
// deleted after each job and chosen outputs kept under the data file's name.
#include <algorithm>

#include "kestrel/core/fixed_text.hpp"
#include "kestrel/core/format.hpp"
#include "kestrel/core/units.hpp"
#include "kestrel/engine/services/job_files.hpp"
#include "kestrel/engine/services/services.hpp"
#include "kestrel/engine/services/session.hpp"
#include "kestrel/engine/services/version.hpp"
#include "kestrel/gui/dlg.hpp"
#include "kestrel/gui/os.hpp"
#include "kestrel/gui/sys.hpp"
#include "windowed_program.hpp"

namespace kestrel::windowed {

namespace {

std::string rtrim(std::string_view s) { return std::string(core::trim_right(s)); }
std::string ltrim(std::string_view s) {
    const std::size_t i = s.find_first_not_of(' ');
    return i == std::string_view::npos ? std::string() : std::string(s.substr(i));
}
bool blank(std::string_view s) { return s.find_first_not_of(' ') == std::string_view::npos; }

std::vector<std::string> records(std::string_view format, std::initializer_list<core::Fmt_Value> values) {
    const core::Format f(format);
    std::vector<std::string> out;
    core::format_write(f, std::span<const core::Fmt_Value>(values.begin(), values.size()), out);
    return out;
}

void log_line(std::string_view s) { core::unit_write_record(Log_Unit, std::string(s)); }

// Cuts the word before the first blank of text (the text as a blank-padded
// buffer of 512 characters: only a full buffer has no blank); text becomes
// the rest, left-adjusted. False when there is no blank.
bool cut_word(std::string& text, std::string& word) {
    const std::size_t b = text.find(' ');
    if (b == std::string::npos && text.size() >= 512) return false;
    word = text.substr(0, b);
    text = b == std::string::npos ? std::string() : ltrim(text.substr(b));
    return true;
}

// n as the data-file names hold it: its own digits, 0 and a minus sign
// included, as kesref's series names them (a blank-padded field would put
// blanks inside the name, and a series from 0 would find no file).
std::string plain_number(int n) { return std::to_string(n); }

// n zero-padded to width digits; a number with more digits, or below 0,
// keeps its own.
std::string padded_number(int n, int width) {
    if (n < 0) return std::to_string(n);
    std::string d = core::fmt_int(n, width);
    if (d.find('*') != std::string::npos) return std::to_string(n);
    for (char& c : d)
        if (c == ' ') c = '0';
    return d;
}

std::string program_line(std::string_view lead, std::size_t width) {
    std::string s = std::string(lead) + "** PROGRAM Kestrel (" + std::string(engine::Program_Version) + ")";
    if (s.size() + 3 < width) s.append(width - 3 - s.size(), ' ');
    return s + " **";
}

// A copy that fails is said in the series' messages: the file kept for
// this job would otherwise be lost without a word to the next job's.
void copy_if_present(const std::string& from, const std::string& to) {
    if (core::file_exists(from) && !gui::IOsCopyFile(from, to))
        engine::Write_Message(" => " + from + " could not be kept as " + to + ": " +
                              std::string(gui::Os_Error().message));
}

// The series' last line when a job of it failed, in place of its normal end.
std::string series_failed_text(int failed, const std::string& pcr) {
    return " => Abnormal end: " + std::to_string(failed) + (failed == 1 ? " job" : " jobs") +
           " of the series failed...Details in " + pcr + ".log file";
}

void keep_outputs(const Front_End& fe, const engine::Job_Files& f, const Job_Summary& js) {
    const std::string pcr = rtrim(f.Control_Code);
    const std::string data1 = rtrim(f.Data_Codes[0]);
    auto data = [&](int p) { return rtrim(f.Data_Codes[static_cast<std::size_t>(p - 1)]); };
    const bool multi = f.Multi_Pattern_Sequence;
    if (fe.Save_Options[0]) {
        if (multi)
            for (int p = 1; p <= js.npatt; ++p) copy_if_present(pcr + "_" + std::to_string(p) + ".prf", data(p) + ".prf");
        else
            copy_if_present(pcr + ".prf", data1 + ".prf");
    }
    if (fe.Save_Options[1]) {
        if (multi) {
            for (int p = 1; p <= js.npatt; ++p)
                for (int n = 1; n <= js.nph; ++n)
                    copy_if_present(pcr + std::to_string(n) + "_" + std::to_string(p) + ".hkl",
                                    data(p) + "_" + std::to_string(n) + ".hkl");
        } else {
            for (int n = 1; n <= js.nph; ++n)
                copy_if_present(pcr + std::to_string(n) + ".hkl", data1 + "_" + std::to_string(n) + ".hkl");
        }
    }
    if (fe.Save_Options[2]) {
        for (int n = 1; n <= js.nph; ++n) {
            const std::string k = std::to_string(n);
            copy_if_present(pcr + k + ".mic", data1 + "_" + k + ".mic");
            copy_if_present(pcr + "_strain_" + k + ".str", data1 + "_strain_" + k + ".str");
            copy_if_present(pcr + "_size_" + k + ".siz", data1 + "_size_" + k + ".siz");
        }
    }
    if (fe.Save_Options[3])
        for (int n = 1; n <= js.nph; ++n)
            copy_if_present(pcr + "_" + std::to_string(n) + ".dis", data1 + "_" + std::to_string(n) + ".dis");
}

// The command text's error: the message and the stop box. The stop ends the
// series; the window stays.
void command_error(const std::string& rest) {
    engine::Write_Message("  ==> Error in command line! cmd_line=" + rtrim(rest));
    engine::Stop_Warning_Box("Kestrel stopped!", 0);
}

}  // namespace

int Number_Width(const std::string& base, const std::string& ext, int n, bool multi, std::string& candidate) {
    const std::string plain = plain_number(n);
    candidate = base + "00000000";
    if (multi || core::file_exists(base + plain + ext)) return 0;
    if (n < 0) return -1;  // no zero-padded form of a negative number
    const int N = static_cast<int>(plain.size());
    for (int k = 1; k <= 8 - N; ++k) {
        candidate.replace(candidate.size() - static_cast<std::size_t>(N), static_cast<std::size_t>(N), plain);
        if (core::file_exists(candidate + ext)) return static_cast<int>(candidate.size() - base.size());
        candidate.pop_back();
    }
    return -1;
}

Sequential_Settings Sequential_Options_Dialog() {
    Sequential_Settings s;
    gui::WDialogLoad(Sequential_Dialog);
    gui::WDialogShow(gui::Dialog_Default_Position, gui::Dialog_Default_Position, 0, gui::Dialog_Mode::Semi_Modeless);
    for (;;) {
        const gui::Message m = gui::Get_Message();
        if (m.kind != gui::Message_Kind::Push_Button) continue;
        if (m.value1 == 1002) {
            // A selector closed without a choice leaves the field as typed.
            const std::string chosen =
                gui::WSelectFile("Starting PCR File (*.pcr)|*.pcr|", gui::Select_Open, "Select PCR file");
            if (gui::Last_Selector_Ok() == 1) {
                std::string code = chosen;
                const std::size_t slash = code.find_last_of('/');
                const std::size_t dot = code.rfind('.');
                if (dot != std::string::npos && (slash == std::string::npos || dot > slash)) code.resize(dot);
                gui::WDialogPutString(1007, code);
            }
        } else if (m.value1 == 2) {
            s.cancelled = true;
            gui::WDialogUnload();
            return s;
        } else if (m.value1 == 1) {
            s.pcr = gui::WDialogGetString(1007);
            s.data = gui::WDialogGetString(1009);
            s.ext = gui::WDialogGetString(1011);
            s.first = static_cast<int>(gui::WDialogGetInteger(1014));
            s.last = static_cast<int>(gui::WDialogGetInteger(1015));
            const int boxes[5] = {1017, 1018, 1019, 1020, 1001};
            for (int i = 0; i < 5; ++i) s.options[static_cast<std::size_t>(i)] = gui::WDialogGetCheckBox(boxes[i]);
            gui::WDialogUnload();
            return s;
        }
    }
}

void Sequential_Run(std::string& command) {
    Front_End& fe = front_end();
    auto& ses = engine::engine_session();
    auto& f = ses.files;
    const std::string copy = rtrim(command);
    f.Control_Code.clear();
    ses.Message_Unit = 6;
    f.Sequential_Count = 0;
    f.Data_Extensions[0].clear();
    int first = 0, last = 0;

    if (!blank(command)) {
        std::string text = ltrim(rtrim(command));
        std::string word;
        if (!cut_word(text, word)) return command_error(text);
        f.Control_Code = word;
        gui::IOsCopyFile(word + ".pcr", word + "_init_save.pcr");
        if (!cut_word(text, word)) return command_error(text);
        f.Data_Codes[0] = word;
        {
            const core::Fmt_Target t[] = {&first, &last};
            if (core::list_read(text, t) != 0) return command_error(text);
        }
        const std::string code = rtrim(f.Data_Codes[0]);
        if (const std::size_t d = code.rfind('.'); d != std::string::npos) {
            fe.Data_Code_Base = code.substr(0, d);
            f.Data_Extensions[0] = code.substr(d, 6);
        } else {
            fe.Data_Code_Base = code;
            f.Data_Extensions[0] = ".dat";
        }
        cut_word(text, word);
        if (text.find(' ') != std::string::npos || !text.empty()) cut_word(text, word);
        // The temperature file is cut out before the save letters are read,
        // as kesref does: letters left out of the text never take it in.
        engine::Cut_Temperature_Option(text, f);
        for (std::size_t i = 0; i < 5; ++i) {
            if (text.rfind("-temp", 0) == 0) break;
            if (!text.empty() && (text[0] == 'y' || text[0] == 'Y')) fe.Save_Options[i] = true;
            if (!text.empty()) text = ltrim(text.substr(1));
        }
        command = text;
        if (!blank(text)) {
            int start = 0;
            const core::Fmt_Target t[] = {&start};
            f.Sequential_Count = core::list_read(text, t) == 0 ? start : 0;
        }
    } else {
        const Sequential_Settings s = Sequential_Options_Dialog();
        if (s.cancelled) {
            engine::Write_Message("  Sequential run of Kestrel cancelled! ");
            return;
        }
        f.Control_Code = rtrim(s.pcr);
        f.Data_Codes[0] = rtrim(s.data);
        f.Data_Extensions[0] = rtrim(s.ext).substr(0, 6);
        first = s.first;
        last = s.last;
        fe.Save_Options = s.options;
        fe.Data_Code_Base = f.Data_Codes[0].substr(0, 256);
        if (fe.Data_Code_Base.find("multi_pattern") != std::string::npos) f.Multi_Pattern_Sequence = true;
        if (blank(f.Data_Extensions[0])) f.Data_Extensions[0] = ".dat";
    }

    const std::string pcr = rtrim(f.Control_Code);
    if (pcr.empty()) return;
    const int step = last < first ? -1 : 1;
    ses.Message_Unit = Log_Unit;
    if (core::unit_open(Log_Unit, pcr + ".log", core::Open_Status::Replace, core::Open_Action::Write) != 0) {
        ses.Message_Unit = 6;
        engine::Error_Message_Box("The log file " + pcr + ".log cannot be written: the series does not start.");
        return;
    }
    // The log is complete once the series ends, on every way out.
    struct Log_Closer {
        ~Log_Closer() {
            if (core::unit_is_open(Log_Unit)) core::unit_close(Log_Unit);
        }
    } closer;
    const std::string stars(58, '*');
    for (const std::string& l :
         {std::string(), std::string(), "        " + stars, "        " + program_line("", 58), "        " + stars,
          std::string(11, ' ') + "Rietveld, Profile Matching & Integrated Intensity",
          std::string(16, ' ') + "Refinement of X-ray and/or Neutron Data",
          std::string(13, ' ') + "(Multi_Pattern: Windows-version - Sequential mode)", std::string(),
          std::string(21, ' ') + "L O G   F I L E", std::string(), std::string(),
          " => Analysis of data files of code: " + fe.Data_Code_Base})
        log_line(l);
    for (const auto& r : records("(2(a,i4))", {"    between  numbers ", static_cast<long long>(first), " and ",
                                               static_cast<long long>(last)}))
        log_line(r);
    log_line(" => The code of the starting *.pcr file is:" + pcr);

    ses.Message_Unit = 6;
    for (const std::string& l :
         {std::string(), "        " + stars, program_line("        ", 66), "        " + stars,
          std::string(23, ' ') + "M U L T I -- P A T T E R N" + std::string(16, ' '),
          std::string(12, ' ') + "Rietveld, Profile Matching & Integrated Intensity",
          std::string(17, ' ') + "Refinement of X-ray and/or Neutron Data",
          std::string(27, ' ') + "Sequential Mode  ", std::string()})
        engine::Write_Message(l);

    // The first name and the numbering of the series.
    const int n = std::min(first, last);
    f.Data_Codes[0] = fe.Data_Code_Base + plain_number(n);
    if (f.Data_Extensions[0].empty() || f.Data_Extensions[0][0] != '.')
        f.Data_Extensions[0] = ("." + f.Data_Extensions[0]).substr(0, 6);
    const std::string ext = rtrim(f.Data_Extensions[0]);
    std::string candidate;
    const int width = Number_Width(fe.Data_Code_Base, ext, n, f.Multi_Pattern_Sequence, candidate);
    if (width < 0) {
        engine::Write_Message("  Command line: " + copy);
        engine::Write_Message("  Initial file name: " + rtrim(f.Data_Codes[0]) + ext);
        engine::Error_Message_Box("Abnormal end... Illegal format of data files' names!: " + candidate);
        return;
    }

    std::string running = "    -- Running Kestrel (" + std::string(engine::Program_Version) + ") in sequential mode ... ";
    running.resize(std::max<std::size_t>(running.size(), 80), ' ');
    for (const std::string& l : {std::string(4, ' '), "    " + std::string(76, '-'), running,
                                 "    " + std::string(76, '-'), std::string(4, ' ')})
        engine::Write_Message(l);
    if (!blank(copy)) {
        engine::Write_Message("  Command line: " + copy);
        engine::Write_Message(std::string(4, ' '));
    }
    ses.Message_Unit = Log_Unit;
    if (fe.Save_Options[4]) f.Save_Calc = true;

    int failed = 0;  // jobs that diverged or were stopped
    const long long count = (static_cast<long long>(last) + step - first) / step;
    long long number = first;
    for (long long k = 0; k < count; ++k, number += step) {
        const int num = static_cast<int>(number);
        f.Data_Codes[0] = fe.Data_Code_Base + (width > 0 ? padded_number(num, width) : plain_number(num));
        const std::string name = rtrim(f.Data_Codes[0]) + ext;
        if (!core::file_exists(name) && !f.Multi_Pattern_Sequence) {
            // A file missing from the series is named in the window and in
            // the series' log.
            ses.Message_Unit = 6;
            for (const auto& r : records("(t6,a)", {std::string_view(" ## Kestrel skipping " + name +
                                                                     ": the data file does not exist")}))
                engine::Write_Message(r);
            ses.Message_Unit = Log_Unit;
            log_line(" => Data file skipped: " + name + " does not exist");
            continue;
        }
        ses.Message_Unit = Log_Unit;
        Job_Summary js;
        const Job_Outcome outcome = Run_One_Job(false, &js);
        if (outcome != Job_Outcome::Completed) ++failed;
        ++f.Sequential_Count;
        ses.Message_Unit = 6;
        const std::vector<std::string> report =
            f.Multi_Pattern_Sequence
                ? records("(t6,a,i3,t72,a,g12.3)", {" ## Kestrel processing sequential multi_pattern file number: ",
                                                     static_cast<long long>(f.Sequential_Count), ": Chi2 = ",
                                                     static_cast<double>(js.chi2)})
                : records("(t6,a,t60,a,g12.3)", {std::string_view(" ## Kestrel processing " + name), ": Chi2 = ",
                                                 static_cast<double>(js.chi2)});
        for (const auto& r : report) engine::Write_Message(r);
        if (outcome == Job_Outcome::Failed)
            for (const auto& r : records("(t6,a)", {std::string_view(" ## Kestrel: the job on " + name +
                                                                     " failed (divergence or a singular matrix)")}))
                engine::Write_Message(r);
        ses.Message_Unit = Log_Unit;
        if (outcome == Job_Outcome::Failed)
            log_line(" => The job on " + name + " failed: its cycles ended on divergence or a singular matrix");
        gui::IOsDeleteFile(pcr + ".out");
        gui::IOsDeleteFile(pcr + ".sum");
        keep_outputs(fe, f, js);
        log_line(std::string(80, '-'));
        // A job stopped by a fatal error stops the series: the next files
        // would meet the same control file. A job whose cycles diverged
        // leaves the control file as it was, and the series goes on.
        if (outcome == Job_Outcome::Stopped) break;
    }

    ses.Message_Unit = 6;
    if (f.Sequential_Count != 0) {
        engine::Write_Message_Value(" Number of processed files: ", f.Sequential_Count, 0.0f, 1);
        // A series with a failed job never ends as a normal one.
        if (failed == 0)
            engine::Write_Message(" => Normal end...Details in " + pcr + ".log file");
        else
            engine::Write_Message(series_failed_text(failed, pcr));
    } else {
        engine::Write_Message(" WARNING!: No file processed! Check the input code for data files! ");
    }
}

}  // namespace kestrel::windowed
