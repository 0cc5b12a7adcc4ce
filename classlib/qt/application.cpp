#include <filesystem>
#include <new>

#include <QApplication>
#include <QFileInfo>
#include <QFont>
#include <QIcon>
#include <QMessageBox>
#include <QPixmap>
#include <QPushButton>
#include <QScreen>
#include <QStyle>

#include "backend.h"
#include "classlib/resources.h"

namespace classlib {
namespace {

// The font the form descriptions name, and the closest sans font installed
// with the program: at the described 11 pixels its text height is 13, the
// height the forms were laid out for.
constexpr const char* kDescribedFont = "MS Sans Serif";
constexpr const char* kSubstituteFont = "DejaVu Sans";

MessageBoxHook& messageBoxHook()
{
    static MessageBoxHook hook;
    return hook;
}

std::string executablePath()
{
    std::error_code error;
    const std::filesystem::path path = std::filesystem::read_symlink("/proc/self/exe", error);
    return error ? std::string("quillmere") : path.string();
}

void showMessageBox(const MessageBoxRequest& request)
{
    if (messageBoxHook()) {
        messageBoxHook()(request);
        return;
    }
    if (!QApplication::instance())
        return;  // nowhere to show it
    QMessageBox box;
    box.setWindowTitle(toQt(request.caption));
    box.setText(toQt(request.text));
    box.setTextFormat(Qt::PlainText);
    box.setIcon(request.icon == MessageBoxIcon::Stop ? QMessageBox::Critical : QMessageBox::NoIcon);
    box.addButton(toQt(request.button), QMessageBox::AcceptRole);
    if (request.centredOnScreen) {
        box.adjustSize();
        if (const QScreen* screen = QGuiApplication::primaryScreen())
            box.move(screen->availableGeometry().center() - box.rect().center());
    }
    box.exec();
}

}  // namespace

struct TApplication::Backend {
    std::unique_ptr<QApplication> app;  // when this object made it
    int argc = 1;
    std::string program;
    char* argv[2] = {nullptr, nullptr};
};

TApplication::TApplication(TComponent* owner)
    : TComponent(owner), m_backend(std::make_unique<Backend>()), m_title(ApplicationTitle(executablePath()))
{
}

TApplication::~TApplication()
{
    destroyForms();
    // By now, after main, the toolkit's own statics are gone and destroying
    // the QApplication would touch them; the process ends anyway.
    (void)m_backend->app.release();
}

void TApplication::Initialize()
{
    if (QCoreApplication::instance())
        return;
    // The program takes no arguments, so the toolkit sees none either.
    m_backend->program = executablePath();
    m_backend->argv[0] = m_backend->program.data();
    m_backend->app = std::make_unique<QApplication>(m_backend->argc, m_backend->argv);
    QApplication::setQuitOnLastWindowClosed(false);
    QCoreApplication::setApplicationName(toQt(m_title));
    QGuiApplication::setDesktopFileName(QStringLiteral("quillmere"));
    QFont::insertSubstitution(kDescribedFont, kSubstituteFont);
    if (const std::string_view icon = FindResource("MAINICON"); !icon.empty()) {
        QPixmap pixmap;
        pixmap.loadFromData(reinterpret_cast<const uchar*>(icon.data()), static_cast<uint>(icon.size()));
        QApplication::setWindowIcon(QIcon(pixmap));
    }
}

void TApplication::Run()
{
    if (!m_mainForm)
        return;
    m_mainForm->Show();
    QApplication::exec();
    // The application shuts down: its forms go while the toolkit is still whole.
    destroyForms();
}

void TApplication::destroyForms() noexcept
{
    while (!Components().empty())
        delete Components().back();
}

void TApplication::Terminate()
{
    QCoreApplication::quit();
}

void TApplication::forgetForm(TForm* form) noexcept
{
    if (m_mainForm == form)
        m_mainForm = nullptr;
}

void TApplication::ShowException(const Exception& e)
{
    MessageBoxRequest request;
    request.icon = MessageBoxIcon::Stop;
    request.caption = m_title;
    request.text = FullStopMessage(e.Message());
    request.button = "OK";
    showMessageBox(request);
}

void TApplication::HandleException(std::exception_ptr failure) noexcept
{
    try {
        try {
            std::rethrow_exception(failure);
        } catch (const Exception& e) {
            ShowException(e);
        } catch (const std::bad_alloc&) {
            ShowException(Exception("Out of memory"));
        } catch (...) {
            ShowException(Exception(""));
        }
    } catch (...) {
        // Showing the box failed too; nothing is left to tell the user with.
    }
}

namespace {
// Destroyed after main returns, taking the forms and the toolkit with it.
TApplication theApplication(nullptr);
}  // namespace

TApplication* Application = &theApplication;

void SetMessageBoxHook(MessageBoxHook hook)
{
    messageBoxHook() = std::move(hook);
}

void ShowMessage(const std::string& message)
{
    MessageBoxRequest request;
    request.caption = Application->Title();
    request.text = message;
    request.button = "OK";
    request.centredOnScreen = true;
    showMessageBox(request);
}

std::string ApplicationTitle(std::string_view executablePath)
{
    const QString name = QFileInfo(QString::fromUtf8(executablePath.data(), qsizetype(executablePath.size())))
                             .fileName()
                             .section(QLatin1Char('.'), 0, 0);
    if (name.isEmpty())
        return {};
    const qsizetype first = name.front().isHighSurrogate() && name.size() > 1 ? 2 : 1;
    return (name.left(first) + name.mid(first).toLower()).toStdString();
}

namespace {
int g_handlersRunning = 0;
}  // namespace

bool HandlerRunning() noexcept
{
    return g_handlersRunning > 0;
}

void DispatchEvent(const TNotifyEvent& handler, TObject* Sender) noexcept
{
    if (!handler)
        return;
    ++g_handlersRunning;
    try {
        handler(Sender);
    } catch (...) {
        Application->HandleException(std::current_exception());
    }
    --g_handlersRunning;
}

}  // namespace classlib
