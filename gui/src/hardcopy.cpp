// SPDX-License-Identifier: GPL-3.0-or-later
// The hard-copy writers of the layer: PostScript and DXF made from a display
// list, written as replacements of their files; the other formats handed to
// the backend.
#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <string>

#include "kestrel/core/replacement_file.hpp"
#include "kestrel/gui/backend.hpp"
#include "kestrel/gui/hardcopy.hpp"

namespace kestrel::gui {

namespace {

std::string lower(std::string_view s) {
    std::string t(s);
    for (char& c : t) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    return t;
}

bool blank(std::string_view s) { return s.find_first_not_of(" \t") == std::string_view::npos; }

// A coordinate with two decimals (a hundredth of a pixel), appended fast:
// the plots hold 100,000 points and more.
void num(std::string& out, double v) {
    if (!std::isfinite(v)) v = 0.0;
    std::array<char, 32> b{};
    const auto r = std::to_chars(b.data(), b.data() + b.size(), v, std::chars_format::fixed, 2);
    std::string_view t(b.data(), static_cast<std::size_t>(r.ptr - b.data()));
    // "12.50" -> "12.5", "3.00" -> "3": shorter files, the same numbers.
    if (t.find('.') != std::string_view::npos) {
        while (t.back() == '0') t.remove_suffix(1);
        if (t.back() == '.') t.remove_suffix(1);
    }
    if (t == "-0") t = "0";
    out += t;
}

bool skipped(const Gr_Primitive& p) {
    // A rubber band (exclusive-or) is no part of the picture; a bitmap mark
    // follows the bitmap's own primitives, which the list already holds.
    return p.mode == Gr_Mode::Xor || p.kind == Gr_Kind::Bitmap;
}

// ---- PostScript ---------------------------------------------------------------

// A text as a PostScript string: the UTF-8 sequences of Latin-1 characters
// become their Latin-1 byte (the fonts are re-encoded to ISO Latin-1), other
// bytes outside printable ASCII octal escapes, ( ) \ escaped.
std::string ps_string(std::string_view text) {
    std::string out = "(";
    for (std::size_t i = 0; i < text.size(); ++i) {
        unsigned c = static_cast<unsigned char>(text[i]);
        if ((c == 0xC2 || c == 0xC3) && i + 1 < text.size() &&
            (static_cast<unsigned char>(text[i + 1]) & 0xC0) == 0x80) {
            c = ((c & 0x1Fu) << 6) | (static_cast<unsigned char>(text[i + 1]) & 0x3Fu);
            ++i;
        }
        if (c == '(' || c == ')' || c == '\\') {
            out += '\\';
            out += static_cast<char>(c);
        } else if (c < 32 || c > 126) {
            const char oct[5] = {'\\', static_cast<char>('0' + ((c >> 6) & 7)), static_cast<char>('0' + ((c >> 3) & 7)),
                                 static_cast<char>('0' + (c & 7)), 0};
            out += oct;
        } else {
            out += static_cast<char>(c);
        }
    }
    return out + ")";
}

std::string ps_font(int family, int style) {
    const bool bold = (style & Gr_Bold) != 0, italic = (style & Gr_Italic) != 0;
    switch (family) {
        case Gr_Font_Courier:
            return bold && italic ? "/Courier-BoldOblique-L" : bold ? "/Courier-Bold-L" : italic ? "/Courier-Oblique-L" : "/Courier-L";
        case Gr_Font_Times:
            return bold && italic ? "/Times-BoldItalic-L" : bold ? "/Times-Bold-L" : italic ? "/Times-Italic-L" : "/Times-Roman-L";
        case Gr_Font_Symbol: return "/Symbol";
        default:
            return bold && italic ? "/Helvetica-BoldOblique-L"
                   : bold         ? "/Helvetica-Bold-L"
                   : italic       ? "/Helvetica-Oblique-L"
                                  : "/Helvetica-L";
    }
}

// The dash patterns of the line types, in line widths (as the Qt backend's
// pen styles draw them).
std::string ps_dash(int type, int width) {
    auto pat = [&](std::initializer_list<int> v) {
        std::string s = "[";
        for (int k : v) s += std::to_string(k * width) + ' ';
        return s + "] 0 setdash\n";
    };
    switch (type) {
        case Gr_Dotted: return pat({1, 2});
        case Gr_Dashed: return pat({4, 2});
        case Gr_Dot_Dash: return pat({4, 2, 1, 2});
        case Gr_Dot_Dot_Dash: return pat({4, 2, 1, 2, 1, 2});
        default: return "[] 0 setdash\n";
    }
}

constexpr const char* ps_prolog = R"(%%BeginProlog
/m {moveto} bind def /l {lineto} bind def /s {stroke} bind def
/L {moveto lineto stroke} bind def
/R {setrgbcolor} bind def
/RF {rectfill} bind def /RS {rectstroke} bind def
/EL {/ry exch def /rx exch def /cy exch def /cx exch def
  /mtx matrix currentmatrix def cx cy translate rx ry scale 0 0 1 0 360 arc closepath mtx setmatrix} bind def
/reencode {findfont dup length dict begin {1 index /FID ne {def} {pop pop} ifelse} forall
  /Encoding ISOLatin1Encoding def currentdict end definefont pop} bind def
/Courier-L /Courier reencode /Courier-Bold-L /Courier-Bold reencode
/Courier-Oblique-L /Courier-Oblique reencode /Courier-BoldOblique-L /Courier-BoldOblique reencode
/Helvetica-L /Helvetica reencode /Helvetica-Bold-L /Helvetica-Bold reencode
/Helvetica-Oblique-L /Helvetica-Oblique reencode /Helvetica-BoldOblique-L /Helvetica-BoldOblique reencode
/Times-Roman-L /Times-Roman reencode /Times-Bold-L /Times-Bold reencode
/Times-Italic-L /Times-Italic reencode /Times-BoldItalic-L /Times-BoldItalic reencode
%%EndProlog
)";

void ps_points(std::string& out, const Gr_Primitive& p, double W, double H, bool close) {
    const std::size_t n = p.gx.size();
    for (std::size_t i = 0; i < n; ++i) {
        num(out, p.gx[i] * W);
        out += ' ';
        num(out, p.gy[i] * H);
        // A long path is stroked in pieces of 1000 points that join at
        // their ends: printers limit the length of a path.
        if (i == 0) out += " m\n";
        else if (!close && i % 1000 == 0 && i + 1 < n) out += " l currentpoint s m\n";
        else out += " l\n";
    }
    if (close) out += "closepath\n";
}

void ps_text(std::string& out, const Gr_Primitive& p, double W, double H) {
    if (p.gx.size() != 1) return;
    const double size = std::max(6.0, std::round(p.text_height * H));
    out += "gsave\n" + ps_font(p.font, p.font_style) + " findfont ";
    num(out, size);
    out += " scalefont setfont\n";
    num(out, p.gx[0] * W);
    out += ' ';
    num(out, p.gy[0] * H);
    out += " translate\n";
    const std::string colour = std::to_string(p.colour.red / 255.0) + ' ' + std::to_string(p.colour.green / 255.0) +
                               ' ' + std::to_string(p.colour.blue / 255.0) + " R\n";
    const bool opaque = (p.font_style & Gr_Opaque) != 0;
    const std::string shift = p.justify == 'R' ? " neg" : p.justify == 'C' ? " 2 div neg" : " pop 0";
    auto one = [&](const std::string& str, const std::string& y) {
        // str's width w; moved by the justification along the baseline.
        out += str + " stringwidth pop /w exch def w" + (p.justify == 'L' ? std::string(" pop 0") : shift) +
               " /x exch def\n";
        if (opaque) {
            out += "1 1 1 R x " + y + ' ';
            num(out, -0.25 * size);
            out += " add w ";
            num(out, 1.1 * size);
            out += " RF\n";
        }
        out += colour + "x " + y + " m " + str + " show\n";
        if ((p.font_style & Gr_Underline) != 0) {
            out += "x " + y + ' ';
            num(out, -0.12 * size);
            out += " add m w 0 rlineto ";
            num(out, std::max(1.0, size / 16));
            out += " setlinewidth s\n";
        }
    };
    if (p.stacked) {
        // Upright characters one below the other, each centred, as the
        // screen draws them; the justification along the column.
        const std::string& t = p.text;
        const double line = 1.15 * size;
        const double total = line * static_cast<double>(t.size());
        double y = p.justify == 'R' ? -total : p.justify == 'C' ? -total / 2 : 0.0;
        for (char c : t) {
            std::string ys;
            num(ys, -(y + 0.8 * size));
            const std::string str = ps_string(std::string_view(&c, 1));
            out += str + " stringwidth pop /w exch def w 2 div neg /x exch def\n" + colour + "x " + ys + " m " + str +
                   " show\n";
            y += line;
        }
    } else {
        if (p.angle != 0) {
            num(out, p.angle);
            out += " rotate\n";
        }
        one(ps_string(p.text), "0");
    }
    out += "grestore\n";
}

// A raster image: the cells as one colorimage of 8-bit components, read
// row by row from hexadecimal lines; the image matrix puts row 0 (the
// lowest cells) at the rectangle's first corner's y, column 0 at its x.
void ps_image(std::string& out, const Gr_Primitive& p, double W, double H) {
    if (p.gx.size() != 2 || !p.cells || p.image_width < 1 || p.image_height < 1) return;
    const int w = p.image_width, h = p.image_height;
    const double x1 = std::min(p.gx[0], p.gx[1]) * W, y1 = std::min(p.gy[0], p.gy[1]) * H;
    num(out, x1), out += ' ', num(out, y1), out += " translate ";
    num(out, std::abs(p.gx[1] - p.gx[0]) * W), out += ' ', num(out, std::abs(p.gy[1] - p.gy[0]) * H);
    out += " scale\n/KImageRow " + std::to_string(3 * w) + " string def\n";
    const bool flip_x = p.gx[1] < p.gx[0], flip_y = p.gy[1] < p.gy[0];
    const std::string sw = std::to_string(w), sh = std::to_string(h);
    out += sw + ' ' + sh + " 8 [" + (flip_x ? "-" : "") + sw + " 0 0 " + (flip_y ? "-" : "") + sh + ' ' +
           (flip_x ? sw : "0") + ' ' + (flip_y ? sh : "0") +
           "] {currentfile KImageRow readhexstring pop} false 3 colorimage\n";
    static const char hex[] = "0123456789abcdef";
    const std::vector<std::uint32_t>& c = *p.cells;
    out.reserve(out.size() + c.size() * 6 + c.size() / 10 + static_cast<std::size_t>(h) + 16);
    std::size_t on_line = 0;
    for (std::uint32_t v : c) {
        for (int shift = 0; shift < 24; shift += 8) {
            const unsigned b = (v >> shift) & 0xFFu;
            out += hex[b >> 4];
            out += hex[b & 15u];
        }
        if (++on_line == 12) {  // 72 characters a line
            out += '\n';
            on_line = 0;
        }
    }
    if (on_line) out += '\n';
}

}  // namespace

