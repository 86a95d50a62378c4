// SPDX-License-Identifier: GPL-3.0-or-later
// CIF powder-profile template.
#include "kestrel/formats/cif_profile.hpp"

#include "kestrel/core/fixed_text.hpp"
#include "kestrel/core/format.hpp"
#include "kestrel/core/units.hpp"

#include <string>

namespace kestrel::formats {

namespace {

// Unit used when the file is not yet connected to one.
constexpr int default_unit = 61;

// Compares names as text once trailing blanks are trimmed, so two spellings of one path do not
// match. Units are searched from 1 up, which leaves 0 free to mean that no open unit holds the
// file.
int unit_of(std::string_view name) {
    for (int u = 1; u <= core::Max_Unit_Number; ++u)
        if (core::unit_is_open(u) && core::trim_right(core::unit_file_name(u)) == name) return u;
    return 0;
}

}  // namespace

int Write_Cif_Powder_Profile(std::string_view file_name, int block_number) {
    const std::string name(core::trim_right(file_name));
    // A file that is already open is closed and then reopened on the same unit, so it is never
    // connected twice under one name.
    int unit = unit_of(name);
    if (unit > 0)
        core::unit_close(unit);
    else
        unit = default_unit;
    // A file left on unit 61 by another writer is closed (and kept) first.
    if (core::unit_is_open(unit)) core::unit_close(unit);
    // A nonzero status goes straight back to the caller before any record is written.
    if (const int s = core::unit_open(unit, name, core::Open_Status::Unknown,
                                      core::Open_Action::Write))
        return s;
    // Block number 0 stands for no number and leaves the CIF unknown mark "?".
    const std::string id = block_number == 0 ? std::string("_pd_block_id      ?")
                                             : "_pd_block_id       " + core::fmt_int(block_number, 3);
    const std::string lines[] = {
        "data_profile",
        " ",
        id,
        " ",
        "loop_",
        "_pd_proc_point_id",
        "_pd_proc_2theta_corrected             # one of ",
        "_pd_proc_energy_incident              # these ",
        "_pd_proc_d_spacing                    # three",
        "_pd_proc_intensity_net",
        "_pd_calc_intensity_net ",
        "_pd_proc_ls_weight      ",
        "?     ?     ?     ?     ?     ?     ?",
        " ",
        core::fixed("# The following lines are used to test the character set of files sent by", 78),
        core::fixed("# network email or other means. They are not part of the CIF data set.", 78),
        core::fixed("# abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789", 78),
        "# !@#$%^&*()_+{}:\"~<>?|\\-=[];'`,./ ",
    };
    // The first failing status is kept while the remaining records are still tried, and the unit
    // is closed in either case.
    int status = 0;
    for (const auto& l : lines)
        if (const int s = core::unit_write_record(unit, l); s && !status) status = s;
    const int c = core::unit_close(unit);
    // A write failure takes precedence over the status of the close.
    return status ? status : c;
}

}  // namespace kestrel::formats
