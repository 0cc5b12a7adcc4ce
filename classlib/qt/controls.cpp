#include <QGuiApplication>
#include <QKeySequence>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QPushButton>

#include "backend.h"
#include "pixel_data.h"
#include "stretch.h"

namespace classlib {

WidgetHandle::~WidgetHandle()
{
    delete widget.data();
}

void WidgetHandle::parentChanged()
{
    TWinControl* parent = control.Parent();
    auto* parentHandle = parent ? static_cast<WidgetHandle*>(parent->Handle()) : nullptr;
    widget->setParent(parentHandle ? parentHandle->client() : nullptr);
    widget->setGeometry(control.Left(), control.Top(), control.Width(), control.Height());
    if (parent)
        widget->show();
}

void WidgetHandle::boundsChanged()
{
    widget->setGeometry(control.Left(), control.Top(), control.Width(), control.Height());
}

void WidgetHandle::accessibleTextChanged()
{
    widget->setAccessibleName(toQt(control.AccessibleName()));
    widget->setAccessibleDescription(toQt(control.AccessibleDescription()));
}

bool WidgetHandle::focused() const
{
    return widget->hasFocus();
}

void WidgetHandle::setFocus()
{
    widget->setFocus(Qt::OtherFocusReason);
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

    void mouseDoubleClickEvent(QMouseEvent* event) override
    {
        if (event->button() == Qt::LeftButton)
            DispatchEvent([this](TObject*) { m_image.DblClick(); }, &m_image);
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

struct ImageHandle final : WidgetHandle {
    using WidgetHandle::WidgetHandle;
    void pictureChanged() override { widget->update(); }
};

struct ButtonHandle final : WidgetHandle {
    using WidgetHandle::WidgetHandle;
    void captionChanged() override
    {
        static_cast<QPushButton*>(widget.data())->setText(toQt(static_cast<TBitBtn&>(control).Caption()));
    }
};

}  // namespace

std::unique_ptr<ControlHandle> createQtImage(TImage& image)
{
    return std::make_unique<ImageHandle>(image, new ImageWidget(image));
}

std::unique_ptr<ControlHandle> createQtButton(TBitBtn& button)
{
    auto* widget = new QPushButton();
    widget->setFocusPolicy(Qt::StrongFocus);
    // Enter presses the focused button, as Space does, even outside a dialog.
    widget->setAutoDefault(true);
    QObject::connect(widget, &QPushButton::clicked,
                     [&button] { DispatchEvent([&button](TObject*) { button.Click(); }, &button); });
    return std::make_unique<ButtonHandle>(button, widget);
}

namespace {

// The marks of `parent`'s items as the class library has them.
void showChecks(const TMenuItem& parent)
{
    for (int i = 0; i < parent.Count(); ++i)
        backendOf(*parent.Items(i)).action->setChecked(parent.Items(i)->Checked());
}

}  // namespace

QtMenuItem::QtMenuItem(TMenuItem& i) : item(i), action(std::make_unique<QAction>())
{
    QObject::connect(action.get(), &QAction::triggered, [this] {
        // Qt toggles a checkable action before it tells; the item's own Click
        // decides its mark (AutoCheck), so Qt's guess is taken back first.
        if (item.Parent())
            showChecks(*item.Parent());
        DispatchEvent([this](TObject*) { item.Click(); }, &item);
    });
}

QtMenuItem::~QtMenuItem()
{
    delete menu.data();
}

QActionGroup* QtMenuItem::radioGroup(int groupIndex)
{
    std::unique_ptr<QActionGroup>& group = groups[groupIndex];
    if (!group) {
        group = std::make_unique<QActionGroup>(nullptr);
        group->setExclusionPolicy(QActionGroup::ExclusionPolicy::Exclusive);
    }
    return group.get();
}

void QtMenuItem::changed()
{
    // A separator's "-" would be drawn as a label beside the line.
    action->setText(item.IsLine() ? QString() : toQt(item.Caption()));
    action->setSeparator(item.IsLine());
    action->setEnabled(item.Enabled());
    action->setShortcut(QKeySequence::fromString(toQt(item.ShortCut()), QKeySequence::PortableText));
    // Radio items show their dot by lying in an exclusive group.
    QActionGroup* group = item.RadioItem() && item.Parent() ? backendOf(*item.Parent()).radioGroup(item.GroupIndex())
                                                            : nullptr;
    if (action->actionGroup() != group)
        action->setActionGroup(group);
    action->setCheckable(item.Checked() || item.RadioItem() || item.AutoCheck());
    action->setChecked(item.Checked());
    if (menu) {
        menu->setTitle(toQt(item.Caption()));
        menu->setEnabled(item.Enabled());
    }
}

}  // namespace classlib
