// CCornerView: the box where the two rulers meet. It shows a short text (the
// ruler unit) between its right and bottom edges and passes clicks to its
// core CCornerBase, which places or removes the rulers' zero point.
#pragma once

#include "viewmodel/CornerBase.h"
#include "views/SatelliteCanvas.h"

#include <string>

class CCornerView : public CCornerBase, public CSatelliteCanvas {
public:
    static constexpr fw::ClassIDT class_ID = fw::FourCharCode("CORN");
    static constexpr fw::ResIDT kTextTraitsID = 134;

    explicit CCornerView(fw::PaneInfo const& info = {}, QWidget* parent = nullptr);
    ~CCornerView() override;

    // ---- The core's callbacks ----
    bool UIVisible() override;
    bool UIActive() override;
    void UISwitchCursor(int cursor) override;

    // The box's text; an empty text leaves it without one. Redraws the box.
    void SetText(char const* text);
    bool HasText() const { return m_HasText; }
    std::string const& Text() const { return m_Text; }

    // ---- Framework ----
    void ClickSelf(fw::MouseDown const& md) override;
    void AdjustMouseSelf(QPoint port, uint16_t modifiers) override;
    void MouseLeave() override;

protected:
    void DrawImageArea(QRect const& image) override;

private:
    std::string m_Text;
    bool m_HasText = false;
    fw::CursorSpec m_Cursor;
};
