// SPDX-License-Identifier: GPL-3.0-or-later
// Radialsum's output files: the pairs listing (the distances of every pair
// kind with their widths and multiplicities), the calculated G(r) as an
// XYDATA file and the profile file with the observed and calculated G(r)
// that the plotter reads. Each file is written whole or not at all through
// the unit table's staged write (a temporary beside the target, renamed over
// it when complete). Depends on pdf_records and lib/core.
#pragma once

#include <array>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "kestrel/core/file_names.hpp"
#include "pdf_records.hpp"

namespace kestrel::radialsum {

// What the pairs listing prints of the pair-kind table of one pattern and
// phase: per kind (index k - 1 for kind k) its label, the weights of its
// two atoms and its normalised amplitude.
struct Pair_Kind_Columns {
    std::vector<std::string> label;
    std::vector<std::array<float, 2>> b_pair;
    std::vector<float> amp;
};

// The columns of the pair-kind table of pattern p and phase f (both
// 1-based); defined beside the pair-kind table.
Pair_Kind_Columns Pair_Kind_Columns_Of(int p, int f);

// ---- The lines of each file --------------------------------------------
// The pairs listing of the histogram: three header lines, one summary line
// per kind, then one block per kind (two heads, the kind's weights, one line
// per distance). Kinds or columns missing from the inputs print as empty
// (no distance) or blank. A histogram whose pairs were not kept gives the
// first line and "# The pairs are not listed: " with its reason.
std::vector<std::string> Pairs_List_Records(const Pair_Histogram& histogram, std::string_view chem_form,
                                            const Pair_Kind_Columns& kinds);

// The XYDATA file of the pattern's calculated G(r); formula is quoted in the
// title line.
std::vector<std::string> Gr_File_Records(const PDF_Pattern& pattern, std::string_view formula);

// The profile file: the observed, sigma and calculated columns, with one
// "Pairs file for phase" line per phase given. With prf_file (the profile's
// own path) each pairs file is named as seen from the profile's folder (the
// bare name when both lie in one folder), so that a reader finds it from
// wherever the profile is opened; without it, as the phase holds it.
std::vector<std::string> Pdf_Prf_Records(const PDF_Pattern& pattern, std::span<const PDF_Phase> phases,
                                         std::string_view prf_file = {});

using core::Name_From_Folder_Of;

// The first value of the points that the XYDATA file (r F12.5, G F13.7) or
// the profile file (r F10.5, the curves F12.6) cannot write in its field: a
// value that is not a number, or one its field would show as asterisks. The
// text names the column, the value, its r and point, and the field; empty
// when every value fits.
std::string Gr_File_Unwritable(const PDF_Pattern& pattern);
std::string Pdf_Prf_Unwritable(const PDF_Pattern& pattern);

// A data line whose value fields overlap their left neighbours (Tn moving
// back into a field already written) keeps the overlap wherever the
// overlapping character is a blank; where a field's first character is not
// a blank (a value too large for the room the overlap leaves, such as
// G <= -1000), one blank is put before that field so that the numbers never
// run together. field_columns are the 1-based start columns of the fields.
std::string Separated_Fields(std::string line, std::span<const int> field_columns);

// ---- File names ----------------------------------------------------------
// The XYDATA file: the given name without trailing blanks; without one,
// pdf_file cut before the last "." of its file name, followed by "_gr.dat".
std::string Gr_File_Name(const PDF_Pattern& pattern, std::optional<std::string_view> file);
// The profile file: the name without trailing blanks when it contains
// ".prf", else the name followed by ".prf".
std::string Pdf_Prf_Name(std::string_view name);

// ---- The writers -----------------------------------------------------------
// Each returns true when the file holds its lines; otherwise message names
// the file and the cause, and an earlier file of that name is untouched.
bool Write_Output_Records(std::string_view name, const std::vector<std::string>& records, std::string& message);

// A set of files each written whole to its temporary, and put in place
// together (with written_units, units of the unit table already written to
// replace their files, such as the listing) only when all are complete,
// the stop signals held while they are renamed: on a failure (or a stop by
// a signal before, whose handler removes the temporaries) no file of the
// set replaces an earlier one; message names the file and the cause.
struct Output_File {
    std::string name;
    std::vector<std::string> records;
};
bool Write_Output_Set(std::span<const Output_File> files, std::string& message,
                      std::span<const int> written_units = {});

// The pairs listing of pattern p and phase f (1-based) to file, or to the
// phase's pairs_file when no file is given.
bool Write_Pairs_List(int p, int f, const Pair_Histogram& histogram, std::optional<std::string_view> file,
                      std::string& message);
// The XYDATA file; formula is the current phase's chemical formula of the
// fitting operations, which the main program never sets (empty).
bool Write_Gr_File(const PDF_Pattern& pattern, std::optional<std::string_view> file, std::string& message,
                   std::string_view formula = {});
// The XYDATA and profile writers refuse points that their fields cannot
// hold (see the Unwritable checks): message names the file and the value,
// and nothing is written.
// The profile file named after name, with the job's phases.
bool Write_Pdf_Prf(const PDF_Pattern& pattern, std::string_view name, std::string& message);

}  // namespace kestrel::radialsum
