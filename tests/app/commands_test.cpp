// The Open, Convert and Save commands of the main window, driven through its
// menu, shortcuts, button and drops on Qt's offscreen platform, with the file
// dialogs answered by hooks.
#include <algorithm>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include <QApplication>
#include <QDialog>
#include <QLineEdit>
#include <QComboBox>
#include <QDir>
#include <QDropEvent>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImage>
#include <QMimeData>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>

#include <sys/resource.h>
#include <unistd.h>

#include "../classlib/qt/dialog_driver.h"
#include "Main.h"
#include "backend.h"
#include "bmp_builder.h"
#include "classlib/dialogs.h"
#include "classlib/forms.h"
#include "classlib/interfaces.h"
#include "pixel_buffer.h"
#include "views/compare_view.h"

using namespace classlib;
using testing_bmp::BmpBuilder;

namespace {

#if defined(__SANITIZE_ADDRESS__)
constexpr bool kAddressSanitizer = true;
#elif defined(__has_feature)
constexpr bool kAddressSanitizer = __has_feature(address_sanitizer);
#else
constexpr bool kAddressSanitizer = false;
#endif

// The main window with the picture state open to tests that need a picture no
// file can give.
class TTestMain_Form : public TMain_Form {
public:
    using TMain_Form::picture;
    using TMain_Form::TMain_Form;
};

using Pixels = std::vector<std::vector<std::uint32_t>>;  // 0xRRGGBB, rows from the top

// 3 × 2: an odd width, so every 24-bit row is padded; white and black give the
// words with every bit set and none.
const Pixels kFirst = {{0xFF8007, 0x000000, 0xFFFFFF}, {0x808080, 0x0804FF, 0x123456}};
const Pixels kSecond = {{0x10E0F0, 0x7F7F7F}, {0xC0FFEE, 0x000001}, {0xFEFEFE, 0x0F0F0F}, {0x3050A0, 0xA05030}};

std::vector<std::uint8_t> bitmapFile24(const Pixels& pixels, bool topDown = false)
{
    BmpBuilder b;
    b.width = static_cast<std::int32_t>(pixels[0].size());
    b.height = static_cast<std::int32_t>(pixels.size()) * (topDown ? -1 : 1);
    return b.rows(pixels).build();
}

// What the reduction keeps of each pixel: blue, green, red in 5, 6 and 5 bits.
std::vector<std::uint8_t> reduced(const Pixels& pixels)
{
    std::vector<std::uint8_t> out;
    for (const auto& row : pixels)
        for (const std::uint32_t rgb : row) {
            out.push_back(static_cast<std::uint8_t>((rgb & 0xFF) >> 3));
            out.push_back(static_cast<std::uint8_t>((rgb >> 8 & 0xFF) >> 2));
            out.push_back(static_cast<std::uint8_t>((rgb >> 16) >> 3));
        }
    return out;
}

// The 5-6-5 words of each pixel, rows from the top.
Pixels words565(const Pixels& pixels)
{
    Pixels out;
    for (const auto& row : pixels) {
        out.emplace_back();
        for (const std::uint32_t rgb : row)
            out.back().push_back(((rgb >> 19) << 11) | ((rgb >> 10 & 0x3F) << 5) | (rgb >> 3 & 0x1F));
    }
    return out;
}

// A bitmap's pixels as read through ScanLine: 0xRRGGBB at 24 bits, words at 16.
Pixels contents(const TBitmap& bitmap)
{
    Pixels out;
    for (int r = 0; r < bitmap.Height(); ++r) {
        const std::uint8_t* row = bitmap.ScanLine(r);
        out.emplace_back();
        for (int c = 0; c < bitmap.Width(); ++c) {
            if (bitmap.PixelFormat() == pf16bit)
                out.back().push_back(row[2 * c] | std::uint32_t{row[2 * c + 1]} << 8);
            else
                out.back().push_back(std::uint32_t{row[3 * c + 2]} << 16 | row[3 * c + 1] << 8 | row[3 * c]);
        }
    }
    return out;
}

// While it lives the process may map only `slack` more bytes of memory.
class AddressSpaceLimit {
public:
    explicit AddressSpaceLimit(std::size_t slack)
    {
        std::size_t pages = 0;
        std::ifstream("/proc/self/statm") >> pages;
        if (pages == 0 || getrlimit(RLIMIT_AS, &m_saved) != 0)
            return;
        rlimit limit = m_saved;
        limit.rlim_cur = pages * static_cast<std::size_t>(sysconf(_SC_PAGESIZE)) + slack;
        m_set = limit.rlim_cur < m_saved.rlim_cur && setrlimit(RLIMIT_AS, &limit) == 0;
    }
    ~AddressSpaceLimit()
    {
        if (m_set)
            setrlimit(RLIMIT_AS, &m_saved);
    }
    AddressSpaceLimit(const AddressSpaceLimit&) = delete;
    AddressSpaceLimit& operator=(const AddressSpaceLimit&) = delete;

