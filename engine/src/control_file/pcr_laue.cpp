// SPDX-License-Identifier: GPL-3.0-or-later
// The Laue and single-crystal data block of a pattern of integrated
// intensities: its intensity files, the models of the incident spectrum, the
// absorption and the detector efficiency with their coefficients, and the
// VARY and FIX keys of those coefficients.
#include <cmath>

#include "kestrel/engine/control_file/data_file_names.hpp"
#include "kestrel/engine/control_file/editor_read.hpp"
#include "kestrel/engine/control_file/pcr_reader.hpp"
#include "kestrel/engine/services/session.hpp"
#include "pcr_lines.hpp"

namespace kestrel::engine {
namespace {

using namespace pcr_lines;

constexpr std::size_t Laue_Line_Length = 80;
constexpr int Max_Flux_Slots = 260;  // slots 41..300

// The count after a key, read free-format from the text that follows it to
// its end; 0 when the key is absent or no count can be read.
int key_count(const std::string& text, std::string_view key) {
    std::size_t at = text.find(key);
    if (at == std::string::npos) return 0;
    int n = 0;
    if (!list_read(std::string_view(text).substr(at + key.size()), {&n})) return 0;
    return n;
}

// Lines read whole (80 characters), comment lines ("!" or "#") skipped; the
// first other line is returned shifted left and trimmed. False at the end.
bool next_data_line(Pcr_Lines& in, std::string& line) {
    for (;;) {
        if (!in.direct(line)) return false;
        if (line.size() > Laue_Line_Length) line.resize(Laue_Line_Length);
        if (!line.empty() && (line[0] == '!' || line[0] == '#')) continue;
        in.echo(line);
        line = trimmed(left_adjusted(line));
        return true;
    }
}

}  // namespace

void Read_Pcr_Pattern_Files(Engine_Job& job, int pattern) {
    Engine_State& st = job.state;
    const int i = pattern - 1;
    Pattern_Control& p = st.r.pattern[i];
    Pattern_Kept& k = st.kept.pattern[i];
    Pattern_Params& g = st.r.pattern_params[i];
    auto& v = g.Glb_Value;
    auto& c = g.Glb_Code;
    Pcr_Lines in(st.kept.header.Echo_Unit);

    // 1. The switches and the range.
    if (!in.signature("iiiifff", {&k.Laue_Sets, &k.Inc_Spect, &k.Abs_Model, &k.Det_Eff, &p.Thmin, &p.Thmax,
                                  &k.SinTL_Step}))
        return;
    st.r.control_lines.Laue_Range[static_cast<std::size_t>(i)] = core::line_reader_state().Line_Counter;
    if (k.SinTL_Step <= 1.0e-6f) k.SinTL_Step = 0.01f;
    if (k.Laue_Sets < 1 || k.Inc_Spect < 0 || k.Inc_Spect > Max_Flux_Slots || k.Abs_Model < 0 || k.Det_Eff < 0) {
        Pcr_Lines::fail({" The intensity-file count (at least 1) or the spectrum model (0 to 260) of pattern" + i3(pattern) +
                             " is out of range",
                         at_line()});
        return;
    }
    // 3. The intensity files (the table grows with the patterns that need it).
    k.Intensity_Files.clear();
    std::string line;
    while (static_cast<int>(k.Intensity_Files.size()) < k.Laue_Sets) {
        if (!next_data_line(in, line)) {
            in.flush();
            Pcr_Lines::fail({" Error reading the names of Laue reflections files of pattern " + i3(pattern)});
            return;
        }
        // Looked for as a data file is (beside the control file, then in
        // the current directory); the editor keeps the name as written.
        const std::string path = Find_Named_File(line, trimmed(engine_session().files.Control_Code));
        if (path.empty()) {
            in.flush();
            Pcr_Lines::fail({" The LAUE reflection file: " + line + " does not exist! -> Pattern#" + i3(pattern)});
            return;
        }
        k.Intensity_Files.push_back(editor_read_state().Editor_Read ? line : path);
    }
    in.flush();
    // 4. The pattern's VARY and FIX lines.
    Read_Vary_Line(job, pattern);
    // 5. The incident spectrum.
    k.Lambda_min = k.Lambda_max = 0.0f;
    if (k.Inc_Spect == 1) {
        if (!in.signature("fff", {&k.Lambda_min, &k.Lambda_max, &k.Lambda_norm})) return;
        for (int row = 0; row < 10; ++row) {
            float* f = &v[40 + 6 * row];
            if (!in.signature("ffffff", {&f[0], &f[1], &f[2], &f[3], &f[4], &f[5]})) return;
        }
    } else if (k.Inc_Spect == 2) {
        bool found = false;
        while (in.direct(line)) {
            if (line.size() > Laue_Line_Length) line.resize(Laue_Line_Length);
            if (!line.empty() && (line[0] == '!' || line[0] == '#')) continue;
            in.echo(line);
            const std::size_t at = line.find("W_HISTOGRAM");
            if (at == std::string::npos) continue;
            k.Histogram_File = trimmed(left_adjusted(line.substr(at + 11)));
            found = true;
            break;
        }
        in.flush();
        if (!found) {
            Pcr_Lines::fail({" Error reading the name of Flux vs. wavelength histogram file of pattern " + i3(pattern)});
            return;
        }
        const std::string path = Find_Named_File(k.Histogram_File, trimmed(engine_session().files.Control_Code));
        if (path.empty()) {
            Pcr_Lines::fail({" The F(L) histogram file: " + k.Histogram_File + " does not exist! -> Pattern#" +
                             i3(pattern)});
            return;
        }
        if (!editor_read_state().Editor_Read) k.Histogram_File = path;
    } else if (k.Inc_Spect >= 3) {
        for (int n = 0; n < k.Inc_Spect; ++n) {
            if (n >= N_BACKGROUND_POSITIONS) {
                Pcr_Lines::fail({" Too many points of the incident spectrum of pattern" + i3(pattern)});
                return;
            }
            if (!in.signature("fff", {&p.Bkg_Position[n], &v[40 + n], &c[40 + n]})) return;
        }
        k.Lambda_min = p.Bkg_Position[0];
        k.Lambda_max = p.Bkg_Position[k.Inc_Spect - 1];
    }
    // 6. Absorption.
    if (k.Abs_Model == 1) {
        if (!in.signature("ffff", {&v[12], &v[13], &v[14], &v[15]})) return;
        if (!in.signature("ffff", {&c[12], &c[13], &c[14], &c[15]})) return;
        for (int row = 0; row < 4; ++row) {
            float* f = &v[16 + 6 * row];
            if (!in.signature("ffffff", {&f[0], &f[1], &f[2], &f[3], &f[4], &f[5]})) return;
        }
    } else if (k.Abs_Model == 2) {
        if (!in.signature("ffffff", {&v[12], &v[13], &v[14], &v[15], &v[16], &v[17]})) return;
        if (!in.signature("ffffff", {&c[12], &c[13], &c[14], &c[15], &c[16], &c[17]})) return;
    }
    // 7. Detector efficiency.
    if (k.Det_Eff == 1) {
        if (!in.signature("ffffff", {&v[0], &v[1], &v[2], &v[3], &v[4], &v[5]})) return;
        if (!in.signature("ffffff", {&v[6], &v[7], &v[8], &v[9], &v[10], &v[11]})) return;
    }
    in.flush();
    // 8. VARY keys switch codes below 0.001 on.
    auto switch_on = [&](int first, int last) {
        for (int slot = first; slot <= last; ++slot)
            if (std::fabs(c[slot - 1]) < 0.001f) c[slot - 1] = 1.0f;
    };
    if (k.Vary_Given) {
        if (int n = std::min(key_count(k.Vary_Text, "eff_"), 11); n >= 1) switch_on(1, n);
        if (int n = std::min(key_count(k.Vary_Text, "flux_"), Max_Flux_Slots); n >= 1) switch_on(41, 40 + n);
        if (int n = std::min(key_count(k.Vary_Text, "abs_"), 12); n >= 1) {
            for (int slot = 17; slot <= 16 + n; ++slot) c[slot - 1] = 1.0f;
            for (int slot = 29; slot <= 28 + n; ++slot) c[slot - 1] = 1.0f;
        }
        if (k.Vary_Text.find("multiphase") != std::string::npos) p.Multiphase = 1;
    }
    // 9. FIX keys clear the codes from the count on.
    if (k.Fix_Given) {
        if (int n = key_count(k.Fix_Text, "flux_"); n >= 1 && n <= Max_Flux_Slots)
            for (int slot = 40 + n; slot <= NGL; ++slot) c[slot - 1] = 0.0f;
        if (int n = key_count(k.Fix_Text, "abs_"); n >= 1 && n <= 12) {
            for (int slot = 16 + n; slot <= 28; ++slot) c[slot - 1] = 0.0f;
            for (int slot = 28 + n; slot <= 40; ++slot) c[slot - 1] = 0.0f;
        }
        if (k.Fix_Text.find("multiphase") != std::string::npos) p.Multiphase = 1;
    }
}

}  // namespace kestrel::engine
