// Markdown with mentions: the HTML and plain-text renderings, what counts as a mention and
// where it lies in the text, and that hostile message texts render inert.

#include "handlers/markdown/MarkdownParser.h"

#include "communication-sdk/Participant.h"

#include <gmock/gmock.h>

#include <atomic>
#include <map>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace vantorel {
namespace {

using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::Not;

// Participants known by user id; any other id is unknown.
class KnownPeople {
public:
    KnownPeople() {
        for (const char* userId : {"ann@example.org", "bob@example.org", "eve@example.org"}) {
            people_[userId] = std::make_shared<Participant>(std::string("sip:") + userId, userId, "",
                                                            TavimoUser, std::weak_ptr<MessengerImpl>());
        }
    }

    MarkdownParser::ParticipantLookup lookup() const {
        return [this](const std::string& userId) {
            const auto found = people_.find(userId);
            return found == people_.end() ? nullptr : found->second;
        };
    }

    std::shared_ptr<Participant> operator[](const std::string& userId) const { return people_.at(userId); }

private:
    std::map<std::string, std::shared_ptr<Participant>> people_;
};

class MarkdownParserTest : public ::testing::Test {
protected:
    TextWithMentions mentionsIn(const std::string& text) { return parser.getMentions(text, people.lookup()); }

