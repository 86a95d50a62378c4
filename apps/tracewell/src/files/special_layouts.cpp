// SPDX-License-Identifier: GPL-3.0-or-later
// The profile layouts other than the tab-separated ones: the refinement
// program's fixed-column file (line 2 "3111"), its list of integrated
// intensities (" Sin") and the pair-distribution profile ("# R ") with the
// pairs files it names.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <limits>
#include <string>
#include <vector>

#include "files/prf_layouts.hpp"
#include "files/prf_reader.hpp"
#include "kestrel/core/fixed_text.hpp"

namespace kestrel::tracewell::prf_detail {

namespace {

using core::Fmt_Target;
using core::Fmt_Value;
using instrument::Diffraction_Pattern;

std::string first_record(const core::Format& f, std::span<const Fmt_Value> values) {
    std::vector<std::string> records;
    core::format_write(f, values, records);
    std::string s = records.empty() ? std::string() : records.front();
    if (s.size() > Prf_Label_Length) s.resize(Prf_Label_Length);
    return s;
}

void allocate_points(Diffraction_Pattern& p, int n, bool sigma) {
    p.npts = n;
    const auto size = static_cast<std::size_t>(std::max(n, 0));
    p.x.assign(size, 0.0f);
    p.y.assign(size, 0.0f);
    p.y_calc.assign(size, 0.0f);
    p.x_allocated = true;
    p.y_allocated = p.y_ready = true;
    p.calc_allocated = p.calc_ready = true;
    if (sigma) {
        p.sigma.assign(size, 0.0f);
        p.sigma_allocated = p.sigma_ready = true;
    } else {
        p.background.assign(size, 0.0f);
        p.background_allocated = p.background_ready = true;
    }
}

void allocate_reflections(Prf_Data& prf, int n) {
    const auto size = static_cast<std::size_t>(n);
    prf.reflections_allocated = true;
    prf.N_Reflections = n;
    prf.Reflection_Code.assign(size, 0);
    prf.Kvector_Index.assign(size, 0);
    prf.Phase_Index.assign(size, 0);
    prf.Position.assign(size, 0.0f);
    prf.Label.assign(size, std::string());
}

// Lines needed for count values written per_line to a line.
std::int64_t lines_for(std::int64_t count, int per_line) {
    return (count + per_line - 1) / per_line;
}

// count values read from line on with a format of per_line fields a line
// (the run time's format reversion starts a new line after each), a short
// last line reading blanks. target(i) gives the place of value i. False
// with line at the failing line.
template <class Target_Of>
bool read_blocks(const Prf_Lines& file, int& line, const core::Format& f, int per_line, int count,
                 Target_Of target) {
    std::vector<Fmt_Target> t;
    for (int first = 0; first < count; first += per_line) {
        if (!file.has(line)) return false;
        t.clear();
        for (int i = first; i < std::min(count, first + per_line); ++i) t.push_back(target(i));
        if (!Read_Line(file.at(line), f, t)) return false;
        ++line;
    }
    return true;
}

constexpr std::string_view msg_range = "ERROR: thmax,thmin,ste,ivers";
constexpr std::string_view msg_globals = "ERROR: nphases,npts,lambda1,lambda2,glb1,glb8,glb9";
constexpr std::string_view msg_npts = "ERROR: npts <= 0";
constexpr std::string_view msg_counts8 = "ERROR: reading nphases <= 8";
constexpr std::string_view msg_counts_1 = "ERROR: reading nphases > 8 (Part 1)";
constexpr std::string_view msg_counts_2 = "ERROR: reading nphases > 8 (Part 2)";
constexpr std::string_view msg_yobs = "ERROR: reading Yobs values";
constexpr std::string_view msg_ycalc = "ERROR: reading Ycalc values";
constexpr std::string_view msg_codes = "ERROR: loading reflection codes";
constexpr std::string_view msg_positions = "ERROR: loading angular positions of reflections";
constexpr std::string_view msg_n_excluded = "ERROR: reading number of excluded regions";
constexpr std::string_view msg_excluded = "ERROR: reading excluded regions";
constexpr std::string_view msg_vectors = "ERROR: reading propagation vectors";
constexpr std::string_view msg_vector_index = "ERROR: reading indices of propagation vectors";

}  // namespace

Failure Read_Fixed_Column(const Prf_Lines& file, Diffraction_Pattern& pattern, Prf_Data& prf) {
    // ---- Line 3: the range and step; line 4: the global values.
    float thmax = 0, thmin = 0, step = 0;
    int version = 0;
    {
        static const core::Format f("(2f8.3,f8.5,i8)");
        const Fmt_Target t[] = {&thmax, &thmin, &step, &version};
        if (!file.has(3) || !Read_Line(file.at(3), f, t)) return Refuse(file, msg_range, 3);
    }
    pattern.xmin = thmin;
    pattern.xmax = thmax;
    int nphases = 0, npts = 0;
    float lambda1 = 0, lambda2 = 0, zero = 0, sycos = 0, sysin = 0;
    {
        static const core::Format f("(i3,i7,5f10.5)");
        const Fmt_Target t[] = {&nphases, &npts, &lambda1, &lambda2, &zero, &sycos, &sysin};
        if (!file.has(4) || !Read_Line(file.at(4), f, t)) return Refuse(file, msg_globals, 4);
    }
    pattern.wavelengths[0] = lambda1;
    pattern.wavelengths[1] = lambda2;
    // The counts tables have one place per phase of the refinement program.
    if (nphases < 0 || nphases > Prf_Max_Phases)
        return Refuse(file,
                      "Error: the number of phases (" + std::to_string(nphases) +
                          ") is outside 0.." + std::to_string(Prf_Max_Phases),
                      4);
    prf.N_Phases = nphases;
    if (npts <= 0) return Refuse(file, msg_npts, 4);
    // Two blocks of eight values a line: a count beyond the file's lines is
    // refused before anything is sized by it.
    if (2 * lines_for(npts, 8) > file.count() - 4)
        return Refuse(file,
                      "Error: npts = " + std::to_string(npts) + " but the file has only " +
                          std::to_string(file.count()) + " lines",
                      4);
    allocate_points(pattern, npts, false);

    // ---- Line 5 (and 6): reflection and vector counts.
    std::array<int, Prf_Max_Phases> refl_counts{}, vector_counts{};
    int line = 5;
    {
        // The refinement program writes the counts five columns wide, the
        // vector counts too ((16i5)): read as it writes them, so that the
        // vector counts of phases 5-8 (and of 1-8 with nine phases or more)
        // are not cut into three-column fields.
        static const core::Format f("(16i5)");
        const int first = std::min(nphases, 8);
        std::vector<Fmt_Target> t;
        for (int p = 0; p < first; ++p) t.push_back(&refl_counts[static_cast<std::size_t>(p)]);
        for (int p = 0; p < first; ++p) t.push_back(&vector_counts[static_cast<std::size_t>(p)]);
        const std::string_view msg = nphases <= 8 ? msg_counts8 : msg_counts_1;
        if (!file.has(line) || !Read_Line(file.at(line), f, t)) return Refuse(file, msg, line);
        ++line;
        if (nphases >= 9) {
            const std::string n = std::to_string(nphases - 8);
            const core::Format f2("(" + n + "i5," + n + "i5,i5)");
            t.clear();
            for (int p = 8; p < nphases; ++p)
                t.push_back(&refl_counts[static_cast<std::size_t>(p)]);
            for (int p = 8; p < nphases; ++p)
                t.push_back(&vector_counts[static_cast<std::size_t>(p)]);
            if (!file.has(line) || !Read_Line(file.at(line), f2, t))
                return Refuse(file, msg_counts_2, line);
            ++line;
        }
    }
    const int count_line = line - 1;
    std::int64_t nref = 0, nvk = 0;
    for (int p = 0; p < nphases; ++p) {
        const auto pi = static_cast<std::size_t>(p);
        if (refl_counts[pi] < 0 || vector_counts[pi] < 0)
            return Refuse(file, nphases <= 8 ? msg_counts8 : msg_counts_1, count_line);
        nref += refl_counts[pi];
        nvk += vector_counts[pi];
    }
    // The profiles, codes, positions, the region count, vectors and vector
    // indices each take lines of their own.
    const std::int64_t needed = 2 * lines_for(npts, 8) + lines_for(nref, 8) + lines_for(nref, 10) +
                                1 + nvk + (nvk != 0 ? lines_for(nref, 24) : 0);
    if (needed > file.count() - count_line)
        return Refuse(file,
                      "Error: the counts of line " + std::to_string(count_line) +
                          " run past the end of the file (" + std::to_string(file.count()) +
                          " lines)",
                      count_line);
    prf.Kvector_Counts.assign(vector_counts.begin(), vector_counts.begin() + nphases);
    const int largest = *std::max_element(vector_counts.begin(), vector_counts.end());
    prf.Kvectors.assign(
        static_cast<std::size_t>(nphases),
        std::vector<std::array<float, 3>>(static_cast<std::size_t>(largest), {0, 0, 0}));
    allocate_reflections(prf, static_cast<int>(nref));
    const int nr = prf.N_Reflections;

    // ---- The profiles, eight values a line.
    {
        static const core::Format f("(8(f7.0,1x))");
        if (!read_blocks(file, line, f, 8, npts, [&](int i) {
                return Fmt_Target(&pattern.y[static_cast<std::size_t>(i)]);
            }))
            return Refuse(file, msg_yobs, line);
        if (!read_blocks(file, line, f, 8, npts, [&](int i) {
                return Fmt_Target(&pattern.y_calc[static_cast<std::size_t>(i)]);
            }))
            return Refuse(file, msg_ycalc, line);
    }

    // ---- Reflection codes (their phases) and positions, as written.
    {
        static const core::Format f("(8i10)");
        if (!read_blocks(file, line, f, 8, nr, [&](int r) {
                return Fmt_Target(&prf.Reflection_Code[static_cast<std::size_t>(r)]);
            }))
            return Refuse(file, msg_codes, line);
        for (int r = 0; r < nr; ++r) {
            const int code = prf.Reflection_Code[static_cast<std::size_t>(r)];
            prf.Phase_Index[static_cast<std::size_t>(r)] = Decode_Prf_Reflection_Code(code).phase;
        }
        static const core::Format g("(10f8.3)");
        if (!read_blocks(file, line, g, 10, nr, [&](int r) {
                return Fmt_Target(&prf.Position[static_cast<std::size_t>(r)]);
            }))
            return Refuse(file, msg_positions, line);
    }

    // ---- Excluded regions, corrected by the shift of their limits.
    {
        int n_excluded = 0;
        static const core::Format f("(i8)");
        const Fmt_Target t[] = {&n_excluded};
        if (!file.has(line) || !Read_Line(file.at(line), f, t))
            return Refuse(file, msg_n_excluded, line);
        if (n_excluded < 0 || n_excluded > Max_Excluded_Regions)
            return Refuse(file,
                          "Error: the number of excluded regions (" + std::to_string(n_excluded) +
                              ") is outside 0.." + std::to_string(Max_Excluded_Regions),
                          line);
        ++line;
        static const core::Format g("(2f8.2)");
        for (int j = 0; j < n_excluded; ++j) {
            float lo = 0, hi = 0;
            const Fmt_Target t2[] = {&lo, &hi};
            if (!file.has(line) || !Read_Line(file.at(line), g, t2))
                return Refuse(file, msg_excluded, line);
            prf.Excluded_Low[static_cast<std::size_t>(j)] =
                lo - Systematic_Shift(lo, zero, sycos, sysin);
            prf.Excluded_High[static_cast<std::size_t>(j)] =
                hi - Systematic_Shift(hi, zero, sycos, sysin);
            prf.N_Excluded = j + 1;
            ++line;
        }
    }

    // ---- Propagation vectors and the vector index of every reflection.
    if (nvk != 0) {
        static const core::Format f("(3f10.5)");
        for (int p = 0; p < nphases; ++p)
            for (int v = 0; v < vector_counts[static_cast<std::size_t>(p)]; ++v) {
                auto& k = prf.Kvectors[static_cast<std::size_t>(p)][static_cast<std::size_t>(v)];
                const Fmt_Target t3[] = {&k[0], &k[1], &k[2]};
                if (!file.has(line) || !Read_Line(file.at(line), f, t3))
                    return Refuse(file, msg_vectors, line);
                ++line;
            }
        static const core::Format g("(24i3)");
        const int first_index_line = line;
        if (!read_blocks(file, line, g, 24, nr, [&](int r) {
                return Fmt_Target(&prf.Kvector_Index[static_cast<std::size_t>(r)]);
            }))
            return Refuse(file, msg_vector_index, line);
        // A reflection names a vector its phase has, or none.
        for (int r = 0; r < nr; ++r) {
            const auto ri = static_cast<std::size_t>(r);
            const int phase = prf.Phase_Index[ri];
            const int vectors = phase >= 1 && phase <= nphases
                                    ? vector_counts[static_cast<std::size_t>(phase - 1)]
                                    : 0;
            const int v = prf.Kvector_Index[ri];
            if (v < 0 || v > vectors)
                return Refuse(file,
                              "Error: propagation vector " + std::to_string(v) + " of reflection " +
                                  std::to_string(r + 1) + " of phase " + std::to_string(phase) +
                                  ", which has " + std::to_string(vectors),
                              first_index_line + r / 24);
        }
    }

    // ---- Labels from the codes. A code whose phase is not one of the
    // file's phases names no tick row to draw it on.
    static const core::Format label_f("(a,3i3,a,i2,a,i2)");
    static const core::Format satellite_f("(a,3i3,a,i2,a,3f7.4,a,i2)");
    const int code_line = count_line + 2 * static_cast<int>(lines_for(npts, 8)) + 1;
    for (int r = 0; r < nr; ++r) {
        const auto ri = static_cast<std::size_t>(r);
        const Prf_Reflection c = Decode_Prf_Reflection_Code(prf.Reflection_Code[ri]);
        const int phase = prf.Phase_Index[ri];
        if (phase < 1 || phase > nphases)
            return Refuse(file,
                          "Error: the code " + std::to_string(prf.Reflection_Code[ri]) +
                              " of reflection " + std::to_string(r + 1) + " is of phase " +
                              std::to_string(phase) + ", outside 1.." + std::to_string(nphases),
                          code_line + r / 8);
        const int v = prf.Kvector_Index[ri];
        if (v != 0) {
            const auto& k =
                prf.Kvectors[static_cast<std::size_t>(phase - 1)][static_cast<std::size_t>(v - 1)];
            const Fmt_Value values[] = {std::string_view(" ("),
                                        1LL * c.h,
                                        1LL * c.k,
                                        1LL * c.l,
                                        std::string_view(") ph:"),
                                        1LL * phase,
                                        std::string_view(", nvk["),
                                        double(k[0]),
                                        double(k[1]),
                                        double(k[2]),
                                        std::string_view("]    Lambda: "),
                                        1LL * c.wavelength};
            prf.Label[ri] = first_record(satellite_f, values);
        } else {
            const Fmt_Value values[] = {std::string_view(" ("),
                                        1LL * c.h,
                                        1LL * c.k,
                                        1LL * c.l,
                                        std::string_view(") ph:"),
                                        1LL * phase,
                                        std::string_view("  Lambda: "),
                                        1LL * c.wavelength};
            prf.Label[ri] = first_record(label_f, values);
        }
    }

    // ---- Abscissae from the range, corrected by their shift; the upper
    // intensity limit from the points outside every excluded region.
    float ymax = 0.0f;
    for (int i = 0; i < npts; ++i) {
        const auto ii = static_cast<std::size_t>(i);
        const float t = thmin + static_cast<float>(i) * step;
        const float x = t - Systematic_Shift(t, zero, sycos, sysin);
        pattern.x[ii] = x;
        bool excluded = false;
        for (int j = 0; j < prf.N_Excluded && !excluded; ++j)
            excluded = prf.Excluded_Low[static_cast<std::size_t>(j)] <= x &&
                       x <= prf.Excluded_High[static_cast<std::size_t>(j)];
        if (!excluded) ymax = std::max({ymax, pattern.y[ii], pattern.y_calc[ii]});
    }
    pattern.ymax = ymax;
    pattern.ymin = *std::min_element(pattern.y.begin(), pattern.y.end());
    core::assign_fixed(pattern.scat_var, pattern.x[0] > 180.0f ? "TOF" : "2theta");
    return {};
}

constexpr std::string_view msg_integrated_line =
    "A line of the list does not give sin(theta)/lambda, Gobs, Gcal, Sigma, DIF/Sigma and h k l as numbers";

Failure Read_Integrated_List(const Prf_Lines& file, Diffraction_Pattern& pattern, Prf_Data& prf) {
    const int n = std::max(file.count() - 2, 0);
    core::assign_fixed(pattern.scat_var, "mono");
    prf.Kind = "MONO";
    prf.N_Phases = 1;
    allocate_points(pattern, n, true);
    allocate_reflections(prf, n);
    static const core::Format label_f("(a,3i3,a,i2)");
    for (int i = 0; i < n; ++i) {
        const auto ii = static_cast<std::size_t>(i);
        float unused = 0;
        int h = 0, k = 0, l = 0;
        const Fmt_Target t[] = {&pattern.x[ii],
                                &pattern.y[ii],
                                &pattern.y_calc[ii],
                                &pattern.sigma[ii],
                                &unused,
                                &h,
                                &k,
                                &l};
        // Every line holds a reflection: sin(theta)/lambda, Gobs, Gcal,
        // sigma, DIF/sigma and h k l. A line that gives fewer, a text or a
        // value that is not a finite number would become a point at 0 (or
        // NaN) and set the limits and the difference offset: it is refused.
        if (core::list_read(file.at(i + 3), t) != 0 || !core::targets_finite(t))
            return Refuse(file, msg_integrated_line, i + 3);
        prf.Phase_Index[ii] = 1;
        prf.Position[ii] = pattern.x[ii];
        // Indices beyond what the code packs leave the code 0.
        prf.Reflection_Code[ii] = Prf_Reflection_Code(h, k, l, 1, 1).value_or(0);
        const Fmt_Value values[] = {std::string_view(" ("),    1LL * h, 1LL * k, 1LL * l,
                                    std::string_view(") ph:"), 1LL};
        prf.Label[ii] = first_record(label_f, values);
    }
    if (n >= 1) {
        const auto [xlo, xhi] = std::minmax_element(pattern.x.begin(), pattern.x.end());
        pattern.xmin = *xlo;
        pattern.xmax = *xhi;
        pattern.ymax = std::max(*std::max_element(pattern.y.begin(), pattern.y.end()),
                                *std::max_element(pattern.y_calc.begin(), pattern.y_calc.end()));
        pattern.ymin = *std::min_element(pattern.y.begin(), pattern.y.end());
    }
    return {};
}

namespace {

constexpr int Max_Pairs_Files = 16;

struct Pair_Distance {
    float d = 0;
    int multiplicity = 0;
    int kind = 0;  // 1-based within its file
    std::string kind_name;
};

// Why a pairs file gave no distances.
enum class Pairs_Read { Read, Not_Found, Unreadable };

// The distances of one pairs file; nothing when it cannot be opened or read
// as a whole (a pairs file read in part would draw a wrong set of ticks),
// with status saying which.
std::vector<Pair_Distance> read_pairs_file(const std::string& name, const std::string& beside, Pairs_Read& status) {
    namespace fs = std::filesystem;
    Prf_Lines file;
    std::error_code ec;
    fs::path path(name);
    // A relative name is taken from the current directory, else from the
    // profile file's own.
    if (path.is_relative() && !fs::exists(path, ec) && !beside.empty())
        path = fs::path(beside) / path;
    status = Pairs_Read::Not_Found;
    if (!fs::exists(path, ec)) return {};
    status = Pairs_Read::Unreadable;
    if (!fs::is_regular_file(path, ec) || !Load_Lines(path.string(), file)) return {};
    file.name = path.filename().string();
    if (!file.has(2)) return {};
    const std::string_view l2 = file.at(2);
    const std::size_t colon = l2.find(':');
    int kinds = 0;
    const Fmt_Target tk[] = {&kinds};
    if (colon == std::string_view::npos || core::list_read(l2.substr(colon + 1), tk) != 0 ||
        kinds < 0 || kinds > file.count())
        return {};
    int line = 4;
    std::vector<int> counts(static_cast<std::size_t>(kinds), 0);
    static const core::Format f("(i8)");
    std::int64_t total = 0;
    for (int& c : counts) {
        const Fmt_Target t[] = {&c};
        if (!file.has(line) || !Read_Line(file.at(line), f, t) || c < 0) return {};
        total += c;
        ++line;
    }
    if (total + 3LL * kinds > file.count() - line + 1) return {};
    std::vector<Pair_Distance> out;
    for (int kind = 1; kind <= kinds; ++kind) {
        if (!file.has(line + 2)) return {};
        std::string kind_name = core::adjustl(
            file.at(line + 1).substr(0, std::min<std::size_t>(60, file.at(line + 1).size())));
        kind_name = kind_name.substr(0, kind_name.find(' '));
        line += 3;
        for (int j = 0; j < counts[static_cast<std::size_t>(kind - 1)]; ++j) {
            double number = 0, d = 0, unused = 0, multiplicity = 0;
            const Fmt_Target t[] = {&number, &d, &unused, &multiplicity};
            // One distance per line: a short line is no distance.
            if (!Read_Record_Line(file, line, t) || !core::fits_float(d) || std::abs(multiplicity) > 1.0e6)
                return {};
            out.push_back({static_cast<float>(d), static_cast<int>(std::lround(multiplicity)), kind,
                           kind_name});
        }
    }
    status = Pairs_Read::Read;
    return out;
}

constexpr std::string_view msg_pdf_count =
    "ERROR: Reading the number of points in the PDF file, ':' is missing!";
constexpr std::string_view msg_pdf_count_value =
    "ERROR: Reading the number of points in the PDF file";
constexpr std::string_view msg_pdf_points = "ERROR: no readable point in the PDF file";

}  // namespace

Failure Read_Pair_Distribution(const Prf_Lines& file, Diffraction_Pattern& pattern, Prf_Data& prf) {
    core::assign_fixed(pattern.scat_var, "Distance");
    // ---- The "Pairs" lines name the pairs files, one per phase.
    std::vector<std::string> names;
    std::vector<int> name_lines;
    int line = 3;
    while (file.has(line) && file.at(line).find("Pairs") != std::string_view::npos) {
        if (static_cast<int>(names.size()) == Max_Pairs_Files)
            return Refuse(file,
                          "ERROR: more than " + std::to_string(Max_Pairs_Files) +
                              " pairs files (phases) in the PDF file",
                          line);
        const std::string_view l = file.at(line);
        std::string name = core::adjustl(l.substr(l.rfind(':') + 1));
        name.resize(std::min<std::size_t>(core::len_trim(name), 200));
        names.push_back(std::move(name));
        name_lines.push_back(line);
        ++line;
    }
    // ---- The number of points, after the ":" of the next line.
    if (!file.has(line) || file.at(line).find(':') == std::string_view::npos)
        return Refuse(file, msg_pdf_count, line);
    int npts = 0;
    {
        const std::string_view l = file.at(line);
        const Fmt_Target t[] = {&npts};
        if (core::list_read(l.substr(l.find(':') + 1), t) != 0)
            return Refuse(file, msg_pdf_count_value, line);
    }
    const int count_line = line;
    line += 3;  // the two legend lines
    // A count beyond the lines left is read up to the file's end (and then
    // refused below).
    const int available = std::max(0, file.count() - line + 1);
    const int n = std::clamp(npts, 0, available);
    allocate_points(pattern, n, true);
    int read = 0;
    for (; read < n; ++read) {
        const auto i = static_cast<std::size_t>(read);
        const Fmt_Target t[] = {&pattern.x[i], &pattern.y[i], &pattern.sigma[i],
                                &pattern.y_calc[i]};
        // One point per line: a line short of its numbers ends the points
        // (and so refuses the file below), never taking the next line's.
        int next = line;
        if (!Read_Record_Line(file, next, t)) break;
        // The values are kept a thousand times larger: one that would not
        // fit ends the points as an unreadable line does.
        if (!core::fits_float(1000.0 * pattern.y[i]) ||
            !core::fits_float(1000.0 * pattern.y_calc[i]) ||
            !core::fits_float(1000.0 * pattern.sigma[i]))
            break;
        line = next;
    }
    // The declared count is the file's promise: a line that cannot be read
    // or a file cut short refuses the file, as the other layouts do.
    if (read >= 1 && read < npts) {
        const std::string text = "NPOINTS = " + std::to_string(npts) + " but only " + std::to_string(read) +
                                 " points could be read";
        if (file.has(line)) return Refuse(file, text, line);
        return Refuse(file, text + ": the file ends at line " + std::to_string(file.count()), 0);
    }
    for (auto* v : {&pattern.x, &pattern.y, &pattern.sigma, &pattern.y_calc})
        v->resize(static_cast<std::size_t>(read));
    pattern.npts = read;
    for (int i = 0; i < read; ++i) {
        const auto ii = static_cast<std::size_t>(i);
        pattern.y[ii] *= 1000.0f;
        pattern.y_calc[ii] *= 1000.0f;
        pattern.sigma[ii] *= 1000.0f;
    }
    if (read < 1) return Refuse(file, msg_pdf_points, npts <= 0 ? count_line : line);

    // ---- The distances of the pairs files, one tick row per file.
    // A pairs file that is not found or cannot be read draws no ticks: the
    // note says which, and where the profile names it.
    std::vector<std::vector<Pair_Distance>> distances;
    std::size_t total = 0;
    std::string note;
    for (std::size_t f = 0; f < names.size(); ++f) {
        const std::string& name = names[f];
        Pairs_Read status = Pairs_Read::Read;
        distances.push_back(core::is_blank(name) ? std::vector<Pair_Distance>{}
                                                 : read_pairs_file(name, file.directory, status));
        total += distances.back().size();
        if (status == Pairs_Read::Read) continue;
        if (!note.empty()) note += "\r";
        note += "The pairs file " + name + " named in " + file.name + ", line " + std::to_string(name_lines[f]) +
                (status == Pairs_Read::Not_Found ? ", is not found" : ", cannot be read") +
                " (neither from the current folder nor beside the profile): its pair distances are not shown";
    }
    allocate_reflections(prf, static_cast<int>(total));
    static const core::Format label_f("(a,f8.4,a,i4)");
    std::size_t r = 0;
    for (std::size_t f = 0; f < distances.size(); ++f)
        for (const Pair_Distance& p : distances[f]) {
            prf.Position[r] = p.d;
            prf.Phase_Index[r] = static_cast<int>(f) + 1;
            prf.Reflection_Code[r] = p.kind;
            const std::string middle = " " + p.kind_name + " mult=";
            const Fmt_Value values[] = {std::string_view(" d="), double(p.d),
                                        std::string_view(middle), 1LL * p.multiplicity};
            prf.Label[r] = first_record(label_f, values);
            ++r;
        }
    prf.N_Phases = total > 0 ? static_cast<int>(names.size()) : 1;

    const auto [xlo, xhi] = std::minmax_element(pattern.x.begin(), pattern.x.end());
    pattern.xmin = *xlo;
    pattern.xmax = *xhi;
    pattern.ymax = std::max(*std::max_element(pattern.y.begin(), pattern.y.end()),
                            *std::max_element(pattern.y_calc.begin(), pattern.y_calc.end()));
    pattern.ymin = *std::min_element(pattern.y.begin(), pattern.y.end());
    Failure done;
    done.note = std::move(note);
    return done;
}

}  // namespace kestrel::tracewell::prf_detail
