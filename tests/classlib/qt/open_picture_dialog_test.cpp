/*
 * Drives the picture dialogs with synthetic clicks and keys and checks what the preview pane shows
 * and paints and what the components return. One temporary folder, filled once at the start,
 * serves nearly all the tests, so a picture added there also changes the expected file lists. Some
 * tests build the dialog themselves and act on it step by step. Others call Execute, which blocks,
 * so a driver holding a callback is set up beforehand and works the dialog meanwhile. What the
 * callback sees goes into locals, which are compared once Execute has returned.
 */
#include <cmath>
#include <cstdlib>

#include <sys/inotify.h>
#include <unistd.h>

#include <QComboBox>
#include <QFile>
#include <QFileSystemModel>
#include <QImage>
#include <QLineEdit>
#include <QListView>
#include <QPointer>
#include <QPushButton>
#include <QTemporaryDir>
#include <QtTest>

#include "classlib/dialogs.h"
#include "classlib/interfaces.h"
#include "dialog_driver.h"
#include "metafile_maker.h"
#include "open_picture_dialog.h"
#include "open_picture_dialog_pane.h"

using classlib::OpenPictureFileDialog;
using classlib::TOpenPictureDialog;

namespace {

// The position here is the row in the type box, counted from 0, and also the index into the
// expected lists. The component's FilterIndex counts from 1, so "Bitmaps" is 1 here and 2 there.
const QStringList kLabels = {"All (*.bmp;*.ico;*.emf;*.wmf)", "Bitmaps (*.bmp)", "Icons (*.ico)",
                             "Enhanced Metafiles (*.emf)", "Metafiles (*.wmf)"};

// The three finders below rely on the object names Qt gives the widgets of its own file dialog. A
// native dialog has no such children, and the result would be null.
QListView* listView(QFileDialog& dialog)
{
    return dialog.findChild<QListView*>(QStringLiteral("listView"));
}

QComboBox* typeCombo(QFileDialog& dialog)
{
    return dialog.findChild<QComboBox*>(QStringLiteral("fileTypeCombo"));
}

QLineEdit* nameEdit(QFileDialog& dialog)
{
    return dialog.findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
}

// The names the dialog lists in its current folder, sorted.
QStringList listedNames(QFileDialog& dialog)
{
    QListView* view = listView(dialog);
    // The model is a tree, so rows are counted under the view's root, which is the current folder,
    // and not under the top of the model.
    const QModelIndex root = view->rootIndex();
    QStringList names;
    for (int row = 0; row < view->model()->rowCount(root); ++row)
        names << view->model()->index(row, 0, root).data().toString();
    // Sorting goes by character code, capitals first, so "UPPER.BMP" comes before "broken.bmp" in
    // the expected lists.
    names.sort();
    return names;
}

// Clicks `path` in the dialog's list, as a person picks a file.
bool clickFile(QFileDialog& dialog, const QString& path)
{
    // Returns false when the file can't be clicked: the view isn't directly on a file system
    // model, or the file doesn't appear before the wait runs out. Callers must check the result.
    QListView* view = listView(dialog);
    auto* model = qobject_cast<QFileSystemModel*>(view->model());
    if (!model)
        return false;
    // The folder is read on another thread: wait until the file is laid out.
    const bool listed = QTest::qWaitFor([&] {
        // A valid index alone is not enough, as the model may know a file the view hasn't placed
        // yet. The file must sit directly in the folder on show and have a rectangle to click.
        const QModelIndex index = model->index(path);
        return index.isValid() && index.parent() == view->rootIndex() && !view->visualRect(index).isEmpty();
    });
    if (!listed)
        return false;
    // Looked up afresh, because a plain model index is not meant to be kept while the model is
    // still changing.
    const QModelIndex index = model->index(path);
    // Scrolling comes before the rectangle is taken: visualRect is relative to the viewport, and
    // the centre of an item scrolled out of sight would lie outside it.
    view->scrollTo(index);
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, view->visualRect(index).center());
    return true;
}

}  // namespace

// Qt Test runs the private slots in the order declared, initTestCase before the rest and cleanup
// after each test. A slot ending in _data supplies the rows for the test it is named after.
class OpenPictureDialogTest : public QObject {
    Q_OBJECT

private:
    // Only joins the names; the file need not exist, which the tests of missing files rely on.
    QString path(const QString& name) const { return m_dir.filePath(name); }

