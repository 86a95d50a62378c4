// SPDX-License-Identifier: GPL-3.0-or-later
#include "kestrel/instrument/area_detector.hpp"

#include "kestrel/core/maths.hpp"
#include "kestrel/instrument/instrument_state.hpp"

#include <cmath>
#include <string_view>

namespace kestrel::instrument {

namespace {

// Converts between detector pixels and the angles gamma and nu, and carries a pixel on to the
// scattering vectors z4 and z1. The detector geometry is module state: Set_Detector_Parameters
// fills it, and the conversions read it, except the time-of-flight one, which has its own
// parameter set. A mode of 0 or more goes from pixel to angles, a negative one goes back.
// Z1_From_Pixel chains the steps: Frame_Angles gives the setting angles of a frame, Z4_From_Pixel
// the vector for them, and Z1_From_Z4 turns it back through omega, chi and phi. Results come back
// through reference arguments, with failures as negative codes.
constexpr float deg_per_rad = 57.29577951308232f;
constexpr float rad_per_deg = 0.017453292519943295f;

Detector_Parameter_Set& detector() noexcept { return diffr_geometry_state().Detector_Parameters; }

// Pixels count from 0, so the centre of 256 pixels is 127.5, between pixels 127 and 128.
float centre_h(const Detector_Parameter_Set& d) noexcept { return 0.5f * static_cast<float>(d.N_Horiz - 1); }
float centre_v(const Detector_Parameter_Set& d) noexcept { return 0.5f * static_cast<float>(d.N_Vert - 1); }

// Type 1 (flat horizontally, curved vertically): angles of pixel (px, pz).
void curved_pixel_angles(const Detector_Parameter_Set& d, float px, float pz, float& x_rel,
                         float& z_rel, float& dgamma, float& nu) noexcept {
    // x_rel grows as px falls, so a pixel left of the centre has a positive x; the inverse
    // formulas keep this sign.
    x_rel = (centre_h(d) - px) * d.Pixel_Width;
    const float x = d.X_Offset + x_rel;
    z_rel = (centre_v(d) - pz) * d.Pixel_Height;
    // The height is an arc length along the curved detector, so dividing by the radius gives an
    // angle in radians: with no offsets, z_rel 40 at Distance 400 gives a = 0.1 and nu = 5.73
    // degrees.
    const float a = z_rel / d.Distance;
    const float y = d.Distance * std::cos(a) + d.Y_Offset;
    const float z = d.Distance * std::sin(a) + d.Z_Offset;
    dgamma = core::Atan2d_sp(x, y);
    nu = core::Atan2d_sp(z, std::sqrt(x * x + y * y));
}

// Both edge pixels are refused: with n = 256, 0 and 255 fail. A NaN fails too, since its
// comparisons are false.
bool strictly_inside(float p, int n) noexcept { return p > 0.0f && p < static_cast<float>(n - 1); }

// Drops trailing blanks and NULs. The view points into s, which must outlive it.
std::string_view trimmed(const std::string& s) noexcept {
    std::string_view v(s);
    while (!v.empty() && (v.back() == ' ' || v.back() == '\0')) v.remove_suffix(1);
    return v;
}

}  // namespace

// Takes the arguments only when all six are given, with zero offsets; if one is absent the others
// are ignored and the whole set comes from the current instrument.
void Set_Detector_Parameters(std::optional<float> distance, std::optional<float> pixel_width,
                             std::optional<float> pixel_height, std::optional<int> n_horiz,
                             std::optional<int> n_vert, std::optional<int> type) noexcept {
    Detector_Parameter_Set& d = detector();
    if (distance && pixel_width && pixel_height && n_horiz && n_vert && type) {
        d = Detector_Parameter_Set{0.0f, 0.0f, *distance, 0.0f, *pixel_width, *pixel_height,
                                   *n_horiz, *n_vert, *type};
        return;
    }
    const Diffractometer& c = Current_Instrm();
    // The initialiser is positional: the offsets go in as elements 0 and 2, then the distance,
    // then element 1.
    d = Detector_Parameter_Set{c.Det_Offsets[0], c.Det_Offsets[2], c.Dist_Det,
                               c.Det_Offsets[1], c.Cathode_Gap, c.Anode_Gap,
                               c.Horiz_Pixels, c.Vert_Pixels, c.Ipsd};
}

// With mode >= 0, px and pz are inputs and are not range-checked; with mode < 0, gamma and nu are
// inputs. Angles are in degrees, and gamma0 is added to the horizontal angle seen from the
// detector's zero position.
void Detector_Pixel_Angles(int mode, float gamma0, float& gamma, float& nu, float& x_rel,
                           float& z_rel, float& px, float& pz, int& code) noexcept {
    code = 0;
    const Detector_Parameter_Set& d = detector();
    const float ch = centre_h(d), cv = centre_v(d);
    if (mode >= 0) {
        switch (d.Detector_Type) {
            case 1: {
                float dg = 0;
                curved_pixel_angles(d, px, pz, x_rel, z_rel, dg, nu);
                gamma = gamma0 + dg;
                break;
            }
            case 2: {
                x_rel = (ch - px) * d.Pixel_Width;
                const float x = d.X_Offset + x_rel;
                const float y = d.Distance + d.Y_Offset;
                // Type 2 counts pz in the opposite vertical sense to types 1 and 3, hence the
                // minus here and the plus in its inverse.
                z_rel = -(cv - pz) * d.Pixel_Height;
                const float z = d.Z_Offset + z_rel;
                gamma = gamma0 + core::Atan2d_sp(x, y);
                nu = core::Atan2d_sp(z, std::sqrt(x * x + y * y));
                break;
            }
            case 3: {
                const float r = d.Distance + d.Y_Offset;
                x_rel = (ch - px) * d.Pixel_Width;
                const float x = d.X_Offset + x_rel;
                z_rel = (cv - pz) * d.Pixel_Height;
                const float z = d.Z_Offset + z_rel;
                // Type 3 is curved horizontally, so x is an arc: x = 40 on r = 400 is 0.1 rad, or
                // 5.73 degrees. The height stays straight, so nu comes from a tangent.
                gamma = gamma0 + (x / r) * deg_per_rad;
                nu = core::Atan2d_sp(z, r);
                break;
            }
            default:
                break;
        }
        return;
    }
    const float dg = gamma - gamma0;
    const float t = core::Tand_sp(dg), tn = core::Tand_sp(nu);
    switch (d.Detector_Type) {
        case 2: {
            const float y = d.Distance + d.Y_Offset;
            x_rel = t * y - d.X_Offset;
            z_rel = tn * y / core::Cosd_sp(dg) - d.Z_Offset;
            px = ch - x_rel / d.Pixel_Width;
            pz = cv + z_rel / d.Pixel_Height;
            break;
        }
        case 3: {
            const float r = d.Distance + d.Y_Offset;
            x_rel = dg * r * rad_per_deg - d.X_Offset;
            z_rel = tn * r - d.Z_Offset;
            px = ch - x_rel / d.Pixel_Width;
            pz = cv - z_rel / d.Pixel_Height;
            break;
        }
        case 1: {
            // Solves D sin a + Z_Offset = tan(nu) s (D cos a + Y_Offset) for the arc angle a,
            // where s is the ratio of horizontal distance to y. Writing the left-over terms as one
            // sine of a shifted angle gives the atan plus asin below.
            const float s = std::sqrt(1.0f + t * t);
            const float a =
                std::atan(tn * s) + std::asin((tn * d.Y_Offset * s - d.Z_Offset) /
                                              (d.Distance * std::sqrt(1.0f + tn * tn * (1.0f + t * t))));
            z_rel = a * d.Distance;
            x_rel = t * (d.Y_Offset + d.Distance * std::cos(a)) - d.X_Offset;
            px = ch - x_rel / d.Pixel_Width;
            pz = cv - z_rel / d.Pixel_Height;
            break;
        }
        default:
            break;
    }
    // Reached for mode < 0 only. The negated test also turns a NaN pixel into code -1; px and pz
    // keep their computed values.
    if (!(strictly_inside(pz, d.N_Vert) && strictly_inside(px, d.N_Horiz))) code = -1;
}

// Uses the type 1 geometry whatever Detector_Type says. With mode >= 0, gamma enters as the
// detector angle and is increased in place. code is written only on failure, so the caller must
// set it beforehand.
void Detector_Pixel_Angles_Centre(int mode, float& gamma, float& nu, float& px, float& pz,
                                  int& code) noexcept {
    const Detector_Parameter_Set& d = detector();
    if (mode < 0) {
        // This column has x = 0, where the horizontal offset is cancelled and gamma needs no
        // correction.
        px = centre_h(d) + d.X_Offset / d.Pixel_Width;
        if (!strictly_inside(px, d.N_Horiz)) code = -1;
        const float t = std::asin((d.Z_Offset * core::Cosd_sp(nu) - core::Sind_sp(nu) * d.Y_Offset) /
                                  d.Distance);
        pz = centre_v(d) - d.Distance * (nu * rad_per_deg - t) / d.Pixel_Height;
        if (!strictly_inside(pz, d.N_Vert)) code = -1;
        return;
    }
    float x_rel = 0, z_rel = 0, dg = 0;
    curved_pixel_angles(d, px, pz, x_rel, z_rel, dg, nu);
    gamma += dg;
}

// Here pixel_x and pixel_z are measured from the detector centre, unlike the 0-based px and pz
// above: with 64 columns they run from -32 to 32, limits included. code is left as it was on
// success.
void Tof_Detector_Pixel_Angles(int mode, float gamma0, float& lambda, float& nu, float& gamma,
                               float& x_rel, float& z_rel, float& pixel_x, float& channel,
                               float& pixel_z, int& code) noexcept {
    const Tof_Detector_Parameter_Set& t = diffr_geometry_state().Tof_Detector_Parameters;
    const float dist = t.Tof_Distance + t.Tof_Y_Offset;
    const float hx = static_cast<float>(t.Tof_N_Horiz / 2);
    const float hz = static_cast<float>(t.Tof_N_Vert / 2);
    const float nh = static_cast<float>(t.Tof_N_Horiz), nv = static_cast<float>(t.Tof_N_Vert);
    if (mode < 0) {
        const float dg = gamma - gamma0;
        // Beyond 90 degrees the tangent would repeat the value of a direction on the other side; a
        // NaN is refused as well.
        if (!(std::fabs(dg) < 90.0f)) {
            code = -1;
            return;
        }
        const float td = core::Tand_sp(dg);
        const float x = td * dist;
        x_rel = x - t.Tof_X_Offset;
        pixel_x = x_rel * nh / t.Tof_Width;
        const float z = std::sqrt(td * td + 1.0f) * dist * core::Tand_sp(nu);
        z_rel = z - t.Tof_Z_Offset;
        pixel_z = z_rel * nv / t.Tof_Height;
        if (std::fabs(pixel_x) <= hx && std::fabs(pixel_z) <= hz)
            channel = (std::sqrt(x * x + dist * dist + z * z) + t.Tof_Path) * lambda /
                          t.Tof_Channel_Factor -
                      t.Tof_Channel_Offset;
        else
            code = -1;
        return;
    }
    if (!(std::fabs(pixel_x) <= hx && std::fabs(pixel_z) <= hz)) {
        code = -1;
        return;
    }
    x_rel = pixel_x * t.Tof_Width / nh;
    const float x = t.Tof_X_Offset + x_rel;
    z_rel = pixel_z * t.Tof_Height / nv;
    const float z = t.Tof_Z_Offset + z_rel;
    gamma = core::Atan2d_sp(x, dist) + gamma0;
    nu = core::Atan2d_sp(z, std::sqrt(x * x + dist * dist));
    lambda = (t.Tof_Channel_Offset + channel) * t.Tof_Channel_Factor /
             (std::sqrt(z * z + x * x + dist * dist) + t.Tof_Path);
}

// Starts from the angles of the numor header and replaces those that the scan moves. For another
// scan type the header angles stand and frame is not checked. On code -2 the outputs still hold
// the header values.
void Frame_Angles(int frame, const Numor_Sxtal_Record& num, float& phi, float& chi, float& omega, float& gamma0,
                  int& code) noexcept {
    phi = num.Angles[0];
    chi = num.Angles[1];
    omega = num.Angles[2];
    gamma0 = num.Angles[3];
    const std::string_view scan = trimmed(num.Scan_Type);
    // The moving angles start at row index 3, so a one-angle scan needs 4 rows and a q-scan, which
    // reads indices 3 to 6, needs 7. The comparison is case-sensitive.
    const int rows_needed = scan == "omega" || scan == "phi" ? 4 : scan == "q-scan" ? 7 : 0;
    if (rows_needed > 0) {
        const auto& v = num.Per_Frame_Values;
        if (!v || frame < 1 || frame > v->cols() || v->rows() < rows_needed) {
            code = -2;
            return;
        }
        const std::ptrdiff_t f = frame - 1;
        if (scan == "omega") {
            omega = (*v)(3, f);
        } else if (scan == "phi") {
            phi = (*v)(3, f);
        } else {
            gamma0 = (*v)(3, f);
            omega = (*v)(4, f);
            chi = (*v)(5, f);
            phi = (*v)(6, f);
        }
    }
    code = 0;
}

void Z4_From_Pixel(int row, int column, float gamma0, Vec3<float>& z4, int& code) noexcept {
    z4 = {0.0f, 0.0f, 0.0f};
    // An orientation never set has wavelength 0, which would give infinite
    // vectors.
    const float lambda = Current_Orientation().Wave;
    if (!(lambda > 0.0f)) {
        code = -1;
        return;
    }
    // Detector_Pixel_Angles leaves gamma and nu untouched for another type, without an error code;
    // unchecked, the zeros below would pass for a real direction.
    const int type = detector().Detector_Type;
    if (type < 1 || type > 3) {
        code = -3;
        return;
    }
    float gamma = 0, nu = 0, x_rel = 0, z_rel = 0;
    // column is the horizontal pixel and row the vertical one, both 0-based.
    float px = static_cast<float>(column), pz = static_cast<float>(row);
    int pixel_code = 0;
    Detector_Pixel_Angles(0, gamma0, gamma, nu, x_rel, z_rel, px, pz, pixel_code);
    Z4_From_Gamma_Nu(lambda, gamma, nu, z4);
    code = 0;
}

// z1 stays zero on failure. code is -2 for missing frame values, -1 for an unset wavelength and -3
// for an unknown detector type.
void Z1_From_Pixel(int row, int column, int frame, const Numor_Sxtal_Record& num,
                   Vec3<float>& z1, int& code) noexcept {
    z1 = {0.0f, 0.0f, 0.0f};
    float phi = 0, chi = 0, omega = 0, gamma0 = 0;
    Frame_Angles(frame, num, phi, chi, omega, gamma0, code);
    if (code != 0) return;
    Vec3<float> z4;
    Z4_From_Pixel(row, column, gamma0, z4, code);
    if (code != 0) return;
    Z1_From_Z4(z4, omega, chi, phi, z1);
}

}  // namespace kestrel::instrument
