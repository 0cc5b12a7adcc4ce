/*
 * Shows a source picture and its 16-bit conversion side by side in a window of their own. Both
 * sides draw from one compare session and turn pointer and wheel events into inputs in device
 * pixels. The enclosing widget passes these and its own key presses to one controller, whose
 * response decides between a full refresh, a new status text and nothing. Size changes go to the
 * session before the repaint. The backend at the end makes the widget on the first show, and sizes
 * and places it whenever it is shown from hidden.
 */
#include <algorithm>
#include <cmath>
#include <functional>
#include <new>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <QDropEvent>
#include <QGridLayout>
#include <QImage>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QScreen>
#include <QShortcut>
#include <QWheelEvent>

#include "backend.h"
#include "classlib/controls.h"
#include "stretch.h"
#include "views/compare_input.h"
#include "views/compare_view.h"

namespace classlib {
namespace {

using compare::Input;
using compare::Response;
using compare::Session;
using compare::Side;

// The modifiers of a key or wheel event as the compare window's input has them.
void setModifiers(Input& input, Qt::KeyboardModifiers modifiers)
{
    // Meta counts as Alt here, so the controller sees either key as the same modifier.
    input.ctrl = modifiers & Qt::ControlModifier;
    input.shift = modifiers & Qt::ShiftModifier;
    input.alt = modifiers & (Qt::AltModifier | Qt::MetaModifier);
}

Rect rectOf(const QRect& r)
{
    return {r.x(), r.y(), r.width(), r.height()};
}

// The text of a shortcut as menu items give it: "Ctrl+O", "Ctrl+Shift+S".
QString shortCutText(const QKeyEvent& event)
{
    // Qt's codes for letters and digits equal their character codes, with letters in upper case,
    // so the code converts straight to the name, whether or not Shift is down. The function key
    // codes are consecutive: Key_F5 - Key_F1 + 1 gives "F5". Any other key gives an empty text,
    // which the caller takes as no shortcut.
    const int key = event.key();
    QString name;
    if ((key >= Qt::Key_A && key <= Qt::Key_Z) || (key >= Qt::Key_0 && key <= Qt::Key_9))
        name = QChar(key);
    else if (key >= Qt::Key_F1 && key <= Qt::Key_F24)
        name = QStringLiteral("F%1").arg(key - Qt::Key_F1 + 1);
    else
        return {};
    // The prefixes go on in a fixed order, whatever order the keys were pressed in, because the
    // result is looked up as text: "Ctrl+Shift+S", not "Shift+Ctrl+S".
    const Qt::KeyboardModifiers modifiers = event.modifiers();
    QString text;
    if (modifiers & Qt::ControlModifier)
        text += QStringLiteral("Ctrl+");
    if (modifiers & Qt::ShiftModifier)
        text += QStringLiteral("Shift+");
    if (modifiers & Qt::AltModifier)
        text += QStringLiteral("Alt+");
    return text + name;
}

// One side of the window. The session works in device pixels, so that at 1:1
// a picture pixel is a pixel of the screen whatever the scale factor.
class SideView final : public QWidget {
public:
    // `resized` follows a change of size; `input` takes the pointer's and the wheel's events.
    SideView(Session& session, Side side, std::function<void()> resized, std::function<void(const Input&)> input)
        : m_session(session), m_side(side), m_resized(std::move(resized)), m_input(std::move(input))
    {
        // The sides refuse the focus so that key presses keep going to the enclosing widget, which
        // handles them, even after a click on a picture.
        setFocusPolicy(Qt::NoFocus);
        // Without tracking, Qt reports moves only while a button is held, and the pixel under a
        // hovering pointer would go unreported.
        setMouseTracking(true);
        // Qt no longer clears the background before a paint, so paintEvent has to fill the exposed
        // area itself, on its failure path too.
        setAttribute(Qt::WA_OpaquePaintEvent);
        setMinimumSize(160, 120);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
        setAccessibleName(side == Side::source ? QObject::tr("Source picture") : QObject::tr("16-bit 5-6-5 picture"));
    }

    // The size the window opens with, in logical pixels.
    void setWanted(QSize size) { m_wanted = size; }
    // A default QSize is invalid, so 320 by 240 holds until setWanted is called.
    QSize sizeHint() const override { return m_wanted.isValid() ? m_wanted : QSize(320, 240); }

