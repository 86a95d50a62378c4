// SPDX-License-Identifier: GPL-3.0-or-later
// The rigid-body groups of the rigid-body phases (Jbt 4) of a job: the table
// of the groups of all phases, numbered through the phases, with their frames,
// rotations and TLS tensors; the per-phase counters; the list of Z-matrix
// (type 4) groups; and the per-atom work values the group set-ups fill and the
// rigid-body structure-factor kernels read (label split, spherical internal
// coordinates, Cartesian positions). The table is part of the job's state and
// is given its start values with the rest of the state at the start of every
// job, so no group, stamp or switch of one job survives into the next. The
// per-atom vectors are indexed like the shared atom table (global atom i,
// 1-based, at [i - 1]) and are moved with the atoms of a phase when a phase
// is deleted or copied. Depends on the engine's limits.
#pragma once

#include <array>
#include <climits>
#include <string>
#include <vector>

#include "kestrel/engine/job/limits.hpp"
#include "kestrel/engine/rigid/molecule.hpp"

namespace kestrel::engine {

struct Engine_Job;

// Matrices held [row][column].
using Rigid_Mat3 = std::array<std::array<float, 3>, 3>;
using Rigid_Vec3 = std::array<float, 3>;

// The largest number of groups a job accepts (through all phases); opening
// one more stops the run with the groups message.
inline constexpr int Rigid_Group_Limit = 89;
// The first TLS slot of a phase's parameters is slot Rigid_TLS_Base + 1 (98);
// each TLS group takes 21 slots.
inline constexpr int Rigid_TLS_Base = 97;
inline constexpr int Rigid_TLS_Values = 21;

// One rigid-body group.
struct Rigid_Group {
    int Phase = 0;                 // the phase the group belongs to (1-based)
    std::string Prefix = "  ";     // 2 characters: prefix of the first atom's label
    int First_Atom = 0;            // global atom number (1-based) of the opening atom
    int Type = 1;                  // nearest integer of P6 (0 stored as 1); negative asks for reports
    int Sub_Code = 0;              // |nint(100 (P6 - type))|
    int Reference_Group = 0;       // satellites (|type| 2): the group the satellite hangs on
    int Reference_Atom_A = 0, Reference_Atom_B = 0;  // satellites: from P16 (global atom numbers)
    Rigid_Vec3 Position_A{}, Position_B{};           // satellites: fractional positions of A and B
    float Theta = 0.0f, Phi = 0.0f, Chi = 0.0f;      // orientation, radians
    Rigid_Mat3 Frame{};       // Rz(phi) Ry(theta)
    Rigid_Mat3 Chi_Matrix{};  // Rz(chi)
    Rigid_Mat3 Rotation{};    // Frame . Chi_Matrix
    Rigid_Mat3 dR_dTheta{}, dR_dPhi{}, dR_dChi{};
    Rigid_Vec3 Origin{};      // fractional
    // TLS: flag (|type| 5), centre of mass (angstroms, relative to the
    // origin; 0 unless the centre-of-mass option is on), total mass.
    int TLS_Flag = 0;
    Rigid_Vec3 Centre_Of_Mass{};
    float Total_Mass = 0.0f;
    std::array<float, 6> T{};  // T11 T22 T33 T12 T13 T23, square angstroms
    std::array<float, 6> L{};  // L11 L22 L33 L12 L13 L23, square radians
    std::array<float, 9> S{};  // S11 S22 S33 S12 S13 S23 S21 S31 S32, radian-angstroms
    int TLS_First_Slot = 0;    // first phase slot (1-based) of the group's 21 TLS values; 0 if none
    bool operator==(const Rigid_Group&) const = default;
};

// One Z-matrix (type 4) group in the list of all phases.
struct Rigid_Type4_Entry {
    int First_Atom = 0;  // global atom number (1-based) of the group's first atom
    int Atom_Count = 0;
    bool operator==(const Rigid_Type4_Entry&) const = default;
};

// Per phase: the set-up switch and the counters.
struct Rigid_Phase_Counters {
    bool Setup_Done = false;    // the phase's groups are built for the current stamp
    int Groups_Before = 0;      // groups of all earlier phases
    int Groups_After = 0;       // Groups_Before plus the phase's own groups
    int Type4_Count = 0;        // type 4 groups of the phase
    bool Report_Requested = false;  // a group of the phase has a negative type
    bool operator==(const Rigid_Phase_Counters&) const = default;
};

struct Rigid_Group_Table {
    // The groups of all phases, group g (1-based) at [g - 1].
    std::vector<Rigid_Group> Groups;
    std::array<Rigid_Phase_Counters, NPHT> Phase{};
    // The type 4 list of all phases, entries of earlier phases first (entry k,
    // 1-based, at [k - 1]); the number of type 4 groups of the phases before
    // the one being built, and the running index into the list.
    std::vector<Rigid_Type4_Entry> Type4;
    int Type4_Before = 0;
    int Type4_Index = 0;
    // Per atom of the shared atom table (global atom i at [i - 1]): the label
    // split (prefix of 2 characters, group number: 0 free, 1 opens a group),
    // the spherical internal coordinates (r, theta, phi; angstroms, radians)
    // and the Cartesian position (angstroms; for a group atom relative to its
    // group's origin after the rotation, for a free atom absolute).
    std::vector<std::string> Label_Prefix = std::vector<std::string>(NATS, "  ");
    std::vector<int> Label_Number = std::vector<int>(NATS, 0);
    std::vector<Rigid_Vec3> Atom_Spherical = std::vector<Rigid_Vec3>(NATS, Rigid_Vec3{});
    std::vector<Rigid_Vec3> Atom_Cartesian = std::vector<Rigid_Vec3>(NATS, Rigid_Vec3{});
    // The cycle number at which the phases' switches were last cleared; the
    // start value matches no cycle, so a job always builds its own groups.
    int Stamp = INT_MIN;
    // Switches of the job: the banner written, the ORT file written.
    bool Banner_Written = false;
    bool Ort_File_Done = false;
    int TLS_Parameter_Base = Rigid_TLS_Base;
    // The frame matrix of the last three-point (type 3) group.
    Rigid_Mat3 Frame_Work{};
    // One molecule record per entry of the type 4 list (entry k at [k - 1]),
    // in Z-matrix form as the last placement of that group read it; each is
    // sized anew when its group's atom count changes.
    std::vector<Molecule_Record> Group_Molecules;
    bool operator==(const Rigid_Group_Table&) const = default;
};

// Places the atoms of the Z-matrix (type 4) groups of a phase (1-based) from
// the atom table, after the phase's groups were built in the current cycle:
// writes their fractional coordinates, the first atom's label split, and the
// per-atom spherical coordinates and Atom_Cartesian of every atom of those
// groups; sets Type4_Before and Type4_Index as the group set-up does.
void Rigid_Body_Groups(Engine_Job& job, int phase);

}  // namespace kestrel::engine
