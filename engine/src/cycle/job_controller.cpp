// SPDX-License-Identifier: GPL-3.0-or-later
// One refinement job from its control file to its end lines: the timer, the
// control file, listing and summary, the banner and start lines, the reading
// of the control file and the set-up of the run, the calculation chosen by
// Cry (simulated annealing, the Monte Carlo search or the least-squares
// cycles), the final outputs unless the cycles ended abnormally, the time
// report and the end lines.
#include <cstdlib>
#include <functional>
#include <string>

#include "kestrel/engine/job/held_outputs.hpp"
#include "../setup/setup_output.hpp"
#include "kestrel/core/fixed_text.hpp"
#include "kestrel/core/line_reader.hpp"
#include "kestrel/core/units.hpp"
#include "kestrel/engine/cycle/cycle.hpp"
#include "kestrel/engine/job/job.hpp"
#include "kestrel/engine/services/job_files.hpp"
#include "kestrel/engine/control_file/pcr_reader.hpp"
#include "kestrel/engine/services/services.hpp"
#include "kestrel/engine/services/session.hpp"
#include "kestrel/engine/setup/run_setup.hpp"
#include "kestrel/engine/services/timing.hpp"
#include "kestrel/engine/services/version.hpp"
#include "kestrel/engine/control_file/data_file_names.hpp"

