// Log lines are valid UTF-8 whatever bytes a message carries (a damaged save's text, a peer's name), so
// that every sink, and every JSON report made of them, can write them.
#include <gtest/gtest.h>

#include <engine/Json.h>
#include <engine/Log.h>

namespace {

TEST(LogText, InvalidBytesAreEscapedAndValidTextIsKept) {
    struct Case {
        const char* what;
        std::string in, out;
    };
    const std::vector<Case> cases = {
        {"ascii", "[WorldSave] Load decode failed", "[WorldSave] Load decode failed"},
        {"two, three and four bytes", "caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x94\xa5",
         "caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x94\xa5"},
        {"a stray byte from a flipped character", "last read: '\xa9x'", "last read: '\\xa9x'"},
        {"a truncated sequence at the end", "ok \xe2\x82", "ok \\xe2\\x82"},
        {"an overlong slash", "\xc0\xaf", "\\xc0\\xaf"},
        {"a surrogate", "\xed\xa0\x80", "\\xed\\xa0\\x80"},
        {"past U+10FFFF", "\xf4\x90\x80\x80", "\\xf4\\x90\\x80\\x80"},
        {"an embedded NUL stays", std::string("a\0b", 3), std::string("a\0b", 3)},
    };
    for (const auto& c : cases) EXPECT_EQ(ew::ValidUtf8(c.in), c.out) << c.what;
}

TEST(LogText, EverySinkGetsValidTextThatAJsonReportWrites) {
    ew::Logger logger("peer");
    std::vector<std::string> seen;
    logger.AddSink([&](const ew::LogLine& line) { seen.push_back(line.text); });
    logger.Write(ew::LogLevel::Error, "[WorldSave] Load decode failed: syntax error; last read: '\xff\xfe'");
    ASSERT_EQ(seen.size(), 1u);
    ew::Json report = {{"errors", seen}};
    std::string text;
    EXPECT_NO_THROW(text = report.dump(2)) << "a report of log lines is always writable";
    EXPECT_NE(text.find("last read: '\\\\xff\\\\xfe'"), std::string::npos) << text;
}

}  // namespace
