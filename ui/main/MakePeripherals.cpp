#include "ui/main/MakePeripherals.h"

namespace ui {

std::unique_ptr<workflow::UnbuiltPeripherals> MakePeripherals(const PeripheralsContext& context)
{
    Q_UNUSED(context);
    auto made = std::make_unique<workflow::UnbuiltPeripherals>();
    // One line per subsystem that replaces its stand-in, for example
    //   made->led = std::make_unique<TheLedScreen>(*context.session, context.owner);
    return made;
}

} // namespace ui
