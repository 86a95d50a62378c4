// SPDX-License-Identifier: GPL-3.0-or-later
// The iso-surface view: the links file, the frame of the links, the turn of
// the vertices and links, the depth colours and the picture.
#include "iso_surface.hpp"

#include "map_data.hpp"
#include "plot.hpp"
#include "section_geometry.hpp"
#include "section_view.hpp"
#include "settings.hpp"
#include "state.hpp"

#include "kestrel/core/fixed_text.hpp"
#include "kestrel/core/maths.hpp"
#include "kestrel/core/text_numbers.hpp"
#include "kestrel/core/text_utils.hpp"
#include "kestrel/core/text_words.hpp"
#include "kestrel/formats/messages.hpp"
#include "kestrel/gui/gr.hpp"
#include "kestrel/symmetry/sym_op.hpp"

#include <algorithm>
#include <cmath>
#include <fstream>
#include <limits>

namespace kestrel::mapforge {

namespace {

constexpr std::size_t Links_Line_Length = 150;
constexpr int Links_Numbers_Per_Line = 25;
constexpr std::size_t Max_Links_Per_Entry = 10;
// The most notes the error box lists; the rest are counted.
constexpr std::size_t Notes_Shown = 6;

std::vector<std::string>& notes() {
    static std::vector<std::string> n;
    return n;
}

// Steps 4 to 6 of the links: Cartesian, centred on their mean (empty
// entries included, at the origin), and the widened frame around them.
void frame_links() {
    Section_View& v = The_Section_View();
    const std::size_t n = v.Link_Fractional.size();
    // The coordinates are worked out afresh from the fractional ones, so turns, zooms and shifts
    // made in Link_Cartesian are dropped. Reset_Links_Frame rests on this.
    v.Link_Cartesian.resize(n);
    std::array<double, 3> sum{};
    for (std::size_t k = 0; k < n; ++k) {
        v.Link_Cartesian[k] = Transform_Map_Vector(v.Link_Fractional[k]);
        for (std::size_t a = 0; a < 3; ++a) sum[a] += v.Link_Cartesian[k][a];
    }
    for (std::size_t a = 0; a < 3; ++a)
        v.Link_Centre[a] = n == 0 ? 0.0f : static_cast<float>(sum[a] / static_cast<double>(n));
    for (auto& c : v.Link_Cartesian)
        for (std::size_t a = 0; a < 3; ++a) c[a] -= v.Link_Centre[a];
    std::vector<float> xs, ys;
    xs.reserve(n);
    ys.reserve(n);
    for (const auto& c : v.Link_Cartesian) {
        xs.push_back(c[0]);
        ys.push_back(c[1]);
    }
    Iso_Set_Frame(xs, ys, true);
}

void select_colour(int number) { Use_Palette_Colour(number); }

}  // namespace

const std::vector<std::string>& Links_File_Notes() { return notes(); }

// Slots 0 and 2 of Cartesian_Box take the low and high x, slots 3 and 5 the low and high y; slots
// 1 and 4 are not touched. Draw_Iso_Surface_View makes these the units of the picture, so both
// spans should be greater than zero.
void Iso_Set_Frame(const std::vector<float>& x, const std::vector<float>& y, bool widen) {
    auto& box = The_Section_View().Cartesian_Box;
    auto range = [widen](const std::vector<float>& p, float& lo, float& hi) {
        if (p.empty()) {
            lo = -1.0f, hi = 1.0f;
            return;
        }
        const auto [a, b] = std::minmax_element(p.begin(), p.end());
        lo = *a, hi = *b;
        // A fifth of the width goes on at both ends: 0 to 10 becomes -2 to 12.
        if (widen) {
            const float w = std::fabs(hi - lo);
            lo -= 0.2f * w;
            hi += 0.2f * w;
        }
        // A single point or equal values have no width and get one unit on both sides: 3 to 3
        // becomes 2 to 4. The negated test also catches a NaN width.
        if (!(hi - lo > 0.0f)) lo -= 1.0f, hi += 1.0f;
    };
    range(x, box[0], box[2]);
    range(y, box[3], box[5]);
}

// Works in two passes: the first places the entries and copies their links, the second drops links
// to entry numbers that do not exist. Faulty entries are noted and left empty, and the reading
// goes on. With fewer than two lines, or a file that does not open, the links already held are
// left as they are.
void Read_Links_File() {
    notes().clear();
    const std::string file = std::string(core::trim(The_Mapforge_State().Job_Code)) + ".enl";
    int lines = 0;
    core::Count_File_Lines(file, lines);
    if (lines < 2) return;
    std::ifstream in(file);
    if (!in) return;

    Section_View& v = The_Section_View();
    const Map_Data& map = The_Map_Data();
    // One line is taken to be a '!' comment. In a file of 5 lines with two comments n is 4 and
    // three entries are read, so the fourth stays empty.
    const int n = lines - 1;
    v.Link_Count = n;
    v.Links.assign(static_cast<std::size_t>(n), Link_Entry{});
    v.Link_Fractional.assign(static_cast<std::size_t>(n), core::Vec3<float>{});
    v.Link_Cartesian.assign(static_cast<std::size_t>(n), core::Vec3<float>{});

    const int atoms = std::min(map.Atoms.Num_Atoms, static_cast<int>(map.Atoms.Atoms.size()));
    const int operators = static_cast<int>(map.Space_Group.Operators.size());
    auto note = [&](int line, const std::string& what) {
        notes().push_back("Links file " + file + ", line " + std::to_string(line) + ": " + what);
    };

    // Links are checked once all entries are known: an entry number must
    // name one of the N entries.
    std::array<float, Links_Numbers_Per_Line> values{};
    std::array<int, Links_Numbers_Per_Line> integers{};
    std::vector<int> entry_line(static_cast<std::size_t>(n), 0);
    int k = 0;
    int line_number = 0;
    for (std::string line; std::getline(in, line);) {
        ++line_number;
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.size() > Links_Line_Length) line.resize(Links_Line_Length);
        const std::string_view text = core::trim(line);
        if (!text.empty() && text.front() == '!') continue;
        if (k >= n) {
            note(line_number, "more entry lines than the file's line count allows; ignored");
            continue;
        }
        // The entry number is used up before the line is checked. A bad or blank line therefore
        // still takes its place, and the links of other entries, which go by number, keep pointing
        // to the right ones.
        const std::size_t e = static_cast<std::size_t>(k++);
        entry_line[e] = line_number;
        if (text.empty()) continue;  // an empty entry, as an extra comment line leaves one
        int count = 0;
        const bool read = core::GETNUM(text, core::VecView<float>(values.data(), values.size()),
                                       core::VecView<int>(integers.data(), integers.size()), count);
        // A failed read passes when all 25 slots were filled; the numbers in hand are then used.
        if (!read && count < Links_Numbers_Per_Line) {
            note(line_number, "\"" + std::string(text) + "\" is not a list of numbers; entry ignored");
            continue;
        }
        if (count < 2) {
            note(line_number, "an entry needs an atom and an operator number; entry ignored");
            continue;
        }
        // A line gives atom, operator, number of links and then the linked entries, counted from
        // 1. "3 2 2 5 7" is atom 3 moved by operator 2, linked to entries 5 and 7.
        const int atom = integers[0], op = integers[1];
        if (atom < 1 || atom > atoms) {
            note(line_number, "atom number " + std::to_string(atom) + " is not one of the map's " +
                                  std::to_string(atoms) + " atoms; entry ignored");
            continue;
        }
        if (op < 1 || op > operators) {
            note(line_number, "operator number " + std::to_string(op) + " is not one of the group's " +
                                  std::to_string(operators) + " operators; entry ignored");
            continue;
        }
        Link_Entry& entry = v.Links[e];
        entry.atom = atom;
        v.Link_Fractional[e] = symmetry::Apply_Sym_Op(map.Space_Group.Operators[static_cast<std::size_t>(op - 1)],
                                                      map.Atoms.Atoms[static_cast<std::size_t>(atom - 1)].Coords);
        int m = count >= 3 ? integers[2] : 0;
        if (m < 0) {
            note(line_number, "a negative number of links; no links kept");
            m = 0;
        }
        if (m > count - 3) {
            note(line_number, std::to_string(m) + " links announced, " + std::to_string(count - 3) + " given");
            m = count - 3;
        }
        if (m > static_cast<int>(Max_Links_Per_Entry)) {
            note(line_number, "more than 10 links; those past the tenth ignored");
            m = static_cast<int>(Max_Links_Per_Entry);
        }
        entry.count = m;
        for (int j = 0; j < m; ++j) entry.links[static_cast<std::size_t>(j)] = integers[static_cast<std::size_t>(3 + j)];
    }
    core::Clear_Text_Error();

