// SPDX-License-Identifier: GPL-3.0-or-later
// bisectix06: powder indexing by successive dichotomy. The program's shared
// state (observed lines, search parameters, candidate lists, solutions) and
// its routines. Depends on lib/core and the console message routines.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace kestrel::bisectix {

// Lines, list slots and solutions are numbered from 1, as in the listing;
// element 0 of these arrays is unused.
inline constexpr int Max_Lines = 150;        // data lines held
inline constexpr int Max_Given_Lines = 50;   // lines given for indexing
inline constexpr int Min_Lines = 5;          // pass A of the searches reads lines 1..5
inline constexpr int Max_Candidates = 200;   // triples per line and level
inline constexpr int Max_Solutions = 100;
inline constexpr float Q_Scale = 1.0e8f;
// Below this d-spacing Q = 1/d^2 scaled by 10^8, plus its tolerance, leaves
// the 32-bit range of the integer line tests.
inline constexpr float Min_D_Spacing = 0.2165f;

struct Observed_Lines {
    std::array<float, Max_Lines + 1> raw{}, value2{}, value3{};  // file order
    std::array<float, Max_Lines + 1> pos{}, err{};  // position and error as read, sorted
    std::array<int, Max_Lines + 1> file_line{};     // input line number of each sorted line
    std::array<float, Max_Lines + 1> d{}, Qf{}, tth{}, dd{}, dQf{};
    std::array<std::int32_t, Max_Lines + 1> Q{}, DQ{};
    int N_all = 0, n = 0, N = 0, n_raw = 0;
    float lambda = 1.540598f, half_lambda = 0.770299f;
    float err_max = 0;              // largest accepted error, degrees two-theta
    float dQf_N = 0, dQf_all = 0;   // Qf margins at lines N and N_all
    float V_est = 0;
    int hyp_order = 1;
    float shift = 0;
};

struct Search_Parameters {
    int ITYPE = 2, JC = 0, JT = 0, JH = 0, JO = 0, JM = 0, JTR = 0;
    float AMAX = 0, BMAX = 0, CMAX = 0, VOLMIN = 0, VOLMAX = 0, BEMIN = 0, BEMAX = 0;
    float WAVE = 0, POIMOL = 0, DENS = 0, DELDEN = 0, EPS = 0, FOM = 10.0f;
    int N_IMP = 0, ZERO_refinement = 0, OPTION = 0, ISUP = 0, INSTRM = -99;
    // The file lines of the line count and ITYPE (record 5) and of N_IMP
    // (record 8), named when their values are refused.
    int counts_line = 0, N_IMP_line = 0;
    float ZERO_search = 0;
    float lambda1 = 0, lambda2 = 0, ratio = 1;
    int U = 1;
    float p = 0.4f;
    int density = 1;
    float V_low = 0, V_high = 0, V_max = 0, V_top = 0;
    bool final_box = true;
    float trial_a = 1000, trial_b = 0, trial_c = 0, trial_beta = 90;
    // Monoclinic stage: the limit on a, the first-stage flag and the previous
    // stage's limits on a', b, c'; the trial angle in radians.
    float mono_a_limit = 0, mono_prev_a = 0, mono_prev_b = 0, mono_prev_c = 0, trial_beta_rad = 3.0f;
    int mono_first_stage = 1;
    // Level-1 boxes and trial cells of the monoclinic step, and whether it
    // was stopped at Max_Monoclinic_Boxes or Max_Monoclinic_Trials.
    std::int64_t mono_boxes = 0, mono_trials = 0;
    bool mono_stopped = false;
    int h5 = 0, hN = 0, hall = 0, k5 = 0, kN = 0, kall = 0, l5 = 0, lN = 0, lall = 0;
    int zero_mode = 0, n_passes = 1;
    float shift1 = 0, shift2 = 0;
    // settings file
    std::string settings_file_name;
    bool create_PCR_input_file = false, pcr_answer_stored = false, create_CRY_input_file = false,
         create_expo_input_file = false;
    std::string irf_file, space_group, structure, cell_content;
};

struct Triple {
    int h = 0, k = 0, l = 0;
    bool operator==(const Triple&) const = default;
};

