// SPDX-License-Identifier: GPL-3.0-or-later
// The integrated-intensity file of a phase in a pattern: its header (title,
// run-time format of the reflection lines, the header values, the X-ray
// powder line, the UB matrix, the propagation vectors) with its listing, then
// the reflection lines, each a reflection slot filled from the top of the
// pattern's arrays with its observation, code, correction terms and
// statistics. A header line that cannot be read, indices the packed code
// cannot hold and slots beyond the arrays stop the job with a message.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "kestrel/core/format.hpp"
#include "kestrel/core/line_reader.hpp"
#include "kestrel/core/maths.hpp"
#include "kestrel/core/text_words.hpp"
#include "kestrel/core/units.hpp"
#include "kestrel/crystal/reflection_ops.hpp"
#include "kestrel/engine/intensities/intensity_run.hpp"
#include "kestrel/engine/job/job.hpp"
#include "kestrel/engine/services/job_files.hpp"
#include "kestrel/engine/reflections/intensity_file.hpp"
#include "kestrel/engine/reflections/records.hpp"
#include "kestrel/engine/services/services.hpp"
#include "kestrel/engine/services/session.hpp"
#include "kestrel/engine/setup/run_setup.hpp"

namespace kestrel::engine {

// The four functions give the angle-dependent A and B coefficients of the Becker-Coppens
// extinction correction, for Gaussian and Lorentzian mosaic spread. The argument is x =
// cos(2theta), from -1 to 1: the Gaussian A is 1.30 at x = 1 and 0.58 at x = 0.
float Bc_A_Gauss(float x) noexcept { return (0.24f * x + 0.48f) * x + 0.58f; }
float Bc_B_Gauss(float x) noexcept { return 0.02f - 0.025f * x; }
float Bc_A_Lorentz(float x) noexcept { return 0.025f + 0.285f * x; }
float Bc_B_Lorentz(float x) noexcept {
    // The two ranges have different formulas, and x = 0 itself belongs to the second, giving 0. At
    // x = 1 the result is 0.15 - 0.0125 = 0.1375, at x = -1 it is 0.45.
    return x > 0.0f ? 0.15f - 0.2f * (0.75f - x) * (0.75f - x) : -0.45f * x;
}

// Lorentz, polarization and absorption factor of a powder cluster, from s2 = sin^2(theta) and c =
// cos(theta). Both must be above zero, since they are divisors. Without absorption T is 1, and s2
// = 0.25 with c = 0.866 gives 1 / 0.433 = 2.31 before polarization.
float Lp_Abs_Factor(int Jtyp, float Cthm2, float Pol_K, float Abs_MuR, float s2, float c) noexcept {
    const float T = std::exp(((0.375f * s2 + 0.0927f) * Abs_MuR - (1.7133f - 0.0368f * s2)) * Abs_MuR);
    float f = T / (2.0f * s2 * c);
    if (Jtyp == 0 || Jtyp == 2) {
        // Uses cos(2theta) = 1 - 2 sin^2(theta), squared: s2 = 0.25 gives c2 = 0.25. A positive
        // Pol_K selects the first formula, where K = 0.5 gives 0.625; otherwise the monochromator
        // term Cthm2 applies, and Cthm2 = 1 gives 1.25. Other values of Jtyp get no polarization.
        const float c2 = (1.0f - 2.0f * s2) * (1.0f - 2.0f * s2);
        f *= Pol_K > 0.0f ? 1.0f - Pol_K + Pol_K * c2 : 1.0f + c2 * Cthm2;
    }
    return f;
}

namespace {

using core::Fmt_Target;

void listing(const std::string& line) { core::unit_write_record(Listing_Unit, line); }

[[noreturn]] void stop(const std::string& text) {
    Stop_Warning_Box(text, 1);
    std::abort();  // not reached: the stop box ends the program
}

std::string trimmed(std::string s) {
    while (!s.empty() && s.back() == ' ') s.pop_back();
    return s;
}

// A string of blanks alone gives an empty string, which the search for the format line tests for.
std::string left_adjusted(const std::string& s) {
    const auto p = s.find_first_not_of(' ');
    return p == std::string::npos ? std::string() : s.substr(p);
}

std::string F(float x, int w, int d) { return core::fmt_fixed(x, w, d); }

// One header line through the line reader with its signature; a line that
// does not decode (or the end of the file) stops the job with the reader's
// messages and the line. Fields missing at the end of the line keep 0.
void header_line(const std::string& file, const char* signature, std::span<const Fmt_Target> targets) {
    std::string line(200, ' ');
    std::string format(132, ' ');
    core::FindFMT(Reflection_Unit, line, signature, format);
    const auto& lr = core::line_reader_state();
    bool ok = lr.Status == 0;
    if (ok) {
        // A status of zero or below is accepted, so a line that ends early still counts as read
        // and its missing fields keep their starting values.
        const int s = core::format_read(line, core::Format(trimmed(format)), targets);
        ok = s <= 0;
    }
    // -2147483648 has no 32-bit magnitude, which the kinds and switches of
    // the header are taken as.
    for (const Fmt_Target& t : targets)
        if (auto* i = std::get_if<int*>(&t); ok && i && **i == std::numeric_limits<int>::min()) ok = false;
    if (ok) return;
    // The reader's own messages go out before the stop, since the stop box ends the program.
    for (int m = 0; m < lr.Message_Count; ++m) Write_Message(lr.Message_Lines[static_cast<std::size_t>(m)]);
    if (lr.Status == -1)
        stop(" => Error reading the integrated intensity file " + file + " at line " +
             std::to_string(lr.Line_Counter) + ": end of file");
    stop(" => Error reading the integrated intensity file " + file + " at line " + std::to_string(lr.Line_Counter));
}

// The real fields that a run-time format names, counted as the header's
// F_Field_Count: each "f" after a comma (or the opening parenthesis) with the
// repeat count before it.
int count_real_fields(const std::string& format) {
    // Example: "(3i4,2f8.2,i4,4f8.2)" gives 2 + 4 = 6. For each letter f the text back to the
    // previous comma is read as the repeat count; an empty, unreadable or non-positive one counts
    // as a single field. The integer fields add nothing.
    const std::string f = trimmed(format);
    const int last = static_cast<int>(f.size());
    if (last < 3) return 0;
    int count = 0;
    for (int i = 1; i < last - 1; ++i) {
        if (f[static_cast<std::size_t>(i)] != 'f' && f[static_cast<std::size_t>(i)] != 'F') continue;
        int j = i - 1;
        while (j >= 0 && f[static_cast<std::size_t>(j)] != ',') --j;
        const std::string between = f.substr(static_cast<std::size_t>(j + 1), static_cast<std::size_t>(i - j - 1));
        if (between.empty() || j < 0) {
            count += 1;
            continue;
        }
        int r = 0;
        const Fmt_Target t[] = {&r};
        count += core::list_read(between, t) == 0 && r > 0 ? r : 1;
    }
    return count;
}

// Indexed by the extinction model, which the reader clamps to 0..4 before using it here.
const char* const Extinction_Names[5] = {"No correction", "Shelx-like Isotropic", "Becker-Coppens Gaussian",
                                         "Becker-Coppens Lorentzian", "Shelx-like Anisotropic"};

}  // namespace

// Reads the file in its fixed order: title, format, header values, optional lines, vectors, then
// reflections. Reflections fill the arrays downwards from slot max_reflx: with 1000 slots the
// first phase's first reflection goes to 1000 and the next to 999, and a later phase continues
// below. The sums of D build up during the reading and are completed afterwards, when F data are
// converted to F2. Take_Intensity_File_Data comes last because it follows the finished statistics.
void Read_Intensity_File(Engine_Job& job, int n, int c) {
    auto& st = job.state;
    auto& a = job.arrays;
    const int n0 = n - 1, c0 = c - 1;
    const int max_reflx = job.dims.MaxREFLX, max_point = job.dims.MaxPOINT;
    auto& ph = st.r.phase[static_cast<std::size_t>(c0)];
    auto& pp = st.r.phase_pattern[static_cast<std::size_t>(n0)][static_cast<std::size_t>(c0)];
    auto& pc = st.r.pattern[static_cast<std::size_t>(n0)];
    const auto& structure = st.kept.structure[static_cast<std::size_t>(c0)];
    const auto& kvec = st.r.vectors[static_cast<std::size_t>(c0)].Value;
    auto& rec = st.r.intensity;
    auto& H = rec.Header;
    auto& D = rec.Phase[static_cast<std::size_t>(n0)][static_cast<std::size_t>(c0)];
    // Without these arrays, or with a pattern beyond their columns, the call returns before it has
    // changed any statistics or opened the file.
    if (!a.IREFS.allocated || !a.REFS.allocated || !a.FOBS.allocated || !a.SIGM.allocated || !a.ICOD.allocated ||
        !a.IHKL.allocated || !a.MLT.allocated || n0 >= a.IREFS.columns())
        return;
    const int jtyp = pp.Jtyp;
    const bool vectors = ph.Nvk != 0;

    // The statistics restart; the slots of the phases before (the
    // intensity phases before hold their count in both tables: they are
    // counted once). The phase's intensity chi-square comes from the
    // agreement of the last cycle (0 before the first).
    D = Intensity_File_Phase_Data{};
    const auto& chi_data = st.r.intensities.Data;
    const float chi2 = static_cast<std::size_t>(n0) < chi_data.size()
                           ? chi_data[static_cast<std::size_t>(n0)][static_cast<std::size_t>(c0)].Chi2_Intens
                           : 0.0f;
    // prev_int counts the slots taken at the top by earlier intensity phases, prev_gen the entries
    // of earlier phases with generated lists. Both are needed to tell when the two groups would
    // meet.
    int prev_int = 0, prev_gen = 0;
    for (int q = 0; q < c0; ++q) {
        prev_int += rec.Phase[static_cast<std::size_t>(n0)][static_cast<std::size_t>(q)].Nref_Read;
        if (std::abs(st.r.phase_pattern[static_cast<std::size_t>(n0)][static_cast<std::size_t>(q)].Irf) != 4)
            prev_gen += st.r.reflections.Phase_Reflection_Count[static_cast<std::size_t>(n0)][static_cast<std::size_t>(q)];
    }

    // Opening.
    engine_session().error.clear();
    Open_Job_File(6, n, c);
    if (engine_session().error.Engine_Error_Flag) stop(engine_session().error.Engine_Error_Message);
    const std::string file = core::unit_file_name(Reflection_Unit);

    // Title and format line.
    H = Intensity_File_Header{};
    std::string line;
    if (core::unit_read_line(Reflection_Unit, line) != 0)
        stop("Error reading the format item in the integrated intensity file");
    H.Title = line.substr(0, std::min<std::size_t>(line.size(), 120));
    int lines_read = 1;
    // Lines after the title are passed over until one whose first 60 characters, without outer
    // blanks, start with "(" and end with ")". The count of lines passed goes to the line reader
    // below, so that its messages name the right line of the file.
    for (;;) {
        if (core::unit_read_line(Reflection_Unit, line) != 0)
            stop("Error reading the format item in the integrated intensity file");
        ++lines_read;
        std::string f = trimmed(left_adjusted(line.substr(0, std::min<std::size_t>(line.size(), 60))));
        if (!f.empty() && f.front() == '(' && f.back() == ')') {
            H.Format = f;
            break;
        }
    }

    // The header values.
    core::Init_Line_Reader(lines_read);
    {
        // The signature has one letter for each target, i for an integer and f for a real, in the
        // same order; the two lists must be changed together.
        const Fmt_Target t[] = {&H.Lambda, &H.itypd, &H.ipow, &H.Polarp, &H.Polarm, &H.UB_mat, &H.Ext, &H.read_strf};
        header_line(file, "fiiffiii", t);
    }
    // An extinction kind outside 0..4 is taken as no correction.
    if (H.Ext < 0 || H.Ext > 4) H.Ext = 0;

    if (H.itypd == 2) {
        listing(" => Header of the Flipping Ratios file:");
        // Flipping ratios are single-crystal data here: with ipow at 0 none of the powder-cluster
        // branches below are taken.
        H.ipow = 0;
    } else {
        listing(" => Header of the Integrated Intensity file:");
    }
    listing(" -> Title: " + H.Title);
    listing(" -> Format of data: " + H.Format);

    // Both the field count and the column after the last field are taken from the format as the
    // file gives it. The repair further down appends fields, and computing Info_Column after it
    // would move the place where the free text is looked for.
    H.F_Field_Count = count_real_fields(H.Format);
    int columns = 0;
    core::NumCol_from_NumFmt(H.Format, columns);
    H.Info_Column = columns + 1;

    // Wavelength.
    const int ext_model = std::clamp(st.r.profile[static_cast<std::size_t>(c0)].Ext_Model, 0, 4);
    // The first header value depends on the kind of data: for time-of-flight powder clusters it is
    // reported as the sine of the bank's theta, for the others as a wavelength.
    if (jtyp == -1) {
        if (H.ipow == -2) {
            listing(" -> T.O.F. Powder data, Sin(Theta_BANK) : " + F(H.Lambda, 8, 4));
        } else {
            listing(" -> T.O.F. Single Xtal data ");
            std::string name = Extinction_Names[ext_model];
            name.resize(25, ' ');
            listing(" -> Extinction correction of type: " + name);
        }
    } else if (jtyp == 4) {
        listing(" -> Electron diffraction single crystal data, wavelength (Angstr.): " + F(H.Lambda, 10, 5));
    } else {
        listing(" -> Wavelength (Angstr.): " + F(H.Lambda, 8, 4));
        // The Polarp field doubles as the absorption muR for these data. For X-ray powder clusters
        // the extra line read below replaces it.
        H.Abs_MuR = H.Polarp;
        if (H.ipow == 2) listing(" -> Absorption ( muR   ): " + F(H.Polarp, 8, 4));
    }

    // Powder clusters.
    if (std::abs(H.ipow) >= 2) {
        // Cluster data are taken as intensities or F2 as they stand, so the later conversion from
        // F to F2 must not run on them.
        H.itypd = 0;
        if (jtyp == 0) {
            const Fmt_Target t[] = {&H.Cthm2, &H.Pol_K, &H.Abs_MuR};
            header_line(file, "fff", t);
            listing(" -> X-ray Powder data:");
            listing("                     cos2(2theta_monok)=" + F(H.Cthm2, 8, 4));
            listing("                  Polarization constant=" + F(H.Pol_K, 8, 4));
            listing("             Absorption correction(muR)=" + F(H.Abs_MuR, 8, 4));
        } else if (jtyp == -1) {
            // 2ThetaBank becomes 2 sin(2ThetaBank / 2).
            auto& v = st.r.pattern_params[static_cast<std::size_t>(n0)].Glb_Value[pattern_slot::Bank_2Theta - 1];
            // A bank at 90 degrees is stored as 2 sin(45) = 1.4142. The pattern's parameter itself
            // is replaced, so from here on it no longer holds an angle.
            v = 2.0f * core::Sind_sp(0.5f * v);
        }
    }

    // UB.
    if (H.UB_mat == 1) {
        for (int i = 0; i < 3; ++i) {
            auto& r = H.UB[static_cast<std::size_t>(i)];
            const Fmt_Target t[] = {&r[0], &r[1], &r[2]};
            header_line(file, "fff", t);
        }
        // The matrix is read row by row but kept for the phase column by column: row 0, column 1
        // goes to place 3.
        auto& ub = rec.Phase_UB[static_cast<std::size_t>(c0)];
        for (int j = 0; j < 3; ++j)
            for (int i = 0; i < 3; ++i)
                ub[static_cast<std::size_t>(3 * j + i)] = H.UB[static_cast<std::size_t>(i)][static_cast<std::size_t>(j)];
    }

    // Type of data.
    std::string kind = H.itypd == 1   ? " F and Sig(F) have been converted to F2, Sig(F2)"
                       : H.itypd == 2 ? " Flipping Ratios  R= I+/I- have been input"
                       : H.ipow == 1  ? " F2 and Sig(F2) have been input (from powder or twinned crystal)"
                                      : " F2 and Sig(F2) have been input";
    // The two cluster kinds override the text chosen above.
    if (H.ipow == 2) kind = " Powder integrated intensities of peak-clusters (C.W.)";
    if (H.ipow == -2) kind = " Powder F^2 of peak-clusters (T.O.F.)";
    if (H.itypd == 2) {
        // A polarization left out or given as zero is taken as a fully polarized beam.
        if (std::fabs(H.Polarp) < 1.0e-5f) H.Polarp = 1.0f;
        if (std::fabs(H.Polarm) < 1.0e-5f) H.Polarm = 1.0f;
    }
    listing(" -> Type of data: " + kind);
    if (H.itypd == 2) {
        listing("   Polarization degree of beam +: " + F(H.Polarp, 8, 4));
        listing("   Polarization degree of beam -: " + F(H.Polarm, 8, 4));
        if (H.read_strf != 0) listing("   Nuclear structure factors read from input flipping-ratios file ");
    }

    // Format repair.
    const int needed = H.itypd == 2 ? (H.read_strf != 0 ? 8 : 7) : 5;
    if (H.F_Field_Count < needed) {
        const std::string read_format = H.Format;
        // The closing parenthesis is dropped and the missing fields are appended: "(3i4,2f8.2,i4)"
        // has 2 reals of the 5 needed and becomes "(3i4,2f8.2,i4,3f8.0)". This must happen before
        // the format is parsed below.
        H.Format = H.Format.substr(0, H.Format.size() - 1) + "," + std::to_string(needed - H.F_Field_Count) + "f8.0)";
        Write_Message(H.itypd == 2 ? (H.read_strf != 0
                                          ? " WARNING: For flipping ratio data the program expect to read 6 final real numbers"
                                          : " WARNING: For flipping ratio data the program expect to read 5 final real numbers")
                                   : " WARNING: For integrated intensity data the program expect to read 3 final real numbers");
        Write_Message(" WARNING: The format has been changed accordingly to: " + H.Format);
    }
    const core::Format line_format(H.Format);

    if (H.UB_mat == 1)
        for (int i = 0; i < 3; ++i) {
            const auto& r = H.UB[static_cast<std::size_t>(i)];
            listing((i == 0 ? std::string(" -> Orientation Matrix (UB): ") : std::string(29, ' ')) + F(r[0], 9, 5) +
                    F(r[1], 9, 5) + F(r[2], 9, 5));
        }

    // Propagation vectors: compared with the phase's own, which stay.
    if (vectors) {
        int count = 0;
        {
            const Fmt_Target t[] = {&count};
            header_line(file, "i", t);
        }
        // The reflection lines refer to vectors by number, so a file with another number of
        // vectors than the phase cannot be matched to it.
        if (count != ph.Nvk) stop(" Wrong number of k-vectors!! ");
        for (int j = 1; j <= count; ++j) {
            std::string vline(200, ' '), format(132, ' ');
            // An index and three reals are tried first. If the line does not decode that way, the
            // same text is read again as three reals, so both layouts are accepted.
            core::FindFMT(Reflection_Unit, vline, "ifff", format);
            int index = j;
            float k[3] = {};
            bool ok = core::line_reader_state().Status == 0;
            if (ok) {
                const Fmt_Target t[] = {&index, &k[0], &k[1], &k[2]};
                ok = core::format_read(vline, core::Format(trimmed(format)), t) <= 0;
            }
            if (!ok) {
                // Three reals alone: the index is the line's place.
                index = j;
                const Fmt_Target t[] = {&k[0], &k[1], &k[2]};
                if (core::line_reader_state().Status == -1 || core::list_read(vline, t) != 0)
                    stop(" Error reading the k-vectors!! ");
            }
            if (static_cast<std::size_t>(j) <= kvec.size()) {
                const auto& own = kvec[static_cast<std::size_t>(j - 1)];
                // A component that differs by 0.0001 or more gives a warning and no stop; the
                // satellites below are placed with the phase's vectors, not with those of the
                // file.
                if (std::fabs(k[0] - own[0]) >= 1.0e-4f || std::fabs(k[1] - own[1]) >= 1.0e-4f ||
                    std::fabs(k[2] - own[2]) >= 1.0e-4f)
                    Write_Message_Value(" Difference between read and supplied K-vectors: ", index, 0.0f, 1);
            }
        }
    }
    const float dmin = pp.Dlim;
    if (dmin > 0.001f) listing(" => Only reflections with d > dmin: " + F(dmin, 7, 4) + " Angstroms are considered");

    // ---- The reflection lines ----
    D.Lambda = H.Lambda;
    D.itypd = H.itypd;
    D.ipow = H.ipow;
    pp.Intensity_Data_Kind = H.ipow;
    rec.Polarp = H.Polarp;
    rec.Polarm = H.Polarm;
    rec.read_strf = H.read_strf;

    const float lambda2_value = Phase_Param(st, n0, c0, phase_slot::Asy2);
    // The half-wavelength term counts as active if its value is not negligible or if it has a
    // parameter number, so a refined term that starts at zero is included.
    const bool lambda2_active = lambda2_value > 1.0e-4f || Phase_Param_Number(st, n0, c0, phase_slot::Asy2) != 0;
    const int jbt = ph.Jbt;
    const bool nuclear_like = jbt == 0 || jbt == 4 || jbt == 10;
    const bool mag_symmetry = (std::abs(jbt) == 10 || std::abs(jbt) == 15) && ph.Time_Reversal_Given == 1;
    const int ireps = ph.Isy == -2 ? ph.MagMat : 0;
    const float V = structure.Cell.Cell_Volume;
    const bool flipping = H.itypd == 2 && !vectors;
    // Number of correction terms read after the code. cc has room for the largest case, 6.
    const int nreals = vectors ? (jtyp == -1 ? 4 : 3)
                       : H.itypd == 2 ? (H.read_strf != 0 ? 6 : 5)
                                      : (jtyp == -1 ? 4 : 3);
    const int nvk_listed = static_cast<int>(kvec.size());
    const int index_fields = vectors ? 4 : 3;  // h, k, l (and ivk) before the observation
    // Starting from the earlier phases' count makes this phase's slots follow directly below
    // theirs.
    int count = prev_int;
    int line_number = core::line_reader_state().Line_Counter;
    int last_slot = max_reflx;  // 1-based slot of the last reflection kept
    while (core::unit_read_line(Reflection_Unit, line) == 0) {
        ++line_number;
        // Lines starting with "!" or "#" are comments, but still count for the line number in
        // messages.
        if (!line.empty() && (line[0] == '!' || line[0] == '#')) continue;
        line.resize(std::max<std::size_t>(line.size(), 200), ' ');
        int h = 0, k = 0, l = 0, ivk = 0, cod = 0;
        float fsqr = 0.0f, sig = 0.0f;
        std::array<float, 6> cc{};
        // The targets must stand in the order of the line: indices, vector number if there are
        // vectors, observation, sigma, code, correction terms.
        std::vector<Fmt_Target> t = {&h, &k, &l};
        if (vectors) t.emplace_back(&ivk);
        t.emplace_back(&fsqr);
        t.emplace_back(&sig);
        t.emplace_back(&cod);
        for (int i = 0; i < nreals; ++i) t.emplace_back(&cc[static_cast<std::size_t>(i)]);
        const std::string where = " in the integrated intensity file " + file + ", line " + std::to_string(line_number);
        // The list ends at its end line (h = k = l = 0, which a blank line
        // reads as) or at the end of the file. A line that does not decode,
        // a number beyond its field's range, or an observation or sigma
        // given as Inf or NaN is a fault of the file: ending the list there
        // would refine on part of the data without a word.
        std::size_t reached = 0;
        const int rc = core::format_read(line, line_format, t, reached);
        if (rc == core::fmt_status_overflow)
            stop(" => Number too large (beyond a 32-bit real or integer)" + where);
        if (rc > 0) stop(" => A value that does not read with the format " + trimmed(H.Format) + where);
        if (!core::targets_finite(t)) stop(" => Infinite or NaN value" + where);
        // With vectors, 0 0 0 and a non-zero vector number is a satellite of the origin, so all
        // four values must be zero to end the list.
        if (h == 0 && k == 0 && l == 0 && ivk == 0) break;
        // A blank field inside the line reads as 0, as the format rule has
        // it; a line that ends before its sigma or its code is cut short:
        // the sigma would read as 0 and the code 0 exclude the reflection,
        // without a word. The correction terms after the code may be left
        // out (they read as 0).
        const std::size_t fixed = static_cast<std::size_t>(index_fields);
        // Without vectors three indices are followed by observation, sigma and code, so at least 6
        // fields must have been reached; with vectors, 7.
        if (reached < fixed + 3) {
            const std::string missing = reached < fixed      ? "its indices"
                                        : reached == fixed     ? "its observation"
                                        : reached == fixed + 1 ? "its sigma"
                                                               : "its code";
            stop(" => The line ends before " + missing + " (the format " + trimmed(H.Format) + ")" + where);
        }
        const auto bad = [](int v) { return v < Reflection_Index_Min || v > Reflection_Index_Max; };
        if (bad(h) || bad(k) || bad(l)) stop(" => Reflection indices outside -128..127" + where);
        if (vectors && (ivk < 0 || ivk > nvk_listed))
            stop(" => Propagation vector number " + std::to_string(ivk) + " outside 0.." + std::to_string(nvk_listed) +
                 where);

        // The true position is h + k; vector number 0 marks a main reflection and leaves the
        // indices whole.
        core::Vec3<float> hr = {static_cast<float>(h), static_cast<float>(k), static_cast<float>(l)};
        if (ivk != 0)
            for (int q = 0; q < 3; ++q)
                hr[static_cast<std::size_t>(q)] += kvec[static_cast<std::size_t>(ivk - 1)][static_cast<std::size_t>(q)];
        const float s = crystal::Reflection_Sintl_Real(hr, structure.Cell);
        const float d = s > 0.0f ? 0.5f / s : 0.0f;
        // Reflections beyond the user's limit are passed over before a slot is counted, so the
        // phase's slots stay without gaps.
        if (d < dmin) continue;
        // The slot; the slots end where the generated lists (or the
        // first slot) begin: stop there rather than overwrite.
        ++count;
        // Tested before anything is stored: with 1000 slots and 400 generated entries, the 601st
        // intensity reflection stops the job.
        if (count + prev_gen > max_reflx) {
            listing(" -> Too many reflections!!! More than :" + core::fmt_int(max_reflx, 8));
            Write_Message_Value(" Too many reflections, more than :", max_reflx, 0.0f, 1);
            stop(" Too many reflections ");
        }
        const int slot = max_reflx - count + 1;  // 1-based
        const int s0 = slot - 1;
        last_slot = slot;
        // The code is read differently for clusters: 0 becomes 1, so an omitted value still
        // counts, and a negative one becomes 0. For the other data a code outside 0..24 becomes 0,
        // which excludes the reflection from the statistics.
        if (std::abs(H.ipow) == 2) {
            if (cod == 0) cod = 1;
            else if (cod < 0) cod = 0;
        } else if (cod < 0 || cod > 24) {
            cod = 0;
        }
        // The result is dereferenced without a test; the index check above has to come first,
        // since it stops on what the packed code cannot hold.
        Reflection_At(a.IREFS, s0, n0) = *Encode_Reflection_Code(h, k, l, 1, c);
        Reflection_At(a.FOBS, s0, n0) = fsqr;
        Reflection_At(a.IHKL, s0, n0) = ivk;
        if (a.extraSXinfo.allocated && n0 < a.extraSXinfo.columns()) {
            // The line's free text, its 60 bytes held as the record's fields.
            const std::size_t from = static_cast<std::size_t>(std::max(H.Info_Column - 1, 0));
            std::string info = from < line.size() ? line.substr(from, 60) : std::string();
            info.resize(60, ' ');
            auto& field = Reflection_At(a.extraSXinfo, s0, n0).Field;
            static_assert(sizeof(field) == 60);
            std::memcpy(field.data(), info.data(), 60);
        }
        int icod = cod;
        // A reflection forbidden by the space group is normally excluded. With magnetic symmetry
        // or representations it may still carry magnetic intensity, so it is kept with a negative
        // code that marks the absence.
        if (!vectors && nuclear_like && crystal::Reflection_Absent({h, k, l}, structure.Group)) {
            if (mag_symmetry || ireps != 0) {
                icod = -cod;
            } else {
                icod = 0;
                listing(" -> Reflection: (" + core::fmt_int(h, 4) + core::fmt_int(k, 4) + core::fmt_int(l, 4) +
                        ")  of domain " + core::fmt_int(cod, 2) + " is forbidden (excluded)");
            }
        }
        Reflection_At(a.ICOD, s0, n0) = icod;
        // The half-wavelength code, held in the point array by slot.
        if (!vectors && a.IWW.allocated) {
            // Half the wavelength diffracts from 2h 2k 2l at the angle of h k l. The code is
            // therefore set when the doubled indices are allowed, or when Jbt is neither 0 nor 10
            // and absences are not considered.
            const bool half = lambda2_active && (!crystal::Reflection_Absent({2 * h, 2 * k, 2 * l}, structure.Group) ||
                                                 !(jbt == 0 || jbt == 10));
            if (slot <= max_point) Reflection_At(a.IWW, s0, n0) = half ? cod : 0;
            else if (half)
                stop(" => Too many reflections for their half-wavelength codes: slot " + std::to_string(slot) +
                     " beyond MaxPOINT" + where);
        }
        // A missing or vanishing sigma gets a default of 2, or 0.001 with vectors. This comes
        // before the divisions by sigma below.
        if (sig < 1.0e-8f) sig = vectors ? 0.001f : 2.0f;
        // An observation that reads but whose square (or weighted square)
        // a 32-bit real cannot hold would make the statistics and the
        // chi-square infinite.
        if (!std::isfinite(fsqr * fsqr) || !std::isfinite((fsqr / sig) * (fsqr / sig)))
            stop(" => Observation too large (its square is beyond a 32-bit real)" + where);
        // A sigma whose square a 32-bit real cannot hold gives its
        // observation no weight without a word: refused as the observation is.
        if (!std::isfinite(sig * sig)) stop(" => Sigma too large (its square is beyond a 32-bit real)" + where);
        Reflection_At(a.SIGM, s0, n0) = sig;
        if (icod != 0) {
            // An observation enters the sums only at Rmub sigmas or more: Rmub = 3 and sigma = 2
            // ask for 6. Excluded reflections, with code 0, stay stored but are not counted.
            const float thr = pp.Rmub * sig;
            if (H.itypd == 2) {
                // A flipping ratio of 1 means no difference between the two beam states, so
                // significance is judged by the distance from 1. SumF2 and SumF2w hold sums of
                // that distance here, SumR and SumR2w those of the ratio itself.
                const float r1 = std::fabs(fsqr - 1.0f);
                if (thr <= r1) {
                    ++D.Nobs;
                    D.SumR += fsqr;
                    D.SumR2w += (fsqr / sig) * (fsqr / sig);
                    D.SumF2 += r1;
                    D.SumF2w += (r1 / sig) * (r1 / sig);
                    D.MeanVariance += sig * sig;
                }
            } else if (fsqr >= thr) {
                ++D.Nobs;
                D.SumF2 += fsqr;
                D.SumF2w += (fsqr / sig) * (fsqr / sig);
                D.MeanVariance += sig * sig;
                if (vectors) {
                    if (ivk == 0) {
                        ++D.Nobs_Main;
                        D.SumF2_Main += fsqr;
                        D.SumF2w_Main += (fsqr / sig) * (fsqr / sig);
                    } else {
                        ++D.Nobs_Sat;
                        D.SumF2_Sat += fsqr;
                        D.SumF2w_Sat += (fsqr / sig) * (fsqr / sig);
                    }
                }
            }
        }
        // What is stored in this column is s = sin(theta)/lambda.
        REFS_at(a.REFS, s0, Refs_D, n0) = s;
        if (pp.Irf == -4) {
            if (a.ASFA.allocated) Reflection_At(a.ASFA, s0, n0) = cc[0];
            if (a.BSFA.allocated) Reflection_At(a.BSFA, s0, n0) = cc[1];
        }
        // The pattern's range follows the data: for these patterns Thmin and Thmax are widened to
        // include the s of each reflection kept.
        if (!vectors && pc.Int != 0) {
            pc.Thmin = std::min(pc.Thmin, s);
            pc.Thmax = std::max(pc.Thmax, s);
        }
        // Powder clusters.
        if (std::abs(H.ipow) >= 2) {
            // This replaces the code stored above, so a cluster member enters with code 1 whatever
            // its line gave. With vectors the code of the line serves as its multiplicity instead;
            // for ipow 2 without vectors the multiplicity comes from the space group.
            Reflection_At(a.ICOD, s0, n0) = 1;
            if (vectors) Reflection_At(a.MLT, s0, n0) = cod;
            else if (H.ipow == 2)
                Reflection_At(a.MLT, s0, n0) = crystal::Reflection_Multiplicity({h, k, l}, structure.Group, true);
            if (H.ipow == 2) {
                // sin^2(theta) = lambda^2 s^2. A wavelength of 1.54 and s = 0.7 give 1.16, an
                // angle that does not exist, so the cell or the wavelength does not fit the list.
                // The test also keeps the square root below real.
                const float sin2 = H.Lambda * H.Lambda * s * s;
                if (sin2 > 1.0f) {
                    const std::string text =
                        " Error in the list of reflections (sin^2(Theta) > 1, Check unit cell!)  Reflection:" +
                        F(hr[0], 6, 2) + F(hr[1], 6, 2) + F(hr[2], 6, 2);
                    listing(" -> " + trimmed(text));
                    Write_Message(text);
                    stop(" Error in the list of reflections ");
                }
                // The multiplicity must already be in MLT, as it is multiplied into the cluster's
                // correction factor here.
                REFS_at(a.REFS, s0, Refs_Fwhm, n0) =
                    static_cast<float>(Reflection_At(a.MLT, s0, n0)) *
                    Lp_Abs_Factor(jtyp, H.Cthm2, H.Pol_K, H.Abs_MuR, sin2, std::sqrt(1.0f - sin2));
            } else {
                REFS_at(a.REFS, s0, Refs_Fwhm, n0) = 1.0f;
            }
            continue;
        }
        // Single crystal and flipping ratios.
        auto col = [&](int column, float v) { REFS_at(a.REFS, s0, column, n0) = v; };
        if (jtyp == -1) {
            // For time-of-flight crystals each line brings its own wavelength in cc[0] and its
            // 2theta in degrees in cc[1]. Column 0 is then 1000 cc[3] lambda^4 / (V^2
            // sin^2(theta)): lambda = 1, cc[3] = 1, V = 100 and 2theta = 90 give 0.2. A zero angle
            // or volume gives 0 instead of a division by zero.
            const float st2 = core::Sind_sp(0.5f * cc[1]);
            const float x = core::Cosd_sp(cc[1]);
            col(0, st2 != 0.0f && V != 0.0f
                       ? 1000.0f * cc[3] * cc[0] * cc[0] * cc[0] * cc[0] / (V * V * st2 * st2)
                       : 0.0f);
            // The model comes from the phase's profile here, where 2 is Gaussian and 3 Lorentzian;
            // the header's Ext used further down numbers them 1 and 2.
            if (ext_model == 2) {
                col(1, Bc_A_Gauss(x));
                col(2, Bc_B_Gauss(x));
            } else if (ext_model == 3) {
                col(1, Bc_A_Lorentz(x));
                col(2, Bc_B_Lorentz(x));
            }
            col(4, cc[0]);
            if (!vectors) col(5, cc[2]);
        } else if (flipping) {
            const bool ub = H.UB_mat != 0;
            // The offset passes over the leading angle term: without UB the structure factors or
            // correction terms start at cc[1], with UB at cc[0]. With structure factors the
            // highest place used is cc[5], the last of the array.
            const int o = ub ? 0 : 1;  // without UB, c1 is the angle term
            if (H.read_strf != 0) {
                col(0, cc[static_cast<std::size_t>(2 + o)]);
                col(1, cc[static_cast<std::size_t>(3 + o)]);
                col(2, cc[static_cast<std::size_t>(4 + o)]);
                col(4, cc[static_cast<std::size_t>(0 + o)]);
                col(5, cc[static_cast<std::size_t>(1 + o)]);
            } else {
                col(0, cc[static_cast<std::size_t>(0 + o)]);
                col(1, cc[static_cast<std::size_t>(1 + o)]);
                col(2, cc[static_cast<std::size_t>(2 + o)]);
            }
            if (a.GAM.allocated) {
                if (!ub) {
                    Reflection_At(a.GAM, s0, n0) = cc[0];
                } else {
                    // Sin^2 of the angle between UB h and the third axis.
                    float u[3];
                    for (int i = 0; i < 3; ++i)
                        u[i] = H.UB[static_cast<std::size_t>(i)][0] * hr[0] + H.UB[static_cast<std::size_t>(i)][1] * hr[1] +
                               H.UB[static_cast<std::size_t>(i)][2] * hr[2];
                    const float u2 = u[0] * u[0] + u[1] * u[1] + u[2] * u[2];
                    // For UB h = (3, 0, 4) this is 1 - 16 / 25 = 0.36. A zero vector has no
                    // direction and gives 0.
                    Reflection_At(a.GAM, s0, n0) = u2 > 0.0f ? 1.0f - u[2] * u[2] / u2 : 0.0f;
                }
            }
        } else {
            col(0, cc[0]);
            col(1, cc[1]);
            col(2, cc[2]);
        }
        // Extinction terms.
        if (!vectors && H.Ext != 0 && jtyp != -1) {
            // The clamp keeps the arcsine defined when lambda s exceeds 1.
            const float sin_t = std::clamp(H.Lambda * s, -1.0f, 1.0f);
            const float theta = std::asin(sin_t);
            const float sin2t = std::sin(2.0f * theta);
            // Replaces the correction term stored in column 0 just above, so this block must stay
            // after it. A wavelength of 1, s = 0.5 and V = 100 give theta = 30 degrees and 2000 /
            // (10000 * 0.866) = 0.231. Where sin(2theta) or the volume is zero the term is 0.
            col(0, sin2t != 0.0f && V != 0.0f ? 2000.0f * H.Lambda * H.Lambda * H.Lambda / (V * V * sin2t) : 0.0f);
            const float x = std::cos(2.0f * theta);
            if (std::abs(H.Ext) == 1) {
                col(1, Bc_A_Gauss(x));
                col(2, Bc_B_Gauss(x));
            } else if (std::abs(H.Ext) == 2) {
                col(1, Bc_A_Lorentz(x));
                col(2, Bc_B_Lorentz(x));
            }
        }
    }

    D.Nref_Read = count;
    if (max_reflx < count + prev_gen || prev_gen + max_point + (count - max_reflx) < pc.NPTS) {
        listing(" -> Too many reflections!!! More than :" + core::fmt_int(max_reflx, 8));
        Write_Message_Value(" Too many reflections, more than :", max_reflx, 0.0f, 1);
        stop(" Too many reflections ");
    }
    // The usual sign of a format that does not fit: the first line then reads as zeros and is
    // taken for the end line.
    if (count < 1) {
        Write_Message(" No reflection read: Probably the format given in the INT file is wrong");
        Write_Message(" The used format is: " + trimmed(H.Format));
        Write_Message(" Remember that, even if not given, the program expect to read four real numbers after  F^2  & Sigma(F^2)");
        Write_Message(" In the case of flipping ratio data, the program expect to read five/six real numbers after  F^2  & Sigma(F^2)");
        stop(" Zero reflections!! ");
    }
    // count still includes the earlier phases; from here on the phase's record holds its own
    // number.
    const int m = count - prev_int;
    D.Nref_Read = m;
    const int first0 = last_slot - 1;  // the phase's slots first0 .. first0 + m - 1 (0-based)

    if (H.itypd == 1) {
        // The file gave F, so the sums gathered while reading are sums of F. They move to the SumF
        // members, and the F2 sums restart at zero for the loop below, which converts the
        // observations and adds them up anew.
        D.SumF = D.SumF2;
        D.SumF_Main = D.SumF2_Main;
        D.SumF_Sat = D.SumF2_Sat;
        D.SumF2 = D.SumF2_Main = D.SumF2_Sat = D.SumF2w = D.SumF2w_Main = D.SumF2w_Sat = D.MeanVariance = 0.0f;
        for (int i = 0; i < m; ++i) {
            const int s0 = first0 + i;
            const float f = Reflection_At(a.FOBS, s0, n0);
            if (f < 0.0f) continue;
            // Error propagation for a square, sigma(F2) = 2 F sigma(F): F = 10 with sigma 0.5
            // becomes 100 with sigma 10. It needs the stored F and its old sigma, so both are read
            // before they are overwritten. A negative F is left as it is.
            const float sf = 2.0f * f * Reflection_At(a.SIGM, s0, n0);
            const float f2 = f * f;
            Reflection_At(a.SIGM, s0, n0) = sf;
            Reflection_At(a.FOBS, s0, n0) = f2;
            if (f2 >= pp.Rmub * sf && Reflection_At(a.ICOD, s0, n0) != 0) {
                D.SumF2 += f2;
                D.MeanVariance += sf * sf;
                // The divisor is 1 for equal weights and the variance otherwise, multiplied by the
                // last chi-square if Rmuc and that chi-square are large enough. An F of zero makes
                // the variance zero, and its term is then set to 0.
                float w = pc.Iwg == 1 ? 1.0f : sf * sf;
                if (pp.Rmuc > 0.9f && chi2 > 0.1f) w *= chi2;
                const float term = w != 0.0f ? f2 * f2 / w : 0.0f;
                D.SumF2w += term;
                if (Reflection_At(a.IHKL, s0, n0) == 0) {
                    D.SumF2_Main += f2;
                    D.SumF2w_Main += term;
                } else {
                    D.SumF2_Sat += f2;
                    D.SumF2w_Sat += term;
                }
            }
        }
    } else if (H.itypd == 2) {
        D.SumF = D.SumF2;
    } else {
        for (int i = 0; i < m; ++i) {
            const int s0 = first0 + i;
            const float f2 = Reflection_At(a.FOBS, s0, n0);
            // The threshold is the one used while reading. With Rmub at zero or more it also keeps
            // negative observations away from the square root.
            if (pp.Rmub * Reflection_At(a.SIGM, s0, n0) <= f2 && Reflection_At(a.ICOD, s0, n0) != 0) {
                const float f = std::sqrt(f2);
                D.SumF += f;
                if (Reflection_At(a.IHKL, s0, n0) == 0) D.SumF_Main += f;
                else D.SumF_Sat += f;
            }
        }
    }
    core::unit_close(Reflection_Unit);
    // Without observations there is no mean variance (it stays 0).
    if (D.Nobs > 0) {
        D.MeanVariance /= static_cast<float>(D.Nobs);
        if (pc.Iwg == 1 && D.MeanVariance > 0.0f) {
            D.SumF2w /= D.MeanVariance;
            if (vectors) {
                D.SumF2w_Main /= D.MeanVariance;
                D.SumF2w_Sat /= D.MeanVariance;
            }
        }
    }
    listing(" -> Reflections included only when F2>" + F(pp.Rmub, 4, 1) + "* sF2");
    listing(" -> Nobserv (I>n*sigma): " + core::fmt_int(D.Nobs, 6) + " -> Total Number of reflections: " +
            core::fmt_int(D.Nref_Read, 10));
    listing(" -> SumF:" + F(D.SumF, 12, 1) + " SumF2:" + F(D.SumF2, 12, 1) + " SumF2w:" + F(D.SumF2w, 12, 1));
    listing("");
    listing(" => Weighting Scheme:");
    if (pc.Iwg == 1) {
        listing(" => Normalized Unit(equal) weight for all reflections: w=1.0/MeanVariance");
        listing("    Mean Variance for unit Weighting:" + F(D.MeanVariance, 12, 1));
    } else if (pc.Iwg == 2) {
        listing(" => Modified weight: w(H)=1.0/(Variance(GobsH)+0.01*GcalH)");
        listing("");
    } else {
        listing(" => Conventional weight: w(H)=1.0/Variance(GobsH)");
        listing("");
    }
    // The cycle's records of the phase.
    Take_Intensity_File_Data(job, n, c);
}

}  // namespace kestrel::engine
