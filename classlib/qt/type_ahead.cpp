#include "type_ahead.h"

#include <deque>

#include <QAbstractNativeEventFilter>
#include <QApplication>
#include <QByteArray>
#include <QEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QPointer>
#include <QString>
#include <QWindow>
#include <qpa/qwindowsysteminterface.h>

#ifdef QUILLMERE_XCB
#include <xcb/xcb.h>
#endif

#include "widgetset/widgetset.h"

// Keys typed ahead can be lost at three depths, each mended here:
// - the display server: a window that had the keyboard and hides leaves the
//   keyboard to its window manager, if there is one, which gives it on only
//   later, and without one to nobody; keys typed meanwhile go to whatever lies
//   under the pointer. So a closing dialog hands the keyboard on before it
//   hides; it is told it is closing first, whatever closes it.
// - Qt's reading of the server's events: a key the server sent to a window
//   that has since been hidden or destroyed is dropped. So such a key is
//   addressed to the window taking keys now.
// - Qt's delivery: keys read in one batch are delivered one after another,
//   so those that follow the key that closes a dialog are delivered to the
//   hidden dialog, or to a popup of it, and while the command that showed the
//   dialog is still running. So they are held until the command has ended,
//   and then sent on as if just typed, shortcuts and all, to the window
//   taking keys then.

namespace classlib {
namespace {

// The window last given the keyboard, until the toolkit knows of it.
QPointer<QWindow> g_keyboardOwner;

// Keys held for the window taking keys once the running command ends.
struct TypedKey {
    QEvent::Type type;
    int key;
    Qt::KeyboardModifiers modifiers;
    quint32 nativeScanCode;
    quint32 nativeVirtualKey;
    quint32 nativeModifiers;
    QString text;
    bool autoRepeat;
    ushort count;
};
std::deque<TypedKey> g_typedAhead;

QWindow* shown(QWindow* window)
{
    return window && window->isVisible() ? window : nullptr;
}

// The window a key goes to now: a modal window that is up takes it, as it
// would on Windows, then the window with the focus.
QWindow* windowTakingKeys()
{
    if (QWindow* modal = shown(QGuiApplication::modalWindow()))
        return modal;
    if (QWindow* focus = shown(QGuiApplication::focusWindow()))
        return focus;
    return shown(g_keyboardOwner);
}

// The widget whose window `window` is.
QWidget* widgetOf(const QWindow* window)
{
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (widget->windowHandle() == window)
            return widget;
    return nullptr;
}

// A window gone from the screen. A popup, such as a typed name's completions,
// hides and shows again as one types: it has gone only with the modal window
// it belonged to.
bool gone(const QWidget* top)
{
    if (top->windowType() == Qt::Popup)
        return !top->isVisible() && !shown(QGuiApplication::modalWindow());
    return !top->isVisible();
}

// The window a key event was addressed to, when that window has gone; else null.
QWindow* goneWindowOf(QObject* receiver)
{
    QWidget* top = nullptr;
    QWindow* window = qobject_cast<QWindow*>(receiver);
    if (window)
        top = widgetOf(window);
    else if (receiver->isWidgetType())
        top = static_cast<QWidget*>(receiver)->window();
    if (!top)
        return window && window->isTopLevel() && !window->isVisible() ? window : nullptr;
    return gone(top) ? top->windowHandle() : nullptr;
}

// Qt makes a window active only once the display server says it has the
// focus, and until then matches none of its shortcuts.
void makeActive(QWindow* window)
{
    QWidget* widget = widgetOf(window);
    if (widget && QApplication::activeWindow() != widget) {
        QT_WARNING_PUSH
        QT_WARNING_DISABLE_DEPRECATED
        QApplication::setActiveWindow(widget);
        QT_WARNING_POP
    }
}

// Keys wait while a command runs with nothing up to take them.
bool holdingKeys()
{
    return HandlerRunning() && !shown(QGuiApplication::modalWindow());
}

#ifdef QUILLMERE_XCB
xcb_connection_t* x11Connection()
{
    const auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    return x11 ? x11->connection() : nullptr;
}

// Is `id` the X window of one of our windows that is shown?
bool isShownWindow(xcb_window_t id)
{
    for (QWindow* window : QGuiApplication::allWindows())
        if (window->handle() && window->isVisible() && window->winId() == id)
            return true;
    return false;
}
#endif

class TypeAhead final : public QObject, public QAbstractNativeEventFilter {
public:
    // A key the X server sent to one of our windows that is no longer shown.
    bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr* /*result*/) override
    {
#ifdef QUILLMERE_XCB
        if (eventType != "xcb_generic_event_t")
            return false;
        auto* event = static_cast<xcb_generic_event_t*>(message);
        const int kind = event->response_type & 0x7f;
        if (kind != XCB_KEY_PRESS && kind != XCB_KEY_RELEASE)
            return false;
        auto* key = reinterpret_cast<xcb_key_press_event_t*>(event);  // a release has the same layout
        if (isShownWindow(key->event))
            return false;
        if (QWindow* target = windowTakingKeys()) {
            key->event = static_cast<xcb_window_t>(target->winId());
            makeActive(target);
        }
#else
        (void)eventType;
        (void)message;
#endif
        return false;
    }

