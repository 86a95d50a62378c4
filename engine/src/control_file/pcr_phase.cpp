// SPDX-License-Identifier: GPL-3.0-or-later
// The head of a phase block: name line, command block, phase lines with the
// contributions to the patterns, bond-valence lines and space-group line,
// the completion of the phase's values, then the rest of its symmetry.
#include <algorithm>
#include <cmath>
#include <fstream>
#include <string>
#include <vector>

#include "kestrel/core/format.hpp"
#include "kestrel/core/line_reader.hpp"
#include "kestrel/engine/control_file/data_file_names.hpp"
#include "kestrel/engine/control_file/editor_read.hpp"
#include "kestrel/engine/control_file/pcr_reader.hpp"
#include "kestrel/engine/services/services.hpp"
#include "kestrel/symmetry/set_spacegroup.hpp"
#include "kestrel/symmetry/sym_op.hpp"
#include "kestrel/tables/element_lookup.hpp"
#include "kestrel/engine/structure_factors/modulated.hpp"
#include "kestrel/engine/services/session.hpp"
#include "pcr_lines.hpp"

namespace kestrel::engine {
namespace {

using namespace pcr_lines;
using core::Fmt_Target;

// The control-file editor's build (7 pattern slots) knows no NN_GRID.
constexpr bool editor_build = NPATT == 7;
// The count read from a Z or X symbol is checked against this before the vectors are allocated;
// Centring_Count is one more than the count read, so it reaches 48 at most.
constexpr int Max_Centring_Translations = 47;
// This equals the sixteen four-character fields decoded from each name line, so a count within it
// cannot index past the words read.
constexpr int Max_Species_Names = 16;

// The cast to unsigned char is needed because toupper is undefined for negative char values. The
// length does not change, so a position found in the upper-case text also holds in the original.
std::string upper(std::string s) {
    for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

std::string i2(int v) { return core::fmt_int(v, 2); }

// A further message line after those already there (status 100).
void add_message(const std::string& text) {
    // The status becomes 100 even when the message table is full and the text is dropped, so the
    // failure itself is still reported. A negative count is first brought to zero, since it is
    // used as an index below.
    core::Line_Reader_State& st = core::line_reader_state();
    st.Status = 100;
    if (st.Message_Count < 0) st.Message_Count = 0;
    if (st.Message_Count >= core::Line_Reader_State::max_messages) return;
    st.Message_Lines[static_cast<std::size_t>(st.Message_Count++)] =
        text.substr(0, core::Line_Reader_State::message_length);
}

// Integers read free-format from the text after a keyword.
bool read_after(const std::string& upper_line, std::string_view key, std::initializer_list<Fmt_Target> t) {
    // The key must be given in upper case, and its first occurrence is used: for "LAYER_A 3" the
    // text handed on is " 3". The result is false both for a missing key and for numbers that do
    // not decode; the callers here have already found the key, so for them it means the numbers.
    const std::size_t p = upper_line.find(key);
    if (p == std::string::npos) return false;
    return list_read(std::string_view(upper_line).substr(p + key.size()), t);
}

// Decodes a CONTENT command from column 8 of the stored line: up to 16
// pairs of a chemical symbol and a count. The decode goes through the line
// reader's given-text mode, which counts a line it never read: the count is
// taken back so that later reports keep the true line numbers.
void decode_content(const std::string& stored, Phase_Globals& g, int& content_given) {
    // CONTENT fills seven characters, so index 7 is the first one after it when the command starts
    // the line. The text is then padded to the full line length that the format search works on.
    std::string text = stored.size() > 7 ? stored.substr(7, 125) : std::string();
    text.resize(Pcr_Line_Length, ' ');
    std::string tmpl;
    // One "2i" pair is added per species, so the template matches the targets below one for one: a
    // two-character symbol, then its count.
    for (int i = 0; i < N_SPE; ++i) tmpl += "2i";
    std::string format(Pcr_Line_Length, ' ');
    core::FindFMT(0, text, tmpl, format, std::nullopt);
    // The count is taken back before the status is tested, so a failed decode leaves the line
    // counter right too.
    core::Advance_Line_Counter(-1);
    if (core::line_reader_state().Status != 0) return;
    std::array<std::string, N_SPE> sym;
    std::array<int, N_SPE> cnt{};
    std::vector<Fmt_Target> targets;
    for (int i = 0; i < N_SPE; ++i) {
        sym[i].assign(2, ' ');
        targets.push_back(&sym[i]);
        targets.push_back(&cnt[i]);
    }
    core::Format f(trimmed(format));
    // The decode goes into local arrays, and nothing is copied to the globals before this test. A
    // line that fails leaves the earlier content and its flag as they were.
    if (core::format_read(text, f, targets) > 0) return;
    for (int i = 0; i < N_SPE; ++i) {
        g.Content_Symbol[i] = trimmed(left_adjusted(sym[i]));
        g.Content_Count[i] = cnt[i];
        g.Content_Atomic_Number[i] = 0;
    }
    // The species end at the first zero count: counts of 2, 3, 0, 4 give two species, and the
    // fourth pair is not counted. The bound is tested before the element, so a full table is not
    // read past its end.
    int n = 0;
    while (n < N_SPE && g.Content_Count[n] != 0) ++n;
    g.Content_Species_Count = n;
    for (int i = 0; i < n; ++i) {
        std::string s(2, ' ');
        // The number starts at zero for each symbol, so a value found for one species cannot carry
        // over to the next.
        int z = 0;
        tables::Element_Symbol_Of(g.Content_Symbol[i], s, &z);
        g.Content_Symbol[i] = trimmed(s);
        g.Content_Atomic_Number[i] = z;
    }
    content_given = 1;
}

}  // namespace

// Reads the lines of one phase in file order, and each step relies on the one before having
// consumed exactly its own lines. Phase counts from 1 and k from 0. Phases must be read in
// ascending order, because the domain record is numbered from the earlier phases. Failures are
// left in the line reader's status and end the method at once. The last step hands the rest of the
// symmetry to Read_Pcr_Magnetic_Symmetry.
void Read_Pcr_Phase_Commands(Engine_Job& job, int phase, int& nat) {
    Engine_State& st = job.state;
    const Run_Header& h = st.kept.header;
    Run_Control& run = st.r.run;
    const std::size_t k = static_cast<std::size_t>(phase - 1);
    Phase_Control& pc = st.r.phase[k];
    Phase_Kept& pk = st.kept.phase[k];
    Phase_Globals& glob = st.r.phase_globals;
    core::Line_Reader_State& lr = core::line_reader_state();
    Pcr_Lines in(h.Echo_Unit);
    const int npatt = h.NPATT;
    // Lines taken with direct are held as pending until a flush adds them to the reader's counter,
    // so the current line is the sum of both.
    auto line_now = [&] { return lr.Line_Counter + in.pending(); };

    // 1. The candidate domain record.
    int d = 1;
    // The nearest earlier phase that holds a record decides the number: if phases 1 and 3 hold
    // records 1 and 2, phase 4 gets 3. It stays a candidate until a MAGDOM line is met, so phases
    // without domains use up no record.
    for (int q = phase - 2; q >= 0; --q)
        if (st.kept.phase[static_cast<std::size_t>(q)].Domain_Record_Index >= 1) {
            d = st.kept.phase[static_cast<std::size_t>(q)].Domain_Record_Index + 1;
            break;
        }

    // 2. The name line.
    std::string line;
    // Lines with "!" in the first column are passed over, but an empty line is accepted as the
    // name. The line is not left-adjusted here, so an indented "!" also counts as a name.
    for (;;) {
        if (!in.direct(line)) {
            in.flush();
            Pcr_Lines::fail({" Error reading the phase name in PCR file. Phase: " + i3(phase)});
            return;
        }
        in.echo(line);
        if (line.empty() || line[0] != '!') break;
    }
    pc.Phase_Name = line.substr(0, 164);

    // 3. The search for the command block.
    auto command_error = [&] {
        // The pending lines are counted before the failure is raised, so that the reader's counter
        // stands at the place reached.
        in.flush();
        Pcr_Lines::fail({" Error reading the command lines of Phase: " + i3(phase)});
    };
    std::string u;
    for (;;) {
        if (!in.direct(line)) {
            command_error();
            return;
        }
        // Only skipped lines are echoed inside this loop. The line that ends it may have to be
        // given back and read again by the phase lines, and echoing it here would show it twice.
        u = left_adjusted(upper(line.substr(0, 132)));
        if (u.empty() || (u[0] != '!' && u[0] != '#')) break;
        in.echo(line);
    }
    // Holds one entry for each stored command, in the order of Command_Lines, so that a FILE_HKL
    // command examined much later can still be reported on its own line.
    std::vector<int> command_line_numbers;
    if (u.compare(0, 8, "COMMANDS") == 0) {
        in.echo(line);
        // 4. The command block.
        int stored = 0, total = 0, domains = 0;
        for (;;) {
            if (!in.direct(line)) {
                command_error();
                return;
            }
            in.echo(line);
            line.resize(std::min<std::size_t>(line.size(), Command_Line_Length));
            u = left_adjusted(upper(line));
            // The comparison covers three characters only, so whatever follows END on the line is
            // ignored.
            if (u.compare(0, 3, "END") == 0) break;
            ++total;
            // Lines beyond the limit are counted but not stored, and the loop still runs on to
            // END. The refusal comes after the loop, when the total is known.
            if (total > MAX_COMMAND_LINES) continue;
            ++stored;
            // The vector only grows here; entries left from an earlier reading are cut off by the
            // resize after the block.
            if (pc.Command_Lines.size() < static_cast<std::size_t>(stored)) pc.Command_Lines.resize(stored);
            pc.Command_Lines[static_cast<std::size_t>(stored - 1)] = line;
            command_line_numbers.push_back(line_now());
            const std::string uc = upper(line);
            if (uc.find("CONTENT") != std::string::npos) {
                // The decode goes through the line reader: the lines read so
                // far are counted first.
                in.flush();
                decode_content(line, glob, pk.Content_Given);
                // A CONTENT line that does not decode is not an error of the file, so the status
                // is cleared and reading goes on. There is no continue here, so the same line is
                // still searched for the other keywords.
                lr.Status = 0;
            }
            if (!editor_build && uc.find("NN_GRID") != std::string::npos) {
                auto& g = pk.Density_Map_Grid;
                if (!read_after(uc, "NN_GRID", {&g[0], &g[1], &g[2]})) {
                    in.flush();
                    Pcr_Lines::fail({" Error reading the grid for density map in phase number: " + i3(phase)});
                    return;
                }
            }
            int axis = 0;
            // The search stops at the first letter found, in the order A, B, C, giving an axis of
            // 1 to 3. The key is rebuilt from that number below, so the order is read after the
            // same keyword.
            for (int a = 0; a < 3 && axis == 0; ++a)
                if (uc.find(std::string("LAYER_") + static_cast<char>('A' + a)) != std::string::npos) axis = a + 1;
            if (axis != 0) {
                pc.Layer_Axis = axis;
                if (!read_after(uc, std::string("LAYER_") + static_cast<char>('A' + axis - 1), {&pc.Layer_Order})) {
                    in.flush();
                    Pcr_Lines::fail(
                        {" Error reading the order of the supercell in layered structure. Phase: " + i3(phase)});
                    return;
                }
                // A recognised command ends the work on its line. If a line held two of these
                // keywords, the one tested first would take effect.
                continue;
            }
            if (uc.find("MAG_MERGE") != std::string::npos) {
                pk.Mag_Merge = 1;
                continue;
            }
            if (uc.find("EFF_MOMENT") != std::string::npos) {
                pc.Eff_Moment = 1.0f;
                continue;
            }
            if (uc.find("SAVE_MAG_STRF") != std::string::npos) {
                pc.Save_Mag_Strf = 1;
                continue;
            }
            if (uc.find("MAGDOM") == std::string::npos) continue;
            // Three phases at most hold magnetic domains. The refinement
            // programs refuse the domains of a further phase rather than
            // refine it without them; the editor keeps its lines as text.
            if (d > 3) {
                // The line was stored with the commands above, so skipping it here loses none of
                // its text.
                if (editor_build) continue;
                in.flush();
                Pcr_Lines::fail({" Magnetic domains are taken for three phases at most: the MAGDOM lines of phase " +
                                 i3(phase) + " cannot be used"});
                return;
            }
            // MAGDOM or MAGDOMT: one more domain of record d.
            auto& records = st.kept.domain_records;
            // The records of all phases share this vector. The resize has to come before the
            // reference is taken, because growing the vector can move its elements.
            if (records.size() < static_cast<std::size_t>(d)) records.resize(static_cast<std::size_t>(d));
            Magnetic_Domain_Record& rec = records[static_cast<std::size_t>(d - 1)];
            // The first domain of a phase clears its record, so reading a file again does not add
            // to the domains and flags of the previous reading.
            if (domains == 0) rec = Magnetic_Domain_Record{};
            pk.Domain_Record_Index = d;
            const int n = ++domains;
            rec.Domain_Count = n;
            // The three arrays grow together and share the index n - 1, one entry per MAGDOM line.
            rec.Domain.resize(static_cast<std::size_t>(n));
            rec.Domain_Rotation.resize(static_cast<std::size_t>(n));
            rec.Domain_Translation.resize(static_cast<std::size_t>(n));
            if (u.find("TWIN") != std::string::npos) rec.Twin_Domains = true;
            const std::size_t p = u.find("MAGDOM");
            const std::size_t c = u.find(':');
            const std::size_t n0 = static_cast<std::size_t>(n - 1);
            float value = 0.0f;
            const bool with_t = u.compare(p, 7, "MAGDOMT") == 0;
            // The operator starts after the keyword and one separator. In "MAGDOM X,Y,Z: 0.5 11.0"
            // the start is 7 and the colon is at 12, which gives the five characters "X,Y,Z". At
            // most 30 characters are taken, and without a colon the text stays empty and the line
            // is refused below.
            const std::size_t from = p + (with_t ? 8 : 7);
            const std::string op =
                c != std::string::npos && c > from ? u.substr(from, std::min<std::size_t>(c - from, 30)) : std::string();
            if (with_t) {
                rec.Domain_Translations_Given = true;
                core::Vec3<float> t{};
                symmetry::Read_Sym_Op_Text(op, 1, rec.Domain_Rotation[n0], &t);
                rec.Domain_Translation[n0] = {t[0], t[1], t[2]};
            } else {
                read_moment_op_and_value(op, rec.Domain_Rotation[n0], value);
                rec.Domain_Translation[n0] = {0.0f, 0.0f, 0.0f};
            }
            // The flag belongs to the record, not to the domain: once one line has set it, the
            // later domains of this phase must give four numbers as well.
            if (value > 0.001f) rec.Chirality_Domains = true;
            bool ok = c != std::string::npos;
            if (ok) {
                const std::string_view rest = std::string_view(u).substr(c + 1);
                auto& dp = rec.Domain[n0];
                // With chirality domains both populations come first and then both codes, so "0.5
                // 0.5 11.0 21.0" gives the first member 0.5 with code 11.0 and the second 0.5 with
                // code 21.0.
                ok = rec.Chirality_Domains
                         ? list_read(rest, {&dp[0].Value, &dp[1].Value, &dp[0].Code, &dp[1].Code})
                         : list_read(rest, {&dp[0].Value, &dp[0].Code});
            }
            if (!ok) {
                in.flush();
                Pcr_Lines::fail({" Error reading population of magnetic domains. Phase: " + i3(phase)});
                return;
            }
        }
        pc.Command_Count = stored;
        if (total > MAX_COMMAND_LINES) {
            in.flush();
            Pcr_Lines::fail({" Too many command lines for Phase: " + i3(phase) + " # limited to: " + i3(MAX_COMMAND_LINES)});
            return;
        }
    } else {
        // The line belongs to what follows, so it is returned to be read again as the first phase
        // line.
        in.give_back();
        pc.Command_Count = 0;
    }
    // After this the vector's size equals Command_Count, on which the FILE_HKL loop below relies.
    pc.Command_Lines.resize(static_cast<std::size_t>(pc.Command_Count));

    // 5. The phase lines.
    int third = 0;
    auto no_atoms = [&](int p, bool multi) {
        Pcr_Lines::fail({"  ERROR: You are trying to perform a calculation of intensities without atoms for phase " +
                             i2(phase) + (multi ? " and pattern #" + i2(p) : std::string()),
                         "  Introduce atoms or, if you have experimental data, just do a Profile Matching refinement!!! ",
                         at_line()});
    };
    // Patterns count from 1 in this method; the conversion to the zero-based tables is made in
    // these two helpers.
    auto pp = [&](int p) -> Phase_Pattern& { return st.r.phase_pattern[static_cast<std::size_t>(p - 1)][k]; };
    auto job_of = [&](int p) { return st.r.pattern[static_cast<std::size_t>(p - 1)].Job; };
    int nvk_line = 0;  // the line that gives Nvk
    // There are two layouts. With a single pattern, the profile values stand on the phase line
    // itself. Otherwise the phase line is followed by a line of contributions and then by two
    // lines for each pattern the phase contributes to.
    if (npatt == 1 && h.Single_Pattern_Layout) {
        Phase_Pattern& q = pp(1);
        if (!in.signature("iiifffiiiiifiii",
                          {&pc.Nat, &pc.Dis, &third, &q.Profile_Values[0], &q.Profile_Values[1], &q.Profile_Values[2],
                           &pc.Jbt, &q.Irf, &pc.Isy, &pc.Str, &pc.Furth, &pc.ATZ, &pc.Nvk, &q.Npr, &pc.More}))
            return;
        // The line is remembered because the vector count is checked only in step 8, when the
        // counter has moved on.
        nvk_line = core::line_reader_state().Line_Counter;
        st.r.control_lines.Phase_Counts[k] = nvk_line;
        q.Jtyp = job_of(1);
        if (std::abs(pc.Jbt) == 2 && q.Irf == 0 && job_of(1) >= 2) {
            no_atoms(1, false);
            return;
        }
        if (pc.More != 0) {
            if (!in.signature("iiiiiiffffiiii", {&pc.Jvi, &pc.Jdi, &pc.Hel, &pc.Sol, &pc.Mom, &pc.Ter, &q.Brind, &q.Rmua,
                                                 &q.Rmub, &q.Rmuc, &q.Jtyp, &q.Nsp_Ref, &q.Ph_Shift, &pc.N_Domains}))
                return;
            // The flag is shared by all phases, so it is raised here but not cleared by a phase
            // without domains.
            if (pc.N_Domains != 0) glob.Domains_Present = true;
            // The line just read has a field for Jtyp, which must be read to keep the later fields
            // in place, but the pattern's own Job overrules it.
            q.Jtyp = job_of(1);
        }
        // This layout has no contribution line, so the one pattern is marked as contributing here.
        q.Contribution = 1;
    } else {
        if (!in.signature("iiiiiiifii", {&pc.Nat, &pc.Dis, &third, &pc.Jbt, &pc.Isy, &pc.Str, &pc.Furth, &pc.ATZ,
                                         &pc.Nvk, &pc.More}))
            return;
        nvk_line = core::line_reader_state().Line_Counter;
        st.r.control_lines.Phase_Counts[k] = nvk_line;
        if (pc.More != 0) {
            if (!in.signature("iiiiiii", {&pc.Jvi, &pc.Jdi, &pc.Hel, &pc.Sol, &pc.Mom, &pc.Ter, &pc.N_Domains})) return;
            if (pc.N_Domains != 0) glob.Domains_Present = true;
        }
        std::array<int, 82> contrib{};
        std::vector<Fmt_Target> targets;
        for (int& c : contrib) targets.push_back(&c);
        {
            // The contribution line: one word per pattern (82 at most).
            std::string line82(Pcr_Line_Length, ' '), format(Pcr_Line_Length, ' ');
            // FindFMT reads from the unit directly, past the line object, so the pending lines
            // must be counted first or its line number would be too low.
            in.flush();
            core::FindFMT(Pcr_Unit, line82, std::string(82, 'i'), format,
                          h.Echo_Unit > 0 ? std::optional<int>(h.Echo_Unit) : std::nullopt);
            if (lr.Status != 0) return;
            core::Format f(trimmed(format));
            if (core::format_read(line82, f, targets) > 0) {
                Pcr_Lines::fail({" => Error reading the fields of line " + std::to_string(lr.Line_Counter) +
                                 " of the control file"});
                return;
            }
        }
        // Words beyond the number of patterns are read but not used.
        for (int p = 1; p <= npatt; ++p) pp(p).Contribution = contrib[static_cast<std::size_t>(p - 1)];
        for (int p = 1; p <= npatt; ++p) {
            Phase_Pattern& q = pp(p);
            // A pattern with a zero word has no lines of its own in the file; trying to read them
            // would take those of the next pattern. It still receives the default values of step
            // 7.
            if (q.Contribution == 0) continue;
            if (!in.signature("iiiii", {&q.Irf, &q.Npr, &q.Jtyp, &q.Nsp_Ref, &q.Ph_Shift})) return;
            if (std::abs(pc.Jbt) == 2 && q.Irf == 0 && job_of(p) >= 2) {
                no_atoms(p, true);
                return;
            }
            q.Jtyp = job_of(p);
            if (!in.signature("fffffff", {&q.Profile_Values[0], &q.Profile_Values[1], &q.Profile_Values[2], &q.Brind,
                                          &q.Rmua, &q.Rmub, &q.Rmuc}))
                return;
        }
    }

    // 6. Completion.
    if (std::abs(pc.Jbt) == 6) {
        std::string& name = pc.Phase_Name;
        // The eight characters are overwritten with blanks rather than erased, so the text after
        // them keeps its columns.
        if (std::size_t v = name.find("VARY xyz"); v != std::string::npos) name.replace(v, 8, 8, ' ');
        if (name.find("FIX xyz") == std::string::npos) {
            const std::size_t len = trimmed(name).size();
            // The mark goes to index 31 behind a name of up to 30 characters, and otherwise one
            // blank after the name: a name of 40 characters gets it at index 41. The final cut to
            // 164 characters applies to the mark as well.
            const std::size_t at = len <= 30 ? 31 : len + 1;
            if (name.size() < at + 7) name.resize(at + 7, ' ');
            name.replace(at, 7, "FIX xyz");
            name = trimmed(name).substr(0, 164);
        }
    }
    if (pc.Isy == -2 && pc.Jbt == -1) pc.Jbt = 1;
    // The third number of the phase line has two uses, and the kind of phase decides which: a
    // count of moment restraints for kinds 1 and 5 of either sign, Ang for the others. It could
    // not be assigned while reading, since Jbt stands after it on the line.
    if (std::abs(pc.Jbt) != 1 && std::abs(pc.Jbt) != 5) {
        pk.Ang = third;
        pc.Mom_Restraints = 0;
    } else {
        pc.Mom_Restraints = third;
    }
    if (std::abs(pc.Jbt) == 3) {
        for (int c = 0; c < pc.Command_Count; ++c) {
            const std::string& cl = pc.Command_Lines[static_cast<std::size_t>(c)];
            if (left_adjusted(upper(cl)).compare(0, 8, "FILE_HKL") != 0) continue;
            int p = 1;
            // The pattern number is optional: "FILE_HKL 2 data.hkl" is for pattern 2, while in
            // "FILE_HKL data.hkl" no integer decodes and pattern 1 is taken.
            if (cl.size() <= 8 || !list_read(std::string_view(cl).substr(8), {&p})) p = 1;
            if (p < 1 || p > npatt) {
                in.flush();
                Pcr_Lines::fail({" FILE_HKL names pattern" + i4(p) + ": it must be 1 to" + i4(npatt) +
                                     ". Phase: " + i3(phase),
                                 at_line(command_line_numbers[static_cast<std::size_t>(c)])});
                return;
            }
            const std::string t = trimmed(cl);
            // The file name is the last word of the command, so it cannot contain blanks. It is
            // taken from the line as written, not from the upper-case copy, because file names can
            // depend on case.
            const std::size_t b = t.find_last_of(' ');
            // Looked for as a data file is; the refinement programs keep the
            // path found, the editor the name as written.
            const std::string named = b == std::string::npos ? t : t.substr(b + 1);
            const std::string path = Find_Named_File(named, trimmed(engine_session().files.Control_Code));
            pp(p).Hkl_File = editor_read_state().Editor_Read || path.empty() ? named : path;
        }
    }
    // The caller's atom count is set only here; a return during the phase lines leaves it
    // unchanged.
    nat = pc.Nat;

    // 7. Default values.
    for (int p = 1; p <= npatt; ++p) {
        Phase_Pattern& q = pp(p);
        const Pattern_Control& pat = st.r.pattern[static_cast<std::size_t>(p - 1)];
        // This must precede the magnitude taken below, so that a pattern of integrated intensities
        // also gets the treatment of kind 4.
        if (pat.Int != 0) q.Irf = 4;
        // The magnitudes are added, so values of opposite sign do not cancel: 0.5, -0.5 and 0 are
        // kept, while three zeros become 0, 0, 1.
        if (std::fabs(q.Profile_Values[0]) + std::fabs(q.Profile_Values[1]) + std::fabs(q.Profile_Values[2]) < 0.01f)
            q.Profile_Values[2] = 1.0f;
        // The test has no magnitude, so a negative value is replaced by 1 as well as a missing
        // one.
        if (q.Brind < 1.0e-15f) q.Brind = 1.0f;
        if (q.Npr == 0) q.Npr = pat.Npr;
        if (q.Jtyp == 0 && pc.More == 0) q.Jtyp = pat.Job;
        const int a = std::abs(q.Irf);
        if (a == 4 || run.Cry == 4) run.Integrated_Phase_Met = true;
        if (std::abs(pc.Jbt) == 1 && q.Irf == -4) q.Irf = 4;
        if (a == 4) {
            if (q.Rmua < 1.0e-5f) q.Rmua = 1.0f;
        } else if (run.Cry != 0 && run.Cry != 4) {
            // The phase now enters this pattern as integrated intensities,
            // which the run must know as it knows a phase given so.
            q.Irf = 4;
            run.Integrated_Phase_Met = true;
            if (q.Rmua < 1.0e-5f) q.Rmua = 1.0f;
        }
    }
    // This loop needs the final Irf of the patterns, so it cannot be joined to the one above. Sol
    // belongs to the whole phase: once a pattern with integrated intensities clears it, the
    // patterns after that one no longer have Fou set to 0 here.
    for (int p = 1; p <= npatt; ++p) {
        const Phase_Pattern& q = pp(p);
        if (pc.Sol == 1 && q.Irf == 1) st.r.pattern[static_cast<std::size_t>(p - 1)].Fou = 0;
        if (std::abs(q.Irf) == 4 || run.Cry == 4) pc.Sol = 0;
    }

    // 8. Flags.
    if (pc.Dis != 0 || pc.Mom_Restraints != 0 || pk.Ang != 0) run.Restraints_Present = true;
    // Vectors given with -k are doubled into the tables of N_EQ vectors: a
    // count beyond them is refused here, on its own line, before it is
    // negated or doubled.
    if (const long long stored = (pc.Nvk < 0 ? 2 : 1) * magnitude(pc.Nvk); stored > N_EQ) {
        // A count of -5 needs ten places and a count of 5 needs five, so the message gives the
        // count as written, with its sign.
        Pcr_Lines::fail({" Too many propagation vectors in phase" + i3(phase) + ": " + std::to_string(pc.Nvk) +
                             ", at most " + std::to_string(N_EQ),
                         at_line(nvk_line)});
        return;
    }
    // The supercell of a modulated phase is made of at most 48 vectors.
    if (std::abs(pc.Jbt) == 15 && std::abs(pc.Nvk) > N_SUPERCELL_VECTORS) {
        Pcr_Lines::fail({" Too many propagation vectors in the modulated phase" + i3(phase) + ": " +
                             std::to_string(std::abs(pc.Nvk)) + ", at most " + std::to_string(N_SUPERCELL_VECTORS),
                         at_line(nvk_line)});
        return;
    }
    // The sign moves into the marker: -3 becomes "Y" and 3. From here on Nvk is not negative, so
    // the checks that need the sign must stay above.
    if (pc.Nvk < 0) {
        pc.Nvk_Sign_Marker = "Y";
        pc.Nvk = -pc.Nvk;
    } else {
        pc.Nvk_Sign_Marker = "N";
    }

    // 9. Bond-valence lines.
    if (pc.More != 0 && (pc.Jdi == 3 || pc.Jdi == 4)) {
        if (!in.signature("ff3", {&pc.Max_dst, &pc.Max_Dst_Angles, &pc.BVS_Keyword})) return;
        // The comparison is made in upper case, so "bvs" is accepted too, and the keyword is kept
        // in that form.
        pc.BVS_Keyword = upper(pc.BVS_Keyword);
        if (pc.BVS_Keyword == "BVS") {
            if (!in.signature("iif", {&pc.N_cations, &pc.N_anions, &pc.Tolerance})) return;
            // Both counts are checked before a name is read, because they bound the copying loop
            // below.
            for (auto [count, what] : {std::pair{pc.N_cations, "cation"}, std::pair{pc.N_anions, "anion"}})
                if (count < 0 || count > Max_Species_Names) {
                    Pcr_Lines::fail({std::string(" Number of ") + what + " names:" + i4(count) + ": it must be 0 to" +
                                         i4(Max_Species_Names) + ". Phase: " + i3(phase),
                                     at_line(lr.Line_Counter)});
                    return;
                }
            // The cations' line comes first, then the anions'. Both lines are read even when a
            // count is zero, so both must be present in the file.
            for (auto* names : {&pc.Cation_Names, &pc.Anion_Names}) {
                std::array<std::string, 16> w;
                std::vector<Fmt_Target> t;
                for (auto& s : w) t.push_back(&s);
                std::string line16(Pcr_Line_Length, ' '), format(Pcr_Line_Length, ' ');
                core::FindFMT(Pcr_Unit, line16, "4444444444444444", format,
                              h.Echo_Unit > 0 ? std::optional<int>(h.Echo_Unit) : std::nullopt);
                if (lr.Status != 0) return;
                for (auto& s : w) s.assign(4, ' ');
                core::Format f(trimmed(format));
                if (core::format_read(line16, f, t) > 0) {
                    Pcr_Lines::fail({" => Error reading the fields of line " + std::to_string(lr.Line_Counter) +
                                     " of the control file"});
                    return;
                }
                const int n = names == &pc.Cation_Names ? pc.N_cations : pc.N_anions;
                for (int i = 0; i < n; ++i) (*names)[static_cast<std::size_t>(i)] = trimmed(left_adjusted(w[i]));
            }
        }
    }

    // 10. The space-group line.
    std::string sg;
    for (;;) {
        if (!in.direct(line)) {
            in.flush();
            add_message("  Error reading the space group symbol of phase " + i2(phase));
            return;
        }
        // The line is left-adjusted before the test, so here an indented "!" does mark a comment,
        // unlike at the name line.
        line = left_adjusted(line);
        in.echo(line);
        if (line.empty() || line[0] != '!') break;
    }
    in.flush();
    // Only the first 20 columns can hold the symbol, and a "<" ends it earlier: "P  n   m a  <--
    // Space group" becomes "P n m a". The full line is kept, since step 12 looks for "Mag" behind
    // those columns.
    sg = line.substr(0, 20);
    if (std::size_t lt = sg.find('<'); lt != std::string::npos) sg.resize(lt);
    sg = trimmed(left_adjusted(sg));
    for (std::size_t b; (b = sg.find("  ")) != std::string::npos;) sg.erase(b, 1);
    pc.Space_Group_Symbol = sg;

    // 11. The symbol of a file of integrated intensities.
    if (std::abs(pc.Jbt) == 3) {
        for (int p = 1; p <= npatt; ++p) {
            const std::string name = trimmed(pp(p).Hkl_File);
            if (name.empty()) continue;
            // The path is worked out again at this point because the editor, or a search that
            // found nothing, leaves the name as written in Hkl_File.
            std::ifstream f(Named_File_Path(name, trimmed(engine_session().files.Control_Code)));
            if (!f) {
                // Refused rather than stopped: the editor would lose its work.
                Pcr_Lines::fail({" => Error opening the file " + name + " when checking space group"});
                return;
            }
            std::string l1, l2;
            if (!std::getline(f, l1) || !std::getline(f, l2)) {
                Pcr_Lines::fail({" => The file " + name + " has no second line, when checking space group. Phase: " +
                                 i3(phase)});
                return;
            }
            if (!l2.empty() && l2.back() == '\r') l2.pop_back();
            const std::size_t colon = l2.find(':'), semi = l2.find(';');
            if (colon != std::string::npos && semi != std::string::npos && colon < semi) {
                const std::string between = l2.substr(colon + 1, semi - colon - 1);
                // The text between the colon and the semicolon is the file's symbol. If it
                // contains the one given, the given one stays; otherwise its first 20 characters
                // replace it, and the file of a later pattern is compared with the replaced
                // symbol.
                if (between.find(trimmed(pc.Space_Group_Symbol)) == std::string::npos)
                    pc.Space_Group_Symbol = trimmed(left_adjusted(between).substr(0, 20));
            }
        }
    }

    // 12. Time reversal with the crystal group.
    if (std::abs(pc.Jbt) == 2) {
        run.Ias = 1;
        if (run.Dum == 0) run.Dum = 1;
        pc.Time_Reversal_Given = 0;
    } else {
        pc.Time_Reversal_Given = 0;
        if (std::abs(pc.Jbt) == 10 || std::abs(pc.Jbt) == 15) {
            // The word is case-sensitive and must begin at index 20 to 27 of the left-adjusted
            // line. The length is tested first, so a short line simply gives no time reversal.
            const std::size_t m = line.size() > 20 ? line.find("Mag", 20) : std::string::npos;
            if (m != std::string::npos && m <= 27) pc.Time_Reversal_Given = 1;
        }
    }

    // 13. How the symmetry is given.
    symmetry::Space_Group_Data& group = st.kept.structure[k].Group;
    // Isy of 0 builds the group from the symbol alone. Isy of 2 reads centring vectors here when
    // the symbol begins with Z or X. Other values are only marked as kind 2.
    if (pc.Isy == 0) {
        if (upper(pc.Space_Group_Symbol.substr(0, 4)) == "HALL") {
            pk.Group_Symbol_Kind = 1;
            // The keyword is removed before the symbol is used and stored, so "Hall -P 2ac 2n"
            // leaves "-P 2ac 2n".
            pc.Space_Group_Symbol = trimmed(left_adjusted(pc.Space_Group_Symbol.substr(std::min<std::size_t>(4, pc.Space_Group_Symbol.size()))));
            symmetry::Set_SpaceGroup(pc.Space_Group_Symbol, group, std::nullopt, std::nullopt, "HAL");
        } else {
            pk.Group_Symbol_Kind = 0;
            symmetry::Set_SpaceGroup(pc.Space_Group_Symbol, group);
        }
        pc.Nsym = group.Reduced_Op_Count;
    } else if (pc.Isy == 2) {
        const std::string us = upper(pc.Space_Group_Symbol);
        if (!us.empty() && (us[0] == 'Z' || us[0] == 'X')) {
            const std::size_t b = us.find_last_of(' ');
            // The count is the last word of the symbol: "X 3" reads three lines of four numbers
            // and sets Centring_Count to 4. Zero is accepted and reads no lines; a missing or
            // negative count is refused.
            int n = -1;
            if (b == std::string::npos || !list_read(std::string_view(us).substr(b + 1), {&n}) || n < 0) {
                add_message("  Error reading the number of lattice centring (anti)translations of phase " + i2(phase));
                return;
            }
            if (n > Max_Centring_Translations) {
                Pcr_Lines::fail({" Number of lattice centring (anti)translations:" + i4(n) + ": it must be 0 to" +
                                     i4(Max_Centring_Translations) + ". Phase: " + i3(phase),
                                 at_line(lr.Line_Counter)});
                return;
            }
            pk.Centring_Count = n + 1;
            pk.Centring_Vectors.assign(static_cast<std::size_t>(n), {});
            for (auto& v : pk.Centring_Vectors)
                if (!in.signature("ffff", {&v[0], &v[1], &v[2], &v[3]})) return;
        }
    } else {
        pk.Group_Symbol_Kind = 2;
    }

    // 14. The rest of the symmetry.
    pc.Centring_Multiplier_Sq = 1;
    // Both multipliers go back to 1 before the call below, so no value from an earlier reading
    // remains.
    pk.Centring_Multiplier = 1;
    // The next method goes on reading the same file, so the lines still pending here must be
    // counted before it starts.
    in.flush();
    Read_Pcr_Magnetic_Symmetry(job, phase, pc.Space_Group_Symbol, NMAGM);
}

}  // namespace kestrel::engine
