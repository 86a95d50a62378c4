// SPDX-License-Identifier: GPL-3.0-or-later
// The size and strain files of a phase (the apparent size or the maximum
// micro-strain along every direction on a 1-degree grid of polar and
// azimuthal angles, with its deviation propagated from the refined
// parameters) and their diagram: the solid r <= value(direction) on a 61^3
// grid, as the binary stream of the map program and as VTK and binary grid
// files. The broadening is centrosymmetric, so a direction of the lower
// hemisphere takes the value of its opposite, (180 - theta, phi + 180).
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "kestrel/engine/job/held_outputs.hpp"
#include "../setup/setup_output.hpp"
#include "kestrel/core/format.hpp"
#include "kestrel/core/math3d.hpp"
#include "kestrel/core/replacement_file.hpp"
#include "kestrel/core/text_utils.hpp"
#include "kestrel/core/units.hpp"
#include "kestrel/crystal/atom_io.hpp"
#include "kestrel/crystal/atoms.hpp"
#include "kestrel/crystal/cell.hpp"
#include "kestrel/engine/job/job.hpp"
#include "kestrel/engine/services/job_files.hpp"
#include "kestrel/engine/outputs/final_controller.hpp"
#include "kestrel/engine/outputs/final_writers.hpp"
#include "kestrel/engine/outputs/microstructure.hpp"
#include "kestrel/engine/profile/peak_shapes.hpp"
#include "kestrel/engine/profile/broadening.hpp"
#include "kestrel/engine/reflections/records.hpp"
#include "kestrel/engine/services/services.hpp"
#include "kestrel/engine/services/session.hpp"
#include "kestrel/formats/grid_export.hpp"
#include "kestrel/symmetry/space_group_data.hpp"