std::string Hardcopy_PostScript(const std::vector<Gr_Primitive>& list, int width, int height) {
    const double W = std::max(1, width), H = std::max(1, height);
    std::string out;
    out.reserve(256 + list.size() * 64);
    out += "%!PS-Adobe-3.0\n%%Creator: Kestrel GUI layer\n%%LanguageLevel: 2\n%%BoundingBox: 0 0 " +
           std::to_string(static_cast<int>(W)) + ' ' + std::to_string(static_cast<int>(H)) +
           "\n%%Pages: 1\n%%EndComments\n";
    out += ps_prolog;
    out += "%%Page: 1 1\n<< /PageSize [" + std::to_string(static_cast<int>(W)) + ' ' +
           std::to_string(static_cast<int>(H)) + "] >> setpagedevice\n";
    out += "0 setlinecap 2 setlinejoin true setstrokeadjust\n1 1 1 R 0 0 " + std::to_string(static_cast<int>(W)) +
           ' ' + std::to_string(static_cast<int>(H)) + " RF\n";
    for (const Gr_Primitive& p : list) {
        if (skipped(p)) continue;
        const std::size_t n = p.gx.size();
        out += "gsave\n";
        if (p.clip) {
            num(out, p.ax1 * W);
            out += ' ';
            num(out, p.ay1 * H);
            out += ' ';
            num(out, (p.ax2 - p.ax1) * W);
            out += ' ';
            num(out, (p.ay2 - p.ay1) * H);
            out += " rectclip\n";
        }
        out += std::to_string(p.colour.red / 255.0) + ' ' + std::to_string(p.colour.green / 255.0) + ' ' +
               std::to_string(p.colour.blue / 255.0) + " R " + std::to_string(p.line_width) + " setlinewidth\n";
        if (p.kind != Gr_Kind::Text && p.kind != Gr_Kind::Markers) out += ps_dash(p.line_type, p.line_width);
        auto corner_box = [&](const char* op) {
            const double x1 = std::min(p.gx[0], p.gx[1]) * W, y1 = std::min(p.gy[0], p.gy[1]) * H;
            num(out, x1);
            out += ' ';
            num(out, y1);
            out += ' ';
            num(out, std::abs(p.gx[1] - p.gx[0]) * W);
            out += ' ';
            num(out, std::abs(p.gy[1] - p.gy[0]) * H);
            out += op;
        };
        switch (p.kind) {
            case Gr_Kind::Clear:
                if (n == 2) {
                    out += "1 1 1 R ";
                    corner_box(" RF\n");
                }
                break;
            case Gr_Kind::Line:
                if (n == 2) {
                    ps_points(out, p, W, H, false);
                    out += "s\n";
                }
                break;
            case Gr_Kind::Polyline:
                if (n >= 2) {
                    ps_points(out, p, W, H, false);
                    out += "s\n";
                }
                break;
            case Gr_Kind::Polygon:
                if (n >= 3) {
                    ps_points(out, p, W, H, true);
                    // Filled facets are outlined in their colour too, so that
                    // facets sharing an edge leave no seam (as on the screen).
                    out += p.fill == Gr_Solid ? "gsave fill grestore 1 setlinewidth [] 0 setdash s\n" : "s\n";
                }
                break;
            case Gr_Kind::Rectangle:
                if (n == 2) corner_box(p.fill == Gr_Solid ? " RF\n" : " RS\n");
                break;
            case Gr_Kind::Ellipse:
                if (n == 2) {
                    num(out, (p.gx[0] + p.gx[1]) / 2 * W);
                    out += ' ';
                    num(out, (p.gy[0] + p.gy[1]) / 2 * H);
                    out += ' ';
                    num(out, std::max(0.01, std::abs(p.gx[1] - p.gx[0]) / 2 * W));
                    out += ' ';
                    num(out, std::max(0.01, std::abs(p.gy[1] - p.gy[0]) / 2 * H));
                    out += p.fill == Gr_Solid ? " EL fill\n" : " EL s\n";
                }
                break;
            case Gr_Kind::Markers: {
                const double h = p.marker_size / 2.0;
                for (std::size_t i = 0; i < n; ++i) {
                    const double x = p.gx[i] * W, y = p.gy[i] * H;
                    num(out, x - h), out += ' ', num(out, y), out += ' ', num(out, x + h), out += ' ', num(out, y);
                    out += " 4 2 roll m l ";
                    num(out, x), out += ' ', num(out, y - h), out += ' ', num(out, x), out += ' ', num(out, y + h);
                    out += " 4 2 roll m l\n";
                    if (i % 500 == 499) out += "s\n";
                }
                out += "s\n";
                break;
            }
            case Gr_Kind::Segments:
                for (std::size_t i = 0; i + 1 < n; i += 2) {
                    const double ax = p.gx[i] * W, ay = p.gy[i] * H, bx = p.gx[i + 1] * W, by = p.gy[i + 1] * H;
                    num(out, ax), out += ' ', num(out, ay), out += " m ", num(out, bx), out += ' ', num(out, by);
                    out += " l\n";
                    const double dx = bx - ax, dy = by - ay, len = std::hypot(dx, dy);
                    if (p.marker_size > 0 && len > 0) {
                        // A stroke across each end, perpendicular to the segment.
                        const double cx = -dy / len * p.marker_size / 2.0, cy = dx / len * p.marker_size / 2.0;
                        for (const auto& [ex, ey] : {std::pair{ax, ay}, std::pair{bx, by}}) {
                            num(out, ex - cx), out += ' ', num(out, ey - cy), out += " m ";
                            num(out, ex + cx), out += ' ', num(out, ey + cy), out += " l\n";
                        }
                    }
                    if (i % 1000 == 998) out += "s\n";
                }
                out += "s\n";
                break;
            case Gr_Kind::Text: ps_text(out, p, W, H); break;
            case Gr_Kind::Image: ps_image(out, p, W, H); break;
            case Gr_Kind::Bitmap: break;
        }
        out += "grestore\n";
    }
    out += "showpage\n%%Trailer\n%%EOF\n";
    return out;
}

