#include "shell/AlertDialogs.h"

#include "foundation/CoreHelper.h"
#include "platform/ui/DialogBox.h"
#include "platform/ui/GraphicControls.h"
#include "platform/ui/Layout.h"

#include <QEvent>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QLabel>
#include <QPainter>
#include <QScreen>
#include <QStyle>
#include <QTextLayout>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <string>

CQVAlertDialog gQVAlertDialog;
CQVOKCancelDialog gQVOKCancelDialog;
CQVWarningDialog gQVWarningDialog;
CQVYesNoDialog gQVYesNoDialog;

namespace {

// Ends the modal bracket however the loop ends.
class ModalScope {
public:
    ModalScope() { CoreSetModal(true); }
    ~ModalScope() { CoreSetModal(false); }
    ModalScope(ModalScope const&) = delete;
    ModalScope& operator=(ModalScope const&) = delete;
};

// The text pane's own rectangle for its text: inside its frame and margin.
QRect TextRect(QLabel const* pane)
{
    int const m = pane->margin();
    return pane->contentsRect().adjusted(m, m, -m, -m);
}

// The pane's text broken into lines width wide in the wrap mode, placed as
// the label's own drawing places them (a leading between lines, each on a
// whole pixel). Returns the height of the lines.
qreal LayOutText(QLabel const* pane, QTextLayout* layout, qreal width, QTextOption::WrapMode mode)
{
    QString text = pane->text();
    text.replace(QLatin1Char('\n'), QChar::LineSeparator);
    layout->setText(text);
    layout->setFont(pane->font());
    QTextOption option(QStyle::visualAlignment(pane->layoutDirection(), pane->alignment()) & Qt::AlignHorizontal_Mask);
    option.setWrapMode(mode);
    option.setTextDirection(pane->layoutDirection());
    layout->setTextOption(option);
    qreal const leading = QFontMetricsF(pane->font()).leading();
    qreal y = -leading;
    layout->beginLayout();
    for (QTextLine line = layout->createLine(); line.isValid(); line = layout->createLine()) {
        line.setLineWidth(width);
        y = std::ceil(y + leading);
        line.setPosition(QPointF(0, y));
        y += line.height();
    }
    layout->endLayout();
    return std::max<qreal>(y, 0);
}

// Whether the label's own drawing, which breaks lines between words only,
// keeps every line inside the pane: a word wider than the pane by itself
// (a folder's name with no blank in it) runs past its right edge, cut off.
bool WordsFit(QLabel const* pane)
{
    QTextLayout layout;
    qreal const width = TextRect(pane).width();
    LayOutText(pane, &layout, width, QTextOption::WordWrap);
    for (int i = 0; i < layout.lineCount(); ++i)
        if (layout.lineAt(i).naturalTextWidth() > width)
            return false;
    return true;
}

// Draws the text pane of a message whose words do not all fit in place of
// the label: lines broken between words where they can be, inside a word
// wider than a line, so that every character is inside the pane. Any other
// text the label draws itself.
class CMessageTextDrawing : public QObject {
public:
    static constexpr char kName[] = "messageTextDrawing";

    explicit CMessageTextDrawing(QLabel* pane) : QObject(pane)
    {
        setObjectName(QLatin1String(kName));
        pane->installEventFilter(this);
    }

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        auto* pane = qobject_cast<QLabel*>(watched);
        if (pane == nullptr || event->type() != QEvent::Paint || WordsFit(pane))
            return false;
        QRect const r = TextRect(pane);
        QTextLayout layout;
        qreal const height = LayOutText(pane, &layout, r.width(), QTextOption::WrapAtWordBoundaryOrAnywhere);
        // Lines that do not all fit (a dialog held to the screen) start at
        // the top, where the message begins.
        qreal top = r.top();
        Qt::Alignment const vertical = pane->alignment() & Qt::AlignVertical_Mask;
        if (height < r.height()) {
            if (vertical & Qt::AlignBottom)
                top = r.bottom() + 1 - height;
            else if (!(vertical & Qt::AlignTop))
                top = r.top() + (r.height() - height) / 2;
        }
        QPainter painter(pane);
        painter.setPen(pane->palette().color(pane->isEnabled() ? QPalette::Normal : QPalette::Disabled,
                                             pane->foregroundRole()));
        layout.draw(&painter, QPointF(r.left(), top));
        return true;
    }
};

} // namespace

