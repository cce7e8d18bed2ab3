// Fakes of the clipboard, the file dialogs and the print system, installed
// while they exist (see UiFakes.h for the others).
#pragma once

#include "platform/ui/Services.h"
#include "uisupport/UiFakes.h"

#include <deque>
#include <map>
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

} // namespace ui_test
