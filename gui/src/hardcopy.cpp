// SPDX-License-Identifier: GPL-3.0-or-later
// The hard-copy writers of the layer: PostScript, DXF and CGM (GNU libplot)
// made from a display list, written as replacements of their files, and the
// PCX encoding of a raster; the other formats handed to the backend.
#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstdio>   // open_memstream, the stream libplot writes to
#include <cstdlib>
#include <vector>

#include <plot.h>  // GNU libplot
#include <string>

#include "kestrel/core/replacement_file.hpp"
#include "kestrel/gui/backend.hpp"
#include "kestrel/gui/hardcopy.hpp"
#include "kestrel/gui/marker_shapes.hpp"

namespace kestrel::gui {

namespace {

// Changes A to Z alone and leaves other bytes as they are, independent of the locale.
std::string lower(std::string_view s) {
    std::string t(s);
    for (char& c : t) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    return t;
}

bool blank(std::string_view s) { return s.find_first_not_of(" \t") == std::string_view::npos; }

// A coordinate with two decimals (a hundredth of a pixel), appended fast:
// the plots hold 100,000 points and more.
void num(std::string& out, double v) {
    // Infinity and NaN have no form that a PostScript or DXF reader accepts as a number, so they
    // are written as 0.
    if (!std::isfinite(v)) v = 0.0;
    std::array<char, 32> b{};
    const auto r = std::to_chars(b.data(), b.data() + b.size(), v, std::chars_format::fixed, 2);
    std::string_view t(b.data(), static_cast<std::size_t>(r.ptr - b.data()));
    // "12.50" -> "12.5", "3.00" -> "3": shorter files, the same numbers.
    if (t.find('.') != std::string_view::npos) {
        while (t.back() == '0') t.remove_suffix(1);
        if (t.back() == '.') t.remove_suffix(1);
    }
    // A small negative value such as -0.001 is formatted as "-0.00" and trimmed to "-0"; it is
    // written as plain 0.
    if (t == "-0") t = "0";
    out += t;
}

bool skipped(const Gr_Primitive& p) {
    // A rubber band (exclusive-or) is no part of the picture; a bitmap mark
    // follows the bitmap's own primitives, which the list already holds.
    return p.mode == Gr_Mode::Xor || p.kind == Gr_Kind::Bitmap;
}

// ---- PostScript ---------------------------------------------------------------

// The character at text[i] with UTF-8 sequences of Latin-1 characters taken
// as their Latin-1 code (i moved past the sequence's first byte); another
// byte as it stands.
unsigned latin1_at(std::string_view text, std::size_t& i) {
    unsigned c = static_cast<unsigned char>(text[i]);
    if ((c == 0xC2 || c == 0xC3) && i + 1 < text.size() && (static_cast<unsigned char>(text[i + 1]) & 0xC0) == 0x80) {
        // The two bytes are joined to one code: for C3 A9 (e with acute) this is (3 << 6) | 0x29 =
        // 233. Lead bytes C2 and C3 cover the codes 128 to 255, so the result fits in one byte.
        c = ((c & 0x1Fu) << 6) | (static_cast<unsigned char>(text[i + 1]) & 0x3Fu);
        ++i;
    }
    return c;
}

// A text as a PostScript string: the UTF-8 sequences of Latin-1 characters
// become their Latin-1 byte (the fonts are re-encoded to ISO Latin-1), other
// bytes outside printable ASCII octal escapes, ( ) \ escaped.
std::string ps_string(std::string_view text) {
    std::string out = "(";
    for (std::size_t i = 0; i < text.size(); ++i) {
        const unsigned c = latin1_at(text, i);
        // Parentheses and the backslash have a meaning inside a PostScript string; unescaped, a
        // lone parenthesis would end the string early or leave it open.
        if (c == '(' || c == ')' || c == '\\') {
            out += '\\';
            out += static_cast<char>(c);
        } else if (c < 32 || c > 126) {
            // Three octal digits in every case, so a digit that follows in the text is not taken
            // as part of the code: 233 becomes \351.
            const char oct[5] = {'\\', static_cast<char>('0' + ((c >> 6) & 7)), static_cast<char>('0' + ((c >> 3) & 7)),
                                 static_cast<char>('0' + (c & 7)), 0};
            out += oct;
        } else {
            out += static_cast<char>(c);
        }
    }
    return out + ")";
}

// The PostScript name of a font family and style ("Courier-BoldOblique"),
// which libplot's CGM driver takes as well.
std::string font_name(int family, int style) {
    const bool bold = (style & Gr_Bold) != 0, italic = (style & Gr_Italic) != 0;
    switch (family) {
        case Gr_Font_Courier:
            return bold && italic ? "Courier-BoldOblique" : bold ? "Courier-Bold" : italic ? "Courier-Oblique" : "Courier";
        case Gr_Font_Times:
            return bold && italic ? "Times-BoldItalic" : bold ? "Times-Bold" : italic ? "Times-Italic" : "Times-Roman";
        case Gr_Font_Symbol: return "Symbol";
        default:
            return bold && italic ? "Helvetica-BoldOblique" : bold ? "Helvetica-Bold" : italic ? "Helvetica-Oblique" : "Helvetica";
    }
}

// The prolog re-encodes the text fonts to ISO Latin-1 under "<name>-L".
std::string ps_font(int family, int style) {
    const std::string name = font_name(family, style);
    // Symbol has an encoding of its own and is used under its plain name. The other names must be
    // among those the prolog defines with "-L".
    return "/" + name + (family == Gr_Font_Symbol ? "" : "-L");
}

// The dash patterns of the line types, in line widths (as the Qt backend's
// pen styles draw them).
std::string ps_dash(int type, int width) {
    auto pat = [&](std::initializer_list<int> v) {
        std::string s = "[";
        // Gr_Dashed at a line width of 3 gives "[12 6 ] 0 setdash". A width of 0 would give a
        // pattern of zeros, which PostScript refuses; Gr_Line_Width keeps the width at 1 or more.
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

// Short operators that keep the file small. EL takes cx cy rx ry, scales a unit circle to the
// ellipse and restores the matrix before the caller paints, so the outline keeps an even width.
// reencode copies a font without its FID entry, as definefont requires, and registers the copy
// under the new name.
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

// Adds the path of the primitive in page pixels; the caller appends the operator that paints it.
// With close the path is left in one piece, because a fill needs the whole outline; an open path
// of 2500 points is stroked after the points of index 1000 and 2000.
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
    // The size in whole pixels, never below 6, so that small texts stay readable. Hardcopy_Cgm
    // computes it in the same way, and the two should be changed together.
    const double size = std::max(6.0, std::round(p.text_height * H));
    out += "gsave\n" + ps_font(p.font, p.font_style) + " findfont ";
    num(out, size);
    out += " scalefont setfont\n";
    num(out, p.gx[0] * W);
    out += ' ';
    num(out, p.gy[0] * H);
    // The origin is moved to the text's point, so the rotation turns the text about that point and
    // the positions below are offsets from it.
    out += " translate\n";
    const std::string colour = std::to_string(p.colour.red / 255.0) + ' ' + std::to_string(p.colour.green / 255.0) +
                               ' ' + std::to_string(p.colour.blue / 255.0) + " R\n";
    const bool opaque = (p.font_style & Gr_Opaque) != 0;
    // Completes "w ... /x exch def" in the PostScript output: x becomes -w for right, -w/2 for
    // centred and 0 for left justified text. The width is measured by the printer's own font, not
    // estimated here.
    const std::string shift = p.justify == 'R' ? " neg" : p.justify == 'C' ? " 2 div neg" : " pop 0";
    auto one = [&](const std::string& str, const std::string& y) {
        // str's width w; moved by the justification along the baseline.
        out += str + " stringwidth pop /w exch def w" + (p.justify == 'L' ? std::string(" pop 0") : shift) +
               " /x exch def\n";
        // The white background reaches from 0.25 of the size below the baseline to 0.85 above it
        // and is painted before the text, which it would otherwise cover.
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
        // y counts downwards from the text's point to the top of the next character. With size 10
        // and 3 characters the line is 11.5 and the total 34.5: justification L starts at 0, C at
        // -17.25 and R at -34.5.
        double y = p.justify == 'R' ? -total : p.justify == 'C' ? -total / 2 : 0.0;
        for (char c : t) {
            std::string ys;
            // The baseline lies 0.8 of the size below the top of the character. The sign changes
            // because y runs upwards in PostScript: the first baseline for size 10 and L is -8.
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
    // Guards the reads below: both corners must be there, and the cells must exist with at least
    // one column and row.
    if (p.gx.size() != 2 || !p.cells || p.image_width < 1 || p.image_height < 1) return;
    const int w = p.image_width, h = p.image_height;
    const double x1 = std::min(p.gx[0], p.gx[1]) * W, y1 = std::min(p.gy[0], p.gy[1]) * H;
    num(out, x1), out += ' ', num(out, y1), out += " translate ";
    num(out, std::abs(p.gx[1] - p.gx[0]) * W), out += ' ', num(out, std::abs(p.gy[1] - p.gy[0]) * H);
    out += " scale\n/KImageRow " + std::to_string(3 * w) + " string def\n";
    // Reversed corners mirror the image. The scale above is always positive, so the mirroring goes
    // into the image matrix: for w = 4 the x part is "4 ... 0" normally and "-4 ... 4" when
    // flipped.
    const bool flip_x = p.gx[1] < p.gx[0], flip_y = p.gy[1] < p.gy[0];
    const std::string sw = std::to_string(w), sh = std::to_string(h);
    out += sw + ' ' + sh + " 8 [" + (flip_x ? "-" : "") + sw + " 0 0 " + (flip_y ? "-" : "") + sh + ' ' +
           (flip_x ? sw : "0") + ' ' + (flip_y ? sh : "0") +
           "] {currentfile KImageRow readhexstring pop} false 3 colorimage\n";
    static const char hex[] = "0123456789abcdef";
    const std::vector<std::uint32_t>& c = *p.cells;
    // Six digits a cell and a line end for every 12 cells; c.size() / 10 is a little more than
    // needed, so the string need not grow on the way.
    out.reserve(out.size() + c.size() * 6 + c.size() / 10 + static_cast<std::size_t>(h) + 16);
    std::size_t on_line = 0;
    for (std::uint32_t v : c) {
        // The lowest byte is red, then green, then blue, the order colorimage expects: 0x0000FF is
        // written as ff0000 and prints red.
        for (int shift = 0; shift < 24; shift += 8) {
            const unsigned b = (v >> shift) & 0xFFu;
            out += hex[b >> 4];
            out += hex[b & 15u];
        }
        // The line ends need not fall on row ends, because readhexstring passes over white space
        // and reads until the row's string is full.
        if (++on_line == 12) {  // 72 characters a line
            out += '\n';
            on_line = 0;
        }
    }
    if (on_line) out += '\n';
}

}  // namespace

// Makes the whole page as text: header, prolog, white background, then the primitives in list
// order, so later ones cover earlier ones. One pixel of the surface becomes one PostScript point,
// with y upwards.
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
        // Each primitive is enclosed in gsave and grestore, so its clip, colour, width and dash
        // pattern end with it. The clip above all could not be widened again in any other way.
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
        // Texts and markers are left out, so the outlines of markers are solid whatever the line
        // type.
        if (p.kind != Gr_Kind::Text && p.kind != Gr_Kind::Markers) out += ps_dash(p.line_type, p.line_width);
        // Writes x, y, width and height for the rectangle operators. The corners are sorted, since
        // falling units or a caller's order can put the second one below or left of the first.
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
                // The point counts are tested because a caller's short vectors reach the list as
                // they are; a Polyline of one point, say, writes no path.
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
                    // A radius of 0 would make the matrix in EL impossible to invert, so it is
                    // kept at 0.01 or more; a flat ellipse comes out as a thin line.
                    num(out, std::max(0.01, std::abs(p.gx[1] - p.gx[0]) / 2 * W));
                    out += ' ';
                    num(out, std::max(0.01, std::abs(p.gy[1] - p.gy[0]) / 2 * H));
                    out += p.fill == Gr_Solid ? " EL fill\n" : " EL s\n";
                }
                break;
            case Gr_Kind::Markers: {
                // The marker size is in pixels and not scaled with the area, unlike the positions.
                const double h = p.marker_size / 2.0;
                const Gr_Marker_Look look = Gr_Marker_Look_Of(p.symbol);
                const char* paint = look.filled ? " fill\n" : " s\n";
                for (std::size_t i = 0; i < n; ++i) {
                    const double x = p.gx[i] * W, y = p.gy[i] * H;
                    if (look.shape == Gr_Marker_Shape::Plus) {
                        num(out, x - h), out += ' ', num(out, y), out += ' ', num(out, x + h), out += ' ', num(out, y);
                        // On the stack are x-h y x+h y; "4 2 roll" brings the first point to the
                        // top, so m takes it and l takes the second.
                        out += " 4 2 roll m l ";
                        num(out, x), out += ' ', num(out, y - h), out += ' ', num(out, x), out += ' ', num(out, y + h);
                        out += " 4 2 roll m l\n";
                        // All the plus signs go into a common path, which is smaller and faster
                        // than one stroke each. It is painted every 500 markers to limit its
                        // length, and the stroke after the loop paints the rest.
                        if (i % 500 == 499) out += "s\n";
                    } else if (look.shape == Gr_Marker_Shape::Circle) {
                        // Without newpath, arc would add a line from the current point to the
                        // start of the circle.
                        out += "newpath ";
                        num(out, x), out += ' ', num(out, y), out += ' ', num(out, h);
                        out += " 0 360 arc closepath";
                        out += paint;
                    } else {
                        const auto corners = Gr_Marker_Corners(look.shape, x, y, p.marker_size);
                        for (std::size_t k = 0; k < corners.size(); ++k) {
                            num(out, corners[k].first), out += ' ', num(out, corners[k].second);
                            out += k == 0 ? " m " : " l ";
                        }
                        out += "closepath";
                        out += paint;
                    }
                }
                if (look.shape == Gr_Marker_Shape::Plus) out += "s\n";
                break;
            }
            case Gr_Kind::Segments:
                // Takes the points two by two; an odd last point is left out.
                for (std::size_t i = 0; i + 1 < n; i += 2) {
                    const double ax = p.gx[i] * W, ay = p.gy[i] * H, bx = p.gx[i + 1] * W, by = p.gy[i + 1] * H;
                    num(out, ax), out += ' ', num(out, ay), out += " m ", num(out, bx), out += ' ', num(out, by);
                    out += " l\n";
                    const double dx = bx - ax, dy = by - ay, len = std::hypot(dx, dy);
                    // The segment must have a length, as the direction of its end strokes is found
                    // by dividing by it.
                    if (p.marker_size > 0 && len > 0) {
                        // A stroke across each end, perpendicular to the segment.
                        const double cx = -dy / len * p.marker_size / 2.0, cy = dx / len * p.marker_size / 2.0;
                        for (const auto& [ex, ey] : {std::pair{ax, ay}, std::pair{bx, by}}) {
                            num(out, ex - cx), out += ' ', num(out, ey - cy), out += " m ";
                            num(out, ex + cx), out += ' ', num(out, ey + cy), out += " l\n";
                        }
                    }
                    // i runs over even numbers, so 998 is reached once in every 500 segments: the
                    // path is painted there and begins anew with the next m.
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

// ---- Vector pieces: what DXF and CGM draw, clipped as the screen clips --------

namespace {

struct Pt {
    double x, y;
};

// The area a clipped primitive is cut at, in pixels of the page.
struct Clip_Box {
    bool on = false;
    double x1 = 0, y1 = 0, x2 = 0, y2 = 0;
    // Points on the edge count as inside. With the box off, everything does.
    bool inside(double x, double y) const { return !on || (x >= x1 && x <= x2 && y >= y1 && y <= y2); }
};

Clip_Box clip_box(const Gr_Primitive& p, double W, double H) {
    Clip_Box b;
    if (!p.clip) return b;
    b.on = true;
    // The area's limits are fractions of the page; scaled and sorted, they can be compared
    // directly with the pixel coordinates of the pieces.
    b.x1 = std::min(p.ax1, p.ax2) * W, b.x2 = std::max(p.ax1, p.ax2) * W;
    b.y1 = std::min(p.ay1, p.ay2) * H, b.y2 = std::max(p.ay1, p.ay2) * H;
    return b;
}

// Liang-Barsky: the part of the segment a-b inside the box; false when none.
bool clip_segment(Pt& a, Pt& b, const Clip_Box& box) {
    if (!box.on) return true;
    // The segment is a + t (b - a), and t0 to t1 is the part still inside. From (0, 5) to (10, 5)
    // in a box with x from 2 to 8, the left edge raises t0 to 0.2 and the right one lowers t1 to
    // 0.8, which gives (2, 5) to (8, 5).
    double t0 = 0.0, t1 = 1.0;
    const double dx = b.x - a.x, dy = b.y - a.y;
    const double p[4] = {-dx, dx, -dy, dy};
    const double q[4] = {a.x - box.x1, box.x2 - a.x, a.y - box.y1, box.y2 - a.y};
    for (int k = 0; k < 4; ++k) {
        // Parallel to this edge: the segment is wholly outside it, which ends the search, or the
        // edge does not limit it. Dividing by p[k] would fail here.
        if (p[k] == 0.0) {
            if (q[k] < 0.0) return false;
            continue;
        }
        const double t = q[k] / p[k];
        if (p[k] < 0.0) t0 = std::max(t0, t);
        else t1 = std::min(t1, t);
        if (t0 > t1) return false;
    }
    // Both ends are computed from the original start, so it is saved before a is overwritten.
    const Pt a0 = a;
    a = {a0.x + t0 * dx, a0.y + t0 * dy};
    b = {a0.x + t1 * dx, a0.y + t1 * dy};
    return true;
}

// A path through the points cut into the pieces that lie inside the box.
std::vector<std::vector<Pt>> clip_path(const std::vector<Pt>& pts, const Clip_Box& box) {
    std::vector<std::vector<Pt>> pieces;
    if (!box.on) {
        // Without a box the points are passed on as one piece, unchecked; the callers make sure
        // there are at least two.
        pieces.push_back(pts);
        return pieces;
    }
    std::vector<Pt> cur;
    for (std::size_t i = 0; i + 1 < pts.size(); ++i) {
        Pt a = pts[i], b = pts[i + 1];
        if (!clip_segment(a, b, box)) {
            // A piece needs two points to be drawn. The clear after the move gives the moved-from
            // vector a defined state again before it is reused.
            if (cur.size() >= 2) pieces.push_back(std::move(cur));
            cur.clear();
            continue;
        }
        // The segment continues the open piece when its start is the very point where the last one
        // ended. Otherwise the open piece is finished and a new one begins at a.
        const bool joins = !cur.empty() && cur.back().x == a.x && cur.back().y == a.y;
        if (!joins) {
            if (cur.size() >= 2) pieces.push_back(std::move(cur));
            cur.assign(1, a);
        }
        cur.push_back(b);
        // The path leaves the box at b: the next inside part is a new piece.
        if (b.x != pts[i + 1].x || b.y != pts[i + 1].y) {
            pieces.push_back(std::move(cur));
            cur.clear();
        }
    }
    if (cur.size() >= 2) pieces.push_back(std::move(cur));
    return pieces;
}

// Sutherland-Hodgman: a closed polygon cut to the box.
std::vector<Pt> clip_polygon(std::vector<Pt> poly, const Clip_Box& box) {
    if (!box.on) return poly;
    // The polygon is cut at one edge after another, the output of one pass being the input of the
    // next. A polygon wholly outside becomes empty and ends the loop early.
    for (int edge = 0; edge < 4 && !poly.empty(); ++edge) {
        auto in = [&](const Pt& p) {
            switch (edge) {
                case 0: return p.x >= box.x1;
                case 1: return p.x <= box.x2;
                case 2: return p.y >= box.y1;
                default: return p.y <= box.y2;
            }
        };
        auto cross = [&](const Pt& a, const Pt& b) {
            const double v = edge == 0 ? box.x1 : edge == 1 ? box.x2 : edge == 2 ? box.y1 : box.y2;
            // Called only when a and b lie on different sides of the edge, so their coordinates
            // differ and the divisor is not 0.
            const double t = edge < 2 ? (v - a.x) / (b.x - a.x) : (v - a.y) / (b.y - a.y);
            return Pt{a.x + t * (b.x - a.x), a.y + t * (b.y - a.y)};
        };
        std::vector<Pt> out;
        for (std::size_t i = 0; i < poly.size(); ++i) {
            const Pt& a = poly[i];
            const Pt& b = poly[(i + 1) % poly.size()];
            // Walks the sides a-b and adds the end point, with the crossing before it on entering
            // and in its place on leaving. A square from 0 to 10 cut at x >= 4 gives (4, 0), (10,
            // 0), (10, 10), (4, 10).
            if (in(b)) {
                if (!in(a)) out.push_back(cross(a, b));
                out.push_back(b);
            } else if (in(a)) {
                out.push_back(cross(a, b));
            }
        }
        poly = std::move(out);
    }
    return poly;
}

// One drawn piece in pixels of the page (y up): a line (2 points, drawn as
// one), an open or closed path, a filled area, a circle.
struct Piece {
    enum class Kind { Line, Path, Closed, Area, Circle, Disc } kind;
    std::vector<Pt> pts;  // Circle, Disc: the centre
    double r = 0;
};

std::vector<Pt> ellipse_corners(double cx, double cy, double rx, double ry) {
    constexpr int k = 72;
    // 72 corners, one every 5 degrees, anticlockwise from the right-hand end. The ring is not
    // closed: the first corner is not repeated, since the users of the corners close it
    // themselves.
    const double step = 2 * std::acos(-1.0) / k;
    std::vector<Pt> v(k);
    for (int i = 0; i < k; ++i) v[static_cast<std::size_t>(i)] = {cx + rx * std::cos(step * i), cy + ry * std::sin(step * i)};
    return v;
}

// A closed outline inside the box: whole (closed), or cut into open paths.
void add_outline(std::vector<Piece>& out, const std::vector<Pt>& corners, const Clip_Box& box) {
    bool whole = true;
    // The box is convex, so when every corner is inside, the sides between them are too and no
    // cutting is needed.
    for (const Pt& c : corners) whole = whole && box.inside(c.x, c.y);
    if (whole) {
        out.push_back({Piece::Kind::Closed, corners});
        return;
    }
    std::vector<Pt> ring = corners;
    // The side from the last corner back to the first is added explicitly, as clip_path treats its
    // points as an open path.
    ring.push_back(corners.front());
    for (auto& piece : clip_path(ring, box)) out.push_back({Piece::Kind::Path, std::move(piece)});
}

void add_area(std::vector<Piece>& out, const std::vector<Pt>& corners, const Clip_Box& box) {
    // A cut area stays a closed area, with new sides along the box, whereas a cut outline falls
    // into open paths without any line along the box. Fewer than 3 corners left means there is
    // nothing to fill.
    std::vector<Pt> a = clip_polygon(corners, box);
    if (a.size() >= 3) out.push_back({Piece::Kind::Area, std::move(a)});
}

void add_segment(std::vector<Piece>& out, Pt a, Pt b, const Clip_Box& box) {
    // a and b are copies, so the caller's points keep their uncut values.
    if (clip_segment(a, b, box)) out.push_back({Piece::Kind::Line, {a, b}});
}

// The marker of the list's symbol centred on (x, y): as the screen draws it.
void add_marker(std::vector<Piece>& out, int symbol, int size, double x, double y) {
    const double h = size / 2.0;
    const Gr_Marker_Look look = Gr_Marker_Look_Of(symbol);
    switch (look.shape) {
        case Gr_Marker_Shape::Plus:
            out.push_back({Piece::Kind::Line, {{x - h, y}, {x + h, y}}});
            out.push_back({Piece::Kind::Line, {{x, y - h}, {x, y + h}}});
            break;
        // For Circle and Disc, pts holds the centre alone and r the radius; the writers must test
        // the kind before reading pts[1].
        case Gr_Marker_Shape::Circle: out.push_back({look.filled ? Piece::Kind::Disc : Piece::Kind::Circle, {{x, y}}, h}); break;
        default: {
            std::vector<Pt> c;
            for (const auto& [cx, cy] : Gr_Marker_Corners(look.shape, x, y, size)) c.push_back({cx, cy});
            out.push_back({look.filled ? Piece::Kind::Area : Piece::Kind::Closed, std::move(c)});
            break;
        }
    }
}

// The pieces of one primitive other than texts and images, cut to its area
// when it is drawn clipped. A marker is drawn whole when its centre is
// inside, as the other formats show it, and left out otherwise.
std::vector<Piece> pieces_of(const Gr_Primitive& p, double W, double H) {
    std::vector<Piece> out;
    const Clip_Box box = clip_box(p, W, H);
    const std::size_t n = p.gx.size();
    // Graphics units to page pixels. The callers below check n before they use an index.
    auto P = [&](std::size_t i) { return Pt{p.gx[i] * W, p.gy[i] * H}; };
    switch (p.kind) {
        case Gr_Kind::Line:
            if (n == 2) add_segment(out, P(0), P(1), box);
            break;
        case Gr_Kind::Polyline: {
            if (n < 2) break;
            std::vector<Pt> pts(n);
            for (std::size_t i = 0; i < n; ++i) pts[i] = P(i);
            for (auto& piece : clip_path(pts, box)) out.push_back({Piece::Kind::Path, std::move(piece)});
            break;
        }
        case Gr_Kind::Polygon: {
            if (n < 3) break;
            std::vector<Pt> pts(n);
            for (std::size_t i = 0; i < n; ++i) pts[i] = P(i);
            if (p.fill == Gr_Solid) add_area(out, pts, box);
            else add_outline(out, pts, box);
            break;
        }
        case Gr_Kind::Rectangle: {
            if (n != 2) break;
            const Pt a = P(0), b = P(1);
            // The four corners in order around the rectangle; add_area and the SOLID of the DXF
            // writer depend on neighbours being adjacent.
            const std::vector<Pt> c = {{a.x, a.y}, {b.x, a.y}, {b.x, b.y}, {a.x, b.y}};
            if (p.fill == Gr_Solid) add_area(out, c, box);
            else add_outline(out, c, box);
            break;
        }
        case Gr_Kind::Ellipse: {
            if (n != 2) break;
            const Pt a = P(0), b = P(1);
            const double cx = (a.x + b.x) / 2, cy = (a.y + b.y) / 2;
            const double rx = std::abs(b.x - a.x) / 2, ry = std::abs(b.y - a.y) / 2;
            // Two opposite corners of the bounding box suffice, as the box is aligned with the
            // axes. A circle needs equal radii in pixels: radii of 0.1 in graphics units on an 800
            // x 400 page are 80 and 40, so that ellipse becomes a polygon of 72 corners.
            const bool whole = box.inside(cx - rx, cy - ry) && box.inside(cx + rx, cy + ry);
            if (whole && std::abs(rx - ry) < 1e-6) {
                out.push_back({p.fill == Gr_Solid ? Piece::Kind::Disc : Piece::Kind::Circle, {{cx, cy}}, rx});
            } else if (p.fill == Gr_Solid) {
                add_area(out, ellipse_corners(cx, cy, rx, ry), box);
            } else {
                add_outline(out, ellipse_corners(cx, cy, rx, ry), box);
            }
            break;
        }
        case Gr_Kind::Markers:
            for (std::size_t i = 0; i < n; ++i) {
                const Pt c = P(i);
                if (box.inside(c.x, c.y)) add_marker(out, p.symbol, p.marker_size, c.x, c.y);
            }
            break;
        case Gr_Kind::Segments:
            for (std::size_t i = 0; i + 1 < n; i += 2) {
                const Pt a = P(i), b = P(i + 1);
                // The segment is cut, but the end strokes below are computed from the uncut ends.
                // They therefore stay at the true ends, and one that lies outside the box
                // disappears instead of moving to its edge.
                add_segment(out, a, b, box);
                const double dx = b.x - a.x, dy = b.y - a.y, len = std::hypot(dx, dy);
                if (p.marker_size <= 0 || len <= 0) continue;
                // Half the stroke, turned by 90 degrees: for the segment (0, 0) to (10, 0) and a
                // size of 6 this is (0, 3), so the stroke at the first end runs from (0, -3) to
                // (0, 3).
                const double ex = -dy / len * p.marker_size / 2.0, ey = dx / len * p.marker_size / 2.0;
                add_segment(out, {a.x - ex, a.y - ey}, {a.x + ex, a.y + ey}, box);
                add_segment(out, {b.x - ex, b.y - ey}, {b.x + ex, b.y + ey}, box);
            }
            break;
        // These give no pieces: texts and images are handled by the writers themselves, and the
        // writers pass over the other two.
        case Gr_Kind::Clear:
        case Gr_Kind::Text:
        case Gr_Kind::Image:
        case Gr_Kind::Bitmap: break;
    }
    return out;
}

// A text is kept when its point lies inside its area (clipped texts).
bool text_shown(const Gr_Primitive& p, double W, double H) {
    return p.gx.size() == 1 && clip_box(p, W, H).inside(p.gx[0] * W, p.gy[0] * H);
}

}  // namespace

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
        // The squared distance in red, green and blue. Orange (255, 165, 0) is 27225 from red and
        // 8100 from yellow, so it gets number 2. On a tie the earlier row wins.
        const long d = (c.red - r.r) * (c.red - r.r) + (c.green - r.g) * (c.green - r.g) +
                       (c.blue - r.b) * (c.blue - r.b);
        if (best_d < 0 || d < best_d) best = r.number, best_d = d;
    }
    return best;
}

// Builds the DXF text, a sequence of pairs of lines: a group code and its value. The order of the
// calls is the order in the file.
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
        // Code 0 starts an entity, 8 is its layer ("0", the one that exists in any drawing) and 62
        // its colour number. The caller's groups must follow directly.
        group(0, name);
        group(8, "0");
        group(62, std::to_string(colour));
    }
    void point(int code, double x, double y) {
        // The coordinates of a point have codes 10 apart: code 11 writes x under 11, y under 21
        // and z, here 0, under 31.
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
        // 66 announces that VERTEX entities follow. The point after it is a placeholder, not a
        // vertex, and the list must end with SEQEND.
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
        // Corners 4 and 3 are exchanged here, so callers pass them around the outline. In the
        // plain order the entity would be filled as a bow tie.
        point(12, x4, y4);
        point(13, x3, y3);
    }
};

}  // namespace

