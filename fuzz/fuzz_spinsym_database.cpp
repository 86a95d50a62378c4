// SPDX-License-Identifier: GPL-3.0-or-later
// Fuzz target of the magnetic space-group database reader. Input: at most
// 64 KiB. Read as the whole database stream, unless its first line begins
// with "#": then the standard tables of the 48 and 24 point operators come
// first and the rest of the input, repeated, gives the groups, so that a
// group text can make a whole database of 1651 groups (the repeated stream
// ends after 4 MiB). A failed read must leave the database empty and a
// message of at most 140 characters that names what was read (a point
// operator or a group, with the line) or the numbering of a table. A read
// that goes through must hold the bounds of the data model: 48 + 24 point
// operators and 1651 groups; per group a magnetic type 1..4, at most 96
// operators, 6 lattice translations per setting, 27 sites of at most 96
// positions, operators that name a point operator of their table and a time
// inversion of +-1, denominators that are not 0, texts of their widths, and
// counts that agree with the lists they count (the OG lists of type 4 only,
// with as many operators and positions as the BNS ones). The first groups of
// a whole database are then printed, in both layouts and in a setting.
#include "harness.hpp"

#include <algorithm>
#include <istream>
#include <sstream>
#include <streambuf>
#include <string>

#include "magnetic_database.hpp"
#include "magnetic_printout.hpp"

namespace {

namespace fuzz = kestrel::fuzz;
namespace ss = kestrel::spinsym;

// The point-operator tables as the database file gives them.
const char* const point_operator_tables = R"ops(1 "1" "x,y,z" 1 0 0 0 1 0 0 0 1
2 "2x" "x,-y,-z" 1 0 0 0 -1 0 0 0 -1
3 "2y" "-x,y,-z" -1 0 0 0 1 0 0 0 -1
4 "2z" "-x,-y,z" -1 0 0 0 -1 0 0 0 1
5 "3xyz-1" "y,z,x" 0 1 0 0 0 1 1 0 0
6 "3xy-z" "y,-z,-x" 0 1 0 0 0 -1 -1 0 0
7 "3-xyz" "-y,z,-x" 0 -1 0 0 0 1 -1 0 0
8 "3x-yz" "-y,-z,x" 0 -1 0 0 0 -1 1 0 0
9 "3xyz" "z,x,y" 0 0 1 1 0 0 0 1 0
10 "3x-yz-1" "z,-x,-y" 0 0 1 -1 0 0 0 -1 0
11 "3xy-z-1" "-z,x,-y" 0 0 -1 1 0 0 0 -1 0
12 "3-xyz-1" "-z,-x,y" 0 0 -1 -1 0 0 0 1 0
13 "2-xy" "-y,-x,-z" 0 -1 0 -1 0 0 0 0 -1
14 "4z" "-y,x,z" 0 -1 0 1 0 0 0 0 1
15 "4z-1" "y,-x,z" 0 1 0 -1 0 0 0 0 1
16 "2xy" "y,x,-z" 0 1 0 1 0 0 0 0 -1
17 "2-yz" "-x,-z,-y" -1 0 0 0 0 -1 0 -1 0
18 "2yz" "-x,z,y" -1 0 0 0 0 1 0 1 0
19 "4x" "x,-z,y" 1 0 0 0 0 -1 0 1 0
20 "4x-1" "x,z,-y" 1 0 0 0 0 1 0 -1 0
21 "2-xz" "-z,-y,-x" 0 0 -1 0 -1 0 -1 0 0
22 "4y-1" "-z,y,x" 0 0 -1 0 1 0 1 0 0
23 "2xz" "z,-y,x" 0 0 1 0 -1 0 1 0 0
24 "4y" "z,y,-x" 0 0 1 0 1 0 -1 0 0
25 "-1" "-x,-y,-z" -1 0 0 0 -1 0 0 0 -1
26 "mx" "-x,y,z" -1 0 0 0 1 0 0 0 1
27 "my" "x,-y,z" 1 0 0 0 -1 0 0 0 1
28 "mz" "x,y,-z" 1 0 0 0 1 0 0 0 -1
29 "-3xyz-1" "-y,-z,-x" 0 -1 0 0 0 -1 -1 0 0
30 "-3xy-z" "-y,z,x" 0 -1 0 0 0 1 1 0 0
31 "-3-xyz" "y,-z,x" 0 1 0 0 0 -1 1 0 0
32 "-3x-yz" "y,z,-x" 0 1 0 0 0 1 -1 0 0
33 "-3xyz" "-z,-x,-y" 0 0 -1 -1 0 0 0 -1 0
34 "-3x-yz-1" "-z,x,y" 0 0 -1 1 0 0 0 1 0
35 "-3xy-z-1" "z,-x,y" 0 0 1 -1 0 0 0 1 0
36 "-3-xyz-1" "z,x,-y" 0 0 1 1 0 0 0 -1 0
37 "m-xy" "y,x,z" 0 1 0 1 0 0 0 0 1
38 "-4z" "y,-x,-z" 0 1 0 -1 0 0 0 0 -1
39 "-4z-1" "-y,x,-z" 0 -1 0 1 0 0 0 0 -1
40 "mxy" "-y,-x,z" 0 -1 0 -1 0 0 0 0 1
41 "m-yz" "x,z,y" 1 0 0 0 0 1 0 1 0
42 "myz" "x,-z,-y" 1 0 0 0 0 -1 0 -1 0
43 "-4x" "-x,z,-y" -1 0 0 0 0 1 0 -1 0
44 "-4x-1" "-x,-z,y" -1 0 0 0 0 -1 0 1 0
45 "m-xz" "z,y,x" 0 0 1 0 1 0 1 0 0
46 "-4y-1" "z,-y,-x" 0 0 1 0 -1 0 -1 0 0
47 "mxz" "-z,y,-x" 0 0 -1 0 1 0 -1 0 0
48 "-4y" "-z,-y,x" 0 0 -1 0 -1 0 1 0 0
1 "1" "x,y,z" 1 0 0 0 1 0 0 0 1
2 "6z" "x-y,x,z" 1 -1 0 1 0 0 0 0 1
3 "3z" "-y,x-y,z" 0 -1 0 1 -1 0 0 0 1
4 "2z" "-x,-y,z" -1 0 0 0 -1 0 0 0 1
5 "3z-1" "-x+y,-x,z" -1 1 0 -1 0 0 0 0 1
6 "6z-1" "y,-x+y,z" 0 1 0 -1 1 0 0 0 1
7 "2x" "x-y,-y,-z" 1 -1 0 0 -1 0 0 0 -1
8 "21" "x,x-y,-z" 1 0 0 1 -1 0 0 0 -1
9 "2xy" "y,x,-z" 0 1 0 1 0 0 0 0 -1
10 "22" "-x+y,y,-z" -1 1 0 0 1 0 0 0 -1
11 "2y" "-x,-x+y,-z" -1 0 0 -1 1 0 0 0 -1
12 "23" "-y,-x,-z" 0 -1 0 -1 0 0 0 0 -1
13 "-1" "-x,-y,-z" -1 0 0 0 -1 0 0 0 -1
14 "-6z" "-x+y,-x,-z" -1 1 0 -1 0 0 0 0 -1
15 "-3z" "y,-x+y,-z" 0 1 0 -1 1 0 0 0 -1
16 "mz" "x,y,-z" 1 0 0 0 1 0 0 0 -1
17 "-3z-1" "x-y,x,-z" 1 -1 0 1 0 0 0 0 -1
18 "-6z-1" "-y,x-y,-z" 0 -1 0 1 -1 0 0 0 -1
19 "mx" "-x+y,y,z" -1 1 0 0 1 0 0 0 1
20 "m1" "-x,-x+y,z" -1 0 0 -1 1 0 0 0 1
21 "mxy" "-y,-x,z" 0 -1 0 -1 0 0 0 0 1
22 "m2" "x-y,-y,z" 1 -1 0 0 -1 0 0 0 1
23 "my" "x,x-y,z" 1 0 0 1 -1 0 0 0 1
24 "m3" "y,x,z" 0 1 0 1 0 0 0 0 1
)ops";

