// SPDX-License-Identifier: GPL-3.0-or-later
// mergix's main program. The settings come from code.red or from five
// questions; the reflections are read and ordered, the merge stage writes
// its listing, merged and rejected records in memory, and only a run that
// completes writes code.out, code.int and code.rej (each by the replacement
// write): a run that stops anywhere leaves the files of an earlier run as
// they were and exits with status 1.
#include "mergix_main.hpp"

#include <filesystem>
#include <fstream>
#include <csignal>
#include <iostream>
#include <memory>
#include <new>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "averaging.hpp"
#include "kestrel/core/format.hpp"
#include "kestrel/core/maths.hpp"
#include "kestrel/core/outputs_in_place.hpp"
#include "kestrel/core/stop_on_signal.hpp"
#include "kestrel/core/text_utils.hpp"
#include "kestrel/core/units.hpp"
#include "listing_head.hpp"
#include "merged_file.hpp"
#include "reflection_files.hpp"

namespace kestrel::mergix {

namespace {

// Room of the file names and the output code as the questions read them.
constexpr std::size_t Name_Length = 256;

bool is_blank(std::string_view s) { return s.find_first_not_of(' ') == std::string_view::npos; }

std::string trim_right(std::string_view s) {
    const auto end = s.find_last_not_of(' ');
    return end == std::string_view::npos ? std::string() : std::string(s.substr(0, end + 1));
}

std::string trim(std::string_view s) {
    const auto begin = s.find_first_not_of(' ');
    return begin == std::string_view::npos ? std::string() : trim_right(s.substr(begin));
}

[[noreturn]] void stop(const Mergix_Run& run, const std::string& message) {
    run.say(message);
    throw Mergix_Stop(message);
}

// The code of the command line: the whole first argument, leading and
// trailing blanks dropped (so that " abc" is abc rather than a nameless
// ".red", and a folder whose name holds a blank can be named); empty when the
// run is interactive.
std::string code_of_arguments(std::span<const std::string> args) {
    if (args.empty() || is_blank(args.front())) return {};
    return trim(args.front());
}

// A relative name of the control file is its neighbour: the name joined to
// the control file's folder (the name itself when that folder is the
// current one or the name is absolute).
std::string beside_control_file(const std::string& control_file, const std::string& name) {
    const std::filesystem::path p(name);
    const std::filesystem::path folder = std::filesystem::path(control_file).parent_path();
    if (name.empty() || p.is_absolute() || folder.empty()) return name;
    return (folder / p).string();
}

// An existing regular file opened to read, or nothing.
std::unique_ptr<std::ifstream> open_existing(const std::string& name) {
    std::error_code ec;
    if (name.empty() || !std::filesystem::is_regular_file(name, ec)) return nullptr;
    auto in = std::make_unique<std::ifstream>(name, std::ios::binary);
    if (!*in) return nullptr;
    return in;
}

// One answer of a question: a line, cut to the room of its text.
std::string answer_text(const Mergix_Run& run, std::size_t room) {
    std::string line;
    run.answer(line);
    if (line.size() > room) line.resize(room);
    return line;
}

// A yes-or-no question: only the first character of the answer counts, and
// the end of input is an empty answer (no).
bool answer_yes(const Mergix_Run& run) {
    std::string line;
    run.answer(line);
    return !line.empty() && (line[0] == 'y' || line[0] == 'Y');
}

// Numbers in free format, over as many answer lines as they need. The end of
// input before the last number, a text that is not a number or a value that
// is not finite stops the run with a message naming what was asked.
void answer_numbers(const Mergix_Run& run, std::span<const core::Fmt_Target> targets, std::string_view what) {
    std::size_t done = 0;
    std::string line;
    for (;;) {
        if (!run.answer(line))
            stop(run, " => Error reading " + std::string(what) +
                          (targets.size() == 1 ? std::string(": the input ended without an answer")
                                               : ": the input ended before all " + std::to_string(targets.size()) +
                                                     " values were given"));
        std::size_t filled = 0;
        const int status = core::list_read(line, targets.subspan(done), filled);
        if (status > 0)
            stop(run, " => Error reading " + std::string(what) + " in the answer: \"" + trim(line) + "\"");
        done += filled;
        if (status == 0 || done >= targets.size()) break;
    }
    if (!core::targets_finite(targets))
        stop(run, " => Error reading " + std::string(what) + ": a value is not a finite number");
}

// Keeps the library's integrality tolerance of the caller: the run changes
// it to its epsilon and puts it back when it ends, however it ends.
struct Epsilon_Guard {
    float saved = core::Math_Epsilon();
    ~Epsilon_Guard() { core::Set_Math_Epsilon(saved); }
};

// The three result files as one replacement: each is written to a
// temporary beside it, and only when all three are complete are they renamed
// over the old ones, so a failure leaves the old set whole (never a new
// listing beside an old merged file).
void write_results(Mergix_Run& run, const std::string& code) {
    const std::pair<std::string, const std::vector<std::string>*> files[] = {
        {code + ".out", &run.listing}, {code + ".int", &run.merged_file}, {code + ".rej", &run.rejected_file}};
    int units[3] = {-1, -1, -1};
    std::string failed, message;
    for (int i = 0; i < 3 && failed.empty(); ++i) {
        const auto& [name, records] = files[i];
        core::Find_Free_Unit(units[i]);
        if (units[i] < 0) {
            failed = name;
            message = "no free unit";
            break;
        }
        std::string why;
        if (core::unit_open_staged(units[i], name, &why) != 0) {
            failed = name;
            message = why.empty() ? "cannot open it" : why;
            units[i] = -1;
            break;
        }
        for (const std::string& r : *records)
            if (core::unit_write_record(units[i], r) != 0) {
                failed = name;
                message = core::unit_last_error();
                break;
            }
    }
    if (!failed.empty()) {
        for (int u : units)
            if (u >= 0) core::unit_close(u, false);
        stop(run, " => The result file " + failed + " cannot be written: " + message);
    }
    // The three are put in place together with the stop signals held: a
    // rename refused after another puts the replaced files back (or names
    // each one it could not), so a stop never leaves a new listing beside
    // an old merged file.
    if (!core::Put_Units_In_Place(units, message)) stop(run, " => The result files cannot be put in place: " + message);
}

int run_mergix(Mergix_Run& run, std::span<const std::string> args) {
    Mergix_Settings& s = run.settings;

    // 1. The control file and its title, or an interactive run.
    const std::string code = code_of_arguments(args);
    std::unique_ptr<std::ifstream> control;
    if (!code.empty()) {
        const std::string name = code + ".red";
        control = open_existing(name);
        if (!control) stop(run, " => File: " + name + " not found!");
        s.control_file_mode = true;
        s.control_file_name = name;
        std::string title;
        if (!Stream_Lines(*control)(title))
            stop(run, " => Error reading the control file " + name +
                          ", line 1: the file is empty (it needs its title, input-file and output-code lines)");
        s.title = title;
    }

    // 2. The banner.
    for (const std::string& line : Mergix_Banner()) run.say(line);

    // 4. The settings.
    if (s.control_file_mode) {
        const auto failed = Read_Control_File(Stream_Lines(*control), s.control_file_name, s,
                                              [&run](std::string_view line) { run.say(line); });
        if (failed) stop(run, failed->message);
    } else {
        Ask_Run_Questions(run);
    }
    if (is_blank(s.output_code))
        stop(run, s.control_file_mode ? " => The code of the output files is blank: line 3 of " + s.control_file_name
                                      : std::string(" => The code of the output files is blank!"));
    // The results of a control file go beside it, where its input file is
    // looked for first and where the refinement of the job reads them.
    const std::string out_code =
        s.control_file_mode ? beside_control_file(s.control_file_name, trim_right(s.output_code))
                            : trim_right(s.output_code);

    // 5. The tolerance of the integer tests.
    if (!s.epsilon_given) s.epsilon = 0.01f;
    core::Set_Math_Epsilon(s.epsilon);
    run.say((s.epsilon_given ? " => Epsilon for integer/real comparisons set to: "
                             : " => Default value of Epsilon for integer/real comparisons : ") +
            core::fmt_fixed(s.epsilon, 8, 4));

    // 6. The reflection file. A relative name in a control file is the
    // control file's neighbour; the current folder is the fallback, so that
    // jobs stored to run from their own folder read as before.
    std::string input_name = trim_right(s.input_file);
    if (s.control_file_mode) {
        const std::string beside = beside_control_file(s.control_file_name, input_name);
        std::error_code ec;
        if (std::filesystem::is_regular_file(beside, ec)) input_name = beside;
    }
    const auto input = open_existing(input_name);
    if (!input) stop(run, " => File: " + input_name + " not found!");

    // 7, 8. A fresh store and empty result records (an SXD reader copies its
    // header lines into the merged records while reading).
    if (!s.scale_given) s.scale = 1.0f;
    run.store.clear();
    run.listing.clear();
    run.merged_file.clear();
    run.rejected_file.clear();

    // 9. Reading (the reader prints the total and stops below 3) and order.
    Read_Reflection_File(run, *input, input_name);
    Order_By_Key(run);

    // 10 to 14. The merge stage.
    Write_Listing_Head(run);
    Prepare_Symmetry(run);
    Average_Equivalents(run);
    Merge_Statistics(run);
    Write_Merged_File(run);
    Print_Merge_Statistics(run);
    if (s.twin_given) Print_Twin_Closing_Lines(run);

    // The results, before the run says where to look for them: a file that
    // cannot be written stops the run instead of a report of success.
    write_results(run, out_code);
    // The files are written: a stop at the last prompt just ends the program.
    core::Set_Stop_Signal_Handler(SIG_DFL);

    // 15. The end.
    run.say(" => Program finished O.K.!, look in output files!");
    run.say("           Output  file: " + out_code + ".out");
    run.say("           Reflex  file: " + out_code + ".int");
    run.say("           Reject  file: " + out_code + ".rej");
    run.say(" ");
    run.say("  => Press <cr> to finish ....");
    std::string enter;
    run.answer(enter);  // the end of input ends the wait as Enter does
    return Mergix_Success;
}

}  // namespace

void Ask_Run_Questions(Mergix_Run& run) {
    Mergix_Settings& s = run.settings;
    run.say(" => Give the name of the input file: ");
    s.input_file = trim(answer_text(run, Name_Length));
    run.say(" => Give the code of the output file (xx for xx.out,xx.int): ");
    s.output_code = trim(answer_text(run, Name_Length));

    run.say(" => Is there a propagation vector?:");
    if (answer_yes(run)) {
        run.say(" => Give the propagation vector: ");
        Vec3<float> k{};
        const core::Fmt_Target t[] = {&k[0], &k[1], &k[2]};
        answer_numbers(run, t, "the propagation vector");
        s.kvec = k;
        s.kvec_given = true;
    }

    run.say(" => Do you want to change the indexation?:");
    if (answer_yes(run)) {
        run.say(" => Give the transformation matrix (by rows):");
        Mat3<float> T{};
        const core::Fmt_Target t[] = {&T(0, 0), &T(0, 1), &T(0, 2), &T(1, 0), &T(1, 1),
                                      &T(1, 2), &T(2, 0), &T(2, 1), &T(2, 2)};
        answer_numbers(run, t, "the transformation matrix");
        s.transformation = T;
        s.transformation_given = true;
    }

    run.say(" => Raw data (hkl F2 sigma - 1) or angles also given ( hkl F2 sigma twotheta, .. -2): ");
    int kind = 0;
    const core::Fmt_Target t[] = {&kind};
    answer_numbers(run, t, "the kind of reflection file");
    s.hkl_kind = kind;
}

int Mergix_Main(std::span<const std::string> args, std::ostream& console, std::istream& keyboard) {
    const Epsilon_Guard epsilon_guard;
    try {
        // The run's record is large (the groups, the twin law): on the heap.
        auto run = std::make_unique<Mergix_Run>();
        run->console = &console;
        run->keyboard = &keyboard;
        return run_mergix(*run, args);
    } catch (const Mergix_Stop& stopped) {
        // Its message is on the console already.
        return stopped.status != 0 ? stopped.status : Mergix_Failure;
    } catch (const std::bad_alloc&) {
        console << " => Mergix stopped: not enough memory for the reflections of this run" << std::endl;
    } catch (const std::exception& e) {
        console << " => Mergix stopped: " << e.what() << std::endl;
    }
    return Mergix_Failure;
}

}  // namespace kestrel::mergix