// Writes a DXF drawing with a small header and the entities, in page pixels with y upwards. The
// line width and the line type are not carried over, and the colour is reduced to one of nine
// numbers.
std::string Hardcopy_Dxf(const std::vector<Gr_Primitive>& list, int width, int height) {
    const double W = std::max(1, width), H = std::max(1, height);
    Dxf d;
    d.out.reserve(256 + list.size() * 128);
    d.group(0, "SECTION");
    d.group(2, "HEADER");
    d.group(9, "$ACADVER");
    // AC1009 names the R12 format, which needs no tables or handles; the entities used here are
    // all known to it.
    d.group(1, "AC1009");
    d.group(9, "$EXTMIN");
    d.point(10, 0, 0);
    d.group(9, "$EXTMAX");
    d.point(10, W, H);
    d.group(0, "ENDSEC");
    d.group(0, "SECTION");
    d.group(2, "ENTITIES");
    auto area = [&](int c, const std::vector<Pt>& a) {
        if (a.size() == 4) {  // a rectangle or a quadrilateral facet: one SOLID
            d.solid(c, a[0].x, a[0].y, a[1].x, a[1].y, a[2].x, a[2].y, a[3].x, a[3].y);
            return;
        }
        // A fan of triangles from the first corner (the areas drawn are convex).
        for (std::size_t i = 1; i + 1 < a.size(); ++i)
            d.solid(c, a[0].x, a[0].y, a[i].x, a[i].y, a[i + 1].x, a[i + 1].y, a[i + 1].x, a[i + 1].y);
    };
    for (const Gr_Primitive& p : list) {
        if (skipped(p) || p.kind == Gr_Kind::Clear) continue;
        const int c = aci(p.colour);
        if (p.kind == Gr_Kind::Text) {
            if (!text_shown(p, W, H)) continue;
            const double x = p.gx[0] * W, y = p.gy[0] * H;
            std::string t;
            // A value ends with its line, so a line break in the text would shift the following
            // codes and values; it becomes a blank.
            for (char ch : p.text) t += ch == '\n' || ch == '\r' ? ' ' : ch;
            d.entity("TEXT", c);
            d.point(10, x, y);
            d.real(40, std::max(1.0, p.text_height * H * 0.72));  // cap height of the em
            d.group(1, t);
            // DXF has the text run in one direction here, so stacked text is written as a line
            // turned downwards rather than letter by letter.
            if (p.angle != 0 || p.stacked) d.real(50, p.stacked ? -90.0 : p.angle);
            if (p.justify != 'L') {
                // 72 is the horizontal justification, 1 for centred and 2 for right. With it,
                // readers place the text by the second point, code 11, so the position is written
                // twice.
                d.group(72, p.justify == 'C' ? "1" : "2");
                d.point(11, x, y);
            }
            continue;
        }
        // DXF R12 has no raster entity: an image is left out.
        for (const Piece& piece : pieces_of(p, W, H)) {
            const std::vector<Pt>& v = piece.pts;
            auto X = [&](std::size_t i) { return v[i].x; };
            auto Y = [&](std::size_t i) { return v[i].y; };
            switch (piece.kind) {
                case Piece::Kind::Line: d.line(c, v[0].x, v[0].y, v[1].x, v[1].y); break;
                case Piece::Kind::Path: d.polyline(c, v.size(), X, Y, false); break;
                case Piece::Kind::Closed: d.polyline(c, v.size(), X, Y, true); break;
                case Piece::Kind::Area: area(c, v); break;
                case Piece::Kind::Circle:
                    d.entity("CIRCLE", c);
                    d.point(10, v[0].x, v[0].y);
                    d.real(40, piece.r);
                    break;
                // R12 has no filled circle; the 72 corners become a fan of 70 triangles.
                case Piece::Kind::Disc: area(c, ellipse_corners(v[0].x, v[0].y, piece.r, piece.r)); break;
            }
        }
    }
    d.group(0, "ENDSEC");
    d.group(0, "EOF");
    return std::move(d.out);
}

