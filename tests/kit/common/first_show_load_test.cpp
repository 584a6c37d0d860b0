/*
 * Checks that a view's load runs once, from the event loop, and only after its window has painted.
 * The view reports each show to the loader, and the window marks the view when it paints, so the
 * load callback can record which came first. One test shows the view together with its window, the
 * other switches to it in a window already on screen.
 */
#include "kit/common/first_show_load.h"

#include "support/eventually.h"

#include <QPaintEvent>
#include <QStackedWidget>
#include <QVBoxLayout>

#include <gtest/gtest.h>

using kestrova::testing::eventually;

namespace {

// A view whose first load records whether its window had painted by then.
class View final : public QWidget {
public:
    explicit View(QWidget* parent = nullptr) : QWidget(parent) {}
    int loads = 0;
    bool window_painted_at_load = false;
    bool window_painted = false;
    // Declared after the fields its callback writes, so they are initialised before it.
    kestrova::FirstShowLoad first_load{this, [this] {
        ++loads;
        window_painted_at_load = window_painted;
    }};

protected:
    void showEvent(QShowEvent* event) override
    {
        QWidget::showEvent(event);
        // Called on every show; ignoring the repeats is left to the loader.
        first_load.shown();
    }
};

// Notes its own first paint on the view it holds.
class Window final : public QWidget {
public:
    View* view = nullptr;

protected:
    void paintEvent(QPaintEvent*) override
    {
        if (view)
            view->window_painted = true;
    }
};

TEST(FirstShowLoad, LoadsOnceAfterTheWindowHasPainted)
{
    Window window;
    auto* layout = new QVBoxLayout(&window);
    auto* view = new View(&window);
    window.view = view;
    layout->addWidget(view);
    EXPECT_EQ(view->loads, 0);
    window.show();
    EXPECT_EQ(view->loads, 0) << "nothing is read while the window is being shown";
    ASSERT_TRUE(eventually([&] { return view->first_load.loaded(); }));
    EXPECT_TRUE(view->window_painted_at_load);
    view->hide();
    view->show();
    // Gives a second load, if the repeated show had queued one, the chance to run before the
    // count.
    QCoreApplication::processEvents();
    EXPECT_EQ(view->loads, 1);
}

TEST(FirstShowLoad, AViewFirstShownInAWindowOnScreenLoadsToo)
{
    Window window;
    auto* stack = new QStackedWidget(&window);
    (new QVBoxLayout(&window))->addWidget(stack);
    // The first page added becomes the current one, so the view added next stays hidden.
    stack->addWidget(new QWidget(stack));
    auto* view = new View(stack);
    stack->addWidget(view);
    window.show();
    ASSERT_TRUE(eventually([&] { return window.windowHandle() && window.windowHandle()->isExposed(); }));
    EXPECT_EQ(view->loads, 0) << "a hidden page reads nothing";
    stack->setCurrentWidget(view);
    ASSERT_TRUE(eventually([&] { return view->first_load.loaded(); }));
    EXPECT_EQ(view->loads, 1);
}

} // namespace
