#include "open_picture_dialog_pane.h"

#include <algorithm>
#include <optional>

#include <QFile>
#include <QGuiApplication>
#include <QImageReader>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>

#include "metafile_reader.h"

namespace classlib {

namespace {

// Icons come through Qt's reader; only the pixels shown are ever asked for.
std::optional<preview::Picture> readIcon(const std::string& path)
{
    QImageReader reader(QFile::decodeName(path.c_str()));
    const QImage image = reader.read();
    if (image.isNull())
        return std::nullopt;
    return preview::Picture{{image.width(), image.height()}, [image](int x, int y) { return image.pixel(x, y); }};
}

// The room the Preview window takes at most on the largest screen: the
// largest a bitmap is read for the pane.
Size previewRoom()
{
    QSize room;
    for (const QScreen* screen : QGuiApplication::screens())
        room = room.expandedTo(screen->availableGeometry().size() * 3 / 4);
    return room.isEmpty() ? preview::kDefaultRoom : Size{room.width(), room.height()};
}

// The larger preview: a look, then back to the dialog with the keys that end a dialog.
class PreviewWindow final : public QWidget {
public:
    explicit PreviewWindow(QWidget* owner) : QWidget(owner, Qt::Window) {}

protected:
    void keyPressEvent(QKeyEvent* event) override
    {
        const int key = event->key();
        if (key == Qt::Key_Escape || key == Qt::Key_Return || key == Qt::Key_Enter)
            close();
        else
            QWidget::keyPressEvent(event);
    }
};

}  // namespace

PictureView::PictureView(const preview::PicturePreview& preview, QWidget* parent, bool enlarge)
    : QWidget(parent), m_preview(preview), m_enlarge(enlarge)
{
    setMinimumSize(160, 160);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
}

void PictureView::pictureChanged()
{
    m_scaled = QImage();
    update();
}

void PictureView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    const preview::Picture* picture = m_preview.picture();
    const Rect rect = m_enlarge || !picture ? m_preview.imageRect({width(), height()})
                                            : preview::shownRect(picture->size, {width(), height()});
    if (!picture || rect.empty()) {
        painter.drawText(this->rect(), Qt::AlignCenter, QString::fromUtf8(m_preview.placeholder()));
        return;
    }
    if (m_scaled.width() != rect.width || m_scaled.height() != rect.height) {
        // Nothing may escape into the event loop: a failed paint draws nothing.
        try {
            m_scaled = QImage(rect.width, rect.height, QImage::Format_ARGB32);
            if (m_scaled.isNull())
                return;
            sampleScaled(*picture, {rect.width, rect.height}, reinterpret_cast<std::uint32_t*>(m_scaled.bits()),
                         m_scaled.bytesPerLine() / 4);
        } catch (...) {
            m_scaled = QImage();
            return;
        }
    }
    painter.drawImage(rect.left, rect.top, m_scaled);
}

PicturePane::PicturePane(QWidget* parent)
    : QWidget(parent),
      m_preview(readIcon, preview::bitmapReader(previewRoom()), readMetafile),
      m_caption(new QLabel(this)),
      m_view(new PictureView(m_preview, this)),
      m_previewButton(new QPushButton(tr("Preview"), this))
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_caption);
    layout->addWidget(m_view, 1);
    layout->addWidget(m_previewButton, 0, Qt::AlignRight);
    connect(m_previewButton, &QPushButton::clicked, this, &PicturePane::openPreviewWindow);
    showFile({});
}

void PicturePane::showFile(const QString& path)
{
    if (path.isEmpty())
        m_preview.clear();
    else
        m_preview.select(QFile::encodeName(path).toStdString());
    m_caption->setText(QString::fromUtf8(m_preview.caption()));
    m_previewButton->setEnabled(m_preview.hasPicture());
    m_view->pictureChanged();
    if (m_windowView)
        m_windowView->pictureChanged();
}

QString PicturePane::caption() const
{
    return m_caption->text();
}

void PicturePane::openPreviewWindow()
{
    if (!m_window) {
        // A window of its own, but owned by the pane so it closes with the dialog.
        m_window = new PreviewWindow(this);
        m_window->setWindowTitle(tr("Preview"));
        m_windowView = new PictureView(m_preview, m_window, false);
        auto* layout = new QVBoxLayout(m_window);
        layout->addWidget(m_windowView);
    }
    if (const preview::Picture* picture = m_preview.picture()) {
        // The picture at 1:1 where three quarters of the screen hold it,
        // scaled down with its aspect kept where they don't.
        const QSize room = screen()->availableGeometry().size() * 3 / 4;
        const Rect shown = preview::shownRect(picture->size, {room.width(), room.height()});
        const QMargins margins = m_window->layout()->contentsMargins();
        m_window->resize(std::max(shown.width, m_windowView->minimumWidth()) + margins.left() + margins.right(),
                         std::max(shown.height, m_windowView->minimumHeight()) + margins.top() + margins.bottom());
    }
    // Over the middle of the dialog it belongs to.
    m_window->move(window()->geometry().center() - m_window->rect().center());
    m_windowView->pictureChanged();
    m_window->show();
    m_window->raise();
    m_window->activateWindow();
}

}  // namespace classlib