// ---- DXF ------------------------------------------------------------------------

namespace {

// The nearest of the standard colour numbers 1-9 (red, yellow, green, cyan,
// blue, magenta, black-or-white, dark and light grey).
int aci(const Colour& c) {
    struct Row {
        int number, r, g, b;
    };
    static constexpr Row rows[] = {{1, 255, 0, 0},   {2, 255, 255, 0}, {3, 0, 255, 0},
                                   {4, 0, 255, 255}, {5, 0, 0, 255},   {6, 255, 0, 255},
                                   {7, 0, 0, 0},     {8, 128, 128, 128}, {9, 192, 192, 192}};
    int best = 7;
    long best_d = -1;
    for (const Row& r : rows) {
        const long d = (c.red - r.r) * (c.red - r.r) + (c.green - r.g) * (c.green - r.g) +
                       (c.blue - r.b) * (c.blue - r.b);
        if (best_d < 0 || d < best_d) best = r.number, best_d = d;
    }
    return best;
}

struct Dxf {
    std::string out;
    void group(int code, std::string_view value) {
        out += std::to_string(code);
        out += '\n';
        out += value;
        out += '\n';
    }
    void real(int code, double v) {
        out += std::to_string(code);
        out += '\n';
        num(out, v);
        out += '\n';
    }
    void entity(std::string_view name, int colour) {
        group(0, name);
        group(8, "0");
        group(62, std::to_string(colour));
    }
    void point(int code, double x, double y) {
        real(code, x);
        real(code + 10, y);
        real(code + 20, 0.0);
    }
    void line(int colour, double x1, double y1, double x2, double y2) {
        entity("LINE", colour);
        point(10, x1, y1);
        point(11, x2, y2);
    }
    template <class X, class Y>
    void polyline(int colour, std::size_t n, X x, Y y, bool closed) {
        entity("POLYLINE", colour);
        group(66, "1");
        point(10, 0, 0);
        group(70, closed ? "1" : "0");
        for (std::size_t i = 0; i < n; ++i) {
            group(0, "VERTEX");
            group(8, "0");
            point(10, x(i), y(i));
        }
        group(0, "SEQEND");
        group(8, "0");
    }
    // A SOLID: three or four corners in order around the area (the
    // entity's own order is 1, 2, 4, 3).
    void solid(int colour, double x1, double y1, double x2, double y2, double x3, double y3, double x4, double y4) {
        entity("SOLID", colour);
        point(10, x1, y1);
        point(11, x2, y2);
        point(12, x4, y4);
        point(13, x3, y3);
    }
};

}  // namespace