    // Keeps fractions: at a ratio of 1.5 the logical point (101, 40) becomes (151.5, 60).
    Point devicePoint(QPointF logical) const
    {
        return {logical.x() * devicePixelRatioF(), logical.y() * devicePixelRatioF()};
    }

protected:
    void paintEvent(QPaintEvent* event) override
    {
        QPainter painter(this);
        const qreal ratio = devicePixelRatioF();
        const QRect exposed = event->rect().intersected(rect());
        // The exposed area in device pixels, its origin rounded down and its size up. At a ratio
        // of 1.25, left 10 and width 101 give 12.5 and 126.25, so the image starts at 12 and is
        // 127 wide.
        const QRect device(static_cast<int>(std::floor(exposed.left() * ratio)),
                           static_cast<int>(std::floor(exposed.top() * ratio)),
                           static_cast<int>(std::ceil(exposed.width() * ratio)),
                           static_cast<int>(std::ceil(exposed.height() * ratio)));
        const QColor background = palette().color(QPalette::Mid);
        // Nothing may escape into the event loop: a failed paint draws the background.
        try {
            // QImage reports a failed allocation by being null, not by throwing; the throw brings
            // that case to the same fallback as a failure in the session.
            QImage image(device.size(), QImage::Format_RGB32);
            if (image.isNull())
                throw std::bad_alloc();
            PaintRegion region;
            region.x = device.x();
            region.y = device.y();
            region.width = device.width();
            region.height = device.height();
            region.pixels = reinterpret_cast<std::uint32_t*>(image.bits());
            // The stride counts pixels, not bytes: RGB32 takes four bytes a pixel, so a line of
            // 1200 bytes is 300.
            region.stride = image.bytesPerLine() / 4;
            m_session.paint(m_side, region, background.rgb());
            // Gives the image the widget's scale, so that drawImage puts one image pixel on one
            // device pixel instead of enlarging it. Dividing the origin by the ratio returns it to
            // the painter's logical units: 12 / 1.25 = 9.6.
            image.setDevicePixelRatio(ratio);
            painter.drawImage(QPointF(device.x() / ratio, device.y() / ratio), image);
        } catch (...) {
            painter.fillRect(exposed, background);
        }
        // Drawn after the picture or the fallback, and laid out in the whole widget, not the
        // exposed part, so a partial repaint breaks the lines at the same places.
        if (m_side == Side::converted && m_session.hasSource() && !m_session.hasConverted()) {
            painter.setPen(palette().color(QPalette::WindowText));
            painter.drawText(rect().adjusted(16, 16, -16, -16), Qt::AlignCenter | Qt::TextWordWrap,
                             QString::fromUtf8(Session::kNotConvertedText));
        }
    }

    void resizeEvent(QResizeEvent*) override { m_resized(); }

    void mousePressEvent(QMouseEvent* event) override
    {
        if (event->button() == Qt::LeftButton) {
            m_input(Input(Input::Type::press, devicePoint(event->position())));
            setCursor(Qt::ClosedHandCursor);
        }
    }

    void mouseReleaseEvent(QMouseEvent* event) override
    {
        if (event->button() == Qt::LeftButton) {
            m_input(Input(Input::Type::release));
            unsetCursor();
        }
    }

    void mouseMoveEvent(QMouseEvent* event) override
    {
        Input input(Input::Type::move, devicePoint(event->position()));
        // A move event has no button of its own, so the drag is read from the buttons held during
        // it.
        input.dragging = event->buttons() & Qt::LeftButton;
        m_input(input);
    }

    void leaveEvent(QEvent*) override { m_input(Input(Input::Type::leave)); }