    // Copies the bytes into a QByteArray and hands them to the overload below.
    void write(const QString& name, const metafile_maker::Bytes& bytes)
    {
        write(name, QByteArray(reinterpret_cast<const char*>(bytes.data()), static_cast<qsizetype>(bytes.size())));
    }

    // A failed QVERIFY returns from this helper only: the failure is recorded, and the caller goes
    // on with its next line. The file is flushed and closed when `file` goes out of scope.
    void write(const QString& name, const QByteArray& bytes)
    {
        QFile file(path(name));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }

    // Shared by the tests and removed with its contents when the test object is destroyed.
    QTemporaryDir m_dir;

private slots:
    void initTestCase()
    {
        classlib::CreateWidgetSet();
        QVERIFY(m_dir.isValid());
        // Red on the left and blue on the right, so that a mirrored or shifted drawing shows up in
        // the pixel checks.
        QImage wide(2, 1, QImage::Format_RGB32);
        wide.setPixel(0, 0, qRgb(255, 0, 0));
        wide.setPixel(1, 0, qRgb(0, 0, 255));
        QVERIFY(wide.save(path("wide.bmp"), "BMP"));
        // The capital extension checks that the filters ignore letter case.
        QImage dot(1, 1, QImage::Format_RGB32);
        dot.fill(Qt::white);
        QVERIFY(dot.save(path("UPPER.BMP"), "BMP"));
        QImage icon(16, 16, QImage::Format_ARGB32);
        icon.fill(qRgb(0, 255, 0));
        QVERIFY(icon.save(path("icon.ico"), "ICO"));
        // Framed 2 × 1 inches and boxed 1 × ½ inch, 1440 units to the inch.
        write("meta.emf", metafile_maker::enhanced(5080, 2540, 200, 100, 0xC81E3C));
        // The three channels differ, so exchanged red and blue can't pass: 0x123457 would come out
        // as 0x573412.
        write("meta.wmf", metafile_maker::placeable(1440, 720, 1440, 0x123457));
        // A frame of 2.5 km: the pane says so, and draws it no larger than it can show.
        write("vast.emf", metafile_maker::enhanced(250000000, 2540, 200, 100, 0xC81E3C));
        // Neither junk file starts as its kind of metafile must, so the extension gets it listed
        // but no picture can be read from it.
        write("junk.emf", QByteArray(64, '\1'));
        write("junk.wmf", QByteArray(64, '\2'));
        // Right up to the first record, then cut off.
        const metafile_maker::Bytes whole = metafile_maker::placeable(1440, 720, 1440, 0x123457);
        // 40 bytes are the 22 of the placeable header and the 18 of the metafile header after it.
        // The second still announces the full size, but no record follows.
        write("cut.wmf", metafile_maker::Bytes(whole.begin(), whole.begin() + 40));
        // Starts with the two letters of a bitmap and ends before a usable header.
        write("broken.bmp", "BM but nothing more");
        // Matches none of the filters, so it must be missing from every expected list, "All"
        // included.
        write("notes.txt", "not a picture");
    }

    void cleanup()
    {
        // The hook is static and outlives the component it was set through. Clearing it here, even
        // after a failed test, keeps it from answering Execute in the next one.
        TOpenPictureDialog::SetExecuteHook({});
    }

