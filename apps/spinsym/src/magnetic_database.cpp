// SPDX-License-Identifier: GPL-3.0-or-later
#include "magnetic_database.hpp"

#include <charconv>
#include <cstdlib>
#include <fstream>
#include <istream>
#include <ostream>
#include <stdexcept>

#include "kestrel/core/suite_directory.hpp"

namespace kestrel::spinsym {

namespace {

// The input error of a malformed file: what was being read, and where.
struct Database_Input_Error : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// Free-format statements: each starts on a new line and takes as many lines
// as its items need; what follows its last item on its last line is ignored.
// Items are separated by blanks, commas or line ends; a text item is a word or
// quoted with apostrophes or quotation marks (a doubled quote inside stands
// for one); a slash outside quotes ends the statement early.
class Statement_Reader {
public:
    explicit Statement_Reader(std::istream& in) : in_(in) {}

    // Drops the rest of the current line and lifts the stop a slash had set. Without this call the
    // next item would come from the tail of the previous statement's last line.
    void begin() {
        ended_ = false;
        if (!next_line()) throw Database_Input_Error("end of file");
    }

    int line_number() const noexcept { return line_number_; }

    // The next item, or an error naming what is missing.
    std::string item() {
        // Moves on to further lines until one holds an item, so blank lines inside a statement are
        // passed over. A run of commas counts as one separator: "1,,2" gives 1 and 2, with no
        // empty item between.
        for (;;) {
            if (ended_) throw Database_Input_Error("missing (statement ended by \"/\")");
            while (pos_ < line_.size() && (line_[pos_] == ' ' || line_[pos_] == ',' || line_[pos_] == '\t')) ++pos_;
            if (pos_ < line_.size()) break;
            if (!next_line()) throw Database_Input_Error("missing (end of file)");
        }
        const char c = line_[pos_];
        if (c == '/') {
            ended_ = true;
            throw Database_Input_Error("missing (statement ended by \"/\")");
        }
        std::string text;
        if (c == '\'' || c == '"') {
            ++pos_;
            for (;;) {
                // A quoted text has to close on the line it starts on.
                if (pos_ >= line_.size()) throw Database_Input_Error("unterminated quoted text");
                if (line_[pos_] == c) {
                    // 'a''b' yields a'b: two adjacent quotes add one to the text, while a single
                    // one closes it. The other kind of quote is an ordinary character here.
                    if (pos_ + 1 < line_.size() && line_[pos_ + 1] == c) {
                        text += c;
                        pos_ += 2;
                        continue;
                    }
                    ++pos_;
                    break;
                }
                text += line_[pos_++];
            }
            return text;
        }
        // A word stops before a slash without consuming it: "5/" gives 5, and the slash ends the
        // statement at the next call. A word has at least one character, so an empty item can come
        // only from empty quotes.
        while (pos_ < line_.size() && line_[pos_] != ' ' && line_[pos_] != ',' && line_[pos_] != '/' &&
               line_[pos_] != '\t')
            text += line_[pos_++];
        return text;
    }

    // The whole item must be the number: "12x" and "1.5" leave p short of the end, and a value too
    // large for int sets ec, so they are refused rather than cut or wrapped.
    int integer() {
        const std::string t = item();
        int v = 0;
        const char* first = t.data();
        // std::from_chars takes a minus sign but no plus sign, so a leading plus is stepped over.
        if (!t.empty() && t[0] == '+') ++first;
        const auto [p, ec] = std::from_chars(first, t.data() + t.size(), v);
        if (ec != std::errc() || p != t.data() + t.size() || first == t.data() + t.size()) {
            // The item is quoted in part: a long word would push the line
            // number past the 140 characters the message keeps.
            const std::string shown = t.size() > 20 ? t.substr(0, 20) + "..." : t;
            throw Database_Input_Error("\"" + shown + "\" is not an integer");
        }
        return v;
    }

    // A text of fixed width: cut or padded with blanks.
    std::string text(std::size_t width) {
        std::string t = item();
        // "mx" at width 10 gains eight blanks. A longer item has been consumed whole, so the
        // characters cut here do not turn up as the next item.
        t.resize(width, ' ');
        return t;
    }

private:
    bool next_line() {
        if (!std::getline(in_, line_)) return false;
        // With CR LF line ends the CR stays in the line. It is not a separator, so it would stick
        // to the last word and make an integer there unreadable.
        if (!line_.empty() && line_.back() == '\r') line_.pop_back();
        ++line_number_;
        pos_ = 0;
        return true;
    }