    bool set() const noexcept { return m_set; }

private:
    rlimit m_saved{};
    bool m_set = false;
};

// While it lives the class library sees `bytes` of free memory, whatever the system has.
class FreeMemory {
public:
    explicit FreeMemory(std::uint64_t bytes) : m_previous(setMemoryProbe(probe)) { s_bytes = bytes; }
    ~FreeMemory() { setMemoryProbe(m_previous); }
    FreeMemory(const FreeMemory&) = delete;
    FreeMemory& operator=(const FreeMemory&) = delete;

private:
    static std::optional<std::uint64_t> probe() noexcept { return s_bytes; }
    static inline std::uint64_t s_bytes = 0;
    MemoryProbe m_previous;
};

// While it lives the class library finds memory for the first `granted` large
// blocks it asks about, and none after them.
class MemoryRunsOut {
public:
    explicit MemoryRunsOut(int granted) : m_previous(setMemoryProbe(probe)) { s_left = granted; }
    ~MemoryRunsOut() { setMemoryProbe(m_previous); }
    MemoryRunsOut(const MemoryRunsOut&) = delete;
    MemoryRunsOut& operator=(const MemoryRunsOut&) = delete;

private:
    static std::optional<std::uint64_t> probe() noexcept { return s_left-- > 0 ? ~std::uint64_t{0} : 0; }
    static inline int s_left = 0;
    MemoryProbe m_previous;
};

// Everything a failed or cancelled Open must leave as it was.
struct Snapshot {
    std::int32_t width = 0;
    std::int32_t height = 0;
    std::vector<std::uint8_t> components;
    const void* left = nullptr;  // the picture each area holds, shared with its bitmap
    const void* right = nullptr;

    explicit Snapshot(const TMain_Form& form)
        : width(form.Picture().PictureWidth()),
          height(form.Picture().PictureHeight()),
          components(form.Picture().ReducedPixels().begin(), form.Picture().ReducedPixels().end()),
          left(form.Image1->Picture()->Bitmap()->Pixels().get()),
          right(form.Image2->Picture()->Bitmap()->Pixels().get())
    {
    }
    bool operator==(const Snapshot&) const = default;
};

}  // namespace

class CommandsTest : public QObject {
    Q_OBJECT

private:
    struct Box {
        MessageBoxRequest request;
        bool busyCursor = false;
    };
    std::vector<Box> m_boxes;
    QTemporaryDir m_dir;
    int m_dialogs = 0;
    int m_saveDialogs = 0;

    QString write(const QString& name, const std::vector<std::uint8_t>& bytes)
    {
        const QString path = m_dir.filePath(name);
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly))
            qFatal("cannot write %s", qPrintable(path));
        file.write(reinterpret_cast<const char*>(bytes.data()), qint64(bytes.size()));
        return path;
    }

    // File › Open..., with the dialog answering `path`, or cancelled when it is empty.
    void open(TMain_Form& form, const QString& path)
    {
        TOpenPictureDialog::SetExecuteHook([this, path](TOpenPictureDialog& dialog) {
            ++m_dialogs;
            if (path.isEmpty())
                return false;
            dialog.SetFileName(path.toStdString());
            return true;
        });
        backendOf(*form.Open1).action->trigger();
        TOpenPictureDialog::SetExecuteHook(nullptr);
    }

    void convert(TMain_Form& form) { QTest::mouseClick(widgetOf(*form.BitBtn1), Qt::LeftButton); }

    // Ctrl+S in the window, with the save dialog answering `path`, or cancelled
    // when it is empty. Returns the name the dialog proposed.
    std::string save(TMain_Form& form, const QString& path)
    {
        std::string proposed;
        TSavePictureDialog::SetExecuteHook([&](TSavePictureDialog& dialog) {
            ++m_saveDialogs;
            proposed = dialog.FileName();
            if (path.isEmpty())
                return false;
            dialog.SetFileName(path.toStdString());
            return true;
        });
        QTest::keyClick(widgetOf(form), Qt::Key_S, Qt::ControlModifier);
        TSavePictureDialog::SetExecuteHook(nullptr);
        return proposed;
    }

    // Drags `urls` over the left picture with Shift held, as a person moving
    // files does, and drops them there. False when the window refused them or
    // didn't take them as a copy. Unless `settle` is false, the events the drop
    // left are handled before it returns.
    static bool drop(TMain_Form& form, const QList<QUrl>& urls, bool settle = true)
    {
        QWidget* area = widgetOf(*form.Image1);
        QMimeData data;
        data.setUrls(urls);
        const Qt::DropActions actions = Qt::CopyAction | Qt::MoveAction;
        QDragEnterEvent enter(QPoint(100, 100), actions, &data, Qt::LeftButton, Qt::ShiftModifier);
        QApplication::sendEvent(area, &enter);
        if (!enter.isAccepted() || enter.dropAction() != Qt::CopyAction)
            return false;
        QDropEvent dropped(QPointF(100, 100), actions, &data, Qt::LeftButton, Qt::ShiftModifier);
        QApplication::sendEvent(area, &dropped);
        if (settle)
            QCoreApplication::processEvents();  // the file opens once the drop is over
        return dropped.isAccepted() && dropped.dropAction() == Qt::CopyAction;
    }

    // Whether the menu offers Save.
    static bool saveOffered(TMain_Form& form)
    {
        return form.Save1->Enabled() && backendOf(*form.Save1).action->isEnabled();
    }

    void showOpened(TMain_Form& form, const Pixels& pixels)
    {
        form.Show();
        QVERIFY(QTest::qWaitForWindowExposed(widgetOf(form)));
        open(form, write("first.bmp", bitmapFile24(pixels)));
        QVERIFY(m_boxes.empty());
        QCOMPARE(contents(*form.Image1->Picture()->Bitmap()), pixels);
    }

