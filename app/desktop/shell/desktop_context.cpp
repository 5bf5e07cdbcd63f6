/*
 * Holds the one context that the window's QML-made controllers read, in a slot that is empty until
 * set and after it is cleared.
 */
#include "app/desktop/shell/desktop_context.hpp"

#include <optional>

namespace tessaran::desktop {
namespace {

std::optional<DesktopContext>& windowContext() {
    static std::optional<DesktopContext> context;
    return context;
}

}  // namespace

void DesktopContext::setCurrent(DesktopContext context) {
    windowContext() = std::move(context);
}

void DesktopContext::clearCurrent() {
    windowContext().reset();
}

// Points into the slot itself, so the pointer must not be used after clearCurrent; take a copy to
// keep the values.
const DesktopContext* DesktopContext::current() {
    const auto& context = windowContext();
    return context ? &*context : nullptr;
}

}  // namespace tessaran::desktop
