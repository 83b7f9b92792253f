// Hostile texts as the messages quote them and as the JSON documents write them: nothing a
// terminal could act on gets through, and every escape reads back as one thing only.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "host/cli/json_text.h"
#include "tests/cli/json_reader.h"
#include "text/quoted_text.h"

namespace {

using safe_text::quoting;

const std::string fffd = "\xEF\xBF\xBD";  // U+FFFD

struct hostile_text {
    const char* what;
    std::string text;
    std::string quoted;  // between the quotes of quoted_text
    std::string json;    // between the quotes of json_string
};

TEST(QuotedText, HostileTextsAreEscapedInMessagesAndInJson) {
    const hostile_text cases[] = {
        {"plain text and a quote", "caf\xC3\xA9 \"x\"", "caf\xC3\xA9 \"x\"",
         "caf\xC3\xA9 \\\"x\\\""},
        {"a raw 0x9B, the 8-bit CSI",
         "a\x9B"
         "2J",
         "a\\x9B2J", "a" + fffd + "2J"},
        {"ESC and BEL", "\x1B]0;t\x07", "\\x1B]0;t\\x07", "\\u001B]0;t\\u0007"},
        {"tab, line feed, carriage return", "a\tb\nc\r", "a\\x09b\\x0Ac\\x0D", "a\\tb\\nc\\r"},
        {"DEL", "\x7F", "\\x7F", "\\u007F"},
        {"&#x9b; read as U+009B", "\xC2\x9B", "\\u{009B}", "\\u009B"},
        {"the first and last C1 control", "\xC2\x80\xC2\x9F", "\\u{0080}\\u{009F}",
         "\\u0080\\u009F"},
        {"a no-break space is no control", "\xC2\xA0", "\xC2\xA0", "\xC2\xA0"},
        {"right-to-left override", "evil\xE2\x80\xAEtxt.exe", "evil\\u{202E}txt.exe",
         "evil\\u202Etxt.exe"},
        {"the other bidirectional controls",
         "\xD8\x9C\xE2\x80\x8E\xE2\x80\x8F\xE2\x80\xAA\xE2\x81\xA6\xE2\x81\xA9",
         "\\u{061C}\\u{200E}\\u{200F}\\u{202A}\\u{2066}\\u{2069}",
         "\\u061C\\u200E\\u200F\\u202A\\u2066\\u2069"},
        {"their neighbours are kept", "\xE2\x80\xAF\xE2\x81\xAA", "\xE2\x80\xAF\xE2\x81\xAA",
         "\xE2\x80\xAF\xE2\x81\xAA"},
        {"a backslash before x", "C:\\x1B", "C:\\\\x1B", "C:\\\\x1B"},
        {"an overlong slash", "\xC0\xAF", "\\xC0\\xAF", fffd + fffd},
        {"a surrogate", "\xED\xA0\x80", "\\xED\\xA0\\x80", fffd + fffd + fffd},
        {"above U+10FFFF", "\xF4\x90\x80\x80", "\\xF4\\x90\\x80\\x80", fffd + fffd + fffd + fffd},
        {"a stray continuation byte", "\x80z", "\\x80z", fffd + "z"},
        {"a four-byte character", "\xF0\x9F\x98\x80", "\xF0\x9F\x98\x80", "\xF0\x9F\x98\x80"},
        {"a four-byte sequence cut at the end", "ok\xF0\x9F\x98", "ok\\xF0\\x9F\\x98",
         "ok" + fffd + fffd + fffd},
        {"nothing", "", "", ""},
    };
    for (const hostile_text& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(safe_text::quoted_text(c.text), "\"" + c.quoted + "\"");
        // Bare, a backslash of the text stays single; escapes never make two in a row.
        std::string bare = c.quoted;
        for (std::size_t at = bare.find("\\\\"); at != std::string::npos;
             at = bare.find("\\\\", at + 1))
            bare.erase(at, 1);
        EXPECT_EQ(safe_text::quoted_text(c.text, safe_text::quoting::bare), bare);
        const std::string json = cli::json_string(c.text);
        EXPECT_EQ(json, "\"" + c.json + "\"");
        EXPECT_NO_THROW(cli_test::parse_json(json));
    }
}

// An excerpt is cut between whole characters, an invalid byte counting as one, and then escaped.
TEST(QuotedText, AnExcerptCutsBetweenWholeCharacters) {
    const std::string u_umlaut = "\xC3\xBC";
    std::string umlauts;
    for (int i = 0; i < 30; ++i) umlauts += u_umlaut;  // 60 bytes
    std::string c1_escapes;
    for (int i = 0; i < 30; ++i) c1_escapes += "\\u{009B}";
    std::string c1_controls;
    for (int i = 0; i < 40; ++i) c1_controls += "\xC2\x9B";
    std::string stray_escapes;
    for (int i = 0; i < 60; ++i) stray_escapes += "\\x80";

    EXPECT_EQ(safe_text::quoted_excerpt(std::string(64, 'a')), "\"" + std::string(64, 'a') + "\"");
    EXPECT_EQ(safe_text::quoted_excerpt(umlauts + "tail!"), "\"" + umlauts + "...\"");
    // The 30th umlaut would end at byte 61.
    EXPECT_EQ(safe_text::quoted_excerpt("a" + umlauts + "tail!"),
              "\"a" + umlauts.substr(0, 58) + "...\"");
    EXPECT_EQ(safe_text::quoted_excerpt(c1_controls), "\"" + c1_escapes + "...\"");
    EXPECT_EQ(safe_text::quoted_excerpt(std::string(100, '\x80')), "\"" + stray_escapes + "...\"");
}

// JSON strings whose escapes fall at the edges the writer works in: of the eight bytes it copies
// at once, of the pieces a long text is escaped in, and of the block a report is written through,
// which each text here also straddles.
TEST(QuotedText, JsonStringsAreWholeAcrossTheWritersEdges) {
    struct row {
        std::string text;
        std::string json;  // between the quotes
    };
    std::vector<row> rows;
    for (std::size_t at = 0; at <= 9; ++at) {
        rows.push_back({std::string(at, 'x') + "\"" + std::string(15 - at, 'y'),
                        std::string(at, 'x') + "\\\"" + std::string(15 - at, 'y')});
        rows.push_back({std::string(at, 'x') + "\xE2\x80\xAE" + std::string(12, 'y'),
                        std::string(at, 'x') + "\\u202E" + std::string(12, 'y')});
    }
    const std::string run(4095, 'a');  // a character begun at a piece's last byte
    rows.push_back({run + "\xF0\x9F\x98\x80" + "b", run + "\xF0\x9F\x98\x80" + "b"});
    rows.push_back({run + "\xC2\x85" + "b", run + "\\u0085b"});
    rows.push_back({run + "\xF0\x9F\x98", run + fffd + fffd + fffd});
    rows.push_back({std::string(9000, '\x01'), [] {
                        std::string json;
                        for (int i = 0; i < 9000; ++i) json += "\\u0001";
                        return json;
                    }()});
    rows.push_back({std::string(cli::json_stream::block_size + 3, 'z'),
                    std::string(cli::json_stream::block_size + 3, 'z')});
    for (const row& r : rows) {
        SCOPED_TRACE(r.text.substr(0, 40));
        const std::string json = "\"" + r.json + "\"";
        EXPECT_EQ(cli::json_string(r.text), json);
        for (const std::size_t left : {0, 1, 2, 5, 6, 7, 8, 13}) {
            SCOPED_TRACE(left);
            const std::string filler(cli::json_stream::block_size - left, '.');
            std::ostringstream written;
            cli::json_stream out(written);
            out << filler;
            out.string(r.text) << ',';
            out.flush();
            EXPECT_TRUE(written.str() == filler + json + ",");
        }
    }
}

}  // namespace
