/*
 * Implements workflow::Dialogs with Qt's static message boxes and file dialogs, each opened on
 * parent_. parent_ is a QPointer, so once the parent widget is destroyed it reads as null and the
 * boxes open without a parent.
 */
#include "ui/main/MessageBoxDialogs.h"

#include <QFileDialog>
#include <QMessageBox>

namespace ui {

void MessageBoxDialogs::information(const QString& title, const QString& text)
{
    QMessageBox::information(parent_, title, text);
}

void MessageBoxDialogs::warning(const QString& title, const QString& text)
{
    QMessageBox::warning(parent_, title, text);
}

void MessageBoxDialogs::critical(const QString& title, const QString& text)
{
    QMessageBox::critical(parent_, title, text);
}

bool MessageBoxDialogs::question(const QString& title, const QString& text)
{
    // True only for Yes. Any other answer, including closing the box, gives false.
    return QMessageBox::question(parent_, title, text, QMessageBox::Yes | QMessageBox::No) ==
           QMessageBox::Yes;
}

bool MessageBoxDialogs::confirm(const QString& title, const QString& text)
{
    // Ok is the default button. Only Ok returns true.
    return QMessageBox::question(parent_, title, text, QMessageBox::Ok | QMessageBox::Cancel,
                                 QMessageBox::Ok) == QMessageBox::Ok;
}

void MessageBoxDialogs::fatal(const QString& title, const QString& text)
{
    // A critical box whose only button is Cancel. Nothing is returned, and the caller decides what
    // follows.
    QMessageBox::critical(parent_, title, text, QMessageBox::Cancel);
}

QString MessageBoxDialogs::openFileName(const QString& title, const QString& folder, const QString& filter)
{
    // An empty string means the dialog was cancelled.
    return QFileDialog::getOpenFileName(parent_, title, folder, filter);
}

QString MessageBoxDialogs::existingFolder(const QString& title, const QString& folder)
{
    // Likewise empty when cancelled.
    return QFileDialog::getExistingDirectory(parent_, title, folder);
}

} // namespace ui
