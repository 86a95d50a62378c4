// SPDX-License-Identifier: GPL-3.0-or-later
// What lives for the whole run of a refinement program, beside the jobs: the
// message destination, the operating-system name, the job's file names and
// the engine's error record, the clocks and date of the timing services and
// the engine's random generator. One instance per program, reached through
// engine_session(). Depends on lib/core.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>

#include "kestrel/engine/job/limits.hpp"

namespace kestrel::engine {

// The names from which every file of a job is opened (program-run record).
struct Job_Files {
    std::string Control_Code;  // the control file's name without ".pcr", with its directory
    std::array<std::string, NPATT> Data_Codes{};       // data file of each pattern, no extension
    std::array<std::string, NPATT> Data_Extensions{};  // with the dot; empty when not known
    std::array<std::string, NPATT> Resolution_Files{};
    std::array<std::string, NPATT> Spr_Files{};        // profile-intensity file of each pattern
    std::array<bool, NPATT> Reflection_Data_Switch{};  // the data file is its own reflection input
    // The control file named the data file of the pattern by an absolute
    // path: its rewrite keeps that path. Every other data file (named
    // relatively, or taken from the command line or the control file's
    // code) is written from the control file's folder.
    std::array<bool, NPATT> Data_Names_Absolute{};
    // The console's command line named the data file of pattern 1: a
    // one-pattern job reads it even when its control file names one.
    bool Data_File_Given = false;
    std::string Current_File_Name;  // the name tried last
    int Current_Unit = 0;           // the unit tried last
    bool Pattern_Suffix_On = false; // names of patterns carry the suffix; never cleared
    std::string Pattern_Suffix;     // "_" and the pattern number, or empty
    int Alternate_Reflection_Name = 0;  // the reflection input opened under a later name
    int Sequential_Mode = 0;            // 1 during a sequential run
    bool Multi_Pattern_Sequence = false;
    // The sequential series of the console program: the run number within
    // it (0 outside one), the data code without number and extension, the
    // outputs kept after each job, the wait at its end, and the temperature
    // file given after "-temp" (read by the set-up and the final outputs).
    int Sequential_Count = 0;
    std::string Data_Stem;
    bool Save_Prf = false, Save_Hkl = false, Save_Mic = false, Save_Dis = false, Save_Calc = false;
    bool Pause_At_End = true;
    bool Temperature_Given = false;
    std::string Temperature_File;
};

// The engine's error record: the flag and the message of the last error.
struct Engine_Error {
    static constexpr std::size_t message_length = 512;
    bool Engine_Error_Flag = false;
    std::string Engine_Error_Message;  // trimmed; empty when there is none
    void set(std::string_view text);
    void clear() noexcept {
        Engine_Error_Flag = false;
        Engine_Error_Message.clear();
    }
};

// L'Ecuyer's (1988) combined multiplicative congruential generator, the
// source of the engine's uniform random numbers.
struct Lecuyer_Generator {
    static constexpr std::int32_t m1 = 2147483563, a1 = 40014;
    static constexpr std::int32_t m2 = 2147483399, a2 = 40692;
    std::int32_t s1 = 12345, s2 = 67890;
    // A uniform deviate in (0, 1): the difference of the states brought into
    // 1..m1-1 and scaled by 2^-31.
    float uniform() noexcept;
    // Seeds outside a state's range 1..m-1 are brought into it.
    void seed(std::int64_t seed1, std::int64_t seed2) noexcept;
};

// What the timing services keep.
struct Timing_State {
    std::array<int, 8> Date_Time_Values{};  // year, month, day, UTC offset (min), h, min, s, ms
    std::string Date_Time_Line;             // 70 characters
    double start_seconds = 0.0;             // the job clock at the start call
    double last_seconds = 0.0;              // the last reading of the report call
};

// Ways in for the platform and for tests. Every hook is optional.
struct Session_Hooks {
    // Receives every line of the message services instead of their
    // destination (tests).
    std::function<void(std::string_view line)> message_sink;
    // Seconds of a monotonic clock (tests inject one; default steady_clock).
    std::function<double()> clock_seconds;
    // The console's answer line (tests; default: a line of standard input).
    std::function<bool(std::string& line)> read_line;
    // Called by End_Engine_Program before the process ends (fuzzers and
    // tests that must outlive a fatal stop throw from it).
    std::function<void(int status)> program_end;
};

struct Engine_Session {
    // Where the message services write: 6 the console (or the main window in
    // the windowed build), any other value a unit of the unit table.
    int Message_Unit = 6;
    // The window whose text editor takes the windowed form's lines (set by
    // the windowed front end; -1 before it has one).
    int Main_Text_Area = -1;
    // "WIN", "LIN", "SOL" or "MAC"; chooses the separator of the suite directory.
    std::string System_Name = "WIN";
    Job_Files files;
    // From the opening of a job's listing and summary until its control
    // file is read and its run set up: a fatal stop in this stage removes
    // the new listing and summary, so the previous run's stay as they were.
    bool Job_Input_Stage = false;
    Engine_Error error;
    Timing_State timing;
    Lecuyer_Generator random;
    Session_Hooks hooks;
    // The line of the control file each real field of the job was read
    // from, by the field's address (so that the set-up can name the line of
    // a code it refuses); cleared when a control file is read.
    std::unordered_map<const float*, int> Control_Field_Lines;
};

// The one instance of the program run.
Engine_Session& engine_session() noexcept;

// The exit status of a fatal stop (the normal end of a program is 0).
inline constexpr int Fatal_Stop_Status = 1;

// Ends the program after a fatal error: every unit flushed and closed
// (replaced files committed; in a job's input stage its new listing and
// summary are removed instead), then exit with Fatal_Stop_Status.
[[noreturn]] void End_Engine_Program(int status = Fatal_Stop_Status);

}  // namespace kestrel::engine
