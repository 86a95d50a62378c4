// SPDX-License-Identifier: GPL-3.0-or-later
// Fuzz target of bisectix06's settings file bisectix04.ini. Input: the bytes
// of the file (at most 64 KiB), written to bisectix04.ini in the process's
// private directory, which KESTREL names; read by Read_Settings_File. The
// working directory must not hold a bisectix04.ini (it would be read first).
// A resolution file kept from the settings must exist.
#include "bisectix_harness.hpp"
#include "harness.hpp"

#include <cstdio>
#include <cstdlib>
#include <string>

#include "kestrel/core/fixed_text.hpp"

namespace {

namespace bx = kestrel::bisectix;
namespace core = kestrel::core;
namespace fuzz = kestrel::fuzz;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text = fuzz::as_text(data, size, 65536);
    const std::string& dir = fuzz::private_directory("bisectix_settings");
    static const bool environment = [&] {
        if (core::file_exists("bisectix04.ini")) {
            std::fprintf(stderr, "fuzz_bisectix_settings: run it where no bisectix04.ini is\n");
            std::exit(2);
        }
        return ::setenv("KESTREL", dir.c_str(), 1) == 0;
    }();
    (void)environment;
    if (!fuzz::write_file(dir + "/bisectix04.ini", text)) return 0;
    fuzz::reset_bisectix_run(dir);
    try {
        bx::Read_Settings_File();
    } catch (const fuzz::Bisectix_Stopped&) {
        fuzz::invariant_violated("bisectix_settings", "the settings file ended the run");
    }
    const auto& par = bx::state().par;
    if (!core::is_blank(par.irf_file) && !core::file_exists(par.irf_file))
        fuzz::invariant_violated("bisectix_settings", "a resolution file kept that does not exist");
    // The file written back at the end of a run, made of the values read.
    (void)bx::Default_Settings_Lines();
    return 0;
}
