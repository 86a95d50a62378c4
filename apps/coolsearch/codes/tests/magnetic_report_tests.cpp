// SPDX-License-Identifier: GPL-3.0-or-later
// The report of the refinable parameters of a magnetic structure: one
// fixture in the crystal and in the spherical frame against golden text
// written independently of the format layer by
//   /usr/bin/python3 apps/coolsearch/codes/tests/data/magnetic_golden.py
// (fields put into a line buffer at their columns with Python's % formats),
// and its edge cases (no parameters, the frame text's case, chirality off).
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "kestrel/core/units.hpp"
#include "magnetic_fixture.hpp"
#include "refcodes.hpp"
#include "report_capture.hpp"

namespace kestrel::coolsearch {
namespace {

using report_testing::expect_golden;
using report_testing::read_lines;
using report_testing::Report_Capture_Test;

using namespace magnetic_testing;

struct Magnetic_Job {
    crystal::Magnetic_Atom_List atoms = mag_list({mag_atom("Fe1", 2), mag_atom("Mnlongname", 1)});
    crystal::Magnetic_Domain domains = domains_of({"dom1", "dom2"}, true);
    crystal::Magnetic_Model model;
};

void add_param(const char* name, float value, float low, float high, float step, int condition, int owner) {
    RefParam_List& p = refcode_module().params;
    const auto k = static_cast<std::size_t>(p.RefParam_Count++);
    p.Param_Name[k] = core::fixed(name, Param_Name_Length);
    p.Param_Value[k] = value;
    p.Param_Bounds[k] = {low, high, step};
    p.Param_Condition[k] = condition;
    p.Param_Owner[k] = owner;
}

// The fixture of magnetic_golden.py.
Magnetic_Job magnetic_job() {
    add_param("Rx_Fe1", 1.5f, -5.0f, 5.0f, 0.1f, 0, 1);
    add_param("Ry_Fe1", -0.75f, -5.0f, 5.0f, 0.1f, 0, 1);
    add_param("MagPh_Fe1", 0.125f, 0.0f, 1.0f, 0.01f, 1, 1);
    add_param("C1_Fe1", 0.5f, -1.0f, 1.0f, 0.05f, 0, 1);
    add_param("Iz_Mnlongname", 2.25f, -3.0f, 3.0f, 0.2f, 0, 2);
    add_param("dom1", 0.6f, 0.0f, 1.0f, 0.01f, 1, 0);
    add_param("C12_Mnlongname", -12.5f, -100.0f, 100.0f, 1.5f, 0, 2);
    Magnetic_Job job;
    crystal::Magnetic_Atom_Record& fe = job.atoms.Atoms[0];
    crystal::Magnetic_Atom_Record& mn = job.atoms.Atoms[1];
    const auto set = [](crystal::Magnetic_Atom_Record& a, int s, int row, int code, float mult) {
        code_at(a, s, row) = code;
        mult_at(a, s, row) = mult;
    };
    set(fe, 1, 1, 1, 1.0f);
    set(fe, 1, 2, 2, 1.0f);
    set(fe, 1, 3, 1, -1.0f);
    set(fe, 1, 13, 3, 1.0f);
    set(fe, 1, 14, 4, 1.0f);
    set(fe, 1, 16, 4, 0.5f);
    set(fe, 0, 4, 5, 1.0f);  // not the last set: never listed
    set(mn, 0, 6, 5, 1.0f);
    set(mn, 0, 13, 3, -1.0f);
    set(mn, 0, 25, 7, 2.0f);
    crystal::Magnetic_Domain& d = job.domains;
    d.Pop_Code[0][0] = 6, d.Pop_Mult[0][0] = 1.0f;
    d.Pop_Code[1][0] = 6, d.Pop_Mult[1][0] = -1.0f;
    d.Pop_Code[1][1] = -1, d.Pop_Mult[1][1] = 1.0f;
    return job;
}

class MagneticReport : public Report_Capture_Test {
  protected:
    void SetUp() override {
        Report_Capture_Test::SetUp();
        reset_module(10);
    }
    std::vector<std::string> report(const Magnetic_Job& job) {
        return captured([&](int unit) { Print_Magnetic_Refinable_Params(job.atoms, job.domains, job.model, unit); });
    }
};

TEST_F(MagneticReport, CrystalFrameGivesTheGoldenListing) {
    expect_golden(report(magnetic_job()), "magnetic_report.txt");
}

TEST_F(MagneticReport, SphericalFrameGivesTheGoldenListing) {
    Magnetic_Job job = magnetic_job();
    job.model.Frame_Text = "Spherical_Frame";
    expect_golden(report(job), "magnetic_report_spherical.txt");
}

// A frame text in other letter case is not the spherical frame.
TEST_F(MagneticReport, FrameTextInOtherCaseGivesCrystalFrameNames) {
    Magnetic_Job job = magnetic_job();
    job.model.Frame_Text = "SPHERICAL_FRAME";
    expect_golden(report(job), "magnetic_report.txt");
}

TEST_F(MagneticReport, NothingIsWrittenWithoutParameters) {
    Magnetic_Job job = magnetic_job();
    refcode_module().params.RefParam_Count = 0;
    refcode_module().Constraint_Count = 3;
    EXPECT_TRUE(report(job).empty());
}

// Chirality off: one population per domain (dom1c and dom2c drop out);
// atoms without a moment set have no rows.
TEST_F(MagneticReport, ChiralityOffAndAtomsWithoutSetsDropTheirRows) {
    Magnetic_Job job = magnetic_job();
    job.domains.Chirality = false;
    job.atoms.Atoms[1].Slot_Count = 0;
    std::vector<std::string> expected = read_lines(std::filesystem::path(COOLSEARCH_CODES_TEST_DATA) /
                                                   "magnetic_report.txt");
    std::erase_if(expected, [](const std::string& l) {
        const std::string name = l.size() > 4 ? l.substr(4, 11) : "";
        return name.find("Mnlon") != std::string::npos || name.rfind("dom1c", 0) == 0 ||
               name.rfind("dom2c", 0) == 0;
    });
    ASSERT_EQ(expected.size(), 5u + 7u);
    EXPECT_EQ(report(job), expected);
}

// Without a unit the report goes to the console.
TEST_F(MagneticReport, ReportWithoutUnitGoesToTheConsole) {
    add_param("dom1", 0.6f, 0.0f, 1.0f, 0.01f, 1, 0);
    Magnetic_Job job;
    job.atoms = crystal::Magnetic_Atom_List{};
    job.domains.Pop_Code[0][0] = 1;
    job.domains.Pop_Mult[0][0] = 1.0f;
    ::testing::internal::CaptureStdout();
    Print_Magnetic_Refinable_Params(job.atoms, job.domains, job.model);
    core::unit_flush(core::Stdout_Unit);
    const std::string out = ::testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find(" => Refinable Parameters:     1\n"), std::string::npos);
    EXPECT_NE(out.find("\n    dom1         1        dom1          0.6000"), std::string::npos);
}

}  // namespace
}  // namespace kestrel::coolsearch