// Serves head once, then body over and over, up to limit bytes in all.
class Repeating_Buffer : public std::streambuf {
public:
    Repeating_Buffer(std::string head, std::string body, std::size_t limit)
        : head_(std::move(head)), body_(std::move(body)), left_(limit) {
        serve(head_);
    }

protected:
    int_type underflow() override {
        if (gptr() < egptr()) return traits_type::to_int_type(*gptr());
        if (body_.empty() || left_ == 0) return traits_type::eof();
        serve(body_);
        return traits_type::to_int_type(*gptr());
    }

private:
    void serve(std::string& s) {
        const std::size_t n = std::min(s.size(), left_);
        left_ -= n;
        setg(s.data(), s.data(), s.data() + n);
    }

    std::string head_, body_;
    std::size_t left_;
};

void check(bool holds, const char* what) {
    if (!holds) fuzz::invariant_violated("spinsym_database", what);
}

void check_point_ops(const std::vector<ss::Point_Operator_Entry>& table, std::size_t count) {
    check(table.size() == count, "a point-operator table of another size");
    for (const auto& e : table)
        check(e.label.size() == 8 && e.text.size() == 10, "a point-operator text not of its width");
}

void check_operators(const std::vector<ss::Magnetic_Operator>& ops, int bound) {
    for (const auto& op : ops) {
        check(op.point_op >= 1 && op.point_op <= bound, "an operator naming no point operator of its table");
        check(op.time_inversion == 1 || op.time_inversion == -1, "a time inversion not +-1");
        check(op.denominator != 0, "an operator denominator of 0");
    }
}

void check_lattice(const std::vector<ss::Lattice_Translation>& lattice) {
    check(lattice.size() <= static_cast<std::size_t>(ss::max_lattice_translations), "more than 6 lattice translations");
    for (const auto& l : lattice) check(l.denominator != 0, "a lattice denominator of 0");
}