struct Candidate_Lists {
    // level 1..8, line 1..150, slot 0..199
    std::array<std::array<std::array<Triple, Max_Candidates>, Max_Lines + 1>, 9> t{};
    std::array<std::array<int, Max_Lines + 1>, 9> NC{};
    std::array<int, 9> NU{};
    bool full_warned = false;
    bool overflowed = false;  // some list was full since this was last cleared
    // Appends unless the list is full: a full list keeps its first 200 triples.
    void append(int level, int line, Triple x) {
        int& c = NC[level][line];
        if (c < Max_Candidates) {
            t[level][line][c++] = x;
            return;
        }
        overflowed = true;
        warn_full();
    }
    // The warning of a full list, once per run.
    void warn_full();
    // Level k keeps, for each of lines 1..n, the triples of level k-1 for
    // which admits(triple, line) holds; false (the half rejected) as soon as U
    // lines are left without a triple.
    template <class Admits>
    bool filter_level(int k, int n, int U, Admits admits) {
        NU[k] = NU[k - 1];
        for (int i = 1; i <= n; ++i) {
            NC[k][i] = 0;
            // A line already without a triple is counted in NU[k - 1].
            if (NC[k - 1][i] == 0) continue;
            for (int j = 0; j < NC[k - 1][i]; ++j) {
                const Triple& x = t[k - 1][i][j];
                if (admits(x, i)) t[k][i][NC[k][i]++] = x;
            }
            if (NC[k][i] == 0 && ++NU[k] == U) return false;
        }
        return true;
    }
};

struct Indexing_Solution {
    float merit = -1000.0f;
    int n_calc = 0, n_calc20 = 0, system = 1, p = 1;
    std::array<float, 6> direct{}, reciprocal{};
    std::array<float, 7> sigma{};
    float zero_2theta = 0, volume = 0;
    std::array<float, 6> conventional{};
    std::array<float, 7> reduced{};
    int n_indexed = 0, n_unindexed = 0;
    bool unrefined = false;
    float M = 0, F = 0, mean_dQ = 0, mean_d2t = 0, mean_signed = 0, M20 = 0, F20 = 0, mean_d2t20 = 0;
};

struct Solution_Store {
    int S = 0, F_count = 0, T = 0;
    bool unrefined_first = false;
    std::array<std::array<float, 6>, Max_Solutions + 1> cell{};
    std::array<int, Max_Solutions + 1> system{};
    std::array<float, Max_Solutions + 1> M{};
    std::size_t P_header = 0, P_close_start = 0, P_close_end = 0;
    std::array<std::size_t, Max_Solutions + 1> P_start{}, P_end{};
};

struct Bisectix_State {
    Observed_Lines obs;
    Search_Parameters par;
    Candidate_Lists lists;
    Indexing_Solution sol;
    Solution_Store store;
    std::string input_name, code, title;
    std::string listing;  // the bytes written to the listing, for the reordered copy
    long start_seconds = 0;
    // Called by Report_File_Error and Fatal_Stop after the message and the
    // discarded listing, in place of the exit, when set: a process that reads
    // many inputs (the fuzz targets) sets one that throws. When it returns,
    // the program ends as without it (status 1).
    void (*stop_handler)() = nullptr;
    // A copy on which another thread tests trial cells ahead of the search
    // (the triclinic walk): its Test_Trial_Cell stops, with trial_deferred
    // set, at the first step that would change the solution store (a
    // solution stored, or a trial taken unrefined), before anything is
    // written, and leaves the store and the search parameters as it found
    // them. Such a trial is made again by the search's own thread, in order.
    bool trial_copy = false, trial_deferred = false;
};
Bisectix_State& state();
// The state the trial-cell test works on: the calling thread's copy when it
// set one with Use_Thread_State, else the program's (state()). The copy's
// listing, screen and condensed output are never written out.
Bisectix_State& trial_state();
// Makes copy the trial-cell test's state on the calling thread (nullptr:
// the program's own again).
void Use_Thread_State(Bisectix_State* copy);

// ---- Utilities ----------------------------------------------------------
void Put_Message_Line(std::string_view text);
[[noreturn]] void Report_File_Error(std::string_view file, int line, const std::string* content = nullptr);
// The message Report_File_Error prints (without the line content).
std::string File_Error_Text(std::string_view file, int line);
// The number of unindexed lines N_IMP tolerates, |N_IMP|, taken in 64 bits
// so that the most negative int has its magnitude.
inline long long Tolerated_Lines(int n_imp) { return n_imp < 0 ? -static_cast<long long>(n_imp) : n_imp; }
void Split_File_Path(std::string_view path, std::string& file_part, std::string& directory);
void Count_Line_Items(std::string& line, int& count);
std::string File_Code(std::string_view name);
// A stop after an input error: the message on the screen, exit status 1.
[[noreturn]] void Fatal_Stop(std::string_view message);

