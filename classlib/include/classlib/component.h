#pragma once

#include <string>
#include <vector>

#include "graphics/object.h"

namespace classlib {

// A named object that may own others: an owner destroys what it owns,
// newest first, when it is destroyed itself.
class TComponent : public TObject {
public:
    explicit TComponent(TComponent* owner);
    ~TComponent() override;

    TComponent(const TComponent&) = delete;
    TComponent& operator=(const TComponent&) = delete;

    TComponent* Owner() const noexcept { return m_owner; }
    const std::string& Name() const noexcept { return m_name; }
    void SetName(std::string name) { m_name = std::move(name); }

    const std::vector<TComponent*>& Components() const noexcept { return m_components; }
    TComponent* FindComponent(const std::string& name) const noexcept;

private:
    TComponent* m_owner;
    std::string m_name;
    std::vector<TComponent*> m_components;
};

}  // namespace classlib
