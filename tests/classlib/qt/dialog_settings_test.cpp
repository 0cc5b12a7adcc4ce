// The program keeps no settings: using the picture-open dialog must leave the
// user's home and configuration folders exactly as they were. The process runs
// with both pointed at fresh temporary folders from before Qt starts.

#include <QApplication>
#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QtTest>

#include "classlib/dialogs.h"
#include "classlib/interfaces.h"
#include "dialog_driver.h"
#include "open_picture_dialog.h"
#include "open_picture_dialog_pane.h"

namespace {

QString g_root;  // holds home/, config/ and pictures/

QString home()
{
    return g_root + "/home";
}

QString config()
{
    return g_root + "/config";
}

// Every entry under `folder` with its size, time and contents.
QStringList snapshot(const QString& folder)
{
    QStringList entries;
    QDirIterator it(folder, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        const QFileInfo info = it.fileInfo();
        QString entry = path + ' ' + QString::number(info.size()) + ' ' +
                        info.lastModified().toString(Qt::ISODateWithMs);
        if (info.isFile()) {
            QFile file(path);
            if (file.open(QIODevice::ReadOnly))
                entry += ' ' + QCryptographicHash::hash(file.readAll(), QCryptographicHash::Sha1).toHex();
        }
        entries << entry;
    }
    entries.sort();
    return entries;
}

QStringList snapshotBoth()
{
    return snapshot(home()) + snapshot(config());
}

}  // namespace

class DialogSettingsTest : public QObject {
    Q_OBJECT

    QFileDialog::ViewMode m_defaultViewMode = QFileDialog::Detail;  // with no settings to read

private slots:
    void initTestCase()
    {
        // Whatever starting Qt itself leaves behind (font caches, say) is not the dialog's doing.
        QLabel label("warm-up");
        label.show();
        QVERIFY(QTest::qWaitForWindowExposed(&label));
        QVERIFY(QDir().mkpath(g_root + "/pictures"));
        QImage picture(4, 3, QImage::Format_RGB32);
        picture.fill(Qt::gray);
        QVERIFY(picture.save(g_root + "/pictures/grey.bmp", "BMP"));
    }

    // Shows the test would see the fault: Qt's file dialog, left alone, writes its
    // history into the configuration folder we watch. Must run before the dialog
    // under test is ever made.
    void qtFileDialogAloneWritesItsHistory()
    {
        const QString written = config() + "/QtProject.conf";
        QVERIFY(!QFile::exists(written));
        {
            QFileDialog plain;
            plain.setOption(QFileDialog::DontUseNativeDialog);
            plain.setDirectory(g_root + "/pictures");
            plain.show();
            QVERIFY(QTest::qWaitForWindowExposed(&plain));
            m_defaultViewMode = plain.viewMode();
        }
        QVERIFY(QFile::exists(written));
        QVERIFY(QFile::remove(written));
    }

    void dialogLeavesHomeAndConfigurationAsTheyWere()
    {
        // Another Qt program's file dialog history must not reach ours either.
        const bool detailByDefault = m_defaultViewMode == QFileDialog::Detail;
        QFile planted(config() + "/QtProject.conf");
        QVERIFY(planted.open(QIODevice::WriteOnly));
        planted.write(detailByDefault ? "[FileDialog]\nviewMode=List\n" : "[FileDialog]\nviewMode=Detail\n");
        planted.close();
        QFileDialog::ViewMode viewMode = detailByDefault ? QFileDialog::List : QFileDialog::Detail;

        const QStringList before = snapshotBoth();
        {
            classlib::TOpenPictureDialog component(nullptr);
            {
                DialogDriver open([&](classlib::OpenPictureFileDialog& dialog) {
                    viewMode = dialog.viewMode();
                    auto* name = dialog.findChild<QLineEdit*>("fileNameEdit");
                    dialog.setDirectory(g_root + "/pictures");
                    QTest::keyClicks(name, "grey.bmp");
                    dialog.pane()->showFile(g_root + "/pictures/grey.bmp");
                    QTest::mouseClick(dialog.pane()->previewButton(), Qt::LeftButton);
                    QTest::keyClick(name, Qt::Key_Return);
                });
                QVERIFY(component.Execute());
                QVERIFY2(open.problems().isEmpty(), qPrintable(open.problems().join("; ")));
            }
            QCOMPARE(QString::fromStdString(component.FileName()), g_root + "/pictures/grey.bmp");
            {
                DialogDriver cancel([](classlib::OpenPictureFileDialog& dialog) { dialog.reject(); });
                QVERIFY(!component.Execute());
                QVERIFY(cancel.ran());
            }
        }
        QCoreApplication::processEvents();
        QCOMPARE(snapshotBoth(), before);
        QCOMPARE(viewMode, m_defaultViewMode);
    }
};

int main(int argc, char** argv)
{
    QTemporaryDir root;
    if (!root.isValid())
        return 1;
    g_root = root.path();
    QDir().mkpath(home());
    QDir().mkpath(config());
    qputenv("HOME", QFile::encodeName(home()));
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(config()));
    // The other per-user folders fall back to ones inside the new home.
    for (const char* name : {"XDG_CACHE_HOME", "XDG_DATA_HOME", "XDG_STATE_HOME"})
        qunsetenv(name);
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");

    QApplication app(argc, argv);
    classlib::CreateWidgetSet();
    DialogSettingsTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "dialog_settings_test.moc"
