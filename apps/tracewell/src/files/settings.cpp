// SPDX-License-Identifier: GPL-3.0-or-later
#include "files/settings.hpp"

#include <initializer_list>
#include <span>
#include <utility>
#include <variant>
#include <vector>

#include "files/startup.hpp"
#include "kestrel/core/fixed_text.hpp"
#include "kestrel/core/format.hpp"
#include "kestrel/core/text_utils.hpp"
#include "kestrel/core/units.hpp"
#include "kestrel/gui/os.hpp"
#include "plot/preferences.hpp"

namespace kestrel::tracewell {

namespace {

constexpr std::size_t program_text_length = 200;
constexpr std::size_t directory_length = 512;
constexpr std::size_t scratch_length = 100;

// ---- Writing ---------------------------------------------------------------

// A line of fields written side by side: iN integers, L3 logicals ("  T"),
// texts at their full field width (trailing blanks kept) or trimmed.
class Line_Writer {
  public:
    Line_Writer& i(long long v, int w) {
        core::put_int(line_, v, w);
        return *this;
    }
    // Several I10 fields.
    Line_Writer& i10(std::initializer_list<long long> values) {
        for (long long v : values) core::put_int(line_, v, 10);
        return *this;
    }
    Line_Writer& l(bool v) {
        core::put_text(line_, v ? "T" : "F", 3);
        return *this;
    }
    Line_Writer& a(std::string_view text, std::size_t width) {
        core::put_text(line_, core::fixed(text, width));
        return *this;
    }
    Line_Writer& a(std::string_view text) {
        core::put_text(line_, core::trim_right(text));
        return *this;
    }
    std::string take() { return std::move(line_); }