std::string Hardcopy_Dxf(const std::vector<Gr_Primitive>& list, int width, int height) {
    const double W = std::max(1, width), H = std::max(1, height);
    Dxf d;
    d.out.reserve(256 + list.size() * 128);
    d.group(0, "SECTION");
    d.group(2, "HEADER");
    d.group(9, "$ACADVER");
    d.group(1, "AC1009");
    d.group(9, "$EXTMIN");
    d.point(10, 0, 0);
    d.group(9, "$EXTMAX");
    d.point(10, W, H);
    d.group(0, "ENDSEC");
    d.group(0, "SECTION");
    d.group(2, "ENTITIES");
    for (const Gr_Primitive& p : list) {
        if (skipped(p) || p.kind == Gr_Kind::Clear) continue;
        const int c = aci(p.colour);
        const std::size_t n = p.gx.size();
        auto X = [&](std::size_t i) { return p.gx[i] * W; };
        auto Y = [&](std::size_t i) { return p.gy[i] * H; };
        switch (p.kind) {
            case Gr_Kind::Line:
                if (n == 2) d.line(c, X(0), Y(0), X(1), Y(1));
                break;
            case Gr_Kind::Polyline:
                if (n >= 2) d.polyline(c, n, X, Y, false);
                break;
            case Gr_Kind::Polygon:
                if (n < 3) break;
                if (p.fill == Gr_Solid) {
                    // A fan of triangles from the first corner (the facets
                    // and bands drawn are convex).
                    for (std::size_t i = 1; i + 1 < n; ++i)
                        d.solid(c, X(0), Y(0), X(i), Y(i), X(i + 1), Y(i + 1), X(i + 1), Y(i + 1));
                } else {
                    d.polyline(c, n, X, Y, true);
                }
                break;
            case Gr_Kind::Rectangle: {
                if (n != 2) break;
                const double x1 = X(0), y1 = Y(0), x2 = X(1), y2 = Y(1);
                if (p.fill == Gr_Solid) {
                    d.solid(c, x1, y1, x2, y1, x2, y2, x1, y2);
                } else {
                    const double xs[4] = {x1, x2, x2, x1}, ys[4] = {y1, y1, y2, y2};
                    d.polyline(c, 4, [&](std::size_t i) { return xs[i]; }, [&](std::size_t i) { return ys[i]; }, true);
                }
                break;
            }
            case Gr_Kind::Ellipse: {
                if (n != 2) break;
                const double cx = (X(0) + X(1)) / 2, cy = (Y(0) + Y(1)) / 2;
                const double rx = std::abs(X(1) - X(0)) / 2, ry = std::abs(Y(1) - Y(0)) / 2;
                if (std::abs(rx - ry) < 1e-6) {
                    d.entity("CIRCLE", c);
                    d.point(10, cx, cy);
                    d.real(40, rx);
                } else {
                    constexpr int k = 72;
                    const double step = 2 * std::acos(-1.0) / k;
                    d.polyline(
                        c, k, [&](std::size_t i) { return cx + rx * std::cos(step * static_cast<double>(i)); },
                        [&](std::size_t i) { return cy + ry * std::sin(step * static_cast<double>(i)); }, true);
                }
                break;
            }
            case Gr_Kind::Markers: {
                const double h = p.marker_size / 2.0;
                for (std::size_t i = 0; i < n; ++i) {
                    d.line(c, X(i) - h, Y(i), X(i) + h, Y(i));
                    d.line(c, X(i), Y(i) - h, X(i), Y(i) + h);
                }
                break;
            }
            case Gr_Kind::Segments:
                for (std::size_t i = 0; i + 1 < n; i += 2) {
                    const double ax = X(i), ay = Y(i), bx = X(i + 1), by = Y(i + 1);
                    d.line(c, ax, ay, bx, by);
                    const double dx = bx - ax, dy = by - ay, len = std::hypot(dx, dy);
                    if (p.marker_size <= 0 || len <= 0) continue;
                    const double ex = -dy / len * p.marker_size / 2.0, ey = dx / len * p.marker_size / 2.0;
                    d.line(c, ax - ex, ay - ey, ax + ex, ay + ey);
                    d.line(c, bx - ex, by - ey, bx + ex, by + ey);
                }
                break;
            case Gr_Kind::Text: {
                if (n != 1) break;
                std::string t;
                for (char ch : p.text) t += ch == '\n' || ch == '\r' ? ' ' : ch;
                d.entity("TEXT", c);
                d.point(10, X(0), Y(0));
                d.real(40, std::max(1.0, p.text_height * H * 0.72));  // cap height of the em
                d.group(1, t);
                if (p.angle != 0 || p.stacked) d.real(50, p.stacked ? -90.0 : p.angle);
                if (p.justify != 'L') {
                    d.group(72, p.justify == 'C' ? "1" : "2");
                    d.point(11, X(0), Y(0));
                }
                break;
            }
            // DXF R12 has no raster entity: an image is left out.
            case Gr_Kind::Image:
            case Gr_Kind::Clear:
            case Gr_Kind::Bitmap: break;
        }
    }
    d.group(0, "ENDSEC");
    d.group(0, "EOF");
    return std::move(d.out);
}

