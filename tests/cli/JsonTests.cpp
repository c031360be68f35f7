#include "cli/Json.h"

#include <gtest/gtest.h>

TEST(Json, EscapesWhatJsonRequiresAndKeepsValidUtf8)
{
    struct Case
    {
        std::string in;
        std::string out;
    };
    const Case cases[] = {
        { "", R"("")" },
        { "plain C:\\g\\x.jpg", R"("plain C:\\g\\x.jpg")" },
        { "say \"hi\"", R"("say \"hi\"")" },
        { "a\nb\tc\rd", R"("a\nb\tc\rd")" },
        { std::string("\x01\x1f\x7f", 3), R"("\u0001\u001f\u007f")" },
        { "caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x93\xB7", "\"caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x93\xB7\"" },
        // Bytes that are not UTF-8 (a lone continuation, a cut sequence, an
        // encoded surrogate) must not leak into the output.
        { "a\x80z", "\"a\xEF\xBF\xBDz\"" },
        { "\xE2\x82", "\"\xEF\xBF\xBD\xEF\xBF\xBD\"" },
        { "\xED\xA0\x80", "\"\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\"" },
    };
    for (const Case& c : cases) {
        std::string out;
        AppendJsonString(out, c.in);
        EXPECT_EQ(out, c.out) << "input: " << c.in;
    }
}