  private:
    std::string line_;
};

std::vector<std::string> settings_lines() {
    const Startup_Configuration& c = Configuration();
    const Plotter_Preferences& p = Preferences();
    std::vector<std::string> out;
    const auto put = [&](Line_Writer& w) { out.push_back(w.take()); };
    const auto title = [&](std::string_view t) { out.emplace_back(t); };
    Line_Writer w;

    title("<<<<< Preferences setting file (do not edit and modify) >>>>>");
    put(w.a(std::string(core::trim(c.Program_Name)) + " " +
            std::string(core::trim(c.Version_Text)) + " " +
            std::string(core::trim(c.Version_Date))));
    title("<-- Main window Preferences -->");
    put(w.i(p.Main_Width, 5)
            .i(p.Main_Height, 5)
            .i10({p.Title_Back_Colour, p.Title_Text_Colour})
            .l(p.Main_Flag));

    title("<-- Environment Preferences -->");
    put(w.l(p.Always_Save_Context).l(p.Use_Internal_Editor));
    put(w.a(c.Suite_Directory));
    for (const std::string* s : {&c.Text_Editor, &c.Web_Browser, &c.Pdf_Reader, &c.Cif_Viewer,
                                 &c.Ps_Viewer, &c.Compression_Program})
        put(w.a(*s, program_text_length));
    put(w.a(c.Exe_Refinement));
    put(w.a(c.Console_Prefix));

    title("<-- Profile Data Preferences -->");
    for (const Line_Style& s : p.Multi_Line_Styles)
        put(w.i10({s.Line_Colour, s.Line_Type, s.Line_Pitch, s.Marker_Colour, s.Marker_Type,
                   s.Marker_Size})
                .l(s.Match_Colour != 0));

    title("<-- Graph 2D Preferences -->");
    put(w.a(p.Graph2D_Title_Single, 50));
    put(w.a(p.Graph2D_Title_Multi, 50));
    put(w.i10({p.Graph2D_Background, p.Graph2D_Foreground, p.Excluded_Colour}).l(p.Show_Excluded));
    put(w.i10({p.Title_Colour, p.Title_Position, p.Title_Font, p.Title_Style, p.Title_Size}));
    put(w.i10(
        {p.XLegend_Colour, p.XLegend_Position, p.XLegend_Font, p.XLegend_Style, p.XLegend_Size}));
    put(w.i10(
        {p.YLegend_Colour, p.YLegend_Position, p.YLegend_Font, p.YLegend_Style, p.YLegend_Size}));
    put(w.i10({p.Legend_Position, p.Legend_Font, p.Legend_Style, p.Legend_Size}));
    put(w.i10({p.XScale_Colour, p.XScale_Format, p.XScale_Font, p.XScale_Style, p.XScale_Size}));
    put(w.i10({p.YScale_Colour, p.YScale_Format, p.YScale_Font, p.YScale_Style, p.YScale_Size}));

    title("<-- Preferences Profile PRF-->");
    put(w.i10(
        {p.Ycalc_Colour, p.Ycalc_Line_Type, p.Ycalc_Pitch, p.Ycalc_Marker, p.Ycalc_Marker_Size}));
    put(w.i10({p.Ydif_Colour, p.Ydif_Line_Type, p.Ydif_Pitch, p.Ydif_Marker, p.Ydif_Marker_Size}));
    put(w.i10({p.Refl_Colour, p.Refl_Pitch}).l(p.Refl_Live));
    put(w.i(p.Excluded_Colour, 10)
            .l(p.Show_Excluded)
            .l(p.Excluded_Out_Of_Limits)
            .l(p.Excluded_Match)
            .l(p.Hide_Negative));

    title("<-- Graph 2D Contour Preferences -->");
    put(w.a(p.Contour_Title, 120));
    put(w.i10({p.Contour_Background, p.Contour_Foreground, p.Contour_Zmin_Colour,
               p.Contour_Zmax_Colour}));
    put(w.i10({p.Contour_Type, p.Contour_Levels, p.Contour_Granularity}));
    for (std::int32_t colour : p.Contour_Palette) w.i(colour, 10);
    put(w);

    title("<-- Graph 3D Preferences -->");
    put(w.a(p.Graph3D_Title, 50));
    put(w.i(p.Graph3D_Background, 10));
    title("<-- Graph 3D Surface Preferences -->");
    put(w.a(p.Surface3D_Title, 50));
    put(w.i10({p.Surface3D_Background, p.Surface3D_Lattice, p.Surface3D_Zmin_Colour,
               p.Surface3D_Zmax_Colour}));
    put(w.i(p.Surface3D_Type, 10));
    title("<-- QuickView PRF Preferences -->");
    put(w.i10({p.QuickView_Background, p.QuickView_Foreground}));
    put(w.l(p.QuickView_Show_Excluded));
    put(w.i(p.QuickView_Excluded_Colour, 10));
    return out;
}

// ---- Reading ---------------------------------------------------------------

// A field of a settings line: an integer, a logical (L3) or a text read at
// the field's width and kept without its trailing blanks.
struct Text_Field {
    std::string* value;
    std::size_t width;  // 0: the whole line
};
using Field = std::variant<int*, bool*, Text_Field>;

// Fortran's L input: blanks, an optional point, then T or F (either case);
// the rest of the field is not looked at. A blank field does not convert.
int decode_logical(std::string_view field, bool& value) {
    std::size_t i = 0;
    while (i < field.size() && field[i] == ' ') ++i;
    if (i < field.size() && field[i] == '.') ++i;
    if (i >= field.size()) return core::fmt_status_value;
    const char c = core::upper_char(field[i]);
    if (c != 'T' && c != 'F') return core::fmt_status_value;
    value = c == 'T';
    return 0;
}

class Settings_Reader {
  public:
    explicit Settings_Reader(int unit) : unit_(unit) {}

