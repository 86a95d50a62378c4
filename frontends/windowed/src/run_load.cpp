// SPDX-License-Identifier: GPL-3.0-or-later
// The Run and Load commands of the windowed program, one job of the window
// (a fatal stop ends the job and leaves the window), and the front end's one
// state record.
#include <algorithm>
#include <fstream>

#include "kestrel/core/fixed_text.hpp"
#include "kestrel/core/format.hpp"
#include "kestrel/core/units.hpp"
#include "kestrel/engine/cycle/cycle.hpp"
#include "kestrel/engine/job/job.hpp"
#include "kestrel/engine/services/services.hpp"
#include "kestrel/engine/services/session.hpp"
#include "kestrel/engine/services/version.hpp"
#include "kestrel/gui/gr.hpp"
#include "kestrel/gui/os.hpp"
#include "kestrel/gui/sys.hpp"
#include "windowed_program.hpp"
#include "windowed_services.hpp"

namespace kestrel::windowed {

namespace detail {
// Loads a control file chosen by the user and runs it, either as one job or as a numbered series.
// Load_Pcr_Command leaves the paths, the job kind and the multi-pattern flag in the shared session
// and in the front_end() record, where Run_Job_Command reads the mode to pick its branch. Both
// branches end in Run_One_Job, directly or through Sequential_Run once per data file, and it
// reports a failure as a return value.
std::string in_control_directory(const std::string& code);
bool find_data_file(const std::string& code);
bool select_data_file(Front_End& fe);
}  // namespace detail

namespace {
std::string rtrim(std::string_view s) { return std::string(core::trim_right(s)); }
}  // namespace

Front_End& front_end() {
    static Front_End fe;
    return fe;
}

// Assigns into the same static object, so references already obtained from front_end() stay valid
// and see the new values.
void Reset_Front_End() { front_end() = Front_End{}; }

Job_Outcome Run_One_Job(bool live_plot, Job_Summary* summary) {
    Front_End& fe = front_end();
    auto& ses = engine::engine_session();
    auto job = std::make_unique<engine::Engine_Job>();
    fe.current_job = job.get();
    // The plot hook reaches the job through fe.current_job, a borrowed pointer; the job itself
    // belongs to this call.
    engine::Set_Update_Plot_Hook([&fe](int count) {
        if (fe.current_job) Update_Plot(fe.plot, *fe.current_job, count);
    });
    // A fatal stop inside the job (its box already shown) comes back here
    // instead of ending the program: the window stays and says why.
    auto keep_end = ses.hooks.program_end;
    // Throwing unwinds the engine's frames back to the catch below. The previous hook is put back
    // afterwards, so a program end outside a job acts as before.
    ses.hooks.program_end = [](int status) { throw Job_Stopped{status}; };
    Job_Outcome outcome = Job_Outcome::Completed;
    try {
        // A run_job set in the record takes precedence over the engine's own entry, whatever
        // live_plot says.
        if (fe.run_job) fe.run_job(*job, live_plot);
        else if (live_plot) engine::Run_Pcr_Job(*job, 0, 1);
        else engine::Run_Pcr_Job(*job, 0);
        // Cycles that ended on divergence or a singular matrix return to the
        // program like a finished job; the job failed all the same, and the
        // pane says so where the user looks last.
        if (job->state.r.cycle.Abort != 0) {
            outcome = Job_Outcome::Failed;
            // Sequential_Run calls in with Message_Unit set to its log, so the unit is switched to
            // 6 for this one line and then restored.
            const int unit = ses.Message_Unit;
            ses.Message_Unit = 6;
            engine::Write_Message(Job_Failed_Text);
            ses.Message_Unit = unit;
        }
    } catch (const Job_Stopped&) {
        // Kept apart from Failed because Sequential_Run ends the series on Stopped but goes on
        // after Failed.
        outcome = Job_Outcome::Stopped;
        // The job's files are closed as the program's end would close them;
        // the series' log stays open for the lines that follow.
        for (int unit : {1, 2, 3, 4, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 21, 22, 23, 24, 25, 26, 29, 31, 32, 53})
            if (core::unit_is_open(unit)) core::unit_close(unit);
        const int unit = ses.Message_Unit;
        ses.Message_Unit = 6;
        engine::Write_Message(" => The job was stopped by the error above; the control file can be corrected and run again.");
        ses.Message_Unit = unit;
    }
    ses.hooks.program_end = keep_end;
    if (summary) {
        // Filled after a failed or stopped job too, with whatever the job's state then holds. The
        // clamps bound the loops that keep_outputs runs over phases and patterns: a pattern count
        // of 0 becomes 1.
        summary->chi2 = job->state.r.setup.pattern[0].Agreement.A.Chi2;
        summary->nph = std::clamp(job->state.r.run.Nph, 0, engine::NPHT);
        summary->npatt = std::clamp(job->Pattern_Count(), 1, engine::NPATT);
    }
    // Hook and pointer are cleared before the return destroys the job, so no later plot update can
    // reach freed state.
    engine::Set_Update_Plot_Hook({});
    fe.current_job = nullptr;
    return outcome;
}

void Run_Job_Command() {
    Front_End& fe = front_end();
    auto& f = engine::engine_session().files;
    if (fe.plot.Plot_Pane > 0) {
        gui::IGrSelect(gui::Gr_Select_Pane, fe.plot.Plot_Pane);
        gui::IGrAreaClear();
    }
    if (f.Sequential_Mode != 0) {
        if (fe.Seq_Command.find("multi_pattern") != std::string::npos) f.Multi_Pattern_Sequence = true;
        // Passed by reference: a blank command opens the options dialog, while one that parses is
        // overwritten with the text left after its save letters.
        Sequential_Run(fe.Seq_Command);
    } else {
        std::string title = "  ** PROGRAM Kestrel (" + std::string(engine::Program_Version) + ")";
        // Padding to 57 and adding " **" gives 60 characters, the width of the star lines (2
        // blanks and 58 stars). A longer title is not cut.
        title.resize(std::max<std::size_t>(title.size(), 57), ' ');
        title += " **";
        const std::string stars = "  " + std::string(58, '*');
        std::vector<std::string> lines = {" ", stars, title, stars,
                                          "                  M U L T I -- P A T T E R N                ",
                                          "       Rietveld, Profile Matching & Integrated Intensity",
                                          "           Refinement of X-ray and/or Neutron Data"};
        if (fe.OS_Word == "WIND") lines.push_back("              (Multi_Pattern: Windows-version)");
        else if (fe.System_Tag == "LIN") lines.push_back("              (Multi_Pattern:  Linux-version)");
        else if (fe.System_Tag == "MAC") lines.push_back("              (Multi_Pattern:  MAC OS-version)");
        lines.push_back(" ");
        for (const auto& l : lines) engine::Write_Message(l);
        f.Sequential_Count = 0;
        Run_One_Job(true);
    }
    fe.plot.New_Job = true;
}

// Sets cancelled when the selector is dismissed or when no data file is found or selected; errors
// in reading the control file only show boxes.
void Load_Pcr_Command(bool& cancelled) {
    Front_End& fe = front_end();
    auto& f = engine::engine_session().files;
    // Cleared before the selector opens, so even a cancelled load leaves single-job mode and no
    // data code.
    f.Sequential_Mode = 0;
    f.Data_Codes[0].clear();
    cancelled = false;
    const std::string chosen = gui::WSelectFile("PCR files|*.pcr;*.new|", gui::Select_Open | gui::Select_Change_Dir,
                                                "Select input PCR file", rtrim(fe.Work_Dir));
    if (gui::Last_Selector_Ok() != 1 || chosen.empty()) {
        cancelled = true;
        return;
    }
    const std::size_t s = chosen.find_last_of(fe.Path_Separator);
    // Keeps the trailing separator: "/a/b/run.pcr" gives "/a/b/".
    fe.Work_Dir = s == std::string::npos ? std::string() : chosen.substr(0, s + 1);
    std::string code = chosen;  // the path as chosen, with its directory
    const std::size_t name_at = s == std::string::npos ? 0 : s + 1;
    std::size_t dot = code.rfind('.');
    // A dot inside a directory name is no extension: in "/run.1/job" the dot at 4 lies before the
    // name at 7 and is ignored.
    if (dot != std::string::npos && dot < name_at) dot = std::string::npos;
    if (dot != std::string::npos) {
        const std::string e = code.substr(dot);
        if (e.find("new") != std::string::npos || e.find("NEW") != std::string::npos) {
            // "fit.new" is copied to "fit.pcr" and the copy is loaded. The text up to the dot is
            // unchanged, so dot still marks the extension.
            const std::string target = code.substr(0, dot + 1) + "pcr";
            gui::IOsCopyFile(code, target);
            code = target;
        }
    }
    // The scan below can only raise this flag, so a value from an earlier load must be dropped
    // first.
    f.Multi_Pattern_Sequence = false;
    std::ifstream in(code);
    const std::string shown = "! Error reading the " + code + " file !";
    if (!in) {
        engine::Error_Message_Box("! error opening the " + code + " file !");
        engine::Error_Message_Box(shown);
        engine::Error_Message_Box(shown);
    } else {
        std::string line;
        if (!std::getline(in, line)) {
            engine::Error_Message_Box(shown);
        } else {
            bool found = false;
            while (std::getline(in, line)) {
                // Files with CRLF line ends can keep the carriage return after getline.
                if (!line.empty() && line.back() == '\r') line.pop_back();
                const std::string head = line.substr(0, 5);
                if (head == "NPATT") f.Multi_Pattern_Sequence = true;
                // The scan stops at the first line that is neither a comment nor one of these two
                // headings, and Job_Kind is read from it; an NPATT line further down is not seen.
                if ((!line.empty() && line[0] == '!') || head == "NPATT" || head == "W_PAT") continue;
                found = true;
                break;
            }
            int kind = 0;
            const core::Fmt_Target t[] = {&kind};
            if (!found || core::list_read(line, t) != 0) engine::Error_Message_Box(shown);
            else fe.Job_Kind = kind;
        }
    }
    // The code is stored without its extension, as other steps append their own, such as ".log"
    // for the series.
    if (dot != std::string::npos) code.resize(dot);
    f.Control_Code = code;
    // These kinds and multi-pattern jobs take their data code from the control file's code, so no
    // data file is looked for.
    if (fe.Job_Kind == 2 || fe.Job_Kind == 3 || fe.Job_Kind == -3 || f.Multi_Pattern_Sequence) {
        f.Data_Codes[0] = detail::in_control_directory(code);
        f.Data_Extensions[0].clear();
        return;
    }
    if (detail::find_data_file(code)) return;
    if (!detail::select_data_file(fe)) cancelled = true;
}

}  // namespace kestrel::windowed
