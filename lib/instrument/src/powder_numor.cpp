// SPDX-License-Identifier: GPL-3.0-or-later
#include "kestrel/instrument/powder_numor.hpp"

#include "kestrel/core/fixed_text.hpp"
#include "kestrel/core/format.hpp"
#include "kestrel/core/text_state.hpp"
#include "kestrel/core/text_utils.hpp"
#include "kestrel/core/text_words.hpp"
#include "kestrel/instrument/instrument_state.hpp"
#include "kestrel/instrument/numor_blocks.hpp"
#include "numor_file.hpp"

#include <algorithm>
#include <array>
#include <filesystem>
#include <string>
#include <vector>

namespace kestrel::instrument {

namespace {

using K = Numor_Block_Kind;
using Counts_7 = std::array<int, Numor_Block_Kind_Count>;

using detail::Numor_File;
using detail::six_digits;
using detail::trimmed_int;
using detail::block_fault_detail;

// Reads powder numor files of five instruments into one record, with the reader chosen by
// instrument name. Each reader loads the file, indexes its blocks and makes sure the format is its
// own, by the seven block counts compared here, by the name in the first text, or by both. Block
// values pass through the shared numor_block_state, so they have to be used before another block
// is read. Errors and the header-only switch are shared state too; the bool of a reader body only
// tells run_reader whether to look for a malformed block.
bool has_counts(const Counts_7& expected) {
    return numor_block_state().Numor_Block_Counts == expected;
}

// Instrument and Header from an A1 text (at least 32 characters).
void header_from_a1(Numor_Powder_Record& r, const std::string& text, bool upper_instrument) {
    // substr throws when it starts past the end, so callers pass blank-filled buffers of 80 or
    // 1024 characters. Characters 0 to 3 name the instrument; 4 to 13 and 14 to 31 go into Header
    // with three blanks between them, 31 characters in all.
    const std::string_view t = text;
    core::assign_fixed(r.Instrument, upper_instrument ? core::Upper_Case(t.substr(0, 4)) : t.substr(0, 4));
    core::assign_fixed(r.Header, std::string(t.substr(4, 10)) + "   " + std::string(t.substr(14, 18)));
}

// The key may start anywhere it fits within the first four characters, in either case, so a blank
// followed by k8h still matches K8H.
bool key_in_first_four(const std::string& text, std::string_view key) {
    return core::Upper_Case(std::string_view(text).substr(0, 4)).find(key) != std::string::npos;
}

// Allocates Counts (n_pixels, n_frames) and Per_Frame_Values (rows,
// n_frames), zero-filled, negative extents taken as 0, after checking them
// against the file; rows < 0 leaves Per_Frame_Values unallocated.
bool allocate_arrays(Numor_Powder_Record& r, const Numor_File& file, long long n_pixels,
                     long long rows, long long n_frames) {
    // The extents come from the file, so they are compared with its size before any memory is
    // taken; a corrupt count then ends in an error message instead of a huge allocation.
    if (!file.holds(n_pixels, n_frames) || !file.holds(rows, n_frames)) {
        Set_Numor_Error(detail::sizes_past_file(r.Numor, n_pixels, r.N_Angles, n_frames, file.n_lines()));
        return false;
    }
    const auto ext = [](long long e) { return static_cast<std::ptrdiff_t>(std::max(e, 0LL)); };
    r.Counts.emplace(ext(n_pixels), ext(n_frames));
    if (rows >= 0) r.Per_Frame_Values.emplace(ext(rows), ext(n_frames));
    return true;
}

// Runs a reader body: the record reset, the flags cleared; a body that ends
// without a failure of its own reports the first malformed block it met.
template <class Body>
void run_reader(Numor_Powder_Record& record, Body body) {
    Init_Powder_Numor(record);
    Clear_Numor_Error_Flag();
    Clear_Numor_Block_Error();
    // True covers early exits too, such as header-only reads and files without counts, so a
    // malformed block met on the way is still reported.
    if (body()) Raise_Numor_Block_Error();
}

bool k7r(std::string_view file_name, Numor_Powder_Record& r) {
    Numor_File f;
    if (!f.load(file_name, " Problems trying to read the Numor for K7R Instrument in file ")) return false;
    if (!has_counts({1, 2, 1, 1, 2, 0, 0})) {
        Set_Numor_Error("This numor does not correspond with K7R Format");
        return false;
    }
    Set_Numor_Block_Index(f.lines, f.n_lines());
    r.Numor = f.R(1);
    std::string text(80, ' ');
    if (f.A(1, text) > 0) header_from_a1(r, text, false);
    // The name has to be tested as well, because k5m accepts the same seven counts as its layout
    // B.
    if (core::Upper_Case(r.Instrument).find("K7R") == std::string::npos) {
        Set_Numor_Error("This numor does not correspond with K7R Format");
        return false;
    }
    if (f.A(2, text) > 0) core::assign_fixed(r.Title, std::string_view(text).substr(0, 32));
    if (f.I(1) > 0) {
        Numor_File::integer(r.Principal_Angle, 4);
        Numor_File::integer(r.N_Angles, 5);
        Numor_File::integer(r.N_Frames, 7);
        Numor_File::integer(r.N_Pixels, 24);
    }
    if (f.F(1) > 0) {
        core::assign_fixed(r.Scan_Type, "2theta");
        Numor_File::real(r.Wavelength, 18);
        for (int c = 0; c < 5; ++c) Numor_File::real(r.Conditions[c], 46 + c);
    }
    // Header-only reading ends before the arrays, so this reader then fills neither Counts and
    // Per_Frame_Values nor Time and Monitor.
    if (Numor_Header_Only()) return true;

    // Widened to long long so that the sum and product below cannot overflow int before they are
    // compared with nv.
    const long long n_pixels = r.N_Pixels, n_angles = r.N_Angles, n_frames = r.N_Frames;
    if (!allocate_arrays(r, f, n_pixels, std::max(n_angles + 2, 0LL), n_frames)) return false;
    const int nv = f.I(2);
    if (nv <= 0) return true;
    const long long point = n_pixels + n_angles + 2;
    if (nv != point * n_frames) {
        Set_Numor_Error("Counts problems in Numor format for K7R Instrument");
        return false;
    }
    // A point is 29 integers: monitor, time (ms), angle (0.001 deg), one not
    // used, then the cells; other sizes do not fit that layout.
    constexpr int stride = 29;
    // The loop takes cells from offset 4, so a point has room for at most 25 of them. With
    // N_Angles 2 the sum 25 + 2 + 2 is 29 and the last cell sits at offset 28; N_Angles 1 would
    // mean 26 pixels and a read at offset 29, in the next point or past the end.
    if (point != stride || n_angles < 2) {
        Set_Numor_Error("Counts problems in Numor format for K7R Instrument: N_Pixels " +
                        std::to_string(n_pixels) + " and N_Angles " + std::to_string(n_angles) +
                        " do not fit its points of 29 values");
        return false;
    }
    const auto& v = numor_block_state().Block_Int_Values;
    auto& pfv = *r.Per_Frame_Values;
    auto& counts = *r.Counts;
    double monitor_sum = 0, time_sum = 0;
    for (int j = 0; j < r.N_Frames; ++j) {
        const std::size_t base = static_cast<std::size_t>(j) * stride;
        // Rows are stored as time, monitor, angle, while the file has the monitor first. A point
        // that starts 1200, 5000, 12500 becomes 5.0 s, 1200 and 12.5 degrees.
        pfv(0, j) = static_cast<float>(v[base + 1]) * 0.001f;
        pfv(1, j) = static_cast<float>(v[base]);
        pfv(2, j) = static_cast<float>(v[base + 2]) * 0.001f;
        for (int c = 0; c < r.N_Pixels; ++c) counts(c, j) = static_cast<float>(v[base + 4 + c]);
        time_sum += pfv(0, j);
        monitor_sum += v[base];
    }
    r.Time = static_cast<float>(time_sum);
    // Time is the total over the frames, Monitor the mean. N_Frames cannot be 0 here, since nv is
    // positive and equals 29 times N_Frames.
    r.Monitor = static_cast<float>(monitor_sum / r.N_Frames);
    return true;
}

bool k5m(std::string_view file_name, Numor_Powder_Record& r) {
    Numor_File f;
    if (!f.load(file_name, " Problems trying to read the Numor for K5M Instrument in file ")) return false;
    // The letter records which counts matched, since the layouts place their fields differently: A
    // keeps time, monitor and angles apart from its integer counts, B puts three leading values
    // and the counts in one integer block, C has the counts as reals. It stays 0 when none fits.
    char layout = 0;
    if (has_counts({1, 2, 1, 2, 2, 0, 0})) layout = 'A';
    else if (has_counts({1, 2, 1, 1, 2, 0, 0})) layout = 'B';
    else if (has_counts({1, 2, 1, 2, 1, 0, 0})) layout = 'C';
    if (layout == 0) {
        Set_Numor_Error("This numor does not correspond with K5M Format");
        return false;
    }
    Set_Numor_Block_Index(f.lines, f.n_lines());
    core::assign_fixed(r.Scan_Type, "2theta");
    r.N_Frames = 1;
    r.Numor = f.R(1);
    r.Scans[1] = r.Numor < 102577 ? 0.2f : 0.1f;
    std::string text(80, ' ');
    if (f.A(1, text) > 0) header_from_a1(r, text, false);
    if (f.A(2, text) > 0) core::assign_fixed(r.Title, std::string_view(text).substr(0, 32));
    if (f.I(1) > 0) {
        if (layout == 'A') {
            Numor_File::integer(r.Principal_Angle, 4);
            Numor_File::integer(r.Angle_Calc_Type, 9);
            Numor_File::integer(r.N_Angles, 5);
            Numor_File::integer(r.N_Pixels, 24);
            for (int d = 0; d < 7; ++d) Numor_File::integer(r.Int_Descriptors[d], 25 + d);
        } else {
            // Layouts B and C take no pixel count here; it follows later from the length of the
            // counts block.
            Numor_File::integer(r.Int_Descriptors[0], 8);
        }
    }
    if (f.F(1) > 0) {
        Numor_File::real(r.Wavelength, 18);
        if (layout == 'A') {
            Numor_File::real(r.Scans[0], 7);
            for (int c = 0; c < 5; ++c) Numor_File::real(r.Conditions[c], 46 + c);
        } else if (layout == 'B') {
            for (int c = 0; c < 3; ++c) Numor_File::real(r.Conditions[c], 46 + c);
        } else {
            Numor_File::real(r.Scans[0], 3);
            Numor_File::real(r.Monitor, 1);
            Numor_File::real(r.Time, 2);
            for (int c = 0; c < 3; ++c) Numor_File::real(r.Conditions[c], 15 + c);
        }
    }
    const auto& st = numor_block_state();
    if (layout == 'A') {
        const long long rows = std::max(static_cast<long long>(r.N_Angles) + 4, 0LL);
        if (!allocate_arrays(r, f, r.N_Pixels, rows, 1)) return false;
        r.Monitor = 0;
        r.Time = 0;
        const int n = f.F(2);
        if (n <= 0) {
            Set_Numor_Error("Problem reading Time, Monitor, Counts, Angles parameters in Numor:" +
                            six_digits(r.Numor));
            return false;
        }
        // Time (ms), monitor, counts, then angles (0.001 deg), as far as the
        // column holds them.
        auto& pfv = *r.Per_Frame_Values;
        // The block may be shorter or longer than the column, so the smaller size bounds both the
        // read and the write, and rows without a value stay 0. k8h, in contrast, demands an exact
        // match.
        const int stored = std::min<long long>(n, rows);
        for (int i = 0; i < stored; ++i)
            pfv(i, 0) = st.Block_Real_Values[i] * ((i == 1 || i == 2) ? 1.0f : 0.001f);
        r.Time = pfv.rows() > 0 ? pfv(0, 0) : 0.0f;
        r.Monitor = pfv.rows() > 1 ? pfv(1, 0) : 0.0f;
        if (Numor_Header_Only()) return true;
        if (f.I(2) != r.N_Pixels) {
            Set_Numor_Error("Problem reading Counts in Numor:" + six_digits(r.Numor) + block_fault_detail());
            return false;
        }
        for (int c = 0; c < r.N_Pixels; ++c) (*r.Counts)(c, 0) = static_cast<float>(st.Block_Int_Values[c]);
        return true;
    }
    if (layout == 'B') {
        const int n = f.I(2);
        if (n <= 0) return true;
        // Three values precede the cells, so the copy below starts at c + 3: n = 1603 gives 1600
        // pixels. For n from 1 to 3 N_Pixels is 0 or negative and Counts is not allocated.
        r.N_Pixels = n - 3;
        Numor_File::integer_as_real(r.Monitor, 1);
        Numor_File::integer_as_real(r.Time, 2, 0.001f);
        Numor_File::integer_as_real(r.Scans[0], 3, 0.001f);
        if (Numor_Header_Only() || r.N_Pixels < 1) return true;
        r.Counts.emplace(r.N_Pixels, 1);
        for (int c = 0; c < r.N_Pixels; ++c) (*r.Counts)(c, 0) = static_cast<float>(st.Block_Int_Values[c + 3]);
        return true;
    }
    const int n = f.F(2);
    if (n <= 0) return true;
    // The counts are real values here and fill the block from its start; Monitor and Time were
    // already taken from the first block above.
    r.N_Pixels = n;
    if (Numor_Header_Only()) return true;
    r.Counts.emplace(r.N_Pixels, 1);
    for (int c = 0; c < r.N_Pixels; ++c) (*r.Counts)(c, 0) = st.Block_Real_Values[c];
    return true;
}

bool k8h(std::string_view file_name, Numor_Powder_Record& r) {
    Numor_File f;
    if (!f.load(file_name, " Problems trying to read the Numor for K8H Instrument in file ")) return false;
    Set_Numor_Block_Index(f.lines, f.n_lines());
    std::string text(80, ' ');
    const int a1 = f.A(1, text);
    if (!key_in_first_four(text, "K8H")) {
        Set_Numor_Error("This numor does not correspond to K8H Format");
        return false;
    }
    r.Numor = f.R(1);
    if (a1 > 0) header_from_a1(r, text, false);
    if (f.A(2, text) > 0) {
        core::assign_fixed(r.Title, std::string_view(text).substr(0, 32));
        core::assign_fixed(r.Scan_Type, std::string_view(text).substr(72, 8));
    }
    if (f.I(1) > 0) {
        detail::read_scan_integers(r);
    }
    if (f.F(1) > 0) {
        for (int s = 0; s < 3; ++s) Numor_File::real(r.Scans[s], 36 + s);
        Numor_File::real(r.Wavelength, 18);
        for (int c = 0; c < 5; ++c) Numor_File::real(r.Conditions[c], 46 + c);
    }
    const long long rows = std::max(static_cast<long long>(r.N_Angles) + 3, 0LL);
    if (!allocate_arrays(r, f, r.N_Pixels, rows, r.N_Frames)) return false;
    r.Time = 0;
    r.Monitor = 0;
    // No frame: no mean to take, the monitor stays 0.
    if (r.N_Frames < 1) return true;
    const auto& st = numor_block_state();
    auto& pfv = *r.Per_Frame_Values;
    double time_sum = 0, monitor_sum = 0;
    for (int j = 1; j <= r.N_Frames; ++j) {
        // Frame j uses block j + 1, because block 1 holds the descriptors, and fills column j - 1:
        // frame 1 reads block 2 into column 0.
        const int n = f.F(j + 1);
        // The test for n <= 0 is not covered by the comparison: rows can be 0, and an empty block
        // would then pass as a match.
        if (n <= 0 || n != rows) {
            Set_Numor_Error("Problem reading Time, Monitor, Counts, Angles parameters in Frame: " +
                            trimmed_int(j, 5) + " Numor:" + six_digits(r.Numor));
            return false;
        }
        for (int i = 0; i < n; ++i)
            pfv(i, j - 1) = st.Block_Real_Values[i] * ((i == 1 || i == 2) ? 1.0f : 0.001f);
        time_sum += pfv(0, j - 1);
        monitor_sum += pfv(1, j - 1);
        // Updated inside the loop because a header-only read returns after the first frame and
        // reports that frame's time and monitor. A full read ends with the total time and, after
        // the loop, the mean monitor.
        r.Time = static_cast<float>(time_sum);
        r.Monitor = static_cast<float>(monitor_sum);
        if (Numor_Header_Only()) return true;
        if (f.I(j + 1) != r.N_Pixels) {
            Set_Numor_Error("Problem reading Counts in Frame: " + trimmed_int(j, 5) + block_fault_detail());
            return false;
        }
        for (int c = 0; c < r.N_Pixels; ++c)
            (*r.Counts)(c, j - 1) = static_cast<float>(st.Block_Int_Values[c]);
    }
    r.Monitor = static_cast<float>(monitor_sum / r.N_Frames);
    return true;
}

bool l6(std::string_view file_name, Numor_Powder_Record& r) {
    Numor_File f;
    if (!f.load(file_name, " Problems trying to read the Numor for L6 Instrument in file ")) return false;
    Set_Numor_Block_Index(f.lines, f.n_lines());
    std::string text(80, ' ');
    const int a1 = f.A(1, text);
    if (!key_in_first_four(text, "L6")) {
        Set_Numor_Error("This numor does not correspond with L6 Format");
        return false;
    }
    // The sizes are fixed and not read from the file, so both arrays are allocated straight away
    // and exist even after a header-only read.
    constexpr int banks = 9, cells = 64;
    r.N_Frames = banks;
    r.N_Pixels = cells;
    r.Counts.emplace(cells, banks);
    r.Per_Frame_Values.emplace(9, banks);
    r.Numor = f.R(1);
    if (a1 > 0) header_from_a1(r, text, true);
    if (f.A(2, text) > 0) {
        const std::size_t p1 = text.find("Title");
        if (p1 != std::string::npos) {
            const std::size_t p2 = text.find("Subtitle");
            // The text between "Title" and "Subtitle", left-adjusted.
            std::string part;
            // The condition leaves part empty when Subtitle is missing or does not come after some
            // text behind Title, and it keeps the unsigned length from wrapping. The record's
            // title is then set only from what follows a colon, so an empty part leaves it alone.
            if (p2 != std::string::npos && p2 > p1 + 5) part = text.substr(p1 + 5, p2 - p1 - 5);
            part = core::adjustl(core::fixed(part, 80));
            const std::size_t p3 = part.find(':');
            if (p3 != std::string::npos)
                core::assign_fixed(r.Title, core::trim_right(std::string_view(part).substr(p3 + 1)));
        }
        core::assign_fixed(r.Scan_Type, "2Theta");
    }
    const auto& st = numor_block_state();
    if (f.F(1) > 0) {
        Numor_File::real(r.Monitor, 1);
        Numor_File::real(r.Time, 2);
        Numor_File::real(r.Wavelength, 5);
        Numor_File::real(r.Scans[0], 12);
        auto& pfv = *r.Per_Frame_Values;
        Numor_File::real(pfv(0, 0), 2);
        Numor_File::real(pfv(1, 0), 1);
        Numor_File::real(pfv(2, 0), 11);
        // F1.31 to F1.39 fill storage positions 4 to 12 in column order: rows
        // 4 to 9 of column 1, then rows 1 to 3 of column 2.
        float* flat = pfv.data();
        // This relies on Per_Frame_Values having exactly 9 rows: k = 5 writes flat[8], the last
        // row of column 1, and k = 6 writes flat[9], the first row of column 2.
        for (int k = 0; k < 9; ++k) Numor_File::real(flat[3 + k], 31 + k);
    }
    if (f.F(2) > 0) {
        Numor_File::real(r.Conditions[2], 1);
        Numor_File::real(r.Conditions[1], 2);
        Numor_File::real(r.Conditions[0], 3);
    }
    if (Numor_Header_Only()) return true;
    for (int j = 1; j <= banks; ++j) {
        // Detector j is read from block j itself, without the offset of one that k8h needs, and
        // must give all 64 cells before they are copied.
        if (f.I(j) != cells) {
            Set_Numor_Error("Problem reading Counts for Detector " + trimmed_int(j, 3) + " for L6 Instrument" +
                            block_fault_detail());
            return false;
        }
        for (int c = 0; c < cells; ++c) (*r.Counts)(c, j - 1) = static_cast<float>(st.Block_Int_Values[c]);
    }
    return true;
}

// Characters from (0-based) to the one before end of text, empty when end
// does not lie after from.
std::string_view between(std::string_view text, std::size_t from, std::size_t end) {
    // The bounds are tested first, since substr would throw for a start past the end and end -
    // from would wrap for an end before from.
    if (end <= from || from >= text.size()) return {};
    return text.substr(from, std::min(end, text.size()) - from);
}

bool k4t(std::string_view file_name, Numor_Powder_Record& r) {
    Numor_File f;
    if (!f.load(file_name, " Problems trying to read the numor for K4T Instrument in file ")) return false;
    if (!has_counts({1, 2, 1, 6, 0, 1, 0})) {
        Set_Numor_Error("This numor: " + std::string(core::trim_right(file_name)) +
                        " does not correspond with K4T Format");
        return false;
    }
    Set_Numor_Block_Index(f.lines, f.n_lines());
    core::assign_fixed(r.Scan_Type, "2theta");
    r.N_Frames = 1;
    r.Numor = f.R(1);
    std::string text(1024, ' ');
    if (f.A(1, text) > 0) header_from_a1(r, text, false);
    if (f.A(2, text) > 0) {
        constexpr std::string_view title_key = "Title :";
        constexpr std::string_view sample_key = "SAMPLE             :";
        const std::size_t p1 = text.find(title_key);
        if (p1 != std::string::npos) {
            const std::size_t p2 = text.find("Local");
            // Up to two characters before "Local".
            const std::size_t end = p2 == std::string::npos ? 0 : (p2 >= 1 ? p2 - 1 : 0);
            // The end is exclusive: with Local at 20 it is 19, and the last character taken is 18.
            // Without Local it is 0, so between returns nothing and the title becomes blank.
            core::assign_fixed(r.Title, between(text, p1 + title_key.size(), end));
        }
        const std::size_t p3 = text.find(sample_key);
        if (p3 != std::string::npos) {
            const std::size_t p4 = text.find("Experimentalist");
            const std::size_t end = p4 == std::string::npos ? 0 : (p4 >= 1 ? p4 - 1 : 0);
            const std::string sample(core::trim_right(between(text, p3 + sample_key.size(), end)));
            const std::string title(core::trim_right(r.Title));
            core::assign_fixed(r.Title, sample + "--" + title);
        }
    }
    if (f.F(1) > 0) Numor_File::real(r.Wavelength, 4);
    if (f.F(5) > 0) {
        Numor_File::real(r.Monitor, 51);
        Numor_File::real(r.Time, 52);
    }
    if (f.F(6) > 0) {
        Numor_File::real(r.Conditions[0], 2);
        Numor_File::real(r.Conditions[1], 3);
        Numor_File::real(r.Conditions[2], 4);
        Numor_File::real(r.Scans[0], 5);
    }
    if (Numor_Header_Only()) return true;
    // N_Pixels and Scans[1] both depend on this read, so a header-only read does not fill them. A
    // count of 640 makes Scans[1] 0.25.
    r.N_Pixels = f.J(1);
    // An empty detector has no step.
    r.Scans[1] = r.N_Pixels > 0 ? 160.0f / static_cast<float>(r.N_Pixels) : 0.0f;
    if (r.N_Pixels < 1) return true;
    const auto& st = numor_block_state();
    r.Counts.emplace(r.N_Pixels, 1);
    for (int c = 0; c < r.N_Pixels; ++c) (*r.Counts)(c, 0) = static_cast<float>(st.Block_Int_Values[c]);
    return true;
}

}  // namespace

void Read_Numor_K7R(std::string_view file_name, Numor_Powder_Record& record) {
    run_reader(record, [&] { return k7r(file_name, record); });
}
void Read_Numor_K5M(std::string_view file_name, Numor_Powder_Record& record) {
    run_reader(record, [&] { return k5m(file_name, record); });
}
void Read_Numor_K8H(std::string_view file_name, Numor_Powder_Record& record) {
    run_reader(record, [&] { return k8h(file_name, record); });
}
void Read_Numor_L6(std::string_view file_name, Numor_Powder_Record& record) {
    run_reader(record, [&] { return l6(file_name, record); });
}
void Read_Numor_K4T_Frames(std::string_view file_name, Numor_Powder_Record& record) {
    run_reader(record, [&] { return k4t(file_name, record); });
}

void Read_Powder_Numor(std::string_view file_name, std::string_view instrument,
                       Numor_Powder_Record& record, std::optional<bool> header_only) {
    Init_Powder_Numor(record);
    Clear_Numor_Error();
    // A blank file name or instrument ends the call with a reset record and no error set.
    if (core::is_blank(file_name) || core::is_blank(instrument)) return;
    // The name is trimmed, put in upper case and cut to four characters: k7r becomes K7R, while
    // K7R12 becomes K7R1 and matches no entry.
    const std::string key(core::trim_right(
        core::fixed(core::Upper_Case(core::trim(instrument)), 4)));
    const std::string path(core::trim_right(file_name));
    // The file name proper, whatever the length of the path.
    const std::string name = std::filesystem::path(path).filename().string();
    if (name.find(".Z") != std::string::npos) {
        Set_Numor_Error(" Numor file is compressed. Please uncompress the numor before to use this routine");
        return;
    }
    const bool header = header_only.value_or(false);
    // The readers see the switch only through shared state. When header_only is absent or false it
    // is left alone, so a value set before the call still applies.
    if (header) Set_Numor_Header_Only(true);
    using Reader = void (*)(std::string_view, Numor_Powder_Record&);
    struct Entry {
        std::string_view key;
        Reader reader;
    };
    // Keys are compared for equality with the name cut above, so a new entry needs an upper-case
    // key of at most four characters.
    static constexpr Entry readers[] = {{"K7R", Read_Numor_K7R},
                                        {"K5M", Read_Numor_K5M},
                                        {"K8H", Read_Numor_K8H},
                                        {"L6", Read_Numor_L6},
                                        {"K4T", Read_Numor_K4T_Frames}};
    const auto it = std::find_if(std::begin(readers), std::end(readers),
                                 [&](const Entry& e) { return e.key == key; });
    if (it != std::end(readers)) {
        it->reader(path, record);
    } else {
        Set_Numor_Error(" Not Implemented for the Powder Instrument name: " +
                        std::string(core::trim_right(instrument)));
    }
    // This stands after both branches, so the switch is turned off for an unknown instrument too;
    // it ends as false even if it was true before the call.
    if (header) Set_Numor_Header_Only(false);
}

}  // namespace kestrel::instrument
