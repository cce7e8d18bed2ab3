// CPositionView: the static text under the page view that shows the
// pointer's position, written by its core CPositionBase.
#pragma once

#include "platform/ui/GraphicControls.h"
#include "viewmodel/PositionBase.h"

class CPositionView : public CPositionBase, public fw::StaticText {
public:
    static constexpr fw::ClassIDT class_ID = fw::FourCharCode("POSN");

    explicit CPositionView(fw::PaneInfo const& info = {}, std::string const& text = {}, fw::ResIDT textTraitsID = 0,
                           QWidget* parent = nullptr);
    ~CPositionView() override;

    bool UIVisible() override;
    bool UIActive() override;
    void UISetText(char const* text) override;
};
