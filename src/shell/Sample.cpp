#include "shell/Sample.h"

#include "foundation/CoreHelper.h"
#include "foundation/net/RemoteProtocol.h"
#include "inputs/MultiConnectionManager.h"
#include "shell/MainWindow.h"
#include "shell/QuarryviewUI.h"

#include <QApplication>
#include <QPixmap>
#include <QTimer>
#include <QWidget>

#include <cstdio>
#include <filesystem>

CSampleRun::CSampleRun(CQuarryviewUI& ui, std::string sampleFolder, std::string screenshot)
    : m_UI(ui), m_Sample(std::move(sampleFolder)), m_Screenshot(std::move(screenshot)),
      m_Context(std::make_unique<QObject>())
{
}

CSampleRun::~CSampleRun() = default;

void CSampleRun::Begin()
{
    // The timer first: making the inputs may put up a warning, and the
    // picture is taken whatever shows.
    if (!m_Screenshot.empty()) {
        QTimer::singleShot(kScreenshotSeconds * 1000, m_Context.get(), [this] { TakeScreenshot(); });
        m_UI.afterScan = [this] { ScanEnded(); };
    }
    if (!m_Sample.empty())
        CreateInputs();
}

void CSampleRun::CreateInputs()
{
    // A data root that already has inputs keeps them as they are.
    if (m_UI.AllInputs() != nullptr && m_UI.AllInputs()->NumberConnections(kConnectionAll) > 0)
        return;
    std::filesystem::path const root = std::filesystem::absolute(m_Sample);
    struct {
        int slot; // index into SRemoteCreate::create
        char const* folder;
        char const* name;
    } const inputs[] = {{1, "TIFF", "Sample TIFF"}, {0, "PGB", "Sample RIP"}};
    for (auto const& in : inputs) {
        SRemoteCreate c;
        c.defaultSlot = in.slot == 1;
        c.create[in.slot] = true;
        c.name = in.name;
        c.inputFolder = (root / in.folder).string() + "/";
        c.filter = "*";
        int const result = m_UI.CreateInputAsRemote(c);
        if (result != 0) {
            std::fprintf(stderr, "%s: the sample input %s could not be made (result %d)\n", ProgramName(),
                         c.inputFolder.c_str(), result);
            m_Ok = false;
        }
    }
}

void CSampleRun::ScanEnded()
{
    if (!m_Sample.empty())
        m_UI.ViewPage();
    // The page draws at the next passes of the loop.
    QTimer::singleShot(500, m_Context.get(), [this] { TakeScreenshot(); });
}

void CSampleRun::TakeScreenshot()
{
    if (m_Taken)
        return;
    m_Taken = true;
    QWidget* front = QApplication::activeWindow();
    if (front == nullptr)
        front = m_UI.MainWindow();
    if (front == nullptr || !front->grab().save(QString::fromStdString(m_Screenshot), "PNG")) {
        std::fprintf(stderr, "%s: the screenshot %s could not be written\n", ProgramName(), m_Screenshot.c_str());
        m_Ok = false;
    } else {
        m_Written = true;
    }
    m_UI.DoQuit();
}