    for (std::size_t e = 0; e < v.Links.size(); ++e) {
        Link_Entry& entry = v.Links[e];
        // The list is closed up in place; kept never runs ahead of j, so no unread link is
        // overwritten. With n = 4 the links 2, 99, 3 become 2, 3 with a count of 2, and the slots
        // behind them are set to 0.
        int kept = 0;
        for (int j = 0; j < entry.count; ++j) {
            const int to = entry.links[static_cast<std::size_t>(j)];
            if (to < 1 || to > n) {
                note(entry_line[e], "link to entry " + std::to_string(to) + " outside 1.." + std::to_string(n) +
                                        "; link ignored");
                continue;
            }
            entry.links[static_cast<std::size_t>(kept++)] = to;
        }
        for (std::size_t j = static_cast<std::size_t>(kept); j < entry.links.size(); ++j) entry.links[j] = 0;
        entry.count = kept;
    }

    frame_links();
    v.Links_Loaded = true;

    if (!notes().empty()) {
        std::string text = "Some entries of the links file " + file + " were ignored:";
        for (std::size_t i = 0; i < std::min(notes().size(), Notes_Shown); ++i) text += "\n" + notes()[i];
        if (notes().size() > Notes_Shown)
            text += "\n(and " + std::to_string(notes().size() - Notes_Shown) + " more)";
        formats::Error_Message(text);
    }
}

