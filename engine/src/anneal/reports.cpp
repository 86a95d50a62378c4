// SPDX-License-Identifier: GPL-3.0-or-later
// The annealing search's files and its lines on the screen, the listing and
// the summary, in the order in which the driver writes them.
#include <algorithm>
#include <cstdlib>

#include "kestrel/engine/control_file/data_file_names.hpp"
#include "kestrel/engine/job/held_outputs.hpp"
#include "anneal_common.hpp"
#include "anneal_reports.hpp"
#include "kestrel/core/format.hpp"
#include "kestrel/core/fixed_text.hpp"
#include "kestrel/core/units.hpp"
#include "kestrel/engine/anneal/anneal_frames.hpp"
#include "kestrel/engine/anneal/anneal.hpp"
#include "kestrel/engine/services/job_files.hpp"
#include "kestrel/engine/services/services.hpp"
#include "kestrel/engine/services/session.hpp"

namespace kestrel::engine::anneal_detail {

namespace {

constexpr const char* Title_Line = "! Simulated Anneling Run from Kestrel 2000";
constexpr const char* Banner = " **** SIMULATED ANNEALING SEARCH FOR STARTING CONFIGURATION ****";
// This number is tied to the formats: the headers repeat 46 name fields, and the widest row, that
// of temperature_step, has 5 numbers before the parameters, which makes the 51 of its format.
// Change them together.
constexpr int Logged_Parameters = 46;

using Values = std::vector<core::Fmt_Value>;

// One string is returned for each record, as a slash in the format or more items than it has
// fields starts a new one.
std::vector<std::string> lines(const char* format, const Values& v) {
    std::vector<std::string> out;
    core::format_write(core::Format(format), v, out);
    return out;
}
// Only the first record is kept, so this suits formats that cannot run over into a second one.
std::string line(const char* format, const Values& v) {
    const auto l = lines(format, v);
    return l.empty() ? std::string() : l.front();
}
// Text for a unit that is not open is dropped, so callers need not ask whether an optional file is
// in use.
void put(int unit, const std::string& s) {
    if (core::unit_is_open(unit)) core::unit_write_record(unit, s);
}
void listing_and_summary(const std::string& s) {
    put(Listing_Unit, s);
    put(Summary_Unit, s);
}
// To the screen, the listing and the summary.
void everywhere(const std::string& s) {
    Write_Message(s);
    listing_and_summary(s);
}

// The 20-character name of parameter n (an A8 field takes its first eight).
std::string name_of(const Dynamic_Arrays& a, int n) {
    // A number outside the name table gives a blank name, and the padding keeps its column at full
    // width.
    std::string s = n >= 1 && n <= a.NAMPAR.size() ? a.NAMPAR.data[ix(n - 1)] : std::string();
    s.resize(20, ' ');
    return s;
}

std::string code_name() {
    return std::string(core::trim_right(engine_session().files.Control_Code));
}

}  // namespace

// The clamp to the size of ILI lets the loops over the selected parameters index that list without
// a test. Both labels are 15 characters wide, the width temperature_step pads to; phase_label can
// replace them.
Anneal_Reports::Anneal_Reports(Engine_Job& job, int pattern) : job_(job), pattern_(pattern) {
    nre_ = std::clamp(job.state.r.run.Nre, 0, static_cast<int>(job.arrays.ILI.size()));
    label_ = job.state.r.pattern[ix(pattern - 1)].Ipr == -1 || job.state.r.pattern[ix(pattern - 1)].Ipr == -2
                 ? "<Rp-Factor(y)> "
                 : "<R-factor(F2)> ";
}

void Anneal_Reports::open_files() {
    const std::string code = code_name();
    // The run's logs are written as it goes, in place: the earlier run's
    // are kept aside, and come back if the job stops.
    const bool snl = job_.state.r.pattern[ix(pattern_ - 1)].Ls2 == 6;
    // This has to come before the files are opened, because opening with Replace discards what
    // they held.
    for (const std::string& f : {code + ".anl", code + ".cfg"}) Keep_Aside_For_The_Run(f, true);
    if (snl) Keep_Aside_For_The_Run(code + ".snl", true);
    // The frames file is opened for Ls2 = 6 only; phase_headers later asks whether the unit is
    // open instead of testing the setting again.
    if (snl) core::unit_open(Snl_Unit, code + ".snl", core::Open_Status::Replace, core::Open_Action::Write);
    core::unit_open(Anl_Unit, code + ".anl", core::Open_Status::Replace, core::Open_Action::Write);
    put(Anl_Unit, Title_Line);
    core::unit_open(Cfg_Unit, code + ".cfg", core::Open_Status::Replace, core::Open_Action::Write);
    put(Cfg_Unit, Title_Line);
}

// This belongs after the last report of the run, since put drops rows for a closed unit.
void Anneal_Reports::close_files() {
    for (int u : {Anl_Unit, Cfg_Unit, Snl_Unit}) core::unit_close(u);
}

void Anneal_Reports::phase_label(int phase) {
    // The kind of the intensity data (2: flipping ratios), not the powder
    // flag of the file (whose 2 marks powder intensities of peak clusters).
    if (job_.state.r.intensities.Data[ix(pattern_ - 1)][ix(phase - 1)].Itypdata == 2) label_ = "<R-factor(Flip)>";
    // This test comes last, so the chi-squared label wins over the flipping-ratio one when both
    // apply.
    if (job_.state.kept.anneal.Accept_Negative) label_ = "<Chi-squared>  ";
}

// Each vector in kinds must follow the order of ILI, with the first value belonging to the first
// selected parameter, not to parameter number 1. Ten parameters give a group of eight and a group
// of two, each with a row of names, a row of numbers and one row per vector. A vector that is too
// short is filled up with zeros.
std::vector<std::string> Anneal_Reports::block(const std::vector<const std::vector<float>*>& kinds) const {
    std::vector<std::string> out;
    const auto& a = job_.arrays;
    for (int k0 = 0; k0 < nre_; k0 += 8) {
        Values names, numbers;
        const int k1 = std::min(nre_, k0 + 8);
        std::vector<std::string> texts;
        // The names are passed on as views into these strings. Reserving the full eight keeps the
        // vector from moving them while the views are in use.
        texts.reserve(8);
        for (int k = k0; k < k1; ++k) {
            const int n = a.ILI.data[ix(k)];
            texts.push_back(name_of(a, n));
            names.emplace_back(std::string_view(texts.back()));
            numbers.emplace_back(static_cast<long long>(n));
        }
        for (const auto& l : lines("(2x,8(1x,a8))", names)) out.push_back(l);
        for (const auto& l : lines("(2x,8i9)", numbers)) out.push_back(l);
        for (const std::vector<float>* v : kinds) {
            Values vals;
            for (int k = k0; k < k1; ++k) vals.emplace_back(static_cast<double>(k < static_cast<int>(v->size()) ? (*v)[ix(k)] : 0.0f));
            for (const auto& l : lines("(2x,8f9.4)", vals)) out.push_back(l);
        }
    }
    return out;
}

void Anneal_Reports::phase_headers(int phase) {
    const auto& a = job_.arrays;
    const int n_log = std::min(nre_, Logged_Parameters);
    Values names;
    std::vector<std::string> texts;
    // As in block, the reserve keeps the strings in place under the views taken of them.
    texts.reserve(ix(n_log));
    for (int k = 0; k < n_log; ++k) {
        texts.push_back(name_of(a, a.ILI.data[ix(k)]));
        names.emplace_back(std::string_view(texts.back()));
    }
    const auto& pc = job_.state.r.phase[ix(phase - 1)];
    std::string name = pc.Phase_Name;
    name.resize(30, ' ');
    put(Anl_Unit, "! " + name);
    // The text is 54 characters wide, which matches the i4 and five f10.4 fields of the rows from
    // temperature_step, so each 10-character name field stands above its own values.
    Values anl{std::string_view("! NT    Temp  <R-Factor>   %Accpt     <Step>     Cp   ")};
    anl.insert(anl.end(), names.begin(), names.end());
    for (const auto& l : lines("(a,46(2x,a8))", anl)) put(Anl_Unit, l);
    // This text is 24 characters wide, for the i4 and two f10.4 fields that begin a row written by
    // cycle.
    Values cfg{std::string_view("! NT    Temp   R-optimum")};
    cfg.insert(cfg.end(), names.begin(), names.end());
    for (const auto& l : lines("(a,46(2x,a8))", cfg)) put(Cfg_Unit, l);
    if (!core::unit_is_open(Snl_Unit)) return;
    const auto& st = job_.state;
    const auto& as = st.kept.anneal;
    const std::string title(core::trim_right(st.kept.header.Title));
    put(Snl_Unit, "   Kestrel Simulated Annealing for: " + title);
    // One frame is counted for each cycle at each temperature. The product is formed in 64 bits
    // and then held to what the i4 field can show: 60 temperatures of 200 cycles make 12000 and
    // are written as 9999.
    put(Snl_Unit, line("(a,i4)", {std::string_view("NFRAMES "),
                                  static_cast<long long>(std::min<long long>(
                                      static_cast<long long>(as.NumTemps) * st.r.anneal.NCyclM, 9999))}));
    const auto& cell = st.r.phase_pattern[ix(pattern_ - 1)][ix(phase - 1)].Cell_Parameters;
    Values c{std::string_view("CELL ")};
    for (float v : cell) c.emplace_back(static_cast<double>(v));
    put(Snl_Unit, line("(a,6f12.7)", c));
    std::string sym = pc.Space_Group_Symbol;
    // Leading blanks are removed so that the next line finds the lattice letter first: P n m a
    // gives P. A blank symbol becomes empty and leaves the letter out.
    sym.erase(0, sym.find_first_not_of(' ') == std::string::npos ? sym.size() : sym.find_first_not_of(' '));
    put(Snl_Unit, "LATT " + sym.substr(0, std::min<std::size_t>(1, sym.size())));
    const int jbt = pc.Jbt;
    if (jbt == 0 || jbt == 4) {
        put(Snl_Unit, "Crystal Structure ");
    } else if (std::abs(jbt) == 1 || std::abs(jbt) == 5) {
        put(Snl_Unit, "Magnetic Structure ");
        const auto& vk = st.r.vectors[ix(phase - 1)].Value;
        // The sign of Nvk is ignored here, and the count is held to the vectors stored so that the
        // loop stays inside the array.
        const int nvk = std::min<int>(std::abs(pc.Nvk), static_cast<int>(vk.size()));
        put(Snl_Unit, line("(a,i3)", {std::string_view("VECK "), static_cast<long long>(nvk)}));
        for (int q = 1; q <= nvk; ++q)
            put(Snl_Unit, line("(a,i1,a,3f9.5)", {std::string_view("Vk_"), static_cast<long long>(q), std::string_view(" "),
                                                  double(vk[ix(q - 1)][0]), double(vk[ix(q - 1)][1]),
                                                  double(vk[ix(q - 1)][2])}));
    }
}

// x must be in the order of ILI, as block pairs its values with the names by position.
void Anneal_Reports::initial(float cost, const std::vector<float>& x) {
    Write_Message(" ");
    Write_Message(Banner);
    listing_and_summary("");
    listing_and_summary(Banner);
    listing_and_summary("");
    Write_Message(" ");
    everywhere(line("(a,f8.2)", {std::string_view(" => Initial configuration cost: "), double(cost)}));
    everywhere(" => Initial configuration state vector: ");
    for (const auto& l : block({&x})) everywhere(l);
}

void Anneal_Reports::cycle(int t, float T, float cost, const std::vector<float>& x) {
    Values v{static_cast<long long>(t), double(T), double(cost)};
    // The values are indexed directly, without the zero filling of block, so x must hold at least
    // as many values as are logged.
    for (int k = 0; k < std::min(nre_, Logged_Parameters); ++k) v.emplace_back(double(x[ix(k)]));
    put(Cfg_Unit, line("(i4,51f10.4)", v));
}

// Ls2 = 6 adds a frame to the frames file that open_files left open, while 4 and 5 write a scene
// file of its own that is opened and closed within the call. Other settings write nothing.
void Anneal_Reports::scene(int phase, int atom_offset) {
    const int ls2 = job_.state.r.pattern[ix(pattern_ - 1)].Ls2;
    const int jbt = std::abs(job_.state.r.phase[ix(phase - 1)].Jbt);
    if (ls2 == 6) {
        // One frame per cycle on the frames file: crystal frames for free
        // atoms and rigid bodies, magnetic frames for the magnetic kinds.
        if (jbt == 0 || jbt == 4) Write_Anneal_Frame_Crystal(job_, phase, atom_offset, Snl_Unit);
        else if (jbt == 1 || jbt == 5 || jbt == 10) Write_Anneal_Frame_Magnetic(job_, phase, atom_offset, Snl_Unit);
        return;
    }
    if (ls2 != 4 && ls2 != 5) return;
    // The kind goes only to the Write_Qsc_Scene routine: 0 for crystal phases, -1 for Jbt 1 and 5,
    // and -10 for Jbt 10, signs of Jbt aside. Jbt 6 passes through without one, having its own
    // writer below.
    int kind = 0;
    if (jbt == 0 || jbt == 4) kind = 0;
    else if (jbt == 1 || jbt == 5) kind = -1;
    else if (jbt == 10) kind = -10;
    else if (jbt != 6) return;
    // The scene is replaced whole each cycle; a scene that cannot be opened
    // is skipped for that cycle. The earlier run's is kept aside for a stop.
    // Beside the control file, as the job's other outputs.
    const std::string scene = Beside_Control_File("simann.qsc", core::trim(engine_session().files.Control_Code));
    Keep_Aside_For_The_Run(scene, false);
    if (jbt == 6) {
        if (core::unit_open_staged(Scene_Unit, scene) != 0) return;
        Write_Anneal_Scene(job_, phase, Scene_Unit);
        core::unit_close(Scene_Unit);
        return;
    }
    // The routine is optional. It is tested before the unit is opened, so without it no scene is
    // started that nothing would fill.
    if (!job_.routines.Write_Qsc_Scene) return;
    if (core::unit_open_staged(Scene_Unit, scene) != 0) return;
    job_.routines.Write_Qsc_Scene(job_, phase, atom_offset, Scene_Unit, kind);
    core::unit_close(Scene_Unit);
}

void Anneal_Reports::temperature_step(const Step_Report& r) {
    // The padding keeps the mean cost in the same column for the shorter labels; the
    // flipping-ratio label has 16 characters and is used as it is.
    const std::string padded = label_.size() >= 15 ? label_ : label_ + std::string(15 - label_.size(), ' ');
    const std::string l1 = line("(a,i4,4(a,f8.4))", {std::string_view(" => NT:"), static_cast<long long>(r.t),
                                                    std::string_view(" Temp:"), double(r.T), std::string_view(" (%Acc):"),
                                                    double(r.accepted_percent), std::string_view("  <Step>:"),
                                                    double(r.mean_step), std::string_view("  " + padded + ":"),
                                                    double(r.mean_cost)});
    Write_Message(l1);
    listing_and_summary("");
    listing_and_summary(l1);
    everywhere(line("(a,f10.4,a,g14.5,a,i10)",
                    {std::string_view("   Abs|R-F|:"), double(r.abs_change), std::string_view("     Cp:"), double(r.cp),
                     std::string_view("     Num-RF-Evaluations: "), static_cast<long long>(r.moves)}));
    // The averages, sigmas and steps go to the listing and the summary only; the screen gets just
    // the two lines above.
    listing_and_summary(" => Average value of parameters, sigmas and steps:");
    // Each group of eight parameters shows three rows of values, in this order: average, sigma,
    // step.
    for (const auto& l : block({&r.average, &r.sigma, &r.step})) listing_and_summary(l);
    // The order follows the header from phase_headers, with the mean cost before the percentage
    // accepted, and so differs from the line on the screen.
    Values v{static_cast<long long>(r.t), double(r.T), double(r.mean_cost), double(r.accepted_percent),
             double(r.mean_step), double(r.cp)};
    for (int k = 0; k < std::min(nre_, Logged_Parameters); ++k) v.emplace_back(double(r.average[ix(k)]));
    put(Anl_Unit, line("(i4,51f10.4)", v));
}

void Anneal_Reports::best(int phase) {
    const char* text = "BEST CONFIGURATIONS FOUND BY Simulated Annealing FOR PHASE:";
    Write_Message(" ");
    Write_Message_Value(text, phase, 0.0f, 1);
    // The slashes make three records, the first and last of them blank, so all are written in a
    // loop; line would return only the blank first one.
    for (const auto& l : lines("(/,5x,a,i3,/)", {std::string_view(text), static_cast<long long>(phase)}))
        listing_and_summary(l);
    const std::string conf = line("(a,i6,a)", {std::string_view(" -> Configuration parameters ("),
                                               static_cast<long long>(job_.state.r.anneal.Num_Ref),
                                               std::string_view(" reflections):")});
    Write_Message(conf);
    listing_and_summary(conf);
    listing_and_summary("");
    const auto& costs = job_.state.r.anneal_search.Solution_Costs;
    // The lower bound of 1 means that one solution is listed even when Nsolu is 0, and the upper
    // bound keeps k within the solutions a search stores.
    const int nsolu = std::clamp(job_.state.r.anneal.Nsolu, 1, NSOL);
    const std::string label(core::trim_right(label_));
    for (int k = 1; k <= nsolu; ++k) {
        const std::string sol = line("(a,i2,a,f8.3,a)", {std::string_view(" Sol#:"), static_cast<long long>(k),
                                                         std::string_view(" " + label + ": "),
                                                         double(costs[ix(k - 1)]), std::string_view(" :: ")});
        Write_Message(" ");
        Write_Message(sol);
        put(Summary_Unit, "");
        put(Summary_Unit, sol);
        put(Listing_Unit, "");
        put(Listing_Unit, sol);
        std::vector<float> values(ix(nre_));
        // Solution_Value is asked by parameter number and rank, and the answers are put in the
        // order of ILI that block expects.
        for (int i = 0; i < nre_; ++i) values[ix(i)] = Solution_Value(job_, job_.arrays.ILI.data[ix(i)], k);
        for (const auto& l : block({&values})) everywhere(l);
    }
}

}  // namespace kestrel::engine::anneal_detail
