#include <classlib/exception.h>
#include <classlib/forms.h>

#include "Main.h"

using classlib::Application;

// Command-line arguments are ignored: the program takes none.
int main()
{
    try {
        Application->Initialize();
        Application->CreateForm(&Main_Form);
        Application->Run();
    } catch (const classlib::Exception& e) {
        Application->ShowException(e);
    } catch (...) {
        // Anything else is reported as an Exception with no text.
        try {
            throw classlib::Exception("");
        } catch (const classlib::Exception& e) {
            Application->ShowException(e);
        }
    }
    return 0;
}
