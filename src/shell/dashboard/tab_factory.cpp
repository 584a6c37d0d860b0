/*
 * Holds one builder for the whole process and sends tab requests through it, turning a missing
 * builder or a null widget into an exception, so callers get a widget or a throw.
 */
#include "shell/dashboard/tab_factory.h"

#include <stdexcept>

namespace kestrova::dashboard {

namespace {

TabBuilder& builder()
{
    static TabBuilder current;
    return current;
}

} // namespace

void set_tab_builder(TabBuilder b)
{
    builder() = std::move(b);
}

QWidget* build_tab(const QString& key, const TabBuildContext& context)
{
    QWidget* widget = builder() ? builder()(key, context) : nullptr;
    if (!widget)
        throw std::runtime_error("This dashboard is not part of this build yet");
    return widget;
}

} // namespace kestrova::dashboard
