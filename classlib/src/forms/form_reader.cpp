/*
 * Parses the text of a form description into a tree of objects and builds a form's components from
 * that tree. Parser reads the text by recursive descent; Reading then makes the components, sets
 * the form's properties, sets those of the components and last checks that no published member was
 * left out. This order lets a property name a component described further down. Reading is also
 * the FormContext given to the property setters, which use it to look up handlers and components.
 * Errors found here are thrown as Exception with the line in the description.
 */
#include "classlib/form_reader.h"

#include <algorithm>
#include <cctype>
#include <limits>
#include <new>

#include "classlib/forms.h"
#include "graphics/exception.h"

namespace classlib {
namespace {

// Deeper nesting than any real form; keeps a hostile description from
// exhausting the stack of the recursive parser.
constexpr int kMaxDepth = 64;

// Being noreturn, it lets functions such as Handler and Boolean end in a call to it without
// returning a value.
[[noreturn]] void fail(int line, const std::string& what)
{
    throw Exception("Form description, line " + std::to_string(line) + ": " + what);
}

// std::isalpha is undefined for negative values other than EOF, which bytes above 127 become where
// char is signed; hence the cast.
bool isIdentStart(char c)
{
    return std::isalpha(static_cast<unsigned char>(c)) || c == '_';
}

bool isIdentChar(char c)
{
    return std::isalnum(static_cast<unsigned char>(c)) || c == '_';
}

// m_pos is the next character to read and m_line the line it is on. Only skipBlank moves past a
// line end, and it counts the line there; code that steps over characters elsewhere must not cross
// one, or later messages name the wrong line. The text is only viewed, so it has to outlive the
// parser.
class Parser {
public:
    explicit Parser(std::string_view text) : m_text(text) {}

    FormObject document()
    {
        skipBlank();
        FormObject root = object(0);
        skipBlank();
        if (m_pos != m_text.size())
            fail(m_line, "text after the last \"end\"");
        return root;
    }

private:
    FormObject object(int depth)
    {
        // The root has depth 0, so with a limit of 64 at most 65 objects can lie inside one
        // another, the root included.
        if (depth > kMaxDepth)
            fail(m_line, "objects nested too deeply");
        FormObject result;
        // Both callers have skipped blanks already, so this is the line of the word "object"
        // itself.
        result.line = m_line;
        if (word() != "object")
            fail(result.line, "\"object\" expected");
        result.name = identifier("component name");
        expect(':');
        result.className = identifier("class name");
        for (;;) {
            skipBlank();
            if (m_pos == m_text.size())
                fail(m_line, "\"end\" of " + result.name + " missing");
            const std::size_t start = m_pos;
            const int line = m_line;
            const std::string name = dottedName();
            // "end" and "object" are told apart from properties by name alone, so no property can
            // be called either of them.
            if (name == "end")
                return result;
            if (name == "object") {
                // Steps back so that the nested call reads the word "object" itself. The line
                // needs no reset, because a name never spans lines.
                m_pos = start;
                result.children.push_back(object(depth + 1));
                continue;
            }
            expect('=');
            result.properties.push_back({name, value(), line});
        }
    }

    // The first character decides the kind, and the whole value, a set included, has to fit on one
    // line.
    FormValue value()
    {
        skipSpaces();
        FormValue v;
        const char c = peek();
        if (c == '\'') {
            v.kind = FormValue::Kind::String;
            v.text = quoted();
        } else if (c == '-' || c == '+' || std::isdigit(static_cast<unsigned char>(c))) {
            v.kind = FormValue::Kind::Integer;
            v.integer = integer();
        } else if (c == '[') {
            ++m_pos;
            v.kind = FormValue::Kind::Set;
            skipSpaces();
            // "[]" is an empty set, but a comma must be followed by another element, so
            // "[fsBold,]" fails.
            if (peek() != ']') {
                for (;;) {
                    v.items.push_back(identifier("set element"));
                    skipSpaces();
                    if (peek() != ',')
                        break;
                    ++m_pos;
                }
            }
            expect(']');
        } else if (isIdentStart(c)) {
            v.kind = FormValue::Kind::Identifier;
            v.text = dottedName();
        } else {
            fail(m_line, "value expected");
        }
        skipSpaces();
        // Only a comment may follow, so "Left = 5 6" fails at the 6. The position is tested first
        // because the end of the text is a valid end of the value, though peek gives '\0' there.
        if (m_pos < m_text.size() && peek() != '\n' && peek() != '\r' && !comment())
            fail(m_line, "end of line expected after the value");
        return v;
    }

