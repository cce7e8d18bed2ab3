/*
 * Ties each satellite and curve view's class ID to the code that creates it, so it must run before
 * a layout using these classes is loaded.
 */
#include "views/SatelliteViews.h"

#include "platform/ui/Layout.h"
#include "platform/ui/Registry.h"
#include "views/CornerView.h"
#include "views/CurveViews.h"
#include "views/MagnView.h"
#include "views/NavgView.h"
#include "views/PositionView.h"
#include "views/RulerView.h"

void RegisterSatelliteViewClasses()
{
    // The navigator also needs its super commander, which is asked for when the pane is created,
    // not at registration.
    fw::RegisterPaneClass(CNavgView::class_ID, [](fw::PaneInfo const& info, QWidget* parent) -> QWidget* {
        return new CNavgView(info, parent, fw::LayoutSuperCommander());
    });
    fw::RegisterPaneClass<CRulerView>(CRulerView::class_ID);
    fw::RegisterPaneClass<CCornerView>(CCornerView::class_ID);
    fw::RegisterPaneClass<CGainView>(CGainView::class_ID);
    fw::RegisterPaneClass<CCurveView>(CCurveView::class_ID);
    fw::RegisterPaneClass<CSpectralView>(CSpectralView::class_ID);
    fw::RegisterPaneClass<CMagnView>(CMagnView::class_ID);
    // Text and traits are likewise read at creation.
    fw::RegisterPaneClass(CPositionView::class_ID, [](fw::PaneInfo const& info, QWidget* parent) -> QWidget* {
        return new CPositionView(info, fw::LayoutText(), fw::LayoutTextTraits(), parent);
    });
}
