// SPDX-License-Identifier: GPL-3.0-or-later
#include "files/prf_reader.hpp"

#include "files/prf_layouts.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <limits>
#include <system_error>
#include <vector>

#include "kestrel/core/fixed_text.hpp"
#include "kestrel/core/format.hpp"
#include "kestrel/core/maths.hpp"
#include "kestrel/gui/os.hpp"  // Path_Separator

namespace kestrel::tracewell {

namespace prf_detail {

std::string Where(const std::string& name, int line) {
    std::string w = "\rin " + name;
    if (line > 0) w += ", line " + std::to_string(line);
    return w;
}

Failure Refuse(const Prf_Lines& file, std::string_view text, int line) {
    return Failure{true, std::string(text) + Where(file.name, line)};
}

bool Read_Line(std::string_view line, const core::Format& f,
               std::span<const core::Fmt_Target> targets) {
    // The status covers conversion errors; the finite test is separate because text such as NaN
    // may convert without an error and would then spread into the limits and the plot.
    return core::format_read(line, f, targets) == 0 && core::targets_finite(targets);
}

bool Read_List(const Prf_Lines& file, int& line, std::span<const core::Fmt_Target> targets) {
    // Each line's read reports how many targets it passed over; the next
    // line goes on from there.
    std::size_t done = 0;
    // A positive status ends the read with line still on the bad line. A negative one means the
    // line ran out of values, so the loop goes on with the targets not yet filled. With five
    // targets and a line "3 4", done becomes 2 and the next line starts at the third target.
    for (;;) {
        if (!file.has(line)) return false;
        std::size_t filled = 0;
        const int st = core::list_read(file.at(line), targets.subspan(done), filled);
        if (st > 0) return false;
        done += filled;
        // The line counts as used even when it holds more values than were wanted: the surplus is
        // dropped, and the next read starts on a fresh line.
        ++line;
        if (st == 0) return core::targets_finite(targets);
    }
}

bool Read_Record_Line(const Prf_Lines& file, int& line, std::span<const core::Fmt_Target> targets) {
    if (!file.has(line)) return false;
    // Any status other than 0 refuses, so a short line fails here where Read_List would go on.
    // line moves only after success, which leaves it on the failing line for the caller's message.
    if (core::list_read(file.at(line), targets) != 0 || !core::targets_finite(targets)) return false;
    ++line;
    return true;
}

// Expects an empty out, since text and lines are appended to and not cleared. The file is read in
// binary, so carriage returns stay in the text and Prf_Lines::at removes them.
bool Load_Lines(std::string_view file_name, Prf_Lines& out) {
    std::FILE* f = std::fopen(std::string(file_name).c_str(), "rb");
    if (!f) return false;
    std::error_code ec;
    // The size is only a hint for the reserve. When it cannot be had, ec is set and the read goes
    // on with the text growing as needed.
    const auto size = std::filesystem::file_size(std::filesystem::path(file_name), ec);
    if (!ec) out.text.reserve(static_cast<std::size_t>(size));
    char buffer[1 << 16];
    bool ok = true;
    for (;;) {
        const std::size_t got = std::fread(buffer, 1, sizeof buffer, f);
        out.text.append(buffer, got);
        // A short block means either the end of the file or a read error, and ferror tells the two
        // apart. A file whose length is an exact multiple of the buffer ends with a block of 0
        // bytes.
        if (got < sizeof buffer) {
            ok = std::ferror(f) == 0;
            break;
        }
    }
    std::fclose(f);
    if (!ok) return false;
    // The lines are views into out.text, so the text must be complete before it is split.
    // Changing, copying or moving the Prf_Lines afterwards can leave them pointing at the wrong
    // memory.
    std::string_view all(out.text);
    std::size_t start = 0;
    // A final line feed adds no empty line: "a\nb\n" and "a\nb" both give two lines, and an empty
    // file gives none. Empty lines in between are kept, so that index plus one is the line number
    // shown in messages.
    while (start < all.size()) {
        const std::size_t end = all.find('\n', start);
        if (end == std::string_view::npos) {
            out.lines.push_back(all.substr(start));
            break;
        }
        out.lines.push_back(all.substr(start, end - start));
        start = end + 1;
    }
    return true;
}

}  // namespace prf_detail

namespace {

using core::Fmt_Target;

constexpr std::string_view msg_not_found = "ERROR 00: File not found";
constexpr std::string_view msg_open = "Error open file";
constexpr std::string_view msg_line1 = "ERROR: Reading line 1";
constexpr std::string_view msg_igor = "ERROR: file type IGOR";
constexpr std::string_view msg_line2 = "ERROR: Reading line 2";
constexpr std::string_view msg_columns = "Error in number of columns";
constexpr std::string_view msg_col7 =
    "Error reading (col=7): nphases,npts,lambda1,lambda2, glb1, ...";
constexpr std::string_view msg_col8 =
    "Error reading (col=8): nphases,npts,lambda1,lambda2, glb1, ...";
constexpr std::string_view msg_npts = "ERROR Format Special: npts <= 0";
constexpr std::string_view msg_counts = "Error reading: ic, nvk";
constexpr std::string_view msg_vectors = "Error reading propagation vectors";
constexpr std::string_view msg_excluded = "Error reading excluded regions";
constexpr std::string_view msg_headings = "Error reading headings of columns";
constexpr std::string_view msg_profile_p3 = "Error reading profile for Prf=+3";
constexpr std::string_view msg_reflections_p3 = "Error reading reflections for Prf=+3";
constexpr std::string_view msg_profile_m3 = "Error reading profile for Prf=-3";

using prf_detail::Failure;
using prf_detail::Prf_Lines;

std::string where(const std::string& name, int line) {
    return prf_detail::Where(name, line);
}

bool read_line(std::string_view line, const core::Format& f, std::span<const Fmt_Target> targets) {
    return prf_detail::Read_Line(line, f, targets);
}

// The columns of line 2: left-adjusted, the places where a non-blank
// follows a blank, from the second character on.
int column_count(std::string_view line) {
    const std::string copy = core::adjustl(line);
    const std::size_t n = core::len_trim(copy);
    int count = 0;
    for (std::size_t i = 1; i < n; ++i)
        if (copy[i] != ' ' && copy[i - 1] == ' ') ++count;
    return count;
}

// One field of columns [start, start + width) of a fixed-format line, read
// as its Fw.d descriptor reads it when the field is a plain number with a
// decimal point between blanks (the writer's every field): then the implied
// decimals do not apply and the format layer's plain reader gives the same
// rounding. False for anything else, which the full format read decides.
bool plain_field(std::string_view line, std::size_t start, std::size_t width, float& value) {
    // A line that ends inside the field goes to the full format read, which decides about short
    // lines. The test also keeps substr from throwing on a start beyond the end.
    if (start + width > line.size()) return false;
    std::string_view f = core::trim(line.substr(start, width));
    // Without a decimal point the descriptor's implied decimals count: F12.4 reads "123456" as
    // 12.3456, where a plain reader would give 123456. Such fields, and blank ones, must take the
    // full read.
    if (f.empty() || f.find('.') == std::string_view::npos) return false;
    return core::read_plain_real(f, value) && std::isfinite(value);
}

// The five point columns of a profile or combined line (separators at
// columns 13, 22, 31 and 40, not checked, as the format reads them).
bool plain_point_line(std::string_view line, float& x, float& yo, float& yc, float& diff,
                      float& bg) {
    // The first field is 12 wide, the other four are 8 wide with one separator before each, so a
    // line needs at least 48 characters. The chain stops at the first field that fails and may
    // leave earlier outputs set; the caller then reads all five again.
    return plain_field(line, 0, 12, x) && plain_field(line, 13, 8, yo) &&
           plain_field(line, 22, 8, yc) && plain_field(line, 31, 8, diff) &&
           plain_field(line, 40, 8, bg);
}

// One reflection as read from its line, held until all intensities are known, because its phase
// can be worked out only from the largest of them. position is already shifted, vector counts from
// 1 with 0 for none, and line is kept for messages.
struct Mark {
    float position = 0;
    int tick = 0;
    int h = 0, k = 0, l = 0, vector = 0, wavelength = 0;
    int line = 0;
};

// The tab-separated layouts (Prf = +3 and -3). Returns the failure with its
// line; the records are filled as far as the read went.
Failure read_tab_separated(const Prf_Lines& file, instrument::Diffraction_Pattern& pattern,
                           Prf_Data& prf, std::vector<float>* difference) {
    auto refuse = [&](std::string_view text, int line) {
        return Failure{true, std::string(text) + where(file.name, line)};
    };

    // ---- Line 2: the global values.
    const std::string_view line2 = file.at(2);
    const int columns = column_count(line2);
    int nphases = 0, npts = 0, flag = 0;
    float lambda1 = 0, lambda2 = 0, zero = 0, a6 = 0, a7 = 0;
    bool tof = false;
    if (columns == 7) {
        static const core::Format f("(i3,i7,5f12.5)");
        const Fmt_Target t[] = {&nphases, &npts, &lambda1, &lambda2, &zero, &a6, &a7};
        if (!read_line(line2, f, t)) return refuse(msg_col7, 2);
        // This form carries no flag, so time of flight is told by the size of the sixth value:
        // 0.05 is taken as a shift coefficient, 7476.9 as time of flight. The form with a flag
        // uses that instead, whatever the sixth value is.
        tof = a6 > 10.0f;
    } else if (columns == 8) {
        static const core::Format f("(i3,i7,5f12.5,i5)");
        const Fmt_Target t[] = {&nphases, &npts, &lambda1, &lambda2, &zero, &a6, &a7, &flag};
        if (!read_line(line2, f, t)) return refuse(msg_col8, 2);
        tof = flag == 1;
    } else {
        return refuse(msg_columns, 2);
    }
    // The sixth and seventh values have two uses. For 2theta they are the cosine and sine
    // coefficients of the shift; for time of flight they go into wavelengths in place of lambda1
    // and lambda2, and the coefficients must then be 0.
    const float sycos = tof ? 0.0f : a6, sysin = tof ? 0.0f : a7;
    core::assign_fixed(pattern.scat_var, tof ? "TOF" : "2theta");
    pattern.wavelengths[0] = tof ? a6 : lambda1;
    pattern.wavelengths[1] = tof ? a7 : lambda2;
    // The counts tables have one place per phase of the refinement program.
    if (nphases < 0 || nphases > Prf_Max_Phases)
        return refuse("Error: the number of phases (" + std::to_string(nphases) +
                          ") is outside 0.." + std::to_string(Prf_Max_Phases),
                      2);
    prf.N_Phases = nphases;
    if (npts <= 0) return refuse(msg_npts, 2);
    // Every point takes a line of its own: a count beyond the file's lines
    // is refused before anything is sized by it.
    if (npts > file.count() - 2)
        return refuse("Error: npts = " + std::to_string(npts) + " but the file has only " +
                          std::to_string(file.count()) + " lines",
                      2);
    pattern.npts = npts;
    // Each array gets exactly npts zeros. If a later line is refused, the points not reached stay
    // 0, although the flags below already say that the arrays are there.
    for (auto* v : {&pattern.x, &pattern.y, &pattern.y_calc, &pattern.background})
        std::vector<float>(static_cast<std::size_t>(npts), 0.0f).swap(*v);
    pattern.x_allocated = true;
    pattern.y_allocated = pattern.y_ready = true;
    pattern.calc_allocated = pattern.calc_ready = true;
    pattern.background_allocated = pattern.background_ready = true;

    // Without systematic shifts the shift is the zero alone, whatever x.
    const bool zero_only = tof || (sycos == 0.0f && sysin == 0.0f);
    // Points, reflection positions and excluded limits must all pass through this exactly once, or
    // they no longer lie on the same scale. With zero 0.02, sycos 0.1 and sysin 0, a value of 60
    // becomes 60 - (0.1 * cos 30 + 0.02) = 59.8934.
    auto shifted = [&](float v) {
        return zero_only ? v - zero : v - Systematic_Shift(v, zero, sycos, sysin);
    };

    // ---- Line 3 (and 4): reflection and vector counts, excluded regions.
    std::array<int, Prf_Max_Phases> refl_counts{}, vector_counts{};
    int n_excluded = 0;
    int line = 3;
    // One list-directed read, going on to the next lines while values are
    // missing, as a free-format read does.
    // On failure line is the line that failed (one past the end when the
    // file ended).
    auto read_list = [&](const std::vector<Fmt_Target>& targets) {
        return prf_detail::Read_List(file, line, targets);
    };
    {
        // The counts of the first eight phases come in one read and those of the others in a
        // second, with the number of regions last. Two phases take 2 + 2 + 1 = 5 numbers in one
        // read; ten phases take 16 numbers, then 2 + 2 + 1 = 5 from a new line.
        const int first = std::min(nphases, 8);
        std::vector<Fmt_Target> t;
        for (int p = 0; p < first; ++p) t.push_back(&refl_counts[static_cast<std::size_t>(p)]);
        for (int p = 0; p < first; ++p) t.push_back(&vector_counts[static_cast<std::size_t>(p)]);
        if (nphases <= 8) t.push_back(&n_excluded);
        if (!read_list(t)) return refuse(msg_counts, line);
        if (nphases >= 9) {
            t.clear();
            for (int p = 8; p < nphases; ++p)
                t.push_back(&refl_counts[static_cast<std::size_t>(p)]);
            for (int p = 8; p < nphases; ++p)
                t.push_back(&vector_counts[static_cast<std::size_t>(p)]);
            t.push_back(&n_excluded);
            if (!read_list(t)) return refuse(msg_counts, line);
        }
        // Read_List has left line one past the last line it read, so the counts ended on the line
        // before.
        const int count_line = line - 1;
        // Summed in 64 bits because each count may be as large as an int holds. The sums are
        // narrowed to int only after they have been checked against the number of lines left.
        std::int64_t nref = 0, nvk = 0;
        for (int p = 0; p < nphases; ++p) {
            // Negative counts are refused before they are added: one could hide an excessive count
            // of another phase in the sum, or turn into a huge size when the tables are made.
            if (refl_counts[static_cast<std::size_t>(p)] < 0 ||
                vector_counts[static_cast<std::size_t>(p)] < 0)
                return refuse(msg_counts, count_line);
            nref += refl_counts[static_cast<std::size_t>(p)];
            nvk += vector_counts[static_cast<std::size_t>(p)];
        }
        if (n_excluded < 0 || n_excluded > Max_Excluded_Regions)
            return refuse("Error: the number of excluded regions (" + std::to_string(n_excluded) +
                              ") is outside 0.." + std::to_string(Max_Excluded_Regions),
                          count_line);
        // Each vector, region and reflection takes a line of its own (the
        // combined layout puts a reflection on a point's line, which the
        // layout check below refines).
        const std::int64_t left = file.count() - count_line;
        if (nvk + n_excluded > left || nref > left)
            return refuse("Error: the counts of line " + std::to_string(count_line) +
                              " run past the end of the file (" + std::to_string(file.count()) +
                              " lines)",
                          count_line);
        prf.N_Reflections = static_cast<int>(nref);
        prf.Kvector_Counts.assign(vector_counts.begin(), vector_counts.begin() + nphases);
        // The table has one row per phase, and each row is as long as the largest count. With
        // counts 2 and 0 both phases get two places, and the second phase's stay zero, so
        // Kvector_Counts must be asked how many are real.
        const int largest = *std::max_element(vector_counts.begin(), vector_counts.end());
        prf.Kvectors.assign(
            static_cast<std::size_t>(nphases),
            std::vector<std::array<float, 3>>(static_cast<std::size_t>(largest), {0, 0, 0}));
        if (nvk != 0) {
            static const core::Format f("(3f10.5)");
            for (int p = 0; p < nphases; ++p)
                for (int v = 0; v < vector_counts[static_cast<std::size_t>(p)]; ++v) {
                    auto& k =
                        prf.Kvectors[static_cast<std::size_t>(p)][static_cast<std::size_t>(v)];
                    const Fmt_Target t3[] = {&k[0], &k[1], &k[2]};
                    // has() must come before at(), which does not check its range. On failure line
                    // still names the line that was missing or could not be read.
                    if (!file.has(line) || !read_line(file.at(line), f, t3))
                        return refuse(msg_vectors, line);
                    ++line;
                }
        }
        if (n_excluded != 0) {
            static const core::Format f("(2f14.5)");
            for (int j = 0; j < n_excluded; ++j) {
                float lo = 0, hi = 0;
                const Fmt_Target t2[] = {&lo, &hi};
                if (!file.has(line) || !read_line(file.at(line), f, t2))
                    return refuse(msg_excluded, line);
                prf.Excluded_Low[static_cast<std::size_t>(j)] = shifted(lo);
                prf.Excluded_High[static_cast<std::size_t>(j)] = shifted(hi);
                // Raised after each region is complete, so a refused file leaves a count that
                // covers just the regions already stored.
                prf.N_Excluded = j + 1;
                ++line;
            }
        }
    }

    // ---- The column headings choose the layout.
    if (!file.has(line)) return refuse(msg_headings, line);
    // The layout is told by the length of the heading alone, without blanks at its end; its words
    // are not looked at. Blanks at its start do count.
    const std::string_view heading = core::trim_right(file.at(line, Prf_Heading_Length));
    bool combined = false;
    if (heading.size() == 46) {
        combined = false;
    } else if (heading.size() == 52) {
        combined = true;
    } else {
        return refuse("Error! Prf is not => Prf=+3 or Prf=-3!\rLine read: " + std::string(heading),
                      line);
    }
    // heading_line keeps the line of the headings for the checks below, while line moves on to the
    // first point.
    const int heading_line = line++;
    const int nref = prf.N_Reflections;
    // The combined layout carries one reflection per point line: the
    // writer falls back to separate lists when it has more.
    if (combined && nref > npts)
        return refuse("Error: " + std::to_string(nref) + " reflections for " +
                          std::to_string(npts) + " points in a combined (Prf=-3) file",
                      heading_line);
    const int needed = combined ? npts : npts + nref;
    if (needed > file.count() - heading_line) {
        // The first missing line fails with its layout's message.
        const int missing = file.count() + 1;
        const bool in_reflections = !combined && missing > heading_line + npts;
        return refuse(combined         ? msg_profile_m3
                      : in_reflections ? msg_reflections_p3
                                       : msg_profile_p3,
                      missing);
    }

    std::vector<Mark> marks(static_cast<std::size_t>(nref));
    // These take the separator characters between the numbers. The formats need a target for each
    // of them, but what is read into them is not used.
    std::string sep(1, ' '), sep2(1, ' ');
    float diff = 0;
    if (difference) difference->assign(static_cast<std::size_t>(npts), 0.0f);
    // Each format is static so that its text is parsed once and not for every file. The target
    // lists below must match the descriptors one for one and in order.
    static const core::Format profile_f("(f12.4,4(a,f8.0))");
    static const core::Format combined_f("(f12.4,4(a,f8.0),a,f12.4,a,i8,a,a,3i3,a,a,2i3)");
    static const core::Format reflection_f("(f12.4,37x,i8,a,a,3i3,a,a,2i3)");
    const std::string_view profile_msg = combined ? msg_profile_m3 : msg_profile_p3;
    for (int i = 0; i < npts; ++i) {
        float& x = pattern.x[static_cast<std::size_t>(i)];
        float& yo = pattern.y[static_cast<std::size_t>(i)];
        float& yc = pattern.y_calc[static_cast<std::size_t>(i)];
        float& bg = pattern.background[static_cast<std::size_t>(i)];
        const std::string_view text = file.at(line);
        // In the combined layout the first nref point lines each carry a reflection as well, and
        // the rest have the five point columns alone. With 1000 points and 40 reflections, lines
        // from the 41st point on take the branch below.
        if (combined && i < nref) {
            Mark& m = marks[static_cast<std::size_t>(i)];
            const Fmt_Target t[] = {&x,      &sep,  &yo,       &sep,         &yc,         &sep,
                                    &diff,   &sep,  &bg,       &sep,         &m.position, &sep,
                                    &m.tick, &sep,  &sep2,     &m.h,         &m.k,        &m.l,
                                    &sep,    &sep2, &m.vector, &m.wavelength};
            if (!read_line(text, combined_f, t)) return refuse(profile_msg, line);
            m.position = shifted(m.position);
            m.line = line;
        } else if (!plain_point_line(text, x, yo, yc, diff, bg)) {
            // The full format read goes over all five values again, so whatever the quick read had
            // already set is replaced and not mixed with it.
            const Fmt_Target t[] = {&x, &sep, &yo, &sep, &yc, &sep, &diff, &sep, &bg};
            if (!read_line(text, profile_f, t)) return refuse(profile_msg, line);
        }
        // Both ways of reading leave x as it stands in the file, so the shift is applied here,
        // once for either.
        x = shifted(x);
        if (difference) (*difference)[static_cast<std::size_t>(i)] = diff;
        ++line;
    }
    if (!combined)
        for (int r = 0; r < nref; ++r) {
            Mark& m = marks[static_cast<std::size_t>(r)];
            const Fmt_Target t[] = {&m.position, &m.tick, &sep,  &sep2,     &m.h,         &m.k,
                                    &m.l,        &sep,    &sep2, &m.vector, &m.wavelength};
            // A reflection line has its position in the first 12 columns and its tick in columns
            // 50 to 57, after the 37 that are passed over.
            if (!read_line(file.at(line), reflection_f, t)) return refuse(msg_reflections_p3, line);
            m.position = shifted(m.position);
            m.line = line;
            ++line;
        }

    // ---- The phase of each reflection from its tick: phase p sits
    // (p - 1) steps of a sixteenth of the largest intensity below zero.
    float ymax0 = -std::numeric_limits<float>::max();
    for (int i = 0; i < npts; ++i)
        ymax0 = std::max({ymax0, pattern.y[static_cast<std::size_t>(i)],
                          pattern.y_calc[static_cast<std::size_t>(i)]});
    // Truncated, since ticks are whole numbers and are compared for equality. A largest intensity
    // of 1000 gives 62.5 and so a step of 62: phase 1 has tick 0, phase 2 has -62 and phase 3 has
    // -124.
    const double step_real = std::trunc(static_cast<double>(ymax0) * 0.0625);
    // A step beyond what a tick field can hold matches no tick but phase 1's.
    const std::int64_t step =
        std::abs(step_real) < 1.0e12 ? static_cast<std::int64_t>(step_real) : 1000000000000LL;
    prf.reflections_allocated = true;
    prf.Reflection_Code.assign(static_cast<std::size_t>(nref), 0);
    prf.Kvector_Index.assign(static_cast<std::size_t>(nref), 0);
    prf.Phase_Index.assign(static_cast<std::size_t>(nref), 0);
    prf.Position.assign(static_cast<std::size_t>(nref), 0.0f);
    prf.Label.assign(static_cast<std::size_t>(nref), std::string());
    static const core::Format label_f("(a,3i3,2(a,i2))");
    static const core::Format satellite_f("(a,3i3,a,i2,a,3f7.4,a,i2)");
    // Declared outside the loop on purpose: a reflection whose tick matches no phase keeps the
    // phase of the one before it, or 1 if it is the first.
    int phase = 1;
    std::vector<std::string> records;
    for (int r = 0; r < nref; ++r) {
        const Mark& m = marks[static_cast<std::size_t>(r)];
        // The first match wins. When the largest intensity is below 16 and not below -16, the step
        // is 0, each phase expects tick 0, and a tick of 0 therefore gives phase 1.
        for (int p = 1; p <= nphases; ++p)
            if (-static_cast<std::int64_t>(p - 1) * step == m.tick) {
                phase = p;
                break;
            }
        const auto code = Prf_Reflection_Code(m.h, m.k, m.l, 1, phase);
        if (!code)
            return refuse("Error: reflection indices " + std::to_string(m.h) + " " +
                              std::to_string(m.k) + " " + std::to_string(m.l) +
                              " outside -128..127",
                          m.line);
        // With no phases in the file phase stays 1, which has no entry, so its number of vectors
        // is taken as 0. The check that follows keeps m.vector - 1 inside the phase's row of
        // Kvectors.
        const int nvk_phase =
            phase <= nphases ? vector_counts[static_cast<std::size_t>(phase - 1)] : 0;
        if (m.vector < 0 || m.vector > nvk_phase)
            return refuse("Error: propagation vector " + std::to_string(m.vector) +
                              " of a reflection of phase " + std::to_string(phase) +
                              ", which has " + std::to_string(nvk_phase),
                          m.line);
        const auto ri = static_cast<std::size_t>(r);
        prf.Reflection_Code[ri] = *code;
        prf.Kvector_Index[ri] = m.vector;
        prf.Phase_Index[ri] = phase;
        prf.Position[ri] = m.position;
        records.clear();
        if (m.vector != 0) {
            const auto& k = prf.Kvectors[static_cast<std::size_t>(phase - 1)]
                                        [static_cast<std::size_t>(m.vector - 1)];
            // The label of a satellite also gives the three components of its vector. The values
            // must follow the order of satellite_f, and the multiplication by 1LL turns each int
            // into the integer type that the format values use.
            const core::Fmt_Value v[] = {std::string_view(" ("),
                                         1LL * m.h,
                                         1LL * m.k,
                                         1LL * m.l,
                                         std::string_view(") ph:"),
                                         1LL * phase,
                                         std::string_view(", nvk["),
                                         double(k[0]),
                                         double(k[1]),
                                         double(k[2]),
                                         std::string_view("]  Lambda: "),
                                         1LL * m.wavelength};
            core::format_write(satellite_f, v, records);
        } else {
            // Indices 1 0 2 of phase 1 and wavelength 1 give " (  1  0  2) ph: 1  Lambda:  1".
            const core::Fmt_Value v[] = {std::string_view(" ("),
                                         1LL * m.h,
                                         1LL * m.k,
                                         1LL * m.l,
                                         std::string_view(") ph:"),
                                         1LL * phase,
                                         std::string_view("  Lambda: "),
                                         1LL * m.wavelength};
            core::format_write(label_f, v, records);
        }
        std::string label = records.empty() ? std::string() : records.front();
        if (label.size() > Prf_Label_Length) label.resize(Prf_Label_Length);
        prf.Label[ri] = std::move(label);
    }

    // ---- Limits: the upper one from the points outside every excluded
    // region, the lower one from all.
    pattern.xmin = pattern.x.front();
    pattern.xmax = pattern.x.back();
    // ymax starts at 0, so it stays 0 when no point outside the excluded regions has a positive
    // intensity. ymin starts at the largest float and is lowered by the first point.
    float ymax = 0.0f, ymin = std::numeric_limits<float>::max();
    for (int i = 0; i < npts; ++i) {
        const auto ii = static_cast<std::size_t>(i);
        const float x = pattern.x[ii];
        ymin = std::min({ymin, pattern.y[ii], pattern.y_calc[ii]});
        bool excluded = false;
        for (int j = 0; j < prf.N_Excluded && !excluded; ++j)
            excluded = prf.Excluded_Low[static_cast<std::size_t>(j)] <= x &&
                       x <= prf.Excluded_High[static_cast<std::size_t>(j)];
        if (!excluded) ymax = std::max({ymax, pattern.y[ii], pattern.y_calc[ii]});
    }
    pattern.ymin = ymin;
    pattern.ymax = ymax;
    return {};
}

}  // namespace

// The name is tested before the second line, so the extension decides whatever the file holds.
// Four characters from the last "." are compared, with case: ".kvt" and ".kvt2" both match, ".KVT"
// does not. A second line that matches nothing goes to the tab-separated reader, which makes its
// own checks.
Prf_Branch Prf_Branch_Of(std::string_view file_name, std::string_view line2) noexcept {
    const std::size_t dot = file_name.rfind('.');
    if (dot != std::string_view::npos && file_name.substr(dot).substr(0, 4) == ".kvt")
        return Prf_Branch::Kurvant;
    const std::string_view head = line2.substr(0, std::min<std::size_t>(4, line2.size()));
    if (head == "kvtt") return Prf_Branch::Kurvant;
    if (head == "3111") return Prf_Branch::Fixed_Column;
    if (head == " Sin") return Prf_Branch::Integrated_List;
    if (head == "# R ") return Prf_Branch::Pair_Distribution;
    return Prf_Branch::Tab_Separated;
}

// Packs l, k and h, each plus 128, into the three low bytes, the wavelength into bits 24 to 26 and
// the phase from bit 27 up. Phases above 8 are stored as phase - 8 with the whole sum negated. The
// largest sum, 1207959551, fits an int. Indices 1 0 2 with wavelength 1 and phase 1 give
// 159481986; phase 9 gives -159481986.
std::optional<int> Prf_Reflection_Code(int h, int k, int l, int wavelength, int phase) noexcept {
    auto in_byte = [](int v) { return v >= -128 && v <= 127; };
    if (!in_byte(h) || !in_byte(k) || !in_byte(l) || wavelength < 0 || wavelength > 7 ||
        phase < 1 || phase > Prf_Max_Phases)
        return std::nullopt;
    const int p = phase <= 8 ? phase : phase - 8;
    const int sum =
        (l + 128) + 256 * (k + 128) + 65536 * (h + 128) + (wavelength << 24) + (p << 27);
    return phase <= 8 ? sum : -sum;
}

// Undoes Prf_Reflection_Code. Division rounds toward zero, so -159481986 gives q = -1 and phase 8
// + 1 = 9, while the other parts come from the absolute value m. That is held in 64 bits because
// negating the lowest int would overflow.
Prf_Reflection Decode_Prf_Reflection_Code(int code) noexcept {
    const int q = code / (1 << 27);
    const std::int64_t m = code < 0 ? -static_cast<std::int64_t>(code) : code;
    Prf_Reflection r;
    r.phase = q >= 0 ? q : 8 - q;
    r.h = static_cast<int>((m / 65536) % 256) - 128;
    r.k = static_cast<int>((m / 256) % 256) - 128;
    r.l = static_cast<int>(m % 256) - 128;
    r.wavelength = static_cast<int>((m / (1 << 24)) % 8);
    return r;
}

// x is an angle 2theta in degrees, and the coefficients apply to its half. For x = 60, zero 0.01,
// sycos 0.02 and sysin 0.04 the shift is 0.01732 + 0.01 + 0.02 = 0.04732. The reader subtracts it
// from the value in the file.
float Systematic_Shift(float x, float zero, float sycos, float sysin) noexcept {
    return sycos * core::Cosd_sp(x / 2.0f) + zero + sysin * core::Sind_sp(x / 2.0f);
}

float Systematic_Shift_Flag(float x, float zero, float sycos, float sysin,
                            bool time_of_flight) noexcept {
    // In time of flight x is not an angle, so the cosine and sine terms have no meaning and the
    // coefficients are ignored.
    return time_of_flight ? zero : Systematic_Shift(x, zero, sycos, sysin);
}

// pattern and prf are reset first, and after a failure they keep what had been read up to there.
// error is true until a layout has been read to its end. message is written on a failure or for a
// note and is otherwise left as it came in. Only the tab-separated layouts touch difference.
void Read_Prf_File(std::string_view file_name, instrument::Diffraction_Pattern& pattern,
                   Prf_Data& prf, bool& error, std::string& message,
                   std::vector<float>* difference) {
    pattern = instrument::Diffraction_Pattern{};
    Clear_Prf_Data(prf);
    error = true;

    Prf_Lines file;
    const std::string path(core::trim_right(file_name));
    const char sep = gui::Path_Separator();
    const std::size_t at = path.rfind(sep);
    // A separator in the first place leaves the name whole.
    if (at != std::string::npos && at >= 1) {
        prf.Directory = path.substr(0, at);
        prf.File_Name = path.substr(at + 1);
    } else {
        prf.File_Name = path;
    }
    if (prf.File_Name.size() > Prf_File_Name_Length) prf.File_Name.resize(Prf_File_Name_Length);
    if (prf.Directory.size() > Prf_Directory_Length) prf.Directory.resize(Prf_Directory_Length);
    // The messages use the bare name in full, while the names in prf are cut to their fixed
    // lengths. For "/x.prf" prf.File_Name keeps the separator and the messages say "x.prf".
    file.name = at != std::string::npos ? path.substr(at + 1) : path;
    if (at != std::string::npos) file.directory = path.substr(0, at);

    std::error_code ec;
    // The form with an error code does not throw; when the path cannot be examined it returns
    // false, and the file is reported as not found.
    if (!std::filesystem::exists(path, ec)) {
        message = std::string(msg_not_found) + where(file.name, 0);
        return;
    }
    // Directories are tested for first, because on some systems fopen opens one without an error
    // and only the read fails.
    if (std::filesystem::is_directory(path, ec) || !prf_detail::Load_Lines(path, file)) {
        message = std::string(msg_open) + where(file.name, 0);
        return;
    }
    prf.Kind = "PRF";

    // ---- Line 1: the title and the temperature.
    if (!file.has(1)) {
        message = std::string(msg_line1) + where(file.name, 1);
        return;
    }
    const std::string_view line1 = file.at(1);
    if (line1.substr(0, std::min<std::size_t>(4, line1.size())) == "IGOR") {
        message = std::string(msg_igor) + where(file.name, 1);
        return;
    }
    std::string title = core::adjustl(line1);
    // Only a prefix at the very start, after leading blanks are removed, is taken off, and its
    // case must match. A "TEMP:" entry on the line is read below but stays in the title.
    if (title.rfind("Title:", 0) == 0) title.erase(0, 6);
    title.resize(core::len_trim(title));
    core::assign_fixed(pattern.title, title);
    if (const std::size_t t = line1.find("TEMP:"); t != std::string_view::npos) {
        float temperature = 0;
        const Fmt_Target target[] = {&temperature};
        // The temperature is optional: when the text after "TEMP:" is not a finite number, the
        // pattern keeps its default and the file is still accepted.
        if (core::list_read(line1.substr(t + 5), target) == 0 && std::isfinite(temperature))
            pattern.sample_temperature = temperature;
    }

    // ---- Line 2 chooses the kind of file.
    if (!file.has(2)) {
        message = std::string(msg_line2) + where(file.name, 2);
        return;
    }
    Failure f;
    switch (Prf_Branch_Of(path, file.at(2))) {
        case Prf_Branch::Kurvant:
            f = prf_detail::Read_Kurvant(file, pattern, prf);
            break;
        case Prf_Branch::Fixed_Column:
            f = prf_detail::Read_Fixed_Column(file, pattern, prf);
            break;
        case Prf_Branch::Integrated_List:
            f = prf_detail::Read_Integrated_List(file, pattern, prf);
            break;
        case Prf_Branch::Pair_Distribution:
            f = prf_detail::Read_Pair_Distribution(file, pattern, prf);
            break;
        case Prf_Branch::Tab_Separated:
            f = read_tab_separated(file, pattern, prf, difference);
            break;
    }
    if (f.failed) {
        message = f.text;
    } else {
        error = false;
        // A note comes with success: error stays false, and the caller must look at message as
        // well to learn that something named by the file could not be read.
        if (!f.note.empty()) message = f.note;
    }
}

}  // namespace kestrel::tracewell