std::optional<Hardcopy_Format> Hardcopy_Format_Of(std::string_view path) {
    const std::size_t dot = path.rfind('.');
    const std::size_t slash = path.find_last_of("/\\");
    if (dot == std::string_view::npos || (slash != std::string_view::npos && dot < slash)) return std::nullopt;
    const std::string ext = lower(path.substr(dot));
    if (ext == ".ps" || ext == ".eps") return Hardcopy_Format::PostScript;
    if (ext == ".svg") return Hardcopy_Format::Svg;
    if (ext == ".png") return Hardcopy_Format::Png;
    if (ext == ".bmp") return Hardcopy_Format::Bmp;
    if (ext == ".dxf") return Hardcopy_Format::Dxf;
    return std::nullopt;
}

std::string_view Hardcopy_Extension(Hardcopy_Format format) {
    switch (format) {
        case Hardcopy_Format::PostScript: return ".ps";
        case Hardcopy_Format::Svg: return ".svg";
        case Hardcopy_Format::Png: return ".png";
        case Hardcopy_Format::Bmp: return ".bmp";
        case Hardcopy_Format::Dxf: return ".dxf";
        case Hardcopy_Format::Printer: return "";
    }
    return "";
}

bool Hardcopy_Write(const Gr_Surface& page, const std::vector<Gr_Primitive>& list, Hardcopy_Format format,
                    std::string_view path, std::string& why) {
    why.clear();
    if (format != Hardcopy_Format::Printer && blank(path)) {
        why = "no file name for the hard copy";
        return false;
    }
    if (format != Hardcopy_Format::PostScript && format != Hardcopy_Format::Dxf) {
        if (Active_Backend().hardcopy_rendered(page, list, format, path, why)) return true;
        if (why.empty()) why = "the hard copy cannot be made";
        return false;
    }
    std::string text = format == Hardcopy_Format::PostScript ? Hardcopy_PostScript(list, page.width, page.height)
                                                             : Hardcopy_Dxf(list, page.width, page.height);
    const std::string name(path);
    core::Replacement_File out;
    if (!out.open(name)) {
        why = "cannot write \"" + name + "\"";
        return false;
    }
    out.write(text);
    if (!out.commit()) {
        why = "cannot write \"" + name + "\"";
        return false;
    }
    return true;
}

}  // namespace kestrel::gui
