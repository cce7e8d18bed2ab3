// The scrolling read-out panels of the tools palette, used when a measurement
// covers more than four separations: one row of static texts per separation,
// built at run time after template panes of the view's layout. CNDenView
// shows area coverage (templates 651 name, 661 value, 671 unit), CNScnView
// screen ruling and angle (451 name, 461 ruling, 471 unit, 481 angle, 491 a
// fixed text copied into every row). Each row is 16 pixels high in the
// view's image, so that a scroller around the view shows every row.
#pragma once

#include "platform/ui/View.h"

#include <array>
#include <string>

namespace fw {
class StaticText;
}

// A value of the density and colour read-outs: a whole number in the grouped
// format (fraction dropped toward zero) when integer is set, else one decimal.
std::string FormatReadOutValue(double value, bool integer);
// A screen ruling or angle with two decimals, "-.--" when the ruling is 0.
std::string FormatScreenValue(double value, double ruling);

class CNDenView : public fw::View {
public:
    static constexpr fw::ClassIDT class_ID = fw::FourCharCode("NDEN");
    static constexpr int kRowHeight = 16;
    static constexpr int kMaxRows = 32;

    explicit CNDenView(fw::PaneInfo const& info = {}, QWidget* parent = nullptr);
    ~CNDenView() override;

    // The 32 SDensityResult records, the unit text and the integer flag.
    void ShowDensity(void* results, char* unit, int integer);
    int RowCount() const { return m_RowCount; }
    // The texts of row l: 0 name, 1 value, 2 unit (null beyond the rows).
    fw::StaticText* RowText(int row, int column) const;

private:
    int m_RowCount = 0;
    std::array<std::array<fw::StaticText*, 3>, kMaxRows> m_Rows{};
};

class CNScnView : public fw::View {
public:
    static constexpr fw::ClassIDT class_ID = fw::FourCharCode("NSCN");
    static constexpr int kRowHeight = 16;
    static constexpr int kMaxRows = 32;

    explicit CNScnView(fw::PaneInfo const& info = {}, QWidget* parent = nullptr);
    ~CNScnView() override;

    // The 32 SScreenResult records and the line-unit text.
    void ShowScreens(void* results, char* lineUnit);
    int RowCount() const { return m_RowCount; }
    // The texts of row l: 0 name, 1 ruling, 2 unit, 3 angle, 4 fixed text.
    fw::StaticText* RowText(int row, int column) const;

private:
    int m_RowCount = 0;
    std::array<std::array<fw::StaticText*, 5>, kMaxRows> m_Rows{};
};
