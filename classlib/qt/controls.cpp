#include <algorithm>

#include <QGuiApplication>
#include <QKeySequence>
#include <QPaintEvent>
#include <QPainter>
#include <QPushButton>

#include "backend.h"
#include "pixel_data.h"
#include "stretch.h"

namespace classlib {

ControlHandle::~ControlHandle()
{
    delete widget.data();
}

TControl::TControl(TComponent* owner, std::unique_ptr<ControlHandle> handle)
    : TComponent(owner), m_handle(std::move(handle))
{
}

TControl::~TControl() = default;

void TControl::SetBounds(int left, int top, int width, int height)
{
    m_left = left;
    m_top = top;
    m_width = std::max(width, 0);
    m_height = std::max(height, 0);
    widgetOf(*this)->setGeometry(m_left, m_top, m_width, m_height);
}

void TControl::SetParent(TWinControl* parent)
{
    m_parent = parent;
    QWidget* w = widgetOf(*this);
    w->setParent(parent ? parent->Handle().client() : nullptr);
    w->setGeometry(m_left, m_top, m_width, m_height);
    if (parent)
        w->show();
}

void TControl::SetAccessibleName(std::string name)
{
    m_accessibleName = std::move(name);
    widgetOf(*this)->setAccessibleName(toQt(m_accessibleName));
}

void TControl::SetAccessibleDescription(std::string description)
{
    m_accessibleDescription = std::move(description);
    widgetOf(*this)->setAccessibleDescription(toQt(m_accessibleDescription));
}

bool TWinControl::Focused() const
{
    return widgetOf(*this)->hasFocus();
}

void TWinControl::SetFocus()
{
    widgetOf(*this)->setFocus(Qt::OtherFocusReason);
}

namespace {

// Paints a TImage's picture, reading only the source pixels that land on the
// device pixels being repainted.
class ImageWidget final : public QWidget {
public:
    explicit ImageWidget(TImage& image) : m_image(image)
    {
        setFocusPolicy(Qt::NoFocus);
    }

protected:
    void paintEvent(QPaintEvent* event) override
    {
        // Nothing may escape into the event loop, and a box from a paint would
        // come back with every repaint: a failed paint just draws nothing.
        try {
            paint(event->rect());
        } catch (...) {
        }
    }

private:
    void paint(const QRect& rectangle)
    {
        TPicture* picture = m_image.Picture();
        if (!picture->HasPicture())
            return;
        const std::shared_ptr<const PixelData> pixels = picture->Bitmap()->Pixels();
        if (!pixels || pixels->width <= 0 || pixels->height <= 0)
            return;

        const qreal ratio = devicePixelRatioF();
        const auto device = [ratio](int logical) { return static_cast<int>(logical * ratio + 0.5); };
        const int dstWidth = device(m_image.Stretch() ? width() : pixels->width);
        const int dstHeight = device(m_image.Stretch() ? height() : pixels->height);
        const QRect exposed = rectangle.intersected(rect());
        const QRect target(device(exposed.left()), device(exposed.top()), device(exposed.width()),
                           device(exposed.height()));
        const QRect drawn = target.intersected(QRect(0, 0, dstWidth, dstHeight));
        if (drawn.isEmpty())
            return;

        QImage image(drawn.size(), QImage::Format_RGB32);
        if (image.isNull())
            return;
        PaintRegion region;
        region.x = drawn.x();
        region.y = drawn.y();
        region.width = drawn.width();
        region.height = drawn.height();
        region.pixels = reinterpret_cast<std::uint32_t*>(image.bits());
        region.stride = image.bytesPerLine() / 4;
        // Few display colours: blend, as a halftone would, rather than show stray pixels.
        const bool smooth = depth() <= 8 && depth() < pixels->bitsPerPixel;
        paintStretched(*pixels, dstWidth, dstHeight, region, smooth);
        image.setDevicePixelRatio(ratio);

        QPainter painter(this);
        painter.drawImage(QPointF(drawn.x() / ratio, drawn.y() / ratio), image);
    }

