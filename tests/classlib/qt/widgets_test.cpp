// The window half of the class library and the main window, on Qt's offscreen platform.
#include <cmath>
#include <memory>
#include <new>
#include <stdexcept>
#include <string>
#include <vector>

#include <QAbstractButton>
#include <QEventLoop>
#include <QFontInfo>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>
#include <QScopeGuard>
#include <QScreen>
#include <QTest>
#include <QTimer>

#include "../test_form.h"
#include "Main.h"
#include "backend.h"
#include "classlib/forms.h"
#include "classlib/interfaces.h"

using namespace classlib;

namespace {

QWidget* windowOf(const TForm& form)
{
    return widgetOf(form);
}

// Finds the File menu by position, as the first entry of the bar, so it depends on the order in
// which the menus are laid out. Returns null when the window has no menu bar; the tests check the
// result before using it.
QMenu* fileMenu(const TForm& form)
{
    auto* bar = windowOf(form)->findChild<QMenuBar*>();
    return bar ? bar->actions().value(0)->menu() : nullptr;
}

}  // namespace

// QTest finds the private slots through the meta-object and calls init and cleanup around each
// test function and each row of its data. A slot ending in _data fills the table from which the
// slot of the same name fetches its row. Since a failed QCOMPARE or QVERIFY returns from the slot,
// a check on a pointer also guards the lines below that dereference it.
class WidgetsTest : public QObject {
    Q_OBJECT

private:
    // Requests received through the hook since init, in the order they came. Tests count them as
    // well as read them, so a box nobody expected shows up as a wrong size.
    std::vector<MessageBoxRequest> m_boxes;

private slots:
    // Gives each row a fresh start: tests compare absolute counts, such as three clicks or one
    // box, and TTest_Form keeps its description, action and click count in statics that outlive
    // any one form.
    void init()
    {
        m_boxes.clear();
        SetMessageBoxHook([this](const MessageBoxRequest& box) { m_boxes.push_back(box); });
        TTest_Form::reset();
    }

    // The hook's lambda holds a pointer to this object, so it is taken out again before the object
    // can go away.
    void cleanup() { SetMessageBoxHook(nullptr); }

