#pragma once

#include <QString>

namespace workflow {

// Everything the station asks or tells the operator in a modal box, and the file dialogs. The window
// hands in the real boxes; tests answer them. Callers decide beforehand whether a box may be shown at
// all (in remote control mode nothing modal may stand in the way of the control host).
class Dialogs
{
public:
    virtual ~Dialogs() = default;

    virtual void information(const QString& title, const QString& text) = 0;
    virtual void warning(const QString& title, const QString& text) = 0;
    virtual void critical(const QString& title, const QString& text) = 0;
    // A Yes/No question; true for Yes.
    virtual bool question(const QString& title, const QString& text) = 0;
    // An Ok/Cancel question with Ok the default; true for Ok.
    virtual bool confirm(const QString& title, const QString& text) { return question(title, text); }
    // A critical box whose only button is Cancel: the program ends after it.
    virtual void fatal(const QString& title, const QString& text) { critical(title, text); }

    // Empty when the operator cancels.
    virtual QString openFileName(const QString& title, const QString& folder, const QString& filter) = 0;
    virtual QString existingFolder(const QString& title, const QString& folder) = 0;
};

} // namespace workflow
