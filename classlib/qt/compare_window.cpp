#include <algorithm>
#include <cmath>
#include <functional>
#include <new>
#include <optional>
#include <utility>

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
#include "stretch.h"
#include "views/compare_view.h"

namespace classlib {
namespace {

using compare::Session;
using compare::Side;

// One side of the window. The session works in device pixels, so that at 1:1
// a picture pixel is a pixel of the screen whatever the scale factor.
class SideView final : public QWidget {
public:
    // `resized` follows a change of size, `moved` one of the view (true) or of the pointer alone (false).
    SideView(Session& session, Side side, std::function<void()> resized, std::function<void(bool)> moved)
        : m_session(session), m_side(side), m_resized(std::move(resized)), m_moved(std::move(moved))
    {
        setFocusPolicy(Qt::NoFocus);
        setMouseTracking(true);
        setAttribute(Qt::WA_OpaquePaintEvent);
        setMinimumSize(160, 120);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
        setAccessibleName(side == Side::source ? QObject::tr("Source picture") : QObject::tr("16-bit 5-6-5 picture"));
    }

    // The size the window opens with, in logical pixels.
    void setWanted(QSize size) { m_wanted = size; }
    QSize sizeHint() const override { return m_wanted.isValid() ? m_wanted : QSize(320, 240); }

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
        const QRect device(static_cast<int>(std::floor(exposed.left() * ratio)),
                           static_cast<int>(std::floor(exposed.top() * ratio)),
                           static_cast<int>(std::ceil(exposed.width() * ratio)),
                           static_cast<int>(std::ceil(exposed.height() * ratio)));
        const QColor background = palette().color(QPalette::Mid);
        // Nothing may escape into the event loop: a failed paint draws the background.
        try {
            QImage image(device.size(), QImage::Format_RGB32);
            if (image.isNull())
                throw std::bad_alloc();
            PaintRegion region;
            region.x = device.x();
            region.y = device.y();
            region.width = device.width();
            region.height = device.height();
            region.pixels = reinterpret_cast<std::uint32_t*>(image.bits());
            region.stride = image.bytesPerLine() / 4;
            m_session.paint(m_side, region, background.rgb());
            image.setDevicePixelRatio(ratio);
            painter.drawImage(QPointF(device.x() / ratio, device.y() / ratio), image);
        } catch (...) {
            painter.fillRect(exposed, background);
        }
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
            m_dragFrom = devicePoint(event->position());
            setCursor(Qt::ClosedHandCursor);
        }
    }

    void mouseReleaseEvent(QMouseEvent* event) override
    {
        if (event->button() == Qt::LeftButton) {
            m_dragFrom.reset();
            unsetCursor();
        }
    }

    void mouseMoveEvent(QMouseEvent* event) override
    {
        const Point at = devicePoint(event->position());
        bool repaint = false;
        if (m_dragFrom && (event->buttons() & Qt::LeftButton)) {
            repaint = m_session.pan(at.x - m_dragFrom->x, at.y - m_dragFrom->y);
            m_dragFrom = at;
        }
        const bool moved = m_session.pointerAt(at);
        if (repaint || moved)
            m_moved(repaint);
    }

    void leaveEvent(QEvent*) override
    {
        if (m_session.pointerAt(std::nullopt))
            m_moved(false);
    }

    void wheelEvent(QWheelEvent* event) override
    {
        const Point at = devicePoint(event->position());
        m_session.pointerAt(at);
        bool repaint = false;
        if (event->modifiers() & Qt::ControlModifier) {
            // Whole notches only; a touchpad's small steps add up to one.
            m_wheel += event->angleDelta().y();
            const int steps = m_wheel / 120;
            m_wheel -= steps * 120;
            if (steps != 0)
                repaint = m_session.zoomBy(steps, at);
        } else {
            const QPoint delta = event->angleDelta();
            const double ratio = devicePixelRatioF();
            // Shift turns the wheel sideways, as in most viewers.
            if (event->modifiers() & Qt::ShiftModifier)
                repaint = m_session.pan(delta.y() / 2.0 * ratio, 0);
            else
                repaint = m_session.pan(delta.x() / 2.0 * ratio, delta.y() / 2.0 * ratio);
        }
        m_moved(repaint);
        event->accept();
    }

private:
    Session& m_session;
    Side m_side;
    std::function<void()> m_resized;
    std::function<void(bool)> m_moved;
    std::optional<Point> m_dragFrom;
    QSize m_wanted;
    int m_wheel = 0;
};

