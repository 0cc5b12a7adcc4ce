#pragma once

// The widget set a program's windows are made with, chosen where the program
// starts, as a Lazarus program's uses clause chooses it with its Interfaces
// unit. Each back end (Qt, or Win32 on Windows) defines CreateWidgetSet; a
// build links one of them.

namespace classlib {

// Makes the linked back end's widget set the one the class library uses. The
// program calls it first, before Application->Initialize(): until then forms
// and controls keep their state but make no windows. Later calls keep the
// widget set made first.
void CreateWidgetSet();

}  // namespace classlib
