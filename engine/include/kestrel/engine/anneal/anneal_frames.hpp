// SPDX-License-Identifier: GPL-3.0-or-later
// What the global searches show the structure viewer while they run: the
// scene of a symmetry-mode phase (rewritten after every cycle) and one frame
// per cycle of a crystal or magnetic structure appended to the frames file.
// None of the writers opens or closes its unit. What they keep between calls
// (whether the first crystal frame was written, the operator list of each
// magnetic phase) belongs to the job and is cleared at its start.
#pragma once

#include <array>
#include <vector>

#include "kestrel/core/math3d.hpp"
#include "kestrel/crystal/cell.hpp"
#include "kestrel/engine/job/limits.hpp"

namespace kestrel::engine {

struct Engine_Job;

// The operator list and cell of a magnetic phase's frames, made at its first
// frame of the job.
struct Magnetic_Frame_Setup {
    bool Done = false;
    std::vector<core::Mat3<int>> Rotation;
    std::vector<core::Vec3<float>> Translation;
    // Operator j of the list takes the magnetic matrices of group operator
    // Source[j] (0-based): the added inverted operators take those of the
    // operator they invert.
    std::vector<int> Source;
    crystal::Crystal_Cell Cell{};
};

struct Anneal_Frame_State {
    // Only the first crystal frame of a frames file names species and labels.
    bool First_Crystal_Frame = true;
    std::array<Magnetic_Frame_Setup, NPHT> Magnetic{};
    void clear() { *this = Anneal_Frame_State{}; }
};

// The scene of phase k (1-based) of job type +-6 on the unit: title, space
// group, cell of pattern 1, box, and per atom its mode-displaced position and
// viewer attributes, then the bond, connection and polyhedron lines. A
// phase without atoms writes nothing.
void Write_Anneal_Scene(Engine_Job& job, int k, int unit = 30);

// One frame of phase k of job type 0 or 4: a line of three blanks and the
// distinct images of every atom in the cell.
void Write_Anneal_Frame_Crystal(Engine_Job& job, int k, int atom_offset, int unit);

// One frame of a magnetic phase k (job types +-1, +-5, +-10): at the phase's
// first frame of the job the operator lines, then the operator count and per
// magnetic atom its images with their moments and phases.
void Write_Anneal_Frame_Magnetic(Engine_Job& job, int k, int atom_offset, int unit);

// The reduction of a frame position into the cell: every coordinate below 0
// gets +1 and then every one of 0.99999 or more -1, pass after pass until a
// pass changes nothing; shift receives the whole cells added. A non-finite
// coordinate is left as it is.
void Reduce_Frame_Position(core::Vec3<float>& x, core::Vec3<float>& shift);

}  // namespace kestrel::engine
