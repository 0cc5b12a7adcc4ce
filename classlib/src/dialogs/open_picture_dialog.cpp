/*
 * Runs the open and save picture dialogs, either through a hook that takes the dialog's place or
 * through the widget set. Each Execute tries its own class's hook first and otherwise calls the
 * shared run, telling it whether the purpose is to save. The hooks belong to the process and not
 * to a dialog object.
 */
#include "classlib/dialogs.h"

#include "widgetset/widgetset.h"

namespace classlib {
namespace {

// The picture kinds the dialog offers, each alone and all of them together first.
constexpr const char* kPictureFilter =
    "All (*.bmp;*.ico;*.emf;*.wmf)|*.bmp;*.ico;*.emf;*.wmf|"
    "Bitmaps (*.bmp)|*.bmp|"
    "Icons (*.ico)|*.ico|"
    "Enhanced Metafiles (*.emf)|*.emf|"
    "Metafiles (*.wmf)|*.wmf";

// A static inside a function is built on first use, so a hook can be set even while other files'
// statics are being initialised.
TOpenPictureDialog::ExecuteHook& openHook()
{
    static TOpenPictureDialog::ExecuteHook hook;
    return hook;
}

TSavePictureDialog::ExecuteHook& saveHook()
{
    static TSavePictureDialog::ExecuteHook hook;
    return hook;
}

}  // namespace

TOpenPictureDialog::TOpenPictureDialog(TComponent* owner) : TComponent(owner), m_filter(kPictureFilter) {}

TOpenPictureDialog::~TOpenPictureDialog() = default;

void TOpenPictureDialog::SetExecuteHook(ExecuteHook hook)
{
    openHook() = std::move(hook);
}

bool TOpenPictureDialog::Execute()
{
    if (const ExecuteHook& hook = openHook())
        return hook(*this);
    return run(Purpose::open);
}

bool TOpenPictureDialog::run(Purpose purpose)
{
    WidgetSet* widgets = widgetSet();
    // Without a widget set there is nothing to show, and the result is false.
    return widgets && widgets->executeDialog(*this, purpose == Purpose::save);
}

// Bitmaps are the one kind of picture the class library writes.
TSavePictureDialog::TSavePictureDialog(TComponent* owner) : TOpenPictureDialog(owner)
{
    SetFilter("Bitmaps (*.bmp)|*.bmp");
    SetDefaultExt("bmp");
}

TSavePictureDialog::~TSavePictureDialog() = default;

void TSavePictureDialog::SetExecuteHook(ExecuteHook hook)
{
    saveHook() = std::move(hook);
}

bool TSavePictureDialog::Execute()
{
    if (const ExecuteHook& hook = saveHook())
        return hook(*this);
    return run(Purpose::save);
}

}  // namespace classlib
