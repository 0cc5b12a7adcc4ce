#pragma once

// The picture-open dialog's preview pane and its larger preview window. What they
// show comes from preview::PicturePreview; these classes only paint it.

#include <QImage>
#include <QPointer>
#include <QString>
#include <QWidget>

#include "views/picture_preview.h"

class QLabel;
class QPushButton;

namespace classlib {

// Paints the preview's picture fitted to the widget, or its placeholder text.
class PictureView : public QWidget {
public:
    // `enlarge`: a small picture fills the view; otherwise it is shown at most 1:1.
    PictureView(const preview::PicturePreview& preview, QWidget* parent, bool enlarge = true);

    // Call after the preview's picture changed.
    void pictureChanged();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    const preview::PicturePreview& m_preview;
    bool m_enlarge;
    QImage m_scaled;  // the picture at the size last painted
};

class PicturePane : public QWidget {
public:
    explicit PicturePane(QWidget* parent);

    // Previews the file at `path`; an empty or unreadable path shows nothing.
    void showFile(const QString& path);

    QString caption() const;
    bool hasPicture() const noexcept { return m_preview.hasPicture(); }
    PictureView* view() const noexcept { return m_view; }
    QPushButton* previewButton() const noexcept { return m_previewButton; }
    // The larger window, once the Preview button opened it.
    QWidget* previewWindow() const { return m_window; }

private:
    void openPreviewWindow();

    preview::PicturePreview m_preview;
    QLabel* m_caption = nullptr;
    PictureView* m_view = nullptr;
    QPushButton* m_previewButton = nullptr;
    QPointer<QWidget> m_window;
    PictureView* m_windowView = nullptr;
};

}  // namespace classlib
