// SPDX-License-Identifier: GPL-3.0-or-later
// Hard copies of a drawing surface: the surface's display list redrawn into
// a device (a file or the printer) instead of copying its pixels. A page is
// opened as a copy of a pane's or bitmap's display list; it becomes the
// drawing target, so that what the program draws next (a stamp) goes onto
// the page only; closing the page writes it. The layer itself writes
// PostScript, DXF and CGM (through GNU libplot's CGM driver) from the
// display list; SVG, PNG, BMP, PCX and the printer are the backend's (the Qt
// one paints the list with QPainter into a QSvgGenerator, a QImage or a
// QPrinter, PCX encoded here from the QImage; the headless one draws no
// pixels, records the request and fails). Depends on gui gr.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "kestrel/gui/gr.hpp"

namespace kestrel::gui {

// The hard-copy drivers.
enum class Hardcopy_Format { PostScript, Svg, Png, Bmp, Dxf, Printer, Cgm, Pcx };

// The surface kind of a hard-copy page (IGrSelect takes it beside panes and
// bitmaps; its primitives reach the backends with this kind).
inline constexpr int Gr_Select_Hardcopy = 3;

// The format a file name's extension names (any case): .ps and .eps
// PostScript, .svg, .png, .bmp, .pcx, .dxf, .cgm; none for another
// extension or none.
std::optional<Hardcopy_Format> Hardcopy_Format_Of(std::string_view path);
// The extension a format's files get (".ps", ".svg", ...; "" for the printer).
std::string_view Hardcopy_Extension(Hardcopy_Format format);

// Opens a page of the size of surface (kind, id) whose display list starts
// as a copy of the surface's, and makes it the target (area and units reset
// as by IGrSelect). Returns the page's id (from 1), 0 when the surface is
// not open (Gr_Error then says so).
int Hardcopy_Open(int kind, int id);

// Writes the page in the format to path and closes it; the target selected
// before Hardcopy_Open is selected again, with its area and units. A file is
// written as a replacement: complete, or the old file left as it was. The
// printer takes path as the output file when it is not blank (the system's
// printer otherwise). False, with Gr_Error set, when the page is not open,
// a file name is blank, the backend cannot make the format (the headless
// one makes no SVG, PNG, BMP, PCX or print job) or the file cannot be
// written; the page is closed in every case. Exclusive-or primitives (a
// rubber band over the picture) and bitmap marks are not part of a hard
// copy: a program draws the marks that belong to the picture onto the
// page before closing it.
bool Hardcopy_Close(int page, Hardcopy_Format format, std::string_view path);

// Prints a text file as plain text in a fixed-pitch font, page after page:
// into output (a PDF file, written as a replacement) when it is not blank,
// else on the system's printer. Form feeds start a new page; tabs expand to
// every eighth column. The headless backend prints nothing: it records the
// request ("call":"IGrHardCopyTextFile" with the file, the output and the
// number of lines) and answers true. False, with Gr_Error set, when the file
// cannot be read, or the backend cannot print (no printer, a file that
// cannot be written).
bool IGrHardCopyTextFile(std::string_view file, std::string_view output = {});

// The printer-options dialog shown before a print job: the user chooses the
// printer and its settings (copies, pages, orientation), which the next
// print on the system's printer (Hardcopy_Close with Hardcopy_Format::Printer
// and a blank path, IGrHardCopyTextFile with a blank output) then uses.
// option is the kit's value (2: the printer dialog); WHardcopyOptionsText is
// the same dialog before a text print. True when the user confirmed it with
// OK; false when cancelled, and the caller then prints nothing.
// Last_Printer_Ok answers 1 or 0 for the last one (0 before any). Qt:
// QPrintDialog on the printer the backend prints with. Headless, the next
// script line answers it: "printer ok" or "printer cancel".
bool WHardcopyOptions(int option = 2);
bool WHardcopyOptionsText();
int Last_Printer_Ok();

// The layer's own writers, from a display list on a page of width x height
// pixels (graphics units 0..1 across it, y up). PostScript: one page of
// width x height points (a pixel is a point), Level 2; a raster image is one
// colorimage of its cells (hexadecimal, 8 bits a component). DXF (AutoCAD R12
// ASCII, units pixels, y up): each polyline one POLYLINE entity, a closed
// one (flag 1) for rectangles and polygons, LINE for lines, segments and
// markers, CIRCLE for round ellipses, SOLID for filled areas, TEXT for
// texts (a raster image is left out: R12 has no raster entity); colours the nearest of the standard colour numbers 1-9.
// Primitives drawn clipped (a zoomed plot's curves) are cut at their area
// in DXF and CGM, as the other formats clip them.
std::string Hardcopy_PostScript(const std::vector<Gr_Primitive>& list, int width, int height);
std::string Hardcopy_Dxf(const std::vector<Gr_Primitive>& list, int width, int height);
// A binary CGM (ISO 8632-3, version 1 where libplot allows) of the list:
// polylines, filled areas, markers, texts and colours, one picture of
// width x height (y up). Images are drawn as filled runs of equal cells.
// Empty, with why set, when libplot cannot make the plotter.
std::string Hardcopy_Cgm(const std::vector<Gr_Primitive>& list, int width, int height, std::string& why);

// A PCX file (version 5, 8 bits a plane, three planes of run-length
// encoded red, green and blue rows) of width x height pixels given as
// 0xRRGGBB values, rows from the top.
std::string Hardcopy_Pcx(const std::vector<std::uint32_t>& pixels, int width, int height);

}  // namespace kestrel::gui
