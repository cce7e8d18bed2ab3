// What the page-operation, multi-selection, event-log and options suites
// share: the classes their layouts name, registered as the program does, a
// dialog made from its shipped layout, and the warnings recorded.
#pragma once

#include "controls/LanEditText.h"
#include "dialogs/ModalDialogClasses.h"
#include "platform/RecordingDialogs.h"
#include "platform/ui/Control.h"
#include "platform/ui/LayerPanes.h"
#include "platform/ui/Layout.h"
#include "platform/ui/Registry.h"
#include "uisupport/UiTestSupport.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QEvent>

#include <memory>
#include <string>

class CModalDialogFixture : public testing::Test {
protected:
    void SetUp() override
    {
        fw::ForgetPaneClasses();
        fw::RegisterFrameworkClasses();
        fw::RegisterPaneClass(CLanEditText::class_ID, [](fw::PaneInfo const& i, QWidget* p) -> QWidget* {
            auto* field = new CLanEditText(i, fw::LayoutSuperCommander(), fw::LayoutTextTraits(),
                                           fw::LayoutInt("maxChars", 255), nullptr, p);
            field->SetText(fw::LayoutText());
            return field;
        });
        RegisterModalDialogClasses();
    }
    void TearDown() override
    {
        m_Window.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    // The dialog of that layout, owned by the fixture, the application as its
    // super commander.
    template <class T>
    T* Open(int layout)
    {
        m_Window.reset(fw::MakeWindow(layout, &app));
        auto* dialog = dynamic_cast<T*>(m_Window.get());
        EXPECT_NE(dialog, nullptr) << layout << ": " << fw::LastLayoutError();
        return dialog;
    }

    fw::Control* ControlOf(fw::PaneIDT id) const { return fw::GetPane<fw::Control>(m_Window.get(), id); }
    int Value(fw::PaneIDT id) const { return ControlOf(id)->GetValue(); }
    bool Enabled(fw::PaneIDT id) const { return fw::GetPane<fw::Pane>(m_Window.get(), id)->Widget()->isEnabled(); }

    ui_test::RecordingCommander app{"app"};
    CRecordingDialogs alerts;
    std::unique_ptr<fw::Window> m_Window;
};