    void fileTypeListInOrderFirstSelected()
    {
        TOpenPictureDialog component(nullptr);
        // Label and pattern alternate, split by "|"; the patterns of one entry are split by ";".
        QCOMPARE(QString::fromStdString(component.Filter()),
                 "All (*.bmp;*.ico;*.emf;*.wmf)|*.bmp;*.ico;*.emf;*.wmf|Bitmaps (*.bmp)|*.bmp|Icons (*.ico)|*.ico|"
                 "Enhanced Metafiles (*.emf)|*.emf|Metafiles (*.wmf)|*.wmf");
        QCOMPARE(component.FilterIndex(), 1);

        // The dialog takes the type's position from 0, so 0 here is the component's FilterIndex of
        // 1.
        OpenPictureFileDialog dialog(nullptr, classlib::parseFilter(component.Filter()), 0);
        dialog.setDirectory(m_dir.path());
        dialog.show();
        QComboBox* combo = typeCombo(dialog);
        QVERIFY(combo);
        QStringList items;
        for (int i = 0; i < combo->count(); ++i)
            items << combo->itemText(i);
        QCOMPARE(items, kLabels);

        // Each entry lists exactly its kinds, whatever the letter case; "All" lists every kind.
        const QStringList listed[] = {
            {"UPPER.BMP", "broken.bmp", "cut.wmf", "icon.ico", "junk.emf", "junk.wmf", "meta.emf", "meta.wmf",
             "vast.emf", "wide.bmp"},
            {"UPPER.BMP", "broken.bmp", "wide.bmp"},
            {"icon.ico"},
            {"junk.emf", "meta.emf", "vast.emf"},
            {"cut.wmf", "junk.wmf", "meta.wmf"},
        };
        for (int i = 0; i < kLabels.size(); ++i) {
            // The first round checks the type the dialog opened with; each later one moves a
            // single entry down, so the rounds depend on each other's order.
            if (i > 0)
                QTest::keyClick(combo, Qt::Key_Down);
            QCOMPARE(combo->currentText(), kLabels[i]);
            QCOMPARE(dialog.fileTypeIndex(), i);
            // Retried until it matches, since the list is refiltered and filled after the key
            // press has returned.
            QTRY_COMPARE(listedNames(dialog), listed[i]);
        }
    }

    // Every type the dialog offers shows its picture; metafiles at their size on
    // this screen. A file that can't be read shows none, after one that could.
    void paneShowsTheChosenPicture_data()
    {
        // Expected metafile sizes follow the screen's resolution. At 96 dots per inch, the 5080 ×
        // 2540 hundredths of a millimetre of meta.emf are 2 × 1 inches, so 192 × 96.
        const int ppi = qRound(QGuiApplication::primaryScreen()->logicalDotsPerInchY());
        QTest::addColumn<QString>("file");
        QTest::addColumn<QSize>("size");     // empty: no picture
        QTest::addColumn<QColor>("colour");  // a quarter of the way across, halfway down
        QTest::newRow("bitmap") << "wide.bmp" << QSize(2, 1) << QColor(255, 0, 0);
        QTest::newRow("upper-case bitmap") << "UPPER.BMP" << QSize(1, 1) << QColor(Qt::white);
        QTest::newRow("icon") << "icon.ico" << QSize(16, 16) << QColor(0, 255, 0);
        QTest::newRow("enhanced metafile") << "meta.emf" << QSize(2 * ppi, ppi) << QColor(0xC8, 0x1E, 0x3C);
        // 1440 × 720 units at 1440 to the inch make 1 × ½ inch: 96 × 48 at 96 dots per inch.
        QTest::newRow("placeable metafile") << "meta.wmf" << QSize(ppi, ppi / 2) << QColor(0x12, 0x34, 0x57);
        // Worked out in floating point, because 250000000 times the resolution doesn't fit an int.
        // At 96 dots per inch the width is 9448818.9, rounded to 9448819.
        QTest::newRow("vast enhanced metafile")
            << "vast.emf" << QSize(static_cast<int>(std::llround(250000000.0 * ppi / 2540)), ppi)
            << QColor(0xC8, 0x1E, 0x3C);
        // A default QSize is empty, which the test takes as "no picture"; the colour is then never
        // looked at.
        QTest::newRow("enhanced metafile of junk") << "junk.emf" << QSize() << QColor();
        QTest::newRow("metafile of junk") << "junk.wmf" << QSize() << QColor();
        QTest::newRow("metafile cut short") << "cut.wmf" << QSize() << QColor();
        QTest::newRow("broken bitmap") << "broken.bmp" << QSize() << QColor();
    }