    // Reads the next line under the format (the logicals as A3 fields) into
    // the fields; returns the I/O status: 0, end of file or a conversion
    // error. The fields before a failing one keep what they were given.
    int read(std::string_view format_text, std::initializer_list<Field> fields) {
        std::string line;
        const int st = core::unit_read_line(unit_, line);
        if (st != 0) return st;
        if (!line.empty() && line.back() == '\r') line.pop_back();
        const core::Format format{format_text};
        std::vector<core::Fmt_Target> targets;
        std::vector<std::string> texts;
        texts.reserve(fields.size());
        for (const Field& f : fields) {
            if (int* const* i = std::get_if<int*>(&f)) {
                targets.emplace_back(*i);
            } else if (std::holds_alternative<bool*>(f)) {
                texts.emplace_back(3, ' ');
                targets.emplace_back(&texts.back());
            } else {
                const Text_Field& t = std::get<Text_Field>(f);
                texts.emplace_back(t.width == 0 ? directory_length : t.width, ' ');
                targets.emplace_back(&texts.back());
            }
        }
        int status = core::format_read(line, format, targets);
        if (status != 0) return status > 0 ? status : core::fmt_status_value;
        std::size_t k = 0;
        for (const Field& f : fields) {
            if (std::holds_alternative<int*>(f)) continue;
            const std::string& text = texts[k++];
            if (bool* const* b = std::get_if<bool*>(&f)) {
                if ((status = decode_logical(text, **b)) != 0) return status;
            } else {
                *std::get<Text_Field>(f).value = std::string(core::trim_right(text));
            }
        }
        return 0;
    }

    // A line read into the scratch text (section titles, lines 14 and 15).
    int scratch(std::string& text, std::size_t width = scratch_length) {
        text.clear();
        const int st = read("(a)", {Text_Field{&text, width}});
        return st;
    }

    void step_back() { core::unit_backspace(unit_); }

