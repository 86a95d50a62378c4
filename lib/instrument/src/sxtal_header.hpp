// SPDX-License-Identifier: GPL-3.0-or-later
// Internal to lib/instrument: the header fields that every single-crystal
// reader takes from R1, A1, A2, I1 and F1, and the frame-values rule.
#pragma once

#include "kestrel/instrument/numor_records.hpp"
#include "numor_file.hpp"

#include <optional>
#include <string>
#include <string_view>

namespace kestrel::instrument::detail {

// Whether the first four characters of an A text hold name (exact case).
inline bool name_in_first_four(std::string_view text, std::string_view name) {
    return text.substr(0, 4).find(name) != std::string_view::npos;
}

// Fills the header of r from the blocks of f. blank_scan_type replaces a
// blank A2 text 73-80 when given. With point_detector_message given, I1.2
// must be 2 (an area detector): otherwise that message is set, no I1 or F1
// field is stored and false is returned.
inline bool fill_sxtal_header(Numor_Sxtal_Record& r, Numor_File& f,
                              std::optional<std::string_view> blank_scan_type,
                              std::optional<std::string_view> point_detector_message) {
    r.Numor = f.R(1);
    std::string text(Numor_Line_Length, ' ');
    if (f.A(1, text) > 0) {
        const std::string_view t = text;
        core::assign_fixed(r.Instrument, t.substr(0, 4));
        core::assign_fixed(r.Header, std::string(t.substr(4, 10)) + "   " + std::string(t.substr(14, 18)));
    }
    if (f.A(2, text) > 0) {
        const std::string_view t = text;
        core::assign_fixed(r.Title, t.substr(0, 32));
        const std::string_view scan = t.substr(72, 8);
        if (blank_scan_type && core::is_blank(scan)) core::assign_fixed(r.Scan_Type, *blank_scan_type);
        else core::assign_fixed(r.Scan_Type, scan);
    }
    if (f.I(1) > 0) {
        if (point_detector_message) {
            int kind = 0;
            Numor_File::integer(kind, 2);
            if (kind != 2) {
                Set_Numor_Error(*point_detector_message);
                return false;
            }
        }
        read_scan_integers(r);
    }
    if (f.F(1) > 0) {
        for (int k = 0; k < 3; ++k) Numor_File::real(r.Hkl_Min[k], 1 + k);
        for (int k = 0; k < 5; ++k) Numor_File::real(r.Angles[k], 4 + k);
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 3; ++j) Numor_File::real(r.UB[i][j], 9 + 3 * i + j);
        Numor_File::real(r.Wavelength, 18);
        for (int k = 0; k < 3; ++k) Numor_File::real(r.Hkl_Max[k], 22 + k);
        for (int k = 0; k < 3; ++k) Numor_File::real(r.Delta_Hkl[k], 25 + k);
        Numor_File::real(r.Aux_Value, 30);
        for (int k = 0; k < 3; ++k) Numor_File::real(r.Scans[k], 36 + k);
        Numor_File::real(r.Preset, 39);
        Numor_File::real(r.Coupling_Factor, 43);
        for (int k = 0; k < 5; ++k) Numor_File::real(r.Conditions[k], 46 + k);
    }
    return true;
}

// Column col of Per_Frame_Values from the last F block read: time (x 0.001),
// monitor, total counts, then the angles (x 0.001), as far as the column holds.
inline void fill_frame_values(core::Matrix<float>& pfv, std::ptrdiff_t col) {
    const auto& st = numor_block_state();
    const std::ptrdiff_t n = std::min<std::ptrdiff_t>(st.N_Block_Real_Values, pfv.rows());
    for (std::ptrdiff_t i = 0; i < n; ++i)
        pfv(i, col) = st.Block_Real_Values[static_cast<std::size_t>(i)] * ((i == 1 || i == 2) ? 1.0f : 0.001f);
}

// Column col of Counts from the last I block read (N_Pixels values checked).
inline void fill_frame_counts(core::Matrix<float>& counts, std::ptrdiff_t col) {
    const auto& st = numor_block_state();
    const std::ptrdiff_t n = std::min<std::ptrdiff_t>(st.N_Block_Int_Values, counts.rows());
    for (std::ptrdiff_t c = 0; c < n; ++c)
        counts(c, col) = static_cast<float>(st.Block_Int_Values[static_cast<std::size_t>(c)]);
}

inline std::string frame_values_problem(long long frame, int numor) {
    return "Problem reading Time, Monitor, Counts, Angles parameters in the Frame: " +
           trimmed_int(frame, 5) + ", Numor:" + six_digits(numor);
}
inline std::string frame_counts_problem(long long frame) {
    return "Problem reading Counts in the Frame: " + trimmed_int(frame, 5);
}

}  // namespace kestrel::instrument::detail
