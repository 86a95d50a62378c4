// SPDX-License-Identifier: GPL-3.0-or-later
// The Qt backend's hard copies: a page's display list painted with QPainter
// into a QSvgGenerator (SVG), a QImage (PNG, BMP, PCX) or a QPrinter. Files go
// through QSaveFile, so that a failed write leaves an old file as it was.
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFontDatabase>
#include <QImage>
#include <QPageLayout>
#include <QPainter>
#include <QPrinter>
#include <QPrinterInfo>
#include <QSaveFile>
#include <QSvgGenerator>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <vector>

#include "qt_graphics.hpp"

namespace kestrel::gui::qt_detail {

namespace {

// Turns display lists and text lines into files or print jobs. Each drawing goes through
// paint_list, which fills the page white and then paints the primitives in list order, so later
// ones cover earlier ones. Render_Hardcopy chooses the paint device by format, and its raster and
// SVG branches end in commit, which puts the finished file in place. Print_Text_Lines does its own
// page layout and shares only the printer from System_Printer. Failures come back as false with
// the reason in why, which success leaves untouched.
void paint_list(QPainter& painter, QSizeF size, const std::vector<Gr_Primitive>& list) {
    painter.fillRect(QRectF(QPointF(0, 0), size), Qt::white);
    for (const Gr_Primitive& p : list) {
        // A rubber band and the mark of a bitmap put are no part of a hard copy.
        if (p.mode == Gr_Mode::Xor || p.kind == Gr_Kind::Bitmap) continue;
        // Whatever painter state a primitive changes ends with it, while a scale set by the
        // caller, as for the printer, holds for the whole list.
        painter.save();
        Paint_Primitive(painter, size, p);
        painter.restore();
    }
}

// Until this succeeds the target keeps its old content, so each caller must have finished writing
// to file first.
bool commit(QSaveFile& file, std::string& why) {
    if (file.commit()) return true;
    why = "cannot write \"" + file.fileName().toStdString() + "\": " + file.errorString().toStdString();
    return false;
}

}  // namespace

bool Render_Hardcopy(const Gr_Surface& page, const std::vector<Gr_Primitive>& list, Hardcopy_Format format,
                     const std::string& path, std::string& why) {
    // At least one pixel each way keeps the image valid and the printer's scale free of a division
    // by zero.
    const int w = std::max(1, page.width), h = std::max(1, page.height);
    const QSizeF size(w, h);
    const QString name = QString::fromStdString(path);
    switch (format) {
        case Hardcopy_Format::Png:
        case Hardcopy_Format::Bmp: {
            // The new image's pixels are uninitialised; the white fill in paint_list gives each of
            // them a value.
            QImage img(w, h, QImage::Format_RGB32);
            {
                // The inner block ends the painter before the image is read for saving.
                QPainter painter(&img);
                paint_list(painter, size, list);
            }
            QSaveFile file(name);
            if (!file.open(QIODevice::WriteOnly) ||
                !img.save(&file, format == Hardcopy_Format::Png ? "PNG" : "BMP")) {
                why = "cannot write \"" + path + "\"";
                file.cancelWriting();
                return false;
            }
            return commit(file, why);
        }
        case Hardcopy_Format::Pcx: {
            // The raster PNG and BMP are saved from, encoded by the layer.
            QImage img(w, h, QImage::Format_RGB32);
            {
                QPainter painter(&img);
                paint_list(painter, size, list);
            }
            // The pixels go row by row from the top without the alpha byte: with w = 640, the
            // pixel at x = 3, y = 2 lands at index 1283, and white 0xFFFFFFFF becomes 0x00FFFFFF.
            std::vector<std::uint32_t> pixels(static_cast<std::size_t>(w) * static_cast<std::size_t>(h));
            for (int y = 0; y < h; ++y) {
                const auto* line = reinterpret_cast<const QRgb*>(img.constScanLine(y));
                for (int x = 0; x < w; ++x)
                    pixels[static_cast<std::size_t>(y) * static_cast<std::size_t>(w) + static_cast<std::size_t>(x)] =
                        line[x] & 0xFFFFFFu;
            }
            const std::string pcx = Hardcopy_Pcx(pixels, w, h);
            QSaveFile file(name);
            // A short write counts as a failure too, so a truncated picture is never committed.
            if (!file.open(QIODevice::WriteOnly) ||
                file.write(pcx.data(), static_cast<qint64>(pcx.size())) != static_cast<qint64>(pcx.size())) {
                why = "cannot write \"" + path + "\"";
                file.cancelWriting();
                return false;
            }
            return commit(file, why);
        }
        case Hardcopy_Format::Svg: {
            QSaveFile file(name);
            if (!file.open(QIODevice::WriteOnly)) {
                why = "cannot write \"" + path + "\"";
                return false;
            }
            QSvgGenerator svg;
            svg.setOutputDevice(&file);
            svg.setSize(QSize(w, h));
            // The view box equals the size, so one page pixel is one SVG user unit.
            svg.setViewBox(QRect(0, 0, w, h));
            svg.setTitle(name.section('/', -1));
            {
                // The generator completes its document when painting ends, so this painter must be
                // gone before the commit below.
                QPainter painter;
                if (!painter.begin(&svg)) {
                    why = "cannot write \"" + path + "\"";
                    file.cancelWriting();
                    return false;
                }
                paint_list(painter, size, list);
            }
            return commit(file, why);
        }
        case Hardcopy_Format::Printer: {
            const bool to_file = name.trimmed().size() > 0;
            // A PDF gets a printer of its own, so that its format and file name do not stick to
            // the shared system printer.
            QPrinter file_printer(QPrinter::HighResolution);
            QPrinter& printer = to_file ? file_printer : System_Printer();
            if (to_file) {
                printer.setOutputFormat(QPrinter::PdfFormat);
                printer.setOutputFileName(name);
            } else if (QPrinterInfo::availablePrinters().isEmpty()) {
                why = "no printer is available";
                return false;
            }
            // The orientation has to be set before painting begins; a square page is portrait.
            printer.setPageOrientation(w > h ? QPageLayout::Landscape : QPageLayout::Portrait);
            QPainter painter;
            if (!painter.begin(&printer)) {
                why = to_file ? "cannot write \"" + path + "\"" : "the printer cannot be opened";
                return false;
            }
            // The page fitted into the printable area, its shape kept.
            const QRect area = printer.pageLayout().paintRectPixels(printer.resolution());
            // The smaller ratio wins: an 800 x 600 page in a 4000 x 2000 area is scaled by 3.33,
            // not 5, and covers about 2667 x 2000.
            const double scale = std::min(area.width() / static_cast<double>(w), area.height() / static_cast<double>(h));
            painter.scale(scale, scale);
            paint_list(painter, size, list);
            if (!painter.end()) {
                why = "the print job failed";
                return false;
            }
            return true;
        }
        case Hardcopy_Format::PostScript:
        case Hardcopy_Format::Dxf:
        case Hardcopy_Format::Cgm: break;
    }
    why = "the layer writes this format itself";
    return false;
}

// The local static is built on the first call, and later calls return that same printer with the
// settings it was given.
QPrinter& System_Printer() {
    static QPrinter printer(QPrinter::HighResolution);
    return printer;
}

bool Print_Text_Lines(const std::vector<std::string>& lines, const std::string& output, std::string& why) {
    const QString name = QString::fromStdString(output);
    const bool to_file = name.trimmed().size() > 0;
    QPrinter file_printer(QPrinter::HighResolution);
    QPrinter& printer = to_file ? file_printer : System_Printer();
    QString temporary;
    if (to_file) {
        const QFileInfo target(name);
        // The temporary sits in the target's own directory, so the final rename stays within one
        // file system: "list.pdf" is printed as ".list.pdf.printing".
        temporary = target.absoluteDir().filePath("." + target.fileName() + ".printing");
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(temporary);
    } else if (QPrinterInfo::availablePrinters().isEmpty()) {
        why = "no printer is available";
        return false;
    }
    QPainter painter;
    if (!painter.begin(&printer)) {
        why = to_file ? "cannot write \"" + output + "\"" : "the printer cannot be opened";
        QFile::remove(temporary);
        return false;
    }
    QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    font.setStyleHint(QFont::TypeWriter);
    font.setPointSizeF(9.0);
    painter.setFont(font);
    // Measured for the printer, not the screen: at 1200 dots per inch, 9 points are 150 pixels.
    const QFontMetricsF metrics(painter.font(), &printer);
    const QRect area = printer.pageLayout().paintRectPixels(printer.resolution());
    const double step = metrics.lineSpacing();
    // drawText takes the baseline, so a page's first line sits one ascent below the top.
    double y = metrics.ascent();
    bool ok = true;
    for (const std::string& raw : lines) {
        std::string_view line = raw;
        // Form feeds start a new page; the text after one goes on it.
        for (std::size_t ff; (ff = line.find('\f')) != std::string_view::npos;) {
            // "ab\fcd" draws "ab" here, starts a page, and leaves "cd" for the code after the
            // loop. When nothing follows the form feed, the empty rest still takes up a line.
            if (ff > 0) painter.drawText(QPointF(0, y), QString::fromUtf8(line.data(), static_cast<int>(ff)));
            // After one failed page no other is requested; the failure is reported once the job
            // has ended.
            ok = ok && printer.newPage();
            y = metrics.ascent();
            line.remove_prefix(ff + 1);
        }
        // With height 1000, step 300 and ascent 240, baselines 240, 540 and 840 fit; the fourth,
        // 1140, would end at 1200 and moves to a new page. The second condition keeps a page too
        // short for one line from being left blank.
        if (y - metrics.ascent() + step > area.height() && y > metrics.ascent()) {
            ok = ok && printer.newPage();
            y = metrics.ascent();
        }
        painter.drawText(QPointF(0, y), QString::fromUtf8(line.data(), static_cast<int>(line.size())));
        y += step;
    }
    // end() comes first in the test so that the job is closed even when a page failed, before the
    // temporary is removed.
    if (!painter.end() || !ok) {
        why = to_file ? "cannot write \"" + output + "\"" : "the print job failed";
        QFile::remove(temporary);
        return false;
    }
    if (to_file) {
        // The finished file replaces the old one; a failure leaves it whole.
        if (std::rename(temporary.toStdString().c_str(), output.c_str()) != 0) {
            why = "cannot write \"" + output + "\"";
            QFile::remove(temporary);
            return false;
        }
    }
    return true;
}

}  // namespace kestrel::gui::qt_detail
