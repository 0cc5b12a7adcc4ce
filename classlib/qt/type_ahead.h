#pragma once

// Keys typed ahead: a key pressed while a dialog closes or a command runs
// reaches the window that has the keyboard once the command ends, as Windows
// queues it, and is never lost between two windows. Only files in this folder
// include it.

#include <QWidget>

namespace classlib {

// Starts keeping keys typed ahead for the running application; once is enough.
void keepTypeAhead();

// Sends on the keys held while a command ran; called once it has ended.
void deliverTypedAhead();

// The window that has the keyboard, or was last given it and doesn't know
// yet; null when none has. A dialog is shown over it, to hand it back.
QWidget* windowWithKeyboard();

// Gives the keyboard to `window`'s top-level window at once, at the display
// server as well as in the toolkit, so that no key typed meanwhile lands on a
// window that is going away or on whatever lies under the pointer.
void handKeyboardTo(QWidget* window);

}  // namespace classlib
