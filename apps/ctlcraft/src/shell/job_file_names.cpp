// SPDX-License-Identifier: GPL-3.0-or-later
// The files a job's control file names (see job_file_names.hpp).
#include "shell/job_file_names.hpp"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <system_error>

#include "kestrel/core/fixed_text.hpp"
#include "kestrel/core/format.hpp"
#include "kestrel/core/text_utils.hpp"
#include "kestrel/core/units.hpp"
#include "kestrel/engine/control_file/data_file_names.hpp"
#include "kestrel/engine/job/phase_symmetry.hpp"
#include "kestrel/engine/services/job_files.hpp"
#include "kestrel/engine/setup/phase_listing_b.hpp"

namespace kestrel::ctlcraft {

namespace {

namespace eng = kestrel::engine;
namespace fs = std::filesystem;

std::string trimmed(std::string_view s) { return std::string(core::trim(s)); }

std::string pattern_text(int p) { return " of pattern " + std::to_string(p); }

// The text of a FILE_HKL command before its name, for the pattern it
// names (the reader's rule: the number after the keyword, 1 when none; the
// name is the last word).
std::string file_hkl_prefix(const eng::Phase_Control& pc, int pattern) {
    // Bounded by the stored lines as well as by the count, so a count larger than the vector
    // cannot index past its end.
    for (int c = 0; c < pc.Command_Count && c < static_cast<int>(pc.Command_Lines.size()); ++c) {
        const std::string t = trimmed(pc.Command_Lines[static_cast<std::size_t>(c)]);
        // The test ignores case and looks at eight characters only, so what follows the keyword
        // need not be separated by a blank to match.
        if (core::Upper_Case(t).compare(0, 8, "FILE_HKL") != 0) continue;
        int p = 1;
        const core::Fmt_Target target[] = {&p};
        // The size test comes first because `substr(8)` has nothing to read on a bare keyword.
        // Resetting p after a failed read discards whatever the read may have left in it.
        if (t.size() <= 8 || core::list_read(std::string_view(t).substr(8), target) != 0) p = 1;
        const std::size_t b = t.find_last_of(' ');
        // The blank is kept in the result, since the caller subtracts its length from the line:
        // "FILE_HKL 2 a.hkl" gives "FILE_HKL 2 ", 11 characters. A line without a blank has no
        // name and is passed over.
        if (p == pattern && b != std::string::npos) return t.substr(0, b + 1);
    }
    return "FILE_HKL ";
}

}  // namespace

// Collects pointers to the name fields inside job and files, not copies, so both must outlive the
// list and the vectors holding names must not be resized meanwhile. The order of the entries
// matters: Take_Names, Put_Names and Names_For_Folder match names to entries by index.
std::vector<Named_File> Named_Files_Of(eng::Engine_Job& job, eng::Job_Files& files) {
    std::vector<Named_File> out;
    eng::Engine_State& st = job.state;
    // The count comes from the job and is clamped because it indexes the per-pattern arrays below.
    const int npatt = std::clamp(st.kept.header.NPATT, 0, eng::NPATT);
    for (int i = 0; i < npatt; ++i) {
        const std::size_t s = static_cast<std::size_t>(i);
        eng::Pattern_Control& p = st.r.pattern[s];
        eng::Pattern_Kept& k = st.kept.pattern[s];
        // The extension is held apart from the code, so it travels as the suffix; a blank one
        // makes Names_For_Folder search for the data file.
        out.push_back({&files.Data_Codes[s], trimmed(files.Data_Extensions[s]), true, 512, false,
                       "data file" + pattern_text(i + 1)});
        if (p.Res != 0)
            out.push_back({&files.Resolution_Files[s], "", false, 512, false, "resolution file" + pattern_text(i + 1)});
        if (p.Ipr == -2) {
            // A name that already carries an extension gets no suffix; otherwise ".spr" is added
            // when the path is looked up.
            const std::string name = trimmed(files.Spr_Files[s]);
            out.push_back({&files.Spr_Files[s], eng::Data_Extension_Dot(name) == std::string::npos ? ".spr" : "",
                           false, 512, false, "profile intensity file" + pattern_text(i + 1)});
        }
        // The intensity files' lines and the spectrum line are read to
        // column 80: "     " and "W_HISTOGRAM  " before the name.
        if (p.Uni == 10) {
            // The width is what remains of the 80 columns: 80 - 5 = 75 here, and 80 - 13 = 67 for
            // the spectrum line below.
            for (std::size_t f = 0; f < k.Intensity_Files.size(); ++f)
                out.push_back({&k.Intensity_Files[f], "", false, 75, false,
                               "intensity file " + std::to_string(f + 1) + pattern_text(i + 1)});
            if (k.Inc_Spect == 2)
                out.push_back({&k.Histogram_File, "", false, 67, false, "incident-spectrum file" + pattern_text(i + 1)});
        }
        // Background-profile codes: words of at most 9 characters.
        if (p.MORE == 2 || p.MORE == 3)
            for (int j = 0; j < std::clamp(p.N_Back_Profiles, 0, 10); ++j)
                if (!core::is_blank(p.Back_Profile_Codes[static_cast<std::size_t>(j)]))
                    out.push_back({&p.Back_Profile_Codes[static_cast<std::size_t>(j)], ".bac", false, 9, true,
                                   "background profile file " + std::to_string(j + 1) + pattern_text(i + 1)});
    }
    const int nph = std::clamp(st.r.run.Nph, 0, eng::NPHT);
    for (int c = 0; c < nph; ++c) {
        const eng::Phase_Control& pc = st.r.phase[static_cast<std::size_t>(c)];
        if (std::abs(pc.Jbt) != 3) continue;
        for (int i = 0; i < npatt; ++i) {
            std::string& name = st.r.phase_pattern[static_cast<std::size_t>(i)][static_cast<std::size_t>(c)].Hkl_File;
            if (core::is_blank(name)) continue;
            // The name shares its command line with the prefix, so the width is the line length
            // less the prefix. The comparison below guards the unsigned subtraction, which would
            // otherwise wrap to a huge width.
            const std::size_t prefix = file_hkl_prefix(pc, i + 1).size();
            out.push_back({&name, "", false, eng::Command_Line_Length > prefix ? eng::Command_Line_Length - prefix : 0,
                           true, "reflection file of phase " + std::to_string(c + 1) + pattern_text(i + 1)});
        }
    }
    return out;
}

// Copies the names untrimmed, in list order, so that Put_Names can restore them exactly.
Held_Names Take_Names(const std::vector<Named_File>& named) {
    Held_Names names;
    for (const Named_File& n : named) names.push_back(*n.name);
    return names;
}

// Writes through the pointers into the job. The names must come from the same list, in the same
// order; surplus entries on either side are left alone.
void Put_Names(const std::vector<Named_File>& named, const Held_Names& names) {
    for (std::size_t i = 0; i < named.size() && i < names.size(); ++i) *named[i].name = names[i];
}

// Describes, for display, the reflection lists whose names follow from the job's own name rather
// than from a name field.
std::vector<std::string> Lists_Named_After_The_Job(const eng::Engine_Job& job, const eng::Job_Files& files,
                                                   const std::string& code) {
    std::vector<std::string> out;
    const eng::Engine_State& st = job.state;
    const int npatt = std::clamp(st.kept.header.NPATT, 0, eng::NPATT);
    const int nph = std::clamp(st.r.run.Nph, 0, eng::NPHT);
    // The folder is dropped: "a/run1" gives "run1".
    const std::string stem = fs::path(code).filename().string();
    for (int c = 1; c <= nph; ++c)
        for (int p = 1; p <= npatt; ++p) {
            const auto& pp = st.r.phase_pattern[static_cast<std::size_t>(p - 1)][static_cast<std::size_t>(c - 1)];
            eng::Reflection_Source source{};
            // The order of the tests matters: source is compared only after
            // Choose_Reflection_Source has returned true.
            if (pp.Contribution == 0 || !core::is_blank(pp.Hkl_File) ||
                files.Reflection_Data_Switch[static_cast<std::size_t>(p - 1)] ||
                !eng::Choose_Reflection_Source(job, p, c, source) ||
                (source != eng::Reflection_Source::Reflection_File && source != eng::Reflection_Source::Intensity_File))
                continue;
            const std::vector<std::string> names = eng::Reflection_List_Names(
                eng::Job_File_Form::Console, stem, "", "", false, c, eng::Reflection_List_Suffix(npatt, p));
            out.push_back("Phase " + std::to_string(c) + (npatt > 1 ? ", pattern " + std::to_string(p) : std::string()) +
                          ": " + names[0] + ", else " + names[2]);
        }
    return out;
}

// Compares by path text alone, so the files need not exist and links are not resolved. With
// current folder /w, "a/../run1" and "run2" both give /w. An empty code matches nothing.
bool Same_Folder(const std::string& a, const std::string& b) {
    if (a.empty() || b.empty()) return false;
    std::error_code ec;
    const fs::path here = fs::current_path(ec);
    // Without a current directory relative codes cannot be completed, so only identical codes
    // count as sharing a folder.
    if (ec) return a == b;
    const auto folder = [&](const std::string& c) { return (here / fs::path(c)).lexically_normal().parent_path(); };
    return folder(a) == folder(b);
}

// Works out the names as seen from the folder of to_code without touching the job; Put_Names can
// store the result. It is all or nothing: one name that does not fit fills refusal and returns the
// names unchanged.
Held_Names Names_For_Folder(const std::vector<Named_File>& named, const std::string& from_code,
                            const std::string& to_code, std::string& refusal) {
    refusal.clear();
    Held_Names names = Take_Names(named);
    if (from_code.empty() || Same_Folder(from_code, to_code)) return names;
    for (std::size_t i = 0; i < named.size(); ++i) {
        const Named_File& n = named[i];
        const std::string name = trimmed(*n.name);
        // Blank names refer to no file, and absolute ones hold from any folder.
        if (name.empty() || fs::path(name).is_absolute()) continue;
        // The file the refinement programs and the editor's reader open
        // for the name (beside the control file, then in the current
        // directory; a data code without extension with ".dat", then
        // ".int"), else the one beside the control file.
        std::string path;
        if (n.data && n.suffix.empty()) {
            path = eng::Find_Data_File(name, from_code).path;
            if (path.empty()) path = eng::Named_File_Path(name, from_code);
        } else {
            path = eng::Named_File_Path(name, from_code, n.suffix);
        }
        const std::string moved = eng::Name_From_Control_Folder(path, to_code);
        // A data code shares its field with its extension: "../old/run1" with ".dat" counts 11 + 4
        // = 15. Other suffixes are not counted.
        const std::size_t written = moved.size() + (n.data ? n.suffix.size() : 0);
        if (written > n.width || (n.word && moved.find(' ') != std::string::npos)) {
            refusal = "The " + n.what + ", " + name + n.suffix + ", would be named " + moved + n.suffix + " from the folder of " +
                      to_code + ".pcr: " +
                      (n.word && moved.find(' ') != std::string::npos
                           ? std::string("the control file reads that name as one word, and it holds a blank.")
                           : "its field in the control file holds at most " + std::to_string(n.width) + " characters.");
            // Taken afresh because names may already hold moved entries from earlier turns of the
            // loop.
            return Take_Names(named);
        }
        names[i] = moved;
    }
    return names;
}

// The order of the list decides when several files exist: with both ".dat" and ".int" present the
// answer is ".dat".
std::optional<std::string> One_Pattern_Data_Extension(const std::string& code) {
    for (const char* e : {".dat", ".int", ".uxd", ".acq", ".csv", ".udf", ".jcp", ".xrdml", ".xys"})
        if (core::file_exists(code + e)) return std::string(e);
    return std::nullopt;
}

}  // namespace kestrel::ctlcraft