    bool eventFilter(QObject* object, QEvent* event) override
    {
        switch (event->type()) {
        case QEvent::ShortcutOverride:
        case QEvent::KeyPress:
        case QEvent::KeyRelease:
            return handOn(object, static_cast<QKeyEvent*>(event));
        case QEvent::Close:
            handBack(object);
            return false;
        default:
            return false;
        }
    }

private:
    // A key delivered to a window that has gone is taken from it and sent on.
    // Qt first asks the gone window whether it takes the key's shortcut: it
    // does, so that no shortcut runs before the key's turn comes.
    static bool handOn(QObject* receiver, QKeyEvent* event)
    {
        if (!goneWindowOf(receiver))
            return false;
        if (event->type() == QEvent::ShortcutOverride) {
            event->accept();
            return true;
        }
        g_typedAhead.push_back({event->type(), event->key(), event->modifiers(), event->nativeScanCode(),
                                event->nativeVirtualKey(), event->nativeModifiers(), event->text(),
                                event->isAutoRepeat(), static_cast<ushort>(event->count())});
        if (!holdingKeys())
            deliverTypedAhead();
        return true;
    }

    // A modal window about to close, a dialog or message box of ours or Qt's
    // own question inside a file dialog, hands the keyboard back to the window
    // it was shown over before it is hidden.
    static void handBack(QObject* object)
    {
        if (!object->isWidgetType())
            return;
        auto* window = static_cast<QWidget*>(object);
        if (window->isWindow() && window->isModal() && window->isVisible() && window->parentWidget())
            handKeyboardTo(window->parentWidget()->window());
    }
};

}  // namespace

QWidget* windowWithKeyboard()
{
    if (QWidget* active = QApplication::activeWindow())
        return active;
    return shown(g_keyboardOwner) ? widgetOf(g_keyboardOwner) : nullptr;
}

void keepTypeAhead()
{
    static QPointer<TypeAhead> typeAhead;  // dies with the application
    if (typeAhead || !qApp)
        return;
    typeAhead = new TypeAhead;
    typeAhead->setParent(qApp);
    qApp->installNativeEventFilter(typeAhead);
    qApp->installEventFilter(typeAhead);
}

// Each key joins the toolkit's queue of input as if just typed, behind any
// input already there, so the order holds and its shortcut is looked for.
void deliverTypedAhead()
{
    while (!g_typedAhead.empty() && !holdingKeys()) {
        const TypedKey key = g_typedAhead.front();
        g_typedAhead.pop_front();
        QWindow* target = windowTakingKeys();
        if (!target)
            continue;
        makeActive(target);
        QWindowSystemInterface::handleExtendedKeyEvent(target, key.type, key.key, key.modifiers, key.nativeScanCode,
                                                       key.nativeVirtualKey, key.nativeModifiers, key.text,
                                                       key.autoRepeat, key.count);
    }
}

void handKeyboardTo(QWidget* window)
{
    QWindow* handle = window && window->isVisible() ? window->windowHandle() : nullptr;
    if (!handle)
        return;
    // A popup still open, such as a typed name's completions, belongs to the
    // window giving up the keyboard; left open, it would take the keys.
    for (QWidget* popup = QApplication::activePopupWidget(); popup;) {
        popup->close();
        QWidget* next = QApplication::activePopupWidget();
        popup = next != popup ? next : nullptr;
    }
    g_keyboardOwner = handle;
#ifdef QUILLMERE_XCB
    // Directly, not through a window manager: a client that has the focus may
    // give it to another of its windows, and this takes effect before the
    // closing window is unmapped.
    if (xcb_connection_t* connection = x11Connection()) {
        xcb_set_input_focus(connection, XCB_INPUT_FOCUS_PARENT, static_cast<xcb_window_t>(handle->winId()),
                            XCB_CURRENT_TIME);
        xcb_flush(connection);
    }
#endif
    handle->requestActivate();
}

}  // namespace classlib