    // Reads the main form without an owner and compares it at two levels: the properties the class
    // library reports and the Qt widgets behind them. The window is shown last, because its frame,
    // activation and focus can be checked only then.
    void mainFormHasEveryDescribedValue()
    {
        TMain_Form form(nullptr);
        QCOMPARE(form.Name(), std::string("Main_Form"));
        QCOMPARE(form.Caption(), std::string("Quillmere"));
        QCOMPARE(form.Left(), 363);
        QCOMPARE(form.Top(), 163);
        QCOMPARE(form.Width(), 683);
        QCOMPARE(form.Height(), 355);
        QCOMPARE(form.Color(), clBtnFace);
        QCOMPARE(form.Font().Name, std::string("MS Sans Serif"));
        QCOMPARE(form.Font().Height, -11);
        QCOMPARE(form.PixelsPerInch(), 96);
        QCOMPARE(form.TextHeight(), 13);
        QCOMPARE(form.Menu(), form.MainMenu1);
        QVERIFY(form.OpenPictureDialog1);

        struct Area {
            TImage* image;
            int left;
            const char* name;
        };
        // The two areas differ in position and name alone. The first spans x from 8 to 328, so the
        // second, at 344, leaves a gap of 16.
        for (const Area& area : {Area{form.Image1, 8, "Source picture"}, Area{form.Image2, 344, "16-bit 5-6-5 picture"}}) {
            QVERIFY(area.image);
            QCOMPARE(area.image->Parent(), &form);
            QCOMPARE(area.image->Left(), area.left);
            QCOMPARE(area.image->Top(), 8);
            QCOMPARE(area.image->Width(), 320);
            QCOMPARE(area.image->Height(), 240);
            QVERIFY(area.image->Stretch());
            QCOMPARE(widgetOf(*area.image)->accessibleName(), QString::fromUtf8(area.name));
            QVERIFY(!widgetOf(*area.image)->accessibleDescription().isEmpty());
            // A picture area must not take the keyboard focus, or it could stand in the way of the
            // button, which is expected to have it once the window is shown.
            QCOMPARE(widgetOf(*area.image)->focusPolicy(), Qt::NoFocus);
            QCOMPARE(widgetOf(*area.image)->geometry(), QRect(area.left, 8, 320, 240));
        }

        QCOMPARE(form.BitBtn1->Caption(), std::string("BitBtn1"));
        QCOMPARE(widgetOf(*form.BitBtn1)->geometry(), QRect(296, 264, 75, 25));
        QCOMPARE(form.BitBtn1->TabOrder(), 0);
        QVERIFY(form.BitBtn1->OnClick);
        QVERIFY(!widgetOf(*form.BitBtn1)->accessibleName().isEmpty());
        QVERIFY(!widgetOf(*form.BitBtn1)->accessibleDescription().isEmpty());

        // The menu as it is shown, in order, with its mnemonics and the separator.
        QCOMPARE(form.MainMenu1->Items()->Count(), 2);
        QCOMPARE(form.MainMenu1->Items()->Items(0), form.File1);
        QCOMPARE(form.MainMenu1->Items()->Items(1), form.Display1);
        QCOMPARE(form.File1->Caption(), std::string("&File"));
        QMenu* menu = fileMenu(form);
        QVERIFY(menu);
        QCOMPARE(menu->title(), QString("&File"));
        // The separator counts as an action, so three commands, the line and Exit make five, and
        // Exit is at index 4.
        const QList<QAction*> actions = menu->actions();
        QCOMPARE(actions.size(), 5);
        QCOMPARE(actions[0]->text(), QString("&Open..."));
        QCOMPARE(actions[1]->text(), QString("&Save"));
        QCOMPARE(actions[2]->text(), QString("&Compare..."));
        QVERIFY(actions[3]->isSeparator());
        QVERIFY(actions[3]->text().isEmpty());
        QCOMPARE(actions[4]->text(), QString("E&xit"));
        QVERIFY(form.Open1->OnClick);
        QVERIFY(form.Save1->OnClick);
        QVERIFY(form.Compare1->OnClick);
        QVERIFY(form.Exit1->OnClick);
        QVERIFY(form.N2->IsLine());
        // Shortcuts beside the items; Save and Compare greyed out until there is something for them.
        QCOMPARE(actions[0]->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_O));
        QCOMPARE(actions[1]->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_S));
        QCOMPARE(actions[2]->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_D));
        QCOMPARE(actions[4]->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_Q));
        QVERIFY(actions[0]->isEnabled());
        QVERIFY(!actions[1]->isEnabled());
        QVERIFY(!actions[2]->isEnabled());
        QVERIFY(!form.Save1->Enabled());

        // Display after File: four cuts with one dot, a separator, two ticks.
        const QList<QAction*> bar = windowOf(form)->findChild<QMenuBar*>()->actions();
        QCOMPARE(bar.size(), 2);
        QCOMPARE(bar[1]->text(), QString("&Display"));
        const QList<QAction*> display = bar[1]->menu()->actions();
        QCOMPARE(display.size(), 7);
        QStringList texts;
        for (const QAction* action : display)
            texts << action->text();
        QCOMPARE(texts, (QStringList{"&Exact cut (drop the low bits)", "&Rounded to the nearest level", "&Ordered dither",
                                     "Error &diffusion", "", "&BGR panel (blue in the high bits)",
                                     "&Swap bytes in C arrays"}));
        QVERIFY(display[4]->isSeparator());
        // Index 4, the separator, is left out. Indexes 0 to 3 belong to an action group, with 0
        // ticked at the start; 5 and 6 are independent ticks with no group, both off. So i = 0
        // expects checked and grouped, i = 3 unchecked and grouped, i = 5 unchecked and ungrouped.
        for (int i : {0, 1, 2, 3, 5, 6}) {
            QVERIFY(display[i]->isCheckable());
            QCOMPARE(display[i]->isChecked(), i == 0);
            QCOMPARE(display[i]->actionGroup() != nullptr, i < 4);
        }
        QVERIFY(display[0]->actionGroup()->isExclusive());
        QVERIFY(form.SavePictureDialog1);
        // The filter is a list of description and pattern pairs, five in all. The last two share
        // the pattern *.bin, so the extension alone doesn't tell the byte orders apart; the
        // position of the chosen filter does.
        QCOMPARE(form.SavePictureDialog1->Filter(),
                 std::string("16-bit bitmap (*.bmp)|*.bmp|C source (*.c)|*.c|C header (*.h)|*.h|"
                             "Raw 5-6-5, little-endian (*.bin)|*.bin|Raw 5-6-5, big-endian (*.bin)|*.bin"));
        QCOMPARE(form.SavePictureDialog1->DefaultExt(), std::string("bmp"));

        // The substitute font at the described height, and the button face colour.
        QWidget* window = windowOf(form);
        // QFontInfo reports the font really in use, not the one asked for: the form still names MS
        // Sans Serif, while the window draws with the substitute. The described height of -11
        // becomes a pixel size of 11.
        QCOMPARE(QFontInfo(window->font()).family(), QString("DejaVu Sans"));
        QCOMPARE(window->font().pixelSize(), 11);
        QCOMPARE(window->findChild<QMenuBar*>()->parentWidget(), window);
        QCOMPARE(widgetOf(*form.Image1)->parentWidget()->palette().color(QPalette::Window),
                 QGuiApplication::palette().color(QPalette::Button));

        // Shown: at its place and outer size, with the button focused.
        form.Show();
        QVERIFY(QTest::qWaitForWindowExposed(window));
        // The frame geometry includes the title bar and borders, so this shows that the described
        // 683 by 355 is the outer size and not that of the client area.
        QCOMPARE(window->frameGeometry(), QRect(363, 163, 683, 355));
        // A widget has the focus only while its window is active, and activation arrives as an
        // event, so the wait must come before the focus check.
        QVERIFY(QTest::qWaitForWindowActive(window));
        QVERIFY(form.BitBtn1->Focused());
    }

    // Resizing the window moves nothing: no control is anchored to an edge.
    void controlsKeepTheirPlaceWhenTheWindowResizes()
    {
        TMain_Form form(nullptr);
        form.Show();
        QWidget* window = windowOf(form);
        // At 300 by 150 both controls lie outside the window, Image2 starting at x = 344 and the
        // button at y = 264; at 1000 by 700 there is room to spare. Anything that followed the
        // window's edges would have moved in one of the two steps.
        window->resize(300, 150);
        window->resize(1000, 700);
        QCOMPARE(widgetOf(*form.Image2)->geometry(), QRect(344, 8, 320, 240));
        QCOMPARE(widgetOf(*form.BitBtn1)->geometry(), QRect(296, 264, 75, 25));
    }

    // Each row spoils the test form's description by one replacement and gives a part of the error
    // message it must cause. The text in the first column has to match the description exactly,
    // indentation and line ends included.
    void unknownNameFailsToReadTheForm_data()
    {
        QTest::addColumn<QString>("from");
        QTest::addColumn<QString>("to");
        QTest::addColumn<QString>("message");
        QTest::newRow("class") << "Button1: TBitBtn" << "Button1: TBitButton" << "unknown class TBitButton";
        QTest::newRow("member") << "Item1: TMenuItem" << "Item2: TMenuItem" << "TTest_Form has no member Item2";
        // Both the button and the menu item have the line OnClick = Button1Click, and the
        // replacement changes all matches. The lines that follow are part of the pattern so that
        // only the button's handler is misspelt.
        QTest::newRow("handler") << "OnClick = Button1Click\n  end\n  object Main"
                                 << "OnClick = Button1Clik\n  end\n  object Main" << "unknown handler Button1Clik";
        QTest::newRow("property") << "Caption = 'Press'" << "Caption2 = 'Press'" << "TBitBtn has no property Caption2";
        QTest::newRow("menu") << "Menu = MainMenu1" << "Menu = Button1" << "Button1 is not a TMainMenu";
        // TImage is a known class here, but the member Button1 is declared as a TBitBtn pointer,
        // so the component can't be stored in it.
        QTest::newRow("member class") << "Button1: TBitBtn" << "Button1: TImage" << "TTest_Form::Button1 is not a TImage";
        QTest::newRow("form class") << "TTest_Form\n" << "TOther_Form\n" << "describes TOther_Form, not TTest_Form";
        QTest::newRow("value kind") << "Left = 8" << "Left = '8'" << "Left must be a number, not a string";
        QTest::newRow("shortcut") << "Caption = '&Go'" << "Caption = '&Go'\n      ShortCut = 'Ctrl+Oh'"
                                  << "Unknown shortcut Ctrl+Oh";
        // Takes the whole Item1 object out. What remains is well formed, and the fault is that a
        // published member is left without a component.
        QTest::newRow("missing member") << "    object Item1: TMenuItem\n      Caption = '&Go'\n      OnClick = Button1Click\n    end\n"
                                        << "" << "TTest_Form::Item1 has no component";
    }

    // The whole read is refused, the application gets no form and the message names the fault.
    void unknownNameFailsToReadTheForm()
    {
        QFETCH(QString, from);
        QFETCH(QString, to);
        QFETCH(QString, message);
        QString text = QString::fromUtf8(TTest_Form::kDescription);
        // Catches a row that no longer matches after the description has been edited; the form
        // would otherwise be read unspoilt.
        QVERIFY(text.contains(from));
        // The form's constructor reads the static description, so the spoilt text has to be in
        // place before CreateForm. The next init puts the original back.
        TTest_Form::description = text.replace(from, to).toStdString();

        TTest_Form* form = nullptr;
        // An application of the test's own, so that what a failed form might leave behind is
        // looked for here and not in the global Application.
        TApplication application(nullptr);
        try {
            application.CreateForm(&form);
            QFAIL("no exception");
        } catch (const Exception& e) {
            QVERIFY2(QString::fromStdString(e.Message()).contains(message), e.Message().c_str());
            application.ShowException(e);
        }
        // The exception comes out of the form's constructor, after its base class has been built,
        // so the application must not be left holding a half-made form as its main form or among
        // its components.
        QVERIFY(!application.MainForm());
        QVERIFY(application.Components().empty());
        QCOMPARE(m_boxes.size(), std::size_t{1});
        QCOMPARE(m_boxes[0].icon, MessageBoxIcon::Stop);
        QVERIFY(QString::fromStdString(m_boxes[0].text).contains(message));
    }

    // The number selects what the handler throws, and the text is what the box must say in full.
    // An empty text still means a box: the exception's own wording, such as "not shown", must not
    // appear in it.
    void handlerExceptionsReachShowException_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("shown");
        QTest::newRow("Exception") << 0 << "Cannot make a bitmap of this size.";
        QTest::newRow("std::runtime_error") << 1 << "";
        QTest::newRow("allocation failure") << 2 << "Out of memory.";
        QTest::newRow("int") << 3 << "";
    }

    // Thrown from a button and a menu item inside the running loop: each is
    // shown, and the loop goes on to the next event.
    void handlerExceptionsReachShowException()
    {
        QFETCH(int, kind);
        QFETCH(QString, shown);
        // Captures kind by value, because the static onClick keeps the lambda after this function
        // has returned, until the next reset.
        TTest_Form::onClick = [kind] {
            switch (kind) {
            case 0: throw Exception("Cannot make a bitmap of this size");
            case 1: throw std::runtime_error("not shown");
            case 2: throw std::bad_alloc();
            default: throw 42;
            }
        };
        TTest_Form form(nullptr);
        form.Show();
        QVERIFY(QTest::qWaitForWindowExposed(windowOf(form)));

        QEventLoop loop;
        // The four steps are queued before the loop starts, with quit last. The second click on
        // the button comes after two exceptions, so it is handled only if the loop has survived
        // both.
        QTimer::singleShot(0, &loop, [&] { QTest::mouseClick(widgetOf(*form.Button1), Qt::LeftButton); });
        QTimer::singleShot(0, &loop, [&] { backendOf(*form.Item1).action->trigger(); });
        QTimer::singleShot(0, &loop, [&] { QTest::mouseClick(widgetOf(*form.Button1), Qt::LeftButton); });
        QTimer::singleShot(0, &loop, &QEventLoop::quit);
        loop.exec();

        // Button1Click counts before it runs the action that throws, so all three events show in
        // the count even though no handler call ended normally.
        QCOMPARE(TTest_Form::clicks, 3);
        QCOMPARE(m_boxes.size(), std::size_t{3});
        for (const MessageBoxRequest& box : m_boxes) {
            QCOMPARE(QString::fromStdString(box.text), shown);
            QCOMPARE(box.icon, MessageBoxIcon::Stop);
        }
    }

    // Qt has separate key codes for the Return key and the Enter key of the keypad, so both need a
    // row.
    void buttonIsPressedByEnterAndSpace_data()
    {
        QTest::addColumn<int>("key");
        QTest::newRow("Return") << int(Qt::Key_Return);
        QTest::newRow("Enter") << int(Qt::Key_Enter);
        QTest::newRow("Space") << int(Qt::Key_Space);
    }

    void buttonIsPressedByEnterAndSpace()
    {
        QFETCH(int, key);
        TTest_Form form(nullptr);
        form.Show();
        QVERIFY(QTest::qWaitForWindowActive(windowOf(form)));
        QVERIFY(form.Button1->Focused());
        // The key goes to whichever widget has the focus, as it would from a real keyboard, so the
        // button must have gained the focus by itself when the window was shown.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key(key));
        QCOMPARE(TTest_Form::clicks, 1);
    }

    // Together the rows fix the rule: drop the directory, cut at the first dot, keep the first
    // letter and put the rest in lower case. Thus /tmp/QUILL.MERE.bin gives QUILL, then Quill.
    void title_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("title");
        QTest::newRow("built program") << "/usr/local/bin/quillmere" << "quillmere";
        QTest::newRow("upper case, two dots") << "/tmp/QUILL.MERE.bin" << "Quill";
        QTest::newRow("first letter kept as it is") << "/bin/qUILL" << "quill";
        QTest::newRow("dot in the directory") << "/opt/app.d/Viewer.x86_64" << "Viewer";
        // Nothing stands before the first dot, so the title is empty, and the lower-casing has to
        // cope with a name that has no first letter.
        QTest::newRow("starts with a dot") << "/tmp/.hidden" << "";
        // É takes two bytes in UTF-8 and must be kept whole as the first letter while the rest is
        // put in lower case.
        QTest::newRow("non-ASCII") << "/tmp/ÉCOLE.exe" << "École";
    }

    void title()
    {
        QFETCH(QString, path);
        QFETCH(QString, title);
        QCOMPARE(QString::fromStdString(ApplicationTitle(path.toStdString())), title);
    }

    // The running program's own name gives the title.
    void titleOfThisProgram()
    {
        // Tied to the name of the test executable: renaming it means changing this text too.
        QCOMPARE(Application->Title(), std::string("widgets_test"));
    }

    // A full stop is added when the last character sorts above the full stop in character code. So
    // "Why?" gains one, ? being 63 against 46, while "Stop!" with 33 and "a-" with 45 stay as they
    // are. An empty message stays empty.
    void showExceptionAddsAFullStop_data()
    {
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("shown");
        QTest::newRow("plain") << "Disk full" << "Disk full.";
        QTest::newRow("empty") << "" << "";
        QTest::newRow("full stop") << "Done." << "Done.";
        QTest::newRow("! sorts below .") << "Stop!" << "Stop!";
        QTest::newRow("- sorts below .") << "a-" << "a-";
        QTest::newRow("? sorts above .") << "Why?" << "Why?.";
        QTest::newRow("/ sorts above .") << "in /tmp/" << "in /tmp/.";
        QTest::newRow("digit") << "Error 42" << "Error 42.";
        // The last byte of é in UTF-8 is 0xA9. Compared as a signed char it would be negative,
        // sort below the full stop and leave the message without one.
        QTest::newRow("non-ASCII") << "Fichier trouvé" << "Fichier trouvé.";
    }

    void showExceptionAddsAFullStop()
    {
        QFETCH(QString, message);
        QFETCH(QString, shown);
        Application->ShowException(Exception(message.toStdString()));
        QCOMPARE(m_boxes.size(), std::size_t{1});
        const MessageBoxRequest& box = m_boxes[0];
        QCOMPARE(QString::fromStdString(box.text), shown);
        QCOMPARE(box.icon, MessageBoxIcon::Stop);
        QCOMPARE(box.caption, Application->Title());
        QCOMPARE(box.button, std::string("OK"));
    }

    // Unlike ShowException, ShowMessage passes the text on unaltered: this one ends in a letter
    // and still gets no full stop.
    void showMessageHasNoIconAndIsCentred()
    {
        ShowMessage("Could not load or alter bitmap");
        QCOMPARE(m_boxes.size(), std::size_t{1});
        const MessageBoxRequest& box = m_boxes[0];
        QCOMPARE(box.text, std::string("Could not load or alter bitmap"));
        QCOMPARE(box.icon, MessageBoxIcon::None);
        QCOMPARE(box.caption, Application->Title());
        QCOMPARE(box.button, std::string("OK"));
        QVERIFY(box.centredOnScreen);
    }

    void closingTheMainFormEndsRun_data()
    {
        QTest::addColumn<QString>("how");
        QTest::newRow("File, Exit") << "exit";
        QTest::newRow("Alt+F4") << "alt+f4";
        QTest::newRow("Ctrl+Q") << "ctrl+q";
        QTest::newRow("close box") << "close";
    }

    // Run returns once the main form closes, whichever way it was closed, and
    // the application's forms go with it.
    void closingTheMainFormEndsRun()
    {
        QFETCH(QString, how);
        TMain_Form* form = nullptr;
        Application->CreateForm(&form);
        QCOMPARE(Application->MainForm(), form);
        // The form deletes its window when it goes, so a QPointer is used, which turns null by
        // itself. It lets the guard below and the check after Run ask whether the window still
        // exists.
        QPointer<QWidget> window = windowOf(*form);
        // Queued now but run inside Run's event loop, with the window as context, so it is dropped
        // if the window goes first. The locals it captures by reference stay alive, as this
        // function is still waiting in Run.
        QTimer::singleShot(0, window, [&] {
            // A failed check leaves the lambda early: close the window then, or Run never returns.
            bool driven = false;
            const auto closeOnFailure = qScopeGuard([&] {
                if (!driven && window)
                    window->close();
            });
            QVERIFY(QTest::qWaitForWindowActive(window));
            if (how == "exit") {
                QMenu* menu = fileMenu(*form);
                QVERIFY(menu);
                // popup returns at once, where exec would block until the menu closed and the key
                // below would not be sent.
                menu->popup(window->mapToGlobal(QPoint(0, 0)));
                QVERIFY(QTest::qWaitForWindowExposed(menu));
                QTest::keyClick(menu, Qt::Key_X);  // the mnemonic of E&xit
            } else if (how == "alt+f4") {
                QTest::keyClick(window, Qt::Key_F4, Qt::AltModifier);
            } else if (how == "ctrl+q") {
                QTest::keyClick(window, Qt::Key_Q, Qt::ControlModifier);
            } else {
                window->close();
            }
            driven = true;
        });
        Application->Run();
        // From here on form points to a deleted object, so the checks go through the QPointer and
        // the application instead.
        QVERIFY(!window);
        QVERIFY(!Application->MainForm());
        QVERIFY(Application->Components().empty());
        // An exception in a handler while closing would have been reported in a box, so an empty
        // list also shows that the way out was quiet.
        QVERIFY(m_boxes.empty());
    }

    // Each screen pixel of a stretched area takes one source pixel, and an area
    // with no picture draws nothing.
    void pictureAreaPaintsStretchedWithoutSmoothing()
    {
        TMain_Form form(nullptr);
        form.Show();
        QVERIFY(QTest::qWaitForWindowExposed(windowOf(form)));
        // Taken while Image2 has no picture, as the reference for how an empty area looks; Image1
        // is compared with it at the end.
        const QImage before = widgetOf(*form.Image2)->grab().toImage();

        TBitmap bitmap;
        bitmap.SetPixelFormat(pf24bit);
        bitmap.SetWidth(2);
        bitmap.SetHeight(2);
        // A 24-bit row stores blue, green, red for each pixel. The top row is therefore red then
        // green, and the bottom row blue then white.
        const std::uint8_t colours[2][6] = {{0, 0, 255, 0, 255, 0}, {255, 0, 0, 255, 255, 255}};
        for (int y = 0; y < 2; ++y)
            std::copy(colours[y], colours[y] + 6, bitmap.ScanLine(y));
        form.Image2->Picture()->Bitmap()->Assign(&bitmap);

        // Sharp on high-DPI screens too: every device pixel takes one source pixel.
        const QImage shown = widgetOf(*form.Image2)->grab().toImage();
        const auto ratio = static_cast<int>(shown.devicePixelRatio());
        QCOMPARE(shown.size(), QSize(320, 240) * ratio);
        // The 2 by 2 picture fills 320 by 240, so the source pixels meet at the middle. At a ratio
        // of 1, columns 0 to 159 show the left pixel and 160 to 319 the right one. The checks sit
        // on both sides of that border, where smoothing would blend the colours.
        const int midX = 160 * ratio;
        const int midY = 120 * ratio;
        QCOMPARE(shown.pixel(0, 0), qRgb(255, 0, 0));
        QCOMPARE(shown.pixel(midX - 1, midY - 1), qRgb(255, 0, 0));
        QCOMPARE(shown.pixel(midX, midY - 1), qRgb(0, 255, 0));
        QCOMPARE(shown.pixel(midX - 1, midY), qRgb(0, 0, 255));
        QCOMPARE(shown.pixel(320 * ratio - 1, 240 * ratio - 1), qRgb(255, 255, 255));

        // The window itself shows the new picture once pending events are handled,
        // without anything but the change asking for a repaint. (The offscreen
        // screen is small, so the window moves to its corner; its window grabs
        // are only whole at one device pixel per pixel.)
        if (ratio == 1) {
            windowOf(form)->move(0, 0);
            QCoreApplication::sendPostedEvents();
            QCoreApplication::processEvents();
            const QImage onScreen = windowOf(form)->screen()->grabWindow(windowOf(form)->winId()).toImage();
            // The grab starts at the window's own corner, so the area's corner has to be expressed
            // in window coordinates before it can be looked up there.
            const QPoint corner = widgetOf(*form.Image2)->mapTo(windowOf(form), QPoint(0, 0));
            QCOMPARE(onScreen.pixel(corner), qRgb(255, 0, 0));
        }

        const QImage empty = widgetOf(*form.Image1)->grab().toImage();
        // Image1 never got a picture, so giving one to Image2 must not have changed it: it still
        // looks as Image2 did when empty, in the button face colour.
        QCOMPARE(empty, before);
        QCOMPARE(empty.pixel(0, 0), QGuiApplication::palette().color(QPalette::Button).rgb());
    }

    // Run under a screen of 144 pixels per inch (see CMakeLists.txt): the font
    // follows the screen, the controls follow the font's text height, and the
    // window keeps its place and outer size.
    void scalesForAScreenOfOtherPixelsPerInch()
    {
        TMain_Form form(nullptr);
        const int ppi = windowOf(form)->logicalDpiY();
        if (ppi == 96)
            QSKIP("needs a screen other than 96 pixels per inch");
        // At 144 pixels per inch this is -11 × 1.5 = -16.5, which lround takes away from zero to
        // -17; the window's font is then 17 pixels high.
        QCOMPARE(form.Font().Height, static_cast<int>(std::lround(-11.0 * ppi / 96)));
        QCOMPARE(windowOf(form)->font().pixelSize(), -form.Font().Height);
        // The scale is measured from the first picture and not computed from the pixels per inch,
        // because text height depends on the font and need not grow in the same proportion. The
        // other controls must agree with it: had Image1 become 480 wide, the scale would be 1.5
        // and Image2 would start at 516.
        const double scale = double(form.Image1->Width()) / 320;
        // Without this a form that had not been scaled at all would give a scale of 1 and pass the
        // comparisons below.
        QVERIFY(scale > 1.2);
        QCOMPARE(form.Image1->Height(), static_cast<int>(std::lround(240 * scale)));
        QCOMPARE(form.Image2->Left(), static_cast<int>(std::lround(344 * scale)));
        QCOMPARE(form.BitBtn1->Top(), static_cast<int>(std::lround(264 * scale)));
        QCOMPARE(form.Left(), 363);
        QCOMPARE(form.Width(), 683);
        QCOMPARE(form.Height(), 355);
    }
};

// The widget set is created and the application initialised before any test runs, since the tests
// build windows and use the global Application. qExec's result becomes the exit status, which is
// zero when no test has failed.
int main(int argc, char** argv)
{
    CreateWidgetSet();
    Application->Initialize();
    WidgetsTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "widgets_test.moc"
