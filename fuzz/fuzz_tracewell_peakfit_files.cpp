// SPDX-License-Identifier: GPL-3.0-or-later
// Fuzz target of the plotter's peak-fit files: the same bytes (at most
// 1 MiB) written to input.pik and input.irf in the process's private
// directory and read by Read_Pik_File and Read_Irf_Peakfit (their messages
// on the headless backend). Whatever the file, the peak list and the
// background list stay within their 300 slots, a successful .pik read keeps
// at most 120 background points, and the resolution record's row counts
// stay within its tables.
#include "harness.hpp"

#include <string>

#include "files/irf_file.hpp"
#include "files/store.hpp"
#include "kestrel/gui/headless.hpp"
#include "peakfit/pik_file.hpp"
#include "plot/calc_marks.hpp"

namespace {

namespace tw = kestrel::tracewell;
namespace fuzz = kestrel::fuzz;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const bool started = [] {
        kestrel::gui::Gui_Start_Headless("", {}, false);
        return true;
    }();
    (void)started;
    const std::string_view text = fuzz::as_text(data, size, 1 << 20);
    const std::string& dir = fuzz::private_directory("tracewell_peakfit_files");
    const std::string pik = dir + "/input.pik", irf = dir + "/input.irf";
    if (!fuzz::write_file(pik, text) || !fuzz::write_file(irf, text)) return 0;
    tw::Clear_Fit_Peaks();
    tw::Calc_Marks().Background_Count = 0;
    int error = 0;
    tw::Read_Pik_File(pik, error);
    const tw::Profile_Store& s = tw::Store();
    if (s.Fit_Peak_Count < 0 || s.Fit_Peak_Count > tw::Max_Fit_Peaks)
        fuzz::invariant_violated("tracewell_peakfit_files", "a peak count beyond the 300 slots");
    const int nb = tw::Calc_Marks().Background_Count;
    if (nb < 0 || nb > tw::Max_Calc_Points)
        fuzz::invariant_violated("tracewell_peakfit_files", "a background count beyond the 300 slots");
    if (error == 0 && nb > tw::Max_Pik_Background)
        fuzz::invariant_violated("tracewell_peakfit_files", "a read with more than 120 background points");
    int ierr = -1;
    tw::Read_Irf_Peakfit(irf, ierr);
    const auto& r = tw::Peakfit_Resolution();
    if (r.Six_Row_Count < 0 || r.Six_Row_Count > tw::Irf_Six_Rows || r.Three_Row_Count < 0 ||
        r.Three_Row_Count > tw::Irf_Three_Rows)
        fuzz::invariant_violated("tracewell_peakfit_files", "resolution rows beyond the tables");
    if (ierr != 0 && (r.Wave_Flag != 0 || r.Six_Row_Count != 0))
        fuzz::invariant_violated("tracewell_peakfit_files", "a refused resolution file that left values");
    return 0;
}
