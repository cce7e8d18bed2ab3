// The gallery's pictures: each one a file name and how its window is built;
// the builder may return a step that brings the controls into their state
// once the window is shown and active.
#pragma once

#include "platform/ui/View.h"

#include <QLabel>
#include <QRect>
#include <QString>

#include <functional>
#include <vector>

using Step = std::function<void()>;
struct SPicture {
    char const* name;
    std::function<Step(fw::View* window)> build;
};

// A centred caption under a control.
inline QLabel* Caption(QWidget* parent, QString const& text, QRect where)
{
    auto* label = new QLabel(text, parent);
    label->setGeometry(where);
    label->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    return label;
}

// The number fields, read-only fields, help buttons, colour panes, control
// fixes and popups.
std::vector<SPicture> FieldButtonAndMenuPictures();
