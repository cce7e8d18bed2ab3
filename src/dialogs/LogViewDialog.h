// The event-log viewer: the log's events as one read-only text, filtered by
// event type and sorted by a chosen key. Choosing and ordering are the core's
// (CLogViewBase); the dialog only shows what the core hands it. It reads the
// log and never writes it.
#pragma once

#include "platform/ui/DialogBox.h"
#include "viewmodel/LogViewBase.h"

class CEventLog;
class CEventLogManager;

class CLogViewDialog : public fw::DialogBox, public CLogViewBase {
public:
    static constexpr fw::ClassIDT class_ID = fw::FourCharCode("LGVD");
    static constexpr int kLayoutID = 29600;

    static constexpr fw::MessageT msg_TypeChosen = 29601;
    static constexpr fw::MessageT msg_SortChosen = 29602;
    static constexpr fw::MessageT msg_LogClose = 29604;

    explicit CLogViewDialog(fw::PaneInfo const& info = {}, fw::Commander* super = nullptr);

    // Builds the popups, shows every event in the log's order and the window.
    virtual void SetEventLogManager(CEventLogManager* manager);
    void AddLogItem(CEventLog* event) override;
    void ClearItems() override;

    // The text shown.
    std::string Text() const;

    void FinishCreateSelf() override;
    void ListenToMessage(fw::MessageT message, void* param) override;

private:
    // A rebuilt text is read from its first event.
    void ShowFromTheTop();

    int m_TypeValue = 1;
    int m_SortValue = 0;
};
