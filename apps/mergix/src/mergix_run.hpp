// SPDX-License-Identifier: GPL-3.0-or-later
// The state of one mergix run: the settings, the reflections ordered by key,
// the groups of the merge stage, the merged table, and the three result
// files held as records until the run ends (written then through the
// replacement write, so a stopped run leaves no partial result file).
// Depends on the control-file library, lib/symmetry and lib/crystal.
#pragma once

#include <array>
#include <iosfwd>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "kestrel/crystal/kvector.hpp"
#include "kestrel/symmetry/space_group_data.hpp"
#include "mergix_control.hpp"

namespace kestrel::mergix {

// Room of the propagation vectors of an SXD header (entry 0 is the zero
// vector: number 0 marks a reflection without propagation vector).
inline constexpr int Max_Sxd_Vectors = 48;

// One stored reflection. angles[0] is the sort key (two-theta, the first
// angle of the file, or sin(theta)/lambda for SXD files).
struct Stored_Reflection {
    int numor = 0;
    Vec3<float> h{};
    float intensity = 0.0f;
    float sigma = 0.0f;
    std::array<float, 4> angles{};
    // SXD files (kind 7) only.
    int ivk = 0;  // propagation-vector number, 0 to 48
    float code = 0.0f;
    float wavelength = 0.0f;
    float two_theta = 0.0f;
    float absorption = 0.0f;
    float mean_path = 0.0f;

    float key() const { return angles[0]; }
};

// One independent reflection after averaging. first and last are 0-based
// store positions (the listing shows them 1-based).
struct Merge_Entry {
    int neqv = 0;
    int first = 0;
    int last = 0;
    float mean = 0.0f;
    float sigma = 0.0f;
    int dubious = 0;
    std::array<int, 3> hr{};  // propagation-vector mode: nearest integers to h - k(iv)
    int iv = 0;               // arm of the star, 0 for k = 0
};

// The statistics of the walk (computed right after it, printed after the
// merged file).
struct Merge_Stats {
    int reflections_read = 0;
    int independent = 0;
    int with_equivalents = 0;   // observations in groups of two or more
    int absences = 0;
    double r_internal = 0.0;
    double r_weighted = 0.0;
    double average_intensity = 0.0;
    double average_sigma = 0.0;
};

// A stop of the run: the console lines already say why; status is the exit
// status (non-zero).
struct Mergix_Stop : std::runtime_error {
    int status;
    explicit Mergix_Stop(const std::string& what, int status_ = 1) : std::runtime_error(what), status(status_) {}
};

struct Mergix_Run {
    Mergix_Settings settings;

    // The reflections, places 0 .. size-1; ordered by key after Order_By_Key.
    std::vector<Stored_Reflection> store;
    // Propagation vectors of an SXD header, [0] the zero vector.
    std::array<Vec3<float>, Max_Sxd_Vectors + 1> sxd_vectors{};
    int sxd_vector_count = 0;
    std::string sxd_format;      // the SXD file's data format, 50 characters
    std::string last_line_read;  // for the "TOO LOW" message

    // Symmetry of the merge stage.
    symmetry::Space_Group_Data group;
    symmetry::Space_Group_Data domain_group;  // the twin law's TWIN_spg
    bool domain_group_given = false;
    crystal::Kvector_Group kgroup;             // propagation-vector mode

    // The walk: group mark per store position (-1: none; else the 0-based
    // position of the group's first member) and the independent reflections.
    std::vector<int> marks;
    std::vector<Merge_Entry> merged;
    double sigma_sum = 0.0;
    Merge_Stats stats;
    // Pairs of reflections the walk put to the equivalence test: the
    // candidates its index of indices gave, in the key window.
    long long candidate_comparisons = 0;

    // Twin writer counters.
    int domain_rejected = 0;
    double domain_rejected_sum = 0.0;

    // Result files, as records: code.out, code.int, code.rej.
    std::vector<std::string> listing;
    std::vector<std::string> merged_file;
    std::vector<std::string> rejected_file;

    // Console and keyboard (standard output and input in the program).
    std::ostream* console = nullptr;
    std::istream* keyboard = nullptr;

    bool propagation_mode() const { return settings.kvec_given; }
    int n() const { return static_cast<int>(store.size()); }

    // One console line, and a prompt left without its line end.
    void say(std::string_view line) const;
    void prompt(std::string_view text) const;
    // One keyboard line (false at the end of input, which counts as an
    // empty answer); one trailing carriage return stripped.
    bool answer(std::string& line) const;
};

}  // namespace kestrel::mergix
