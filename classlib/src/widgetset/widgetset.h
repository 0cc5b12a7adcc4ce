#pragma once

// What the shared class library asks of the toolkit below it. Each back end
// (qt/, win32/) makes a WidgetSet and the handles it creates; the components
// keep their state here and tell their handle of each change. With no widget
// set, as in the toolkit-free tests, components keep their state and make no window.

#include <exception>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "classlib/compare_window.h"
#include "classlib/controls.h"
#include "classlib/dialogs.h"
#include "classlib/form_reader.h"
#include "classlib/forms.h"

namespace classlib {

// A control's window in the toolkit. The control calls these after its own state changed.
struct ControlHandle {
    virtual ~ControlHandle() = default;

    virtual void boundsChanged() {}
    virtual void parentChanged() {}
    virtual void accessibleTextChanged() {}
    virtual void captionChanged() {}
    virtual void pictureChanged() {}   // a TImage's picture or Stretch
    virtual void colourChanged() {}    // a form's Color
    virtual void fontChanged() {}      // a form's Font
    virtual void menuChanged() {}      // a form's Menu, or an item in it
    virtual void dropTargetChanged() {}
    // The form's controls in focus order, the first to have the focus.
    virtual void tabOrderChanged(const std::vector<TWinControl*>& /*order*/) {}

    virtual bool focused() const { return false; }
    virtual void setFocus() {}
    virtual void show() {}
    virtual void close() {}
    virtual bool visible() const { return false; }
};

// A menu item's entry in the toolkit.
struct TMenuItem::Backend {
    virtual ~Backend() = default;
    virtual void changed() {}  // caption, enabled state, shortcut or check mark
};

// A compare window's window in the toolkit; it draws the window's Session().
struct TCompareWindow::Backend {
    virtual ~Backend() = default;
    virtual void picturesChanged() = 0;
    // Opens the window sized by Session().open, or raises it.
    virtual void show() = 0;
    virtual bool visible() const = 0;
};

// The application's hold on the toolkit.
struct TApplication::Backend {
    virtual ~Backend() = default;
    // Shows the main form and runs the message loop until Terminate.
    virtual void run(TForm& mainForm) = 0;
    virtual void terminate() = 0;
};

class WidgetSet {
public:
    virtual ~WidgetSet() = default;

    virtual std::unique_ptr<TApplication::Backend> createApplication(TApplication& application) = 0;
    virtual std::unique_ptr<ControlHandle> createForm(TForm& form) = 0;
    virtual std::unique_ptr<ControlHandle> createImage(TImage& image) = 0;
    virtual std::unique_ptr<ControlHandle> createButton(TBitBtn& button) = 0;
    virtual std::unique_ptr<TMenuItem::Backend> createMenuItem(TMenuItem& item) = 0;
    // Null where the toolkit has no compare window yet.
    virtual std::unique_ptr<TCompareWindow::Backend> createCompareWindow(TCompareWindow& /*window*/) { return {}; }

    // The running executable's path, UTF-8.
    virtual std::string executablePath() = 0;
    // `text` in lower case, as the system's own rules have it.
    virtual std::string lowerCase(std::string_view text) = 0;

    // The screen's pixels per inch where `form` shows, and the text height of
    // `font` there (the height of its tallest characters plus leading).
    virtual int screenPixelsPerInch(const TForm& form) = 0;
    virtual int textHeight(const TForm& form, const TFont& font) = 0;
    // The text height the form's controls were laid out for, `described` being
    // the font as its description gives it: the form's TextHeight where that
    // font is there, a stand-in font's own height where another takes its place.
    virtual int describedTextHeight(const TForm& form, const TFont& described) = 0;

    virtual void showMessageBox(const MessageBoxRequest& box) = 0;

    virtual void beginBusyCursor() = 0;
    virtual void endBusyCursor() = 0;

    // A command's handler has returned and no other is running: keys typed
    // while it ran, held for after it, may go on now.
    virtual void commandEnded() {}

    // Runs the picture dialog; true with `dialog`'s FileName and FilterIndex set
    // when the user confirmed a name.
    virtual bool executeDialog(TOpenPictureDialog& dialog, bool save) = 0;
};

// The widget set the program made at its start (CreateWidgetSet), or null
// while it has made none.
WidgetSet* widgetSet() noexcept;
// Makes `widgets` the widget set, for the rest of the process, unless there is one already.
void UseWidgetSet(std::unique_ptr<WidgetSet> widgets) noexcept;

// True while an event handler runs, including inside the event loop of a
// dialog it shows.
bool HandlerRunning() noexcept;

}  // namespace classlib
