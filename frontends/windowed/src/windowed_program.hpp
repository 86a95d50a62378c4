// SPDX-License-Identifier: GPL-3.0-or-later
// The windowed refinement program wkesref: its front-end state, the main
// program and message loop, the Run and Load commands, the live plot and the
// sequential runs. One instance of the state per program run (front_end());
// the engine reaches the live plot through Update_Plot. Depends on the
// engine, its windowed services and the GUI layer.
#pragma once

#include <array>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace kestrel::engine {
struct Engine_Job;
}

namespace kestrel::windowed {

// Menu and dialog resources of the program.
inline constexpr int Main_Menu = 30001;
inline constexpr int Cmd_Load = 40001, Cmd_Run = 40003, Cmd_Exit = 40004, Cmd_Sequential = 40005,
                     Cmd_Normal = 40006, Cmd_Edit = 40007, Popup_Mode = 40010;
inline constexpr int Sequential_Dialog = 101;
inline constexpr int Log_Unit = 34;

// ---- Live plot ----------------------------------------------------------------

struct Plot_Range {
    float X_Min = 0, X_Max = 0, Y_Min = 0, Y_Max = 0, Y_Margin = 0;
};

// What the plot shows of the displayed pattern, taken from the job at each
// update (so that zoom, restore and resize redraw after the job has gone).
struct Plot_Data {
    int Cry = 0, Nph = 1, Ipr = 0, Uni = 0, Int = 0;
    bool Cos2Theta_Shift = false;
    std::vector<float> TXV, Y, YC, BK;  // point i at [i - 1]
    struct Reflection {
        float x0 = 0, v = 0;  // position and d-spacing
        int phase = 1;
    };
    std::vector<Reflection> reflections;
    std::vector<std::array<float, 2>> excluded;  // low, high
    float Plot_Xmin = 0, Plot_Xmax = 0;
    float Zero = 0, SyCos = 0, SySin = 0;
    std::array<float, 16> Zero_ph{}, SyCos_ph{}, SySin_ph{};
    std::array<int, 16> Npr{};
    float Quad_Coef = 0;
    int Cycle_Number = 0;
    float Chi2 = 0, Temperature = 0;
    std::string name;  // data code and extension
    bool intensity_view() const { return (Cry > 0 || Int != 0) && Ipr >= 0; }
};

// The displayed pattern of a job after its cycle.
Plot_Data Plot_Data_Of(const engine::Engine_Job& job);

struct Live_Plot {
    int Plot_Pane = 0;
    Plot_Range range;
    bool Plot_Ready = false;
    bool New_Job = false;
    int Plot_Bitmap = 0;
    std::string title;
    Plot_Data data;
    bool has_data = false;
};

// The plotted ranges of the data (the limits' rules).
Plot_Range Plot_Limits(const Plot_Data& d);
void Plot_Limits(Live_Plot& plot);
void Set_Plot_Area(Live_Plot& plot);
void Plot_Pattern(Live_Plot& plot);
// The engine's entry after a cycle (count: the cycle, or 1).
void Update_Plot(Live_Plot& plot, const engine::Engine_Job& job, int count);
// The x of a reflection's tick (the unit kind's corrections).
float Tick_Position(const Plot_Data& d, const Plot_Data::Reflection& r);
// The title line.
std::string Plot_Title(const Plot_Data& d);

// ---- Front end ----------------------------------------------------------------

struct Front_End {
    std::string OS_Word, System_Tag;
    char Path_Separator = '/';
    std::string Suite_Dir, Dir_File, Dim_File, Work_Dir, Seq_Command;
    bool Pcr_Loaded = false;
    int Text_Pane = 0;
    bool Dir_File_Open = false;
    double Size_Factor = 0.7;
    int Job_Kind = 0;
    Live_Plot plot;
    // Zoom drag, in the pane's graphics units.
    double drag_x = 0, drag_y = 0, corner_x = 0, corner_y = 0;
    bool dragging = false;
    // Sequential runs: kept between series.
    std::array<bool, 5> Save_Options{};
    std::string Data_Code_Base;
    // Runs one job (default: Run_Pcr_Job with start mode 0 and the live-plot
    // request when asked). Tests put a stand-in here.
    std::function<void(engine::Engine_Job& job, bool live_plot)> run_job;
    // The job that runs now (Update_Plot reads it); null between jobs.
    engine::Engine_Job* current_job = nullptr;
};

Front_End& front_end();
// Forgets the front-end state (tests).
void Reset_Front_End();

// The main program: args without the program name. Returns the exit status.
int WMain_Program(std::span<const std::string> args);

// The main program's steps: the start (directories, the window and its
// panes, up to the command line) and the end (the directory file, the
// layer's end). WMain_Program runs the start, the command line, the loop
// and the end.
void Program_Start(std::span<const std::string> args);
void Program_End();

// Registers menu 30001 and dialog 101 (once).
void Register_Resources();

// The command-line handling of the main program (after the window is open).
void Handle_Command_Line(std::span<const std::string> args);
// The message loop; returns when the program ends.
void Message_Loop();

void Run_Job_Command();
// cancelled: the user closed a selector without a choice.
void Load_Pcr_Command(bool& cancelled);

// The sequential driver: command is the command text (consumed from the
// left as the parse goes; blank: the options dialog).
void Sequential_Run(std::string& command);

struct Sequential_Settings {
    std::string pcr, data, ext;
    int first = 0, last = 0;
    std::array<bool, 5> options{};
    bool cancelled = false;
};
Sequential_Settings Sequential_Options_Dialog();

// The zero-padding search: the number width (0: plain names) of the data
// files of a series whose smaller number is n; -1 when no name fits, with
// candidate the last name tried less its last character.
int Number_Width(const std::string& base, const std::string& ext, int n, bool multi, std::string& candidate);

// What a sequential series reads of a job after it.
struct Job_Summary {
    float chi2 = 0;  // pattern 1
    int nph = 0, npatt = 1;
};

// How a job of the window ended: it ran to its end; it ran to its end but
// its refinement cycles ended abnormally (divergence, a singular matrix),
// which is a failure though the program goes on; or a fatal error stopped it.
enum class Job_Outcome { Completed, Failed, Stopped };

// The pane's line after a job whose cycles ended abnormally.
inline constexpr std::string_view Job_Failed_Text =
    " => The job failed: its refinement cycles ended on divergence or a singular matrix (see the messages above).";

// Runs one job of the program (the stop of a fatal error ends the job, not
// the program) and says how it ended; a failed or stopped job is named in
// the message pane.
Job_Outcome Run_One_Job(bool live_plot, Job_Summary* summary = nullptr);

// Thrown by the engine's program end while a job of the window runs.
struct Job_Stopped {
    int status = 1;
};

}  // namespace kestrel::windowed