    std::istream& in_;
    std::string line_;
    std::size_t pos_ = 0;
    int line_number_ = 0;
    bool ended_ = false;
};

// Matrices: nine integers, row by row or column by column.
core::Mat3<int> read_matrix(Statement_Reader& r, bool by_columns) {
    // By columns the second integer lands in m(1, 0), by rows in m(0, 1); the wrong flag would
    // give the transpose without an error.
    core::Mat3<int> m{};
    for (int a = 0; a < 3; ++a)
        for (int b = 0; b < 3; ++b) {
            const int v = r.integer();
            if (by_columns)
                m(b, a) = v;
            else
                m(a, b) = v;
        }
    return m;
}

// Reads one item with its name for the messages: the context names the group.
class Group_Context {
public:
    Group_Context(Statement_Reader& r, std::string where) : r_(r), where_(std::move(where)) {}

    template <class F>
    auto read(std::string_view item, F&& f) {
        try {
            return f();
        } catch (const Database_Input_Error& e) {
            throw Database_Input_Error(where_ + ", " + std::string(item) + ": " + e.what() + " (line " +
                                       std::to_string(r_.line_number()) + ")");
        }
    }

    // A statement of one integer within low..high.
    int count(std::string_view item, int high, int low = 0) {
        // The range is tested outside read(), as its message already carries group, item and line.
        // Callers size their tables by the result, and a negative count would turn into a huge
        // size_t.
        const int n = read(item, [&] {
            r_.begin();
            return r_.integer();
        });
        if (n < low || n > high)
            throw Database_Input_Error(where_ + ", " + std::string(item) + ": " + std::to_string(n) + " outside " +
                                       std::to_string(low) + ".." + std::to_string(high) + " (line " +
                                       std::to_string(r_.line_number()) + ")");
        return n;
    }

    void nonzero(std::string_view item, int d) {
        if (d == 0)
            throw Database_Input_Error(where_ + ", " + std::string(item) + ": denominator 0 (line " +
                                       std::to_string(r_.line_number()) + ")");
    }

