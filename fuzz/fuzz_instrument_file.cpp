// SPDX-License-Identifier: GPL-3.0-or-later
// Fuzz target of the instrument description file. Input: the bytes of a file
// (at most 256 KiB), written to a private temporary file and read into the
// current instrument; then the instrument is written out in both forms and
// the file updated in place. A failed read must leave a message naming the
// file; a completed one the instrument set, an efficiency map (unless it is
// a Laue instrument) and an orientation with a finite inverse.
#include "harness.hpp"
#include "kestrel/core/fixed_text.hpp"
#include "kestrel/instrument/instrument_file.hpp"
#include "kestrel/instrument/instrument_state.hpp"
#include "kestrel/instrument/instrument_write.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <tuple>
#include <unistd.h>
#include <vector>

namespace {

namespace instrument = kestrel::instrument;
namespace fuzz = kestrel::fuzz;

void check_read(const std::string& path) {
    const auto& d = instrument::Current_Instrm();
    const std::string& msg = instrument::Numor_Error_Message();
    if (instrument::Numor_Error() && msg != "Singular UB or Setting Matrix") {
        if (msg.rfind("Error in file: " + path, 0) != 0)
            fuzz::invariant_violated("instrument_file", "failure without the file's message");
        return;
    }
    if (!instrument::Current_Instrm_Set())
        fuzz::invariant_violated("instrument_file", "a completed read left the instrument unset");
    if (!instrument::Is_Laue_Instrument(d) && !d.Alphas)
        fuzz::invariant_violated("instrument_file", "no efficiency map after a completed read");
    const auto& o = instrument::Current_Orientation();
    if (o.Orient_Set)
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 3; ++j)
                if (!std::isfinite(o.UB_Inv(i, j)))
                    fuzz::invariant_violated("instrument_file", "an accepted UB without a finite inverse");
}

// What the writer writes the reader reads back: the file form of a
// completed read, read into a fresh state, gives the same instrument, each
// real within half a unit of the last decimal its field is written with.
// Not held to it: a file with a value too large for its fixed field
// (written as asterisks), what the file form cannot carry (the wavelength
// range of an instrument that is not a Laue one, which follows WAVE; an
// efficiency map that is not written; a geometry that does not fit the
// reader's 15 characters after its code; a detector code that the type text
// does not carry).
bool near(float a, float b, int decimals) {
    const double unit = std::pow(10.0, -decimals);
    return std::fabs(static_cast<double>(a) - b) <= 0.5 * unit + 1e-6 * std::fabs(static_cast<double>(b)) + 1e-30;
}

// A text without the blanks and control characters at its ends, which a
// line of the file cannot carry (a CR before the line end is dropped).
std::string trimmed(const std::string& s) {
    std::size_t a = 0, b = s.size();
    while (a < b && static_cast<unsigned char>(s[a]) <= ' ') ++a;
    while (b > a && static_cast<unsigned char>(s[b - 1]) <= ' ') --b;
    return s.substr(a, b - a);
}

bool has_line(const std::vector<std::string>& r, std::string_view head) {
    for (const std::string& line : r)
        if (line.rfind(head, 0) == 0) return true;
    return false;
}

void compare(const instrument::Diffractometer& a, const instrument::Sxtal_Orientation& oa,
             const instrument::Diffractometer& b, const instrument::Sxtal_Orientation& ob,
             const std::vector<std::string>& written) {
    auto bad = [](const std::string& what) {
        fuzz::invariant_violated("instrument_file", "read back as another instrument: " + what);
    };
    for (auto [x, y, what] : {std::tuple{&a.Info, &b.Info, "Info"}, {&a.Name, &b.Name, "Name"},
                              {&a.BL_Frame, &b.BL_Frame, "BL_Frame"}, {&a.Dist_Units, &b.Dist_Units, "Dist_Units"},
                              {&a.Angl_Units, &b.Angl_Units, "Angl_Units"}})
        if (trimmed(*x) != trimmed(*y)) return bad(std::string(what) + " '" + *x + "' '" + *y + "'");
    const std::string code = std::to_string(a.Geom_Code);
    if (code.size() + 1 + trimmed(a.Geom).size() <= 15 && (trimmed(a.Geom) != trimmed(b.Geom) || a.Geom_Code != b.Geom_Code))
        return bad("Geom '" + a.Geom + "' '" + b.Geom + "'");
    const bool carried = a.Det_Type.find("ipsd") != std::string::npos || a.Ipsd == 2;
    if (carried && (trimmed(a.Det_Type) != trimmed(b.Det_Type) || a.Ipsd != b.Ipsd))
        return bad("Det_Type '" + a.Det_Type + "' '" + b.Det_Type + "'");
    if (a.Horiz_Pixels != b.Horiz_Pixels || a.Vert_Pixels != b.Vert_Pixels) return bad("pixel counts");
    if (!near(a.Dist_Det, b.Dist_Det, 3) || !near(a.Horiz_Size, b.Horiz_Size, 3) || !near(a.Vert_Size, b.Vert_Size, 3) ||
        !near(a.Anode_Gap, b.Anode_Gap, 4) || !near(a.Cathode_Gap, b.Cathode_Gap, 4))
        return bad("a length");
    if (instrument::Is_Laue_Instrument(a) && (!near(a.Lambda_Min, b.Lambda_Min, 5) || !near(a.Lambda_Max, b.Lambda_Max, 5)))
        return bad("the wavelength range");
    for (int i = 0; i < 3; ++i)
        if (!near(a.E1[i], b.E1[i], 1) || !near(a.E2[i], b.E2[i], 1) || !near(a.E3[i], b.E3[i], 1) ||
            !near(a.Det_Offsets[i], b.Det_Offsets[i], 4))
            return bad("a setting vector or detector offset");
    if (a.Num_Ang != b.Num_Ang || a.Num_Disp != b.Num_Disp) return bad("motor counts");
    for (int k = 0; k < a.Num_Ang && k < instrument::Max_Ang_Motors; ++k)
        if (trimmed(a.Ang_Names[k]) != trimmed(b.Ang_Names[k]) || !near(a.Ang_Limits[k][0], b.Ang_Limits[k][0], 2) ||
            !near(a.Ang_Limits[k][1], b.Ang_Limits[k][1], 2) || !near(a.Ang_Offsets[k], b.Ang_Offsets[k], 4))
            return bad("angular motor " + std::to_string(k + 1) + " '" + a.Ang_Names[k] + "' '" + b.Ang_Names[k] + "'");
    for (int k = 0; k < a.Num_Disp && k < instrument::Max_Disp_Motors; ++k)
        if (trimmed(a.Disp_Names[k]) != trimmed(b.Disp_Names[k]) || !near(a.Disp_Limits[k][0], b.Disp_Limits[k][0], 2) ||
            !near(a.Disp_Limits[k][1], b.Disp_Limits[k][1], 2) || !near(a.Disp_Offsets[k], b.Disp_Offsets[k], 4))
            return bad("displacement motor " + std::to_string(k + 1) + " '" + a.Disp_Names[k] + "' '" + b.Disp_Names[k] + "'");
    if (has_line(written, "DET_ALPHAS")) {
        if (!a.Alphas || !b.Alphas || a.Alphas->rows() != b.Alphas->rows() || a.Alphas->cols() != b.Alphas->cols())
            return bad("the efficiency map's size");
        for (std::ptrdiff_t j = 0; j < a.Alphas->cols(); ++j)
            for (std::ptrdiff_t i = 0; i < a.Alphas->rows(); ++i)
                if (!near((*a.Alphas)(i, j), (*b.Alphas)(i, j), 4)) return bad("an efficiency");
    }
    if (has_line(written, "UBMAT") && oa.Orient_Set) {
        if (!ob.Orient_Set || !near(oa.Wave, ob.Wave, 5)) return bad("the orientation's wavelength");
        float scale = 0;
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 3; ++j) scale = std::max(scale, std::fabs(oa.UB(i, j)));
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 3; ++j)
                if (std::fabs(oa.UB(i, j) - ob.UB(i, j)) > 1e-8f + 1e-5f * scale) return bad("the UB matrix");
    }
}

