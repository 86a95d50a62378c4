// SPDX-License-Identifier: GPL-3.0-or-later
// The .pik reader and the constant-wavelength writer.
#include "peakfit/pik_file.hpp"

#include <algorithm>
#include <cmath>
#include <fstream>
#include <initializer_list>
#include <span>

#include "files/store.hpp"
#include "kestrel/core/fixed_text.hpp"
#include "kestrel/core/format.hpp"
#include "kestrel/core/replacement_file.hpp"
#include "kestrel/formats/messages.hpp"
#include "plot/calc_marks.hpp"

namespace kestrel::tracewell {

namespace {

using core::Fmt_Target;
using core::Fmt_Value;

// Gives one physical line, without the "\r" that a CRLF file leaves at its end since the file is
// opened in binary mode. Text past Pik_Line_Length is dropped before any blanks are stripped, so
// leading blanks count towards the 150 characters.
bool raw_line(std::istream& in, std::string& line) {
    if (!std::getline(in, line)) return false;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.size() > Pik_Line_Length) line.resize(Pik_Line_Length);
    return true;
}

// The targets point into the caller's variables, so a successful read has already stored the
// values there. An infinite or NaN number makes the line count as unreadable even if the list read
// itself reports 0.
bool read_values(std::string_view text, std::initializer_list<Fmt_Target> targets) {
    const std::span<const Fmt_Target> t(targets.begin(), targets.size());
    return core::list_read(text, t) == 0 && core::targets_finite(t);
}

// Returns the first record the format produces, so a format used here must fit its values on one
// line; a second record would be lost. With no record at all the result is an empty string, which
// still becomes a line of the file.
std::string record(std::string_view format, std::initializer_list<Fmt_Value> values) {
    const core::Format f(format);
    std::vector<std::string> out;
    core::format_write(f, std::span<const Fmt_Value>(values.begin(), values.size()), out);
    return out.empty() ? std::string() : out.front();
}

}  // namespace

bool Next_Data_Line(std::istream& in, std::string& line) {
    // At the end the buffer keeps the last line read, which the reader's
    // messages show.
    std::string last = line;
    while (raw_line(in, line)) {
        // On a line of blanks find_first_not_of gives npos, and the min turns that into the line's
        // size, so the whole line is erased. Such an empty line counts as data, not as a comment,
        // and is returned to the caller.
        line.erase(0, std::min(line.find_first_not_of(' '), line.size()));
        last = line;
        if (line.empty() || line[0] != '!') return true;
    }
    line = last;
    return false;
}

