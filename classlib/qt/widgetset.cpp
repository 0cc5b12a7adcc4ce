/*
 * Plugs Qt into the toolkit-neutral WidgetSet interface: CreateWidgetSet installs a QtWidgetSet,
 * whose methods forward to the Qt backend's factories and helpers or make a short Qt call
 * themselves. The class has no fields; what must last between calls, such as held keys or the
 * cursor stack, lives in Qt or in those helpers.
 */
#include <QFontMetrics>
#include <QGuiApplication>

#include "backend.h"
#include "classlib/interfaces.h"
#include "type_ahead.h"

namespace classlib {
namespace {

class QtWidgetSet final : public WidgetSet {
public:
    std::unique_ptr<TApplication::Backend> createApplication(TApplication& application) override
    {
        return createQtApplication(application);
    }
    std::unique_ptr<ControlHandle> createForm(TForm& form) override { return createQtForm(form); }
    std::unique_ptr<ControlHandle> createImage(TImage& image) override { return createQtImage(image); }
    std::unique_ptr<ControlHandle> createButton(TBitBtn& button) override { return createQtButton(button); }
    std::unique_ptr<TMenuItem::Backend> createMenuItem(TMenuItem& item) override
    {
        return std::make_unique<QtMenuItem>(item);
    }

    std::unique_ptr<TCompareWindow::Backend> createCompareWindow(TCompareWindow& window) override
    {
        return createQtCompareWindow(window);
    }

    std::string executablePath() override { return qtExecutablePath(); }

    std::string lowerCase(std::string_view text) override
    {
        // The size is passed because a string_view need not end in a null. Lowercasing works on
        // Unicode text, not bytes, so the result's byte length can differ from the input's.
        return QString::fromUtf8(text.data(), qsizetype(text.size())).toLower().toStdString();
    }

    int screenPixelsPerInch(const TForm& form) override { return formLogicalDpi(form); }

    int textHeight(const TForm&, const TFont& font) override { return QFontMetrics(toQtFont(font)).height(); }

    // The described font is a stand-in here, so its own height at the described
    // size is what the layout's 13 pixels mean: a screen of the described
    // setting then moves nothing.
    int describedTextHeight(const TForm& form, const TFont& described) override
    {
        return textHeight(form, described);
    }

    void showMessageBox(const MessageBoxRequest& box) override { showQtMessageBox(box); }

    void beginBusyCursor() override
    {
        // Qt stacks override cursors, so each call needs its own endBusyCursor: after two begins,
        // one end still leaves the wait cursor. Without an application object there is no cursor
        // to set.
        if (qGuiApp)
            QGuiApplication::setOverrideCursor(Qt::WaitCursor);
    }

    void endBusyCursor() override
    {
        if (qGuiApp)
            QGuiApplication::restoreOverrideCursor();
    }

    // Must run once HandlerRunning() is false: until then, with no modal window shown,
    // deliverTypedAhead returns at once and the keys stay queued.
    void commandEnded() override { deliverTypedAhead(); }

    // On false, the component's file name and filter index are left as they were.
    bool executeDialog(TOpenPictureDialog& dialog, bool save) override { return executeQtDialog(dialog, save); }
};

}  // namespace

void CreateWidgetSet()
{
    UseWidgetSet(std::make_unique<QtWidgetSet>());
}

}  // namespace classlib
