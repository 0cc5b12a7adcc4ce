/*
 * Shows a TForm as a Qt top-level window and reports that window's events back to the form.
 * Changes travel down through FormHandle, which reads the form's current properties and applies
 * them to FormWindow or its client area. Drops and closing travel up from FormWindow to the form's
 * handler or to Application. Menus are built by walking the item tree, with each item's backend
 * keeping its action or sub-menu for later updates.
 */
#include <algorithm>

#include <QApplication>
#include <QCloseEvent>
#include <QDropEvent>
#include <QFile>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QKeySequence>
#include <QMenuBar>
#include <QMimeData>
#include <QPalette>
#include <QShortcut>
#include <QUrl>
#include <QVBoxLayout>

#include "backend.h"

namespace classlib {
namespace {

// A form's top-level window: the menu bar above a client area that holds the controls.
class FormWindow final : public QWidget {
public:
    explicit FormWindow(TForm& form) : m_form(form)
    {
        auto* layout = new QVBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(0);
        menuBar = new QMenuBar(this);
        menuBar->hide();
        layout->setMenuBar(menuBar);
        client = new QWidget(this);
        // A child widget paints no background by default, so the colour that colourChanged puts in
        // its palette would not show.
        client->setAutoFillBackground(true);
        layout->addWidget(client);

        // Alt+F4 closes the window as the close box does, also where no window
        // manager takes the key.
        auto* close = new QShortcut(QKeySequence(Qt::ALT | Qt::Key_F4), this);
        connect(close, &QShortcut::activated, this, &QWidget::close);
    }

    // Gives the window the outer size `width` × `height`, frame included, once
    // the window manager has told the frame.
    void setOuterSize(int width, int height)
    {
        m_outer = QSize(width, height);
        fitOuterSize();
    }

    QMenuBar* menuBar;
    QWidget* client;

protected:
    // Entering and moving need just the acceptance that takeDroppedFiles gives the event; the list
    // of names is discarded.
    void dragEnterEvent(QDragEnterEvent* event) override { takeDroppedFiles(event); }
    void dragMoveEvent(QDragMoveEvent* event) override { takeDroppedFiles(event); }

    void dropEvent(QDropEvent* event) override
    {
        std::vector<std::string> files = takeDroppedFiles(event);
        if (files.empty())
            return;
        // Opening a large picture takes a moment: let the drop finish first, so the
        // program that dragged the files isn't kept waiting for it. A command that
        // started meanwhile may still be running then, its dialog's loop handling
        // this call: the drop is let go rather than start another in its middle.
        QMetaObject::invokeMethod(
            this,
            [this, files = std::move(files)] {
                // The handler is looked up when the queued call runs, so one cleared since the
                // drop is not called. With the window as context, Qt discards the call if the
                // window is destroyed first.
                const TForm::TDropFilesEvent& handler = m_form.OnDropFiles();
                if (handler && !HandlerRunning())
                    DispatchEvent([&](TObject* Sender) { handler(Sender, files); }, &m_form);
            },
            Qt::QueuedConnection);
    }

    void closeEvent(QCloseEvent* event) override
    {
        // Accepting hides the window without deleting it, as WA_DeleteOnClose isn't set here, so
        // the form can be shown again.
        event->accept();
        if (Application && Application->MainForm() == &m_form)
            Application->Terminate();
    }

    void moveEvent(QMoveEvent* event) override
    {
        QWidget::moveEvent(event);
        fitOuterSize();
    }

    void showEvent(QShowEvent* event) override
    {
        QWidget::showEvent(event);
        fitOuterSize();
    }

private:
    void fitOuterSize()
    {
        // A default QSize is invalid, so moves and shows before the first setOuterSize leave the
        // size alone.
        if (!m_outer.isValid())
            return;
        // Qt's resize excludes the frame, so its thickness is taken off: an outer 800 × 600 with a
        // frame adding 8 × 31 gives 792 × 569. Before the frame is known the difference is zero,
        // which is why moves and shows measure again.
        const QSize frame = frameGeometry().size() - geometry().size();
        if (frame == m_frame && size() == m_outer - frame)
            return;
        m_frame = frame;
        resize(m_outer - frame);
    }

