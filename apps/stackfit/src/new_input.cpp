// SPDX-License-Identifier: GPL-3.0-or-later
// The refined input "_new.skf": the model at the end of a refinement written
// back as a structure input file that the reader takes unchanged, section by
// section, every refinable value line followed by its line of codes rebuilt
// from the parameter numbers and multipliers. Values come from the engine's
// model (profile, cell, widths, layers and atoms, stacking, transitions) and
// from the record (radiation, aberrations, scale, background), the reader's
// STRUCTURAL items and the run's fit and EXPERIMENTAL settings. Numbers are
// written through lib/core's format layer; a value too wide for its field
// fills it with asterisks. Fields that hold counts given by the user (the
// fit's integers, the number of excluded regions, the streak's h and k) are
// widened when the value does not fit, every line stays within the 132
// characters the reader keeps, and a value that is not a finite number
// (which the reader refuses) makes the writer report the file unusable.
#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "engine.hpp"
#include "kestrel/core/fixed_text.hpp"
#include "kestrel/core/format.hpp"
#include "kestrel/core/units.hpp"
#include "result_files.hpp"

namespace kestrel::stackfit {

namespace {

constexpr int Layers_Slot = 16;     // global slot 17: the number of layers
constexpr int Chebyshev_Slot = 17;  // global slot 18: the first coefficient
// From this number of layers on the reader treats a recursive crystal as
// infinitely thick.
constexpr float Infinite_Layer_Count = 1023.0f;

// The records of one unit; ok turns false at the first record that cannot
// be written.
class Record_Writer {
  public:
    explicit Record_Writer(int unit) : unit_(unit) {}
    void line(std::string_view text) {
        if (core::unit_write_record(unit_, text) != 0) ok_ = false;
    }
    // Values under a repeated layout: a list longer than the repeat count
    // goes on in further records of the same layout (format reversion).
    void list(std::string_view format, const std::vector<core::Fmt_Value>& values) {
        std::vector<std::string> records;
        if (!core::format_write(core::Format(format), values, records)) ok_ = false;
        for (const std::string& r : records) line(r);
    }
    bool ok() const { return ok_; }