private slots:
    void initTestCase() { QVERIFY(m_dir.isValid()); }

    void init()
    {
        m_boxes.clear();
        m_dialogs = 0;
        m_saveDialogs = 0;
        SetMessageBoxHook([this](const MessageBoxRequest& box) {
            m_boxes.push_back({box, QGuiApplication::overrideCursor() != nullptr});
        });
    }

    void cleanup()
    {
        SetMessageBoxHook(nullptr);
        TOpenPictureDialog::SetExecuteHook(nullptr);
        TSavePictureDialog::SetExecuteHook(nullptr);
        QVERIFY(!QGuiApplication::overrideCursor());
    }

    void cancelChangesNothing()
    {
        TTestMain_Form form(nullptr);
        showOpened(form, kFirst);
        convert(form);
        const Snapshot before(form);

        open(form, "");
        QCOMPARE(m_dialogs, 2);
        QVERIFY(m_boxes.empty());
        QVERIFY(Snapshot(form) == before);
    }

    void failedOpenKeepsThePreviousPicture_data()
    {
        const std::vector<std::uint8_t> good = bitmapFile24(kSecond);
        std::vector<std::uint8_t> emf(88, 0);
        emf[0] = 1;                                 // EMR_HEADER
        emf[4] = 88;
        for (std::size_t i = 0; i < 4; ++i)
            emf[40 + i] = static_cast<std::uint8_t>(" EMF"[i]);
        // Made at their final sizes: growing a vector from a short list trips
        // GCC's array bounds check in optimised builds.
        std::vector<std::uint8_t> wmf(40, 0);
        const std::uint8_t placeableKey[] = {0xD7, 0xCD, 0xC6, 0x9A};
        std::copy(std::begin(placeableKey), std::end(placeableKey), wmf.begin());
        const std::uint8_t iconHeader[] = {0, 0, 1, 0, 1, 0, 2, 2, 0, 0, 1, 0, 24, 0};  // one 2 × 2 image
        std::vector<std::uint8_t> icon(good.size());
        std::copy(std::begin(iconHeader), std::end(iconHeader), icon.begin());
        std::copy(good.begin() + 14, good.end(), icon.begin() + 14);

        QTest::addColumn<QString>("name");
        QTest::addColumn<std::vector<std::uint8_t>>("bytes");
        QTest::addColumn<QString>("reason");  // the box's details; %1 is the file
        QTest::newRow("icon") << "picture.ico" << icon << "not a bitmap file";
        QTest::newRow("enhanced metafile") << "picture.emf" << emf << "not a bitmap file";
        QTest::newRow("metafile") << "picture.wmf" << wmf << "not a bitmap file";
        QTest::newRow("missing file") << "missing.bmp" << std::vector<std::uint8_t>{}
                                      << "cannot open %1: No such file or directory";
        QTest::newRow("cut in the file header") << "cut14.bmp" << std::vector<std::uint8_t>(good.begin(), good.begin() + 10)
                                                << "file too short for a bitmap";
        QTest::newRow("cut in the info header") << "cut40.bmp" << std::vector<std::uint8_t>(good.begin(), good.begin() + 30)
                                                << "bitmap header cut short";
        BmpBuilder planes;
        planes.planes = 2;
        QTest::newRow("two planes") << "planes.bmp" << planes.rows({{0xFFFFFF}}).build() << "plane count 2 is not 1";
    }

    // One fixed message, and the previous picture stays whole in the state and
    // both areas, so the button still converts it.
    void failedOpenKeepsThePreviousPicture()
    {
        QFETCH(QString, name);
        QFETCH(std::vector<std::uint8_t>, bytes);
        QFETCH(QString, reason);
        const QString path = name == "missing.bmp" ? m_dir.filePath(name) : write(name, bytes);

        TTestMain_Form form(nullptr);
        showOpened(form, kFirst);
        convert(form);
        const Snapshot before(form);

        open(form, path);
        QCOMPARE(m_boxes.size(), std::size_t{1});
        QCOMPARE(m_boxes[0].request.text, std::string("Could not load or alter bitmap"));
        QCOMPARE(QString::fromStdString(m_boxes[0].request.details), reason.arg(path));
        QCOMPARE(m_boxes[0].request.icon, MessageBoxIcon::None);
        QVERIFY(!m_boxes[0].busyCursor);
        QVERIFY(Snapshot(form) == before);

        convert(form);
        QCOMPARE(m_boxes.size(), std::size_t{1});
        QCOMPARE(contents(*form.Image2->Picture()->Bitmap()), words565(kFirst));
    }

    void zeroLengthFileGivesAnEmptyPicture()
    {
        TTestMain_Form form(nullptr);
        showOpened(form, kFirst);

        open(form, write("empty.bmp", {}));
        QVERIFY(m_boxes.empty());
        QCOMPARE(form.Picture().PictureWidth(), 0);
        QCOMPARE(form.Picture().PictureHeight(), 0);
        QVERIFY(form.Picture().ReducedPixels().empty());
        QVERIFY(form.Image1->Picture()->Bitmap()->Empty());
        QVERIFY(!form.Image1->Picture()->HasPicture());

        convert(form);
        QVERIFY(m_boxes.empty());
        QVERIFY(form.Image2->Picture()->Bitmap()->Empty());
    }

    void componentsComeFromThe24BitConversion_data()
    {
        QTest::addColumn<std::vector<std::uint8_t>>("file");
        QTest::addColumn<Pixels>("pixels");

        BmpBuilder indexed;
        indexed.width = 3;
        indexed.height = 2;
        indexed.bitsPerPixel = 8;
        indexed.palette = {0x000000, 0xFF8007, 0x0804FF, 0x123456};
        indexed.palette.resize(256, 0xABCDEF);
        QTest::newRow("8-bit palette") << indexed.rows({{1, 0, 255}, {3, 2, 1}}).build()
                                       << Pixels{{0xFF8007, 0x000000, 0xABCDEF}, {0x123456, 0x0804FF, 0xFF8007}};

        // 5-5-5 words widen by bit replication: 5-bit 1 is 8, 16 is 132, 31 is 255.
        BmpBuilder words;
        words.width = 3;
        words.height = 2;
        words.bitsPerPixel = 16;
        QTest::newRow("16-bit") << words.rows({{0x7FFF, 0x0421, 0x4000}, {0x0000, 0x03E0, 0x001F}}).build()
                                << Pixels{{0xFFFFFF, 0x080808, 0x840000}, {0x000000, 0x00FF00, 0x0000FF}};

        QTest::newRow("top-down") << bitmapFile24(kSecond, true) << kSecond;
        QTest::newRow("bottom-up") << bitmapFile24(kSecond) << kSecond;
    }

    void componentsComeFromThe24BitConversion()
    {
        QFETCH(std::vector<std::uint8_t>, file);
        QFETCH(Pixels, pixels);
        TTestMain_Form form(nullptr);

        open(form, write("picture.bmp", file));
        QVERIFY(m_boxes.empty());
        QCOMPARE(form.Picture().PictureWidth(), std::int32_t(pixels[0].size()));
        QCOMPARE(form.Picture().PictureHeight(), std::int32_t(pixels.size()));
        const auto components = form.Picture().ReducedPixels();
        QCOMPARE(std::vector<std::uint8_t>(components.begin(), components.end()), reduced(pixels));
        QCOMPARE(form.Image1->Picture()->Bitmap()->PixelFormat(), pf24bit);
        QCOMPARE(contents(*form.Image1->Picture()->Bitmap()), pixels);
    }

    // Open never touches the right area: it shows the first picture's 16-bit
    // version until the button is pressed again.
    void rightAreaChangesOnlyWithTheButton()
    {
        TTestMain_Form form(nullptr);
        showOpened(form, kFirst);
        convert(form);
        QCOMPARE(contents(*form.Image2->Picture()->Bitmap()), words565(kFirst));

        open(form, write("second.bmp", bitmapFile24(kSecond)));
        QVERIFY(m_boxes.empty());
        QCOMPARE(contents(*form.Image1->Picture()->Bitmap()), kSecond);
        QCOMPARE(contents(*form.Image2->Picture()->Bitmap()), words565(kFirst));

        convert(form);
        QCOMPARE(contents(*form.Image2->Picture()->Bitmap()), words565(kSecond));
    }

    void buttonBeforeAnyOpenGivesAnEmptyPicture()
    {
        TTestMain_Form form(nullptr);
        form.Show();
        QVERIFY(QTest::qWaitForWindowExposed(widgetOf(form)));
        convert(form);
        QVERIFY(m_boxes.empty());
        QVERIFY(form.Image2->Picture()->Bitmap()->Empty());
        QVERIFY(!form.Image2->Picture()->HasPicture());
    }

    // Each press rebuilds the same 5-6-5 words from the state, in a 16-bit bitmap.
    void buttonGivesTheSameWordsEachTime()
    {
        TTestMain_Form form(nullptr);
        showOpened(form, kSecond);
        const Snapshot opened(form);
        for (int press = 0; press < 5; ++press) {
            convert(form);
            const TBitmap& shown = *form.Image2->Picture()->Bitmap();
            QCOMPARE(shown.PixelFormat(), pf16bit);
            QCOMPARE(contents(shown), words565(kSecond));
        }
        QVERIFY(m_boxes.empty());
        QCOMPARE(Snapshot(form).components, opened.components);
    }

    // Save is offered only while the right area holds a picture to write.
    void saveIsGreyedOutUntilThereIsAPictureToSave()
    {
        TTestMain_Form form(nullptr);
        form.Show();
        QVERIFY(QTest::qWaitForWindowExposed(widgetOf(form)));
        QVERIFY(!saveOffered(form));

        convert(form);  // nothing opened: an empty picture
        QVERIFY(!saveOffered(form));
        save(form, "");
        QCOMPARE(m_saveDialogs, 0);

        open(form, write("first.bmp", bitmapFile24(kFirst)));
        QVERIFY(!saveOffered(form));  // opened, not yet converted
        convert(form);
        QVERIFY(saveOffered(form));

        open(form, write("empty.bmp", {}));
        QVERIFY(saveOffered(form));  // the right area still shows the first picture
        convert(form);
        QVERIFY(!saveOffered(form));
        QVERIFY(m_boxes.empty());
    }

    // Ctrl+D and a double click on either area open one compare window, which
    // follows Open and Convert and never pairs a picture with another's 5-6-5 version.
    void compareWindowFollowsOpenAndConvert()
    {
        TTestMain_Form form(nullptr);
        form.Show();
        QVERIFY(QTest::qWaitForWindowExposed(widgetOf(form)));
        compare::Session& session = form.CompareWindow1->Session();
        QTest::keyClick(widgetOf(form), Qt::Key_D, Qt::ControlModifier);
        QVERIFY(!form.CompareWindow1->Visible());  // nothing opened yet

        open(form, write("first.bmp", bitmapFile24(kFirst)));
        QTest::keyClick(widgetOf(form), Qt::Key_D, Qt::ControlModifier);
        QVERIFY(form.CompareWindow1->Visible());
        QCOMPARE(session.picture(), (Size{3, 2}));
        QVERIFY(!session.hasConverted());

        convert(form);
        QVERIFY(session.hasConverted());
        open(form, write("second.bmp", bitmapFile24(kSecond)));
        QCOMPARE(session.picture(), (Size{2, 4}));
        QVERIFY(!session.hasConverted());  // the right area still shows the first picture's words

        open(form, write("empty.bmp", {}));  // an empty picture: nothing to compare
        QVERIFY(!session.hasSource());
        QVERIFY(!form.Compare1->Enabled());

        open(form, write("first.bmp", bitmapFile24(kFirst)));
        convert(form);
        for (TImage* area : {form.Image1, form.Image2}) {
            for (QWidget* window : QApplication::topLevelWidgets())
                if (window->windowTitle() == "Compare")
                    window->close();
            QVERIFY(!form.CompareWindow1->Visible());
            QTest::mouseDClick(widgetOf(*area), Qt::LeftButton);
            QVERIFY(form.CompareWindow1->Visible());
        }
        QVERIFY(session.hasConverted());
        QVERIFY(m_boxes.empty());
    }

    // The file holds the right area's picture: the words the button made,
    // read back by our reader and by Qt's, whatever was opened after.
    void saveWritesTheConvertedPicture()
    {
        TTestMain_Form form(nullptr);
        showOpened(form, kFirst);
        convert(form);
        open(form, write("second.bmp", bitmapFile24(kSecond)));  // opened after, not converted

        const QString path = m_dir.filePath("saved.bmp");
        const std::string proposed = save(form, path);
        QCOMPARE(m_saveDialogs, 1);
        QVERIFY(m_boxes.empty());
        QCOMPARE(QString::fromStdString(proposed), m_dir.filePath("first-565.bmp"));

        TBitmap read;
        read.LoadFromFile(path.toStdString());
        QCOMPARE(read.PixelFormat(), pf16bit);
        QCOMPARE(contents(read), words565(kFirst));

        const QImage image(path);
        QCOMPARE(image.size(), QSize(3, 2));
        for (int y = 0; y < 2; ++y)
            for (int x = 0; x < 3; ++x) {
                // Readers widen 5 and 6 bits each their own way (Qt shifts, we
                // replicate), but any sound one keeps them as the top bits.
                const std::uint32_t word = words565(kFirst)[y][x];
                const QColor got = image.pixelColor(x, y);
                QCOMPARE(std::uint32_t(got.red() >> 3) << 11 | std::uint32_t(got.green() >> 2) << 5 |
                             std::uint32_t(got.blue() >> 3),
                         word);
            }
    }

    void saveWritesTheTypeChosen_data()
    {
        QTest::addColumn<int>("type");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("start");  // what the file must begin with
        QByteArray littleEndian, bigEndian;
        for (const auto& row : words565(kFirst))
            for (const std::uint32_t word : row) {
                littleEndian += char(word & 0xFF), littleEndian += char(word >> 8);
                bigEndian += char(word >> 8), bigEndian += char(word & 0xFF);
            }
        QTest::newRow("C source") << 2 << "my logo.c"
                                  << QByteArray("/* first.bmp, 3 x 2, 16-bit 5-6-5 RGB, exact cut, native byte order */\n#include <stdint.h>\n\n"
                                                "#define MY_LOGO_WIDTH 3\n#define MY_LOGO_HEIGHT 2\n\n"
                                                "const uint16_t my_logo[MY_LOGO_HEIGHT * MY_LOGO_WIDTH] = {\n"
                                                "    0xFC00, 0x0000, 0xFFFF,");
        QTest::newRow("C header") << 3 << "logo.h" << QByteArray("/* first.bmp, 3 x 2, 16-bit 5-6-5 RGB, exact cut, native byte order */\n#ifndef LOGO_H\n");
        QTest::newRow("raw, little-endian") << 4 << "logo.bin" << littleEndian;
        QTest::newRow("raw, big-endian") << 5 << "logo.bin" << bigEndian;
    }

    // The type chosen in the dialog decides what is written, and the next Save
    // proposes its extension.
    void saveWritesTheTypeChosen()
    {
        QFETCH(int, type);
        QFETCH(QString, name);
        QFETCH(QByteArray, start);
        TTestMain_Form form(nullptr);
        showOpened(form, kFirst);
        convert(form);
        const QString path = m_dir.filePath(name);
        TSavePictureDialog::SetExecuteHook([&](TSavePictureDialog& dialog) {
            dialog.SetFileName(path.toStdString());
            dialog.SetFilterIndex(type);
            return true;
        });
        QTest::keyClick(widgetOf(form), Qt::Key_S, Qt::ControlModifier);
        TSavePictureDialog::SetExecuteHook(nullptr);
        QVERIFY(m_boxes.empty());
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray bytes = file.readAll();
        QCOMPARE(bytes.left(start.size()), start);
        if (type >= 4)
            QCOMPARE(bytes.size(), start.size());

        const QString proposed = QString::fromStdString(save(form, ""));
        QCOMPARE(QFileInfo(proposed).suffix(), QFileInfo(name).suffix());
    }

    // The real save dialog: the five types in order, the first chosen, and the
    // proposed name's extension following the type picked.
    void saveDialogOffersTheFiveTypes()
    {
        TTestMain_Form form(nullptr);
        showOpened(form, kFirst);
        convert(form);
        QStringList types;
        QString proposed, renamed;
        DialogDriver driver([&](OpenPictureFileDialog& dialog) {
            QVERIFY(QTest::qWaitForWindowActive(&dialog));
            auto* combo = dialog.findChild<QComboBox*>(QStringLiteral("fileTypeCombo"));
            auto* name = dialog.findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
            QVERIFY(combo && name);
            for (int i = 0; i < combo->count(); ++i)
                types << combo->itemText(i);
            proposed = name->text();
            QTest::keyClick(combo, Qt::Key_Down);
            renamed = name->text();
            QTest::keyClick(name, Qt::Key_Return);
        });
        QTest::keyClick(widgetOf(form), Qt::Key_S, Qt::ControlModifier);
        QVERIFY2(driver.ran() && driver.problems().isEmpty(), qPrintable(driver.problems().join("; ")));
        QCOMPARE(types, (QStringList{"16-bit bitmap (*.bmp)", "C source (*.c)", "C header (*.h)",
                                     "Raw 5-6-5, little-endian (*.bin)", "Raw 5-6-5, big-endian (*.bin)"}));
        QCOMPARE(proposed, QStringLiteral("first-565.bmp"));
        QCOMPARE(renamed, QStringLiteral("first-565.c"));
        QFile file(m_dir.filePath("first-565.c"));
        QVERIFY(file.open(QIODevice::ReadOnly));
        QVERIFY(file.readAll().startsWith("/* first.bmp, 3 x 2, 16-bit 5-6-5 RGB, exact cut, native byte order */\n#include <stdint.h>"));
        QVERIFY(m_boxes.empty());
    }

    void saveProposesTheConvertedFilesName_data()
    {
        QTest::addColumn<QString>("opened");
        QTest::addColumn<QString>("proposed");
        QTest::newRow("bmp") << "photo.bmp" << "photo-565.bmp";
        QTest::newRow("upper case") << "PHOTO.BMP" << "PHOTO-565.BMP";
        QTest::newRow("two dots") << "my.photo.dib" << "my.photo-565.dib";
        QTest::newRow("no extension") << "photo" << "photo-565.bmp";
        QTest::newRow("not a bitmap's extension") << "photo.png" << "photo-565.bmp";
    }

    void saveProposesTheConvertedFilesName()
    {
        QFETCH(QString, opened);
        QFETCH(QString, proposed);
        TTestMain_Form form(nullptr);
        form.Show();
        QVERIFY(QTest::qWaitForWindowExposed(widgetOf(form)));
        open(form, write(opened, bitmapFile24(kFirst)));
        convert(form);
        QCOMPARE(QString::fromStdString(save(form, "")), m_dir.filePath(proposed));
        QVERIFY(!QFile::exists(m_dir.filePath(proposed)));
    }

    // Cancelling writes nothing; a failure names the file and the reason in the
    // application's box and changes nothing else.
    void cancelledOrFailedSaveChangesNothing()
    {
        TTestMain_Form form(nullptr);
        showOpened(form, kFirst);
        convert(form);
        const Snapshot before(form);
        const QStringList files = QDir(m_dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);

        save(form, "");
        QCOMPARE(m_saveDialogs, 1);
        QVERIFY(m_boxes.empty());

        const QString missing = m_dir.filePath("no-such-folder/saved.bmp");
        save(form, missing);
        QCOMPARE(m_boxes.size(), std::size_t{1});
        QCOMPARE(m_boxes[0].request.icon, MessageBoxIcon::Stop);
        const QString text = QString::fromStdString(m_boxes[0].request.text);
        QVERIFY2(text.contains("\"" + missing + "\"") && text.contains("No such file or directory"), qPrintable(text));
        QVERIFY(!m_boxes[0].busyCursor);

        QVERIFY(Snapshot(form) == before);
        QVERIFY(saveOffered(form));
        QCOMPARE(QDir(m_dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), files);
    }

    void ctrlOOpensTheDialog()
    {
        TTestMain_Form form(nullptr);
        form.Show();
        QVERIFY(QTest::qWaitForWindowExposed(widgetOf(form)));
        TOpenPictureDialog::SetExecuteHook([this](TOpenPictureDialog&) {
            ++m_dialogs;
            return false;
        });
        QTest::keyClick(widgetOf(form), Qt::Key_O, Qt::ControlModifier);
        QCOMPARE(m_dialogs, 1);
    }

    // A dropped file opens as one chosen in the dialog would, and the dialog
    // then starts from it; of several, the first opens.
    void droppedFileOpens()
    {
        TTestMain_Form form(nullptr);
        showOpened(form, kFirst);
        const QString second = write("second.bmp", bitmapFile24(kSecond));

        QVERIFY(!drop(form, {QUrl("https://example.com/second.bmp")}));
        {
            // A command showing a dialog is still running: no second one starts inside it.
            QDialog dialog(widgetOf(form));
            dialog.setModal(true);
            dialog.show();
            QVERIFY(!drop(form, {QUrl::fromLocalFile(second)}));
        }
        widgetOf(form)->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(widgetOf(form)));
        QVERIFY(drop(form, {QUrl::fromLocalFile(second), QUrl::fromLocalFile(m_dir.filePath("first.bmp"))}));
        QVERIFY(m_boxes.empty());
        QCOMPARE(contents(*form.Image1->Picture()->Bitmap()), kSecond);
        QCOMPARE(form.Picture().PictureWidth(), 2);
        QCOMPARE(QString::fromStdString(form.OpenPictureDialog1->FileName()), second);
        QCOMPARE(m_dialogs, 1);  // only showOpened's

        convert(form);
        QCOMPARE(QString::fromStdString(save(form, "")), m_dir.filePath("second-565.bmp"));
    }

    // A drop whose turn comes while Open's dialog is up is let go, and the Open
    // goes on with the file chosen in its dialog.
    void dropReachingARunningOpenIsLetGo()
    {
        TTestMain_Form form(nullptr);
        showOpened(form, kFirst);
        QVERIFY(drop(form, {QUrl::fromLocalFile(write("second.bmp", bitmapFile24(kSecond)))}, false));
        const Pixels third = {{0x010203}};
        const std::string chosen = write("third.bmp", bitmapFile24(third)).toStdString();
        TOpenPictureDialog::SetExecuteHook([&](TOpenPictureDialog& dialog) {
            QCoreApplication::processEvents();  // as the dialog's own event loop does
            dialog.SetFileName(chosen);
            return true;
        });
        QTest::keyClick(widgetOf(form), Qt::Key_O, Qt::ControlModifier);
        QVERIFY(m_boxes.empty());
        QCOMPARE(form.OpenPictureDialog1->FileName(), chosen);
        QCOMPARE(contents(*form.Image1->Picture()->Bitmap()), third);
        QCOMPARE(form.Picture().PictureWidth(), 1);
    }

    void droppedFileThatFailsShowsTheMessage()
    {
        TTestMain_Form form(nullptr);
        showOpened(form, kFirst);
        const Snapshot before(form);
        QVERIFY(drop(form, {QUrl::fromLocalFile(write("notes.emf", {'n', 'o'}))}));
        QCOMPARE(m_boxes.size(), std::size_t{1});
        QCOMPARE(m_boxes[0].request.text, std::string("Could not load or alter bitmap"));
        QVERIFY(Snapshot(form) == before);
    }

    void failureAfterAGoodLoadKeepsThePreviousPicture_data()
    {
        QTest::addColumn<int>("granted");
        QTest::newRow("conversion to 24 bits") << 1;
        QTest::newRow("reduction") << 2;
    }

    // The file loads, then the memory for the next step of Open runs out: the
    // previous picture, its size and both areas stay as they were.
    void failureAfterAGoodLoadKeepsThePreviousPicture()
    {
        QFETCH(int, granted);
        TTestMain_Form form(nullptr);
        showOpened(form, kFirst);
        convert(form);
        const Snapshot before(form);

        BmpBuilder words;  // 2048 × 2048 at 16 bits: 8 MiB loaded, 12 MiB as 24 bits, 12 MiB reduced
        words.width = 2048;
        words.height = 2048;
        words.bitsPerPixel = 16;
        words.pixels.assign(std::size_t{2048} * 2048 * 2, 0x5A);
        const QString path = write("words.bmp", words.build());
        {
            const MemoryRunsOut runsOut(granted);
            open(form, path);
        }
        QCOMPARE(m_boxes.size(), std::size_t{1});
        QCOMPARE(m_boxes[0].request.text, std::string("Could not load or alter bitmap"));
        QVERIFY(Snapshot(form) == before);
        convert(form);
        QCOMPARE(contents(*form.Image2->Picture()->Bitmap()), words565(kFirst));
    }

    // Pictures larger than the memory free are refused before anything is
    // allocated: Open with its one message, Convert with the reason, and both
    // keep what the window showed.
    void tooLittleFreeMemoryRefusesOpenAndConvert()
    {
        TTestMain_Form form(nullptr);
        showOpened(form, kFirst);
        convert(form);
        const std::vector<std::uint8_t> row(6000 * 3);
        form.picture().ReducePicture({6000, 4000, row.data(), 0});  // 48 MB as 16 bits
        const Snapshot before(form);
        {
            const FreeMemory free(32 << 20);
            BmpBuilder huge;  // headers only: 2 GB of 24-bit pixels the file lacks
            huge.width = 16384;
            huge.height = 43690;
            open(form, write("huge.bmp", huge.build()));
            QCOMPARE(m_boxes.size(), std::size_t{1});
            QCOMPARE(m_boxes[0].request.text, std::string("Could not load or alter bitmap"));
            QCOMPARE(m_boxes[0].request.details,
                     std::string("Not enough memory for a 16384 \u00D7 43690 picture: it needs 2.15 GB, 33.6 MB is free"));
            QVERIFY(Snapshot(form) == before);
            convert(form);
        }
        QCOMPARE(m_boxes.size(), std::size_t{2});
        QCOMPARE(m_boxes[1].request.icon, MessageBoxIcon::Stop);
        QCOMPARE(m_boxes[1].request.text,
                 std::string("Not enough memory for a 6000 \u00D7 4000 picture: it needs 48.0 MB, 33.6 MB is free."));
        QCOMPARE(form.Image2->Picture()->Bitmap()->Pixels().get(), before.right);
    }

    // A 16-bit picture the system can't make: the exception's own text reaches
    // the application's box, and the right area keeps its picture.
    void convertFailureReachesTheExceptionBox()
    {
        if (kAddressSanitizer)
            QSKIP("the address sanitizer maps its memory ahead, so an address space limit fails nothing");
        TTestMain_Form form(nullptr);
        showOpened(form, kFirst);
        convert(form);
        const void* shown = form.Image2->Picture()->Bitmap()->Pixels().get();

        // 6000 x 4000: every row reads the same bytes, and the 48 MB 16-bit
        // picture is larger than any block this process has freed, so it needs
        // new address space.
        const std::vector<std::uint8_t> row(6000 * 3);
        form.picture().ReducePicture({6000, 4000, row.data(), 0});
        {
            const AddressSpaceLimit limit(16 << 20);
            if (!limit.set())
                QSKIP("cannot limit the address space");
            convert(form);
        }
        QCOMPARE(m_boxes.size(), std::size_t{1});
        QCOMPARE(m_boxes[0].request.icon, MessageBoxIcon::Stop);
        QCOMPARE(m_boxes[0].request.text, std::string("Picture too large: 6000 x 4000 pixels at 16 bits does not fit in memory."));
        QVERIFY(!m_boxes[0].busyCursor);
        QCOMPARE(form.Image2->Picture()->Bitmap()->Pixels().get(), shown);
    }
};

int main(int argc, char** argv)
{
    CreateWidgetSet();
    Application->Initialize();
    CommandsTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "commands_test.moc"