    TForm& m_form;
    QSize m_outer;
    QSize m_frame{-1, -1};
};

// Colours follow the application's palette at the time of the call; a value without a case of its
// own gets the Window colour.
QColor systemColour(TColor colour)
{
    const QPalette palette = QGuiApplication::palette();
    switch (colour) {
    case clBtnFace: return palette.color(QPalette::Button);
    case clWindow: return palette.color(QPalette::Base);
    case clWindowText: return palette.color(QPalette::WindowText);
    case clBlack: return Qt::black;
    case clWhite: return Qt::white;
    case clDefault: break;
    }
    return palette.color(QPalette::Window);
}

void addItems(QMenu* menu, const TMenuItem& parent);

// The menu entry of `item`: a sub-menu when it has items, else its own action.
void addItem(QWidget* container, TMenuItem& item)
{
    QtMenuItem& backend = backendOf(item);
    if (item.Count() > 0) {
        auto* menu = new QMenu(toQt(item.Caption()), container);
        menu->setEnabled(item.Enabled());
        // Lets QtMenuItem::changed() retitle and enable the sub-menu later, and its destructor
        // delete it.
        backend.menu = menu;
        addItems(menu, item);
        if (auto* bar = qobject_cast<QMenuBar*>(container))
            bar->addMenu(menu);
        else
            static_cast<QMenu*>(container)->addMenu(menu);
    } else {
        // addAction takes no ownership: the action belongs to the item's backend and survives a
        // clear() of the bar.
        container->addAction(backend.action.get());
    }
}

void addItems(QMenu* menu, const TMenuItem& parent)
{
    for (int i = 0; i < parent.Count(); ++i)
        addItem(menu, *parent.Items(i));
}

}  // namespace

QFont toQtFont(const TFont& font)
{
    QFont f(toQt(font.Name));
    // A negative height is the character height itself, so -13 gives 13 pixels. A positive one is
    // converted: 16 gives 12, while 1 would round down to 0, which Qt rejects, hence the minimum
    // of 1. Zero keeps Qt's default size.
    if (font.Height < 0)
        f.setPixelSize(-font.Height);
    else if (font.Height > 0)
        f.setPixelSize(std::max(1, font.Height * 3 / 4));  // a cell height holds about 4/3 of the characters
    f.setBold(font.Style & static_cast<unsigned>(fsBold));
    f.setItalic(font.Style & static_cast<unsigned>(fsItalic));
    f.setUnderline(font.Style & static_cast<unsigned>(fsUnderline));
    f.setStrikeOut(font.Style & static_cast<unsigned>(fsStrikeOut));
    return f;
}

namespace {

struct FormHandle final : WidgetHandle {
    FormHandle(TForm& form, FormWindow* w) : WidgetHandle(form, w), window(w) {}
    // WidgetHandle::parentChanged parents controls to this widget, so their coordinates start
    // below the menu bar.
    QWidget* client() const override { return window ? window->client : nullptr; }

    TForm& form() const { return static_cast<TForm&>(control); }

    void captionChanged() override { window->setWindowTitle(toQt(form().Caption())); }

    void colourChanged() override
    {
        QWidget* area = window->client;
        QPalette palette = area->palette();
        palette.setColor(QPalette::Window, systemColour(form().Color()));
        area->setPalette(palette);
    }

    void fontChanged() override
    {
        const TFont& font = form().Font();
        window->setFont(toQtFont(font));
        QPalette palette = window->palette();
        palette.setColor(QPalette::WindowText, systemColour(font.Color));
        palette.setColor(QPalette::ButtonText, systemColour(font.Color));
        window->setPalette(palette);
    }

    void menuChanged() override
    {
        TMainMenu* menu = form().Menu();
        QMenuBar* bar = window->menuBar;
        bar->clear();
        if (menu)
            for (int i = 0; i < menu->Items()->Count(); ++i)
                addItem(bar, *menu->Items()->Items(i));
        bar->setVisible(menu != nullptr);
    }

    void boundsChanged() override
    {
        // Both calls count the frame, unlike the setGeometry of the base class: move places the
        // frame's corner.
        window->move(form().Left(), form().Top());
        window->setOuterSize(form().Width(), form().Height());
    }

    void dropTargetChanged() override { window->setAcceptDrops(form().OnDropFiles() != nullptr); }

    void tabOrderChanged(const std::vector<TWinControl*>& controls) override
    {
        // Links neighbours in list order: A, B, C becomes A to B, then B to C. Fewer than two
        // controls need no link.
        for (std::size_t i = 1; i < controls.size(); ++i)
            QWidget::setTabOrder(widgetOf(*controls[i - 1]), widgetOf(*controls[i]));
        if (!controls.empty())
            widgetOf(*controls.front())->setFocus(Qt::OtherFocusReason);
    }

    void show() override
    {
        // Showing a window that is already visible does nothing, so raising and activating bring
        // it forward.
        window->show();
        window->raise();
        window->activateWindow();
    }

    void close() override { window->close(); }
    bool visible() const override { return window->isVisible(); }

    QPointer<FormWindow> window;
};

}  // namespace

std::vector<std::string> takeDroppedFiles(QDropEvent* event)
{
    std::vector<std::string> files;
    // While a modal dialog is open the event stays unaccepted and the list empty, so dropEvent
    // does nothing.
    if (QApplication::activeModalWidget() || !event->mimeData())
        return files;
    for (const QUrl& url : event->mimeData()->urls())
        if (url.isLocalFile())
            files.push_back(QFile::encodeName(url.toLocalFile()).toStdString());
    if (!files.empty()) {
        // Copy is forced so that the source doesn't take the drop for a move and remove its files.
        event->setDropAction(Qt::CopyAction);
        event->accept();
    }
    return files;
}

std::unique_ptr<ControlHandle> createQtForm(TForm& form)
{
    return std::make_unique<FormHandle>(form, new FormWindow(form));
}

int formLogicalDpi(const TForm& form)
{
    // The cast holds just for a form whose handle came from createQtForm and whose window still
    // exists.
    return static_cast<FormHandle*>(form.Handle())->window->logicalDpiY();
}

}  // namespace classlib
