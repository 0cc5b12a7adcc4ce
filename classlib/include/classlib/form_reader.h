#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "classlib/component.h"

namespace classlib {

struct FormClass;
class TForm;

// One value of a form description: 12 or -11, 'text', an identifier such as
// True or clBtnFace, or a set such as [fsBold, fsItalic].
struct FormValue {
    enum class Kind { Integer, String, Identifier, Set };
    Kind kind = Kind::Integer;
    std::int32_t integer = 0;
    std::string text;                // String and Identifier
    std::vector<std::string> items;  // Set
};

struct FormProperty {
    std::string name;  // may be dotted: Font.Height
    FormValue value;
    int line = 0;
};

// An "object Name: TClass ... end" block of a form description.
struct FormObject {
    std::string name;
    std::string className;
    std::vector<FormProperty> properties;
    std::vector<FormObject> children;
    int line = 0;
};

// Parses a form description:
//
//   object Main_Form: TMain_Form
//     Caption = 'Quillmere'
//     object Image1: TImage
//       Left = 8
//     end
//   end
//
// Strings are in single quotes with '' for a quote; "//" starts a comment.
// Throws Exception naming the line of the first fault.
FormObject ParseForm(std::string_view text);

// Lookups a property setter may need while a form is read.
class FormContext {
public:
    virtual ~FormContext() = default;
    // The form's handler named by the property's identifier; throws when there is none.
    virtual TNotifyEvent Handler(const FormProperty& property) const = 0;
    // The form's component named by the property's identifier; throws when there is none.
    virtual TComponent* Component(const FormProperty& property) const = 0;

    // The property's value as each kind, throwing Exception when it is another kind.
    static std::int32_t Integer(const FormProperty& property);
    static const std::string& String(const FormProperty& property);
    static bool Boolean(const FormProperty& property);
    static const std::string& Identifier(const FormProperty& property);
    static const std::vector<std::string>& Set(const FormProperty& property);
};

// Sets one property of a component; false when the class has no such property.
using PropertySetter = std::function<bool(TComponent& component, const FormProperty& property,
                                          const FormContext& context)>;

// A class a form description may name.
struct ComponentClass {
    std::string_view name;
    // Makes the component owned by the form, inside `parent` (the form or the
    // enclosing component); throws Exception when it can't live there.
    std::function<TComponent*(TComponent* owner, TComponent* parent)> create;
    PropertySetter setProperty;
};

// Builds `form` from its class's description: creates every component through
// `classes`, stores each in the published member of its name, then sets the
// properties (the form's own through `formProperty`) and binds the handlers.
// Throws Exception naming any unknown class, member, property or handler, and any
// published member the description leaves out.
void ReadComponents(TForm& form, const FormClass& formClass, const std::vector<ComponentClass>& classes,
                    const PropertySetter& formProperty);

}  // namespace classlib
