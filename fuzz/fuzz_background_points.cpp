// SPDX-License-Identifier: GPL-3.0-or-later
// Fuzz target of the background points file <code>_background.xy that
// bisectix06's exports read. Input: the bytes of the file (at most 256 KiB),
// written to bg_background.xy in the process's private directory and read by
// Load_Background_Points with the code bg. At most 500 points are kept, as
// many abscissas as values, and the points are available only when some
// were read.
#include "bisectix_harness.hpp"
#include "harness.hpp"

#include <string>

namespace {

namespace bx = kestrel::bisectix;
namespace fuzz = kestrel::fuzz;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text = fuzz::as_text(data, size, 262144);
    const std::string& dir = fuzz::private_directory("background_points");
    const std::string code = dir + "/bg";
    if (!fuzz::write_file(code + "_background.xy", text)) return 0;
    fuzz::reset_bisectix_run(dir);
    try {
        bx::Load_Background_Points(code);
    } catch (const fuzz::Bisectix_Stopped&) {
        fuzz::invariant_violated("background_points", "the background file ended the run");
        return 0;
    }
    const auto& bg = bx::export_state().background;
    if (bg.count < 0 || bg.count > bx::Max_Background_Points ||
        bg.abscissas.size() != static_cast<std::size_t>(bg.count) || bg.values.size() != bg.abscissas.size() ||
        bg.available != (bg.count > 0))
        fuzz::invariant_violated("background_points", "point counts that do not agree");
    return 0;
}