namespace kestrel::engine {

namespace {

using setup_out::put;
using setup_out::records;

constexpr float Pi = 3.14159265f;
// The square root of pi/ln 2. With Pi it weights the Gaussian and Lorentzian shares in V = eta/Pi
// + (1 - eta)/Sqrt_Pi_Ln2, which runs from 0.4697 at eta = 0 to 0.3183 at eta = 1, so the
// divisions by V below stay finite for a mixing in that range.
constexpr float Sqrt_Pi_Ln2 = 2.1289341f;

// Index cast; i must not be negative, since a negative value would wrap to a huge index. Callers
// test or clamp first, as param_of does with code > 0.
std::size_t ix(int i) { return static_cast<std::size_t>(i); }

// A refined phase parameter: value, deviation (0 when not refined) and name
// (blank when not refined).
struct Param {
    float value = 0.0f, sigma = 0.0f;
    std::string name = std::string(20, ' ');
};

// Looks a parameter up by its slot, then uses its refinement number to find the deviation and
// name. A number of 0 or below, an unallocated array or one too short leaves the defaults of Param
// in place.
Param param_of(const Engine_Job& job, int n0, int f0, int slot) {
    Param p;
    p.value = Phase_Param(job.state, n0, f0, slot);
    const int code = Phase_Param_Number(job.state, n0, f0, slot);
    const auto& a = job.arrays;
    if (code > 0) {
        // The two arrays are offset by one: parameter number 3 has its deviation at SVALX[3] but
        // its name at NAMPAR[2].
        if (a.SVALX.allocated && ix(code) < a.SVALX.data.size()) p.sigma = a.SVALX.data[ix(code)];
        if (a.NAMPAR.allocated && ix(code - 1) < a.NAMPAR.data.size())
            p.name = setup_out::padded(a.NAMPAR.data[ix(code - 1)], 20);
    }
    return p;
}

// The Cartesian-to-reciprocal matrix GD . Orth_Cr_cel of the phase's cell.
core::Mat3<float> cartesian_to_reciprocal(const crystal::Crystal_Cell& c) {
    core::Mat3<float> m{};
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) {
            float s = 0.0f;
            for (int l = 0; l < 3; ++l) s += c.GD(i, l) * c.Orth_Cr_cel(l, j);
            m(i, j) = s;
        }
    return m;
}

// What one direction gives: the value and its deviation.
struct Direction_Value {
    float value = 0.0f, sigma = 0.0f;
};

// The common frame of both files: header, parameter lines (by the caller),
// the matrix and the table, the table kept for the diagram.
template <class Eval>
void write_table_file(Engine_Job& job, int k, int n, bool size, std::vector<float>* out_table, Eval&& eval,
                      const std::vector<std::string>& parameter_lines) {
    const int n0 = n - 1, f0 = k - 1;
    const Engine_State& st = job.state;
    // This base, without extension, is also handed to the diagram, so the table, the .bin stream
    // and the grid files share one stem: for k = 2 it ends in "_size_2" or "_strain_2".
    const std::string base = std::string(core::trim_right(engine_session().files.Control_Code)) +
                             (size ? "_size_" : "_strain_") + std::to_string(k);
    const std::string name = base + (size ? ".siz" : ".str");
    const int unit = Mic_Unit;
    // The unit number is fixed and shared by the size and strain files, so one still open from an
    // earlier use is closed first.
    if (core::unit_is_open(unit)) core::unit_close(unit);
    std::string why;
    const bool open = core::unit_open_staged(unit, Held_Output_Name(name), &why) == 0;
    // A failed open is reported but does not end the routine: the table is still computed, because
    // the diagram and the caller's copy depend on it.
    if (!open) Write_Message(" => Error opening the file " + name + (why.empty() ? "" : ": " + why));
    const crystal::Crystal_Cell& cell = st.kept.structure[ix(f0)].Cell;
    const core::Mat3<float> m = cartesian_to_reciprocal(cell);
    if (open) {
        if (size) {
            put(unit, "  FILE containing size/correlation length (Angstroms) along any direction in space");
            put(unit, "  --------------------------------------------------------------------------------");
        } else {
            put(unit, "  FILE containing strain along any direction in space");
            put(unit, "  ---------------------------------------------------");
        }
        put(unit, "  ");
        put(unit, " => Unit cell parameters: ");
        const auto& cp = st.r.phase_pattern[ix(n0)][ix(f0)].Cell_Parameters;
        put(unit, records("(6F10.4)", cp[0], cp[1], cp[2], cp[3], cp[4], cp[5]));
        put(unit, parameter_lines);
        put(unit, "");
        put(unit, "    Matrix converting Cartesian to Reciprocal components : ");
        for (int i = 0; i < 3; ++i) put(unit, records("(5X,3F14.6)", m(i, 0), m(i, 1), m(i, 2)));
        put(unit, "");
        put(unit, size ? "  Theta     Phi    Size       Sigma      h       k       l             Hc       Kc       Lc"
                       : "  Theta     Phi    Strain      Sigma     h       k       l            Hc       Kc       Lc");
        put(unit, " --------------------------------------------------------------------------------------------");
    }
    // One row of Diagram_Phi values per polar degree: direction (t, p) sits at t * Diagram_Phi +
    // p. Write_Size_Strain_Diagram reads it with the same formula, so both must change together.
    std::vector<float> table(ix(Diagram_Theta * Diagram_Phi), 0.0f);
    float largest = 0.0f;
    const core::Format row("(2F8.2,2F10.4,3F8.3,6X,3F9.5)");
    std::vector<std::string> rec;
    for (int t = 0; t < Diagram_Theta; ++t)
        for (int p = 0; p < Diagram_Phi; ++p) {
            const float th = static_cast<float>(t) * Pi / 180.0f, ph = static_cast<float>(p) * Pi / 180.0f;
            // Unit vector of the direction in the Cartesian frame. The matrix turns it into h, k,
            // l that are real numbers, not integers; the row lists both sets.
            const core::Vec3<float> u{std::sin(th) * std::cos(ph), std::sin(th) * std::sin(ph), std::cos(th)};
            core::Vec3<float> h{};
            for (int i = 0; i < 3; ++i) h[ix(i)] = m(i, 0) * u[0] + m(i, 1) * u[1] + m(i, 2) * u[2];
            // The directions must be visited in this order, phi fastest: the size evaluator
            // carries its last usable broadening from one call to the next.
            const Direction_Value v = eval(h);
            table[ix(t * Diagram_Phi + p)] = v.value;
            largest = std::max(largest, v.value);
            // Placed after the table and the maximum are updated, so that only the text row is
            // skipped when there is no file.
            if (!open) continue;
            const std::vector<core::Fmt_Value> vals{double(t), double(p), double(v.value), double(v.sigma),
                                                    double(h[0]), double(h[1]), double(h[2]),
                                                    double(u[0]), double(u[1]), double(u[2])};
            core::format_write(row, vals, rec);
            put(unit, rec);
        }
    // Closing ends the staged write, so its result is what tells whether the file was written;
    // without an open unit there is nothing to close.
    if (open && core::unit_close(unit) != 0)
        Write_Message(" => Error writing the file " + name + ": " + core::unit_last_error());
    // Scales the largest value to 1/1.05 = 0.952, so the solid stays inside the cube from -1 to 1:
    // values of 200 and 100 become 0.952 and 0.476. The rows are already written, so the file
    // keeps the unscaled values. A table of zeros is left alone to avoid dividing by zero.
    if (largest > 0.0f)
        for (float& x : table) x /= 1.05f * largest;
    Write_Size_Strain_Diagram(job, k, table, base, size ? "size" : "strain");
    // The caller receives the scaled table, not the values of the file. The move comes last
    // because the diagram still reads the table.
    if (out_table) *out_table = std::move(table);
}

// Combines a Gaussian width hg and a Lorentzian width hl into the total width H and mixing eta,
// and carries their deviations through the partial derivatives. The two inputs are taken as
// uncorrelated, so their contributions add in squares.
void tch_with_sigma(float hg, float hl, float s_hg, float s_hl, float& H, float& eta, float& sH, float& seta) {
    // With both widths practically zero the mixing is undefined; all four results are set to zero
    // and the derivatives are not evaluated.
    if (std::abs(hg) + std::abs(hl) < 1.0e-6f) {
        H = eta = sH = seta = 0.0f;
        return;
    }
    TCH_pVoigt(hg, hl, H, eta);
    float dH_dhg = 0.0f, dH_dhl = 0.0f, de_dhg = 0.0f, de_dhl = 0.0f;
    TCH_Derivatives(hg, hl, H, dH_dhg, dH_dhl, de_dhg, de_dhl);
    sH = std::sqrt(std::pow(dH_dhg * s_hg, 2.0f) + std::pow(dH_dhl * s_hl, 2.0f));
    seta = std::sqrt(std::pow(de_dhg * s_hg, 2.0f) + std::pow(de_dhl * s_hl, 2.0f));
}

}  // namespace

