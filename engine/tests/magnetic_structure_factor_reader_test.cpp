// SPDX-License-Identifier: GPL-3.0-or-later
// What the control-file reader refuses for the magnetic kernels: an atom
// whose Mag names no matrix set or representation of its phase, and an atom
// whose set has a matrix that is not a standard rotation; both with the
// reader's status 100 and the line.
#include <gtest/gtest.h>

#include "engine_fixture.hpp"
#include "kestrel/core/format.hpp"
#include "kestrel/core/line_reader.hpp"
#include "kestrel/core/units.hpp"
#include "kestrel/engine/services/job_files.hpp"
#include "kestrel/engine/control_file/pcr_reader.hpp"

using namespace kestrel::engine;
using namespace kestrel::engine::test;
namespace core = kestrel::core;

namespace {

// Each case builds a fresh one, so no phase setting carries over. Fill pc() and ps() before
// calling read(), because the atom count and the phase's settings are taken from them. The file is
// written through dir but opened by its bare name, so the scratch directory has to be the working
// directory.
struct Reader {
    Scratch_Dir dir;
    Message_Capture capture;
    std::unique_ptr<Engine_Job> job = std::make_unique<Engine_Job>();
    Phase_Control& pc() { return job->state.r.phase[0]; }
    Phase_Symmetry& ps() { return job->state.r.symmetry[0]; }
    int read(const std::string& text) {
        dir.write("atoms.pcr", text);
        // Units and the line reader are reached through free functions, not through the job, so a
        // new job alone would not reset them. A case expecting status 0 can follow one that ended
        // with 100.
        core::close_all_units();
        EXPECT_EQ(
            core::unit_open(Pcr_Unit, "atoms.pcr", core::Open_Status::Old, core::Open_Action::Read),
            0);
        core::Init_Line_Reader();
        Read_Pcr_Atoms(*job, 1, pc().Nat);
        return core::line_reader_state().Status;
    }
    std::vector<std::string> messages() const {
        const auto& st = core::line_reader_state();
        // Message_Count bounds the copy; entries past it are not part of this reading's messages.
        return {st.Message_Lines.begin(), st.Message_Lines.begin() + st.Message_Count};
    }
};

// One magnetic-layout atom (four lines) with the given Mag.
std::string magnetic_atom(const std::string& label, int mag) {
    // Mag is the third field of the first line. The block must stay four lines long, since the
    // line number expected in the refusal message depends on it.
    return label + "  MFE3  " + std::to_string(mag) +
           "   0  0.1 0.2 0.3 0.4 0.5 1.0 2.0 3.0\n"
           " 0 0 0 0 0 0 0 0\n 0 0 0 0 0 0 0\n 0 0 0 0 0 0 0\n";
}

// The sign of MagMat does not change the limit: with Isy -2 and MagMat -2, Mag 2 is still
// accepted.
TEST(MagneticStructureFactorReader, MagMustNameASetOfThePhase) {
    struct Case {
        int jbt, isy, magmat, mag, status;
        std::string what;
    } cases[] = {
        {1, 0, 2, 1, 0, "set 1 of 2"},
        {1, 0, 2, 2, 0, "set 2 of 2"},
        {1, 0, 2, 0, 0, "Mag 0: no moment"},
        {1, 0, 2, 3, 100, "set 3 of 2"},
        {-1, 0, 1, -1, 100, "a negative set"},
        {1, -2, -2, 2, 0, "representation 2 of 2 (complex)"},
        {1, -2, 2, 3, 100, "representation 3 of 2"},
        {5, 0, 0, 7, 0, "cones use no sets"},
    };
    for (const Case& c : cases) {
        Reader r;
        r.pc().Nat = 2;
        r.pc().Jbt = c.jbt;
        r.pc().Isy = c.isy;
        r.pc().MagMat = c.magmat;
        r.pc().Nsym = 1;
        // Code 1 passes as a standard rotation and 0 does not, so filling with 1 leaves Mag as the
        // only ground for refusal.
        for (auto& m : r.ps().Mag_Matrix_Code) m.fill(1);
        // Fe1 is valid in every case, so a refusal can only come from the second atom.
        const int status = r.read(magnetic_atom("Fe1", 1) + magnetic_atom("Fe2", c.mag));
        EXPECT_EQ(status, c.status) << c.what;
        if (c.status == 100) {
            const auto m = r.messages();
            ASSERT_EQ(m.size(), 2u) << c.what;
            EXPECT_NE(m[0].find("Atom Fe2 of phase  1: Mag"), std::string::npos) << m[0];
            EXPECT_EQ(m[1], " => Please check your input file at line:      8 !") << c.what;
        }
    }
}

TEST(MagneticStructureFactorReader, AMatrixOutsideTheStandardRotationsIsRefusedWhereAnAtomUsesIt) {
    struct Case {
        int jbt, nsym, tr_centre, bad_operator, mag, status;
        std::string what;
    } cases[] = {
        {1, 3, 1, 2, 1, 100, "operator 3 of set 1"},
        {1, 3, 1, 2, 2, 0, "set 2 is whole"},
        {1, 3, 1, 4, 1, 0, "beyond the operators used"},
        {10, 3, -1, 4, 1, 100, "the time-reversed inversion doubles the operators"},
        {10, 3, 1, 4, 1, 0, "without it they are not doubled"},
    };
    for (const Case& c : cases) {
        Reader r;
        r.pc().Nat = 1;
        r.pc().Jbt = c.jbt;
        r.pc().MagMat = 2;
        r.pc().Nsym = c.nsym;
        for (auto& m : r.ps().Mag_Matrix_Code) m.fill(1);
        // Both indices count from 0: bad_operator 2 spoils operator 3 of set 1. With Nsym 3 the
        // operators used are indices 0 to 2, so index 4 matters only once they are doubled to 0 to
        // 5.
        r.ps().Mag_Matrix_Code[static_cast<std::size_t>(c.bad_operator)][0] = 0;
        r.ps().Time_Reversal[static_cast<std::size_t>(c.nsym)] = c.tr_centre;
        // The Jbt 10 layout also has four lines, but 1.0 2.0 3.0 open the third line instead of
        // ending the first.
        const std::string atom = c.jbt == 10 ? "Fe1  MFE3  " + std::to_string(c.mag) +
                                                   "   0  0.1 0.2 0.3 0.4 0.5 1 0\n 0 0 0 0 0\n"
                                                   " 1.0 2.0 3.0 0 0 0 0\n 0 0 0 0 0 0 0\n"
                                             : magnetic_atom("Fe1", c.mag);
        EXPECT_EQ(r.read(atom), c.status) << c.what;
        if (c.status == 100) {
            ASSERT_FALSE(r.messages().empty());
            EXPECT_EQ(r.messages()[0], " Atom Fe1 of phase  1: magnetic matrix  1 of operator" +
                                           core::fmt_int(c.bad_operator + 1, 4) +
                                           " is not one of the standard rotations")
                << c.what;
        }
    }
}

}  // namespace
