/*
 * Implements the form window and the table of component classes that a form description may
 * create. ReadForm hands the table to ReadComponents, which calls back into the create and
 * property functions here, while FormReading takes the form's own properties. Once everything is
 * read, the form is scaled to the screen and its tab order goes to the handle. The setters store a
 * value first and then notify the handle if there is one, so a form without a widget set still
 * keeps its state.
 */
#include <algorithm>
#include <cmath>
#include <optional>

#include "widgetset/widgetset.h"

namespace classlib {
namespace {

// The comparison is exact, so "clblack" is not found; the empty result leaves it to colourProperty
// to report the line.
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

// A value that is not an identifier fails earlier, inside FormContext::Identifier.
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
        // Starts from no style, so the set replaces earlier styles instead of adding to them:
        // [fsBold, fsItalic] ends as fsBold | fsItalic, and [] clears them all.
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

// dynamic_cast gives null for a null parent as well as for one that is no TWinControl, so both end
// in the exception.
TWinControl* controlParent(TComponent* parent, const char* className)
{
    auto* winControl = dynamic_cast<TWinControl*>(parent);
    if (!winControl)
        throw Exception(std::string("A ") + className + " must lie on a form");
    return winControl;
}

// An item directly under a TMainMenu goes into the menu's Items(), a nested one into the item
// around it, so the nesting of the description becomes that of the menu.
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
    // The static cast holds because the table uses this setter just for TOpenPictureDialog and for
    // TSavePictureDialog, which derives from it.
    auto& dialog = static_cast<TOpenPictureDialog&>(c);
    if (p.name == "Filter")
        dialog.SetFilter(FormContext::String(p));
    else if (p.name == "DefaultExt")
        dialog.SetDefaultExt(FormContext::String(p));
    else
        return false;
    return true;
}

// The component classes a form description may name.
const std::vector<ComponentClass>& componentClasses()
{
    // Each entry gives a class name, a function that makes the component and one that sets a
    // property. The owner passed in is the form, while the parent is the object around the new one
    // in the description. A setter may cast its component statically, because it is looked up by
    // the same class name that made the component. It returns false for a property it doesn't
    // know, which the reader reports as an error.
    static const std::vector<ComponentClass> classes = {
        {"TImage",
         [](TComponent* owner, TComponent* parent) {
             // Checked before the image is made, so a wrong parent throws without leaving a stray
             // image on the form. The button and the menu item below keep the same order.
             TWinControl* on = controlParent(parent, "TImage");
             auto* image = new TImage(owner);
             image->SetParent(on);
             return static_cast<TComponent*>(image);
         },
         [](TComponent& c, const FormProperty& p, const FormContext& context) {
             auto& image = static_cast<TImage&>(c);
             if (p.name == "Stretch")
                 image.SetStretch(FormContext::Boolean(p));
             else if (p.name == "OnDblClick")
                 image.OnDblClick = context.Handler(p);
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
             else if (p.name == "Checked")
                 item.SetChecked(FormContext::Boolean(p));
             else if (p.name == "RadioItem")
                 item.SetRadioItem(FormContext::Boolean(p));
             else if (p.name == "GroupIndex")
                 item.SetGroupIndex(FormContext::Integer(p));
             else if (p.name == "AutoCheck")
                 item.SetAutoCheck(FormContext::Boolean(p));
             else if (p.name == "OnClick")
                 item.OnClick = context.Handler(p);
             else
                 return false;
             return true;
         }},
        {"TOpenPictureDialog",
         [](TComponent* owner, TComponent*) { return static_cast<TComponent*>(new TOpenPictureDialog(owner)); },
         setDialogProperty},
        {"TCompareWindow",
         [](TComponent* owner, TComponent*) { return static_cast<TComponent*>(new TCompareWindow(owner)); },
         [](TComponent&, const FormProperty&, const FormContext&) { return false; }},
        {"TSavePictureDialog",
         [](TComponent* owner, TComponent*) { return static_cast<TComponent*>(new TSavePictureDialog(owner)); },
         setDialogProperty},
    };
    return classes;
}

}  // namespace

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
            // Changes a copy, because SetFont takes a whole font: a "Font.Height" line keeps the
            // name and colour set so far, and the handle hears of each change.
            TFont font = form.Font();
            if (!setFontProperty(font, p))
                return false;
            form.SetFont(font);
        } else if (name == "Menu") {
            // Components are made before any property is set, so the menu may stand anywhere in
            // the description. A component of another class gives null here and is reported.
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
    // the font follows the screen, and the controls follow the font's text height.
    static void scaleToScreen(TForm& form, WidgetSet& widgets)
    {
        const int screenPpi = widgets.screenPixelsPerInch(form);
        // A density of zero or less gives no usable scale, and an equal one needs none; the form
        // then stays as described.
        if (screenPpi <= 0 || screenPpi == form.m_pixelsPerInch)
            return;
        // Has to be measured before SetFont replaces m_font, since the controls are scaled by the
        // ratio of the new text height to this one.
        const int designed = widgets.describedTextHeight(form, form.m_font);
        TFont font = form.m_font;
        // A height of -11 described at 96 pixels per inch and shown at 144 gives -16.5, which
        // lround takes away from zero to -17. FormReading::set raises a PixelsPerInch below 1 to
        // 1, so a described value cannot make this divide by zero.
        font.Height = static_cast<int>(std::lround(double(font.Height) * screenPpi / form.m_pixelsPerInch));
        form.SetFont(font);
        const int now = widgets.textHeight(form, font);
        // The new font stays in place on this path too; just the controls keep their bounds, as
        // the ratio would be 1 or have no valid base.
        if (designed <= 0 || now == designed)
            return;
        // With a designed text height of 13 and 16 now, a width of 75 becomes 92.3 and is rounded
        // to 92.
        const auto scale = [&](int v) { return static_cast<int>(std::lround(double(v) * now / designed)); };
        // Visits what the form owns, which includes controls nested inside others. Components that
        // are no TControl, such as the picture dialogs, fail the cast and are skipped.
        for (TComponent* component : form.Components())
            if (auto* control = dynamic_cast<TControl*>(component))
                control->SetBounds(scale(control->Left()), scale(control->Top()), scale(control->Width()),
                                   scale(control->Height()));
    }

    // The focus goes first to the control with the lowest tab order.
    static std::vector<TWinControl*> tabOrder(TForm& form)
    {
        std::vector<TWinControl*> controls;
        // A control inside another container is left out, since its parent is not the form itself.
        for (TComponent* component : form.Components())
            if (auto* control = dynamic_cast<TWinControl*>(component); control && control->Parent() == &form)
                controls.push_back(control);
        // Stable, so controls with equal tab orders keep their order in the form's list: orders 1,
        // 0, 0 give the second, the third and then the first.
        std::stable_sort(controls.begin(), controls.end(),
                         [](const TWinControl* a, const TWinControl* b) { return a->TabOrder() < b->TabOrder(); });
        return controls;
    }
};

