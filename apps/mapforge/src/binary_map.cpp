// SPDX-License-Identifier: GPL-3.0-or-later
// Reading and writing the binary map stream.
#include "binary_map.hpp"

#include "ascii_map.hpp"
#include "map_input.hpp"
#include "state.hpp"

#include "kestrel/core/binary_io.hpp"
#include "kestrel/core/fixed_text.hpp"
#include "kestrel/core/replacement_file.hpp"
#include "kestrel/crystal/atom_io.hpp"
#include "kestrel/formats/messages.hpp"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <fstream>
#include <sstream>

namespace kestrel::mapforge {

// Reads a binary map from a stream into the program-wide map, input, view and state records, and
// builds the same byte layout from a map for writing. Read_Map_Binary drives a load in a fixed
// order: header, array allocation, density, peaks, all on one stream whose position carries from
// step to step. The steps return nothing and report failure through Error_Flag, which is tested
// after each of them. Because they write straight into the shared records, a copy taken beforehand
// is put back when a load fails. The hooks are one shared object, through which other modules
// attach their steps to the load.
Map_Load_Hooks& The_Map_Load_Hooks() {
    static Map_Load_Hooks hooks;
    return hooks;
}

namespace {

constexpr const char* Message_Title = "Error reading the binary file...(Title)";
constexpr const char* Message_Version = "Version of Mapsynth-Mapforge NOT FOUND in the binary file";
constexpr const char* Message_Cell = "Error reading the binary file...(Cell...)";
constexpr const char* Message_Symmetry = "Error reading the binary file...(Symmetry...)";
constexpr const char* Message_Atoms = "Error reading the binary file...(Number of Atoms ...)";
constexpr const char* Message_Files = "Error reading the binary file...(Files...)";
constexpr const char* Message_Variables = "Error reading the binary file...(Variables...)";
constexpr const char* Message_Grid = "Error reading the binary file...(Grid size of FFT...)";
constexpr const char* Message_Density = "Error reading the binary file...(Density Map...)";
constexpr const char* Message_Peaks = "Error reading the binary file...( Peaks data...)";
constexpr const char* Message_Open = "Error opening the binary file";

// Item readers: each reads exactly its bytes or fails.
struct Item_Reader {
    std::istream& in;
    // Scratch for one 4-byte number. The get_le functions decode it from little-endian order, so
    // the result does not depend on the host's byte order.
    unsigned char buf[4] = {};

