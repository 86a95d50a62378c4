// SPDX-License-Identifier: GPL-3.0-or-later
// Fuzz target of the resolution parameters bisectix06 takes from Tracewell's
// settings file tracewell.set. Input: the bytes of the file (at most 64 KiB),
// written to tracewell.set in the process's private directory, which
// TRACEWELL names; read by Get_Resolution_UVW. Standard input is at its end,
// so that the question asked when the file gives no U, V, W gets the blank
// answer and its defaults: the parameters must always be set.
#include "bisectix_harness.hpp"
#include "harness.hpp"

#include <cstdlib>
#include <string>

namespace {

namespace bx = kestrel::bisectix;
namespace fuzz = kestrel::fuzz;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text = fuzz::as_text(data, size, 65536);
    const std::string& dir = fuzz::private_directory("tracewell_set");
    static const bool environment = ::setenv("TRACEWELL", dir.c_str(), 1) == 0;
    (void)environment;
    if (!fuzz::write_file(dir + "/tracewell.set", text)) return 0;
    fuzz::reset_bisectix_run(dir);
    try {
        bx::Get_Resolution_UVW();
    } catch (const fuzz::Bisectix_Stopped&) {
        fuzz::invariant_violated("tracewell_set", "the settings file ended the run");
        return 0;
    }
    if (!bx::export_state().own_uvw_ok)
        fuzz::invariant_violated("tracewell_set", "no U, V, W after the file and the blank answer");
    return 0;
}
