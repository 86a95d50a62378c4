// SPDX-License-Identifier: GPL-3.0-or-later
// The twin-law block as each program reads it: items, widths, comments, the
// rotations of type 4, the room for 24 domains and every error text.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "mergix_control.hpp"
#include "matrix_rows.hpp"

namespace {

using namespace kestrel::mergix;

struct Loaded {
    bool ok = false;
    Twin_Law twin;
    std::string error;
    std::size_t next = 0;  // the first line not read
};

Loaded load(const std::vector<std::string>& lines, Twin_Reader reader = Twin_Reader::Mergix) {
    Loaded r;
    r.ok = Load_Twin_Block(Memory_Lines(lines, r.next), r.twin, reader, r.error);
    return r;
}

using test::rows;

void expect_matrix_near(const Mat3<float>& a, const Mat3<float>& b, float tol = 1e-6f) {
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) EXPECT_NEAR(a(i, j), b(i, j), tol) << "element " << i << "," << j;
}

TEST(TwinBlock, ItemsOfBothReaders) {
    const std::vector<std::string> block = {
        "TWIN_nam two domains",
        "# a comment",
        "! another",
        "twin_mat 9 9 9 9 9 9 9 9 9",      // lower case: no item
        "   TWIN_mat 1 0 0 0 1 0 0 0 1",   // indented: read
        "TWIN_typ 1",
        "TWIN_mat 0,-1,0, 1,0,0, 0,0,1",
        "TWIN_trf 1 0 0 0 1 0 0 0 2",
        "TWIN_ubm 0.1 0 0 0 0.2 0 0 0 0.3",
        "TWIN_mac  D19long",
        "TWIN_spg    P 4 2 2",
        "TWIN_end",
        "WAVE 1",
    };
    for (Twin_Reader reader : {Twin_Reader::Mergix, Twin_Reader::Gmergix}) {
        SCOPED_TRACE(reader == Twin_Reader::Mergix ? "mergix" : "gmergix");
        const Loaded r = load(block, reader);
        ASSERT_TRUE(r.ok) << r.error;
        EXPECT_TRUE(r.twin.block_read);
        EXPECT_EQ(r.next, 12u);  // the line after TWIN_end is left to the caller
        EXPECT_EQ(r.twin.name, " two domains");  // the blank after the item stays
        EXPECT_EQ(r.twin.type, 1);
        ASSERT_EQ(r.twin.domain_count, 2);
        EXPECT_EQ(r.twin.domain_matrices[0], Mat3<float>::identity());
        EXPECT_EQ(r.twin.domain_matrices[1], rows({0, -1, 0, 1, 0, 0, 0, 0, 1}));
        EXPECT_TRUE(r.twin.transformation_given);
        EXPECT_EQ(r.twin.transformation, rows({1, 0, 0, 0, 1, 0, 0, 0, 2}));
        EXPECT_TRUE(r.twin.ub_given);
        EXPECT_EQ(r.twin.ub, rows({0.1f, 0, 0, 0, 0.2f, 0, 0, 0, 0.3f}));
        // mergix keeps characters 9 to 14, gmergix the value up to 20.
        EXPECT_EQ(r.twin.diffractometer, reader == Twin_Reader::Mergix ? "  D19l" : "  D19long");
        EXPECT_TRUE(r.twin.space_group_given);
        EXPECT_EQ(r.twin.space_group, "P 4 2 2");
    }
}

TEST(TwinBlock, EndOfTheLinesEndsTheBlock) {
    const Loaded r = load({"TWIN_typ 2", "TWIN_mat 2 0 0 0 1 0 0 0 1"});
    EXPECT_TRUE(r.ok);
    EXPECT_TRUE(r.twin.block_read);
    EXPECT_EQ(r.twin.domain_count, 1);
}

TEST(TwinBlock, GmergixValuesEndBeforeTheComment) {
    const Loaded r = load({"TWIN_mac D9 ! the machine", "TWIN_spg P 4 ! group", "TWIN_nam a ! b",
                           "TWIN_mat 1 0 0 0 1 0 0 0 1 ! identity", "", "TWIN_rot 0 0 1 90"},
                          Twin_Reader::Gmergix);
    ASSERT_TRUE(r.ok) << r.error;
    EXPECT_EQ(r.twin.diffractometer, " D9");
    EXPECT_EQ(r.twin.space_group, "P 4");
    EXPECT_EQ(r.twin.name, " a ! b");  // the name takes its columns whole
    EXPECT_EQ(r.twin.domain_count, 1);  // TWIN_rot is no gmergix item
    // mergix takes characters 9 to 14 as they stand, "!" included.
    const Loaded m = load({"TWIN_mac D9 ! the machine"});
    EXPECT_EQ(m.twin.diffractometer, " D9 !");  // characters 9 to 14, trailing blank dropped
}

