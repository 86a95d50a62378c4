// SPDX-License-Identifier: GPL-3.0-or-later
// The job file reader: block table, pattern and phase keywords, and the
// per-phase structure read.
#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "job_reader.hpp"
#include "kestrel/core/fixed_text.hpp"
#include "kestrel/core/format.hpp"
#include "kestrel/core/text_utils.hpp"
#include "kestrel/core/units.hpp"
#include "kestrel/crystal/crystal_state.hpp"
#include "kestrel/formats/file_lines.hpp"
#include "kestrel/formats/formats_state.hpp"
#include "kestrel/formats/gni_keywords.hpp"
#include "kestrel/formats/gni_items.hpp"
#include "kestrel/formats/structure_file.hpp"

namespace kestrel::radialsum {

Pdf_Job_Reader_State& pdf_job_reader() noexcept {
    static Pdf_Job_Reader_State state;
    return state;
}

namespace detail {

void screen(std::string_view line) {
    Pdf_Job_Reader_State& r = pdf_job_reader();
    if (r.console_capture) {
        r.console_capture->emplace_back(line);
        return;
    }
    core::unit_write_record(core::Stdout_Unit, line);
}

void listing(std::string_view line) {
    const int unit = pdf_job_reader().listing_unit;
    if (unit >= 0) core::unit_write_record(unit, line);
}

void fail(std::string_view message) {
    Pdf_Job_Reader_State& r = pdf_job_reader();
    r.error = true;
    r.message = std::string(message);
}

std::string job_file_name(std::string_view code) { return std::string(core::trim_right(code)) + ".gni"; }

}  // namespace detail

namespace {

using detail::fail;
using detail::listing;
using detail::screen;

constexpr std::size_t working_length = 140;

// The line with leading blanks dropped, upper-cased, cut to 140.
std::string working_copy(const std::string& line) {
    std::string w = core::Upper_Case(core::adjustl(line));
    if (w.size() > working_length) w.resize(working_length);
    return w;
}

bool begins(std::string_view text, std::string_view key) { return text.substr(0, key.size()) == key; }

// The keyword of a working copy: its first word, or PATTERN_ / PHASE_ for a
// word that begins with one of them.
std::string keyword_of(const std::string& w) {
    const std::string word = w.substr(0, w.find(' '));
    for (const char* k : {"PATTERN_", "PHASE_"})
        if (begins(word, k)) return k;
    return word;
}

// What follows the first word of the working copy (the numbers' text), up
// to a comment: a "!" and what follows it are never values (in SUPCEL 2 2 2
// ! note the "!" is not the flag).
std::string numbers_of(const std::string& w) {
    const std::size_t blank = w.find(' ');
    if (blank == std::string::npos) return std::string();
    const std::size_t bang = w.find('!', blank);
    return w.substr(blank, bang == std::string::npos ? std::string::npos : bang - blank);
}

// What follows the first word of the line as written, left-adjusted, cut to n.
std::string text_of(const std::string& line, std::size_t n) {
    const std::string l = core::adjustl(line);
    const std::size_t blank = l.find(' ');
    std::string t = blank == std::string::npos ? std::string() : core::adjustl(l.substr(blank));
    return core::fixed(core::trim_right(t), n);
}

// Reads exactly the targets, every real finite; false otherwise.
bool read_values(const std::string& text, std::initializer_list<core::Fmt_Target> targets) {
    const std::span<const core::Fmt_Target> t(targets.begin(), targets.size());
    return core::list_read(text, t) == 0 && core::targets_finite(t);
}

std::string at(std::string_view file, int line) {
    return std::string(file) + ": line " + std::to_string(line) + ": ";
}

// The values of a keyword line. A keyword without values keeps the
// caller's default (false, no error); values that are there but cannot all
// be read (too few, not numbers, NaN, infinite or beyond a real's range)
// fail naming the file, the line and what was expected (false, error set).
// True when every target was read.
bool read_keyword_values(const std::string& line, const std::string& numbers,
                         std::initializer_list<core::Fmt_Target> targets, std::string_view key,
                         std::string_view expected, std::string_view file, int line_number, bool& failed) {
    failed = false;
    if (core::is_blank(numbers)) return false;
    if (read_values(numbers, targets)) return true;
    failed = true;
    fail(at(file, line_number) + "the " + std::string(key) + " line cannot be read: '" +
         std::string(core::trim(text_of(line, 140))) + "' (" + std::string(expected) + " expected)");
    return false;
}

std::string quoted_trim(std::string_view s) { return std::string(core::trim_right(s)); }

// The grid the main program will calculate from: rmax below 1.01 becomes
// 20, rmin at least 0.1 (the step needs no fix-up to be checked).
bool range_after_fixups(float rmin, float rmax) {
    const float lo = std::max(0.1f, rmin);
    const float hi = rmax < 1.01f ? 20.0f : rmax;
    return hi >= lo;
}

// One line of a pattern block; false on a failure (error set).
bool decode_pattern_line(const std::string& line, int line_number, PDF_Pattern& p, std::string_view file) {
    const std::string w = working_copy(line);
    const std::string key = keyword_of(w);
    const std::string numbers = numbers_of(w);
    PDF_Job& job = pdf_job();
    bool failed = false;
    if (key == "PATTERN_") {
        if (!read_keyword_values(line, numbers, {&p.weight}, "PATTERN_", "a weight", file, line_number, failed))
            p.weight = 1.0f;
    } else if (key == "TITLE") {
        p.title = text_of(line, 180);
    } else if (key == "JOBTYPE" || key == "RADIATION") {
        job.Radiation_Word = core::fixed(core::adjustl(numbers), 8);
        const char c = job.Radiation_Word[0];
        if (c == 'N') {
            p.radiation = 1;
            screen(" => Neutrons Job ....");
        } else if (c == 'X') {
            p.radiation = 0;
            screen(" => X-rays Job ....");
        } else {
            formats::Set_Format_Error("Don't understand the radiation type");
            fail(at(file, line_number) + "Don't understand the radiation type");
            return false;
        }
    } else if (key == "PDFGETFILE") {
        p.pdf_file = quoted_trim(text_of(line, 140));
        if (p.pdf_file.empty()) p.pdf_file = "pdf_pattern.dat";
        listing(" => Observed PDF patterns are taken from '" + p.pdf_file + "' file");
    } else if (key == "PDFFORMAT") {
        p.pdf_format = quoted_trim(text_of(line, 140));
        if (p.pdf_format.empty()) p.pdf_format = "pdfgui";
        listing(" => PDF pattern format is '" + p.pdf_format + "'");
    } else if (key == "PDF_RANGE") {
        float rmin = 0, step = 0, rmax = 0;
        if (!read_keyword_values(line, numbers, {&rmin, &step, &rmax}, "PDF_RANGE", "rmin, step and rmax", file,
                                 line_number, failed)) {
            if (failed) return false;
            rmin = 0.1f;
            step = 0.01f;
            rmax = 20.0f;
        }
        // A step of 0 would make the point count infinite, and a range that
        // ends before it starts leaves no grid to calculate on.
        if (!(step > 0.0f)) {
            fail(at(file, line_number) + "the PDF_RANGE step must be above 0");
            return false;
        }
        if (!range_after_fixups(rmin, rmax)) {
            fail(at(file, line_number) + "the PDF_RANGE rmax " + core::trim(core::fmt_fixed(rmax, 12, 4)).data() +
                 " is below its rmin " + std::string(core::trim(core::fmt_fixed(std::max(0.1f, rmin), 12, 4))) +
                 " (rmax below 1.01 is taken as 20, rmin below 0.1 as 0.1)");
            return false;
        }
        const double points = std::floor(static_cast<double>(rmax - rmin) / step + 1.02);
        if (!(points < static_cast<double>(std::numeric_limits<int>::max()))) {
            fail(at(file, line_number) + "the PDF_RANGE grid has too many points");
            return false;
        }
        p.rmin = rmin;
        p.step = step;
        p.rmax = rmax;
        // An rmax below 1.01 is fixed up later (to 20 A), and the main
        // program counts the points again then: no negative count is kept.
        p.npts = static_cast<int>(std::max(points, 0.0));
        screen(" => PDF pattern calculated in range: " + core::fmt_fixed(p.rmin, 8, 2) + "  --> " +
               core::fmt_fixed(p.rmax, 8, 2) + " angstroms");
    } else if (key == "SCALE_FACTOR") {
        if (!read_keyword_values(line, numbers, {&p.scalef}, "SCALE_FACTOR", "a scale factor", file, line_number, failed))
            p.scalef = 1.0f;
    } else if (key == "DAMP") {
        if (!read_keyword_values(line, numbers, {&p.qdamp}, "DAMP", "a damping coefficient", file, line_number, failed))
            p.qdamp = 0.0f;
    } else if (key == "BROAD") {
        if (!read_keyword_values(line, numbers, {&p.qbroad}, "BROAD", "a broadening coefficient", file, line_number,
                                 failed))
            p.qbroad = 0.0f;
    } else if (key == "QMAX") {
        if (!read_keyword_values(line, numbers, {&p.qmax}, "QMAX", "a maximum Q", file, line_number, failed))
            p.qmax = 0.0f;
        if (p.qmax > 3.0f) p.use_qmax = true;
    } else if (key == "MODIF") {
        p.use_modif = true;
        if (!read_keyword_values(line, numbers, {&p.modif[0], &p.modif[1], &p.modif[2]}, "MODIF", "three numbers", file,
                                 line_number, failed))
            p.modif = {0.95f, 10.0f, 0.0f};
    }
    return !failed;
}

// One line of a phase block; false on a failure (error set).
bool decode_phase_line(const std::string& line, int line_number, int k, std::string_view file) {
    const std::string w = working_copy(line);
    if (begins(w, "!")) return true;
    const std::string key = keyword_of(w);
    const std::string numbers = numbers_of(w);
    PDF_Job& job = pdf_job();
    PDF_Phase& ph = job.Phases[static_cast<std::size_t>(k - 1)];
    bool failed = false;
    if (key == "PHASE_") {
        if (!read_keyword_values(line, numbers, {&ph.conc}, "PHASE_", "a concentration", file, line_number, failed))
            ph.conc = 1.0f;
    } else if (key == "TITLE") {
        ph.title = text_of(line, 140);
    } else if (key == "SUPCEL") {
        int n[3] = {0, 0, 0};
        std::string flag(1, ' ');
        if (!read_keyword_values(line, numbers, {&n[0], &n[1], &n[2], &flag}, "SUPCEL",
                                 "three whole multiples and the flag Y or N", file, line_number, failed))
            return !failed;
        // A multiple below 1 would give a cell without volume and a
        // super-cell without atoms.
        if (n[0] < 1 || n[1] < 1 || n[2] < 1) {
            fail(at(file, line_number) + "the SUPCEL multiples must be at least 1");
            return false;
        }
        ph.supcel = {n[0], n[1], n[2]};
        ph.supcel_where = at(file, line_number);
        crystal::Crystal_Cell& c = job.Phase_Cell[static_cast<std::size_t>(k - 1)];
        const core::Vec3<float> lengths{c.Lengths[0] * static_cast<float>(n[0]), c.Lengths[1] * static_cast<float>(n[1]),
                                        c.Lengths[2] * static_cast<float>(n[2])};
        const core::Vec3<float> angles = c.Angles;
        const char frame = c.Cart_Frame;
        crystal::Build_Crystal_Cell(lengths, angles, c, std::string_view(&frame, 1));
        if (crystal::crystal_state().cell_error.flag) {
            fail(at(file, line_number) + "the SUPCEL cell cannot be built:" +
                 crystal::crystal_state().cell_error.message);
            return false;
        }
        if (flag[0] == 'Y') {
            job.List_Supercell = true;
            screen(" => The generated atoms will be written in output file");
        }
    } else if (key == "CHEM_FORM") {
        ph.chem_form = text_of(line, 140);
    } else if (key == "DNS") {
        if (!read_keyword_values(line, numbers, {&ph.dns}, "DNS", "a density", file, line_number, failed)) ph.dns = -1.0f;
    } else if (key == "RCUT") {
        if (!read_keyword_values(line, numbers, {&ph.rcut}, "RCUT", "a cut radius", file, line_number, failed))
            ph.rcut = 0.0f;
    } else if (key == "SRATIO") {
        if (!read_keyword_values(line, numbers, {&ph.sratio}, "SRATIO", "a width ratio", file, line_number, failed))
            ph.sratio = 1.0f;
    } else if (key == "DELTAS") {
        if (!read_keyword_values(line, numbers, {&ph.delta1, &ph.delta2}, "DELTAS", "delta1 and delta2", file,
                                 line_number, failed))
            ph.delta1 = ph.delta2 = 0.0f;
    } else if (key == "PAIRFILE") {
        ph.write_pairs = true;
        ph.pairs_file = text_of(line, 140);
        if (core::is_blank(ph.pairs_file)) ph.pairs_file = core::fixed("pdf_pairs.dat", 140);
        screen(" => Information on calculated pairs is in '" + quoted_trim(ph.pairs_file) + "' file");
    } else if (key == "RESTR_FILE") {
        std::string& name = job.Restraint_File[static_cast<std::size_t>(k - 1)];
        name = text_of(line, 512);
        bool& flag = job.Restraint_Flag[static_cast<std::size_t>(k - 1)];
        flag = false;
        if (!core::is_blank(name)) {
            flag = true;
            const std::string trimmed = quoted_trim(name);
            screen(" => Information on distance and angle restraints is in '" + trimmed + "' file");
            if (core::file_exists(trimmed)) {
                formats::Load_File_List(trimmed, job.Restraint_Lines[static_cast<std::size_t>(k - 1)]);
                if (formats::Format_Error_Flag()) {
                    const std::string m = quoted_trim(formats::Format_Error_Message());
                    screen(m);
                    fail(m);
                    return false;
                }
            } else {
                flag = false;
            }
        }
    } else if (key == "DEBUG") {
        ph.debug = true;
        ph.debug_file = text_of(line, 140);
        if (!core::is_blank(ph.debug_file)) ph.debug_unit = 10;
    }
    return !failed;
}

const std::vector<std::string>& pattern_keywords() {
    static const std::vector<std::string> k = {"PATTERN_", "TITLE",        "JOBTYPE", "RADIATION",
                                               "PDFGETFILE", "PDFFORMAT",  "PDF_RANGE", "SCALE_FACTOR",
                                               "DAMP",     "BROAD",        "QMAX",    "MODIF"};
    return k;
}

const std::vector<std::string>& phase_keywords() {
    static const std::vector<std::string> k = {"PHASE_", "TITLE", "SUPCEL", "CHEM_FORM", "DNS",
                                               "RCUT",   "SRATIO", "DELTAS", "PAIRFILE", "RESTR_FILE",
                                               "DEBUG"};
    return k;
}

// The words of the structure reader's lines (cell, group, atoms and their
// anisotropic lines) and the other gni items a job file may carry for the
// suite's other programs.
bool structure_word(const std::string& key) {
    static const std::vector<std::string> whole = {"CELL", "SPGR", "SPACEG", "SUBG", "TRANS", "WAVE",
                                                   "RNGSL", "U_IJ", "B_IJ", "BETA"};
    if (std::find(whole.begin(), whole.end(), key) != whole.end()) return true;
    for (const char* start : {"ATOM", "GEN", "SYMM"})
        if (begins(key, start)) return true;
    return false;
}

bool listed(const std::vector<std::string>& keys, const std::string& key) {
    return std::find(keys.begin(), keys.end(), key) != keys.end();
}

// A line that no block decodes and no reader of the structure takes (a
// misspelt keyword, a keyword outside its block) is passed over: the screen
// says so with the line, so that a value the user typed is not dropped
// unseen. Blank lines and comments ("!" or "#" first) are passed over
// without a word.
void say_lines_passed_over(const PDF_Job& job, int n_lines, std::string_view file) {
    const int pattern_first = job.Pattern_Start[0];
    const int pattern_last =
        std::min(job.Pattern_Start[static_cast<std::size_t>(job.Num_Patterns)] - 1, n_lines);
    const int phase_first = job.Phase_Start[0];
    for (int i = 1; i <= n_lines; ++i) {
        const std::string& line = job.Job_Lines.Lines[static_cast<std::size_t>(i - 1)];
        const std::string w = working_copy(line);
        if (core::is_blank(w) || begins(w, "!") || begins(w, "#")) continue;
        const std::string key = keyword_of(w);
        const bool in_pattern = i >= pattern_first && i <= pattern_last;
        const bool in_phase = i >= phase_first;
        if (in_pattern && listed(pattern_keywords(), key)) continue;
        if (in_phase && (listed(phase_keywords(), key) || structure_word(key))) continue;
        // A keyword of another program that reads gni files is theirs: it
        // is passed over without a word, in either block. A word that
        // begins with one of this reader's keywords is this reader's, a
        // keyword outside its block or run together with its value.
        const auto own = [&key](const std::vector<std::string>& keys) {
            return std::any_of(keys.begin(), keys.end(), [&key](const std::string& k) { return begins(key, k); });
        };
        if (formats::Is_Gni_Keyword(key) && !own(pattern_keywords()) && !own(phase_keywords()) &&
            !structure_word(key))
            continue;
        screen(" => Warning! " + at(file, i) + "the line '" + std::string(core::trim(core::fixed(line, 140))) +
               "' holds no keyword of its block: it is passed over");
    }
}

// The structure reader's copy of the job lines: the lines of this reader's
// own keywords cut to the 132 characters the structure reader takes, so
// that a long title does not stop it (it never reads those lines).
core::File_Line_List structure_lines(const core::File_Line_List& lines) {
    core::File_Line_List copy = lines;
    for (std::string& l : copy.Lines) {
        const std::string key = keyword_of(working_copy(l));
        if ((listed(pattern_keywords(), key) || listed(phase_keywords(), key)) &&
            l.size() > formats::Structure_Line_Length)
            l = core::fixed(std::string_view(l).substr(0, formats::Structure_Line_Length), l.size());
    }
    return copy;
}

// The structure reader drops an atom line it cannot decode and goes on; a
// phase calculated without it would be another structure. False, with the
// first such line named, when fewer atoms came back than the block has
// ATOM lines.
bool all_atoms_read(int k, int first, int last, const std::string& file) {
    const PDF_Job& job = pdf_job();
    int atom_lines = 0;
    int bad_line = 0;
    std::string bad_message;
    for (int i = first; i <= last; ++i) {
        const std::string& line = job.Job_Lines.Lines[static_cast<std::size_t>(i - 1)];
        if (keyword_of(working_copy(line)) != "ATOM") continue;
        ++atom_lines;
        if (bad_line != 0) continue;
        std::string text = core::adjustl(core::fixed(line, formats::Structure_Line_Length));
        crystal::Atom_Record atom;
        formats::Read_Atom_Line(text, atom);
        if (formats::Format_Error_Flag()) {
            bad_line = i;
            bad_message = quoted_trim(core::trim(formats::Format_Error_Message()));
        }
    }
    formats::Clear_Format_Error();
    const int read = job.Phase_Atoms[static_cast<std::size_t>(k - 1)].Num_Atoms;
    if (read >= atom_lines) return true;
    if (bad_line != 0)
        fail("Phase " + std::to_string(k) + ": " + at(file, bad_line) + bad_message);
    else
        fail("Phase " + std::to_string(k) + ": " + file + ": " + std::to_string(read) + " of the " +
             std::to_string(atom_lines) + " ATOM lines could be read (an ATOM line must begin in column 1)");
    return false;
}

}  // namespace

void Read_Pdf_Job(std::string_view code, std::string_view mode, bool& ok) {
    ok = true;
    Pdf_Job_Reader_State& reader = pdf_job_reader();
    reader.error = false;
    reader.message.clear();
    PDF_Job& job = pdf_job();
    const std::string file = detail::job_file_name(code);

    // The whole file.
    formats::Load_File_List(file, job.Job_Lines);
    if (formats::Format_Error_Flag()) {
        const std::string m = quoted_trim(formats::Format_Error_Message());
        screen(m);
        fail(m);
        ok = false;
        return;
    }
    const int n_lines = std::min<int>(job.Job_Lines.Line_Count, static_cast<int>(job.Job_Lines.Lines.size()));

    // The block table.
    job.Phase_Start.fill(n_lines + 1);
    job.Pattern_Start.fill(n_lines + 1);
    job.Phase_Start[0] = 1;
    job.Pattern_Start[0] = 1;
    job.Num_Phases = 0;
    job.Num_Patterns = 0;
    for (int i = 1; i <= n_lines; ++i) {
        const std::string w = working_copy(job.Job_Lines.Lines[static_cast<std::size_t>(i - 1)]);
        if (begins(w, "PHASE_")) {
            if (job.Num_Phases == Max_Phases) {
                formats::Set_Format_Error(" => Too many phases in this file ");
                fail(" => Too many phases in this file ");
                ok = false;
                return;
            }
            job.Phase_Start[static_cast<std::size_t>(job.Num_Phases++)] = i;
        } else if (begins(w, "PATTERN_")) {
            if (job.Num_Patterns == Max_Patterns) {
                formats::Set_Format_Error(" => Too many patterns in this file ");
                fail(" => Too many patterns in this file ");
                ok = false;
                return;
            }
            job.Pattern_Start[static_cast<std::size_t>(job.Num_Patterns++)] = i;
        }
    }
    const bool phase_lines = job.Num_Phases > 0;
    if (job.Num_Patterns == 0) job.Num_Patterns = 1;
    if (job.Num_Phases == 0) job.Num_Phases = 1;
    if (phase_lines && job.Phase_Start[0] > 1)
        job.Pattern_Start[static_cast<std::size_t>(job.Num_Patterns)] = job.Phase_Start[0];

    // What was found.
    listing(" => Initial information taken from '" + std::string(core::trim_right(code)) + "." +
            core::Lower_Case(core::trim_right(mode)) + "' file");
    const std::string patterns = " => The number of patterns found in the file: " + core::fmt_int(job.Num_Patterns, 2);
    const std::string phases = " => The number of phases found in the file: " + core::fmt_int(job.Num_Phases, 2);
    listing(patterns);
    screen(patterns);
    listing(phases);
    screen(phases);
    say_lines_passed_over(job, n_lines, file);

    // The patterns.
    job.Patterns.assign(static_cast<std::size_t>(job.Num_Patterns), PDF_Pattern{});
    for (int p = 1; p <= job.Num_Patterns; ++p) {
        const int first = job.Pattern_Start[static_cast<std::size_t>(p - 1)];
        const int last = std::min(job.Pattern_Start[static_cast<std::size_t>(p)] - 1, n_lines);
        for (int i = first; i <= last; ++i)
            if (!decode_pattern_line(job.Job_Lines.Lines[static_cast<std::size_t>(i - 1)], i,
                                     job.Patterns[static_cast<std::size_t>(p - 1)], file)) {
                ok = false;
                return;
            }
        if (reader.listing_unit >= 0) core::unit_flush(reader.listing_unit);
    }
    for (const PDF_Pattern& p : job.Patterns) job.Rmax_All = std::max(job.Rmax_All, p.rmax);

    // The phases' records.
    const auto n_phases = static_cast<std::size_t>(job.Num_Phases);
    job.Phase_Cell.assign(n_phases, crystal::Crystal_Cell{});
    job.Phase_SpG.assign(n_phases, symmetry::Space_Group_Data{});
    job.Phase_Atoms.assign(n_phases, crystal::Atom_List{});
    job.Supercell_Atoms.assign(n_phases, crystal::Atom_List{});
    job.Phases.assign(n_phases, PDF_Phase{});
    job.Restraint_Lines.assign(n_phases, core::File_Line_List{});
    job.Restraint_Flag.fill(false);
    job.Restraint_File.fill(std::string(512, ' '));

    // Each phase.
    core::File_Line_List lines = structure_lines(job.Job_Lines);
    for (int k = 1; k <= job.Num_Phases; ++k) {
        const auto ki = static_cast<std::size_t>(k - 1);
        formats::Read_Structure_File(file, job.Phase_Cell[ki], job.Phase_SpG[ki], job.Phase_Atoms[ki], mode, k,
                                     nullptr, &lines);
        // A phase whose cell, group or atoms cannot be decoded is not
        // calculated on with what came back.
        if (formats::Format_Error_Flag()) {
            fail("Phase " + std::to_string(k) + ": " + quoted_trim(formats::Format_Error_Message()));
            ok = false;
            return;
        }
        const int first = job.Phase_Start[ki];
        const int last = std::min(job.Phase_Start[ki + 1] - 1, n_lines);
        if (!all_atoms_read(k, first, last, file)) {
            ok = false;
            return;
        }
        if (!Convert_Phase_Atoms(k)) {
            ok = false;
            return;
        }
        job.Phases[ki].supcel = {1, 1, 1};
        job.Phases[ki].supcel_where.clear();
        for (int i = first; i <= last; ++i)
            if (!decode_phase_line(job.Job_Lines.Lines[static_cast<std::size_t>(i - 1)], i, k, file)) {
                ok = false;
                return;
            }
        if (!Complete_Phase(k)) {
            ok = false;
            return;
        }
    }
    // Concentrations and weights.
    if (!Normalise_Job_Fractions()) ok = false;
}

}  // namespace kestrel::radialsum
