// SPDX-License-Identifier: GPL-3.0-or-later
// Propseek's main program: file names from the command line or the keyboard,
// the reading, the listing, the search and the timing block. Input errors end
// the run with a failure status. The input is read before the listing is
// made, and the listing is written to a temporary beside its target and
// renamed over it when complete, so a bad input or a stopped run leaves an
// earlier listing as it was; an output name that is the input is refused.
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <string>
#include <system_error>

#include "kestrel/core/fixed_text.hpp"
#include "kestrel/core/format.hpp"
#include "kestrel/core/replacement_file.hpp"
#include "kestrel/core/stop_on_signal.hpp"
#include "kestrel/core/text_utils.hpp"
#include "kestrel/core/units.hpp"
#include "kestrel/formats/messages.hpp"
#include "kestrel/formats/program_end.hpp"
#include "propseek.hpp"
#include "report.hpp"
#include "kestrel/core/program_main.hpp"

namespace {

using namespace kestrel;

// One answer from the keyboard; the end of input is a blank answer.
std::string ask(const char* prompt) {
    std::fputs(prompt, stdout);
    std::fflush(stdout);
    std::string line;
    if (core::unit_read_line(core::Stdin_Unit, line) != 0) line.clear();
    return std::string(core::trim(line));
}

void finish(bool failed) {
    formats::Wait_Message(" => Press <enter> to finish ");
    core::unit_write_record(core::Stdout_Unit, "");
    if (failed) formats::End_Program();
    core::close_all_units();
}

// Whether two names denote one file: the same path once made absolute and
// normal (links resolved where they exist), or one file reached by two names.
bool same_file(const std::string& a, const std::string& b) {
    namespace fs = std::filesystem;
    std::error_code ea, eb;
    if (fs::exists(a, ea) && fs::exists(b, eb) && fs::equivalent(a, b, ea) && !ea) return true;
    const fs::path pa = fs::weakly_canonical(fs::absolute(a, ea), ea);
    const fs::path pb = fs::weakly_canonical(fs::absolute(b, eb), eb);
    return !ea && !eb && pa == pb;
}

// The listing, written to a temporary beside its target on a unit and
// renamed over the target when complete.
struct Listing_File {
    std::string target, temp;
    int unit = -1;
    mode_t mode = 0;  // an old file's permissions, kept by its replacement

    // Empty, or the failure naming the file.
    std::string open(const std::string& name) {
        target = core::replacement_target(name);
        struct stat info {};
        const bool exists = ::stat(target.c_str(), &info) == 0;
        if (exists && S_ISDIR(info.st_mode)) return name + ": it is a directory";
        std::FILE* fp = core::make_temp_beside(target, temp, exists ? info.st_mode : 0644);
        if (!fp) return name + ": no temporary file can be made beside it (" + std::strerror(errno) + ")";
        // The unit writes the temporary's name afresh: the name is reserved
        // by the empty file until the unit takes it over.
        std::fclose(fp);
        std::remove(temp.c_str());
        if (exists) mode = info.st_mode & 07777;
        core::Find_Free_Unit(unit);
        std::string message;
        if (unit < 0 ||
            core::unit_open(unit, temp, core::Open_Status::New, core::Open_Action::Write, &message) != 0) {
            std::remove(temp.c_str());
            unit = -1;
            return message.empty() ? name : message;
        }
        return {};
    }
    // Closes the unit and renames the temporary over the target; empty, or
    // the failure (the temporary is then removed and the target kept).
    std::string commit(const std::string& name) {
        const int status = core::unit_close(unit);
        unit = -1;
        if (status != 0) {
            std::remove(temp.c_str());
            return core::unit_last_error().empty() ? name : core::unit_last_error();
        }
        if (mode != 0) ::chmod(temp.c_str(), mode);
        if (std::rename(temp.c_str(), target.c_str()) != 0) {
            const std::string cause = std::strerror(errno);
            std::remove(temp.c_str());
            return name + ": " + cause;
        }
        return {};
    }
};

}  // namespace

static int main_body(int argc, char** argv) {
    // A stop by a signal removes the listing in progress: an earlier one stays.
    core::Remove_Temporaries_On_Stop_Signal(
        "\n => Propseek stopped by SIGINT (Ctrl-C): the listing of this run is not written; an earlier listing is "
        "kept as it was\n",
        "\n => Propseek stopped by a signal (SIGTERM or a CPU-time limit): the listing of this run is not written; an "
        "earlier listing is kept as it was\n",
        STDOUT_FILENO);
    propseek::Propseek_State st;
    const auto out = [&](std::string_view t) { propseek::screen(st, t); };
    out("");
    out("");
    out("   *******************************************");
    out("   *            PROGRAM PROPSEEK             *");
    out("   *******************************************");
    out(propseek::Attribution_Line);
    out("");

    const std::string arg = argc > 1 ? std::string(core::trim(argv[1])) : std::string();
    if (!arg.empty()) {
        const std::size_t dot = arg.rfind('.');
        if (dot != std::string::npos) {
            st.input_name = arg;
            st.output_name = arg.substr(0, dot) + ".kup";
        } else {
            st.input_name = arg + ".sat";
            st.output_name = arg + ".kup";
        }
    } else {
        st.input_name = ask(" => Name of the  input file: ");
        if (st.input_name.empty()) st.input_name = "propseek.sat";
        st.output_name = ask(" => Name of the output file: ");
        if (st.output_name.empty()) st.output_name = "propseek.kup";
    }

    if (same_file(st.input_name, st.output_name)) {
        out(" => The output file " + st.output_name + " is the input file: the listing needs another name");
        out(" => Some errors have been found ");
        finish(true);
    }

    const std::clock_t t0 = std::clock();
    st.listing_unit = -1;  // the echo goes to the listing once it is open
    if (propseek::Read_Satellite_Input(st)) {
        out(" => Some errors have been found ");
        finish(true);
    }
    Listing_File listing_file;
    if (const std::string cause = listing_file.open(st.output_name); !cause.empty()) {
        out(" => Error opening the output file: " + cause);
        finish(true);
    }
    st.listing_unit = listing_file.unit;
    propseek::Write_Input_Echo(st);
    propseek::Search_Kvectors(st);
    const double s = static_cast<double>(std::clock() - t0) / CLOCKS_PER_SEC;
    for (auto* put : {&propseek::screen, &propseek::listing}) {
        put(st, "");
        put(st, "                  Total CPU-Time ");
        put(st, "");
        put(st, "             CPU-seconds: " + core::fmt_fixed(s, 14, 2));
        put(st, "             CPU-minutes: " + core::fmt_fixed(s / 60.0, 14, 2));
        put(st, "             CPU-hours  : " + core::fmt_fixed(s / 3600.0, 14, 2));
    }
    st.listing_unit = -1;
    if (const std::string cause = listing_file.commit(st.output_name); !cause.empty()) {
        out(" => Error writing the output file: " + cause);
        finish(true);
    }
    // The listing is written: a stop at the last prompt just ends the program.
    core::Set_Stop_Signal_Handler(SIG_DFL);
    finish(false);
    return 0;
}

// The program under the suite's scaffold: an exception no routine caught ends
// it with a message, its temporaries removed and a non-zero status.
int main(int argc, char** argv) {
    return kestrel::core::Program_Main("propseek", [&] { return main_body(argc, argv); });
}