    TImage& m_image;
};

}  // namespace

TImage::TImage(TComponent* owner)
    : TControl(owner, std::make_unique<ControlHandle>(nullptr)), m_picture(std::make_unique<TPicture>())
{
    Handle().widget = new ImageWidget(*this);
    m_picture->OnChange = [this](TObject*) { widgetOf(*this)->update(); };
}

TImage::~TImage() = default;

void TImage::SetStretch(bool stretch)
{
    m_stretch = stretch;
    widgetOf(*this)->update();
}

TBitBtn::TBitBtn(TComponent* owner) : TWinControl(owner, std::make_unique<ControlHandle>(nullptr))
{
    auto* button = new QPushButton();
    button->setFocusPolicy(Qt::StrongFocus);
    // Enter presses the focused button, as Space does, even outside a dialog.
    button->setAutoDefault(true);
    QObject::connect(button, &QPushButton::clicked,
                     [this] { DispatchEvent([this](TObject*) { Click(); }, this); });
    Handle().widget = button;
}

TBitBtn::~TBitBtn() = default;

void TBitBtn::SetCaption(std::string caption)
{
    m_caption = std::move(caption);
    static_cast<QPushButton*>(widgetOf(*this))->setText(toQt(m_caption));
}

void TBitBtn::Click()
{
    if (OnClick)
        OnClick(this);
}

TMenuItem::TMenuItem(TComponent* owner) : TComponent(owner), m_backend(std::make_unique<Backend>())
{
    m_backend->action = std::make_unique<QAction>();
    QObject::connect(m_backend->action.get(), &QAction::triggered,
                     [this] { DispatchEvent([this](TObject*) { Click(); }, this); });
}

TMenuItem::~TMenuItem()
{
    for (TMenuItem* item : m_items)
        item->m_parent = nullptr;
    if (m_parent)
        m_parent->remove(this);
    delete m_backend->menu.data();
}

void TMenuItem::SetCaption(std::string caption)
{
    m_caption = std::move(caption);
    // A separator's "-" would be drawn as a label beside the line.
    m_backend->action->setText(IsLine() ? QString() : toQt(m_caption));
    m_backend->action->setSeparator(IsLine());
    if (m_backend->menu)
        m_backend->menu->setTitle(toQt(m_caption));
}

void TMenuItem::SetEnabled(bool enabled)
{
    m_enabled = enabled;
    m_backend->action->setEnabled(enabled);
    if (m_backend->menu)
        m_backend->menu->setEnabled(enabled);
}

void TMenuItem::SetShortCut(std::string shortCut)
{
    const QKeySequence keys = QKeySequence::fromString(toQt(shortCut), QKeySequence::PortableText);
    if (!shortCut.empty() && (keys.count() != 1 || keys[0].key() == Qt::Key_unknown))
        throw Exception("Unknown shortcut " + shortCut);
    m_shortCut = std::move(shortCut);
    m_backend->action->setShortcut(keys);
}

void TMenuItem::Add(TMenuItem* item)
{
    if (!item || item == this)
        throw Exception("A menu item cannot hold itself");
    if (item->m_parent)
        item->m_parent->remove(item);
    m_items.push_back(item);
    item->m_parent = this;
}

void TMenuItem::remove(TMenuItem* item) noexcept
{
    std::erase(m_items, item);
}

void TMenuItem::Click()
{
    if (OnClick)
        OnClick(this);
}

TMainMenu::TMainMenu(TComponent* owner) : TComponent(owner), m_items(new TMenuItem(this)) {}

TMainMenu::~TMainMenu() = default;

// Without an application object there is no cursor to change.
TBusyCursor::TBusyCursor() : m_shown(qGuiApp != nullptr)
{
    if (m_shown)
        QGuiApplication::setOverrideCursor(Qt::WaitCursor);
}

TBusyCursor::~TBusyCursor()
{
    if (m_shown)
        QGuiApplication::restoreOverrideCursor();
}

}  // namespace classlib
