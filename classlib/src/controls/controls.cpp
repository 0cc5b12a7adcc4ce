/*
 * Keeps the state of controls, pictures and menu items and tells the widget set's objects when it
 * changes. The notifications carry no values, so setters store the new state first; without a
 * widget set they just store it. A bitmap's change travels through TPicture's OnChange to the
 * image's handle. Menu items form a tree through m_items and m_parent, separate from component
 * ownership, and checking one radio item unchecks the others of its group under the same parent.
 */
#include <algorithm>

#include "controls/shortcut.h"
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
    // Negative sizes become 0; positions may be negative.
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

TPicture::TPicture() = default;
TPicture::~TPicture() = default;

TBitmap* TPicture::Bitmap()
{
    if (!m_bitmap) {
        m_bitmap = std::make_unique<TBitmap>();
        m_bitmap->OnChange = [this](TObject*) {
            if (OnChange)
                OnChange(this);
        };
    }
    return m_bitmap.get();
}

bool TPicture::HasPicture() const noexcept
{
    return m_bitmap && !m_bitmap->Empty();
}

void TPicture::Assign(const TBitmap* source)
{
    Bitmap()->Assign(source);
}

TImage::TImage(TComponent* owner) : TControl(owner), m_picture(std::make_unique<TPicture>())
{
    if (WidgetSet* widgets = widgetSet())
        setHandle(widgets->createImage(*this));
    // The handle is looked up at each change, so an image without one ignores the event.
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
    // Items held here are detached, not deleted: their owners do that. It must happen now, because
    // the base destructor deletes owned items after m_items is gone, and an item still pointing
    // here would call remove on it.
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
    // Called only for its exception: a text that names no key throws before the old shortcut is
    // replaced. An empty text clears it.
    if (!shortCut.empty())
        ParseShortCut(shortCut);
    m_shortCut = std::move(shortCut);
    if (m_backend)
        m_backend->changed();
}

void TMenuItem::SetChecked(bool checked)
{
    if (checked == m_checked)
        return;
    m_checked = checked;
    // Runs after the early return, so setting the same value again neither touches the group nor
    // notifies the backend.
    if (checked)
        uncheckGroup();
    changed();
}

void TMenuItem::SetRadioItem(bool radioItem)
{
    m_radioItem = radioItem;
    if (m_checked)
        uncheckGroup();
    changed();
}

void TMenuItem::SetGroupIndex(int groupIndex)
{
    if (groupIndex < 0 || groupIndex > 255)
        throw Exception("A menu item's GroupIndex must lie between 0 and 255, not " + std::to_string(groupIndex));
    m_groupIndex = groupIndex;
    // A checked item that moves to another group takes over there, and the item checked in that
    // group loses its mark.
    if (m_checked)
        uncheckGroup();
    changed();
}

// A toolkit may draw an item that checks itself with room for its mark.
void TMenuItem::SetAutoCheck(bool autoCheck)
{
    m_autoCheck = autoCheck;
    changed();
}

void TMenuItem::uncheckGroup()
{
    if (!m_radioItem || !m_parent)
        return;
    // Clears the field directly rather than through SetChecked, since the others need no group
    // pass of their own, only a notification. An item without a parent has no group yet; Add makes
    // up for that.
    for (TMenuItem* other : m_parent->m_items)
        if (other != this && other->m_radioItem && other->m_groupIndex == m_groupIndex && other->m_checked) {
            other->m_checked = false;
            other->changed();
        }
}

void TMenuItem::changed()
{
    if (m_backend)
        m_backend->changed();
}

void TMenuItem::Add(TMenuItem* item)
{
    if (!item || item == this)
        throw Exception("A menu item cannot hold itself");
    // An item has one parent at a time, so adding it again to the same menu moves it to the end.
    if (item->m_parent)
        item->m_parent->remove(item);
    m_items.push_back(item);
    item->m_parent = this;
    if (item->m_checked)
        item->uncheckGroup();
    item->changed();  // a radio item's group is its menu's
}

void TMenuItem::remove(TMenuItem* item) noexcept
{
    std::erase(m_items, item);
}

// A chosen radio item stays checked: a group of choices always keeps one.
void TMenuItem::Click()
{
    // The mark changes before OnClick, so the handler sees the new state. A plain item toggles; a
    // radio item already checked asks for true again and nothing changes.
    if (m_autoCheck)
        SetChecked(m_radioItem || !m_checked);
    if (OnClick)
        OnClick(this);
}

// The root item is owned by the menu as a component, so the base destructor deletes it.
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
    // Follows the constructor's answer, so a widget set that appears in between gets no end
    // without a begin.
    if (m_shown)
        widgetSet()->endBusyCursor();
}

}  // namespace classlib
