// The window tests' driver on Qt's offscreen platform.
#include <QApplication>
#include <QDropEvent>
#include <QFile>
#include <QMimeData>
#include <QUrl>
#include <QImage>
#include <QScreen>
#include <QLabel>
#include <QMouseEvent>
#include <QTest>
#include <QTimer>
#include <QWheelEvent>

#include "backend.h"
#include "classlib/interfaces.h"
#include "window_driver.h"

namespace window_driver {

using namespace classlib;

namespace {

// Goes by the title, as the Qt overloads taking a TCompareWindow don't use that argument: the
// first visible top-level widget whose title starts with "Compare" is the one. It is null while
// none is shown, so those overloads need the window open.
QWidget* compareWidget()
{
    for (QWidget* window : QApplication::topLevelWidgets())
        if (window->isVisible() && window->windowTitle().startsWith("Compare"))
            return window;
    return nullptr;
}

// The compare window's children go by the names assistive technology reads.
QWidget* childNamed(const char* name)
{
    QWidget* window = compareWidget();
    if (!window)
        return nullptr;
    // findChildren goes down through the whole tree, so a child nested in a layout's inner widgets
    // is found too.
    for (QWidget* child : window->findChildren<QWidget*>())
        if (child->accessibleName() == name)
            return child;
    return nullptr;
}

// Both strings must match the accessible names letter for letter, or the result is null.
QWidget* sideOf(compare::Side side)
{
    return childNamed(side == compare::Side::source ? "Source picture" : "16-bit 5-6-5 picture");
}

// Keys go to the widget with the focus, as from a real keyboard, and to the compare window itself
// when nothing has it.
QWidget* keyTarget()
{
    QWidget* focus = QApplication::focusWidget();
    return focus ? focus : compareWidget();
}

}  // namespace

void start()
{
    CreateWidgetSet();
    Application->Initialize();
}

void processEvents()
{
    // Handling one event can post others, so several passes are made. Each ends when nothing is
    // waiting or after about 20 ms, which keeps the whole wait short.
    for (int i = 0; i < 5; ++i)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
}

void later(std::function<void()> action)
{
    // A zero timer fires only from an event loop, so this can be called before Run. With qApp as
    // its context the action is dropped if the application object goes first.
    QTimer::singleShot(0, qApp, std::move(action));
}

Rect outerFrame(const TForm& form)
{
    // frameGeometry counts the title bar and borders in; geometry would give the client area
    // alone.
    const QRect frame = widgetOf(form)->frameGeometry();
    return {frame.x(), frame.y(), frame.width(), frame.height()};
}

Rect placeInForm(const TControl& control)
{
    // geometry is relative to the parent widget, so this is a place in the form only for a control
    // whose parent is the form's client area.
    const QRect place = widgetOf(control)->geometry();
    return {place.x(), place.y(), place.width(), place.height()};
}

void press(TForm& form, Key key)
{
    QWidget* focus = QApplication::focusWidget();
    QTest::keyClick(focus ? focus : widgetOf(form),
                    key == Key::escape ? Qt::Key_Escape : key == Key::enter ? Qt::Key_Return : Qt::Key_Space);
}

void click(TBitBtn& button)
{
    // With no position given, QTest clicks the middle of the widget.
    QTest::mouseClick(widgetOf(button), Qt::LeftButton);
}

void choose(TMenuItem& item)
{
    // trigger does nothing on a disabled action, which is what the greyed item's test counts on.
    backendOf(item).action->trigger();
}

// Qt draws a dot for an action of an exclusive group.
Mark mark(const TMenuItem& item)
{
    const QAction* action = backendOf(item).action.get();
    const QActionGroup* group = action->actionGroup();
    // An action in no group, or in one that isn't strictly exclusive, counts as no radio item. A
    // ticked panel setting, for one, gives {false, true}.
    return {group && group->exclusionPolicy() == QActionGroup::ExclusionPolicy::Exclusive,
            action->isCheckable() && action->isChecked()};
}

namespace {

// Both events are sent, not posted, so the handler has run by the time this returns and `data` may
// live on the stack.
void dropOn(QWidget* window, const std::vector<std::string>& files)
{
    QList<QUrl> urls;
    for (const std::string& file : files)
        urls.append(QUrl::fromLocalFile(QFile::decodeName(file.c_str())));
    QMimeData data;
    data.setUrls(urls);
    const Qt::DropActions actions = Qt::CopyAction | Qt::MoveAction;
    QDragEnterEvent enter(QPoint(100, 100), actions, &data, Qt::LeftButton, Qt::NoModifier);
    // The enter event has to come first: Qt gives the drop to the widget that accepted the drag.
    QApplication::sendEvent(window, &enter);
    QDropEvent dropped(QPointF(100, 100), actions, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(window, &dropped);
}

}  // namespace

void drop(TCompareWindow&, const std::vector<std::string>& files)
{
    dropOn(compareWidget(), files);
}

Rect workArea()
{
    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    return {area.x(), area.y(), area.width(), area.height()};
}

Rect onScreen(const TControl& control)
{
    const QWidget* widget = widgetOf(control);
    // The widget's own 0, 0 mapped to the screen; the size beside it leaves out any window frame.
    const QPoint at = widget->mapToGlobal(QPoint());
    return {at.x(), at.y(), widget->width(), widget->height()};
}

Rect outerFrame(const TCompareWindow&)
{
    const QRect frame = compareWidget()->frameGeometry();
    return {frame.x(), frame.y(), frame.width(), frame.height()};
}

std::string title(const TCompareWindow&)
{
    return compareWidget()->windowTitle().toStdString();
}

void press(TCompareWindow&, Key key)
{
    QTest::keyClick(keyTarget(), key == Key::escape ? Qt::Key_Escape : key == Key::enter ? Qt::Key_Return : Qt::Key_Space);
}

void drop(TForm& form, const std::vector<std::string>& files)
{
    dropOn(widgetOf(form), files);
}

std::vector<std::uint32_t> grab(const TImage& image)
{
    // grab renders the widget afresh in device pixels: at a ratio of 2, a 320 × 240 area comes
    // back as 640 × 480.
    const QImage shown = widgetOf(image)->grab().toImage().convertToFormat(QImage::Format_RGB32);
    std::vector<std::uint32_t> pixels;
    for (int y = 0; y < shown.height(); ++y)
        for (int x = 0; x < shown.width(); ++x)
            pixels.push_back(shown.pixel(x, y) & 0xFFFFFF);
    return pixels;
}

void doubleClick(TImage& image)
{
    QTest::mouseDClick(widgetOf(image), Qt::LeftButton, {}, QPoint(10, 10));
}

Shown grab(const TCompareWindow&, compare::Side side)
{
    const QImage image = sideOf(side)->grab().toImage().convertToFormat(QImage::Format_RGB32);
    Shown shown;
    shown.width = image.width();
    shown.height = image.height();
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            shown.pixels.push_back(image.pixel(x, y) & 0xFFFFFF);
    return shown;
}

std::string statusLine(const TCompareWindow&)
{
    // The cast is unchecked: the widget of this name must be a QLabel.
    return static_cast<QLabel*>(childNamed("Pixel under the pointer"))->text().toStdString();
}

void type(TCompareWindow&, const std::string& text)
{
    // The target is looked up once, so all the characters go to the same widget even if one of
    // them moves the focus.
    QTest::keyClicks(keyTarget(), QString::fromStdString(text));
}

void pressCtrl(TCompareWindow&, char letter)
{
    // The letter must be a capital: 'W' - 'A' is 22, and Key_A + 22 is Key_W.
    QTest::keyClick(keyTarget(), static_cast<Qt::Key>(Qt::Key_A + (letter - 'A')), Qt::ControlModifier);
}

// The points given are device pixels, as grab gives them; Qt's events take logical ones.
void hover(TCompareWindow&, compare::Side side, int x, int y)
{
    QWidget* target = sideOf(side);
    // At a ratio of 2, device pixel 30, 20 becomes logical 15, 10.
    const QPointF at = QPointF(x, y) / target->devicePixelRatioF();
    // With no button held, Qt passes a move on only to a widget that has mouse tracking on.
    QMouseEvent move(QEvent::MouseMove, at, target->mapToGlobal(at), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(target, &move);
}

void wheel(TCompareWindow&, compare::Side side, int x, int y, int notches, bool ctrl)
{
    QWidget* target = sideOf(side);
    const QPointF at = QPointF(x, y) / target->devicePixelRatioF();
    // Qt counts 120 to a notch: 1 gives 120, -2 gives -240. Ctrl travels as the event's modifier,
    // so no key event is needed.
    QWheelEvent event(at, target->mapToGlobal(at), QPoint(), QPoint(0, notches * 120), Qt::NoButton,
                      ctrl ? Qt::ControlModifier : Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(target, &event);
}

}  // namespace window_driver
