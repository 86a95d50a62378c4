// SPDX-License-Identifier: GPL-3.0-or-later
// The pattern blocks of the run set-up: the global, microabsorption,
// background and peak-shift parameters of every pattern with their codes,
// its points (read, or made from the range of a calculated pattern) and
// their range, and the background and anomalous-scattering column the
// first cycle starts from.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "kestrel/core/maths.hpp"
#include "kestrel/engine/job/job.hpp"
#include "kestrel/engine/patterns/pattern_data.hpp"
#include "kestrel/engine/profile/point_background.hpp"
#include "kestrel/engine/services/services.hpp"
#include "kestrel/engine/services/session.hpp"
#include "kestrel/engine/setup/laue_listing.hpp"
#include "kestrel/engine/setup/setup_listing.hpp"
#include "kestrel/engine/setup/variance_correction.hpp"
#include "setup_output.hpp"

namespace kestrel::engine {
namespace {

using namespace setup_out;

// Background parameter P(k) (1-based) and its code: global slot 13 + k.
float P(const Pattern_Params& g, int k) { return g.Glb_Value[static_cast<std::size_t>(12 + k)]; }
float Pc(const Pattern_Params& g, int k) { return g.Glb_Code[static_cast<std::size_t>(12 + k)]; }

// Six background parameters from P(first) and their codes, as values.
std::vector<core::Fmt_Value> six(const Pattern_Params& g, int first) {
    std::vector<core::Fmt_Value> v;
    for (int k = first; k < first + 6; ++k) v.emplace_back(static_cast<double>(P(g, k)));
    for (int k = first; k < first + 6; ++k) v.emplace_back(static_cast<double>(Pc(g, k)));
    return v;
}

void write_values(std::string_view format, const std::vector<core::Fmt_Value>& v) {
    std::vector<std::string> r;
    core::format_write(core::Format(format), v, r);
    put(Listing_Unit, r);
}

void background_lines(const Pattern_Control& c, const Pattern_Params& g) {
    const int kind = c.Nba * (c.Nba_Sign < 0 ? -1 : 1);
    if (kind == 0 || kind == -3) {
        std::vector<core::Fmt_Value> v{std::string_view(" => Background parameters and codes ==>"),
                                       std::string_view(" => Origin of polynomial at 2theta/TOF/E(KeV): "),
                                       static_cast<double>(c.Bkpos), std::string_view("  ")};
        for (const auto& x : six(g, 1)) v.push_back(x);
        write_values("(A,/,A,F8.3,A,/,6G12.5,/,6F12.2)", v);
        if (kind == -3) write_values("(6G15.6,/,6F12.2)", six(g, 7));
        return;
    }
    switch (kind) {
    case -1: {
        const char* heads[] = {" => Background Polynomial parameters and codes ==>",
                               " => Background Bc(i) parameters and codes ==>",
                               " => Background D(i) parameters and codes ==>"};
        const int first[] = {1, 13, 19};
        for (int b = 0; b < 3; ++b) {
            std::vector<core::Fmt_Value> v{std::string_view(heads[b])};
            for (const auto& x : six(g, first[b])) v.push_back(x);
            write_values("(A,/,/,6G12.5,/,6F12.2)", v);
        }
        break;
    }
    case 1: {
        listing_f("(/,A,/,A,/)", " => Background read from file and transformed according to:",
                  "    Back(2q) = a * BackRead[ (1+c)*2q+d ] + b");
        std::vector<core::Fmt_Value> v{std::string_view(" => Background coefficients a,b,c,d and codes ==>")};
        for (int k = 1; k <= 4; ++k) v.emplace_back(static_cast<double>(P(g, k)));
        for (int k = 1; k <= 4; ++k) v.emplace_back(static_cast<double>(Pc(g, k)));
        write_values("(A,/,/,10X,4F12.6,/,10X,4F12.2)", v);
        break;
    }
    case -2: {
        const auto r = records("(A,F8.2)", " => Window for Revavuz filtering :", c.Revavuz_Window);
        put(Listing_Unit, r);
        put(Summary_Unit, r);
        break;
    }
    case -4: {
        std::vector<core::Fmt_Value> v{std::string_view(" => Background parameters and codes for cosine Revavuz series ==>")};
        for (int first : {1, 7, 13})
            for (const auto& x : six(g, first)) v.push_back(x);
        write_values("(A,/,6G12.5,/,6F12.2,/,6G12.5,/,6F12.2,/,6G12.5,/,6F12.2)", v);
        break;
    }
    case -5: {
        std::vector<core::Fmt_Value> v{std::string_view(" => Background parameters and codes for Chebychev polynomials ==>")};
        for (int first : {1, 7, 13, 19})
            for (const auto& x : six(g, first)) v.push_back(x);
        write_values("(A,/,6F12.5,/,6F12.2,/,6F12.5,/,6F12.2,/,6F12.5,/,6F12.2,/,6F12.5,/,6F12.2)", v);
        break;
    }
    default: break;
    }
}

void peak_shift_lines(const Pattern_Control& c, const Pattern_Params& g) {
    const auto& v = g.Glb_Value;
    const auto& k = g.Glb_Code;
    if (c.Uni == 1) {
        listing_f("(A,2F10.3,/,A,2F10.3,/,A,F10.3)", " => D-spacing to T.O.F. coefficient dtt1 and code: ", v[1], k[1],
                  " => D-spacing to T.O.F. coefficient dtt2 and code: ", v[2], k[2],
                  " => T.O.F. 2theta average detector angle      : ", c.Bank_2Theta);
        if (c.Npr == 10)
            listing_f("(5(A,2F10.3,/))", " => T.O.F. Zero for Thermal spectrum and code : ", v[3], k[3],
                      " => D-spacing to T.O.F. coefficient 1 and code: ", v[4], k[4],
                      " => D-spacing to T.O.F. coefficient 2 and code: ", v[5], k[5],
                      " => Cross-over position in s=1/d      and code: ", v[6], k[6],
                      " => Width of the cross-over region    and code: ", v[7], k[7]);
    } else if (c.Uni == 2) {
        listing_f("(A,2F10.3,/,A,2F10.3,/,A,F10.3)", " =>    s=1/d to Energy(Kev) coefficient dtt1 and code: ", v[1],
                  k[1], " =>    s=1/d to Energy(Kev) coefficient dtt2 and code: ", v[2], k[2],
                  " => X-rays Energy Dispersive 2theta detector angle: ", c.Bank_2Theta);
    } else if (c.Neutron_Like != 0) {
        listing_f("(A,2F8.2,/,A,2F8.2)", " => Perpendicular Displacement parameter and code: ", v[1], k[1],
                  " => Parallel      Displacement parameter and code: ", v[2], k[2]);
    } else {
        listing_f("(A,2F8.2,/,A,2F8.2)", " => Displacement peak-shift parameter and code: ", v[1], k[1],
                  " => Transparency peak-shift parameter and code: ", v[2], k[2]);
    }
}

// The range and the number of points: headings and values, each to the
// summary, then to the listing.
void range_lines(const Pattern_Control& c) {
    std::string head;
    std::vector<std::string> values;
    if (c.Uni == 1) {
        head = " ==> T.O.F. range, and number of points:";
        values = records("(2(A,F14.6),/,A,I6)", "    TOFmin: ", c.Thmin, "  TOFmax: ", c.Thmax, "    No. of points: ",
                         c.NPTS);
    } else if (c.Uni == 2) {
        head = " ==> Energy range, and number of points:";
        values = records("(2(A,F14.6),/,A,I6)", "   Emin: ", c.Thmin, "  Emax: ", c.Thmax, "    No. of points: ",
                         c.NPTS);
    } else {
        head = " ==> Angular range, step and number of points:";
        values = records("(3(A,F14.6),A,I6)", "     2Thmin: ", c.Thmin, "  2Thmax: ", c.Thmax, "  Step: ", c.Step,
                         "  No. of points: ", c.NPTS);
    }
    summary(head);
    listing(head);
    put(Summary_Unit, values);
    put(Listing_Unit, values);
}

// The points of a calculated pattern from its range.
void calculated_abscissa(Engine_Job& job, int p) {
    Pattern_Control& c = job.state.r.pattern[static_cast<std::size_t>(p - 1)];
    // In double and bounded: a tiny or negative step must not overflow the count.
    const double count = std::floor((static_cast<double>(c.Thmax) - c.Thmin) / c.Step + 1.5);
    c.NPTS = std::isfinite(count) ? static_cast<int>(std::clamp(count, -1.0, 2.0e9)) : 2000000000;
    c.Constant_Step = 1;
    auto& txv = job.arrays.TXV;
    // The abscissae go in only when they fit the pattern's column; a larger
    // count is refused by the check on MaxPOINT that follows.
    if (c.NPTS < 1 || !txv.allocated || p > txv.columns() || c.NPTS > txv.column_size()) return;
    float* x = txv.column(p - 1);
    for (int i = 0; i < c.NPTS; ++i) x[i] = c.Thmin + c.Step * static_cast<float>(i);
}

// A data file whose points stop short of the range the control file asks
// (a file cut short) is refined over what it holds: said on the screen and
// in the listing, with the points read and the last abscissa. A shortfall of
// up to one step is the rounding of a range, not a missing point.
void short_data_warning(const Pattern_Control& c, const std::string& file, float asked_min, float asked_max) {
    if (!(asked_max > asked_min) || c.NPTS < 1 || c.Thmax < c.Thmin) return;
    const double step = std::fabs(static_cast<double>(c.Step));
    if (!(static_cast<double>(asked_max) - c.Thmax > 1.01 * step)) return;
    const char* axis = c.Uni == 1 ? "T.O.F." : c.Uni == 2 ? "energy" : "2theta";
    const std::string text = " => Warning: the data file " + file + " stops short of the range asked: " +
                             std::to_string(c.NPTS) + " points read, the last at " + axis + " " +
                             core::fmt_fixed(c.Thmax, 0, 4) + " where the control file asks up to " +
                             core::fmt_fixed(asked_max, 0, 4);
    Write_Message(text);
    listing(text);
}

void observed_points(Engine_Job& job, int p) {
    Pattern_Control& c = job.state.r.pattern[static_cast<std::size_t>(p - 1)];
    const Job_Files& files = engine_session().files;
    std::string name(core::trim_right(files.Data_Codes[static_cast<std::size_t>(p - 1)]));
    name += core::trim(files.Data_Extensions[static_cast<std::size_t>(p - 1)]);
    const auto r = records("(A,I2)", " => Reading intensity file of pattern ", p);
    Write_Message(padded((r.empty() ? std::string() : r.front()) + "  " + name, 256));
    const float asked_min = c.Thmin, asked_max = c.Thmax;
    Read_Pattern_Data(job, p);
    // The name with the extension that the file opened under.
    short_data_warning(c,
                       std::string(core::trim_right(files.Data_Codes[static_cast<std::size_t>(p - 1)])) +
                           std::string(core::trim(files.Data_Extensions[static_cast<std::size_t>(p - 1)])),
                       asked_min, asked_max);
    Apply_Intensity_Correction(job, p);
    if (c.Constant_Step == 0 && c.Prf == 1) c.Prf = -3;
    if (c.Iwg == 3) Read_Variance_Correction(job, p, c.NPTS);
    if (c.Ste >= 2) listing_f("(A,I2)", " => The number of data points has been reduced by a factor of ", c.Ste);
}

// The work arrays of the Revavuz filtering hold MaxPOINT values: the power of
// two above the points and the window must fit.
void revavuz_size_check(const Engine_Job& job, const Pattern_Control& c) {
    const long long h = 2LL * c.NPTS + 2LL * std::llround(c.Revavuz_Window);
    long long m = 2;
    while (m < h) m *= 2;
    if (m <= job.dims.MaxPOINT) return;
    Write_Message_Value(" Too many data points for Revavuz filtering, NPTS= ", c.NPTS, 0.0f, 1);
    Write_Message_Value("                                          FWINDOW= ", 0, c.Revavuz_Window, 2);
    Write_Message_Value(" Power of 2 higher than 2*(NPTS+FWINDOW)-> M(2^k)= ", static_cast<int>(std::min<long long>(m, 2147483647)), 0.0f, 1);
    Write_Message_Value(" M(2^k) should be less than ", job.dims.MaxPOINT, 0.0f, 1);
    Stop_Warning_Box(" You should diminish your maximum 2Theta/TOF/En ! ", 1);
}

}  // namespace

void Read_Pattern_Temperature(Engine_Job& job, int p, std::string_view file) {
    constexpr int Temperature_Unit = 53;
    Pattern_Control& c = job.state.r.pattern[static_cast<std::size_t>(p - 1)];
    const Job_Files& files = engine_session().files;
    const std::string name(core::trim(file));
    listing(" => Trying to read temperature in the external file: " + name);
    const std::string data = std::string(core::trim(files.Data_Codes[static_cast<std::size_t>(p - 1)])) +
                             std::string(core::trim(files.Data_Extensions[static_cast<std::size_t>(p - 1)]));
    bool found = false;
    if (core::unit_open(Temperature_Unit, name, core::Open_Status::Old, core::Open_Action::Read) == 0) {
        std::string line;
        while (core::unit_read_line(Temperature_Unit, line) == 0) {
            if (line.size() > 132) line.resize(132);
            const std::size_t at = line.find("TSAMP");
            if (at == std::string::npos || data.empty() || line.find(data) == std::string::npos) continue;
            float t = 0.0f;
            const core::Fmt_Target target[] = {&t};
            // An infinity or a NaN is no temperature: the control file's value stays.
            if (core::list_read(std::string_view(line).substr(at + 5), target) == 0 && std::isfinite(t)) {
                c.Tsample = t;
                found = true;
            }
            break;
        }
        core::unit_close(Temperature_Unit);
    }
    if (found) listing_f("(A,I3,A,F8.2)", " => The temperature of pattern ", p, " is ", c.Tsample);
    else listing_f("(A,I3,A)", " => Unable to read the temperature of pattern ", p, ":  " + name);
}

void Write_Pattern_Block(Engine_Job& job, int p, std::string_view temperature_file) {
    Engine_State& st = job.state;
    Pattern_Control& c = st.r.pattern[static_cast<std::size_t>(p - 1)];
    Pattern_Params& g = st.r.pattern_params[static_cast<std::size_t>(p - 1)];
    if (c.Int != 0 && c.Uni != 10) return;
    listing_f("(/,A)", " =>--------------------------->");
    listing_f("(A,I3)", " =>------->  PATTERN number:", p);
    listing(" =>--------------------------->");
    // A Laue pattern has a listing of its own.
    if (c.Uni == 10) {
        Write_Laue_Pattern_Listing(job, p);
        return;
    }
    listing_f("(A,/,A,2F10.4)", " => Global parameters and codes ==>", " => Zero-point: ", g.Glb_Value[0],
              g.Glb_Code[0]);
    if (g.Glb_Code[8] > 0.5f && g.Glb_Value[8] > 0.01f && c.Uni == 0) {
        c.Lambda1 = c.Lambda2 = g.Glb_Value[8];
        summary(" => Wavelength is refined");
        listing_f("(A,F9.6,F8.2)", " => Refined Wavelength: ", g.Glb_Value[8], g.Glb_Code[8]);
    }
    if ((c.MORE == 1 || c.MORE == 3) && (c.Ilo == 0 || c.Ilo == 3 || c.Ilo == -1)) {
        summary(" => Microabsorption is refined");
        listing_f("(A,3(F8.4,F8.2))", " => Microabsorption parameters P0,Cp,Tau: ", g.Glb_Value[9], g.Glb_Code[9],
                  g.Glb_Value[10], g.Glb_Code[10], g.Glb_Value[11], g.Glb_Code[11]);
    }
    background_lines(c, g);
    peak_shift_lines(c, g);
    if (std::abs(c.Job) < 2 || c.Job == 4) observed_points(job, p);
    else calculated_abscissa(job, p);
    range_lines(c);
    if (!core::trim(temperature_file).empty()) Read_Pattern_Temperature(job, p, temperature_file);
    if (job.dims.MaxPOINT < c.NPTS) {
        listing_f("(A,I5,A,/,5X,I5,A)", " => Program can handle only", job.dims.MaxPOINT, " points", c.NPTS,
                  " points were input");
        Write_Message(" Too many data points NPTS>MaxPOINT!");
        Stop_Warning_Box(" Too many data points ", 1);
        return;
    }
    if (c.Nba == 2 && c.Nba_Sign < 0) revavuz_size_check(job, c);
}

float Initial_Polynomial_Background(const Engine_Job& job, int p, float x) {
    // The cycle's formula: a background that is not refined is the same
    // curve as the one the cycle computes once it is refined.
    return Background_Value(job.state.r.pattern[static_cast<std::size_t>(p - 1)],
                            job.state.r.pattern_params[static_cast<std::size_t>(p - 1)], x);
}

void Set_Anomalous_Columns(Engine_Job& job) {
    // The wavelength columns of the anomalous-scattering table: Cr, Fe, Cu and
    // Mo K-alpha1, then a fifth for shorter wavelengths.
    static constexpr float column_lambda[4] = {2.28962f, 1.93597f, 1.54051f, 0.70926f};
    auto& setup = job.state.r.setup.pattern;
    for (auto& s : setup) s.Anomalous_Column = 0;
    for (int p = 0; p < job.Pattern_Count(); ++p) {
        const Pattern_Control& c = job.state.r.pattern[static_cast<std::size_t>(p)];
        if (!(c.Job == 0 || c.Job == 2 || std::abs(c.Job) == 4)) continue;
        int col = 5;
        for (int k = 0; k < 4; ++k)
            if (column_lambda[k] < c.Lambda1 + 0.1f) {
                col = k + 1;
                break;
            }
        setup[static_cast<std::size_t>(p)].Anomalous_Column = col;
    }
}

}  // namespace kestrel::engine
