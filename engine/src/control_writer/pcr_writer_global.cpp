// SPDX-License-Identifier: GPL-3.0-or-later
// The control-file writer's first blocks: the title and chi-square comment,
// the global and per-pattern flag lines with the WGHT lines, the data-file
// and resolution-file names, and the output-flag lines with the *.spr names.
#include <algorithm>
#include <cmath>
#include <filesystem>
#include <limits>

#include "kestrel/engine/control_file/data_file_names.hpp"
#include "kestrel/engine/control_file/editor_read.hpp"
#include "kestrel/engine/control_writer/pcr_writer.hpp"
#include "kestrel/engine/services/session.hpp"
#include "../control_file/pcr_lines.hpp"

namespace kestrel::engine {
namespace {

using pcr_lines::list_read;
using pcr_lines::trimmed;

std::size_t at(int i) { return static_cast<std::size_t>(i); }

void wght_line(Pcr_Writer_Context& out, const Weight_Scheme_Record& w) {
    const std::string tail = w.Refine ? "  refine" : "  fixed";
    out.write("(A,6F9.4,A)", {Text_Value("WGHT "), Real_Value(w.Values[0]), Real_Value(w.Values[1]),
                              Real_Value(w.Values[2]), Real_Value(w.Values[3]), Real_Value(w.Values[4]),
                              Real_Value(w.Values[5]), Text_Value(tail)});
}

const Weight_Scheme_Record& weights_of(const Engine_Job& job, int i) {
    static const Weight_Scheme_Record none{};
    const auto& w = job.arrays.WGHT.data;
    return at(i) < w.size() ? w[at(i)] : none;
}

// The number after the last "_" of a data-file code, advanced by one, so
// that a sequential series points to its next file. A code without a number
// there is left as it is.
void advance_series_number(std::string& code) {
    const std::size_t p = code.rfind('_');
    if (p == std::string::npos) return;
    const std::string_view rest = core::trim(std::string_view(code).substr(p + 1));
    if (rest.empty() || !std::all_of(rest.begin(), rest.end(), [](char c) { return c >= '0' && c <= '9'; })) return;
    int n = 0;
    if (!list_read(rest, {&n}) || n < 0 || n == std::numeric_limits<int>::max()) return;
    ++n;
    code = code.substr(0, p + 1) + std::to_string(n);
}

// The data-file name of pattern slot i as the control file holds it. The
// refinement programs hold the path that opens the file from the current
// directory, written from the control file's folder (the bare name of a
// file beside it), so the rewritten job reads back wherever it is run from;
// the editor holds the name as the file gave it (or the user typed it) and
// writes it as it is. An absolute path is kept only where the control file
// gave one: one that came from the command line or from an absolute control
// code is written from the folder too, so a copied folder reads its own data.
std::string data_file_name(const Job_Files& files, std::size_t i) {
    return Name_To_Write(trimmed(files.Data_Codes[i]) + trimmed(files.Data_Extensions[i]), files.Control_Code,
                         files.Data_Names_Absolute[i]);
}

}  // namespace

void Write_Pcr_Header(Engine_Job& job, Pcr_Writer_Context& out) {
    const Run_Header& h = job.state.kept.header;
    const Job_Files& files = engine_session().files;
    std::string title = h.Title.substr(0, 150);
    out.text(trimmed(title));
    if (h.Global_Chi2 > 0.0f)
        out.write("(A,G14.4)", {Text_Value("! Current global Chi2 (Bragg contrib.) = "), Real_Value(h.Global_Chi2)});
    // The comment names the control file from its own folder too (its bare
    // name): a copied or moved job names no other folder.
    if (out.single_layout)
        out.text("! Files => DAT-file: " + data_file_name(files, 0) + ",  PCR-file: " +
                 std::filesystem::path(trimmed(files.Control_Code)).filename().string());
}

void Write_Pcr_Flag_Lines(Engine_Job& job, Pcr_Writer_Context& out) {
    Engine_State& st = job.state;
    const Run_Header& h = st.kept.header;
    const Run_Control& run = st.r.run;
    const auto& pc = st.r.pattern;
    Job_Files& files = engine_session().files;
    const int npatt = h.NPATT;
    auto I = [](long long v) { return Int_Value(v); };

    if (out.single_layout) {
        const Pattern_Control& p = pc[0];
        out.text(std::string("!Job Npr Nph Nba Nex Nsc Nor Dum") + " Iwg Ilo Ias Res Ste Nre Cry Uni Cor Opt Aut");
        out.write("(19I4)", {I(p.Job), I(p.Npr), I(run.Nph), I(p.Nba), I(p.Nex), I(p.Nsc), I(p.Nor), I(run.Dum),
                             I(p.Iwg), I(p.Ilo), I(run.Ias), I(p.Res), I(p.Ste), I(run.Nre), I(run.Cry), I(p.Uni),
                             I(p.Cor), I(out.opt), I(out.aut)});
        if (p.Iwg == 3) wght_line(out, weights_of(job, 0));
    } else {
        // The NPATT line is built in a buffer and written trimmed with its comment.
        std::vector<core::Fmt_Value> v{Text_Value("NPATT  "), I(npatt)};
        for (int i = 0; i < npatt; ++i) v.push_back(I(h.Pattern_Flag[at(i)]));
        Pcr_Writer_Context buffer;
        buffer.write("(A,I5,6X,90I2)", v);
        out.overflow = out.overflow || buffer.overflow;
        out.text(trimmed(buffer.lines.empty() ? std::string() : buffer.lines[0]) +
                 " <- Flags for patterns (1:refined, 0: excluded)");
        // Each weight in F6.3, except that a weight F6.3 would show with
        // fewer than three significant digits (below 0.0995, 0 aside) gets
        // the decimals that show three, after a blank: the reader reads the
        // line list-directed, and 0.001 for 0.00145 would change the
        // pattern's share of the fit by a third (0.000 would drop it).
        std::vector<core::Fmt_Value> w{Text_Value("W_PAT  ")};
        std::string format = "(A";
        for (int i = 0; i < npatt; ++i) {
            const float x = h.W_PAT[at(i)];
            w.push_back(Real_Value(x));
            const float size = std::fabs(x);
            if (size == 0.0f || !(size < 0.0995f)) {
                format += ",F6.3";
            } else if (size >= 1.0e-12f) {
                const int decimals = 2 - static_cast<int>(std::floor(std::log10(size)));
                format += ",1X,F" + std::to_string(decimals + 3) + "." + std::to_string(decimals);
            } else {
                format += ",1X,E11.4";
            }
        }
        out.write(format + ")", w);
        out.text("!Nph Dum Ias Nre Cry Opt Aut");
        out.write("(17I4)", {I(run.Nph), I(run.Dum), I(run.Ias), I(run.Nre), I(run.Cry), I(out.opt), I(out.aut)});
        out.text(std::string("!Job Npr Nba Nex Nsc Nor") + " Iwg Ilo Res Ste Uni Cor Anm Int");
        for (int i = 0; i < npatt; ++i) {
            const Pattern_Control& p = pc[at(i)];
            out.write("(14I4,A,I2)", {I(p.Job), I(p.Npr), I(p.Nba), I(p.Nex), I(p.Nsc), I(p.Nor), I(p.Iwg), I(p.Ilo),
                                      I(p.Res), I(p.Ste), I(p.Uni), I(p.Cor), I(p.Anm), I(p.Int != 0 ? 1 : 0),
                                      Text_Value("  !-> Patt#:"), I(i + 1)});
        }
        out.text("!");
        for (int i = 0; i < npatt; ++i)
            if (pc[at(i)].Iwg == 3) wght_line(out, weights_of(job, i));
        out.text("!File names of data(patterns) files");
        const bool advance = files.Sequential_Mode == 1 && files.Multi_Pattern_Sequence;
        for (int i = 0; i < npatt; ++i) {
            if (advance) advance_series_number(files.Data_Codes[at(i)]);
            out.text(data_file_name(files, at(i)));
        }
    }
    out.text("!");
    for (int i = 0; i < npatt; ++i) {
        if (pc[at(i)].Res == 0) continue;
        out.write("(A,I3)", {Text_Value("!  Resolution file for Pattern# "), I(i + 1)});
        out.text(Name_To_Write(files.Resolution_Files[at(i)], files.Control_Code));
    }
}

void Write_Pcr_Output_Flags(Engine_Job& job, Pcr_Writer_Context& out) {
    const Engine_State& st = job.state;
    const Run_Control& run = st.r.run;
    const auto& pc = st.r.pattern;
    const Job_Files& files = engine_session().files;
    const int rpa = run.Rpa == -3 ? -2 : run.Rpa;
    auto I = [](long long v) { return Int_Value(v); };
    // The *.spr name, trimmed (the reader takes the line trimmed).
    auto spr = [&](int i) { out.text(Name_To_Write(files.Spr_Files[at(i)], files.Control_Code)); };
    if (out.single_layout) {
        const Pattern_Control& p = pc[0];
        out.text(std::string("!Ipr Ppl Ioc Mat Pcr Ls1 Ls2 Ls3") + " NLI Prf Ins Rpa Sym Hkl Fou Sho Ana");
        out.write("(17I4)", {I(p.Ipr), I(p.Ppl), I(p.Ioc), I(run.Mat), I(run.Pcr), I(p.Ls1), I(p.Ls2), I(p.Ls3),
                             I(run.NLI), I(p.Prf), I(p.Ins), I(rpa), I(run.Sym), I(p.Hkl), I(p.Fou), I(run.Sho),
                             I(p.Ana)});
        if (p.Ipr == -2) {
            out.text("!  File name (or filecode) of the *.spr file containing profile points information");
            spr(0);
        }
    } else {
        out.text("!Mat Pcr NLI Rpa Sym Sho");
        out.write("(6I4)", {I(run.Mat), I(run.Pcr), I(run.NLI), I(rpa), I(run.Sym), I(run.Sho)});
        out.text("!Ipr Ppl Ioc Ls1 Ls2 Ls3 Prf Ins Hkl Fou Ana");
        for (int i = 0; i < st.kept.header.NPATT; ++i) {
            const Pattern_Control& p = pc[at(i)];
            out.write("(11I4,A,I2)", {I(p.Ipr), I(p.Ppl), I(p.Ioc), I(p.Ls1), I(p.Ls2), I(p.Ls3), I(p.Prf), I(p.Ins),
                                      I(p.Hkl), I(p.Fou), I(p.Ana), Text_Value("  !-> Patt#:"), I(i + 1)});
            if (p.Ipr == -2) {
                out.text("!  File name of the *.spr file containing profile points information");
                spr(i);
            }
        }
    }
    out.text("!");
}

}  // namespace kestrel::engine
