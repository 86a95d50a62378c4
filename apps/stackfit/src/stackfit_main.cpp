// SPDX-License-Identifier: GPL-3.0-or-later
// Stackfit's run: the scattering-factor file, the input name, the reading of
// the structure input file, the transfer to the engine, the engine's set-up
// and symmetry, the listing with the banner and the model echo, and the
// simulated powder pattern with Poisson counts. Every result file is written
// beside its target and renamed over it when complete, so a failed run
// leaves earlier results intact; an abnormal end gives a failure status.
#include "stackfit_main.hpp"

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <deque>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <system_error>
#include <vector>

#include "driver.hpp"
#include "engine.hpp"
#include "input_syntax.hpp"
#include "kestrel/instrument/pattern_import.hpp"
#include "kestrel/instrument/pattern_ops.hpp"
#include "kestrel/optim/fit_report.hpp"
#include "kestrel/optim/lm_fit.hpp"
#include "refinable.hpp"
#include "result_files.hpp"
#include "spectrum_cost.hpp"
#include "kestrel/core/fixed_text.hpp"
#include "kestrel/core/format.hpp"
#include "kestrel/core/random.hpp"
#include "kestrel/core/replacement_file.hpp"
#include "kestrel/core/suite_directory.hpp"
#include "kestrel/core/text_utils.hpp"
#include "kestrel/core/units.hpp"
#include "section_readers.hpp"

