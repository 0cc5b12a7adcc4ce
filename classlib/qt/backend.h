#pragma once

// The toolkit side of the class library's controls: each control's window and
// the helpers the controls share. Only files in this folder include it.

#include <memory>

#include <QAction>
#include <QFont>
#include <QMenu>
#include <QPointer>
#include <QString>
#include <QWidget>

#include "classlib/controls.h"
#include "classlib/form_reader.h"
#include "classlib/forms.h"

namespace classlib {

struct ControlHandle {
    explicit ControlHandle(QWidget* w) : widget(w) {}
    virtual ~ControlHandle();

    // Where the control's children go.
    virtual QWidget* client() const { return widget; }

    QPointer<QWidget> widget;
};

struct TMenuItem::Backend {
    std::unique_ptr<QAction> action;
    QPointer<QMenu> menu;  // the sub-menu, while a menu bar shows one
};

inline QString toQt(const std::string& s)
{
    return QString::fromStdString(s);
}

// The toolkit font for a form font, at the screen's pixels per inch.
QFont toQtFont(const TFont& font);

// The widget of a control (never null while the control exists).
inline QWidget* widgetOf(const TControl& control)
{
    return control.Handle().widget;
}

// True while an event handler runs, including inside the event loop of a
// dialog it shows.
bool HandlerRunning() noexcept;

// The component classes a form description may name.
const std::vector<ComponentClass>& componentClasses();

}  // namespace classlib
