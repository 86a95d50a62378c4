// SPDX-License-Identifier: GPL-3.0-or-later
#include "vertical_cells.hpp"

#include <algorithm>
#include <cmath>
#include <climits>
#include <ctime>
#include <limits>
#include <new>

#include "kestrel/core/binary_io.hpp"
#include "kestrel/core/fixed_text.hpp"
#include "kestrel/core/format.hpp"
#include "kestrel/core/maths.hpp"
#include "kestrel/core/replacement_file.hpp"
#include "kestrel/instrument/instrument_state.hpp"

namespace kestrel::rawpull {

namespace {

namespace in = kestrel::instrument;

constexpr int T = K8H_Tubes;
constexpr int H = K8H_Heights;
// The bank spans at most this many degrees over the frames of one numor: the
// tubes are 1.25 degrees apart, so a wider scan would overlap its neighbour.
constexpr double max_span = 1.25;
// Frames closer than this are added where they fall; farther ones are
// interpolated at the grid point.
constexpr double direct_step = 0.1;
constexpr double first_angle = 0.05;

double cpu_seconds() { return static_cast<double>(std::clock()) / CLOCKS_PER_SEC; }

void fill_initial(Vertical_Cell_Tables& t) {
    t.efficiency.assign(K8H_Cells, 1.0f);
    t.zone.assign(K8H_Cells, -1);
    for (int h = 1; h <= H; ++h) {
        const double z = -150.0 + (h - 1) * 300.0 / 127.0;
        t.cosnu[static_cast<std::size_t>(h - 1)] = static_cast<float>(std::cos(std::atan2(z, 1500.0)));
    }
}

std::string numor_text(int numor) { return core::fmt_int(numor, 6, 6); }

// Rounds to the nearest integer, halves away from zero, within the range of
// a 4-byte integer (the file holds nothing wider).
int image_value(double v) {
    if (std::isnan(v)) return 0;
    if (v >= 2147483647.0) return INT_MAX;
    if (v <= -2147483648.0) return INT_MIN;
    return static_cast<int>(std::lround(v));
}

bool odd(int z) { return z % 2 != 0; }

struct Failure {};

void fail(std::string_view message) {
    in::Set_Numor_Error(message);
    throw Failure{};
}

}  // namespace

Vertical_Cell_Tables& Vertical_Cell_Module_Tables() {
    static Vertical_Cell_Tables tables = [] {
        Vertical_Cell_Tables t;
        fill_initial(t);
        return t;
    }();
    return tables;
}

void Reset_Vertical_Cell_Tables() { fill_initial(Vertical_Cell_Module_Tables()); }

void Integrate_Vertical_Cells(std::span<const in::Numor_Powder_Record> numors, int n, std::span<const bool> active,
                              std::span<const bool> excluded, in::Diffraction_Pattern& pattern,
                              std::optional<float> monitor, std::optional<float> percent,
                              const in::Calibration_Record* calibration, Vertical_Cell_Summary* summary,
                              const std::string& image_file) {
    pattern = in::Diffraction_Pattern{};
    const double cpu_start = cpu_seconds();
    in::Clear_Numor_Error();
    Vertical_Cell_Summary local;
    Vertical_Cell_Summary& sum = summary ? *summary : local;
    sum = Vertical_Cell_Summary{};
    try {
        if (n < 1) fail(" Number of Numors in the List is zero!");
        // The list and its flags must hold the n entries announced.
        const std::size_t n_u = static_cast<std::size_t>(n);
        if (numors.size() < n_u || active.size() < n_u)
            fail(" The list of Numors holds fewer entries than announced!");
        std::vector<std::size_t> act;
        for (std::size_t i = 0; i < n_u; ++i)
            if (active[i]) act.push_back(i);
        if (act.empty()) fail(" Number of active Numors in the List was zero!");

        Vertical_Cell_Tables& tables = Vertical_Cell_Module_Tables();
        if (calibration) {
            const auto& c = *calibration;
            if (!(c.Positions && c.Positions->size() >= static_cast<std::size_t>(T) && c.Efficiencies &&
                  c.Efficiencies->rows() >= H && c.Efficiencies->cols() >= T && c.Active && c.Active->rows() >= H &&
                  c.Active->cols() >= T))
                fail(" The K8H calibration does not hold 128 tubes of 128 cells!");
            for (int t = 0; t < T; ++t)
                if (!std::isfinite((*c.Positions)[static_cast<std::size_t>(t)]))
                    fail(" The K8H calibration gives tube " + std::to_string(t + 1) + " no angle offset!");
            for (int t = 0; t < T; ++t)
                for (int h = 0; h < H; ++h) {
                    const std::size_t e = static_cast<std::size_t>(t) * H + static_cast<std::size_t>(h);
                    tables.efficiency[e] = (*c.Efficiencies)(h, t);
                    tables.zone[e] = (*c.Active)(h, t);
                }
        }

        // Every active numor with frames must have 16384 counts and the
        // monitor and angle of each frame, and no frame may have a zero
        // monitor: the counts are divided by it. A numor without frames adds
        // nothing and is passed over, unless it is the first active one and
        // its first frame's monitor is the normalisation, or no active numor
        // has a frame at all.
        int maxframes = 0;
        for (const std::size_t i : act) {
            const auto& r = numors[i];
            const int M = r.N_Frames;
            if (M < 1) {
                if (i == act.front() && !monitor) fail(" Numor " + numor_text(r.Numor) + " has no frames!");
                continue;
            }
            if (!r.Counts || r.Counts->rows() < K8H_Cells || r.Counts->cols() < M)
                fail(" Numor " + numor_text(r.Numor) + " does not hold 16384 counts in every frame!");
            if (!r.Per_Frame_Values || r.Per_Frame_Values->rows() < 4 || r.Per_Frame_Values->cols() < M)
                fail(" Numor " + numor_text(r.Numor) + " does not hold the monitor and angle of every frame!");
            for (int f = 0; f < M; ++f) {
                const float m = (*r.Per_Frame_Values)(1, f);
                const float a = (*r.Per_Frame_Values)(3, f);
                if (m == 0.0f || !std::isfinite(m))
                    fail(" Numor " + numor_text(r.Numor) + ": the monitor of frame " +
                         std::to_string(f + 1) + " is zero!");
                if (!std::isfinite(a))
                    fail(" Numor " + numor_text(r.Numor) + ": the angle of frame " + std::to_string(f + 1) +
                         " is not a number!");
            }
            maxframes = std::max(maxframes, M);
        }
        if (maxframes < 1) fail(" No active numor of the list has frames!");

        const auto& first_active = numors[act.front()];
        const double m_norm = monitor ? static_cast<double>(*monitor)
                                      : static_cast<double>((*first_active.Per_Frame_Values)(1, 0));
        for (const std::size_t i : act) {
            const auto& r = numors[i];
            double span = 0.0;
            for (int f = 0; f + 1 < r.N_Frames; ++f)
                span += std::fabs(static_cast<double>((*r.Per_Frame_Values)(3, f + 1)) -
                                  static_cast<double>((*r.Per_Frame_Values)(3, f)));
            if (span > max_span)
                fail(" The number of frames and step for each frame are incompatible with this routine!");
        }

        // Working memory, in 64 bits: the normalised counts (4 bytes a value)
        // and the image with its variance (8 bytes a value each) dominate.
        const unsigned long long A = act.size(), F = static_cast<unsigned long long>(maxframes);
        const unsigned long long bytes = A * F * K8H_Cells * 4ULL + A * F * T * 4ULL + F * K8H_Cells * 16ULL;
        if (bytes > Vertical_Cells_Memory_Limit)
            fail(" The vertical integration of these numors needs " + std::to_string(bytes >> 20) +
                 " MB, more than the " + std::to_string(Vertical_Cells_Memory_Limit >> 20) + " MB allowed!");
        const int N = T * maxframes;
        const std::size_t Nu = static_cast<std::size_t>(N);

        // A cell takes part when its zone is active and its efficiency can
        // correct it (a zero efficiency would turn every count infinite).
        std::vector<unsigned char> usable(K8H_Cells);
        long long npix = 0;
        for (std::size_t e = 0; e < usable.size(); ++e) {
            const float eff = tables.efficiency[e];
            usable[e] = odd(tables.zone[e]) && eff != 0.0f && std::isfinite(eff);
            npix += usable[e];
        }

        std::vector<float> D, E, grid;
        std::vector<double> image, variance;
        std::vector<long long> hits;
        try {
            D.assign(static_cast<std::size_t>(A * F * K8H_Cells), 0.0f);
            E.assign(static_cast<std::size_t>(A * F * T), 0.0f);
            grid.assign(Nu, 0.0f);
            image.assign(Nu * H, 0.0);
            variance.assign(Nu * H, 0.0);
            hits.assign(Nu, 0);
        } catch (const std::bad_alloc&) {
            fail(" Not enough memory for the vertical integration of these numors!");
        }
        // D(f, h, t, a) held with the heights of one tube side by side (the
        // image takes them together), E(f, t, a) with the frames of a tube.
        const auto d_at = [&](std::size_t a, int t, int h, int f) {
            return ((a * F + static_cast<std::size_t>(f)) * T + static_cast<std::size_t>(t)) * H +
                   static_cast<std::size_t>(h);
        };
        const auto e_at = [&](std::size_t a, int t, int f) {
            return (a * T + static_cast<std::size_t>(t)) * F + static_cast<std::size_t>(f);
        };

        // Tube angles; the largest one ends the pattern.
        float tthmax = -std::numeric_limits<float>::infinity();
        for (std::size_t a = 0; a < act.size(); ++a) {
            const auto& r = numors[act[a]];
            for (int f = 0; f < r.N_Frames; ++f) {
                const float angle = (*r.Per_Frame_Values)(3, f);
                for (int t = 0; t < T; ++t) {
                    const float e = calibration ? angle + (*calibration->Positions)[static_cast<std::size_t>(t)]
                                                : angle - 1.25f * static_cast<float>(T - 1 - t);
                    E[e_at(a, t, f)] = e;
                    tthmax = std::max(tthmax, e);
                }
            }
        }
        if (!std::isfinite(tthmax)) fail(" The tube angles of these numors are not numbers!");

        // Normalised counts by physical height: in the even tube of a pair
        // the stored value q belongs to height 129 - q.
        for (std::size_t a = 0; a < act.size(); ++a) {
            const auto& r = numors[act[a]];
            for (int f = 0; f < r.N_Frames; ++f) {
                const double factor = m_norm / static_cast<double>((*r.Per_Frame_Values)(1, f));
                for (int t = 0; t < T; ++t)
                    for (int q = 0; q < H; ++q) {
                        const int h = t % 2 == 0 ? q : H - 1 - q;
                        const double count = (*r.Counts)(t * H + q, f);
                        const double eff = tables.efficiency[static_cast<std::size_t>(t) * H + static_cast<std::size_t>(h)];
                        D[d_at(a, t, h, f)] = static_cast<float>(count * factor / eff);
                    }
            }
        }

        // The grid starts at 0.05 degrees and ends near the largest angle.
        const double istep_d = std::round(1000.0 * static_cast<double>(tthmax) / static_cast<double>(N - 1));
        // A bank far below 0.05 degrees leaves no step; an absurd angle (a
        // damaged file) would give a step beyond any grid of two-theta.
        if (!(istep_d >= 1.0 && istep_d <= 1.0e6))
            fail(" The largest two-theta of the tubes (" + core::fmt_fixed(tthmax, 8, 3) +
                 " degrees) gives no usable grid!");
        const long long istep = static_cast<long long>(istep_d);
        const float step = static_cast<float>(static_cast<double>(istep) * 0.001);
        for (std::size_t k = 0; k < Nu; ++k)
            grid[k] = static_cast<float>(0.001 * static_cast<double>(50 + static_cast<long long>(k) * istep));

        // The image: each frame of each tube lands on its grid point.
        std::vector<int> used_heights;
        used_heights.reserve(H);
        const core::VecView<const float> grid_view(grid.data(), N);
        for (std::size_t a = 0; a < act.size(); ++a) {
            const auto& r = numors[act[a]];
            for (int t = 0; t < T; ++t) {
                if (static_cast<std::size_t>(t) < excluded.size() && excluded[static_cast<std::size_t>(t)]) continue;
                used_heights.clear();
                for (int h = 0; h < H; ++h)
                    if (usable[static_cast<std::size_t>(t) * H + static_cast<std::size_t>(h)]) used_heights.push_back(h);
                if (used_heights.empty()) continue;
                for (int f = 0; f < r.N_Frames; ++f) {
                    const int prev = f > 0 ? f - 1 : 0;
                    const float ef = E[e_at(a, t, f)], ep = E[e_at(a, t, prev)];
                    const std::size_t k = static_cast<std::size_t>(core::Bisect_Locate_R_Full(grid_view, ef));
                    const double delta = static_cast<double>(ef) - static_cast<double>(ep);
                    const bool direct = std::fabs(delta) <= direct_step;
                    const double along = static_cast<double>(grid[k]) - static_cast<double>(ep);
                    double* row = &image[k * H];
                    for (const int h : used_heights) {
                        const double df = D[d_at(a, t, h, f)];
                        if (direct) {
                            row[h] += df;
                        } else {
                            const double dp = D[d_at(a, t, h, prev)];
                            row[h] += dp + along * (df - dp) / delta;
                        }
                    }
                    hits[k] += static_cast<long long>(used_heights.size());
                }
            }
        }
        D.clear();
        D.shrink_to_fit();

        // Every grid point is scaled as if all active cells had reached it;
        // the variance of a sum of counts scaled by w is the sum times w
        // squared. An interpolated value can fall below zero (the grid point
        // may lie before the previous frame); its variance is taken from its
        // magnitude so that no negative variance reaches the pattern file,
        // whose standard deviation is its square root.
        for (std::size_t k = 0; k < Nu; ++k) {
            const double w = static_cast<double>(npix) / static_cast<double>(std::max<long long>(hits[k], 1));
            for (int h = 0; h < H; ++h) {
                double& v = image[k * H + static_cast<std::size_t>(h)];
                v *= w;
                variance[k * H + static_cast<std::size_t>(h)] = std::fabs(v) * w;
            }
        }

        {
            std::string bytes_out;
            bytes_out.reserve(8 + 4 * Nu * H);
            core::put_le_i32(bytes_out, H);
            core::put_le_i32(bytes_out, N);
            for (const double v : image) core::put_le_i32(bytes_out, image_value(v));
            core::Replacement_File file;
            if (!file.open(image_file)) fail(" Cannot create the file: " + image_file);
            file.write(bytes_out);
            if (!file.commit()) fail(" Error writing the file: " + image_file);
        }

        in::Allocate_Pattern(pattern, N);
        const auto& first = numors[0];
        pattern.title = core::fixed(core::trim_right(first.Title), in::Pattern_Title_Length);
        pattern.radiation_kind = core::fixed("neutron", in::Pattern_Kind_Length);
        pattern.scat_var = core::fixed("2theta", in::Pattern_Kind_Length);
        pattern.format_label = core::fixed("K8H", in::Pattern_Kind_Length);
        pattern.xmin = static_cast<float>(first_angle);
        pattern.xmax = tthmax;
        pattern.step = step;
        pattern.monitor = first.Per_Frame_Values && first.Per_Frame_Values->rows() >= 2 &&
                                  first.Per_Frame_Values->cols() >= 1 && first.N_Frames >= 1
                              ? (*first.Per_Frame_Values)(1, 0)
                              : first.Monitor;
        pattern.sample_temperature = first.Conditions[2];
        pattern.setpoint_temperature = first.Conditions[0];
        pattern.wavelengths[0] = first.Wavelength;
        pattern.npts = N - 1;
        for (std::size_t k = 0; k < Nu; ++k) pattern.x[k] = grid[k];

        const double p = percent ? static_cast<double>(*percent) : 100.0;
        const double nv_d = std::round(p * 0.64);
        const int nv = nv_d >= 64.0 ? 64 : (nv_d >= 1.0 ? static_cast<int>(nv_d) : 1);
        const int h_lo = 65 - nv, h_hi = 64 + nv;
        sum.heights_set = true;
        sum.first_height = h_lo;
        sum.last_height = h_hi;
        sum.grid_points = N;

        // Folding: each cell's two-theta on the cone through its elevation.
        std::vector<double> y(Nu, 0.0), s(Nu, 0.0);
        std::vector<int> c(Nu, 0);
        // In single precision, as the cone's angle is defined: the point a
        // contribution folds onto can hang on the last bit of its angle.
        const float first_angle_f = static_cast<float>(first_angle);
        for (std::size_t k = 0; k + 1 < Nu; ++k) {
            const float cg = core::Cosd_sp(grid[k]);
            for (int h = h_lo - 1; h <= h_hi - 1; ++h) {
                const float tth = core::Acosd_sp(cg * tables.cosnu[static_cast<std::size_t>(h)]);
                const float kk = std::round((tth - first_angle_f) / step) + 1.0f;
                if (!(kk >= 1.0f && kk <= static_cast<float>(N - 1))) continue;
                const std::size_t j = static_cast<std::size_t>(kk) - 1;
                ++c[j];
                y[j] += image[k * H + static_cast<std::size_t>(h)];
                s[j] += variance[k * H + static_cast<std::size_t>(h)];
            }
        }
        for (std::size_t k = 0; k + 1 < Nu; ++k) {
            const double cnt = std::max(c[k], 1);
            pattern.y[k] = static_cast<float>(y[k] / cnt);
            pattern.sigma[k] = static_cast<float>(s[k] / (cnt * cnt));
            pattern.merge_count[k] = c[k];
        }
        sum.done = true;
        sum.cpu_seconds = cpu_seconds() - cpu_start;
    } catch (const Failure&) {
        pattern = in::Diffraction_Pattern{};
    } catch (const std::bad_alloc&) {
        pattern = in::Diffraction_Pattern{};
        in::Set_Numor_Error(" Not enough memory for the vertical integration of these numors!");
    }
}

}  // namespace kestrel::rawpull
