#pragma once

#include <exception>
#include <functional>
#include <memory>
#include <new>
#include <string>
#include <string_view>
#include <vector>

#include "classlib/controls.h"
#include "graphics/exception.h"

namespace classlib {

class TForm;

// A published member of a form class: the component of that name in the form
// description is stored through `store`, which is false when its class doesn't fit.
struct PublishedMember {
    std::string_view name;
    std::function<bool(TForm& form, TComponent* component)> store;
};

// A published event handler of a form class, bound by name to events such as OnClick.
struct PublishedHandler {
    std::string_view name;
    std::function<TNotifyEvent(TForm& form)> bind;
};

// What reading a form needs from its class: its name, its description and
// the published members and handlers the description may name.
struct FormClass {
    std::string_view className;
    std::string_view description;
    std::vector<PublishedMember> members;
    std::vector<PublishedHandler> handlers;
};

template <class Form, class Component>
PublishedMember Published(std::string_view name, Component* Form::*member)
{
    return {name, [member](TForm& form, TComponent* component) {
                auto* typed = dynamic_cast<Component*>(component);
                if (!typed)
                    return false;
                static_cast<Form&>(form).*member = typed;
                return true;
            }};
}

template <class Form>
PublishedHandler Published(std::string_view name, void (Form::*handler)(TObject* Sender))
{
    return {name, [handler](TForm& form) -> TNotifyEvent {
                auto* self = &static_cast<Form&>(form);
                return [self, handler](TObject* Sender) { (self->*handler)(Sender); };
            }};
}

// A top-level window built from a form description. Left, Top, Width and Height
// are its outer frame on the screen; its controls sit in its client area.
class TForm : public TWinControl {
public:
    explicit TForm(TComponent* owner);
    ~TForm() override;

    const std::string& Caption() const noexcept { return m_caption; }
    void SetCaption(std::string caption);

    TColor Color() const noexcept { return m_color; }
    void SetColor(TColor color);

    const TFont& Font() const noexcept { return m_font; }
    void SetFont(const TFont& font);

    TMainMenu* Menu() const noexcept { return m_menu; }
    void SetMenu(TMainMenu* menu);

    // The pixels per inch and text height the description was laid out for.
    int PixelsPerInch() const noexcept { return m_pixelsPerInch; }
    int TextHeight() const noexcept { return m_textHeight; }

    // Files dropped on the window from a file manager, in the order given.
    // While set, the window takes drops of local files; the handler runs once
    // the drop is over, so the program that dragged them isn't kept waiting.
    using TDropFilesEvent = std::function<void(TObject* Sender, const std::vector<std::string>& FileNames)>;
    const TDropFilesEvent& OnDropFiles() const noexcept { return m_onDropFiles; }
    void SetOnDropFiles(TDropFilesEvent handler);

    void Show();
    // Closes the window as its close box does; closing the main form ends the application.
    void Close();
    bool Visible() const;

protected:
    // Creates the components `formClass` describes, stores them in the published
    // members and binds the handlers. Throws Exception on a name it doesn't know.
    void ReadForm(const FormClass& formClass);

private:
    friend struct FormReading;

    std::string m_caption;
    TColor m_color = clBtnFace;
    TFont m_font;
    TMainMenu* m_menu = nullptr;
    TDropFilesEvent m_onDropFiles;
    int m_pixelsPerInch = 96;
    int m_textHeight = 0;
};

enum class MessageBoxIcon { None, Stop };

// A modal message box about to be shown.
struct MessageBoxRequest {
    MessageBoxIcon icon = MessageBoxIcon::None;
    std::string caption;
    std::string text;
    std::string button;      // the one button's text
    bool centredOnScreen = false;
    std::string details;     // more, for whoever asks; empty for none
};

// Test seam: when set, message boxes are handed to the hook instead of shown.
using MessageBoxHook = std::function<void(const MessageBoxRequest& box)>;
void SetMessageBoxHook(MessageBoxHook hook);

// The program as a whole: its title, its main form and its message loop.
class TApplication : public TComponent {
public:
    explicit TApplication(TComponent* owner);
    ~TApplication() override;

    // Prepares the windowing system of the widget set the program made
    // (classlib/interfaces.h), and the title; safe to call more than once.
    void Initialize();

    // Creates a form owned by the application and stores it in `*reference`;
    // the first form created becomes the main form.
    template <class Form>
    void CreateForm(Form** reference)
    {
        Initialize();
        Form* form = nullptr;
        try {
            form = new Form(this);
        } catch (const std::bad_alloc&) {
            throw Exception("Out of memory");
        }
        *reference = form;
        if (!m_mainForm)
            m_mainForm = form;
    }

    TForm* MainForm() const noexcept { return m_mainForm; }

    // Shows the main form and runs the message loop until the main form closes,
    // then destroys the forms.
    void Run();
    // Ends the message loop.
    void Terminate();

    // Captions the message boxes; unless set, the executable's name from
    // Initialize on (see ApplicationTitle).
    const std::string& Title() const noexcept { return m_title; }
    void SetTitle(std::string title)
    {
        m_title = std::move(title);
        m_titleSet = true;
    }

    // A modal box with a stop icon and an OK button showing the message, with a
    // full stop added by FullStopMessage.
    void ShowException(const Exception& e);
    // Reports the exception in flight the way the message loop does: an
    // Exception as it is, an allocation failure as "Out of memory", anything
    // else as an Exception with no text.
    void HandleException(std::exception_ptr failure) noexcept;

    struct Backend;

private:
    void forgetForm(TForm* form) noexcept;
    void destroyForms() noexcept;
    friend class TForm;

    std::unique_ptr<Backend> m_backend;
    TForm* m_mainForm = nullptr;
    std::string m_title;
    bool m_titleSet = false;
};

extern TApplication* Application;

// A modal box with the text, no icon and one "OK" button, centred on the screen
// and captioned with the application title.
void ShowMessage(const std::string& message);
// The same box with `details` (a reason, say) that the user can open with one
// click where the widget set offers that; the message itself stays as it is.
void ShowMessage(const std::string& message, const std::string& details);

// The default title for an executable: its file name without the directory, cut
// at its first ".", with every character after the first in lower case.
std::string ApplicationTitle(std::string_view executablePath);

// The message with a full stop appended when it is not empty and its last
// character sorts above ".".
std::string FullStopMessage(std::string message);

// Runs `handler` for an event, handing anything it throws to
// Application->HandleException so no exception reaches the toolkit's event loop.
void DispatchEvent(const TNotifyEvent& handler, TObject* Sender) noexcept;

}  // namespace classlib