// ---- CGM, through GNU libplot's CGM driver ------------------------------------------

namespace {

// A text's UTF-8 Latin-1 letters as their Latin-1 bytes (libplot's fonts
// are ISO Latin-1), other bytes outside printable ASCII as '?'.
std::string latin1(std::string_view text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const std::size_t first = i;
        const unsigned c = latin1_at(text, i);
        // When i has moved, latin1_at joined two bytes into a Latin-1 letter, which is kept. When
        // it has not, a byte of 0x80 or more belongs to some other sequence and becomes '?'.
        out += static_cast<char>(c < 32 || (c >= 0x80 && i == first) ? '?' : c);
    }
    return out;
}

const char* cgm_line_mode(int type) {
    switch (type) {
        case Gr_Dotted: return "dotted";
        case Gr_Dashed: return "shortdashed";
        case Gr_Dot_Dash: return "dotdashed";
        case Gr_Dot_Dot_Dash: return "dotdotdashed";
        default: return "solid";
    }
}

// The plotter and its parameters, released in every case.
struct Cgm_Plotter {
    plPlotterParams* params = nullptr;
    plPlotter* plotter = nullptr;
    FILE* out = nullptr;
    FILE* err = nullptr;
    char* out_text = nullptr;
    char* err_text = nullptr;
    std::size_t out_size = 0, err_size = 0;
    ~Cgm_Plotter() {
        // The plotter goes first, as deleting it still writes to out and err. The buffers of
        // open_memstream are freed after their streams are closed, since closing updates them.
        if (plotter) pl_deletepl_r(plotter);
        if (params) pl_deleteplparams(params);
        if (out) std::fclose(out);
        if (err) std::fclose(err);
        std::free(out_text);
        std::free(err_text);
    }
};

}  // namespace

