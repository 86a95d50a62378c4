// SPDX-License-Identifier: GPL-3.0-or-later
#include "kestrel/instrument/s8n_frames.hpp"

#include "kestrel/core/fixed_text.hpp"
#include "kestrel/core/units.hpp"  // for file_exists
#include "kestrel/instrument/instrument_state.hpp"
#include "kestrel/instrument/numor_blocks.hpp"
#include "numor_file.hpp"
#include "sxtal_header.hpp"

#include <sys/stat.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

namespace kestrel::instrument {

namespace {

using detail::Numor_File;

struct File_Identity {
    std::uintmax_t device = 0, inode = 0, size = 0;
    std::int64_t mtime_ns = 0;
    bool operator==(const File_Identity&) const = default;
};

bool identity_of(const std::string& path, File_Identity& id) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return false;
    id.device = static_cast<std::uintmax_t>(st.st_dev);
    id.inode = static_cast<std::uintmax_t>(st.st_ino);
    id.size = static_cast<std::uintmax_t>(st.st_size);
    id.mtime_ns = static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1000000000LL + st.st_mtim.tv_nsec;
    return true;
}

File_Identity identity_of(const S8N_File_Layout& l) { return {l.device, l.inode, l.size, l.mtime_ns}; }

// Reads up to count lines from the stream's position, each cut to 80
// columns or blank-padded, one trailing carriage return dropped.
void read_lines(std::istream& in, long long count, std::vector<std::string>& lines) {
    lines.clear();
    std::string raw;
    for (long long k = 0; k < count && std::getline(in, raw); ++k) {
        if (!raw.empty() && raw.back() == '\r') raw.pop_back();
        lines.emplace_back(Numor_Line_Length, ' ');
        core::assign_fixed(lines.back(), raw);
    }
}

// One pass over the file: the byte offset of the first line of every frame
// that starts in it, frames being n_frame lines long after n_header lines.
bool measure_frames(const std::string& path, int n_header, int n_frame, std::vector<std::uint64_t>& offsets) {
    offsets.clear();
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    const long long frame = std::max(n_frame, 1);
    long long line = 0;  // lines begun before the current byte
    std::uint64_t pos = 0;
    bool at_line_start = true;
    std::vector<char> buf(1 << 20);
    while (in) {
        in.read(buf.data(), static_cast<std::streamsize>(buf.size()));
        const std::size_t got = static_cast<std::size_t>(in.gcount());
        if (got == 0) break;
        std::size_t i = 0;
        while (i < got) {
            if (at_line_start) {
                const long long into = line - n_header;
                if (into >= 0 && into % frame == 0) offsets.push_back(pos + i);
                at_line_start = false;
                ++line;
            }
            const void* nl = std::memchr(buf.data() + i, '\n', got - i);
            if (nl == nullptr) {
                i = got;
                break;
            }
            i = static_cast<std::size_t>(static_cast<const char*>(nl) - buf.data()) + 1;
            at_line_start = true;
        }
        pos += got;
    }
    return true;
}

// The entry of path for this identity and these line counts, made (not yet
// measured) when there is none, the file changed or anew is set (a header
// read: a file rewritten within the clock's tick keeps its identity).
S8N_File_Layout& remember(const std::string& path, const File_Identity& id, int n_header, int n_frame,
                          bool anew = false) {
    auto& layouts = instrument_state().s8n.layouts;
    const auto it = std::find_if(layouts.begin(), layouts.end(),
                                 [&](const S8N_File_Layout& l) { return l.path == path; });
    if (it != layouts.end()) {
        if (!anew && identity_of(*it) == id && it->n_header_lines == n_header &&
            it->n_frame_lines == n_frame)
            return *it;
        layouts.erase(it);
    }
    if (layouts.size() >= S8N_Layout_Capacity) layouts.erase(layouts.begin());
    layouts.push_back({path, id.device, id.inode, id.size, id.mtime_ns, n_header, n_frame, false, {}});
    return layouts.back();
}

// The layout of path, measured now when it is not yet; nullptr when the
// file cannot be read.
const S8N_File_Layout* layout_for(const std::string& path, const File_Identity& id, int n_header,
                                  int n_frame) {
    S8N_File_Layout& l = remember(path, id, n_header, n_frame);
    if (!l.measured) {
        if (!measure_frames(path, n_header, n_frame, l.frame_offsets)) return nullptr;
        l.measured = true;
    }
    return &l;
}

bool file_changed(const std::string& path, const File_Identity& id) {
    const auto& layouts = instrument_state().s8n.layouts;
    const auto it = std::find_if(layouts.begin(), layouts.end(),
                                 [&](const S8N_File_Layout& l) { return l.path == path; });
    return it != layouts.end() && !(identity_of(*it) == id);
}

// The header branch: false after a failure (reported).
bool read_header(const std::string& path, const File_Identity& id, Numor_Sxtal_Record& r) {
    Init_SXTAL_Numor(r);
    core::assign_fixed(r.File_Name, path);
    int n_header = 0, n_frame = 1;
    Count_Header_Frame_Lines(path, n_header, n_frame);
    r.N_Header_Lines = n_header;
    r.N_Frame_Lines = n_frame;
    // Known from now on, so that a replacement of the file is seen.
    remember(path, id, std::max(n_header, 0), std::max(n_frame, 1), true);
    if (Numor_Error()) return false;
    Numor_File f;
    std::ifstream in(path, std::ios::binary);
    read_lines(in, n_header, f.lines);
    Count_Numor_Blocks(f.lines, f.n_lines());
    Set_Numor_Block_Index(f.lines, f.n_lines());
    std::string text(Numor_Line_Length, ' ');
    f.A(1, text);
    if (!detail::name_in_first_four(text, "S8N")) {
        Set_Numor_Error("This numor does not match with S8N Format");
        return false;
    }
    detail::fill_sxtal_header(r, f, std::nullopt, std::nullopt);
    return true;
}

// Reads the frames after the header: false after a failure (reported).
bool read_frames(const std::string& path, const File_Identity& id, Numor_Sxtal_Record& r,
                 std::optional<std::span<const int>> frames) {
    r.Selected_Frames.reset();
    std::vector<int> selected;
    if (frames) {
        for (int v : *frames)
            if (v >= 1 && v <= r.N_Frames) selected.push_back(v);
        if (selected.empty()) {
            Set_Numor_Error(" Invalid frames selection.");
            return false;
        }
    }
    const int n_header = std::max(r.N_Header_Lines, 0), n_frame = std::max(r.N_Frame_Lines, 1);
    const S8N_File_Layout* layout = layout_for(path, id, n_header, n_frame);
    if (layout == nullptr) {
        Set_Numor_Error(" The file " + path + " cannot be opened for reading.");
        return false;
    }
    const long long held = static_cast<long long>(layout->frame_offsets.size());
    if (!frames) {
        // All frames: a count past the frames the file holds is refused
        // before anything is sized from it.
        if (r.N_Frames > held) {
            r.Counts.reset();
            r.Per_Frame_Values.reset();
            Set_Numor_Error(detail::frame_values_problem(held + 1, r.Numor));
            return false;
        }
        for (int f = 1; f <= r.N_Frames; ++f) selected.push_back(f);
    }
    const long long rows = std::max(static_cast<long long>(r.N_Angles) + 3, 0LL);
    const long long pixels = std::max(r.N_Pixels, 0);
    // No cell of a frame takes less than one 8-column field.
    if (pixels > 10LL * n_frame || rows > 10LL * n_frame) {
        r.Counts.reset();
        r.Per_Frame_Values.reset();
        Set_Numor_Error(" Numor " + detail::six_digits(r.Numor) + ": N_Pixels " + std::to_string(r.N_Pixels) +
                        ", N_Angles " + std::to_string(r.N_Angles) + " exceed what a frame of " +
                        std::to_string(n_frame) + " lines can hold");
        return false;
    }
    const auto n = static_cast<std::ptrdiff_t>(selected.size());
    r.Selected_Frames = selected;
    r.Counts.emplace(pixels, n);
    r.Per_Frame_Values.emplace(rows, n);
    if (n < 1) return true;
    std::ifstream in(path, std::ios::binary);
    Numor_File f;
    for (std::ptrdiff_t k = 0; k < n; ++k) {
        const int frame = selected[static_cast<std::size_t>(k)];
        f.lines.clear();
        if (frame <= held && in) {
            in.clear();
            in.seekg(static_cast<std::streamoff>(layout->frame_offsets[static_cast<std::size_t>(frame - 1)]));
            read_lines(in, n_frame, f.lines);
        }
        Count_Numor_Blocks(f.lines, f.n_lines());
        Set_Numor_Block_Index(f.lines, f.n_lines());
        const int nv = f.F(1);
        if (nv <= 0 || nv != r.N_Angles + 3) {
            Set_Numor_Error(detail::frame_values_problem(frame, r.Numor));
            return false;
        }
        detail::fill_frame_values(*r.Per_Frame_Values, k);
        if (f.I(1) != r.N_Pixels) {
            Set_Numor_Error(detail::frame_counts_problem(frame));
            return false;
        }
        detail::fill_frame_counts(*r.Counts, k);
    }
    return true;
}

}  // namespace

void Read_Numor_S8N(std::string_view file_name, Numor_Sxtal_Record& record,
                    std::optional<std::span<const int>> frames) {
    Clear_Numor_Error();
    Clear_Numor_Block_Error();
    const std::string path(core::trim_right(file_name));
    File_Identity id;
    if (!core::file_exists(path) || !identity_of(path, id)) {
        Set_Numor_Error(" The file " + path + " does not exist.");
        return;
    }
    // A file replaced under the same name is a new file: its header is read again.
    const bool same_file = path == core::trim_right(record.File_Name) && !file_changed(path, id);
    if (!same_file && !read_header(path, id, record)) return;
    if (Numor_Header_Only()) {
        Raise_Numor_Block_Error();
        return;
    }
    if (read_frames(path, id, record, frames)) Raise_Numor_Block_Error();
}

}  // namespace kestrel::instrument
