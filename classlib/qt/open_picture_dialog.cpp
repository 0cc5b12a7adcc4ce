#include "open_picture_dialog.h"

#include <algorithm>
#include <mutex>
#include <utility>

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QGridLayout>
#include <QGuiApplication>
#include <QHeaderView>
#include <QLineEdit>
#include <QScreen>
#include <QSettings>
#include <QSize>
#include <QTreeView>

#include "backend.h"
#include "dialogs/file_types.h"
#include "open_picture_dialog_pane.h"
#include "type_ahead.h"

namespace classlib {

namespace {

// A resource path: Qt's resource file system has no such folder and can't make
// one, so QSettings reads nothing there and its writes fail before touching a disk.
constexpr const char* kNoSettingsPath = ":/no-settings";

// Qt's file dialog as Qt understands filters: patterns separated by spaces.
QString qtFilter(const FilterEntry& type)
{
    QString name = type.label;
    if (const qsizetype open = name.lastIndexOf(QStringLiteral(" (")); open > 0 && name.endsWith(u')'))
        name.truncate(open);
    return name + QStringLiteral(" (") + type.patterns.join(u' ') + u')';
}

// Points every QSettings of the process at a place where nothing can be read or
// written, so that Qt's file dialog keeps no history in the user's folders.
void keepQtSettingsAway()
{
    // QFileDialog restores its history, folder and layout from QSettings(UserScope,
    // "QtProject") when it is made, and writes them back there (QtProject.conf in the
    // user's configuration folder) when it is destroyed. No option turns that off.
    // The program keeps no settings, so it has no use for any QSettings path.
    static std::once_flag once;
    std::call_once(once, [] {
        for (const QSettings::Format format : {QSettings::NativeFormat, QSettings::IniFormat})
            for (const QSettings::Scope scope : {QSettings::UserScope, QSettings::SystemScope})
                QSettings::setPath(format, scope, QString::fromLatin1(kNoSettingsPath));
    });
}

// Whether the next constructor must give native dialogs back; see prepareFileDialog.
bool g_nativeDialogsSuspended = false;

// Runs before QFileDialog's base constructor, which reads the settings and may
// pick the platform's own dialog before any option of ours can say otherwise.
QWidget* prepareFileDialog(QWidget* parent)
{
    keepQtSettingsAway();
    g_nativeDialogsSuspended = !QCoreApplication::testAttribute(Qt::AA_DontUseNativeDialogs);
    QCoreApplication::setAttribute(Qt::AA_DontUseNativeDialogs, true);
    return parent;
}

void resumeNativeDialogs()
{
    if (std::exchange(g_nativeDialogsSuspended, false))
        QCoreApplication::setAttribute(Qt::AA_DontUseNativeDialogs, false);
}

}  // namespace

QList<FilterEntry> parseFilter(const std::string& filter)
{
    QList<FilterEntry> types;
    for (const FileType& type : ParseFilter(filter)) {
        QStringList patterns;
        for (const std::string& pattern : type.patterns)
            patterns.append(QString::fromStdString(pattern));
        types.append({QString::fromStdString(type.label), patterns});
    }
    return types;
}

OpenPictureFileDialog::OpenPictureFileDialog(QWidget* parent, const QList<FilterEntry>& types, int initialType,
                                             AcceptMode mode)
    : QFileDialog(prepareFileDialog(parent))
{
    resumeNativeDialogs();
    setOption(DontUseNativeDialog);
    // The program writes only the file the user names, so the dialog offers no
    // renaming, deleting or new folders.
    setOption(ReadOnly);
    setAcceptMode(mode);
    // A typed name of a missing file is accepted: the file to save, or one whose
    // loading reports the failure.
    setFileMode(AnyFile);
    setSizeGripEnabled(true);
    setWindowTitle(mode == AcceptSave ? tr("Save As") : tr("Open"));

    for (const FilterEntry& type : types) {
        m_labels.append(type.label);
        m_qtFilters.append(qtFilter(type));
    }
    setNameFilters(m_qtFilters);
    if (initialType >= 0 && initialType < m_qtFilters.size())
        selectNameFilter(m_qtFilters[initialType]);
    // Show the entries in our wording; Qt filters by its own form of them, which it
    // keeps apart from the list's text.
    if (auto* combo = findChild<QComboBox*>(QStringLiteral("fileTypeCombo"))) {
        for (int i = 0; i < combo->count() && i < m_labels.size(); ++i)
            combo->setItemText(i, m_labels[i]);
    }

    m_pane = new PicturePane(this);
    if (auto* grid = qobject_cast<QGridLayout*>(layout()))
        grid->addWidget(m_pane, 0, grid->columnCount(), grid->rowCount(), 1);
    connect(this, &QFileDialog::currentChanged, m_pane, &PicturePane::showFile);
    // A typed name counts as much as a click: the pane shows what the dialog
    // would take now. Typing only; a click sets the name too, and is shown above.
    if (auto* name = findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))) {
        connect(name, &QLineEdit::textEdited, m_pane, [this](const QString& text) {
            const QString typed = text.trimmed();
            m_pane->showFile(typed.isEmpty() ? QString() : QDir(directory()).absoluteFilePath(typed));
        });
    }
    // The details list: every column as wide as what it shows. The list scrolls
    // sideways when the dialog is too narrow for them all, so no entry is cut;
    // a last column stretched to the edge would be cut instead.
    if (auto* details = findChild<QTreeView*>(QStringLiteral("treeView"))) {
        QHeaderView* header = details->header();
        for (int column = 0; column < header->count(); ++column)
            header->setSectionResizeMode(column, QHeaderView::ResizeToContents);
        header->setStretchLastSection(false);
    }
    // Room for a long name and every column beside the pane, but never more than
    // the screen holds: at a large scale the list scrolls instead.
    QSize first = sizeHint().expandedTo(QSize(920, 460));
    if (const QScreen* shown = (parent ? parent->screen() : QGuiApplication::primaryScreen())) {
        const QSize room = shown->availableGeometry().size() * 9 / 10;
        first = first.boundedTo(room).expandedTo(minimumSizeHint());
    }
    resize(first);
}