// A run stopped by SIGINT, SIGTERM or SIGXCPU (a soft CPU limit reached)
// leaves no temporary and every file of an earlier run as it was: the
// listing and the other outputs in progress are removed, while the condensed
// results, made of whole rows only, are renamed to a name of their own
// (Stopped_Results_Name) with the rows of the solutions found so far; the
// message on the standard error names it. The program then ends with status
// 128 + the signal number. Install_Stop_Handlers is called once the listing
// (unit 8) and the condensed results (unit 22) are open.
void Install_Stop_Handlers();
// The name of the condensed results of a run stopped by a signal.
std::string Stopped_Results_Name(const std::string& code);
// Writes one record of the condensed results with the stop signals held, and
// flushes it: the file a stop keeps holds whole records only. complete marks
// the file as readable from then on (its heading is written).
void Write_Condensed_Record(std::string_view record, bool complete = false);
// Closes (commits, or discards with keep false) the condensed results with
// the stop signals held.
void Close_Condensed_Results(bool keep);
// Writes the reordered listing (Reorder_Solution_Listing), then puts it, the
// condensed results and the listing in place together, with the stop signals
// held throughout: a stop leaves the three of an earlier run or those of this
// one. One that cannot be put in place ends the run with its message, the
// earlier three put back.
// A later stop removes only the files still in progress (exports, summaries,
// settings).
void Commit_Listings();

// ---- Settings -------------------------------------------------------------
void Read_Settings_File();
bool Find_Settings_Key(std::vector<std::string>& lines, std::size_t& cursor, std::string& key,
                       std::string& line, std::string* original = nullptr);
[[noreturn]] void Write_Default_Settings();
std::vector<std::string> Default_Settings_Lines();

// ---- Cells ----------------------------------------------------------------
// Converts direct <-> reciprocal parameters in working-cell order; false on an
// invalid cell.
bool Convert_Cell(int system, int p, const std::array<float, 6>& in, std::array<float, 6>& out);
void Compute_Reduced_Cell(float& a, float& b, float& c, float& al, float& be, float& ga, float& ra,
                          float& rb, float& rc, float& ral, float& rbe, float& rga, float& rv);
float Cell_Volume(int system, const std::array<float, 6>& direct);

// ---- Run ------------------------------------------------------------------
void Bisectix_Main(int argc, char** argv);
void Read_Input_File();
// Zero-point shift candidates from line pairs: sets the passes and their shifts.
void Detect_Zero_Shift();
void Search_Cubic(float a_min, float a_max, int n_steps);
// system_flag >= 1: hexagonal, otherwise tetragonal.
void Search_Tetra_Hexa(float e_min, int n_a, int n_c, int system_flag);
void Search_Orthorhombic(float a_min, float b_min, float c_min, int n_a, int n_b, int n_c);

// ---- Monoclinic search ------------------------------------------------------
// A box of the projected edges a' = a sin(beta), c' = c sin(beta), b and beta
// (radians): its integer Q coefficients (scaled by 10^8) and the products that
// the Q range uses for every triple.
struct Monoclinic_Box {
    std::int64_t qa_high = 0, qa_low = 0, qb_high = 0, qb_low = 0, qc_high = 0, qc_low = 0;
    std::int64_t x00 = 0, x01 = 0, x10 = 0, x11 = 0, g_low = 0, g_high = 0;
    float cb0 = 0, cb1 = 0, a0 = 0, a1 = 0, c0 = 0, c1 = 0;
    double x00_cb0 = 0, x01_cb0 = 0, x10_cb0 = 0, x11_cb0 = 0;  // x_ij cos(beta0)
    double x_lo = 0, x_hi = 0, y_lo = 0, y_hi = 0;              // 1/a'1, 1/a'0, 1/c'1, 1/c'0
    void set(float a0, float a1, float b0, float b1, float c0, float c1, float beta0, float beta1);
};
// Smallest and largest scaled Q of (h, k, l), h >= 0, over the box.
void Monoclinic_Q_Range(const Monoclinic_Box& box, int h, int k, int l, std::int64_t& Q_low, std::int64_t& Q_high);
// Index bounds of one axis for lines 5, N and N_all: the ceiling of e1/d,
// capped at 11 (first five lines) and 21.
void Monoclinic_Axis_Bounds(float e1, int& i5, int& iN, int& iall);
// Bounds of the monoclinic step's work; absurd limits (edges of kilometres,
// beta near 180 degrees) reach them and stop the step with a message.
inline constexpr std::int64_t Max_Monoclinic_Boxes = 200'000'000, Max_Monoclinic_Trials = 200'000;
void Search_Monoclinic(float a_min, int n_a, int n_b, float c_min, int n_c, float beta_max, float beta_min,
                       float b_min);
