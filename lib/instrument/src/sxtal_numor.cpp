// SPDX-License-Identifier: GPL-3.0-or-later
#include "kestrel/instrument/sxtal_numor.hpp"

#include "kestrel/core/fixed_text.hpp"
#include "kestrel/core/text_utils.hpp"
#include "kestrel/instrument/instrument_state.hpp"
#include "kestrel/instrument/numor_blocks.hpp"
#include "numor_file.hpp"
#include "sxtal_header.hpp"

#include <algorithm>
#include <string>

namespace kestrel::instrument {

namespace {

using detail::Numor_File;

// What sets the three whole-file readers apart.
struct Sxtal_Layout {
    std::string_view name;            // sought in A1 text 1-4
    bool area_detector_only;          // I1.2 must be 2
    bool any_frame_length;            // S5, S7W: 0 or >= 4 values; S3V: N_Angles + 3
    std::string_view missing_file;
    std::string_view format_message;
    std::string_view point_detector_message;
};

// With area_detector_only false, read_sxtal passes no message to fill_sxtal_header, so for S5 the
// detector kind in I1.2 is not tested and the empty last text is not used.
constexpr Sxtal_Layout s5_layout{"S5", false, true,
    " Problems trying to read the Numor for S5 Instrument in file ",
    "This numor does not correspond with S5 Format", ""};
constexpr Sxtal_Layout s7w_layout{"S7W", true, true,
    " Problems trying to read the Numor for S7W Instrument in file ",
    "This numor does not correspond with S7W Format",
    "This numor was made using Point detector in the S7W Instrument"};
constexpr Sxtal_Layout s3v_layout{"S3V", true, false,
    " Problems trying to read the Numor for S3V Instrument in file ",
    "This numor does not correspond with S3V Format",
    "This numor was made using Point detector in the S3V Instrument"};

// Returns true when the reading ended without a failure of its own.
bool read_sxtal(const Sxtal_Layout& lay, std::string_view file_name, Numor_Sxtal_Record& r) {
    Numor_File f;
    if (!f.load(file_name, lay.missing_file)) return false;
    // The index covers the whole file in one go, so block numbers run on from the header into the
    // frames. It has to exist before the first f.A, f.F or f.I call below.
    Set_Numor_Block_Index(f.lines, f.n_lines());
    std::string text(Numor_Line_Length, ' ');
    f.A(1, text);
    // Tested before anything is stored from the blocks, so a numor of another instrument leaves
    // the record as Init_SXTAL_Numor made it. The name may stand anywhere in the four characters:
    // " S5 " matches as well as "S5".
    if (!detail::name_in_first_four(text, lay.name)) {
        Set_Numor_Error(lay.format_message);
        return false;
    }
    // False comes back only for a detector kind other than 2, and the message is already set by
    // then.
    if (!detail::fill_sxtal_header(r, f, "q-scan",
                                   lay.area_detector_only
                                       ? std::optional<std::string_view>(lay.point_detector_message)
                                       : std::nullopt))
        return false;
    // Counts as success, so run_sxtal still raises an error noted while the header blocks were
    // read.
    if (Numor_Header_Only()) return true;

    // Negative counts from the header are taken as zero. N_Angles is widened before the 3 is added
    // so that the sum cannot overflow; one angle gives 4 rows: time, monitor, total counts and the
    // angle.
    const long long n_pixels = std::max(r.N_Pixels, 0), n_frames = std::max(r.N_Frames, 0);
    const long long rows = std::max(static_cast<long long>(r.N_Angles) + 3, 0LL);
    // The sizes come straight from the header, so they are held against the lines of the file
    // before any matrix is allocated from them.
    if (!f.holds(n_pixels, n_frames) || !f.holds(rows, n_frames)) {
        Set_Numor_Error(detail::sizes_past_file(r.Numor, r.N_Pixels, r.N_Angles, r.N_Frames, f.n_lines()));
        return false;
    }
    r.Counts.emplace(n_pixels, n_frames);
    r.Per_Frame_Values.emplace(rows, n_frames);
    bool q_scan = false;
    // Frames count from 1 while columns count from 0: frame i fills column i - 1 of both matrices.
    for (int i = 1; i <= n_frames; ++i) {
        // A frame past the file's blocks (a truncated numor) ends the reading;
        // an empty frame F block is taken, a missing one is not.
        if (Numor_Block_Start(Numor_Block_Kind::F, i + 1) == 0) {
            Set_Numor_Error(detail::frame_values_problem(i, r.Numor));
            return false;
        }
        const int n = f.F(i + 1);
        // With any_frame_length, 1 to 3 values are refused because they leave no room for an angle
        // after time, monitor and total counts. Otherwise the length must agree with the header
        // exactly: 4 values when N_Angles is 1.
        const bool accepted = lay.any_frame_length ? (n == 0 || n >= 4) : (n == rows);
        if (!accepted) {
            Set_Numor_Error(detail::frame_values_problem(i, r.Numor));
            return false;
        }
        // Takes the values from the shared block state, so it must run before the next f.F call
        // replaces them.
        detail::fill_frame_values(*r.Per_Frame_Values, i - 1);
        // Six values mean at least three angles. One such frame is enough to mark the whole numor.
        if (lay.any_frame_length && n >= 6) q_scan = true;
        // A mismatch ends the reading, but the columns of earlier frames and this frame's values
        // stay in the record.
        if (f.I(i + 1) != r.N_Pixels) {
            Set_Numor_Error(detail::frame_counts_problem(i));
            return false;
        }
        detail::fill_frame_counts(*r.Counts, i - 1);
    }
    // Overrides the scan type of the header, and only once all frames are read; a failure on the
    // way leaves the header's text.
    if (q_scan) core::assign_fixed(r.Scan_Type, "q-scan");
    return true;
}

// The record is reset before the file is opened, so a failed read does not keep data of an earlier
// numor. The block error is raised only when read_sxtal reported no failure, which leaves a more
// precise message in place.
void run_sxtal(const Sxtal_Layout& lay, std::string_view file_name, Numor_Sxtal_Record& record) {
    Init_SXTAL_Numor(record);
    Clear_Numor_Error_Flag();
    Clear_Numor_Block_Error();
    if (read_sxtal(lay, file_name, record)) Raise_Numor_Block_Error();
}

}  // namespace

void Read_Numor_S5(std::string_view file_name, Numor_Sxtal_Record& record) {
    run_sxtal(s5_layout, file_name, record);
}
void Read_Numor_S7W(std::string_view file_name, Numor_Sxtal_Record& record) {
    run_sxtal(s7w_layout, file_name, record);
}
void Read_Numor_S3V(std::string_view file_name, Numor_Sxtal_Record& record) {
    run_sxtal(s3v_layout, file_name, record);
}

// Picks the reader by instrument name. A blank file name or instrument returns at once with the
// record untouched and no error set. The frames selection reaches only the S8N reader; the others
// read every frame.
void Read_SXTAL_Numor(std::string_view file_name, std::string_view instrument,
                      Numor_Sxtal_Record& record, std::optional<bool> header_only,
                      std::optional<std::span<const int>> frames) {
    Clear_Numor_Error();
    if (core::is_blank(file_name) || core::is_blank(instrument)) return;
    // Makes the match independent of case and outer blanks: " s7w " gives "S7W".
    const std::string key(core::trim_right(core::fixed(core::Upper_Case(core::trim(instrument)), 4)));
    const std::string path(core::trim_right(file_name));
    // The whole path: a directory named like a compressed file is refused too.
    if (path.find(".Z") != std::string::npos) {
        Set_Numor_Error(" Numor file is compressed. Please uncompress the numor before to use this routine");
        return;
    }
    // Absent or false leaves the header-only flag as the caller set it; it does not force the
    // frames to be read.
    const bool header = header_only.value_or(false);
    if (header) Set_Numor_Header_Only(true);
    if (key == "S5") Read_Numor_S5(path, record);
    else if (key == "S7W") Read_Numor_S7W(path, record);
    else if (key == "S3V") Read_Numor_S3V(path, record);
    else if (key == "S8N") Read_Numor_S8N(path, record, frames);
    else
        Set_Numor_Error(" Not Implemented for the SXTAL Instrument name: " +
                        std::string(core::trim_right(instrument)));
    // The flag is shared by all readers, so it must not outlast this call. The readers report
    // failure through the error state and return, so this line is reached after a failed read too.
    if (header) Set_Numor_Header_Only(false);
}

}  // namespace kestrel::instrument
