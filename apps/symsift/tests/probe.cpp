// SPDX-License-Identifier: GPL-3.0-or-later
// Prints what the cctbx checks compare:
//   symsift_probe absences            every tested row: number, Hall symbol and
//                                     the absent flags of the box -3..3 (h slowest)
//   symsift_probe positions a b c alpha beta gamma s_max hall...
//                                     the powder positions of each Hall symbol
//   symsift_probe run system powder file wavelength angm dfwh threshold nsig a b c al be ga
//                                     a run in the current folder (code "probe"):
//                                     the ranked rows, number absences positions
#include "symsift.hpp"

#include <kestrel/crystal/reflection_ops.hpp>
#include <kestrel/symmetry/set_spacegroup.hpp>
#include <kestrel/symmetry/setting_table.hpp>
#include <kestrel/symmetry/space_group_data.hpp>

#include <cstdio>
#include <cstdlib>
#include <string>

using namespace kestrel;

int main(int argc, char** argv) {
    const std::string what = argc > 1 ? argv[1] : "";
    if (what == "absences") {
        for (int r = 15; r <= 612; ++r) {
            const auto& row = symmetry::spgr_rows[r - 1];
            symmetry::Space_Group_Data group;
            const std::string hall(row.hall_symbol());
            symmetry::Set_SpaceGroup(hall, group, std::nullopt, std::nullopt, "HAL");
            const crystal::Reflection_Absence_Test test(group);
            std::string flags;
            for (int h = -3; h <= 3; ++h)
                for (int k = -3; k <= 3; ++k)
                    for (int l = -3; l <= 3; ++l) flags += test.absent(crystal::Hkl{h, k, l}) ? '1' : '0';
            std::printf("%d %d|%s|%s\n", r, row.Number, hall.c_str(), flags.c_str());
        }
        return 0;
    }
    if (what == "positions" && argc >= 10) {
        float cell[6];
        for (int i = 0; i < 6; ++i) cell[i] = std::strtof(argv[2 + i], nullptr);
        const float s_max = std::strtof(argv[8], nullptr);
        for (int i = 9; i < argc; ++i) std::printf("%s|%d\n", argv[i], symsift::Powder_Positions(argv[i], cell, s_max));
        return 0;
    }
    if (what == "run" && argc >= 16) {
        symsift::Symsift_Settings s;
        s.code = "probe";
        s.crystal_system = argv[2][0];
        s.powder = std::string(argv[3]) == "1";
        s.reflection_file = argv[4];
        s.wavelength = std::strtof(argv[5], nullptr);
        s.maximum_angle = std::strtof(argv[6], nullptr);
        s.number_of_fwhms = std::strtof(argv[7], nullptr);
        s.threshold = std::strtof(argv[8], nullptr);
        s.number_of_sigmas = std::strtof(argv[9], nullptr);
        for (int i = 0; i < 6; ++i) s.cell[i] = std::strtof(argv[10 + i], nullptr);
        const auto out = symsift::Check_Space_Groups(s);
        if (out.box != symsift::Sift_Box::none) std::printf("box|%s\n", out.box_text.c_str());
        std::printf("minimum|%.4f\n", out.minimum);
        for (const auto& c : out.ranked)
            std::printf("%d %d %d %d\n", c.row, symmetry::spgr_rows[c.row - 1].Number, c.absences, c.positions);
        return 0;
    }
    std::fprintf(stderr, "usage: symsift_probe absences | positions ... | run ...\n");
    return 2;
}