    void paneShowsTheChosenPicture()
    {
        QFETCH(QString, file);
        QFETCH(QSize, size);
        QFETCH(QColor, colour);
        OpenPictureFileDialog dialog(nullptr, classlib::parseFilter(TOpenPictureDialog(nullptr).Filter()), 0);
        dialog.setDirectory(m_dir.path());
        dialog.show();
        classlib::PicturePane* pane = dialog.pane();
        QCOMPARE(pane->caption(), QStringLiteral("Picture:"));
        // Nothing is chosen yet, so there is nothing to preview.
        QVERIFY(!pane->previewButton()->isEnabled());

        // A readable picture first, so a failing one must also clear it.
        QVERIFY(clickFile(dialog, path("UPPER.BMP")));
        // Compared without waiting: the pane has to be up to date by the time the click returns.
        QCOMPARE(pane->caption(), QStringLiteral(" (1x1)"));
        QVERIFY(clickFile(dialog, path(file)));
        const bool shown = !size.isEmpty();
        QCOMPARE(pane->caption(),
                 shown ? QStringLiteral(" (%1x%2)").arg(size.width()).arg(size.height()) : QStringLiteral("Picture:"));
        QCOMPARE(pane->hasPicture(), shown);
        QCOMPARE(pane->previewButton()->isEnabled(), shown);
        if (shown) {
            classlib::PictureView* view = pane->view();
            // The probe is placed from the view's present size and not at fixed coordinates, so it
            // holds whatever room the layout gives the pane.
            const auto fit = classlib::preview::fitRect({size.width(), size.height()}, {view->width(), view->height()});
            const QImage shot = view->grab().toImage();
            QCOMPARE(shot.pixelColor(fit.left + fit.width / 4, fit.top + fit.height / 2), colour);
        }
    }

    // Typing a name moves the pane as a click does, and a name that reads as no
    // picture, or none at all, clears it.
    void paneFollowsATypedName()
    {
        OpenPictureFileDialog dialog(nullptr, classlib::parseFilter(TOpenPictureDialog(nullptr).Filter()), 0);
        dialog.setDirectory(m_dir.path());
        dialog.show();
        QVERIFY(QTest::qWaitForWindowActive(&dialog));
        classlib::PicturePane* pane = dialog.pane();
        QVERIFY(clickFile(dialog, path("UPPER.BMP")));
        QCOMPARE(pane->caption(), QStringLiteral(" (1x1)"));

        QLineEdit* name = nameEdit(dialog);
        // The click has put a name in the box; selecting it makes the typed one replace it instead
        // of being added to it.
        name->selectAll();
        // Typed one character at a time, so the pane passes through names of no file, such as
        // "wide.bm", before the last key completes this one.
        QTest::keyClicks(name, "wide.bmp");
        QCOMPARE(pane->caption(), QStringLiteral(" (2x1)"));
        QVERIFY(pane->previewButton()->isEnabled());
        QTest::keyClick(name, Qt::Key_Backspace);  // "wide.bm": no such file
        QCOMPARE(pane->caption(), QStringLiteral("Picture:"));
        QVERIFY(!pane->previewButton()->isEnabled());
        name->selectAll();
        QTest::keyClicks(name, path("icon.ico"));  // a whole path
        QCOMPARE(pane->caption(), QStringLiteral(" (16x16)"));
    }

    void panePaintsThePictureFittedAndCentred()
    {
        OpenPictureFileDialog dialog(nullptr, classlib::parseFilter(TOpenPictureDialog(nullptr).Filter()), 0);
        dialog.setDirectory(m_dir.path());
        dialog.show();
        QVERIFY(clickFile(dialog, path("wide.bmp")));
        classlib::PictureView* view = dialog.pane()->view();
        const QImage shot = view->grab().toImage();
        // Recomputed with the picture's own 2:1 size, to tell the tests below where the edges
        // should be.
        const auto fit = classlib::preview::fitRect({2, 1}, {view->width(), view->height()});
        QVERIFY(fit.top > 2);  // a 2:1 picture in a squarish area leaves room above and below
        const int middle = fit.top + fit.height / 2;
        QCOMPARE(shot.pixelColor(fit.left + fit.width / 4, middle), QColor(255, 0, 0));
        QCOMPARE(shot.pixelColor(fit.left + fit.width * 3 / 4, middle), QColor(0, 0, 255));
        // The topmost row on the left and the lowest on the right: together they show that the
        // picture reaches both edges of its rectangle.
        QCOMPARE(shot.pixelColor(fit.left + fit.width / 4, fit.top), QColor(255, 0, 0));
        QCOMPARE(shot.pixelColor(fit.left + fit.width * 3 / 4, fit.top + fit.height - 1), QColor(0, 0, 255));
        // Both rows are the second one outside the picture, which leaves one for a blended edge.
        // With a top of 40 and a height of 80 the picture covers rows 40 to 119, and rows 38 and
        // 121 are read.
        for (const int y : {fit.top - 2, fit.top + fit.height + 1}) {
            const QColor outside = shot.pixelColor(view->width() / 2, y);
            QVERIFY2(outside != QColor(255, 0, 0) && outside != QColor(0, 0, 255), qPrintable(outside.name()));
        }
    }

