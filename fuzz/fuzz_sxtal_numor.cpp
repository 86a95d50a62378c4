// SPDX-License-Identifier: GPL-3.0-or-later
// Fuzz target of the single-crystal numor readers, the S8N frame reader, the
// calibration readers and the labelled K4T reader. Input: the bytes of a file
// (at most 256 KiB), written to a private temporary file and read by each
// reader; the S8N reader also takes a frame selection made from the first
// bytes. Every call must end with a message on failure, with arrays that
// match the record's sizes on success, and with the header-only switch off.
#include "harness.hpp"
#include "kestrel/core/fixed_text.hpp"
#include "kestrel/instrument/calibration.hpp"
#include "kestrel/instrument/instrument_state.hpp"
#include "kestrel/instrument/k4t_numor.hpp"
#include "kestrel/instrument/sxtal_numor.hpp"

#include <algorithm>
#include <cstdio>
#include <string>
#include <unistd.h>

namespace {

namespace instrument = kestrel::instrument;
namespace fuzz = kestrel::fuzz;

// True after any failed read, whether or not it left a message, so the callers skip their array
// checks; a blank message is reported on the way.
bool failed_without_message(std::string_view reader) {
    if (!instrument::Numor_Error()) return false;
    if (kestrel::core::is_blank(instrument::Numor_Error_Message()))
        fuzz::invariant_violated(reader, "failure without a message");
    return true;
}

// Run straight after a read, since the error state it consults is shared by the readers. With s8n
// set, columns follow the frames selected, otherwise N_Frames; an absent selection or a negative
// count gives 0 columns.
void check_sxtal(const instrument::Numor_Sxtal_Record& r, std::string_view reader, bool s8n) {
    if (failed_without_message(reader)) return;
    const std::ptrdiff_t cols =
        s8n ? static_cast<std::ptrdiff_t>(r.Selected_Frames ? r.Selected_Frames->size() : 0)
            : std::max(r.N_Frames, 0);
    // An absent array passes; only one that is present must fit the sizes.
    if (r.Counts && (r.Counts->rows() != std::max(r.N_Pixels, 0) || r.Counts->cols() != cols))
        fuzz::invariant_violated(reader, "Counts extents differ from the record's sizes");
    // Three rows come on top of the angles: N_Angles = 4 needs 7 rows.
    if (r.Per_Frame_Values && (r.Per_Frame_Values->rows() != std::max(r.N_Angles + 3, 0) ||
                               r.Per_Frame_Values->cols() != cols))
        fuzz::invariant_violated(reader, "Per_Frame_Values extents differ from the record's sizes");
}

void check_calibration(const instrument::Calibration_Record& c, std::string_view reader) {
    if (failed_without_message(reader)) return;
    // Clamped before the cast, because a negative count would wrap to a huge unsigned size.
    const auto n = static_cast<std::size_t>(std::max(c.N_Detectors, 0));
    // Unlike the numor arrays, these must all exist after a success. The presence tests stand
    // first so that the short circuit keeps an absent array from being dereferenced.
    if (!c.Positions || c.Positions->size() != n || !c.Efficiencies || !c.Active ||
        c.Efficiencies->rows() != c.N_Cells || c.Efficiencies->cols() != c.N_Detectors ||
        c.Active->rows() != c.N_Cells || c.Active->cols() != c.N_Detectors)
        fuzz::invariant_violated(reader, "arrays differ from N_Cells x N_Detectors");
}

template <class Block>
void check_block(const Block& b, std::string_view reader) {
    if (b.Values.size() != static_cast<std::size_t>(std::max(b.N, 0)))
        fuzz::invariant_violated(reader, "a block's values differ from its N");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text = fuzz::as_text(data, size, 262144);
    // The process id keeps fuzzers running in parallel from overwriting each other's file.
    const std::string path = "/tmp/kestrel_fuzz_sxtal_numor_" + std::to_string(::getpid());
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (f == nullptr) return 0;
    // Empty input still leaves a file of zero length, so the readers meet that case too.
    if (!text.empty()) std::fwrite(text.data(), 1, text.size(), f);
    std::fclose(f);

    using Reader = void (*)(std::string_view, instrument::Numor_Sxtal_Record&);
    static constexpr std::pair<std::string_view, Reader> readers[] = {
        {"S5", instrument::Read_Numor_S5}, {"S7W", instrument::Read_Numor_S7W},
        {"S3V", instrument::Read_Numor_S3V}};
    for (const auto& [name, reader] : readers) {
        for (bool header : {false, true}) {
            // A fresh record for each pass, so that arrays from the full read cannot stand in for
            // those of the header-only read.
            instrument::Numor_Sxtal_Record r;
            instrument::Set_Numor_Header_Only(header);
            reader(path, r);
            check_sxtal(r, name, false);
        }
        // The switch outlives the call, so it is put back before the S8N reads, which check that
        // it is off.
        instrument::Set_Numor_Header_Only(false);
    }
    // S8N: all frames into a fresh record, then a selection on the same file.
    int selection[4];
    // Each byte gives a frame number from -1 to 6 (8 gives -1, 10 gives 1), so invalid, repeated
    // and unordered frames all occur. A position past the input takes its own index: with two
    // bytes, the last two entries are 2 and 3.
    for (int k = 0; k < 4; ++k) selection[k] = size > static_cast<std::size_t>(k) ? data[k] % 8 - 1 : k;
    for (bool header : {false, true}) {
        instrument::Numor_Sxtal_Record r;
        instrument::Read_SXTAL_Numor(path, "S8N", r, header);
        check_sxtal(r, "Read_SXTAL_Numor S8N", true);
        if (instrument::Numor_Header_Only())
            fuzz::invariant_violated("Read_SXTAL_Numor", "header-only switch left on");
        // The record is reused on purpose: whatever the first read left in it must end up matching
        // the new selection.
        instrument::Read_Numor_S8N(path, r, std::span<const int>(selection));
        check_sxtal(r, "Read_Numor_S8N", true);
    }

    using Cal_Reader = void (*)(std::string_view, instrument::Calibration_Record&);
    static constexpr std::pair<std::string_view, Cal_Reader> cal_readers[] = {
        {"K7R calibration", instrument::Read_Calibration_K7R},
        {"K8H calibration", instrument::Read_Calibration_K8H},
        {"L6 calibration", instrument::Read_Calibration_L6},
        {"K4T calibration", instrument::Read_Calibration_K4T}};
    for (const auto& [name, reader] : cal_readers) {
        instrument::Calibration_Record c;
        reader(path, c);
        check_calibration(c, name);
    }

    instrument::Numor_Info_Record info;
    // A failure left by the last calibration reader must not be taken for one of this read.
    instrument::Clear_Numor_Error();
    instrument::Read_Numor_K4T(path, info);
    if (!failed_without_message("Read_Numor_K4T")) {
        check_block(info.Sample_Info, "Read_Numor_K4T");
        check_block(info.Optics_Reactor, "Read_Numor_K4T");
        check_block(info.Sample_Status, "Read_Numor_K4T");
        check_block(info.Counts_Info, "Read_Numor_K4T");
        if (info.Sample_Info.Labels.size() != info.Sample_Info.Values.size())
            fuzz::invariant_violated("Read_Numor_K4T", "sample labels differ from values");
    }
    std::remove(path.c_str());
    return 0;
}
