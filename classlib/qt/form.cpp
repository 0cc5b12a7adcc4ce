#include <algorithm>
#include <cmath>
#include <optional>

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
#include "classlib/dialogs.h"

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
    void dragEnterEvent(QDragEnterEvent* event) override { offerDrop(event); }
    void dragMoveEvent(QDragMoveEvent* event) override { offerDrop(event); }

    void dropEvent(QDropEvent* event) override
    {
        std::vector<std::string> files = localFiles(event->mimeData());
        if (files.empty() || QApplication::activeModalWidget())
            return;
        takeCopy(event);
        // Opening a large picture takes a moment: let the drop finish first, so the
        // program that dragged the files isn't kept waiting for it. A command that
        // started meanwhile may still be running then, its dialog's loop handling
        // this call: the drop is let go rather than start another in its middle.
        QMetaObject::invokeMethod(
            this,
            [this, files = std::move(files)] {
                const TForm::TDropFilesEvent& handler = m_form.OnDropFiles();
                if (handler && !HandlerRunning())
                    DispatchEvent([&](TObject* Sender) { handler(Sender, files); }, &m_form);
            },
            Qt::QueuedConnection);
    }

    void closeEvent(QCloseEvent* event) override
    {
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
    // Not while a dialog or message box is up: the command that showed it is
    // still running, and a drop would start another in the middle of it.
    static void offerDrop(QDragMoveEvent* event)
    {
        if (!localFiles(event->mimeData()).empty() && !QApplication::activeModalWidget())
            takeCopy(event);
    }

    // The files are only read: never tell the program they came from that they
    // were moved, or it may delete them.
    static void takeCopy(QDropEvent* event)
    {
        event->setDropAction(Qt::CopyAction);
        event->accept();
    }

    // The local files among dragged items, as the file system names them.
    static std::vector<std::string> localFiles(const QMimeData* data)
    {
        std::vector<std::string> files;
        if (data)
            for (const QUrl& url : data->urls())
                if (url.isLocalFile())
                    files.push_back(QFile::encodeName(url.toLocalFile()).toStdString());
        return files;
    }

    void fitOuterSize()
    {
        if (!m_outer.isValid())
            return;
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

struct FormHandle final : ControlHandle {
    explicit FormHandle(FormWindow* w) : ControlHandle(w), window(w) {}
    QWidget* client() const override { return window ? window->client : nullptr; }

    QPointer<FormWindow> window;
};

FormWindow& windowOf(const TForm& form)
{
    return *static_cast<FormHandle&>(form.Handle()).window;
}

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
    TMenuItem::Backend& backend = item.Handle();
    if (item.Count() > 0) {
        auto* menu = new QMenu(toQt(item.Caption()), container);
        menu->setEnabled(item.Enabled());
        backend.menu = menu;
        addItems(menu, item);
        if (auto* bar = qobject_cast<QMenuBar*>(container))
            bar->addMenu(menu);
        else
            static_cast<QMenu*>(container)->addMenu(menu);
    } else {
        container->addAction(backend.action.get());
    }
}

void addItems(QMenu* menu, const TMenuItem& parent)
{
    for (int i = 0; i < parent.Count(); ++i)
        addItem(menu, *parent.Items(i));
}

std::optional<TColor> colourNamed(const std::string& name)
{
    static const std::pair<const char*, TColor> kColours[] = {
        {"clDefault", clDefault}, {"clBtnFace", clBtnFace}, {"clWindow", clWindow},
        {"clWindowText", clWindowText}, {"clBlack", clBlack}, {"clWhite", clWhite},
    };
    for (const auto& [n, c] : kColours)
        if (name == n)
            return c;
    return std::nullopt;
}

TColor colourProperty(const FormProperty& property)
{
    if (auto c = colourNamed(FormContext::Identifier(property)))
        return *c;
    throw Exception("Form description, line " + std::to_string(property.line) + ": unknown colour " +
                    property.value.text);
}

// Font.Name, Font.Height, ... of a form.
bool setFontProperty(TFont& font, const FormProperty& property)
{
    const std::string& name = property.name;
    if (name == "Font.Name")
        font.Name = FormContext::String(property);
    else if (name == "Font.Height")
        font.Height = FormContext::Integer(property);
    else if (name == "Font.Charset")
        font.Charset = FormContext::Identifier(property);
    else if (name == "Font.Color")
        font.Color = colourProperty(property);
    else if (name == "Font.Style") {
        static const std::pair<const char*, TFontStyle> kStyles[] = {
            {"fsBold", fsBold}, {"fsItalic", fsItalic}, {"fsUnderline", fsUnderline}, {"fsStrikeOut", fsStrikeOut}};
        font.Style = 0;
        for (const std::string& item : FormContext::Set(property)) {
            const auto it = std::find_if(std::begin(kStyles), std::end(kStyles),
                                         [&](const auto& s) { return item == s.first; });
            if (it == std::end(kStyles))
                throw Exception("Form description, line " + std::to_string(property.line) +
                                ": unknown font style " + item);
            font.Style |= static_cast<unsigned>(it->second);
        }
    } else
        return false;
    return true;
}

// Left, Top, Width, Height and the accessibility texts of any control.
bool setControlProperty(TControl& control, const FormProperty& property)
{
    const std::string& name = property.name;
    if (name == "Left")
        control.SetLeft(FormContext::Integer(property));
    else if (name == "Top")
        control.SetTop(FormContext::Integer(property));
    else if (name == "Width")
        control.SetWidth(FormContext::Integer(property));
    else if (name == "Height")
        control.SetHeight(FormContext::Integer(property));
    else if (name == "AccessibleName")
        control.SetAccessibleName(FormContext::String(property));
    else if (name == "AccessibleDescription")
        control.SetAccessibleDescription(FormContext::String(property));
    else
        return false;
    return true;
}

TWinControl* controlParent(TComponent* parent, const char* className)
{
    auto* winControl = dynamic_cast<TWinControl*>(parent);
    if (!winControl)
        throw Exception(std::string("A ") + className + " must lie on a form");
    return winControl;
}

TMenuItem* menuParent(TComponent* parent)
{
    if (auto* menu = dynamic_cast<TMainMenu*>(parent))
        return menu->Items();
    if (auto* item = dynamic_cast<TMenuItem*>(parent))
        return item;
    throw Exception("A TMenuItem must lie in a TMainMenu or a TMenuItem");
}

// Filter and DefaultExt of either picture dialog.
bool setDialogProperty(TComponent& c, const FormProperty& p, const FormContext&)
{
    auto& dialog = static_cast<TOpenPictureDialog&>(c);
    if (p.name == "Filter")
        dialog.SetFilter(FormContext::String(p));
    else if (p.name == "DefaultExt")
        dialog.SetDefaultExt(FormContext::String(p));
    else
        return false;
    return true;
}

}  // namespace

