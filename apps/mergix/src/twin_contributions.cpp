// SPDX-License-Identifier: GPL-3.0-or-later
// The twin-domain contributions: the indices of each reflection in every
// domain of the twin law, which domains overlap the observation (integral
// indices, or for types 2 and 3 the diffractometer angles within half a
// degree), the contribution and observation records of the merged file, and
// the reflections no domain explains, listed in the rejected file.
#include <algorithm>
#include <cmath>
#include <ostream>
#include <string>

#include "kestrel/core/format.hpp"
#include "kestrel/core/maths.hpp"
#include "kestrel/crystal/reflection_ops.hpp"
#include "merged_file.hpp"

namespace kestrel::mergix {

namespace {

using core::Fmt_Value;

// Takes h as a column vector: each row of m gives one component of the result. Domain matrices,
// their inverses and the UB matrix must all be stored for that order.
Vec3<float> times(const Mat3<float>& m, const Vec3<float>& h) {
    Vec3<float> v{};
    for (int i = 0; i < 3; ++i) v[i] = m(i, 0) * h[0] + m(i, 1) * h[1] + m(i, 2) * h[2];
    return v;
}

Vec3<float> as_real(const std::array<int, 3>& h) {
    return {static_cast<float>(h[0]), static_cast<float>(h[1]), static_cast<float>(h[2])};
}

// The angular test of the twin laws: half a degree on every angle.
constexpr float Angle_Tolerance = 0.5f;

// Strips spaces only, so tabs stay. An all-blank string is emptied by the loop, and
// find_first_not_of then gives npos, which the return turns into an empty string.
std::string trimmed(std::string s) {
    while (!s.empty() && s.back() == ' ') s.pop_back();
    const auto p = s.find_first_not_of(' ');
    return p == std::string::npos ? std::string() : s.substr(p);
}

// The span only borrows the braced list, which lives until the end of the calling statement. Text
// values are string_views, so their strings must outlive the call too.
void put(std::vector<std::string>& out, const core::Format& f, std::initializer_list<Fmt_Value> values) {
    detail::append_records(out, f, std::span<const Fmt_Value>(values.begin(), values.size()));
}

// A function-local static, as in the three functions below: the format is built once, on the first
// call, and later calls share the reference.
const core::Format& fmt_contribution() {
    static const core::Format f("(3i4,2f14.4,i5)");
    return f;
}
const core::Format& fmt_observation() {
    static const core::Format f("(3i4,2f14.4,i5,4f8.2,a)");
    return f;
}
const core::Format& fmt_rejected() {
    static const core::Format f("(/,a,3f6.2,2f10.2,a)");
    return f;
}
const core::Format& fmt_rejected_domain() {
    static const core::Format f("(a,i3,a,3f6.2)");
    return f;
}

}  // namespace

// Turns indices into setting angles in degrees. The length t of UB*h gives sin(theta) =
// lambda*t/2, while the unit vector u gives phi and chi. With lambda 1.0 and t 1.0, s is 0.5,
// theta 30 and two-theta 60.
Sphere_Angles Check_Resolution_Sphere(const Mat3<float>& ub, const Vec3<float>& h, float lambda, int geometry,
                                      std::ostream& console) {
    Sphere_Angles a;
    const Vec3<float> v = times(ub, h);
    const float t = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
    // A vector of almost no length has no direction; leaving here avoids dividing by zero below.
    if (t < 1.0e-5f) return a;
    const Vec3<float> u{v[0] / t, v[1] / t, v[2] / t};
    const float s = 0.5f * lambda * t;
    // An arcsine above 1 does not exist, so the angles are left unset and callers must look at
    // inside before they use them.
    if (s > 1.0f) {
        console << " => Message Error:  => Reciprocal vector outside resolution sphere!\n";
        a.inside = false;
        return a;
    }
    a.theta = core::Asind_sp(s);
    a.two_theta = 2.0f * a.theta;
    core::Atan2_Safe_sp(u[1], u[0], a.phi, "D");
    core::Atan2_Safe_sp(u[2], std::sqrt(u[0] * u[0] + u[1] * u[1]), a.chi, "D");
    // The second setting of the same direction: (180 - chi, phi + 180) points along the same u as
    // (chi, phi).
    if (geometry == 2) {
        a.chi = 180.0f - a.chi;
        a.phi = a.phi + 180.0f;
    }
    if (a.phi > 180.0f) a.phi -= 360.0f;
    if (a.phi < -180.0f) a.phi += 360.0f;
    if (a.chi > 180.0f) a.chi -= 360.0f;
    if (a.chi < -180.0f) a.chi += 360.0f;
    // Moves chi to the range -160 up to, but not including, 200. For geometry 2, a chi of -10
    // becomes 190, wraps to -170 and comes back here as 190.
    if (a.chi >= -180.0f && a.chi < -160.0f) a.chi += 360.0f;
    return a;
}

// Fills x with the indices of h in each domain and f with its state: 1 contributes, 0 does not, -1
// is absent in the given group. Both arrays are cleared first, so entries past the domain count
// stay zero. False means that the law's type was not treated.
bool Twin_Domain_Contributions(const Twin_Law& twin, const Vec3<float>& h,
                               std::array<Vec3<float>, Max_Twin_Domains>& x,
                               std::array<int, Max_Twin_Domains>& f, const std::array<float, 4>* angles,
                               const symmetry::Space_Group_Data* group, std::ostream& console) {
    f.fill(0);
    x.fill(Vec3<float>{});
    // Type 4 holds rotations, not domain matrices: its domains would all get
    // zero indices that "contribute". Nothing is computed for it.
    if (twin.type < 1 || twin.type > 3) return false;
    const int nd = std::clamp(twin.domain_count, 0, Max_Twin_Domains);
    if (twin.type == 1) {
        for (int n = 0; n < nd; ++n) {
            x[n] = times(twin.domain_matrices[n], h);
            if (core::All_Integral_Vector(x[n])) f[n] = 1;
        }
    } else if (nd > 0) {
        // For types 2 and 3 the first domain is the observation's own, so it counts without a test
        // and its matrix is not used. For type 1 the first domain is tested like the others.
        x[0] = h;
        f[0] = 1;
        for (int n = nd - 1; n >= 1; --n) {
            x[n] = times(twin.domain_matrices[n], h);
            if (core::All_Integral_Vector(x[n])) {
                f[n] = 1;
            } else if (twin.ub_given && angles != nullptr) {
                // The integer reflection of domain n nearest to x(n), taken
                // back to domain 1, and its angles against the observation's.
                const Vec3<float> z = times(twin.inverse_matrices[n], as_real(detail::nearest_integers(x[n])));
                // Geometry 0 keeps the first setting of chi and phi. The observation's angles are
                // compared in the order two-theta, theta, chi, phi, and the limit is strict: a
                // difference of 0.4 passes, 0.5 does not.
                const Sphere_Angles c = Check_Resolution_Sphere(twin.ub, z, twin.wavelength, 0, console);
                const auto& o = *angles;
                // A reflection the wavelength cannot reach is measured by no
                // angles: its zeros would match an observation near 0.
                if (c.inside && std::fabs(o[0] - c.two_theta) < Angle_Tolerance && std::fabs(o[1] - c.theta) < Angle_Tolerance &&
                    std::fabs(o[2] - c.chi) < Angle_Tolerance && std::fabs(o[3] - c.phi) < Angle_Tolerance)
                    f[n] = 1;
            }
        }
    }
    // Runs last because it overrides the tests above: -1 replaces a 1 as well as a 0.
    if (group != nullptr)
        for (int n = 0; n < nd; ++n)
            if (crystal::Reflection_Absent_Real(x[n], *group)) f[n] = -1;
    return true;
}

// Writes one group of records per merged entry, using the indices and angles of its first stored
// reflection. r.first is a position in run.store, so the store must keep the order it had when the
// entries were made.
void Write_Twin_Records(Mergix_Run& run) {
    const Twin_Law& twin = run.settings.twin;
    if (twin.type < 1 || twin.type > 3) {
        // The symmetry stage refuses such a law before the merge; this guard
        // keeps a law without domain matrices from writing records at all.
        const std::string line = " => Twin laws of type " + std::to_string(twin.type) +
                                 " are not treated by the merge stage: only types 1 to 3 have domain matrices";
        run.say(line);
        throw Mergix_Stop(line);
    }
    const int kind = run.settings.hkl_kind;
    if (kind != 7) detail::wavelength_line(run, "   0   1");
    run.say("");
    run.say(" => Indices have been transformed according to TWIN commands ");
    run.listing.emplace_back();
    run.listing.emplace_back(" => Indices have been transformed according to TWIN commands ");

    // The clamp keeps every domain loop inside the fixed-size arrays x and f.
    const int nd = std::clamp(twin.domain_count, 0, Max_Twin_Domains);
    const symmetry::Space_Group_Data* group = run.domain_group_given ? &run.domain_group : nullptr;
    const std::string symbol = trimmed(twin.space_group);
    std::array<Vec3<float>, Max_Twin_Domains> x{};
    std::array<int, Max_Twin_Domains> f{};
    std::ostream* console = run.console;
    // A stream without a buffer discards what is written to it, which gives the call below a valid
    // reference when the run has no console.
    std::ostream null_stream(nullptr);
    for (const Merge_Entry& r : run.merged) {
        const Stored_Reflection& e = run.store[static_cast<std::size_t>(r.first)];
        Twin_Domain_Contributions(twin, e.h, x, f, &e.angles, group, console ? *console : null_stream);
        int g = 0;  // 1-based domain number
        for (int n = 0; n < nd; ++n)
            if (f[n] == 1) {
                g = n + 1;
                break;
            }
        const std::string dub = detail::dubious_text(r.dubious);
        if (g >= 1) {
            // The other contributing domains come first, from the highest number down, with -1.0
            // in place of an intensity; the observation closes the group under the lowest domain
            // g. If domains 1 and 3 contribute, the record of 3 is followed by that of 1 with the
            // mean and sigma.
            for (int n = nd; n >= g + 1; --n) {
                if (f[n - 1] != 1) continue;
                // Rounding is needed because a domain accepted by its angles keeps non-integral
                // values in x.
                const auto hi = detail::nearest_integers(x[n - 1]);
                put(run.merged_file, fmt_contribution(),
                    {(long long)hi[0], (long long)hi[1], (long long)hi[2], -1.0, 0.0, (long long)n});
            }
            const auto hg = detail::nearest_integers(x[g - 1]);
            put(run.merged_file, fmt_observation(),
                {(long long)hg[0], (long long)hg[1], (long long)hg[2], (double)r.mean, (double)r.sigma, (long long)g,
                 (double)e.angles[0], (double)e.angles[1], (double)e.angles[2], (double)e.angles[3],
                 std::string_view(dub)});
            continue;
        }
        auto& rej = run.rejected_file;
        // The count doubles as the flag for the heading, so it may be raised only after this test.
        if (run.domain_rejected == 0) {
            rej.emplace_back();
            rej.emplace_back(" => LIST OF REJECTED REFLECTIONS FOR DOMAIN CONTRIBUTION:");
            rej.emplace_back();
        }
        put(rej, fmt_rejected(),
            {std::string_view(" => Reflection:"), (double)e.h[0], (double)e.h[1], (double)e.h[2], (double)r.mean,
             (double)r.sigma, std::string_view(" has been rejected for the present TWIN LAW")});
        for (int n = 1; n <= nd; ++n) {
            const auto& xn = x[n - 1];
            std::vector<std::string> line;
            put(line, fmt_rejected_domain(),
                {std::string_view("                Domain:"), (long long)n, std::string_view("    -> "),
                 (double)xn[0], (double)xn[1], (double)xn[2]});
            for (auto& l : line) {
                // No domain has f equal to 1 on this path, so a non-zero value can only be -1, the
                // absent case.
                if (f[n - 1] != 0) l += " Forbidden in " + symbol;
                rej.push_back(std::move(l));
            }
        }
        ++run.domain_rejected;
        run.domain_rejected_sum += r.mean;
    }
}

// Must follow Write_Twin_Records, which gathers the count and the sum. The average is 0 when
// nothing was rejected, avoiding a division by zero; rejected means of 10 and 30 give 20.00.
void Print_Twin_Closing_Lines(Mergix_Run& run) {
    if (!run.settings.twin_given) return;
    const double average = run.domain_rejected > 0 ? run.domain_rejected_sum / run.domain_rejected : 0.0;
    const std::string count_line =
        " => Number of domain rejected reflections    : " + core::fmt_int(run.domain_rejected, 10);
    const std::string average_line = " => Average intensity of domain rejected ref.: " + core::fmt_fixed(average, 10, 2);
    run.listing.push_back(count_line);
    run.listing.push_back(average_line);
    run.say(count_line);
    run.say(average_line);
}

}  // namespace kestrel::mergix
