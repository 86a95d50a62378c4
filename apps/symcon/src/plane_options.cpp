// SPDX-License-Identifier: GPL-3.0-or-later
// The screens of the geometry options that work in one lattice plane or
// zone: planes meeting a plane along a zone axis, the planes of a zone with
// their special angles, and the indexing of the edges of a trapezoidal or
// polygonal face. The searches themselves are in zone_planes.cpp and
// trapezoid.cpp; the lattice vectors of a plane in plane_vectors.cpp.
#include <algorithm>
#include <array>
#include <cmath>
#include <span>
#include <string>
#include <vector>

#include "geometry_options.hpp"
#include "kestrel/core/format.hpp"
#include "kestrel/crystal/cell_transform.hpp"
#include "kestrel/crystal/crystal_state.hpp"
#include "plane_search.hpp"
#include "symcon_options.hpp"

namespace kestrel::symcon {

namespace {

// The message texts are shared constants where two or more options use the same wording; a text
// that belongs to one question is written at that question.
constexpr std::string_view No_Cell_Text = " -> The unit cell must be given first !";
constexpr std::string_view Indices_Error_Text = " -> Error in the indices ... retry!";
constexpr int Answer_Width = 80;

// The answer to one question of numbers on one line: given, empty (the
// option returns) or wrong (its message has been written and waited for;
// the option starts again).
enum class Answer { Given, Empty, Wrong };

// The caller's read runs while the arguments are evaluated, so the values are already filled when
// this is called; here the outcome only becomes an Answer. The wait after the message matters
// because Wrong sends the options back to a loop whose first step clears the screen.
Answer answer_of(Symcon_Screen& screen, bool read, std::string_view error) {
    if (read) return Answer::Given;
    screen.Line(error);
    screen.Wait();
    return Answer::Wrong;
}

// The length of the span tells the reader how many numbers the line is to give: a Vec3 asks for
// three, a span over a single int for one. Emptiness is tested before reading, so a bare return is
// never reported as an error and leaves values as they were.
Answer Ask_Numbers(Symcon_Screen& screen, std::string_view prompt, std::span<int> values,
                   std::string_view error) {
    const std::string f = screen.Ask(prompt, Answer_Width);
    if (Is_Empty(f)) return Answer::Empty;
    return answer_of(screen, Read_Line_Integers(Left_Adjust(f), values), error);
}

// Same steps for reals. The element type of the span picks the overload, so indices go to the
// integer reader and ranges or spacings to this one. A lone float has to be wrapped by the caller
// as a span of length one.
Answer Ask_Numbers(Symcon_Screen& screen, std::string_view prompt, std::span<float> values,
                   std::string_view error) {
    const std::string f = screen.Ask(prompt, Answer_Width);
    if (Is_Empty(f)) return Answer::Empty;
    return answer_of(screen, Read_Line_Reals(Left_Adjust(f), values), error);
}

// Three fields with nothing between them, so the width must leave room for a sign and a blank.
// With w = 3 an index of -10 fills its field and touches the one before it.
std::string ints(const Vec3<int>& v, int w) {
    return core::fmt_int(v[0], w) + core::fmt_int(v[1], w) + core::fmt_int(v[2], w);
}

// The cell test every option makes once its screen is drawn.
bool cell_given(Symcon_Screen& screen, const Symcon_State& state) {
    // A missing cell ends the option instead of restarting it, since no question asked here could
    // supply one. The cell is held in the state passed in by the caller, not by the option.
    if (state.current_cell.given) return true;
    screen.Line(No_Cell_Text);
    screen.Wait();
    return false;
}

// The plane basis of the library, with its message when it gives none.
void basis_failure(Symcon_Screen& screen, std::string_view text) {
    // The library's own message is added only while its error flag is up. Callers clear that flag
    // just before asking for the basis, otherwise a message left by an earlier calculation could
    // appear here. Waiting and restarting stay with the caller.
    screen.Line(text);
    if (crystal::Cell_Error()) screen.Line(Trim_Right(crystal::Cell_Error_Message()));
}

// The maximum edge length and the angular tolerance of the face options;
// false when either answer is empty (the option returns), and with
// retry set when the length cannot be read.
bool ask_length_and_tolerance(Symcon_Screen& screen, float& n_max, float& tol, bool& retry) {
    // There are three outcomes to tell apart: false means leave the option; true with retry set
    // means start the questions again, the tolerance not having been asked; true with retry clear
    // means that both n_max and tol are usable. A caller must therefore look at retry as well as
    // at the returned value.
    retry = false;
    const std::string f = screen.Ask(
        " => Enter the maximun distance in angstrom for n_uvw (<cr> for exit): ", Answer_Width);
    if (Is_Empty(f)) return false;
    if (!Read_Line_Reals(Left_Adjust(f), std::span<float>(&n_max, 1))) {
        screen.Line(" -> Error in n_max ... retry!");
        screen.Wait();
        retry = true;
        return true;
    }
    const std::string t =
        screen.Ask(" => Angular tolerance in degrees (<cr> for exit): ", Answer_Width);
    if (Is_Empty(t)) return false;
    // An answer that is no number is taken as one degree, and so is any
    // smaller one.
    if (!Read_Line_Reals(Left_Adjust(t), std::span<float>(&tol, 1))) tol = 1.0f;
    // An answer of 0.2 or -3 becomes 1, while 2.5 is kept. The order of the arguments also counts:
    // with 1.0f first, a tolerance that is not a number compares false and gives 1.
    tol = std::max(1.0f, tol);
    return true;
}

// The angle between two edges, typed in free form.
float ask_edge_angle(Symcon_Screen& screen, int i, int j) {
    // The edge numbers serve only to label the prompt. Unlike the questions put through Ask, this
    // one has no exit for an empty answer; the number the screen returns is narrowed to float and
    // used as the angle in degrees.
    screen.Prompt(" => Enter the angle between edge: " + core::fmt_int(i, 2) + " and edge " +
                  core::fmt_int(j, 2) + ": ");
    return static_cast<float>(screen.Read_Free_Real());
}

// Used by both face options, whose vectors are limited by a largest length. The zone option is
// limited by a smallest spacing and so words its own message.
constexpr std::string_view Too_Many_Edges_Text =
    " => Too many lattice vectors in the plane within n_max ... give a smaller n_max!";

}  // namespace

// Collects a plane, a zone axis, an angular range and a smallest spacing, checks how large the
// search would be, then runs it and numbers the hits. A wrong answer starts all the questions
// again on a cleared screen; the function returns only for a missing cell or an empty answer.
void Symcon_Planes_At_Zone_Axis(Symcon_Screen& screen, Symcon_State& state) {
    for (;;) {
        screen.Clear();
        screen.Lines({" ", "                  GENERAL CRYSTALLOGRAPHY CALCULATOR ", " ",
                      "    List of planes intersecting a given one at a particular Zone Axis",
                      "   Forming an angle with the given plane within the interval [ang1,ang2]",
                      "    =================================================================", " ",
                      " "});
        if (!cell_given(screen, state)) return;
        // A reference into the state, not a copy, taken again on each pass. Nothing in the loop
        // changes the cell.
        const crystal::Crystal_Cell& cell = state.current_cell.cell;

        // Declared inside the loop, so each pass starts from zeros and nothing typed before a
        // wrong answer is carried over.
        Vec3<int> p{}, z{};
        // In these switches break leaves only the switch and goes on to the next question, while
        // continue acts on the enclosing loop and starts the option again.
        switch (Ask_Numbers(screen,
                            " => Enter the (hkl) indices of the     Plane (<cr> for exit): ", p,
                            Indices_Error_Text)) {
            case Answer::Empty:
                return;
            case Answer::Wrong:
                continue;
            case Answer::Given:
                break;
        }
        switch (Ask_Numbers(screen,
                            " => Enter the [uvw] indices of the Zone Axis (<cr> for exit): ", z,
                            Indices_Error_Text)) {
            case Answer::Empty:
                return;
            case Answer::Wrong:
                continue;
            case Answer::Given:
                break;
        }
        // The null vector is no direction: no plane meets p along it.
        if (z == Vec3<int>{0, 0, 0}) {
            screen.Line(" -> The zone axis [0 0 0] is not a direction ... retry!");
            screen.Wait();
            continue;
        }
        // The two limits are handed to the search in the order typed, the first as ang1 and the
        // second as ang2.
        std::array<float, 2> range{};
        switch (Ask_Numbers(screen, " => Enter the angular range to consider (<cr> for exit): ",
                            range, " -> Error in ang1-ang2 ... retry!")) {
            case Answer::Empty:
                return;
            case Answer::Wrong:
                continue;
            case Answer::Given:
                break;
        }
        float d_min = 0.0f;
        switch (Ask_Numbers(screen, " => Enter the minimum d-spacing of planes (<cr> for exit): ",
                            std::span<float>(&d_min, 1), " -> Error in dmin ... retry!")) {
            case Answer::Empty:
                return;
            case Answer::Wrong:
                continue;
            case Answer::Given:
                break;
        }
        // The size of the search is known from the cell and d_min alone, so an excessive one is
        // refused before any triplet is tried. The same box is then given to the search, which
        // keeps the tested size and the searched one in step.
        const Zone_Search_Box box = Zone_Search_Bounds(cell, d_min);
        // Written as a negated <= and not as >, so that a count that is not a number would be
        // refused too.
        if (!(box.triplets <= Zone_Search_Limit)) {
            screen.Line(
                " -> Too many planes to search (more than 100000000 index triplets): increase dmin "
                "... retry!");
            screen.Wait();
            continue;
        }
        screen.Line("");
        screen.Line(" => List of planes intersecting (" + ints(p, 3) + ") at the zone axis: [" +
                    ints(z, 3) + "]");
        std::vector<Zone_Plane_Hit> hits;
        Planes_At_Zone_Axis(p, z, range[0], range[1], box, cell, hits);
        // Raised before it is printed, so the list is numbered from 1. With no hits only the
        // heading above appears.
        long long count = 0;
        for (const Zone_Plane_Hit& hit : hits)
            screen.Line("    #" + core::fmt_int(++count, 5) + "  (hkl):" + ints(hit.hkl, 4) +
                        "  Angle:" + core::fmt_fixed(hit.angle, 9, 3) + " degrees");
        screen.Free_Line(" ");
        screen.Wait();
    }
}

// Works in stages, each feeding the next: a basis of the lattice plane, the lattice vectors up to
// n_max, the pairs of vectors that go with the angles, and the closing of four edges from those
// pairs. Two size checks stand before the stages that can grow large, and both send the user back
// to give smaller limits.
void Symcon_Trapezoid_Indexing(Symcon_Screen& screen, Symcon_State& state) {
    for (;;) {
        screen.Clear();
        screen.Lines({" ", "        GENERAL CRYSTALLOGRAPHY CALCULATOR ", " ",
                      "          Indexing edges of trapezoids",
                      " ===============================================", " ", " "});
        if (!cell_given(screen, state)) return;
        const crystal::Crystal_Cell& cell = state.current_cell.cell;

        Vec3<int> hkl{};
        const std::string f =
            screen.Ask(" => Enter the (hkl) indices of plane (<cr> for exit): ", Answer_Width);
        if (Is_Empty(f)) return;
        if (!Read_Line_Integers(Left_Adjust(f), hkl)) {
            screen.Line(Indices_Error_Text);
            screen.Wait();
            continue;
        }
        // Three angles are typed, between edges 1-2, 2-3 and 3-4, and stored from index 0.
        std::array<float, 4> ang{};
        for (int e = 1; e <= 3; ++e)
            ang[static_cast<std::size_t>(e - 1)] = ask_edge_angle(screen, e, e + 1);
        // The angles of a quadrilateral add up to 360 degrees, so the fourth follows from the
        // others: 60, 120 and 120 leave 60. It is then used like a typed one, and any error in the
        // three collects in it.
        ang[3] = 360.0f - ang[0] - ang[1] - ang[2];
        float n_max = 0.0f, tol = 1.0f;
        bool retry = false;
        // The returned value and retry are both needed: a true result with retry set means that
        // n_max was not read, and going on would use its initial zero.
        if (!ask_length_and_tolerance(screen, n_max, tol, retry)) return;
        if (retry) continue;

        crystal::Zone_Plane basis;
        bool ok = false;
        // Clears what an earlier calculation may have left, so that the flag read in basis_failure
        // speaks of this call alone.
        crystal::Clear_Cell_Error();
        // The last argument selects the direct lattice, where n_max limits a length in angstrom.
        // The candidate count and the vector list below must be given the same choice, or they
        // would read the basis in the wrong space.
        crystal::Basis_From_Direction(n_max, hkl, cell, basis, ok, true);
        if (!ok) {
            basis_failure(
                screen, " => Problem in getting the basis in the direct plane perpendicular to [" +
                            ints(hkl, 3) + "]*");
            screen.Wait();
            continue;
        }
        screen.Line("");
        screen.Line("    Basis vector-a1: [" + ints(basis.Basis_1, 4) + " ]");
        screen.Line("    Basis vector-a2: [" + ints(basis.Basis_2, 4) + " ]");
        // Done before the list is built, because the number of candidates depends only on the
        // basis, n_max and the cell. The negated comparison also turns away a count that is not a
        // number.
        if (!(Plane_Box_Candidates(basis.Basis_1, basis.Basis_2, n_max, cell, true) <=
              Plane_Option_Box_Limit)) {
            screen.Line(Too_Many_Edges_Text);
            screen.Wait();
            continue;
        }
        Plane_Vector_List list;
        // From here on, edges are referred to by their position in list.vectors. The pair table
        // and the solutions hold these positions, so the list must stay unchanged until the last
        // line is printed.
        Plane_Lattice_Vectors(basis.Basis_1, basis.Basis_2, n_max, cell, list, true);
        std::vector<Edge_Pair> table;
        Trapezoid_Pair_Table(list, ang, tol, table);
        // Closing combines pairs numbered 1 with pairs numbered 3, so the product of the two
        // counts measures the work. The counts are doubles to keep that product from overflowing
        // an int: 40000 times 60000 is 2400000000, beyond 32 signed bits.
        const double firsts = static_cast<double>(std::count_if(
            table.begin(), table.end(), [](const Edge_Pair& e) { return e.number == 1; }));
        const double thirds = static_cast<double>(std::count_if(
            table.begin(), table.end(), [](const Edge_Pair& e) { return e.number == 3; }));
        if (firsts * thirds > Trapezoid_Closing_Limit) {
            screen.Line(
                " => Too many pairs of edges to combine ... give a smaller n_max or tolerance!");
            screen.Wait();
            continue;
        }
        Trapezoid_Result result;
        // With fewer than three vectors or an empty table the search is not called and result
        // stays as constructed.
        if (list.n() >= 3 && !table.empty()) Trapezoid_Closing(list, table, ang, tol, result);
        // This exit has to come before the printing below, which takes the last element of
        // result.improving and so needs at least one.
        if (result.found == 0) {
            screen.Line(" => NO solution! ... increase tolerance?");
            screen.Wait();
            continue;
        }
        // Turns a position in the list into the indices to print. It captures the list by
        // reference and does not check the position.
        const auto vec = [&](int position) {
            return list.vectors[static_cast<std::size_t>(position)].indices;
        };
        const auto pair_text = [&](const std::array<int, 2>& pr) {
            return ints(vec(pr[0]), 3) + " --- " + ints(vec(pr[1]), 3);
        };
        // Seventeen blanks match the text before the first pair: eight characters of label, five
        // of number and four blanks. The other three pairs then line up under it.
        const std::string indent(17, ' ');
        for (const Trapezoid_Solution& s : result.improving) {
            screen.Line("");
            screen.Line("   Sol# " + core::fmt_int(s.number, 5) + "    " + pair_text(s.pairs[0]) +
                        core::fmt_fixed(s.angles[0], 10, 3) +
                        "   R-factor(%)=" + core::fmt_fixed(s.r, 7, 3));
            for (std::size_t k = 1; k < 4; ++k)
                screen.Line(indent + pair_text(s.pairs[k]) + core::fmt_fixed(s.angles[k], 10, 3));
        }
        // The last entry is taken as the best, which relies on the search adding a solution to
        // this list only when it improves on those before.
        const Trapezoid_Solution& best = result.improving.back();
        screen.Line("");
        screen.Line(" -> The best solution is that of number: " + core::fmt_int(best.number, 3) +
                    " of R-Factor(%)=" + core::fmt_fixed(best.r, 7, 3));
        screen.Line("    and " + core::fmt_int(result.equivalent, 2) +
                    " additional equivalent solutions");
        screen.Line("");
        screen.Line("           u  v  w  ---  u  v  w   Angle(Obs)  Angle(Cal)    Obs-Cal");
        screen.Line("");
        // The observed column shows the three typed angles and, in the last row, the one derived
        // from them. The difference keeps its sign: 62.000 observed against 60.500 calculated
        // gives 1.500.
        for (std::size_t k = 0; k < 4; ++k)
            screen.Line(std::string(9, ' ') + pair_text(best.pairs[k]) +
                        core::fmt_fixed(ang[k], 12, 3) + core::fmt_fixed(best.angles[k], 12, 3) +
                        core::fmt_fixed(ang[k] - best.angles[k], 12, 3));
        screen.Line("");
        screen.Wait();
    }
}

// Follows the stages of the trapezoid option for a face with any accepted number of edges, but
// joins the pairs into chains and asks for every angle, the last one included, instead of deriving
// it from the sum.
void Symcon_Polygon_Edge_Indexing(Symcon_Screen& screen, Symcon_State& state) {
    // More edges than a face can show in a lattice plane of a real crystal;
    // the chain search grows quickly with their number.
    constexpr int largest_edge_count = 100;
    for (;;) {
        screen.Clear();
        screen.Lines({" ", "        GENERAL CRYSTALLOGRAPHY CALCULATOR ", " ",
                      "      Zone axis: list of zone planes and angles",
                      " =====================================================", " ", " "});
        if (!cell_given(screen, state)) return;
        const crystal::Crystal_Cell& cell = state.current_cell.cell;

        Vec3<int> hkl{};
        switch (Ask_Numbers(screen, " => Enter the indices of plane (<cr> for exit): ", hkl,
                            Indices_Error_Text)) {
            case Answer::Empty:
                return;
            case Answer::Wrong:
                continue;
            case Answer::Given:
                break;
        }
        int edges = 0;
        const std::string f = screen.Ask(" => Enter the number of edges (<cr> for exit): ", Answer_Width);
        if (Is_Empty(f)) return;
        // A face has three edges at least.
        if (!Read_Line_Integers(Left_Adjust(f), std::span<int>(&edges, 1)) || edges < 3 ||
            edges > largest_edge_count) {
            screen.Line(" -> Error in nedges ... retry!");
            screen.Wait();
            continue;
        }
        std::vector<float> ang(static_cast<std::size_t>(edges));
        // The remainder brings the last edge back to the first: with five edges, e = 4 asks for
        // edges 4 and 5, and e = 5 for edges 5 and 1.
        for (int e = 1; e <= edges; ++e)
            ang[static_cast<std::size_t>(e - 1)] = ask_edge_angle(screen, e, e % edges + 1);
        float n_max = 0.0f, tol = 1.0f;
        bool retry = false;
        if (!ask_length_and_tolerance(screen, n_max, tol, retry)) return;
        if (retry) continue;

        crystal::Zone_Plane basis;
        bool ok = false;
        // As for the trapezoid, the error flag is cleared first and the direct lattice is chosen
        // in all three calls that use the basis.
        crystal::Clear_Cell_Error();
        crystal::Basis_From_Direction(n_max, hkl, cell, basis, ok, true);
        screen.Line("  a1: " + ints(basis.Basis_1, 4));
        screen.Line("  a2: " + ints(basis.Basis_2, 4));
        if (!ok) {
            basis_failure(
                screen, " => Problem in getting the basis in the direct plane perpendicular to [" +
                            ints(hkl, 3) + "]*");
            screen.Wait();
            continue;
        }
        if (!(Plane_Box_Candidates(basis.Basis_1, basis.Basis_2, n_max, cell, true) <=
              Plane_Option_Box_Limit)) {
            screen.Line(Too_Many_Edges_Text);
            screen.Wait();
            continue;
        }
        Plane_Vector_List list;
        Plane_Lattice_Vectors(basis.Basis_1, basis.Basis_2, n_max, cell, list, true);
        const auto vec = [&](int position) {
            return list.vectors[static_cast<std::size_t>(position)].indices;
        };

        screen.Line("    Edge indices    Edge indices     Normal Angle    Compl. Angle");
        screen.Line("    ============    ============     ============     ===========");
        std::vector<Edge_Pair> table;
        Polygon_Pair_Table(list, ang, tol, table);
        // Rows are numbered from 1 in print and from 0 in the table. The solutions below quote the
        // printed number, so the user can find each pair in this list. The last angle is the
        // supplement: 72 is shown with 108.
        for (std::size_t e = 0; e < table.size(); ++e) {
            const Edge_Pair& p = table[e];
            screen.Line("    " + ints(vec(p.i), 4) + "    " + ints(vec(p.j), 4) + "      " +
                        core::fmt_fixed(p.angle, 10, 4) + "      " +
                        core::fmt_fixed(180.0f - p.angle, 10, 4) + "  #" +
                        core::fmt_int(static_cast<long long>(e) + 1, 5));
        }
        std::vector<std::vector<int>> chains;
        // Each chain is a list of table indices. A false result means the search stopped early;
        // the chains found until then are still printed, and the notice follows them.
        const bool complete = Polygon_Chains(list, table, ang, tol, chains);
        screen.Line("");
        screen.Line("    List of solutions:");
        for (std::size_t s = 0; s < chains.size(); ++s) {
            // The table numbers of the pairs, forty to a line.
            std::string line =
                "    Solutions #" + core::fmt_int(static_cast<long long>(s) + 1, 5) + ":";
            for (std::size_t k = 0; k < chains[s].size(); ++k) {
                // The break comes before the 41st number, not after the 40th, so a chain of
                // exactly 40 leaves no empty line behind. A chain of 100 takes lines of 40, 40 and
                // 20.
                if (k > 0 && k % 40 == 0) {
                    screen.Line(line);
                    // Twenty-one blanks are the width of the heading of the first line (fifteen
                    // characters, a number of five and a colon), which keeps the columns aligned.
                    line = std::string(21, ' ');
                }
                line += core::fmt_int(chains[s][k] + 1, 5);
            }
            // Writes what is left since the last break, or the whole chain when it is short.
            screen.Line(line);
            for (const int e : chains[s]) {
                const Edge_Pair& p = table[static_cast<std::size_t>(e)];
                screen.Line(std::string(16, ' ') + ints(vec(p.i), 3) + " --- " + ints(vec(p.j), 3) +
                            core::fmt_fixed(p.angle, 10, 3));
            }
        }
        if (!complete)
            screen.Line(
                " => The search of chains stopped here: too many chains ... give a smaller n_max!");
        screen.Line("");
        screen.Line("    Edge indices      n_uvw(Angstroms)");
        // The complete list, including vectors that entered no pair or chain, with the lengths
        // that n_max was compared against.
        for (const Plane_Vector& v : list.vectors)
            screen.Line("    " + ints(v.indices, 4) + "    " + core::fmt_fixed(v.length, 10, 3));
        screen.Line("");
        screen.Wait();
    }
}

// Lists the angles between the planes of one zone and, when asked, sets those near given values
// beside them. It works in the reciprocal plane perpendicular to the direction, so the limit is a
// smallest d-spacing where the face options have a largest length.
void Symcon_Zone_Axis_Special_Angles(Symcon_Screen& screen, Symcon_State& state) {
    for (;;) {
        screen.Clear();
        screen.Lines({" ", "                   GENERAL CRYSTALLOGRAPHY CALCULATOR ", " ",
                      "      Zone axis: list of zone planes and angles, special angles",
                      " ====================================================================", " ",
                      " "});
        if (!cell_given(screen, state)) return;
        const crystal::Crystal_Cell& cell = state.current_cell.cell;

        Vec3<int> uvw{};
        switch (Ask_Numbers(screen, " => Enter the [uvw] indices of direction (<cr> for exit): ",
                            uvw, Indices_Error_Text)) {
            case Answer::Empty:
                return;
            case Answer::Wrong:
                continue;
            case Answer::Given:
                break;
        }
        // Zero is a valid answer and means no comparison: the special angles and the tolerance are
        // then not asked, and the second table is left out. A negative number acts in the same
        // way.
        int m = 0;
        switch (Ask_Numbers(
            screen, " => Enter the number of special inter-face angles to match (<cr> for exit): ",
            std::span<int>(&m, 1), " -> Error in n_angles ... retry!")) {
            case Answer::Empty:
                return;
            case Answer::Wrong:
                continue;
            case Answer::Given:
                break;
        }
        std::vector<float> specials;
        float tol = 1.0f;
        if (m > 0) {
            for (int k = 1; k <= m; ++k) {
                screen.Prompt(" => Enter the special angle : " + core::fmt_int(k, 2) + ": ");
                specials.push_back(static_cast<float>(screen.Read_Free_Real()));
            }
            const std::string t =
                screen.Ask(" => Angular tolerance in degrees (<cr> for exit): ", Answer_Width);
            // An empty tolerance leaves the option even though the special angles have been typed.
            if (Is_Empty(t)) return;
            // The same rule as in the face options: an unreadable answer counts as one degree, and
            // smaller values are raised to it.
            if (!Read_Line_Reals(Left_Adjust(t), std::span<float>(&tol, 1))) tol = 1.0f;
            tol = std::max(1.0f, tol);
        }
        float d_min = 0.0f;
        switch (Ask_Numbers(screen, " => Enter the minimum d-spacing of planes (<cr> for exit): ",
                            std::span<float>(&d_min, 1), " -> Error in dmin ... retry!")) {
            case Answer::Empty:
                return;
            case Answer::Wrong:
                continue;
            case Answer::Given:
                break;
        }
        crystal::Zone_Plane basis;
        bool ok = false;
        crystal::Clear_Cell_Error();
        // Leaving out the last argument selects the reciprocal lattice. The two calls below that
        // take the basis leave it out as well, and have to agree with this one.
        crystal::Basis_From_Direction(d_min, uvw, cell, basis, ok);
        if (!ok) {
            basis_failure(
                screen,
                " => Problem in getting the basis in the reciprocal plane perpendicular to [" +
                    ints(uvw, 3) + "]");
            screen.Wait();
            continue;
        }
        if (!(Plane_Box_Candidates(basis.Basis_1, basis.Basis_2, d_min, cell) <=
              Plane_Option_Box_Limit)) {
            screen.Line(" => Too many planes in the zone above d_min ... give a larger d_min!");
            screen.Wait();
            continue;
        }
        Plane_Vector_List list;
        Plane_Lattice_Vectors(basis.Basis_1, basis.Basis_2, d_min, cell, list);
        // Face positions become indices through this; both the callback and the table of matches
        // use it.
        const auto vec = [&](int position) {
            return list.vectors[static_cast<std::size_t>(position)].indices;
        };

        screen.Line("    Face indices    Face indices     Normal Angle     Face Angle");
        screen.Line("    ============    ============     ============     ==========");
        std::vector<Special_Match> matches;
        // One pass serves two tables. Each pair is written through the callback as it is found,
        // while the matches are gathered and held back until the first table is complete. With no
        // special angles given, specials is empty.
        Zone_Pair_Angles(
            list, specials, tol,
            [&](int i, int j, float a) {
                // The angle received is the one between the normals, and the face angle is its
                // supplement: 70.5288 is printed with 109.4712.
                screen.Line("    " + ints(vec(i), 4) + "    " + ints(vec(j), 4) + "      " +
                            core::fmt_fixed(a, 10, 4) + "      " +
                            core::fmt_fixed(180.0f - a, 10, 4));
            },
            matches);
        if (m > 0) {
            screen.Lines(
                {"", "    Special angles to compare with calculations",
                 "    ============    ============     ==============     ================",
                 "    Face indices    Face indices     Observed Angle     Calculated Angle",
                 "    ============    ============     ==============     ================"});
            // The match numbers its special angle from 1, as the prompts did, hence the
            // subtraction: k = 1 reads specials[0]. The calculated value beside it is the face
            // angle, not the angle between normals.
            for (const Special_Match& s : matches)
                screen.Line("    " + ints(vec(s.i), 4) + "    " + ints(vec(s.j), 4) + "       " +
                            core::fmt_fixed(specials[static_cast<std::size_t>(s.k - 1)], 10, 4) +
                            "       " + core::fmt_fixed(s.face, 10, 4));
        }
        screen.Line("");
        screen.Wait();
    }
}

}  // namespace kestrel::symcon
