// SPDX-License-Identifier: GPL-3.0-or-later
// The global part of the control file: title, header comments, layout, the
// storage start-up, the global and per-pattern lines and the per-pattern
// lists, and the closing plot request.
#include "kestrel/engine/control_file/pcr_reader.hpp"
#include "kestrel/engine/control_file/editor_read.hpp"
#include "kestrel/engine/control_file/data_file_names.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <filesystem>
#include <initializer_list>
#include <string>
#include <vector>

#include "kestrel/core/format.hpp"
#include "kestrel/core/line_reader.hpp"
#include "kestrel/core/units.hpp"
#include "kestrel/engine/services/services.hpp"
#include "kestrel/engine/services/session.hpp"
#include "pcr_lines.hpp"

namespace kestrel::engine {
namespace {

using namespace pcr_lines;
using core::Fmt_Target;

// Both limits are tested against the magnitude of the count as read, because a negative background
// or scattering-factor count is valid input that selects another form of the data and is not an
// error.
constexpr int Max_Background_Points = IBACP;  // 277
constexpr int Max_Scattering_Entries = N_SPE;  // 16

// A WGHT line: its first four characters "WGHT", "Wght" or "wght".
bool is_wght_line(std::string_view line) {
    // The key must start in the first column, since leading blanks are not removed here. A line
    // shorter than four characters gives a shorter key and matches nothing.
    const std::string_view key = line.substr(0, 4);
    return key == "WGHT" || key == "Wght" || key == "wght";
}

// The six coefficients and the final word of a WGHT line, from column 5.
bool read_wght(std::string_view line, Weight_Scheme_Record& w, float failed_a) {
    // The values go to local storage first, so a line that fails halfway leaves no mixed record: w
    // is then reset and only its first value is set, to the caller's failed_a. A bare "WGHT" with
    // nothing after it counts as failed. The caller must have checked the key, as the four
    // characters skipped here are not looked at again.
    std::array<float, 6> v{};
    std::string word(6, ' ');
    const bool ok = line.size() > 4 &&
                    list_read(line.substr(4), {&v[0], &v[1], &v[2], &v[3], &v[4], &v[5], &word});
    if (!ok) {
        w = Weight_Scheme_Record{};
        w.Values[0] = failed_a;
        return false;
    }
    w.Values = v;
    if (trimmed(word) == "refine") w.Refine = true;
    return true;
}

// Reads lines while they are comments (after leading blanks are removed);
// the first other line is returned adjusted. False at the end of the file.
bool next_name_line(Pcr_Lines& in, std::string& line) {
    // Comments are skipped because names are free text with no key of their own. An empty line is
    // not a comment, so it is returned as an empty name and the caller has to deal with it. The
    // echo receives the line as it stands in the file, before the blanks are removed.
    for (;;) {
        if (!in.direct(line)) return false;
        in.echo(line);
        line = left_adjusted(line);
        if (line.empty() || line[0] != '!') return true;
    }
}

}  // namespace

// The pattern number counts from 1. Both lines are optional but their order is fixed: VARY is
// looked for first, then FIX. With only a FIX line present, the first search gives it back and the
// second one takes it; with neither, the line goes back for the next reader. The two flags are
// only ever set here, so Read_Pcr_Global_Part clears them at its start.
void Read_Vary_Line(Engine_Job& job, int pattern) {
    Pattern_Kept& k = job.state.kept.pattern[static_cast<std::size_t>(pattern - 1)];
    Pcr_Lines in(0);
    std::string line;
    // The first line that is not a comment: a VARY line, else given back. The
    // end of the file ends the search.
    auto next = [&](std::string_view key, std::string& text, bool& given) {
        for (;;) {
            if (!in.direct(line)) {
                in.give_back();
                return;
            }
            if (line.empty() || line[0] != '!') break;
        }
        // The keyword may stand anywhere in the line but must be in capitals. The whole line is
        // kept, since later steps search it for words such as "ratio" and "backgd".
        if (line.find(key) != std::string::npos) {
            text = line;
            given = true;
        } else {
            in.give_back();
        }
    };
    next("VARY", k.Vary_Text, k.Vary_Given);
    next("FIX", k.Fix_Text, k.Fix_Given);
    in.flush();
}

// Runs the numbered steps in file order, and each relies on values set by those before it. What is
// read before step 5 is kept in the session files, the kept header or locals, because step 5
// rebuilds the working state under st.r. The function returns nothing: a caller must test the line
// reader's status and also the session's error flag, which is how a failed resolution file is
// noticed.
void Read_Pcr_Global_Part(Engine_Job& job, std::optional<int> live_plot_request) {
    Engine_Session& ses = engine_session();
    Job_Files& files = ses.files;
    Engine_State& st = job.state;
    Run_Header& h = st.kept.header;
    core::Line_Reader_State& lr = core::line_reader_state();
    // An error left from an earlier read would otherwise be taken by the caller for a failure of
    // this one.
    lr.Status = 0;
    lr.Message_Count = 0;

    // 1. Entry values.
    h.Opt = h.Aut = 0;
    // These defaults describe a job with one pattern of full weight. Only an NPATT line in step 4
    // replaces them, and the chi-square stays at this large value unless a header comment supplies
    // a readable one.
    h.Single_Pattern_Layout = true;
    h.NPATT = 1;
    h.W_PAT[0] = 1.0f;
    h.Pattern_Flag.fill(1);
    h.Global_Chi2 = 1.0e8f;
    st.kept.Cell_Constraints_Done.fill(false);
    for (Pattern_Kept& k : st.kept.pattern) k.Vary_Given = k.Fix_Given = false;
    // The title counts as one line already, since it is read straight from the unit and not
    // through Pcr_Lines, whose pending count therefore misses it.
    int consumed = 1;

    // 2. The title.
    std::string title;
    if (core::unit_read_line(Pcr_Unit, title) != 0) {
        lr.Status = -2;
        lr.Message_Count = 1;
        lr.Message_Lines[0] = "  Error reading the *.PCR at the first line";
        return;
    }
    // The cut comes before the search for "print_pcr", so the word has no effect beyond column
    // 150. The title has to be read before the line reader is built, because this word decides
    // whether the reader echoes.
    if (title.size() > 150) title.resize(150);
    h.Title = trimmed(title);
    h.Print_Pcr = lower(title).find("print_pcr") != std::string::npos;
    h.Echo_Unit = 0;
    // When the listing cannot be opened the echo unit stays 0 and the read goes on without an
    // echo. An opened unit stays open past this function and is closed at the end of
    // Read_Pcr_Plot_Request.
    if (h.Print_Pcr &&
        core::unit_open(Pcr_Echo_Unit, "debug_PCR.lst", core::Open_Status::Replace,
                        core::Open_Action::Read_Write) == 0) {
        h.Echo_Unit = Pcr_Echo_Unit;
        core::unit_write_record(Pcr_Echo_Unit, trimmed(title));
    }
    Pcr_Lines in(h.Echo_Unit);

    // 3. Header comments; the first other line stays for the layout test.
    std::string line, adjusted;
    // Stays false when the file ends within the header comments, which leads to the single-pattern
    // branch below.
    bool have_line = false;
    for (;;) {
        if (!in.direct(line)) break;  // a file that ends here fails at its next line
        in.echo(line);
        adjusted = left_adjusted(line);
        const std::string key = "! Current global Chi2 (Bragg contrib.) = ";
        // The key is 41 characters long, so the number starts at offset 41 of a line that begins
        // with it. It is read into a copy, so an unreadable number leaves the default in place.
        if (adjusted.find(key) != std::string::npos && adjusted.size() > 41) {
            float chi2 = h.Global_Chi2;
            if (list_read(std::string_view(adjusted).substr(41), {&chi2})) h.Global_Chi2 = chi2;
        }
        if (adjusted.empty() || adjusted[0] != '!') {
            have_line = true;
            break;
        }
    }

    // 4. The layout.
    if (have_line && (adjusted.compare(0, 5, "NPATT") == 0 || adjusted.compare(0, 5, "npatt") == 0)) {
        // The count is taken from columns 6 to 15 and the pattern flags from column 15 on. The
        // five matched characters of the keyword guarantee that the first cut lies inside the
        // line.
        int n = 0;
        const std::string_view a(adjusted);
        if (!list_read(a.substr(5, 10), {&n})) {
            Pcr_Lines::fail({" Error reading the number of patterns of the NPATT line"});
            return;
        }
        if (n < 1 || n > NPATT) {
            // The NPATT line is the last read, after the title.
            Pcr_Lines::fail({" Number of patterns in the NPATT line: " + std::to_string(n),
                             " Maximum number of patterns:" + i4(NPATT), " Too many patterns or none ",
                             at_line(consumed + in.pending())});
            return;
        }
        // Stored only after the range check, because n sets how many entries of the fixed-size
        // flag and weight arrays are filled. Missing or unreadable flags turn all n patterns on,
        // replacing anything a failed read had stored.
        h.NPATT = n;
        if (a.size() <= 14 || !list_read_array(a.substr(14), h.Pattern_Flag.data(), n))
            std::fill_n(h.Pattern_Flag.begin(), n, 1);
        // The weights are taken from the line directly after the NPATT line. Its first five
        // characters are skipped without being compared with a keyword, and no comment may stand
        // in between. A missing or unreadable list gives each pattern the weight 1.
        std::string w;
        if (in.direct(w)) {
            in.echo(w);
            if (w.size() <= 5 || !list_read_array(std::string_view(w).substr(5), h.W_PAT.data(), n))
                std::fill_n(h.W_PAT.begin(), n, 1.0f);
        } else {
            std::fill_n(h.W_PAT.begin(), n, 1.0f);
        }
        h.Single_Pattern_Layout = false;
    } else {
        // The line just tested is already the global line of this layout, so it goes back to be
        // read again in step 8. This layout has no data-file name in the file; the name comes from
        // the session or, when that is blank, from the console.
        in.give_back();
        if (trimmed(files.Data_Codes[0]).empty()) {
            Write_Message("==> Give the name of data file (yy for yy.dat)  ");
            Write_Message("                           (yy.uxd, or yy.acq)  ");
            Write_Message("                 (<cr> =" + trimmed(files.Control_Code) + "): ");
            std::string reply;
            Read_Console_Line(reply);
            reply = trimmed(reply);
            if (reply.empty()) {
                // The editor's name is the one the file holds, from its folder.
                const std::string code = trimmed(files.Control_Code);
                files.Data_Codes[0] =
                    editor_read_state().Editor_Read ? code.substr(Control_File_Folder(code).size()) : code;
                files.Data_Extensions[0].clear();
            } else if (std::size_t dot = Data_Extension_Dot(reply); dot != std::string::npos) {
                // The name is split at the dot, and the extension keeps the dot and at most five
                // characters after it: "yy.uxd" split at offset 2 gives "yy" and ".uxd".
                files.Data_Codes[0] = reply.substr(0, dot);
                files.Data_Extensions[0] = reply.substr(dot, 6);
            } else {
                files.Data_Codes[0] = reply;
                files.Data_Extensions[0].clear();
            }
        }
    }
    // Must come before the flush, which settles the pending count. For a title, two comments, an
    // NPATT line and a W_PAT line, pending is 4 and consumed becomes 5, the number of the last
    // line read.
    consumed += in.pending();
    in.flush();  // the counter starts anew below

    // 5. Storage for the job.
    Deallocate_Dynamic_Arrays(job);
    // The dimensions have to be known before the arrays are allocated, and the old arrays are
    // released before that. The reset comes last, so values stored in st.r must be set after this
    // point.
    Read_Dimensions_File(job.dims);
    Allocate_Dynamic_Arrays(job);
    Reset_Global_State(job);
    Run_Control& run = st.r.run;
    auto& pc = st.r.pattern;
    for (Pattern_Control& p : pc) p.Excl_Margin_Factor = 0.0f, p.Xray_Marker = 0;
    run.Convergence_Test = 1;

    // 6. The weights of the patterns.
    const int N = h.NPATT;
    // Only patterns switched on count towards the sum, but all weights are divided by it. Weights
    // 1, 3, 4 with flags 1, 1, 0 give a sum of 4 and become 0.25, 0.75 and 1.0, so those of the
    // refined patterns add up to 1. The zero test protects the division.
    if (!h.Single_Pattern_Layout) {
        double sum = 0.0;
        for (int i = 0; i < N; ++i)
            if (h.Pattern_Flag[i] != 0) sum += h.W_PAT[i];
        if (sum == 0.0) {
            Pcr_Lines::fail({" The weights of the patterns of the W_PAT line sum to zero over the patterns",
                             " that the NPATT line refines (every flag 0, or zero weights)"});
            return;
        }
        for (int i = 0; i < N; ++i) h.W_PAT[i] = static_cast<float>(h.W_PAT[i] / sum);
    }

    // 7. The line numbers from here on.
    core::Init_Line_Reader(consumed);
    lr.Status = 0;

    // 8. The global line and the flag lines.
    int opt = 0, aut = 0;
    // Remembered here because the checks on Nph and Nre run only after the pattern lines have been
    // read, when the line counter has moved on.
    int nph_line = 0;  // the line that gives Nph
    if (h.Single_Pattern_Layout) {
        Pattern_Control& p = pc[0];
        // Each letter of the signature belongs to one target in order, i for an integer and f for
        // a real, so the string and the list must be changed together. In this layout one line
        // mixes global values with those of pattern 1; the other layout has a global line followed
        // by one line for each pattern.
        if (!in.signature("iiiiiiiiiiiiiiiiiii",
                          {&p.Job, &p.Npr, &run.Nph, &p.Nba, &p.Nex, &p.Nsc, &p.Nor, &run.Dum, &p.Iwg,
                           &p.Ilo, &run.Ias, &p.Res, &p.Ste, &run.Nre, &run.Cry, &p.Uni, &p.Cor, &opt, &aut}))
            return;
        st.r.control_lines.Pattern_Kind[0] = nph_line = core::line_reader_state().Line_Counter;
        // Turns the job into an integrated-intensity one: step 10 then marks the pattern, step 12
        // clears its profile settings, and step 17 still reads its own block because Uni is 10.
        if (p.Uni == 10 && run.Cry == 0) run.Cry = 1;
    } else {
        if (!in.signature("iiiiiii", {&run.Nph, &run.Dum, &run.Ias, &run.Nre, &run.Cry, &opt, &aut})) return;
        nph_line = core::line_reader_state().Line_Counter;
        for (int i = 0; i < N; ++i) {
            Pattern_Control& p = pc[i];
            if (!in.signature("iiiiiiiiiiiiii", {&p.Job, &p.Npr, &p.Nba, &p.Nex, &p.Nsc, &p.Nor, &p.Iwg, &p.Ilo,
                                                 &p.Res, &p.Ste, &p.Uni, &p.Cor, &p.Anm, &p.Int}))
                return;
            st.r.control_lines.Pattern_Kind[static_cast<std::size_t>(i)] = core::line_reader_state().Line_Counter;
            if (p.Int != 0) p.Int = 1;
        }
    }
    h.Opt = opt == 1;
    h.Aut = aut == 1;
    for (int i = 0; i < N; ++i) {
        Pattern_Control& p = pc[i];
        if (p.Job == 1 || p.Job == 3 || p.Ilo == 3 || p.Ilo == -2) p.Neutron_Like = 1;
    }
    if (run.Nph < 0 || run.Nph > NPHT) {
        Pcr_Lines::fail({" Number of phases: " + std::to_string(run.Nph), " Maximum number of phases:" + i4(NPHT),
                         " Too many phases ", at_line(nph_line)});
        return;
    }
    // The bound is the size of the parameter array as allocated in step 5, so it follows the job's
    // dimensions and is not a constant.
    if (const int max_param = static_cast<int>(job.arrays.NAMPAR.size()); run.Nre < 0 || run.Nre > max_param) {
        Pcr_Lines::fail({"          Number of limit lines: " + std::to_string(run.Nre),
                         "  Maximum number of parameters: " + i4(max_param), " Too many parameter limits ",
                         at_line(nph_line)});
        return;
    }

    // 9. WGHT lines.
    auto& weights = job.arrays.WGHT.data;
    // Takes as many WGHT lines as follow each other, and the values of the last one stand. The
    // first line of another kind ends the loop and goes back for the next reader.
    if (h.Single_Pattern_Layout && pc[0].Iwg == 3 && !weights.empty()) {
        for (;;) {
            if (!in.direct(line)) {
                in.give_back();
                break;
            }
            if (!line.empty() && line[0] == '!') continue;
            if (!is_wght_line(line)) {
                in.give_back();
                break;
            }
            read_wght(line, weights[0], 0.1f);
        }
    }
    // WGHT lines carry no pattern number and are handed out in order, at most one to each pattern
    // with Iwg 3. If patterns 1 and 3 ask for one, the first line goes to 1 and the second to 3.
    // In the single-pattern layout the loop above has taken the lines already, so this one finds
    // another line and gives it back.
    for (int i = 0; i < N && static_cast<std::size_t>(i) < weights.size(); ++i) {
        if (pc[i].Iwg != 3) continue;
        bool got = false;
        while (in.direct(line)) {
            if (!line.empty() && line[0] == '!') continue;
            got = true;
            break;
        }
        if (!got) {
            in.give_back();
            continue;
        }
        if (is_wght_line(line)) read_wght(line, weights[static_cast<std::size_t>(i)], 0.2f);
        else in.give_back();
    }

    // 10. Integrated intensities. The data file of an integrated pattern is
    // itself the reflection input that the intensity reader opens first.
    if (run.Cry >= 1) pc[0].Int = 1;
    for (int i = 0; i < std::min(N, NPATT); ++i) files.Reflection_Data_Switch[i] = pc[i].Int != 0;
    if (run.Cry == 3) Allocate_SimAnneal_Array(job);

    // 11. Data-file names.
    files.Data_Names_Absolute.fill(false);
    if (!h.Single_Pattern_Layout) {
        for (int i = 0; i < N; ++i) {
            std::string name;
            if (!next_name_line(in, name)) {
                Pcr_Lines::fail({" Error reading the name of the data file of pattern " + i3(i + 1)});
                return;
            }
            // The name line has been consumed all the same, which keeps the following reads in
            // step with the file; only its content is replaced by the name of the first pattern.
            if (ses.files.Sequential_Mode == 1 && !ses.files.Multi_Pattern_Sequence) {
                files.Data_Codes[i] = files.Data_Codes[0];
                files.Data_Extensions[i] = files.Data_Extensions[0];
                continue;
            }
            // A data file named on the command line is used as on the first
            // run, before the rewritten control file named one.
            if (N == 1 && files.Data_File_Given) continue;
            name = trimmed(name);
            files.Data_Names_Absolute[i] = std::filesystem::path(name).is_absolute();
            // A relative name is the control file's neighbour first, then a
            // file of the current directory: the writer names a data file
            // from the control file's folder, so the job reads back from any
            // current directory. The refinement programs keep the path that
            // opens the file; the editor keeps the name as written and only
            // looks in both places.
            const Found_Data_File data = Find_Data_File(name, trimmed(files.Control_Code));
            const std::string& ext = data.extension;
            const std::size_t dot = Data_Extension_Dot(name);
            const std::string code = dot == std::string::npos ? name : name.substr(0, dot);
            const std::string& where = data.path;
            const bool editor = editor_read_state().Editor_Read;
            // A name that was not found keeps its code outside the editor too, since Laue and
            // calculated patterns go on without a file. On the next line the editor leaves the
            // extension empty for a name written without one, so the extension found by the search
            // is not added to it.
            files.Data_Codes[i] = editor || where.empty() ? code : where;
            files.Data_Extensions[i] = editor && Data_Extension_Dot(name) == std::string::npos ? std::string() : ext;
            const std::string full = code + ext;
            // A Laue pattern's observations come from the intensity files of
            // its own block (each checked there): its data-file name names
            // no file to be read.
            // A calculated pattern (|Job| >= 2 but Job 4) reads no file: its
            // name may name none, as after a rewrite of a simulation.
            const bool calculated = std::abs(pc[i].Job) >= 2 && pc[i].Job != 4;
            if (pc[i].Uni != 10 && !calculated && where.empty()) {
                if (editor) {
                    // The editor collects missing files and continues, so a control file can be
                    // opened without its data; the other programs stop at the first one.
                    editor_read_state().Missing_Data_Files.emplace_back(i + 1, full);
                    continue;
                }
                // The file the job asks for: a name without extension is
                // looked for with ".dat", then with ".int".
                const std::string asked =
                    Data_Extension_Dot(name) == std::string::npos ? code + ".dat or " + code + ".int" : full;
                Pcr_Lines::fail({" The data file: " + asked + " does not exist! -> Pattern#" + i3(i + 1)});
                return;
            }
        }
    }
    in.flush();
    // The magnitude is taken in 64 bits: -2147483648 has none in 32.
    for (int i = 0; i < N; ++i)
        if (magnitude(pc[i].Nsc) > Max_Scattering_Entries) {
            Pcr_Lines::fail({"          Number of scattering factors/pattern: " + std::to_string(pc[i].Nsc),
                             "  Maximum number of scattering factors/pattern: " + i4(Max_Scattering_Entries),
                             " Too many additional scattering factors -> Pattern#" + i3(i + 1),
                             at_line(st.r.control_lines.Pattern_Kind[static_cast<std::size_t>(i)])});
            return;
        }
    // The bound above has been applied to the patterns of the job, so their magnitude fits. Nsc
    // itself keeps its sign, because step 19 uses it to choose between tables of points and
    // coefficient lines.
    for (Pattern_Control& p : pc) p.Nsc_Count = std::abs(p.Nsc);

    // 12. Integrated-intensity jobs.
    int& npatt = h.NPATT;
    // npatt refers to the header's own count, so this reduces the job to one pattern for the later
    // steps and readers as well. N still holds the count given in the file, which step 11 needed
    // to consume the name lines. With Res, Nba and Nex at zero, the steps below expect no
    // resolution name, background list or excluded region.
    if (run.Cry != 0) {
        npatt = 1;
        for (Pattern_Control& p : pc) p.Npr = p.Nba = p.Nex = p.Res = p.Ste = 0;
        run.Dum = 0;
    } else if (run.Dum == 3) {
        for (Pattern_Control& p : pc) p.Excl_Margin_Factor = 1.0f;
    }
    // A count of zero is read as one, so the phase part that follows has at least one block to
    // read.
    if (run.Nph == 0) run.Nph = 1;

    // 13. Resolution-file names, the limits of the lists, the resolution files.
    std::array<std::string, NPATT> irf_paths{};
    // The name lines stand together in the file, so all of them are read and located before the
    // second loop opens the first resolution file. A path stays empty only where Res is 0, as a
    // file that is not found ends the read.
    for (int i = 0; i < npatt; ++i) {
        if (pc[i].Res == 0) continue;
        std::string name;
        if (!next_name_line(in, name)) {
            Pcr_Lines::fail({" Error reading the name of resolution file of pattern " + i3(i + 1)});
            return;
        }
        // Looked for as a data file is: beside the control file, then in the
        // current directory. The editor keeps the name as written and opens
        // the file by the path found.
        name = trimmed(name);
        irf_paths[static_cast<std::size_t>(i)] = Find_Named_File(name, trimmed(files.Control_Code));
        if (irf_paths[static_cast<std::size_t>(i)].empty()) {
            Pcr_Lines::fail({" The IRF file: " + name + " does not exist! -> Pattern#" + i3(i + 1),
                             at_line(core::line_reader_state().Line_Counter + in.pending())});
            return;
        }
        files.Resolution_Files[i] = editor_read_state().Editor_Read ? name : irf_paths[static_cast<std::size_t>(i)];
    }
    in.flush();
    for (int i = 0; i < npatt; ++i) {
        Pattern_Control& p = pc[i];
        const int given = p.Nba;
        const int global_line = st.r.control_lines.Pattern_Kind[static_cast<std::size_t>(i)];
        // The bound holds before the magnitude is taken (in 64 bits).
        if (magnitude(given) > Max_Background_Points) {
            Pcr_Lines::fail({"         Number of backg. points/pattern: " + std::to_string(given),
                             " Maximum Number of backg. points/pattern:" + i4(Max_Background_Points),
                             " Too many background points ", at_line(global_line)});
            return;
        }
        // Splits the count into sign and magnitude for step 19, which reads a point list only for
        // a positive count of 2 or more, or a negative one of magnitude 6 or more. Thus 12 reads
        // twelve points and -8 reads eight, while -4 reads none and 1, -2 and -3 are marked as
        // having no list.
        p.Nba_Sign = given < 0 ? -1 : 1;
        p.Nba = std::abs(given);
        p.Bkg_No_List = given == 1 || given == -2 || given == -3;
        if (p.Nex > IEXCL || p.Nex < 0) {
            Pcr_Lines::fail({"          Number of excl. regions/pattern: " + std::to_string(p.Nex),
                             "  Maximum number of excl. regions/pattern: " + i4(IEXCL),
                             " Too many excluded regions ", at_line(global_line)});
            return;
        }
        if (p.Res != 0) {
            // The editor's name as written is put back after the read.
            const std::string held = files.Resolution_Files[i];
            // The resolution reader gets its file name through this field, so the located path is
            // lent to it for the call. The name is put back before the error flag is tested, so a
            // failed read restores it too.
            files.Resolution_Files[i] = irf_paths[static_cast<std::size_t>(i)];
            Read_Irf_File(job, i + 1);
            files.Resolution_Files[i] = held;
            if (ses.error.Engine_Error_Flag) return;
        }
    }

    // 14. Output-flag lines and the *.spr names.
    auto after_flags = [&](int i) -> bool {
        // Must run straight after the flag line of its pattern, because with Ipr -2 the file name
        // stands on the next line, before the flags of the following pattern. With Ipr -1 no line
        // is read and the name is built from the control file's: for "job" with two patterns it
        // gives "job_1" and "job_2".
        Pattern_Control& p = pc[i];
        if (p.Res != 0 && p.Ioc == 0) p.Ioc = 1;
        if (p.Ipr == -2) {
            std::string name;
            if (!next_name_line(in, name)) {
                Pcr_Lines::fail({" Error reading the name of *.spr file of pattern " + i3(i + 1)});
                return false;
            }
            // A code without extension names the file with ".spr". The
            // refinement programs keep the path found (the one beside the
            // control file for a file still to be written); the editor the
            // name as written.
            name = trimmed(name);
            files.Spr_Files[i] =
                editor_read_state().Editor_Read
                    ? name
                    : Named_File_Path(name, trimmed(files.Control_Code),
                                      Data_Extension_Dot(name) == std::string::npos ? ".spr" : "");
        } else if (p.Ipr == -1) {
            // Each pattern of a multi-pattern job keeps a file of its own.
            files.Spr_Files[i] = trimmed(files.Control_Code) + (npatt > 1 ? "_" + std::to_string(i + 1) : "");
        }
        return true;
    };
    int flags_line = 0;  // the line that gives NLI
    if (h.Single_Pattern_Layout) {
        Pattern_Control& p = pc[0];
        if (!in.signature("iiiiiiiiiiiiiiiii", {&p.Ipr, &p.Ppl, &p.Ioc, &run.Mat, &run.Pcr, &p.Ls1, &p.Ls2, &p.Ls3,
                                                &run.NLI, &p.Prf, &p.Ins, &run.Rpa, &run.Sym, &p.Hkl, &p.Fou,
                                                &run.Sho, &p.Ana}))
            return;
        flags_line = core::line_reader_state().Line_Counter;
        if (!after_flags(0)) return;
    } else {
        if (!in.signature("iiiiii", {&run.Mat, &run.Pcr, &run.NLI, &run.Rpa, &run.Sym, &run.Sho})) return;
        flags_line = core::line_reader_state().Line_Counter;
        for (int i = 0; i < npatt; ++i) {
            Pattern_Control& p = pc[i];
            if (!in.signature("iiiiiiiiiii",
                              {&p.Ipr, &p.Ppl, &p.Ioc, &p.Ls1, &p.Ls2, &p.Ls3, &p.Prf, &p.Ins, &p.Hkl, &p.Fou, &p.Ana}))
                return;
            if (!after_flags(i)) return;
        }
    }
    // Read_Vary_Line works with a reader of its own on the same file, so the lines still pending
    // in this one are settled before the instrument lines begin.
    in.flush();
    if (run.NLI < 0 || run.NLI > N_LINC) {
        Pcr_Lines::fail({"          Number of linear restraints: " + std::to_string(run.NLI),
                         "  Maximum number of linear restraints: " + i4(N_LINC), " Too many linear restraints ",
                         at_line(flags_line)});
        return;
    }

    // 15. The live plot. An Ls2 of -4 already draws it after every cycle
    // (and reads the stop file as well): it is kept, or the windowed
    // program, which always asks for the plot, would never read the file.
    if (live_plot_request && *live_plot_request == 1) {
        // A pattern that already has the plot switched on satisfies the request and nothing is
        // changed; otherwise only pattern 1 is switched on.
        bool any = false;
        for (int i = 0; i < npatt; ++i) any = any || pc[i].Ls2 == 4 || pc[i].Ls2 == -4;
        if (!any) pc[0].Ls2 = 4;
    }

    // 16. Overrides.
    if (std::abs(run.Cry) >= 2) {
        for (Pattern_Control& p : pc) {
            p.Ppl = 0;
            p.Ioc = 1;
            p.Ls1 = p.Ls3 = p.Ana = p.Hkl = 0;
        }
        run.Mat = run.Sho = 0;
        if (run.Cry == 4) {
            run.Nph = 1;
            // Job 0 becomes 2, 1 becomes 3 and 4 becomes -4, the values that step 11 counts as
            // calculated; others stay as read. Step 11 has run by now, so its test for the data
            // file used the value from the file.
            int& job_word = pc[0].Job;
            if (job_word == 0) job_word = 2;
            else if (job_word == 1) job_word = 3;
            else if (job_word == 4) job_word = -4;
        }
    }
    // Follows the reading of the flags and the block above, so these settings win over both. Ls2
    // is left alone, which lets a plot chosen in step 15 survive in a sequential run.
    if (files.Sequential_Mode == 1) {
        if (run.Rpa == -1 || run.Rpa == 0) run.Rpa = -2;
        run.Sym = 0;
        for (Pattern_Control& p : pc) {
            p.Ipr = p.Ppl = 0;
            p.Ioc = 1;
            p.Ls1 = p.Ls3 = p.Hkl = p.Fou = p.Ana = 0;
        }
        run.Mat = 0;
        run.Pcr = 1;
        run.Sho = 1;
    }

    // 17. Instrument lines.
    const bool no_instrument = run.Cry != 0 && pc[0].Uni != 10;
    if (no_instrument) {
        for (Pattern_Control& p : pc) p.Lambda_Weight = {1.0f, 0.0f};
    } else {
        for (int i = 0; i < npatt; ++i) {
            Pattern_Control& p = pc[i];
            const Pattern_Kept& k = st.kept.pattern[i];
            if (p.Uni == 10) {
                Read_Pcr_Pattern_Files(job, i + 1);
                if (core::line_reader_state().Status != 0) return;
                continue;
            }
            if (p.Int != 0) continue;
            // These patterns have a short line of three values and no wavelengths. Both
            // wavelengths are set to 1 with equal weights, and for Uni 1 a profile number other
            // than 7, 9, 10 or 13 is replaced by 9.
            if (p.Uni == 1 || p.Uni == 2) {
                if (!in.signature("ffi", {&p.Bkpos, &p.Wdt, &p.Iabscor})) return;
                Read_Vary_Line(job, i + 1);
                p.Lambda1 = p.Lambda2 = 1.0f;
                p.Lambda_Weight = {1.0f, 1.0f};
                if (p.Uni == 1) {
                    if (std::abs(p.Job) == 3 || p.Prf == 1) p.Prf = 3;
                    if (p.Npr != 7 && p.Npr != 9 && p.Npr != 10 && p.Npr != 13) p.Npr = 9;
                }
                continue;
            }
            float l1 = 0, l2 = 0, ratio = 0, bkpos = 0, wdt = 0, cthm = 0, mur = 0, asylim = 0, rpol = 0, mur2 = 0;
            if (!in.signature("ffffffffff", {&l1, &l2, &ratio, &bkpos, &wdt, &cthm, &mur, &asylim, &rpol, &mur2}))
                return;
            // Values supplied by the resolution file take precedence over those of this line,
            // which is why step 13 has to come first. The line is still read in full, since its
            // remaining values apply in either case.
            const bool irf = p.Res != 0;
            const bool keep_ratio = irf && k.Irf_Gives_Lambda;
            if (!irf || !k.Irf_Gives_Lambda) {
                p.Lambda1 = l1;
                p.Lambda2 = l2;
            }
            if (!irf || !k.Irf_Gives_Cthm) p.Cthm = cthm;
            if (!irf || !k.Irf_Gives_Rpolarz) p.Rpolarz = rpol;
            p.Bkpos = bkpos;
            p.Wdt = wdt;
            p.muR = mur;
            p.AsyLim = asylim;
            p.muR2 = mur2;
            // The sign selects the correction and is then removed: -0.5 gives Iabscor 4 and muR
            // 0.5, while +0.5 gives 1 when Ilo is 2 and 2 otherwise. A value from 0 to 0.0001
            // leaves Iabscor unchanged.
            if (p.muR < 0.0f) {
                p.Iabscor = 4;
                p.muR = -p.muR;
            } else if (p.muR > 1.0e-4f) {
                p.Iabscor = p.Ilo == 2 ? 1 : 2;
            }
            if (!keep_ratio) {
                // The sign is kept as a flag and the weight is stored positive: -0.5 gives the
                // flag 1 and the weights 1 and 0.5. When the resolution file supplied the ratio,
                // the local copy is loaded from the stored weight, because the tests below and the
                // VARY handling use it.
                p.Ratio_Negative = ratio < 0.0f ? 1 : 0;
                ratio = std::fabs(ratio);
                p.Lambda_Weight = {1.0f, ratio};
            } else {
                ratio = p.Lambda_Weight[1];
            }
            // Without a value of its own, the second wavelength takes the muR of the first. This
            // has to follow the removal of the sign above, or a negative muR would be copied.
            if (ratio > 0.0f && ratio < 1.0f && p.muR2 < 1.0e-9f) p.muR2 = p.muR;
            p.Wdt = std::max(p.Wdt, 3.0f);
            Read_Vary_Line(job, i + 1);
            if (k.Vary_Given && k.Vary_Text.find("ratio") != std::string::npos) {
                st.r.pattern_params[i].Glb_Value[12] = ratio;
                st.r.pattern_params[i].Glb_Code[12] = 1.0f;
            }
        }
    }

    // 18. The cycle line and the ranges.
    auto store_range = [&](int i, const std::array<float, 5>& v) {
        // With a resolution file, each value is the larger of the one already held and the one on
        // the line; without one, the line replaces it. If Thmin holds 10 and the line gives 5, it
        // stays 10 in the first case and becomes 5 in the second.
        Pattern_Control& p = pc[i];
        float* f[5] = {&p.Thmin, &p.Step, &p.Thmax, &p.PSD, &p.Sent0};
        for (int j = 0; j < 5; ++j) *f[j] = p.Res != 0 ? std::max(*f[j], v[j]) : v[j];
    };
    std::array<float, 5> range{};
    if (h.Single_Pattern_Layout) {
        // Here the five range values end the cycle line itself; in the other layout each pattern
        // without integrated intensities has a range line of its own after it.
        if (!in.signature("iffffffffff", {&run.NCY, &run.Eps, &run.R_at, &run.R_an, &run.R_pr, &run.R_gl, &range[0],
                                          &range[1], &range[2], &range[3], &range[4]}))
            return;
        if (pc[0].Uni != 10) store_range(0, range);
    } else {
        if (!in.signature("ifffff", {&run.NCY, &run.Eps, &run.R_at, &run.R_an, &run.R_pr, &run.R_gl})) return;
        for (int i = 0; i < npatt; ++i) {
            if (pc[i].Int != 0) continue;
            if (!in.signature("fffff", {&range[0], &range[1], &range[2], &range[3], &range[4]})) return;
            store_range(i, range);
        }
    }
    // Covers zero and negative input too: an Eps below 0.001 becomes 0.01, and a cycle count of 0
    // or less becomes 1.
    if (run.Eps < 0.001f) run.Eps = 0.01f;
    if (run.NCY < 2) run.NCY = 1;
    // A powder pattern with a zero step has no points to compute.
    for (int i = 0; i < npatt; ++i) {
        // Tested on the stored value and not on the line, so a zero step on the line passes when
        // the resolution file has given a positive one.
        const Pattern_Control& p = pc[i];
        if (p.Int == 0 && p.Uni != 10 && run.Cry == 0 && p.Step == 0.0f) {
            Pcr_Lines::fail({" The step of the range of pattern" + i3(i + 1) + " is zero"});
            return;
        }
    }

    // 19. Background points, excluded regions and scattering factors.
    if (run.Cry == 0) {
        for (int i = 0; i < npatt; ++i) {
            Pattern_Control& p = pc[i];
            Pattern_Params& g = st.r.pattern_params[i];
            const Pattern_Kept& k = st.kept.pattern[i];
            if (p.Bkpos <= 0.0f) p.Bkpos = (p.Thmax - p.Thmin) / 2.0f;
            if (p.Int != 0) continue;
            if (p.Nba >= 2 && !p.Bkg_No_List && (p.Nba_Sign == 1 || p.Nba >= 6)) {
                for (int j = 0; j < p.Nba; ++j) {
                    float pos = 0, value = 0, code = 0;
                    if (!in.signature("fff", {&pos, &value, &code})) return;
                    p.Bkg_Position[j] = pos;
                    // The background parameters start at index 13, directly after the wavelength
                    // ratio at index 12, so point j is parameter 13 + j. The same offset is used
                    // for the codes and in the VARY and FIX handling below.
                    g.Glb_Value[13 + j] = value;
                    g.Glb_Code[13 + j] = code;
                    if (std::fabs(code) > 0.5f) p.Bkg_Refined = 1;
                }
            }
            for (int r = 0; r < p.Nex; ++r)
                if (!in.signature("ff", {&p.Excl_Low[r], &p.Excl_High[r]})) return;
            // Has to follow the reading of the excluded regions, because points inside one, its
            // limits included, keep their code. Outside them only codes near zero become 1, so a
            // code the file has given is not overwritten.
            if (k.Vary_Given && k.Vary_Text.find("backgd") != std::string::npos) {
                for (int j = 0; j < p.Nba; ++j) {
                    const float x = p.Bkg_Position[j];
                    bool excluded = false;
                    for (int r = 0; r < p.Nex; ++r) excluded = excluded || (p.Excl_Low[r] <= x && x <= p.Excl_High[r]);
                    if (!excluded && std::fabs(g.Glb_Code[13 + j]) < 0.05f) g.Glb_Code[13 + j] = 1.0f;
                }
                p.Bkg_Refined = 1;
            }
            // Applied after VARY, so when both lines name "backgd" the background ends up fixed.
            if (k.Fix_Given && k.Fix_Text.find("backgd") != std::string::npos) {
                for (int j = 0; j < p.Nba; ++j) g.Glb_Code[13 + j] = 0.0f;
                p.Bkg_Refined = 0;
            }
        }
    }
    for (int i = 0; i < npatt; ++i) {
        Pattern_Control& p = pc[i];
        if (p.Nsc == 0) continue;
        const bool neutron = std::abs(p.Job) == 1 || std::abs(p.Job) == 3;
        for (int e = 0; e < p.Nsc_Count; ++e) {
            std::string name;
            if (!in.signature("4ffi", {&name, &p.Sfac_Value1[e], &p.Sfac_Value2[e], &p.Sfac_Type[e]})) return;
            p.Sfac_Name[e] = name;
            // Type 0 on a neutron job, and type 2 on any job, consist of this one line. Going on
            // to the table loops for them would consume lines that belong to the next entry.
            if (p.Sfac_Type[e] == 0) {
                if (neutron) continue;
                p.Sfac_Name[e] = lower(p.Sfac_Name[e]);
            }
            if (p.Sfac_Type[e] == 2) continue;
            // A negative count selects tables of x, y pairs, closed by an x of -100 that is not
            // stored. The pairs (0, 26) and (0.1, 25.5) followed by -100 give a point count of 2.
            // Reading also stops once 59 pairs are stored.
            if (p.Nsc < 0) {
                int points = 0;
                while (points < 59) {
                    float x = 0, y = 0;
                    if (!in.signature("ff", {&x, &y})) return;
                    if (std::fabs(x + 100.0f) <= 1.0e-4f) break;
                    p.Sfac_Table_X[points][e] = x;
                    p.Sfac_Table_Y[points][e] = y;
                    ++points;
                }
                p.Sfac_Point_Count[e] = points;
            } else {
                // Each line overwrites the nine values of the one before, so the last line read is
                // the one that counts. It is recognised by a third value that is not zero; the
                // counter ends the read with an error after 60 lines without one.
                int skipped = 0;
                for (;;) {
                    std::array<float, 9> c{};
                    if (!in.signature("fffffffff", {&c[0], &c[1], &c[2], &c[3], &c[4], &c[5], &c[6], &c[7], &c[8]}))
                        return;
                    for (int j = 0; j < 9; ++j) p.Sfac_Table_Y[j][e] = c[j];
                    if (std::fabs(c[2]) > 1.0e-6f) break;
                    if (++skipped >= 60) {
                        Pcr_Lines::fail({" Too many scattering factor entries "});
                        return;
                    }
                }
            }
        }
    }
    in.flush();
}

// Must be the last reader, because it runs through all remaining lines until it meets the heading.
// The defaults are stored first, so a file without a request plots pattern 1 over its whole range
// and reports no error.
void Read_Pcr_Plot_Request(Engine_Job& job) {
    Engine_State& st = job.state;
    Run_Header& h = st.kept.header;
    Run_Control& run = st.r.run;
    auto& pc = st.r.pattern;
    run.Pattern_To_Plot = 1;
    run.Plot_Low[0] = pc[0].Thmin;
    run.Plot_High[0] = pc[0].Thmax;
    Pcr_Lines in(h.Echo_Unit);
    Editor_Read_State& ed = editor_read_state();
    // This state outlives a single read, so a note about an earlier file's plot line has to be
    // cleared before the search.
    ed.Unread_Plot_Line = 0;
    ed.Unread_Plot_Text.clear();
    std::string line;
    while (in.direct(line)) {
        in.echo(line);
        if (line.find("Pattern to plot") == std::string::npos) continue;
        std::string next;
        if (!in.direct(next)) break;
        in.echo(next);
        float x1 = 0, x2 = 0;
        int which = 0;
        // The two limits come first and the pattern number last, with 0 standing for pattern 1:
        // "10 90 0" plots pattern 1 from 10 to 90. The number is checked before it is used as an
        // index into the range arrays.
        if (list_read(next, {&x1, &x2, &which})) {
            if (which < 0 || which > NPATT) {
                Pcr_Lines::fail({" The pattern to plot," + i4(which) + ", is not a pattern of the job",
                                 at_line(core::line_reader_state().Line_Counter + in.pending())});
                in.flush();
                return;
            }
            if (which == 0) which = 1;
            run.Pattern_To_Plot = which;
            run.Plot_Low[which - 1] = x1;
            run.Plot_High[which - 1] = x2;
            if (h.NPATT == 1) run.Pattern_To_Plot = 1;
        } else {
            // An unreadable request does not fail the job: the defaults above stay, and the line's
            // number and text are kept in the editor state. The number is the sum of the reader's
            // counter and the lines still pending, as these have not been flushed yet.
            ed.Unread_Plot_Line = core::line_reader_state().Line_Counter + in.pending();
            ed.Unread_Plot_Text = std::string(core::trim(next));
        }
        break;
    }
    if (h.NPATT == 1 && run.Cry != 0 && st.r.phase_pattern[0][0].Irf == 0) st.r.phase_pattern[0][0].Irf = 4;
    if (run.Pattern_To_Plot == 0) run.Pattern_To_Plot = 1;
    // Done once the pattern is settled, so the switch lands on the one to be plotted. Only a zero
    // is replaced; a value such as -4 set by the file is kept.
    int& ls2 = pc[run.Pattern_To_Plot - 1].Ls2;
    if (ls2 == 0) ls2 = 4;
    in.flush();
    if (h.Echo_Unit > 0) core::unit_close(h.Echo_Unit);
}

// The state is created on the first call and handed out by reference, so the editor and the
// control file readers work on the same object and changes last from one read to the next.
Editor_Read_State& editor_read_state() {
    static Editor_Read_State state;
    return state;
}

}  // namespace kestrel::engine
