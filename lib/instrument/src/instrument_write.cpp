// SPDX-License-Identifier: GPL-3.0-or-later
#include "kestrel/instrument/instrument_write.hpp"

#include "kestrel/core/fixed_text.hpp"
#include "kestrel/core/format.hpp"
#include "kestrel/core/units.hpp"
#include "kestrel/instrument/instrument_state.hpp"

#include <utility>

namespace kestrel::instrument {

namespace {

using core::put_fixed;
using core::put_int;

std::string line_of(std::string_view head) { return std::string(head); }

void put_vec(std::string& s, const core::Vec3<float>& v, int w, int d) {
    for (float x : v) put_fixed(s, x, w, d);
}

// A head followed by a value in Fw.d, by a vector in 3Fw.d, by an integer in Iw.
std::string fixed_line(std::string_view head, float x, int w, int d) {
    std::string s(head);
    put_fixed(s, x, w, d);
    return s;
}
std::string vec_line(std::string_view head, const core::Vec3<float>& v, int w, int d) {
    std::string s(head);
    put_vec(s, v, w, d);
    return s;
}
std::string int_line(std::string_view head, int n, int w) {
    std::string s(head);
    put_int(s, n, w);
    return s;
}

// The fields of the description-file form, which the reader takes back in
// free format: a field that fills its width (a value of the field's full
// size) is kept apart from the text before it by one blank, so that the two
// do not read as one number.
void file_field(std::string& s, std::string field) {
    if (!s.empty() && s.back() != ' ' && !field.empty() && field.front() != ' ') s += ' ';
    s += field;
}
void file_fixed(std::string& s, float x, int w, int d) {
    std::string f;
    put_fixed(f, x, w, d);
    file_field(s, std::move(f));
}
void file_int(std::string& s, int n, int w) {
    std::string f;
    put_int(f, n, w);
    file_field(s, std::move(f));
}
void file_vec(std::string& s, const core::Vec3<float>& v, int w, int d) {
    for (float x : v) file_fixed(s, x, w, d);
}

// Whether the reader, given Det_Type alone on a DET_TYPE line, finds Ipsd:
// the code after "ipsd", or 2 when the text has no "ipsd".
bool det_type_carries_ipsd(const Diffractometer& d) {
    const std::string_view t = core::trim_right(d.Det_Type);
    const std::size_t at = t.find("ipsd");
    if (at == std::string_view::npos) return d.Ipsd == 2;
    int code = 0;
    const core::Fmt_Target target[] = {&code};
    return core::list_read(t.substr(at + 4), target) == 0 && code == d.Ipsd;
}

// A motor name as the reader's free-format read takes it back: the name
// itself when it is one word the read keeps whole, else quoted (an unnamed
// motor as ''), so that the values after it stay in their places.
std::string motor_name(const std::string& name) {
    const std::string_view t = core::trim_right(name);
    const bool word = !t.empty() && t.find_first_of(" \t,/'\"*") == std::string_view::npos;
    if (word) return name;
    std::string q = "'";
    for (char c : t) {
        q += c;
        if (c == '\'') q += c;
    }
    q += "'";
    return q + std::string(name.size() > t.size() ? name.size() - t.size() : 0, ' ');
}

void file_form(const Diffractometer& d, const Sxtal_Orientation& o, std::vector<std::string>& r) {
    const bool laue = Is_Laue_Instrument(d);
    r.push_back("INFO " + d.Info);
    r.push_back("NAME " + d.Name);
    std::string s = "GEOM ";
    // The reader cuts the value to 15 characters before it splits off the
    // code: a code and geometry that (I3, 2X, A) would push past that cut
    // but that fit with one blank between them are written so.
    const std::string code = std::to_string(d.Geom_Code);
    const std::string_view geom = core::trim_right(d.Geom);
    const bool fits = d.Geom_Code >= -99 && d.Geom_Code <= 999 && code.size() + 2 + geom.size() <= 15;
    if (!fits && code.size() + 1 + geom.size() <= 15) {
        r.push_back(s + code + " " + std::string(geom));
    } else {
        file_int(s, d.Geom_Code, 3);
        r.push_back(s + "  " + d.Geom);
    }
    r.push_back("BLFR " + d.BL_Frame);
    r.push_back("DIST_UNITS " + d.Dist_Units);
    r.push_back("ANGL_UNITS " + d.Angl_Units);
    // The type is written alone when it already carries the detector code,
    // so that a file written and read back keeps Det_Type as it was.
    s = "DET_TYPE " + std::string(core::trim_right(d.Det_Type));
    if (!det_type_carries_ipsd(d)) {
        s += " ipsd ";
        file_int(s, d.Ipsd, 3);
    }
    r.push_back(s);
    r.push_back(fixed_line("DIST_DET ", d.Dist_Det, 8, 3));
    if (laue) {
        r.push_back(fixed_line("LAMBDA_MIN: ", d.Lambda_Min, 8, 3));
        r.push_back(fixed_line("LAMBDA_MAX: ", d.Lambda_Max, 8, 3));
    }
    s = "DIM_XY ";
    file_fixed(s, d.Horiz_Size, 8, 3);
    file_fixed(s, d.Vert_Size, 8, 3);
    file_int(s, d.Horiz_Pixels, 5);
    file_int(s, d.Vert_Pixels, 5);
    r.push_back(s);
    s = "GAPS_DET ";
    file_fixed(s, d.Anode_Gap, 8, 4);
    file_fixed(s, d.Cathode_Gap, 8, 4);
    r.push_back(s);
    r.push_back(fixed_line("WAVE ", o.Wave, 8, 5));
    // The reader knows neither LAMBDA line and its WAVE line sets both limits
    // to the wavelength: a Laue instrument's range follows as WAVE_LIMITS.
    // (It writes no UBMAT, so the half-difference that WAVE_LIMITS hands to
    // the orientation is never applied when the file is read back.)
    if (laue) {
        s = "WAVE_LIMITS ";
        file_fixed(s, d.Lambda_Min, 10, 5);
        file_fixed(s, d.Lambda_Max, 10, 5);
        r.push_back(s);
    }
    if (!laue) {
        // The orientation holds Setting x UB and the reader applies the
        // SETTING line again: the rows are the UB before the setting.
        core::Mat3<float> ub = o.UB;
        const core::Mat3<float> inv = core::Invert_Matrix_3x3(o.Setting);
        bool invertible = false;
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 3; ++j) invertible = invertible || inv(i, j) != 0.0f;
        if (invertible) ub = core::matrix_product(inv, o.UB);
        r.push_back("UBMAT");
        for (int k = 0; k < 3; ++k) {
            s.clear();
            for (int j = 0; j < 3; ++j) file_fixed(s, ub(k, j), 14, 9);
            r.push_back(s);
        }
    }
    s = "SETTING ";
    file_vec(s, d.E1, 6, 1);
    file_vec(s, d.E2, 6, 1);
    file_vec(s, d.E3, 6, 1);
    r.push_back(s);
    r.push_back(int_line("NUM_ANG  ", d.Num_Ang, 4));
    r.push_back(int_line("NUM_DISP ", d.Num_Disp, 4));
    // A lone ANG_LIMITS line would make the file unreadable: it is written
    // only with motors, as DISP_LIMITS is.
    auto motors = [&](std::string_view head, int n, const auto& names, const auto& limits,
                      const auto& offsets, int cap) {
        if (n < 1) return;
        r.push_back(line_of(head));
        for (int k = 0; k < n && k < cap; ++k) {
            // A name that fills its field and a limit that fills its own
            // are kept apart, as every pair of fields.
            std::string m = "      " + motor_name(names[k]);
            file_fixed(m, limits[k][0], 8, 2);
            file_fixed(m, limits[k][1], 8, 2);
            file_fixed(m, offsets[k], 10, 4);
            r.push_back(m);
        }
    };
    motors("ANG_LIMITS", d.Num_Ang, d.Ang_Names, d.Ang_Limits, d.Ang_Offsets, Max_Ang_Motors);
    motors("DISP_LIMITS", d.Num_Disp, d.Disp_Names, d.Disp_Limits, d.Disp_Offsets, Max_Disp_Motors);
    s = "DET_OFF ";
    file_vec(s, d.Det_Offsets, 10, 4);
    r.push_back(s);
    // The map is written only when it is the detector's size (a file whose
    // DET_ALPHAS came before its DIM_XY leaves a map of another size).
    if (!laue && d.Vert_Pixels <= 512 && d.Horiz_Pixels <= 512 && d.Alphas &&
        d.Alphas->rows() == std::max(d.Horiz_Pixels, 0) &&
        d.Alphas->cols() == std::max(d.Vert_Pixels, 0)) {
        r.push_back("DET_ALPHAS");
        for (int j = 0; j < d.Vert_Pixels; ++j) {
            s.clear();
            for (int i = 0; i < d.Horiz_Pixels; ++i) file_fixed(s, (*d.Alphas)(i, j), 8, 4);
            r.push_back(s);
        }
    }
}

void printout(const Diffractometer& d, const Sxtal_Orientation& o, std::vector<std::string>& r) {
    const bool laue = Is_Laue_Instrument(d);
    const std::string dashes = " " + std::string(75, '-');
    r.push_back(dashes);
    r.push_back(" ---   INFORMATION ABOUT THE CURRENT INSTRUMENT AND ORIENTATION MATRIX   ---");
    r.push_back(dashes);
    r.push_back(" ");
    r.push_back("        INFO: " + d.Info);
    r.push_back("        NAME: " + d.Name);
    r.push_back("        GEOM: " + d.Geom);
    r.push_back("    BL_FRAME: " + d.BL_Frame);
    r.push_back("  DIST_UNITS: " + d.Dist_Units);
    r.push_back("  ANGL_UNITS: " + d.Angl_Units);
    r.push_back("    DET_TYPE: " + d.Det_Type);
    auto length = [&](std::string_view head, float x, std::string_view tail) {
        r.push_back(fixed_line(head, x, 8, 3) + std::string(tail));
    };
    const std::string units = " " + d.Dist_Units;
    length("  DIST_SDETR: ", d.Dist_Det, units);
    if (laue) {
        length("  LAMBDA_MIN: ", d.Lambda_Min, " Angstroms");
        length("  LAMBDA_MAX: ", d.Lambda_Max, " Angstroms");
    }
    length("  HORIZ_SIZE: ", d.Horiz_Size, units);
    length("   VERT_SIZE: ", d.Vert_Size, units);
    length("   ANODE_GAP: ", d.Anode_Gap, units);
    length(" CATHODE_GAP: ", d.Cathode_Gap, units);
    auto count = [&](std::string_view head, int n) { r.push_back(int_line(head, n, 5)); };
    count("  HORIZ_PXEL: ", d.Horiz_Pixels);
    count("   VERT_PXEL: ", d.Vert_Pixels);
    auto motors = [&](std::string_view head, std::string_view title, int n, const auto& names,
                      const auto& limits, const auto& offsets, int cap) {
        if (n < 1) return;
        count(head, n);
        r.push_back(std::string(title));
        for (int k = 0; k < n && k < cap; ++k) {
            std::string m = "         " + names[k];
            put_fixed(m, limits[k][0], 9, 3);
            put_fixed(m, limits[k][1], 9, 3);
            put_fixed(m, offsets[k], 9, 3);
            r.push_back(m);
        }
    };
    motors("  NUMBER_ANG: ", "  Names of Angular Motors, Limits (Min-Max) and Offsets:   ", d.Num_Ang,
           d.Ang_Names, d.Ang_Limits, d.Ang_Offsets, Max_Ang_Motors);
    motors("  NUMBER_DISP: ", "  Names of Displacement Motors, Limits (Min-Max) and Offsets:   ",
           d.Num_Disp, d.Disp_Names, d.Disp_Limits, d.Disp_Offsets, Max_Disp_Motors);
    r.push_back(vec_line("  DET_OFFSET: ", d.Det_Offsets, 8, 2));
    r.push_back(vec_line("   e1_COMPNT: ", d.E1, 8, 3));
    r.push_back(vec_line("   e2_COMPNT: ", d.E2, 8, 3));
    r.push_back(vec_line("   e3_COMPNT: ", d.E3, 8, 3));
    r.push_back(" ");
    r.push_back("       ORIENTATION MATRIX  UB                       INVERSE OF UB-MATRIX");
    r.push_back(dashes);
    r.push_back(" ");
    for (int k = 0; k < 3; ++k) {
        std::string s = "  ";
        for (int j = 0; j < 3; ++j) put_fixed(s, o.UB(k, j), 11, 6);
        s += std::string(8, ' ');
        for (int j = 0; j < 3; ++j) put_fixed(s, o.UB_Inv(k, j), 11, 5);
        r.push_back(s);
    }
    r.push_back(" ");
    if (!laue) {
        r.push_back(fixed_line("  WAVELENGTH:", o.Wave, 8, 4) + " angstroms");
    }
}

}  // namespace

void Current_Instrm_Records(bool file_form_wanted, std::vector<std::string>& records) {
    records.clear();
    if (file_form_wanted)
        file_form(Current_Instrm(), Current_Orientation(), records);
    else
        printout(Current_Instrm(), Current_Orientation(), records);
}

void Write_Current_Instrm(std::optional<int> unit, std::optional<bool> file_form_flag) {
    std::vector<std::string> records;
    Current_Instrm_Records(file_form_flag.has_value(), records);
    const int u = unit ? *unit : core::Stdout_Unit;
    for (const std::string& rec : records)
        if (core::unit_write_record(u, rec) != 0) return;
}

}  // namespace kestrel::instrument
