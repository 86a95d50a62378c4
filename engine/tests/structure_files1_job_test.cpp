// SPDX-License-Identifier: GPL-3.0-or-later
// The structure files of a whole job: the simulated antiferromagnet of
// tests/data/refine (bcc iron, moments +-2.2 along a in the simulator's
// truth, refined back on its noise-free pattern). The magnetic phase's scene
// file carries its magnetic block and its magnetic CIF the two sites with
// their moments; that file is read by gemmi and strict iotbx
// (tools/engine/mcif_reference.py --any, verdict committed beside it).
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

#include "engine_checks.hpp"
#include "engine_fixture.hpp"
#include "refine_fixture.hpp"
#include "kestrel/engine/job/job.hpp"
#include "kestrel/engine/services/session.hpp"

namespace kestrel::engine {
namespace {

using namespace test;

std::string data_file(const std::string& name) {
    std::ifstream in(std::string(KESTREL_ENGINE_TEST_DATA) + "/structure_files1/" + name);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

TEST(StructureFilesOfAJob, MagneticSceneAndCifOfTheSimulatedAntiferromagnet) {
    Scratch_Dir dir;
    Stop_Capture cap;
    engine_session().files.Control_Code = "job";
    engine_session().files.Data_Codes[0] = "data";
    dir.write("job.pcr", refine_fixture("fe_afm.pcr"));
    dir.write("data.dat", refine_fixture("fe_afm_clean.dat"));
    dir.write("kestrel.dim", "MaxPOINT = 6000 !\nMaxREFLX = 2000 !\nMaxPARAM = 40 !\nMaxOVERL = 400 !\n");
    Engine_Job job;
    Run_Pcr_Job(job, 0);
    ASSERT_EQ(job.state.r.cycle.Abort, 0);

    // The magnetic phase in its own scene file: the block after the header,
    // each atom's moment along a (the truth 2.2 and -2.2 to 5 decimals).
    const std::string qsc = dir.read("job2.qsc");
    EXPECT_NE(qsc.find("\n \n{\nLATTICE P\nK     0.00000   0.00000   0.00000\nSYMM x,y,z\nMSYM u,v,w,0.0\n"
                       "MATOM Fe1     Fe      0.00000  0.00000  0.00000  SCALE 1.0 GROUP \n"
                       "SKP           1  1  2.20000  0.00000  0.00000    0.00000  0.00000  0.00000    0.00000  \n"
                       "MATOM Fe2     Fe      0.50000  0.50000  0.50000  SCALE 1.0 GROUP \n"
                       "SKP           1  1 -2.20000  0.00000  0.00000    0.00000  0.00000  0.00000    0.00000  \n}\n"),
              std::string::npos)
        << qsc;

    // The magnetic CIF: one cell, the two sites with their moments.
    const std::string mcif = dir.read("job2.mcif");
    EXPECT_NE(mcif.find("\ndata_job2\n"), std::string::npos);
    EXPECT_NE(mcif.find("\nGM  '0,0,0'\n"), std::string::npos);
    EXPECT_NE(mcif.find("\nFe1_1     MFE3       0.00000       0.00000       0.00000  1.0000\n"
                        "Fe2_1     MFE3       0.50000       0.50000       0.50000  1.0000\n"),
              std::string::npos)
        << mcif;
    EXPECT_NE(mcif.find("\nFe1_1          2.20000       0.00000       0.00000\n"
                        "Fe2_1         -2.20000       0.00000       0.00000\n"),
              std::string::npos)
        << mcif;
    // The same file, but for its date and the last digits of the refined
    // cell, as the example the check script read.
    std::istringstream a(mcif), b(data_file("fe_afm_job2.mcif"));
    std::string la, lb;
    while (std::getline(b, lb)) {
        ASSERT_TRUE(std::getline(a, la));
        if (lb.rfind("#   Date: ", 0) == 0 || lb.rfind("_cell_length", 0) == 0) continue;
        EXPECT_EQ(la, lb);
    }
    if (const char* out = std::getenv("KESTREL_MCIF_EXAMPLE_OUT")) std::ofstream(out) << mcif;
    EXPECT_NE(data_file("fe_afm_job2_verdict.txt").find("verdict valid"), std::string::npos);
}

}  // namespace
}  // namespace kestrel::engine