// Returns the binary metafile, or an empty string with the reason in why. The early returns need
// no tidying up: Cgm_Plotter releases what has been made so far.
std::string Hardcopy_Cgm(const std::vector<Gr_Primitive>& list, int width, int height, std::string& why) {
    why.clear();
    const double W = std::max(1, width), H = std::max(1, height);
    Cgm_Plotter g;
    g.out = open_memstream(&g.out_text, &g.out_size);
    g.err = open_memstream(&g.err_text, &g.err_size);
    g.params = pl_newplparams();
    if (!g.out || !g.err || !g.params) {
        why = "no memory for the CGM plotter";
        return {};
    }
    // The page: the picture's own shape, 10 inches across its longer side.
    const double scale = 10.0 / std::max(W, H);
    char page[96];
    std::snprintf(page, sizeof page, "letter,xsize=%.4fin,ysize=%.4fin,xorigin=0in,yorigin=0in", W * scale, H * scale);
    // Arrays rather than literals, because pl_setplparam takes a pointer to non-const data.
    char binary[] = "binary", white[] = "white", no_limit[] = "10000000";
    pl_setplparam(g.params, "PAGESIZE", page);
    pl_setplparam(g.params, "CGM_ENCODING", binary);
    pl_setplparam(g.params, "BG_COLOR", white);
    // Polylines of any length stay one element (libplot splits at 500
    // points by default).
    pl_setplparam(g.params, "MAX_LINE_LENGTH", no_limit);
    // The parameters are read when the plotter is made, so they must all be set before this call.
    g.plotter = pl_newpl_r("cgm", nullptr, g.out, g.err, g.params);
    if (!g.plotter || pl_openpl_r(g.plotter) < 0) {
        why = "libplot cannot make a CGM plotter";
        return {};
    }
    plPlotter* pl = g.plotter;
    // User coordinates are set to page pixels with y upwards, the same as those of pieces_of, so
    // points pass to libplot unscaled.
    pl_fspace_r(pl, 0, 0, W, H);
    pl_erase_r(pl);
    pl_capmod_r(pl, "butt");
    pl_joinmod_r(pl, "miter");
    for (const Gr_Primitive& p : list) {
        if (skipped(p) || p.kind == Gr_Kind::Clear) continue;
        // libplot takes 16 bits a component: 255 * 257 = 65535, so full intensity stays full and 0
        // stays 0.
        const int r = p.colour.red * 257, gr = p.colour.green * 257, b = p.colour.blue * 257;
        pl_pencolor_r(pl, r, gr, b);
        pl_fillcolor_r(pl, r, gr, b);
        pl_flinewidth_r(pl, std::max(1, p.line_width));
        pl_linemod_r(pl, p.kind == Gr_Kind::Markers ? "solid" : cgm_line_mode(p.line_type));
        pl_filltype_r(pl, 0);
        if (p.kind == Gr_Kind::Text) {
            if (!text_shown(p, W, H)) continue;
            pl_fontname_r(pl, font_name(p.font, p.font_style).c_str());
            pl_ffontsize_r(pl, std::max(6.0, std::round(p.text_height * H)));
            const int just = p.justify == 'R' ? 'r' : p.justify == 'C' ? 'c' : 'l';
            // One byte a letter after the conversion, so t.size() is the number of letters and the
            // stacked loop below can go byte by byte.
            const std::string t = latin1(p.text);
            if (p.stacked) {
                // Upright characters one below the other, as the screen draws them.
                pl_ftextangle_r(pl, 0);
                const double line = 1.15 * std::max(6.0, std::round(p.text_height * H));
                const double total = line * static_cast<double>(t.size());
                double y = p.gy[0] * H - (p.justify == 'R' ? -total : p.justify == 'C' ? -total / 2 : 0.0);
                for (char c : t) {
                    const char one[2] = {c, 0};
                    // line / 1.15 is the font size again, so the baseline lies 0.8 of it below the
                    // top of the character, as in ps_text. Here y falls from letter to letter,
                    // because it is a page coordinate and not a distance downwards.
                    pl_fmove_r(pl, p.gx[0] * W, y - 0.8 * line / 1.15);
                    pl_alabel_r(pl, 'c', 'x', one);
                    y -= line;
                }
            } else {
                pl_ftextangle_r(pl, p.angle);
                pl_fmove_r(pl, p.gx[0] * W, p.gy[0] * H);
                pl_alabel_r(pl, just, 'x', t.c_str());
            }
            continue;
        }
        if (p.kind == Gr_Kind::Image) {
            // Runs of equal cells of a row as filled boxes.
            if (p.gx.size() != 2 || !p.cells || p.image_width < 1 || p.image_height < 1) continue;
            const Clip_Box box = clip_box(p, W, H);
            const int w = p.image_width, h = p.image_height;
            const double x0 = p.gx[0] * W, y0 = p.gy[0] * H;
            // The size of a cell in pixels, negative when the corners are reversed. Row 0 and
            // column 0 start at the first corner in any case, so the image is mirrored without
            // further code.
            const double cw = (p.gx[1] - p.gx[0]) * W / w, ch = (p.gy[1] - p.gy[0]) * H / h;
            pl_filltype_r(pl, 1);
            pl_flinewidth_r(pl, 0);
            const std::vector<std::uint32_t>& cells = *p.cells;
            for (int row = 0; row < h; ++row)
                for (int c0 = 0; c0 < w;) {
                    const std::uint32_t v = cells[static_cast<std::size_t>(row) * static_cast<std::size_t>(w) +
                                                  static_cast<std::size_t>(c0)];
                    int c1 = c0 + 1;
                    // A row of 100 cells in one colour becomes a single box instead of 100. Runs
                    // end with the row.
                    while (c1 < w && cells[static_cast<std::size_t>(row) * static_cast<std::size_t>(w) +
                                           static_cast<std::size_t>(c1)] == v)
                        ++c1;
                    // Red is in the lowest byte of a cell, as in ps_image.
                    const int cr = static_cast<int>(v & 0xFFu) * 257, cg = static_cast<int>((v >> 8) & 0xFFu) * 257,
                              cb = static_cast<int>((v >> 16) & 0xFFu) * 257;
                    pl_pencolor_r(pl, cr, cg, cb);
                    pl_fillcolor_r(pl, cr, cg, cb);
                    const std::vector<Pt> a = clip_polygon({{x0 + c0 * cw, y0 + row * ch}, {x0 + c1 * cw, y0 + row * ch},
                                                            {x0 + c1 * cw, y0 + (row + 1) * ch},
                                                            {x0 + c0 * cw, y0 + (row + 1) * ch}},
                                                           box);
                    // A run wholly outside the area leaves no corners and is passed over.
                    if (a.size() >= 3) {
                        pl_fmove_r(pl, a[0].x, a[0].y);
                        for (std::size_t i = 1; i < a.size(); ++i) pl_fcont_r(pl, a[i].x, a[i].y);
                        pl_closepath_r(pl);
                        pl_endpath_r(pl);
                    }
                    c0 = c1;
                }
            continue;
        }
        for (const Piece& piece : pieces_of(p, W, H)) {
            const std::vector<Pt>& v = piece.pts;
            const bool filled = piece.kind == Piece::Kind::Area || piece.kind == Piece::Kind::Disc;
            pl_filltype_r(pl, filled ? 1 : 0);
            if (piece.kind == Piece::Kind::Circle || piece.kind == Piece::Kind::Disc) {
                pl_fcircle_r(pl, v[0].x, v[0].y, piece.r);
                continue;
            }
            pl_fmove_r(pl, v[0].x, v[0].y);
            for (std::size_t i = 1; i < v.size(); ++i) pl_fcont_r(pl, v[i].x, v[i].y);
            // Paths and lines stay open; outlines and areas get their last side here. endpath
            // finishes the object, so the next piece does not continue it.
            if (piece.kind == Piece::Kind::Closed || filled) pl_closepath_r(pl);
            pl_endpath_r(pl);
        }
    }
    if (pl_closepl_r(pl) < 0) {
        why = "libplot could not finish the CGM picture";
        return {};
    }
    // The metafile is written when the plotter is deleted.
    pl_deletepl_r(pl);
    // Set to null so that the destructor does not delete the plotter a second time.
    g.plotter = nullptr;
    // out_text and out_size are brought up to date by flushing or closing the stream, so they must
    // not be read before this.
    std::fflush(g.out);
    // The length is given explicitly, because the binary encoding contains zero bytes that would
    // end a C string.
    return std::string(g.out_text ? g.out_text : "", g.out_size);
}