// Builds the parameter lines and an evaluator that turns the size broadening along a direction
// into an apparent size, then leaves the scan and the output to write_table_file. The phase k and
// pattern n are 1-based here and 0-based in the lookups.
void Write_Size_File(Engine_Job& job, int k, int n, std::vector<float>* table) {
    const int n0 = n - 1, f0 = k - 1;
    const Param ig = param_of(job, n0, f0, phase_slot::GauSiz), y = param_of(job, n0, f0, phase_slot::Y);
    std::vector<Param> P;
    for (int i = 0; i < 9; ++i) P.push_back(param_of(job, n0, f0, phase_slot::Size_First + i));
    std::vector<std::string> lines{" => Size parameters:  "};
    auto add = [&](std::vector<std::string> r) { lines.insert(lines.end(), r.begin(), r.end()); };
    add(records("(A,F10.6,A,F10.6)", "        Isotropic   Gaussian size parameter: ", ig.value, "   +/-", ig.sigma));
    add(records("(A,F10.6,A,F10.6)", "        Isotropic Lorentzian size parameter: ", y.value, "   +/-", y.sigma));
    lines.push_back("    Anisotropic size parameters  : ");
    for (int i = 0; i < 9; ++i)
        add(records("(A,I2,A,F12.6,A,F12.6,4X,A)", "             P(", i + 1, ")  : ", P[ix(i)].value, "   +/-",
                    P[ix(i)].sigma, P[ix(i)].name));

    const Microstructure_Input micro = Microstructure_Input_Of(job, n0, f0, 1);
    const auto& gr = job.state.kept.structure[ix(f0)].Cell.GR;
    const float lambda = job.state.r.pattern[ix(n0)].Lambda1;
    // A zero wavelength gives c = 0 instead of a division by zero; beta is then 0 in every
    // direction and the evaluator returns its upper limit, 99999.
    const float c = lambda != 0.0f ? 0.008726646f / lambda : 0.0f;
    // Fallback for a direction whose broadening comes out negative: the last non-negative one is
    // repeated, or 10 if there has been none yet. It lives outside the evaluator so that it
    // survives between calls.
    float last_f = 10.0f;
    auto eval = [&](const core::Vec3<float>& h) {
        Micro_Reflection mr;
        Micro_Derivs dL{};
        float F = Size_Broadening(micro, mr, h, 1.0f, gr, &dL);
        if (F < 0.0f) F = last_f;
        else last_f = F;
        float varF = 0.0f;
        // Variance of the broadening from the nine parameters, taken as uncorrelated. One that is
        // not refined has a zero deviation and adds nothing.
        for (int i = 0; i < 9; ++i) varF += std::pow(dL[ix(i)] * P[ix(i)].sigma, 2.0f);
        // The Gaussian size parameter is a squared width, so its root is taken and its deviation
        // divided by twice that root: 0.04 +/- 0.004 gives 0.2 +/- 0.01. The guard below avoids
        // dividing by zero. The Lorentzian parameter is already a width and is simply added to F.
        const float hg = std::sqrt(std::abs(ig.value));
        const float s_hg = hg > 1.0e-9f ? ig.sigma / (2.0f * hg) : 0.0f;
        const float hl = F + y.value;
        const float s_hl = std::sqrt(varF + y.sigma * y.sigma);
        float H = 0, eta = 0, sH = 0, seta = 0;
        tch_with_sigma(hg, hl, s_hg, s_hl, H, eta, sH, seta);
        const float V = eta / Pi + (1.0f - eta) / Sqrt_Pi_Ln2;
        // Example: lambda = 1.5 gives c = 0.005818; with H = 0.1 and eta = 0, V = 0.4697, so beta
        // = 0.001239 and the size is about 807.
        const float beta = H * c / V;
        Direction_Value v;
        // Written as a negated comparison so that a beta that is not a number also takes this
        // branch. Without measurable broadening the size is unbounded; 99999 with no deviation
        // stands for it.
        if (!(beta >= 1.0e-5f)) {
            v.value = 99999.0f;
        } else {
            v.value = 1.0f / beta;
            // Partial derivatives of V / (c * H) with respect to H and eta. The constant
            // 0.15140873 is 1/Sqrt_Pi_Ln2 - 1/Pi, the size of the change of V with eta.
            v.sigma = std::sqrt(std::pow(V / (c * H * H), 2.0f) * sH * sH +
                                std::pow(0.15140873f / (c * H), 2.0f) * seta * seta);
        }
        return v;
    };
    write_table_file(job, k, n, true, table, eval, lines);
}