    void wheelEvent(QWheelEvent* event) override
    {
        Input input(Input::Type::wheel, devicePoint(event->position()));
        setModifiers(input, event->modifiers());
        // Qt gives the turn in eighths of a degree, 120 for a usual wheel notch, positive when
        // turned away from the user.
        input.turnUp = event->angleDelta().y();
        input.turnLeft = event->angleDelta().x();
        input.pixelScale = devicePixelRatioF();
        m_input(input);
        // Accepting the event keeps it from going on to the parent widget.
        event->accept();
    }

private:
    Session& m_session;
    Side m_side;
    std::function<void()> m_resized;
    std::function<void(const Input&)> m_input;
    QSize m_wanted;
};

class CompareWidget final : public QWidget {
public:
    // Qt::Window makes this a top-level window although it has a parent; the parent still deletes
    // it when it is destroyed itself.
    CompareWidget(TCompareWindow& window, QWidget* owner)
        : QWidget(owner, Qt::Window), m_window(window), m_controller(window.Session())
    {
        setWindowTitle(QString::fromStdString(m_window.Title()));
        setFocusPolicy(Qt::StrongFocus);
        Session& session = m_window.Session();
        m_sourceCaption = new QLabel(tr("Source"), this);
        m_convertedCaption = new QLabel(this);
        // Both sides share these callbacks, so a resize of either recomputes the common view and
        // input on either reaches the one controller.
        const auto resized = [this] { sidesResized(); };
        const auto input = [this](const Input& event) { respond(m_controller.handle(event)); };
        m_source = new SideView(session, Side::source, resized, input);
        m_converted = new SideView(session, Side::converted, resized, input);
        m_status = new QLabel(this);
        m_status->setTextInteractionFlags(Qt::TextSelectableByMouse);
        m_status->setAccessibleName(tr("Pixel under the pointer"));
        auto* layout = new QGridLayout(this);
        layout->addWidget(m_sourceCaption, 0, 0);
        layout->addWidget(m_convertedCaption, 0, 1);
        layout->addWidget(m_source, 1, 0);
        layout->addWidget(m_converted, 1, 1);
        layout->addWidget(m_status, 2, 0, 1, 2);
        // Extra height goes to the row of pictures alone, and the equal column stretches share
        // extra width evenly, so the sides grow together.
        layout->setRowStretch(1, 1);
        layout->setColumnStretch(0, 1);
        layout->setColumnStretch(1, 1);
        // Shortcuts are matched before keyPressEvent, so these keys close the window without
        // reaching the controller. Closing just hides the widget, which keeps its state for the
        // next show.
        auto* close = new QShortcut(QKeySequence::Close, this);
        connect(close, &QShortcut::activated, this, &QWidget::close);
        auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
        connect(escape, &QShortcut::activated, this, &QWidget::close);
        refresh();
    }

    // Sizes the window for the pictures at the level that fits the screen and
    // puts it beside the window it belongs to, or over it clear of its button.
    void open()
    {
        const QRect available = (owner() ? owner()->screen() : screen())->availableGeometry();
        const Rect work = rectOf(available);
        // The size has to be settled before the place is sought, since frameSize() builds on it.
        // This first try uses the whole work area.
        fitSides(work);
        const QSize frame = frameSize();
        const Rect over = owner() ? rectOf(owner()->frameGeometry()) : work;
        const QWidget* button = ownerButton();
        const Rect kept = button ? rectOf(QRect(button->mapToGlobal(QPoint()), button->size())) : Rect{};
        // Empty when there is no room beside the owner. The window then goes over it, in the
        // region clear of the button, and is fitted again only if it is larger than that region.
        std::optional<Rect> place = compare::besideOwner({frame.width(), frame.height()}, over, work, kept);
        if (!place) {
            const Rect region = button ? compare::clearOf({frame.width(), frame.height()}, work, kept) : work;
            if (frame.width() > region.width || frame.height() > region.height)
                fitSides(region);
            // Measured again, because the second fit may have changed the size.
            const QSize fitted = frameSize();
            place = compare::placedWithin({fitted.width(), fitted.height()}, region, over);
        }
        move(place->left, place->top);
        refresh();
    }

