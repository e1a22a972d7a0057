// A content file's JSON read into its document: each value of the kind and with the contents
// that the JSON library gives it, whatever way the text is read, and a text that is not
// well-formed told as the library tells it, once.
#include "platform/content/json_document.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <ostream>
#include <string>
#include <vector>

namespace {

using platform::content_detail::Document;
using platform::content_detail::FileScope;
using platform::content_detail::ParseJson;

// One row of the well-formed table. The name becomes part of the test's name through the lambda at
// the instantiation, so it needs to be unique in its table and made of letters, digits and
// underscores only.
struct TextCase
{
    const char* name;
    std::string text;
};
// GoogleTest finds this overload by argument-dependent lookup and prints a failing case by its
// name rather than as raw bytes.
void PrintTo(const TextCase& c, std::ostream* os)
{
    *os << c.name;
}

// The number row walks both sides of each limit: 18446744073709551615 is the largest unsigned
// 64-bit integer, so the next number can only be held as a double, and likewise below
// -9223372036854775808. 4.9e-324 is about the smallest double above zero, and 1e-400 underflows to
// zero and is still accepted.
const TextCase kWellFormed[] = {
    {"Scene", R"({"objects": [{"name": "A", "position": [1, -2, 0.5], "active": false,
                  "components": [{"type": "sprite", "image": "art/a.svg", "tint": null}]}]})"},
    {"EveryKindOfNumber",
     "[0, -0, 7, -7, 123456789012345678, -123456789012345678, 1234567890123456789, "
     "18446744073709551615, 18446744073709551616, -9223372036854775808, "
     "-9223372036854775809, 0.5, -0.0, 1e3, 1E-3, 2.5e+10, 1.7976931348623157e308, "
     "4.9e-324, 1e-400, 0.1, 3.14159265358979323846]"},
    {"ShortEscapes", R"(["a\"b", "back\\slash", "\/", "\b\f\n\r\t", "tail\\"])"},
    {"UnicodeEscapes", R"(["caf\u00e9", "\u001b", "\ud83d\ude00", "\u0000x"])"},
    {"Utf8", "[\"caf\xC3\xA9\", \"\xE2\x82\xAC\", \"\xF0\x9F\x98\x80\", \"\xED\x9F\xBF\"]"},
    {"Whitespace", " \t\r\n{ \"a\" :\n[ ]\t, \"b\" : { } }\r\n "},
    {"Literals", R"([true, false, null, [[]], {"": ""}])"},
    {"KeysOutOfOrder", R"({"z": 1, "a": {"y": [], "b": 2}, "m": "x"})"},
    {"BareValue", "42"},
};

class WellFormedJson : public ::testing::TestWithParam<TextCase>
{};

// The library's own parse of the same text is the expected value, so a new row needs only a name
// and a text.
TEST_P(WellFormedJson, ReadsAsTheLibraryReadsIt)
{
    std::vector<std::string> problems;
    const FileScope file{"content/t.json", &problems};
    Document doc;
    // The list may be empty even when the read fails, so its first line is looked up only after a
    // check.
    ASSERT_TRUE(ParseJson(GetParam().text, file, doc)) << (problems.empty() ? "" : problems[0]);
    EXPECT_TRUE(problems.empty());
    // The dump tells each number's kind too: 1 as an integer, 1.0 as a double.
    EXPECT_EQ(doc.json.dump(), nlohmann::json::parse(GetParam().text).dump());
}

INSTANTIATE_TEST_SUITE_P(Table, WellFormedJson, ::testing::ValuesIn(kWellFormed),
                         [](const auto& i) { return std::string(i.param.name); });

struct BadTextCase
{
    const char* name;
    std::string text;
    // The complete list of problems expected, in the order told; an extra line fails the case as
    // surely as a missing one.
    std::vector<std::string> lines;
};
void PrintTo(const BadTextCase& c, std::ostream* os)
{
    *os << c.name;
}

// Columns count from 1. In "[1, -1e999]" the number starts after four characters, hence column 5.
// In DuplicateThenBroken the text has 17 characters, so its end is met at column 18, after the
// repeated key has already been told. Duplicate is sound JSON by its syntax and is refused all the
// same.
const BadTextCase kBadText[] = {
    {"TrailingComma",
     R"({"a": 1,})",
     {"content/t.json: parse error at line 1, column 9: syntax error while parsing object key - "
      "unexpected '}'; expected string literal"}},
    {"LeadingZero",
     "[01]",
     {"content/t.json: parse error at line 1, column 3: syntax error while parsing array - "
      "unexpected number literal; expected ']'"}},
    {"DuplicateThenBroken",
     R"({"a": 1, "a": 2, )",
     {"content/t.json:/a: the key \"a\" appears twice",
      "content/t.json: parse error at line 1, column 18: syntax error while parsing object key - "
      "unexpected end of input; expected string literal"}},
    {"Duplicate",
     R"({"b": {"a": 1, "a": 2}})",
     {"content/t.json:/b/a: the key \"a\" appears twice"}},
    {"NumberBeyondDouble",
     "[1, -1e999]",
     {"content/t.json:/1: at line 1, column 5: number overflow parsing '-1e999'"}},
    {"ControlCharacterInAString",
     "[\"a\tb\"]",
     {"content/t.json: parse error at line 1, column 4: syntax error while parsing value - "
      "invalid string: control character U+0009 (HT) must be escaped to \\u0009 or \\t; last "
      "read: '\"a<U+0009>'"}},
    {"BrokenUtf8",
     "[\"\xC3(\"]",
     {"content/t.json: parse error at line 1, column 4: syntax error while parsing value - "
      "invalid string: ill-formed UTF-8 byte; last read: '\"\xC3('"}},
    {"TextAfterTheValue",
     "{} x",
     {"content/t.json: parse error at line 1, column 4: syntax error while parsing value - "
      "invalid literal; last read: '{} x'; expected end of input"}},
};

class BadJson : public ::testing::TestWithParam<BadTextCase>
{};

TEST_P(BadJson, IsToldOnceAsTheLibraryTellsIt)
{
    std::vector<std::string> problems;
    const FileScope file{"content/t.json", &problems};
    Document doc;
    EXPECT_FALSE(ParseJson(GetParam().text, file, doc));
    // Comparing whole vectors checks wording, order and count together, which is what shows that a
    // problem is told once.
    EXPECT_EQ(problems, GetParam().lines);
}

INSTANTIATE_TEST_SUITE_P(Table, BadJson, ::testing::ValuesIn(kBadText),
                         [](const auto& i) { return std::string(i.param.name); });

}
