#pragma once

// The picture dialogs' window: Qt's own file dialog with the preview pane at
// its right. Only files in this folder and the dialog's tests include it.

#include <string>

#include <QFileDialog>
#include <QList>
#include <QString>
#include <QStringList>

class QWidget;

namespace classlib {

class PicturePane;

// One entry of the file-type list.
struct FilterEntry {
    QString label;         // as the list shows it, e.g. "Bitmaps (*.bmp)"
    QStringList patterns;  // e.g. {"*.bmp"}
};

// The entries of a "label|patterns|label|patterns..." filter; patterns are
// separated by ";". A label without its patterns is dropped.
QList<FilterEntry> parseFilter(const std::string& filter);

class OpenPictureFileDialog : public QFileDialog {
    Q_OBJECT

public:
    // `initialType` is the 0-based entry of `types` selected at first. A dialog
    // that saves asks before it accepts the name of an existing file.
    OpenPictureFileDialog(QWidget* parent, const QList<FilterEntry>& types, int initialType,
                          AcceptMode mode = AcceptOpen);
    ~OpenPictureFileDialog() override;

    // The 0-based entry of the file-type list now selected.
    int fileTypeIndex() const;

    // Fills in `path` as the file to open and previews it.
    void preselect(const QString& path);

    PicturePane* pane() const noexcept { return m_pane; }

private:
    QStringList m_labels;
    QStringList m_qtFilters;
    PicturePane* m_pane = nullptr;
};

}  // namespace classlib