// Right-handed rotation R = c I + (1 - c) n n^T + s [n]x.
// Axis z, 90 degrees: c = 0, s = 1: R12 = -nz = -1, R21 = nz = 1, R33 = 1.
// Axis (1,1,1)/sqrt3, 120 degrees: c = -1/2, s = sqrt3/2, (1-c)/3 = 1/2 and
// s/sqrt3 = 1/2, so the diagonal is 0, R13 = R21 = R32 = 1/2 + 1/2 = 1 and the
// others 1/2 - 1/2 = 0: x -> y -> z -> x.
TEST(TwinBlock, TypeFourRotations) {
    const Loaded r = load({"TWIN_typ 4", "TWIN_rot 0 0 1 90", "TWIN_rot 0 0 2 90", "TWIN_rot 1 1 1 120",
                           "TWIN_rot 1e30 1e30 1e30 120", "TWIN_rot 0 0 0 90", "TWIN_end"});
    ASSERT_TRUE(r.ok) << r.error;
    ASSERT_EQ(r.twin.domain_count, 6);  // domain 1 is the input's, without a line
    const Mat3<float> z90 = rows({0, -1, 0, 1, 0, 0, 0, 0, 1});
    const Mat3<float> cyclic = rows({0, 0, 1, 1, 0, 0, 0, 1, 0});
    expect_matrix_near(r.twin.rotation_matrices[1], z90);
    expect_matrix_near(r.twin.rotation_matrices[2], z90);
    expect_matrix_near(r.twin.rotation_matrices[3], cyclic);
    expect_matrix_near(r.twin.rotation_matrices[4], cyclic);  // a long axis, the same direction
    expect_matrix_near(r.twin.rotation_matrices[5], z90);     // an axis of no length is z
    // The axis and the angle as read, not normalised.
    EXPECT_EQ(r.twin.rotation_axes[2], (Vec3<float>{0, 0, 2}));
    EXPECT_FLOAT_EQ(r.twin.rotation_angles[3], 120.0f);

    // A TWIN_typ line after rotations sets the count back to 1.
    const Loaded again = load({"TWIN_typ 4", "TWIN_rot 0 0 1 90", "TWIN_typ 4"});
    EXPECT_EQ(again.twin.domain_count, 1);
}

TEST(TwinBlock, MoreThanTwentyFourDomainsAreRefused) {
    const std::string identity = "TWIN_mat 1 0 0 0 1 0 0 0 1";
    std::vector<std::string> lines(24, identity);
    ASSERT_TRUE(load(lines).ok);
    lines.push_back(identity);
    lines.push_back("TWIN_end");
    const Loaded m = load(lines), g = load(lines, Twin_Reader::Gmergix);
    EXPECT_FALSE(m.ok);
    EXPECT_EQ(m.error, " => Error reading the TWIN law file, item: TWIN_mat (more than 24 domains)");
    EXPECT_EQ(m.twin.domain_count, 24);
    EXPECT_EQ(m.next, 25u);
    EXPECT_FALSE(g.ok);
    EXPECT_EQ(g.error, "Error reading the TWIN law file, item: TWIN_mat (more than 24 domains)");

    // Type 4: domain 1 has no line, so 23 rotations fill the room.
    std::vector<std::string> rot = {"TWIN_typ 4"};
    rot.insert(rot.end(), 23, "TWIN_rot 0 0 1 90");
    ASSERT_TRUE(load(rot).ok);
    rot.push_back("TWIN_rot 0 0 1 90");
    const Loaded r = load(rot);
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.error, " => Error reading the TWIN law file, item: TWIN_rot (more than 24 domains)");
}

TEST(TwinBlock, ErrorsEndTheBlockAtTheFaultyLine) {
    struct Case {
        Twin_Reader reader;
        std::string line;
        std::string error;
    };
    const std::string m = " => Error reading the TWIN law file, item: ";
    const std::string g = "Error reading the TWIN law file, item: ";
    const std::vector<Case> cases = {
        {Twin_Reader::Mergix, "TWIN_typ x", m + "TWIN_typ"},
        {Twin_Reader::Mergix, "TWIN_typ 5", m + "TWIN_typ (the type must be 1, 2, 3 or 4)"},
        {Twin_Reader::Mergix, "TWIN_typ 0", m + "TWIN_typ (the type must be 1, 2, 3 or 4)"},
        {Twin_Reader::Mergix, "TWIN_trf 1 0 0 0 1 0 0 0", m + "TWIN_trf"},
        {Twin_Reader::Mergix, "TWIN_rot 0 0 1", m + "TWIN_rot"},
        {Twin_Reader::Mergix, "TWIN_mat 1 0 0 0 1 0 0 0 a", m + "TWIN_mat"},
        {Twin_Reader::Mergix, "TWIN_ubm 1 0 0 0 1 0 0 0 nan", m + "TWIN_ubm"},
        {Twin_Reader::Gmergix, "TWIN_typ x", g + "TWIN_typ"},
        {Twin_Reader::Gmergix, "TWIN_typ 4", "Illegal TWIN_typ: It should be 1,2 or 3!"},
        {Twin_Reader::Gmergix, "TWIN_typ 0", "Illegal TWIN_typ: It should be 1,2 or 3!"},
        {Twin_Reader::Gmergix, "TWIN_trf 1", g + "TWIN_trf"},
        {Twin_Reader::Gmergix, "TWIN_mat 1 0 0 ! 0 1 0 0 0 1", g + "TWIN_mat"},
        {Twin_Reader::Gmergix, "TWIN_ubm", g + "TWIN_ubm"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        const Loaded r = load({"TWIN_nam x", c.line, "TWIN_end"}, c.reader);
        EXPECT_FALSE(r.ok);
        EXPECT_FALSE(r.twin.block_read);
        EXPECT_EQ(r.error, c.error);
        EXPECT_EQ(r.next, 2u);  // the rest is the caller's
    }
}

TEST(TwinBlock, TypeFourIsMergixOnly) {
    EXPECT_TRUE(load({"TWIN_typ 4", "TWIN_end"}).ok);
    for (int type = 1; type <= 3; ++type) {
        const Loaded r = load({"TWIN_typ " + std::to_string(type), "TWIN_end"}, Twin_Reader::Gmergix);
        EXPECT_TRUE(r.ok);
        EXPECT_EQ(r.twin.type, type);
        EXPECT_EQ(r.twin.domain_count, 0);
    }
}

}  // namespace
