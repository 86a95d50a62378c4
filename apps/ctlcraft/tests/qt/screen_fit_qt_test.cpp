// SPDX-License-Identifier: GPL-3.0-or-later
// Every dialog of the editor on a 1280 x 800 screen (QT_QPA_PLATFORM=offscreen,
// the default font): each opened by the editor's own routine on a job that
// fills it (two patterns and two phases, twenty atoms, every page shown),
// its size hint and the size it takes when shown at most 1280 x 800, its
// push-button row inside it, and every field of its scrolled body brought
// into view by the scroll (the restraints and resolution-template dialogs,
// the main dialog and the about box: in screen_fit_run_qt_test.cpp).
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QMainWindow>
#include <QScrollArea>
#include <QScrollBar>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "dialogs/background_dialogs.hpp"
#include "dialogs/constraints_dialog.hpp"
#include "dialogs/general_dialog.hpp"
#include "dialogs/output_dialog.hpp"
#include "dialogs/pattern_geometry.hpp"
#include "dialogs/patterns_dialog.hpp"
#include "dialogs/phase_symmetry.hpp"
#include "dialogs/phases_dialog.hpp"
#include "dialogs/refinement_dialog.hpp"
#include "kestrel/gui/core.hpp"
#include "kestrel/gui/dlg.hpp"
#include "kestrel/gui/qt_backend.hpp"
#include "kestrel/testing/scratch_dir.hpp"
#include "parameters/atom_table.hpp"
#include "parameters/further_parameters_dialog.hpp"
#include "parameters/helical_atoms_dialog.hpp"
#include "parameters/instrumental_dialog.hpp"
#include "parameters/integrated_intensities_dialog.hpp"
#include "parameters/magnetic_atoms_dialog.hpp"
#include "parameters/micro_absorption_dialog.hpp"
#include "parameters/microstructure_dialog.hpp"
#include "parameters/moment_atoms_dialog.hpp"
#include "parameters/profile_dialog.hpp"
#include "parameters/propagation_vectors_dialog.hpp"
#include "parameters/refinement_pages.hpp"
#include "parameters/rigid_blocks_dialog.hpp"
#include "parameters/shift_dialog.hpp"
#include "parameters/standard_atoms_dialog.hpp"
#include "parameters/symmetry_modes_dialog.hpp"
#include "qt_test_support.hpp"
#include "shell/ctlcraft_main.hpp"
#include "shell/editor.hpp"
#include "shell/simple_template.hpp"
#include "screen_fit.hpp"
#include "../standard_atoms_fixture.hpp"

using namespace kestrel;
using namespace kestrel::ctlcraft;
using namespace kestrel::ctlcraft::test;

