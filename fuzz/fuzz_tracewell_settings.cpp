// SPDX-License-Identifier: GPL-3.0-or-later
// Fuzz target of the plotter's settings file (pwick050.set, 59 fixed lines).
// Input: the bytes of the file (at most 64 KiB), written to input.set in the
// process's private directory and read by Read_Plotter_Settings into the
// default preferences; then written again under HOME (the private
// directory), which must succeed whatever was read.
#include "harness.hpp"

#include <cstdlib>
#include <string>

#include "files/settings.hpp"
#include "files/startup.hpp"
#include "plot/preferences.hpp"

namespace {

namespace tw = kestrel::tracewell;
namespace fuzz = kestrel::fuzz;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text = fuzz::as_text(data, size, 65536);
    const std::string& dir = fuzz::private_directory("tracewell_settings");
    static const bool environment = [&] {
        return ::setenv("HOME", dir.c_str(), 1) == 0 && ::setenv("KESTREL_GUI", "headless", 1) == 0;
    }();
    (void)environment;
    const std::string file = dir + "/input.set";
    if (!fuzz::write_file(file, text)) return 0;
    tw::Configuration() = tw::Startup_Configuration{};
    tw::init_configure();
    tw::Preferences() = tw::Plotter_Preferences{};
    tw::Set_Default_Preferences();
    bool error = true;
    std::string message;
    tw::Read_Plotter_Settings(file, error, message);
    if (error && message.empty()) fuzz::invariant_violated("tracewell_settings", "a failed read without a message");
    bool write_error = true;
    std::string write_message;
    tw::Write_Plotter_Settings(write_error, write_message, "global");
    if (write_error)
        fuzz::invariant_violated("tracewell_settings", "the settings read could not be written again: " + write_message);
    return 0;
}
