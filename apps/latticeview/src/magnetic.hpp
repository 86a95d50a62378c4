// SPDX-License-Identifier: GPL-3.0-or-later
// Magnetic structures: the magnetic descriptions of a scene (lattice letter,
// propagation vectors, SYMM operators and their MSYM magnetic parts), the
// magnetic atoms whose moments are given by Revavuz (Fourier) components, the
// moment arrows and envelopes drawn from them, the moments listing, and the
// reader of the magnetic blocks of a qsc file.
//
// A scene file may hold several magnetic blocks (the refinement engine
// appends one per magnetic phase); each block keeps its own description, and
// every magnetic atom names the description of the block it came from.
// Component k numbers and operator sets are 1-based, as the file gives them.
#pragma once

#include <complex>
#include <cstddef>
#include <iosfwd>
#include <list>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "scene.hpp"

namespace kestrel::latticeview {

using Complex3 = std::array<std::complex<double>, 3>;

struct Magnetic_Description {
    std::string lattice;  // one letter (P, C, I ...), blank when not given
    std::vector<Vec3> kvectors;
    std::vector<std::string> symm_texts;
    // msym_texts[i][s]: the magnetic part of operator i in set s; every row
    // has the same number of sets.
    std::vector<std::vector<std::string>> msym_texts;
    int set_count() const { return msym_texts.empty() ? 0 : static_cast<int>(msym_texts.front().size()); }
};

struct Moment_Component {
    int k_number = 1;  // 1-based entry of kvectors
    int msym_set = 1;  // 1-based column of msym_texts
    Complex3 coefficient{};
    double phase = 0.0;  // cycles, shifted by k . s of the reduction
    std::vector<Complex3> position_coefficients;
    Rgba colour{0.5, 0.5, 0.5, 1.0};
};

struct Magnetic_Atom_Object {
    std::string label;          // at most 10 characters
    std::string symbol = "  ";  // 2 characters
    Vec3 xyz{};                 // reduced into [0, 1)
    std::vector<Vec3> positions;
    std::vector<Moment_Component> components;
    bool hidden = false, group = false, envelope = false, edge = false;
    Rgba envelope_colour{0.4, 0.4, 0.0, 0.5}, edge_colour{0.0, 0.4, 0.0, 1.0};
    double edge_width = 1.0, scale = 1.0;
    std::size_t description = 0;  // 0-based index into the descriptions
    std::vector<int> display_lists;  // main list, then envelopes and outlines
};

struct Magnetic_State {
    std::vector<Magnetic_Description> descriptions;
    std::list<Magnetic_Atom_Object> atoms;
    int master_list = 0;
};
Magnetic_State& The_Magnetic();

// One component as a caller gives it.
struct Moment_Input {
    int k_number = 1, msym_set = 1;
    Complex3 coefficient{};
    double phase = 0.0;
    Rgba colour{0.5, 0.5, 0.5, 1.0};
};
struct Magnetic_Atom_Input {
    std::string label, symbol;
    Vec3 xyz{};
    std::vector<Moment_Input> components;
    double scale = 1.0;
    bool hidden = false, group = false;
    std::optional<bool> envelope;
    std::optional<Rgba> envelope_colour;
    std::optional<bool> edge;
    std::optional<Rgba> edge_colour;
    std::optional<double> edge_width;
    std::size_t description = 0;
};

// Appends a description and returns its index.
std::size_t Store_Magnetic_Description(const Magnetic_Description& description);
void Free_Magnetic_Description();
// On description d (the first by default); a number outside 1..nk does
// nothing.
void Append_Kvector(const Vec3& k, std::size_t d = 0);
void Delete_Kvector(int n, std::size_t d = 0);
void Set_Kvector(int n, const Vec3& k, std::size_t d = 0);

// False, with nothing added, when the description does not exist. A
// component naming no k vector or no operator set of its description is
// left out.
bool Add_Magnetic_Atom(const Magnetic_Atom_Input& input);
void Draw_Magnetic_Atoms();
void Draw_Magnetic_Atom_Object(Magnetic_Atom_Object& atom);
void Build_Magnetic_Master_List();
// Every magnetic atom's whole display-list range again, in list order.
void Rebuild_All_Magnetic_Atoms();
void Set_All_Moments_Hidden(bool flag);
void Delete_Magnetic_Atom(int n);
void Delete_All_Magnetic_Atoms();
void Ensure_Display_Limits();

// The moment of component j (0-based) at position q (0-based) and lattice
// translation t, along the cell axes: Re[C exp(-2 pi i (k . t + phi))].
Vec3 Component_Moment(const Magnetic_Atom_Object& atom, std::size_t j, std::size_t q, const Vec3& t);
// The unit-direction matrix of the displayed cell applied to m (m itself
// without a cell).
Vec3 Moment_To_Cartesian(const Vec3& m);

// The moments listing.
void Write_Magnetic_List(std::ostream& out);
std::string Magnetic_List_Text();
// Writes the listing as "temp.dat" in a directory of this process's own
// under the system's temporary directory and returns its path; empty, with
// why set, when it cannot be written.
std::string Write_Magnetic_List_File(std::string* why = nullptr);

// An operator text without what follows its third component (the time
// reversal of the listing form, "x,y,z,+1").
std::string Operator_Part(std::string_view text);
// Whether the position part of an operator text (x, y, z; its time reversal
// or phase aside) reads as a symmetry operator.
bool Operator_Text_Reads(std::string_view text);
// The centring translations of a magnetic lattice letter, the null one
// first (blank or P: the null one only); false, with the null one only, when
// the letter names no lattice. centrings may be null.
bool Lattice_Centrings(std::string_view letter, std::vector<Vec3>* centrings);
// The magnetic part of an operator, "u,-v,w,0.25": the rotation and the
// phase in cycles after the third comma (0 when absent). False when the
// rotation, or a phase written, does not read.
bool Read_Magnetic_Operator(std::string_view text, core::Mat3<int>& rotation, double& phase);

// The reader of the magnetic blocks (scene_reader.cpp calls it).
struct Magnetic_Reader_Values {
    Rgba* colour;
    double* radius;
    double* moment_scale;
    bool* group_flag;
    bool* spherical;
    bool* magnetic_form;
    int atom_lines;
    // The 1-based numbers of the MATOM lines whose coordinates do not read
    // are added here (none when null).
    std::vector<int>* skipped_atom_lines = nullptr;
    // Values passed over, each with its 1-based line number (none when null).
    std::vector<std::pair<int, std::string>>* notes = nullptr;
};
// Before a file's first line.
void Begin_Magnetic_Read();
// For a line (as read, left-adjusted) while inside a block; may read further
// lines (next moves past them).
void Read_Magnetic_Line(const std::vector<std::string>& lines, std::size_t& next, std::string_view text,
                        bool hidden, const Magnetic_Reader_Values& values);
// At a block's opening and closing lines.
void Open_Magnetic_Block(const Magnetic_Reader_Values& values);
// A MATOM line still waiting for its SKP rows at the end of a block (or
// of the file) is named in the notes.
void Close_Magnetic_Block(const Magnetic_Reader_Values& values);

}  // namespace kestrel::latticeview
