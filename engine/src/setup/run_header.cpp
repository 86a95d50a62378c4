// SPDX-License-Identifier: GPL-3.0-or-later
// The first sections of the run set-up: the parameter-file header, the run
// header, the conditions of every pattern with the intensity corrections and
// numerical profile they read, and the counts of a search.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "kestrel/crystal/peak_fcj.hpp"
#include "kestrel/engine/job/job.hpp"
#include "kestrel/engine/services/services.hpp"
#include "kestrel/engine/services/session.hpp"
#include "kestrel/engine/setup/setup_listing.hpp"
#include "setup_output.hpp"
#include "kestrel/engine/control_file/data_file_names.hpp"

namespace kestrel::engine {
namespace {

using namespace setup_out;

// Writes the opening sections of a run's output and reads the auxiliary files they depend on.
// Write_Run_Conditions leads: it writes the run header, then for each pattern reads the numerical
// profile and intensity corrections where they are asked for and describes the pattern's settings,
// and ends with the search counts and linear restraints. Write_Parameter_File_Header stands apart
// and records the same controls in tagged lines. The readers store their tables in the job state
// and share the session's error record with the file service, so they clear it before opening a
// file.
constexpr std::size_t Kind_Text_Width = 132;  // the kind texts' line buffer

// Ends the program when the file service could not open a file.
void stop_on_open_error() {
    // The flag belongs to the whole session, so the test is meaningful only if the caller cleared
    // it just before the open; otherwise an older error would stop the run.
    Engine_Error& e = engine_session().error;
    if (e.Engine_Error_Flag) Stop_Warning_Box(e.Engine_Error_Message, 1);
}

// A read of the file on the unit failed: the file and the line in the stop.
[[noreturn]] void stop_on_read_error(int unit, int line, bool end) {
    // The file name is taken while the unit is still open, since the message needs it after the
    // close.
    const std::string name(core::trim_right(core::unit_file_name(unit)));
    core::unit_close(unit);
    Stop_Warning_Box((end ? " => End of file reached in " + name + " after line "
                          : " => Error reading " + name + " at line ") +
                         std::to_string(line),
                     1);
    // The function is declared noreturn, so control must end here even if the warning box comes
    // back; callers go on as though their read had succeeded.
    End_Engine_Program();
}

}  // namespace

// ---- The parameter file ------------------------------------------------------

void Write_Parameter_File_Header(const Engine_Job& job) {
    // Writes title, file names and date, then tables of control values: a REM line with column
    // names followed by one record per pattern, or a single record for run-wide values. A change
    // of the columns has to be made in both the REM line and the record.
    const Engine_State& st = job.state;
    const Run_Control& run = st.r.run;
    const Job_Files& files = engine_session().files;
    const int n = job.Pattern_Count();
    auto out = [](const std::vector<std::string>& r) { put(Parameter_Unit, r); };
    auto line = [](std::string_view s) { put(Parameter_Unit, s); };

    line("TITL " + listed_title(st.kept.header.Title));
    line("FILES => PCR-file : " + std::string(core::trim_right(files.Control_Code)));
    {
        // Every data-file code in its full 512-character field.
        std::vector<std::string> codes;
        // The codes are completed before views of them are taken below; a push_back after that
        // could move the strings and leave the views dangling.
        for (int p = 0; p < n; ++p) codes.push_back(padded(files.Data_Codes[static_cast<std::size_t>(p)], 512));
        std::vector<core::Fmt_Value> v{std::string_view("FILES => DAT-files: ")};
        for (const std::string& c : codes) v.emplace_back(std::string_view(c));
        std::vector<std::string> r;
        core::format_write(core::Format("(A,20A)"), v, r);
        out(r);
    }
    line("DATE & TIME " + padded(engine_session().timing.Date_Time_Line, 70));
    line("REM   NPHASE    IDUM   IASG    NRELL   ICRYG ");
    out(records("(A,5(I5,3X))", "GLB1 ", run.Nph, run.Dum, run.Ias, run.Nre, run.Cry));
    line("REM   JOBTYP   NPROF  NBCKGD   NEXCRG   NSCAT   NORI");
    for (int p = 0; p < n; ++p) {
        const Pattern_Control& c = st.r.pattern[static_cast<std::size_t>(p)];
        // Only the size of Nba is written, so the sign that tells the background kinds apart is
        // not visible in this record.
        out(records("(A,6(I5,3X))", "GLB1 ", c.Job, c.Npr, std::abs(c.Nba), c.Nex, c.Nsc, c.Nor));
    }
    line("REM    IWGT    ILOR   IRESO    ISTEP    IXUNIT  ICORR ");
    for (int p = 0; p < n; ++p) {
        const Pattern_Control& c = st.r.pattern[static_cast<std::size_t>(p)];
        out(records("(A,6(I5,3X))", "GLB2 ", c.Iwg, c.Ilo, c.Res, c.Ste, c.Uni, c.Cor));
    }
    line("REM   IOT   IPL   IPC   MAT   NXT  lst1  lst2  lst3  NLIN  PL_PRF");
    for (int p = 0; p < n; ++p) {
        const Pattern_Control& c = st.r.pattern[static_cast<std::size_t>(p)];
        // The run-wide values Mat, Pcr and NLI are repeated on every pattern's record between that
        // pattern's own settings.
        out(records("(A,10(I4,2X))", "OUT1 ", c.Ipr, c.Ppl, c.Ioc, run.Mat, run.Pcr, c.Ls1, c.Ls2, c.Ls3, run.NLI,
                    c.Prf));
    }
    line("REM   instr  JCIL  JSY  jlkh  jfou ISHOR ianaly");
    for (int p = 0; p < n; ++p) {
        const Pattern_Control& c = st.r.pattern[static_cast<std::size_t>(p)];
        out(records("(A,7(I4,2X))", "OUT2 ", c.Ins, run.Rpa, run.Sym, c.Hkl, c.Fou, run.Sho, c.Ana));
    }
    line("REM    MAT   NXT   NLIN  JCIL  JSY  ISHOR ");
    // From here the values of the two tables above are written again in shorter records, the
    // run-wide ones once. The tags OUT1 and OUT2 come back with other contents, so a tag alone
    // does not tell which columns follow.
    out(records("(A,6(I4,2X))", "OUT1 ", run.Mat, run.Pcr, run.NLI, run.Rpa, run.Sym, run.Sho));
    line("REM    IOT   IPL   IPC  LST1  LST2  LST3  ");
    for (int p = 0; p < n; ++p) {
        const Pattern_Control& c = st.r.pattern[static_cast<std::size_t>(p)];
        // The repeat count of the format leaves room for ten integers, of which six are given here
        // and five in the OUT3 records.
        out(records("(A,10(I4,2X))", "OUT2 ", c.Ipr, c.Ppl, c.Ioc, c.Ls1, c.Ls2, c.Ls3));
    }
    line("REM  PL_PRF INSTR  JLKH JFOU  IANALY");
    for (int p = 0; p < n; ++p) {
        const Pattern_Control& c = st.r.pattern[static_cast<std::size_t>(p)];
        out(records("(A,10(I4,2X))", "OUT3 ", c.Prf, c.Ins, c.Hkl, c.Fou, c.Ana));
    }
}

// ---- Run header --------------------------------------------------------------

void Write_Run_Header(const Engine_Job& job) {
    // Writes one line per pattern with its data file and relative contribution, then the title to
    // the summary.
    const Job_Files& files = engine_session().files;
    for (int p = 0; p < job.Pattern_Count(); ++p) {
        const std::size_t s = static_cast<std::size_t>(p);
        std::string name(core::trim_right(files.Data_Codes[s]));
        const std::string_view ext = core::trim(files.Data_Extensions[s]);
        // The extension is joined exactly as stored, with no dot added here; a blank one leaves
        // the name as it is.
        if (!ext.empty()) name += ext;
        // The listing names the data file from its own folder (that of the
        // control file), as the rewritten control file does.
        name = Name_From_Control_Folder(name, files.Control_Code);
        // A blank keeps the name field from being empty.
        if (name.empty()) name = " ";
        // The contribution at column 40 after a name that fits before it; a
        // longer name pushes it right instead of being cut by the tab.
        constexpr std::size_t name_columns = 20;
        // The label before the name has 19 characters, so a name padded to 20 ends at column 39
        // and the contribution text starts at 40. A name of 25 characters moves that text to
        // column 45.
        if (name.size() < name_columns) name.resize(name_columns, ' ');
        const auto r = records("(A,A,A,F7.4)", " => DAT file code: ", name, " -> Relative contribution:",
                               job.state.kept.header.W_PAT[s]);
        // An empty result from the format would make front() undefined, so it becomes an empty
        // line.
        const std::string line = r.empty() ? std::string() : r.front();
        // The width is the larger of the line and the usual buffer, so that a long file name is
        // kept whole.
        const std::string buffer = padded(line, std::max(line.size(), Kind_Text_Width));
        both(buffer);
    }
    summary(" => Title:" + listed_title(job.state.kept.header.Title));
}

// ---- Auxiliary files ---------------------------------------------------------

void Read_Numerical_Profile(Engine_Job& job) {
    // Reads the user's profile table: a first record that is passed over, the counts N and M, M
    // column values, then N rows of an abscissa and 2M values. The result lives in the run's
    // set-up state and serves all patterns.
    Numerical_Profile& prof = job.state.r.setup.profile;
    // stop_on_open_error tests the session's shared flag, so an error left from earlier has to be
    // cleared before the open.
    engine_session().error.clear();
    Open_Job_File(20, 0, 0);
    stop_on_open_error();
    std::string record;
    int line = 0;
    // The first record is only counted, not interpreted. A file without one stops the run.
    if (core::unit_read_line(Shp_Unit, record) != 0) stop_on_read_error(Shp_Unit, 1, true);
    ++line;
    // One read takes N, M and the M column values: N and M first, then the
    // read again from the record where they stood, now with the columns.
    int n = 0, m = 0;
    std::string head;
    // Blank records before the counts are skipped but still counted, so that a later message gives
    // the right line. The record found is kept in head because it is read twice.
    for (;;) {
        const int io = core::unit_read_line(Shp_Unit, head);
        // A negative status means the end of the file and a positive one a read error; the message
        // differs accordingly.
        if (io != 0) stop_on_read_error(Shp_Unit, line + 1, io < 0);
        ++line;
        if (!core::trim(head).empty()) break;
    }
    {
        const core::Fmt_Target t[] = {&n, &m};
        const int io = list_read_records(Shp_Unit, t, line, &head);
        if (io != 0) stop_on_read_error(Shp_Unit, line, io < 0);
    }
    // NPR is the largest number of points accepted. If the warning box returns, the function
    // leaves before the stored profile is touched.
    if (n > NPR) {
        core::unit_close(Shp_Unit);
        Stop_Warning_Box(" => Too many points in numerical profile!", 1);
        return;
    }
    // The column count sizes the arrays: a negative or absurd one is a bad record.
    if (n < 0 || m < 0 || m > 1000) stop_on_read_error(Shp_Unit, line, false);
    // The old contents, including the Read mark, are dropped only after the counts have passed
    // their checks.
    prof = Numerical_Profile{};
    prof.Points = n;
    prof.Columns = m;
    prof.Column_Values.assign(static_cast<std::size_t>(m), 0.0f);
    prof.Abscissa.assign(static_cast<std::size_t>(n), 0.0f);
    // Each point has two values per column, stored point after point. With M = 3 a row takes 6
    // places, so value j = 4 of point i = 2 is at 2*6 + 4 = 16.
    prof.Values.assign(static_cast<std::size_t>(n) * static_cast<std::size_t>(m) * 2, 0.0f);
    // The column values belong to the read of N and M: they follow them.
    if (m > 0) {
        // n2 and m2 only take up the two counts at the head of the record again, so that the
        // column values fall into their own places; they are not used afterwards.
        int n2 = 0, m2 = 0;
        std::vector<core::Fmt_Target> t{&n2, &m2};
        for (float& v : prof.Column_Values) t.emplace_back(&v);
        const int io = list_read_records(Shp_Unit, t, line, &head);
        if (io != 0) stop_on_read_error(Shp_Unit, line, io < 0);
    }
    for (int i = 0; i < n; ++i) {
        // The targets are set up anew for each point: its abscissa first, then its 2M values. The
        // arrays already have their final size, so these addresses stay valid during the read.
        std::vector<core::Fmt_Target> t{&prof.Abscissa[static_cast<std::size_t>(i)]};
        for (int j = 0; j < 2 * m; ++j)
            t.emplace_back(&prof.Values[static_cast<std::size_t>(i) * static_cast<std::size_t>(2 * m) +
                                        static_cast<std::size_t>(j)]);
        const int io = list_read_records(Shp_Unit, t, line);
        if (io != 0) stop_on_read_error(Shp_Unit, line, io < 0);
    }
    core::unit_close(Shp_Unit);
    // Set last, so the profile counts as read only when the whole table is in.
    // Write_Run_Conditions tests it to avoid reading the file again for another pattern.
    prof.Read = true;
}

// Fills the correction of pattern p (1-based). Cor = 1 reads a table of X and Y pairs to the end
// of the file, and Cor = 2 reads a kind, a form and a count followed by coefficients. The first
// record of the file is passed over in both cases.
void Read_Intensity_Corrections(Engine_Job& job, int p) {
    Pattern_Control& pat = job.state.r.pattern[static_cast<std::size_t>(p - 1)];
    Intensity_Correction& c = pat.Correction;
    engine_session().error.clear();
    Open_Job_File(21, p, 0);
    stop_on_open_error();
    std::string record;
    int line = 0;
    // Shared by both layouts, so that terms beyond the capacity are announced in the same words.
    auto terms_left_out = [] {
        listing(" => Warning! The intensity-correction file " + std::string(core::trim(core::unit_file_name(Cor_Unit))) +
                " holds more than " + std::to_string(NPRC) + " terms: only the first " + std::to_string(NPRC) +
                " are used");
    };
    // A file with no record at all is closed and the correction stays as it was, without a stop.
    if (core::unit_read_line(Cor_Unit, record) != 0) {
        core::unit_close(Cor_Unit);
        return;
    }
    ++line;
    const std::string name(core::trim(core::unit_file_name(Cor_Unit)));
    if (pat.Cor == 1) {
        c.Term_Count = 0;
        // The order of the two conditions matters: with the table full the count test fails first
        // and no further record is taken, so the check after the loop still sees the first surplus
        // line.
        while (c.Term_Count < NPRC && core::unit_read_line(Cor_Unit, record) == 0) {
            const std::size_t k = static_cast<std::size_t>(c.Term_Count);
            const core::Fmt_Target t[] = {&c.X[k], &c.Y[k]};
            // A line that does not read still counts as a term; the listing
            // names it, so that it is not passed over unseen.
            ++line;
            // Infinities and NaNs are reported like text that does not read, since either would
            // spread through the corrected intensities.
            if (core::list_read(record, t) != 0 || !core::targets_finite(t))
                listing(" => Warning! Line " + std::to_string(line) + " of the intensity-correction file " + name +
                        " does not read as two numbers: its term keeps what was read of it");
            ++c.Term_Count;
        }
        // A data line after the table's last term is said, never dropped unseen.
        if (c.Term_Count == NPRC)
            while (core::unit_read_line(Cor_Unit, record) == 0)
                if (!core::trim(record).empty()) {
                    terms_left_out();
                    break;
                }
    } else if (pat.Cor == 2) {
        int kind = 0, form = 0, n = 0;
        const core::Fmt_Target head[] = {&kind, &form, &n};
        // A count line or coefficients that do not read stop the run with the
        // file and line: a correction of zeros, or of part of its
        // coefficients, would be applied to the data without a word.
        if (const int io = list_read_records(Cor_Unit, head, line); io != 0)
            stop_on_read_error(Cor_Unit, line, io < 0);
        // Both codes are kept with the correction; only kind decides below how the coefficients
        // are laid out.
        c.Mode = {kind, form};
        // The tables hold NPRC terms: a larger count in the file reads only those.
        if (n > NPRC) terms_left_out();
        // A negative count becomes 0 and one above NPRC becomes NPRC, so the index k below stays
        // within the tables.
        n = std::clamp(n, 0, NPRC);
        c.Term_Count = n;
        std::vector<core::Fmt_Target> t;
        // Kind 1 has one value per term, stored in Y; X is left untouched.
        if (kind == 1) {
            for (int k = 0; k < n; ++k) t.emplace_back(&c.Y[static_cast<std::size_t>(k)]);
        } else if (kind == 2) {
            // For kind 2 one record stands between the counts and the coefficients; it is read
            // only to get past it, and its absence stops the run.
            if (core::unit_read_line(Cor_Unit, record) != 0) stop_on_read_error(Cor_Unit, line, true);
            ++line;
            for (int k = 0; k < n; ++k) {
                // Here Y comes before X in the file, the reverse of the table read for Cor = 1.
                t.emplace_back(&c.Y[static_cast<std::size_t>(k)]);
                t.emplace_back(&c.X[static_cast<std::size_t>(k)]);
            }
        }
        // With no terms, or with another kind, there are no targets and nothing more is read.
        if (!t.empty())
            if (const int io = list_read_records(Cor_Unit, t, line); io != 0)
                stop_on_read_error(Cor_Unit, line, io < 0);
    }
    core::unit_close(Cor_Unit);
}

// ---- Conditions of every pattern ---------------------------------------------

void Write_Pattern_Conditions(Engine_Job& job, int p) {
    // Describes pattern p to the listing and, for part of the lines, the summary as well. It is
    // not only output: it sets Xray_Marker for X-ray jobs, changes Ppl for one background kind and
    // prepares the integration tables, so leaving the call out would change the state of the run.
    Engine_State& st = job.state;
    const Run_Control& run = st.r.run;
    Pattern_Control& c = st.r.pattern[static_cast<std::size_t>(p - 1)];
    const bool integrated = c.Int != 0;
    auto kind_line = [](std::string_view s) { both(padded(s, Kind_Text_Width)); };

    both_f("(/,A,I3,/)", " ==> CONDITIONS OF THIS RUN FOR PATTERN No.:", p);
    if (c.Job == 0) {
        // The marker has to be set before the geometry lines further down, which are written only
        // when it is on.
        c.Xray_Marker = 1;
        const std::string_view text =
            run.Cry != 0 || integrated
                ? " => Refinement/Calculation of X-ray integrated intensity data (Laue or Monochromatic)"
                : " => Global Refinement of X-ray powder diffraction data";
        kind_line(text);
        kind_line(c.Uni == 2 ? std::string_view(" => Energy Dispersive X-ray data") : text);
    } else if (std::abs(c.Job) == 1) {
        kind_line(run.Cry != 0 || integrated ? " => Refinement/Calculation of Neutron integrated intensity(Laue or "
                                               "monochromatic) data or Flipping Ratios"
                                             : " => Global Refinement of neutron powder data ");
        // The sign of the job code separates variants of one radiation: 1 and -1 share the neutron
        // line, and only -1 adds the time-of-flight line. Codes 4 and -4 do the same for
        // electrons.
        if (c.Job == -1) kind_line(" => Neutron Time-Of-Flight data");
    } else if (std::abs(c.Job) == 4) {
        kind_line(run.Cry != 0 ? " => Refinement/Calculation of Electron Diffraction integrated intensity data"
                               : " => Global Refinement of Electron diffraction data ");
        if (c.Job == -4) kind_line(" => Calculation of Electron Diffraction structure factors");
    }
    if (c.Cor != 0) both(" => Intensities corrections in file *.cor");
    // With Cry set, the description ends here; the geometry, weighting, background and profile
    // lines are left out, and so are the settings made along with them.
    if (run.Cry != 0) return;
    if (c.Job == 2) {
        c.Xray_Marker = 1;
        listing(" => Pattern calculation, X-ray");
    }
    if (c.Xray_Marker != 0) {
        // Ilo values without a case write no geometry line.
        switch (c.Ilo) {
        case 0: both("    Bragg-Brentano(X-rays) or Debye-Scherrer geometry(Neutrons)"); break;
        case -1: both("    Lorentz-Polarisation not applied: profile LP-corrected"); break;
        case 1: both("    Flat plate with PSD"); break;
        case 2: both("    Transmission Geometry (Flat Sample)"); break;
        case -2: both("    Debye-Scherrer Geometry (X-rays)"); break;
        case 3: both("    Synchrotron Debye-Scherrer Geometry"); break;
        default: break;
        }
    }
    switch (c.Uni) {
    case 1: both(" => Abcisa variable is T.O.F. in microsecs"); break;
    case 2: both(" => Abcisa variable is Energy in Kev"); break;
    case 3: both(" => Abcisa variable is Q in recipr. Angstr"); break;
    case 4: both(" => Abcisa variable is S in recipr. Angstr"); break;
    default: break;
    }
    if (std::abs(c.Job) == 3) listing(" => Pattern calculation, Neutrons");
    // Job codes of 5 or more in size are refused. The return ends the description of this pattern
    // if the warning box comes back.
    if (std::abs(c.Job) >= 5) {
        Stop_Warning_Box(" Invalid JOBTYP ", 1);
        return;
    }
    // The slashes in the format end a record, so this one call gives the title and a blank line,
    // and the next one gives three lines.
    listing_f("(A,/)", " => Title:" + listed_title(st.kept.header.Title));
    listing_f("(A,I4,/,A,I4,/,A,I4)", " => Number of phases: ", run.Nph, " => Number of excluded regions: ", c.Nex,
              " => Number of scattering factors supplied: ", std::abs(c.Nsc));
    switch (c.Nor) {
    case 1: listing(" => March-Dollase model for preferred orientation"); break;
    case 2: listing(" => Multi-axial March-Dollase model for preferred orientation"); break;
    case 3: listing(" => Multi-axial March-Dollase-Wright model for preferred orientation"); break;
    default: break;
    }
    const std::string_view conventional = " => Conventional weights: w=1.0/Variance(yobs)";
    // The same Iwg has different meanings for integrated and profile data: 2 gives modified
    // weights for the former and unit weights for the latter. Values other than 1, 2 and 3 get the
    // conventional line.
    if (c.Iwg == 1) {
        listing(integrated ? " => Same weights for all reflections will be applied, using average variance"
                           : " => Maximum Likelihood weighting scheme ( w=1/(calculated variance) )");
    } else if (c.Iwg == 2) {
        listing(integrated ? " => Modified weights: w(H)=1.0/(Variance(GobsH)+0.2*(GobsH+2GcalH)/3)"
                           : " => Unit weights will be applied");
    } else if (c.Iwg == 3) {
        // The coefficients stay at zero when the weight array is not allocated or has no entry for
        // this pattern, so the lines below can always be printed.
        std::array<float, 6> w{};
        const auto& wg = job.arrays.WGHT;
        if (wg.allocated && p <= wg.size()) w = wg.data[static_cast<std::size_t>(p - 1)].Values;
        if (integrated) {
            listing(" => SHELX-like weights: w = q / [ variance(Fo^2) + (a*P)^2 + b*P + d + e*sin(theta)/Lambda ]");
            listing("    with P = f*max(0,Fo^2)+(1-f)*Fc^2");
            listing("    q=exp[c*(sin(theta)/lambda)^2] if c is positive");
            listing("    q=1-exp[c*(sin(theta)/lambda)^2] if c is negative");
            listing_f("(/,A)", "    User=gigen weighting coefficients:   a        b        c        d        e        f");
            listing_f("(A,6F9.4)", "    WGHT                            ", w[0], w[1], w[2], w[3], w[4], w[5]);
        } else {
            listing(" => SHELX-like weights: w = 1 / [ variance(yobs) + (a*P)^2 + b*P + d ]");
            listing("    with P = f*max(0,yobs)+(1-f)*ycal");
            listing_f("(/,A)", "    User=gigen weighting coefficients:   a        b        d        f");
            // The profile form has no terms in sin(theta)/lambda, so c and e (w[2] and w[4]) are
            // left out and four of the six coefficients are shown.
            listing_f("(A,4F9.4)", "    WGHT                            ", w[0], w[1], w[3], w[5]);
        }
    } else {
        listing(conventional);
    }
    // Integrated intensities have no background or peak shape to describe, so the rest concerns
    // profile data only.
    if (integrated) return;
    listing(" => Asymmetry correction as in J.Appl.Cryst. 26,128(1993)");

    // The size and the sign of the background code are tested together. With 20 points, a positive
    // sign means linear interpolation and a negative one cubic splines, while the negative codes 1
    // to 5 name special functions and must be tested before the spline case.
    const int nba = c.Nba, sign = c.Nba_Sign < 0 ? -1 : 1;
    if (nba == 0) {
        listing(" => Background refined by polynomial function");
    } else if (sign > 0 && nba == 1) {
        listing(" => Background read from file");
    } else if (sign < 0 && nba == 1) {
        listing(" => Background refined by Debye-like and Polynomial functions");
    } else if (sign < 0 && nba == 2) {
        listing(" => Background adjusted by Revavuz filtering ");
        // This background kind forces the pattern's Ppl to 2, whatever was set before.
        c.Ppl = 2;
    } else if (sign < 0 && nba == 3) {
        listing(" => Background adjusted by 12-terms polynomial function ");
    } else if (sign < 0 && nba == 4) {
        listing(" => Background adjusted by 12/18-terms cosine Revavuz series ");
    } else if (sign < 0 && nba == 5) {
        listing(" => Background adjusted by 24-terms Chebychev polynomials ");
    } else if (sign > 0) {
        listing_f("(A,I4,A)", " => Background linearly interpolated between the ", nba, " points given");
    } else {
        listing_f("(A,I4,A)", " => Background interpolated by cubic splines between the ", nba, " points given");
    }

    both_f("(A,I4,A)", " => The ", c.Npr, "th default profile function was selected");
    // The axial-divergence lines of the T-C-H function, after its first line.
    static const char* const axial[] = {
        "    This function is convoluted with asymmetry due to axial ",
        "    divergence as formulated by: ",
        "    L.W. Finger, D.E. Cox and A.P. Jephcoat, J. Appl. Cryst. 27, 892 (1994)",
        "    and using the method of:",
        "    C.J. Howard, J. Appl. Cryst. 15, 615 (1982)",
        "    The calculation is adapted from the routine PROFVAL of Finger, Cox and Jephcoat",
        "    published with their model: J. Appl. Cryst. 27, 892-900 (1994)",
    };
    // Lists the lines in order, with a blank line after them on request. It lets most cases below
    // be written as plain text blocks.
    auto block = [](std::initializer_list<std::string_view> lines, bool trailing_blank) {
        for (std::string_view l : lines) listing(l);
        if (trailing_blank) listing("");
    };
    // Only the numbers listed here have a description; any other profile gets just the line with
    // its number.
    switch (c.Npr) {
    case 4:
        block({" => Tripled pseudo-Voigt function (ETA unique)", "      p4(x) = X*pV(x-D) + (1-X-Y)*pV(x) + Y*pV(x+D) ",
               "          D = Shp1*tan(theta)      ", "      pV(x) = ETA*L(x)+(1-ETA)*G(x)"},
              false);
        break;
    case 5:
        block({" => Pseudo-Voigt function (ETA variable)", "                 X-parameter correspond to: ETA=ETA0+X*2theta",
               "                       pV(x)= ETA*L(x)+(1-ETA)*G(x)"},
              false);
        break;
    case 6:
        block({" => Normalized Pearson VII (m exponent variable)", "                 X and Y parameters correspond to:",
               "                m=m0+100*X/2theta+10000*Y/2theta**2 "},
              false);
        break;
    case 7:
        // Function 7 has separate texts for a time-of-flight abscissa and for the others; only the
        // latter mention the axial-divergence asymmetry.
        if (c.Uni == 1) {
            block({" => T-C-H Pseudo-Voigt function for Time-of-flight",
                   "    This function is supposedly appropriate for pulse-shaping TOF machines "},
                  true);
        } else {
            listing(" => T-C-H Pseudo-Voigt function ");
            for (const char* l : axial) listing(l);
            listing("");
        }
        break;
    case 8: listing(" => Numerical profile provided by user in file GLOBAL.SHP"); break;
    // Functions 9 and 10 share one description, so only the number printed before the switch tells
    // them apart.
    case 9:
    case 10:
        block({" => T.O.F Profile Function #1 ", "    Decay double Exponential convoluted with pseudo-Voigt:",
               "    Omega(DT) = (1-eta)N {Exp(u).Erfc(y)+ Exp(v).Erfc(z)} +  ",
               "                2N eta/pi{-Im[Exp(p)E1(p)]-Im[Exp(q)E1(q)]}  "},
              false);
        break;
    case 11:
        block({" => Split pseudo-Voigt function ", "    For x<=0 eta and FWHM (H) are different than for x>0",
               "     x<=0    pV(x)= {ETAl*L(x,Hl)+(1-ETAl)*G(x,Hl)}/(N/4)",
               "     x>0     pV(x)= {ETAr*L(x,Hr)+(1-ETAr)*G(x,Hr)}/(N/4)",
               "   L(x,H)=1/{1+4*(x/H)^2};  G(x,H)= exp{-4Ln2*(x/H)^2}",
               "   N ={Hl*((pi-a)*ETAl+a)+Hr*((pi-a)*ETAr+a)}; a=sqrt(pi/Ln2)"},
              false);
        break;
    case 12:
        // Written line by line and not through block, because the shared axial-divergence text has
        // to follow.
        listing(" => Pseudo-Voigt function (ETA variable)");
        listing("                 X-parameter correspond to: ETA=ETA0+X*2theta");
        listing("                       pV(x)= ETA*L(x)+(1-ETA)*G(x)");
        for (const char* l : axial) listing(l);
        listing("");
        break;
    case 13:
        block({" => T.O.F Profile Function #3 ", "    Ikeda-Carpenter function convoluted with pseudo-Voigt:",
               "    Omega(DT) =  (1+delta(t)*R) <*> TCH-Pseudo-Voigt  "},
              false);
        break;
    default: break;
    }
    // The axial-divergence asymmetry of these profiles integrates by Gauss-Legendre.
    if ((c.Npr == 7 || c.Npr == 12) && !crystal::GL_Tables_Ready()) crystal::Init_Gauss_Legendre_Tables();
}

// Sets the order of the first output sections. The files of a pattern are read before its
// conditions are written, so a file that stops the run does so before that pattern's description.
void Write_Run_Conditions(Engine_Job& job) {
    Engine_State& st = job.state;
    Write_Run_Header(job);
    for (int p = 1; p <= job.Pattern_Count(); ++p) {
        const Pattern_Control& c = st.r.pattern[static_cast<std::size_t>(p - 1)];
        // The numerical profile is common to the run: the first pattern with function 8 reads it,
        // and the Read mark spares the later ones.
        if (c.Npr == 8 && !st.r.setup.profile.Read) Read_Numerical_Profile(job);
        if (c.Cor != 0) Read_Intensity_Corrections(job, p);
        Write_Pattern_Conditions(job, p);
    }
    const Run_Control& run = st.r.run;
    // Cry = 2 announces its search before the linear restraints and Cry = 3 after them, which
    // fixes the order of the sections in the listing.
    if (run.Cry == 2) {
        both_f("(A,I3,A)", " => Montecarlo search for a number of ", run.Nre, " parameters");
        // A search with no parameters is stopped here, after the line that shows the count.
        if (run.Nre == 0) Stop_Warning_Box("Montecarlo search for 0 parameters???", 1);
    }
    // Called for every kind of run, whether or not there is a search.
    Write_Linear_Restraints(job);
    if (run.Cry == 3) {
        both_f("(A,I3,A)", " => Simulated Annealing for a number of ", run.Nre, " parameters");
        // The same check as for the Monte Carlo search; it comes after the restraints have been
        // written, so they are already in the output when it stops.
        if (run.Nre == 0) Stop_Warning_Box("Simulated Annealing for 0 parameters???", 1);
    }
}

}  // namespace kestrel::engine