// Puts the links back unturned, centred on their own mean, and fits the frame to them. Call it
// before Build_Iso_Surface, which reads the centre, and before Apply_Iso_Rotation.
void Reset_Links_Frame() {
    if (!The_Section_View().Links_Loaded) return;
    frame_links();
}

// Multiplies by the whole accumulated rotation, so links and vertices must both be fresh and
// unturned when it is called; a second call would turn them again. It leaves frame and rotation
// alone.
void Apply_Iso_Rotation() {
    Section_View& v = The_Section_View();
    const core::Mat3<float>& r = v.Iso_Rotation;
    auto turn = [&r](float& x, float& y, float& z) {
        const float a = x, b = y, c = z;
        x = r(0, 0) * a + r(0, 1) * b + r(0, 2) * c;
        y = r(1, 0) * a + r(1, 1) * b + r(1, 2) * c;
        z = r(2, 0) * a + r(2, 1) * b + r(2, 2) * c;
    };
    if (v.Links_Loaded)
        for (auto& c : v.Link_Cartesian) turn(c[0], c[1], c[2]);
    const std::size_t used = std::min(v.Iso_Vertices.size(), static_cast<std::size_t>(std::max(0, v.Iso_Vertex_Count)));
    for (std::size_t i = 0; i < used; ++i) turn(v.Iso_Vertices[i].x, v.Iso_Vertices[i].y, v.Iso_Vertices[i].z);
}

// Runs linearly from 95 at the minimum to 83 at the maximum. With a range of 0 to 4 the value 1
// gives (1 x 83 + 3 x 95) / 4 = 92.
int Depth_Colour_Index(float value, float minimum, float maximum) {
    // In double, so that the ends give exactly 95 and 83 before truncation.
    const double v = value, lo = minimum, hi = maximum;
    const double width = hi - lo;
    // A flat surface or a value that is not finite gets 89, the middle of 83 and 95, and a
    // division by zero is avoided.
    if (!(std::fabs(width) > 0.0) || !std::isfinite(v)) return 89;
    const double c = std::min(((v - lo) * 83.0 - (v - hi) * 95.0) / width, 95.0);
    if (!std::isfinite(c)) return 89;
    // Converting a double outside the range of int is undefined, so a far value is raised to the
    // lowest int first.
    return static_cast<int>(std::trunc(std::max(c, static_cast<double>(std::numeric_limits<int>::min()))));
}

