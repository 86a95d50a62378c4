// SPDX-License-Identifier: GPL-3.0-or-later
#include "kestrel/instrument/instrument_file.hpp"

#include "kestrel/core/fixed_text.hpp"
#include "kestrel/core/format.hpp"
#include "kestrel/core/replacement_file.hpp"
#include "kestrel/core/text_utils.hpp"
#include "kestrel/core/units.hpp"
#include "kestrel/instrument/instrument_state.hpp"

#include <cmath>
#include <fstream>
#include <iterator>
#include <span>
#include <string>
#include <variant>
#include <vector>

namespace kestrel::instrument {

namespace {

using core::Fmt_Target;

// Only this many characters of a keyword line are looked at.
constexpr std::size_t Keyword_Line_Length = 120;

// The whole file as bytes; false when it is missing or cannot be read.
bool read_bytes(const std::string& name, std::string& bytes) {
    if (!core::file_exists(name)) return false;
    std::ifstream in(name, std::ios::binary);
    if (!in) return false;
    bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return !in.bad();
}

// The lines of a text, without their line ends (one CR before the LF is
// dropped, so a file from Windows reads as the same lines).
std::vector<std::string> split_lines(std::string_view bytes) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    // A line end that closes the text adds no empty line: two lines are found whether or not the
    // second one ends in LF, and an empty text gives none.
    while (start < bytes.size()) {
        std::size_t end = bytes.find('\n', start);
        const bool last = end == std::string_view::npos;
        if (last) end = bytes.size();
        std::size_t stop = end;
        if (stop > start && bytes[stop - 1] == '\r') --stop;
        lines.emplace_back(bytes.substr(start, stop - start));
        start = last ? end : end + 1;
    }
    return lines;
}

// Keyword and value text of a line; false for a comment or empty line.
bool split_keyword(std::string_view line, std::string& keyword, std::string& value) {
    // The cut comes before leading blanks are removed, so they count towards the 120 characters.
    // The upper-case conversion lets a file write wave 1.54 or WAVE 1.54; the keyword ends at a
    // blank, not at a tab.
    const std::string text = core::adjustl(line.substr(0, Keyword_Line_Length));
    if (core::is_blank(text) || text[0] == '!' || text[0] == '#') return false;
    const std::size_t blank = text.find(' ');
    keyword = core::Upper_Case(std::string_view(text).substr(0, blank));
    value = blank == std::string::npos ? std::string() : core::adjustl(std::string_view(text).substr(blank + 1));
    return true;
}

// Whether every real among the targets is finite: a number beyond single
// precision reads as infinity and is no value of an instrument.
bool finite_targets(std::span<const Fmt_Target> targets) {
    for (const Fmt_Target& t : targets)
        if (const auto* f = std::get_if<float*>(&t); f != nullptr && !std::isfinite(**f)) return false;
    return true;
}

// A status other than 0 fails, so a line with too few values is refused here, whereas
// read_following carries on with the next line.
bool read_values(std::string_view text, std::span<const Fmt_Target> targets) {
    return core::list_read(text, targets) == 0 && finite_targets(targets);
}

// The lines of a description file being read, with the cursor of the reads
// that take their values from the lines after a keyword.
struct Line_Cursor {
    std::vector<std::string> lines;
    std::size_t next = 0;

    // One free-format read: starts on the next line and goes on to further
    // lines until every target is filled (a "/" ends it early).
    bool read_following(std::span<const Fmt_Target> targets) {
        // Counts the targets filled so far, so the next line resumes at the first one still open:
        // three targets fed by a line with two values and a line with one leave done at 2 in
        // between. The loop body runs once before the test, so even an empty target list uses up a
        // line.
        std::size_t done = 0;
        do {
            if (next >= lines.size()) return false;
            std::size_t filled = 0;
            const int status = core::list_read(lines[next++], targets.subspan(done), filled);
            if (status > 0) return false;
            if (status == 0) return finite_targets(targets);
            done += filled;
        } while (done < targets.size());
        return finite_targets(targets);
    }
};

core::Mat3<float> identity3() noexcept {
    core::Mat3<float> m{};
    m(0, 0) = m(1, 1) = m(2, 2) = 1.0f;
    return m;
}

// A matrix too close to singular to invert meaningfully, judged against the
// lengths of its columns so that the test holds for cells of any size; a
// value that is not a number counts as singular.
bool negligible_determinant(const core::Mat3<float>& m) noexcept {
    double det = 0, scale = 1;
    core::Mat3<double> d{};
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) d(i, j) = m(i, j);
    det = d(0, 0) * (d(1, 1) * d(2, 2) - d(1, 2) * d(2, 1)) -
          d(1, 0) * (d(0, 1) * d(2, 2) - d(0, 2) * d(2, 1)) +
          d(2, 0) * (d(0, 1) * d(1, 2) - d(0, 2) * d(1, 1));
    // The product of the column lengths is the largest value |det| can take, so the ratio lies
    // between 0 and 1 whatever the units: 0.1 on the diagonal gives 0.001 / 0.001 = 1. A zero
    // column makes both 0, and as 0 > 0 is false the matrix counts as singular.
    for (int j = 0; j < 3; ++j)
        scale *= std::sqrt(d(0, j) * d(0, j) + d(1, j) * d(1, j) + d(2, j) * d(2, j));
    return !(std::fabs(det) > 1e-6 * scale) || !std::isfinite(det);
}

}  // namespace

