// SPDX-License-Identifier: GPL-3.0-or-later
// Radialsum's fitting side: readers of an observed G(r), the recalculation
// of G(r) from the stored pairs of a one-pass calculation, the sine
// transform of a structure function into G(r), a reader of numeric text
// tables, super-cell atoms from per-atom arrays and the job-file writer.
// Depends on the program's records (pdf_records.hpp), lib/core (units,
// format layer, FFT, text) and lib/formats (the gni writer).
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "kestrel/core/views.hpp"
#include "kestrel/crystal/atoms.hpp"
#include "kestrel/crystal/cell.hpp"
#include "pdf_records.hpp"

namespace kestrel::radialsum {

// The pair-kind values the update reads: kind numbers of the atom pairs and,
// per kind k (entry k - 1), the normalised amplitude and the six components
// S11, S22, S33, S12, S13, S23 of the pair's combined displacement tensor.
struct Fit_Pair_Kinds {
    int n_atoms = 0;
    std::vector<int> kind_of;  // kind_of[(i - 1) * n_atoms + (j - 1)], 1-based kinds, 0 none
    std::vector<float> amp;
    std::vector<std::array<float, 6>> u_pair;
    int kind(int i, int j) const noexcept {
        return kind_of[static_cast<std::size_t>((i - 1) * n_atoms + (j - 1))];
    }
};

// Numbers the kinds of n atoms in the order (1,1), (1,2), ..., (1,n),
// (2,2), ..., (n,n), symmetric in (i, j); amp and u_pair get one zeroed
// entry per kind.
void Number_Pair_Kinds(int n, Fit_Pair_Kinds& table);

// The state the fitting side works on; nothing in the program fills it, a
// caller does. The pair codes of pair_histogram() index the two atom lists
// and Translations with 1-based numbers, as the one-pass calculation packs
// them: code field a is Current_Supercell_Atoms.Atoms[a - 1], field t is
// Translations[t - 1].
struct PDF_Fitting_State {
    PDF_Pattern Current_Pattern;
    PDF_Phase Current_Phase;
    crystal::Atom_List Current_Supercell_Atoms;
    crystal::Atom_List Current_Phase_Atoms;
    Fit_Pair_Kinds Current_Pair_Kinds;
    core::Mat3<float> Current_Orth_Matrix{};  // Cartesian = matrix x fractional
    std::vector<std::array<float, 3>> Translations;  // the one-pass calculation's list
    // The number M of general positions of the phase's group. When set, a
    // stored pair weighs m amp c_b o_a as in the one-pass calculation (c_b =
    // o_b M / m_b of the asymmetric-unit atom, o_a the super-cell atom's
    // occupancy); 0 takes every site as fully occupied (weight m amp).
    int Current_Num_General_Positions = 0;
    int Job_Out_Unit = 2;                            // the job writer's output unit
    // Console lines go here when set, to standard output otherwise.
    std::vector<std::string>* console = nullptr;
};
PDF_Fitting_State& fitting_state() noexcept;
void Reset_Fitting_State();

// ---- Observed G(r) readers ---------------------------------------------
// A file whose header ends at a line holding "start data" ("#### start
// data" past column 1: four columns r, G, unused, sigma; otherwise r, G),
// keeping the points with r_from <= r <= r_to. Every data line is read, up
// to the first that holds no numbers or lies past r_to. A missing file or a
// range without points is refused with a console message and ok false, the
// pattern unchanged.
void Read_Observed_Pdf(PDF_Pattern& pattern, float r_from, float r_to, bool& ok);
// A column file (r, G, sigma or r, G) after comment lines beginning with "!"
// or "#"; at least 30 lines must follow the first data line.
void Read_Pdf_Columns(PDF_Pattern& pattern, bool& ok);

// ---- Update from stored pairs --------------------------------------------
// u_pair of every kind from the anisotropic U values of the pair's atoms:
// S = G (D U D) G with D = diag(a*, b*, c*) and G the metric tensor.
void Set_Pair_Kind_Tensors(const crystal::Atom_List& atoms, const crystal::Crystal_Cell& cell,
                           Fit_Pair_Kinds& table);
// The G(r) of the current pattern from the stored pairs of pair_histogram()
// (normalised, damped and terminated at Qmax as the one-pass calculation
// does). False, with a console message and ycalc cleared, when a code points
// outside the lists, a kind has no entry, the grid is empty or a width is 0.
bool Update_Pdf_From_Pairs();
// Adds to ycalc of the current pattern the Gaussians of dist[k][t], fwhm[k][t]
// and mult[k][t] * amp[k], t < count[k], over +-5 widths. False (nothing
// added) when a count exceeds its lists or the lists disagree in size.
bool Calc_All_Gaussians(const std::vector<std::vector<float>>& dist,
                        const std::vector<std::vector<float>>& fwhm, std::span<const float> amp,
                        const std::vector<std::vector<int>>& mult, std::span<const int> count);
// The unit-area Gaussian of full width fwhm at every x.
std::vector<float> Gaussian_Profile(std::span<const float> x, float fwhm);

// ---- Structure function to G(r) -------------------------------------------
// data: nQ rows of (Q, s(Q), ...); yobs of the current pattern becomes
// (2/pi) sum_i Q_i s(Q_i) sin(Q_i r) w_i(r) dQ, with the spherical window of
// the MODIF parameters when use_modif is set. False (yobs unchanged) with
// fewer than two rows or columns.
bool Sq_To_Gr_Transform(core::MatView<const float> data);
bool Sq_To_Gr_Transform_2(core::MatView<const float> data);
// result(j, i) = a[j] * b[i]; result is m x k, allocated by the caller.
void Outer_Product(core::MatView<float> result, core::VecView<const float> a, core::VecView<const float> b);

// ---- Numeric tables ---------------------------------------------------------
// The data lines of a text file as rows of reals (row d, field f at
// table(d, f)), the header, comment and empty lines found and skipped;
// dims = (rows, fields). Warnings go to the console. ok is true when every
// field of every data line was read.
// separator: its first character separates the fields (a blank when
// absent); extra_comment: its first character is one more comment character
// besides _ ; ! # (a blank when the text is empty). A comment or empty line
// between data lines is passed over where it stands.
void Read_Numeric_Table(std::string_view file_name, core::Matrix<float>& table,
                        std::optional<std::string_view> separator,
                        std::optional<std::string_view> extra_comment, std::array<int, 2>& dims,
                        bool* ok = nullptr);

// ---- Super-cell from per-atom arrays ----------------------------------------
// The na x nb x nc cells of phase.supcel filled with the n unit-cell atoms
// (cell (0,0,0) first, atoms fastest), labels "<label>_ijl". Returns the
// number placed (the list's count); 0 with a console message when an array
// holds fewer than n entries.
int Build_Supercell_From_Arrays(std::span<const std::string> labels, std::span<const std::string> chem_symbols,
                                std::span<const std::string> scatt_symbols,
                                std::span<const std::string> thermal_kinds, std::span<const float> occupancies,
                                std::span<const core::Vec3<float>> positions, std::span<const float> biso,
                                std::span<const crystal::Tensor6> u_values, int n, const PDF_Phase& phase,
                                crystal::Atom_List& atoms);

// ---- Job file writer ----------------------------------------------------------
// The pattern, phase and fit blocks of the current job (pdf_job()) on the
// fitting state's Job_Out_Unit, opened by the caller. False when a write
// failed.
bool Write_Pdf_Job();
// The same into a file that replaces name only when every line went out; on
// failure message names the file and the old file is kept.
bool Write_Pdf_Job_File(std::string_view name, std::string& message);

namespace fit_detail {
// One console line, to the fitting state's capture or standard output.
void console_line(std::string_view line);
// Process CPU time in seconds.
float cpu_seconds();
// A timing line: label, elapsed seconds scaled to seconds, minutes or hours
// in F10.2, and the 8-character unit text.
std::string timing_line(std::string_view label, float elapsed);
}  // namespace fit_detail

}  // namespace kestrel::radialsum
