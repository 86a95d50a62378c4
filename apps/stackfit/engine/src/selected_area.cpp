// SPDX-License-Identifier: GPL-3.0-or-later
// Selected-area diffraction: the intensities on one reciprocal plane that
// holds c*, integrated over short l intervals along each lattice row, and the
// raw image file made of them (256 pixels a line, big-endian, no header).
#include <algorithm>
#include <cmath>
#include <limits>
#include <string>

#include "engine.hpp"
#include "kestrel/core/format.hpp"
#include "kestrel/core/replacement_file.hpp"

namespace kestrel::stackfit {

using core::fmt_fixed;
using core::fmt_general;
using core::fmt_int;

namespace {

// Rounds halves away from zero.
long long nint(double x) { return std::llround(x); }

std::string first_word(std::string_view name) {
    const int w = Last_Word_End(name);
    return w < 1 ? std::string() : std::string(name.substr(0, static_cast<std::size_t>(w)));
}

// Squared reciprocal length of the in-plane lattice point of a view's rows,
// in units of h^2 (row n sits at n times this direction).
double view_metric(const Stack_Model& m, int view) {
    switch (view) {
        case 1: return m.a0;
        case 2: return m.b0;
        // With h = k = n the cross term h * k * d0 is +n^2 * d0, and with k = -n it is -n^2 * d0,
        // so the two diagonal views differ in the sign of d0. These cases must agree with the h
        // and k chosen per row in GETSAD.
        case 3: return m.a0 + m.b0 + m.d0;
        case 4: return m.a0 + m.b0 - m.d0;
        default: return 0;
    }
}

double spectrum_at(const Stack_Model& m, long long position) {  // 1-based
    return m.spectrum[static_cast<std::size_t>(position - 1)];
}

}  // namespace

// Fills m.spectrum row by row, patches the origin, takes logarithms if asked and leaves the pixel
// scale in m.sadp_scale. Both upper and row_max are results as well: WRTSAD must be given the
// values left here, since they describe the stored intervals. This body sets ok only to false, so
// it must come in true.
void GETSAD(Integrator integrate, int view, double& upper, int& row_max, std::string_view input_name, bool& ok) {
    Stack_Model& m = stack_model();
    constexpr long long capacity = Max_Spectrum_Points;

    const double Q = m.c0 * upper * upper;
    // Written as a negated comparison so that NaN is refused too. A zero bound also stops here,
    // which keeps the interval width below from being zero.
    if (!(Q > 0) || !std::isfinite(Q)) {
        console_line(" ERROR: Illegal value in GETSAD: 1/d**2 = " + fmt_general(Q, 12, 5));
        ok = false;
        return;
    }
    // Bragg's law gives 1/d^2 = (2 sin(theta) / lambda)^2, so no point beyond 4 / lambda^2 can
    // diffract. The reduced bound is where c0 * l^2 meets this value; the small subtraction keeps
    // it just inside.
    const double limit = 4.0 / (m.lambda * m.lambda);
    if (Q > limit) {
        console_line(" Upper bound exceeds 180 degrees!");
        upper = 2.0 / (m.lambda * std::sqrt(m.c0)) - 1e-10;
        console_line(" Upper bound reduced to " + fmt_general(upper, 12, 5));
    }

    // Last row: its lattice point is no farther out than the bound along c*.
    // A view outside 1..4 is reported at the first row below.
    const double metric = view_metric(m, view);
    double rows = 0;
    // Solves n^2 * metric <= upper^2 * c0 for n. With upper = 8, c0 = 0.01 and metric = 0.04 this
    // gives 8 * 0.5 = 4, so rows 0 to 4. A metric that is not positive gives -1, which ends in the
    // loop counter error.
    if (view >= 1 && view <= 4) rows = metric > 0 ? upper * std::sqrt(m.c0 / metric) : -1;
    if (std::isnan(rows)) rows = -1;
    // The cut has to come before the cast, because converting a double beyond the range of int is
    // undefined.
    rows = std::min(rows, static_cast<double>(capacity));  // cut below in any case
    row_max = static_cast<int>(rows);

    // The factor is 1/128. For upper = 8, dl is 0.0625 and the bound drops by half an interval to
    // 7.96875 = 127.5 * dl, so that the intervals are centred on whole multiples of dl and one of
    // them on l = 0.
    const double dl = upper * 0.0078125;
    const double half = dl / 2;
    upper -= half;

    const bool half_layout = m.mirror_l;
    double l0 = 0;
    int intervals = 0;
    // With a mirror on l only l >= 0 is stored: 128 intervals centred on 0 to 127 * dl. Otherwise
    // 255 intervals run from -127 * dl to 127 * dl, and a leading filler makes the row 256 long.
    // The row limits 1561 and 780 both come to 199936 values (1562 * 128 and 781 * 256).
    if (half_layout) {
        m.sadp_row_len = 128;
        l0 = -half;
        intervals = 128;
        if (128LL * (row_max + 1LL) > capacity) row_max = 1561;
    } else {
        m.sadp_row_len = 256;
        l0 = -upper;
        intervals = 255;
        if (256LL * (row_max + 1LL) > capacity) row_max = 780;
    }
    // The ratio is 127.5 / 20 = 6.375 whatever the bound, so every sixth interval is reported. The
    // minimum of 1 protects the remainder taken in the loop.
    const long long print_every = std::max(1LL, nint(upper / (20 * dl)));

    if (row_max < 0) {
        console_line(" Error in GETSAD: loop counter is too small. cnt = " + fmt_int(0, 3));
        ok = false;
        return;
    }

    long long index = 0;  // last position written (1-based)
    long long origin = 0;
    for (int n = 0; n <= row_max; ++n) {
        int h = 0, k = 0;
        switch (view) {
            case 1: h = n, k = 0; break;
            case 2: h = 0, k = n; break;
            case 3: h = n, k = n; break;
            case 4: h = n, k = -n; break;
            default:
                console_line(" ERROR: Illegal view value in GETSAD" + fmt_int(view, 3));
                ok = false;
                return;
        }
        console_line(" h = " + fmt_int(h, 3) + " k = " + fmt_int(k, 3) + std::string(10, ' ') + "'" +
                     first_word(input_name) + "'");
        // Both calls depend on h and k alone, so one pair of calls per row serves all its l
        // intervals and must come before the first integration.
        Set_Atom_HK_Phase(h, k);
        Prepare_Stacking_Matrix(h, k);
        // The filler at the head of a full row keeps row n starting at n * 256, which the peak
        // search and WRTSAD rely on.
        if (!half_layout) m.spectrum[static_cast<std::size_t>(index++)] = 0;

        const double in_plane = h * h * m.a0 + k * k * m.b0 + h * k * m.d0;
        for (int i = 0; i < intervals; ++i) {
            const double l_low = l0 + i * dl;
            const double l_high = l_low + dl;
            const long long position = index + 1;
            double value = 0;
            // The direct beam is not integrated; its value is filled in after the loops. The last
            // interval to pass this test sets origin: position 1 in the half layout, position 129
            // in the full one.
            if (n == 0 && std::abs(l_high) <= dl + 1e-10) {
                origin = position;
            } else if (in_plane + l_high * l_high * m.c0 > limit) {
                value = 0;
            } else {
                value = integrate(h, k, l_low, l_high, ok);
                if (!ok) {
                    console_line(" ERROR in GETSAD at h = " + fmt_int(h, 3) + ", k = " + fmt_int(k, 3) +
                                 ", l = " + fmt_fixed(l_low, 10, 5));
                    return;
                }
                // X-ray intensities get the polarization factor (1 + cos^2(2 theta)) / 2, taken at
                // the interval centre. It is 1 at theta = 0 and 0.5 at 2 theta = 90 degrees.
                if (m.radiation_kind == Radiation_Xray) {
                    const double centre = l_low + half;
                    const double Qc = in_plane + centre * centre * m.c0;
                    // The centre of an interval below l = 0 lies farther out
                    // than its upper end: keep the sine within its range.
                    const double s = std::min(1.0, (m.lambda / 2) * std::sqrt(std::max(0.0, Qc)));
                    const double c2 = std::cos(2 * std::asin(s));
                    value *= 0.5 * (1 + c2 * c2);
                }
            }
            if (position > capacity) {
                console_line(" ERROR in GETSAD: spectrum array overflow at h = " + fmt_int(h, 3) +
                             ", k = " + fmt_int(k, 3) + ", l = " + fmt_fixed(l_low, 10, 5));
                ok = false;
                return;
            }
            m.spectrum[static_cast<std::size_t>(position - 1)] = value;
            index = position;
            if (i % print_every == 0) {
                if (m.loglin == 0)
                    console_line(" l = " + fmt_fixed(l_low, 10, 5) + " log(intensity) = " +
                                 fmt_general(1 + value > 0 ? std::log(1 + value) : 0.0, 12, 5));
                else
                    console_line(" l = " + fmt_fixed(l_low, 10, 5) + " intensity = " + fmt_general(value, 12, 5));
            }
        }
    }
    // The origin patch below indexes with origin and reads its neighbour, so it needs an origin
    // that was found and at least two stored values.
    if (index < 2 || origin < 1) {
        console_line(" Error in GETSAD: loop counter is too small. cnt = " + fmt_int(index, 3));
        ok = false;
        return;
    }

    auto S = [&](long long p) -> double& { return m.spectrum[static_cast<std::size_t>(p - 1)]; };
    // The origin is set just above its neighbour: enough to be a strict maximum, too little to
    // dominate the scale. The half layout has no lower neighbour. This must precede the logarithm
    // so that the origin is transformed like the rest.
    if (half_layout)
        S(origin) = 1.0001 * S(origin + 1);
    else
        S(origin) = 1.0001 * std::max(S(origin - 1), S(origin + 1));

    if (m.loglin == 0)
        for (long long p = 1; p <= index; ++p) S(p) = 1 + S(p) > 0 ? std::log(1 + S(p)) : 0.0;

    // The two strongest local maxima along the rows (strict comparisons).
    double L1 = 0, L2 = 0;
    // The search stops at R - 1 because it reads the next position, and a row's first position is
    // compared with its right neighbour alone, since the one to the left belongs to another row.
    const int R = m.sadp_row_len;
    for (int n = 0; n <= row_max; ++n) {
        const long long base = static_cast<long long>(n) * R;
        for (int p = 1; p <= R - 1; ++p) {
            const double x = S(base + p);
            if (base + p == 1 && origin == 1) {
                L1 = x;
                continue;
            }
            const bool candidate = p == 1 ? x > S(base + 2) : (x > S(base + p - 1) && x > S(base + p + 1));
            if (!candidate) continue;
            // Peaks of 5, 9 and 7 in this order give L1 = 5, then L1 = 9 with L2 = 5, then L2 = 7.
            if (x > L1) {
                L2 = L1;
                L1 = x;
            } else {
                L2 = std::max(L2, x);
            }
        }
    }
    // On a linear scale the second peak sets the brightness and the strongest may saturate. With a
    // largest pixel of 255, brightness 1 and L2 = 500 the scale is 0.508, so a peak of 2000 would
    // be 1016 and WRTSAD cuts it to 255. A linear pattern with a single peak leaves L2 at 0 and
    // fails here.
    const double reference = m.loglin == 0 ? L1 : L2;
    if (!(reference > 0) || !std::isfinite(reference)) {
        console_line(" ERROR in intensity scaling in GETSAD. 'SCALE FACTOR' = " + fmt_general(reference, 12, 5));
        ok = false;
        return;
    }
    m.sadp_scale = (m.sadp_max_pixel - 1) * m.brightness / reference;
}

void WRTSAD(core::Replacement_File& file, std::string_view output_name, int view, double upper, int row_max,
            bool& ok) {
    Stack_Model& m = stack_model();
    console_line(" Writing SADP data to file '" + first_word(output_name) + "'. . .");

    // Columns per row index g, using the same pixels per reciprocal length as along c*. With upper
    // = 7.96875, metric = 0.04 and c0 = 0.01, t is about 32.13: row 3 lands 96 columns from the
    // centre, while row 4 would land at 129 and is skipped.
    double t = 128.0 / upper;
    const double metric = view_metric(m, view);
    if (view >= 1 && view <= 4) t *= std::sqrt(metric / m.c0);

    const bool sixteen = m.sadp_bits == 16;
    const bool half_layout = m.mirror_l;
    const long long R = m.sadp_row_len;
    double line[257];  // columns 1..256, 129 the centre

    // Pixel of a stored value: limited to the largest pixel, rounded; a
    // negative or undefined value gives 0.
    auto pixel = [&](long long position) -> double {
        const double v = spectrum_at(m, position) * m.sadp_scale;
        return std::min(static_cast<double>(m.sadp_max_pixel), v);
    };
    std::string bytes;
    auto put_line = [&]() {
        for (int c = 1; c <= 256; ++c) {
            const double v = line[c];
            const long long p = v > 0 ? nint(v) : 0;  // NaN compares false
            const unsigned value = static_cast<unsigned>(p);
            // The high byte goes first: 300 becomes 1 and then 44.
            if (sixteen) bytes.push_back(static_cast<char>((value >> 8) & 0xFF));
            bytes.push_back(static_cast<char>(value & 0xFF));
        }
        file.write(bytes);
        return !file.write_failed();
    };
    auto clear = [&]() { std::fill(std::begin(line), std::end(line), 0.0); };
    auto column_offset = [&](int g) -> long long {
        const double q = g * t;
        // The cut at 1e9 keeps the rounding in range, and 1000 for a non-finite offset makes the
        // callers skip the row, as they do for anything above 127.
        return std::isfinite(q) ? nint(std::min(q, 1e9)) : 1000;
    };

    auto write_failure = [&]() {
        console_line(" ERROR: problems writing to binary SADP file.");
        ok = false;
    };
    // Starts at the largest l. In the full layout the right half reads a row from its last
    // position down and the left half reads it from its first position up, as for the opposite
    // point -h, -k. For g = 0 both assignments hit column 129 and the second one stays.
    for (long long j = 0; j < R; ++j) {
        clear();
        for (int g = 0; g <= row_max; ++g) {
            const long long q = column_offset(g);
            if (q > 127) continue;
            const long long base = g * R;
            line[129 + q] = pixel(base + R - j);
            line[129 - q] = half_layout ? pixel(base + R - j) : pixel(base + j + 1);
        }
        if (!put_line()) return write_failure();
    }
    if (half_layout) {
        // Mirrors the stored half to negative l. It starts at position 2, because the l = 0 line
        // was already the last one of the loop above; together they give 128 + 127 = 255 lines of
        // data.
        for (long long i = 0; i <= R - 2; ++i) {
            clear();
            for (int g = 0; g <= row_max; ++g) {
                const long long q = column_offset(g);
                if (q > 127) continue;
                const long long base = g * R;
                line[129 + q] = line[129 - q] = pixel(base + i + 2);
            }
            if (!put_line()) return write_failure();
        }
        clear();
        for (int z = 0; z < (sixteen ? 2 : 1); ++z)
            if (!put_line()) return write_failure();
    }
    // The bytes are all handed over: what fails now is the closing (the
    // flush to the disk, the close or the rename over the target).
    if (!file.commit()) {
        console_line(" ERROR: problems closing binary SADP file.");
        ok = false;
        return;
    }
    console_line(" " + fmt_int(256, 4) + " x " + fmt_int(256, 4) + " pixels: " + fmt_int(m.sadp_bits, 2) +
                 " bits deep.");
    console_line("  (Caution: Because of a compiler-dependent issue");
    console_line("   the true image width in pixels is found by");
    if (!sixteen) {
        console_line("   dividing the file size in bytes by 256.)");
    } else {
        console_line("   dividing the file size in bytes by 512.");
        console_line("   The byte-order is big-endian.)");
    }
}

// Convolves one line with a Gaussian of width sigma, in pixels, and leaves it unchanged for sigma
// = 0. The input is copied to work first, because each result needs neighbours that would already
// have been overwritten. The copy is 1-based, line is 0-based.
void SMUDGE(double* line, int n, double sigma, bool& ok) {
    if (sigma == 0) return;
    // The work line holds one image line.
    constexpr int Work_Length = 256;
    if (n > Work_Length) {
        console_line(" => ERROR in SMUDGE: a line holds at most 256 pixels, not " + std::to_string(n) + ".");
        ok = false;
        return;
    }
    const Stack_Model& m = stack_model();
    double work[Work_Length + 1] = {};  // positions 1 .. n
    for (int i = 1; i <= n; ++i) {
        // Cutting to the largest pixel before the blur keeps one very strong spot from flooding
        // its surroundings.
        work[i] = std::min(line[i - 1], static_cast<double>(m.sadp_max_pixel));
        line[i - 1] = 0.0;
    }
    // At 5 sigma the weight has fallen to exp(-12.5), about 4e-6. For sigma = 2 that is 10 pixels
    // to each side; for sigma = 0.05 it rounds to 0 and no neighbour contributes.
    const double reach = 5.0 * sigma;
    const long long m_offsets = std::isfinite(reach) ? std::min<long long>(nint(std::clamp(reach, -1e9, 1e9)), n) : n;
    if (m_offsets < 0) return;
    const double c = 0.5 / (sigma * sigma);
    double norm = 1.0;
    if (m_offsets >= 1) {
        double sum = 0;
        for (long long k = 1; k <= m_offsets; ++k) sum += std::exp(-c * static_cast<double>(k * k));
        norm = 1.0 + 2.0 * sum;
        if (norm == 0) {
            console_line(" => ERROR in SMUDGE: Zero normalization constant.");
            ok = false;
            return;
        }
    }
    // Pixels off the line count as 0 while the full norm still divides the sum, so intensity near
    // the ends fades instead of being renormalized.
    auto at = [&](long long x) { return x >= 1 && x <= n ? work[x] : 0.0; };
    for (int i = 1; i <= n; ++i) {
        double value = work[i];
        for (long long k = 1; k <= m_offsets; ++k)
            value += std::exp(-c * static_cast<double>(k * k)) * (at(i - k) + at(i + k));
        line[i - 1] = value / norm;
    }
}

void Write_SADP(std::string_view input_name, std::string& output_name, bool& ok, bool replace_files,
                std::string_view run_stem) {
    Stack_Model& m = stack_model();
    if (replace_files) {
        Make_Output_Name(input_name, output_name, ".sadp", ok, true);
    } else {
        // A run stem replaces the derived name after its trailing blanks are dropped: "run1  "
        // gives "run1.sadp". A stem that is empty or all blanks falls back to Make_Output_Name.
        const auto last = run_stem.find_last_not_of(' ');
        if (last == std::string_view::npos)
            Make_Output_Name(input_name, output_name, ".sadp", ok, false);
        else
            output_name = std::string(run_stem.substr(0, last + 1)) + ".sadp";
    }
    if (!ok) return;

    core::Replacement_File file;
    if (!file.open(output_name)) {
        console_line(" ERROR: problems opening binary SADP file '" + output_name + "'.");
        ok = false;
        return;
    }
    console_line("  ");
    // The largest pixel must be set before GETSAD, which derives the scale from it, and WRTSAD
    // later cuts to the same value.
    if (m.sadp_bits == 16) {
        console_line(" File will be saved in unsigned 16-bit format.");
        m.sadp_max_pixel = 32767;
    } else {
        console_line(" File will be saved in unsigned 8-bit format.");
        m.sadp_max_pixel = 255;
    }
    int row_max = 0;
    // The bound is passed by reference, so GETSAD changes m.l_upper itself and WRTSAD then
    // receives the adjusted value. If GETSAD fails, WRTSAD is not called and the file is never
    // committed.
    GETSAD(m.sadp_adaptive == 1 ? AGLQ16 : GLQ16, m.i_plane, m.l_upper, row_max, input_name, ok);
    if (ok) WRTSAD(file, output_name, m.i_plane, m.l_upper, row_max, ok);
}

}  // namespace kestrel::stackfit