    bool bytes(char* out, std::size_t n) {
        in.read(out, static_cast<std::streamsize>(n));
        // A short read sets the stream's fail state, so every later item read from the same stream
        // fails too.
        return in && static_cast<std::size_t>(in.gcount()) == n;
    }
    bool text(std::string& s, std::size_t n) {
        // Read into a temporary, so that s keeps its old value when the item is cut short. Blanks
        // that pad the field are kept.
        std::string t(n, ' ');
        if (!bytes(t.data(), n)) return false;
        s = std::move(t);
        return true;
    }
    // A name item: kept without trailing blanks.
    bool name(std::string& s) {
        std::string t;
        if (!text(t, 150)) return false;
        s = std::string(core::trim_right(t));
        return true;
    }
    bool i32(int& v) {
        if (!bytes(reinterpret_cast<char*>(buf), 4)) return false;
        v = core::get_le_i32(buf);
        return true;
    }
    bool f32(float& v) {
        if (!bytes(reinterpret_cast<char*>(buf), 4)) return false;
        v = core::get_le_f32(buf);
        return true;
    }
    template <std::size_t N>
    bool i32(std::array<int, N>& v) {
        // Stops at the first element that fails; the elements before it have already been
        // overwritten.
        for (int& x : v)
            if (!i32(x)) return false;
        return true;
    }
};

// Returns void so that a reading step can end with "return fail(...)". A null message sets the
// flag without showing anything.
void fail(const char* message) {
    The_Mapforge_State().Error_Flag = true;
    if (message != nullptr) formats::Error_Message(message);
}

std::string with_bin_extension(const std::string& name) { return Binary_Map_Name(name); }

// An atom block; a count of 0 gives an empty list (the library's reader
// keeps the records the list held then, which would leave the atoms of
// item 5 behind a peak block of none).
void read_atom_block(crystal::Atom_List& atoms, std::istream& in, bool& ok) {
    crystal::Read_Bin_Atom_List(atoms, in, ok);
    if (ok && atoms.Num_Atoms == 0) atoms.Atoms.clear();
}

}  // namespace

std::size_t Name_Dot(std::string_view path, bool last) noexcept {
    const std::size_t slash = path.rfind('/');
    const std::size_t from = slash == std::string_view::npos ? 0 : slash + 1;
    // Searching backwards can land in a directory name, which the test against from rejects: in
    // "a.b/map" from is 4 and the last dot is at 1, so the result is npos. In "run.1.inp" the
    // first dot is at 3 and the last at 5.
    const std::size_t dot = last ? path.rfind('.') : path.find('.', from);
    return dot == std::string_view::npos || dot < from ? std::string_view::npos : dot;
}

// Fields carry no tags or offsets: each is found only by reading everything before it at its exact
// width. Order and widths must therefore stay in step with Map_Binary_Bytes. Items go directly
// into the shared records, so a failure leaves those read so far changed; the caller must hold a
// Loaded_Map to undo that.
void Read_Map_Header(std::istream& in) {
    Mapforge_State& st = The_Mapforge_State();
    Map_Data& m = The_Map_Data();
    Map_Input& inp = The_Map_Input();
    Item_Reader r{in};
    bool ok = true;

    if (!r.text(m.Title, 80)) return fail(Message_Title);
    if (!r.text(m.Version, 5)) return fail(Message_Version);
    crystal::Read_Bin_Crystal_Cell(m.Cell, in, ok);
    if (!ok) return fail(Message_Cell);
    symmetry::Read_Group_Binary(m.Space_Group, in, ok);
    if (!ok) return fail(Message_Symmetry);
    read_atom_block(m.Atoms, in, ok);
    if (!ok) return fail(Message_Atoms);

    // The names stored in the stream replace Input_File and Binary_Map_File in the state. A caller
    // that still needs the path it opened has to keep it, as read_binary_steps does.
    if (!r.name(st.Input_File) || !r.name(st.Binary_Map_File) || !r.name(inp.Reflection_File) ||
        !r.name(inp.Atom_File) || !r.i32(inp.Columns) || !r.i32(inp.List_Mode) ||
        !r.f32(inp.List_Distances[0]) || !r.f32(inp.List_Distances[1]) || !r.f32(inp.List_Distances[2]))
        return fail(Message_Files);

    // Peak_Count, read last here, later decides whether Read_Map_Peaks looks for a block after the
    // density.
    if (!r.f32(inp.F000) || !r.f32(inp.Scale) || !r.i32(inp.Revavuz_Kind) || !r.f32(inp.S_Min) ||
        !r.f32(inp.S_Max) || !r.f32(inp.Sigma_Cut) || !r.i32(inp.Peak_Count))
        return fail(Message_Variables);

    // Held locally until checked, so Grid_Size never receives a size below 1 from this function.
    std::array<int, 3> grid{};
    if (!r.i32(grid)) return fail(Message_Grid);
    // A grid needs at least one point along each axis; sizes below 1 would
    // leave the map without points to draw or resample.
    if (grid[0] < 1 || grid[1] < 1 || grid[2] < 1) return fail(Message_Grid);
    m.Grid_Size = grid;
    if (!r.f32(m.Density_Min) || !r.f32(m.Density_Max)) return fail(Message_Grid);
    for (float& v : m.Box_Limits)
        if (!r.f32(v)) return fail(Message_Grid);
    for (float& v : m.Box_Step)
        if (!r.f32(v)) return fail(Message_Grid);

    if (!r.f32(m.Density_Mean) || !r.f32(m.Density_Sigma)) return fail(nullptr);

    // The density follows: a grid whose values the bytes left cannot hold is
    // refused now, so that nothing is allocated for a count the file does not
    // back (the count saturates instead of wrapping, as an int32 product did).
    const long long left = core::stream_bytes_left(in);
    const std::size_t points = Grid_Point_Count(grid);
    // Dividing the bytes left, not multiplying the points, keeps the comparison free of overflow.
    // With 3999 bytes left, 3999 / 4 gives 999, so a grid of 1000 points is refused.
    if (left >= 0 && points > static_cast<unsigned long long>(left) / 4) return fail(Message_Density);
    // A stream that cannot tell its length: the grid must at least be one
    // the arrays can hold.
    if (left < 0 && Box_Point_Count(grid) > (std::size_t{1} << 34)) return fail(Message_Density);
}

void Read_Map_Density(std::istream& in) {
    Map_Data& m = The_Map_Data();
    const std::size_t n = Grid_Point_Count(m.Grid_Size);
    // The read below writes into existing storage, so Density must already have the size of the
    // grid; Allocate_Map_Arrays has to run between the header and this step.
    if (m.Density.size() != n || n == 0) return fail(Message_Density);
    // All values are read in one block. On a little-endian host they are then ready to use; a
    // big-endian host decodes each one in place below.
    in.read(reinterpret_cast<char*>(m.Density.data()), static_cast<std::streamsize>(4 * n));
    if (!in || static_cast<std::size_t>(in.gcount()) != 4 * n) return fail(Message_Density);
    if constexpr (std::endian::native == std::endian::big) {
        for (float& v : m.Density) {
            const auto* p = reinterpret_cast<const unsigned char*>(&v);
            v = core::get_le_f32(p);
        }
    }
    // Values that are not finite are left out of every statistic and
    // drawing; the status line says how many there are.
    m.Nonfinite_Count = static_cast<std::size_t>(
        std::count_if(m.Density.begin(), m.Density.end(), [](float v) { return !std::isfinite(v); }));
    // Comes last, when the values are complete and in the host's byte order.
    Fill_Map_Box();
}

void Read_Map_Peaks(std::istream& in) {
    Map_Data& m = The_Map_Data();
    // With no peaks asked for, Atoms keeps the list from the header.
    if (The_Map_Input().Peak_Count < 1) return;
    bool ok = true;
    // Replaces the header's atoms, so after this step Atoms holds the peaks, even when the block
    // is empty.
    read_atom_block(m.Atoms, in, ok);
    if (!ok) fail(Message_Peaks);
}

std::string Binary_Map_Name(std::string_view name) {
    const std::string base(core::trim_right(name));
    // Only the last dot counts: "run.1.inp" gives "run.1.bin", while "maps.d/run" gives
    // "maps.d/run.bin". A name already ending in ".bin" comes back unchanged.
    const std::size_t dot = Name_Dot(base, true);
    return dot == std::string::npos ? base + ".bin" : base.substr(0, dot + 1) + "bin";
}

Loaded_Map Take_Loaded_Map() {
    // Copies all four records, the density included, so a second full map is held in memory for as
    // long as the result lives.
    return Loaded_Map{The_Map_Data(), The_Map_Input(), The_Section_View(), The_Mapforge_State()};
}

void Restore_Loaded_Map(Loaded_Map&& kept) {
    // Saved first because the state assigned below brings its own Cancelled, and a cancel made
    // during the load must survive. Error_Flag is likewise set after that assignment, or the kept
    // value would hide the failure.
    const bool cancelled = The_Mapforge_State().Cancelled;
    The_Map_Data() = std::move(kept.data);
    The_Map_Input() = std::move(kept.input);
    The_Section_View() = std::move(kept.view);
    The_Mapforge_State() = std::move(kept.state);
    The_Mapforge_State().Error_Flag = true;
    The_Mapforge_State().Cancelled = cancelled;
}

void Read_Map_Binary(bool run_calculation) {
    Mapforge_State& st = The_Mapforge_State();
    Map_Load_Hooks& hooks = The_Map_Load_Hooks();
    // A map that fails to read part-way must not leave a mixture of its
    // items and the loaded map's: the loaded one is put back.
    Loaded_Map kept = Take_Loaded_Map();
    // The destructor covers every return below, early ones included. It goes by Error_Flag alone,
    // so a step added here must set the flag to have the old map restored. kept is declared first
    // and therefore still exists when this runs.
    struct Put_Back {
        Loaded_Map& kept;
        ~Put_Back() {
            if (The_Mapforge_State().Error_Flag) Restore_Loaded_Map(std::move(kept));
        }
    } put_back{kept};
    switch (st.Loaded_Kind) {
    case Loaded_Input:
        if (run_calculation && hooks.Run_Map_Calculation) {
            hooks.Run_Map_Calculation();
            if (st.Error_Flag) return;
        }
        st.Binary_Map_File = with_bin_extension(st.Input_File);
        break;
    case Loaded_Ascii:
        st.Binary_Map_File = with_bin_extension(st.Ascii_Map_File);
        // Checks only that the text file can be opened; the map itself is read from the binary
        // file beside it.
        Open_Ascii_Map();
        if (st.Error_Flag) return;
        break;
    default:
        break;
    }

    std::ifstream in(std::string(core::trim_right(st.Binary_Map_File)), std::ios::binary);
    if (!in) return fail(Message_Open);
    // Done once the file is open; if a later step fails, the earlier view returns with the other
    // records.
    if (hooks.Reset_Section_View) hooks.Reset_Section_View();

    Read_Map_Header(in);
    if (st.Error_Flag) return;
    // Needs the Grid_Size that the header has just set, and must come before the density is read
    // into the arrays.
    Allocate_Map_Arrays();
    if (st.Error_Flag) return;
    Read_Map_Density(in);
    if (st.Error_Flag) return;
    Read_Map_Peaks(in);
    if (st.Error_Flag) return;
    if (hooks.Map_Loaded) hooks.Map_Loaded();
}

// Writes the items in the order and widths that the three readers expect, so a change here needs
// the same change there.
bool Map_Binary_Bytes(const Map_Data& map, const Map_File_Settings& s, const crystal::Atom_List* peaks,
                      std::string& bytes) {
    bytes.clear();
    core::put_fixed_text(bytes, map.Title, 80);
    core::put_fixed_text(bytes, map.Version, 5);
    // The library's block writers need a stream, so the three blocks are gathered in one and then
    // appended to the bytes.
    std::ostringstream blocks(std::ios::binary);
    if (!crystal::Write_Bin_Crystal_Cell(map.Cell, blocks)) return false;
    if (!symmetry::Write_Group_Binary(map.Space_Group, blocks)) return false;
    if (!crystal::Write_Bin_Atom_List(map.Atoms, blocks)) return false;
    bytes += blocks.str();
    // The width of 150 must equal the one in Item_Reader::name; the four names take 600 bytes
    // together.
    for (const std::string* name : {&s.Input_File, &s.Binary_Map_File, &s.Reflection_File, &s.Atom_File})
        core::put_fixed_text(bytes, *name, 150);
    core::put_le_i32(bytes, s.Columns);
    core::put_le_i32(bytes, s.List_Mode);
    core::put_le_f32(bytes, s.List_Distances);
    core::put_le_f32(bytes, s.F000);
    core::put_le_f32(bytes, s.Scale);
    core::put_le_i32(bytes, s.Revavuz_Kind);
    core::put_le_f32(bytes, s.S_Min);
    core::put_le_f32(bytes, s.S_Max);
    core::put_le_f32(bytes, s.Sigma_Cut);
    core::put_le_i32(bytes, s.Peak_Count);
    core::put_le_i32(bytes, map.Grid_Size);
    core::put_le_f32(bytes, map.Density_Min);
    core::put_le_f32(bytes, map.Density_Max);
    core::put_le_f32(bytes, map.Box_Limits);
    core::put_le_f32(bytes, map.Box_Step);
    core::put_le_f32(bytes, map.Density_Mean);
    core::put_le_f32(bytes, map.Density_Sigma);
    // A reader works out the density's length from Grid_Size, so any other number of values would
    // shift the peak block behind it.
    if (map.Density.size() != Grid_Point_Count(map.Grid_Size)) return false;
    bytes.reserve(bytes.size() + 4 * map.Density.size());
    for (float v : map.Density) core::put_le_f32(bytes, v);
    // Read_Map_Peaks goes by Peak_Count alone, so a count of 1 or more needs a list passed in
    // peaks.
    if (s.Peak_Count >= 1 && peaks != nullptr) {
        std::ostringstream p(std::ios::binary);
        if (!crystal::Write_Bin_Atom_List(*peaks, p)) return false;
        bytes += p.str();
    }
    return true;
}

bool Write_Binary_File(const std::string& path, const std::string& bytes) {
    core::Replacement_File out;
    if (!out.open(path)) return false;
    std::string copy = bytes;
    out.write(copy);
    return out.commit();
}

}  // namespace kestrel::mapforge
