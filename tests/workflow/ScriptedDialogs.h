#pragma once

// The operator as a test plays it: every box is written down, questions are answered from a list.
#include "workflow/Dialogs.h"

#include <QList>
#include <QString>
#include <QStringList>

namespace workflowtest {

class ScriptedDialogs final : public workflow::Dialogs
{
public:
    // Each shown box as "kind|title|text".
    QStringList shown;
    // Answers to the next questions; a question without an answer is answered No.
    QList<bool> answers;
    // The file the next open-file dialog returns.
    QString fileToOpen;

    void information(const QString& title, const QString& text) override { note("information", title, text); }
    void warning(const QString& title, const QString& text) override { note("warning", title, text); }
    void critical(const QString& title, const QString& text) override { note("critical", title, text); }
    bool question(const QString& title, const QString& text) override
    {
        note("question", title, text);
        return answers.isEmpty() ? false : answers.takeFirst();
    }
    QString openFileName(const QString& title, const QString&, const QString&) override
    {
        note("open", title, QString());
        return fileToOpen;
    }
    QString existingFolder(const QString& title, const QString&) override
    {
        note("folder", title, QString());
        return {};
    }

private:
    void note(const char* kind, const QString& title, const QString& text)
    {
        shown << QString::fromLatin1(kind) + u'|' + title + u'|' + text;
    }
};

} // namespace workflowtest