// Draws into a bitmap and then puts that on the plot pane: background first, links next, surface
// last, so that later parts lie over earlier ones.
void Draw_Iso_Surface_View() {
    Section_View& v = The_Section_View();
    const int pane = Plot_Pane();
    if (v.Picture_Bitmap == 0)
        v.Picture_Bitmap = gui::WBitmapCreate(std::max(1, gui::Pane_Width(pane)), std::max(1, gui::Pane_Height(pane)));
    gui::IGrSelect(gui::Gr_Select_Bitmap, v.Picture_Bitmap);
    gui::IGrAreaClear();
    {
        // The picture's background is palette colour 0.
        select_colour(0);
        gui::Gr_Fill_Style(gui::Gr_Solid);
        gui::IGrRectangle(0.0, 0.0, 1.0, 1.0);
        gui::Gr_Fill_Style(gui::Gr_Outline);
    }
    const auto& box = v.Cartesian_Box;
    // The arguments are low x, low y, high x, high y. From here drawing is in the frame's
    // Cartesian units, while the background above was given in 0 to 1.
    gui::IGrUnits(box[0], box[3], box[2], box[5]);

    if (v.Links_Loaded) {
        select_colour(120);
        const int n = static_cast<int>(std::min(v.Links.size(), v.Link_Cartesian.size()));
        std::vector<float> depth(static_cast<std::size_t>(n));
        for (int e = 0; e < n; ++e) depth[static_cast<std::size_t>(e)] = v.Link_Cartesian[static_cast<std::size_t>(e)][2];
        std::vector<int> order(static_cast<std::size_t>(n));
        if (n > 0)
            core::SORT(core::VecView<const float>(depth.data(), depth.size()), n,
                       core::VecView<int>(order.data(), order.size()));
        for (int i = 0; i < n; ++i) {
            const int e = order[static_cast<std::size_t>(i)];
            if (e < 0 || e >= n) continue;
            const Link_Entry& entry = v.Links[static_cast<std::size_t>(e)];
            const auto& from = v.Link_Cartesian[static_cast<std::size_t>(e)];
            const int m = std::clamp(entry.count, 0, static_cast<int>(entry.links.size()));
            for (int j = 0; j < m; ++j) {
                const int to = entry.links[static_cast<std::size_t>(j)] - 1;
                if (to < 0 || to >= n) continue;
                const auto& dest = v.Link_Cartesian[static_cast<std::size_t>(to)];
                // A link is drawn from its end with the smaller z, so a pair that name each other
                // gives one line; with equal z both ends draw it.
                if (from[2] <= dest[2]) gui::Gr_Line(from[0], from[1], dest[0], dest[1]);
            }
        }
    }

    const int used = static_cast<int>(std::min(v.Iso_Vertices.size(), static_cast<std::size_t>(std::max(0, v.Iso_Vertex_Count))));
    if (used > 0) {
        // The range is taken from the vertices as they now lie, so the colours follow the depth in
        // the turned view.
        float vmin = v.Iso_Vertices[0].z, vmax = vmin;
        for (int i = 1; i < used; ++i) {
            vmin = std::min(vmin, v.Iso_Vertices[static_cast<std::size_t>(i)].z);
            vmax = std::max(vmax, v.Iso_Vertices[static_cast<std::size_t>(i)].z);
        }
        std::vector<double> px, py;
        px.reserve(4);
        py.reserve(4);
        auto polygon = [&](int first, int count) {
            px.clear();
            py.clear();
            for (int q = first; q < first + count; ++q) {
                px.push_back(v.Iso_Vertices[static_cast<std::size_t>(q)].x);
                py.push_back(v.Iso_Vertices[static_cast<std::size_t>(q)].y);
            }
            gui::Gr_Polygon(px, py);
        };
        // The drawing position after a polygon is its last vertex.
        auto line_to = [&](int from, int to) {
            const Iso_Vertex& a = v.Iso_Vertices[static_cast<std::size_t>(from)];
            const Iso_Vertex& b = v.Iso_Vertices[static_cast<std::size_t>(to)];
            gui::Gr_Line(a.x, a.y, b.x, b.y);
        };
        int g = 0;
        int last_colour = -1;
        while (g < used) {
            const long code = std::lround(v.Iso_Vertices[static_cast<std::size_t>(g)].code);
            // Vertices per group, by code; the sizes must agree with the shapes in the switch
            // below. Code 4 is two triangles and a quadrilateral, 3 + 3 + 4 = 10; code 5 is a
            // triangle and one more point for a line, 3 + 1 = 4.
            static constexpr int sizes[7] = {1, 3, 4, 7, 10, 4, 7};
            const int size = code >= 1 && code <= 6 ? sizes[code] : 1;
            // A vertex without a known code starts no group and is stepped over by itself.
            if (size == 1) {
                ++g;
                continue;
            }
            // A group that would run past the vertices in use is not drawn.
            if (g + size > used) break;
            const int colour = Depth_Colour_Index(v.Iso_Vertices[static_cast<std::size_t>(g)].z, vmin, vmax);
            if (colour != last_colour) {
                select_colour(colour);
                last_colour = colour;
            }
            switch (code) {
                case 1: polygon(g, 3); break;
                case 2: polygon(g, 4); break;
                case 3: polygon(g, 3), polygon(g + 3, 4); break;
                case 4: polygon(g, 3), polygon(g + 3, 3), polygon(g + 6, 4); break;
                case 5: polygon(g, 3), line_to(g + 2, g + 3); break;
                case 6: polygon(g, 3), polygon(g + 3, 3), line_to(g + 5, g + 6); break;
                default: break;
            }
            g += size;
        }
    }

    select_colour(120);
    // The bitmap has been the drawing target so far; the pane is selected before the bitmap is
    // put, so that it lands there.
    gui::IGrSelect(gui::Gr_Select_Pane, pane);
    gui::WBitmapPut(v.Picture_Bitmap);
}

}  // namespace kestrel::mapforge