// Reads strictly in order: title, column header, limits and counts, wavelengths or d-to-TOF
// coefficient, global parameters, background points, peaks. Values go into the shared store step
// by step, so a caller must look at error_flag before using them. The flag is not reset here; set
// it to 0 before the call.
void Read_Pik_File(std::string_view file_name, int& error_flag) {
    const std::string name(core::trim(file_name));
    std::ifstream in(name, std::ios::binary);
    auto fail = [&](const std::string& text) {
        formats::Error_Message(text);
        error_flag = -1;
    };
    if (!in) return fail("ERROR opening the file: " + name);
    Profile_Store& s = Store();
    Fit_Run_State& run = s.Fit_Run;
    Calculation_Marks& marks = Calc_Marks();
    std::string line;
    if (!Next_Data_Line(in, line)) return fail("  => Error in pik input file at reading TITLE !");
    run.Title = std::string(core::trim_right(line));
    std::string header;
    // The column header itself starts with "!", so Next_Data_Line would skip it; it has to be read
    // raw, directly after the title. Its text decides between the two layouts for the rest of the
    // file.
    if (!raw_line(in, header)) return fail(" => End of pik-file at reading, title in file: " + name);
    const bool cw = header.find("Ang_init") != std::string::npos;

    // Locals hold this line until it has been read in full, so a bad line leaves the earlier
    // limits and run conditions as they were.
    float low = 0.0f, high = 0.0f, percent = 0.0f;
    int nbac = 0, npeak = 0, ncyc = 0, inst = 0, jobt = 0, cont = 0, weight = 0, corr = 0, constr = 0;
    if (!Next_Data_Line(in, line) || !read_values(line, {&low, &high, &nbac, &npeak, &ncyc, &inst, &jobt, &cont,
                                                           &weight, &corr, &constr, &percent}))
        return fail(" => Error at reading: tof/2theta_ini, tof/2theta_fin, n_ba, etc ! ");
    s.Fit.Line_X1 = low;
    s.Fit.Line_X2 = high;
    run.Nbac = nbac;
    run.Conditions.max_cycles = ncyc;
    run.Inst = inst;
    run.Jobt = jobt;
    run.Cont = cont;
    run.Conditions.weight_scheme = weight;
    // A threshold of 0 or less is replaced by 50; 1 and above are kept as read.
    run.Conditions.corr_threshold = corr < 1 ? 50 : corr;
    if (constr != 0) run.Conditions.limit_changes = true;
    run.Conditions.change_limit_percent = percent;

    // Both kinds have one line here, with two wavelengths or one coefficient. The result is tested
    // with && before parsing, because at the end of the file the buffer still holds the previous
    // line, which would otherwise be parsed again.
    bool line4 = Next_Data_Line(in, line);
    if (cw) {
        float l1 = s.Radiation.Lambda1, l2 = s.Radiation.Lambda2;
        line4 = line4 && read_values(line, {&l1, &l2});
        s.Radiation.Lambda1 = l1;
        s.Radiation.Lambda2 = l2;
    } else {
        line4 = line4 && read_values(line, {&s.Fit.Dtt});
    }
    if (!line4) return fail(" => Error at reading: Lambda1,Lambda2 or d2tof ! ");
    // The fits take and write up to 300 background points (the slots of the
    // background list and of its codes): the reader takes as many.
    static_assert(Max_Pik_Background <= Max_Calc_Points && Max_Pik_Background <= Max_Fit_Peaks);
    if (nbac > Max_Pik_Background) return fail(" => Error: too many background parameters ! ");
    // The peak list has 300 slots: a larger count (or a negative one) would
    // index past it, so it is refused like the background count.
    if (npeak > Max_Fit_Peaks) return fail(" => Error: too many peaks ! ");
    if (nbac < 0 || npeak < 0) return fail(" => Error: negative number of background points or peaks ! ");
    s.Fit_Peak_Count = npeak;

    auto trimmed = [&] { return std::string(core::trim_right(line)); };
    if (cw) {
        if (!Next_Data_Line(in, line) || !read_values(line, {&s.Radiation.ka_ratio, &run.ka_ratio_Code}))
            return fail(" => Error at reading Ka2/Ka1 ratio: " + trimmed());
        // With the ratio line above, these two make the three lines that only the
        // constant-wavelength layout has before the six shared global lines.
        for (int i = 0; i < 2; ++i)
            if (!Next_Data_Line(in, line) ||
                !read_values(line, {&s.Fit.Asymmetry[static_cast<std::size_t>(i)],
                                    &s.Fit.Asymmetry_Codes[static_cast<std::size_t>(i)]}))
                return fail(" => Error at reading asymmetry parameter: " + trimmed());
    }
    // The same six slots serve both kinds with different meanings: U, V, W, Z, Eta0 and X for
    // constant wavelength, but alpha, beta, Sig-2, Sig-1, Sig-0 and eta in the time-of-flight
    // dialog.
    for (std::size_t i = 0; i < 6; ++i)
        if (!Next_Data_Line(in, line) || !read_values(line, {&s.Fit.Global[i], &s.Fit.Global_Codes[i]}))
            return fail(" => Error at reading global parameter: " + trimmed());
    // The cast to an unsigned type relies on the refusal of negative counts above; -1 would
    // otherwise become a huge loop bound.
    for (std::size_t i = 0; i < static_cast<std::size_t>(nbac); ++i) {
        Background_Point& p = marks.Background_Points[i];
        if (!Next_Data_Line(in, line) || !read_values(line, {&p.x, &p.y, &run.Background_Codes[i]}))
            return fail(" => Error at reading background parameter: " + trimmed());
    }
    // Set only after all the points were read, so a failure in the loop leaves the former count in
    // place.
    marks.Background_Count = nbac;
    // The range can only grow here. With a lower limit of 10, a first point at 9.5 moves it to
    // 9.5, while one at 12 leaves it at 10. Only the first and last points are looked at, so the
    // points are expected in ascending order.
    if (nbac > 0) {
        s.Fit.Line_X1 = std::min(marks.Background_Points[0].x, s.Fit.Line_X1);
        s.Fit.Line_X2 = std::max(marks.Background_Points[static_cast<std::size_t>(nbac - 1)].x, s.Fit.Line_X2);
    }
    for (std::size_t k = 0; k < static_cast<std::size_t>(npeak); ++k) {
        Fit_Peak& p = s.Fit_Peaks[k];
        bool ok = Next_Data_Line(in, line);
        // The layouts share the codes array but not its order: Codes[3] belongs to Shift_Eta in a
        // constant-wavelength file and to Shift_A in a time-of-flight file, where Shift_Eta has
        // Codes[5]. Shift_A and Shift_B are left untouched by the shorter layout.
        if (cw)
            ok = ok && read_values(line, {&p.Position, &p.Intensity, &p.Shift_Width, &p.Shift_Eta, &p.Codes[0],
                                          &p.Codes[1], &p.Codes[2], &p.Codes[3]});
        else
            ok = ok && read_values(line, {&p.Position, &p.Intensity, &p.Shift_Width, &p.Shift_A, &p.Shift_B,
                                          &p.Shift_Eta, &p.Codes[0], &p.Codes[1], &p.Codes[2], &p.Codes[3],
                                          &p.Codes[4], &p.Codes[5]});
        if (!ok) return fail(" => Error at reading peak parameter: " + trimmed());
        // The file has no column for this, so a peak that is listed takes part in the fit.
        p.Use = 1;
    }
    // Fit_Dialog_Tof prefers a nonzero detected count to Fit_Peak_Count, so the count of an
    // earlier detection must not survive the loading of a file.
    marks.Detected_Count = npeak;
    run.pik_loaded = true;
}

