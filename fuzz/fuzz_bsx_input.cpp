// SPDX-License-Identifier: GPL-3.0-or-later
// Fuzz target of bisectix06's input file (.bsx). Input: the bytes of the file
// (at most 64 KiB), written to input.bsx in the process's private directory
// and read by Read_Input_File with the listing and the condensed results
// open beside it. An input error ends the reading through the stop handler;
// a completed read must hold 5 to 50 lines for indexing among at most 150,
// a position type of 1 to 4, and d-spacings that are finite and not below
// the indexable limit.
#include "bisectix_harness.hpp"
#include "harness.hpp"

#include <cmath>
#include <string>

namespace {

namespace bx = kestrel::bisectix;
namespace core = kestrel::core;
namespace fuzz = kestrel::fuzz;

void check_read() {
    const auto& o = bx::state().obs;
    const auto& par = bx::state().par;
    if (o.n < bx::Min_Lines || o.n > bx::Max_Given_Lines || o.n > o.N_all || o.N_all > bx::Max_Lines)
        fuzz::invariant_violated("bsx_input", "line counts out of range after a completed read");
    if (par.ITYPE < 1 || par.ITYPE > 4)
        fuzz::invariant_violated("bsx_input", "position type out of range after a completed read");
    for (int i = 1; i <= o.N_all; ++i)
        if (!std::isfinite(o.d[i]) || o.d[i] < bx::Min_D_Spacing)
            fuzz::invariant_violated("bsx_input", "a line kept without an indexable d-spacing");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text = fuzz::as_text(data, size, 65536);
    const std::string& dir = fuzz::private_directory("bsx_input");
    const std::string code = dir + "/input";
    if (!fuzz::write_file(code + ".bsx", text)) return 0;
    fuzz::reset_bisectix_run(dir);
    auto& st = bx::state();
    st.input_name = code + ".bsx";
    st.code = code;
    if (core::unit_open(7, st.input_name, core::Open_Status::Old, core::Open_Action::Read) != 0) return 0;
    core::unit_open(8, code + ".ind", core::Open_Status::Replace, core::Open_Action::Write);
    core::unit_open(22, code + ".ucp", core::Open_Status::Replace, core::Open_Action::Write);
    bool stopped = false;
    try {
        bx::Read_Input_File();
    } catch (const fuzz::Bisectix_Stopped&) {
        stopped = true;
    }
    if (!stopped) check_read();
    if (core::unit_is_open(7)) core::unit_close(7);
    core::unit_close(8, false);
    core::unit_close(22, false);
    return 0;
}
