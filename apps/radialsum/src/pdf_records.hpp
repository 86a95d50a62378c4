// SPDX-License-Identifier: GPL-3.0-or-later
// Radialsum's records: a pair distribution pattern (its r grid, observed
// and calculated G(r) and job settings), the pair histogram of the last
// calculation with the 64-bit pair code, a phase of the job, and the job
// itself (patterns, phases with their cells, groups, atoms and super-cell
// atoms, the job's lines). One job per run, through pdf_job().
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "kestrel/core/text_words.hpp"
#include "kestrel/crystal/atoms.hpp"
#include "kestrel/crystal/cell.hpp"
#include "kestrel/symmetry/space_group_data.hpp"

namespace kestrel::radialsum {

inline constexpr int Max_Patterns = 10;
inline constexpr int Max_Phases = 20;

// One pattern. The arrays (index 0 = point 1) hold npts values once sized.
struct PDF_Pattern {
    std::string title = std::string(180, ' ');
    std::string pdf_file;    // observed file (PDFGETFILE); the output names derive from it
    std::string pdf_format;  // PDFFORMAT
    int npts = 0;
    int radiation = 0;  // 0 X-rays, 1 neutrons
    float weight = 1.0f;
    std::array<float, 3> modif{0.95f, 10.0f, 0.0f};
    float qbroad = 0.0f, qdamp = 0.0f, qmax = 0.0f;
    float rmin = 0.0f, rmax = 0.0f, step = 0.0f;
    float ymin = 0.0f, ymax = 0.0f;
    float scalef = 1.0f;
    float sum_yobs = 0.0f;
    std::vector<float> x, yobs, ycalc, sigma;
    bool use_qmax = false;
    bool use_modif = false;
};

// Sizes the four arrays (yobs, ycalc, x, sigma) with npts zeros; n, when
// given, is stored in npts first. A size below 1 writes "    Attempt to
// allocate PDF_Pattern with 0-dimension " and leaves the arrays as they were.
void Allocate_PDF_Pattern(PDF_Pattern& pattern, std::optional<int> n = std::nullopt);

// ---- The pair code ------------------------------------------------------
// Bits 0-9 the super-cell atom, 10-19 the asymmetric-unit atom, 20-39 the
// lattice translation, 40-53 the pair kind (in all_codes) or the number of
// pairs (in a Pairs_PDF's code).
struct Pair_Code_Fields {
    int supercell_atom = 0;
    int asym_atom = 0;
    int translation = 0;
    int kind_or_count = 0;
};
inline constexpr int Pair_Code_Atom_Limit = 1023;
inline constexpr int Pair_Code_Translation_Limit = 1048575;
inline constexpr int Pair_Code_Count_Limit = 16383;

// False (and the code unchanged) when a field does not fit its bits: the
// calculation refuses such a job rather than cut the field.
bool Pack_Pair_Code(const Pair_Code_Fields& fields, std::int64_t& code) noexcept;
Pair_Code_Fields Unpack_Pair_Code(std::int64_t code) noexcept;

// The distance histogram of one pair kind; arrays of n_dist entries.
struct Pairs_PDF {
    int n_dist = 0;
    int kind = 0;
    std::vector<int> mult;
    std::vector<std::int64_t> code;
    std::vector<float> dist;
    std::vector<float> fwhm;
};

// The pairs of the last calculation.
struct Pair_Histogram {
    int n_kinds = 0;
    std::vector<std::int64_t> all_codes;  // in order of increasing distance
    std::vector<Pairs_PDF> kinds;         // kinds[k - 1] is kind k
    // Why the last calculation kept no pairs (the pair codes cannot hold
    // them, or they do not fit in memory); empty when it kept them.
    std::string not_kept;
};
Pair_Histogram& pair_histogram() noexcept;

// ---- A phase and the job ------------------------------------------------
struct PDF_Phase {
    std::string title = std::string(140, ' ');
    std::string pairs_file = std::string(140, ' ');
    std::string debug_file = std::string(140, ' ');
    std::string chem_form = std::string(140, ' ');
    int n_pair_kinds = 0;
    int debug_unit = 6;
    std::array<int, 3> supcel{1, 1, 1};
    // The SUPCEL line, "file: line n: " (empty without one), for a super-cell
    // refused when it is built.
    std::string supcel_where;
    float conc = 1.0f;
    float dns = -1.0f;   // g/cm3; negative: not given
    float rho0 = 0.0f;   // atoms per cubic angstrom
    std::vector<float> b_mean;  // per pattern, once set
    float delta1 = 0.0f, delta2 = 0.0f;
    float rcut = 0.0f;
    float sratio = 1.0f;
    bool write_pairs = false;
    bool debug = false;
};

struct PDF_Job {
    int Num_Patterns = 0;
    int Num_Phases = 0;
    std::vector<PDF_Pattern> Patterns;  // Patterns[i] is pattern i + 1
    std::vector<PDF_Phase> Phases;
    std::vector<crystal::Crystal_Cell> Phase_Cell;  // after SUPCEL, the super-cell's
    std::vector<symmetry::Space_Group_Data> Phase_SpG;
    std::vector<crystal::Atom_List> Phase_Atoms;      // the asymmetric unit as read and converted
    std::vector<crystal::Atom_List> Supercell_Atoms;  // every atom of the super-cell
    std::array<std::string, 21> Restraint_File;
    std::array<bool, 21> Restraint_Flag{};
    std::vector<core::File_Line_List> Restraint_Lines;
    bool List_Supercell = false;
    float Rmax_All = 0.0f;
    core::File_Line_List Job_Lines;
    std::array<int, 11> Pattern_Start{};
    std::array<int, 21> Phase_Start{};
    std::string Radiation_Word = std::string(8, ' ');
    std::array<std::string, 20> Species_Symbol;
    std::array<float, 20> Species_Amount{};
};
PDF_Job& pdf_job() noexcept;
// The job and the pair histogram back to their state at the start of a run.
void Reset_PDF_Job();

}  // namespace kestrel::radialsum