    // The Preview window opens over the middle of the dialog with the picture
    // at 1:1, follows the selection, closes on Escape or Enter, and goes with
    // the dialog.
    void previewWindowShowsThePictureAtOneToOne()
    {
        // Turns null by itself when the window is destroyed. It is declared outside the block so
        // that it can still be asked after the dialog has gone.
        QPointer<QWidget> window;
        {
            OpenPictureFileDialog dialog(nullptr, classlib::parseFilter(TOpenPictureDialog(nullptr).Filter()), 0);
            dialog.setDirectory(m_dir.path());
            dialog.show();
            QVERIFY(clickFile(dialog, path("wide.bmp")));
            classlib::PicturePane* pane = dialog.pane();
            QTest::mouseClick(pane->previewButton(), Qt::LeftButton);
            window = pane->previewWindow();
            QVERIFY(window);
            QVERIFY(window->isVisible());
            QVERIFY(window->isWindow());
            // Within the frame's few pixels, which a window only knows once shown.
            QVERIFY((window->frameGeometry().center() - dialog.frameGeometry().center()).manhattanLength() <= 6);

            // Two pixels side by side in the middle of the view, no larger.
            auto* big = window->findChild<classlib::PictureView*>();
            QVERIFY(big);
            const QImage shot = big->grab().toImage();
            // The left of the two pixels when a 2 × 1 picture is centred: in a view 300 wide and
            // 201 high, column 149 and row 100, with the blue one in column 150.
            const QPoint at((big->width() - 2) / 2, (big->height() - 1) / 2);
            QCOMPARE(shot.pixelColor(at), QColor(255, 0, 0));
            QCOMPARE(shot.pixelColor(at + QPoint(1, 0)), QColor(0, 0, 255));
            // The neighbours to the right and below must differ, or the picture was drawn larger
            // than 1:1.
            QVERIFY(shot.pixelColor(at + QPoint(2, 0)) != QColor(0, 0, 255));
            QVERIFY(shot.pixelColor(at + QPoint(0, 1)) != QColor(255, 0, 0));

            // It follows the selection while open.
            QVERIFY(clickFile(dialog, path("icon.ico")));
            // Uses the view found before the selection changed, so the open window must take the
            // new picture and not be replaced by another.
            QCOMPARE(big->grab().toImage().pixelColor(big->rect().center()), QColor(0, 255, 0));

            // Closing must only hide the window, as the same pointer is used to see it reopened.
            // The last round leaves it open, so the dialog is destroyed with its preview still
            // showing.
            for (const Qt::Key key : {Qt::Key_Escape, Qt::Key_Return}) {
                QTest::keyClick(window, key);
                QVERIFY(!window->isVisible());
                QTest::mouseClick(pane->previewButton(), Qt::LeftButton);
                QVERIFY(window->isVisible());
            }
        }
        QVERIFY(!window);
    }

    // A picture larger than the room the screen gives is scaled down, its aspect kept.
    void previewWindowScalesALargePictureDown()
    {
        // A folder of its own, so the banner doesn't turn up in the file lists of the shared one.
        QTemporaryDir folder;
        // Wide enough to exceed the room on the screen; the check that fewer than 4000 pixels are
        // drawn across depends on that.
        QImage banner(4000, 1000, QImage::Format_RGB32);
        banner.fill(qRgb(200, 100, 50));
        QVERIFY(banner.save(folder.filePath("banner.bmp"), "BMP"));
        OpenPictureFileDialog dialog(nullptr, classlib::parseFilter(TOpenPictureDialog(nullptr).Filter()), 0);
        dialog.setDirectory(folder.path());
        dialog.show();
        QVERIFY(clickFile(dialog, folder.filePath("banner.bmp")));
        QTest::mouseClick(dialog.pane()->previewButton(), Qt::LeftButton);
        QWidget* window = dialog.pane()->previewWindow();
        QVERIFY(window && window->isVisible());
        const QSize screen = window->screen()->availableGeometry().size();
        QVERIFY(window->width() <= screen.width() && window->height() <= screen.height());

        // The drawn part, measured across and down the middle of the view.
        auto* view = window->findChild<classlib::PictureView*>();
        const QImage shot = view->grab().toImage();
        const QColor drawn(200, 100, 50);
        // Each comparison adds 1 or 0, so these end up as the number of pixels in the banner's
        // colour along the middle row and the middle column.
        int across = 0, down = 0;
        for (int x = 0; x < shot.width(); ++x)
            across += shot.pixelColor(x, shot.height() / 2) == drawn;
        for (int y = 0; y < shot.height(); ++y)
            down += shot.pixelColor(shot.width() / 2, y) == drawn;
        QVERIFY(across < 4000);
        // The picture is 4:1, so a height rounded by one pixel shifts the sum by four. 1000 × 250
        // gives 0 and 1000 × 249 gives 4, both accepted; 1000 × 248 gives 8 and fails.
        QVERIFY2(std::abs(across - 4 * down) <= 4, qPrintable(QStringLiteral("%1 x %2").arg(across).arg(down)));
    }

