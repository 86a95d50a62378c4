// SPDX-License-Identifier: GPL-3.0-or-later
#include "kestrel/instrument/k4t_numor.hpp"

#include "kestrel/core/fixed_text.hpp"
#include "kestrel/instrument/instrument_state.hpp"
#include "kestrel/instrument/numor_blocks.hpp"
#include "numor_file.hpp"

#include <algorithm>
#include <array>
#include <string>

namespace kestrel::instrument {

namespace {

using detail::Numor_File;
using K = Numor_Block_Kind;

// Fills a Numor_Info_Record from a K4T numor file. Read_Numor_K4T resets the record and the error
// flags, then read_k4t loads the file, checks its block counts and reads the blocks in turn. Block
// reads leave their values in the shared numor_block_state, so a result must be copied out before
// the next block is read. sample_info splits the sample text into labelled entries, and real_block
// pairs parameter values with their labels.
std::string label(std::string_view text) { return core::fixed(text, Numor_Label_Length); }
std::string text_value(std::string_view text) { return core::fixed(text, Numor_Text_Value_Length); }

// The sample and proposal entries of A2, text as the block layer returned
// it (each line followed by a line feed), nc its character count.
void sample_info(Numor_Info_Record& info, std::string text, int nc, int lines_held) {
    auto& s = info.Sample_Info;
    if (nc <= 0) return;
    // A text of up to 80 characters is not split: it becomes the first value and the title, and
    // the other three values stay blank.
    if (nc <= 80) {
        s.N = 4;
        s.Labels = {label("Name"), label("Local Contact"), label("Experimentalist"), label("Proposal Number")};
        s.Values.assign(4, text_value(""));
        s.Values[0] = text_value(std::string_view(text).substr(0, 80));
        core::assign_fixed(info.Title, std::string_view(text).substr(0, 80));
        return;
    }
    // One entry per 80-character line; a count past the block's lines (a
    // fault the block layer reported) gives no more entries than lines.
    const long long wanted = (static_cast<long long>(nc) + 79) / 80;
    // 81 characters give (81 + 79) / 80 = 2 entries. The sum is taken in long long so that a count
    // near the int limit does not overflow, and a negative lines_held counts as zero.
    const int k_items = static_cast<int>(std::min<long long>(wanted, std::max(lines_held, 0)));
    s.N = k_items;
    s.Labels.assign(static_cast<std::size_t>(k_items), label(""));
    s.Values.assign(static_cast<std::size_t>(k_items), text_value(""));
    for (int i = 0; i < k_items; ++i) {
        const std::size_t tab = text.find('\t');
        // Tabs, not line ends, separate the items. Once no tab is left, this entry and the later
        // ones stay blank, though N still counts them.
        if (tab == std::string::npos) continue;  // blank item, text unchanged
        const std::string item = core::fixed(std::string_view(text).substr(0, std::min<std::size_t>(tab, 80)), 80);
        text.erase(0, tab + 1);
        // The item is padded to 80 characters, so colon + 1 is at most 80 and substr cannot throw,
        // even with a colon in the last column.
        const std::size_t colon = item.find(':');
        if (colon == std::string::npos) {
            s.Values[static_cast<std::size_t>(i)] = text_value(item);
        } else {
            s.Labels[static_cast<std::size_t>(i)] = label(std::string_view(item).substr(0, std::min<std::size_t>(colon, 40)));
            s.Values[static_cast<std::size_t>(i)] = text_value(std::string_view(item).substr(colon + 1));
        }
    }
}

// A parameter block from the last F block read: the values, each labelled by
// the 16-column field above it in the comment lines after the first.
void real_block(Numor_Real_Block& b) {
    const auto& st = numor_block_state();
    const int nv = st.N_Block_Real_Values;
    if (nv <= 0) return;
    b.N = nv;
    b.Labels.assign(static_cast<std::size_t>(nv), label(""));
    b.Values.assign(st.Block_Real_Values.begin(), st.Block_Real_Values.begin() + nv);
    for (int m = 1; m < st.N_Block_Text_Lines; ++m) {
        const std::string& line = st.Block_Text_Lines[static_cast<std::size_t>(m)];
        for (int f = 0; f < 5; ++f) {
            // Labels past the block's values have no entry to go to.
            const long long idx = 5LL * (m - 1) + f;
            // Line m = 2, field f = 3 gives entry 5 * 1 + 3 = 8, read from offset 48. A line that
            // ends before its field gives a blank label.
            if (idx >= nv) return;
            b.Labels[static_cast<std::size_t>(idx)] = label(core::fixed(std::string_view(line).substr(
                std::min<std::size_t>(16 * f, line.size())), 16));
        }
    }
}

bool read_k4t(std::string_view file_name, Numor_Info_Record& info) {
    const std::string path(core::trim_right(file_name));
    Numor_File f;
    if (!f.load(path, " Problems trying to read the numor for K4T Instrument in file ")) return false;
    constexpr std::array<int, Numor_Block_Kind_Count> expected{1, 2, 1, 6, 0, 1, 0};
    // The block numbers used below are fixed, so a file with other counts is refused here, before
    // info is touched.
    if (numor_block_state().Numor_Block_Counts != expected) {
        Set_Numor_Error("This numor: " + path + " does not correspond with K4T Format");
        return false;
    }
    Set_Numor_Block_Index(f.lines, f.n_lines());
    info.Numor = f.R(1);
    std::string text(1024, ' ');
    if (f.A(1, text) > 0) {
        const std::string_view t = text;
        core::assign_fixed(info.Instrument, t.substr(0, 4));
        core::assign_fixed(info.Experiment_Name, t.substr(4, 10));
        core::assign_fixed(info.Date, t.substr(14, 18));
    }
    const int nc = f.A(2, text);
    // N_Block_Text_Lines must still describe the A block just read, so this comes before the F
    // reads.
    const int held = Numor_Block_Last(K::A, 2) - Numor_Block_Start(K::A, 2) - 1 -
                     numor_block_state().N_Block_Text_Lines;
    sample_info(info, text, nc, held);
    Numor_Real_Block* blocks[] = {&info.Optics_Reactor, &info.Mono_Motors, &info.Diffr_Motors,
                                  &info.Detector_DAS,   &info.Acq_Params,  &info.Sample_Status};
    for (int k = 0; k < 6; ++k) {
        f.F(k + 1);
        real_block(*blocks[k]);
    }
    const int nv = f.J(1);
    if (nv > 0) {
        const auto& st = numor_block_state();
        // N counts the values, while Labels holds one entry for all of them: do not index Labels
        // up to N.
        info.Counts_Info.N = nv;
        info.Counts_Info.Labels = {label(" N. of Counts")};
        info.Counts_Info.Values.assign(st.Block_Int_Values.begin(), st.Block_Int_Values.begin() + nv);
    }
    return true;
}

}  // namespace

void Read_Numor_K4T(std::string_view file_name, Numor_Info_Record& info) {
    info = Numor_Info_Record{};
    Clear_Numor_Error_Flag();
    Clear_Numor_Block_Error();
    if (read_k4t(file_name, info)) Raise_Numor_Block_Error();
    else info = Numor_Info_Record{};
}

}  // namespace kestrel::instrument