void Report_Monoclinic_Limits(float a, float b, float c);
void Report_Monoclinic_Extension(float a, float b, float c);

// ---- Triclinic search -------------------------------------------------------
// Triclinic search over the reciprocal form Q = h2 A + k2 B + l2 C + hk D + kl E + hl F.
inline constexpr int Min_Triclinic_Lines = 8;  // the hypotheses read lines 1, 2 and 8
// The trial cell the triclinic search hands to Test_Trial_Cell and the refined
// cell the test writes back: direct a, b, c, alpha, beta, gamma and the
// coefficients A..F.
struct Triclinic_Trial {
    std::array<float, 6> direct{}, coef{};
};
Triclinic_Trial& triclinic_trial();
// The calculated Q (A^-2) of the candidate triples of each line for the trial
// cell of the triclinic search: rows 0..19 of lines 1..150, -1 where empty. A
// line with more than 20 candidates has its first 20 in the table.
inline constexpr int Q_Calc_Rows = 20;
struct Q_Calc_Table {
    std::array<std::array<float, Q_Calc_Rows>, Max_Lines + 1> q{};
};
Q_Calc_Table& q_calc_table();
// Fills the table for lines 1..N from the candidate lists of a level with
// the coefficients A..F of the trial form.
void Fill_Q_Calc_Table(const std::array<float, 6>& coef, int level);
// Volume limits of one search call, squared (A^6).
struct Triclinic_Volume_Limits {
    double V_high2 = 0, V_low2 = 0, V_max2 = 0;
};
// Bounds of det(G*) = ABC + DEF/4 - (AE2 + BF2 + CD2)/4 over the box lo..hi
// (A..F); false when no point of the box has det > 0.
bool Triclinic_Det_Bounds(const std::array<float, 6>& lo, const std::array<float, 6>& hi, double& det_lo,
                          double& det_hi);
bool Check_Box_Volume(const std::array<float, 6>& lo, const std::array<float, 6>& hi,
                      const Triclinic_Volume_Limits& v);
// The level-1 positivity pre-test of a box (lo..hi, A..F): passed, passed
// over, or passed over with every later F piece of its A..E box.
enum class Positivity_Pretest { Pass, Skip_Box, End_F_Loop };
Positivity_Pretest Triclinic_Positivity_Pretest(const std::array<float, 6>& lo, const std::array<float, 6>& hi);
void Search_Triclinic(float V_low, float& V_high);
// The work of the triclinic searches of the run, as the search's own thread
// counts it (exact on one thread; on several, the boxes and trials of the
// walks ahead are not in it): boxes that passed the tests of each level 1..8,
// level-8 sub-boxes filtered, trials tested, and the wall and CPU time (of
// every thread of the process) spent in the stage. For the benchmark.
struct Triclinic_Totals {
    std::array<long long, 9> passed{};
    long long sub_boxes = 0, trials = 0;
    double wall = 0, cpu = 0;
};
const Triclinic_Totals& triclinic_totals();
void Test_Trial_Cell(int system, int p);
// Last indexed lines of the figures of merit, from the level-8 lists of
// trial_state(): `count` bounds the calculated lines, `merit` is the line
// whose Qf enters M(N); 0 when no line is indexed. first_pass_line is the
// count line of the first pass (0 when unknown).
struct Merit_Lines {
    int count = 0, merit = 0;
};
Merit_Lines Last_Indexed_Lines(bool review, int first_pass_line);
// Writes the reordered listing to unit 9, staged: true when it holds the
// listing, to be put in place by Commit_Listings.
bool Reorder_Solution_Listing();
void Report_Search_Header(std::string_view name);
void Report_Volume_Domain(float lo, float hi);
void Report_Dichotomy_Iterations(const std::array<int, 8>& it, int first, int last);
void Report_Cell_Volume(float v, int n, float m, float f, float mean, int ncalc);
void Report_System_Title(std::string_view name);
void Report_Search_Time(float seconds, std::string_view name);