// Goes by the text in Geom, not by Geom_Code, and case matters: laue would not match.
bool Is_Laue_Instrument(const Diffractometer& d) noexcept {
    return d.Geom.find("Laue") != std::string::npos;
}

// E1, E2 and E3 become the columns, so the default unit vectors give the identity.
core::Mat3<float> Instrument_Setting_Matrix(const Diffractometer& d) noexcept {
    core::Mat3<float> s{};
    for (int i = 0; i < 3; ++i) {
        s(i, 0) = d.E1[i];
        s(i, 1) = d.E2[i];
        s(i, 2) = d.E3[i];
    }
    return s;
}

// Stores setting times ub as the working UB, together with its inverse, in the shared orientation;
// without a setting the identity is used. Setting itself is replaced before the test, but a
// refused matrix leaves wavelength, UB, inverse and Orient_Set as they were and reports through
// Set_Numor_Error.
void Set_Instrument_UB(float wave, const core::Mat3<float>& ub,
                       const std::optional<core::Mat3<float>>& setting) {
    Sxtal_Orientation& o = Current_Orientation();
    const core::Mat3<float> s = setting ? *setting : identity3();
    o.Setting = s;
    const core::Mat3<float> m = core::matrix_product(s, ub);
    // A matrix whose inverse overflows single precision is refused as well.
    const core::Mat3<float> inv = core::Invert_Matrix_3x3(m);
    bool finite = true;
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) finite = finite && std::isfinite(m(i, j)) && std::isfinite(inv(i, j));
    if (!finite || negligible_determinant(m)) {
        Set_Numor_Error("Singular UB or Setting Matrix");
        return;
    }
    o.Wave = wave;
    o.UB = m;
    o.Orient_Set = true;
    o.UB_Inv = inv;
}

void Set_Default_UB(float wave, const core::Mat3<float>& ub) { Set_Instrument_UB(wave, ub); }

