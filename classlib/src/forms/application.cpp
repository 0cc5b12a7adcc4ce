#include <new>

#include "widgetset/widgetset.h"

namespace classlib {
namespace {

MessageBoxHook& messageBoxHook()
{
    static MessageBoxHook hook;
    return hook;
}

void showMessageBox(const MessageBoxRequest& request)
{
    if (messageBoxHook()) {
        messageBoxHook()(request);
        return;
    }
    if (WidgetSet* widgets = widgetSet())
        widgets->showMessageBox(request);
}

}  // namespace

TApplication::TApplication(TComponent* owner) : TComponent(owner) {}

TApplication::~TApplication()
{
    destroyForms();
    // By now, after main, the toolkit's own statics may be gone and tearing it
    // down would touch them; the process ends anyway.
    (void)m_backend.release();
}

void TApplication::Initialize()
{
    WidgetSet* widgets = widgetSet();
    if (m_backend || !widgets)
        return;
    // Here rather than in the constructor: the application object is made
    // before main, and the widget set that knows the executable at its start.
    if (!m_titleSet)
        m_title = ApplicationTitle(widgets->executablePath());
    m_backend = widgets->createApplication(*this);
}

void TApplication::Run()
{
    if (!m_mainForm || !m_backend)
        return;
    m_backend->run(*m_mainForm);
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
    if (m_backend)
        m_backend->terminate();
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
// Destroyed after main returns, taking the forms with it.
TApplication theApplication(nullptr);
}  // namespace

TApplication* Application = &theApplication;

void SetMessageBoxHook(MessageBoxHook hook)
{
    messageBoxHook() = std::move(hook);
}

void ShowMessage(const std::string& message)
{
    ShowMessage(message, {});
}

void ShowMessage(const std::string& message, const std::string& details)
{
    MessageBoxRequest request;
    request.caption = Application->Title();
    request.text = message;
    request.button = "OK";
    request.centredOnScreen = true;
    request.details = details;
    showMessageBox(request);
}

namespace {

#ifdef _WIN32
constexpr std::string_view kPathSeparators = "/\\";  // Windows takes either
#else
constexpr std::string_view kPathSeparators = "/";
#endif

// The length of the UTF-8 character starting at `lead`; a stray byte counts alone.
std::size_t characterLength(unsigned char lead)
{
    if (lead >= 0xF0 && lead < 0xF8)
        return 4;
    if (lead >= 0xE0)
        return lead < 0xF0 ? 3 : 1;
    if (lead >= 0xC0)
        return 2;
    return 1;
}

}  // namespace

std::string ApplicationTitle(std::string_view executablePath)
{
    std::string_view name = executablePath;
    if (const std::size_t slash = name.find_last_of(kPathSeparators); slash != std::string_view::npos)
        name.remove_prefix(slash + 1);
    name = name.substr(0, name.find('.'));
    if (name.empty())
        return {};
    const std::size_t first = std::min(name.size(), characterLength(static_cast<unsigned char>(name.front())));
    std::string rest(name.substr(first));
    if (WidgetSet* widgets = widgetSet())
        rest = widgets->lowerCase(rest);
    return std::string(name.substr(0, first)) + rest;
}

std::string FullStopMessage(std::string message)
{
    // Bytes compare like characters here: every byte of a multi-byte UTF-8
    // character is above ".", and so is the character.
    if (!message.empty() && static_cast<unsigned char>(message.back()) > '.')
        message += '.';
    return message;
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
    if (--g_handlersRunning == 0)
        if (WidgetSet* widgets = widgetSet())
            widgets->commandEnded();
}

}  // namespace classlib