// ---- Exports and cell summaries -------------------------------------------
// One solution as read back from the condensed results.
struct Summary_Entry {
    std::array<float, 6> cell_parameters{};  // a, b, c (A), alpha, beta, gamma (deg)
    std::string system_word, laue_symbol;
    float cell_volume = 0, zero_shift = 0, m_n = 0, f_n = 0;
    int n_lines = 0;
};
struct Instrument_Choice {
    bool neutron = false;
    int instrument_code = 0;  // 0 none, -1 resolution file, 1..5 menu instrument
};
struct Background_Points {
    int count = 0;
    std::vector<float> abscissas, values;
    bool available = false;
};
struct Irf_Values {
    int job = 0, geometry_code = 0, npr = 0;
    std::array<float, 3> wavelengths{}, angular_range{}, profile_values{}, asymmetry{};
    float cthm = 0, psd_value = 0;
    std::array<float, 6> resolution_values{};
    bool read_ok = false;
};
struct Export_State {
    Summary_Entry entry;
    Instrument_Choice choice;
    Background_Points background;
    Irf_Values irf;
    std::array<float, 3> own_uvw{};
    bool own_uvw_ok = false;
    // Export files refused or not written (the run then ends with status 1).
    int files_not_written = 0;
};
Export_State& export_state();
// A value that does not fit its field in a file being made (or is not
// finite): the field's name, the value and the field's width; width 0 when
// every value fits.
struct Field_Overflow {
    std::string field, value;
    int width = 0;
};
// With an overflow: the message naming the file, the field and the value,
// and true (the file is not written, an earlier one stays as it was).
bool Refuse_Overflowing_File(const std::string& name, const Field_Overflow& overflow);
inline constexpr int Max_Background_Points = 500;

// code: the input file name without its extension, directory included.
void Create_Export_Files(const std::string& code);
void Write_Cell_Summaries(const std::string& code);
// Export file of solution i: the code's directory, its file name cut before
// the first ".", "_", i and the suffix.
std::string Export_File_Name(const std::string& code, int i, std::string_view suffix);
// Reads one solution row of the condensed results (the cell, system word,
// volume and zero shift, and with_merit M(N), F(N) and N too); false when
// these do not read.
bool Read_Summary_Entry(std::string_view row, Summary_Entry& e, bool with_merit);
// The Laue-class symbol and cell-file code of a system word; false for an unknown word.
bool Laue_Symbol_Of_System(std::string_view word, std::string& laue, std::string& code);
// Writes a file through a replacement beside it; false, with a message naming
// the file, when it cannot be written.
bool Write_Text_File(const std::string& name, const std::vector<std::string>& lines);
// The control file of a solution; overflow, when given, gets the first value
// too wide for its field. Write_Pcr_Template refuses such a file.
std::vector<std::string> Pcr_Template_Lines(bool neutron, int instrument_code, Field_Overflow* overflow = nullptr);
void Write_Pcr_Template(const std::string& name, bool neutron, int instrument_code);
void Load_Background_Points(const std::string& code);
void Ask_Expo_Questions();
std::vector<std::string> Expo_Input_Lines(float wavelength, Field_Overflow* overflow = nullptr);
void Write_Expo_Input(const std::string& name, float wavelength);
bool Read_Irf_Keywords();
void Get_Resolution_UVW();
std::vector<std::string> Cry_File_Lines(int i, const Summary_Entry& e);
void Write_Cry_File(const std::string& name, int i, const Summary_Entry& e);
// A line of the cell summary; overflow, when given and still empty, gets
// M(N) or the volume when it does not fit its field.
std::string Summary_Line(const Summary_Entry& e, std::string_view date, std::string_view time,
                         Field_Overflow* overflow = nullptr);
// Two-theta (degrees) of a position given in the input unit ITYPE.
float Two_Theta_Of_Position(float x);

// Single-precision angle constants shared by the searches and the listing.
inline constexpr float Pi = 3.1415927f;
inline constexpr float Rad = Pi / 180.0f;
inline constexpr float Deg = 180.0f / Pi;

// n copies of c (none when n <= 0), and n blanks.
inline std::string rep(int n, char c) { return std::string(static_cast<std::size_t>(n > 0 ? n : 0), c); }
inline std::string sp(int n) { return rep(n, ' '); }

// Listing (unit 8) output; every record is also kept in state().listing.
void lst(std::string_view record);
// A free-format line: one blank and the text.
void lst_free(std::string_view text);

}  // namespace kestrel::bisectix
