#include "views/AboutBox.h"

CAboutQuarryviewDialog::CAboutQuarryviewDialog(fw::PaneInfo const& info, fw::Commander* super)
    : fw::DialogBox(fw::WithClassID(info, class_ID), super)
{
}