TEST(QtScreenFit, EveryDialogFitsA1280By800Screen) {
    // Rows using this leave the job alone, so their dialog opens on whatever job the row before
    // them put in the editor.
    const auto none = [] {};
    // The rows run from top to bottom on the one shared editor. For each, the job function fills
    // the editor, the open function loads the dialog, and open_and_check shows it if it is still
    // hidden, measures it and unloads it.
    const Dialog_Case cases[] = {
        {Phases_Dialog, "phases", two_by_two, [] { Open_Phases(); }},
        {General_Dialog, "general", two_by_two, [] { Open_General_Info(); }},
        {Refinement_Dialog, "refinement", two_by_two,
         [] {
             // Loading and showing are separate calls for this dialog, so both are made here. The
             // general WDialogShow in open_and_check runs only for a dialog that is still hidden.
             Open_Refinement_Dialog();
             Show_Refinement_Dialog();
         }},
        {Patterns_Dialog, "patterns", two_by_two, [] { Open_Patterns(); }},
        {Modes_Atoms_Dialog, "symmetry-mode atoms", [] { fixture("symmetry_modes"); },
         [] { Load_Symmetry_Modes(1); }},
        {Background_Type_Dialog, "background type", two_by_two, [] { ASSERT_TRUE(Open_Background_Type(1)); }},
        {Excluded_Dialog, "excluded regions", two_by_two, [] { ASSERT_TRUE(Open_Excluded_Regions(1)); }},
        {Scattering_Dialog, "scattering sets", two_by_two, [] { ASSERT_TRUE(Open_Scattering_Sets(1)); }},
        {Background_Points_Dialog, "background points",
         [] {
             // The fixture has to be loaded before the edits below, which go straight into the
             // state of the job it provides.
             two_by_two();
             // Twelve points of linear interpolation.
             engine::Pattern_Control& pc = editor().job->state.r.pattern[0];
             // Nba does two things here: it is the number of points, and as a value above 1 it
             // makes the background one of points instead of coefficients.
             pc.Nba = 12;
             // Positions rise evenly, so all twelve rows hold different values: r = 0 gives 10 and
             // r = 11 gives 120.
             for (int r = 0; r < 12; ++r) pc.Bkg_Position[static_cast<std::size_t>(r)] = 10.0f + 10.0f * static_cast<float>(r);
         },
         [] { ASSERT_TRUE(Open_Background_Points(1)); }},
        {Background_Parameters_Dialog, "background refinement", two_by_two,
         [] { ASSERT_TRUE(Open_Background_Refinement(1)); }},
        {Constraints_Dialog, "constraints", two_by_two, [] { ASSERT_TRUE(Open_Constraints()); }},
        {Instrumental_Dialog, "instrumental", two_by_two, [] { ASSERT_TRUE(Open_Instrumental_Parameters(1)); }},
        {Micro_Absorption_Dialog, "micro-absorption", two_by_two, [] { ASSERT_TRUE(Open_Micro_Absorption(1)); }},
        {Simann_Dialog, "simulated annealing", two_by_two, [] { Open_Simann_Options(); }},
        {Symmetry_Dialog, "phase symmetry", two_by_two, [] { Open_Phase_Symmetry(1, 0); }},
        {Rigid_Atoms_Dialog, "rigid-block atoms", [] { fixture("rigid_blocks"); }, [] { Load_Refphaatm3(1); }},
        {Contribution_Dialog, "contribution", two_by_two, [] { Open_Pattern_Contribution(1); }},
        {Vectors_Dialog, "propagation vectors", two_by_two, [] { ASSERT_TRUE(Open_Propagation_Vectors(1)); }},
        {Cell_Dialog, "cell", none,
         [] {
             // No opening routine is used for the cell dialog, so its registration is called
             // explicitly before the load. Showing it is left to open_and_check.
             Register_Phases_Dialogs();
             gui::WDialogLoad(Cell_Dialog);
         }},
        {Further_Dialog, "further parameters", two_by_two, [] { ASSERT_TRUE(Open_Further_Parameters(1, 1)); }},
        {Atoms_Dialog, "standard atoms",
         [] {
             Editor& ed = editor();
             // Assigning a new job destroys the one left by the row before, so the atoms below go
             // into a fresh state and references into the old job must not be kept.
             ed.job = std::make_unique<engine::Engine_Job>();
             ed.job->state.r.run.Nph = 1;
             test::Make_Twenty_Atoms(ed.job->state);
         },
         [] { Load_Refphaatm1(1); }},
        {Magnetic_Atoms_Dialog, "magnetic atoms", [] { magnetic_phase(1, 12); }, [] { Load_Refphaatm2(1); }},
        {Helical_Atoms_Dialog, "helical atoms", [] { magnetic_phase(5, 12); }, [] { Load_Refphaatm4(1); }},
        {Refphaatm5_Dialog, "anisotropic-term atoms", [] { magnetic_phase(10, 12); },
         [] { Load_Moment_Atoms(Refphaatm5_Kind(), 1); }},
        {Refphaatm6_Dialog, "real and imaginary moments", [] { magnetic_phase(15, 12); },
         [] { Load_Moment_Atoms(Refphaatm6_Kind(), 1); }},
        {Intensities_Dialog, "integrated intensities", two_by_two,
         [] { ASSERT_TRUE(Open_Integrated_Intensities(1, 1)); }},
        {Microstructure_Dialog, "microstructure", two_by_two, [] { ASSERT_TRUE(Open_Microstructure(1, 1)); }},
        {Shift_Dialog, "shifts", two_by_two, [] { ASSERT_TRUE(Open_Shift_Parameters(1, 1)); }},
        {Profile_Dialog, "profile", two_by_two, [] { ASSERT_TRUE(Open_Profile_Parameters(1, 1)); }},
        {Template_Dialog, "template", none, [] { Open_Simple_Template("cif"); }},
        {Parameter_Info_Dialog, "parameter information", two_by_two,
         [] {
             // The information dialog is loaded on top of the constraints dialog. If that one
             // fails to open, the assertion leaves this lambda before the second load. The check
             // still falls on the information dialog, because open_and_check selects by the row's
             // own number.
             ASSERT_TRUE(Open_Constraints());
             gui::WDialogLoad(Parameter_Info_Dialog);
         }},
        {Data_File_Dialog, "data file", two_by_two, [] { ASSERT_TRUE(Open_Pattern_Data_File(1)); }},
        {Geometry_Dialog, "pattern geometry", two_by_two, [] { ASSERT_TRUE(Open_Pattern_Geometry(1)); }},
        {Output_Dialog, "output", two_by_two, [] { Open_Output_Options(); }},
    };
    // Adding or removing a row means changing this count too. A mismatch is reported, but the
    // dialogs are still checked.
    EXPECT_EQ(std::size(cases), 34u);
    Check_Every_Dialog(cases);
}

