// SPDX-License-Identifier: GPL-3.0-or-later
// Fuzz target of the powder numor readers. Input: the bytes of a numor file
// (at most 256 KiB), written to a private temporary file and read by each of
// the five readers, in full and header only, and through the entry under
// each instrument name. Every call must end with a message on failure, with
// arrays that match the record's sizes on success, and with the header-only
// switch off again.
#include "harness.hpp"
#include "kestrel/core/fixed_text.hpp"
#include "kestrel/instrument/instrument_state.hpp"
#include "kestrel/instrument/powder_numor.hpp"

#include <algorithm>
#include <cstdio>
#include <string>
#include <unistd.h>

namespace {

namespace instrument = kestrel::instrument;
namespace fuzz = kestrel::fuzz;

void check_outcome(const instrument::Numor_Powder_Record& r, std::string_view reader) {
    if (instrument::Numor_Error()) {
        if (kestrel::core::is_blank(instrument::Numor_Error_Message()))
            fuzz::invariant_violated(reader, "failure without a message");
        return;
    }
    if (r.Counts && (r.Counts->rows() != std::max(r.N_Pixels, 0) ||
                     r.Counts->cols() != std::max(r.N_Frames, 0)))
        fuzz::invariant_violated(reader, "Counts extents differ from N_Pixels x N_Frames");
    if (r.Per_Frame_Values && r.Per_Frame_Values->cols() != std::max(r.N_Frames, 0))
        fuzz::invariant_violated(reader, "Per_Frame_Values columns differ from N_Frames");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text = fuzz::as_text(data, size, 262144);
    const std::string path = "/tmp/kestrel_fuzz_powder_numor_" + std::to_string(::getpid());
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (f == nullptr) return 0;
    if (!text.empty()) std::fwrite(text.data(), 1, text.size(), f);
    std::fclose(f);

    using Reader = void (*)(std::string_view, instrument::Numor_Powder_Record&);
    static constexpr std::pair<std::string_view, Reader> readers[] = {
        {"K7R", instrument::Read_Numor_K7R},
        {"K5M", instrument::Read_Numor_K5M},
        {"K8H", instrument::Read_Numor_K8H},
        {"L6", instrument::Read_Numor_L6},
        {"K4T", instrument::Read_Numor_K4T_Frames}};
    instrument::Numor_Powder_Record r;
    for (const auto& [name, reader] : readers) {
        for (bool header : {false, true}) {
            instrument::Set_Numor_Header_Only(header);
            reader(path, r);
            check_outcome(r, name);
        }
        instrument::Set_Numor_Header_Only(false);
        for (bool header : {false, true}) {
            instrument::Read_Powder_Numor(path, name, r, header);
            check_outcome(r, "Read_Powder_Numor");
            if (instrument::Numor_Header_Only())
                fuzz::invariant_violated("Read_Powder_Numor", "header-only switch left on");
        }
    }
    std::remove(path.c_str());
    return 0;
}
