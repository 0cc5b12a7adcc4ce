#pragma once

#include <functional>

namespace classlib {

// The root of both libraries' classes, bitmaps and components alike.
class TObject {
public:
    virtual ~TObject() = default;
};

// An event handler; Sender is the object that raised the event.
using TNotifyEvent = std::function<void(TObject* Sender)>;

}  // namespace classlib
