// SPDX-License-Identifier: GPL-3.0-or-later
#include "kestrel/crystal/p1_distances.hpp"

#include "kestrel/core/fixed_text.hpp"
#include "kestrel/core/format.hpp"
#include "kestrel/core/text_utils.hpp"
#include "kestrel/core/units.hpp"
#include "kestrel/crystal/crystal_state.hpp"
#include "kestrel/crystal/distance_report.hpp"

#include <algorithm>
#include <array>
#include <climits>
#include <cmath>
#include <new>
#include <string_view>
#include <unordered_map>

namespace kestrel::crystal {

namespace {

using symmetry::Space_Group_Data;

constexpr std::string_view long_rule = "    -------------------------------------------------------------------";
constexpr float same_distance = 0.001f;  // distinct-distance test
// The neighbouring matrix holds n^2 counters.
constexpr int max_matrix_atoms = 4096;
// The product is formed in long long, so the check itself cannot overflow: 4096 x 4096 = 16777216
// counters must fit the limit on table entries. Raising max_matrix_atoms past that limit stops the
// build.
static_assert(static_cast<long long>(max_matrix_atoms) * max_matrix_atoms <= Max_Cell_Table_Entries);

// Where the lines go: into records, to a unit (streamed, so a long listing
// is never held whole), or nowhere.
struct Sink {
    // Takes precedence over unit when both are set. With neither set, line() drops its text and
    // callers need no test of their own.
    std::vector<std::string>* records = nullptr;
    std::optional<int> unit;
    bool failed = false;  // a write to the unit failed: nothing more is written

    // A sink with records is active for good, while one on a unit turns inactive at its first
    // failed write and stays so.
    bool active() const noexcept { return records != nullptr || (unit && !failed); }
    void line(std::string_view s) {
        if (records) {
            records->emplace_back(s);
        } else if (unit && !failed) {
            failed = core::unit_write_record(*unit, s) != 0;
        }
    }
    void blank(int n = 1) {
        for (int k = 0; k < n; ++k) line({});
    }
    // One format can give several records, and each goes out as its own line. The values are
    // cleared at the end so that the caller can fill the same vector for the next row; without
    // this a row would start with the values of the one before.
    void write(const core::Format& f, std::vector<core::Fmt_Value>& values) {
        std::vector<std::string> out;
        core::format_write(f, values, out);
        for (const std::string& r : out) line(r);
        values.clear();
    }
};

void put_coords(std::string& line, const Vec3<float>& x) {
    for (float v : x) core::put_fixed(line, v, 8, 4);
}

void put_values(std::vector<core::Fmt_Value>& v, const Vec3<float>& x) {
    for (float c : x) v.emplace_back(static_cast<double>(c));
}

// Two empty lines, the rule, the cut-off and the atom, the rule, four empty
// lines, the column header, two empty lines.
void atom_header(Sink& sink, float d_max, std::string_view label, const Vec3<float>& x,
                 std::string_view column_header) {
    sink.blank(2);
    sink.line(long_rule);
    std::string line = "    Distances less than";
    core::put_fixed(line, d_max, 8, 4);
    line += "  to atom: ";
    line += label;
    put_coords(line, x);
    sink.line(line);
    sink.line(long_rule);
    sink.blank(4);
    sink.line(column_header);
    sink.blank(2);
}

// "  " and the translation as a fraction text of 40 characters.
std::string translation_text(const Vec3<float>& t) {
    std::string text(40, ' ');
    core::Vector_To_Fraction_Text(t, text);
    return "  " + text;
}

// Atoms the arrays of a list really hold (a released list keeps its count).
int atoms_held(const Atom_List& list) noexcept {
    // A negative count becomes 0, and the INT_MAX bound keeps the cast to int in range. A list
    // with Num_Atoms 10 whose Atoms array is empty gives 0, so no loop over the result reads past
    // the array.
    return static_cast<int>(std::min<std::size_t>(static_cast<std::size_t>(std::max(list.Num_Atoms, 0)),
                                                  std::min<std::size_t>(list.Atoms.size(), INT_MAX)));
}

// ---------------------------------------------------------------------------
// P1_dist

// The distinct distances, with an index of the entries by distance in steps
// of the tolerance so that each test looks only at entries that can be
// within it (the outcome is that of a scan of the whole list).
class Distinct_Distances {
public:
    // Keeps a reference to the table, which must outlive this object. The room is the number of
    // entries that both Dist_List and Dist_Labels can hold, as add() writes to the two at the same
    // position.
    Distinct_Distances(Cell_Atom_Table& table, std::size_t room) : t_(table), room_(room) {}

