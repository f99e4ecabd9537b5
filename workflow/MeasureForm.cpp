#include "workflow/MeasureForm.h"

namespace workflow {

// Maps a start-axle selector index to its entry text; indices outside 0–5 give an empty string.
QString StartAxisText(int index)
{
    static const char* const entries[] = {"2", "2.5", "3", "3.5", "4", "5"};
    if (index < 0 || index >= int(std::size(entries)))
        return {};
    return QString::fromLatin1(entries[index]);
}

} // namespace workflow
