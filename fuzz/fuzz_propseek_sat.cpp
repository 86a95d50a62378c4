// SPDX-License-Identifier: GPL-3.0-or-later
// Fuzz target of propseek's satellite file (.sat). Input: the bytes of the
// file (at most 64 KiB), written to input.sat in the process's private
// directory and read by Read_Satellite_Input with the screen and the listing
// on the null device. A read that reports no error must leave a cell of
// positive, finite volume, a lattice code 1 to 7, 1 to 80 satellites with a
// positive finite D* and a finite error each, NSOL within 0..6000 and
// divisions within their bounds on every axis of non-zero width.
#include "harness.hpp"

#include "kestrel/core/units.hpp"
#include "kestrel/crystal/cell.hpp"
#include "propseek.hpp"

#include <cmath>
#include <string>

namespace {

namespace core = kestrel::core;
namespace crystal = kestrel::crystal;
namespace fuzz = kestrel::fuzz;
namespace ps = kestrel::propseek;

constexpr int Screen_Unit = 91;
constexpr int Listing_Unit = 92;

void check_read(const ps::Propseek_State& st) {
    const auto& s = st.settings;
    const auto& sat = st.satellites;
    crystal::Crystal_Cell cell;
    crystal::Build_Crystal_Cell({s.cell[0], s.cell[1], s.cell[2]}, {s.cell[3], s.cell[4], s.cell[5]}, cell);
    if (crystal::Cell_Error() || !(cell.Cell_Volume > 0.0f) || !std::isfinite(cell.Cell_Volume))
        fuzz::invariant_violated("propseek_sat", "a read without error kept a cell of no volume");
    if (s.lattice < 1 || s.lattice > 7)
        fuzz::invariant_violated("propseek_sat", "lattice code out of range after a read without error");
    if (sat.N < 1 || sat.N > ps::Max_Satellites || static_cast<int>(sat.Dstar.size()) != sat.N ||
        static_cast<int>(sat.E.size()) != sat.N)
        fuzz::invariant_violated("propseek_sat", "satellite count out of range after a read without error");
    for (int i = 0; i < sat.N && i < static_cast<int>(sat.Dstar.size()); ++i)
        if (!(sat.Dstar[i] > 0.0f) || !std::isfinite(sat.Dstar[i]) || !std::isfinite(sat.E[i]))
            fuzz::invariant_violated("propseek_sat", "a satellite without a finite positive D*");
    if (s.nsol < 0 || s.nsol > ps::Max_Solutions)
        fuzz::invariant_violated("propseek_sat", "NSOL out of range after a read without error");
    if (!s.commensurate)
        for (int a = 0; a < 3; ++a)
            if (s.k_range[2 * a + 1] - s.k_range[2 * a] >= 1e-6f &&
                (s.ndiv[a] <= 0 || s.ndiv[a] > ps::Max_Divisions))
                fuzz::invariant_violated("propseek_sat", "divisions out of range after a read without error");
    if (!std::isfinite(s.R_exp))
        fuzz::invariant_violated("propseek_sat", "the expected R-factor is not finite");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text = fuzz::as_text(data, size, 65536);
    const std::string& dir = fuzz::private_directory("propseek_sat");
    const std::string name = dir + "/input.sat";
    if (!fuzz::write_file(name, text)) return 0;
    ps::Propseek_State st;
    st.input_name = name;
    st.screen_unit = Screen_Unit;
    st.listing_unit = Listing_Unit;
    core::unit_open(Screen_Unit, "/dev/null", core::Open_Status::Unknown, core::Open_Action::Write);
    core::unit_open(Listing_Unit, "/dev/null", core::Open_Status::Unknown, core::Open_Action::Write);
    if (!ps::Read_Satellite_Input(st)) check_read(st);
    core::unit_close(Screen_Unit);
    core::unit_close(Listing_Unit);
    return 0;
}
