// SPDX-License-Identifier: GPL-3.0-or-later
#include "frames/frame_cuts.hpp"

#include "kestrel/instrument/map_stats.hpp"

#include <algorithm>
#include <cmath>
#include <string>
#include <string_view>

namespace kestrel::tracewell {

namespace {

// Computes the numbers behind the one-dimensional plots and stores them in the shared Cut_Data().
// Compute_Frame_Cut checks the instrument, then either samples the frame map at the stored cut
// points through Map_Bilinear_At or copies one scaled count per frame from the current numor. The
// cross section needs the map and the cut points filled beforehand. Shortfalls are reported in the
// message field, not thrown.
std::string_view trimmed(std::string_view s) {
    while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
    while (!s.empty() && s.front() == ' ') s.remove_prefix(1);
    return s;
}

// Lower grid index k (from 0) of the cell holding v and the fraction inside
// it: the first cell whose closed interval holds v; below the axis the first
// cell at fraction 0, above it the last cell at fraction 1.
void locate(const std::vector<float>& axis, int n, float v, int& k, float& t) {
    k = 0;
    t = 0;
    // The negated test also catches a NaN, which then takes the first cell at fraction 0.
    if (n < 2 || !(v > axis.front())) return;
    // The search starts from the last cell as its answer, so a value above the axis stays there
    // and its fraction is clamped to 1. With the axis 1, 2, 3 and v = 2 the first cell matches, k
    // = 0 and t = 1, which still gives the value at 2.
    k = n - 2;
    for (int i = 0; i + 1 < n; ++i)
        if (axis[static_cast<std::size_t>(i)] <= v && v <= axis[static_cast<std::size_t>(i + 1)]) {
            k = i;
            break;
        }
    const float a = axis[static_cast<std::size_t>(k)], b = axis[static_cast<std::size_t>(k + 1)];
    t = b != a ? (v - a) / (b - a) : 0.0f;
    t = std::clamp(t, 0.0f, 1.0f);
}

// Scale 1 is the natural logarithm and 2 the square root; other scales leave the value as it is.
// Values of 0 or less give 0, so under scale 1 counts of 0 and 1 look alike.
float scaled(float v, int scale) {
    if (scale == 1) return v > 0 ? std::log(v) : 0.0f;
    if (scale == 2) return v > 0 ? std::sqrt(v) : 0.0f;
    return v;
}

}  // namespace

float Map_Bilinear_At(const Plot2D_Map& map, float x, float y) {
    const int nx = map.columns, ny = map.rows;
    if (nx < 1 || ny < 1 || map.cells.size() < static_cast<std::size_t>(nx) * static_cast<std::size_t>(ny) ||
        map.x_axis.size() < static_cast<std::size_t>(nx) || map.y_axis.size() < static_cast<std::size_t>(ny))
        return 0.0f;
    int c = 0, r = 0;
    float t = 0, u = 0;
    locate(map.x_axis, nx, x, c, t);
    locate(map.y_axis, ny, y, r, u);
    // A single column or row has no right or upper neighbour: it is its own.
    const int c1 = std::min(c + 1, nx - 1), r1 = std::min(r + 1, ny - 1);
    // R is the neighbour along x and Q the one along y. The call below takes Q before R;
    // exchanging them would swap the two directions.
    const float P = map.at(c + 1, r + 1), R = map.at(c1 + 1, r + 1);
    const float Q = map.at(c + 1, r1 + 1), S = map.at(c1 + 1, r1 + 1);
    return instrument::Interp_Bilinear(t, u, P, Q, R, S);
}

void Compute_Frame_Cut() {
    const Detector_Mode_State& m = Detector_Mode();
    const std::string_view name = trimmed(m.instrument_name);
    // Returns before the message is cleared, so an unsupported instrument also keeps the earlier
    // message.
    if (name != "S5" && name != "S7W" && name != "S5new") return;
    Cut_Profile_Data& d = Cut_Data();
    d.message.clear();
    if (m.display_kind == 0) {
        const Plot2D_Map& map = Frame_Map();
        if (map.columns < 1 || map.rows < 1 ||
            map.cells.size() < static_cast<std::size_t>(map.columns) * static_cast<std::size_t>(map.rows)) {
            d.message = "Cross section: no map to cut";
            return;
        }
        for (int i = 0; i < Cut_Point_Count; ++i)
            d.intensities[static_cast<std::size_t>(i)] =
                Map_Bilinear_At(map, d.points[static_cast<std::size_t>(i)][0], d.points[static_cast<std::size_t>(i)][1]);
        return;
    }
    if (m.display_kind != 1) return;
    // Cleared before the checks below, so a missing numor or a count of 0 leaves an empty scan and
    // not the previous one.
    d.scan_values.clear();
    const int wanted = std::max(m.frames_count, 0);
    if (wanted == 0) return;
    const instrument::Numor_Sxtal_Record* r = Current_Numor_Record();
    if (!r) {
        d.message = "Omega scan: no numor is shown";
        return;
    }
    // The counts of frame k are its third frame value.
    long long held = 0;
    // Bounded by both the frame count and the stored columns: 50 frames wanted, N_Frames 40 and 38
    // columns give a scan of 38 and a message. Missing values, or fewer than three rows, leave 0.
    if (r->Per_Frame_Values && r->Per_Frame_Values->rows() >= 3)
        held = std::min<long long>(r->N_Frames, r->Per_Frame_Values->cols());
    held = std::max(held, 0LL);
    const long long n = std::min<long long>(wanted, held);
    if (n < wanted)
        d.message = "Omega scan: " + std::to_string(wanted) + " frames asked for, numor " + std::to_string(r->Numor) +
                    " holds " + std::to_string(held) + "; the scan shows " + std::to_string(n);
    d.scan_values.resize(static_cast<std::size_t>(n));
    // The values are dereferenced unchecked because n is above 0 only when they exist and have a
    // third row.
    for (long long k = 0; k < n; ++k)
        d.scan_values[static_cast<std::size_t>(k)] = scaled((*r->Per_Frame_Values)(2, k), m.Intensity_Scale);
}

}  // namespace kestrel::tracewell