    // The pictures, the view or the toggle changed.
    void refresh()
    {
        const Session& session = m_window.Session();
        setWindowTitle(QString::fromStdString(m_window.Title()));
        // Read again on each refresh, so a change in whether drops are taken shows once the window
        // is refreshed.
        setAcceptDrops(m_window.TakesDrops());
        m_convertedCaption->setText(QString::fromUtf8(session.convertedCaption()));
        m_status->setText(QString::fromUtf8(session.status()));
        // update() only schedules a paint, so several refreshes in a row can end in one.
        m_source->update();
        m_converted->update();
    }

protected:
    void keyPressEvent(QKeyEvent* event) override
    {
        Input input(Input::Type::key);
        setModifiers(input, event->modifiers());
        switch (event->key()) {
        case Qt::Key_Left: input.arrow = Input::Arrow::left; break;
        case Qt::Key_Right: input.arrow = Input::Arrow::right; break;
        case Qt::Key_Up: input.arrow = Input::Arrow::up; break;
        case Qt::Key_Down: input.arrow = Input::Arrow::down; break;
        default:
            // Takes the first code point, not the first UTF-16 unit, so a character stored as a
            // surrogate pair arrives whole.
            if (const QString text = event->text(); !text.isEmpty())
                input.character = text.toUcs4().value(0);
            break;
        }
        // The controller has first claim on a key. One it ignores is tried as a menu shortcut if
        // Ctrl, Alt or Meta is down, and goes to the default handling if no command runs.
        const Response response = m_controller.handle(input);
        if (response != Response::ignored)
            respond(response);
        else if (const QString shortCut = shortCutText(*event);
                 (input.ctrl || input.alt) && !shortCut.isEmpty() && m_window.RunShortCut(shortCut.toStdString()))
            event->accept();  // the main window's command, as its menu runs it
        else
            QWidget::keyPressEvent(event);
    }

    void hideEvent(QHideEvent* event) override
    {
        // Kept for the next open(), which runs while the window is hidden. An outer size of 816 by
        // 639 around an inner 800 by 600 leaves 16 by 39.
        m_frame = frameGeometry().size() - geometry().size();
        QWidget::hideEvent(event);
    }

    // Called for its effect on the event; the returned list is not used until the drop itself.
    void dragEnterEvent(QDragEnterEvent* event) override { takeDroppedFiles(event); }
    void dragMoveEvent(QDragMoveEvent* event) override { takeDroppedFiles(event); }

    // As a drop on the main window: let go while a dialog is up, and run once
    // the drop is over, so the program the files came from isn't kept waiting.
    void dropEvent(QDropEvent* event) override
    {
        // The files are read now because the event's data lasts only as long as this handler. The
        // queued call owns its list, and Qt discards the call if the widget is destroyed first.
        std::vector<std::string> files = takeDroppedFiles(event);
        if (files.empty())
            return;
        QMetaObject::invokeMethod(
            this, [this, files = std::move(files)] { m_window.DropFiles(files); }, Qt::QueuedConnection);
    }

private:
    QWidget* owner() const { return parentWidget(); }

    // The owner form's button, which the window leaves in sight.
    const QWidget* ownerButton() const
    {
        // The first bitmap button that has a widget is taken; widgetOf() reads through the handle,
        // so it must be checked first.
        if (const TComponent* form = m_window.Owner())
            for (const TComponent* component : form->Components())
                if (const auto* button = dynamic_cast<const TBitBtn*>(component); button && button->Handle())
                    return widgetOf(*button);
        return nullptr;
    }

    // The window's outer size, its frame included once the system has told it.
    QSize frameSize() const
    {
        // The frame is measured live while the window is visible, then taken from the last hide,
        // then borrowed from the owner. With none of these it stays invalid and the bare size is
        // returned.
        QSize frame = m_frame;
        if (isVisible())
            frame = frameGeometry().size() - geometry().size();
        else if (!frame.isValid() && owner())  // not shown yet: framed as the window it belongs to
            frame = owner()->frameGeometry().size() - owner()->geometry().size();
        return frame.isValid() ? size() + frame : size();
    }

