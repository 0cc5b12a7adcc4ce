// The form description parser, free of any window.
#include <gtest/gtest.h>

#include <string>

#include "classlib/form_reader.h"
#include "graphics/exception.h"

namespace {

using classlib::FormObject;
using classlib::FormValue;
using classlib::ParseForm;

TEST(FormParser, ReadsObjectsPropertiesAndEveryKindOfValue)
{
    const FormObject root = ParseForm(R"(// a comment line
object Main_Form: TMain_Form
  Left = 363
  Font.Height = -11
  Caption = 'It''s here'   // after a value
  Stretch = True
  Font.Style = [fsBold, fsItalic]
  Empty = []
  object Image1: TImage
  end
  object MainMenu1: TMainMenu
    object File1: TMenuItem
      Caption = '&File'
    end
  end
end
)");
    EXPECT_EQ(root.name, "Main_Form");
    EXPECT_EQ(root.className, "TMain_Form");
    EXPECT_EQ(root.line, 2);
    // Just the form's own properties count here; those of nested objects stay with their objects.
    // The count is asserted because the indexing below relies on it.
    ASSERT_EQ(root.properties.size(), 6u);
    EXPECT_EQ(root.properties[0].value.integer, 363);
    // A dotted name stays one flat name; no Font object is built.
    EXPECT_EQ(root.properties[1].name, "Font.Height");
    EXPECT_EQ(root.properties[1].value.integer, -11);
    EXPECT_EQ(root.properties[2].value.kind, FormValue::Kind::String);
    // The doubled quote stands for one, and the comment after the closing quote is not part of the
    // value.
    EXPECT_EQ(root.properties[2].value.text, "It's here");
    EXPECT_EQ(root.properties[2].line, 5);
    // True is kept as a bare word, not turned into a boolean.
    EXPECT_EQ(root.properties[3].value.kind, FormValue::Kind::Identifier);
    EXPECT_EQ(root.properties[3].value.text, "True");
    EXPECT_EQ(root.properties[4].value.items, (std::vector<std::string>{"fsBold", "fsItalic"}));
    EXPECT_TRUE(root.properties[5].value.items.empty());
    ASSERT_EQ(root.children.size(), 2u);
    EXPECT_EQ(root.children[0].name, "Image1");
    ASSERT_EQ(root.children[1].children.size(), 1u);
    EXPECT_EQ(root.children[1].children[0].properties[0].value.text, "&File");
    EXPECT_EQ(root.children[1].children[0].line, 12);
}

TEST(FormParser, NumbersCoverTheWholeSigned32BitRange)
{
    // The lowest number has no positive counterpart in 32 bits, so its digits can't be read into
    // an int first and negated afterwards.
    const FormObject root = ParseForm("object A: TA\n X = -2147483648\n Y = 2147483647\nend\n");
    ASSERT_EQ(root.properties.size(), 2u);
    EXPECT_EQ(root.properties[0].value.integer, INT32_MIN);
    EXPECT_EQ(root.properties[1].value.integer, INT32_MAX);
}

// Each fault names the line it is on, so a broken description is found at once.
TEST(FormParser, RejectsMalformedTextNamingTheLine)
{
    struct Case {
        const char* text;
        const char* message;
    };
    const Case cases[] = {
        {"", "line 1: \"object\" expected"},
        {"thing A: TA\nend\n", "line 1: \"object\" expected"},
        {"object A TA\nend\n", "line 1: \":\" expected"},
        {"object A: TA\n  Left = 1\n", "line 3: \"end\" of A missing"},
        {"object A: TA\n  Left 1\nend\n", "line 2: \"=\" expected"},
        {"object A: TA\n  Left =\nend\n", "line 2: value expected"},
        {"object A: TA\n  Caption = 'open\nend\n", "line 2: string not closed"},
        {"object A: TA\n  Left = 2147483648\nend\n", "line 2: number out of range"},
        {"object A: TA\n  Left = -2147483649\nend\n", "line 2: number out of range"},
        {"object A: TA\n  Left = 99999999999999999999999\nend\n", "line 2: number out of range"},
        {"object A: TA\n  Left = 1 2\nend\n", "line 2: end of line expected"},
        {"object A: TA\n  Style = [fsBold,]\nend\n", "line 2: set element expected"},
        {"object A: TA\n  Style = [fsBold\nend\n", "line 2: \"]\" expected"},
        {"object A: TA\nend\nobject B: TB\nend\n", "line 3: text after the last \"end\""},
        {"object A: TA\n  Font. = 1\nend\n", "line 2: name after \".\" expected"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        try {
            ParseForm(c.text);
            // Reached only if the parser accepts the bad text. The failure isn't fatal, so the
            // remaining rows still run.
            ADD_FAILURE() << "no exception";
        } catch (const classlib::Exception& e) {
            // Looks for the expected text anywhere in the message, which may therefore carry more
            // around it.
            EXPECT_NE(e.Message().find(c.message), std::string::npos) << e.Message();
        }
    }
}

// A hostile description must not exhaust the stack.
TEST(FormParser, RejectsDeepNesting)
{
    std::string text;
    // No "end" ever comes, so each object opens inside the one before, 100000 deep. The text is
    // malformed in any case; what matters is that parsing comes back with an exception instead of
    // crashing.
    for (int i = 0; i < 100000; ++i)
        text += "object A: TA\n";
    EXPECT_THROW(ParseForm(text), classlib::Exception);
}

}  // namespace