// Works like Write_Size_File, but the isotropic terms come from different parameter slots
// according to Uni, and the anisotropic part is divided between the Gaussian and Lorentzian widths
// by the mixing parameter Xi.
void Write_Strain_File(Engine_Job& job, int k, int n, std::vector<float>* table) {
    const int n0 = n - 1, f0 = k - 1;
    const int uni = job.state.r.pattern[ix(n0)].Uni;
    Param G, L;
    if (uni == 0) {
        G = param_of(job, n0, f0, phase_slot::U);
        L = param_of(job, n0, f0, phase_slot::X);
    } else {
        if (uni == 1) G = param_of(job, n0, f0, 4);  // Sig-1
        const Param gam1 = param_of(job, n0, f0, 47), lstr = param_of(job, n0, f0, 49);
        L.value = gam1.value + lstr.value;
        // The whole "or" expression is the condition: a refined slot 49 supplies the deviation
        // even if that is zero, and slot 47 supplies it otherwise.
        L.sigma = lstr.sigma != 0.0f || Phase_Param_Number(job.state, n0, f0, 49) > 0 ? lstr.sigma : gam1.sigma;
    }
    const Param xi = param_of(job, n0, f0, phase_slot::Strain_Xi);
    std::vector<Param> P;
    for (int i = 0; i < 15; ++i) P.push_back(param_of(job, n0, f0, phase_slot::Strain_First + i));
    std::vector<std::string> lines{" => Strain parameters:  "};
    auto add = [&](std::vector<std::string> r) { lines.insert(lines.end(), r.begin(), r.end()); };
    add(records("(A,F10.6,A,F10.6)", "        Isotropic   Gaussian strain: ", G.value, "   +/-", G.sigma));
    add(records("(A,F10.6,A,F10.6)", "        Isotropic Lorentzian strain: ", L.value, "   +/-", L.sigma));
    add(records("(A,F10.6,A,F10.6)", "    Anisotropic mixing parameter Xi: ", xi.value, "   +/-", xi.sigma));
    lines.push_back("    Anisotropic strain parameters  : ");
    for (int i = 0; i < 15; ++i)
        add(records("(A,I2,A,F12.6,A,F12.6,4X,A)", "             P(", i + 1, ")  : ", P[ix(i)].value, "   +/-",
                    P[ix(i)].sigma, P[ix(i)].name));

    const Microstructure_Input micro = Microstructure_Input_Of(job, n0, f0, 1);
    const auto& gr = job.state.kept.structure[ix(f0)].Cell.GR;
    const float t = uni == 1 ? 2.35482f : 1.0f;
    // For a Uni other than 0 or 1 the factor is 0, so every strain is 0, the table stays unscaled
    // and the solid shrinks to the centre point.
    const float f = uni == 0 ? 21.816616f : uni == 1 ? 1250.0f : 0.0f;
    const float g = uni == 0 || uni == 1 ? G.value : 0.0f, sg = uni == 0 || uni == 1 ? G.sigma : 0.0f;
    auto eval = [&](const core::Vec3<float>& h) {
        Micro_Reflection mr;
        Micro_Derivs dS{};
        const float D2 = STRAIN(micro, mr, h, 1.0f, gr, &dS);
        float varD2 = 0.0f;
        for (int i = 0; i < 15; ++i) varD2 += std::pow(dS[ix(i)] * P[ix(i)].sigma, 2.0f);
        // Variance of the root of D2, from d(sqrt(D2)) = dD2 / (2 sqrt(D2)). With D2 = 0.04 and
        // varD2 = 0.0016 it is 0.01, a deviation of 0.1. A D2 of zero or below has no such
        // derivative and gives 0.
        const float varD = D2 > 0.0f ? varD2 / (4.0f * D2) : 0.0f;
        const float x = xi.value, w = 1.0f - x;
        // Xi shares out the anisotropic width: the Lorentzian part takes x * D linearly, the
        // Gaussian part w * D in squares with g. For D2 = 0.16 and x = 0.25 the shares are 0.1
        // and, squared, 0.09, that is 0.3. The absolute value keeps the root real if D2 is
        // negative.
        const float hl = x * std::sqrt(std::abs(D2)) + L.value;
        const float s_hl = std::sqrt(x * x * varD + D2 * xi.sigma * xi.sigma + L.sigma * L.sigma);
        const float hg = t * std::sqrt(std::abs(w * w * D2 + g));
        const float s_hg =
            hg > 0.0f ? (t / 2.0f) * std::sqrt(w * w * (w * w * varD + 4.0f * D2 * D2 * xi.sigma * xi.sigma) + sg * sg) / hg
                      : 0.0f;
        float H = 0, eta = 0, sH = 0, seta = 0;
        tch_with_sigma(hg, hl, s_hg, s_hl, H, eta, sH, seta);
        const float V = eta / Pi + (1.0f - eta) / Sqrt_Pi_Ln2;
        Direction_Value v;
        // Proportional to the width, so zero broadening gives a strain of 0 and needs no cut-off
        // like that of the size.
        v.value = f * H / V;
        v.sigma = std::sqrt(std::pow(f / V, 2.0f) * sH * sH + std::pow(0.15140873f * f * H / (V * V), 2.0f) * seta * seta);
        return v;
    };
    write_table_file(job, k, n, false, table, eval, lines);
}

