#include <exception>

#include <classlib/forms.h>
#include <classlib/interfaces.h>

#include "Main.h"

using classlib::Application;

// Command-line arguments are ignored: the program takes none.
int main()
{
    try {
        // The widget set this build links: Qt, or Win32 on Windows.
        classlib::CreateWidgetSet();
        Application->Initialize();
        Application->CreateForm(&Main_Form);
        Application->Run();
    } catch (...) {
        // An Exception shows its text, anything else a box with no text; nothing
        // escapes, so the program always returns 0.
        Application->HandleException(std::current_exception());
    }
    return 0;
}