namespace kestrel::stackfit {

namespace fs = std::filesystem;

namespace {

constexpr int Listing_Unit = 20;
constexpr int Result_Unit = 25;
constexpr int New_Input_Unit = 27;
constexpr int Scene_Unit = 28;
// A fit that stops on the step-size test above this reduced chi-square has
// not converged: a fit that does is near 1, and one whose model lacks some
// of the pattern's features a few times that.
constexpr float Not_Converged_Chi2 = 10.0f;

std::string trimmed(std::string_view s) { return std::string(core::trim(s)); }

void console(std::string_view line) { console_line(line); }

// Writes a record on a unit of lib/core's table.
void put(int unit, std::string_view line) { core::unit_write_record(unit, line); }

// "data.sfc" in the suite folder KESTREL names; without KESTREL the one in
// the working directory, else the suite's own beside the program
// (bin/../share/kestrel).
std::string scattering_file_path() {
    const char* value = std::getenv("KESTREL");
    if (value && !trimmed(value).empty()) return (fs::path(core::Suite_Directory()) / "data.sfc").string();
    std::error_code ec;
    if (fs::exists("data.sfc", ec)) return "data.sfc";
    const std::string suite = core::Suite_File("data.sfc");
    return suite.empty() ? std::string("data.sfc") : suite;
}

// The run's base name: the input name without its last extension (a dot
// inside a directory name is not one); a stem ending in "_new" loses that
// suffix, as the refined input "model_new.skf" belongs to the run of "model".
struct Run_Names {
    std::string base;
    bool is_new_input = false;
};
Run_Names run_names(const std::string& input) {
    Run_Names n;
    if (!Output_Base_Name(input, n.base)) return n;
    const std::string stem = fs::path(n.base).filename().string();
    if (stem.size() > 4 && stem.compare(stem.size() - 4, 4, "_new") == 0) {
        n.base.resize(n.base.size() - 4);
        n.is_new_input = true;
    }
    return n;
}

// The whole contents of a file; false when it cannot be read.
bool file_bytes(const std::string& name, std::string& bytes) {
    std::ifstream in(name, std::ios::binary);
    if (!in) return false;
    std::ostringstream s;
    s << in.rdbuf();
    bytes = s.str();
    return !in.bad();
}

// Writes bytes as the file name through a temporary renamed over it.
bool replace_file(const std::string& name, std::string bytes, std::string& error) {
    core::Replacement_File out;
    if (!out.open(name)) {
        error = out.error();
        return false;
    }
    out.write(bytes);
    if (out.commit()) return true;
    error = out.error();
    return false;
}

// The refined input accepted as the model: base + ".skf" replaced by the
// contents of the "_new" file. The file it replaces is kept first as
// base + ".skf.bak" (a name no result of a run takes), which the next
// acceptance replaces; a model that already holds the refined input is left
// as it is, so that the kept file stays the one replaced last. The lines
// said on the screen go to the listing too (notes).
bool accept_new_input(const std::string& base, const std::string& new_input, std::vector<std::string>& notes) {
    const std::string target = base + ".skf";
    const std::string kept = target + ".bak";
    auto say = [&](const std::string& line) {
        console(line);
        notes.push_back(line);
    };
    std::string refined, old;
    if (!file_bytes(new_input, refined)) {
        say(" => ERROR: " + new_input + " cannot be read: " + target + " is not replaced");
        return false;
    }
    std::error_code ec;
    const bool had_model = fs::exists(target, ec);
    if (had_model && !file_bytes(target, old)) {
        say(" => ERROR: " + target + " cannot be read to be kept: it is not replaced by " + new_input);
        return false;
    }
    if (had_model && old == refined) {
        say(" => " + target + " already holds " + new_input + ": it is not replaced");
        return true;
    }
    std::string error;
    if (had_model && !replace_file(kept, old, error)) {
        say(" => ERROR: " + target + " cannot be kept as " + kept + " (" + error + "): it is not replaced by " +
            new_input);
        return false;
    }
    if (!replace_file(target, refined, error)) {
        say(" => ERROR: " + target + " cannot be replaced by " + new_input + " (" + error + ")");
        return false;
    }
    if (had_model)
        say(" => " + target + " replaced by " + new_input + "; the file it replaced is kept as " + kept);
    else
        say(" => " + target + " written from " + new_input);
    return true;
}

double cpu_seconds() { return static_cast<double>(std::clock()) / CLOCKS_PER_SEC; }

// A result file of header lines and values eight to a line (F12.decimals),
// written beside its target and renamed over it when complete.
bool write_result_file(const std::string& name, const std::vector<std::string>& header,
                       const std::vector<float>& values, int decimals) {
    std::string message;
    if (core::unit_open_staged(Result_Unit, name, &message) != 0) {
        console(" => ERROR: The output file " + name + " cannot be created: " + message);
        return false;
    }
    for (const std::string& line : header) put(Result_Unit, line);
    std::string line;
    for (std::size_t i = 0; i < values.size(); ++i) {
        // A value that would fill its 12 columns (counts of 10^8 and more)
        // is widened to keep a blank before it: readers split the values at
        // blanks.
        std::string field;
        for (int w = 12; w <= 48; w += 4) {
            field.clear();
            core::put_fixed(field, values[i], w, decimals);
            if (field[0] == ' ') break;
        }
        line += field;
        if ((i + 1) % 8 == 0 || i + 1 == values.size()) {
            put(Result_Unit, line);
            line.clear();
        }
    }
    if (core::unit_close(Result_Unit) != 0) {
        console(" => ERROR: The output file " + name + " could not be completed: " + core::unit_last_error());
        return false;
    }
    return true;
}

// The simulated powder pattern: Poisson counts about background + scale x
// the pattern, the broadened one (or the raw one when no broadening was
// asked for). Header: "!" and the name; 2theta min, step and max in degrees.
bool write_powder_file(const std::string& name) {
    const Stack_Model& m = stack_model();
    const Stack_Input& in = stack_input();
    const Run_Settings& run = run_settings();
    const std::uint64_t seed =
        run.poisson_seed_fixed ? run.poisson_seed
                               : static_cast<std::uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count());
    const int words[2] = {static_cast<int>(seed & 0xffffffffu), static_cast<int>(seed >> 32)};
    core::set_random_seed(words);
    // The range of the points written, as the engine calculated them: a
    // reader takes the number of values from it.
    std::string range_line;
    const double step = 2.0 * m.d_theta * m.rad_to_deg;
    const double first = m.th2_min * m.rad_to_deg;
    core::put_fixed(range_line, static_cast<float>(first), 12, 4);
    core::put_fixed(range_line, static_cast<float>(step), 12, 4);
    core::put_fixed(range_line, static_cast<float>(first + (std::max(m.spectrum_points, 1) - 1) * step), 12, 4);
    const std::vector<double>& pattern = m.broadening_kind == 0 ? m.spectrum : m.broadened_spectrum;
    std::vector<float> counts(static_cast<std::size_t>(std::max(m.spectrum_points, 0)));
    for (std::size_t i = 0; i < counts.size(); ++i) {
        const double mean = in.bckg_level + in.Scale_Factor * pattern[i];
        // Whole counts hold 2^31 - 1 at most; far beyond 10^9 the Poisson
        // law is its normal limit.
        if (mean > 1.0e9) {
            float z = 0;
            core::Draw_Normal(z);
            counts[i] = static_cast<float>(std::round(mean + std::sqrt(mean) * z));
            continue;
        }
        int count = 0;
        core::Draw_Poisson(static_cast<float>(mean), count);
        counts[i] = static_cast<float>(count);
    }
    return write_result_file(name, {" ! " + name, range_line}, counts, 2);
}

// The streak: ln(I) + 20 of every interval, I the unbroadened streak or
// the broadened one. Header: "!", the name, h and k; then l0, dl and l1.
bool write_streak_file(const std::string& name, bool unbroadened) {
    const Stack_Model& m = stack_model();
    std::string title = " ! " + name + " h = ";
    core::put_list_int(title, m.h_streak);
    title += " k = ";
    core::put_list_int(title, m.k_streak);
    std::string limits;
    core::put_int(limits, m.l0_streak, 3);
    core::put_fixed(limits, m.dl_streak, 10, 4);
    core::put_int(limits, m.l1_streak, 3);
    const std::vector<double>& streak = unbroadened ? m.spectrum : m.broadened_spectrum;
    std::vector<float> values(static_cast<std::size_t>(std::max(m.spectrum_points, 0)));
    for (std::size_t i = 0; i < values.size(); ++i) values[i] = std::log(static_cast<float>(streak[i])) + 20.0f;
    return write_result_file(name, {title, limits}, values, 5);
}

// The folder of the input file: a relative name inside the input (the
// observed pattern, the background file) is looked for there first, then in
// the current directory, so that a job runs from any folder and a stored job
// run from its own folder reads as before.
std::string input_directory;

std::string beside_input(const std::string& name) {
    const fs::path p(name);
    if (name.empty() || p.is_absolute() || input_directory.empty()) return name;
    std::error_code ec;
    const fs::path there = fs::path(input_directory) / p;
    return fs::exists(there, ec) ? there.string() : name;
}

// The observed pattern of a refinement, its range when the input gave
// none, the streak limits of an observed streak, and the backgrounds. false
// (the reader's message printed) when something named cannot be read.
bool Read_Observed_Data() {
    Run_Settings& run = run_settings();
    Stack_Model& m = stack_model();
    const Experimental_Settings& e = run.experimental;
    instrument::Diffraction_Pattern& pattern = run.pattern;
    console(" => Reading Pattern file=" + trimmed(e.pattern_file));
    pattern = instrument::Diffraction_Pattern{};
    instrument::Import_Pattern_File(beside_input(trimmed(e.pattern_file)), pattern, trimmed(e.pattern_format));
    if (instrument::Pattern_Error() || pattern.npts < 1) {
        std::string message = instrument::Pattern_Error() ? trimmed(instrument::Pattern_Error_Message())
                                                          : "no points were read";
        const int line = instrument::Pattern_Error_Line();
        console(" => ERROR reading the pattern file " + trimmed(e.pattern_file) +
                (line > 0 ? " at line " + std::to_string(line) : std::string()) + ": " + message);
        return false;
    }
    if (pattern.npts > Max_Spectrum_Points) {
        console(" => ERROR: the pattern file " + trimmed(e.pattern_file) + " has " +
                std::to_string(pattern.npts) + " points; at most " + std::to_string(Max_Spectrum_Points) +
                " can be calculated");
        return false;
    }
    const float first = pattern.x[0], last = pattern.x[pattern.npts - 1];
    const float step = pattern.npts > 1 ? (last - first) / static_cast<float>(pattern.npts - 1) : 0.0f;
    const bool range_given = m.th2_min > 1e-7 || m.th2_max > 1e-7 || m.d_theta > 1e-7;
    if (!range_given && !e.exp_streak) {
        if (!(step > 0)) {
            console(" => ERROR: the pattern file " + trimmed(e.pattern_file) +
                    " has no increasing 2theta range");
            return false;
        }
        run.th2_range_deg = {first, last, step};
        m.th2_min = first * m.deg_to_rad;
        m.th2_max = last * m.deg_to_rad;
        m.d_theta = 0.5 * step * m.deg_to_rad;
        m.spectrum_points = static_cast<int>(std::lround((last - first) / step)) + 1;
    }
    if (e.exp_streak) {
        m.l0_streak = static_cast<int>(first);
        m.l1_streak = static_cast<int>(last);
        m.dl_streak = step;
    }
    if (stack_input().bgr_inter) {
        console(" => Reading Background file=" + trimmed(e.bgr_inter_file));
        instrument::Load_Background_Points(beside_input(trimmed(e.bgr_inter_file)), e.bgr_inter_mode, pattern);
        if (instrument::Pattern_Error()) {
            console(" => ERROR reading the background file " + trimmed(e.bgr_inter_file) + ": " +
                    trimmed(instrument::Pattern_Error_Message()));
            return false;
        }
    }
    if (stack_input().n_bgr_patterns >= 1) {
        bool ok = true;
        Read_Background_Patterns(ok);
        if (!ok) {
            console(" => " + trimmed(input_reader().read_error_message));
            return false;
        }
    }
    return true;
}

// Opens a result on a unit (staged), lets write() fill it and closes it, so
// that the file appears complete or not at all.
template <class Writer>
bool write_on_unit(int unit, const std::string& name, Writer write) {
    std::string message;
    if (core::unit_open_staged(unit, name, &message) != 0) {
        console(" => ERROR: The output file " + name + " cannot be created: " + message);
        return false;
    }
    const bool written = write();
    if (!written) {
        core::unit_close(unit, false);  // the temporary goes, an old file stays
        return false;
    }
    if (core::unit_close(unit) != 0) {
        console(" => ERROR: The output file " + name + " could not be completed: " + core::unit_last_error());
        return false;
    }
    return true;
}

// The background the fit adds to the calculated pattern: the points'
// background, the Chebyshev polynomial and the scaled background patterns.
void Total_Background(instrument::Diffraction_Pattern& pattern) {
    pattern.background.resize(static_cast<std::size_t>(std::max(pattern.npts, 0)), 0.0f);
    Add_Fitted_Background(pattern.background);
}

// The least-squares fit of the refinable parameters to the observed
// pattern, its report, and the model, pattern and residuals at the final
// parameters (the fit's last evaluation may have been a rejected trial).
bool Run_Refinement() {
    Run_Settings& run = run_settings();
    Stack_Input& in = stack_input();
    console(" => Start LMA refinement");
    const int npts = run.pattern.npts;
    const int npar = run.fit_conditions.free_count;
    Reset_Spectrum_Cost(npar);
    const std::string mismatch = Calculated_Grid_Mismatch();
    if (!mismatch.empty()) {
        console(" => ERROR: " + mismatch);
        return false;
    }
    std::vector<float> fvec(static_cast<std::size_t>(npts), 0.0f);
    if (npar >= 1) {
        float chi2 = 0;
        std::string message;
        optim::LM_Fit_Forward_Diff(Spectrum_Cost, npts, run.fit_conditions, run.fit_parameters, chi2, message);
        optim::Write_Fit_Results_Model(chi2, core::Stdout_Unit, run.fit_conditions, run.fit_parameters);
        optim::Write_Fit_Results_Model(chi2, Listing_Unit, run.fit_conditions, run.fit_parameters);
        // The step-size test also stops a fit stuck far from the pattern
        // (the shifts vanish in a false minimum): at a reduced chi-square far
        // above 1 that stop is no convergence.
        const bool step_stop = message.find("x and the solution") != std::string::npos;
        if (step_stop && !(chi2 <= Not_Converged_Chi2)) {
            std::string warning = " => WARNING: The fit did NOT converge: it stopped on the step-size test at Chi2 =";
            core::put_fixed(warning, chi2, 12, 5);
            warning += ", far above 1";
            for (const std::string& line :
                 {warning, std::string("    (the model is far from the pattern; check the start values)")}) {
                console(line);
                put(Listing_Unit, line);
            }
        } else {
            console(" => " + trimmed(message));
        }
        Apply_Final_Shifts(std::span<const float>(run.fit_parameters.values.data(), npar), in);
    }
    bool ok = true;
    Recompute_Pattern(ok);
    if (!ok) {
        console(" => Error calculating spectrum, please check the input parameters");
        return false;
    }
    float chi2 = 0, R = 0;
    Spectrum_Residuals(run.pattern, fvec, chi2, R);
    std::string line = " => Final parameters:   R-Factor = ";
    core::put_fixed(line, R, 12, 5);
    line += "   Chi2 = ";
    core::put_fixed(line, chi2, 12, 5);
    console(line);
    put(Listing_Unit, line);
    const int unweighted = spectrum_cost_state().zero_weight_points;
    if (unweighted > 0) {
        const std::string note = " => " + std::to_string(unweighted) +
                                 " observed points have no weight (variance 0 or less, or a calculated "
                                 "value that is not finite)";
        console(note);
        put(Listing_Unit, note);
    }
    return true;
}

// The settings the model echo prints beside the model.
void Fill_Refinement_Settings() {
    const Stack_Input& in = stack_input();
    const Run_Settings& run = run_settings();
    stack_model().calculation_kind = run.calc_type;
    stack_model().refine_mode = run.run_mode;
    Refinement_Settings& r = stack_model().refinement_settings;
    r.scale_factor = in.Scale_Factor;
    r.background_level = in.bckg_level;
    r.local_optimizer = trimmed(run.local_opt.method);
    r.MXFUN = run.local_opt.MXFUN;
    r.EPS = run.local_opt.EPS;
    r.IOUT = run.local_opt.IOUT;
    r.ACC = run.local_opt.ACC;
    r.CORRMAX = run.fit_conditions.corr_threshold;
    r.MAXFUN = run.fit_conditions.max_cycles;
    r.TOL = run.fit_conditions.tolerance;
    r.NPRINT = run.fit_conditions.print_interval;
    r.boxp_given = run.fit_conditions.limit_changes;
    r.BOXP = run.fit_conditions.change_limit_percent;
    r.observed_file = trimmed(run.experimental.pattern_file);
    r.observed_format = trimmed(run.experimental.pattern_format);
    r.excluded_regions = run.experimental.excluded_regions;
}

}  // namespace

