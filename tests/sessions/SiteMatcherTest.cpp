#include "sessions/SiteMatcher.h"

#include <QStringDecoder>
#include <gtest/gtest.h>

using namespace stillwick;

namespace {

std::optional<QString> normalized(const char *text)
{
    // fromUtf8() would drop a leading U+FEFF before the matcher sees it.
    QStringDecoder decode(QStringDecoder::Utf8, QStringDecoder::Flag::ConvertInitialBom);
    return SiteMatcher::normalize(decode(QByteArrayView(text)));
}

} // namespace

TEST(SiteMatcher, NormalizesToTheBareHost)
{
    const std::pair<const char *, const char *> cases[] = {
        {"https://www.Example.COM/path/page?q=1#top", "example.com"},
        {"  news.bbc.co.uk  ", "news.bbc.co.uk"},
        {"ftp://user:secret@files.example.org:2121/x", "files.example.org"},
        {"EXAMPLE.COM.", "example.com"},
        {"example.com...", "example.com"},
        {"reddit.com/r/programming", "reddit.com"},
        {"www.www.example.com", "www.example.com"},
        {"192.168.1.20", "192.168.1.20"},
        {"a-b.example.com:8080", "a-b.example.com"},
        {"example.com?x=a/b", "example.com"},
        {"user@host@example.com", "example.com"},
        {"\tyoutube.com\n", "youtube.com"},
        {"https://zoom.us/j/1", "zoom.us"},
        // A delimiter at the very start still cuts there.
        {"://example.com", "example.com"},
        {"@example.com", "example.com"},
        // White space is the Unicode white-space set: no-break and ideographic spaces, line
        // and paragraph separators and NEL go; other invisible characters do not.
        {"\u00a0\u3000news.example\u2028\u2029\u0085", "news.example"},
    };
    for (const auto &[input, expected] : cases)
        EXPECT_EQ(normalized(input), QString::fromUtf8(expected)) << input;
}

TEST(SiteMatcher, RejectsWhatIsNotAHost)
{
    const char *cases[] = {
        "read the news",
        "localhost",
        "",
        "   ",
        "about:blank",
        "...",
        ".example.com",
        "www.",
        "exa_mple.com",
        "ex\tample.com",
        "bücher.de",
        "\ufeffvideo.example", // U+FEFF is no white space
        "video.example\ufeff",
        "\u200bvideo.example",
        "https://",
        "example.com\u0301",
        "/\u0301example.com",
        // A delimiter joined to the next character by a joiner or a modifier is no delimiter.
        "video.example/\u200d",
        "video.example#\U0001F3FB",
        "video.example:\u200d8080",
    };
    for (const char *input : cases)
        EXPECT_EQ(normalized(input), std::nullopt) << input;
}

TEST(SiteMatcher, MatchesByDomainAtALabelBoundary)
{
    const QStringList blocked{QStringLiteral("not a site"), QStringLiteral("https://www.reddit.com/r/all"),
                              QStringLiteral("news.ycombinator.com"), QStringLiteral("ycombinator.com")};
    const std::pair<const char *, std::optional<const char *>> cases[] = {
        {"https://reddit.com/", "reddit.com"},
        {"https://old.reddit.com/r/cpp", "reddit.com"},
        {"https://www.REDDIT.com", "reddit.com"},
        {"https://notreddit.com", std::nullopt},
        {"https://reddit.com.evil.net", std::nullopt},
        {"https://example.org", std::nullopt},
        {"about:blank", std::nullopt},
        // The earlier of two matching entries wins.
        {"https://news.ycombinator.com/item?id=1", "news.ycombinator.com"},
        {"https://ycombinator.com", "ycombinator.com"},
    };
    for (const auto &[url, expected] : cases) {
        const auto result = SiteMatcher::match(QString::fromUtf8(url), blocked);
        if (expected)
            EXPECT_EQ(result, QString::fromUtf8(*expected)) << url;
        else
            EXPECT_EQ(result, std::nullopt) << url;
    }
    EXPECT_EQ(SiteMatcher::match(QStringLiteral("https://reddit.com"), {}), std::nullopt);
}