// ---- PCX ------------------------------------------------------------------------------

std::string Hardcopy_Pcx(const std::vector<std::uint32_t>& pixels, int width, int height) {
    const int w = std::clamp(width, 1, 65535), h = std::clamp(height, 1, 65535);
    const int bytes_per_line = w + (w & 1);  // even, as the format asks
    // The header has 128 bytes; those not set below stay 0. The pixel data follow directly after
    // it.
    std::string out(128, '\0');
    auto put16 = [&](std::size_t at, int v) {
        // Two bytes, the low one first: 640 (0x0280) is stored as 80 02.
        out[at] = static_cast<char>(v & 0xFF);
        out[at + 1] = static_cast<char>((v >> 8) & 0xFF);
    };
    out[0] = 10;  // ZSoft
    out[1] = 5;   // version 5
    out[2] = 1;   // run-length encoded
    out[3] = 8;   // bits a pixel in each plane
    // The window is given by its first and last pixel, hence w - 1 and h - 1 rather than the size.
    put16(4, 0), put16(6, 0), put16(8, w - 1), put16(10, h - 1);
    put16(12, 72), put16(14, 72);
    out[65] = 3;  // planes: red, green, blue
    put16(66, bytes_per_line);
    put16(68, 1);  // colour
    out.reserve(out.size() + static_cast<std::size_t>(h) * static_cast<std::size_t>(3 * bytes_per_line));
    // One byte longer than the row for an odd width; that last byte is never written and stays 0.
    std::vector<unsigned char> plane(static_cast<std::size_t>(bytes_per_line), 0);
    for (int y = 0; y < h; ++y)
        for (int shift : {16, 8, 0}) {
            for (int x = 0; x < w; ++x) {
                const std::size_t i = static_cast<std::size_t>(y) * static_cast<std::size_t>(w) + static_cast<std::size_t>(x);
                // Here red is in bits 16 to 23, unlike the cells of Gr_Image, where it is the
                // lowest byte. Pixels missing at the end of the vector are written as 255 in all
                // planes, that is white.
                plane[static_cast<std::size_t>(x)] = i < pixels.size() ? static_cast<unsigned char>((pixels[i] >> shift) & 0xFFu) : 255;
            }
            // Runs of at most 63 equal bytes within the plane's line; a
            // single byte below 0xC0 stands for itself.
            for (std::size_t x = 0; x < plane.size();) {
                std::size_t run = 1;
                while (x + run < plane.size() && run < 63 && plane[x + run] == plane[x]) ++run;
                // A count byte has its two top bits set and the run in the lower six, hence the
                // limit of 63. Five bytes FF become C5 FF. A single C8 would be read as a count,
                // so it is written as C1 C8.
                if (run > 1 || plane[x] >= 0xC0) out += static_cast<char>(0xC0 | run);
                out += static_cast<char>(plane[x]);
                x += run;
            }
        }
    return out;
}

