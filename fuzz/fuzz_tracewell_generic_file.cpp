// SPDX-License-Identifier: GPL-3.0-or-later
// Fuzz target of the generic graphics window's two readers: the same bytes
// (at most 1 MiB, as lines) read as a generic data file (".gdf") and as a
// sequence file (".seq"). A read either fails with a message and leaves
// nothing drawable, or gives a description whose arrays hold its counts;
// a sequence read then fills the plot from every quantity (the first 40
// as curves) and the plot is drawn on the headless backend.
#include "harness.hpp"

#include <string>
#include <vector>

#include "files/gdf_reader.hpp"
#include "files/generic_data.hpp"
#include "files/seq_reader.hpp"
#include "kestrel/gui/gr.hpp"
#include "kestrel/gui/headless.hpp"
#include "plot/generic_plots.hpp"

namespace {

namespace tw = kestrel::tracewell;
namespace fuzz = kestrel::fuzz;
namespace gui = kestrel::gui;

std::vector<std::string> lines_of(std::string_view text) {
    std::vector<std::string> v;
    std::size_t at = 0;
    while (at < text.size()) {
        const std::size_t nl = text.find('\n', at);
        v.emplace_back(text.substr(at, nl == std::string_view::npos ? std::string_view::npos : nl - at));
        if (nl == std::string_view::npos) break;
        at = nl + 1;
    }
    return v;
}

void draw() {
    const std::string type = tw::Generic_Graph().Plot_Type;
    if (type == "histo") tw::Plot_Gen_Histogram();
    else if (type == "polar") tw::Plot_Gen_Polar();
    else if (type == "piech") tw::Plot_Gen_Piechart();
    else tw::Plot_Gen_XY();
}

void fresh() {
    tw::Initialise_Generic_Graph_Data();
    tw::Generic_Graph().File_Lines.clear();
    tw::Resize_Generic_Arrays(0, 0);
    tw::Release_Sequence_Data();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const bool started = [] {
        gui::Gui_Start_Headless("", "", false);
        return true;
    }();
    (void)started;
    const std::string_view text = fuzz::as_text(data, size, 1 << 20);
    const std::vector<std::string> lines = lines_of(text);
    const int bitmap = gui::WBitmapCreate(400, 300);
    gui::IGrSelect(gui::Gr_Select_Bitmap, bitmap);

    fresh();
    const std::string gdf = tw::Read_Gdf_Lines(lines);
    const tw::Generic_Graph_Data& g = tw::Generic_Graph();
    if (!gdf.empty() && g.Drawable) fuzz::invariant_violated("tracewell_generic_file", "a failed .gdf read left a plot");
    if (gdf.empty()) {
        if (!g.Drawable || g.Number_Of_Sets < 1 || g.Number_Of_Sets > tw::Generic_Max_Sets)
            fuzz::invariant_violated("tracewell_generic_file", ".gdf sets that disagree with the arrays");
        draw();
    }

    fresh();
    const std::string seq = tw::Read_Seq_Lines(lines);
    if (seq.empty()) {
        tw::Sequence_Data& s = tw::Sequence();
        if (static_cast<int>(s.Quantity_Names.size()) != s.Quantity_Count ||
            static_cast<int>(s.Y_Choice.size()) != s.Quantity_Count || s.Block_Count < 1)
            fuzz::invariant_violated("tracewell_generic_file", ".seq quantities that disagree with their count");
        for (int p = 0; p < s.Quantity_Count; ++p) s.Y_Choice[static_cast<std::size_t>(p)] = p < tw::Generic_Max_Sets;
        tw::Fill_Sequence_Plot("polyl");
        if (!g.Drawable) fuzz::invariant_violated("tracewell_generic_file", "a .seq plot that disagrees with its arrays");
        draw();
    } else if (tw::Sequence().Loaded) {
        fuzz::invariant_violated("tracewell_generic_file", "a failed .seq read kept its data");
    }
    gui::WBitmapDestroy(bitmap);
    return 0;
}
