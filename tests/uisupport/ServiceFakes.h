// Fakes of the clipboard, the file dialogs and the print system, installed
// while they exist (see UiFakes.h for the others).
#pragma once

#include "platform/ui/PrintSystem.h"
#include "platform/ui/Services.h"
#include "uisupport/UiFakes.h"

#include <deque>
#include <map>
#include <optional>
#include <utility>

namespace ui_test {

// The clipboard in memory.
class FakeClipboard : public fw::Clipboard {
public:
    void Clear() override { m_Data.clear(); }
    void SetData(fw::FlavorType type, void const* data, int size) override
    {
        m_Data.clear();
        AddData(type, data, size);
    }
    void AddData(fw::FlavorType type, void const* data, int size) override
    {
        auto const* p = static_cast<uint8_t const*>(data);
        m_Data[type] = p != nullptr && size > 0 ? std::vector<uint8_t>(p, p + size) : std::vector<uint8_t>{};
    }
    bool GetData(fw::FlavorType type, std::vector<uint8_t>* data) override
    {
        auto it = m_Data.find(type);
        if (it == m_Data.end())
            return false;
        if (data != nullptr)
            *data = it->second;
        return true;
    }

private:
    Installed<fw::Clipboard, &fw::InstallClipboard> m_Installed{this};
    std::map<fw::FlavorType, std::vector<uint8_t>> m_Data;
};

// The file dialogs: answer from a queue (cancel once it is empty) and keep
// what was asked.
class FakeFileDialog : public fw::FileDialogService {
public:
    void QueueChoice(std::string const& posixPath) { m_Replies.push_back({true, posixPath}); }
    void QueueCancel() { m_Replies.push_back({}); }
    std::vector<fw::FileOpenRequest> const& OpenRequests() const { return m_Opens; }
    std::vector<fw::FileSaveRequest> const& SaveRequests() const { return m_Saves; }

    fw::FileDialogReply OpenFile(fw::FileOpenRequest const& request) override
    {
        m_Opens.push_back(request);
        return Next();
    }
    fw::FileDialogReply SaveFile(fw::FileSaveRequest const& request) override
    {
        m_Saves.push_back(request);
        return Next();
    }

private:
    fw::FileDialogReply Next()
    {
        if (m_Replies.empty())
            return {};
        fw::FileDialogReply r = m_Replies.front();
        m_Replies.pop_front();
        return r;
    }
    Installed<fw::FileDialogService, &fw::InstallFileDialogService> m_Installed{this};
    std::deque<fw::FileDialogReply> m_Replies;
    std::vector<fw::FileOpenRequest> m_Opens;
    std::vector<fw::FileSaveRequest> m_Saves;
};

// The print system as scripted: its resolution list (or a failure to give
// one), what a set resolution reads back as, whether validation passes, the
// dialogs' answers and the printable area. No pages are made.
class FakePrintSystem : public fw::PrintSystem {
public:
    std::vector<fw::PrinterResolution> resolutions;
    bool listFails = false;
    bool setFails = false;
    bool validateFails = false;
    // What the format reads back after a set (none: what was set).
    std::optional<fw::PrinterResolution> readBack;
    bool printAccepted = true;
    bool setupAccepted = true;
    QRect printable{0, 0, 2400, 3300};
    QPageLayout layout;
    std::vector<fw::PrinterResolution> setCalls;
    int printDialogs = 0;

    QPageLayout PageFormat() const override { return layout; }
    void SetPageFormat(QPageLayout const& l) override { layout = l; }
    bool RunPageSetupDialog() override { return setupAccepted; }
    bool GetResolutions(std::vector<fw::PrinterResolution>* list) override
    {
        if (listFails)
            return false;
        *list = resolutions;
        return true;
    }
    bool SetResolution(fw::PrinterResolution r) override
    {
        setCalls.push_back(r);
        if (setFails)
            return false;
        m_Current = readBack.value_or(r);
        return true;
    }
    bool Validate() override { return !validateFails; }
    bool GetResolution(fw::PrinterResolution* r) override
    {
        *r = m_Current;
        return m_Current.h > 0;
    }
    bool RunPrintDialog() override
    {
        ++printDialogs;
        return printAccepted;
    }
    void SetPages(int first, int last) override { m_First = first, m_Last = last; }
    int FirstPage() const override { return m_First; }
    int LastPage() const override { return m_Last; }
    void SetCopies(int copies) override { m_Copies = copies; }
    int Copies() const override { return m_Copies; }
    QRect PrintableArea() override { return printable; }
    QPainter* BeginDocument() override { return nullptr; }
    bool NewPage() override { return false; }
    bool EndDocument() override { return false; }

private:
    Installed<fw::PrintSystem, &fw::InstallPrintSystem> m_Installed{this};
    fw::PrinterResolution m_Current;
    int m_First = 1;
    int m_Last = 1;
    int m_Copies = 1;
};

} // namespace ui_test
