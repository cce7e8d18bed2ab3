// What --sample and --screenshot add to a run.
//
// --sample FOLDER: once logged in on a data root without inputs, the
// folder's TIFF/ becomes the default input and its PGB/ a RIP input, made
// through the core's client-input creation as a remote CREA would; when the
// first scan has ended the first job's first page is viewed.
// --screenshot FILE: the front window is written to a PNG once the sample's
// page is on view (or, without a sample, once the first scan has ended), or
// after kScreenshotSeconds whatever shows; then the program quits.
#pragma once

#include <QObject>

#include <memory>
#include <string>

class CQuarryviewUI;
class QTimer;

class CSampleRun {
public:
    static constexpr int kScreenshotSeconds = 30;

    CSampleRun(CQuarryviewUI& ui, std::string sampleFolder, std::string screenshot);
    ~CSampleRun();
    CSampleRun(CSampleRun const&) = delete;
    CSampleRun& operator=(CSampleRun const&) = delete;

    // After a successful Initialize: creates the inputs, arms the timer.
    void Begin();
    // False when a requested step failed (the inputs, the picture).
    bool Succeeded() const { return m_Ok; }
    // False when a picture was asked for and could not be written.
    bool ScreenshotWritten() const { return m_Screenshot.empty() || m_Written; }

private:
    void CreateInputs();
    void ScanEnded();
    void TakeScreenshot();

    CQuarryviewUI& m_UI;
    std::string m_Sample;
    std::string m_Screenshot;
    std::unique_ptr<QObject> m_Context;
    bool m_Ok = true;
    bool m_Taken = false;
    bool m_Written = false;
};