OpenPictureFileDialog::~OpenPictureFileDialog() = default;

int OpenPictureFileDialog::fileTypeIndex() const
{
    const QString selected = selectedNameFilter();
    qsizetype index = m_labels.indexOf(selected);
    if (index < 0)
        index = m_qtFilters.indexOf(selected);
    return static_cast<int>(std::max<qsizetype>(index, 0));
}

void OpenPictureFileDialog::preselect(const QString& path)
{
    selectFile(path);
    m_pane->showFile(path);
}

bool executeQtDialog(TOpenPictureDialog& component, bool save)
{
    const QList<FilterEntry> types = parseFilter(component.Filter());
    const int typeIndex =
        std::clamp(component.FilterIndex(), 1, std::max<int>(1, static_cast<int>(types.size()))) - 1;
    OpenPictureFileDialog dialog(windowWithKeyboard(), types, typeIndex,
                                 save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    dialog.setDefaultSuffix(QString::fromStdString(component.DefaultExt()));
    if (save && !component.DefaultExt().empty()) {
        // The extension follows the type: added to a name typed without one,
        // and swapped in a name that carries another type's.
        const std::vector<FileType> fileTypes = ParseFilter(component.Filter());
        const auto followType = [&dialog, fileTypes, fallback = component.DefaultExt()] {
            const auto index = static_cast<std::size_t>(dialog.fileTypeIndex());
            const std::string own = index < fileTypes.size() ? TypeExtension(fileTypes[index]) : std::string();
            dialog.setDefaultSuffix(QString::fromStdString(own.empty() ? fallback : own));
            if (auto* name = dialog.findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))) {
                const std::string typed = name->text().toStdString();
                const std::string renamed = NameForType(typed, fileTypes, index);
                if (renamed != typed)
                    name->setText(QString::fromStdString(renamed));
            }
        };
        QObject::connect(&dialog, &QFileDialog::filterSelected, &dialog, followType);
        followType();
    }
    if (!component.FileName().empty())
        dialog.preselect(QFile::decodeName(component.FileName().c_str()));
    if (dialog.exec() != QDialog::Accepted)
        return false;
    const QStringList files = dialog.selectedFiles();
    if (files.isEmpty())
        return false;
    component.SetFileName(QFile::encodeName(files.first()).toStdString());
    component.SetFilterIndex(dialog.fileTypeIndex() + 1);
    return true;
}

}  // namespace classlib