    std::int32_t integer()
    {
        bool negative = false;
        if (peek() == '-' || peek() == '+')
            negative = m_text[m_pos++] == '-';
        if (!std::isdigit(static_cast<unsigned char>(peek())))
            fail(m_line, "digit expected");
        std::int64_t n = 0;
        while (std::isdigit(static_cast<unsigned char>(peek()))) {
            n = n * 10 + (m_text[m_pos++] - '0');
            // Stopping at one past the 32-bit maximum keeps n from overflowing however many digits
            // follow. 2147483648 gets through here because -2147483648 is valid; without the minus
            // sign the check after the loop rejects it.
            if (n > std::int64_t{std::numeric_limits<std::int32_t>::max()} + 1)
                fail(m_line, "number out of range");
        }
        if (negative)
            n = -n;
        if (n > std::numeric_limits<std::int32_t>::max())
            fail(m_line, "number out of range");
        return static_cast<std::int32_t>(n);
    }

    std::string quoted()
    {
        const int line = m_line;
        ++m_pos;
        std::string s;
        for (;;) {
            if (m_pos == m_text.size() || peek() == '\n')
                fail(line, "string not closed");
            const char c = m_text[m_pos++];
            // A doubled quote stands for one quote inside the string, so 'It''s' gives It's; a
            // single one ends it.
            if (c == '\'') {
                if (peek() != '\'')
                    return s;
                ++m_pos;
            }
            s += c;
        }
    }

    std::string identifier(const char* what)
    {
        skipSpaces();
        if (!isIdentStart(peek()))
            fail(m_line, std::string(what) + " expected");
        const std::size_t start = m_pos;
        while (isIdentChar(peek()))
            ++m_pos;
        return std::string(m_text.substr(start, m_pos - start));
    }

    std::string dottedName()
    {
        std::string name = identifier("name");
        // identifier skips spaces first, so "Font. Name" reads as "Font.Name", whereas a space
        // before the dot ends the name.
        while (peek() == '.') {
            ++m_pos;
            name += '.';
            name += identifier("name after \".\"");
        }
        return name;
    }

    std::string word()
    {
        skipBlank();
        return identifier("\"object\"");
    }

    void expect(char c)
    {
        skipSpaces();
        if (peek() != c)
            fail(m_line, std::string("\"") + c + "\" expected");
        ++m_pos;
    }

    // Gives '\0' at the end of the text, so loops that accept only certain characters stop there
    // without testing the position.
    char peek() const { return m_pos < m_text.size() ? m_text[m_pos] : '\0'; }

    bool comment() const { return m_text.substr(m_pos, 2) == "//"; }

    void skipSpaces()
    {
        while (peek() == ' ' || peek() == '\t')
            ++m_pos;
    }

    // Spaces, line ends and comments.
    void skipBlank()
    {
        for (;;) {
            skipSpaces();
            if (comment()) {
                // The position is tested as well, because the '\0' that peek gives at the end is
                // no '\n' and the loop would not stop.
                while (m_pos < m_text.size() && peek() != '\n')
                    ++m_pos;
            } else if (peek() == '\n') {
                ++m_pos;
                ++m_line;
            } else if (peek() == '\r') {
                // Not counted as a line, so "\r\n" raises m_line once, at the '\n'.
                ++m_pos;
            } else {
                return;
            }
        }
    }

    std::string_view m_text;
    std::size_t m_pos = 0;
    int m_line = 1;
};

// The phrases complete the message of expectKind, as in "Left must be a number, not a string".
const char* kindName(FormValue::Kind kind)
{
    switch (kind) {
    case FormValue::Kind::Integer: return "a number";
    case FormValue::Kind::String: return "a string";
    case FormValue::Kind::Identifier: return "a name";
    case FormValue::Kind::Set: return "a set";
    }
    return "a value";
}

void expectKind(const FormProperty& property, FormValue::Kind kind)
{
    if (property.value.kind != kind)
        fail(property.line, property.name + " must be " + kindName(kind) + ", not " +
                                kindName(property.value.kind));
}

// Holds references to its arguments, so they must outlive it; ReadComponents makes it as a
// temporary and runs it at once.
class Reading final : public FormContext {
public:
    Reading(TForm& form, const FormClass& formClass, const std::vector<ComponentClass>& classes,
            const PropertySetter& formProperty)
        : m_form(form), m_formClass(formClass), m_classes(classes), m_formProperty(formProperty)
    {
    }

    void run()
    {
        const FormObject root = ParseForm(m_formClass.description);
        // Tested before anything is made, so a description of another class leaves the form as it
        // was.
        if (root.className != m_formClass.className)
            fail(root.line, "describes " + root.className + ", not " + std::string(m_formClass.className));
        m_form.SetName(root.name);
        createChildren(root, m_form);
        for (const FormProperty& property : root.properties)
            set(m_formProperty, m_form, root, property);
        for (const auto& [object, component] : m_made)
            for (const FormProperty& property : object->properties)
                set(findClass(*object).setProperty, *component, *object, property);
        // The counterpart of the member check in createChildren: here the class declares a member
        // that the description lacks, and nothing would have been stored in it.
        for (const PublishedMember& member : m_formClass.members)
            if (!m_form.FindComponent(std::string(member.name)))
                fail(root.line, std::string(m_formClass.className) + "::" + std::string(member.name) +
                                    " has no component in the form description");
    }

