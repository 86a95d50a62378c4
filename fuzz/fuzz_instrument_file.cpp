// SPDX-License-Identifier: GPL-3.0-or-later
// Fuzz target of the instrument description file. Input: the bytes of a file
// (at most 256 KiB), written to a private temporary file and read into the
// current instrument; then the instrument is written out in both forms and
// the file updated in place. A failed read must leave a message naming the
// file; a completed one the instrument set, an efficiency map (unless it is
// a Laue instrument) and an orientation with a finite inverse.
#include "harness.hpp"
#include "kestrel/core/fixed_text.hpp"
#include "kestrel/instrument/instrument_file.hpp"
#include "kestrel/instrument/instrument_state.hpp"
#include "kestrel/instrument/instrument_write.hpp"

#include <cmath>
#include <cstdio>
#include <string>
#include <unistd.h>

namespace {

namespace instrument = kestrel::instrument;
namespace fuzz = kestrel::fuzz;

void check_read(const std::string& path) {
    const auto& d = instrument::Current_Instrm();
    const std::string& msg = instrument::Numor_Error_Message();
    if (instrument::Numor_Error() && msg != "Singular UB or Setting Matrix") {
        if (msg.rfind("Error in file: " + path, 0) != 0)
            fuzz::invariant_violated("instrument_file", "failure without the file's message");
        return;
    }
    if (!instrument::Current_Instrm_Set())
        fuzz::invariant_violated("instrument_file", "a completed read left the instrument unset");
    if (!instrument::Is_Laue_Instrument(d) && !d.Alphas)
        fuzz::invariant_violated("instrument_file", "no efficiency map after a completed read");
    const auto& o = instrument::Current_Orientation();
    if (o.Orient_Set)
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 3; ++j)
                if (!std::isfinite(o.UB_Inv(i, j)))
                    fuzz::invariant_violated("instrument_file", "an accepted UB without a finite inverse");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text = fuzz::as_text(data, size, 262144);
    const std::string path = "/tmp/kestrel_fuzz_instrument_file_" + std::to_string(::getpid());
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (f == nullptr) return 0;
    if (!text.empty()) std::fwrite(text.data(), 1, text.size(), f);
    std::fclose(f);

    auto& state = instrument::instrument_state();
    state.Current_Instrm = instrument::Diffractometer{};
    state.Current_Orientation = instrument::Sxtal_Orientation{};
    state.Current_Instrm_Set = false;
    instrument::Clear_Numor_Error();
    instrument::Read_Current_Instrm(path);
    check_read(path);

    std::vector<std::string> records;
    instrument::Current_Instrm_Records(true, records);
    instrument::Current_Instrm_Records(false, records);

    instrument::Clear_Numor_Error();
    state.Current_Instrm_Set = true;
    kestrel::core::Mat3<float> ub{};
    ub(0, 0) = ub(1, 1) = ub(2, 2) = 0.1f;
    instrument::Update_Current_Instrm(path, ub, 1.5f);
    if (instrument::Numor_Error() && kestrel::core::is_blank(instrument::Numor_Error_Message()))
        fuzz::invariant_violated("instrument_file", "update failure without a message");
    std::remove((path + ".bak").c_str());
    std::remove(path.c_str());
    return 0;
}