  private:
    int unit_;
    bool ok_ = true;
};

// Set by the writers of reals below when a value is not a finite number:
// the reader refuses such a value, so the file would not read back.
bool non_finite_value = false;

void note_value(double x) {
    if (!std::isfinite(x)) non_finite_value = true;
}

// Fw.d and Gw.d through the format layer.
void put_real(std::string& line, double x, int w, int d) {
    note_value(x);
    core::put_fixed(line, x, w, d);
}
void put_g(std::string& line, double x, int w, int d) {
    note_value(x);
    core::put_general(line, x, w, d);
}

std::vector<core::Fmt_Value> as_values(std::span<const float> v) {
    std::vector<core::Fmt_Value> values;
    for (float x : v) {
        note_value(x);
        values.emplace_back(static_cast<double>(x));
    }
    return values;
}

void put_reals(std::string& line, std::span<const float> v, int w, int d) {
    for (float x : v) put_real(line, x, w, d);
}

// Iw when the value fits the field, else the value's own digits after one
// blank (a field of asterisks would not read back). With apart, the field
// must also keep a blank in front, as it follows a keyword or a number
// directly.
void put_count(std::string& line, long long value, int w, bool apart = false) {
    const std::string field = core::fmt_int(value, w);
    const bool fits = field.find('*') == std::string::npos && (!apart || field.front() == ' ');
    if (fits) {
        line += field;
        return;
    }
    line += ' ';
    core::put_int(line, value, 0);
}

// A file name as the reader takes it: the name itself, or between
// apostrophes (doubled inside) when a blank, comma or quote would split or
// change it.
std::string name_word(std::string_view name) {
    const std::string trimmed(core::trim(name));
    if (!trimmed.empty() && trimmed.find_first_of(" \t,'\"") == std::string::npos) return trimmed;
    std::string word = "'";
    for (char c : trimmed) {
        if (c == '\'') word += '\'';
        word += c;
    }
    return word + "'";
}

// Text left-justified in n characters (Aw of a shorter text); a longer text
// is kept whole.
std::string at_least(std::string_view text, std::size_t n) {
    std::string s(text);
    if (s.size() < n) s.resize(n, ' ');
    return s;
}

// Text right-justified in n characters; a longer text is kept whole.
std::string right_justified(std::string_view text, std::size_t n) {
    return text.size() < n ? std::string(n - text.size(), ' ') + std::string(text)
                           : std::string(text);
}

// The reader keeps 132 characters of a line: a line in its full layout that
// would be longer is written in the compact form instead (one blank between
// its items), so that nothing of it is cut when it is read again.
std::string within_line(const std::string& full, const std::string& compact) {
    return full.size() <= static_cast<std::size_t>(Input_Line_Length) ? full : compact;
}

// A scale and a code in their shortest forms that read back: the value
// with the fewest digits that give the same single-precision number, the
// code with two decimals.
std::string compact_numbers(float scale, float code) {
    std::array<char, 32> digits{};
    const auto end = std::to_chars(digits.data(), digits.data() + digits.size(), scale).ptr;
    std::string s = " " + std::string(digits.data(), end) + " ";
    core::put_fixed(s, code, 0, 2);
    return s;
}

float code_of(float multiplier, int number) {
    const float magnitude = 10.0f * static_cast<float>(number) + std::fabs(multiplier);
    return multiplier < 0.0f ? -magnitude : magnitude;
}

std::size_t at(int k) {
    return static_cast<std::size_t>(k);
}

}  // namespace

void Encode_Refinement_Codes() {
    Refinement_Tables& t = refinement_tables();
    const Stack_Input& in = stack_input();
    const int globals = std::clamp(t.global_count, 0, Global_Slots);
    for (int s = 0; s < globals; ++s)
        t.global_code[at(s)] = code_of(t.global_code[at(s)], t.global_param[at(s)]);
    const int distinct = std::clamp(in.n_actual, 0, Input_Layer_Types);
    for (int d = 0; d < distinct; ++d) {
        const int atoms = std::clamp(in.atom_count[at(d)], 0, Input_Layer_Atoms);
        for (int a = 0; a < atoms; ++a)
            for (int k = 0; k < 5; ++k) {
                float& c = t.atom_code[at(d)][at(a)][at(k)];
                c = code_of(c, t.atom_param[at(d)][at(a)][at(k)]);
            }
    }
    const int types = std::clamp(in.n_types, 0, Input_Layer_Types);
    for (int i = 0; i < types; ++i)
        for (int j = 0; j < types; ++j)
            for (int k = 0; k < 10; ++k) {
                float& c = t.trans_code[at(i)][at(j)][at(k)];
                c = code_of(c, t.trans_param[at(i)][at(j)][at(k)]);
            }
}

bool Write_New_Input(const Stack_Input& in, int unit) {
    // The codes are rebuilt in the tables for the writing and the numbers
    // and multipliers put back afterwards, so that a second writing (or
    // anything after it) finds the tables as the refinement left them.
    struct Restore_Tables {
        std::unique_ptr<Refinement_Tables> saved =
            std::make_unique<Refinement_Tables>(refinement_tables());
        ~Restore_Tables() { refinement_tables() = *saved; }
    } restore;
    Encode_Refinement_Codes();
    non_finite_value = false;
    const Stack_Model& m = stack_model();
    const Refinement_Tables& tab = refinement_tables();
    const Input_Reader& rd = input_reader();
    const Run_Settings& run = run_settings();
    const Experimental_Settings& exp = run.experimental;
    const auto& gc = tab.global_code;
    auto globals = [&gc](int first_slot, int count) {
        return std::span<const float>(gc).subspan(at(first_slot - 1), at(count));
    };
    Record_Writer out(unit);
    std::string s;

    // ---- TITLE ----
    out.line("TITLE");
    out.line(core::fixed(in.title, Input_Line_Length));
    out.line("  ");

    // ---- INSTRUMENTAL ----
    out.line("INSTRUMENTAL  AND  SIZE  BROADENING");
    out.line("!type of radiation");
    out.line(in.rad_type == 0   ? " Radiation      X-RAY"
             : in.rad_type == 1 ? " Radiation      NEUTRON"
                                : " Radiation      ELECTRON");
    out.line("!               lambda1    lambda2   ratio ");
    s = " Wavelength  ";
    put_reals(s, std::array{in.lambda1, in.lambda2, in.ratio}, 10, 4);
    out.line(s);
    out.line("!instrumental aberrations      zero      sycos     sysin");
    s = " Aberrations               ";
    put_reals(s, std::array{in.zero_shift, in.sycos, in.sysin}, 10, 4);
    out.line(s);
    s = std::string(25, ' ');
    put_reals(s, globals(2, 3), 10, 2);
    out.line(s);

    const std::array<double, 4> uvwx = {m.broad_u, m.broad_v, m.broad_w, m.broad_x};
    auto profile_line = [&](std::string_view lead) {
        std::string l(lead);
        for (double v : uvwx) put_real(l, v, 12, 6);
        return l;
    };
    auto profile_codes = [&]() {
        std::string l(16, ' ');
        put_reals(l, globals(5, 4), 12, 2);
        return l;
    };
    // The reader takes TRIM as a word of its own: it stands apart from the
    // last number on every kind of broadening line.
    const std::string trim_word = in.trim ? " TRIM" : "";
    switch (in.broad_type) {
        case 3:
            out.line(
                "!instr. broadening       u           v           w           x         Dg         "
                "Dl");
            s = profile_line(" Pseudo-Voigt   ");
            put_real(s, m.broad_Dg, 11, 2);
            put_real(s, m.broad_Dl, 11, 2);
            out.line(s + trim_word);
            s = profile_codes();
            put_reals(s, globals(9, 2), 11, 2);
            out.line(s);
            break;
        case 4:
            out.line("!instr. broadening       u           v           w           x         Dg");
            s = profile_line("    Gaussian    ");
            put_real(s, m.broad_Dg, 11, 2);
            out.line(s + trim_word);
            s = profile_codes();
            put_reals(s, globals(9, 1), 11, 2);
            out.line(s);
            break;
        case 5:
            out.line("!instr. broadening       u           v           w           x         Dl");
            s = profile_line("   Lorentzian   ");
            put_real(s, m.broad_Dl, 11, 2);
            out.line(s + trim_word);
            s = profile_codes();
            put_reals(s, globals(10, 1), 11, 2);
            out.line(s);
            break;
        default:
            console_line(" ERROR writing *.sfk file: Problem with instrumental parameters!");
            return false;
    }

    // ---- STRUCTURAL ----
    out.line("  ");
    out.line(" STRUCTURAL  ");
    if (rd.calc_avcell) {
        out.line("");
        out.line("!    Layers to be stacked to calculate the average cell ");
        s = "CalcAverCell ";
        put_count(s, rd.avcell_count, 2);
        out.line(s);
        // The reader takes the list from one line: all of it (at most 31
        // layers of three columns) stands on that line.
        s.clear();
        const int count = std::clamp(rd.avcell_count, 0, Average_Cell_List);
        for (int k = 0; k < count; ++k) core::put_int(s, rd.avcell_list[at(k)], 3);
        out.line(s);
    }
    if (rd.aver_cell_given) {
        out.line("");
        out.line("!    Average cell parameters (for Bragg positions in PRF file) ");
        s = "AverCell ";
        put_reals(s, rd.aver_cell_parameters, 12, 5);
        out.line(s);
    }
    if (rd.aver_spg_given) {
        out.line("");
        out.line("!    Average Space Group (for Bragg positions in PRF file) ");
        out.line("SpGR " + std::string(core::trim_right(rd.aver_spg_symbol)));
        out.line("");
    }
    if (rd.scene_seq) {
        out.line("");
        out.line("!    Latticeview commands ");
        out.line("");
        const int count = std::clamp(rd.scene_cmd_count, 0, Scene_Command_Lines);
        for (int k = 0; k < count; ++k) {
            const std::string command(core::trim_right(rd.scene_cmd[at(k)]));
            out.line(within_line("QSC_CMD  " + command, "QSC_CMD " + command));
        }
        out.line(" ");
    }
    out.line("!         a            b            c          gamma ");
    s = " Cell  ";
    put_real(s, m.cell_a, 12, 6);
    put_real(s, m.cell_b, 12, 6);
    put_real(s, m.cell_c, 12, 6);
    put_real(s, m.cell_gamma * m.rad_to_deg, 12, 2);
    out.line(s);
    s = std::string(7, ' ');
    put_reals(s, globals(11, 4), 12, 2);
    out.line(s);
    out.line("!Laue symmetry");
    // The tolerance of the symmetry test (in percent) follows the symbol, so
    // that it is not reset to the reader's 1 % when the file is read again.
    s = " Symm  " + core::fixed(m.point_group_name, 12);
    put_real(s, in.sym_tolerance * 100.0f, 10, 4);
    out.line(s);
    out.line("!number of layer types");
    s = " NLAYERS  ";
    put_count(s, m.num_layer_types, 2);
    out.line(s);
    out.line("!layer width");
    if (in.finite_width) {
        s = " Lwidth";
        put_real(s, m.diameter_a, 10, 2);
        put_real(s, m.diameter_b, 10, 2);
        out.line(s);
        s.clear();
        put_reals(s, globals(15, 2), 10, 2);
        out.line(s);
    } else {
        out.line(" Lwidth  Infinite");
    }

    const int types = std::clamp(m.num_layer_types, 0, Max_Layer_Types);
    int distinct = 0;  // layers with their own atoms, in order of appearance
    for (int l = 1; l <= types; ++l) {
        out.line("  ");
        const std::size_t li = at(l - 1);
        const bool is_new = li >= m.layer_is_new.size() || m.layer_is_new[li];
        if (!is_new) {
            const int equal_to = li < m.layer_equal_to.size() ? m.layer_equal_to[li] : 0;
            const int w = l <= 9 ? 2 : l <= 99 ? 3 : 6;
            s = " LAYER";
            core::put_int(s, l, w);
            s += " =";
            core::put_int(s, equal_to, w);
            out.line(s);
            continue;
        }
        const int d = distinct++;
        if (d >= Max_Unique_Layers) break;
        s = " LAYER";
        core::put_int(s, l, 6);
        out.line(s);
        out.line("!Layer symmetry   ");
        out.line(" LSYM   " +
                 core::fixed(m.layer_symmetry[at(d)] == 1 ? "CentroSymmetric" : "None", 80));
        out.line("");
        out.line("!Atom name   number   x         y         z         Biso      Occ  ");
        const int atoms = std::clamp(m.layer_atom_count[at(d)], 0, Max_Layer_Atoms);
        const double to_fraction = m.coordinates_in_phases ? 1.0 / m.two_pi : 1.0;
        for (int a = 0; a < atoms; ++a) {
            const auto& xyz = m.atom_xyz[at(d)][at(a)];
            s = " Atom " + core::fixed(m.atom_label[at(d)][at(a)], 4);
            core::put_int(s, m.atom_number[at(d)][at(a)], 9);
            for (double c : xyz) put_real(s, c * to_fraction, 10, 5);
            put_real(s, m.atom_B[at(d)][at(a)], 10, 5);
            put_real(s, m.atom_occupancy[at(d)][at(a)], 10, 5);
            out.line(s);
            s = std::string(19, ' ');
            put_reals(s, tab.atom_code[at(d)][at(a)], 10, 2);
            out.line(s);
        }
    }

    // ---- STACKING ----
    out.line("  ");
    out.line(" STACKING");
    out.line("!stacking type");
    if (in.explicit_) {
        out.line(" EXPLICIT ");
        if (m.seq_semirandom) {
            out.line("!number of layers");
            s = " SEMIRANDOM ";
            put_real(s, m.l_cnt, 6, 1);
            out.line(s);
            // A semi-random block read without its SEQ line has no rule to
            // write: a line of zeros would not read back.
            if (in.seq_rule_count > 0) {
                s = " SEQ";
                for (int v : m.seq_rule) core::put_int(s, v, 5);
                out.line(s);
            }
        } else if (m.seq_specific) {
            out.line(" SPECIFIC");
            // Three columns keep layer numbers of two digits apart.
            const int count =
                std::clamp(static_cast<int>(std::lround(in.layer_cnt)), 0, Input_Sequence_Layers);
            std::vector<core::Fmt_Value> layers;
            for (int k = 0; k < count; ++k)
                layers.emplace_back(static_cast<long long>(in.layer_sequence[at(k)]));
            if (!layers.empty()) out.list("(25I3)", layers);
        } else if (m.seq_random) {
            out.line("!number of layers");
            s = " RANDOM ";
            put_real(s, m.l_cnt, 6, 1);
            out.line(s);
        }
    } else {
        out.line(" RECURSIVE");
        out.line("!number of layers");
        // A crystal read as infinitely thick because its count reached the
        // reader's limit keeps that count and its code: only the word
        // INFINITE stands without them.
        if (in.inf_thick && m.l_cnt < Infinite_Layer_Count) {
            out.line(" INFINITE");
        } else {
            s.clear();
            put_real(s, m.l_cnt, 6, 1);
            out.line(s);
            s.clear();
            put_real(s, gc[Layers_Slot], 6, 1);
            out.line(s);
        }
    }

    // ---- TRANSITIONS ----
    out.line("  ");
    out.line(" TRANSITIONS");
    for (int i = 0; i < types; ++i) {
        out.line("  ");
        out.line("  ");
        for (int j = 0; j < types; ++j) {
            s = "!layer ";
            core::put_int(s, i + 1, 2);
            s += " to layer ";
            core::put_int(s, j + 1, 2);
            out.line(s);
            s = "LT ";
            put_real(s, m.alpha_ij[at(j)][at(i)], 12, 6);
            for (double r : m.R_ij[at(j)][at(i)]) put_real(s, r, 12, 6);
            out.line(s);
            const auto& code = tab.trans_code[at(i)][at(j)];
            s.clear();
            put_real(s, code[0], 15, 2);
            put_reals(s, std::span<const float>(code).subspan(1, 3), 12, 2);
            out.line(s);
            // The file's order of the components: 11, 22, 33, 12, 31, 23.
            s = "FW ";
            for (const auto* fw : {&m.FW_11, &m.FW_22, &m.FW_33, &m.FW_12, &m.FW_31, &m.FW_23})
                put_real(s, (*fw)[at(j)][at(i)], 12, 6);
            out.line(s);
            s.clear();
            put_real(s, code[4], 15, 2);
            put_reals(s, std::span<const float>(code).subspan(5, 5), 12, 2);
            out.line(s);
        }
    }

    // ---- CALCULATION ----
    const optim::Fit_Conditions& fit = run.fit_conditions;
    out.line("  ");
    out.line(" CALCULATION  ");
    out.line(" LMA");
    if (fit.limit_changes) {
        s = " BOXP    ";
        put_real(s, fit.change_limit_percent, 5, 2);
        out.line(s);
    }
    s = " Corrmax    ";
    put_count(s, fit.corr_threshold, 4);
    out.line(s);
    s = " Maxfun     ";
    put_count(s, fit.max_cycles, 4);
    out.line(s);
    s = " Tol     ";
    put_g(s, fit.tolerance, 14, 6);
    out.line(s);
    s = " Nprint     ";
    put_count(s, fit.print_interval, 2);
    out.line(s);
    // The range the fit calculated: a refinement continued from this file
    // calculates the same points (without it the observed abscissas would
    // be the calculated ones, which moves the interpolation of a shifted
    // pattern).
    if (run.powder_range_given) {
        s = " Powder ";
        put_real(s, run.th2_range_deg[0], 12, 5);
        put_real(s, run.th2_range_deg[1], 12, 5);
        put_real(s, run.th2_range_deg[2], 12, 6);
        out.line(s);
    }
    if (run.replace_files) out.line(" Replace_Files");

    // ---- EXPERIMENTAL ----
    out.line("  ");
    out.line(" EXPERIMENTAL");
    out.line("!Filename                    Scale factor     code");
    const std::string pattern_word = name_word(exp.pattern_file);
    s = " File  " + at_least(pattern_word, 20);
    put_g(s, in.Scale_Factor, 14, 6);
    put_real(s, gc[0], 9, 2);
    out.line(within_line(s, " File " + pattern_word + compact_numbers(in.Scale_Factor, gc[0])));
    if (exp.exp_streak) {
        s = "EXPSTREAK";
        put_count(s, m.h_streak, 3, true);
        put_count(s, m.k_streak, 3, true);
        out.line(s);
    }
    if (!exp.excluded_regions.empty()) {
        s = " Excluded_Regions  ";
        put_count(s, static_cast<long long>(exp.excluded_regions.size()), 2);
        out.line(s);
        for (const auto& region : exp.excluded_regions) {
            s.clear();
            put_reals(s, region, 10, 4);
            out.line(s);
        }
    }
    out.line(" Fformat  " + at_least(core::trim(exp.pattern_format), 20));
    if (in.bgr_inter) {
        out.line("!Linear interpolation");
        const std::string word = name_word(exp.bgr_inter_file);
        out.line(within_line(" BgrInter    " + at_least(word, 20), " BgrInter " + word));
    }
    const int n_cheb = std::clamp(in.n_cheb, 0, Input_Chebyshev_Terms);
    if (in.bgr_cheb) {
        out.line("!Polynomial  Number of coefficients");
        s = " BgrCheb          ";
        put_count(s, in.n_cheb, 2);
        out.line(s);
        out.line("!Chebychev Polynomial coefficients");
        // Eleven fields of twelve columns fill the 132 characters the reader
        // keeps of a line; more coefficients go on in further lines.
        out.list("(11F12.5)", as_values(std::span<const float>(in.cheb_coeff).first(at(n_cheb))));
        out.list("(11F12.2)", as_values(globals(Chebyshev_Slot + 1, n_cheb)));
    }
    out.line("!Number of background patterns");
    s = " BgrNum ";
    put_count(s, in.n_bgr_patterns, 2);
    out.line(s);
    if (in.bgr_patterns) {
        const bool any_hkl = std::any_of(in.bgr_hkl_file.begin(), in.bgr_hkl_file.end(),
                                         [](const std::string& f) { return !core::is_blank(f); });
        out.line(any_hkl
                     ? "!Pattern file           Filename      Scale factor     code        hkl-file"
                     : "!Pattern file           Filename      Scale factor     code");
        const int patterns = std::clamp(in.n_bgr_patterns, 0, Input_Background_Patterns);
        for (int k = 0; k < patterns; ++k) {
            const std::string word = name_word(in.bgr_file[at(k)]);
            const float code = gc[at(Chebyshev_Slot + n_cheb + k)];
            const std::string hkl = core::is_blank(in.bgr_hkl_file[at(k)])
                                        ? std::string()
                                        : name_word(in.bgr_hkl_file[at(k)]);
            s = " BgrPatt    " + right_justified(word, 20);
            put_g(s, in.bgr_scale[at(k)], 18, 5);
            put_real(s, code, 10, 2);
            s += "    " + hkl;
            out.line(within_line(s, " BgrPatt " + word +
                                        compact_numbers(in.bgr_scale[at(k)], code) +
                                        (hkl.empty() ? "" : " " + hkl)));
        }
    }
    if (non_finite_value) {
        console_line(
            " => ERROR writing the new input file: the model holds a value that is not a finite "
            "number");
        return false;
    }
    return out.ok();
}

}  // namespace kestrel::stackfit