    // Sizes the sides for the pictures at the level that fits `work`, a part
    // of the screen, and the window for them.
    void fitSides(const Rect& work)
    {
        const qreal ratio = devicePixelRatioF();
        // Room for two sides and what lies around them: captions, status, margins, the frame.
        const QMargins margins = layout()->contentsMargins();
        // The layout reports a negative spacing when it has no single value, which must not shrink
        // the total.
        const int spacing = std::max(0, static_cast<QGridLayout*>(layout())->horizontalSpacing());
        const int chromeWidth = margins.left() + margins.right() + spacing + 16;
        const int chromeHeight = margins.top() + margins.bottom() + 2 * m_status->sizeHint().height() +
                                 m_sourceCaption->sizeHint().height() + 64;
        // With 40 pixels taken up around the sides, a work area 1920 wide leaves (1920 - 40) / 2 =
        // 940 for each, or 1410 device pixels at a ratio of 1.5. The lower bound of 1 keeps the
        // room from being zero or negative on a tiny area.
        const Size room{static_cast<int>(std::max(1, (work.width - chromeWidth) / 2) * ratio),
                        static_cast<int>(std::max(1, work.height - chromeHeight) * ratio)};
        // The session answers in device pixels. Rounding up on the way back to logical ones keeps
        // the side from coming out too small: 1000 / 1.5 becomes 667.
        const Size side = m_window.Session().open(room);
        // A small picture still gets sides as large as the main window's areas.
        const QSize wanted = QSize(static_cast<int>(std::ceil(side.width / ratio)),
                                   static_cast<int>(std::ceil(side.height / ratio)))
                                 .expandedTo(QSize(320, 240));
        m_source->setWanted(wanted);
        m_converted->setWanted(wanted);
        // setWanted() doesn't tell the layout, so its cached hints are dropped and worked out
        // again before sizeHint() is read.
        layout()->invalidate();
        layout()->activate();
        resize(sizeHint());
    }

    void sidesResized()
    {
        // A view common to both sides can't be sized until both exist.
        if (!m_source || !m_converted)
            return;
        const qreal ratio = devicePixelRatioF();
        // The session has one size for both sides, so it gets the smaller width and height: 500 by
        // 400 and 501 by 400 give 500 by 400, which is 625 by 500 at a ratio of 1.25.
        const QSize logical = m_source->size().boundedTo(m_converted->size());
        m_window.Session().resize({static_cast<int>(logical.width() * ratio), static_cast<int>(logical.height() * ratio)});
        refresh();
    }

    void respond(Response response)
    {
        // A status response changes just the label, which spares repainting both pictures as the
        // pointer moves.
        if (response == Response::repaint)
            refresh();
        else if (response == Response::status)
            m_status->setText(QString::fromUtf8(m_window.Session().status()));
    }

    TCompareWindow& m_window;
    compare::Controller m_controller;
    QLabel* m_sourceCaption = nullptr;
    QLabel* m_convertedCaption = nullptr;
    SideView* m_source = nullptr;
    SideView* m_converted = nullptr;
    QLabel* m_status = nullptr;
    QSize m_frame;  // the window manager's frame, as it was when last shown
};

// Ties a TCompareWindow to its widget. The form's window may delete the widget first as its
// parent; the QPointer then turns null, so the destructor deletes nothing and a later show() makes
// a new one.
struct QtCompareWindow final : TCompareWindow::Backend {
    explicit QtCompareWindow(TCompareWindow& w) : window(w) {}
    ~QtCompareWindow() override { delete widget.data(); }

    void picturesChanged() override
    {
        // Before the first show there is nothing to refresh; a new widget reads the session's
        // current state when it is made.
        if (widget)
            widget->refresh();
    }

    void show() override
    {
        if (!widget) {
            // Owned by the form's window, so it goes when the program does.
            auto* form = dynamic_cast<TControl*>(window.Owner());
            // Without an owner control that has a widget, the window gets no parent and is deleted
            // by this backend alone.
            widget = new CompareWidget(window, form && form->Handle() ? widgetOf(*form)->window() : nullptr);
        }
        // A window already on screen keeps its size, place and view and is just brought to the
        // front. A hidden one is fitted and moved before it is shown, so it doesn't appear in the
        // wrong place first.
        if (!widget->isVisible())
            widget->open();
        widget->show();
        widget->raise();
        widget->activateWindow();
    }

    bool visible() const override { return widget && widget->isVisible(); }

    TCompareWindow& window;
    QPointer<CompareWidget> widget;
};

}  // namespace

std::unique_ptr<TCompareWindow::Backend> createQtCompareWindow(TCompareWindow& window)
{
    return std::make_unique<QtCompareWindow>(window);
}

}  // namespace classlib
