#pragma once

// Message boxes answered by the test: every box is recorded, questions take the next scripted answer.
#include "workflow/Dialogs.h"

#include <QList>
#include <QString>

namespace testsupport {

class ScriptedDialogs final : public workflow::Dialogs
{
public:
    struct Box
    {
        QString
            kind; // "information", "warning", "critical", "question", "confirm", "fatal", "file", "folder"
        QString title;
        QString text;
    };

    // Answers of question() and confirm(), taken in order; when none is left, `otherwise`.
    QList<bool> answers;
    bool otherwise = false;
    // What the file dialogs return.
    QString fileName;
    QString folder;

    QList<Box> boxes;

    int count(const QString& kind) const
    {
        int n = 0;
        for (const Box& b : boxes)
            n += b.kind == kind;
        return n;
    }

    void information(const QString& title, const QString& text) override
    {
        boxes.append({"information", title, text});
    }
    void warning(const QString& title, const QString& text) override
    {
        boxes.append({"warning", title, text});
    }
    void critical(const QString& title, const QString& text) override
    {
        boxes.append({"critical", title, text});
    }
    void fatal(const QString& title, const QString& text) override { boxes.append({"fatal", title, text}); }
    bool question(const QString& title, const QString& text) override
    {
        boxes.append({"question", title, text});
        return next();
    }
    bool confirm(const QString& title, const QString& text) override
    {
        boxes.append({"confirm", title, text});
        return next();
    }
    QString openFileName(const QString& title, const QString&, const QString&) override
    {
        boxes.append({"file", title, {}});
        return fileName;
    }
    QString existingFolder(const QString& title, const QString&) override
    {
        boxes.append({"folder", title, {}});
        return folder;
    }

private:
    bool next() { return answers.isEmpty() ? otherwise : answers.takeFirst(); }
};

} // namespace testsupport
