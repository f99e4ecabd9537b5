#pragma once

#include "workflow/Dialogs.h"

#include <QPointer>
#include <QWidget>

namespace ui {

// The station's message boxes and file dialogs on screen. Boxes open without parent until a parent is
// given (the main window, once it exists).
class MessageBoxDialogs final : public workflow::Dialogs
{
public:
    explicit MessageBoxDialogs(QWidget* parent = nullptr) : parent_(parent) {}
    void setParent(QWidget* parent) { parent_ = parent; }

    void information(const QString& title, const QString& text) override;
    void warning(const QString& title, const QString& text) override;
    void critical(const QString& title, const QString& text) override;
    bool question(const QString& title, const QString& text) override;
    bool confirm(const QString& title, const QString& text) override;
    void fatal(const QString& title, const QString& text) override;
    QString openFileName(const QString& title, const QString& folder, const QString& filter) override;
    QString existingFolder(const QString& title, const QString& folder) override;

private:
    QPointer<QWidget> parent_;
};

} // namespace ui