    TNotifyEvent Handler(const FormProperty& property) const override
    {
        const std::string& name = Identifier(property);
        for (const PublishedHandler& handler : m_formClass.handlers)
            if (handler.name == name)
                return handler.bind(m_form);
        fail(property.line, "unknown handler " + name + " for " + property.name);
    }

    // Properties are set after all components are made, so a name not found is wrong and not
    // merely early. The caller still has to check the component's class.
    TComponent* Component(const FormProperty& property) const override
    {
        const std::string& name = Identifier(property);
        if (TComponent* component = m_form.FindComponent(name))
            return component;
        fail(property.line, "unknown component " + name + " for " + property.name);
    }

private:
    const ComponentClass& findClass(const FormObject& object) const
    {
        const auto it = std::find_if(m_classes.begin(), m_classes.end(),
                                     [&](const ComponentClass& c) { return c.name == object.className; });
        if (it == m_classes.end())
            fail(object.line, "unknown class " + object.className + " of " + object.name);
        return *it;
    }

    void createChildren(const FormObject& object, TComponent& parent)
    {
        // The class, the member and the name are checked before the child is made. The form owns
        // it however deeply it is nested; the parent only tells where it lies.
        for (const FormObject& child : object.children) {
            const ComponentClass& componentClass = findClass(child);
            const auto member = std::find_if(m_formClass.members.begin(), m_formClass.members.end(),
                                             [&](const PublishedMember& m) { return m.name == child.name; });
            if (member == m_formClass.members.end())
                fail(child.line, std::string(m_formClass.className) + " has no member " + child.name);
            // The search covers the form, so a name must be unique across the whole description
            // and not just within its parent.
            if (m_form.FindComponent(child.name))
                fail(child.line, "a second component named " + child.name);
            TComponent* component = componentClass.create(&m_form, &parent);
            component->SetName(child.name);
            // The component already has the form as its owner, so it is not lost when a member of
            // another type makes this throw.
            if (!member->store(m_form, component))
                fail(child.line, std::string(m_formClass.className) + "::" + child.name + " is not a " +
                                     child.className);
            // Recorded before the recursion, so properties are later set on a parent ahead of its
            // children.
            m_made.emplace_back(&child, component);
            createChildren(child, *component);
        }
    }

    void set(const PropertySetter& setter, TComponent& component, const FormObject& object,
             const FormProperty& property)
    {
        // An empty setter is treated like one that doesn't know the property.
        if (!setter || !setter(component, property, *this))
            fail(property.line, object.className + " has no property " + property.name);
    }

    TForm& m_form;
    const FormClass& m_formClass;
    const std::vector<ComponentClass>& m_classes;
    const PropertySetter& m_formProperty;
    // Points into the tree that run holds in root, so the entries are good only while run is
    // active.
    std::vector<std::pair<const FormObject*, TComponent*>> m_made;
};

}  // namespace

FormObject ParseForm(std::string_view text)
{
    try {
        return Parser(text).document();
    } catch (const std::bad_alloc&) {
        throw Exception("Out of memory");
    }
}

std::int32_t FormContext::Integer(const FormProperty& property)
{
    expectKind(property, FormValue::Kind::Integer);
    return property.value.integer;
}

// The reference leads into the property and lives no longer than it; Identifier and Set do the
// same.
const std::string& FormContext::String(const FormProperty& property)
{
    expectKind(property, FormValue::Kind::String);
    return property.value.text;
}

bool FormContext::Boolean(const FormProperty& property)
{
    const std::string& name = Identifier(property);
    // Case matters here: "true" is rejected.
    if (name == "True")
        return true;
    if (name == "False")
        return false;
    fail(property.line, property.name + " must be True or False");
}

const std::string& FormContext::Identifier(const FormProperty& property)
{
    expectKind(property, FormValue::Kind::Identifier);
    return property.value.text;
}

const std::vector<std::string>& FormContext::Set(const FormProperty& property)
{
    expectKind(property, FormValue::Kind::Set);
    return property.value.items;
}

void ReadComponents(TForm& form, const FormClass& formClass, const std::vector<ComponentClass>& classes,
                    const PropertySetter& formProperty)
{
    // ParseForm already converts its own bad_alloc; this covers making the components and setting
    // their properties. After a failure, components made so far stay on the form.
    try {
        Reading(form, formClass, classes, formProperty).run();
    } catch (const std::bad_alloc&) {
        throw Exception("Out of memory");
    }
}

}  // namespace classlib
