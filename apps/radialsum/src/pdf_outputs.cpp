// SPDX-License-Identifier: GPL-3.0-or-later
// Radialsum's pairs listing, XYDATA file and profile file.
#include "pdf_outputs.hpp"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdio>
#include <filesystem>
#include <system_error>

#include "kestrel/core/fixed_text.hpp"
#include "kestrel/core/format.hpp"
#include "kestrel/core/text_utils.hpp"
#include "kestrel/core/outputs_in_place.hpp"
#include "kestrel/core/units.hpp"

namespace kestrel::radialsum {

namespace {

using core::Fmt_Value;

// Negative input becomes 0, so an expression such as ux(k - 1) gives index 0 for k = 0 as well as
// for k = 1. A caller whose 1-based number may be 0 or less must test it separately.
std::size_t ux(int i) { return static_cast<std::size_t>(std::max(i, 0)); }

std::string trimmed(std::string_view s) { return std::string(core::trim_right(s)); }

// The first record of a formatted write.
std::string record_of(const core::Format& f, std::span<const Fmt_Value> values) {
    std::vector<std::string> records;
    core::format_write(f, values, records);
    return records.empty() ? std::string() : records.front();
}

std::string text_and_int(std::string_view text, long long value, int w) {
    return std::string(text) + core::fmt_int(value, w);
}

// The points written: npts, but never more than an array holds.
std::size_t point_count(const PDF_Pattern& pattern, std::initializer_list<const std::vector<float>*> arrays) {
    // Taking the smallest size lets the callers index every array they passed without a further
    // check: npts = 500 with 450 calculated values gives 450 points, and a negative npts gives
    // none.
    std::size_t n = ux(pattern.npts);
    for (const auto* a : arrays) n = std::min(n, a->size());
    return n;
}

// The first value of the points that its field cannot hold: one that is not
// a finite number, or that the field would show as asterisks. Each column is
// (name, values, width, decimals); r is the first column.
struct Point_Column {
    const char* name;
    const std::vector<float>* values;
    int width;
    int decimals;
};

std::string four_decimals(double v) {
    char text[48];
    std::snprintf(text, sizeof text, "%.4f", v);
    return text;
}

// The search goes point by point and, within a point, in column order, so the value reported is
// the first one a reader of the file would meet. n must not exceed the size of any column, because
// values are read unchecked; both callers get n from point_count over the same arrays. The list
// needs at least one column, since r is taken from the first.
std::string first_unwritable(std::size_t n, std::initializer_list<Point_Column> columns) {
    const std::vector<float>& r = *columns.begin()->values;
    for (std::size_t q = 0; q < n; ++q)
        for (const Point_Column& c : columns) {
            const double v = (*c.values)[q];
            if (core::fits_field(v, core::Number_Field::F(c.width, c.decimals))) continue;
            // A finite value is quoted through %.7g because its own field would show only
            // asterisks. A NaN or an infinity is quoted as fmt_fixed renders it, without the
            // blanks around it.
            const std::string field = core::fmt_fixed(v, c.width, c.decimals);
            char text[32];
            std::snprintf(text, sizeof text, "%.7g", v);
            const std::string value = std::isfinite(v) ? std::string(text) : std::string(core::trim(field));
            return "the " + std::string(c.name) + " value " + value + " at r = " +
                   four_decimals(r[q]) + " (point " + std::to_string(q + 1) +
                   ") " + (std::isfinite(v) ? "does not fit" : "cannot be written in") + " its field F" +
                   std::to_string(c.width) + "." + std::to_string(c.decimals);
        }
    return {};
}

}  // namespace

std::string Gr_File_Unwritable(const PDF_Pattern& pattern) {
    // The widths and decimals must stay equal to those of point_f in Gr_File_Records, or the check
    // passes values that the record cannot show. In F13.7 the value -9999 takes exactly 13
    // characters (-9999.0000000) and passes, while -10000 needs 14 and is reported.
    return first_unwritable(point_count(pattern, {&pattern.x, &pattern.ycalc}),
                            {{"r", &pattern.x, 12, 5}, {"Gcalc(r)", &pattern.ycalc, 13, 7}});
}

std::string Pdf_Prf_Unwritable(const PDF_Pattern& pattern) {
    // These fields mirror point_f in Pdf_Prf_Records and must change together with it. Sigma is
    // checked like the curves, so one bad sigma is enough to refuse the whole profile.
    return first_unwritable(point_count(pattern, {&pattern.x, &pattern.yobs, &pattern.sigma, &pattern.ycalc}),
                            {{"r", &pattern.x, 10, 5},
                             {"Gobs(r)", &pattern.yobs, 12, 6},
                             {"Sigma(Gobs)", &pattern.sigma, 12, 6},
                             {"Gcalc(r)", &pattern.ycalc, 12, 6}});
}

std::string Separated_Fields(std::string line, std::span<const int> field_columns) {
    std::vector<int> columns(field_columns.begin(), field_columns.end());
    // The columns are handled from right to left, because an inserted blank shifts everything
    // after it; going left to right would make the later start columns wrong.
    std::sort(columns.rbegin(), columns.rend());
    for (int c : columns) {
        const std::size_t at = ux(c - 1);
        // A field that starts in column 1 has no left neighbour, and one that starts past the end
        // of the line has no character to test.
        if (at < 1 || at >= line.size()) continue;
        // For r = 1 and G = -1000 the XYDATA record ends as 1.000-1000.0000000, with the minus
        // sign in column 13 directly after a digit; the blank makes it 1.000 -1000.0000000. For G
        // = -999 column 13 is already blank and the line stays as it is.
        if (line[at] != ' ' && line[at - 1] != ' ') line.insert(at, 1, ' ');
    }
    return line;
}

std::vector<std::string> Pairs_List_Records(const Pair_Histogram& histogram, std::string_view chem_form,
                                            const Pair_Kind_Columns& kinds) {
    static const core::Format summary_f("(i8,a)");
    // The label is written from column 3, then t11 moves back and the first weight overwrites it
    // from column 11. Only the first 8 characters of a label therefore remain visible.
    static const core::Format kind_f("(t3,a,t11,2f12.6,t36,f12.6)");
    // The distance and width fill columns 7 to 30; t32 leaves column 31 blank, so a five-digit
    // multiplicity cannot touch the width.
    static const core::Format distance_f("(i6,t7,2f12.6,t32,i5)");
    std::vector<std::string> out;
    out.push_back("# List of generated pairs for given compound of formula: " + trimmed(chem_form));
    // A calculation that kept no pairs says why instead of listing none.
    if (!histogram.not_kept.empty()) {
        out.push_back("# The pairs are not listed: " + trimmed(histogram.not_kept));
        return out;
    }
    out.push_back(text_and_int("# Number of different kind of pairs: ", histogram.n_kinds, 5));
    out.push_back("# Number of distances for each kind: ");

    const auto label_of = [&](int k) {
        // Labels and kinds are looked up independently, so the label table may be shorter than the
        // histogram's kinds or the other way round. The loops below start k at 1, which keeps ux(k
        // - 1) from folding k = 0 onto the first kind.
        return ux(k - 1) < kinds.label.size() ? kinds.label[ux(k - 1)] : std::string();
    };
    const auto kind_of = [&](int k) -> const Pairs_PDF* {
        return ux(k - 1) < histogram.kinds.size() ? &histogram.kinds[ux(k - 1)] : nullptr;
    };
    // The distances a kind holds: n_dist, within its arrays.
    const auto distances_of = [](const Pairs_PDF* p) -> std::size_t {
        if (!p) return 0;
        // The code array is left out because the listing does not print it; the three arrays that
        // are printed each limit the count.
        return std::min({ux(p->n_dist), p->dist.size(), p->fwhm.size(), p->mult.size()});
    };

    for (int k = 1; k <= histogram.n_kinds; ++k) {
        const Pairs_PDF* p = kind_of(k);
        const std::string tail = "      " + trimmed(label_of(k));
        const Fmt_Value v[] = {static_cast<long long>(p ? p->n_dist : 0), std::string_view(tail)};
        out.push_back(record_of(summary_f, v));
    }
    for (int k = 1; k <= histogram.n_kinds; ++k) {
        out.push_back("# Label      bi          bj           amp");
        std::string label = label_of(k);
        // Padding or cutting to 20 characters gives the a edit a text of fixed length, whatever
        // the label's own length.
        label.resize(20, ' ');
        const std::size_t i = ux(k - 1);
        // A kind beyond the end of a table gets zero weights or a zero amplitude, so its line
        // keeps the same columns as the others.
        const std::array<float, 2> b = i < kinds.b_pair.size() ? kinds.b_pair[i] : std::array<float, 2>{};
        const float amp = i < kinds.amp.size() ? kinds.amp[i] : 0.0f;
        const Fmt_Value v[] = {std::string_view(label), double(b[0]), double(b[1]), double(amp)};
        out.push_back(record_of(kind_f, v));
        out.push_back("#   Num   Rij         fwhm        mult");
        const Pairs_PDF* p = kind_of(k);
        const std::size_t n = distances_of(p);
        for (std::size_t d = 0; d < n; ++d) {
            // The running number starts again at 1 for each kind.
            const Fmt_Value w[] = {static_cast<long long>(d + 1), double(p->dist[d]), double(p->fwhm[d]),
                                   static_cast<long long>(p->mult[d])};
            out.push_back(record_of(distance_f, w));
        }
    }
    return out;
}

std::vector<std::string> Gr_File_Records(const PDF_Pattern& pattern, std::string_view formula) {
    // r in F12.5 from column 3, G in F13.7 from column 13: G's first two
    // characters fall on r's last two, so r shows three decimals.
    static const core::Format point_f("(t3,f12.5,t13,f13.7)");
    // This is the start column of G, the t13 of point_f; the two must change together, or
    // Separated_Fields tests the wrong place.
    static constexpr int fields[] = {13};
    std::vector<std::string> out;
    out.push_back("XYDATA");
    out.push_back("TITLE Calculated PDF(r) for '" + trimmed(formula) + "'");
    out.push_back("# R           Gcalc(R)");
    out.push_back(text_and_int("NPOINTS: ", pattern.npts, 6));
    out.push_back("Legend_X    Distance");
    out.push_back("Legend_Y      G(R)");
    const std::size_t n = point_count(pattern, {&pattern.x, &pattern.ycalc});
    for (std::size_t q = 0; q < n; ++q) {
        const Fmt_Value v[] = {double(pattern.x[q]), double(pattern.ycalc[q])};
        // The blank can only be put in after formatting, since the columns tested are those of the
        // finished record.
        out.push_back(Separated_Fields(record_of(point_f, v), fields));
    }
    return out;
}

std::vector<std::string> Pdf_Prf_Records(const PDF_Pattern& pattern, std::span<const PDF_Phase> phases,
                                         std::string_view prf_file) {
    // r in F10.5 from column 3, then the three curves in F12.6 from column
    // 12: the first character of Gobs falls on r's last, so r shows four
    // decimals.
    static const core::Format point_f("(t3,f10.5,t12,3f12.6)");
    // The start columns follow from t12 and the width of 12 in point_f: 12, 12 + 12 = 24 and 24 +
    // 12 = 36. The curves adjoin without a gap, so a value that fills its field, such as
    // -1000.000000, would otherwise run into the number before it.
    static constexpr int fields[] = {12, 24, 36};
    std::vector<std::string> out;
    out.push_back("Title: Observed-Calculated PDF(r) for " + trimmed(pattern.pdf_file));
    out.push_back("# R           Gobs(R)       Sigma(Gobs)    Gcalc(R)");
    for (const PDF_Phase& phase : phases)
        out.push_back("Pairs file for phase '" + trimmed(phase.title) + "' : " +
                      (prf_file.empty() ? trimmed(phase.pairs_file)
                                        : Name_From_Folder_Of(trimmed(phase.pairs_file), prf_file)));
    out.push_back(text_and_int("NPOINTS: ", pattern.npts, 6));
    out.push_back("Legend_X    Distance(Angstroms)");
    out.push_back("Legend_Y      G(R)");
    const std::size_t n = point_count(pattern, {&pattern.x, &pattern.yobs, &pattern.sigma, &pattern.ycalc});
    for (std::size_t q = 0; q < n; ++q) {
        const Fmt_Value v[] = {double(pattern.x[q]), double(pattern.yobs[q]), double(pattern.sigma[q]),
                               double(pattern.ycalc[q])};
        out.push_back(Separated_Fields(record_of(point_f, v), fields));
    }
    return out;
}

std::string Gr_File_Name(const PDF_Pattern& pattern, std::optional<std::string_view> file) {
    // A file argument that is present but blank gives an empty name; it does not fall back to
    // pdf_file.
    if (file) return trimmed(*file);
    std::string name = trimmed(pattern.pdf_file);
    // Only a dot of the file name itself starts its extension.
    const std::size_t slash = name.find_last_of('/');
    // For runs.v2/nickel the last dot lies before the slash, so nothing is cut and the result is
    // runs.v2/nickel_gr.dat; runs.v2/nickel.gr gives the same name.
    const std::size_t dot = name.rfind('.');
    if (dot != std::string::npos && (slash == std::string::npos || dot > slash)) name.resize(dot);
    return name + "_gr.dat";
}

std::string Pdf_Prf_Name(std::string_view name) {
    const std::string n = trimmed(name);
    // The search is case-sensitive and accepts .prf anywhere in the name: fit.prf.old stays as it
    // is, while fit.PRF becomes fit.PRF.prf.
    return n.find(".prf") != std::string::npos ? n : n + ".prf";
}

bool Write_Output_Records(std::string_view name, const std::vector<std::string>& records, std::string& message) {
    return core::Write_Records_Staged(name, records, message);
}

bool Write_Output_Set(std::span<const Output_File> files, std::string& message, std::span<const int> written_units) {
    std::vector<int> units;
    // The caller's written_units are closed along with the units opened here, so after a failed
    // open or write the caller must not go on using them.
    const auto drop_all = [&] {
        for (int u : units) core::unit_close(u, false);
        for (int u : written_units) core::unit_close(u, false);
    };
    for (const Output_File& f : files) {
        int unit = -1;
        core::Find_Free_Unit(unit);
        std::string why;
        if (unit < 0 || core::unit_open_staged(unit, f.name, &why) != 0) {
            message = unit < 0 ? "no free unit to write " + f.name : why.empty() ? "cannot open " + f.name : why;
            drop_all();
            return false;
        }
        // The unit is recorded before its first record is written, so that drop_all also closes it
        // when that write fails.
        units.push_back(unit);
        for (const std::string& r : f.records)
            if (core::unit_write_record(unit, r) != 0) {
                // The error text is copied before drop_all, so that closing the units cannot
                // change what is reported.
                message = core::unit_last_error();
                drop_all();
                return false;
            }
    }
    // Every file is complete: all replace the earlier ones together, the
    // stop signals held meanwhile.
    units.insert(units.end(), written_units.begin(), written_units.end());
    return core::Put_Units_In_Place(units, message);
}

bool Write_Pairs_List(int p, int f, const Pair_Histogram& histogram, std::optional<std::string_view> file,
                      std::string& message) {
    const PDF_Job& job = pdf_job();
    // The test f >= 1 is needed because ux turns f - 1 = -1 into 0, which would select the first
    // phase for f = 0. An f outside the job gives no phase, and the listing can then be written
    // only under an explicit file name.
    const PDF_Phase* phase = ux(f - 1) < job.Phases.size() && f >= 1 ? &job.Phases[ux(f - 1)] : nullptr;
    // A phase's pairs_file starts as 140 blanks, which trim to an empty name, so a phase that was
    // never given a name is refused below.
    const std::string name = file ? trimmed(*file) : phase ? trimmed(phase->pairs_file) : std::string();
    if (name.empty()) {
        message = "no name for the pairs listing";
        return false;
    }
    // The columns of the kinds only for a listing that prints them: a
    // calculation that kept no pairs writes a stub, and the table of a
    // large phase is not copied for it.
    const std::vector<std::string> records =
        Pairs_List_Records(histogram, phase ? std::string_view(phase->chem_form) : std::string_view(),
                           histogram.not_kept.empty() ? Pair_Kind_Columns_Of(p, f) : Pair_Kind_Columns{});
    return Write_Output_Records(name, records, message);
}

bool Write_Gr_File(const PDF_Pattern& pattern, std::optional<std::string_view> file, std::string& message,
                   std::string_view formula) {
    const std::string name = Gr_File_Name(pattern, file);
    // The check and Gr_File_Records limit their points with the same arrays, so every point
    // written has been checked. It runs before any file is opened.
    if (const std::string bad = Gr_File_Unwritable(pattern); !bad.empty()) {
        message = name + ": " + bad + ": the file is not written";
        return false;
    }
    return Write_Output_Records(name, Gr_File_Records(pattern, formula), message);
}

bool Write_Pdf_Prf(const PDF_Pattern& pattern, std::string_view name, std::string& message) {
    const PDF_Job& job = pdf_job();
    // Num_Phases and the vector are separate members of the job; the smaller one keeps the span
    // inside the vector's storage.
    const std::size_t n = std::min(ux(job.Num_Phases), job.Phases.size());
    const std::span<const PDF_Phase> phases(job.Phases.data(), n);
    const std::string file = Pdf_Prf_Name(name);
    if (const std::string bad = Pdf_Prf_Unwritable(pattern); !bad.empty()) {
        message = file + ": " + bad + ": the file is not written";
        return false;
    }
    // The completed name, with its .prf, serves both as the target and as the path from which the
    // pairs files are named.
    return Write_Output_Records(file, Pdf_Prf_Records(pattern, phases, file), message);
}

}  // namespace kestrel::radialsum