namespace kestrel::engine {

namespace {


void stop_on_engine_error() {
    const Engine_Error& e = engine_session().error;
    if (e.Engine_Error_Flag) Stop_Warning_Box(e.Engine_Error_Message, 1);
}

void stop_on_reader_error(const char* heading) {
    const auto& lr = core::line_reader_state();
    Write_Message(heading);
    // The stored lines give the line and its caret; the file they are in.
    Write_Message(" => In the control file: " + engine_session().files.Control_Code + ".pcr");
    for (int i = 0; i < lr.Message_Count && i < core::Line_Reader_State::max_messages; ++i)
        Write_Message(lr.Message_Lines[static_cast<std::size_t>(i)]);
    Stop_Warning_Box(" Program interrupted", 1);
}

void both(std::string_view line) {
    core::unit_write_record(Listing_Unit, line);
    core::unit_write_record(Summary_Unit, line);
}

void banner() {
    const std::string stars = "        " + std::string(58, '*');
    std::string title = "        ** PROGRAM Kestrel (" + std::string(Program_Version) + ")";
    title.resize(std::max<std::size_t>(title.size(), 63), ' ');
    title += " **";
    if (title.size() > 66) title = title.substr(0, 63) + " **";
    for (const std::string& l :
         {std::string(), std::string(), stars, title, stars,
          std::string("                       M U L T I -- P A T T E R N                 "),
          std::string("            Rietveld, Profile Matching & Integrated Intensity     "),
          std::string("                 Refinement of X-ray and/or Neutron Data"), std::string(), std::string()})
        both(l);
}

// " => START Date:" or " => END   Date:" with dd/mm/yyyy and hh:mm:ss.sss.
std::string clock_line(const char* lead, const std::string& date, const std::string& time) {
    std::string d = date, t = time;
    d.resize(10, ' ');
    t.resize(10, ' ');
    std::string line = std::string(lead) + d.substr(6, 2) + "/" + d.substr(4, 2) + "/" + d.substr(0, 4) +
                       "  Time => " + t.substr(0, 2) + ":" + t.substr(2, 2) + ":" + t.substr(4, 6);
    line.resize(80, ' ');
    return std::string(core::trim_right(line));
}

std::string date_text() {
    std::string s = engine_session().timing.Date_Time_Line;
    s.resize(70, ' ');
    return s;
}

}  // namespace

namespace {

// From the end of the input to the end of the job, a fatal stop ends a job
// that failed: the earlier run's files stay as they were and this job's
// listing goes beside them, before the program's end (or the window's
// return to its loop) closes the units.
class Failed_Stop_Guard {
public:
    Failed_Stop_Guard() : previous_(engine_session().hooks.program_end) {
        engine_session().hooks.program_end = [previous = previous_](int status) {
            if (status != 0) Report_Failed_Job_Outputs(Keep_Failed_Job_Outputs());
            if (previous) previous(status);
        };
    }
    ~Failed_Stop_Guard() { engine_session().hooks.program_end = previous_; }
    Failed_Stop_Guard(const Failed_Stop_Guard&) = delete;
    Failed_Stop_Guard& operator=(const Failed_Stop_Guard&) = delete;

private:
    std::function<void(int)> previous_;
};

}  // namespace

void Run_Pcr_Job(Engine_Job& job, int source, std::optional<int> plot_request) {
    auto& ses = engine_session();
    Cpu_Time_Report(1);
    ses.error.clear();
    Open_Job_File(source == 1 ? -1 : 1, 0, 0);
    stop_on_engine_error();
    // Until the control file is read and the run set up, a fatal stop
    // removes the new listing and summary (the previous ones stay).
    ses.Job_Input_Stage = true;
    // From here the job keeps aside the earlier copies of the files it
    // writes as it runs (the set-up's rigid-body file, the scenes rewritten
    // for a viewer); the files of its end (a search's solution files, then
    // the final outputs) take their names only when it completes.
    Track_Job_Outputs();
    Open_Job_File(2, 0, 0);
    stop_on_engine_error();
    banner();
    std::string date, time;
    Date_Time_Strings(date, time);
    both(date_text());
    both("");
    Write_Message(" ");
    Write_Message(clock_line(" => START Date:", date, time));
    // The listing and summary lie beside the control file: they name it bare.
    const std::string code(core::trim_right(ses.files.Control_Code));
    both(" => PCR file code: " + Name_From_Control_Folder(code, code));
    Write_Message(" => Reading control file *.PCR ...");

    int abort = 0;
    core::Init_Line_Reader();
    Read_Pcr_File(job, plot_request);
    if (core::unit_is_open(Control_Unit)) core::unit_close(Control_Unit);
    stop_on_engine_error();
    if (core::line_reader_state().Status != 0) stop_on_reader_error(" Error reading the PCR file:");
    if (job.Pattern_Count() > 1) Open_Job_File(1000, 0, 0);
    // A series started with a temperature file ("-temp") takes each
    // pattern's temperature from it.
    Setup_Run_Conditions(job, ses.files.Temperature_Given ? std::string_view(ses.files.Temperature_File)
                                                           : std::string_view());
    stop_on_engine_error();
    if (core::line_reader_state().Status > 0) stop_on_reader_error(" Error during treating the content of the PCR file:");
    ses.Job_Input_Stage = false;
    const Failed_Stop_Guard failed_stop;

    auto& run = job.state.r.run;
    const int cry = std::abs(run.Cry);
    const Job_Routines& routines = job.routines;
    if (cry == 3 || cry == 2) {
        Hold_Job_Outputs();
        const auto& search = cry == 3 ? static_cast<bool>(routines.Sim_Anneal_Structure)
                                      : static_cast<bool>(routines.Monte_Carlo_Search);
        if (!search) {
            Write_Message(cry == 3 ? " => Simulated annealing is not available in this program"
                                   : " => The Monte Carlo search is not available in this program");
            abort = 1;
        } else if (cry == 3) {
            routines.Sim_Anneal_Structure(job, 1, run.Nre);
        } else {
            routines.Monte_Carlo_Search(job, 1);
        }
    } else {
        LSQ_Cycles(job, abort, run.Refined_Parameter_Count);
    }
    Hold_Job_Outputs();
    if (abort == 0 && routines.Final_Outputs) routines.Final_Outputs(job, 16);
    const auto& cy = job.state.r.cycle;
    if (cy.Warning_Pending) Write_Message(cy.Warning_Text.substr(0, 120));
    Cpu_Time_Report(2);
    Date_Time_Strings(date, time);
    both("");
    both(" => Run finished at: " + date_text());
    Write_Message(" ");
    Write_Message(clock_line(" => END   Date:", date, time));
    if (abort != 0) {
        // The cycles stopped: the previous listing and summary stay as they
        // were, and this job's, which say why it stopped, go beside them.
        Report_Failed_Job_Outputs(Keep_Failed_Job_Outputs());
        return;
    }
    core::unit_close(Listing_Unit);
    core::unit_close(Summary_Unit);
    Commit_Job_Outputs();
}

}  // namespace kestrel::engine
