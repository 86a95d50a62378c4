// SPDX-License-Identifier: GPL-3.0-or-later
// Fuzz target of the plotter's profile-file reader (the .prf files the
// refinement program writes). Input: the bytes of the file (at most 1 MiB),
// written to input.prf in the process's private directory and read by
// Read_Prf_File. A read either fails with a message or gives a profile whose
// arrays agree with its counts.
#include "harness.hpp"

#include <string>
#include <vector>

#include "files/prf_reader.hpp"
#include "files/store.hpp"

namespace {

namespace tw = kestrel::tracewell;
namespace fuzz = kestrel::fuzz;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text = fuzz::as_text(data, size, 1 << 20);
    const std::string& dir = fuzz::private_directory("tracewell_prf_file");
    const std::string file = dir + "/input.prf";
    if (!fuzz::write_file(file, text)) return 0;
    kestrel::instrument::Diffraction_Pattern pattern;
    tw::Prf_Data prf;
    bool error = true;
    std::string message;
    std::vector<float> difference;
    tw::Read_Prf_File(file, pattern, prf, error, message, &difference);
    if (error) {
        if (message.empty()) fuzz::invariant_violated("tracewell_prf_file", "a failed read without a message");
        return 0;
    }
    const auto n = static_cast<std::size_t>(pattern.npts);
    // An integrated-intensity list may hold no point (a header alone).
    const bool may_be_empty = prf.Kind == "MONO";
    if (pattern.npts < (may_be_empty ? 0 : 1) || pattern.x.size() != n || pattern.y.size() != n)
        fuzz::invariant_violated("tracewell_prf_file", "points that disagree with their count");
    const auto r = static_cast<std::size_t>(prf.N_Reflections);
    if (prf.N_Reflections < 0 || prf.Position.size() != r || prf.Phase_Index.size() != r ||
        prf.Reflection_Code.size() != r || prf.Label.size() != r)
        fuzz::invariant_violated("tracewell_prf_file", "reflections that disagree with their count");
    for (std::size_t i = 0; i < r; ++i)
        if (prf.Phase_Index[i] < 1 || prf.Phase_Index[i] > prf.N_Phases || prf.N_Phases > 16)
            fuzz::invariant_violated("tracewell_prf_file", "a reflection outside the phases");
    if (prf.N_Excluded < 0 || prf.N_Excluded > tw::Max_Excluded_Regions)
        fuzz::invariant_violated("tracewell_prf_file", "excluded regions beyond the table");
    return 0;
}
