#include "shell/Sample.h"

#include "foundation/CoreHelper.h"
#include "database/Filters.h"
#include "database/Options.h"
#include "inputs/MultiConnectionManager.h"
#include "inputs/rip/RIPConnection.h"
#include "inputs/tiff/TIFFConnection.h"
#include "platform/Volumes.h"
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
    if (!m_Screenshot.empty())
        QTimer::singleShot(kScreenshotSeconds * 1000, m_Context.get(), [this] { TakeScreenshot(); });
    // The operator on the sample sees its first page as soon as the first
    // scan has listed it, on a screen as in the picture.
    if (!m_Screenshot.empty() || !m_Sample.empty())
        m_UI.afterScan = [this] { ScanEnded(); };
    if (!m_Sample.empty())
        CreateInputs();
}

void CSampleRun::CreateInputs()
{
    // A data root that already has inputs keeps them as they are.
    CMultiConnectionManager* all = m_UI.AllInputs();
    if (all != nullptr && (all->NumberConnections(kConnectionAll) > 0 || all->HasDefaultConnection(kConnectionAll)))
        return;
    std::filesystem::path const root = std::filesystem::absolute(m_Sample);
    std::string const problem = m_UI.AddSampleInputs((root / "TIFF").string(), (root / "PGB").string());
    if (!problem.empty()) {
        std::fprintf(stderr, "%s: the sample's inputs could not be made: %s\n", ProgramName(), problem.c_str());
        m_Ok = false;
    }
}

void CSampleRun::ScanEnded()
{
    if (!m_Sample.empty())
        m_UI.ViewPage();
    // The page draws at the next passes of the loop.
    if (!m_Screenshot.empty())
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

// ---- The sample's inputs, as the input manager makes them ------------------------

namespace {

// The sample writes its TIFF separations as <job>_<colour>.tif.
constexpr char kSampleTiffFilter[] = "%j_%~{_}c.tif[f]";

template <class T>
void TakeUnits(T& connection, COptionsManager const* options)
{
    connection.SetPageUnits(options->PageUnits());
    connection.SetDotsUnits(options->DotsUnits());
    connection.SetLineUnits(options->LineUnits());
    connection.SetClDnUnits(options->ClDnUnits());
}

} // namespace

std::string CQuarryviewUI::AddSampleInputs(std::string const& tiffFolder, std::string const& pgbFolder)
{
    if (m_AllInputs == nullptr || m_FilterManager == nullptr || m_OptionsManager == nullptr)
        return "the inputs are not loaded";
    std::string tiffPath, pgbPath;
    if (!PlatformPOSIXToHFS(tiffFolder, true, &tiffPath) || !PlatformPOSIXToHFS(pgbFolder, true, &pgbPath))
        return "the sample folders cannot be named";

    CFilter filter;
    filter.SetName("Sample TIFF Files");
    if (!filter.SetString(kSampleTiffFilter) || !filter.Validate() ||
        !m_FilterManager->InsertFilter(&filter, m_FilterManager->NumberFilters()) || !m_FilterManager->Save())
        return "the TIFF files' filter could not be stored";
    int const filterID = m_FilterManager->GetFilter(m_FilterManager->NumberFilters() - 1)->ID();

    CTIFFConnection tiff;
    tiff.SetName("Sample TIFF");
    tiff.SetImagePath(tiffPath.c_str());
    tiff.SetFilterID(filterID);
    TakeUnits(tiff, m_OptionsManager);
    // The TIFF job is the one shown first.
    tiff.Select(true);
    CRIPConnection rip;
    rip.SetName("Sample RIP");
    rip.SetImagePath(pgbPath.c_str());
    // The page buffers are read from the folder; no RIP is asked for anything.
    rip.SetMachineName("localhost");
    TakeUnits(rip, m_OptionsManager);
    struct {
        CConnection const* connection;
        int kind;
    } const inputs[] = {{&tiff, kConnectionTIFF}, {&rip, kConnectionRIP}};
    for (auto const& in : inputs) {
        if (!in.connection->ValidData() || !in.connection->VerifyData())
            return std::string("the input of ") + in.connection->ImagePath() + " is not valid";
        if (!m_AllInputs->InsertConnection(m_AllInputs->NumberConnections(in.kind), in.connection, in.kind) ||
            !m_AllInputs->Save(in.kind))
            return std::string("the input of ") + in.connection->ImagePath() + " could not be stored";
    }
    // As after the input manager: the cache lets go of the inputs' folders,
    // then the list is rebuilt and an input selected (its scan starts).
    UpdateCacheInputFolders();
    BuildVisibleInputs();
    ReselectInput();
    return {};
}