TForm::TForm(TComponent* owner) : TWinControl(owner)
{
    // The handle has to come first: SetColor and SetFont below notify only an existing one, and a
    // window made later would miss the starting colour and font.
    if (WidgetSet* widgets = widgetSet())
        setHandle(widgets->createForm(*this));
    m_font.Name = "MS Sans Serif";
    m_font.Height = -11;
    SetColor(m_color);
    SetFont(m_font);
}

// The loop relies on a component leaving its owner's list when it is deleted; otherwise
// Components() would never become empty.
TForm::~TForm()
{
    // Controls first: their windows live inside this form's window.
    while (!Components().empty())
        delete Components().back();
    // If this is the main form, the application drops its pointer, so that a later Run returns at
    // once instead of using a deleted form.
    if (Application)
        Application->forgetForm(this);
}

void TForm::ReadForm(const FormClass& formClass)
{
    // The lambda can ignore its component argument, because the reader passes this same form
    // there.
    ReadComponents(*this, formClass, componentClasses(),
                   [this](TComponent&, const FormProperty& p, const FormContext& context) {
                       return FormReading::set(*this, p, context);
                   });
    // Scaling waits until all properties are set; a Font.Height or PixelsPerInch read after it
    // would be missed. Without a handle the bounds stay as described.
    if (WidgetSet* widgets = widgetSet(); widgets && Handle()) {
        FormReading::scaleToScreen(*this, *widgets);
        Handle()->tabOrderChanged(FormReading::tabOrder(*this));
    }
}

void TForm::SetCaption(std::string caption)
{
    m_caption = std::move(caption);
    if (Handle())
        Handle()->captionChanged();
}

void TForm::SetColor(TColor color)
{
    m_color = color;
    if (Handle())
        Handle()->colourChanged();
}

void TForm::SetFont(const TFont& font)
{
    m_font = font;
    if (Handle())
        Handle()->fontChanged();
}

void TForm::SetMenu(TMainMenu* menu)
{
    // Keeps just the pointer. A menu made from the description is owned by the form as one of its
    // components and is deleted with them.
    m_menu = menu;
    if (Handle())
        Handle()->menuChanged();
}

void TForm::SetOnDropFiles(TDropFilesEvent handler)
{
    m_onDropFiles = std::move(handler);
    if (Handle())
        Handle()->dropTargetChanged();
}

// Without a handle, Show and Close do nothing and Visible is false.
void TForm::Show()
{
    if (Handle())
        Handle()->show();
}

void TForm::Close()
{
    if (Handle())
        Handle()->close();
}

bool TForm::Visible() const
{
    return Handle() && Handle()->visible();
}

}  // namespace classlib
