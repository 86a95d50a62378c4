// SPDX-License-Identifier: GPL-3.0-or-later
// Opening the files of a refinement job by file code: the unit, the names
// tried in turn, the open mode and the message left in the engine's error
// record when every name fails. The two program forms differ only in the
// reflection input (code 6). Depends on lib/core's unit table and the engine
// session.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace kestrel::engine {

struct Job_Files;

enum class Job_File_Form {
    Windowed,  // code 6 tries four names, the data file first when the pattern's switch is on
    Console,   // code 6 tries three names, the data file first when the pattern is integrated
};

// Units of the codes that open something (other Parts read and write them by number).
inline constexpr int Control_Unit = 1, Parameter_Unit = 2, Symmetry_Unit = 3, Data_Unit = 4,
                     Listing_Unit = 7, Summary_Unit = 8, Fourier_Unit = 9, Hkl_Out_Unit = 10,
                     Sav_Unit = 11, Background_Unit = 12, Resolution_Unit = 13, Sim_Unit = 14,
                     Reflection_Unit = 15, Hkl_Phase_Unit = 16, Profile_Unit = 17, Sch_Unit = 18,
                     New_Unit = 19, Ins_Unit = 21, Atm_Unit = 22, Sub_Unit = 23, Shp_Unit = 24,
                     Cor_Unit = 25, Cltr_Unit = 26, Mic_Unit = 29, Spf_Unit = 31, Edma_Unit = 32;
// The unit of the Laue wavelength histogram, held open to the job's end.
inline constexpr int Histogram_File_Unit = 27;

// The shared body of Open_Job_File. pattern is 1-based (0: no pattern). The
// data file serves as the reflection input of code 6 when the pattern's
// Reflection_Data_Switch is on (the control-file reader sets it from the
// pattern's integrated-intensity flag).
void Open_Job_File_As(Job_File_Form form, int nopf, int pattern, int phase);

// The names the reflection input of a phase (code 6: a phase that reads its
// reflections or integrated intensities from a list no FILE_HKL command
// names) is tried under, in order: the data file itself (data code and
// extension) when data_first, else the control code followed by the phase
// number, the pattern suffix and ".hkl"; then the data code, the suffix and
// ".int"; "hkl", the phase number, the suffix and ".hkl"; and in the
// windowed form the control code, phase number, suffix and ".int". The
// suffix is "_" and the pattern number in a job of several patterns, else
// empty. Names without a folder are opened in the current directory.
std::vector<std::string> Reflection_List_Names(Job_File_Form form, std::string_view control_code,
                                               std::string_view data_code, std::string_view data_extension,
                                               bool data_first, int phase, std::string_view suffix);
// The pattern suffix of those names: "_" and the pattern number when the job
// has several patterns, else empty.
std::string Reflection_List_Suffix(int pattern_count, int pattern);

// The general open-failure message for Current_File_Name and the unit; sets
// the engine's error.
void Open_Error_Message(int unit);

// The end of a job that stopped after its input was read (its cycles
// diverged or met a singular matrix, or a fatal stop): the previous
// listing, summary and every other output written to replace an earlier file
// stay as they were. The job's own listing and summary, which say why it
// stopped, are kept as "<code>_failed.out" and "<code>_failed.sum"; the other
// replacements are dropped. Returns the names kept (empty when the listing
// was not written to a temporary).
std::vector<std::string> Keep_Failed_Job_Outputs();
// The end of a job that completed: every output still held open to
// replace an earlier file (the listing and summary, side files written
// before the end) is closed and takes the earlier file's place. The unit of
// the screen's messages (a series' log) stays open.
void Commit_Job_Outputs();
// Says so on the screen (and the log): the earlier files kept, the names of
// the stopped job's listing and summary.
void Report_Failed_Job_Outputs(const std::vector<std::string>& kept);

// The "-temp" option of a sequential command text, cut out of line with its
// file name (one word, or a name between double quotes) before the other
// options are read, so that option letters missing from the text cannot
// consume it, nor the name take in the words after it: sets the temperature
// file of f. False when the text holds no "-temp" word (a "-temp" inside
// another word is none).
bool Cut_Temperature_Option(std::string& line, Job_Files& f);

}  // namespace kestrel::engine
