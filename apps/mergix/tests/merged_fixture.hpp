// SPDX-License-Identifier: GPL-3.0-or-later
// A mergix run put together by hand for the tests of the merged file and the
// twin records: settings, stored reflections each opening its own merged
// entry, the space group and the group of k, and the console kept in a
// string. Depends on the run record and lib/symmetry, lib/crystal.
#pragma once

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "kestrel/crystal/kvector.hpp"
#include "kestrel/symmetry/set_spacegroup.hpp"
#include "kestrel/symmetry/symmetry_state.hpp"
#include "mergix_run.hpp"

namespace kestrel::mergix::test {

struct Test_Run {
    Mergix_Run run;
    std::ostringstream console;

    explicit Test_Run(std::string_view space_group, float wavelength = 1.5406f) {
        run.console = &console;
        run.settings.title = " Test run";
        run.settings.wavelength = wavelength;
        run.settings.wavelength_given = wavelength > 0.0f;
        symmetry::Set_SpaceGroup(space_group, run.group);
        EXPECT_FALSE(symmetry::Symmetry_Error()) << space_group;
    }

    void propagation_vector(const Vec3<float>& k) {
        run.settings.kvec_given = true;
        run.settings.kvec = k;
        crystal::Build_Kvector_Group(k, run.group, run.kgroup);
    }

    // One stored reflection that is also one independent reflection (its
    // own group); returns the entry for further fields.
    Merge_Entry& reflection(const Vec3<float>& h, float mean, float sigma, std::array<float, 4> angles = {},
                            int dubious = 0) {
        Stored_Reflection s;
        s.h = h;
        s.intensity = mean;
        s.sigma = sigma;
        s.angles = angles;
        run.store.push_back(s);
        Merge_Entry e;
        e.neqv = 1;
        e.first = e.last = static_cast<int>(run.store.size()) - 1;
        e.mean = mean;
        e.sigma = sigma;
        e.dubious = dubious;
        run.merged.push_back(e);
        return run.merged.back();
    }

    // A propagation-vector entry: hr and arm iv given directly.
    Merge_Entry& satellite(std::array<int, 3> hr, int iv, float mean, float sigma, float key,
                           std::array<float, 3> other_angles = {}) {
        Merge_Entry& e = reflection({float(hr[0]), float(hr[1]), float(hr[2])}, mean, sigma,
                                    {key, other_angles[0], other_angles[1], other_angles[2]});
        e.hr = hr;
        e.iv = iv;
        return e;
    }

    bool listed(std::string_view text) const {
        for (const auto& l : run.listing)
            if (l.find(text) != std::string::npos) return true;
        return false;
    }
};

// The records compared line by line, all differences named.
inline void expect_records(const std::vector<std::string>& got, const std::vector<std::string>& want) {
    EXPECT_EQ(got.size(), want.size()) << [&] {
        std::string s;
        for (const auto& l : got) s += "[" + l + "]\n";
        return s;
    }();
    for (std::size_t i = 0; i < std::min(got.size(), want.size()); ++i) EXPECT_EQ(got[i], want[i]) << "record " << i + 1;
}

inline std::string blanks(int n) { return std::string(static_cast<std::size_t>(n), ' '); }
inline std::string title132(std::string t) {
    t.resize(132, ' ');
    return t;
}

}  // namespace kestrel::mergix::test
