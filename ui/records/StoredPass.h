#pragma once

#include "pass/ScanProfile.h"

#include <QString>

#include <memory>

namespace engine {
class Kestran;
}

namespace ui {

// The 3D view as record browsing uses it (the window's `widget_3D`).
class StoredPassView
{
public:
    virtual ~StoredPassView() = default;
    // Replaces what the view holds by copies of these profiles (left first) and repaints.
    virtual void showPass(const engine::ProfileList& left, const engine::ProfileList& right) = 0;
    // Empties the view and repaints.
    virtual void clearPass() = 0;
};

// Reads a stored pass for viewing, into an engine of its own that has no devices: the live engine's
// passage, lists and scanner backgrounds stay untouched, also while a vehicle is being measured.
//
// User-interface thread only.
class StoredPassReader
{
public:
    StoredPassReader();
    ~StoredPassReader();
    StoredPassReader(const StoredPassReader&) = delete;
    StoredPassReader& operator=(const StoredPassReader&) = delete;

    // Reads the side files of the pass whose first file (a record's path column, "…$0.rec") is given: the
    // name without its last five characters followed by "0.rec" and "1.rec". False when the pass file
    // does not exist; a side file that cannot be read leaves that side empty.
    bool read(const QString& passFile);
    const engine::ProfileList& left() const;
    const engine::ProfileList& right() const;

private:
    std::unique_ptr<engine::Kestran> engine_;
};

} // namespace ui