void check_round_trip(const std::string& path, const std::vector<std::string>& first) {
    for (const std::string& line : first) {
        const bool text = line.rfind("INFO ", 0) == 0 || line.rfind("NAME ", 0) == 0 || line.rfind("BLFR ", 0) == 0 ||
                          line.rfind("DIST_UNITS ", 0) == 0 || line.rfind("ANGL_UNITS ", 0) == 0 ||
                          line.rfind("DET_TYPE ", 0) == 0 || line.rfind("GEOM ", 0) == 0;
        if (!text && line.find('*') != std::string::npos && line.find('\'') == std::string::npos) return;
    }
    auto& state = instrument::instrument_state();
    const instrument::Diffractometer kept = state.Current_Instrm;
    const instrument::Sxtal_Orientation kept_orientation = state.Current_Orientation;
    const bool kept_set = state.Current_Instrm_Set;
    const std::string copy = path + ".written";
    std::string text;
    for (const std::string& line : first) text += line + "\n";
    if (fuzz::write_file(copy, text)) {
        state.Current_Instrm = instrument::Diffractometer{};
        state.Current_Orientation = instrument::Sxtal_Orientation{};
        state.Current_Instrm_Set = false;
        instrument::Read_Current_Instrm(copy);
        if (instrument::Numor_Error() && instrument::Numor_Error_Message() != "Singular UB or Setting Matrix")
            fuzz::invariant_violated("instrument_file", "the written file does not read back: " +
                                                            instrument::Numor_Error_Message());
        else
            compare(kept, kept_orientation, state.Current_Instrm, state.Current_Orientation, first);
        std::remove(copy.c_str());
    }
    instrument::Clear_Numor_Error();
    state.Current_Instrm = kept;
    state.Current_Orientation = kept_orientation;
    state.Current_Instrm_Set = kept_set;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text = fuzz::as_text(data, size, 262144);
    const std::string path = "/tmp/kestrel_fuzz_instrument_file_" + std::to_string(::getpid());
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (f == nullptr) return 0;
    if (!text.empty()) std::fwrite(text.data(), 1, text.size(), f);
    std::fclose(f);

    auto& state = instrument::instrument_state();
    state.Current_Instrm = instrument::Diffractometer{};
    state.Current_Orientation = instrument::Sxtal_Orientation{};
    state.Current_Instrm_Set = false;
    instrument::Clear_Numor_Error();
    instrument::Read_Current_Instrm(path);
    check_read(path);

    std::vector<std::string> records;
    instrument::Current_Instrm_Records(true, records);
    if (!instrument::Numor_Error() && fuzz::invariant_mode() != fuzz::Invariant_Mode::off)
        check_round_trip(path, records);
    instrument::Current_Instrm_Records(false, records);

    instrument::Clear_Numor_Error();
    state.Current_Instrm_Set = true;
    kestrel::core::Mat3<float> ub{};
    ub(0, 0) = ub(1, 1) = ub(2, 2) = 0.1f;
    instrument::Update_Current_Instrm(path, ub, 1.5f);
    if (instrument::Numor_Error() && kestrel::core::is_blank(instrument::Numor_Error_Message()))
        fuzz::invariant_violated("instrument_file", "update failure without a message");
    std::remove((path + ".bak").c_str());
    std::remove(path.c_str());
    return 0;
}
