// SPDX-License-Identifier: GPL-3.0-or-later
// Radialsum's main program. Every stop, normal or on error, waits for one
// line of standard input (the end of input ends the wait, so an unattended
// run with </dev/null ends); a stop on error shows its cause and returns a
// failure status. The output files are written only after a complete
// calculation, each whole or not at all, and the listing of a run that
// stops is not written: every file of an earlier run stays as it was.
#include "radialsum_main.hpp"

#include <cmath>
#include <csignal>
#include <cstdio>
#include <ctime>
#include <new>
#include <span>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "kestrel/core/fixed_text.hpp"
#include "kestrel/core/format.hpp"
#include "kestrel/core/outputs_in_place.hpp"
#include "kestrel/core/stop_on_signal.hpp"
#include "kestrel/core/units.hpp"
#include "kestrel/formats/formats_state.hpp"
#include "pdf_outputs.hpp"
#include "pdf_records.hpp"
#include "job_reader.hpp"
#include "pair_kinds.hpp"
#include "pdf_calc.hpp"

namespace kestrel::radialsum {

namespace {

// More points than this are refused: four arrays of them are held.
constexpr double Max_Grid_Points = 2.0e7;

void screen(std::string_view text) { core::unit_write_record(core::Stdout_Unit, text); }
void listing(std::string_view text) { core::unit_write_record(Pdf_Listing_Unit, text); }

double cpu_seconds() { return static_cast<double>(std::clock()) / CLOCKS_PER_SEC; }

std::string trimmed(std::string_view s) { return std::string(core::trim_right(s)); }

// The banner in the layout (/,/,6(A,/)): two blank lines, six lines, a blank.
std::vector<std::string> banner_records() {
    static const core::Format f("(/,/,6(a,/))");
    static constexpr std::string_view lines[] = {
        "                      ------ PROGRAM: RADIALSUM ------",
        "                      ---- Version 0.4 June 2014----",
        "    **********************************************************************",
        "    *          Calculation of PDF patterns from *.GNI files              *",
        "    **********************************************************************",
        "    Kestrel suite: pair distribution functions of crystal models",
    };
    std::vector<core::Fmt_Value> values(std::begin(lines), std::end(lines));
    std::vector<std::string> records;
    core::format_write(f, values, records);
    return records;
}

// One line of standard input; the end of input (or a closed input) counts
// as a line.
void wait_for_enter() {
    screen("");
    screen(" => Press <enter> to finish ");
    std::fflush(stdout);
    std::string answer;
    core::unit_read_line(core::Stdin_Unit, answer);
}

// The index of the first character of a path's file name.
std::size_t file_name_start(std::string_view path) {
    const std::size_t slash = path.find_last_of('/');
    return slash == std::string_view::npos ? 0 : slash + 1;
}

// The run's state that the endings need.
struct Run {
    bool listing_open = false;
    std::string listing_name;

    // The stop on error: its cause, the abort line, the wait, a failure.
    int abort(std::string_view message, std::string_view detail = {}) {
        drop_listing();
        screen("");
        // A cause of several lines (the job reader's) gives one screen line each.
        std::string_view rest = detail;
        while (!rest.empty()) {
            const std::size_t nl = rest.find('\n');
            const std::string_view part = rest.substr(0, nl);
            rest = nl == std::string_view::npos ? std::string_view{} : rest.substr(nl + 1);
            if (core::is_blank(part)) continue;
            const std::string d = trimmed(core::adjustl(part));
            screen(d.rfind("=>", 0) == 0 ? " " + d : " => " + d);
        }
        screen(" => " + trimmed(message));
        screen(" => Radialsum aborted! ");
        wait_for_enter();
        return Radialsum_Failure;
    }