    Statement_Reader& reader() { return r_; }

private:
    Statement_Reader& r_;
    std::string where_;
};

// Reads one statement per entry: number, label, text, then the matrix row by row. The numbers in
// the file must run 1, 2, 3 and so on, since entry i is stored at index i - 1.
void read_point_ops(Statement_Reader& r, int count, std::vector<Point_Operator_Entry>& table, const char* kind,
                    const char* numbering_message) {
    table.assign(static_cast<std::size_t>(count), {});
    for (int i = 1; i <= count; ++i) {
        Group_Context c(r, std::string(kind) + " point operator " + std::to_string(i));
        Point_Operator_Entry& e = table[static_cast<std::size_t>(i - 1)];
        const int number = c.read("number", [&] {
            r.begin();
            return r.integer();
        });
        c.read("label", [&] { e.label = r.text(8); return 0; });
        c.read("text", [&] { e.text = r.text(10); return 0; });
        c.read("matrix", [&] { e.matrix = read_matrix(r, false); return 0; });
        // Tested once the entry is complete, so a malformed entry is reported ahead of a wrong
        // number. std::invalid_argument is caught apart from the input errors, and its message is
        // shown without file or line.
        if (number != i) throw std::invalid_argument(numbering_message);
    }
}

// Six integers per operator: point operator, three translation numerators, their common
// denominator and the time inversion sign. The translation 1 0 1 with denominator 2 is (1/2, 0,
// 1/2).
void read_operators(Group_Context& c, int count, std::vector<Magnetic_Operator>& ops, int point_op_bound) {
    Statement_Reader& r = c.reader();
    ops.assign(static_cast<std::size_t>(count), {});
    // Opened once for the whole list, which then flows over as many lines as it needs. With a
    // count of 0 a line is still consumed, so the file has to provide one.
    c.read("operators", [&] { r.begin(); return 0; });
    for (int i = 0; i < count; ++i) {
        Magnetic_Operator& op = ops[static_cast<std::size_t>(i)];
        const std::string item = "operator " + std::to_string(i + 1);
        c.read(item, [&] {
            op.point_op = r.integer();
            for (int& t : op.translation) t = r.integer();
            op.denominator = r.integer();
            op.time_inversion = r.integer();
            return 0;
        });
        // The limit depends on the group: point operator 30 passes with a bound of 48 and fails
        // with 24. The throw goes through read() to gain the group, operator and line.
        if (op.point_op < 1 || op.point_op > point_op_bound || (op.time_inversion != 1 && op.time_inversion != -1))
            c.read(item, []() -> int { throw Database_Input_Error("point operator or time inversion out of range"); });
        c.nonzero(item, op.denominator);
    }
}

// Laid out like the operators, with four integers per translation. An empty list takes up a line
// here too.
void read_lattice(Group_Context& c, int count, std::vector<Lattice_Translation>& lattice) {
    Statement_Reader& r = c.reader();
    lattice.assign(static_cast<std::size_t>(count), {});
    c.read("lattice translations", [&] { r.begin(); return 0; });
    for (int j = 0; j < count; ++j) {
        Lattice_Translation& l = lattice[static_cast<std::size_t>(j)];
        const std::string item = "lattice translation " + std::to_string(j + 1);
        c.read(item, [&] {
            for (int& v : l.vector) v = r.integer();
            l.denominator = r.integer();
            return 0;
        });
        c.nonzero(item, l.denominator);
    }
}

// After the site count, each site has one statement for its position count, multiplicity and
// letter, then one per position. sites and positions get the same length, and positions[k] holds
// position_count entries, which the listings rely on.
void read_wyckoff(Group_Context& c, std::vector<Wyckoff_Site>& sites, std::vector<std::vector<Wyckoff_Position>>& positions) {
    Statement_Reader& r = c.reader();
    const int site_count = c.count("wyckoff_site_count", max_wyckoff_sites);
    sites.assign(static_cast<std::size_t>(site_count), {});
    positions.assign(static_cast<std::size_t>(site_count), {});
    for (int k = 0; k < site_count; ++k) {
        Wyckoff_Site& s = sites[static_cast<std::size_t>(k)];
        const std::string site = "Wyckoff site " + std::to_string(k + 1);
        s.position_count = c.count(site + " position_count", max_site_positions);
        c.read(site + " multiplicity", [&] { s.multiplicity = r.integer(); return 0; });
        c.read(site + " letter", [&] { s.letter = r.text(1); return 0; });
        auto& list = positions[static_cast<std::size_t>(k)];
        list.assign(static_cast<std::size_t>(s.position_count), {});
        for (int j = 0; j < s.position_count; ++j) {
            Wyckoff_Position& p = list[static_cast<std::size_t>(j)];
            const std::string item = site + " position " + std::to_string(j + 1);
            c.read(item, [&] {
                // 22 integers: three offset numerators, their denominator and two matrices of
                // nine, both column by column, unlike those of the point operators.
                r.begin();
                for (int& v : p.offset) v = r.integer();
                p.denominator = r.integer();
                p.xyz_matrix = read_matrix(r, true);
                p.moment_matrix = read_matrix(r, true);
                return 0;
            });
            c.nonzero(item, p.denominator);
        }
    }
}

// The order of the calls is the order of the file: for type 4 the operator, lattice and Wyckoff
// blocks come a second time in the OG setting. A block read out of turn would shift what follows.
// g should be fresh, since fields its type lacks are not reset.
void read_group(Statement_Reader& r, int n, Magnetic_Space_Group& g) {
    Group_Context c(r, "group " + std::to_string(n));
    c.read("numbers and symbols", [&] {
        r.begin();
        for (int& v : g.bns_number) v = r.integer();
        g.bns_label = r.text(12);
        g.bns_symbol = r.text(14);
        for (int& v : g.og_number) v = r.integer();
        g.og_label = r.text(12);
        g.og_symbol = r.text(14);
        return 0;
    });
    Group_Context cg(r, "group " + std::to_string(n) + " (BNS " + std::to_string(g.bns_number[0]) + "." +
                            std::to_string(g.bns_number[1]) + ")");
    g.magnetic_type = cg.count("magnetic_type", 4, 1);
    // The type decides the layout too: for types 1 to 3 this statement is absent and the operator
    // count comes next.
    if (g.magnetic_type == 4) {
        cg.read("og_bns_transformation", [&] {
            r.begin();
            g.og_bns_transformation.matrix = read_matrix(r, true);
            for (int& v : g.og_bns_transformation.origin) v = r.integer();
            g.og_bns_transformation.origin_denominator = r.integer();
            return 0;
        });
        cg.nonzero("og_bns_transformation", g.og_bns_transformation.origin_denominator);
    }
    // Hexagonal families take the 24 hexagonal point operators.
    const int point_op_bound = (g.og_number[0] >= 143 && g.og_number[0] <= 194) ? hex_point_op_count
                                                                                 : nonhex_point_op_count;
    // The same point operator bound serves both settings: an OG number of 143 or 194 gives 24, one
    // of 142 or 195 gives 48.
    g.operator_count = cg.count("operator_count", max_operators);
    read_operators(cg, g.operator_count, g.bns_operators, point_op_bound);
    read_lattice(cg, cg.count("bns_lattice_count", max_lattice_translations), g.bns_lattice);
    read_wyckoff(cg, g.wyckoff_sites, g.bns_wyckoff_positions);
    if (g.magnetic_type != 4) return;
    // Overwrites the BNS count; the size comparison below ensures that the two agree in an
    // accepted group.
    g.operator_count = cg.count("OG operator_count", max_operators);
    read_operators(cg, g.operator_count, g.og_operators, point_op_bound);
    read_lattice(cg, cg.count("og_lattice_count", max_lattice_translations), g.og_lattice);
    std::vector<Wyckoff_Site> og_sites;
    read_wyckoff(cg, og_sites, g.og_wyckoff_positions);
    // The OG block's counts serve both settings: the BNS listing must then
    // find as many operators and positions as the OG one.
    if (g.bns_operators.size() != g.og_operators.size())
        cg.read("OG operator_count", []() -> int { throw Database_Input_Error("differs from the BNS count"); });
    if (og_sites.size() != g.wyckoff_sites.size())
        cg.read("OG wyckoff_site_count", []() -> int { throw Database_Input_Error("differs from the BNS count"); });
    // The site counts are equal by now, so k is a valid index into both lists.
    for (std::size_t k = 0; k < og_sites.size(); ++k)
        if (og_sites[k].position_count != g.wyckoff_sites[k].position_count)
            cg.read("OG Wyckoff site " + std::to_string(k + 1) + " position_count",
                    []() -> int { throw Database_Input_Error("differs from the BNS count"); });
    // From here on multiplicity and letter are those of the OG block, for the BNS listing as well.
    // The lattice counts of the two settings are not compared and may differ.
    g.wyckoff_sites = std::move(og_sites);
}

// The end is what gets cut, and in an input error that is where the file name stands.
void set_message(std::string& message, std::string text) {
    if (text.size() > database_message_width) text.resize(database_message_width);
    message = std::move(text);
}

}  // namespace

std::string Magnetic_Database_Path(std::string_view kestrel) {
    std::string path(kestrel);
    if (path.empty() || path.back() != '/') path += '/';
    path += "Docs/magnetic_data.txt";
    return path;
}

// Fills a local database and moves it out at the end, so a failure half-way leaves the caller's
// object as it was instead of half filled. Text after the last group is not read.
void Read_Magnetic_Database_Stream(std::istream& in, std::string_view file, Magnetic_Database& database,
                                   bool& database_ok, std::string& database_message) {
    database_ok = false;
    database_message.clear();
    Magnetic_Database d;
    Statement_Reader r(in);
    try {
        read_point_ops(r, nonhex_point_op_count, d.nonhex_point_ops, "non-hexagonal",
                       "Error in numbering of nonhexagonal point operators");
        read_point_ops(r, hex_point_op_count, d.hex_point_ops, "hexagonal",
                       "Error in numbering of hexagonal point operators");
        d.groups.assign(magnetic_group_count, {});
        for (int n = 1; n <= magnetic_group_count; ++n) read_group(r, n, d.groups[static_cast<std::size_t>(n - 1)]);
    } catch (const std::invalid_argument& e) {
        set_message(database_message, e.what());
        return;
    } catch (const Database_Input_Error& e) {
        set_message(database_message, std::string(e.what()) + " in " + std::string(file));
        return;
    }
    database = std::move(d);
    database_ok = true;
}

// Finds the folder, opens the file and hands over to Read_Magnetic_Database_Stream, which sets the
// flag and message anew. The two failures before that, no folder and no open file, are reported
// here and do not touch database.
void Read_Magnetic_Database(Magnetic_Database& database, bool& database_ok, std::string& database_message,
                            std::ostream& console) {
    database_ok = false;
    database_message.clear();
    // The suite folder: KESTREL, else share/kestrel beside the program.
    std::string kestrel = core::Suite_Directory();
    if (kestrel.size() > 512) kestrel.resize(512);
    if (kestrel.empty()) {
        console << " => The KESTREL environment variable is not defined!\n"
                << "    This is needed for localizing the data base: magnetic_data.txt\n"
                << "    that should be within the %KESTREL%/Docs directory\n"
                << "    (or within share/kestrel/Docs beside the program's folder)\n";
        set_message(database_message,
                    "The environment variable KESTREL, pointing to the directory where the Kestrel Suite is "
                    "installed, needs to be defined");
        return;
    }
    const std::string path = Magnetic_Database_Path(kestrel);
    std::ifstream in(path);
    if (!in) {
        set_message(database_message, "     Error opening the data base: " + path);
        return;
    }
    Read_Magnetic_Database_Stream(in, path, database, database_ok, database_message);
}

}  // namespace kestrel::spinsym