    void executeReturnsTheChoiceAndOffersItAgain()
    {
        TOpenPictureDialog component(nullptr);
        {
            // Has to exist before Execute, which doesn't return until the dialog is closed. The
            // block ends this driver before the next one is made for the second run.
            DialogDriver driver([&](OpenPictureFileDialog& dialog) {
                dialog.setDirectory(m_dir.path());
                QTest::keyClick(typeCombo(dialog), Qt::Key_Down);  // "Bitmaps"
                QTest::keyClicks(nameEdit(dialog), "wide.bmp");
                QTest::keyClick(nameEdit(dialog), Qt::Key_Return);
            });
            QVERIFY(component.Execute());
            QVERIFY(driver.ran());
            // A failed check inside a callback leaves only the callback, so what the driver
            // gathered is examined here as well.
            QVERIFY2(driver.problems().isEmpty(), qPrintable(driver.problems().join("; ")));
        }
        QCOMPARE(QString::fromStdString(component.FileName()), path("wide.bmp"));
        // One step down from the first type, counted from 1.
        QCOMPARE(component.FilterIndex(), 2);

        // The next time starts with that path and type; cancelling keeps them.
        QStringList selected;
        QString type, caption;
        {
            DialogDriver driver([&](OpenPictureFileDialog& dialog) {
                // Read before anything is pressed, so these show what the dialog restored by
                // itself.
                selected = dialog.selectedFiles();
                type = typeCombo(dialog)->currentText();
                caption = dialog.pane()->caption();
                QTest::keyClick(&dialog, Qt::Key_Escape);
            });
            QVERIFY(!component.Execute());
            QVERIFY(driver.ran());
            QVERIFY2(driver.problems().isEmpty(), qPrintable(driver.problems().join("; ")));
        }
        QCOMPARE(selected, QStringList{path("wide.bmp")});
        QCOMPARE(type, QStringLiteral("Bitmaps (*.bmp)"));
        QCOMPARE(caption, QStringLiteral(" (2x1)"));
        QCOMPARE(QString::fromStdString(component.FileName()), path("wide.bmp"));
        QCOMPARE(component.FilterIndex(), 2);

        // The name filled in is selected, so a path typed straight away replaces it.
        {
            DialogDriver driver([&](OpenPictureFileDialog& dialog) {
                QVERIFY(QTest::qWaitForWindowActive(&dialog));
                // No selectAll first: were the old name not selected, the path would be mixed into
                // it and the final comparison would fail.
                QTest::keyClicks(nameEdit(dialog), path("UPPER.BMP"));
                QTest::keyClick(nameEdit(dialog), Qt::Key_Return);
            });
            QVERIFY(component.Execute());
            QVERIFY2(driver.problems().isEmpty(), qPrintable(driver.problems().join("; ")));
        }
        QCOMPARE(QString::fromStdString(component.FileName()), path("UPPER.BMP"));
    }