    // The listing of a run that stops is incomplete: it is not written, so
    // that the listing of an earlier complete run stays as it was; the
    // screen holds the reason of the stop.
    void drop_listing() {
        if (!listing_open) return;
        listing_open = false;
        core::unit_close(Pdf_Listing_Unit, false);
        screen(" => The run stopped: no listing is written (" + listing_name + " is left as it was)");
    }
};

}  // namespace

bool Set_Pattern_Grid(PDF_Pattern& pattern, std::string& message, std::vector<std::string>* notes) {
    if (!std::isfinite(pattern.rmin) || !std::isfinite(pattern.rmax) || !std::isfinite(pattern.step)) {
        message = " The r range of the first pattern is not a number";
        return false;
    }
    // A value the job wrote (not 0, which stands for one not given) that the
    // grid cannot take is replaced, and the replacement is said.
    const auto number = [](float v) { return std::string(core::trim(core::fmt_fixed(v, 12, 4))); };
    const auto replaced = [&](float& value, float used, std::string_view name, std::string_view limit) {
        if (value != 0.0f && notes != nullptr)
            notes->push_back(" => Warning! " + std::string(name) + " = " + number(value) +
                             " of the first pattern is below " + std::string(limit) + ": " + number(used) +
                             " is used");
        value = used;
    };
    if (pattern.rmax < 1.01f) replaced(pattern.rmax, 20.0f, "rmax", "1.01");
    if (pattern.rmin < 0.1f) replaced(pattern.rmin, 0.1f, "rmin", "0.1");
    if (pattern.step < 0.005f) replaced(pattern.step, 0.01f, "step", "0.005");
    const float span = (pattern.rmax - pattern.rmin) / pattern.step;
    if (span <= -0.5f) {
        message = " The r range of the first pattern is empty: rmax = " + core::fmt_fixed(pattern.rmax, 0, 4) +
                  " is below rmin = " + core::fmt_fixed(pattern.rmin, 0, 4);
        return false;
    }
    if (static_cast<double>(span) + 1.0 > Max_Grid_Points) {
        message = " The r range of the first pattern holds too many points (step " +
                  core::fmt_fixed(pattern.step, 0, 4) + " from " + core::fmt_fixed(pattern.rmin, 0, 4) + " to " +
                  core::fmt_fixed(pattern.rmax, 0, 4) + ")";
        return false;
    }
    const int n = static_cast<int>(std::lround(span)) + 1;  // halves away from zero
    // The four arrays of the pattern and the calculation's three of the
    // same size.
    const double bytes = 7.0 * sizeof(float) * static_cast<double>(n);
    if (const double available = Available_Memory_Bytes(); bytes > available) {
        message = " The r grid of the first pattern (" + std::to_string(n) + " points) needs about " +
                  Memory_Text(bytes) + ", " + Memory_Text(bytes - available) + " more than the " +
                  Memory_Text(available) + " available";
        return false;
    }
    Allocate_PDF_Pattern(pattern, n);
    for (int i = 0; i < n; ++i)
        pattern.x[static_cast<std::size_t>(i)] = pattern.rmin + static_cast<float>(i) * pattern.step;
    return true;
}

namespace {

int run_job(std::span<const std::string> args, Run& run) {
    const double t0 = cpu_seconds();
    std::string time_unit = " seconds";

    // The banner.
    const std::vector<std::string> banner = banner_records();
    for (const std::string& line : banner) screen(line);

    // The job's code: the argument, or asked for.
    std::string code;
    if (!args.empty()) {
        code = Code_From_Argument(args[0]);
    } else {
        std::fputs(" => Code of the file xx.gni (give xx): ", stdout);
        std::fflush(stdout);
        std::string answer;
        if (core::unit_read_line(core::Stdin_Unit, answer) != 0) answer.clear();
        code = std::string(core::trim(answer));
    }
    if (code.empty()) return run.abort("No input file provided!");

    // The job file.
    const std::string job_file = code + ".gni";
    if (!core::file_exists(job_file)) return run.abort(" File: " + job_file + " doesn't exist!");

    // The output code and the listing.
    const std::string out_code = Output_Code_Of(code);
    {
        const std::string name = out_code + "_pdf.out";
        std::string why;
        // Written beside its name and put in place when the run is complete.
        if (core::unit_open_staged(Pdf_Listing_Unit, name, &why) != 0)
            return run.abort(" The listing " + name + " cannot be written", why);
        run.listing_open = true;
        run.listing_name = name;
    }
    for (const std::string& line : banner) listing(line);

    // The job.
    screen(" => Reading the input file ...");
    formats::Clear_Format_Error();
    pdf_job_reader().listing_unit = Pdf_Listing_Unit;
    bool ok = true;
    Read_Pdf_Job(code, "GNI", ok);
    PDF_Job& job = pdf_job();
    if (!ok || job.Patterns.empty() || job.Phases.empty()) {
        std::string why = trimmed(pdf_job_reader().message);
        if (why.empty() && formats::Format_Error_Flag()) why = trimmed(formats::Format_Error_Message());
        return run.abort(" Error reading the file: " + job_file, why);
    }

    // The pair kinds and weights.
    screen(" => Initializing and allocating resources...");
    if (std::string why; !Set_Pdf_Radiation(why)) return run.abort(why);

    // The radiation said on the screen.
    PDF_Pattern& pattern = job.Patterns.front();
    if (pattern.radiation == 0) screen(" => Calculations of PDF for X-rays");
    if (pattern.radiation == 1) screen(" => Calculations of PDF for Neutrons");

    // The grid.
    std::vector<std::string> grid_notes;
    if (std::string why; !Set_Pattern_Grid(pattern, why, &grid_notes)) return run.abort(why);
    for (const std::string& note : grid_notes) {
        screen(note);
        listing(note);
    }

    // The names the writers take.
    pattern.pdf_file = out_code;
    PDF_Phase& phase = job.Phases.front();
    phase.write_pairs = true;
    phase.pairs_file = out_code + "_pairs.lst";

    // The pair distribution of the first phase in the first pattern.
    if (std::string why; !Calc_Pair_Distribution(1, 1, pattern, why)) return run.abort(why);
    // G(r) without its pairs: the listing says why the pairs listing holds none.
    if (const std::string& why = pair_histogram().not_kept; !why.empty())
        listing(" => Warning! " + why + ": the pairs are not listed in " + trimmed(phase.pairs_file));

    // This program has no observed pattern; the calculated one
    // takes its place in the profile file.
    if (!pattern.ycalc.empty()) {
        for (std::size_t q = 0; q < pattern.yobs.size() && q < pattern.ycalc.size(); ++q)
            pattern.yobs[q] = pattern.ycalc[q];
    } else {
        pattern.yobs.clear();
    }

    // The files, each whole or not at all. The XYDATA title names
    // the phase's formula (read or calculated), else its title, else the job.
    const std::string xys = out_code + ".xys";
    screen(" => Writing Files: " + trimmed(phase.pairs_file) + ", " + xys + ", " + out_code + ".prf");
    std::string formula = trimmed(phase.chem_form);
    if (formula.empty()) formula = trimmed(core::adjustl(phase.title));
    if (formula.empty()) formula = out_code;
    // A value that a field cannot hold stops the run before any file is
    // replaced; the three files then go in place together.
    const std::string prf = Pdf_Prf_Name(out_code);
    for (const auto& [name, bad] : {std::pair{xys, Gr_File_Unwritable(pattern)},
                                    std::pair{prf, Pdf_Prf_Unwritable(pattern)}})
        if (!bad.empty())
            return run.abort(" Error writing the output files",
                             name + ": " + bad + ": no output file is written (the files of an earlier run are "
                                                 "left as they were)");
    const PDF_Job& done = pdf_job();
    const std::span<const PDF_Phase> phases(done.Phases.data(),
                                            std::min(static_cast<std::size_t>(std::max(done.Num_Phases, 0)),
                                                     done.Phases.size()));
    const Pair_Histogram& histogram = pair_histogram();
    const Output_File files[] = {
        {trimmed(phase.pairs_file),
         Pairs_List_Records(histogram, phase.chem_form,
                            histogram.not_kept.empty() ? Pair_Kind_Columns_Of(1, 1) : Pair_Kind_Columns{})},
        {xys, Gr_File_Records(pattern, formula)},
        {prf, Pdf_Prf_Records(pattern, phases, prf)},
    };
    // The listing, complete now, goes in place with them. A stop signal
    // that comes while they are renamed is taken once all are in place:
    // the files are then written, and it just ends the program, as it does
    // at the last prompt.
    std::string why;
    bool placed = false;
    {
        core::Stop_Signals_Held held;
        const int listing_unit[] = {Pdf_Listing_Unit};
        placed = Write_Output_Set(files, why, run.listing_open ? std::span<const int>(listing_unit)
                                                               : std::span<const int>());
        run.listing_open = false;
        if (placed) core::Set_Stop_Signal_Handler(SIG_DFL);
    }
    if (!placed) return run.abort(" Error writing the output files", why);

    // The processor time of the run.
    const auto elapsed = static_cast<float>(cpu_seconds() - t0);
    float factor = 1.0f;
    Cpu_Time_Unit(elapsed, factor, time_unit);
    time_unit.resize(8, ' ');
    screen(" => CPU-time used for everything: " + core::fmt_fixed(elapsed * factor, 10, 4) + time_unit);

    // The last prompt.
    wait_for_enter();
    return Radialsum_Success;
}

}  // namespace

std::string Code_From_Argument(std::string_view argument) {
    std::string code(core::trim(argument));
    const std::size_t dot = code.rfind('.');
    if (dot != std::string::npos && dot >= file_name_start(code)) code.resize(dot);
    return code;
}

std::string Output_Code_Of(std::string_view code) {
    const std::size_t at = code.find("_new", file_name_start(code));
    return std::string(at == std::string_view::npos ? code : code.substr(0, at));
}

int Run_Radialsum(std::span<const std::string> args) {
    Reset_PDF_Job();
    Run run;
    try {
        return run_job(args, run);
    } catch (const std::bad_alloc&) {
        return run.abort(" Not enough memory for this job");
    } catch (const std::length_error&) {
        return run.abort(" Not enough memory for this job");
    }
}

}  // namespace kestrel::radialsum
