// SPDX-License-Identifier: GPL-3.0-or-later
// The microstructure file of a phase in a pattern: the running sums of the
// apparent sizes and maximum strains its reflections give, and the writer of
// one reflection's row.
#pragma once

namespace kestrel::engine {

struct Engine_Job;

// The sums over the reflections of the phase whose file is open: sizes and
// strains with their squares and counts; zero when the file is opened.
struct Mic_Sums {
    double Size = 0.0, Size2 = 0.0, Strain = 0.0, Strain2 = 0.0;
    int N_Size = 0, N_Strain = 0;
    bool operator==(const Mic_Sums&) const = default;
};

// What one reflection gives, beside its row.
struct Mic_Row {
    float App_Size = 0.0f, Max_Strain = 0.0f;  // 99999 and 0 without broadening
    bool No_Size = false, No_Strain = false;
    bool Resolution_Limited = false;
};

// The row of reflection r (1-based, of the pattern's whole list) of pattern n
// on the microstructure unit, with its calculated and observed integrated
// intensities; the sums of the job's microstructure record are updated (and
// counted) as the row decides.
Mic_Row Write_Mic_Reflections(Engine_Job& job, int n, int r, float icalc, float iobs);

}  // namespace kestrel::engine

#include <string>
#include <vector>

namespace kestrel::engine {

// The apparent size (kind "size") or micro-strain (any other kind) along
// every direction, value(theta, phi) for integer degrees theta = 0..90 and
// phi = 0..360 at [theta * 361 + phi], already normalised; its 3-D solid on a
// 61^3 grid written as base + ".bin" (the stream the map program loads), and
// through the library's grid export as ".vts" and ".ggrid". Returns the grid
// (value (i, j, m) at i + 61 (j + 61 m), 0-based, 20 inside the surface).
inline constexpr int Diagram_Theta = 91, Diagram_Phi = 361, Diagram_Points = 61;
std::vector<float> Write_Size_Strain_Diagram(Engine_Job& job, int k, const std::vector<float>& table,
                                             const std::string& base, const std::string& kind);

// The size and strain files of phase k in pattern n with their diagrams;
// table, when given, receives the normalised table the diagram was made of.
void Write_Size_File(Engine_Job& job, int k, int n, std::vector<float>* table = nullptr);
void Write_Strain_File(Engine_Job& job, int k, int n, std::vector<float>* table = nullptr);

}  // namespace kestrel::engine