void check_positions(const std::vector<ss::Wyckoff_Site>& sites,
                     const std::vector<std::vector<ss::Wyckoff_Position>>& positions) {
    check(positions.size() == sites.size(), "position lists not one per site");
    for (std::size_t k = 0; k < sites.size() && k < positions.size(); ++k) {
        check(sites[k].position_count >= 0 && sites[k].position_count <= ss::max_site_positions,
              "a site position count outside 0..96");
        check(positions[k].size() == static_cast<std::size_t>(sites[k].position_count),
              "a site whose count differs from its positions");
        for (const auto& p : positions[k]) check(p.denominator != 0, "a position denominator of 0");
    }
}

void check_group(const ss::Magnetic_Space_Group& g) {
    check(g.magnetic_type >= 1 && g.magnetic_type <= 4, "a magnetic type outside 1..4");
    check(g.bns_label.size() == 12 && g.bns_symbol.size() == 14 && g.og_label.size() == 12 &&
              g.og_symbol.size() == 14,
          "a label or symbol not of its width");
    check(g.operator_count >= 0 && g.operator_count <= ss::max_operators, "an operator count outside 0..96");
    check(g.bns_operators.size() == static_cast<std::size_t>(g.operator_count),
          "an operator count that differs from the BNS operators");
    const bool hexagonal = g.og_number[0] >= 143 && g.og_number[0] <= 194;
    const int bound = hexagonal ? ss::hex_point_op_count : ss::nonhex_point_op_count;
    check_operators(g.bns_operators, bound);
    check_lattice(g.bns_lattice);
    check(g.wyckoff_sites.size() <= static_cast<std::size_t>(ss::max_wyckoff_sites), "more than 27 sites");
    for (const auto& s : g.wyckoff_sites) check(s.letter.size() == 1, "a site letter not of one character");
    check_positions(g.wyckoff_sites, g.bns_wyckoff_positions);
    if (g.magnetic_type == 4) {
        check(g.og_bns_transformation.origin_denominator != 0, "a transformation denominator of 0");
        check(g.og_operators.size() == g.bns_operators.size(), "OG operators other in number than BNS ones");
        check_operators(g.og_operators, bound);
        check_lattice(g.og_lattice);
        check_positions(g.wyckoff_sites, g.og_wyckoff_positions);
    } else {
        check(g.og_operators.empty() && g.og_lattice.empty() && g.og_wyckoff_positions.empty(),
              "an OG description in a group not of type 4");
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text = fuzz::as_text(data, size, 65536);
    ss::Magnetic_Database db;
    bool ok = true;
    std::string message = "kept";
    if (!text.empty() && text[0] == '#') {
        std::string_view rest = text;
        fuzz::take_line(rest);
        std::string body(rest);
        if (!body.empty() && body.back() != '\n') body += '\n';
        Repeating_Buffer buffer(point_operator_tables, std::move(body), std::size_t{4} << 20);
        std::istream in(&buffer);
        ss::Read_Magnetic_Database_Stream(in, "x.txt", db, ok, message);
    } else {
        std::istringstream in{std::string(text)};
        ss::Read_Magnetic_Database_Stream(in, "x.txt", db, ok, message);
    }
    if (!ok) {
        check(db.nonhex_point_ops.empty() && db.hex_point_ops.empty() && db.groups.empty(),
              "a failed read that filled the database");
        check(!message.empty() && message.size() <= ss::database_message_width,
              "a failed read without a message of at most 140 characters");
        const bool numbering = message == "Error in numbering of nonhexagonal point operators" ||
                               message == "Error in numbering of hexagonal point operators";
        const bool names_item = (message.rfind("group ", 0) == 0 || message.rfind("non-hexagonal point operator ", 0) == 0 ||
                                 message.rfind("hexagonal point operator ", 0) == 0) &&
                                message.find("(line ") != std::string::npos;
        check(numbering || names_item, "a failed read whose message names no item and line");
        return 0;
    }
    check(message.empty(), "a read that went through with a message");
    check_point_ops(db.nonhex_point_ops, ss::nonhex_point_op_count);
    check_point_ops(db.hex_point_ops, ss::hex_point_op_count);
    check(db.groups.size() == static_cast<std::size_t>(ss::magnetic_group_count), "not 1651 groups");
    for (const auto& g : db.groups) check_group(g);
    // The groups of the input (the first ones; the rest repeat them) through
    // the printout, in both layouts and in a setting of the user's.
    ss::Magnetic_Setting setting;
    setting.matrix = kestrel::core::Mat3<float>::from_rows({{0, 1, 0}, {0, 0, 1}, {1, 0, 0}});  // b,c,a
    setting.origin = {0.25f, 0.0f, 0.5f};
    for (int n = 1; n <= 3; ++n) {
        const ss::Printout_Flags flags{db.groups[static_cast<std::size_t>(n - 1)].og_number[0] >= 143 &&
                                           db.groups[static_cast<std::size_t>(n - 1)].og_number[0] <= 194,
                                       n == 2};
        std::ostringstream out, console;
        ss::write_magnetic_data(db, n, out, n != 1, flags, std::nullopt, console);
        check(!out.str().empty(), "a group printed as nothing");
        ss::write_magnetic_data(db, n, out, false, flags, setting, console);
    }
    return 0;
}
