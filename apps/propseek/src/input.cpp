// SPDX-License-Identifier: GPL-3.0-or-later
// The ".sat" reader: keywords, the satellite list and its conversion to D*
// with errors, the checks and the echo at the head of the listing.
#include <algorithm>  // for std::reverse
#include <cmath>
#include <cstdio>
#include <span>
#include <string>
#include <string_view>

#include "kestrel/core/fixed_text.hpp"
#include "kestrel/core/format.hpp"
#include "kestrel/core/text_utils.hpp"
#include "kestrel/core/text_words.hpp"
#include "kestrel/core/units.hpp"
#include "kestrel/crystal/cell.hpp"
#include "propseek.hpp"
#include "report.hpp"

namespace kestrel::propseek {

namespace {

using core::fmt_fixed;
using core::fmt_int;

constexpr std::size_t line_length = 132;
constexpr float deg_to_rad = 0.017453292f;
constexpr float half_deg_to_rad = 0.008726646f;
constexpr float two_pi = 6.2831855f;

// Reads a list of values; true when every target was filled.
bool read_values(std::string_view text, std::initializer_list<core::Fmt_Target> targets) {
    return core::list_read(text, std::span<const core::Fmt_Target>(targets.begin(), targets.size())) == 0;
}

// A value the line may leave out: Left_Out when the text ends before it,
// Unread when a word there does not read (or is beyond a 32-bit real), Read
// with the value stored otherwise. Only a value left out takes its default.
enum class Optional_Value { Read, Left_Out, Unread };
Optional_Value read_optional(std::string_view text, std::initializer_list<core::Fmt_Target> targets) {
    const std::span<const core::Fmt_Target> t(targets.begin(), targets.size());
    const int status = core::list_read(text, t);
    if (status < 0) return Optional_Value::Left_Out;
    if (status > 0 || !core::targets_finite(t)) return Optional_Value::Unread;
    return Optional_Value::Read;
}

struct Reader {
    Propseek_State& st;
    std::string where(int line_1based) const {
        return " => File: " + std::string(core::trim_right(st.input_name)) + ", line: " + std::to_string(line_1based);
    }
    // A stop: the message and the place on the screen; the reader returns true.
    bool stop(std::string_view message, int line_1based) {
        screen(st, message);
        if (line_1based > 0) screen(st, where(line_1based));
        return true;
    }
};

// V / (a b c) = sqrt(1 - cos^2 alpha - cos^2 beta - cos^2 gamma + 2 cos alpha
// cos beta cos gamma), in double; 0 when the angles span no cell (the
// expression is then 0 or negative). Angles outside 0..180 are no cell either.
double cell_volume_factor(const std::array<float, 3>& angles) {
    for (float a : angles)
        if (!(a > 0.0f && a < 180.0f)) return 0.0;
    constexpr double rad = 3.14159265358979323846 / 180.0;
    const double ca = std::cos(angles[0] * rad), cb = std::cos(angles[1] * rad), cg = std::cos(angles[2] * rad);
    const double d = 1.0 - ca * ca - cb * cb - cg * cg + 2.0 * ca * cb * cg;
    return d > 0.0 ? std::sqrt(d) : 0.0;
}

// The smallest V / (a b c) accepted. The search's reciprocal metric is single
// precision, where the expression under the root carries a rounding error of
// about 5e-7; at the limit (the expression 1e-4) that is 0.5 %. Below it lie
// cells with an angle within 0.57 degrees of 0 or 180, three equal angles
// below 6.2 degrees, or angles summing to within a degree or so of 360; real
// cells lie far above (0.71 at 60, 60, 60 degrees).
constexpr double Min_Cell_Volume_Factor = 1.0e-2;

// D* and its error from a value of the list, with the settings in force.
void convert(const Kvector_Search_Settings& s, int kind, float x, float& P, float& Ds, float& E) {
    const float lam = s.lambda, t = s.tolerance, dtt1 = s.dtt1;
    auto from_dstar = [&](float d) {
        Ds = d;
        if (s.cw) {
            P = 2.0f * std::asin(lam * d / 2.0f) / deg_to_rad;
            E = std::sqrt(4.0f - (lam * d) * (lam * d)) * t * half_deg_to_rad / lam;
        } else {
            P = dtt1 / d;
            E = t * d * d / dtt1;
        }
    };
    switch (kind) {
    case Kind_2Theta: {
        P = x;
        const float th = x * half_deg_to_rad;
        Ds = 2.0f * std::sin(th) / lam;
        E = t * deg_to_rad * std::cos(th) / lam;
        break;
    }
    case Kind_Dstar: from_dstar(x); break;
    case Kind_Q: from_dstar(x / two_pi); break;
    case Kind_D:
        Ds = 1.0f / x;
        if (s.cw) {
            P = 2.0f * std::asin(lam / (2.0f * x)) / deg_to_rad;
            E = std::sqrt(4.0f - (lam * Ds) * (lam * Ds)) * t * half_deg_to_rad / lam;
        } else {
            P = dtt1 * x;
            E = t * dtt1 / (P * P);
        }
        break;
    default:  // TOF
        P = x;
        Ds = dtt1 / x;
        E = dtt1 * t / (x * x);
        break;
    }
}

struct List_Keyword {
    const char* word;
    int kind;
};
constexpr List_Keyword list_keywords[] = {
    {"2THETA_LIST", Kind_2Theta}, {"D*_LIST", Kind_Dstar}, {"Q_LIST", Kind_Q},
    {"D_LIST", Kind_D},           {"TOF_LIST", Kind_TOF},
};

// The echo block; its lines for the screen only when screen_lines is set.
void write_echo(Propseek_State& st, bool screen_lines) {
    const auto& s = st.settings;
    const auto& sat = st.satellites;
    auto L = [&](std::string_view t) { listing(st, t); };
    L("");
    L("");
    L("   *********************************************");
    L("   *            PROGRAM PROPSEEK               *");
    L("   *********************************************");
    L(Attribution_Line);
    L("");
    L(" => Title: " + core::fixed(s.title, 132));
    L(" => NO. of observations:" + fmt_int(sat.N, 5));
    if (s.cw)
        L(" => Angular tolerance (degrees 2theta):" + fmt_fixed(s.tolerance, 8, 4));
    else
        L(" => TOF tolerance (micro-seconds):" + fmt_fixed(s.tolerance, 12, 4));
    L(" => Cell parameters");
    L("              a=" + fmt_fixed(s.cell[0], 10, 4) + "    b=" + fmt_fixed(s.cell[1], 10, 4) + "      c=" +
      fmt_fixed(s.cell[2], 10, 4));
    L("          alpha=" + fmt_fixed(s.cell[3], 10, 4) + " beta=" + fmt_fixed(s.cell[4], 10, 4) + "  gamma=" +
      fmt_fixed(s.cell[5], 10, 4));
    if (s.cw)
        L("     Wavelength=" + fmt_fixed(s.lambda, 8, 5));
    else
        L("     TOF = dtt1 * d,  dtt1=" + fmt_fixed(s.dtt1, 12, 3));
    L("");
    L(" => Number of solutions to be retained: " + fmt_int(s.nsol, 2));
    L(" => Input superstructure reflections:");
    L("");
    L(s.cw ? "     2*Theta      Dstar      Error(Dstar)" : "             TOF       Dstar      Error(Dstar)");
    for (int i = 0; i < sat.N; ++i)
        L("     " + fmt_fixed(sat.P[i], s.cw ? 7 : 12, 3) + "    " + fmt_fixed(sat.Dstar[i], 7, 4) + "    " +
          fmt_fixed(sat.E[i], 7, 4) + fmt_int(i + 1, 5));
    L("");
    L(" => The R_factor used below is defined as:");
    L("    R_factor= Sum[abs{Sobs-Scal(closest)}/Sobs]    S=2sin(Theta)/Lambda=1/d");
    L("    (where the sum is extended to" + fmt_int(sat.N, 3) + " terms)");
    const std::string rexp = " => The expected maximum R-factor for a solution is: " + fmt_fixed(s.R_exp, 10, 4);
    L(rexp);
    if (screen_lines) screen(st, rexp);
    L("");
    L(" => Lattice = " + fmt_int(s.lattice, 2) + " => Harmonic index = " + fmt_int(s.harmonic, 2));
    static constexpr const char* lattice_lines[] = {
        " => Primitive lattice",     " => Rhombohedral lattice on hexagonal indices",
        " => F-Centered lattice",    " => I-Centered lattice",
        " => C-Centered lattice",    " => A-Centered lattice",
        " => B-Centered lattice"};
    L(lattice_lines[s.lattice - 1]);
    if (!s.commensurate) {
        L("");
        L(" => Propagation vector to be searched between:");
        static constexpr const char* axes[] = {"     (Kxmin, Kxmax) =  (", "     (Kymin, Kymax) =  (",
                                               "     (Kzmin, Kzmax) =  ("};
        for (int a = 0; a < 3; ++a)
            L(axes[a] + fmt_fixed(s.k_range[2 * a], 8, 4) + fmt_fixed(s.k_range[2 * a + 1], 8, 4) + ")");
        L("");
    }
    for (int pass = 0; pass < (screen_lines ? 2 : 1); ++pass) {
        auto out = [&](std::string_view t) { pass == 0 ? listing(st, t) : screen(st, t); };
        out("");
        out(" => Writing partial results ...");
        out("");
    }
}

}  // namespace

bool Read_Satellite_Input(Propseek_State& st) {
    Reader r{st};
    const std::string name(core::trim_right(st.input_name));
    if (!core::file_exists(name)) return r.stop(" => Warning! ... File: " + name + ", not found! ", 0);
    int count = 0;
    core::Count_File_Lines(name, count);
    if (count <= 0) return r.stop(" => The file " + name + " contains nothing", 0);
    std::vector<std::string> lines(static_cast<std::size_t>(count), std::string(line_length, ' '));
    core::Read_File_Lines(name, count, lines);

    auto& s = st.settings;
    auto& sat = st.satellites;
    s.title = std::string(132, ' ');
    s.lattice = 1;
    s.nsol = 10;
    s.lambda = 1.0f;
    s.cw = true;
    s.tof = false;
    s.harmonic = 0;
    s.tolerance = 0.3f;
    bool list_read = false;
    int list_line = 0;  // the keyword line of the list read last
    int kdiv_line = 0;
    int cell_line = 0;

    for (int j = 0; j < count; ++j) {
        const int line_no = j + 1;
        const std::string up = core::adjustl(core::Upper_Case(lines[j]));
        const std::size_t p = up.find(' ');
        std::string keyword = up.substr(0, p == std::string::npos ? up.size() : p);
        if (keyword.size() > 15) keyword.resize(15);
        const std::string rest = p == std::string::npos ? std::string() : up.substr(p + 1);

        if (keyword == "TITLE") {
            s.title = core::fixed(rest, 132);
        } else if (keyword == "SPGR") {
            const std::string_view sym = core::trim(rest);
            static constexpr std::string_view letters = "PRFICAB";
            if (!sym.empty()) {
                const std::size_t code = letters.find(sym[0]);
                if (code != std::string_view::npos) s.lattice = static_cast<int>(code) + 1;
            }
        } else if (keyword == "LONG-OUTPUT") {
            s.long_output = true;
            s.short_output = false;
        } else if (keyword == "NO-OUTPUT") {
            s.long_output = s.short_output = false;
        } else if (keyword == "SHORT-OUTPUT") {
            s.long_output = false;
            s.short_output = true;
        } else if (keyword == "NSOL") {
            int n = 0;
            const Optional_Value v = read_optional(rest, {&n});
            if (v == Optional_Value::Unread)
                return r.stop(" => Error reading the number of solutions (NSOL)", line_no);
            s.nsol = v == Optional_Value::Read ? n : 10;
            if (s.nsol < 0 || s.nsol > Max_Solutions)
                return r.stop(" => The number of solutions (NSOL) must lie between 0 and " +
                                  std::to_string(Max_Solutions),
                              line_no);
        } else if (keyword == "K_COMMENSURATE") {
            s.commensurate = true;
        } else if (keyword == "CWTOL" || keyword == "TOFTOL") {
            const bool cw = keyword == "CWTOL";
            float first = 0.0f, second = 0.0f;
            if (!read_values(rest, {&first}))
                return r.stop(cw ? " => Error reading the wavelength in CWTOL" : " => Error reading dtt1 in TOFTOL",
                              line_no);
            if (!(first > 0.0f) || !std::isfinite(first))
                return r.stop(cw ? " => The wavelength must be positive" : " => dtt1 must be positive", line_no);
            float a = 0.0f;
            const Optional_Value v = read_optional(rest, {&a, &second});
            if (v == Optional_Value::Unread)
                return r.stop(cw ? " => Error reading the tolerance in CWTOL" : " => Error reading the tolerance in TOFTOL",
                              line_no);
            s.tolerance = v == Optional_Value::Read ? second : (cw ? 0.3f : 20.0f);
            (cw ? s.lambda : s.dtt1) = first;
            s.cw = cw;
            s.tof = !cw;
            // A list is converted with the values in force at its place: the
            // wavelength (or dtt1) and tolerance given here after it do not
            // reach it, which is said.
            if (list_read) {
                screen(st, " => Warning! " + keyword + " comes after the list of line " + std::to_string(list_line) +
                               ", which was converted with the values in force there: its values do not reach "
                               "that list");
                screen(st, r.where(line_no));
            }
        } else if (keyword == "CELL") {
            auto& c = s.cell;
            if (!read_values(rest, {&c[0], &c[1], &c[2], &c[3], &c[4], &c[5]}))
                return r.stop(" => Error reading the cell parameters", line_no);
            s.cell_read = true;
            cell_line = line_no;
        } else if (keyword == "HARMONIC") {
            if (!read_values(rest, {&s.harmonic})) return r.stop(" => Error reading the HARMONIC value", line_no);
        } else if (keyword == "K_RANGE") {
            auto& k = s.k_range;
            if (!read_values(rest, {&k[0], &k[1], &k[2], &k[3], &k[4], &k[5]}) ||
                !std::all_of(k.begin(), k.end(), [](float v) { return std::isfinite(v); }))
                return r.stop(" => Error reading the k-vectors range values", line_no);
        } else if (keyword == "K_DIV") {
            auto& n = s.ndiv;
            if (!read_values(rest, {&n[0], &n[1], &n[2]}))
                return r.stop(" => Error reading number of divisions of k-vector ranges", line_no);
            kdiv_line = line_no;
        } else {
            int kind = Kind_None;
            for (const auto& lk : list_keywords)
                if (keyword == lk.word) kind = lk.kind;
            if (kind == Kind_None) {
                // A keyword mistyped (CWTOLL) would leave its value at the
                // default without a word: the line is passed over, and said.
                if (!keyword.empty() && keyword.front() != '!' && keyword.front() != '#') {
                    screen(st, " => Warning! No keyword of the file begins the line \"" +
                                   std::string(core::trim(lines[j])) + "\": line passed over");
                    screen(st, r.where(line_no));
                }
                continue;
            }
            int n = 0;
            if (!read_values(rest, {&n}))
                return r.stop(" => Error reading the number of observation in " + keyword, line_no);
            if (n <= 0 || n > Max_Satellites)
                return r.stop(" => The number of observations in " + keyword + " must lie between 1 and " +
                                  std::to_string(Max_Satellites),
                              line_no);
            if (n > count - line_no)
                return r.stop(" => " + keyword + " announces " + std::to_string(n) + " observations but only " +
                                  std::to_string(count - line_no) + " lines follow",
                              line_no);
            sat = Satellite_List{};
            sat.kind = kind;
            sat.N = n;
            sat.x.resize(n);
            // A line holds one value; a word after it that is no number
            // ("1 2 x 4.0 5.") shows that the line is not what it seems.
            auto one_value = [](const std::string& line, float& x) {
                if (!read_values(line, {&x})) return false;
                std::size_t at = 0;
                for (;;) {
                    at = line.find_first_not_of(" ,\t", at);
                    if (at == std::string::npos || line[at] == '!' || line[at] == '/') return true;
                    const std::size_t end = std::min(line.find_first_of(" ,\t/", at), line.size());
                    double v = 0.0;
                    if (!read_values(std::string_view(line).substr(at, end - at), {&v}) || !std::isfinite(v))
                        return false;
                    at = end;
                }
            };
            for (int i = 0; i < n; ++i)
                if (!one_value(lines[j + 1 + i], sat.x[i]))
                    return r.stop(" => Error reading the position of observation " + std::to_string(i + 1) +
                                      " of " + keyword,
                                  line_no + 1 + i);
            const bool increasing_input = kind == Kind_2Theta || kind == Kind_Dstar || kind == Kind_Q;
            const bool reversed = increasing_input ? sat.x[0] > sat.x[n - 1] : sat.x[n - 1] > sat.x[0];
            if (reversed) std::reverse(sat.x.begin(), sat.x.end());
            sat.P.resize(n);
            sat.Dstar.resize(n);
            sat.E.resize(n);
            for (int i = 0; i < n; ++i) {
                convert(s, kind, sat.x[i], sat.P[i], sat.Dstar[i], sat.E[i]);
                if (!(sat.Dstar[i] > 0.0f) || !std::isfinite(sat.Dstar[i]) || !std::isfinite(sat.E[i]) ||
                    !std::isfinite(sat.P[i])) {
                    const int file_line = line_no + 1 + (reversed ? n - 1 - i : i);
                    return r.stop(" => Observation " + std::to_string(file_line - line_no) + " of " + keyword +
                                      " gives no valid D* with the wavelength, dtt1 and tolerance in force",
                                  file_line);
                }
            }
            list_read = true;
            list_line = line_no;
            j += n;  // the list's own lines
        }
    }

    if (!s.cell_read) return r.stop(" => No unit cell parameters have been provided!", 0);
    if (!list_read) return r.stop(" => No list of satellite peak positions has been provided!", 0);
    {
        crystal::Crystal_Cell cell;
        const auto& c = s.cell;
        // The builder takes an angle below 1e-5 for 90 degrees, as the search does.
        crystal::Build_Crystal_Cell({c[0], c[1], c[2]}, {c[3], c[4], c[5]}, cell);
        bool finite = true;
        for (float v : c) finite = finite && std::isfinite(v);
        if (crystal::Cell_Error() || !finite || !(c[0] > 0 && c[1] > 0 && c[2] > 0) ||
            !(cell_volume_factor(cell.Angles) >= Min_Cell_Volume_Factor) || !(cell.Cell_Volume > 0.0f) ||
            !std::isfinite(cell.Cell_Volume))
            return r.stop(" => The CELL parameters span no cell of positive volume", cell_line);
    }
    if (!s.commensurate)
        for (int a = 0; a < 3; ++a) {
            const float width = s.k_range[2 * a + 1] - s.k_range[2 * a];
            if (width >= 1e-6f && (s.ndiv[a] <= 0 || s.ndiv[a] > Max_Divisions))
                return r.stop(" => The number of divisions of a k range of non-zero width must lie between 1 and " +
                                  std::to_string(Max_Divisions),
                              kdiv_line);
        }
    if (!s.commensurate) {
        // The search visits every point of the grid: with a typo such as
        // K_DIV 5000 5000 5000 it would run for hours without a word. The
        // work is estimated from the product before the search.
        double points = 1.0;
        std::string grid;
        for (int a = 0; a < 3; ++a) {
            const float width = s.k_range[2 * a + 1] - s.k_range[2 * a];
            const int n = width < 1e-6f ? 1 : s.ndiv[a] + 1;
            points *= n;
            grid += (a == 0 ? "" : " x ") + std::to_string(n);
        }
        if (points > Max_Kvectors) {
            char count[32];
            std::snprintf(count, sizeof count, "%.3g", points);
            return r.stop(" => K_DIV gives " + std::string(count) + " k-vectors to search (" + grid +
                              "), more than the " + std::to_string(static_cast<long long>(Max_Kvectors)) +
                              " searched at most: give fewer divisions",
                          kdiv_line);
        }
    }

    float rexp = 0.0f;
    for (int i = 0; i < sat.N; ++i) rexp += sat.E[i] / sat.Dstar[i];
    s.R_exp = 100.0f * rexp;
    s.R_acc = 2.0f * s.R_exp;
    write_echo(st, true);
    return false;
}

void Write_Input_Echo(Propseek_State& st) { write_echo(st, false); }

}  // namespace kestrel::propseek
