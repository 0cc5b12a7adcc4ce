#include <algorithm>
#include <cctype>

#include "widgetset/widgetset.h"

namespace classlib {

TControl::TControl(TComponent* owner) : TComponent(owner) {}

TControl::~TControl() = default;

void TControl::setHandle(std::unique_ptr<ControlHandle> handle)
{
    m_handle = std::move(handle);
}

void TControl::SetBounds(int left, int top, int width, int height)
{
    m_left = left;
    m_top = top;
    m_width = std::max(width, 0);
    m_height = std::max(height, 0);
    if (m_handle)
        m_handle->boundsChanged();
}

void TControl::SetParent(TWinControl* parent)
{
    m_parent = parent;
    if (m_handle)
        m_handle->parentChanged();
}

void TControl::SetAccessibleName(std::string name)
{
    m_accessibleName = std::move(name);
    if (m_handle)
        m_handle->accessibleTextChanged();
}

void TControl::SetAccessibleDescription(std::string description)
{
    m_accessibleDescription = std::move(description);
    if (m_handle)
        m_handle->accessibleTextChanged();
}

bool TWinControl::Focused() const
{
    return Handle() && Handle()->focused();
}

void TWinControl::SetFocus()
{
    if (Handle())
        Handle()->setFocus();
}

TImage::TImage(TComponent* owner) : TControl(owner), m_picture(std::make_unique<TPicture>())
{
    if (WidgetSet* widgets = widgetSet())
        setHandle(widgets->createImage(*this));
    m_picture->OnChange = [this](TObject*) {
        if (Handle())
            Handle()->pictureChanged();
    };
}

TImage::~TImage() = default;

void TImage::SetStretch(bool stretch)
{
    m_stretch = stretch;
    if (Handle())
        Handle()->pictureChanged();
}

TBitBtn::TBitBtn(TComponent* owner) : TWinControl(owner)
{
    if (WidgetSet* widgets = widgetSet())
        setHandle(widgets->createButton(*this));
}

TBitBtn::~TBitBtn() = default;

void TBitBtn::SetCaption(std::string caption)
{
    m_caption = std::move(caption);
    if (Handle())
        Handle()->captionChanged();
}

void TImage::DblClick()
{
    if (OnDblClick)
        OnDblClick(this);
}

void TBitBtn::Click()
{
    if (OnClick)
        OnClick(this);
}

TMenuItem::TMenuItem(TComponent* owner) : TComponent(owner)
{
    if (WidgetSet* widgets = widgetSet())
        m_backend = widgets->createMenuItem(*this);
}

TMenuItem::~TMenuItem()
{
    for (TMenuItem* item : m_items)
        item->m_parent = nullptr;
    if (m_parent)
        m_parent->remove(this);
    m_backend.reset();
}

void TMenuItem::SetCaption(std::string caption)
{
    m_caption = std::move(caption);
    if (m_backend)
        m_backend->changed();
}

void TMenuItem::SetEnabled(bool enabled)
{
    m_enabled = enabled;
    if (m_backend)
        m_backend->changed();
}

void TMenuItem::SetShortCut(std::string shortCut)
{
    if (!shortCut.empty())
        ParseShortCut(shortCut);
    m_shortCut = std::move(shortCut);
    if (m_backend)
        m_backend->changed();
}

void TMenuItem::Add(TMenuItem* item)
{
    if (!item || item == this)
        throw Exception("A menu item cannot hold itself");
    if (item->m_parent)
        item->m_parent->remove(item);
    m_items.push_back(item);
    item->m_parent = this;
}

void TMenuItem::remove(TMenuItem* item) noexcept
{
    std::erase(m_items, item);
}

void TMenuItem::Click()
{
    if (OnClick)
        OnClick(this);
}

TMainMenu::TMainMenu(TComponent* owner) : TComponent(owner), m_items(new TMenuItem(this)) {}

TMainMenu::~TMainMenu() = default;

// Without a widget set there is no cursor to change.
TBusyCursor::TBusyCursor() : m_shown(widgetSet() != nullptr)
{
    if (m_shown)
        widgetSet()->beginBusyCursor();
}

TBusyCursor::~TBusyCursor()
{
    if (m_shown)
        widgetSet()->endBusyCursor();
}

namespace {

std::string upper(std::string_view text)
{
    std::string out(text);
    for (char& c : out)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return out;
}

// Named keys as shortcuts write them, each with the spellings accepted.
constexpr std::pair<const char*, const char*> kNamedKeys[] = {
    {"DEL", "Del"},       {"DELETE", "Del"}, {"INS", "Ins"},     {"INSERT", "Ins"},     {"HOME", "Home"},
    {"END", "End"},       {"PGUP", "PgUp"},  {"PGDOWN", "PgDown"}, {"ESC", "Esc"},      {"TAB", "Tab"},
    {"ENTER", "Enter"},   {"SPACE", "Space"}, {"BACKSPACE", "Backspace"}, {"LEFT", "Left"}, {"RIGHT", "Right"},
    {"UP", "Up"},         {"DOWN", "Down"},
};

}  // namespace

ShortCutKey ParseShortCut(std::string_view text)
{
    ShortCutKey result;
    std::string_view rest = text;
    const auto fail = [&]() -> ShortCutKey { throw Exception("Unknown shortcut " + std::string(text)); };
    while (true) {
        const std::size_t plus = rest.find('+');
        // A final "+" after a modifier is the plus key itself, which no shortcut here uses.
        if (plus == std::string_view::npos || plus + 1 == rest.size())
            break;
        const std::string modifier = upper(rest.substr(0, plus));
        if (modifier == "CTRL")
            result.ctrl = true;
        else if (modifier == "SHIFT")
            result.shift = true;
        else if (modifier == "ALT")
            result.alt = true;
        else
            return fail();
        rest.remove_prefix(plus + 1);
    }
    const std::string key = upper(rest);
    if (key.size() == 1 && std::isalnum(static_cast<unsigned char>(key[0]))) {
        result.key = key;
        return result;
    }
    if (key.size() >= 2 && key[0] == 'F' && key.size() <= 3 &&
        std::all_of(key.begin() + 1, key.end(), [](char c) { return std::isdigit(static_cast<unsigned char>(c)); })) {
        const int n = std::stoi(key.substr(1));
        if (n >= 1 && n <= 24 && key[1] != '0') {
            result.key = key;
            return result;
        }
    }
    for (const auto& [spelling, name] : kNamedKeys)
        if (key == spelling) {
            result.key = name;
            return result;
        }
    return fail();
}

}  // namespace classlib
