/*
 * Checks the URL parser in three ways: against the Standard's JSON test data, against small tables
 * of inputs with known results, and with broken, huge and random input. The conformance test
 * passes each JSON case to mismatches(), which reads the parsed URL through a table of named
 * accessors and returns the differences as text. The table tests compare single components
 * directly. For input whose result is not known beforehand, expect_stable() accepts a failure but
 * requires that a parsed URL survives being serialised and parsed again.
 */
#include "common/url.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <nlohmann/json.hpp>
#include <random>
#include <sstream>

#include "common/form_urlencoded.h"
#include "common/utf8.h"

namespace morv {
namespace {

// --- The Standard's own test data -------------------------------------------

using Attribute = std::string (*)(const Url&);

// Ties a key of the JSON data to the accessor that must produce its value.
struct NamedAttribute {
    const char* name;
    Attribute read;
};

// The lambdas capture nothing, so they convert to the plain function pointer in Attribute.
// "searchParams" is computed from the query by parsing and serialising it as form data, with a
// missing query read as an empty one.
const NamedAttribute attributes[] = {
    {"href", [](const Url& u) { return u.href(); }},
    {"origin", [](const Url& u) { return u.origin(); }},
    {"protocol", [](const Url& u) { return u.protocol(); }},
    {"username", [](const Url& u) { return u.username(); }},
    {"password", [](const Url& u) { return u.password(); }},
    {"host", [](const Url& u) { return u.host(); }},
    {"hostname", [](const Url& u) { return u.hostname(); }},
    {"port", [](const Url& u) { return u.port(); }},
    {"pathname", [](const Url& u) { return u.pathname(); }},
    {"search", [](const Url& u) { return u.search(); }},
    {"hash", [](const Url& u) { return u.hash(); }},
    {"searchParams", [](const Url& u) { return serialise_form_urlencoded(parse_form_urlencoded(u.query().value_or(""))); }},
};

// Returns what differs from the expectations of one case; empty when it passes.
std::string mismatches(const nlohmann::json& test_case) {
    // at() throws when the key is missing, which makes a malformed case fail the test.
    const std::string input = test_case.at("input").get<std::string>();
    std::optional<Url> url;
    if (test_case.at("base").is_null()) {
        url = parse_url(input);
    } else {
        const auto base = parse_url(test_case.at("base").get<std::string>());
        // A base that does not parse is a mismatch in itself, whatever the case expects.
        if (!base) {
            return "the base does not parse";
        }
        url = parse_url(input, *base);
    }
    // Cases without a "failure" key are expected to parse.
    if (test_case.value("failure", false)) {
        return url ? "parsed as " + url->href() + ", expected failure" : "";
    }
    if (!url) {
        return "failed, expected " + test_case.at("href").get<std::string>();
    }
    std::string out;
    for (const auto& attribute : attributes) {
        // A case need not list every attribute; those it leaves out are not checked.
        if (!test_case.contains(attribute.name)) {
            continue;
        }
        const std::string expected = test_case.at(attribute.name).get<std::string>();
        const std::string actual = attribute.read(*url);
        if (actual != expected) {
            // Differences are collected rather than returned at the first one, so a single message
            // shows all of them.
            out += std::string(" ") + attribute.name + ": \"" + actual + "\" != \"" + expected + "\"";
        }
    }
    return out;
}

// Cases that need UTS #46 processing which libidn2 does not do: it applies the
// IDNA2008 code point table, which disallows symbols such as U+2603 SNOWMAN that
// UTS #46 keeps valid. They are counted apart, not as passes.
const std::string_view beyond_libidn2[] = {
    "ftp://%e2%98%83",
    "https://%e2%98%83",
};

// Compares the whole input exactly, so another spelling of the same host is not excused.
bool is_beyond_libidn2(std::string_view input) {
    return std::find(std::begin(beyond_libidn2), std::end(beyond_libidn2), input) != std::end(beyond_libidn2);
}

TEST(UrlConformance, PassesEveryCaseOfTheStandardsTestData) {
    const std::filesystem::path folder = std::filesystem::path(MORV_SHARED_DATA_DIR) / "url";
    if (!std::filesystem::is_directory(folder)) {
        // A CI run must not pass without the data.
        const char* ci = std::getenv("CI");
        // Only the exact value "true" turns missing data into a failure; otherwise the test is
        // skipped. The null check comes first because a string_view must not be built from a null
        // pointer.
        ASSERT_FALSE(ci && std::string_view(ci) == "true") << "no URL test data in " << folder;
        GTEST_SKIP() << "no URL test data in " << folder;
    }
    std::ifstream file(folder / "urltestdata.json");
    ASSERT_TRUE(file.is_open());
    const auto cases = nlohmann::json::parse(file);
    int total = 0;
    int passed = 0;
    int apart = 0;
    for (const auto& test_case : cases) {
        if (!test_case.is_object()) {
            continue;  // a comment
        }
        ++total;
        const std::string input = test_case.at("input").get<std::string>();
        const std::string difference = mismatches(test_case);
        if (difference.empty()) {
            // Passing is tested before the list of exceptions, so a listed input that does parse
            // as expected counts as a pass.
            ++passed;
        } else if (is_beyond_libidn2(input)) {
            ++apart;
        } else {
            // This failure does not end the test, so one run reports all failing cases.
            ADD_FAILURE() << "input " << testing::PrintToString(input) << " base " << test_case.at("base").dump()
                          << ":" << difference;
        }
    }
    std::cout << "URL test data: " << passed << " of " << total << " cases pass, " << apart
              << " IDNA cases beyond libidn2 counted apart\n";
    // Puts the counts into the XML report of GoogleTest as well.
    RecordProperty("cases_total", total);
    RecordProperty("cases_passed", passed);
    RecordProperty("cases_beyond_libidn2", apart);
    EXPECT_EQ(passed + apart, total);
    // Guards against a cut or nearly empty data file, with which the equality above would still
    // hold: 0 + 0 equals 0.
    EXPECT_GT(total, 800);
}

// --- The cases the program relies on ------------------------------------------

struct OriginCase {
    std::string_view input;
    std::string_view origin;
    std::optional<std::string> host_text;
    std::optional<std::uint16_t> port;
};

TEST(UrlOrigin, SerialisesTheOriginsThatTheProgramCompares) {
    const OriginCase cases[] = {
        {"https://account.morv.example:18443", "https://account.morv.example:18443", "account.morv.example", 18443},
        {"https://account.morv.example:18443/app/#limits", "https://account.morv.example:18443",
         "account.morv.example", 18443},
        {"HTTPS://Account.MORV.Example:18443/x?y", "https://account.morv.example:18443", "account.morv.example",
         18443},
        {"https://h:443", "https://h", "h", std::nullopt},
        {"https://h:443/", "https://h", "h", std::nullopt},
        {"http://h:80/", "http://h", "h", std::nullopt},
        {"http://h:443/", "http://h:443", "h", 443},
        {"https://h:0018443/", "https://h:18443", "h", 18443},
        {"https://user:pw@h:18443/", "https://h:18443", "h", 18443},
        {"https://127.0.0.1:5000/", "https://127.0.0.1:5000", "127.0.0.1", 5000},
        {"http://[::1]:8080/", "http://[::1]:8080", "[::1]", 8080},
        {"morv-asset://localhost/index.html", "null", "localhost", std::nullopt},
        {"morv-asset://LocalHost/index.html", "null", "LocalHost", std::nullopt},
        {"http://localhost/index.html", "http://localhost", "localhost", std::nullopt},
        {"about:blank", "null", std::nullopt, std::nullopt},
        {"data:text/html,hi", "null", std::nullopt, std::nullopt},
        {"file:///etc/hosts", "null", "", std::nullopt},
        {"blob:https://h:18443/uuid", "https://h:18443", std::nullopt, std::nullopt},
        {"javascript:alert(1)", "null", std::nullopt, std::nullopt},
    };
    for (const auto& c : cases) {
        const auto url = parse_url(c.input);
        // Stops before the optional is dereferenced; the input is printed to tell which row
        // failed.
        ASSERT_TRUE(url) << c.input;
        EXPECT_EQ(url->origin(), c.origin) << c.input;
        EXPECT_EQ(url->host_text(), c.host_text) << c.input;
        EXPECT_EQ(url->port_number(), c.port) << c.input;
    }
}

// The scheme is lowered, but the host of a non-special scheme is opaque and keeps its case. Under
// https the same host would come out as "localhost".
TEST(UrlComponents, KeepsTheSchemeAndTheHostOfACustomSchemeAsWritten) {
    const auto url = parse_url("Morv-Asset://LocalHost/Index.html?q#f");
    ASSERT_TRUE(url);
    EXPECT_EQ(url->scheme(), "morv-asset");
    EXPECT_EQ(url->host_text(), "LocalHost");
    EXPECT_EQ(url->pathname(), "/Index.html");
    EXPECT_EQ(url->href(), "morv-asset://LocalHost/Index.html?q#f");
    EXPECT_FALSE(url->is_special());
    EXPECT_FALSE(url->has_opaque_path());
}

TEST(UrlComponents, TellsAnEmptyQueryOrFragmentFromAMissingOne) {
    struct Case {
        std::string_view input;
        std::optional<std::string> query;
        std::optional<std::string> fragment;
        std::string_view href;
    };
    // A "?" after the "#" belongs to the fragment, so "#x?y" has no query. The "sc:" row checks
    // the same distinction for an opaque path.
    const Case cases[] = {
        {"https://h/", std::nullopt, std::nullopt, "https://h/"},
        {"https://h/?", "", std::nullopt, "https://h/?"},
        {"https://h/#", std::nullopt, "", "https://h/#"},
        {"https://h/?#", "", "", "https://h/?#"},
        {"https://h/?a=1#x", "a=1", "x", "https://h/?a=1#x"},
        {"https://h/#x?y", std::nullopt, "x?y", "https://h/#x?y"},
        {"sc:opaque?#", "", "", "sc:opaque?#"},
    };
    for (const auto& c : cases) {
        const auto url = parse_url(c.input);
        ASSERT_TRUE(url) << c.input;
        EXPECT_EQ(url->query(), c.query) << c.input;
        EXPECT_EQ(url->fragment(), c.fragment) << c.input;
        EXPECT_EQ(url->href(), c.href) << c.input;
        // search() and hash() return an empty string for both an empty and a missing part, so only
        // the optionals and href() can tell the two apart.
        EXPECT_EQ(url->search(), c.query && !c.query->empty() ? "?" + *c.query : "") << c.input;
        EXPECT_EQ(url->hash(), c.fragment && !c.fragment->empty() ? "#" + *c.fragment : "") << c.input;
    }
}

TEST(UrlComponents, ReportsUserInformation) {
    struct Case {
        std::string_view input;
        std::string_view username;
        std::string_view password;
    };
    // "@h" and ":@h" give the same empty credentials as no "@" at all. In the last two rows only
    // the first colon and the last "@" separate; the others are stored percent-encoded.
    const Case cases[] = {
        {"https://h:18443/", "", ""},
        {"https://@h:18443/", "", ""},
        {"https://:@h:18443/", "", ""},
        {"https://u@h:18443/", "u", ""},
        {"https://:p@h:18443/", "", "p"},
        {"https://u:p:q@h:18443/", "u", "p%3Aq"},
        {"https://a@b@h:18443/", "a%40b", ""},
    };
    for (const auto& c : cases) {
        const auto url = parse_url(c.input);
        ASSERT_TRUE(url) << c.input;
        EXPECT_EQ(url->username(), c.username) << c.input;
        EXPECT_EQ(url->password(), c.password) << c.input;
        EXPECT_EQ(url->hostname(), "h") << c.input;
    }
}

TEST(UrlParse, ResolvesACallbackAgainstTheRedirectAddress) {
    const auto base = parse_url("http://127.0.0.1:50123/callback");
    ASSERT_TRUE(base);
    // The leading slash keeps scheme, host and port of the base and replaces its path.
    const auto url = parse_url("/callback?state=abc&code=x%2By+z#frag", *base);
    ASSERT_TRUE(url);
    EXPECT_EQ(url->href(), "http://127.0.0.1:50123/callback?state=abc&code=x%2By+z#frag");
    ASSERT_TRUE(url->query());
    // The parser leaves the query as written, and form decoding comes afterwards: "%2B" becomes a
    // plus and a bare "+" a space, so "x%2By+z" reads as "x+y z".
    const std::vector<FormPair> expected = {{"state", "abc"}, {"code", "x+y z"}};
    EXPECT_EQ(parse_form_urlencoded(*url->query()), expected);
    EXPECT_EQ(url->fragment(), "frag");
}

TEST(UrlParse, KeepsAnAuthorizeQueryBuiltFromFormPairs) {
    const std::vector<FormPair> pairs = {
        {"client_id", "morv-desktop"},
        {"redirect_uri", "http://127.0.0.1:50123/callback"},
        {"state", "a-_b"},
    };
    const std::string query = serialise_form_urlencoded(pairs);
    const auto url = parse_url("https://h:18443/desktop/authorize?" + query);
    ASSERT_TRUE(url);
    // The parser must not encode the serialised pairs a second time; otherwise the comparison with
    // the original pairs below would fail too.
    EXPECT_EQ(url->query(), query);
    EXPECT_EQ(url->pathname(), "/desktop/authorize");
    EXPECT_EQ(parse_form_urlencoded(url->query().value_or("")), pairs);
}

TEST(UrlParse, RefusesWhatIsNotAnAbsoluteUrlWithoutABase) {
    // The first four inputs have no scheme, three spaces being stripped to nothing. The others
    // have a scheme but an empty host, a port above 65535 or with a letter in it, a space in the
    // host, an unclosed bracket, or an IPv4 part above 255.
    for (const std::string_view input : {"", "   ", "/path", "//h/", "https://", "https://h:65536/", "https://h:1x/",
                                         "http://a b/", "https://[::1/", "https://999.1.1.1/"}) {
        EXPECT_FALSE(parse_url(input)) << input;
    }
    // A host and port without a scheme read as the scheme "h" with an opaque path.
    const auto url = parse_url("h:18443");
    ASSERT_TRUE(url);
    EXPECT_EQ(url->scheme(), "h");
    EXPECT_TRUE(url->has_opaque_path());
}

// --- Any bytes give a failure or a valid URL ------------------------------------

// A parsed URL serialises to valid UTF-8 that parses again to the same URL.
void expect_stable(std::string_view input, const std::optional<Url>& url) {
    // A failed parse is accepted without a report, so a test that needs success has to assert it
    // itself.
    if (!url) {
        return;
    }
    const std::string href = url->href();
    // Replacing invalid sequences changes nothing exactly when the text is already valid UTF-8.
    EXPECT_EQ(to_valid_utf8(href), href) << testing::PrintToString(std::string(input));
    const auto again = parse_url(href);
    ASSERT_TRUE(again) << testing::PrintToString(std::string(input)) << " gave " << href;
    // The first parse may rewrite the input, but a second one must find nothing left to change.
    EXPECT_EQ(again->href(), href) << testing::PrintToString(std::string(input));
}

TEST(UrlRobustness, ReadsInvalidUtf8AsReplacementCharacters) {
    const auto path = parse_url("https://h/\xFF\xC3");
    ASSERT_TRUE(path);
    // "%EF%BF%BD" is U+FFFD in UTF-8. The two bytes cannot form one character, so each gives its
    // own replacement, while the cut-off sequence "\xE2\x82" below gives a single one.
    EXPECT_EQ(path->pathname(), "/%EF%BF%BD%EF%BF%BD");
    // The replacement character is refused in the domain of a special URL, whereas an opaque host
    // keeps it percent-encoded.
    EXPECT_FALSE(parse_url("https://\xFF/"));
    const auto opaque_host = parse_url("sc://\xE2\x82/");
    ASSERT_TRUE(opaque_host);
    EXPECT_EQ(opaque_host->host_text(), "%EF%BF%BD");
    const auto query = parse_url("https://h/?\xC0\x80#\xED\xA0\x80");
    ASSERT_TRUE(query);
    EXPECT_EQ(query->query(), "%EF%BF%BD%EF%BF%BD");
    EXPECT_EQ(query->fragment(), "%EF%BF%BD%EF%BF%BD%EF%BF%BD");
    // The explicit length is needed because a NUL would end a C string. All three bytes are
    // stripped as controls, which leaves an empty input.
    EXPECT_FALSE(parse_url(std::string("\0\0\0", 3)));
    expect_stable("nul", parse_url(std::string("sc:a\0b", 6)));
}

TEST(UrlRobustness, HandlesHugeAndDeepInputs) {
    const std::string long_segment(1 << 20, 'a');
    const auto long_path = parse_url("https://h/" + long_segment);
    ASSERT_TRUE(long_path);
    // The additional character is the leading slash.
    EXPECT_EQ(long_path->pathname().size(), long_segment.size() + 1);

    std::string deep = "https://h";
    for (int i = 0; i < 100000; ++i) {
        deep += "/a";
    }
    const auto deep_path = parse_url(deep);
    ASSERT_TRUE(deep_path);
    EXPECT_EQ(deep_path->href(), deep);

    // The first ".." removes "x", and the other 99999 meet an empty path and must change nothing,
    // which leaves just "/y".
    std::string climbing = "https://h/x";
    for (int i = 0; i < 100000; ++i) {
        climbing += "/..";
    }
    const auto climbed = parse_url(climbing + "/y");
    ASSERT_TRUE(climbed);
    EXPECT_EQ(climbed->href(), "https://h/y");

    EXPECT_FALSE(parse_url("https://h:" + std::string(10000, '9') + "/"));
    // The zeros add nothing to the value, so this is port 443, the default for https, and is
    // reported as no port.
    const auto zeros = parse_url("https://h:" + std::string(10000, '0') + "443/");
    ASSERT_TRUE(zeros);
    EXPECT_EQ(zeros->port_number(), std::nullopt);
    EXPECT_FALSE(parse_url("https://" + std::string(10000, '9') + "/"));
    const auto hex = parse_url("https://0x" + std::string(10000, '0') + "1/");
    ASSERT_TRUE(hex);
    EXPECT_EQ(hex->host_text(), "0.0.0.1");
    expect_stable("long host", parse_url("https://" + std::string(100000, 'h') + "/"));
    expect_stable("long non-ASCII host", parse_url("https://" + std::string(100000, 'h') + ".\xC3\xA9/"));
    EXPECT_FALSE(parse_url("https://[" + std::string(100000, ':') + "]/"));
    // The first "@" ends empty credentials, and each of the other 99999 adds one "%40" to the
    // username before the host "h".
    expect_stable("many at signs", parse_url("https://" + std::string(100000, '@') + "h/"));
}

// Random mixtures of the parser's delimiters, letters and bytes of every kind.
TEST(UrlRobustness, RandomInputsFailOrParseToAStableUrl) {
    // Whole tokens are mixed rather than single random bytes, which would rarely form a scheme, a
    // bracketed host or a dot segment.
    constexpr std::string_view pieces[] = {
        "http:", "https:", "file:", "sc:", "//", "/", "\\", "?", "#", "@", ":", "[", "]", "::", ".", "..", "%2e",
        "%", "%41", "%zz", "a", "B", "0", "1", "0x", "255", "C:", "|", " ", "\t", "\n", "\x01", "\x7F", "\xC3\xA9",
        "\xFF", "\xE2\x82", "xn--", "localhost", "+", "&", "=", "\xEF\xBC\x8E", "\xE3\x80\x82"};
    const auto base = parse_url("https://user:pw@base.example:8443/dir/file?q#f");
    const auto file_base = parse_url("file:///C:/dir/file");
    ASSERT_TRUE(base && file_base);
    // The fixed seed gives the same inputs on each run with the same standard library, so a
    // failure can be repeated.
    std::mt19937 random(20240607);
    std::uniform_int_distribution<std::size_t> pick(0, std::size(pieces) - 1);
    // Both bounds are included: an input has 0 to 24 pieces, and 0 gives the empty string.
    std::uniform_int_distribution<int> length(0, 24);
    for (int round = 0; round < 20000; ++round) {
        std::string input;
        for (int n = length(random); n > 0; --n) {
            input += pieces[pick(random)];
        }
        expect_stable(input, parse_url(input));
        // The same input also runs against an https base and a file base with a drive letter,
        // which leads it through the relative and file states.
        expect_stable(input, parse_url(input, *base));
        expect_stable(input, parse_url(input, *file_base));
        // Stops after the first failing round, so that one defect does not fill the log with
        // thousands of messages.
        if (HasFailure()) {
            return;
        }
    }
}

}  // namespace
}  // namespace morv