  private:
    int unit_;
};

}  // namespace

std::string Settings_File_Path(std::string_view mode) {
    const Startup_Configuration& c = Configuration();
    const char sep = c.Path_Separator;
    std::string dir;
    if (c.Op_System == "WIND") {
        if (mode == "local")
            dir = gui::IOsDirName();
        else
            dir = core::is_blank(c.Suite_Directory) ? c.Initial_Directory : c.Suite_Directory;
    } else {
        dir = std::string(core::trim_right(gui::IOsVariable("HOME"))) + sep + ".kss";
    }
    return std::string(core::trim(dir)) + sep + std::string(core::trim(c.Settings_File_Name));
}

std::string Find_Settings_File_At_Start() {
    const Startup_Configuration& c = Configuration();
    const char sep = c.Path_Separator;
    const std::string name(core::trim(c.Settings_File_Name));
    std::vector<std::string> dirs;
    if (c.Op_System == "WIND") {
        dirs = {gui::IOsDirName(), c.Suite_Directory};
    } else {
        dirs = {std::string(core::trim_right(gui::IOsVariable("HOME"))) + sep + ".kss"};
    }
    for (const std::string& d : dirs) {
        if (core::is_blank(d)) continue;
        const std::string path = std::string(core::trim(d)) + sep + name;
        if (core::file_exists(path)) return path;
    }
    return {};
}

void Write_Plotter_Settings(bool& error, std::string& message, std::string_view mode) {
    error = true;
    const Startup_Configuration& c = Configuration();
    if (c.Op_System != "WIND") {
        const std::string dir =
            std::string(core::trim_right(gui::IOsVariable("HOME"))) + c.Path_Separator + ".kss";
        if (!core::directory_exists(dir)) gui::IOsDirMake(dir);
    }
    const std::string path = Settings_File_Path(mode);
    const std::vector<std::string> lines = settings_lines();
    int unit = -1;
    core::Find_Free_Unit(unit);
    // A replacement: the lines go to a temporary beside the file, renamed
    // over it at the close, so that a failure keeps the old file whole.
    if (unit < 0 ||
        core::unit_open(unit, path, core::Open_Status::Replace, core::Open_Action::Write) != 0) {
        message = "Unable to write setting file";
        return;
    }
    bool ok = true;
    for (const std::string& l : lines) ok = core::unit_write_record(unit, l) == 0 && ok;
    if (!ok) {
        core::unit_close(unit, false);
        message = "Unable to write setting file";
        return;
    }
    if (core::unit_close(unit) != 0) {
        message = "Unable to write setting file";
        return;
    }
    error = false;
}

void Read_Plotter_Settings(std::string_view path, bool& error, std::string& message) {
    error = true;
    int unit = -1;
    core::Find_Free_Unit(unit);
    if (unit < 0 || core::unit_open(unit, core::trim(path), core::Open_Status::Old,
                                    core::Open_Action::Read) != 0) {
        message = "Unable to read setting file";
        return;
    }
    Startup_Configuration& c = Configuration();
    Plotter_Preferences& p = Preferences();
    Settings_Reader in(unit);
    std::string scratch;
    // A checked line that fails ends the reading with its message.
    const auto stop = [&](int status, const char* text) {
        if (status == 0) return false;
        message = text;
        core::unit_close(unit);
        return true;
    };
    const auto text = [](std::string& s, std::size_t width) { return Text_Field{&s, width}; };

    if (stop(in.scratch(scratch), "Error reading line 1 of header")) return;
    if (stop(in.scratch(scratch), "Error reading line 2 of header")) return;
    if (stop(in.scratch(scratch), "Error reading line 1 of main window preferences values")) return;
    if (stop(in.read("(2i5,2i10,a3)", {&p.Main_Width, &p.Main_Height, &p.Title_Back_Colour,
                                       &p.Title_Text_Colour, &p.Main_Flag}),
             "Error reading main window preferences values"))
        return;

    if (stop(in.scratch(scratch), "Error reading title section environment")) return;
    in.read("(2a3)", {&p.Always_Save_Context, &p.Use_Internal_Editor});
    in.read("(a)", {text(c.Suite_Directory, directory_length)});
    for (std::string* s :
         {&c.Text_Editor, &c.Web_Browser, &c.Pdf_Reader, &c.Cif_Viewer, &c.Ps_Viewer})
        in.read("(a)", {text(*s, program_text_length)});
    const char* environment = "Error reading enviroment preferences values";
    if (stop(in.read("(a)", {text(c.Compression_Program, program_text_length)}), environment))
        return;
    // Older files have no refinement program, or no console prefix either:
    // a line that is not what is looked for is read again as the next one.
    // The refinement program and the console prefix, as long as the other
    // program names.
    if (stop(in.scratch(scratch, program_text_length), environment)) return;
    if (scratch.find("kesref") != std::string::npos)
        c.Exe_Refinement = std::string(core::trim_right(core::fixed(scratch, program_text_length)));
    else
        in.step_back();
    if (stop(in.scratch(scratch, program_text_length), environment)) return;
    if (scratch.find('<') != std::string::npos)
        in.step_back();
    else if (!core::is_blank(scratch))
        c.Console_Prefix = std::string(core::trim_right(core::fixed(scratch, program_text_length)));

    if (stop(in.scratch(scratch), "Error reading title section profiles data")) return;
    for (Line_Style& s : p.Multi_Line_Styles) {
        bool match = s.Match_Colour != 0;
        const int st =
            in.read("(6i10,a3)", {&s.Line_Colour, &s.Line_Type, &s.Line_Pitch, &s.Marker_Colour,
                                  &s.Marker_Type, &s.Marker_Size, &match});
        s.Match_Colour = match ? 1 : 0;
        if (stop(st, "Error reading setting of profiles data")) return;
    }

    if (stop(in.scratch(scratch), "Error reading title section graphic 2D")) return;
    in.read("(a)", {text(p.Graph2D_Title_Single, 50)});
    in.read("(a)", {text(p.Graph2D_Title_Multi, 50)});
    in.read("(3i10,a3)",
            {&p.Graph2D_Background, &p.Graph2D_Foreground, &p.Excluded_Colour, &p.Show_Excluded});
    in.read("(5i10)",
            {&p.Title_Colour, &p.Title_Position, &p.Title_Font, &p.Title_Style, &p.Title_Size});
    in.read("(5i10)", {&p.XLegend_Colour, &p.XLegend_Position, &p.XLegend_Font, &p.XLegend_Style,
                       &p.XLegend_Size});
    in.read("(5i10)", {&p.YLegend_Colour, &p.YLegend_Position, &p.YLegend_Font, &p.YLegend_Style,
                       &p.YLegend_Size});
    in.read("(4i10)", {&p.Legend_Position, &p.Legend_Font, &p.Legend_Style, &p.Legend_Size});
    in.read("(5i10)",
            {&p.XScale_Colour, &p.XScale_Format, &p.XScale_Font, &p.XScale_Style, &p.XScale_Size});
    if (stop(in.read("(5i10)", {&p.YScale_Colour, &p.YScale_Format, &p.YScale_Font, &p.YScale_Style,
                                &p.YScale_Size}),
             "Error reading graphic 2D preferences values"))
        return;

    in.scratch(scratch);
    in.read("(5i10)", {&p.Ycalc_Colour, &p.Ycalc_Line_Type, &p.Ycalc_Pitch, &p.Ycalc_Marker,
                       &p.Ycalc_Marker_Size});
    in.read("(5i10)", {&p.Ydif_Colour, &p.Ydif_Line_Type, &p.Ydif_Pitch, &p.Ydif_Marker,
                       &p.Ydif_Marker_Size});
    in.read("(2i10,a3)", {&p.Refl_Colour, &p.Refl_Pitch, &p.Refl_Live});
    if (stop(in.read("(i10,4a3)", {&p.Excluded_Colour, &p.Show_Excluded, &p.Excluded_Out_Of_Limits,
                                   &p.Excluded_Match, &p.Hide_Negative}),
             "Error reading PRF preferences values"))
        return;

    in.scratch(scratch);
    in.read("(a)", {text(p.Contour_Title, 120)});
    in.read("(4i10)", {&p.Contour_Background, &p.Contour_Foreground, &p.Contour_Zmin_Colour,
                       &p.Contour_Zmax_Colour});
    in.read("(3i10)", {&p.Contour_Type, &p.Contour_Levels, &p.Contour_Granularity});
    auto& z = p.Contour_Palette;
    if (stop(in.read("(20i10)", {&z[0],  &z[1],  &z[2],  &z[3],  &z[4],  &z[5],  &z[6],
                                 &z[7],  &z[8],  &z[9],  &z[10], &z[11], &z[12], &z[13],
                                 &z[14], &z[15], &z[16], &z[17], &z[18], &z[19]}),
             "Error reading graphic 2D contour preferences values"))
        return;

    in.scratch(scratch);
    in.read("(a)", {text(p.Graph3D_Title, 50)});
    if (stop(in.read("(i10)", {&p.Graph3D_Background}),
             "Error reading graphic 3D preferences values"))
        return;
    in.scratch(scratch);
    in.read("(a)", {text(p.Surface3D_Title, 50)});
    in.read("(4i10)", {&p.Surface3D_Background, &p.Surface3D_Lattice, &p.Surface3D_Zmin_Colour,
                       &p.Surface3D_Zmax_Colour});
    if (stop(in.read("(i10)", {&p.Surface3D_Type}),
             "Error reading graphic 3D Surface preferences values"))
        return;
    in.scratch(scratch);
    in.read("(2i10)", {&p.QuickView_Background, &p.QuickView_Foreground});
    in.read("(a3)", {&p.QuickView_Show_Excluded});
    if (stop(in.read("(i10)", {&p.QuickView_Excluded_Colour}),
             "Error reading QuickView preferences values"))
        return;

    core::unit_close(unit);
    error = false;
}

}  // namespace kestrel::tracewell
