/*
 * Gives the tests a fixed look, recorders to plug into the framework, and input on widgets.
 * RecordingCommander logs a request first, then answers it if the test registered it, and
 * otherwise hands it to its base class, so a log shared by several commanders shows the path the
 * request took. The input helpers go through QTest or the real cursor, and several run the event
 * loop before they return. WhenModalShows has to be called before the dialog opens, because the
 * dialog's own loop then holds up the caller.
 */
#include "uisupport/UiTestSupport.h"

#include "platform/ui/ColorPicker.h"
#include "platform/ui/Cursors.h"
#include "platform/ui/FolderDialog.h"
#include "platform/ui/Graphics.h"
#include "platform/ui/HelpTags.h"
#include "platform/ui/Keys.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QMenu>
#include <QCursor>
#include <QDialog>
#include <QTimer>
#include <QFont>
#include <QStyleFactory>
#include <QTest>
#include <QWidget>

#include <memory>

namespace ui_test {

void UseStandardLook()
{
    QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
    QApplication::setFont(QFont(QStringLiteral("DejaVu Sans"), 9));
}

void ResetFramework()
{
    fw::Commander::SwitchTarget(nullptr);
    fw::Commander::SetTopCommander(nullptr);
    fw::InstallCursorService(nullptr);
    fw::InstallHelpTagService(nullptr);
    fw::InstallFolderDialogService(nullptr);
    fw::InstallColorPickerService(nullptr);
    fw::SetBeepHandler(nullptr, nullptr);
    fw::ForgetGraphics();
}

void RecordingListener::ListenToMessage(fw::MessageT message, void* param)
{
    // Copies the value out at once, so what the sender does with it later does not change the
    // record. A non-null parameter must point at a readable int32_t.
    std::optional<int32_t> value;
    if (param != nullptr)
        value = *static_cast<int32_t*>(param);
    m_Heard.push_back({message, value});
}

// The log is only pointed to, so it must outlive the commander; null turns logging off.
RecordingCommander::RecordingCommander(std::string name, fw::Commander* super, std::vector<std::string>* log)
    : fw::Commander(super), m_Name(std::move(name)), m_Log(log)
{
}

void RecordingCommander::Obey(fw::CommandT command, bool enabled)
{
    // A second call for the same command replaces its flag. The flag reaches only the status:
    // ObeyCommand looks for the entry alone and obeys a command registered as disabled too.
    m_Commands[command] = enabled;
}

void RecordingCommander::HandleKey(uint32_t charCode)
{
    m_KeysHandled.push_back(charCode);
}

bool RecordingCommander::ObeyCommand(fw::CommandT command, void* param)
{
    if (m_Log != nullptr)
        m_Log->push_back(m_Name + " obey " + std::to_string(command));
    if (m_Commands.count(command) != 0) {
        m_Obeyed.push_back(command);
        return true;
    }
    return fw::Commander::ObeyCommand(command, param);
}

void RecordingCommander::FindCommandStatus(fw::CommandT command, fw::CommandStatus& status)
{
    if (m_Log != nullptr)
        m_Log->push_back(m_Name + " status " + std::to_string(command));
    auto it = m_Commands.find(command);
    if (it != m_Commands.end()) {
        status.enabled = it->second;
        // The name goes into the status so that a test can tell which commander of a chain
        // answered.
        status.name = m_Name;
        return;
    }
    fw::Commander::FindCommandStatus(command, status);
}

bool RecordingCommander::HandleKeyPress(fw::KeyEvent const& key)
{
    if (m_Log != nullptr)
        m_Log->push_back(m_Name + " key " + std::to_string(key.charCode));
    // Only the character code is compared, so the key counts as handled whatever its modifiers.
    for (uint32_t c : m_KeysHandled) {
        if (c == key.charCode) {
            m_Keys.push_back(key.charCode);
            return true;
        }
    }
    return fw::Commander::HandleKeyPress(key);
}

void RecordingCommander::BeTarget()
{
    ++m_Be;
    if (m_Log != nullptr)
        m_Log->push_back(m_Name + " be target");
}

void RecordingCommander::DontBeTarget()
{
    ++m_DontBe;
    if (m_Log != nullptr)
        m_Log->push_back(m_Name + " dont be target");
}

bool ShowAndActivate(QWidget* window)
{
    window->show();
    window->activateWindow();
    return QTest::qWaitForWindowActive(window);
}

void Click(QWidget* w, QPoint at, Qt::KeyboardModifiers modifiers)
{
    // QTest takes a null point, which QPoint(0, 0) is too, as the widget's centre; to hit the
    // corner, use (1, 1).
    QTest::mouseClick(w, Qt::LeftButton, modifiers, at);
}

void DoubleClick(QWidget* w, QPoint at)
{
    QTest::mouseDClick(w, Qt::LeftButton, {}, at);
}

void Press(QWidget* w, QPoint at, Qt::KeyboardModifiers modifiers)
{
    QTest::mousePress(w, Qt::LeftButton, modifiers, at);
}

void MoveHeld(QWidget* w, QPoint to)
{
    QTest::mouseMove(w, to);
}

void Release(QWidget* w, QPoint at, Qt::KeyboardModifiers modifiers)
{
    QTest::mouseRelease(w, Qt::LeftButton, modifiers, at);
}

namespace {

// Moves the pointer and waits until the events of the move have arrived (at
// once offscreen; on a display the window system sends them a little later).
void MovePointer(QPoint global)
{
    QCursor::setPos(global);
    QApplication::processEvents();
    // A position the pointer cannot reach ends the wait after 50 rounds of 10 ms instead of
    // hanging the test.
    for (int waited = 0; QCursor::pos() != global && waited < 500; waited += 10)
        QTest::qWait(10);
    QTest::qWait(QGuiApplication::platformName() == QLatin1String("offscreen") ? 0 : 30);
}

} // namespace

void Hover(QWidget* w, QPoint at)
{
    MovePointer(w->mapToGlobal(at));
}

void HoverAway()
{
    MovePointer(QPoint(-10000, -10000));
}

void TypeKey(QWidget* w, Qt::Key key, Qt::KeyboardModifiers modifiers)
{
    QTest::keyClick(w, key, modifiers);
}

void TypeText(QWidget* w, QString const& text)
{
    QTest::keyClicks(w, text);
}

void WhenModalShows(std::function<void(QWidget*)> action, int limitMilliseconds)
{
    // The timer polls because the caller is about to block in the dialog's loop, where timers
    // still fire. The application owns it in case it never gets to delete itself.
    auto* timer = new QTimer(QApplication::instance());
    timer->setInterval(10);
    // Shared pointers, because the lambda runs after this function has returned and its captured
    // copies are const.
    auto acted = std::make_shared<bool>(false);
    auto elapsed = std::make_shared<int>(0);
    QObject::connect(timer, &QTimer::timeout, [timer, action, acted, elapsed, limitMilliseconds] {
        *elapsed += 10;
        // The time limit counts ticks, so 5000 is 500 ticks of 10 ms. A dialog first seen on tick
        // 500 still gets the action, and is rejected on tick 501 if it is still up.
        QWidget* modal = QApplication::activeModalWidget();
        if (!*acted && modal != nullptr) {
            *acted = true;
            action(modal);
        } else if (*elapsed >= limitMilliseconds) {
            // The timer keeps running after a reject, so with nested dialogs the next tick finds
            // the one beneath and rejects that too.
            if (auto* dialog = qobject_cast<QDialog*>(modal))
                dialog->reject();
            else if (modal == nullptr) {
                timer->stop();
                timer->deleteLater();
            }
        } else if (*acted && modal == nullptr) {
            timer->stop();
            // Deleted later, not here, because this code runs inside the timer's own signal.
            timer->deleteLater();
        }
    });
    timer->start();
}

void ChooseComboItem(QComboBox* combo, int row)
{
    QAbstractItemView* list = combo->view();
    QModelIndex index = list->model()->index(row, combo->modelColumn(), list->rootIndex());
    // visualRect is in viewport coordinates, so the mouse events go to the viewport and not to the
    // list. The row must be scrolled into view, or the point lies outside.
    QPoint at = list->visualRect(index).center();
    QTest::mouseMove(list->viewport(), at);
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, at);
    QApplication::processEvents();
}

void ChooseMenuAction(QMenu* menu, QAction* action)
{
    QPoint at = menu->actionGeometry(action).center();
    QTest::mouseMove(menu, at);
    QTest::mouseClick(menu, Qt::LeftButton, {}, at);
    QApplication::processEvents();
}

QImage Grab(QWidget* w)
{
    // One fixed format lets pictures be compared pixel by pixel whatever format the platform's
    // pixmaps have.
    return w->grab().toImage().convertToFormat(QImage::Format_ARGB32);
}

bool GrabPng(QWidget* w, std::string const& path)
{
    return Grab(w).save(QString::fromStdString(path), "PNG");
}

bool IsBlank(QImage const& image)
{
    if (image.isNull() || image.width() == 0 || image.height() == 0)
        return true;
    // Pixels are compared exactly with the top left one, alpha included, so a single differing
    // pixel makes the picture not blank.
    QRgb first = image.pixel(0, 0);
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (image.pixel(x, y) != first)
                return false;
    return true;
}

} // namespace ui_test
