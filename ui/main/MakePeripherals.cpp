#include "ui/main/MakePeripherals.h"

#include "ui/main/HostResultFile.h"

namespace ui {

std::unique_ptr<workflow::UnbuiltPeripherals> MakePeripherals(const PeripheralsContext& context)
{
    Q_UNUSED(context);
    auto made = std::make_unique<workflow::UnbuiltPeripherals>();
    made->resultFile = std::make_unique<HostResultFile>();
    // One line per subsystem that replaces its stand-in, for example
    //   made->led = std::make_unique<TheLedScreen>(*context.session, context.owner);
    return made;
}

} // namespace ui