// "run.2.pik" gives "run.2", and ".pik" stays ".pik" because its only dot is the first character.
std::string Pik_Stem(std::string_view file_name) {
    const std::string_view t = core::trim_right(file_name);
    const std::size_t dot = t.rfind('.');
    if (dot == std::string_view::npos || dot == 0) return std::string(t);
    return std::string(t.substr(0, dot));
}

// With limits 10.5 and 120 and a last background point at 118, the factor is 10 and the name ends
// in "-0105-1200.pik". A last point above 180 cannot be a 2theta angle; the factor is then 1, and
// 1500 is written as 1500.
std::string Pik_Name_CW(std::string_view file_name, float x_ini, float x_fin, float last_background_x) {
    const float f = last_background_x > 180.0f ? 1.0f : 10.0f;
    // The products are single-precision reals, as the fit limits are: 2.3
    // gives 23 here where a double product would give 22.99999952.
    const float a = x_ini * f, b = x_fin * f;
    auto digits = [](float v) {
        const double t = std::trunc(static_cast<double>(v));
        // Converting a float outside the integer's range is undefined in C++, hence the clamp
        // before the cast. An infinite or NaN limit is written as 0000.
        const long long n = std::isfinite(t) ? static_cast<long long>(std::clamp(t, -2.0e9, 2.0e9)) : 0;
        // I0.4: at least four digits, wider when the number needs it.
        return core::fmt_int(n, 0, 4);
    };
    return Pik_Stem(file_name) + "-" + digits(a) + "-" + digits(b) + ".pik";
}

