// SPDX-License-Identifier: GPL-3.0-or-later
// The profile-intensity file (".spr"): groups of overlapping reflections
// with their integrated values, for an annealing on integrated intensities.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "kestrel/core/format.hpp"
#include "kestrel/core/text_utils.hpp"
#include "kestrel/core/units.hpp"
#include "kestrel/engine/control_file/pcr_reader.hpp"
#include "kestrel/engine/services/services.hpp"
#include "kestrel/engine/services/session.hpp"
#include "../control_file/pcr_lines.hpp"

namespace kestrel::engine {
namespace {

using pcr_lines::Pcr_Lines;
using pcr_lines::trimmed;

constexpr int Values_Per_Record = 8;
constexpr int Record_Skip = 24;  // columns before the values
constexpr int Value_Width = 12;  // F12.4

// The reading of one file: its lines counted, its failures reported with
// the file's name and the line.
class Spr_Reader {
public:
    Spr_Reader(int unit, std::string name) : unit_(unit), name_(std::move(name)) {}

    // Lines are read whole: the value records run to column 120.
    bool line(std::string& text, const char* what) {
        if (core::unit_read_line(unit_, text) != 0) {
            fail(std::string(" End of the profile intensity file ") + name_ + " before its " + what +
                 " (line " + std::to_string(count_ + 1) + ")");
            return false;
        }
        ++count_;
        return true;
    }
    void fail(const std::string& first) const {
        Pcr_Lines::fail({first});
    }
    void bad_line(const char* what) const {
        fail(" Error reading the " + std::string(what) + " of the profile intensity file " + name_ + " at line " +
             std::to_string(count_));
    }
    void not_finite(const char* what) const {
        fail(" The " + std::string(what) + " of the profile intensity file " + name_ + " at line " +
             std::to_string(count_) + " holds a value that is not finite");
    }
    int count() const { return count_; }
    const std::string& name() const { return name_; }

private:
    int unit_;
    std::string name_;
    int count_ = 0;
};

// The file part of a name has an extension when it holds a ".": a dot in a
// directory name is none.
bool has_extension(const std::string& name) {
    const std::size_t slash = name.find_last_of("/\\");
    return name.find('.', slash == std::string::npos ? 0 : slash + 1) != std::string::npos;
}

bool read_groups(Spr_Reader& in, Spr_Group_Table& t, int& num_ref, int max_reflx) {
    std::string text;
    if (!in.line(text, "title")) return false;
    if (!in.line(text, "count line")) return false;
    int g = 0, m = 0;
    if (!pcr_lines::list_read(text, {&g, &m})) {
        in.bad_line("count line");
        return false;
    }
    // The mean of the second values divides by the declared count.
    if (g <= 0) {
        in.fail(" The profile intensity file " + in.name() + " declares no group of reflections (" +
                std::to_string(g) + " at line 2)");
        return false;
    }
    t.Group_Count = g;
    t.Reflection_Count = m;
    if (num_ref == 0) num_ref = m;
    if (!in.line(text, "column headings") || !in.line(text, "column headings")) return false;

    const core::Format record_format("(24X,8F12.4)");
    float second = 0.0f, first_sum = 0.0f;
    for (int i = 1; i <= g; ++i) {
        if (!in.line(text, "group line")) return false;
        int unused1 = 0, unused2 = 0, first = 0, last = 0;
        Spr_Group grp;
        if (!pcr_lines::list_read(text, {&unused1, &unused2, &first, &last, &grp.Value1, &grp.Value2, &grp.Value3,
                                         &grp.Value4, &grp.Value5})) {
            in.bad_line("group line");
            return false;
        }
        // A weight, observed value or background given as NaN or infinity
        // would carry into every agreement factor of the run.
        for (const float v : {grp.Value1, grp.Value2, grp.Value3, grp.Value4, grp.Value5})
            if (!std::isfinite(v)) {
                in.not_finite("group line");
                return false;
            }
        const std::int64_t r = std::int64_t{last} - first + 1;
        // A point without contributing reflections is an empty group (its
        // last reflection one before its first); anything else must be a
        // range of reflections.
        if (r < 0 || (r > 0 && first < 1)) {
            in.fail(" Reflections " + std::to_string(first) + " to " + std::to_string(last) +
                    " of a group in the profile intensity file " + in.name() + " at line " +
                    std::to_string(in.count()) + " are no range of reflections");
            return false;
        }
        grp.Reflection_Count = static_cast<int>(r);
        grp.First_From_End = std::max(max_reflx - last, 0) + 1;
        grp.Last_From_End = std::max(max_reflx - first, 0) + 1;
        // A group beyond the reflections of the run ends the list; the
        // groups used are said, as the file declares more.
        if (last > num_ref) {
            t.Group_Count = i - 1;
            Write_Message(" " + std::to_string(i - 1) + " of the " + std::to_string(g) +
                          " groups of the profile intensity file " + in.name() + " are used: the group at line " +
                          std::to_string(in.count()) + " ends at reflection " + std::to_string(last) +
                          ", beyond the " + std::to_string(num_ref) + " reflections of the search");
            break;
        }
        second += grp.Value2;
        first_sum += grp.Value1;
        grp.Values.reserve(static_cast<std::size_t>(r));
        while (static_cast<std::int64_t>(grp.Values.size()) < r) {
            if (!in.line(text, "values of a group")) return false;
            const int n = static_cast<int>(std::min<std::int64_t>(Values_Per_Record, r - grp.Values.size()));
            std::array<float, Values_Per_Record> v{};
            std::vector<core::Fmt_Target> targets;
            for (int k = 0; k < n; ++k) targets.push_back(&v[static_cast<std::size_t>(k)]);
            const std::size_t width = static_cast<std::size_t>(Record_Skip + Value_Width * n);
            if (text.size() < width) text.resize(width, ' ');
            if (core::format_read(text, record_format, targets) != 0) {
                in.bad_line("values of a group");
                return false;
            }
            if (!core::targets_finite(targets)) {
                in.not_finite("value line of a group");
                return false;
            }
            grp.Values.insert(grp.Values.end(), v.begin(), v.begin() + n);
        }
        t.Groups.push_back(std::move(grp));
    }
    t.First_Value_Sum = first_sum;
    // The mean variance is that of the groups used (a uniform weight of
    // the search's chi-square), not of groups the search leaves out.
    t.Second_Value_Mean = t.Group_Count > 0 ? second / static_cast<float>(t.Group_Count) : 0.0f;
    return true;
}

}  // namespace

void Read_Spr_File(Engine_Job& job, int pattern) {
    Spr_Group_Table& table = job.state.r.spr;
    // Nothing of an earlier file stays, also when this one fails.
    table = Spr_Group_Table{};
    if (pattern < 1 || pattern > NPATT) return;
    const std::string given = trimmed(engine_session().files.Spr_Files[static_cast<std::size_t>(pattern - 1)]);
    const std::string name = has_extension(given) ? given : given + ".spr";
    int unit = 0;
    core::Find_Free_Unit(unit);
    if (unit < 0 || core::unit_open(unit, name, core::Open_Status::Old, core::Open_Action::Read) != 0) {
        Pcr_Lines::fail({" Error reading the profile intensity file: " + given + ".spr"});
        return;
    }
    int& num_ref = job.state.r.anneal.Num_Ref;
    const int num_ref_before = num_ref;
    Spr_Reader in(unit, name);
    const bool ok = read_groups(in, table, num_ref, job.dims.MaxREFLX);
    core::unit_close(unit);
    if (!ok) {
        table = Spr_Group_Table{};
        num_ref = num_ref_before;
    }
}

}  // namespace kestrel::engine
