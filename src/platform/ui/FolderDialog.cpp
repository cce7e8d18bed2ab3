/*
 * Runs Qt's own folder dialog for one request and turns its outcome into a reply. ChooseFolder
 * builds the dialog on the stack, attaches the caller's filter and extra view, and blocks in exec
 * until the operator is done. The filter is a proxy model that dies with the dialog, while the
 * extra view is only borrowed: ExtraArea moves it in and must hand it back before the dialog is
 * destroyed. Callers reach the service through a slot that starts out holding the Qt
 * implementation.
 */
#include "platform/ui/FolderDialog.h"

#include "platform/ui/PressActivation.h"
#include "platform/ui/Service.h"

#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QSortFilterProxyModel>
#include <QVBoxLayout>

namespace fw {

namespace {

// The program's filter over the dialog's folder list.
class FolderFilter : public QSortFilterProxyModel {
public:
    // The function must not be empty, since calling an empty std::function throws; ChooseFolder
    // makes a filter only when the request has one.
    explicit FolderFilter(std::function<bool(std::string const&)> f) : m_Filter(std::move(f)) {}

protected:
    bool filterAcceptsRow(int row, QModelIndex const& parent) const override
    {
        auto* fs = qobject_cast<QFileSystemModel*>(sourceModel());
        if (fs == nullptr)
            return true;
        // Row numbers count within their parent, so the index has to be built with that same
        // parent to give the right path.
        return m_Filter(fs->filePath(fs->index(row, 0, parent)).toStdString());
    }

private:
    std::function<bool(std::string const&)> m_Filter;
};

// Takes the extra view into the dialog and gives it back unchanged.
class ExtraArea {
public:
    ExtraArea(QFileDialog* dialog, QWidget* view, std::string const& message) : m_View(view)
    {
        auto* grid = qobject_cast<QGridLayout*>(dialog->layout());
        if (grid == nullptr || (view == nullptr && message.empty()))
            return;
        auto* area = new QWidget(dialog);
        auto* column = new QVBoxLayout(area);
        column->setContentsMargins(0, 0, 0, 0);
        if (!message.empty())
            column->addWidget(new QLabel(QString::fromStdString(message), area));
        if (view != nullptr) {
            // Read before setParent below, which replaces the parent and hides the widget.
            m_Parent = view->parentWidget();
            m_Geometry = view->geometry();
            m_WasHidden = view->isHidden();
            m_WasEnabled = view->isEnabled();
            // The area takes the view's size; the view sits in its middle.
            QSize size = view->size();
            auto* row = new QHBoxLayout;
            row->addStretch(1);
            view->setParent(area);
            view->setFixedSize(size);
            row->addWidget(view);
            row->addStretch(1);
            column->addLayout(row);
            view->setEnabled(true);
            // setParent leaves a widget hidden, so it has to be shown explicitly.
            view->show();
        }
        // rowCount() is the first row past the existing ones, so the area lands below everything
        // and spans the full width.
        grid->addWidget(area, grid->rowCount(), 0, 1, grid->columnCount());
    }

    // Must run while the dialog still lives, because a view left inside would be deleted with it.
    // A view destroyed during the run leaves the QPointer null and nothing is done.
    ~ExtraArea()
    {
        if (!m_View)
            return;
        m_View->setParent(m_Parent);
        // The fixed size has to go first, as setGeometry is bound by the size limits.
        m_View->setMinimumSize(0, 0);
        m_View->setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
        m_View->setGeometry(m_Geometry);
        m_View->setEnabled(m_WasEnabled);
        m_View->setHidden(m_WasHidden);
    }

    ExtraArea(ExtraArea const&) = delete;
    ExtraArea& operator=(ExtraArea const&) = delete;

private:
    QPointer<QWidget> m_View;
    QPointer<QWidget> m_Parent;
    QRect m_Geometry;
    bool m_WasHidden = true;
    bool m_WasEnabled = true;
};

class QtFolderDialogs : public FolderDialogService {
public:
    FolderDialogReply ChooseFolder(FolderDialogRequest const& request) override
    {
        QFileDialog dialog(QApplication::activeWindow());
        dialog.setOption(QFileDialog::DontUseNativeDialog);
        dialog.setOption(QFileDialog::ShowDirsOnly);
        dialog.setFileMode(QFileDialog::Directory);
        if (!request.title.empty())
            dialog.setWindowTitle(QString::fromStdString(request.title));
        if (request.filter) {
            auto* filter = new FolderFilter(request.filter);
            filter->setParent(&dialog);
            dialog.setProxyModel(filter);
        }
        if (!request.startFolder.empty()) {
            QString start = QDir::cleanPath(QString::fromStdString(request.startFolder));
            QDir dir(start);
            // To select a folder the list must show its parent: /a/b opens at /a with /a/b
            // selected. At the root cdUp fails and the folder itself is opened.
            if (request.selectStart && dir.cdUp()) {
                dialog.setDirectory(dir);
                dialog.selectFile(start);
            } else {
                dialog.setDirectory(start);
            }
        }
        FolderDialogReply reply;
        // Guarded because the asking window may be destroyed while exec runs its event loop.
        QPointer<QWidget> const asker = dialog.parentWidget();
        {
            // The inner scope returns the view before the keyboard is handed back and before the
            // dialog goes.
            ExtraArea area(&dialog, request.extraArea, request.message);
            if (dialog.exec() == QDialog::Accepted && !dialog.selectedFiles().isEmpty()) {
                reply.chosen = true;
                reply.folder = QDir::cleanPath(dialog.selectedFiles().first()).toStdString();
            }
        }
        HandKeyboardBack(asker.data());
        return reply;
    }
};

QtFolderDialogs gQtFolderDialogs;
ServiceSlot<FolderDialogService> gFolderDialogs(&gQtFolderDialogs);

} // namespace

FolderDialogService& FolderDialogs()
{
    return gFolderDialogs.Get();
}

FolderDialogService* InstallFolderDialogService(FolderDialogService* service)
{
    return gFolderDialogs.Install(service);
}

} // namespace fw
