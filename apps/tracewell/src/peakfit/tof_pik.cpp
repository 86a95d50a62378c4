// SPDX-License-Identifier: GPL-3.0-or-later
#include "peakfit/tof_pik.hpp"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "files/store.hpp"
#include "peakfit/pik_file.hpp"
#include "kestrel/core/fixed_text.hpp"
#include "kestrel/core/format.hpp"
#include "kestrel/core/replacement_file.hpp"
#include "kestrel/core/units.hpp"
#include "peakfit/tof_model.hpp"
#include "plot/calc_marks.hpp"

namespace kestrel::tracewell {

namespace {

// Formats the fit result as fixed-column text and stores it under a name not yet in use.
// Write_Pik_File_Tof gathers the values from the store into a Tof_Pik_Source, Tof_Pik_Lines turns
// that into lines, and Write_Tof_Pik_Lines writes them to a temporary file which it then links to
// the name found by Tof_Pik_Name. The formatting step does not touch the store, so it works on any
// source whose vector pointer is set.
constexpr const char* Global_Notes[Tof_Global_Count] = {
    " <= Global-Alpha &  Flag ", " <= Global-Beta  &       ", " <= Sig-2        &       ",
    " <= Sig-1        &       ", " <= Sig-0        &       ", " <= Eta          &       "};

std::size_t at(int i) { return static_cast<std::size_t>(i); }

}  // namespace

std::vector<std::string> Tof_Pik_Lines(const Tof_Pik_Source& s) {
    using namespace core;
    // The vector is borrowed, not copied: it must be non-null and outlive this call.
    const optim::Fit_Parameter_Vector& v = *s.vector;
    const int nbac = std::max(0, s.nbac);
    // The peak number comes from the vector's length, so the header count and the number of peak
    // lines below agree.
    const int peaks = Tof_Peaks_Of(v.count, nbac);
    std::vector<std::string> out;
    out.emplace_back(trim_right(s.title));
    out.emplace_back("!    TOF_init       TOF_fin      Nbac Npeak  Ncyc  Inst  Jobt  Cont Weight Corr Constr Percent ");
    std::string l;
    put_fixed(l, s.low, 15, 4);
    put_fixed(l, s.high, 15, 4);
    // The order follows the header line above. The three zeros fill the Inst, Jobt and Cont
    // columns, and percent is rounded to a whole number, so 12.6 is written as 13.
    for (long long i : {static_cast<long long>(nbac), static_cast<long long>(peaks),
                        static_cast<long long>(s.cycles), 0LL, 0LL, 0LL, static_cast<long long>(s.weight_scheme),
                        static_cast<long long>(s.corr_max), s.constr ? 1LL : 0LL,
                        static_cast<long long>(std::llround(static_cast<double>(s.percent)))})
        put_int(l, i, 6);
    out.push_back(std::move(l));
    // l was moved from; clear() gives it a known empty state before it is filled again.
    l.clear();
    put_fixed(l, s.d2tof, 14, 6);
    l += "  <=  d to T.O.F. coefficient";
    out.push_back(std::move(l));
    out.emplace_back("!  Global Profile Parameters:");
    for (int i = 0; i < Tof_Global_Count; ++i) {
        l.clear();
        put_fixed(l, v.values[at(i)], 14, 4);
        l += "    ";
        put_int(l, v.codes[at(i)], 2);
        l += "     ";
        l += Global_Notes[i];
        out.push_back(std::move(l));
    }
    out.emplace_back("!  Background Parameters:");
    out.emplace_back("!       TOF        Background   Flag ");
    for (int i = 0; i < nbac; ++i) {
        l.clear();
        // A background_x shorter than nbac yields an abscissa of 0 rather than a read past its
        // end, and the number of lines still matches the header.
        put_fixed(l, i < static_cast<int>(s.background_x.size()) ? s.background_x[at(i)] : 0.0f, 14, 4);
        put_fixed(l, v.values[at(Tof_Global_Count + i)], 14, 4);
        put_int(l, v.codes[at(Tof_Global_Count + i)], 6);
        out.push_back(std::move(l));
    }
    out.emplace_back("!  Reflection Parameters:");
    out.emplace_back(
        "!    TOF-Bragg     Intensity   Shift-sigma   Shift-alpha    Shift-beta    Shift-eta   Flags");
    for (int k = 1; k <= peaks; ++k) {
        // With 3 background points, peak 2 starts at entry 6 + 3 + 6 = 15 and its values and codes
        // are entries 15 to 20.
        const int j = Tof_Peak_Index(nbac, k);
        l.clear();
        for (int q = 0; q < Tof_Peak_Block; ++q) put_fixed(l, v.values[at(j + q)], 14, 4);
        l += "  ";
        for (int q = 0; q < Tof_Peak_Block; ++q) put_int(l, v.codes[at(j + q)], 2);
        out.push_back(std::move(l));
    }
    l = "!  Chi2 = ";
    put_general(l, s.chi2, 14, 6);
    out.push_back(std::move(l));
    return out;
}

std::string Tof_Pik_Name(std::string_view stem) {
    const std::string base(core::trim_right(stem));
    std::string name = base + ".pik";
    // A directory of that name counts as taken too. The name is free just at the moment of the
    // test, which is why the writer links and retries instead of opening it directly.
    for (int n = 1; core::file_exists(name) || core::directory_exists(name); ++n) {
        if (n > 9999) return {};
        name = base + "_" + core::fmt_int(n, 2, 2) + ".pik";
        // From 100 on the number is written at its natural width: _09, _10, _99, _100.
        if (n > 99) name = base + "_" + std::to_string(n) + ".pik";
    }
    return name;
}

bool Write_Tof_Pik_Lines(std::string_view stem, const std::vector<std::string>& lines, std::string& written,
                         std::string& message) {
    written.clear();
    message.clear();
    std::string text;
    for (const auto& l : lines) text += l + "\n";
    // Each further turn means that another process took the name between the search and the link;
    // the bound keeps the loop from running on for ever.
    for (int attempt = 0; attempt < 100; ++attempt) {
        const std::string name = Tof_Pik_Name(stem);
        if (name.empty()) {
            message = "No free name left for the PIK file " + std::string(core::trim_right(stem)) + "_NN.pik";
            return false;
        }
        std::string temp;
        // The temporary file lies beside the target because a hard link cannot cross file systems.
        std::FILE* fp = core::make_temp_beside(name, temp, 0644, "w");
        if (!fp) {
            message = "Error opening the PIK file " + name + ": " + std::strerror(errno);
            return false;
        }
        const bool wrote = std::fwrite(text.data(), 1, text.size(), fp) == text.size();
        // Kept now, because fclose may change errno.
        const int err = errno;
        // Buffered text may reach the disk only at fclose, so a full disk can show up here
        // although fwrite succeeded.
        const bool closed = std::fclose(fp) == 0;
        if (!wrote || !closed) {
            ::unlink(temp.c_str());
            core::forget_temporary(temp);
            message = "Error writing the PIK file " + name + ": " + std::strerror(wrote ? errno : err);
            return false;
        }
        // link() never replaces: a name taken since the search fails with
        // EEXIST and the next free name is tried.
        const int linked = ::link(temp.c_str(), name.c_str());
        // Saved before unlink can change errno. The temporary name goes in either case: after a
        // successful link the data lives on under the final name.
        const int link_err = errno;
        ::unlink(temp.c_str());
        core::forget_temporary(temp);
        if (linked == 0) {
            written = name;
            return true;
        }
        if (link_err != EEXIST) {
            message = "Error creating the PIK file " + name + ": " + std::strerror(link_err);
            return false;
        }
    }
    message = "Error creating the PIK file after " + std::string(core::trim_right(stem)) + ".pik";
    return false;
}

bool Write_Pik_File_Tof(std::string_view file_name, std::string_view title, float chi2, std::string& written,
                        std::string& message) {
    // Reads the result from the store, so Run_Fit_Tof has to put the fitted vector and the
    // background abscissae there first.
    const Profile_Store& st = Store();
    const Fit_Run_State& run = st.Fit_Run;
    const Calculation_Marks& marks = Calc_Marks();
    Tof_Pik_Source s;
    s.title = std::string(title);
    s.low = st.Fit.Line_X1;
    s.high = st.Fit.Line_X2;
    s.nbac = std::clamp(run.Nbac, 0, Max_Calc_Points);
    s.cycles = run.Conditions.max_cycles;
    s.weight_scheme = run.Conditions.weight_scheme;
    s.corr_max = run.Conditions.corr_threshold;
    s.constr = run.Conditions.limit_changes;
    s.percent = run.Conditions.change_limit_percent;
    s.d2tof = st.Fit.Dtt;
    for (int i = 0; i < s.nbac; ++i) s.background_x.push_back(marks.Background_Points[at(i)].x);
    // Points into the store, which is enough since the lines are built before this function
    // returns.
    s.vector = &run.Vector;
    s.chi2 = chi2;
    return Write_Tof_Pik_Lines(Pik_Stem(file_name), Tof_Pik_Lines(s), written, message);
}

}  // namespace kestrel::tracewell