std::optional<Hardcopy_Format> Hardcopy_Format_Of(std::string_view path) {
    const std::size_t dot = path.rfind('.');
    const std::size_t slash = path.find_last_of("/\\");
    // A dot before the last slash belongs to a directory: "run.ps/plot" has no extension and gives
    // no format.
    if (dot == std::string_view::npos || (slash != std::string_view::npos && dot < slash)) return std::nullopt;
    // Compared in lower case, so "PLOT.PS" is PostScript as well.
    const std::string ext = lower(path.substr(dot));
    if (ext == ".ps" || ext == ".eps") return Hardcopy_Format::PostScript;
    if (ext == ".svg") return Hardcopy_Format::Svg;
    if (ext == ".png") return Hardcopy_Format::Png;
    if (ext == ".bmp") return Hardcopy_Format::Bmp;
    if (ext == ".pcx") return Hardcopy_Format::Pcx;
    if (ext == ".dxf") return Hardcopy_Format::Dxf;
    if (ext == ".cgm") return Hardcopy_Format::Cgm;
    return std::nullopt;
}

std::string_view Hardcopy_Extension(Hardcopy_Format format) {
    switch (format) {
        case Hardcopy_Format::PostScript: return ".ps";
        case Hardcopy_Format::Svg: return ".svg";
        case Hardcopy_Format::Png: return ".png";
        case Hardcopy_Format::Bmp: return ".bmp";
        case Hardcopy_Format::Dxf: return ".dxf";
        case Hardcopy_Format::Cgm: return ".cgm";
        case Hardcopy_Format::Pcx: return ".pcx";
        // A printer has no file and so no extension; Hardcopy_Write accepts a blank path for this
        // format alone.
        case Hardcopy_Format::Printer: return "";
    }
    return "";
}

