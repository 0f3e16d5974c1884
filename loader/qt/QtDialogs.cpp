// Modal boxes, the open-file dialog and the message pump of the Qt window.
#include "QtDialogs.h"

#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QFileDialog>
#include <QMessageBox>

namespace tamvik::qt {
namespace {

QString toQString(const std::u16string& text)
{
    return QString::fromStdU16String(text);
}

} // namespace

// Splits on '|' and reads the parts in pairs, description then patterns, so "A|*.a; *.b|B" gives
// "A (*.a *.b)". The unpaired trailing "B" fails i + 1 < size and is dropped.
QStringList nameFilters(const std::u16string& filter)
{
    const QStringList parts = toQString(filter).split(u'|');
    QStringList out;
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
        QStringList patterns;
        // Empty and blank patterns are skipped, so a pair whose patterns are all blank adds no
        // entry.
        for (const QString& pattern : parts[i + 1].split(u';', Qt::SkipEmptyParts))
            if (const QString trimmed = pattern.trimmed(); !trimmed.isEmpty())
                patterns << trimmed;
        if (!patterns.isEmpty())
            out << parts[i] + QStringLiteral(" (") + patterns.join(u' ') + u')';
    }
    return out;
}

void QtDialogs::registerWindow(const controls::Form& form, QDialog& window)
{
    // A later call for the same form replaces the earlier window.
    windows_[&form] = &window;
}

void QtDialogs::errorBox(const std::u16string& title, const std::u16string& text)
{
    QMessageBox box(QMessageBox::Critical, toQString(title), toQString(text), QMessageBox::Ok, owner_);
    box.exec();
}

bool QtDialogs::questionBox(const std::u16string& title, const std::u16string& text)
{
    // No owner window: the box stands on its own, as the question of the close request does.
    QMessageBox box(QMessageBox::Question, toQString(title), toQString(text),
                    QMessageBox::Yes | QMessageBox::No);
    // Enter or a default press answers No, so questionBox returns false unless Yes is chosen.
    box.setDefaultButton(QMessageBox::No);
    return box.exec() == QMessageBox::Yes;
}

bool QtDialogs::openFile(controls::OpenDialog& dialog)
{
    QFileDialog chooser(owner_, toQString(dialog.title));
    // Qt's own dialog: the same everywhere, and reachable by the tests.
    chooser.setOption(QFileDialog::DontUseNativeDialog, true);
    chooser.setOption(QFileDialog::HideNameFilterDetails, true);
    chooser.setFileMode(QFileDialog::ExistingFile);
    chooser.setAcceptMode(QFileDialog::AcceptOpen);
    // An empty initial directory falls back to the process's current directory.
    chooser.setDirectory(dialog.initialDir.empty() ? QDir::currentPath() : toQString(dialog.initialDir));
    const QStringList filters = nameFilters(dialog.filter);
    if (!filters.isEmpty()) {
        chooser.setNameFilters(filters);
        // filterIndex is one-based; 0 or an index past the list leaves the selection as
        // setNameFilters made it.
        const int index = dialog.filterIndex - 1;
        if (index >= 0 && index < filters.size())
            chooser.selectNameFilter(filters[index]);
    }
    // On cancel or an empty selection, dialog.fileName keeps its previous value.
    if (chooser.exec() != QDialog::Accepted || chooser.selectedFiles().isEmpty())
        return false;
    dialog.fileName = QDir::toNativeSeparators(chooser.selectedFiles().first()).toStdU16String();
    return true;
}

void QtDialogs::showModal(controls::Form& window)
{
    const auto it = windows_.find(&window);
    // An unregistered form, or one whose dialog no longer exists (the QPointer reads null), is not
    // shown and the call returns at once.
    if (it == windows_.end() || !it->second)
        return;
    it->second->exec();
}

void QtDialogs::showException(const std::u16string& message)
{
    // Without an owner window, the application's name serves as the title.
    const QString title = owner_ ? owner_->windowTitle() : QApplication::applicationName();
    QMessageBox box(QMessageBox::Critical, title, toQString(message), QMessageBox::Ok, owner_);
    box.exec();
}

void QtPump::pump()
{
    // Posted events are delivered first so that processEvents also handles whatever they cause.
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents(QEventLoop::AllEvents);
}

} // namespace tamvik::qt
