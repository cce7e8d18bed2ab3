// Fakes of the platform services for the user interface's tests. Each one is
// installed while it exists and puts the previous service back when it goes.
#pragma once

#include "platform/ui/ColorPicker.h"
#include "platform/ui/Cursors.h"
#include "platform/ui/FolderDialog.h"
#include "platform/ui/HelpTags.h"

#include <QPointer>
#include <QRect>

#include <deque>
#include <functional>
#include <set>
#include <string>
#include <vector>

class QWidget;

namespace ui_test {

// Installs a service for the lifetime of the object and puts the previous
// one back.
template <class Service, Service* (*Install)(Service*)>
class Installed {
public:
    explicit Installed(Service* service) : m_Previous(Install(service)) {}
    ~Installed() { Install(m_Previous); }
    Installed(Installed const&) = delete;
    Installed& operator=(Installed const&) = delete;

private:
    Service* m_Previous;
};

// Cursors: every colour cursor is there unless declared missing; records
// every cursor shown.
class RecordingCursors : public fw::CursorService {
public:
    struct SShown {
        QWidget* over;
        fw::CursorSpec cursor;
    };
    void SetMissing(int id) { m_Missing.insert(id); }
    std::vector<SShown> const& Shown() const { return m_Shown; }
    int ArrowCount() const { return m_Arrows; }

    bool HasColorCursor(int id) override { return m_Missing.count(id) == 0; }
    void ShowCursor(QWidget* over, fw::CursorSpec const& cursor) override { m_Shown.push_back({over, cursor}); }
    void ShowArrow() override { ++m_Arrows; }

private:
    Installed<fw::CursorService, &fw::InstallCursorService> m_Installed{this};
    std::set<int> m_Missing;
    std::vector<SShown> m_Shown;
    int m_Arrows = 0;
};

// Help tags: records what would be shown and hidden.
class RecordingHelpTags : public fw::HelpTagService {
public:
    struct STag {
        QWidget* owner;
        QRect hot;
        std::string text;
    };
    void SetAvailable(bool available) { m_Available = available; }
    std::vector<STag> const& Shown() const { return m_Shown; }
    int HideCount() const { return m_Hides; }

    bool Available() override { return m_Available; }
    void ShowTag(QWidget* owner, QRect const& hotGlobal, std::string const& text) override
    {
        m_Shown.push_back({owner, hotGlobal, text});
    }
    void HideTag() override { ++m_Hides; }

private:
    Installed<fw::HelpTagService, &fw::InstallHelpTagService> m_Installed{this};
    bool m_Available = true;
    std::vector<STag> m_Shown;
    int m_Hides = 0;
};

// The folder dialog: answers from a queue (cancel once it is empty). While
// "the dialog runs" the test's action may operate the extra area as the user
// would.
class FakeFolderDialog : public fw::FolderDialogService {
public:
    void QueueChoice(std::string const& posixFolder) { m_Replies.push_back({true, posixFolder}); }
    void QueueCancel() { m_Replies.push_back({}); }
    void WhileRunning(std::function<void(fw::FolderDialogRequest const&)> action) { m_Action = std::move(action); }
    std::vector<fw::FolderDialogRequest> const& Requests() const { return m_Requests; }

    fw::FolderDialogReply ChooseFolder(fw::FolderDialogRequest const& request) override;

private:
    Installed<fw::FolderDialogService, &fw::InstallFolderDialogService> m_Installed{this};
    std::deque<fw::FolderDialogReply> m_Replies;
    std::function<void(fw::FolderDialogRequest const&)> m_Action;
    std::vector<fw::FolderDialogRequest> m_Requests;
};

// The colour picker: answers from a queue (cancel once it is empty).
class FakeColorPicker : public fw::ColorPickerService {
public:
    void QueueChoice(fw::RGBColor c) { m_Answers.push_back({true, c}); }
    void QueueCancel() { m_Answers.push_back({false, {}}); }
    // Runs while "the picker is open", before it answers.
    void WhilePicking(std::function<void()> action) { m_Action = std::move(action); }
    std::vector<fw::RGBColor> const& Initials() const { return m_Initials; }

    bool PickColor(QWidget* parent, std::string const& prompt, fw::RGBColor initial, fw::RGBColor* chosen) override;

private:
    Installed<fw::ColorPickerService, &fw::InstallColorPickerService> m_Installed{this};
    std::deque<std::pair<bool, fw::RGBColor>> m_Answers;
    std::vector<fw::RGBColor> m_Initials;
    std::function<void()> m_Action;
};

// Counts the beeps instead of sounding them.
class RecordingBeeps {
public:
    RecordingBeeps();
    ~RecordingBeeps();
    RecordingBeeps(RecordingBeeps const&) = delete;
    RecordingBeeps& operator=(RecordingBeeps const&) = delete;
    int Count() const { return m_Count; }

private:
    static void Beeped(void* self);
    int m_Count = 0;
    void (*m_PreviousHandler)(void*);
    void* m_PreviousContext;
};

} // namespace ui_test
