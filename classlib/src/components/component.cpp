/*
 * Ties component lifetimes to an owner: the constructor enters a component in its owner's list,
 * and the destructor deletes what it owns, newest first, then leaves that list.
 */
#include "classlib/component.h"

#include <algorithm>

namespace classlib {

TComponent::TComponent(TComponent* owner) : m_owner(owner)
{
    if (m_owner)
        m_owner->m_components.push_back(this);
}

TComponent::~TComponent()
{
    while (!m_components.empty())
        delete m_components.back();  // the child's destructor unlinks it
    if (m_owner)
        std::erase(m_owner->m_components, this);
}

TComponent* TComponent::FindComponent(const std::string& name) const noexcept
{
    // Searches direct children only; of equal names the earliest added wins.
    const auto it = std::find_if(m_components.begin(), m_components.end(),
                                 [&](const TComponent* c) { return c->Name() == name; });
    return it == m_components.end() ? nullptr : *it;
}

}  // namespace classlib