class CompareWidget final : public QWidget {
public:
    CompareWidget(TCompareWindow& window, QWidget* owner) : QWidget(owner, Qt::Window), m_window(window)
    {
        setWindowTitle(tr("Compare"));
        setFocusPolicy(Qt::StrongFocus);
        Session& session = m_window.Session();
        m_sourceCaption = new QLabel(tr("Source"), this);
        m_convertedCaption = new QLabel(this);
        const auto resized = [this] { sidesResized(); };
        const auto moved = [this](bool repaint) { viewChanged(repaint); };
        m_source = new SideView(session, Side::source, resized, moved);
        m_converted = new SideView(session, Side::converted, resized, moved);
        m_status = new QLabel(this);
        m_status->setTextInteractionFlags(Qt::TextSelectableByMouse);
        m_status->setAccessibleName(tr("Pixel under the pointer"));
        auto* layout = new QGridLayout(this);
        layout->addWidget(m_sourceCaption, 0, 0);
        layout->addWidget(m_convertedCaption, 0, 1);
        layout->addWidget(m_source, 1, 0);
        layout->addWidget(m_converted, 1, 1);
        layout->addWidget(m_status, 2, 0, 1, 2);
        layout->setRowStretch(1, 1);
        layout->setColumnStretch(0, 1);
        layout->setColumnStretch(1, 1);
        auto* close = new QShortcut(QKeySequence::Close, this);
        connect(close, &QShortcut::activated, this, &QWidget::close);
        refresh();
    }

    // Sizes the window for the pictures at the level that fits the screen.
    void open()
    {
        const QRect available = (owner() ? owner()->screen() : screen())->availableGeometry();
        const qreal ratio = devicePixelRatioF();
        // Room for two sides and what lies around them: captions, status, margins, the frame.
        const QMargins margins = layout()->contentsMargins();
        const int spacing = std::max(0, static_cast<QGridLayout*>(layout())->horizontalSpacing());
        const int chromeWidth = margins.left() + margins.right() + spacing + 16;
        const int chromeHeight = margins.top() + margins.bottom() + 2 * m_status->sizeHint().height() +
                                 m_sourceCaption->sizeHint().height() + 64;
        const Size room{static_cast<int>((available.width() - chromeWidth) / 2 * ratio),
                                 static_cast<int>((available.height() - chromeHeight) * ratio)};
        const Size side = m_window.Session().open(room);
        // A small picture still gets sides as large as the main window's areas.
        const QSize wanted = QSize(static_cast<int>(std::ceil(side.width / ratio)),
                                   static_cast<int>(std::ceil(side.height / ratio)))
                                 .expandedTo(QSize(320, 240));
        m_source->setWanted(wanted);
        m_converted->setWanted(wanted);
        layout()->invalidate();
        layout()->activate();
        resize(sizeHint());
        // Over the window it belongs to, kept on the screen.
        QRect frame(QPoint(), size());
        frame.moveCenter(owner() ? owner()->geometry().center() : available.center());
        frame.moveLeft(std::clamp(frame.left(), available.left(), std::max(available.left(), available.right() - frame.width())));
        frame.moveTop(std::clamp(frame.top(), available.top(), std::max(available.top(), available.bottom() - frame.height())));
        move(frame.topLeft());
        refresh();
    }

    // The pictures, the view or the toggle changed.
    void refresh()
    {
        const Session& session = m_window.Session();
        m_convertedCaption->setText(session.difference() ? tr("Largest channel loss (white: 7 of 255)")
                                                         : tr("16-bit 5-6-5"));
        m_status->setText(QString::fromUtf8(session.status()));
        m_source->update();
        m_converted->update();
    }

protected:
    void keyPressEvent(QKeyEvent* event) override
    {
        using compare::Key;
        std::optional<Key> key;
        switch (event->key()) {
        case Qt::Key_Plus:
        case Qt::Key_Equal: key = Key::zoomIn; break;
        case Qt::Key_Minus: key = Key::zoomOut; break;
        case Qt::Key_1: key = Key::actualSize; break;
        case Qt::Key_Left: key = Key::left; break;
        case Qt::Key_Right: key = Key::right; break;
        case Qt::Key_Up: key = Key::up; break;
        case Qt::Key_Down: key = Key::down; break;
        case Qt::Key_D: key = Key::difference; break;
        default: break;
        }
        if (!key || (event->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier))) {
            QWidget::keyPressEvent(event);
            return;
        }
        if (m_window.Session().key(*key))
            refresh();
    }

private:
    QWidget* owner() const { return parentWidget(); }

    void sidesResized()
    {
        if (!m_source || !m_converted)
            return;
        const qreal ratio = devicePixelRatioF();
        const QSize logical = m_source->size().boundedTo(m_converted->size());
        m_window.Session().resize({static_cast<int>(logical.width() * ratio), static_cast<int>(logical.height() * ratio)});
        refresh();
    }

    void viewChanged(bool repaint)
    {
        if (repaint) {
            refresh();
            return;
        }
        m_status->setText(QString::fromUtf8(m_window.Session().status()));
    }

    TCompareWindow& m_window;
    QLabel* m_sourceCaption = nullptr;
    QLabel* m_convertedCaption = nullptr;
    SideView* m_source = nullptr;
    SideView* m_converted = nullptr;
    QLabel* m_status = nullptr;
};

struct QtCompareWindow final : TCompareWindow::Backend {
    explicit QtCompareWindow(TCompareWindow& w) : window(w) {}
    ~QtCompareWindow() override { delete widget.data(); }

    void picturesChanged() override
    {
        if (widget)
            widget->refresh();
    }

    void show() override
    {
        if (!widget) {
            // Owned by the form's window, so it goes when the program does.
            auto* form = dynamic_cast<TControl*>(window.Owner());
            widget = new CompareWidget(window, form && form->Handle() ? widgetOf(*form)->window() : nullptr);
        }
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
