#include <filesystem>

#include <QApplication>
#include <QFont>
#include <QIcon>
#include <QMessageBox>
#include <QPixmap>
#include <QScreen>

#include "backend.h"
#include "classlib/resources.h"
#include "type_ahead.h"

namespace classlib {
namespace {

// The font the form descriptions name, and the closest sans font installed
// with the program: at the described 11 pixels its text height is 13, the
// height the forms were laid out for.
constexpr const char* kDescribedFont = "MS Sans Serif";
constexpr const char* kSubstituteFont = "DejaVu Sans";

struct QtApplication final : TApplication::Backend {
    explicit QtApplication(const std::string& title)
    {
        // The program takes no arguments, so the toolkit sees none either.
        program = qtExecutablePath();
        argv[0] = program.data();
        app = std::make_unique<QApplication>(argc, argv);
        QApplication::setQuitOnLastWindowClosed(false);
        QCoreApplication::setApplicationName(toQt(title));
        QGuiApplication::setDesktopFileName(QStringLiteral("quillmere"));
        QFont::insertSubstitution(kDescribedFont, kSubstituteFont);
        keepTypeAhead();
        if (const std::string_view icon = FindResource("MAINICON"); !icon.empty()) {
            QPixmap pixmap;
            pixmap.loadFromData(reinterpret_cast<const uchar*>(icon.data()), static_cast<uint>(icon.size()));
            QApplication::setWindowIcon(QIcon(pixmap));
        }
    }

    void run(TForm& mainForm) override
    {
        mainForm.Show();
        QApplication::exec();
    }

    void terminate() override { QCoreApplication::quit(); }

    std::unique_ptr<QApplication> app;
    int argc = 1;
    std::string program;
    char* argv[2] = {nullptr, nullptr};
};

// An application object the toolkit made before ours, as the Qt tests do: ours
// uses it and leaves it alone.
struct BorrowedApplication final : TApplication::Backend {
    BorrowedApplication() { keepTypeAhead(); }
    void run(TForm& mainForm) override
    {
        mainForm.Show();
        QApplication::exec();
    }
    void terminate() override { QCoreApplication::quit(); }
};

}  // namespace

std::unique_ptr<TApplication::Backend> createQtApplication(TApplication& application)
{
    if (QCoreApplication::instance())
        return std::make_unique<BorrowedApplication>();
    return std::make_unique<QtApplication>(application.Title());
}

std::string qtExecutablePath()
{
    std::error_code error;
    const std::filesystem::path path = std::filesystem::read_symlink("/proc/self/exe", error);
    return error ? std::string("quillmere") : path.string();
}

void showQtMessageBox(const MessageBoxRequest& request)
{
    if (!QApplication::instance())
        return;  // nowhere to show it
    QMessageBox box(windowWithKeyboard());  // shown over it, and it has the keyboard back after
    box.setWindowTitle(toQt(request.caption));
    box.setText(toQt(request.text));
    box.setTextFormat(Qt::PlainText);
    box.setIcon(request.icon == MessageBoxIcon::Stop ? QMessageBox::Critical : QMessageBox::NoIcon);
    box.addButton(toQt(request.button), QMessageBox::AcceptRole);
    if (!request.details.empty())
        box.setDetailedText(toQt(request.details));  // behind a "Show Details..." button
    if (request.centredOnScreen) {
        box.adjustSize();
        if (const QScreen* screen = QGuiApplication::primaryScreen())
            box.move(screen->availableGeometry().center() - box.rect().center());
    }
    box.exec();
}

}  // namespace classlib
