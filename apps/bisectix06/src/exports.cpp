// SPDX-License-Identifier: GPL-3.0-or-later
// bisectix06: the exports that start a refinement from each solution: the
// control-file question and the instrument menu, the control file, the
// background points, the EXPO input and the instrumental resolution sources.
#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "bisectix.hpp"
#include "kestrel/core/fixed_text.hpp"
#include "kestrel/core/format.hpp"
#include "kestrel/core/units.hpp"

namespace kestrel::bisectix {

using core::fmt_fixed;
using core::fmt_int;

// Turns each solution of the condensed results into input files for a refinement, a control file
// and optionally an EXPO input. The export step first settles the instrument, the resolution and
// the background points in one shared state, then loads each solution into that state's entry. The
// functions that build lines read everything from there and from the program state, so these must
// be filled before they are called. Numbers pass through width checks while the lines are built,
// and a file with a value that does not fit is refused before anything is opened for writing.
Export_State& export_state() {
    static Export_State s;
    return s;
}

namespace {

// The reader and the writer below share this unit, and each closes it before returning; neither
// may be called while the other has it open.
constexpr int Scratch_Unit = 31;

// A question on the console; end of input is a blank answer. Questions that
// end in ": " leave the cursor on their line.
std::string ask(std::string_view question) {
    const bool same_line = question.size() >= 2 && question.substr(question.size() - 2) == ": ";
    std::fputs(std::string(question).c_str(), stdout);
    if (!same_line) std::fputc('\n', stdout);
    // A question without a newline may stay in the output buffer, so it is flushed before the
    // program waits for the answer.
    std::fflush(stdout);
    std::string answer;
    // A failed read also discards whatever was read, so callers handle it like an empty answer and
    // take their default.
    if (core::unit_read_line(core::Stdin_Unit, answer) != 0) answer.clear();
    return answer.substr(0, 256);
}

void warn_line(std::string_view file, int line, std::string_view what) {
    Put_Message_Line(" => Warning: " + std::string(core::trim_right(file)) + " line " + std::to_string(line) + ": " +
                     std::string(what));
}

// Reads a whole text file; false when it cannot be opened.
bool read_lines(const std::string& name, std::vector<std::string>& lines) {
    // Clearing first means that a file that cannot be opened leaves the caller an empty list, not
    // the lines of an earlier file.
    lines.clear();
    if (core::unit_open(Scratch_Unit, name, core::Open_Status::Old, core::Open_Action::Read) != 0) return false;
    std::string rec;
    while (core::unit_read_line(Scratch_Unit, rec) == 0) lines.push_back(rec.substr(0, 256));
    core::unit_close(Scratch_Unit);
    return true;
}

// Reads into a local array and copies it to out only when the whole read succeeds. Callers rely on
// this: after a failure the earlier values are still intact, as several warnings here tell the
// user.
template <std::size_t N>
bool read_reals(std::string_view text, std::array<float, N>& out) {
    std::array<float, N> v{};
    std::array<core::Fmt_Target, N> t;
    for (std::size_t i = 0; i < N; ++i) t[i] = &v[i];
    if (core::list_read(text, t) != 0) return false;
    out = v;
    return true;
}

std::string file_name_only(const std::string& path) {
    std::string file, dir;
    Split_File_Path(path, file, dir);
    return file;
}

// Numbers written into the fields of a file being made: a value too wide
// for its field (which the format layer fills with asterisks) or not finite
// is kept as the first overflow, so that the file is refused whole: its
// readers take the fields by column, and a field of asterisks does not read.
class Checked_Fields {
public:
    // The text is returned even when the value does not fit, so whoever builds a file has to look
    // at the recorded overflow before writing it.
    std::string fixed(std::string_view field, double v, int w, int d) {
        check(field, v, w, d);
        return fmt_fixed(v, w, d);
    }
    std::string integer(std::string_view field, long long v, int w) {
        // A width of 0 means that nothing has overflowed yet; once set, later misfits no longer
        // replace the first one.
        if (first.width == 0 && !core::fits_field(v, core::Number_Field::I(w)))
            first = {std::string(field), std::to_string(v), w};
        return fmt_int(v, w);
    }
    Field_Overflow first;

private:
    void check(std::string_view field, double v, int w, int d) {
        if (first.width == 0 && !core::fits_field(v, core::Number_Field::F(w, d))) {
            char text[32];
            // The value is printed in general format, since its own field would show only
            // asterisks and tell the user nothing.
            std::snprintf(text, sizeof text, "%.7g", v);
            first = {std::string(field), text, w};
        }
    }
};

void announce(const std::string& path, std::string_view what) {
    Put_Message_Line("");
    Put_Message_Line(" ==> " + file_name_only(path) + " file has been created (" + std::string(what) + ")");
}

}  // namespace

bool Refuse_Overflowing_File(const std::string& name, const Field_Overflow& overflow) {
    // Width 0 is the mark for no overflow, so false tells the caller to go on and write; true
    // means the file was refused and the message is already out.
    if (overflow.width == 0) return false;
    Put_Message_Line("");
    Put_Message_Line(" ! ERROR WRITING THE " + name + " FILE ! " + overflow.field + " = " + overflow.value +
                     " does not fit its field of " + std::to_string(overflow.width) + " characters");
    Put_Message_Line(" => " + name + " is not written; an earlier file of that name is left as it was");
    // The count is the only trace of a refusal that outlives this call, because the writers return
    // nothing to the export loop.
    ++export_state().files_not_written;
    return true;
}

bool Write_Text_File(const std::string& name, const std::vector<std::string>& lines) {
    std::string msg;
    if (core::unit_open(Scratch_Unit, name, core::Open_Status::Replace, core::Open_Action::Write, &msg) != 0) {
        Put_Message_Line(" ! ERROR WRITING THE " + name + " FILE ! " + msg);
        ++export_state().files_not_written;
        return false;
    }
    int st = 0;
    // After the first failure the remaining records are skipped, so st keeps the status of the
    // write that went wrong.
    for (const auto& l : lines)
        if (st == 0) st = core::unit_write_record(Scratch_Unit, l);
    // A failed write discards the replacement; the close commits it otherwise.
    const int cst = core::unit_close(Scratch_Unit, st == 0);
    // Both statuses matter: every record may have been written and the replacement still fail to
    // take its place when the unit is closed.
    if (st != 0 || cst != 0) {
        Put_Message_Line(" ! ERROR WRITING THE " + name + " FILE ! " + core::unit_last_error());
        ++export_state().files_not_written;
        return false;
    }
    return true;
}

// ---- Resolution sources ---------------------------------------------------------

bool Read_Irf_Keywords() {
    auto& irf = export_state().irf;
    const std::string name(core::trim_right(state().par.irf_file));
    // Only this flag is reset. A keyword that the file does not contain leaves its field as it
    // was, zero on a first reading.
    irf.read_ok = false;
    std::vector<std::string> lines;
    if (!read_lines(name, lines)) {
        Put_Message_Line(File_Error_Text(name, 0));
        return false;
    }
    // Line 1 is a title.
    for (std::size_t n = 1; n < lines.size(); ++n) {
        const int line_no = static_cast<int>(n) + 1;
        const std::string l = core::adjustl(lines[n]);
        if (!l.empty() && (l[0] == '!' || l[0] == '#')) continue;
        // Keywords are the first four characters after leading blanks, and the values start right
        // behind them, with or without a separating blank.
        const std::string key = l.substr(0, 4), values = l.size() > 4 ? l.substr(4) : std::string();
        // A keyword line whose values do not read costs only a warning; its field keeps the
        // previous value and the reading goes on.
        auto not_read = [&] { warn_line(name, line_no, "the values of " + key + " do not read; line ignored"); };
        if (key == "JOBT") {
            // Only the start of the word counts, in all lower or all upper case, so "neutrons"
            // sets 1; a word that matches neither form leaves the job unchanged.
            const std::string t(core::trim(values));
            const std::string w = t.substr(0, t.find(' '));
            if (w.empty())
                Put_Message_Line(" !! JOBT item not defined !!");
            else if (w.rfind("neu", 0) == 0 || w.rfind("NEU", 0) == 0)
                irf.job = 1;
            else if (w.rfind("xr", 0) == 0 || w.rfind("XR", 0) == 0)
                irf.job = 0;
        } else if (key == "THRG") {
            if (!read_reals(values, irf.angular_range)) not_read();
        } else if (key == "CTHM") {
            std::array<float, 1> v{};
            if (read_reals(values, v)) irf.cthm = v[0]; else not_read();
        } else if (key.substr(0, 3) == "RKK") {
            // Recognised; its value is not used.
        } else if (key == "GEOM") {
            const std::string t(core::trim(values));
            const std::string w = t.substr(0, std::min(t.find(' '), std::size_t{32}));
            auto is = [&](std::string_view low, std::string_view up) {
                return w.rfind(low, 0) == 0 || w.rfind(up, 0) == 0;
            };
            // Finds the word in the whole line and reads the number behind it. In "GEOM psd 120.0"
            // the word starts at position 5, and position 8 onward is read. One length serves for
            // both spellings, so the two arguments must be equally long.
            auto number_after = [&](std::string_view low, std::string_view up) {
                auto p = l.find(low);
                std::size_t len = low.size();
                if (p == std::string::npos) p = l.find(up);
                if (p == std::string::npos) return;
                std::array<float, 1> v{};
                if (read_reals(std::string_view(l).substr(p + len), v)) irf.psd_value = v[0];
                else not_read();
            };
            if (is("brag", "BRAG") || is("deby", "DEBY")) {
                // These codes are written unchanged into the Ilo column of the control file, so
                // they have to follow that file's numbering.
                irf.geometry_code = 0;
            } else if (is("sync", "SYNC")) {
                irf.geometry_code = 3;
            } else if (is("psd", "PSD")) {
                irf.geometry_code = 1;
                number_after("psd", "PSD");
            } else if (is("trmb", "TRMB")) {
                irf.geometry_code = 2;
            } else if (is("trmf", "TRMF")) {
                irf.geometry_code = 4;
                number_after("trmf", "TRMF");
            }
        } else if (key == "PROF") {
            int npr = 0;
            std::array<float, 3> pv{};
            // The four values go to locals first, so that a line that fails halfway changes
            // neither the profile number nor the shape values.
            const core::Fmt_Target t[] = {&npr, &pv[0], &pv[1], &pv[2]};
            if (core::list_read(values, t) == 0) {
                irf.npr = npr;
                // With profile 7 the number is taken over but the three values are not;
                // profile_values stays as it was.
                if (npr != 7) irf.profile_values = pv;
            } else {
                not_read();
            }
        } else if (key == "ASYM") {
            if (!read_reals(values, irf.asymmetry)) not_read();
        } else if (key == "WAVE") {
            if (!read_reals(values, irf.wavelengths)) not_read();
        } else {
            // The resolution line ends the reading: a word that starts it is
            // most often a keyword mistyped, and the lines after it are not read.
            if (!read_reals(l, irf.resolution_values)) {
                // The first word, up to a blank, comma or tab, decides which warning is given: one
                // that begins with a letter is reported as a probable misspelt keyword, anything
                // else as unreadable numbers.
                const std::string word = l.substr(0, l.find_first_of(" ,\t"));
                if (!word.empty() && std::isalpha(static_cast<unsigned char>(word[0])))
                    warn_line(name, line_no,
                              "\"" + word + "\" is no keyword of a resolution file; the line is taken as the "
                              "resolution line, which ends the reading, and its values do not read: the resolution "
                              "stays as it was");
                else
                    warn_line(name, line_no, "U V W X Y and a sixth value do not read; the resolution stays as it was");
            }
            // For these profiles the values of the PROF line take precedence over those of the
            // resolution line. "PROF 5 0.3 0.02 0" puts 0.02 in place of X. This has to follow the
            // read above, which would otherwise overwrite it.
            if (irf.npr == 5 || irf.npr == 12) irf.resolution_values[3] = irf.profile_values[1];
            if (irf.npr == 6) {
                irf.resolution_values[3] = irf.profile_values[1];
                irf.resolution_values[4] = irf.profile_values[2];
            }
            // The flag and the true result say that the resolution line was reached, not that its
            // numbers were readable; a warning covers that case.
            irf.read_ok = true;
            return true;
        }
    }
    Put_Message_Line(File_Error_Text(name, static_cast<int>(lines.size()) + 1));
    Put_Message_Line(" => the file ends before its resolution line (U V W X Y ...)");
    return false;
}

void Get_Resolution_UVW() {
    auto& ex = export_state();
    // The flag is cleared first, so a failure on both routes below leaves it false and the export
    // step stops there.
    ex.own_uvw_ok = false;
    // The settings file comes first and the question is the fallback. An unset or blank variable,
    // a missing file or key and unreadable values all lead to the question.
    const char* env = std::getenv("TRACEWELL");
    const std::string dir = env ? std::string(core::trim(env)) : std::string();
    if (!dir.empty()) {
        const std::string name = (std::filesystem::path(dir) / "tracewell.set").string();
        std::vector<std::string> lines;
        if (core::file_exists(name) && read_lines(name, lines)) {
            std::size_t cursor = 0;
            std::string key = "MY RESOLUTION PARAMETERS (U,V,W", found;
            if (Find_Settings_Key(lines, cursor, key, found)) {
                while (cursor < lines.size() && core::adjustl(lines[cursor]).rfind('!', 0) == 0) ++cursor;
                std::array<float, 3> uvw{};
                // The cursor now stands on the first line that does not start with an exclamation
                // mark, or at the end of the file, hence the bound test before the line is read.
                if (cursor < lines.size() && read_reals(lines[cursor], uvw)) {
                    ex.own_uvw = uvw;
                    ex.own_uvw_ok = true;
                    return;
                }
                if (cursor < lines.size())
                    warn_line(name, static_cast<int>(cursor) + 1, "U, V, W do not read");
                else
                    warn_line(name, static_cast<int>(cursor) + 1, "the file ends before U, V, W");
            }
        }
    }
    // The whole answer is read: three numbers in free format.
    const std::string answer = ask(" => Enter U,V,W instrumental resolution parameters: ");
    // A blank answer, which includes the end of input, counts as valid and selects U = 0, V = 0, W
    // = 0.02.
    if (core::is_blank(answer)) {
        ex.own_uvw = {0.0f, 0.0f, 0.02f};
        ex.own_uvw_ok = true;
        return;
    }
    std::array<float, 3> uvw{};
    if (read_reals(answer, uvw)) {
        ex.own_uvw = uvw;
        ex.own_uvw_ok = true;
    } else {
        Put_Message_Line(" => U, V, W not read from the answer: " + std::string(core::trim_right(answer)));
    }
}

// ---- Background points and EXPO input ---------------------------------------------

void Load_Background_Points(const std::string& code) {
    auto& bg = export_state().background;
    const auto& o = state().obs;
    const std::string name = code + "_background.xy";
    // The points live in the shared state, so an earlier load is wiped before new ones are
    // appended.
    bg = Background_Points{};
    if (!core::file_exists(name)) {
        // The observed lines, in input order, at their two-theta.
        for (int i = 1; i <= o.n_raw; ++i) {
            // Positions may be given in another unit than two-theta, while the background block is
            // written in two-theta, so each one is converted.
            bg.abscissas.push_back(Two_Theta_Of_Position(o.raw[i]));
            bg.values.push_back(o.value3[i]);
        }
        bg.count = o.n_raw;
        bg.available = true;
        return;
    }
    std::vector<std::string> lines;
    // The file exists but cannot be opened: this ends the run instead of falling back on the
    // observed lines.
    if (!read_lines(name, lines)) Report_File_Error(name, 0);
    bool full = false;
    for (std::size_t n = 0; n < lines.size(); ++n) {
        const std::string l = core::adjustl(lines[n]);
        if (l.empty() || l[0] == '!' || l[0] == '#') continue;
        std::array<float, 2> xy{};
        // A bad line is reported and passed over, so the points on either side of it are still
        // used.
        if (!read_reals(l, xy)) {
            warn_line(name, static_cast<int>(n) + 1, "not two numbers; line skipped");
            continue;
        }
        // Only accepted points count towards the limit; comments and unreadable lines use up none
        // of it. Reading goes on past the limit, and the flag reduces the excess to a single
        // warning.
        if (bg.count == Max_Background_Points) {
            full = true;
            continue;
        }
        bg.abscissas.push_back(xy[0]);
        bg.values.push_back(xy[1]);
        ++bg.count;
    }
    // The message spells the limit out, so a change of Max_Background_Points has to be made here
    // as well.
    if (full) Put_Message_Line(" => Warning: " + name + " holds more than 500 points; the first 500 are used");
    // A file without a single usable point leaves this false, and the control file then gets
    // background coefficients instead of a point list.
    bg.available = bg.count > 0;
}

void Ask_Expo_Questions() {
    auto& par = state().par;
    const auto& e = export_state().entry;
    Put_Message_Line(" => Creation of an input file for EXPO ");
    std::string a = ask(" => Name of the structure: ");
    // The answers are stored in the search parameters, where the function that builds the EXPO
    // lines picks them up; each blank answer is replaced by a usable default.
    par.structure = core::is_blank(a) ? "expo structure" : a;
    a = core::adjustl(ask(" => The current Space group is: " + std::string(core::trim_right(e.laue_symbol)) +
                          "  accept it? (y/n): "));
    // Only an answer that begins with n or N asks for another group. A blank one, or the end of
    // input, accepts the symbol of the current solution, which must therefore be loaded already.
    if (!a.empty() && (a[0] == 'n' || a[0] == 'N')) {
        a = ask(" => Space group: ");
        par.space_group = core::is_blank(a) ? "P 21 21 21" : a;
    } else {
        par.space_group = e.laue_symbol;
    }
    a = ask(" => Cell content: ");
    par.cell_content = core::is_blank(a) ? "C4 O6 H9 N1" : a;
}

std::vector<std::string> Expo_Input_Lines(float wavelength, Field_Overflow* overflow) {
    const auto& par = state().par;
    const auto& c = export_state().entry.cell_parameters;
    auto t = [](const std::string& s) { return std::string(core::trim_right(s)); };
    Checked_Fields f;
    const std::string wave = "   wave  " + f.fixed("wave", wavelength, 9, 6);
    std::string cell = "   cell  ";
    // The order matches cell_parameters, so that a refusal names the right parameter.
    static constexpr const char* Names[6] = {"a", "b", "c", "alpha", "beta", "gamma"};
    // Six decimals in 11 columns leave room for four digits before the point: 9999.999999 fits,
    // and 10000 is recorded as an overflow.
    for (int k = 0; k < 6; ++k) cell += f.fixed(Names[k], c[k], 11, 6);
    // This is copied after the last checked number. The lines are returned in any case, so a
    // caller that passes no overflow gets no sign of a misfit.
    if (overflow) *overflow = f.first;
    return {"%struct  " + t(par.structure),
            "%job     " + t(par.structure),
            "%init",
            "%data",
            "   cont  " + t(par.cell_content),
            wave,
            cell,
            "   space " + t(par.space_group),
            "   ref2  expo.hkl",
            "%continue"};
}

void Write_Expo_Input(const std::string& name, float wavelength) {
    Field_Overflow overflow;
    const auto lines = Expo_Input_Lines(wavelength, &overflow);
    // The test comes before the file is opened, so a refused solution never touches an existing
    // file of that name.
    if (Refuse_Overflowing_File(name, overflow)) return;
    if (Write_Text_File(name, lines)) announce(name, "EXPO input file");
}

// ---- Control file -------------------------------------------------------------------

std::vector<std::string> Pcr_Template_Lines(bool neutron, int instrument_code, Field_Overflow* overflow) {
    const auto& st = state();
    const auto& par = st.par;
    const auto& o = st.obs;
    const auto& ex = export_state();
    const auto& irf = ex.irf;
    const auto& bg = ex.background;
    const auto& e = ex.entry;

    // Template values.
    int Job = 0, Npr = 0, Ilo = 0;
    float Shape1 = 0, Wdt = 0, Scale = 0, Cthm = 0, U = 0, V = 0, W = 0, X = 0, Y = 0;
    float lambda1 = par.lambda1, Lambda2 = par.lambda2, Ratio = par.ratio, PSD = 0;
    float Asy3 = 0, Asy4 = 0, AsyLim = 30.0f;
    // Code -1 stands for a resolution file; its values must have been read into the shared state
    // before this call.
    const bool from_irf = instrument_code == -1;
    if (from_irf) {
        Job = irf.job;
        Npr = irf.npr;
        Shape1 = irf.profile_values[0];
        // The peak width factor follows the profile number: 3 for profile 0, 8 for 5, 10 for 7 and
        // 7 for the others.
        Wdt = Npr == 0 ? 3.0f : Npr == 5 ? 8.0f : Npr == 7 ? 10.0f : 7.0f;
        Scale = Job == 1 ? 1.0f : 0.0001f;
        Cthm = irf.cthm;
        U = irf.resolution_values[0];
        V = irf.resolution_values[1];
        W = irf.resolution_values[2];
        X = irf.resolution_values[3];
        Y = irf.resolution_values[4];
        // The three values of the WAVE line are the two wavelengths and their ratio, in that
        // order, and they replace those of the indexing run.
        lambda1 = irf.wavelengths[0];
        Lambda2 = irf.wavelengths[1];
        Ratio = irf.wavelengths[2];
        Ilo = irf.geometry_code;
        PSD = irf.psd_value;
        Asy3 = irf.asymmetry[0];
        Asy4 = irf.asymmetry[1];
        AsyLim = irf.asymmetry[2];
    } else {
        // One row of U, V, W per instrument code, starting at code 1. The last row of each table
        // belongs to the user's own instrument, whose values come from own_uvw instead.
        static constexpr float X_Uvw[3][3] = {{0.008f, -0.008f, 0.009f}, {0.0f, 0.0f, 0.002f}, {0, 0, 0}};
        static constexpr float N_Uvw[5][3] = {{0.113f, -0.208f, 0.223f}, {0.81f, -0.28f, 0.08f},
                                              {0.306f, -0.468f, 0.236f}, {0.086f, -0.229f, 0.254f}, {0, 0, 0}};
        Job = neutron ? 1 : 0;
        Npr = neutron ? 0 : 5;
        Shape1 = neutron ? 0.0f : 0.25f;
        Wdt = neutron ? 3.0f : 7.0f;
        Scale = neutron ? 1.0f : 0.0001f;
        // Only X-ray instruments other than code 2 can get 0.79, and only if the two wavelengths
        // agree within 0.0001; otherwise the value is 0.
        Cthm = neutron || instrument_code == 2 ? 0.0f
               : std::fabs(par.lambda1 - par.lambda2) < 0.0001f ? 0.79f
                                                                : 0.0f;
        const bool own = instrument_code == (neutron ? 5 : 3);
        // The code is clamped to the table, so code 0 uses the first row and no code can index
        // outside it. Neutron code 3 gives k = 2, the row that starts with 0.306.
        const int k = std::min(std::max(instrument_code, 1), neutron ? 5 : 3) - 1;
        const float* uvw = own ? ex.own_uvw.data() : neutron ? N_Uvw[k] : X_Uvw[k];
        U = uvw[0];
        V = uvw[1];
        W = uvw[2];
    }
    // Nph and Nex announce one phase and two excluded regions; both have to agree with the blocks
    // written further down.
    const int Nph = 1, Nex = 2, Prf = 3, NCY = 10, n_refined = 0;
    const float Bkpos = 40.0f, muR = 0.0f, Rpolarz = 0.0f, Eps = 0.3f, R = 1.0f, Pref1 = 1.0f;

    // Excluded regions around the observed range, in two-theta.
    float pmin = 0, pmax = 0;
    for (int i = 1; i <= o.n_raw; ++i) {
        // Each position is converted before it is compared: the lines are in file order, and
        // two-theta may fall as the input value rises, as it does for d-spacings.
        const float p = Two_Theta_Of_Position(o.raw[i]);
        if (i == 1 || p < pmin) pmin = p;
        if (i == 1 || p > pmax) pmax = p;
    }
    const float r = pmax - pmin;
    // A tenth of the observed span is added on both sides. Lines from 20 to 120 give 10 and 130;
    // lines from 10 to 110 give 0 and 120, and the lower end is then raised to 0.1.
    float low = pmin - r / 10.0f, high = pmax + r / 10.0f;
    if (low <= 0.0f) low = 0.1f;
    if (high >= 180.0f) high = 179.9f;

    Checked_Fields f;
    auto i4 = [&](std::string_view name, long long v) { return f.integer(name, v, 4); };
    std::vector<std::string> L;
    L.push_back("COMM WBisectix04 solution (Automatic generated PCR file)");
    L.push_back("!Job Npr Nph Nba Nex Nsc Nor Dum Iwg Ilo Ias Res Ste Nre Cry Uni Cor Opt Aut");
    // Nba is the number of points listed below, or 0 to announce coefficients instead; a count
    // that differs from the list would make the reader take the wrong lines.
    L.push_back(i4("Job", Job) + i4("Npr", Npr) + i4("Nph", Nph) + i4("Nba", bg.available ? bg.count : 0) +
                i4("Nex", Nex) + "   0   1   1   0" + i4("Ilo", Ilo) +
                (bg.available ? "   1   0   0   0   0   0   0   0   1" : "    1   0   0   0   0   0   0   0   1"));
    L.push_back("!");
    L.push_back("!Ipr Ppl Ioc Mat Pcr Ls1 Ls2 Ls3 Syo Prf Ins Rpa Sym Hkl Fou Sho Ana ");
    {
        std::string l;
        static constexpr const char* Names[17] = {"Ipr", "Ppl", "Ioc", "Mat", "Pcr", "Ls1", "Ls2", "Ls3", "Syo",
                                                  "Prf", "Ins", "Rpa", "Sym", "Hkl", "Fou", "Sho", "Ana"};
        // Values and names are matched by position. INSTRM is the one entry that comes from the
        // run: the export step reads it from the condensed results beforehand.
        const int values[17] = {0, 0, 1, 0, 1, 0, 0, 0, 0, Prf, par.INSTRM, 0, 0, -2, 0, 0, 0};
        for (int k = 0; k < 17; ++k) l += i4(Names[k], values[k]);
        L.push_back(l);
    }
    L.push_back("! >>> WARNING: Please check CTHM value  <<<");
    L.push_back("! lambda1 Lambda2    Ratio   Bkpos    Wdt    Cthm     muR   AsyLim   Rpolarz");
    {
        std::string l = f.fixed("lambda1", lambda1, 9, 6) + f.fixed("Lambda2", Lambda2, 9, 6);
        for (auto [name, v] : {std::pair{"Ratio", Ratio}, {"Bkpos", Bkpos}, {"Wdt", Wdt}, {"Cthm", Cthm},
                               {"muR", muR}, {"AsyLim", AsyLim}, {"Rpolarz", Rpolarz}})
            l += f.fixed(name, v, 8, 4);
        L.push_back(l);
    }
    L.push_back("!");
    L.push_back("!NCY  Eps R_at R_an R_pr R_gl     Thmin      Step     Thmax       PSD    Sent0");
    {
        std::string l = i4("NCY", NCY);
        // These constants are known to fit, so they bypass the check that the variable numbers go
        // through.
        for (float v : {Eps, R, R, R, R}) l += fmt_fixed(v, 5, 2);
        if (from_irf) {
            l += f.fixed("Thmin", irf.angular_range[0], 10, 4) + f.fixed("Step", irf.angular_range[1], 10, 4) +
                 f.fixed("Thmax", irf.angular_range[2], 10, 4);
            l += f.fixed("PSD", PSD, 10, 2);
        } else {
            // Without an instrument file the refinement still needs a range:
            // the one left between the excluded regions, on a step usual for
            // the radiation, widened to whole steps.
            const float step = neutron ? 0.05f : 0.02f;
            // With a step of 0.02, low = 10.013 becomes 10.00 and high = 130.013 becomes 130.02.
            // The outer limits keep the range at least one step away from 0 and 180.
            const float thmin = std::max(step, std::floor(low / step) * step);
            const float thmax = std::min(180.0f - step, std::ceil(high / step) * step);
            l += f.fixed("Thmin", thmin, 10, 4) + fmt_fixed(step, 10, 4) + f.fixed("Thmax", thmax, 10, 4);
            l += fmt_fixed(0.0f, 10, 2) + fmt_fixed(0.0f, 10, 2);
        }
        L.push_back(l);
    }
    L.push_back("!");
    // The availability flag chooses between this list and the two coefficients after the zero
    // line, so exactly one of the two blocks is written, in line with Nba.
    if (bg.available) {
        L.push_back("! >>> WARNING: Select manually background points to improve the quality of the background <<<");
        L.push_back("!  2Theta/TOF   Background");
        for (int i = 0; i < bg.count; ++i) {
            // The point's number becomes part of the field name, so a refusal tells the user which
            // of up to 500 points to correct.
            const std::string point = " of background point " + std::to_string(i + 1);
            L.push_back(f.fixed("2Theta/TOF" + point, bg.abscissas[i], 13, 3) +
                        f.fixed("Background" + point, bg.values[i], 13, 3));
        }
    }
    L.push_back("!");
    L.push_back("! >>> WARNING: Extend the angular range to the whole measured pattern <<<");
    L.push_back("! Excluded regions (LowT  HighT)");
    // The two regions run from 0 to low and from high to 180, which leaves the observed lines and
    // their margins in between.
    L.push_back(fmt_fixed(0.0, 12, 2) + f.fixed("HighT of the first excluded region", low, 12, 2));
    L.push_back(f.fixed("LowT of the second excluded region", high, 12, 2) + fmt_fixed(180.0, 12, 2));
    L.push_back("!");
    L.push_back(fmt_int(n_refined, 4) + std::string(10, ' ') + "!Number of refined parameters");
    L.push_back("!");
    L.push_back("!  Zero   Code   Sycos    Code   Sysin    Code  Lambda     Code");
    {
        std::string l = f.fixed("Zero", e.zero_shift, 8, 4);
        for (int k = 0; k < 5; ++k) l += "  " + fmt_fixed(0.0, 8, 4);
        L.push_back(l);
    }
    if (!bg.available) {
        L.push_back("!");
        L.push_back("! Background coefficients");
        L.push_back("   50.0");
        L.push_back("    0.0");
    }
    L.push_back("!");
    L.push_back(" phase 1:");
    L.push_back("!");
    L.push_back("!Nat Dis Mom Pr1 Pr2 Pr3 Jbt Irf Isy Str Furth     ATZ   Nvk Npr More");
    {
        std::string l = fmt_int(0, 4) + fmt_int(0, 4) + fmt_int(0, 4);
        for (int k = 0; k < 3; ++k) l += fmt_fixed(0.0, 4, 1);
        for (int v : {2, 0, 0, 0, 0}) l += fmt_int(v, 4);
        // The profile number appears in the first number line and again here for the phase; both
        // come from the same variable so that they cannot disagree.
        l += "  " + fmt_fixed(0.0, 10, 2) + fmt_int(0, 4) + i4("Npr", Npr) + fmt_int(0, 4);
        L.push_back(l);
    }
    // Plain ASCII throughout (Laue without its diaeresis), so that the file
    // reads the same in every encoding the user's tools assume.
    L.push_back("! >>> WARNING: The following space group corresponds to the Laue group     <<<");
    L.push_back("! >>> in the crystal system that has been found by Bisectix06. Please check  <<<");
    L.push_back("! >>> carrefully possible extinctions and Bravais lattice to find the      <<<");
    L.push_back("! >>> correct space group.                                                 <<<");
    // The symbol is brought to 32 characters so that the remark behind it starts in the same
    // column whatever the symbol's length.
    L.push_back(core::fixed(e.laue_symbol, 32) + std::string(10, ' ') + "<--Space group symbol");
    L.push_back("!  Scale       Shape1      Bov     Str1     Str2     Str3    Strain-Model");
    L.push_back(core::fmt_general(Scale, 12, 5) + " " + f.fixed("Shape1", Shape1, 5, 2) +
                "   0.0000   0.0000   0.0000   0.0000       0");
    L.push_back("     0.00000    0.00     0.00     0.00     0.00     0.00");
    L.push_back("!      U       V       W         X         Y     GauSiz   LorSiz Size-Model");
    {
        std::string l;
        // The fields are 8 wide with four decimals, so a positive value may have three digits
        // before the point and a negative one two.
        for (auto [name, v] : {std::pair{"U", U}, {"V", V}, {"W", W}, {"X", X}, {"Y", Y}}) l += f.fixed(name, v, 8, 4);
        L.push_back(l + "   0.00000   0.00000   0");
    }
    L.push_back("   0.00    0.00    0.00      0.00      0.00      0.00      0.00");
    L.push_back("!     a          b         c        alpha      beta       gamma");
    {
        std::string l, z;
        static constexpr const char* Names[6] = {"a", "b", "c", "alpha", "beta", "gamma"};
        for (int k = 0; k < 6; ++k) l += f.fixed(Names[k], e.cell_parameters[k], 11, 6);
        for (int k = 0; k < 6; ++k) z += fmt_fixed(0.0, 11, 2);
        L.push_back(l);
        L.push_back(z);
    }
    L.push_back("!  Pref1  Pref2   Asy1    Asy2    Asy3     Asy4");
    {
        std::string l, z;
        l += fmt_fixed(Pref1, 8, 5) + fmt_fixed(0.0, 8, 5) + fmt_fixed(0.0, 8, 5) + fmt_fixed(0.0, 8, 5);
        l += f.fixed("Asy3", Asy3, 8, 5) + f.fixed("Asy4", Asy4, 8, 5);
        for (int k = 0; k < 6; ++k) z += fmt_fixed(0.0, 8, 2);
        L.push_back(l);
        L.push_back(z);
    }
    // Reading the record here, after the last checked field, covers the whole file, cell and
    // asymmetry values included.
    if (overflow) *overflow = f.first;
    return L;
}

void Write_Pcr_Template(const std::string& name, bool neutron, int instrument_code) {
    Field_Overflow overflow;
    const auto lines = Pcr_Template_Lines(neutron, instrument_code, &overflow);
    // A refusal has already been reported and counted, so nothing more is said, and the
    // announcement below appears only for a file really written.
    if (Refuse_Overflowing_File(name, overflow)) return;
    if (Write_Text_File(name, lines)) announce(name, "Kestrel input file");
}

// ---- The export step ----------------------------------------------------------------

void Create_Export_Files(const std::string& code) {
    auto& st = state();
    auto& par = st.par;
    auto& ex = export_state();
    auto& choice = ex.choice;
    // Control files wanted?
    if (!par.pcr_answer_stored) {
        const std::string a = ask(" => Create PCR input files for Kestrel? (y/n): ");
        // Everything except an answer that begins with n or N means yes, including a blank answer
        // and the end of input.
        par.create_PCR_input_file = !(!a.empty() && (a[0] == 'n' || a[0] == 'N'));
    }
    // A refusal ends the whole step, so the EXPO inputs, written in the loop below, are not made
    // either.
    if (!par.create_PCR_input_file) return;
    // Instrument.
    choice = Instrument_Choice{};
    if (!core::is_blank(par.irf_file)) {
        // A resolution file that is already named takes the place of the menu, and no instrument
        // question is asked.
        choice.instrument_code = -1;
        Read_Irf_Keywords();
    } else {
        static constexpr const char* Options[9] = {
            "  Conventionnal powder diffractometer", "  Synchrotron radiation", "  my X-Ray diffractometer",
            "  M5Y (QRM) l=2.343A", "  M3X (QRM) l=2.42A", "  H9Z (QRM) l=1.225A", "  K8H (NFX) l=1.59A",
            "  my neutron diffractometer", "  Read IRF file"};
        std::fputs(" => Select the option among those below (give a number < 10, <cr>=1 ):\n", stdout);
        for (int k = 0; k < 9; ++k) std::fputs((fmt_int(k + 1, 2) + Options[k] + "\n").c_str(), stdout);
        const std::string a = ask(" => Option:");
        // A blank answer keeps option 1. An answer that does not read, or a number outside 1 to 9,
        // ends the step with no file made.
        int option = 1;
        if (!core::is_blank(a)) {
            const core::Fmt_Target t[] = {&option};
            if (core::list_read(a, t) != 0) {
                Put_Message_Line(" => Option not read: " + std::string(core::trim_right(a)) + "; no file exported");
                return;
            }
        }
        if (option < 1 || option > 9) {
            Put_Message_Line(" => No option " + std::to_string(option) + "; no file exported");
            return;
        }
        // Menu options are translated into instrument codes, which start again at 1 for neutrons:
        // option 6 is neutron code 3, and option 9 is -1, the resolution file.
        static constexpr int Codes[9] = {1, 2, 3, 1, 2, 3, 4, 5, -1};
        choice.neutron = option >= 4 && option <= 8;
        if (option == 3 || option == 8) {
            Get_Resolution_UVW();
            // Without usable U, V, W there is nothing sensible to write, so the step ends before
            // any solution is read.
            if (!ex.own_uvw_ok) return;
        } else if (option == 9) {
            par.irf_file = ask(" => Enter the name of the IRF file: ");
            if (!Read_Irf_Keywords()) {
                // Not remembered: the next run would take it in place of the menu.
                par.irf_file.clear();
                return;
            }
        }
        choice.instrument_code = Codes[option - 1];
    }
    // Background points, once for all solutions.
    Load_Background_Points(code);
    // The solutions of the condensed results, read whole first so that a
    // fatal report never finds the file open.
    const std::string ucp = code + ".ucp";
    std::vector<std::string> rows;
    if (!read_lines(ucp, rows)) Report_File_Error(ucp, 0);
    if (rows.size() < 7) Report_File_Error(ucp, static_cast<int>(rows.size()) + 1);
    {
        // The instrument number stands in the three characters after the colon of the fourth row
        // and is needed by every control file, so a failure here ends the run.
        const auto colon = rows[3].find(':');
        if (colon == std::string::npos) Report_File_Error(ucp, 0);
        long long v = 0;
        if (core::fmt_detail::read_int(std::string_view(rows[3]).substr(colon + 1, 3), -99, 999, v) != 0)
            Report_File_Error(ucp, 4);
        par.INSTRM = static_cast<int>(v);
    }
    for (std::size_t r = 7; r < rows.size(); ++r) {
        // Index 7 is the first solution, so i starts at 1. The number follows the row, and a row
        // that is skipped leaves a gap instead of renumbering the files after it.
        const int i = static_cast<int>(r) - 6;
        // This refers to the shared entry itself; the functions that build lines take the solution
        // from there and not from an argument.
        Summary_Entry& e = ex.entry;
        if (!Read_Summary_Entry(rows[r], e, false)) {
            warn_line(ucp, static_cast<int>(r) + 1, "the solution does not read; not exported");
            continue;
        }
        std::string laue, cry_code;
        if (Laue_Symbol_Of_System(e.system_word, laue, cry_code)) e.laue_symbol = laue;
        Write_Pcr_Template(Export_File_Name(code, i, ".pcr"), choice.neutron, choice.instrument_code);
        if (par.create_expo_input_file) {
            // The EXPO input gets the wavelength that the control file of the same solution uses:
            // the first one of the resolution file, or that of the indexing run.
            const float wave = choice.instrument_code == -1 ? ex.irf.wavelengths[0] : par.lambda1;
            // The questions come once per solution, and each round overwrites the previous
            // answers, so the file has to be written before the next round.
            Ask_Expo_Questions();
            Write_Expo_Input(Export_File_Name(code, i, "_expo.in"), wave);
        }
    }
}

}  // namespace kestrel::bisectix
