/*
 * Puts the position text on screen by answering its core's visibility and activity questions from
 * the pane's own state and passing the core's text to the static text.
 */
#include "views/PositionView.h"

CPositionView::CPositionView(fw::PaneInfo const& info, std::string const& text, fw::ResIDT textTraitsID,
                             QWidget* parent)
    : fw::StaticText(fw::WithClassID(info, class_ID), text, textTraitsID, parent)
{
}

CPositionView::~CPositionView() = default;

bool CPositionView::UIVisible()
{
    return IsVisible();
}

bool CPositionView::UIActive()
{
    return IsVisible() && IsActive();
}

// A null text clears the pane instead of reaching SetText, which takes the empty string in its
// place.
void CPositionView::UISetText(char const* text)
{
    SetText(text != nullptr ? text : "");
}
