#pragma once

// The Qt side of the class library's controls: each control's widget and the
// helpers the controls share. Only files in this folder and the Qt tests include it.

#include <map>
#include <memory>
#include <string>
#include <vector>

#include <QAction>
#include <QActionGroup>
#include <QDropEvent>
#include <QFont>
#include <QMenu>
#include <QPointer>
#include <QString>
#include <QWidget>

#include "classlib/controls.h"
#include "classlib/dialogs.h"
#include "classlib/form_reader.h"
#include "classlib/forms.h"
#include "widgetset/widgetset.h"

namespace classlib {

// A control's widget.
struct WidgetHandle : ControlHandle {
    WidgetHandle(TControl& c, QWidget* w) : control(c), widget(w) {}
    ~WidgetHandle() override;

    // Where the control's children go.
    virtual QWidget* client() const { return widget; }

    void parentChanged() override;
    void boundsChanged() override;
    void accessibleTextChanged() override;
    bool focused() const override;
    void setFocus() override;

    TControl& control;
    QPointer<QWidget> widget;
};

struct QtMenuItem final : TMenuItem::Backend {
    explicit QtMenuItem(TMenuItem& item);
    ~QtMenuItem() override;
    void changed() override;

    // The exclusive group of this item's radio items of `groupIndex`.
    QActionGroup* radioGroup(int groupIndex);

    TMenuItem& item;
    std::unique_ptr<QAction> action;
    QPointer<QMenu> menu;  // the sub-menu, while a menu bar shows one
    std::map<int, std::unique_ptr<QActionGroup>> groups;
};

inline QString toQt(const std::string& s)
{
    return QString::fromStdString(s);
}

// The toolkit font for a form font.
QFont toQtFont(const TFont& font);

// The local files a drag or drop carries, as the file system names them, taken
// as a copy: they are only read, and a program told they were moved may delete
// them. None while a dialog or message box is up: the command that showed it is
// still running, and a drop would start another in its middle.
std::vector<std::string> takeDroppedFiles(QDropEvent* event);

// The widget of a control (never null while the control exists).
inline QWidget* widgetOf(const TControl& control)
{
    return static_cast<WidgetHandle*>(control.Handle())->widget;
}

inline QtMenuItem& backendOf(const TMenuItem& item)
{
    return *static_cast<QtMenuItem*>(item.Handle());
}

// The parts of the widget set, one per file of this folder.
std::unique_ptr<TApplication::Backend> createQtApplication(TApplication& application);
std::string qtExecutablePath();
void showQtMessageBox(const MessageBoxRequest& box);
std::unique_ptr<ControlHandle> createQtForm(TForm& form);
int formLogicalDpi(const TForm& form);
std::unique_ptr<ControlHandle> createQtImage(TImage& image);
std::unique_ptr<ControlHandle> createQtButton(TBitBtn& button);
bool executeQtDialog(TOpenPictureDialog& dialog, bool save);
std::unique_ptr<TCompareWindow::Backend> createQtCompareWindow(TCompareWindow& window);

}  // namespace classlib
