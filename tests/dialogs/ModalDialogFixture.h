// What the page-operation, multi-selection, event-log and options suites
// share: the classes their layouts name, registered as the program does, a
// dialog made from its shipped layout, and the warnings recorded.
#pragma once

#include "controls/LanEditText.h"
#include "database/EventLog.h"
#include "dialogs/ModalDialogClasses.h"
#include "inputs/PageOperation.h"
#include "platform/RecordingDialogs.h"
#include "platform/ui/Control.h"
#include "platform/ui/GraphicsFolder.h"
#include "platform/ui/LayerPanes.h"
#include "platform/ui/Layout.h"
#include "platform/ui/Registry.h"
#include "uisupport/UiTestSupport.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QEvent>

#include <cstring>
#include <memory>
#include <string>

// An operation's record as the operation fills it before asking: a kind and
// every text.
inline SOperationDetails OperationRecord(int kind, char const* color, char const* file, char const* job)
{
    SOperationDetails d{};
    d.operationType = kind;
    std::strncpy(d.colorName, color, sizeof d.colorName - 1);
    std::strncpy(d.sepName, file, sizeof d.sepName - 1);
    std::strncpy(d.jobName, job, sizeof d.jobName - 1);
    d.jobNameEditable = true;
    d.cleanType = 1;
    return d;
}

// Appends an event with the next ID, a minute after the one before.
inline bool AppendEvent(CEventLogManager& log, int type, char const* op, char const* site, char const* details)
{
    CEventLog event;
    event.SetEventID(log.NumberEventLogs() + 1);
    event.SetEventType(type);
    event.SetOperatorName(op);
    event.SetSiteName(site);
    event.SetDetails(details);
    event.SetDateTime(3'900'000'000ull + 60ull * unsigned(log.NumberEventLogs()));
    return log.InsertEventLog(log.NumberEventLogs(), event);
}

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
        // The orientation icons.
        fw::RegisterShippedGraphics();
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
