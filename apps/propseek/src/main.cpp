// SPDX-License-Identifier: GPL-3.0-or-later
// Propseek's main program: file names from the command line or the keyboard,
// the listing, the reading, the search and the timing block. Input errors end
// the run with a failure status.
#include <ctime>
#include <string>

#include "kestrel/core/fixed_text.hpp"
#include "kestrel/core/format.hpp"
#include "kestrel/core/text_utils.hpp"
#include "kestrel/core/units.hpp"
#include "kestrel/formats/messages.hpp"
#include "kestrel/formats/program_end.hpp"
#include "propseek.hpp"
#include "report.hpp"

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

}  // namespace

int main(int argc, char** argv) {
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

    const std::clock_t t0 = std::clock();
    int unit = -1;
    core::Find_Free_Unit(unit);
    std::string message;
    if (unit < 0 ||
        core::unit_open(unit, st.output_name, core::Open_Status::Replace, core::Open_Action::Write, &message) != 0) {
        out(" => Error opening the output file: " + (message.empty() ? st.output_name : message));
        finish(true);
    }
    st.listing_unit = unit;

    if (propseek::Read_Satellite_Input(st)) {
        out(" => Some errors have been found ");
        finish(true);
    }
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
    finish(false);
    return 0;
}