QFont toQtFont(const TFont& font)
{
    QFont f(toQt(font.Name));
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

const std::vector<ComponentClass>& componentClasses()
{
    static const std::vector<ComponentClass> classes = {
        {"TImage",
         [](TComponent* owner, TComponent* parent) {
             TWinControl* on = controlParent(parent, "TImage");
             auto* image = new TImage(owner);
             image->SetParent(on);
             return static_cast<TComponent*>(image);
         },
         [](TComponent& c, const FormProperty& p, const FormContext&) {
             auto& image = static_cast<TImage&>(c);
             if (p.name == "Stretch")
                 image.SetStretch(FormContext::Boolean(p));
             else
                 return setControlProperty(image, p);
             return true;
         }},
        {"TBitBtn",
         [](TComponent* owner, TComponent* parent) {
             TWinControl* on = controlParent(parent, "TBitBtn");
             auto* button = new TBitBtn(owner);
             button->SetParent(on);
             return static_cast<TComponent*>(button);
         },
         [](TComponent& c, const FormProperty& p, const FormContext& context) {
             auto& button = static_cast<TBitBtn&>(c);
             if (p.name == "Caption")
                 button.SetCaption(FormContext::String(p));
             else if (p.name == "TabOrder")
                 button.SetTabOrder(FormContext::Integer(p));
             else if (p.name == "OnClick")
                 button.OnClick = context.Handler(p);
             else
                 return setControlProperty(button, p);
             return true;
         }},
        {"TMainMenu", [](TComponent* owner, TComponent*) { return static_cast<TComponent*>(new TMainMenu(owner)); },
         [](TComponent&, const FormProperty&, const FormContext&) { return false; }},
        {"TMenuItem",
         [](TComponent* owner, TComponent* parent) {
             TMenuItem* in = menuParent(parent);
             auto* item = new TMenuItem(owner);
             in->Add(item);
             return static_cast<TComponent*>(item);
         },
         [](TComponent& c, const FormProperty& p, const FormContext& context) {
             auto& item = static_cast<TMenuItem&>(c);
             if (p.name == "Caption")
                 item.SetCaption(FormContext::String(p));
             else if (p.name == "Enabled")
                 item.SetEnabled(FormContext::Boolean(p));
             else if (p.name == "ShortCut")
                 item.SetShortCut(FormContext::String(p));
             else if (p.name == "OnClick")
                 item.OnClick = context.Handler(p);
             else
                 return false;
             return true;
         }},
        {"TOpenPictureDialog",
         [](TComponent* owner, TComponent*) { return static_cast<TComponent*>(new TOpenPictureDialog(owner)); },
         setDialogProperty},
        {"TSavePictureDialog",
         [](TComponent* owner, TComponent*) { return static_cast<TComponent*>(new TSavePictureDialog(owner)); },
         setDialogProperty},
    };
    return classes;
}

// The form's own properties, set while its description is read.
struct FormReading {
    static bool set(TForm& form, const FormProperty& p, const FormContext& context)
    {
        const std::string& name = p.name;
        if (name == "Caption")
            form.SetCaption(FormContext::String(p));
        else if (name == "Color")
            form.SetColor(colourProperty(p));
        else if (name.starts_with("Font.")) {
            TFont font = form.Font();
            if (!setFontProperty(font, p))
                return false;
            form.SetFont(font);
        } else if (name == "Menu") {
            auto* menu = dynamic_cast<TMainMenu*>(context.Component(p));
            if (!menu)
                throw Exception("Form description, line " + std::to_string(p.line) + ": " + p.value.text +
                                " is not a TMainMenu");
            form.SetMenu(menu);
        } else if (name == "PixelsPerInch")
            form.m_pixelsPerInch = std::max(1, FormContext::Integer(p));
        else if (name == "TextHeight")
            form.m_textHeight = FormContext::Integer(p);
        else if (name == "OldCreateOrder")
            FormContext::Boolean(p);  // kept for the description's sake: components are always made first
        else
            return setControlProperty(form, p);
        return true;
    }

    // Scales for a screen whose pixels per inch differ from the description's:
    // the font follows the screen, and the controls follow the font's text
    // height. The text height laid out for belongs to the described font, so
    // the substitute's own height at the described size stands in for it.
    static void scaleToScreen(TForm& form)
    {
        FormWindow& window = windowOf(form);
        const int screenPpi = window.logicalDpiY();
        if (screenPpi <= 0 || screenPpi == form.m_pixelsPerInch)
            return;
        const int designed = QFontMetrics(toQtFont(form.m_font)).height();
        TFont font = form.m_font;
        font.Height = static_cast<int>(std::lround(double(font.Height) * screenPpi / form.m_pixelsPerInch));
        form.SetFont(font);
        const int now = QFontMetrics(toQtFont(font)).height();
        if (designed <= 0 || now == designed)
            return;
        const auto scale = [&](int v) { return static_cast<int>(std::lround(double(v) * now / designed)); };
        for (TComponent* component : form.Components())
            if (auto* control = dynamic_cast<TControl*>(component))
                control->SetBounds(scale(control->Left()), scale(control->Top()), scale(control->Width()),
                                   scale(control->Height()));
    }

    // The focus goes first to the control with the lowest tab order.
    static void setTabOrder(TForm& form)
    {
        std::vector<TWinControl*> controls;
        for (TComponent* component : form.Components())
            if (auto* control = dynamic_cast<TWinControl*>(component); control && control->Parent() == &form)
                controls.push_back(control);
        std::stable_sort(controls.begin(), controls.end(),
                         [](const TWinControl* a, const TWinControl* b) { return a->TabOrder() < b->TabOrder(); });
        for (std::size_t i = 1; i < controls.size(); ++i)
            QWidget::setTabOrder(widgetOf(*controls[i - 1]), widgetOf(*controls[i]));
        if (!controls.empty())
            widgetOf(*controls.front())->setFocus(Qt::OtherFocusReason);
    }
};

TForm::TForm(TComponent* owner) : TWinControl(owner, std::make_unique<FormHandle>(new FormWindow(*this)))
{
    m_font.Name = "MS Sans Serif";
    m_font.Height = -11;
    SetColor(m_color);
    SetFont(m_font);
}

TForm::~TForm()
{
    // Controls first: their windows live inside this form's window.
    while (!Components().empty())
        delete Components().back();
    if (Application)
        Application->forgetForm(this);
}

void TForm::ReadForm(const FormClass& formClass)
{
    ReadComponents(*this, formClass, componentClasses(),
                   [this](TComponent&, const FormProperty& p, const FormContext& context) {
                       return FormReading::set(*this, p, context);
                   });
    FormReading::scaleToScreen(*this);
    FormReading::setTabOrder(*this);
}

void TForm::SetCaption(std::string caption)
{
    m_caption = std::move(caption);
    windowOf(*this).setWindowTitle(toQt(m_caption));
}

void TForm::SetColor(TColor color)
{
    m_color = color;
    QWidget* client = windowOf(*this).client;
    QPalette palette = client->palette();
    palette.setColor(QPalette::Window, systemColour(color));
    client->setPalette(palette);
}

void TForm::SetFont(const TFont& font)
{
    m_font = font;
    FormWindow& window = windowOf(*this);
    window.setFont(toQtFont(font));
    QPalette palette = window.palette();
    palette.setColor(QPalette::WindowText, systemColour(font.Color));
    palette.setColor(QPalette::ButtonText, systemColour(font.Color));
    window.setPalette(palette);
}

void TForm::SetMenu(TMainMenu* menu)
{
    m_menu = menu;
    QMenuBar* bar = windowOf(*this).menuBar;
    bar->clear();
    if (menu)
        for (int i = 0; i < menu->Items()->Count(); ++i)
            addItem(bar, *menu->Items()->Items(i));
    bar->setVisible(menu != nullptr);
}

void TForm::SetBounds(int left, int top, int width, int height)
{
    TControl::SetBounds(left, top, width, height);
    FormWindow& window = windowOf(*this);
    window.move(left, top);
    window.setOuterSize(Width(), Height());
}

void TForm::SetOnDropFiles(TDropFilesEvent handler)
{
    m_onDropFiles = std::move(handler);
    windowOf(*this).setAcceptDrops(m_onDropFiles != nullptr);
}

void TForm::Show()
{
    FormWindow& window = windowOf(*this);
    window.show();
    window.raise();
    window.activateWindow();
}

void TForm::Close()
{
    windowOf(*this).close();
}

bool TForm::Visible() const
{
    return windowOf(*this).isVisible();
}

}  // namespace classlib
