// SPDX-License-Identifier: GPL-3.0-or-later
// The conversion of every molecule: the frame on its three reference points,
// the four coordinate forms and their printouts, then its rigid-body blocks.
#include <ostream>
#include <string>

#include "bodyform.hpp"
#include "kestrel/core/fixed_text.hpp"
#include "kestrel/core/format.hpp"
#include "kestrel/crystal/crystal_state.hpp"
#include "kestrel/crystal/geometry.hpp"
#include "kestrel/crystal/molecule_chains.hpp"
#include "kestrel/crystal/molecule_fractional.hpp"
#include "kestrel/crystal/molecule_print.hpp"
#include "kestrel/crystal/molecule_spherical.hpp"
#include "kestrel/crystal/molecule_zmatrix.hpp"

namespace kestrel::bodyform {

void Failed_Form::add(Form f, std::string_view message) {
    failed[static_cast<std::size_t>(f)] = true;
    messages.emplace_back(core::trim_right(message));
}

namespace {

using namespace kestrel::crystal;

void print(const Molecule& mol, std::vector<std::string>& output) {
    std::vector<std::string> records;
    Molecule_Records(mol, records);
    output.insert(output.end(), records.begin(), records.end());
}

// Runs one conversion with the error state cleared, so that it is judged on
// its own outcome; a failure is kept with its message.
template <class Conversion>
void attempt(Failed_Form& failed, Form form, Conversion&& conversion) {
    Clear_Molecule_Error();
    conversion();
    if (Molecule_Error()) failed.add(form, Molecule_Error_Text());
}

void copy_into(const Molecule& source, Molecule& target) { target = source; }

void report_failures(int n, const Failed_Form& failed, std::ostream& out, std::vector<std::string>& output) {
    const std::string head = " => ERROR for Molecule #" + core::fmt_int(n, 2);
    output.emplace_back();
    output.push_back(head);
    out << '\n' << head << '\n';
    for (const std::string& m : failed.messages) {
        output.push_back("   " + m);
        out << "    " << m << '\n';
    }
    output.emplace_back();
    out << '\n';
}

std::string free_form(std::string_view text, int n) { return " " + std::string(text) + std::to_string(n); }

// A molecule without a frame line: its forms printed, no block.
void convert_unframed(int n, Molecule& mol, Bodyform_State& state, Work_Molecules& w, std::ostream& out) {
    Failed_Form failed;
    out << free_form(" => No XYZ_Frame instruction has been given for molecule #", n) << '\n';
    if (state.Cell_Given) {
        out << free_form(" => Transformation to Z-matrix of molecule #", n) << '\n';
        attempt(failed, Form::Cartesian, [&] { Fractional_to_Cartesian(mol, state.Cell, &w.Mol_Cartesian); });
        attempt(failed, Form::Zmatrix, [&] { Fractional_to_Zmatrix(mol, state.Cell, &w.Mol_Zmatrix); });
        copy_into(mol, w.Mol_Fractional);
        if (failed.any()) report_failures(n, failed, out, state.Output);
        print(w.Mol_Fractional, state.Output);
        if (!failed.has(Form::Cartesian)) print(w.Mol_Cartesian, state.Output);
        if (!failed.has(Form::Zmatrix)) print(w.Mol_Zmatrix, state.Output);
    } else {
        out << free_form(" => Transformation from Z-matrix to cartesian of molecule #", n) << '\n';
        attempt(failed, Form::Spherical, [&] { Zmatrix_to_Spherical(mol, &w.Mol_Spherical); });
        attempt(failed, Form::Cartesian, [&] { Zmatrix_to_Cartesian(mol, &w.Mol_Cartesian); });
        if (failed.any()) report_failures(n, failed, out, state.Output);
        print(mol, state.Output);
        if (!failed.has(Form::Spherical)) print(w.Mol_Spherical, state.Output);
        if (!failed.has(Form::Cartesian)) print(w.Mol_Cartesian, state.Output);
    }
    Clear_Molecule_Error();
}

void skip_frame(int n, std::string_view why, Bodyform_State& state, std::ostream& out) {
    ++state.Skipped_Molecules;
    const std::string line = " => Molecule #" + core::fmt_int(n, 2) + " skipped: " + std::string(why);
    state.Output.emplace_back();
    state.Output.push_back(line);
    out << line << '\n';
}

// A molecule with a frame line.
void convert_framed(int n, Molecule& mol, Bodyform_State& state, Work_Molecules& w, std::ostream& out) {
    const auto& p = state.Frame_Points[static_cast<std::size_t>(n - 1)];
    if (!state.Cell_Given) {
        skip_frame(n, "its XYZ_Frame points are fractional and no cell was given", state, out);
        return;
    }
    const Crystal_Cell& cell = state.Cell;
    float phi = 0.0f, theta = 0.0f, chi = 0.0f;
    Mat3<float> frame{};
    Clear_Geometry_Error();
    Frame_Angles_From_Points(p[0], p[1], p[2], cell.Cr_Orth_cel, phi, theta, chi, &frame, "D");
    if (Geometry_Error()) {
        skip_frame(n, "its XYZ_Frame points P1, P2, P3 are coincident or collinear", state, out);
        Clear_Geometry_Error();
        return;
    }

    auto& o = state.Output;
    o.emplace_back();
    o.push_back(" => INPUT MOLECULE #" + core::fmt_int(n, 2));
    o.push_back("  Conversion of Fractional coordinates to internal coordinates given P1,P2,P3");
    o.push_back("  z//P1-P3, x within the plane (P1-P3,P2-P3), y completes the direct frame ");
    o.emplace_back();
    o.push_back(std::string(" => Euler Matrix (get_euler_from_fract)                      ") +
                "Input Points                      Fractional to Cartesian");
    for (int i = 0; i < 3; ++i) {
        std::string line;
        auto group = [&line](float a, float b, float c) {
            line += std::string(10, ' ');
            core::put_fixed(line, a, 10, 5);
            core::put_fixed(line, b, 10, 5);
            core::put_fixed(line, c, 10, 5);
        };
        group(frame(i, 0), frame(i, 1), frame(i, 2));
        const auto& q = p[static_cast<std::size_t>(i)];
        group(q[0], q[1], q[2]);
        group(cell.Cr_Orth_cel(i, 0), cell.Cr_Orth_cel(i, 1), cell.Cr_Orth_cel(i, 2));
        o.push_back(line);
    }

    // The frame becomes the molecule's place in the crystal. Its angles are
    // those of frame = Rz(phi) Ry(theta) Rz(chi), the polar convention of the
    // rigid-body groups of the refinement, so the rotation is built as polar
    // whatever the block said: with "E" it would not be the frame, and the
    // internal coordinates would disagree with the angles written.
    mol.Angles = {phi, theta, chi};
    mol.Centre = p[2];
    mol.Angles_Type = "P";
    Set_Euler_Matrix(mol.Angles_Type, phi, theta, chi, mol.Rot_Matrix);
    mol.Matrix_Set = true;
    mol.Placed = true;
    print(mol, o);

    Failed_Form failed;
    const std::string kind = mol.Coordinates_Type;
    if (kind == "F") {
        copy_into(mol, w.Mol_Fractional);
        attempt(failed, Form::Spherical, [&] { Fractional_to_Spherical(mol, cell, &w.Mol_Spherical); });
        // The Cartesian form from the spherical one only when that exists.
        if (!failed.has(Form::Spherical))
            attempt(failed, Form::Cartesian, [&] { Spherical_to_Cartesian(w.Mol_Spherical, &w.Mol_Cartesian); });
        else
            attempt(failed, Form::Cartesian, [&] { Fractional_to_Cartesian(mol, cell, &w.Mol_Cartesian); });
        attempt(failed, Form::Zmatrix, [&] { Fractional_to_Zmatrix(mol, cell, &w.Mol_Zmatrix); });
    } else if (kind == "C") {
        copy_into(mol, w.Mol_Cartesian);
        attempt(failed, Form::Spherical, [&] { Cartesian_to_Spherical(mol, &w.Mol_Spherical); });
        attempt(failed, Form::Fractional, [&] { Cartesian_to_Fractional(mol, cell, &w.Mol_Fractional); });
        attempt(failed, Form::Zmatrix, [&] { Cartesian_to_Zmatrix(mol, &w.Mol_Zmatrix); });
    } else if (kind == "S") {
        copy_into(mol, w.Mol_Spherical);
        attempt(failed, Form::Fractional, [&] { Spherical_to_Fractional(mol, cell, &w.Mol_Fractional); });
        attempt(failed, Form::Cartesian, [&] { Spherical_to_Cartesian(mol, &w.Mol_Cartesian); });
        attempt(failed, Form::Zmatrix, [&] { Spherical_to_ZMatrix(mol, &w.Mol_Zmatrix); });
    } else if (kind == "Z") {
        copy_into(mol, w.Mol_Zmatrix);
        attempt(failed, Form::Spherical, [&] { Zmatrix_to_Spherical(mol, &w.Mol_Spherical); });
        attempt(failed, Form::Fractional, [&] { Zmatrix_to_Fractional(mol, cell, &w.Mol_Fractional); });
        attempt(failed, Form::Cartesian, [&] { Zmatrix_to_Cartesian(mol, &w.Mol_Cartesian); });
    }
    Clear_Molecule_Error();
    if (failed.any()) report_failures(n, failed, out, o);

    o.emplace_back();
    o.push_back(" => OUTPUT MOLECULE #" + core::fmt_int(n, 2));
    if (!failed.has(Form::Spherical)) print(w.Mol_Spherical, o);
    if (!failed.has(Form::Fractional)) print(w.Mol_Fractional, o);
    if (!failed.has(Form::Cartesian)) print(w.Mol_Cartesian, o);
    if (!failed.has(Form::Zmatrix)) print(w.Mol_Zmatrix, o);
    if (failed.has(Form::Fractional)) {
        o.emplace_back();
        o.push_back(" => No rigid-body block for molecule #" + core::fmt_int(n, 2) +
                    ": its fractional coordinates could not be made");
    }
    // A number too wide for its column would stand in the blocks as
    // asterisks, which the refinement program cannot read back: the
    // molecule's blocks are left out and the molecule is refused by name.
    // (Labels and species end before column 12; from there on a block line
    // holds numbers only.)
    std::vector<std::string> blocks;
    Write_Rigid_Body_Block(w, failed, blocks);
    for (const std::string& line : blocks)
        if (line.size() > 11 && line.find('*', 11) != std::string::npos) {
            const std::string text = " => Molecule #" + core::fmt_int(n, 2) + " " +
                                     std::string(core::trim_right(mol.Name)) +
                                     ": a value does not fit its column of the rigid-body block";
            // The screen shows the line; the file, read by the refinement
            // program, only the message.
            out << text << " (" << core::trim_right(line) << ")" << '\n'
                << "    no block is written for this molecule" << '\n';
            o.emplace_back();
            o.push_back(text + ": no block is written for it");
            ++state.Refused_Molecules;
            return;
        }
    o.insert(o.end(), blocks.begin(), blocks.end());
}

}  // namespace

void Convert_Molecule_To_Rigid_Body(std::ostream& out, Bodyform_State& state) {
    if (state.Cell_Given) {
        std::vector<std::string> records;
        Crystal_Cell_Records(state.Cell, records);
        state.Output.insert(state.Output.end(), records.begin(), records.end());
    }
    for (int n = 1; n <= state.N_Molecules; ++n) {
        Work_Molecules work;  // fresh for every molecule
        Molecule& mol = state.Molecules[static_cast<std::size_t>(n - 1)];
        if (state.Frame_Given[static_cast<std::size_t>(n - 1)])
            convert_framed(n, mol, state, work, out);
        else
            convert_unframed(n, mol, state, work, out);
    }
}

}  // namespace kestrel::bodyform
