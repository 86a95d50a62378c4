// SPDX-License-Identifier: GPL-3.0-or-later
// The head of the listing and the symmetry of the merge stage. Every stop
// here comes before the walk: a run never averages with a group that was not
// built, nor writes twin records that the twin law cannot give.
#include "listing_head.hpp"

#include <algorithm>
#include <iostream>
#include <string>
#include <string_view>
#include <vector>

#include "kestrel/core/fixed_text.hpp"
#include "kestrel/core/format.hpp"
#include "kestrel/core/math3d.hpp"
#include "kestrel/crystal/cell.hpp"
#include "kestrel/crystal/crystal_state.hpp"
#include "kestrel/crystal/kvector.hpp"
#include "kestrel/symmetry/group_report.hpp"
#include "kestrel/symmetry/set_spacegroup.hpp"
#include "kestrel/symmetry/symmetry_state.hpp"

namespace kestrel::mergix {

namespace {

using core::put_fixed;
using core::trim_right;

// Copies the records to the end of out. The two must be different vectors, because inserting a
// vector's own range into itself is undefined.
void append(std::vector<std::string>& out, const std::vector<std::string>& records) {
    out.insert(out.end(), records.begin(), records.end());
}

// A console line followed by the same line in the listing.
void say_and_list(Mergix_Run& run, std::string_view line) {
    run.say(line);
    run.listing.emplace_back(line);
}

// Takes the label as a view and builds a new string, so the caller's text is left as it was. The
// three components follow in order, all through put_fixed with the same layout.
std::string vector_line(std::string_view label, const Vec3<float>& k) {
    std::string line(label);
    for (float x : k) put_fixed(line, x, 8, 4);
    return line;
}

// The description of each reflection-file kind, one text per line; the
// trailing blanks are part of the texts.
const std::vector<std::string>& kind_lines(int kind) {
    // Shared by the entries 4, 5, 6 and 9 below. It has to stand before the table, which copies it
    // while being initialised on the first call.
    static const std::string items_4 =
        " For reading the items: Numor, h k l Int Sigma theta omega chi phi";
    // The position in the table is the kind itself, so an entry inserted or removed in the middle
    // would shift the description of every later kind. The empty entry 7 is there to keep 8 and 9
    // in place.
    static const std::vector<std::vector<std::string>> table = {
        {" Format of the reflections file =>  ShelX-like format h k l intens sigma (3i4,2f8.2)"},
        {" Format of the reflections file =>  FREE format:  h k l intens sigma "},
        {" Data from Fourscan5 (two lines per reflection) *.fsq           ",
         " Format of the reflections file =>  (i6,3f7.3,2f10.2,3f8.2) ",
         " For reading the items: Numor, h k l Int Sigma gamma nu phi"},
        {" Data in Kestrel *.int format           ", " Format of the reflections read in the file ",
         " For reading the items:  h k l Int Sigma angles(1:4)"},
        {" Data from Fourscan5 (1 line per reflection) *.col (hkl-integer)      ",
         " Format of the reflections file =>  (i6,3i4,2f10.2,4f8.2) ", items_4},
        {" Data from Fourscan5 (1 line per reflection) *.col (hkl-real)",
         " Format of the reflections file =>  (i6,3f6.2,f8.0,f4.0,4f8.2) ", items_4},
        {" Data from Fourscan5 (1 line per reflection) *.col (hkl-real) R4Q-QRM",
         " Format of the reflections file =>  (i4,3f6.2,2f10.2,4f8.2) ", items_4},
        {},  // kind 7: built from the file's own format
        {" Data from P2 file (1 line per reflection) *.bpbres (hkl-real) P2-NFX",
         " (Warning: if the orientation of the crytal is not in a  ",
         "  symmetry direction, use 'P 1' as space group)",
         " Format of the Flipping Ratio reflections file =>  (i8,6f8.3,2f10.2) ",
         " For reading the items: Numor, h k l omega gamma nu R Sigma(R) "},
        {" Data from Modified Fourscan5 (1 line per reflection) *.col (hkl-real)",
         " Format of the reflections file =>  (i6,3f10.4,2f10.2,4f8.2) ", items_4},
    };
    // No range check is made here. The caller has to pass 0 to 9, since a negative kind would turn
    // into a huge index in the cast; write_kind tests this first.
    return table[static_cast<std::size_t>(kind)];
}

void write_kind(Mergix_Run& run) {
    const int kind = run.settings.hkl_kind;
    // A kind outside the table writes nothing at all, not even the blank line that closes the
    // block.
    if (kind < 0 || kind > 9) return;
    // Kind 7 cannot come from the static table, because its format text is held by the run and its
    // item list depends on the mode: with a propagation vector the records have an extra ivk
    // column after h k l.
    if (kind == 7) {
        run.listing.emplace_back(" Data from SXD in format adequate for Kestrel");
        run.listing.push_back(" Format of the reflections file => " +
                              std::string(trim_right(run.sxd_format)));
        run.listing.emplace_back(
            run.propagation_mode()
                ? " For reading:  h k l ivk Fsqr s(Fsqr) Cod  Lambda Twotheta Absorpt. Tbar "
                : " For reading:  h k l Fsqr s(Fsqr) Cod  Lambda Twotheta Absorpt. Tbar ");
    } else {
        append(run.listing, kind_lines(kind));
    }
    run.listing.emplace_back();
}

// Twin records are written in plain mode without the powder-type layout;
// elsewhere a twin law only gives its closing lines.
bool twin_records_written(const Mergix_Run& run) {
    // Decides how serious a twin problem is in Prepare_Symmetry. With a twin law and the
    // powder-type layout, for example, this is false, and a law that cannot be used does not end
    // the run.
    return run.settings.twin_given && !run.propagation_mode() && !run.settings.powder_output;
}

// Says the lines in order and throws with the last one as the exception's text, so the line that
// states the outcome belongs at the end. Nothing goes to the listing from here; a caller that
// wants the lines there appends them before the call. As it never returns, the code after a call
// needs no return of its own.
[[noreturn]] void stop(Mergix_Run& run, const std::vector<std::string>& lines) {
    for (const auto& line : lines) run.say(line);
    throw Mergix_Stop(lines.empty() ? std::string("mergix stopped") : lines.back());
}

// Where the symbol came from, for the stop message.
std::string symbol_source(const Mergix_Run& run, std::string_view what) {
    // The keyword in what is used for a control file alone; a symbol typed on the console has no
    // keyword to point to.
    if (run.settings.control_file_mode)
        return std::string(what) + " of the control file " +
               std::string(trim_right(run.settings.control_file_name));
    return "the symbol given on the console";
}

// Builds group from symbol, or stops with the library's message: a symbol
// the library cannot read (a blank one included) must not leave a
// half-built group to the walk.
void build_group(Mergix_Run& run, std::string_view symbol, symmetry::Space_Group_Data& group,
                 std::string_view source) {
    // The library's error state is read right after this call, before another library call could
    // change it. The group is then checked as well: one with no positive multiplicity or no
    // operators is refused even when the library reports no error.
    symmetry::Set_SpaceGroup(symbol, group);
    const std::string_view trimmed = core::trim(symbol);
    std::string message;
    if (symmetry::Symmetry_Error())
        message = symmetry::Symmetry_Error_Message();
    else if (group.General_Multiplicity <= 0 || group.Operators.empty())
        message = " Problems in SpaceGroup: " + std::string(trimmed);
    if (message.empty()) return;
    // A blank symbol gets its own wording, so that the message does not end in an empty pair of
    // quotes.
    const std::string what = trimmed.empty() ? std::string(" from a blank symbol")
                                             : " from the symbol \"" + std::string(trimmed) + "\"";
    stop(run, {" => Message Error: " + std::string(trim_right(message)),
               " => The space group of " + std::string(source) + " cannot be built" + what +
                   ": the run stops."});
}

}  // namespace

// The banner is built on the first call and lives until the program ends, so the returned
// reference stays valid.
const std::vector<std::string>& Mergix_Banner() {
    static const std::vector<std::string> banner = {
        "       ===============================",
        "       DATA REDUCTION PROGRAM: Mergix",
        "       ===============================",
        "       Version of 30-5-2006 (Kestrel)",
        "       ",
    };
    return banner;
}

// Does more than write text: it scales the stored intensities and sigmas, replaces the propagation
// vector by its transformed value and clears the dubious marks. It must therefore run once per
// run, as a second call would apply the scale and the matrix again. It must also come before
// Prepare_Symmetry, which builds the group of the propagation vector from the value left here.
void Write_Listing_Head(Mergix_Run& run) {
    auto& s = run.settings;
    auto& out = run.listing;
    append(out, Mergix_Banner());

    if (s.control_file_mode)
        out.push_back(" Control file: " + std::string(trim_right(s.control_file_name)));
    else
        out.emplace_back(" Control file: interactive");
    out.push_back(" Input   file: " + std::string(trim_right(s.input_file)));
    // The output names share this code. Its trailing blanks are cut so that the extension follows
    // directly: a code "abc" gives abc.out, abc.int and abc.rej.
    const std::string code(trim_right(s.output_code));
    out.push_back(" Output  file: " + code + ".out");
    out.push_back(" Reflex  file: " + code + ".int");
    out.push_back(" Reject  file: " + code + ".rej");
    out.emplace_back();
    out.emplace_back();

    write_kind(run);

    std::string line = " => Number of reflections read: ";
    core::put_int(line, run.n(), 6);
    out.push_back(line);

    if (s.scale_given) {
        line = " => A scale factor ";
        put_fixed(line, s.scale, 8, 4);
        line += " has been applied to intensities and sigmas ";
        out.push_back(line);
        // Intensity and sigma take the same factor, which keeps their ratio: with a scale of 2, an
        // intensity of 100 with sigma 5 becomes 200 with sigma 10.
        for (auto& r : run.store) {
            r.intensity *= s.scale;
            r.sigma *= s.scale;
        }
    }

    if (s.real_indices_kept) say_and_list(run, " => hkl indices will be treated as real numbers ");

    // Listed before the transformation below overwrites the vector, so the listing keeps both the
    // input and the transformed values.
    if (run.propagation_mode())
        out.push_back(vector_line(" => Input propagation vector: ", s.kvec));

    say_and_list(run,
                 s.statistical_sigmas
                     ? " => Statistical errors are considered for sigmas of average intensisites "
                       "(propagation error formula)"
                     : " => Statistics is NOT considered for sigmas of average intensities: exp. "
                       "variance weighted with 1/sigmas^2");

    if (s.transformation_given) {
        out.emplace_back(" => Input indices trasformed with matrix: ");
        static const char* const heads[3] = {"         (Hnew)     (", "         (Knew)  =  (",
                                             "         (Lnew)     ("};
        static const char* const tails[3] = {" )   (Hold)", " )   (Kold)", " )   (Lold)"};
        // Row i of the matrix stands between its head and tail, so the three lines read as one
        // equation: Hnew is the first row times (Hold, Kold, Lold). The reflections' own indices
        // are not changed in this function.
        for (int i = 0; i < 3; ++i) {
            line = heads[i];
            for (int j = 0; j < 3; ++j) put_fixed(line, s.transformation(i, j), 7, 2);
            line += tails[i];
            out.push_back(line);
        }
        if (run.propagation_mode()) {
            // The setting itself is overwritten, so later steps see the vector in the new axes. A
            // matrix that swaps h and k turns (0.5, 0, 0) into (0, 0.5, 0).
            s.kvec = core::matrix_vector(s.transformation, s.kvec);
            out.push_back(vector_line(" => Transformed propagation vector: ", s.kvec));
        }
    }

    // The two vectors may differ in length, so the loop stops at the shorter: with 3 merged
    // records and 5 reflections it clears 3, and with none merged it does nothing.
    const std::size_t n = std::min(run.merged.size(), run.store.size());
    for (std::size_t i = 0; i < n; ++i) run.merged[i].dubious = 0;
}

// The order of the steps matters: the space group comes first because the Friedel question and the
// propagation vector group read it, and the walk's arrays are reset last. A failure leaves through
// the exception thrown by stop, with the listing filled up to that point.
void Prepare_Symmetry(Mergix_Run& run) {
    auto& s = run.settings;
    auto& out = run.listing;

    if (!s.control_file_mode) {
        run.prompt(" => Give the symbol (H-M,Hall,number) of the space group: ");
        std::string answer;
        run.answer(answer);  // end of input: a blank symbol, refused below
        // At most 20 characters are kept, so a reply of 25 loses its last 5. An empty reply is
        // fine for substr, as position 0 is valid in an empty string.
        s.space_group = answer.substr(0, 20);
    }
    out.emplace_back();
    out.push_back(" => Input Space Group Symbol: " + std::string(trim_right(s.space_group)));

    build_group(run, s.space_group, run.group, symbol_source(run, "SPGR"));
    // This buffer serves all the reports below and is appended whole after each one, which relies
    // on the report functions replacing its contents. If one added to them, the earlier report
    // would be listed twice.
    std::vector<std::string> records;
    symmetry::SpaceGroup_Report_Records(run.group, false, records);
    append(out, records);

    // The volume test below is written as a negated comparison so that a NaN volume, which
    // compares false with everything, stops the run like a zero or negative one.
    if (s.cell_given) {
        // The control-file reader builds the cell; a cell it could not build
        // has no volume and gives no metric.
        if (!(s.cell.Cell_Volume > 0.0f)) {
            const std::string message = crystal::Cell_Error()
                                            ? crystal::Cell_Error_Message()
                                            : std::string(" Bad cell parameters ");
            stop(run, {" => Message Error: " + std::string(trim_right(message)),
                       " => The cell of CELL gives no metric: the run stops."});
        }
        crystal::Crystal_Cell_Records(s.cell, records);
        append(out, records);
    }

    if (s.twin_given) {
        Twin_Law& twin = s.twin;
        // A stream without a buffer discards what is written to it. It stands in when the run has
        // no console, since the report needs a stream reference.
        std::ostream no_console(nullptr);
        const bool usable = Report_Twin_Law(twin, s.cell_given ? &s.cell : nullptr, out,
                                            run.console ? *run.console : no_console);
        // The cases are tried in order: block not read, law not usable, type 4. Each stops the run
        // if twin records are to be written. Otherwise an unread block passes on quietly, and the
        // two later steps skip it because they test block_read too.
        if (!twin.block_read) {
            // The reader refused the block and said why; a law read only in
            // part must not be applied to the data.
            if (twin_records_written(run))
                stop(run, {" => The twin law was not read completely (see the error above): the "
                           "run stops."});
        } else if (!usable && twin_records_written(run)) {
            // Report_Twin_Law has put the reason on the console and in the
            // report; zero matrices would make every domain contribute.
            // Where no twin record is written (POWDE, a propagation vector)
            // the run goes on, as the report's errors let it.
            stop(run, {" => The twin law cannot be applied: the run stops."});
        } else if (twin.type == 4 && twin_records_written(run)) {
            // Put in the listing as well as on the console, which stop alone would not do. The
            // second line becomes the exception's text.
            const std::vector<std::string> lines = {
                " => Type-4 (rotation) twin laws cannot be applied: the indexing of their domains",
                "    is undecided, so no twin records can be written. The run stops.",
            };
            append(out, lines);
            stop(run, lines);
        }
        // A twin law is given here, so no twin records means the powder-type layout, a propagation
        // vector or both. With both, the message names the layout.
        if (twin.block_read && !twin_records_written(run)) {
            // The powder-type layout and the records of a propagation vector
            // take no twin law: the law given is reported, not applied,
            // which is said rather than left to be found in the merged file.
            const std::string line = std::string(" => The twin law is not applied to the merged file: ") +
                                     (s.powder_output ? "its powder-type layout (POWDE) has no twin records"
                                                      : "the records of a propagation vector (KVEC) have no twin records");
            out.push_back(line);
            run.say(line);
        }
        // Done even when the law itself is not applied. The flag is set after build_group returns,
        // and a failed build throws, so a set flag means that the domain group was built.
        if (twin.block_read && twin.space_group_given) {
            build_group(run, twin.space_group, run.domain_group, symbol_source(run, "TWIN_spg"));
            run.domain_group_given = true;
            out.emplace_back();
            out.emplace_back(
                "     SPACE GROUP FOR DOMAINS OF A TWINNED CRYSTAL: USED FOR SYSTEMATIC ABSENCES");
            out.emplace_back(
                "     ==========================================================================");
            symmetry::SpaceGroup_Report_Records(run.domain_group, false, records);
            append(out, records);
        }
    }

    if (!s.control_file_mode && run.group.Centre_Kind == 1) {
        run.prompt(" => Non-centrosymmetric group, is the Friedel law obeyed? (y/n): ");
        std::string answer;
        run.answer(answer);
        // Only a reply starting with n or N changes the setting. An empty reply, end of input or
        // other text leaves the Friedel flag as it was; nothing here turns it on.
        if (!answer.empty() && (answer[0] == 'n' || answer[0] == 'N')) s.friedel = false;
    }

    // Needs both the space group built above and the vector as Write_Listing_Head left it, already
    // transformed if a matrix was given.
    if (run.propagation_mode()) {
        crystal::Build_Kvector_Group(s.kvec, run.group, run.kgroup);
        crystal::Kvector_Group_Records(run.kgroup, records);
        append(out, records);
    }

    // One mark per reflection, all starting at -1, and no merged records: the state from which
    // Average_Equivalents fills both. The store must not change size after this, or marks and
    // reflections would no longer match.
    run.marks.assign(run.store.size(), -1);
    run.merged.clear();

    out.emplace_back();
    if (s.transformation_given) {
        out.emplace_back(
            "    DETAILED TREATMENT OF REFLECTIONS USING TRANSFORMED INDICES AS GIVEN ABOVE");
        out.emplace_back(
            "    ==========================================================================");
    } else {
        out.emplace_back(
            "    DETAILED TREATMENT OF REFLECTIONS USING INDICES AS IN DATA COLLECTION");
        out.emplace_back(
            "    =====================================================================");
    }
    out.emplace_back();
    // The heads close this part of the listing, and the groups written by the walk follow them.
    // The propagation form has real indices, then integer ones with iv, so a change to the row
    // layout has to be made in the matching head too.
    out.emplace_back(run.propagation_mode() ? "  No      hr      kr      lr    NEqv   Ini   Fin    "
                                              " <Inten>      Sigma      h   k   "
                                              "l   iv       Numor    2Theta"
                                            : "      No   h   k   l  NEqv   Ini   Fin     <Inten>  "
                                              "     Sigma       Numor    2Theta");
}

}  // namespace kestrel::mergix