// Loads an instrument description into the shared record. A file that cannot be read changes
// nothing there. After that the record is filled as the lines are met, so a failure half way
// leaves the earlier values in place and returns with an error set, before the flag at the end is
// reached. The orientation and the default efficiencies wait until the whole file is read. Lines
// with an unknown keyword are passed over.
void Read_Current_Instrm(std::string_view file_name) {
    const std::string name(core::trim_right(file_name));
    std::string bytes;
    if (!read_bytes(name, bytes)) {
        Set_Numor_Error("Error opening the file: " + name);
        return;
    }
    Diffractometer& d = Current_Instrm();
    // The fields reset here do not carry over from an earlier instrument; others, such as Name or
    // Geom, keep their values when the file lacks the keyword.
    d.Lambda_Min = d.Lambda_Max = 0.5f;
    d.Det_Offsets = {};
    for (auto& l : d.Ang_Limits) l = {};
    for (auto& l : d.Disp_Limits) l = {};
    d.E1 = {1, 0, 0};
    d.E2 = {0, 1, 0};
    d.E3 = {0, 0, 1};

    // nh and nv size the efficiency map and stay at 32 without DIM_XY, which therefore has to
    // precede DET_ALPHAS. The motor counts start at 0 and not at the record's values, so NUM_ANG
    // and NUM_DISP have to precede their limits.
    int nh = 32, nv = 32, n_ang = 0, n_disp = 0;
    bool ub_read = false, setting_read = false, alphas_read = false;
    std::optional<float> orient_wave;
    core::Mat3<float> file_ub{};

    Line_Cursor cur{split_lines(bytes), 0};
    bytes.clear();
    auto fail = [&](std::string_view what) {
        Set_Numor_Error("Error in file: " + name + std::string(what));
    };
    std::string keyword, value;
    while (cur.next < cur.lines.size()) {
        // The cursor moves on before the keyword is handled, so read_following starts on the line
        // after it and this loop resumes behind the lines it used.
        if (!split_keyword(cur.lines[cur.next++], keyword, value)) continue;
        if (keyword == "INFO") {
            core::assign_fixed(d.Info, value);
        } else if (keyword == "NAME") {
            core::assign_fixed(d.Name, value);
        } else if (keyword == "GEOM") {
            // Code and name share the first 15 characters: "3 Laue" gives code 3 and the name
            // Laue, while "2 4C-Diff High-Chi" is cut to the name 4C-Diff High-. The word Laue has
            // to fall inside them for Is_Laue_Instrument to find it.
            const std::string cut = value.substr(0, 15);
            if (!read_values(cut, {{Fmt_Target(&d.Geom_Code)}})) {
                fail(", reading the geometry code");
                return;
            }
            const std::size_t blank = cut.find(' ');
            core::assign_fixed(d.Geom, blank == std::string::npos
                                           ? std::string()
                                           : core::adjustl(std::string_view(cut).substr(blank + 1)));
        } else if (keyword == "BLFR") {
            core::assign_fixed(d.BL_Frame, value);
        } else if (keyword == "DIST_UNITS") {
            core::assign_fixed(d.Dist_Units, value);
        } else if (keyword == "ANGL_UNITS") {
            core::assign_fixed(d.Angl_Units, value);
        } else if (keyword == "DET_TYPE") {
            core::assign_fixed(d.Det_Type, value);
            // Stays 2 unless a number follows the lower-case word, as in "ipsd 1"; the word
            // without a readable number after it is an error.
            d.Ipsd = 2;
            const std::size_t at = d.Det_Type.find("ipsd");
            if (at != std::string::npos &&
                !read_values(std::string_view(d.Det_Type).substr(at + 4), {{Fmt_Target(&d.Ipsd)}})) {
                fail(", reading the type of detector (ipsd)");
                return;
            }
        } else if (keyword == "DIST_DET") {
            if (!read_values(value, {{Fmt_Target(&d.Dist_Det)}})) {
                fail(", reading the distance sample-detector");
                return;
            }
        } else if (keyword == "WAVE") {
            // Read into a local first, so a bad value leaves the limits alone. A single wavelength
            // is a band of zero width, hence both limits take it.
            float w = 0;
            if (!read_values(value, {{Fmt_Target(&w)}})) {
                fail(", reading the wavelength");
                return;
            }
            d.Lambda_Min = d.Lambda_Max = w;
            orient_wave = w;
        } else if (keyword == "WAVE_LIMITS") {
            const Fmt_Target t[] = {&d.Lambda_Min, &d.Lambda_Max};
            if (!read_values(value, t)) {
                fail(", reading the wavelength limits");
                return;
            }
            orient_wave = (d.Lambda_Max - d.Lambda_Min) * 0.5f;
        } else if (keyword == "DIM_XY") {
            const int old_h = d.Horiz_Pixels, old_v = d.Vert_Pixels;
            const Fmt_Target t[] = {&d.Horiz_Size, &d.Vert_Size, &d.Horiz_Pixels, &d.Vert_Pixels};
            if (!read_values(value, t)) {
                fail(", reading the dimensions of the detector");
                return;
            }
            // The counts size the efficiency map and the frame images:
            // refused, and not kept, beyond any detector or below none.
            const long long h = d.Horiz_Pixels, v = d.Vert_Pixels;
            if (h < 0 || v < 0) {
                d.Horiz_Pixels = old_h;
                d.Vert_Pixels = old_v;
                fail(", a negative number of detector pixels at line " + std::to_string(cur.next));
                return;
            }
            // The product is formed in long long: 70000 x 70000 is 4900000000, too large for a
            // 32-bit int.
            if (h > Max_Detector_Side || v > Max_Detector_Side || h * v > Max_Detector_Pixels) {
                d.Horiz_Pixels = old_h;
                d.Vert_Pixels = old_v;
                fail(", reading the dimensions of the detector");
                return;
            }
            nh = d.Horiz_Pixels;
            nv = d.Vert_Pixels;
        } else if (keyword == "GAPS_DET") {
            const Fmt_Target t[] = {&d.Anode_Gap, &d.Cathode_Gap};
            if (!read_values(value, t)) {
                fail(", reading the gaps between anodes and between cathodes");
                return;
            }
        } else if (keyword == "UBMAT") {
            // Three separate reads, so each row starts on a new line. The values wait in file_ub
            // until the end of the file, as WAVE or SETTING may still follow.
            for (int k = 0; k < 3; ++k) {
                const Fmt_Target t[] = {&file_ub(k, 0), &file_ub(k, 1), &file_ub(k, 2)};
                if (!cur.read_following(t)) {
                    fail(", reading the UB-matrix");
                    return;
                }
            }
            ub_read = true;
        } else if (keyword == "SETTING") {
            const Fmt_Target t[] = {&d.E1[0], &d.E1[1], &d.E1[2], &d.E2[0], &d.E2[1],
                                    &d.E2[2], &d.E3[0], &d.E3[1], &d.E3[2]};
            if (!read_values(value, t)) {
                fail(", reading the setting vectors");
                return;
            }
            setting_read = true;
        } else if (keyword == "NUM_ANG" || keyword == "NUM_DISP") {
            const bool ang = keyword == "NUM_ANG";
            int n = 0;
            if (!read_values(value, {{Fmt_Target(&n)}})) continue;
            // The limits sections below index the motor arrays up to this count, so it has to be
            // bounded before it is kept.
            if (n > (ang ? Max_Ang_Motors : Max_Disp_Motors)) {
                fail(ang ? ", more than 15 angular motors" : ", more than 10 displacement motors");
                return;
            }
            // A negative count would stand in the record for every caller
            // that loops over the motors.
            if (n < 0) {
                fail(std::string(ang ? ", a negative number of angular motors" : ", a negative number of displacement motors") +
                     " at line " + std::to_string(cur.next));
                return;
            }
            (ang ? d.Num_Ang : d.Num_Disp) = n;
            (ang ? n_ang : n_disp) = n;
        } else if (keyword == "ANG_LIMITS" || keyword == "DISP_LIMITS") {
            const bool ang = keyword == "ANG_LIMITS";
            const int n = ang ? n_ang : n_disp;
            if (n == 0) {
                fail(ang ? ", Number of angular motors missing!"
                         : ", Number of displacement motors missing!");
                return;
            }
            for (int k = 0; k < n; ++k) {
                std::string& motor = ang ? d.Ang_Names[k] : d.Disp_Names[k];
                auto& limits = ang ? d.Ang_Limits[k] : d.Disp_Limits[k];
                motor.resize(12, ' ');
                // One read per motor takes its name, two limits and an offset, so each motor
                // starts on a new line.
                const Fmt_Target t[] = {&motor, &limits[0], &limits[1],
                                        ang ? &d.Ang_Offsets[k] : &d.Disp_Offsets[k]};
                if (!cur.read_following(t)) {
                    fail(ang ? ", reading the angular limits" : ", reading the displacement limits");
                    return;
                }
            }
        } else if (keyword == "DET_OFF") {
            const Fmt_Target t[] = {&d.Det_Offsets[0], &d.Det_Offsets[1], &d.Det_Offsets[2]};
            if (!read_values(value, t)) {
                fail(", reading the detector offsets");
                return;
            }
        } else if (keyword == "DET_ALPHAS") {
            const int h = std::max(nh, 0), v = std::max(nv, 0);
            d.Alphas.emplace(h, v);
            std::vector<Fmt_Target> row(static_cast<std::size_t>(h));
            for (int j = 0; j < v; ++j) {
                // The targets are aimed at column j before each read, so i runs fastest in the
                // file and each column begins on a new line. A 32 by 32 map takes 32 reads of 32
                // values, and a read may span several lines.
                for (int i = 0; i < h; ++i) row[static_cast<std::size_t>(i)] = &(*d.Alphas)(i, j);
                if (!cur.read_following(row)) {
                    fail(", reading the efficiency of 2D-detector");
                    return;
                }
            }
            alphas_read = true;
        }
    }

    // Done after the loop so that UBMAT, WAVE and SETTING may come in any order. Without UBMAT the
    // current orientation stays, even when SETTING was read.
    if (ub_read) {
        // Without WAVE or WAVE_LIMITS the orientation keeps its wavelength.
        const float w = orient_wave ? *orient_wave : Current_Orientation().Wave;
        if (setting_read)
            Set_Instrument_UB(w, file_ub, Instrument_Setting_Matrix(d));
        else
            Set_Default_UB(w, file_ub);
    }
    // Ones leave the frame counts unchanged. A Laue instrument without DET_ALPHAS gets no new map,
    // and one already in the record stays.
    if (!alphas_read && !Is_Laue_Instrument(d))
        d.Alphas.emplace(std::max(nh, 0), std::max(nv, 0), 1.0f);
    instrument_state().Current_Instrm_Set = true;
}

