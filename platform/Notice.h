#pragma once

#include <QString>

namespace platform {

// A message for the operator that an operation leaves to its caller: the window shows it as a box
// of this kind with this title and text (or, where the caller says so, only in its status line).
struct Notice
{
    enum class Kind { Information, Warning, Critical };

    Kind kind = Kind::Information;
    QString title;
    QString text;

    friend bool operator==(const Notice&, const Notice&) = default;
};

} // namespace platform
