/*
 * Creates the about dialog under its own class ID and fills in the version text once the base
 * class has finished its setup.
 */
#include "views/AboutBox.h"

#include "platform/ui/GraphicControls.h"
#include "platform/ui/Pane.h"

#include <QtGlobal>

#ifndef QV_PROGRAM_VERSION
#error "QV_PROGRAM_VERSION comes from the project's version (src/views/extra.cmake)"
#endif

CAboutQuarryviewDialog::CAboutQuarryviewDialog(fw::PaneInfo const& info, fw::Commander* super)
    : fw::DialogBox(fw::WithClassID(info, class_ID), super)
{
}

std::string CAboutQuarryviewDialog::VersionLine()
{
    // QT_VERSION_STR names the Qt headers compiled against, not the library loaded at run time.
    return std::string("Version ") + QV_PROGRAM_VERSION + ", built with Qt " + QT_VERSION_STR;
}

// A layout lacking the version pane is tolerated and simply shows no version.
void CAboutQuarryviewDialog::FinishCreateSelf()
{
    fw::DialogBox::FinishCreateSelf();
    // An operator reporting a fault is asked which build he runs.
    if (auto* line = fw::FindPaneByID<fw::StaticText>(this, kVersionPane))
        line->SetText(VersionLine());
}
