// SPDX-License-Identifier: GPL-3.0-or-later
// The moments listing of data/magnetic/bcc_af.qsc built by hand: Cr1 at the
// origin of the I lattice with k = (1, 0, 0) and the coefficient (0, 0, 2),
// so each copy at R = position + T carries m = (0, 0, 2 cos(2 pi k . R)):
// +2 on the corner, -2 on the centre (k . R = 1/2). In the box x and y
// -0.1 .. 1.1, z -0.1 .. 0.6 the corner has the copies T = (i, j, 0) with
// i, j in {0, 1} (in loop order), the centre the one copy T = (0, 0, 0).
// Columns from the listing's formats: (2a), (3f8.3), "SYMM " and the
// 80-character texts, (3a), (3f9.3), 30 blanks and "(" (a,i4,a,i4,a,i4,a)
// in 80 characters, (a,2i5,3f9.3) after 46 blanks, 56 blanks and 36
// hyphens, (a,4f9.3) after 56 blanks.
#pragma once

#include <array>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

namespace latticeview_test {

inline std::string Bcc_Af_Listing() {
    const auto line = [](const char* format, auto... values) {
        char buffer[256];
        std::snprintf(buffer, sizeof buffer, format, values...);
        return std::string(buffer) + "\n";
    };
    const auto padded = [](std::string t, std::size_t width) { return t.append(width - t.size(), ' '); };
    std::string text = " Magnetic lattice type : I\n \n Magnetic k-vectors :\n" + line("%8.3f%8.3f%8.3f", 1.0, 0.0, 0.0) +
                       " \n Symmetry operations :\nSYMM " + padded("x,y,z", 80) + "\n" + padded("u,v,w,0.0", 80) +
                       "\n \nAtom : " + padded("Cr1", 10) + "Cr\n" + std::string(84, '-') + "\n" +
                       "        x        y        z        Translation    k MSYM     m(a)     m(b)     m(c)     Mtot\n";
    struct Site {
        double x;
        std::vector<std::array<int, 3>> copies;
    };
    const Site sites[] = {{0.0, {{0, 0, 0}, {0, 1, 0}, {1, 0, 0}, {1, 1, 0}}}, {0.5, {{0, 0, 0}}}};
    const double two_pi = 2 * std::acos(-1.0);
    for (const Site& s : sites) {
        text += line("%9.3f%9.3f%9.3f", s.x, s.x, s.x);
        for (const auto& t : s.copies) {
            char copy[32];
            std::snprintf(copy, sizeof copy, "(%4d,%4d,%4d)", t[0], t[1], t[2]);
            text += std::string(30, ' ') + padded(copy, 80) + "\n";
            const double mz = 2.0 * std::cos(two_pi * (s.x + t[0]));  // k . R with k = (1, 0, 0)
            text += line("%46s%5d%5d%9.3f%9.3f%9.3f", "", 1, 1, 0.0, 0.0, mz);
            text += std::string(56, ' ') + std::string(36, '-') + "\n";
            text += line("%56s%9.3f%9.3f%9.3f%9.3f", "", 0.0, 0.0, mz, std::abs(mz));
        }
    }
    return text;
}

}  // namespace latticeview_test
