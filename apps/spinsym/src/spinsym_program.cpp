// SPDX-License-Identifier: GPL-3.0-or-later
#include "spinsym_program.hpp"

#include "magnetic_printout.hpp"

#include "kestrel/core/fixed_text.hpp"
#include "kestrel/core/format.hpp"
#include "kestrel/core/math3d.hpp"
#include "kestrel/core/text_numbers.hpp"
#include "kestrel/core/text_state.hpp"
#include "kestrel/core/text_utils.hpp"
#include "kestrel/core/replacement_file.hpp"
#include "kestrel/symmetry/setting_change.hpp"

#include <charconv>
#include <cmath>
#include <istream>
#include <optional>
#include <ostream>
#include <sstream>
#include <string>

namespace kestrel::spinsym {

namespace {

// Runs a console session over a loaded magnetic database: a menu choice leads to a lookup, and the
// group found is printed on the console and added to a debug file. The lookup leaves its result in
// two members, the found flag and the serial number, and the printing step reads them, so the
// lookup must run first. Serial numbers count from 1 while the group vector counts from 0, hence
// the repeated plus and minus one. Blank input, which is also what the end of input looks like,
// leaves each prompt loop, so a piped session ends by itself.
std::string trimmed(std::string_view s) { return std::string(core::trim_right(s)); }

// One answer of at most width characters; the end of input reads as Enter.
std::string read_answer(std::istream& in, std::size_t width) {
    // The whole line is taken from the stream before it is cut to width, so surplus characters are
    // dropped and do not become the answer to the next prompt. A carriage return goes first, or it
    // would count towards the width and spoil exact comparisons.
    std::string line;
    if (!std::getline(in, line)) return {};
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.size() > width) line.resize(width);
    return line;
}

// The first free-format item as an integer.
std::optional<int> first_integer(std::string_view s) {
    // Leading blanks and commas are skipped, and the item then runs to the next blank, comma or
    // slash: " 62, x" gives 62, while "P6_3/mmc" gives the item "P6_3" and so no number.
    std::size_t b = s.find_first_not_of(" ,");
    if (b == std::string_view::npos) return std::nullopt;
    std::size_t e = s.find_first_of(" ,/", b);
    if (e == std::string_view::npos) e = s.size();
    std::string_view item = s.substr(b, e - b);
    // std::from_chars does not accept a leading plus sign, so it is removed here.
    if (!item.empty() && item[0] == '+') item.remove_prefix(1);
    int v = 0;
    const auto [p, ec] = std::from_chars(item.data(), item.data() + item.size(), v);
    // The item must be consumed to its end: "45.237" stops at the point and is refused, not read
    // as 45. A value too large for int is refused too, through ec.
    if (ec != std::errc() || p != item.data() + item.size() || item.empty()) return std::nullopt;
    return v;
}

// Gives the matrix and origin of a transformation as one line of axes text. The origin is stored
// as integers over a common denominator, so (1,0,0) over 2 becomes 0.5,0,0; the division is done
// in float because an integer one would drop the fraction. The text starts as width blanks for the
// formatter to fill, and the unused tail is trimmed off.
std::string transformation_text(const OG_BNS_Transformation& t, std::size_t width) {
    std::string text(width, ' ');
    const float d = static_cast<float>(t.origin_denominator);
    symmetry::Matrix_To_Axes_Text(t.matrix,
                                  {static_cast<float>(t.origin[0]) / d, static_cast<float>(t.origin[1]) / d,
                                   static_cast<float>(t.origin[2]) / d},
                                  text, false);
    return trimmed(text);
}

// Brings s to exactly w characters so that columns line up: shorter text is padded with blanks,
// longer text is cut.
std::string field(std::string s, std::size_t w) {
    s.resize(w, ' ');
    return s;
}

// Space groups 143 to 194 are the trigonal and hexagonal ones. The test uses the first part of the
// OG number, which for some type 4 groups differs from the first part of the BNS number.
bool hexagonal_family(const Magnetic_Space_Group& g) { return g.og_number[0] >= 143 && g.og_number[0] <= 194; }

// One console session. It holds the streams and the database by reference, so all three must
// outlive it.
class Spinsym {
public:
    Spinsym(std::istream& in, std::ostream& out, bool terminal, const Magnetic_Database& db)
        : in_(in), out_(out), terminal_(terminal), db_(db) {}