    MarkdownParser parser;
    KnownPeople people;
};

TEST_F(MarkdownParserTest, MentionIsAParticipantLinkInHtmlAndTheNameInPlainText) {
    const std::string text = "Hi @<ann@example.org(Ann Lee)>!";

    EXPECT_EQ(parser.toHtml(text), R"(<p>Hi <a href="participant://ann@example.org">@Ann Lee</a>!</p>)");
    EXPECT_EQ(parser.toPlainText(text), "Hi @Ann Lee!");

    const TextWithMentions result = mentionsIn(text);
    EXPECT_EQ(result.text, text);
    ASSERT_EQ(result.mentions.size(), 1u);
    const Mention& mention = *result.mentions[0];
    EXPECT_EQ(mention.getParticipant(), people["ann@example.org"]);
    EXPECT_EQ(mention.getLine(), 0);
    EXPECT_EQ(mention.getColumn(), 3);
    EXPECT_EQ(mention.getPosition(), 3);
    EXPECT_EQ(mention.getLength(), 27);
}

TEST_F(MarkdownParserTest, MarkupThatIsNoMentionStaysText) {
    const char* texts[] = {
        "@<ann@example.org(Ann Lee",          // no closing ")>"
        "@<ann@example.org(Ann Lee)",         // ")" without ">"
        "@<ann@example.org(Ann Lee>",         // ">" without ")"
        "@<ann @example.org(Ann)>",           // blank in the id
        "@<ann@exa\tmple.org(Ann)>",          // tab in the id
        "@<ann@example\n.org(Ann)>",          // line break in the id
        "@<ann.example.org(Ann)>",            // id without "@"
        "@ <ann@example.org(Ann)>",           // "<" does not follow the "@"
        "mail me @",                          // "@" is the last character
        "7<ann@example.org(Ann)>",            // no "@" before the "<"
        "`@<ann@example.org(Ann)>`",          // inside a code span
        "| @<ann@example.org(Ann)> |\n|---|", // in a table cell, which cannot hold a mention
    };
    for (const std::string text : texts) {
        SCOPED_TRACE(text);
        EXPECT_THAT(mentionsIn(text).mentions, IsEmpty());
        EXPECT_THAT(parser.toHtml(text), Not(HasSubstr("participant://")));
        if (text.find('\n') == std::string::npos && text.front() != '`') {
            EXPECT_EQ(parser.toPlainText(text), text);
        }
    }
}

TEST_F(MarkdownParserTest, NameRunsToTheFirstCloseParenthesisFollowedByAngleBracket) {
    struct Case {
        std::string text;
        std::string plain;
        int length;
    };
    const Case cases[] = {
        {"@<bob@example.org(Bob Roe (Sales))>", "@Bob Roe (Sales)", 35},
        {"@<bob@example.org(Roe, Bob)>", "@Roe, Bob", 28},
        {"@<eve@example.org(Eve)> X)>", "@Eve X)>", 23},
        {"@<eve@example.org()>", "@", 20},
        {"@<eve@example.org(a)b>c)>", "@a)b>c", 25},
        {"@<eve(x)@example.org(Eve)>", "@Eve", 26}, // a "(" before the id's "@" belongs to the id
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(parser.toPlainText(c.text), c.plain);
        const TextWithMentions result = mentionsIn(c.text);
        if (c.text.starts_with("@<eve(x)")) {
            EXPECT_THAT(result.mentions, IsEmpty()); // an unknown id
            continue;
        }
        ASSERT_EQ(result.mentions.size(), 1u);
        EXPECT_EQ(result.mentions[0]->getPosition(), 0);
        EXPECT_EQ(result.mentions[0]->getLength(), c.length);
    }
}

TEST_F(MarkdownParserTest, UnknownIdRendersLikeAMentionButYieldsNone) {
    const std::string text = "@<zed@example.org(Zed)> and @<bob@example.org(Bob)>";

    EXPECT_EQ(parser.toHtml(text), R"(<p><a href="participant://zed@example.org">@Zed</a> and )"
                                   R"(<a href="participant://bob@example.org">@Bob</a></p>)");
    const TextWithMentions result = mentionsIn(text);
    ASSERT_EQ(result.mentions.size(), 1u);
    EXPECT_EQ(result.mentions[0]->getParticipant(), people["bob@example.org"]);
    EXPECT_EQ(result.mentions[0]->getPosition(), 28);
}

TEST_F(MarkdownParserTest, MentionsComeInTextOrderWithLineColumnAndPosition) {
    const std::string text = "first line\nsecond @<bob@example.org(Bob)>\nthird: @<ann@example.org(Ann)> ok";

    const TextWithMentions result = mentionsIn(text);

    ASSERT_EQ(result.mentions.size(), 2u);
    const Mention& bob = *result.mentions[0];
    EXPECT_EQ(bob.getParticipant(), people["bob@example.org"]);
    EXPECT_EQ(bob.getLine(), 1);
    EXPECT_EQ(bob.getColumn(), 7);
    EXPECT_EQ(bob.getPosition(), 11 + 7);
    const Mention& ann = *result.mentions[1];
    EXPECT_EQ(ann.getLine(), 2);
    EXPECT_EQ(ann.getColumn(), 7);
    const auto thirdLine = text.rfind('\n') + 1;
    EXPECT_EQ(ann.getPosition(), static_cast<int>(thirdLine) + 7);
    EXPECT_EQ(text.substr(ann.getPosition(), ann.getLength()), "@<ann@example.org(Ann)>");
}

// The parser's own line and column of a mention are off where it strips a quote marker,
// expands a tab, replaces a NUL byte or runs a code span over several lines, and it counts
// a lone carriage return as a line break: the mention still covers exactly its markup.
TEST_F(MarkdownParserTest, MentionCoversItsMarkupWhereTheParserMiscounts) {
    const std::string markup = "@<ann@example.org(Ann)>";
    struct Case {
        std::string text;
        int line;
        int column;
    };
    const Case cases[] = {
        {"> quoted\n> " + markup, 1, 2},
        {"> quoted\n" + markup, 1, 0}, // the quote goes on without its marker
        {"- item\n  " + markup, 1, 2},
        {"x\r\rsay " + markup, 2, 4},
        {"x\r\n\r\nsay " + markup, 2, 4},
        {"-\tlist " + markup, 0, 7},
        {std::string("a\0b ", 4) + markup, 0, 4},
        // Nine NUL bytes put the parser's column on the "x" before a "<" and the same id.
        {std::string(9, '\0') + "@<ann@example.org(x<ann@example.org(Ann)>", 0, 9},
        {"`code\nspan` and\n" + markup, 2, 0},
        {"`" + markup + "` " + markup, 0, 26}, // the first one is code, not a mention
        {"> @<ann@example.org(Ann\n> Lee)>", 0, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const TextWithMentions result = mentionsIn(c.text);
        ASSERT_EQ(result.mentions.size(), 1u);
        const Mention& mention = *result.mentions[0];
        EXPECT_EQ(mention.getLine(), c.line);
        EXPECT_EQ(mention.getColumn(), c.column);
        ASSERT_LE(mention.getPosition() + mention.getLength(), static_cast<int>(c.text.size()));
        const std::string covered = c.text.substr(mention.getPosition(), mention.getLength());
        EXPECT_TRUE(covered.starts_with("@<ann@example.org(") && covered.ends_with(")>")) << covered;
    }
}

TEST_F(MarkdownParserTest, RepeatedMarkupGivesOneMentionEach) {
    const std::string markup = "@<ann@example.org(Ann)>";
    const std::string text = "> quoted\n" + markup + " " + markup + "\n\n" + markup;

    const TextWithMentions result = mentionsIn(text);

    ASSERT_EQ(result.mentions.size(), 3u);
    EXPECT_EQ(result.mentions[0]->getPosition(), 9);
    EXPECT_EQ(result.mentions[1]->getPosition(), 9 + 24);
    EXPECT_EQ(result.mentions[2]->getPosition(), 9 + 48 + 1);
    EXPECT_EQ(result.mentions[2]->getLine(), 3);
}

TEST_F(MarkdownParserTest, LookUpErrorsPassThrough) {
    const MarkdownParser::ParticipantLookup failing = [](const std::string&) -> std::shared_ptr<Participant> {
        throw std::runtime_error("database closed");
    };
    EXPECT_THROW(parser.getMentions("@<ann@example.org(Ann)>", failing), std::runtime_error);
    EXPECT_EQ(parser.toPlainText("still *works*"), "still works");
}

TEST_F(MarkdownParserTest, OneTrailingLineFeedIsRemoved) {
    EXPECT_EQ(parser.toHtml("plain"), "<p>plain</p>");
    EXPECT_EQ(parser.toPlainText("plain"), "plain");
    // A code block that ends in a blank line renders with two line feeds at its end.
    EXPECT_EQ(parser.toPlainText("```\ncode\n\n```"), "code\n");
}

TEST_F(MarkdownParserTest, LineBreaksAreHardAndLongLinesAreNotWrapped) {
    EXPECT_EQ(parser.toHtml("one\ntwo"), "<p>one<br />\ntwo</p>");
    EXPECT_EQ(parser.toPlainText("one\ntwo"), "one\ntwo");

    std::string longLine;
    for (int word = 0; word < 200; ++word) {
        longLine += "word" + std::to_string(word) + " ";
    }
    longLine.pop_back();
    EXPECT_EQ(parser.toPlainText(longLine), longLine);
}

TEST_F(MarkdownParserTest, GithubExtensionsAreOn) {
    struct Case {
        std::string text;
        std::string html;
    };
    const Case cases[] = {
        {"~~gone~~", "<p><del>gone</del></p>"},
        {"| a |\n|---|\n| 1 |",
         "<table>\n<thead>\n<tr>\n<th>a</th>\n</tr>\n</thead>\n<tbody>\n<tr>\n<td>1</td>\n"
         "</tr>\n</tbody>\n</table>"},
        {"- [x] done", "<ul>\n<li><input type=\"checkbox\" checked=\"\" disabled=\"\" /> done</li>\n</ul>"},
        {"see www.example.org", "<p>see <a href=\"http://www.example.org\">www.example.org</a></p>"},
        {"mail ann@example.org", "<p>mail <a href=\"mailto:ann@example.org\">ann@example.org</a></p>"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(parser.toHtml(c.text), c.html);
    }
}

// A table's header of many columns followed by many short lines would make the library
// build every line as a full row: such a text shows as it stands, escaped, in one paragraph.
TEST_F(MarkdownParserTest, TablesBeyondTheCellBudgetShowAsEscapedText) {
    std::string header = "|";
    std::string delimiter = "|";
    for (int column = 0; column < 100; ++column) {
        header += "a|";
        delimiter += "-|";
    }
    for (const std::string lineBreak : {"\n", "\r\n", "\r"}) {
        SCOPED_TRACE(lineBreak == "\n" ? "LF" : lineBreak == "\r" ? "CR" : "CRLF");
        std::string text = header + lineBreak + "> " + delimiter;
        for (int row = 0; row < 200; ++row) {
            text += lineBreak + "x";
        }
        text += lineBreak + "<b>&\"";

        const std::string html = parser.toHtml(text);
        EXPECT_THAT(html, Not(HasSubstr("<table>")));
        EXPECT_THAT(html, testing::StartsWith("<p>" + header + "<br />\n&gt; " + delimiter + "<br />\nx<br />\n"));
        EXPECT_THAT(html, testing::EndsWith("x<br />\n&lt;b&gt;&amp;&quot;</p>"));
        EXPECT_EQ(parser.toPlainText(text + "\n"), text);
    }
    // A small table is still a table, and one after a blank line starts its own count.
    std::string tables;
    for (int table = 0; table < 30; ++table) {
        tables += header + "\n" + delimiter + "\nx\nx\n\n";
    }
    EXPECT_THAT(parser.toHtml(tables), HasSubstr("<table>"));
}

// The library also reads a delimiter row with vertical tabs or form feeds as spacing: such a
// row opens a table as much as one with blanks, and counts against the same budget.
TEST_F(MarkdownParserTest, DelimiterRowsSpacedWithVerticalTabsOrFormFeedsCountTheirCells) {
    for (const std::string spacing : {"\v", "\f"}) {
        SCOPED_TRACE(spacing == "\v" ? "vertical tab" : "form feed");
        EXPECT_THAT(parser.toHtml("|a|b|\n|-" + spacing + "|-|\n|x|y|"), HasSubstr("<table>"));
        std::string header = "|";
        std::string delimiter = "|";
        for (int column = 0; column < 100; ++column) {
            header += "a|";
            delimiter += "-" + spacing + "|";
        }
        std::string text = header + "\n" + delimiter;
        for (int row = 0; row < 300; ++row) {
            text += "\nx";
        }
        EXPECT_THAT(parser.toHtml(text), Not(HasSubstr("<table>")));
        EXPECT_EQ(parser.toPlainText(text), text);
    }
}

// The plain-text rendering repeats the markers of every open block quote and list on each
// line they hold: a line that opens too many at once shows the text as it stands.
TEST_F(MarkdownParserTest, DeeplyNestedQuotesAndListsShowAsEscapedText) {
    std::string lists;
    std::string quotes;
    for (int level = 0; level < 40; ++level) {
        lists += "- ";
        quotes += ">";
    }
    for (const std::string& text : {lists + "x\ny", quotes + " x\ny", "1. " + lists + "x"}) {
        SCOPED_TRACE(text);
        const std::string html = parser.toHtml(text);
        EXPECT_THAT(html, Not(HasSubstr("<ul>")));
        EXPECT_THAT(html, Not(HasSubstr("<blockquote>")));
        EXPECT_EQ(parser.toPlainText(text), text);
    }
    // A few levels are markdown as ever.
    EXPECT_THAT(parser.toHtml("- - > x"), HasSubstr("<blockquote>"));
}

// A text full of "@<" once made the mention markup be looked for from every "@" to the end
// of the text. A text too long for markdown shows as it stands, its mentions still found.
TEST_F(MarkdownParserTest, LongTextsShowAsTheyStandWithTheirMentions) {
    std::string text = "**bold**\n";
    for (int i = 0; i < 500'000; ++i) {
        text += "@<";
    }
    text += "\nsee @<bob@example.org(Bob)> and `@<ann@example.org(Ann)>`\n";

    const TextWithMentions result = mentionsIn(text);
    ASSERT_EQ(result.mentions.size(), 2u);
    EXPECT_EQ(result.mentions[0]->getParticipant(), people["bob@example.org"]);
    EXPECT_EQ(result.mentions[0]->getLine(), 2);
    EXPECT_EQ(result.mentions[0]->getColumn(), 4);
    EXPECT_EQ(result.mentions[1]->getParticipant(), people["ann@example.org"]);
    EXPECT_EQ(text.compare(static_cast<std::size_t>(result.mentions[1]->getPosition()),
                           static_cast<std::size_t>(result.mentions[1]->getLength()), "@<ann@example.org(Ann)>"),
              0);
    EXPECT_EQ(parser.toPlainText(text), text.substr(0, text.size() - 1));
    EXPECT_THAT(parser.toHtml(text), testing::StartsWith("<p>**bold**<br />\n@&lt;@&lt;"));
}

// Mention markup is looked for only as far as a user id and a name can reach.
TEST_F(MarkdownParserTest, OverlongIdOrNameIsNoMention) {
    const std::string longId = std::string(300, 'a') + "@example.org";
    const std::string longName(600, 'n');
    for (const std::string& text : {"@<" + longId + "(Ann)>", "@<ann@example.org(" + longName + ")>"}) {
        EXPECT_THAT(mentionsIn(text).mentions, IsEmpty());
        EXPECT_THAT(parser.toHtml(text), Not(HasSubstr("participant://")));
    }
}

TEST_F(MarkdownParserTest, LinksKeepOnlyWebMailAndParticipantAddresses) {
    struct Case {
        std::string text;
        std::string html;
    };
    const Case cases[] = {
        {"[a](http://example.org/x?y=1&z=2)", R"(<p><a href="http://example.org/x?y=1&amp;z=2">a</a></p>)"},
        {"[a](HTTPS://example.org)", R"(<p><a href="HTTPS://example.org">a</a></p>)"},
        {"[a](mailto:ann@example.org)", R"(<p><a href="mailto:ann@example.org">a</a></p>)"},
        {"[a](participant://ann@example.org)", R"(<p><a href="participant://ann@example.org">a</a></p>)"},
        {"![i](https://example.org/i.png)", R"(<p><img src="https://example.org/i.png" alt="i" /></p>)"},
        {"[a](ftp://example.org)", R"(<p><a href="">a</a></p>)"},
        {"[a](relative/path)", R"(<p><a href="">a</a></p>)"},
        {"[a](#top)", R"(<p><a href="">a</a></p>)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(parser.toHtml(c.text), c.html);
    }
}

TEST_F(MarkdownParserTest, HostileTextsRenderInert) {
    struct Case {
        std::string text;
        std::string html;
    };
    const Case cases[] = {
        {"<img src=x onerror=alert(1)>", "<p>&lt;img src=x onerror=alert(1)&gt;</p>"},
        {"<script>alert(1)</script>", "<p>&lt;script&gt;alert(1)&lt;/script&gt;</p>"},
        {"hi <b onmouseover=alert(1)>there</b>",
         "<p>hi &lt;b onmouseover=alert(1)&gt;there&lt;/b&gt;</p>"},
        {"<iframe src=\"https://example.org\"></iframe>",
         "<p>&lt;iframe src=&quot;https://example.org&quot;&gt;&lt;/iframe&gt;</p>"},
        {"<div>\n*a*\n</div>", "<p>&lt;div&gt;<br />\n*a*<br />\n&lt;/div&gt;</p>"},
        {"- <b>x</b>", "<ul>\n<li>&lt;b&gt;x&lt;/b&gt;</li>\n</ul>"},
        {"[x](javascript:alert(1))", R"(<p><a href="">x</a></p>)"},
        {"[x](JavaScript:alert(1))", R"(<p><a href="">x</a></p>)"},
        {"[x](java&#9;script:alert(1))", R"(<p><a href="">x</a></p>)"},
        {"[x](&#32;javascript:alert(1))", R"(<p><a href="">x</a></p>)"},
        {"<javascript:alert(1)>", R"(<p><a href="">javascript:alert(1)</a></p>)"},
        {"[x](file:///etc/passwd)", R"(<p><a href="">x</a></p>)"},
        {"[x](data:text/html;base64,PHNjcmlwdD4=)", R"(<p><a href="">x</a></p>)"},
        {"![x](javascript:alert(1))", R"(<p><img src="" alt="x" /></p>)"},
        {"![x](file:///etc/passwd)", R"(<p><img src="" alt="x" /></p>)"},
        {"[x]: javascript:alert(1)\n\n[x]", R"(<p><a href="">x</a></p>)"},
        {R"x([x](http://example.org "a\"onmouseover=\"alert(1)"))x",
         R"x(<p><a href="http://example.org" title="a&quot;onmouseover=&quot;alert(1)">x</a></p>)x"},
        {"@<ann@example.org(x\"><script>alert(1)</script>)>",
         R"(<p><a href="participant://ann@example.org">@x&quot;&gt;&lt;script&gt;alert(1)&lt;/script&gt;</a></p>)"},
        {"@<ann\"onmouseover=\"alert(1)@example.org(Ann)>",
         R"(<p><a href="participant://ann%22onmouseover%3D%22alert%281%29@example.org">@Ann</a></p>)"},
        {"@<javascript:alert(1)//@x(Ann)>",
         R"(<p><a href="participant://javascript%3Aalert%281%29%2F%2F@x">@Ann</a></p>)"},
        {"@<ann&amp;@example.org(A&amp;B)>",
         R"(<p><a href="participant://ann%26amp%3B@example.org">@A&amp;amp;B</a></p>)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(parser.toHtml(c.text), c.html);
    }
}

// As the bubble shows it: a preview of a message that is all tags is not empty.
TEST_F(MarkdownParserTest, PlainTextShowsRawHtmlAsTyped) {
    EXPECT_EQ(parser.toPlainText("<script>alert(1)</script>"), "<script>alert(1)</script>");
    EXPECT_EQ(parser.toPlainText("a <b>bold</b> word"), "a <b>bold</b> word");
}

// Parsers on several threads at once, as message objects and the transport use them.
TEST(MarkdownParserThreads, ParsersOnSeveralThreadsAllFindTheirMentionsAndStrikethrough) {
    KnownPeople people;
    std::atomic<int> wrong{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&] {
            for (int round = 0; round < 300; ++round) {
                MarkdownParser parser;
                const std::string text = "x ~~y~~ @<ann@example.org(Ann)> " + std::string(round, 'z');
                const bool right = parser.getMentions(text, people.lookup()).mentions.size() == 1 &&
                                   parser.toHtml(text).find("<del>y</del>") != std::string::npos;
                wrong += right ? 0 : 1;
            }
        });
    }
    for (auto& thread : threads) {
        thread.join();
    }
    EXPECT_EQ(wrong, 0);
}

} // namespace
} // namespace vantorel