    // The file the dialog starts with, clicked and opened: the pane reads it once,
    // and closing the dialog reads nothing.
    void theChosenFileIsReadOnce()
    {
        const QString file = path("wide.bmp");
        // Non-blocking, so reading an empty queue returns at once with an error, which ends the
        // loop in `opens`.
        const int watch = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
        QVERIFY(watch >= 0);
        // Watched before the dialog exists, so that the reading done while it starts up is seen
        // too.
        QVERIFY(inotify_add_watch(watch, QFile::encodeName(file).constData(), IN_OPEN) >= 0);
        // Reading takes the events off the queue, so each call reports only what has arrived since
        // the one before.
        const auto opens = [watch] {
            int count = 0;
            // Aligned for the event structure, because the bytes are read through a pointer to it.
            alignas(inotify_event) char buffer[4096];
            for (ssize_t got; (got = ::read(watch, buffer, sizeof buffer)) > 0;) {
                for (ssize_t at = 0; at < got; ++count) {
                    const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
                    // Events vary in length: a fixed part and then `len` bytes of name. Stepping
                    // by both reaches the next one in the same buffer.
                    at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
                }
            }
            return count;
        };

        TOpenPictureDialog component(nullptr);
        component.SetFileName(QFile::encodeName(file).toStdString());
        // Stays -1 if the callback stops before its count, which can't be mistaken for a count of
        // opens.
        int whileOpen = -1;
        DialogDriver driver([&](OpenPictureFileDialog& dialog) {
            QVERIFY(QTest::qWaitForWindowActive(&dialog));
            // The dialog already starts on this file, so the click chooses it a second time.
            QVERIFY(clickFile(dialog, file));
            QCOMPARE(dialog.pane()->caption(), QStringLiteral(" (2x1)"));
            whileOpen = opens();
            QTest::keyClick(nameEdit(dialog), Qt::Key_Return);
        });
        QVERIFY(component.Execute());
        QVERIFY2(driver.problems().isEmpty(), qPrintable(driver.problems().join("; ")));
        QCOMPARE(whileOpen, 1);
        // The earlier count emptied the queue, so this covers only the accepting and closing of
        // the dialog.
        QCOMPARE(opens(), 0);
        ::close(watch);
    }

    void executeAcceptsATypedNameOfAMissingFile()
    {
        TOpenPictureDialog component(nullptr);
        DialogDriver driver([&](OpenPictureFileDialog& dialog) {
            // Typing goes straight to the name box, as it does for a person.
            QVERIFY(QTest::qWaitForWindowActive(&dialog));
            QCOMPARE(QApplication::focusWidget(), nameEdit(dialog));
            QTest::keyClicks(nameEdit(dialog), path("not-there.bmp"));
            QTest::keyClick(nameEdit(dialog), Qt::Key_Return);
        });
        // Kept and checked after the driver's problems, so that a failure in the callback is
        // reported ahead of the refusal it may have led to.
        const bool accepted = component.Execute();
        QVERIFY2(driver.problems().isEmpty(), qPrintable(driver.problems().join("; ")));
        QVERIFY(accepted);
        QCOMPARE(QString::fromStdString(component.FileName()), path("not-there.bmp"));
    }

    // The save dialog starts at the proposed name, ready to be typed over, offers
    // bitmaps alone and completes a name typed without an extension.
    void saveDialogProposesANameAndCompletesTypedOnes()
    {
        // The save component runs the same dialog class, so the same driver and finders work on
        // it.
        classlib::TSavePictureDialog component(nullptr);
        component.SetFileName(path("wide-565.bmp").toStdString());
        QString title, shown;
        QStringList types;
        DialogDriver driver([&](OpenPictureFileDialog& dialog) {
            QVERIFY(QTest::qWaitForWindowActive(&dialog));
            title = dialog.windowTitle();
            // The selected text and not the whole text: this shows both that the name was filled
            // in and that typing will replace it.
            shown = nameEdit(dialog)->selectedText();
            for (int i = 0; i < typeCombo(dialog)->count(); ++i)
                types << typeCombo(dialog)->itemText(i);
            QTest::keyClicks(nameEdit(dialog), "out");
            QTest::keyClick(nameEdit(dialog), Qt::Key_Return);
        });
        QVERIFY(component.Execute());
        QVERIFY2(driver.problems().isEmpty(), qPrintable(driver.problems().join("; ")));
        QCOMPARE(title, QStringLiteral("Save As"));
        QCOMPARE(shown, QStringLiteral("wide-565.bmp"));
        QCOMPARE(types, QStringList{"Bitmaps (*.bmp)"});
        // The bare "out" gains the extension and the folder of the proposed name.
        QCOMPARE(QString::fromStdString(component.FileName()), path("out.bmp"));
        QVERIFY(!QFile::exists(path("out.bmp")));  // the dialog only names the file
    }

