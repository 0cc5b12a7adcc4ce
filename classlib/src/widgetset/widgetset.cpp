#include "widgetset/widgetset.h"

namespace classlib {
namespace {

// Kept to the end of the process: forms that go with the application object,
// after main has returned, may still ask for it.
WidgetSet* g_widgetSet = nullptr;

}  // namespace

WidgetSet* widgetSet() noexcept
{
    return g_widgetSet;
}

void UseWidgetSet(std::unique_ptr<WidgetSet> widgets) noexcept
{
    if (!g_widgetSet)
        g_widgetSet = widgets.release();
}

}  // namespace classlib
