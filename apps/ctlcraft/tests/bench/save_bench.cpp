// SPDX-License-Identifier: GPL-3.0-or-later
// One save of a job with a 500-atom phase by the editor (its write step:
// the codes numbered, the symmetry constraints, the engine's writer through
// the replacement write) against the refinement program's own write of the
// same job (the engine's writer over the control file, as at the end of a
// run), in one process, on one job. Run in Release:
// ctlcraft_save_bench [repeats].
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "bench_timing.hpp"
#include "kestrel/engine/control_writer/editor_job.hpp"
#include "kestrel/engine/control_writer/pcr_writer.hpp"
#include "kestrel/engine/services/session.hpp"
#include "kestrel/gui/core.hpp"
#include "kestrel/gui/headless.hpp"
#include "parameters/atom_table.hpp"
#include "shell/editor.hpp"

using namespace kestrel;
using namespace kestrel::ctlcraft;
namespace fs = std::filesystem;
using namespace kestrel::ctlcraft::bench;

namespace {

// The file's lines but its comment naming the files (which names each
// writer's own target).
std::string lines_of(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::string out, line;
    while (std::getline(in, line))
        if (line.rfind("! Files =>", 0) != 0) out += line + "\n";
    return out;
}

}  // namespace

int main(int argc, char** argv) {
    const int repeats = argc > 1 ? std::max(1, std::atoi(argv[1])) : 20;
    const fs::path dir = fs::temp_directory_path() / "kestrel_ctlcraft_save_bench";
    fs::remove_all(dir);
    fs::create_directories(dir);
    fs::copy_file(fs::path(CTLCRAFT_DATA) / "kcl.pcr", dir / "job.pcr");
    gui::Gui_Start_Headless("");
    Editor& ed = editor();
    ed.job = std::make_unique<engine::Engine_Job>();
    Set_Job_Code((dir / "job").string());
    if (!Load_Pcr_Job()) {
        std::fprintf(stderr, "cannot read %s\n", (dir / "job.pcr").c_str());
        return 1;
    }
    // 500 atoms in the phase (250 refined parameters, within the job's
    // limit of 500): x of every fourth atom refined alone, B shared by four
    // atoms, every tenth atom anisotropic.
    engine::Engine_State& s = ed.job->state;
    if (!Set_Phase_Atom_Count(s, 1, 500)) {
        std::fprintf(stderr, "cannot give the phase 500 atoms\n");
        return 1;
    }
    for (int i = 1; i <= 500; ++i) {
        engine::Atom_Entry& a = Phase_Atom(s, 1, i);
        a.Atom = "A" + std::to_string(i);
        a.Typ = "O";
        for (int k = 0; k < 5; ++k) a.Atom_Value[static_cast<std::size_t>(k)] = 0.001f * static_cast<float>(i + k);
        a.Atom_Value[4] = 1.0f;
        a.Atom_Code[0] = i % 4 == 1 ? static_cast<float>(10 * (100 + (i + 3) / 4) + 1) : 0.0f;
        a.Atom_Code[3] = static_cast<float>(10 * (300 + (i + 3) / 4) + 1);
        if (i % 10 == 0) a.N_t = 2;
    }
    const std::string editor_code = (dir / "editor").string();
    const std::string program_code = (dir / "program").string();
    std::vector<double> editor_save, program_write, prepare;
    auto& files = engine::engine_session().files;
    for (int r = 0; r < repeats; ++r) {
        auto t0 = Clock::now();
        if (!Write_Job_File(editor_code)) {
            for (const std::string& l : gui::Headless_Record()) std::fprintf(stderr, "%s\n", l.c_str());
            return 1;
        }
        editor_save.push_back(seconds(t0, Clock::now()));
        // The refinement program's write: Pcr 1 over the control file named
        // by the job's code.
        const std::string kept = files.Control_Code;
        files.Control_Code = program_code;
        s.r.run.Pcr = 1;
        t0 = Clock::now();
        engine::Write_Pcr_File(*ed.job);
        program_write.push_back(seconds(t0, Clock::now()));
        files.Control_Code = kept;
        t0 = Clock::now();
        if (!engine::Prepare_Job_For_Write(*ed.job)) return 1;
        prepare.push_back(seconds(t0, Clock::now()));
    }
    const double e = median(editor_save), p = median(program_write);
    const auto size = fs::file_size(editor_code + ".pcr");
    std::printf("one save of a 500-atom job (%d repeats, %ju bytes): editor %.3f ms, refinement program's write %.3f ms, "
                "ratio %.2f (the editor's code numbering and constraints alone %.3f ms); files identical but for the names: %s\n",
                repeats, static_cast<std::uintmax_t>(size), 1e3 * e, 1e3 * p, e / p, 1e3 * median(prepare),
                lines_of(editor_code + ".pcr") == lines_of(program_code + ".pcr") ? "yes" : "no");
    gui::Gui_End();
    if (!std::getenv("KEEP")) fs::remove_all(dir);
    return 0;
}
