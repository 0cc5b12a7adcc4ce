#include "open_picture_dialog_pane.h"

#include <algorithm>
#include <optional>

#include <QFile>
#include <QImageReader>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>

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

}  // namespace

PictureView::PictureView(const preview::PicturePreview& preview, QWidget* parent)
    : QWidget(parent), m_preview(preview)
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
    const preview::Rect rect = m_preview.imageRect({width(), height()});
    const preview::Picture* picture = m_preview.picture();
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
      m_preview(readIcon),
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
        m_window = new QWidget(this, Qt::Window);
        m_window->setWindowTitle(tr("Preview"));
        m_windowView = new PictureView(m_preview, m_window);
        auto* layout = new QVBoxLayout(m_window);
        layout->addWidget(m_windowView);
    }
    if (const preview::Picture* picture = m_preview.picture()) {
        // Large: the picture fitted to three quarters of the screen.
        const QSize room = screen()->availableGeometry().size() * 3 / 4;
        const preview::Rect fit = preview::fitRect(picture->size, {room.width(), room.height()});
        m_window->resize(std::max(fit.width, 320), std::max(fit.height, 240));
    }
    m_windowView->pictureChanged();
    m_window->show();
    m_window->raise();
    m_window->activateWindow();
}

}  // namespace classlib
