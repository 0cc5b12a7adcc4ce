// The open dialog at its first size on a real X screen, at 1× and at 2× scale
// (QT_SCALE_FACTOR): it fits on the screen, and every entry of its details list
// shows whole, however long the name, the size, the type or the date; where
// the dialog is too narrow for all of them, the list scrolls sideways.

#include <QFile>
#include <QFileSystemModel>
#include <QHeaderView>
#include <QScreen>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTreeView>
#include <QtTest>

#include "classlib/dialogs.h"
#include "open_picture_dialog.h"

class DialogColumnsTest : public QObject {
    Q_OBJECT

private slots:
    void everyColumnShowsWholeAtTheFirstSize()
    {
        QTemporaryDir folder;
        QVERIFY(folder.isValid());
        // A large bitmap (sparse: it takes no disk), a long name, and a metafile.
        QFile large(folder.filePath("a picture with a rather long name, taken in the garden.bmp"));
        QVERIFY(large.open(QIODevice::WriteOnly));
        large.write("BM");
        QVERIFY(large.resize(144'000'000));
        large.close();
        QFile metafile(folder.filePath("m.emf"));
        QVERIFY(metafile.open(QIODevice::WriteOnly));
        metafile.write(QByteArray(232, '\1'));
        metafile.close();

        classlib::OpenPictureFileDialog dialog(
            nullptr, classlib::parseFilter(classlib::TOpenPictureDialog(nullptr).Filter()), 0);
        dialog.setDirectory(folder.path());
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));

        const QRect screen = dialog.screen()->availableGeometry();
        QVERIFY2(screen.contains(dialog.frameGeometry()),
                 qPrintable(QStringLiteral("dialog %1x%2 on a screen of %3x%4")
                                .arg(dialog.frameGeometry().width())
                                .arg(dialog.frameGeometry().height())
                                .arg(screen.width())
                                .arg(screen.height())));

        auto* details = dialog.findChild<QTreeView*>(QStringLiteral("treeView"));
        QVERIFY(details && details->isVisible());
        auto* model = qobject_cast<QFileSystemModel*>(details->model());
        QVERIFY(model);
        // The folder is read, and the sizes and types are filled in, on another thread.
        QTRY_COMPARE(model->rowCount(details->rootIndex()), 2);
        QTRY_VERIFY(details->rootIndex().isValid() && model->filePath(details->rootIndex()) == folder.path());
        QTRY_VERIFY(!model->index(0, 2, details->rootIndex()).data().toString().isEmpty());
        QCoreApplication::processEvents();

        const QHeaderView* header = details->header();
        int total = 0;
        for (int column = 0; column < model->columnCount(details->rootIndex()); ++column) {
            if (header->isSectionHidden(column))
                continue;
            total += header->sectionSize(column);
            for (int row = 0; row < model->rowCount(details->rootIndex()); ++row) {
                const QModelIndex index = model->index(row, column, details->rootIndex());
                const int needs = details->sizeHintForIndex(index).width();
                const int has = details->visualRect(index).width();
                QVERIFY2(has >= needs, qPrintable(QStringLiteral("\"%1\" needs %2 pixels, has %3")
                                                      .arg(index.data().toString())
                                                      .arg(needs)
                                                      .arg(has)));
            }
        }
        // What doesn't fit is reached by scrolling, not cut off.
        QVERIFY(total <= details->viewport()->width() + details->horizontalScrollBar()->maximum());
    }
};

QTEST_MAIN(DialogColumnsTest)
#include "dialog_columns_test.moc"