    int run();

private:
    // Holds the output on the screen until Enter, since the next pass of the main loop may clear
    // it. At the end of input the read returns at once, so this does not hang.
    void pause() {
        out_ << " \n Press <cr> to continue . . . " << std::flush;
        read_answer(in_, 4);
        out_ << '\n';
    }
    // The sequence moves the cursor home and erases the display. It is sent to a terminal only,
    // which keeps escape codes out of redirected output.
    void clear() {
        if (terminal_) out_ << "\x1b[H\x1b[2J" << std::flush;
    }
    void banner();
    void menu();
    void query(int item);
    void outcome();
    void family(bool og);
    void transformations();
    bool save_debug();

    std::istream& in_;
    std::ostream& out_;
    bool terminal_;
    const Magnetic_Database& db_;
    // The Wyckoff style is chosen once per run; the hexagonal flag is reset on each menu pass and
    // set again from the group about to be printed.
    Printout_Flags flags_;
    // Set together with current_group_ by query() and read by outcome(). The serial is meaningful
    // only while this is true; 0 stands for no group.
    bool group_found_ = false;
    int current_group_ = 0;
    // Holds only the printout not yet saved; save_debug() moves its text to debug_bytes_ and
    // empties it.
    std::ostringstream debug_;
    std::string debug_bytes_;  // every printout of the run, in order
    // Stays true once a save has failed, even if a later one succeeds, and makes run() return 1.
    bool debug_failed_ = false;
};

void Spinsym::banner() {
    for (const char* l : {" --------------------------------------------", " ----  MAGNETIC SPACE GROUPS INFORMATION ----",
                          " --------------------------------------------",
                          "  Program to get information about magnetic groups ",
                          "  The program uses following database:  ", "  Magnetic Space Groups",
                          "  compiled from the magnetic tables of pymatgen (ISO-MAG, ISOTROPY Software Suite,",
                          "  Brigham Young University)", "  June 2010", "  These data are based on data from:",
                          "  D.B. Litvin, Acta Cryst. A57, 729-730 (2001):",
                          "  magnetic space-group types, www.iucr.org",
                          "  C.J. Bradley and A.P. Cracknell, The Mathematical Theory of Symmetry",
                          "  in Solids (Clarendon Press, Oxford, 1972)", " ",
                          "  Program written for the Kestrel suite, November 2012", " "})
        out_ << l << '\n';
}

// The digits shown here are matched by hand in run(), and options 1 to 5 also index the tables in
// query(), so a change of numbering has to be made in all three places.
void Spinsym::menu() {
    for (const char* l :
         {" ", "     Main Menu ", " ======================", " ", " ", " [0] Exit", " ",
          " [1] Get Full Information from the Litvin final number", " [2] Get Full Information from the OG symbol",
          " [3] Get Full Information from the OG full number label", " [4] Get Full Information from the BNS symbol",
          " [5] Get Full Information from the BNS full number label",
          " [6] List of Shubnikov groups from the family of a Space Group (OG)",
          " [7] List of Shubnikov groups from the family of a Space Group (BNS)",
          " [8] List of OG-BNS transformations for Type 4 groups", " "})
        out_ << l << '\n';
    out_ << " OPTION: " << std::flush;
}

// Asks until a group is found or the answer is blank. Both members are cleared before each prompt,
// so a blank answer after a failed try leaves no group and outcome() reports the error.
void Spinsym::query(int item) {
    static constexpr const char* prompts[] = {
        " => Enter the number of the Shubnikov group (Litvin last number): ",
        " => Enter the symbol of the Shubnikov group (OG setting): ",
        " => Enter the full label number of the group (OG setting, eg: 55.4.444): ",
        " => Enter the symbol of the Shubnikov group (BNS setting): ",
        " => Enter the full label number of the group (BNS setting, eg: 45.237): "};
    for (;;) {
        out_ << '\n' << prompts[item - 1] << std::flush;
        group_found_ = false;
        current_group_ = 0;
        const std::string answer = read_answer(in_, 14);
        const std::string typed = trimmed(answer);
        if (typed.empty()) return;
        if (item == 1) {
            // An answer that is no whole number ends the query without a
            // group (the outcome then says so).
            const std::optional<int> n = first_integer(answer);
            if (!n) return;
            if (*n < 1 || *n > magnetic_group_count) {
                out_ << " => The number of the Shubnikov group should be between 1 and 1651!\n";
                continue;
            }
            // Litvin numbers are unique: the whole database is searched (the
            // file is in BNS order, and some lie far from their serial).
            const int found = Find_Litvin_Number(db_, *n);
            // found is the serial number, not the Litvin number typed: in the committed data 444
            // is found at serial 454.
            if (found == 0) {
                out_ << " => The Shubnikov group number n_OG=" << core::fmt_int(*n, 4) << "    is outside the range: "
                     << core::fmt_int(1, 5) << core::fmt_int(magnetic_group_count, 5) << '\n';
                continue;
            }
            group_found_ = true;
            current_group_ = found;
            return;
        }
        // Option 1 has been dealt with above, so these tables start at option 2 and are indexed by
        // item - 2, while prompts uses item - 1. Option 4 thus takes prompts[3] and kinds[2], the
        // BNS symbol. The order here must follow the menu.
        static constexpr Query_Kind kinds[] = {Query_Kind::og_symbol, Query_Kind::og_label, Query_Kind::bns_symbol,
                                               Query_Kind::bns_label};
        const int found = Find_Group(db_, kinds[item - 2], answer);
        if (found != 0) {
            group_found_ = true;
            current_group_ = found;
            return;
        }
        static constexpr const char* heads[] = {" => The OG symbol: ", " => The Litvin (OG) number: ",
                                                " => The BNS symbol: ", " => The BNS number: "};
        static constexpr const char* tails[] = {" is illegal! ", " is not correct! ", " is illegal! ",
                                                " is not correct! "};
        out_ << heads[item - 2] << typed << tails[item - 2] << '\n';
    }
}

// Every matrix element and origin component finite and of a size a cell
// can have (below 1e6).
bool setting_is_finite(const Magnetic_Setting& setting) {
    // A NaN fails std::isfinite, so it is caught here and does not reach the rounding of the
    // determinant in outcome(), where std::lround has no specified result for it.
    auto sound = [](float v) { return std::isfinite(v) && std::fabs(v) <= 1.0e6f; };
    for (const float v : setting.origin)
        if (!sound(v)) return false;
    for (const float v : setting.matrix.e)
        if (!sound(v)) return false;
    return true;
}

// mag_info_debug.txt is written anew, whole, after each printout (and empty
// at the start of the run), each time through a replacement write: a run that
// is interrupted keeps every printout made so far, and a write that fails
// leaves the file of the previous printout as it was.
bool Spinsym::save_debug() {
    // The new text joins the accumulated bytes before anything is written, so a printout whose
    // save fails is still included in the next attempt.
    debug_bytes_ += debug_.str();
    debug_.str("");
    core::Replacement_File file;
    std::string bytes = debug_bytes_;
    bool ok = file.open("mag_info_debug.txt");
    if (ok) {
        file.write(bytes);
        ok = file.commit();
    }
    if (!ok) {
        out_ << " => Message Error: the file mag_info_debug.txt could not be written\n";
        debug_failed_ = true;
    }
    return ok;
}

// Prints the group chosen by query() twice, compact on the console and detailed into the debug
// buffer, then offers the same for a setting typed by the user. Without a group it only reports
// the error; in both cases it ends with a pause.
void Spinsym::outcome() {
    if (!group_found_) {
        out_ << " => Error in the previous command ...\n";
    } else {
        // Must precede the printouts, which take their operator labels from these flags.
        flags_.hexagonal_group = hexagonal_family(db_.groups[static_cast<std::size_t>(current_group_ - 1)]);
        write_magnetic_data(db_, current_group_, out_, false, flags_, std::nullopt, out_);
        write_magnetic_data(db_, current_group_, debug_, true, flags_, std::nullopt, out_);
        // Saved before the next question, so the file already holds this printout while the
        // program waits for an answer.
        save_debug();
        out_ << " => Enter a new setting (e.g.: -b,c,a;0,0,1/2) (<cr>=none): " << std::flush;
        const std::string text(core::trim_right(read_answer(in_, 80)));
        // A setting is a matrix and an origin ("a,b,c;0,0,0" is the shortest,
        // eleven characters): a shorter answer is none, and says so when it
        // is not empty.
        if (!text.empty() && text.size() <= 10)
            out_ << " => The setting " << text
                 << " is no setting (a matrix and an origin, e.g.: -b,c,a;0,0,1/2): none is applied\n";
        if (text.size() > 10) {
            Magnetic_Setting setting;
            core::Read_Setting_Transformation(text, setting.matrix.view(), setting.origin);
            // The outcome of the parse is taken from the text error flag, so it is tested before
            // the matrix or origin is used.
            if (core::Text_Error_Flag()) {
                // A text the parser rejects is reported and not applied.
                out_ << " => The setting " << text << " cannot be read: " << trimmed(core::Text_Error_Message())
                     << '\n';
            } else if (!setting_is_finite(setting)) {
                // "1/0", "nan" or "1e30" read as numbers, but a printout
                // in such a setting holds only NaN and Infinity.
                out_ << " => The setting " << text
                     << " cannot be read: its numbers must be finite and not above 1.0E+06 in size\n";
            } else if (std::lround(core::Determinant_Real_3x3(setting.matrix)) != 1) {
                // Rounding lets through a determinant that float fractions leave slightly off 1.
                // "b,c,a" has determinant 1 and passes; "b,a,c" has -1 and is refused, as is a
                // doubled cell with 2.
                out_ << " => The transformation matrix should have a determinant equal to ONE!\n";
            } else {
                out_ << " => Is this a direct transform (d) or the inverse (i)?: " << std::flush;
                const std::string answer = read_answer(in_, 80);
                // Enter or a first letter d means direct; any other answer selects the inverse.
                // The blank test comes first, which also keeps answer[0] from being read on an
                // empty string.
                setting.direct = trimmed(answer).empty() || answer[0] == 'd';
                write_magnetic_data(db_, current_group_, out_, false, flags_, setting, out_);
                write_magnetic_data(db_, current_group_, debug_, true, flags_, setting, out_);
                save_debug();
            }
        }
    }
    pause();
}

// Lists the groups that share a space group number, taken from the OG or the BNS number according
// to og, and asks again until a blank answer. It needs no pause, because the list stays on the
// screen until that answer.
void Spinsym::family(bool og) {
    for (;;) {
        out_ << "\n => Enter the symbol (or the number) of the crystallographic space group "
                "(eg: P2_12_12_1,P6_3/mmc,...): "
             << std::flush;
        const std::string answer = read_answer(in_, 14);
        if (trimmed(answer).empty()) return;
        const std::string typed(core::trim(answer));
        std::optional<int> number = first_integer(answer);
        if (!number) {
            // An answer that is not a number is looked up as a BNS symbol, for the OG list as
            // well, and the first match supplies the space group number.
            const int n = Find_Group(db_, Query_Kind::bns_symbol, answer);
            if (n != 0) number = db_.groups[static_cast<std::size_t>(n - 1)].bns_number[0];
        }
        if (!number) {
            out_ << " => The space group " << typed
                 << " is not understood: give its number (1 to 230) or a symbol such as P2_12_12_1\n";
            continue;
        }
        int count = 0;
        for (std::size_t i = 0; i < db_.groups.size(); ++i) {
            const Magnetic_Space_Group& g = db_.groups[i];
            // A family has several members and the two numberings can place a type 4 group in
            // different families, so the whole database is scanned.
            if ((og ? g.og_number[0] : g.bns_number[0]) != *number) continue;
            out_ << "  #" << core::fmt_int(++count, 4) << " -> Group Number: " << core::fmt_int(static_cast<long long>(i + 1), 4)
                 << " BNS: " << field(g.bns_label, 12) << ' ' << field(g.bns_symbol, 14) << "  OG: "
                 << field(g.og_label, 12) << ' ' << field(g.og_symbol, 14) << "     Magnetic Group type:"
                 << core::fmt_int(g.magnetic_type, 1) << '\n';
            if (g.magnetic_type == 4)
                out_ << "           OG-BNS transformation: " << transformation_text(g.og_bns_transformation, 30) << '\n';
        }
        if (count == 0)
            out_ << " => No Shubnikov group has the space group number " << *number
                 << ": the numbers run from 1 to 230\n";
    }
}

// Prints one line for each type 4 group, led by its serial number. Each symbol is trimmed before
// it is joined to its label, and the joined text is then padded to 34 characters to keep the
// columns straight.
void Spinsym::transformations() {
    for (std::size_t i = 0; i < db_.groups.size(); ++i) {
        const Magnetic_Space_Group& g = db_.groups[i];
        if (g.magnetic_type != 4) continue;
        out_ << core::fmt_int(static_cast<long long>(i + 1), 5) << field("  BNS:" + g.bns_label + " " + trimmed(g.bns_symbol), 34)
             << field(" OG:" + g.og_label + " " + trimmed(g.og_symbol), 34) << "  "
             << transformation_text(g.og_bns_transformation, 50) << '\n';
    }
    pause();
}

int Spinsym::run() {
    // The debug file of this run, created empty in place of one of an
    // earlier run.
    if (!save_debug()) return 1;
    bool first = true;
    for (;;) {
        clear();
        banner();
        // The operator style is asked on the first pass only; any answer other than 2 selects the
        // uvw style.
        if (first) {
            out_ << " => Please entre the option: (1) use uvw-like operators (2) use mxmymz operators: " << std::flush;
            flags_.use_mxmymz = trimmed(read_answer(in_, 4)) == "2";
            first = false;
        }
        menu();
        const std::string answer = trimmed(read_answer(in_, 4));
        // Enter leaves the program like option 0. It is also what ends the loop when the input
        // runs out.
        if (answer.empty()) break;
        const std::string option(core::trim(answer));
        flags_.hexagonal_group = false;
        if (option == "0") break;
        if (option.size() == 1 && option[0] >= '1' && option[0] <= '5') {
            // The size and range tests above guarantee an item from 1 to 5, which the tables in
            // query() rely on. outcome() must follow, as it prints what query() found.
            query(option[0] - '0');
            outcome();
        } else if (option == "6" || option == "7") {
            family(option == "6");
        } else if (option == "8") {
            transformations();
        } else {
            outcome();
        }
    }
    return debug_failed_ ? 1 : 0;
}

}  // namespace