void SetDialogText(fw::Window* dialog, char const* text)
{
    auto* pane = fw::GetPane<fw::StaticText>(dialog, 1, fw::err_Assertion);
    pane->setWordWrap(true);
    if (pane->findChild<QObject*>(QLatin1String(CMessageTextDrawing::kName), Qt::FindDirectChildrenOnly) == nullptr)
        new CMessageTextDrawing(pane);
    // The program's texts end their lines with a carriage return, which a
    // label draws as a space: the lines would run on into one another.
    std::string lines = text != nullptr ? text : "";
    std::replace(lines.begin(), lines.end(), '\r', '\n');
    pane->SetText(lines);
    int needed = pane->heightForWidth(pane->width());
    if (!WordsFit(pane)) {
        QTextLayout layout;
        qreal const lines = LayOutText(pane, &layout, TextRect(pane).width(), QTextOption::WrapAtWordBoundaryOrAnywhere);
        needed = int(std::ceil(lines)) + pane->height() - TextRect(pane).height();
    }
    int const grow = needed - pane->height();
    if (grow <= 0)
        return;
    // Keep the dialog on the screen: beyond that the text pane scrolls off,
    // but the text is still all there.
    int room = grow;
    if (QScreen* screen = dialog->screen())
        room = std::max(0, std::min(grow, screen->availableGeometry().height() - dialog->height() - 40));
    int const height = pane->height() + room;
    // The panes below the text (the buttons) move down with the dialog's
    // bottom edge as their bindings say: the framework's resizing applies
    // them (a plain resize would leave the buttons over the text's end).
    dialog->ResizeFrameBy(0, room, false);
    pane->resize(pane->width(), height);
}

namespace {
std::atomic<bool> gDialogsEnding{false};
}

void EndModalDialogs() { gDialogsEnding = true; }
bool ModalDialogsEnding() { return gDialogsEnding.load(); }

int RunTextDialog(int layoutID, char const* text, bool twoButtons)
{
    // Offscreen nobody reads the dialog: the text goes to standard error too.
    if (QGuiApplication::platformName() == QLatin1String("offscreen"))
        std::fprintf(stderr, "%s: %s\n", ProgramName(), text != nullptr ? text : "");
    fw::ModalDialogHandler handler(layoutID, fw::Commander::GetTopCommander());
    SetDialogText(handler.GetDialog(), text);
    ModalScope modal;
    for (;;) {
        if (gDialogsEnding.load())
            return twoButtons ? int(fw::msg_Cancel) : int(fw::msg_OK);
        fw::MessageT const m = handler.DoDialog();
        if (m == fw::msg_OK || (twoButtons && m == fw::msg_Cancel))
            return int(m);
    }
}

bool CQVAlertDialog::DisplayAlert(char const* text)
{
    RunTextDialog(kLayoutID, text, false);
    return false;
}

bool CQVOKCancelDialog::DisplayOKCancel(char const* text)
{
    return RunTextDialog(kLayoutID, text, true) == fw::msg_OK;
}

bool CQVWarningDialog::DisplayWarning(char const* text)
{
    if (!CoreInMainThread())
        return CoreAsyncWarning(text);
    RunTextDialog(kLayoutID, text, false);
    return false;
}

bool CQVWarningDialog::AsyncWarning(char const* text) { return CoreAsyncWarning(text); }

bool CQVYesNoDialog::DisplayYesNo(char const* text)
{
    return RunTextDialog(kLayoutID, text, true) == fw::msg_OK;
}