    void dialogChangesNoFiles()
    {
        TOpenPictureDialog component(nullptr);
        // Both flags start at the value that fails, so a callback that never gets as far as
        // setting them can't pass the test.
        bool newFolderOffered = true;
        bool deletePressed = false;
        DialogDriver driver([&](OpenPictureFileDialog& dialog) {
            dialog.setDirectory(m_dir.path());
            auto* newFolder = dialog.findChild<QWidget*>(QStringLiteral("newFolderButton"));
            // A button that is missing counts as not offered, just like one that is disabled.
            newFolderOffered = newFolder && newFolder->isEnabled();
            QVERIFY(QTest::qWaitForWindowActive(&dialog));
            if (clickFile(dialog, path("meta.wmf"))) {
                listView(dialog)->setFocus();
                QTest::keyClick(listView(dialog), Qt::Key_Delete);
                // Set only once the key has gone to the list with the file selected. Without this,
                // the file's survival at the end would prove nothing.
                deletePressed = true;
            }
            // Outside the condition, so the dialog closes and Execute returns even when the file
            // couldn't be clicked.
            dialog.reject();
        });
        QVERIFY(!component.Execute());
        QVERIFY2(deletePressed, "the file to delete was never selected");
        QVERIFY(driver.ran());
        QVERIFY2(driver.problems().isEmpty(), qPrintable(driver.problems().join("; ")));
        QVERIFY(!newFolderOffered);
        QVERIFY(QFile::exists(path("meta.wmf")));
    }

    void executeIsModalOverTheActiveWindow()
    {
        QWidget window;
        window.show();
        window.activateWindow();
        // The dialog is expected to take the active window as its parent, so this one must be
        // active before Execute is called.
        QVERIFY(QTest::qWaitForWindowActive(&window));
        TOpenPictureDialog component(nullptr);
        QWidget* parent = nullptr;
        bool modal = false, resizable = false;
        DialogDriver driver([&](OpenPictureFileDialog& dialog) {
            parent = dialog.parentWidget();
            modal = dialog.isModal() && dialog.windowModality() == Qt::ApplicationModal;
            // A window of fixed size has equal minimum and maximum sizes; a difference means that
            // it can be resized.
            resizable = dialog.minimumSize() != dialog.maximumSize();
            dialog.reject();
        });
        QVERIFY(!component.Execute());
        QVERIFY(driver.ran());
        QCOMPARE(parent, &window);
        QVERIFY(modal);
        QVERIFY(resizable);
    }

    void executeHookStandsInForTheDialog()
    {
        TOpenPictureDialog component(nullptr);
        TOpenPictureDialog* seen = nullptr;
        // The hook receives the component itself, may change it, and its return value becomes the
        // result of Execute. It refers to a local of this test, so it mustn't be called after the
        // test has ended.
        TOpenPictureDialog::SetExecuteHook([&](TOpenPictureDialog& dialog) {
            seen = &dialog;
            dialog.SetFileName("/somewhere/picked.bmp");
            return true;
        });
        // Set up although no dialog should appear: it would close one shown by mistake, and `ran`
        // would give it away.
        DialogDriver driver([](OpenPictureFileDialog& dialog) { dialog.reject(); });
        // Counted before and after Execute, to show that no top-level window was left behind.
        const auto windows = QApplication::topLevelWidgets().size();
        QVERIFY(component.Execute());
        QCOMPARE(seen, &component);
        QCOMPARE(component.FileName(), std::string("/somewhere/picked.bmp"));
        QCOMPARE(QApplication::topLevelWidgets().size(), windows);
        QVERIFY(!driver.ran());

        // Cleared, Execute shows the dialog again.
        TOpenPictureDialog::SetExecuteHook({});
        // The driver from above is still waiting and now gets its dialog; it rejects it, hence the
        // false.
        QVERIFY(!component.Execute());
        QVERIFY(driver.ran());
    }
};

// Supplies main with an application object and runs the class. The .moc file is included below
// because a Q_OBJECT class declared in a .cpp file needs its generated code in the same unit.
QTEST_MAIN(OpenPictureDialogTest)
#include "open_picture_dialog_test.moc"