// Writes a new wavelength and UB matrix into an existing description file and installs them in
// memory. The checks come first, then the backup, then the orientation in memory, and the file is
// replaced last. A refusal during the checks therefore touches neither file nor memory, and the
// old text is saved before it is overwritten. An instrument has to be set beforehand because its
// setting vectors are combined with ub.
void Update_Current_Instrm(std::string_view file_name, const core::Mat3<float>& ub, float wave) {
    if (!Current_Instrm_Set()) {
        Set_Numor_Error(" Current Instrument not set! (call subroutine: Read_Current_Instrm) ");
        return;
    }
    const std::string name(core::trim_right(file_name));
    std::string bytes;
    // A missing file is let through here and caught below, where bytes is still empty.
    if (core::file_exists(name) && !read_bytes(name, bytes)) {
        Set_Numor_Error("Error opening the file: " + name);
        return;
    }
    if (bytes.empty()) {
        Set_Numor_Error("Error opening the file: " + name + " => ZERO lines found!");
        return;
    }
    std::vector<std::string> lines = split_lines(bytes);

    // The most recent WAVE and UBMAT lines up to the line by which both were seen.
    std::optional<std::size_t> wave_line, ub_line;
    std::size_t wave_cut = 0;
    std::string keyword, value;
    for (std::size_t i = 0; i < lines.size() && !(wave_line && ub_line); ++i) {
        if (!split_keyword(lines[i], keyword, value)) continue;
        if (keyword == "WAVE") {
            wave_line = i;
            const std::size_t lead = lines[i].find_first_not_of(' ');
            // Position just after the blank behind the keyword: "WAVE 1.54" gives 4 + 1 = 5.
            // Without a blank, find returns npos and adding 1 wraps to 0, which the cut below
            // takes as keeping the whole line.
            wave_cut = lines[i].find(' ', lead) + 1;
        } else if (keyword == "UBMAT") {
            ub_line = i;
        }
    }
    if (!wave_line || !ub_line) {
        Set_Numor_Error("Error updating the file: " + name +
                        (wave_line ? " => no UBMAT line!" : " => no WAVE line!"));
        return;
    }
    // The last matrix row sits at ub_line + 3, so that index has to exist: a UBMAT at index 5
    // needs at least 9 lines.
    if (*ub_line + 3 >= lines.size()) {
        Set_Numor_Error("Error updating the file: " + name + " => fewer than three rows after UBMAT!");
        return;
    }

    // The backup is the old file byte for byte.
    {
        core::Replacement_File backup;
        if (!backup.open(name + ".bak")) {
            Set_Numor_Error("Error opening the backup file: " + name + ".bak");
            return;
        }
        backup.write(bytes);
        // A failed backup ends the update while the description file is still untouched.
        if (!backup.commit()) {
            Set_Numor_Error("Error opening the backup file: " + name + ".bak");
            return;
        }
    }

    auto pad = [](std::string& s) {
        if (s.size() < Keyword_Line_Length) s.resize(Keyword_Line_Length, ' ');
    };
    std::string& wl = lines[*wave_line];
    if (wave_cut == 0 || wave_cut > wl.size()) wave_cut = wl.size();
    // Drops the text after the keyword, a trailing remark included, before the new value is added.
    wl.resize(wave_cut);
    if (wl.back() != ' ') wl += ' ';  // a WAVE line with no blank after its keyword
    core::put_fixed(wl, wave, 10, 5);
    for (int k = 0; k < 3; ++k) {
        std::string& row = lines[*ub_line + 1 + static_cast<std::size_t>(k)];
        // The old text of the row is dropped whole, and the three lines after UBMAT take one
        // matrix row each, the layout Read_Current_Instrm expects.
        row.clear();
        for (int j = 0; j < 3; ++j) core::put_fixed(row, ub(k, j), 12, 7);
    }

    // The file receives ub without the setting, while memory holds setting times ub.
    // Read_Current_Instrm applies the SETTING line when it loads the file, so writing the product
    // there would apply it twice.
    Set_Instrument_UB(wave, ub, Instrument_Setting_Matrix(Current_Instrm()));

    // Every line padded to 120 characters (longer ones kept whole), written
    // beside the file and renamed over it when complete.
    std::string out;
    out.reserve(bytes.size() + lines.size() * Keyword_Line_Length);
    for (std::string& line : lines) {
        pad(line);
        out += line;
        // Lines end in a plain LF here, the last one included, even if the old file used CR LF;
        // the backup keeps the old line ends.
        out += '\n';
    }
    core::Replacement_File file;
    if (!file.open(name)) {
        Set_Numor_Error("Error updating the file: " + name);
        return;
    }
    file.write(out);
    if (!file.commit()) Set_Numor_Error("Error updating the file: " + name);
}

}  // namespace kestrel::instrument
