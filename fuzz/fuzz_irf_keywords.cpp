// SPDX-License-Identifier: GPL-3.0-or-later
// Fuzz target of the instrumental resolution file bisectix06 reads for its
// exports (.irf keywords). Input: the bytes of the file (at most 64 KiB),
// written to input.irf in the process's private directory and read by
// Read_Irf_Keywords. The result must agree with the read flag; a file that
// ends before its resolution line is a failure, not a stop.
#include "bisectix_harness.hpp"
#include "harness.hpp"

#include <string>

namespace {

namespace bx = kestrel::bisectix;
namespace fuzz = kestrel::fuzz;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text = fuzz::as_text(data, size, 65536);
    const std::string& dir = fuzz::private_directory("irf_keywords");
    const std::string path = dir + "/input.irf";
    if (!fuzz::write_file(path, text)) return 0;
    fuzz::reset_bisectix_run(dir);
    bx::state().par.irf_file = path;
    bool ok = false;
    try {
        ok = bx::Read_Irf_Keywords();
    } catch (const fuzz::Bisectix_Stopped&) {
        fuzz::invariant_violated("irf_keywords", "the resolution file ended the run");
        return 0;
    }
    if (ok != bx::export_state().irf.read_ok)
        fuzz::invariant_violated("irf_keywords", "the result and the read flag differ");
    return 0;
}