std::vector<std::string> Pik_Lines_CW(std::string_view title, float chi2) {
    const Profile_Store& s = Store();
    const Fit_Run_State& run = s.Fit_Run;
    const auto& v = run.Vector;
    const Calculation_Marks& marks = Calc_Marks();
    const int nbac = std::clamp(run.Nbac, 0, Max_Calc_Points);
    // The vector holds 9 global values, then nbac backgrounds, then 4 values per peak. A count of
    // 25 with 4 backgrounds gives (25 - 9 - 4) / 4 = 3 peaks; a vector too short for the first two
    // parts gives 0.
    const int npk = std::max(0, (v.count - 9 - nbac) / 4);
    const auto& c = run.Conditions;
    // The last field is an integer one, so a limit of 12.4 percent is written as 12.
    const long long percent = std::llround(static_cast<double>(c.change_limit_percent));
    std::vector<std::string> out;
    out.emplace_back(core::trim_right(title));
    // Read_Pik_File recognises the constant-wavelength layout by "Ang_init" in this line, which
    // must also stay directly below the title. Without that word the file would be read as time of
    // flight.
    out.emplace_back("! Ang_init   Ang_fin  Nbac Npeak  Ncyc   Inte  Inst  Jobt  Cont Weight Corr Constr   Percent");
    out.push_back(record("(2f10.4,10i6)",
                         {static_cast<double>(s.Fit.Line_X1), static_cast<double>(s.Fit.Line_X2),
                          static_cast<long long>(nbac), static_cast<long long>(npk),
                          static_cast<long long>(c.max_cycles), 0LL, 0LL, 0LL,
                          static_cast<long long>(c.weight_scheme), static_cast<long long>(c.corr_threshold),
                          c.limit_changes ? 1LL : 0LL, percent}));
    out.push_back(record("(2f12.6,a)", {static_cast<double>(s.Radiation.Lambda1),
                                        static_cast<double>(s.Radiation.Lambda2),
                                        std::string_view("  <=  Lambda1 & Lambda2")}));
    // Headings inside the file must start with "!", so that Next_Data_Line passes over them when
    // the file is read back.
    out.emplace_back("!  Global Profile Parameters:");
    static constexpr std::string_view notes[9] = {
        " <= Kalph2/Kalph1 ratio  &  Flag ", " <= Asymmetry-1(S_L)     &    '  ", " <= Asymmetry-2(D_L)     &    '  ",
        " <= Parameter  U         &    '  ", " <= Parameter  V         &    '  ", " <= Parameter  W         &    '  ",
        " <= Parameter  Z         &    '  ", " <= Parameter Eta0       &    '  ", " <= Parameter  X         &    '  "};
    // The nine lines follow the reader's order: the ratio, two asymmetry values, then the six
    // global parameters.
    for (std::size_t i = 0; i < 9; ++i)
        out.push_back(record("(f14.6,4x,i2,5x,a)", {static_cast<double>(v.values[i]),
                                                     static_cast<long long>(v.codes[i]), notes[i]}));
    out.emplace_back("!  Background Parameters:");
    out.emplace_back("!     2Theta        Background   Flag ");
    // The vector carries only the background heights, from slot 9 on; their positions are not fit
    // parameters and come from the marks.
    for (std::size_t k = 0; k < static_cast<std::size_t>(nbac); ++k)
        out.push_back(record("(2f14.4,i6)", {static_cast<double>(marks.Background_Points[k].x),
                                              static_cast<double>(v.values[9 + k]),
                                              static_cast<long long>(v.codes[9 + k])}));
    out.emplace_back("!  Reflection Parameters:");
    out.emplace_back("!       2Theta     Intensity    Shift-FWHM     Shift-Eta    Flags ");
    for (int j = 0; j < npk; ++j) {
        // With 4 backgrounds, the third peak (j = 2) starts at slot 9 + 4 + 8 = 21.
        const std::size_t p = static_cast<std::size_t>(9 + nbac + 4 * j);
        out.push_back(record("(f14.6,f14.3,2f14.6,4i3)",
                             {static_cast<double>(v.values[p]), static_cast<double>(v.values[p + 1]),
                              static_cast<double>(v.values[p + 2]), static_cast<double>(v.values[p + 3]),
                              static_cast<long long>(v.codes[p]), static_cast<long long>(v.codes[p + 1]),
                              static_cast<long long>(v.codes[p + 2]), static_cast<long long>(v.codes[p + 3])}));
    }
    out.push_back(record("(a,f14.6)", {std::string_view("!  Chi2 = "), static_cast<double>(chi2)}));
    return out;
}

bool Write_Pik_File_CW(std::string_view input_file_name, std::string_view title, float chi2, std::string* name_out) {
    const Calculation_Marks& marks = Calc_Marks();
    const int nbac = std::clamp(Store().Fit_Run.Nbac, 0, Max_Calc_Points);
    // Without a background point the value 0 selects the factor 10 in Pik_Name_CW.
    const float last_x = nbac > 0 ? marks.Background_Points[static_cast<std::size_t>(nbac - 1)].x : 0.0f;
    const std::string name = Pik_Name_CW(input_file_name, Store().Fit.Line_X1, Store().Fit.Line_X2, last_x);
    // Handed out before the file is opened, so the caller has the name even when writing fails.
    if (name_out) *name_out = name;
    std::string bytes;
    // The whole text is built before the file is opened, so nothing is left to compute between
    // open and commit.
    for (const auto& l : Pik_Lines_CW(title, chi2)) bytes += l + "\n";
    core::Replacement_File file;
    bool ok = file.open(name);
    if (ok) {
        file.write(bytes);
        // The old file is replaced only by the commit, so its result decides whether the write
        // succeeded.
        ok = file.commit();
    }
    if (!ok) formats::Error_Message("Error writing the PIK file: " + name);
    return ok;
}

}  // namespace kestrel::tracewell