// The Refinement dialog on a 1280 x 800 screen: its tabs give up height
// down to four lines of each page's fields (the caption "Refinement
// weighting model" and its first choices in view, not two cut lines), the
// dialog's body scrolling for the rest; each page of either tab shows its
// own push buttons (the phase pages' Atoms and Profile among them) with
// its fields scrolling above them, once the body has scrolled to them.
TEST(QtScreenFit, RefinementPagesKeepTheirButtonsInView) {
    gui::Gui_Start();
    two_by_two();
    Open_Refinement_Dialog();
    Show_Refinement_Dialog();
    QDialog* dlg = gui::Qt_Dialog_Widget(Refinement_Dialog);
    ASSERT_NE(dlg, nullptr);
    // The sizes read below settle only after the nested layouts have answered one another, since
    // handling one request can post the next.
    for (int pass = 0; pass < 4; ++pass) QApplication::processEvents();
    // Only direct children are searched because each page has a scroll area also named "body",
    // which a recursive search could return instead.
    auto* body = dlg->findChild<QScrollArea*>(QStringLiteral("body"), Qt::FindDirectChildrenOnly);
    ASSERT_NE(body, nullptr);
    EXPECT_LE(dlg->frameGeometry().height(), 800);
    // Brings one page to the front of its tab, checks the height left for its fields and the reach
    // of its buttons, and returns how many visible push buttons it found.
    const auto check_page = [&](int tabs, int page) -> int {
        // WDialogSetTab acts on the selected dialog, so the refinement dialog is selected again
        // for each page.
        gui::WDialogSelect(Refinement_Dialog);
        gui::WDialogSetTab(tabs, page);
        for (int pass = 0; pass < 2; ++pass) QApplication::processEvents();
        // A page is a dialog with its own number, while the scroll area that holds it in the tab
        // is found by the name "page_" plus that number.
        QDialog* pw = gui::Qt_Dialog_Widget(page);
        auto* wrap = dlg->findChild<QScrollArea*>(QStringLiteral("page_%1").arg(page));
        if (!pw || !wrap) {
            // The failure is added by hand because a fatal assertion returns no value and so
            // cannot be used in a lambda that returns int.
            ADD_FAILURE() << "page " << page << " not shown in its tab";
            return 0;
        }
        // Four lines of the page's fields in view (or all of them).
        if (auto* fields = pw->findChild<QScrollArea*>(QStringLiteral("body"), Qt::FindDirectChildrenOnly);
            fields && fields->widget()) {
            // With a font 17 px high the limit is 68 px, but a page whose fields need only 50 px
            // has to show just 50.
            const int lines = 4 * fields->fontMetrics().height();
            EXPECT_GE(fields->viewport()->height(), std::min(lines, fields->widget()->sizeHint().height()))
                << "page " << page << " shows " << fields->viewport()->height() << " px of its fields";
        }
        int buttons = 0;
        // Direct children only: buttons inside the page's scrolled fields belong to that body and
        // are not counted as part of the row.
        for (QAbstractButton* b : pw->findChildren<QAbstractButton*>(QString(), Qt::FindDirectChildrenOnly)) {
            // Visibility is what counts, not the enabled state, so a greyed button must be
            // reachable too.
            if (!b->objectName().startsWith(QStringLiteral("field_")) || !b->isVisibleTo(dlg)) continue;
            ++buttons;
            // Only the dialog's outer body is scrolled. The page's own scroll area stays where it
            // is, so a button it cuts off still fails below.
            body->ensureWidgetVisible(b, 0, 0);
            QApplication::processEvents();
            // Both viewports are mapped to the dialog's coordinates and intersected, as a button
            // may lie within the outer one and still be clipped by the inner one.
            const QRect view = Rect_In(body->viewport(), dlg).intersected(Rect_In(wrap->viewport(), dlg));
            EXPECT_TRUE(view.contains(Rect_In(b, dlg)))
                << "page " << page << ": button \"" << b->text().toStdString() << "\" not in view";
        }
        return buttons;
    };
    // The button checks pass trivially on a page without buttons, so the phase pages' counts are
    // summed to prove that some were tested. The pattern pages' counts are not used.
    int phase_buttons = 0;
    for (int page : Pattern_Pages) check_page(Pattern_Tab, page);
    for (int page : Phase_Pages) phase_buttons += check_page(Phase_Tab, page);
    EXPECT_GT(phase_buttons, 0) << "no push buttons found on the phase pages";
    // WDialogUnload acts on the selected dialog, so the refinement dialog is selected first, and
    // it is unloaded before the backend ends.
    gui::WDialogSelect(Refinement_Dialog);
    gui::WDialogUnload();
    gui::Gui_End();
}