    int count() const noexcept { return static_cast<int>(count_); }

    // False when d is new and the list has no room for it.
    bool add(float d, std::string_view label1, std::string_view label2) {
        // A distance of 1.2345 falls in bucket 1234, so buckets 1232 to 1236 are searched.
        // Distances within the tolerance lie at most one bucket apart; the second bucket on each
        // side allows for rounding in the single-precision difference. A pair in which either
        // label lacks "_" skips the search and takes a new entry.
        const long long key = bucket(d);
        // Two prefixes can match an entry only when both labels carry "_".
        if (label1.find('_') != std::string_view::npos && label2.find('_') != std::string_view::npos) {
            for (long long b = key - 2; b <= key + 2; ++b) {
                const auto it = index_.find(b);
                if (it == index_.end()) continue;
                for (std::size_t e : it->second)
                    if (std::fabs(d - t_.Dist_List[e]) <= same_distance &&
                        Same_Label_Prefix(label1, label2, std::string_view(t_.Dist_Labels[e]).substr(0, 8)))
                        return true;
            }
        }
        // Tested only after the search for a match, so a distance already listed is still accepted
        // when the list is full.
        if (count_ >= room_) return false;
        t_.Dist_List[count_] = d;
        t_.Dist_Labels[count_] = core::fixed(Join_Labels(label1, label2), 20);
        // The index holds positions, not distances: the test above reads distance and labels back
        // from the table. Entries below count_ must therefore stay in place while this object is
        // in use.
        index_[key].push_back(count_);
        ++count_;
        return true;
    }

private:
    static long long bucket(float d) noexcept {
        // The division is done in double, since a float quotient of a large distance could land in
        // the wrong bucket.
        return static_cast<long long>(std::floor(static_cast<double>(d) / same_distance));
    }
    Cell_Atom_Table& t_;
    std::size_t room_;
    std::size_t count_ = 0;
    std::unordered_map<long long, std::vector<std::size_t>> index_;
};

// The atoms whose per-atom and neighbour arrays are all present; -1 when the
// table holds fewer than its Num_Atoms (message set).
int checked_atom_count(const Cell_Atom_Table& t) {
    // The per-atom arrays are compared by size and the neighbour arrays by columns, one column for
    // each atom; the smallest of the six decides. A negative Num_Atoms counts as 0, which is a
    // valid empty table and differs from the -1 of a refusal.
    const int n = std::max(t.Num_Atoms, 0);
    const std::size_t held = std::min({t.Labels.size(), t.Coords.size(), t.Nb_Count.size(),
                                       static_cast<std::size_t>(t.Nb_Index.cols()),
                                       static_cast<std::size_t>(t.Nb_Dist.cols()),
                                       static_cast<std::size_t>(t.Nb_Shift.cols())});
    if (static_cast<std::size_t>(n) > held) {
        Set_Geometry_Error("P1_dist: the cell atom table holds " + std::to_string(held) + " atoms, not " +
                           std::to_string(n));
        return -1;
    }
    if (n > max_matrix_atoms) {
        Set_Geometry_Error("P1_dist: " + std::to_string(n) + " atoms exceed the neighbouring matrix (at most " +
                           std::to_string(max_matrix_atoms) + " atoms)");
        return -1;
    }
    return n;
}

// Prints the top left n by n part with numbering from 1. The five blanks that open the header
// match the three-digit row number and two blanks of each row, so the column numbers stand above
// their counters.
void matrix_records(Sink& sink, const core::Matrix<int>& m, int n) {
    sink.blank(2);
    sink.line(" -------------------");
    sink.line(" Neighbouring matrix");
    sink.line(" -------------------");
    sink.blank();
    std::string line = "     ";
    for (int k = 1; k <= n; ++k) core::put_int(line, k, 3);
    sink.line(line);
    sink.blank();
    for (int k = 0; k < n; ++k) {
        line.clear();
        core::put_int(line, k + 1, 3);
        line += "  ";
        for (int l = 0; l < n; ++l) core::put_int(line, m(k, l), 3);
        sink.line(line);
    }
    sink.blank();
}

// Fills the table and, if the sink is active, prints as it goes: one search per atom, whose
// visitor counts, stores and lists each image. Errors are reported through the geometry error
// state. After an error in the search, the table keeps what was stored up to then, but Dist_Count
// and the Nb_Count of the current atom are not updated.
void p1_dist_listing(float d_max, const Crystal_Cell& cell, const Space_Group_Data& group,
                     Cell_Atom_Table& t, Sink& sink, core::Matrix<int>* matrix_out) {
    Clear_Geometry_Error();
    const int n = checked_atom_count(t);
    if (n < 0) return;
    // The three neighbour arrays share one slot number, so the shortest of them sets how many
    // neighbours an atom can have.
    const long long slots =
        std::min({t.Nb_Index.rows(), t.Nb_Dist.rows(), static_cast<std::ptrdiff_t>(t.Nb_Shift.rows())});
    // For d_max = 3 the limit is 45; a table with only 30 slots lowers the bound to 30.
    const long long bound = std::min<long long>(slots, P1_Dist_Neighbour_Limit(d_max));
    const std::size_t room = std::min(t.Dist_List.size(), t.Dist_Labels.size());

    core::Matrix<int> local;
    // The counters are needed even if the caller wants no matrix, because the listing prints them.
    // The assignment below replaces whatever the caller's matrix held, but comes after the atom
    // check, so a refused table leaves it as it was.
    core::Matrix<int>& matrix = matrix_out ? *matrix_out : local;
    matrix = core::Matrix<int>(n, n);
    Distinct_Distances distinct(t, room);

    Image_Search_Settings settings;
    // The search leaves out the operators of the group, and the rows below accordingly have no
    // operator column, unlike those of print_distances_listing.
    settings.with_operators = false;
    settings.range_margin = 3.0f;
    const Image_Search_Plan plan = Make_Image_Search_Plan(d_max, cell, group, settings);
    // A view of the table's own coordinates, limited to the n checked atoms. The visitor writes to
    // other arrays of the table; resizing Coords during the search would leave this view dangling.
    const std::span<const Vec3<float>> coords(t.Coords.data(), static_cast<std::size_t>(n));
    std::vector<std::string> labels(static_cast<std::size_t>(n));
    for (int j = 0; j < n; ++j) labels[j] = core::fixed(t.Labels[j], 6);

    // The values must be added in the order of these descriptors. With 6-character labels the
    // translation text starts at column 41 and is 42 characters long, but t62 moves back to column
    // 62, so the coordinates overwrite its end and 19 characters of the fraction text remain.
    const core::Format row("(a,2i4,a,a,a,a,a,f10.4,a,t62,3F8.4)");
    std::vector<core::Fmt_Value> values;
    std::vector<Vec3<float>> found;
    // Read once before the loop: if the unit fails later, the lines are dropped but the table is
    // still filled to the end.
    const bool printing = sink.active();

    for (int j = 0; j < n; ++j) {
        const Vec3<float>& x0 = coords[j];
        const std::string& label1 = labels[j];
        if (printing)
            atom_header(sink, d_max, label1, x0,
                        " Orig. extr.                    Distance     tx   ty   tz       x_ext   y_ext   z_ext");
        long long c = 0;
        // Set by the visitor when it stops on an error, so that the code after the search can tell
        // this from a normal end.
        bool failed = false;
        const auto visit = [&](const Image_Candidate& im) {
            const std::string& label2 = labels[im.other];
            if (printing) {
                const std::string tail = translation_text(im.translation);
                values.emplace_back(std::string_view(" "));
                values.emplace_back(static_cast<long long>(j + 1));
                values.emplace_back(static_cast<long long>(im.other + 1));
                values.emplace_back(std::string_view("   ("));
                values.emplace_back(std::string_view(label1));
                values.emplace_back(std::string_view(")-("));
                values.emplace_back(std::string_view(label2));
                values.emplace_back(std::string_view("):"));
                values.emplace_back(static_cast<double>(im.distance));
                values.emplace_back(std::string_view(tail));
                put_values(values, im.position);
                sink.write(row, values);
            }
            ++matrix(j, im.other);
            ++c;
            // Tested before the slot is written: c is already raised, so the slot c - 1 stays
            // below bound. With a bound of 45, image 46 stops the search with nothing stored for
            // it, though the matrix has counted it.
            if (c > bound) {
                Set_Geometry_Error("Too many connected atoms! in sub. P1_dist");
                failed = true;
                return Image_Verdict::Stop;
            }
            const std::ptrdiff_t s = static_cast<std::ptrdiff_t>(c - 1);
            // Atom numbers are stored from 1, while the slot and the column count from 0.
            t.Nb_Index(s, j) = im.other + 1;
            t.Nb_Dist(s, j) = im.distance;
            t.Nb_Shift(s, j) = im.translation;
            if (!distinct.add(im.distance, label1, label2)) {
                Set_Geometry_Error("P1_dist: more distinct distances than the cell atom table holds (" +
                                   std::to_string(room) + ")");
                failed = true;
                return Image_Verdict::Stop;
            }
            return Image_Verdict::Accept;
        };
        Search_Images(plan, x0, coords, visit, found);
        if (failed) return;
        t.Nb_Count[j] = static_cast<int>(c);
    }
    // Set only once all atoms have been searched, so an error on the way leaves the earlier count.
    t.Dist_Count = distinct.count();
    if (printing) matrix_records(sink, matrix, n);
}

// ---------------------------------------------------------------------------
// Print_Distances

// The operators first..last as listing lines, through the distance listing's layout.
void operator_lines_listing(Sink& sink, const Space_Group_Data& group, int first, int last) {
    std::vector<std::string> lines;
    symmetry_operator_lines(group, first, last, lines);
    for (const std::string& l : lines) sink.line(l);
}

// Image tests of the search: the candidates (per axis the translations that
// can pass the plane test, the reach d_max a*_i both ways plus a centring
// vector and rounding, at most the plan's box), and the duplicate tests, each
// image kept against those kept before it for its pair (about R nv 4/3 pi
// d_max^3 / V of them).
double search_size(const Image_Search_Plan& plan, const Crystal_Cell& cell, int n, int ops) {
    // With d_max = 3, a reciprocal length of 0.1 and a half range of 3, the reach is 0.3 and the
    // axis counts min(7, 1 + 4) = 5 translations. A reach that is not finite falls back to the
    // whole box.
    double cells = 1.0;
    for (int m = 0; m < 3; ++m) {
        const double box = 2.0 * plan.half_range[m] + 1.0;
        const double reach = static_cast<double>(plan.d_max) * cell.Recip_Lengths[m];
        cells *= std::isfinite(reach) ? std::min(box, std::ceil(2.0 * std::max(reach, 0.0)) + 4.0) : box;
    }
    const double images = std::max(ops, 1) * static_cast<double>(plan.centrings.size());
    const double d = std::isfinite(plan.d_max) ? std::max(static_cast<double>(plan.d_max), 0.0) : 0.0;
    // Testing each kept image against those before it takes about half the square of their number:
    // 10 kept images cost about 50 tests. The work is all in double, so large atom counts cannot
    // overflow.
    const double kept = std::min(images * cells, images * 4.18879 * d * d * d * cell.Recip_Volume);
    return static_cast<double>(n) * n * (images * cells + 0.5 * kept * kept);
}

// The size of the search is estimated before the first line is written, so a refused cut-off
// leaves the sink untouched. Nothing is stored here but the listing, which is why a failed unit
// ends the work, whereas p1_dist_listing carries on.
void print_distances_listing(float d_max, const Crystal_Cell& cell, const Space_Group_Data& group,
                             const Atom_List& atoms, Sink& sink) {
    // The operators combined with the inversion follow the first
    // Reduced_Op_Count ones in every centric group, centre at the origin (2)
    // or away from it (0).
    const int reduced = std::max(group.Reduced_Op_Count, 0);
    const bool centric = group.Centre_Kind == 0 || group.Centre_Kind == 2;
    // Doubling in long long avoids overflow, and the cap keeps the count within the operators
    // present. A centric group with 4 reduced operators and 8 in its list gives 8, and the listing
    // below shows numbers 5 to 8.
    const int r = static_cast<int>(
        std::min<long long>(centric ? 2LL * reduced : reduced, static_cast<long long>(group.Operators.size())));
    const int n = atoms_held(atoms);

    Image_Search_Settings settings;
    settings.op_count = r;
    settings.range_margin = 1.0f;
    const Image_Search_Plan plan = Make_Image_Search_Plan(d_max, cell, group, settings);
    const double size = search_size(plan, cell, n, r);
    if (size > Print_Distances_Max_Search) {
        Set_Geometry_Error("Print_Distances: a cut-off of " +
                           std::string(core::trim(core::fmt_general(d_max, 14, 6))) + " angstroms needs " +
                           std::string(core::trim(core::fmt_general(size, 14, 6))) +
                           " image tests, beyond the limit of 2^32");
        return;
    }

    if (centric) {
        sink.line(" => Symmetry operators combined with inversion centre:");
        operator_lines_listing(sink, group, reduced + 1, r);
    }

    std::vector<Vec3<float>> coords(static_cast<std::size_t>(n));
    std::vector<std::string> labels(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i) {
        coords[i] = atoms.Atoms[i].Coords;
        labels[i] = core::fixed(atoms.Atoms[i].Label, 5);
    }
    // Laid out like the row of p1_dist_listing with one more integer, the operator number, and
    // labels of 5 characters. The coordinates start at column 66, again over the end of the
    // translation text.
    const core::Format row("(a,3i4,a,a,a,a,a,f10.4,a,t66,3F8.4)");
    std::vector<core::Fmt_Value> values;
    std::vector<Vec3<float>> found;
    for (int j = 0; j < n; ++j) {
        if (!sink.active()) return;  // the unit refused a line
        const std::string& label1 = labels[j];
        atom_header(sink, d_max, label1, coords[j],
                    " Orig. extr. p.equiv.           Distance     tx   ty   tz       x_ext   y_ext   z_ext");
        const auto visit = [&](const Image_Candidate& im) {
            const std::string tail = translation_text(im.translation);
            values.emplace_back(std::string_view(" "));
            values.emplace_back(static_cast<long long>(j + 1));
            values.emplace_back(static_cast<long long>(im.other + 1));
            values.emplace_back(static_cast<long long>(im.op_number));
            values.emplace_back(std::string_view("   ("));
            values.emplace_back(std::string_view(label1));
            values.emplace_back(std::string_view(")-("));
            values.emplace_back(std::string_view(labels[im.other]));
            values.emplace_back(std::string_view("):"));
            values.emplace_back(static_cast<double>(im.distance));
            values.emplace_back(std::string_view(tail));
            put_values(values, im.position);
            sink.write(row, values);
            // Ends the search of this atom as soon as a write fails; the test at the top of the
            // loop then ends the listing.
            return sink.active() ? Image_Verdict::Accept : Image_Verdict::Stop;
        };
        Search_Images(plan, coords[j], coords, visit, found);
    }
}

}  // namespace

int P1_Dist_Neighbour_Limit(float d_max) noexcept {
    // Single precision, as the table's slot count is computed.
    const float q = d_max / 1.1f;
    const float spheres = 0.74048f * q * q * q;
    // Written as a negation so that a NaN cut-off also gives 0, along with zero and negative ones.
    if (!(spheres > 0.0f)) return 0;
    // Keeps the tripled count within int, and sends an infinite cut-off to INT_MAX. For d_max = 3
    // the value is about 15.02, which rounds to 15 and gives 45; for 0.8 it is about 0.28, which
    // rounds to 0.
    if (!(spheres < static_cast<float>(INT_MAX / 3))) return INT_MAX;
    return 3 * static_cast<int>(std::lround(spheres));
}

// Earlier contents of records are discarded. After an error the lines written before it remain, so
// the caller should look at the geometry error state and not at whether records is empty.
void P1_Dist_Records(float d_max, const Crystal_Cell& cell, const Space_Group_Data& group,
                     Cell_Atom_Table& table, std::vector<std::string>& records, core::Matrix<int>* matrix) {
    records.clear();
    Sink sink;
    sink.records = &records;
    p1_dist_listing(d_max, cell, group, table, sink, matrix);
}

void P1_dist(float d_max, const Crystal_Cell& cell, const Space_Group_Data& group, Cell_Atom_Table& table,
             std::optional<int> unit) {
    Sink sink;
    // Without a unit, or with one below 1, the sink stays inactive: the table is filled and
    // nothing is printed.
    if (unit && *unit >= 1) sink.unit = *unit;
    p1_dist_listing(d_max, cell, group, table, sink, nullptr);
}

void Print_Distances_Records(float d_max, const Crystal_Cell& cell, const Space_Group_Data& group,
                             const Atom_List& atoms, std::vector<std::string>& records) {
    // Cleared before the search is sized, so a refused cut-off leaves records empty.
    records.clear();
    Sink sink;
    sink.records = &records;
    print_distances_listing(d_max, cell, group, atoms, sink);
}

void Print_Distances(int unit, float d_max, const Crystal_Cell& cell, const Space_Group_Data& group,
                     const Atom_List& atoms) {
    Sink sink;
    sink.unit = unit;
    print_distances_listing(d_max, cell, group, atoms, sink);
}

}  // namespace kestrel::crystal