// Samples the solid on the cubic grid, writes it in three formats and returns it. The table must
// already be scaled to fit the cube, as write_table_file does. A table that is too short returns a
// grid of zeros and writes no file.
std::vector<float> Write_Size_Strain_Diagram(Engine_Job& job, int k, const std::vector<float>& table,
                                             const std::string& base, const std::string& kind) {
    constexpr int N = Diagram_Points;
    std::vector<float> grid(ix(N * N * N), 0.0f);
    if (table.size() < ix(Diagram_Theta * Diagram_Phi)) return grid;
    auto value = [&](int t, int p) { return table[ix(t * Diagram_Phi + p)]; };
    for (int m = 0; m < N; ++m)
        for (int j = 0; j < N; ++j)
            for (int i = 0; i < N; ++i) {
                // The divisor 60 is N - 1 for 61 points, so i = 0, 30 and 60 fall on -1, 0 and 1.
                // It is a literal here and in the step written to the stream; changing
                // Diagram_Points means changing both.
                const core::Vec3<float> xyz{-1.0f + i * 2.0f / 60.0f, -1.0f + j * 2.0f / 60.0f,
                                            -1.0f + m * 2.0f / 60.0f};
                float r = 0, th = 0, ph = 0;
                core::Spherical_From_Cartesian_Vector(xyz, r, th, ph, "D");
                // The opposite direction of a lower-hemisphere one: the
                // broadening does not tell them apart.
                if (th > 90.0f) {
                    // Example: (120, 200) becomes (60, 380), and the wrap below brings it to (60,
                    // 20).
                    th = 180.0f - th;
                    ph += 180.0f;
                }
                if (ph < 0.0f) ph += 360.0f;
                // The limit is 360.5 because angles just above 360 still round to 360; the clamp
                // then holds the index within the table.
                if (ph >= 360.5f) ph -= 360.0f;
                const int t = std::clamp(static_cast<int>(std::lround(th)), 0, Diagram_Theta - 1);
                const int p = std::clamp(static_cast<int>(std::lround(ph)), 0, Diagram_Phi - 1);
                // Two-level field: 20 inside or on the surface, 0 outside. The x index runs
                // fastest in memory.
                grid[ix(i + N * (j + N * m))] = r > value(t, p) ? 0.0f : 20.0f;
            }

    // The cell and the atom of the stream.
    crystal::Crystal_Cell cell;
    // A cubic cell unrelated to the phase's own: equal, perpendicular axes keep the Cartesian
    // solid undistorted.
    crystal::Build_Crystal_Cell({5.0f, 5.0f, 5.0f}, {90.0f, 90.0f, 90.0f}, cell, "A");
    crystal::Atom_List atoms;
    crystal::Allocate_Atom_List(1, atoms);
    if (!atoms.Atoms.empty()) {
        atoms.Atoms[0].Label = setup_out::padded("Fedum", 20);
        atoms.Atoms[0].Chem_Symbol = "Fe";
        atoms.Atoms[0].Scatt_Symbol = setup_out::padded("Fe", 4);
    }
    // The stream is assembled in memory first, so the file is opened only if every section could
    // be written.
    std::ostringstream s(std::ios::binary);
    auto text = [&](std::string_view t, std::size_t n) { s << setup_out::padded(t, n); };
    // Emits the low byte first by shifting, whatever the byte order of the machine: 300 becomes 2C
    // 01 00 00 in hexadecimal.
    auto i4 = [&](std::int32_t v) {
        char b[4];
        for (int q = 0; q < 4; ++q) b[q] = static_cast<char>((static_cast<std::uint32_t>(v) >> (8 * q)) & 0xff);
        s.write(b, 4);
    };
    auto r4 = [&](float v) {
        std::uint32_t u = 0;
        // Copies the bit pattern rather than converting the value, so 1.0 goes out as 00 00 80 3F.
        std::memcpy(&u, &v, 4);
        i4(static_cast<std::int32_t>(u));
    };
    text(kind == "size" ? "Average-Size Diagram" : " Micro-Strain Diagram", 80);
    text("04.06", 5);
    bool ok = crystal::Write_Bin_Crystal_Cell(cell, s);
    // The call stands before "&& ok" so that the section is still written after an earlier
    // failure; the other order would skip it.
    ok = symmetry::Write_Group_Binary(job.state.kept.structure[ix(k - 1)].Group, s) && ok;
    ok = crystal::Write_Bin_Atom_List(atoms, s) && ok;
    // From here on the fields have no tags and are known only by position and width, so inserting,
    // dropping or resizing one shifts all that follow.
    for (int q = 0; q < 4; ++q) text("", 150);
    for (int q = 0; q < 10; ++q) i4(0);
    for (float v : {2.0f, 2.0f, 0.0f}) r4(v);
    r4(0.0f);
    r4(0.0f);
    i4(1);
    for (float v : {0.0f, 1.0f, 2.0f}) r4(v);
    i4(0);
    for (int q = 0; q < 3; ++q) i4(N);
    r4(0.0f);
    r4(20.0f);
    for (int q = 0; q < 3; ++q) {
        r4(0.0f);
        r4(1.0f);
    }
    for (int q = 0; q < 3; ++q) r4(1.0f / 60.0f);
    r4(5.0f);
    r4(0.0f);
    for (int i = 0; i < N; ++i)
        for (int j = 0; j < N; ++j)
            for (int m = 0; m < N; ++m) r4(grid[ix(i + N * (j + N * m))]);

    const std::string name = base + ".bin";
    core::Replacement_File file;
    std::string bytes = s.str();
    // When a section failed the open is not attempted, so an existing diagram file is not touched.
    if (!ok || !file.open(Held_Output_Name(name))) {
        Write_Message(" => Error writing the diagram file " + name);
    } else {
        file.write(bytes);
        if (!file.commit()) Write_Message(" => Error writing the diagram file " + name);
    }
    // These two exports do not depend on the success of the .bin file.
    formats::Write_Grid_VTK(grid, N, N, N, cell, 0.0f, 1.0f, 0.0f, 1.0f, 0.0f, 1.0f, base);
    formats::Write_Grid_Binary(grid, N, N, N, cell, job.state.kept.header.Title.substr(0, 150), base, "G");
    // The exporters report through a shared flag, not a return value; clearing it keeps this error
    // from being reported again by a later check.
    if (formats::Export_Error_Flag()) {
        Write_Message(" " + formats::Export_Error_Message());
        formats::Clear_Export_Error();
    }
    return grid;
}

// Writes each file only if its counter in the Mic sums is positive. The arguments come as pattern,
// phase, whereas the two writers take phase, pattern.
void Write_Size_Strain_Files(Engine_Job& job, int n, int k) {
    const Mic_Sums& m = job.state.r.final_outputs.Mic;
    if (m.N_Size > 0) Write_Size_File(job, k, n);
    if (m.N_Strain > 0) Write_Strain_File(job, k, n);
}

}  // namespace kestrel::engine