// Writes one page in the given format and returns whether it succeeded. PostScript, DXF and CGM
// are first made in memory as a whole, so a picture that cannot be made leaves the named file
// untouched.
bool Hardcopy_Write(const Gr_Surface& page, const std::vector<Gr_Primitive>& list, Hardcopy_Format format,
                    std::string_view path, std::string& why) {
    why.clear();
    if (format != Hardcopy_Format::Printer && blank(path)) {
        why = "no file name for the hard copy";
        return false;
    }
    // The remaining formats and the printer need rendering and go to the backend with the page and
    // its list. If it fails without a reason, a general one is filled in for the caller's message.
    if (format != Hardcopy_Format::PostScript && format != Hardcopy_Format::Dxf && format != Hardcopy_Format::Cgm) {
        if (Active_Backend().hardcopy_rendered(page, list, format, path, why)) return true;
        if (why.empty()) why = "the hard copy cannot be made";
        return false;
    }
    std::string text;
    if (format == Hardcopy_Format::PostScript) text = Hardcopy_PostScript(list, page.width, page.height);
    else if (format == Hardcopy_Format::Dxf) text = Hardcopy_Dxf(list, page.width, page.height);
    else if (text = Hardcopy_Cgm(list, page.width, page.height, why); text.empty()) return false;
    const std::string name(path);
    core::Replacement_File out;
    if (!out.open(name)) {
        why = "cannot write \"" + name + "\"";
        return false;
    }
    out.write(text);
    // The file counts as written only once commit succeeds, so its result decides what is
    // returned.
    if (!out.commit()) {
        why = "cannot write \"" + name + "\"";
        return false;
    }
    return true;
}

}  // namespace kestrel::gui
