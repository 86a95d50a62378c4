// SPDX-License-Identifier: GPL-3.0-or-later
// Writes the files that tools/formats/cif_report_check.py and
// tools/formats/vtk_read_check.py read back with cctbx, gemmi and VTK:
//   export_check_writer <output directory> <directory of the gni fixtures>
//                       [<directory of the CIF fixtures>]
// <stem>_mode<m>.cif for the gni fixtures below in modes 0, 1 and 2, and
// grid.vts, a 4 x 3 x 2 grid of value i + 10 j + 100 k in a triclinic cell;
// with the CIF fixtures, sigmas/<stem>_written.cif (mode 2) of cu3182sup1.cif and
// monoclinic_sigmas.cif as the CIF reader reads them, for
// tools/formats/cif_adp_sigma_fixtures.py check.
#include "kestrel/crystal/cell.hpp"
#include "kestrel/formats/cif_report.hpp"
#include "kestrel/formats/file_lines.hpp"
#include "kestrel/formats/formats_state.hpp"
#include "kestrel/formats/gni_structure.hpp"
#include "kestrel/formats/grid_export.hpp"
#include "kestrel/formats/structure_file.hpp"

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

int main(int argc, char** argv) {
    using namespace kestrel;
    if (argc != 3 && argc != 4) {
        std::fprintf(stderr, "usage: export_check_writer <output directory> <gni fixture directory> "
                             "[<CIF fixture directory>]\n");
        return 2;
    }
    if (argc == 4) {
        const std::string dir = std::string(argv[1]) + "/sigmas";
        std::filesystem::create_directories(dir);
        for (const char* stem : {"cu3182sup1", "monoclinic_sigmas"}) {
            crystal::Crystal_Cell cell;
            symmetry::Space_Group_Data group;
            crystal::Atom_List atoms;
            const std::string in = std::string(argv[3]) + "/" + stem + ".cif";
            formats::Read_Structure_File(in, cell, group, atoms, "cif");
            if (!formats::Format_Error_Flag())
                formats::Write_Cif_Template(dir + "/" + stem + "_written.cif", 2, stem,
                                            cell, group, atoms);
            if (formats::Format_Error_Flag()) {
                std::fprintf(stderr, "%s: %s\n", stem, formats::Format_Error_Message().c_str());
                return 1;
            }
        }
    }
    const std::string out = std::string(argv[1]) + "/";
    const std::string data = std::string(argv[2]) + "/";
    for (const char* stem : {"p1", "p21c", "c2c", "pnma", "r3h", "r3mr", "p63mmc", "fm3m", "i41amd2", "pa3"}) {
        formats::File_Line_List list;
        formats::Load_File_List(data + stem + ".gni", list);
        crystal::Crystal_Cell cell;
        symmetry::Space_Group_Data group;
        crystal::Atom_List atoms;
        if (!formats::Format_Error_Flag())
            formats::Read_Structure_Gni(list.Lines, list.Line_Count, cell, group, atoms);
        if (formats::Format_Error_Flag()) {
            std::fprintf(stderr, "%s.gni: %s\n", stem, formats::Format_Error_Message().c_str());
            return 1;
        }
        for (int mode : {0, 1, 2}) {
            formats::Write_Cif_Template(out + stem + "_mode" + std::to_string(mode) + ".cif", mode, stem,
                                        cell, group, atoms);
            if (formats::Format_Error_Flag()) {
                std::fprintf(stderr, "%s: %s\n", stem, formats::Format_Error_Message().c_str());
                return 1;
            }
        }
    }

    crystal::Crystal_Cell cell;
    crystal::Build_Crystal_Cell({5.0f, 6.0f, 7.0f}, {80.0f, 100.0f, 110.0f}, cell, "A");
    const int n1 = 4, n2 = 3, n3 = 2;
    std::vector<float> grid;
    for (int k = 0; k < n3; ++k)
        for (int j = 0; j < n2; ++j)
            for (int i = 0; i < n1; ++i) grid.push_back(static_cast<float>(i + 10 * j + 100 * k));
    formats::Clear_Export_Error();
    formats::Write_Grid_VTK(grid, n1, n2, n3, cell, 0.0f, 1.0f, 0.0f, 1.0f, 0.25f, 0.75f, out + "grid");
    if (formats::Export_Error_Flag()) {
        std::fprintf(stderr, "grid: %s\n", formats::Export_Error_Message().c_str());
        return 1;
    }
    return 0;
}
