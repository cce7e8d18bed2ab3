/*
 * Implements the clipboard and the file choosers over Qt and puts each behind a slot that a
 * replacement can take over. Callers reach the current service through TheClipboard and
 * FileDialogs; the Install functions swap it and hand back the previous one. Clipboard flavours
 * are translated to MIME types on the way in and out, and both dialogs share the same preparation
 * and the same run step.
 */
#include "platform/ui/Services.h"

#include "platform/ui/PressActivation.h"
#include "platform/ui/Service.h"

#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QFileDialog>
#include <QMimeData>
#include <QPointer>

namespace fw {

namespace {

// Text gets the standard type so that other programs can exchange it; the remaining flavours use
// the names given by MimeTypeOfFlavor.
QString MimeOf(FlavorType type)
{
    if (type == kFlavorText)
        return QStringLiteral("text/plain");
    return QString::fromStdString(MimeTypeOfFlavor(type));
}

class QtClipboard : public Clipboard {
public:
    void Clear() override { QGuiApplication::clipboard()->clear(); }

    void SetData(FlavorType type, void const* data, int size) override
    {
        // The clipboard takes ownership of the object, so it is not deleted here.
        auto* mime = new QMimeData;
        mime->setData(MimeOf(type), Bytes(data, size));
        QGuiApplication::clipboard()->setMimeData(mime);
    }

    void AddData(FlavorType type, void const* data, int size) override
    {
        // Qt hands out the current contents read-only, so adding means copying each format into a
        // new object and setting that as the whole contents.
        auto* mime = new QMimeData;
        if (QMimeData const* old = QGuiApplication::clipboard()->mimeData())
            for (QString const& f : old->formats())
                mime->setData(f, old->data(f));
        // Set after the old formats, so a flavour that was already there gets the new bytes.
        mime->setData(MimeOf(type), Bytes(data, size));
        QGuiApplication::clipboard()->setMimeData(mime);
    }

    bool GetData(FlavorType type, std::vector<uint8_t>* data) override
    {
        QMimeData const* mime = QGuiApplication::clipboard()->mimeData();
        QString f = MimeOf(type);
        if (mime == nullptr || !mime->hasFormat(f))
            return false;
        QByteArray b = mime->data(f);
        // A null data only asks whether the flavour is there; when the answer is false the vector
        // is left untouched.
        if (data != nullptr)
            data->assign(b.constData(), b.constData() + b.size());
        return true;
    }

private:
    // Copies the bytes, so the caller's buffer may go once the call returns; null data or a size
    // of 0 or less gives an empty array.
    static QByteArray Bytes(void const* data, int size)
    {
        return data != nullptr && size > 0 ? QByteArray(static_cast<char const*>(data), size) : QByteArray();
    }
};

class QtFileDialogs : public FileDialogService {
public:
    FileDialogReply OpenFile(FileOpenRequest const& request) override
    {
        QFileDialog dialog(QApplication::activeWindow());
        Prepare(dialog, request.title, request.startFolder);
        dialog.setFileMode(QFileDialog::ExistingFile);
        dialog.setAcceptMode(QFileDialog::AcceptOpen);
        QStringList filters;
        for (auto const& t : request.types)
            filters << QString::fromStdString(t);
        if (!filters.isEmpty())
            dialog.setNameFilters(filters);
        return Run(dialog);
    }

    FileDialogReply SaveFile(FileSaveRequest const& request) override
    {
        QFileDialog dialog(QApplication::activeWindow());
        Prepare(dialog, request.title, request.startFolder);
        dialog.setFileMode(QFileDialog::AnyFile);
        dialog.setAcceptMode(QFileDialog::AcceptSave);
        if (!request.type.empty())
            dialog.setNameFilter(QString::fromStdString(request.type));
        if (!request.proposedName.empty())
            dialog.selectFile(QString::fromStdString(request.proposedName));
        return Run(dialog);
    }

private:
    static void Prepare(QFileDialog& dialog, std::string const& title, std::string const& start)
    {
        // Comes first because Qt wants this option set before the dialog's other properties
        // change.
        dialog.setOption(QFileDialog::DontUseNativeDialog);
        if (!title.empty())
            dialog.setWindowTitle(QString::fromStdString(title));
        if (!start.empty())
            dialog.setDirectory(QString::fromStdString(start));
    }

    static FileDialogReply Run(QFileDialog& dialog)
    {
        FileDialogReply reply;
        QPointer<QWidget> const asker = dialog.parentWidget();
        if (dialog.exec() == QDialog::Accepted && !dialog.selectedFiles().isEmpty()) {
            reply.chosen = true;
            // Tidies the path: "/a//b/../c" becomes "/a/c".
            reply.path = QDir::cleanPath(dialog.selectedFiles().first()).toStdString();
        }
        // Runs after a cancelled dialog as well as an accepted one.
        HandKeyboardBack(asker.data());
        return reply;
    }
};

QtClipboard gQtClipboard;
// The slot holds plain pointers, so an installed service must live until it is replaced.
ServiceSlot<Clipboard> gClipboard(&gQtClipboard);
QtFileDialogs gQtFileDialogs;
ServiceSlot<FileDialogService> gFileDialogs(&gQtFileDialogs);

} // namespace

Clipboard& TheClipboard()
{
    return gClipboard.Get();
}

Clipboard* InstallClipboard(Clipboard* clipboard)
{
    // Install returns the real clipboard, not null, when that was current; passing the returned
    // pointer back later restores it.
    return gClipboard.Install(clipboard);
}

FileDialogService& FileDialogs()
{
    return gFileDialogs.Get();
}

FileDialogService* InstallFileDialogService(FileDialogService* service)
{
    return gFileDialogs.Install(service);
}

} // namespace fw
