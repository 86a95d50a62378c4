// SPDX-License-Identifier: GPL-3.0-or-later
// The reflection listings of one phase of integrated-intensity data that the
// agreement factors write at the end of a run: the listing lines of every
// reflection, the sorted reflection list of the profile file, the
// bad-reflection file, the Revavuz reflection lines and, for flipping
// ratios, the listing on the reflection file. The agreement routine visits
// the reflections and hands each one over; this record holds what the
// outputs need between the reflections (the profile list, the Revavuz
// entries of a group), sized by the phase's reflections.
#pragma once

#include <array>
#include <complex>
#include <functional>
#include <string>
#include <vector>

namespace kestrel::engine {

struct Engine_Job;

namespace intensity_detail {

// The values of one visited reflection slot (the agreement routine's).
struct Listed_Reflection {
    int r = 0;  // slot, 1-based
    int h = 0, k = 0, l = 0, v = 0, c = 0;
    float g = 1.0f;         // the scale of the reflection
    float Gr = 0.0f, Mr = 0.0f, L = 0.0f;
    float F = 0.0f, sigma = 0.0f;
    float G = 0.0f;         // the group's calculated value (closing reflections)
    float dev = 0.0f;       // delta/sigma of the group (closing reflections)
    bool observation = false;
    int first = 0;          // the group's first slot (0: no members)
};

class Intensity_Listings {
public:
    // The header blocks of the outputs of phase p in pattern n; ref is the
    // largest delta/sigma of the last mode-0 call. scale(j) is the scale of
    // reflection slot j.
    Intensity_Listings(Engine_Job& job, int n, int p, float ref, std::function<float(int)> scale);
    void member(const Listed_Reflection& x);
    void closing(const Listed_Reflection& x);
    // The sorted profile list, the merging of the Revavuz file after the
    // last phase, the units closed.
    void finish();

private:
    struct Profile_Entry {
        float s = 0, obs = 0, calc = 0, sigma = 0, dev = 0;
        int h = 0, k = 0, l = 0, v = 0;
        std::string text;
    };
    struct Revavuz_Entry {
        int h = 0, k = 0, l = 0;
        float A = 0, B = 0, s = 0, Fc = 0, Fo = 0, phase = 0, sigma = 0;
    };
    Engine_Job& job_;
    int n_, p_;
    float ref_;
    std::function<float(int)> scale_;
    bool flip_ = false;
    int ipow_ = 0, prf_ = 0, fou_ = 0, hkl_ = 0;
    bool bad_open_ = false, hkl_open_ = false;
    std::vector<Profile_Entry> profile_;

    std::string text_of(int r) const;
    // The magnetic vectors Ms and Mi of slot r: twelve reals.
    std::array<float, 12> magnetic_vectors(const Listed_Reflection& x) const;
    void revavuz(const Listed_Reflection& x, const std::string& marker);
};

}  // namespace intensity_detail
}  // namespace kestrel::engine
