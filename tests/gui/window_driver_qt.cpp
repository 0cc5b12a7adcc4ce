// The window tests' driver on Qt's offscreen platform.
#include <QApplication>
#include <QDropEvent>
#include <QFile>
#include <QMimeData>
#include <QUrl>
#include <QImage>
#include <QTest>
#include <QTimer>

#include "backend.h"
#include "window_driver.h"

namespace window_driver {

using namespace classlib;

void start()
{
    Application->Initialize();
}

void processEvents()
{
    // Handling one event can post others, so several rounds are run, each given at most about 20
    // milliseconds.
    for (int i = 0; i < 5; ++i)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
}

void later(std::function<void()> action)
{
    // The zero timer fires from the event loop, never inside this call, so the action waits until
    // a loop runs.
    QTimer::singleShot(0, qApp, std::move(action));
}

Rect outerFrame(const TForm& form)
{
    const QRect frame = widgetOf(form)->frameGeometry();
    return {frame.x(), frame.y(), frame.width(), frame.height()};
}

Rect placeInForm(const TControl& control)
{
    // Relative to the parent widget, unlike the frame above, which is in screen coordinates.
    const QRect place = widgetOf(control)->geometry();
    return {place.x(), place.y(), place.width(), place.height()};
}

void press(TForm& form, Key key)
{
    // Keys go to the widget with the focus, as real typing does, and to the form's own widget if
    // none has it.
    QWidget* focus = QApplication::focusWidget();
    QTest::keyClick(focus ? focus : widgetOf(form), key == Key::enter ? Qt::Key_Return : Qt::Key_Space);
}

void click(TBitBtn& button)
{
    QTest::mouseClick(widgetOf(button), Qt::LeftButton);
}

void choose(TMenuItem& item)
{
    // Triggering a disabled action does nothing, so a greyed item stays silent here too.
    backendOf(item).action->trigger();
}

void drop(TForm& form, const std::vector<std::string>& files)
{
    QList<QUrl> urls;
    for (const std::string& file : files)
        urls.append(QUrl::fromLocalFile(QFile::decodeName(file.c_str())));
    QMimeData data;
    data.setUrls(urls);
    QWidget* window = widgetOf(form);
    const Qt::DropActions actions = Qt::CopyAction | Qt::MoveAction;
    QDragEnterEvent enter(QPoint(100, 100), actions, &data, Qt::LeftButton, Qt::NoModifier);
    // Both events are delivered before sendEvent returns, so the data can live on the stack.
    QApplication::sendEvent(window, &enter);
    QDropEvent dropped(QPointF(100, 100), actions, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(window, &dropped);
}

std::vector<std::uint32_t> grab(const TImage& image)
{
    // The format fixes the layout as 0xffRRGGBB; the mask below then drops the top byte.
    const QImage shown = widgetOf(image)->grab().toImage().convertToFormat(QImage::Format_RGB32);
    std::vector<std::uint32_t> pixels;
    for (int y = 0; y < shown.height(); ++y)
        for (int x = 0; x < shown.width(); ++x)
            pixels.push_back(shown.pixel(x, y) & 0xFFFFFF);
    return pixels;
}

}  // namespace window_driver