// A linear search that returns the position plus one, so that 0 is free to mean not found.
int Find_Litvin_Number(const Magnetic_Database& database, int n) {
    for (std::size_t i = 0; i < database.groups.size(); ++i)
        if (database.groups[i].og_number[2] == n) return static_cast<int>(i + 1);
    return 0;
}

// Builds the comparison text of each group in turn and stops at the first match, so the lowest
// serial wins where a symbol occurs more than once.
int Find_Group(const Magnetic_Database& database, Query_Kind kind, std::string_view answer) {
    // Compared exactly: trailing blanks do not count, leading ones do.
    const std::string wanted(core::trim_right(answer));
    for (std::size_t i = 0; i < database.groups.size(); ++i) {
        const Magnetic_Space_Group& g = database.groups[i];
        std::string text;
        switch (kind) {
            case Query_Kind::og_symbol: text = trimmed(g.og_symbol); break;
            case Query_Kind::bns_symbol: text = trimmed(g.bns_symbol); break;
            case Query_Kind::og_label:
                // Labels are formed from the stored integers, so the answer must have all parts
                // and no leading zeros: "55.4.444" matches, "55.4" and "055.4.444" do not.
                text = core::Strip_Blanks(std::to_string(g.og_number[0]) + "." + std::to_string(g.og_number[1]) + "." +
                                          std::to_string(g.og_number[2]));
                break;
            case Query_Kind::bns_label:
                text = core::Strip_Blanks(std::to_string(g.bns_number[0]) + "." + std::to_string(g.bns_number[1]));
                break;
        }
        if (text == wanted) return static_cast<int>(i + 1);
    }
    return 0;
}

int Run_Spinsym(std::istream& in, std::ostream& out, bool terminal) {
    out << " ... Reading database ....\n";
    // The database lives here for the whole run, because the session object below keeps only a
    // reference to it.
    Magnetic_Database db;
    bool ok = false;
    std::string message;
    Read_Magnetic_Database(db, ok, message, out);
    if (!ok) {
        out << " ... Error reading the database ....\n" << trimmed(message) << '\n' << " ... Press <cr> to finish"
            << std::flush;
        read_answer(in, 4);  // the end of input counts as the key
        out << '\n';
        return 1;
    }
    out << " ... done ....\n";
    Spinsym program(in, out, terminal, db);
    return program.run();
}

}  // namespace kestrel::spinsym
