// The tools window of the shipped layout with its palette, barcode views
// bound and types registered, under a number locale with a decimal comma.
#pragma once

#include "controls/ColorPanes.h"
#include "controls/HelpButtons.h"
#include "controls/TextFields.h"
#include "controls/TrafficLights.h"
#include "platform/ui/GraphicControls.h"
#include "platform/ui/LayerPanes.h"
#include "platform/ui/Layout.h"
#include "platform/ui/Registry.h"
#include "platform/ui/View.h"
#include "support/NumberLocale.h"
#include "views/ListPageListTable.h"
#include "views/ToolsView.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace qvtest {

// A palette that counts its re-measure requests instead of asking the core.
class CCountingToolsView : public CToolsView {
public:
    using CToolsView::CToolsView;
    int measurements = 0;

protected:
    void RequestMeasurement() override { ++measurements; }
};

// The classes of the tools window's layout but its read-out view (the
// program's own help buttons, toggles and field, the colour panes and the
// palette's panels).
inline void RegisterToolsWindowClasses()
{
    fw::RegisterFrameworkClasses();
    fw::RegisterPaneClass<CColorPane>(CColorPane::class_ID);
    // The units buttons are the program's help bevel buttons.
    fw::RegisterPaneClass(CHelpBevelButton::class_ID, [](fw::PaneInfo const& info, QWidget* parent) -> QWidget* {
        return new CHelpBevelButton(info, fw::LayoutValueMessage(), fw::BevelBehavior(fw::LayoutBevelBehavior()),
            fw::LayoutText(), fw::LayoutMenuOfItems(), fw::LayoutInt("currentMenuItem"), parent);
    });
    RegisterToolsPaletteClasses();
    // The window's tool row: the program's own toggles and field, which
    // the window links to its listener.
    fw::RegisterPaneClass(CHelpToggleButton::class_ID, [](fw::PaneInfo const& info, QWidget* parent) -> QWidget* {
        auto g = fw::LayoutIntList("graphics");
        auto at = [&g](size_t i) { return i < g.size() ? int(g[i]) : 0; };
        return new CHelpToggleButton(info, fw::LayoutValueMessage(), fw::LayoutGraphicsType(),
                                     fw::ToggleGraphics{at(0), at(1), at(2), at(3), at(4)}, fw::LayoutInt("value"),
                                     parent);
    });
    fw::RegisterPaneClass(CEditText::class_ID, [](fw::PaneInfo const& info, QWidget* parent) -> QWidget* {
        return new CEditText(info, fw::LayoutSuperCommander(), fw::LayoutTextTraits(), 3, nullptr, parent);
    });
}

// The classes the other palettes' layouts name beyond the entry's and the
// palettes' own: colour swatches, the traffic lights and the page list.
inline void RegisterPaletteContentClasses()
{
    fw::RegisterPaneClass(CColorPane::class_ID,
                          [](fw::PaneInfo const& i, QWidget* p) -> QWidget* { return new CColorPane(i, p); });
    fw::RegisterPaneClass(CTrafficLights::class_ID,
                          [](fw::PaneInfo const& i, QWidget* p) -> QWidget* { return new CTrafficLights(i, p); });
    fw::RegisterPaneClass(CListPageListTable::class_ID, [](fw::PaneInfo const& i, QWidget* p) -> QWidget* {
        return new CListPageListTable(i, nullptr, p);
    });
}

class PaletteTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        RegisterToolsWindowClasses();
        fw::RegisterPaneClass(CToolsView::class_ID,
            [](fw::PaneInfo const& info, QWidget* parent) -> QWidget* { return new CCountingToolsView(info, parent); });
        m_Window.reset(fw::MakeWindow(CToolsView::kLayoutID, nullptr));
        ASSERT_NE(m_Window, nullptr) << fw::LastLayoutError();
        tools = fw::FindPaneByID<CCountingToolsView>(m_Window.get(), 1);
        ASSERT_NE(tools, nullptr);
        tools->InitBarCodeViews();
    }

    fw::MultiPanelView* Panels() const { return fw::GetPane<fw::MultiPanelView>(tools, 10); }
    fw::View* Panel(int n) const { return Panels()->GetPanel(n); }
    std::string Text(int panel, int id) const { return fw::GetPane<fw::StaticText>(Panel(panel), id)->GetText(); }
    fw::View* BarCodePanel(int k) const { return tools->GetBarCodeView(k)->GetPanel(); }
    std::string BarCodeText(int k, int id) const { return fw::GetPane<fw::StaticText>(BarCodePanel(k), id)->GetText(); }

    CNumberLocale m_Numbers{",", "."};
    std::unique_ptr<fw::Window> m_Window;
    CCountingToolsView* tools = nullptr;
};

} // namespace qvtest