bool Set_Up_Engine() {
    if (!GET_G()) return false;
    if (stack_model().draw_sequence && !GETLAY()) return false;
    Set_Reciprocal_Constants();
    // The size of a powder pattern's work is known from the cell and the
    // range: refused before the set-up and the symmetry tests start.
    const int kind = run_settings().calc_type;
    if (kind != 1 && kind != 4 && !run_settings().experimental.exp_streak && !Powder_Work_Ok()) return false;
    Reset_Stack_Work();
    bool ok = true;
    OPTIMZ_And_Symmetry(ok);
    return ok;
}

[[noreturn]] void Press_Enter_To_Finish(int status) {
    console(" => Press <Enter> to finish ...");
    std::string answer;
    core::unit_read_line(core::Stdin_Unit, answer);  // the end of input ends it as well
    core::close_all_units();
    std::fflush(stdout);
    std::exit(status);
}

int Stackfit_Run(const std::vector<std::string>& args) {
    Stack_Model& m = stack_model();
    Run_Settings& run = run_settings();
    m.pi = 3.141592653589793;
    m.two_pi = 6.283185307179586;
    m.deg_to_rad = 0.017453292519943295;
    m.rad_to_deg = 57.29577951308232;
    m.scattering_file_name = scattering_file_path();
    m.input_unit = core::Stdin_Unit;

    std::string input_name;
    if (!args.empty()) {
        input_name = args[0];
        Show_Banner();
    } else {
        Show_Banner();
        std::fputs(" => Enter the complete name of the structure input file: ", stdout);
        std::fflush(stdout);
        if (core::unit_read_line(core::Stdin_Unit, input_name) != 0) input_name.clear();
        input_name = trimmed(input_name);
    }
    const double start = cpu_seconds();

    std::error_code ec;
    if (!fs::is_regular_file(m.scattering_file_name, ec)) {
        console(" => ERROR: The scattering factor file '" + m.scattering_file_name + "' does not exist.");
        console(" => Set KESTREL to the suite folder that holds data.sfc.");
        console(" => Stackfit was terminated abnormally!");
        return 1;
    }

    input_directory = fs::path(input_name).parent_path().string();
    const Run_Names names = run_names(input_name);
    std::vector<std::string> acceptance_notes;
    if (names.is_new_input && fs::is_regular_file(input_name, ec))
        accept_new_input(names.base, input_name, acceptance_notes);

    bool ok = true;
    Read_Input_File(input_name, ok);
    // STACKFIT_SEED (a whole number) fixes the seeds of the simulated counts
    // and of drawn layer sequences: reproducible runs for tests and checks.
    if (const char* seed = std::getenv("STACKFIT_SEED")) {
        char* end = nullptr;
        const unsigned long long value = std::strtoull(seed, &end, 10);
        if (end != seed && *end == '\0') {
            run.poisson_seed_fixed = m.sequence_seed_fixed = true;
            run.poisson_seed = m.sequence_seed = value;
        }
    }

    bool named = false;
    std::string listing_name, listing_stem;
    // The base is that of the model's own name ("m_new.skf" is a run of "m").
    const std::string model_name = names.base + ".skf";
    Make_Output_Name(model_name, listing_name, ".out", named, run.replace_files);
    if (!named) {
        console(" => Stackfit was terminated abnormally!");
        return 1;
    }
    listing_stem = listing_name.substr(0, listing_name.size() - 4);
    std::string message;
    if (core::unit_open_staged(Listing_Unit, listing_name, &message) != 0) {
        console(" => ERROR: The listing " + listing_name + " cannot be created: " + message);
        console(" => Stackfit was terminated abnormally!");
        return 1;
    }
    Show_Banner(Listing_Unit);
    for (const std::string& note : acceptance_notes) put(Listing_Unit, note);

    // Whether the listing replaces one of an earlier run: a run that ends
    // abnormally then leaves that one as it was.
    const bool listing_existed = fs::exists(fs::symlink_status(listing_name, ec));
    const Input_Reader& reader = input_reader();
    if (reader.read_error || !ok) {
        // A failure told on the console only has its reason in the lines
        // above; the file and the line are said here.
        std::string where = trimmed(input_name);
        if (reader.failed_line > 0) where += ", line " + std::to_string(reader.failed_line);
        console(" => ERROR in " + where + ": " +
                (reader.read_error_message.empty() ? std::string("the structure input file cannot be read")
                                                   : trimmed(reader.read_error_message)));
        // Nothing but the banner would stand in it: no listing is written,
        // and no numbered name is taken.
        core::unit_close(Listing_Unit, false);
        return 1;
    }
    // The screen's lines from here on are kept: the listing of a run that
    // stops ends with the last of them, the message that stopped it among
    // them (the screen may hold it alone: the pattern file's error, with its
    // file and line).
    std::deque<std::string> screen_lines;
    // The log points at this run's lines only while the run lasts: it is
    // reset on every way out, an exception included, so that a later run
    // in the same process never writes into a dead object.
    struct Console_Log_Scope {
        Stack_Model& model;
        Console_Log_Scope(Stack_Model& owner, std::deque<std::string>& lines) : model(owner) {
            model.console_log = &lines;
        }
        Console_Log_Scope(const Console_Log_Scope&) = delete;
        Console_Log_Scope& operator=(const Console_Log_Scope&) = delete;
        ~Console_Log_Scope() { model.console_log = nullptr; }
    } console_log_scope(m, screen_lines);
    console(" => Structure input file read in");
    Model_To_Engine(stack_input());

    auto end_run = [&](bool normal) -> int {
        m.console_log = nullptr;
        if (!normal) {
            put(Listing_Unit, "");
            put(Listing_Unit, " => The run stopped; the last lines on the screen were:");
            for (const std::string& line : screen_lines) put(Listing_Unit, line);
        }
        console(normal ? " => Stackfit ended normally...." : " => Stackfit was terminated abnormally!");
        const double t = cpu_seconds() - start;
        const int minutes = static_cast<int>(t / 60.0);
        const double seconds = (t / 60.0 - minutes) * 60.0;
        std::string line = " => Total CPU-time: ";
        core::put_int(line, minutes, 4);
        line += " minutes and ";
        core::put_fixed(line, seconds, 8, 4);
        line += " seconds";
        console(line);
        if (!normal) put(Listing_Unit, " => Stackfit was terminated abnormally!");
        put(Listing_Unit, line);
        // The listing of a failed run is kept under a name of its own; it
        // never replaces the complete listing of an earlier run.
        core::unit_close(Listing_Unit, normal || !listing_existed);
        return normal ? 0 : 1;
    };
    if (!ok) return end_run(false);
    if (run.run_mode == 3) {
        console(" => ERROR: LOCAL_OPTIMIZER " + trimmed(run.local_opt.method) +
                " is not available: the refinement method that exists is LMA (Levenberg-Marquardt);");
        console("    give LMA with CORRMAX, MAXFUN, TOL and NPRINT in CALCULATION.");
        put(Listing_Unit, " => ERROR: LOCAL_OPTIMIZER " + trimmed(run.local_opt.method) +
                              " is not available: the refinement method that exists is LMA");
        return end_run(false);
    }

    if (!Read_Scattering_Factors()) return end_run(false);
    Set_Refine_Flags();
    if (run.run_mode != 0 && !Read_Observed_Data()) return end_run(false);

    // The engine's set-up, then the symmetry, found or checked: its tests
    // need the limits and the threshold that the set-up derives, and the
    // integration sector follows from the group they confirm.
    const bool symmetry_unknown = m.symmetry_code == Symmetry_Unknown;
    if (!Set_Up_Engine()) return end_run(false);
    if (symmetry_unknown) {
        console(" => Diffraction point symmetry is " + m.point_group_name);
        if (m.symmetry_code != 1 && m.tolerance > 0) {
            std::string line = "    to within a tolerance of one part in ";
            core::put_int(line, std::lround(1.0 / m.tolerance), 6);
            console(line);
        }
    }
    Fill_Refinement_Settings();
    DUMP(input_name, Listing_Unit);
    Check_Overlap();
    Coordinates_To_Phases();

    run.base_name = names.base;
    run.model_name = model_name;
    run.listing_name = listing_name;
    run.listing_stem = listing_stem;
    // A result's name: with REPLACE_FILES the model's base and the
    // extension, else the listing's numbered stem and the extension.
    auto result_name = [&](std::string_view extension, std::string& name) {
        if (!run.replace_files) {
            name = listing_stem + std::string(extension);
            return true;
        }
        bool named_result = false;
        Make_Output_Name(model_name, name, extension, named_result, true);
        return named_result;
    };
    if (run.run_mode == 0) {
        console(" => Start simulation");
        switch (run.calc_type) {
        case 3: {
            console(" => Calculating powder diffraction pattern");
            GOSPEC(input_name, listing_name, ok);
            if (!ok) return end_run(false);
            std::string dat;
            if (!result_name(".dat", dat)) return end_run(false);
            if (!write_powder_file(dat)) return end_run(false);
            break;
        }
        case 1: {
            console(" => Calculating intensity along a streak");
            Streak_Driver(input_name, listing_name, ok);
            if (!ok) return end_run(false);
            std::string dat;
            if (!result_name(".dat", dat)) return end_run(false);
            if (!write_streak_file(dat, run.unbroaden)) return end_run(false);
            break;
        }
        case 4: {
            std::string sadp_name;
            Write_SADP(model_name, sadp_name, ok, run.replace_files, listing_stem);
            if (!ok) return end_run(false);
            break;
        }
        default:
            console(" => Unknown function type.");
            return end_run(false);
        }
    } else if (run.run_mode == 4) {
        if (!Run_Refinement()) return end_run(false);
        std::string prf;
        if (!result_name(".prf", prf)) return end_run(false);
        // The profile file shows the whole background the fit used.
        instrument::Diffraction_Pattern shown = run.pattern;
        Total_Background(shown);
        if (!write_on_unit(Result_Unit, prf, [&] { return Write_PRF(shown, Result_Unit); }))
            return end_run(false);
        const std::string new_input = names.base + "_new.skf";
        if (!write_on_unit(New_Input_Unit, new_input,
                           [&] { return Write_New_Input(stack_input(), New_Input_Unit); }))
            return end_run(false);
    } else {
        console(" => Problems reading mode ");
        return end_run(false);
    }
    if (input_reader().scene_seq) {
        std::string qsc;
        if (!result_name(".qsc", qsc)) return end_run(false);
        // A sequence refused is no failure of the run: its scene is not
        // written (an earlier one stays), the console says why.
        bool refused = false;
        if (!write_on_unit(Scene_Unit, qsc, [&] {
                refused = !Write_Stack_Scene(Scene_Unit);
                return !refused;
            }) &&
            !refused)
            return end_run(false);
    }
    return end_run(true);
}

}  // namespace kestrel::stackfit
