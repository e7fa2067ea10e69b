// The settings file rules, the load's messages and the failure paths of the settings store.
#include <gtest/gtest.h>

#include "app/activity_log.h"
#include "app/app_test_support.h"
#include "app/ini_file.h"
#include "app/settings_store.h"
#include "core/environment.h"

namespace ruvelo {
namespace {

using testing::ReadFileBytes;
using testing::TTempDir;
using testing::WriteFileBytes;

// Token text the tests expect the load to flag with the default-token message; its upper-case
// spelling is not flagged, and MaskToken keeps its last four characters.
constexpr char kDefault[] = "3f1c5e0b-7d2a-4c6e-9b8f-1e2d3c4b5a69";

// One ReadString case: the file text, the section and key asked for, and the value expected, with
// Name printed on failure.
struct TReadCase {
    const char* Name;
    const char* Text;
    const char* Section;
    const char* Key;
    const char* Expected;
};

// Each case parses its own text, so cases cannot affect each other; they cover CR LF and LF ends,
// trimmed blanks, one matching pair of quotes removed, case-insensitive section and key names,
// comment lines, the first of duplicate keys and a leading byte-order mark.
TEST(IniFileTest, ReadsValuesByTheFileRules) {
    const TReadCase cases[] = {
        {"plain", "[client]\r\ntoken=abc\r\n", "client", "token", "abc"},
        {"LF line ends", "[client]\ntoken=abc\nurl=u\n", "client", "url", "u"},
        {"no final line end", "[client]\r\nurl=last", "client", "url", "last"},
        {"blanks around", "[client]\r\ntoken =  \t abc  \r\n", "client", "token", "abc"},
        {"double quotes", "[client]\r\ntoken=\"abc\"\r\n", "client", "token", "abc"},
        {"single quotes", "[client]\r\ntoken='a b'\r\n", "client", "token", "a b"},
        {"quotes then blanks", "[client]\r\ntoken=  \" x \"  \r\n", "client", "token", " x "},
        {"unmatched quotes kept", "[client]\r\ntoken=\"abc'\r\n", "client", "token", "\"abc'"},
        {"lone quote kept", "[client]\r\ntoken=\"\r\n", "client", "token", "\""},
        {"first equals splits", "[client]\r\nurl=a=b\r\n", "client", "url", "a=b"},
        {"section letter case", "[Client]\r\ntoken=abc\r\n", "client", "token", "abc"},
        {"key letter case", "[CLIENT]\r\nToken=abc\r\n", "client", "token", "abc"},
        {"blanks in header", "[ client ]\r\ntoken=abc\r\n", "client", "token", "abc"},
        {"missing key", "[client]\r\nurl=u\r\n", "client", "token", ""},
        {"missing section", "[other]\r\ntoken=abc\r\n", "client", "token", ""},
        {"key of another section", "[client]\r\n[other]\r\ntoken=abc\r\n", "client", "token", ""},
        {"comment not a key", "[client]\r\n;token=abc\r\n#url=x\r\n", "client", "token", ""},
        {"first of two keys", "[client]\r\ntoken=one\r\ntoken=two\r\n", "client", "token", "one"},
        {"byte-order mark", "\xEF\xBB\xBF[client]\r\ntoken=abc\r\n", "client", "token", "abc"},
        {"empty file", "", "client", "token", ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(TIniFile(c.Text).ReadString(c.Section, c.Key), c.Expected) << c.Name;
    }
}

// The input uses LF, so the expected text shows the whole file written back with CR LF, not only
// the changed lines.
TEST(IniFileTest, WritingAKeyKeepsEverythingElseAndWritesCrLf) {
    TIniFile ini(
        "; store settings\n"
        "[Other]\n"
        "key = kept as is \n"
        "\n"
        "[CLIENT]\n"
        "Token=old\n"
        "# a comment inside\n"
        "\n"
        "[last]\n"
        "x=1");
    ini.WriteString("client", "token", "new");      // replaced in place, key spelling kept
    ini.WriteString("client", "url", "https://h");  // added after the section's last line
    ini.WriteString("extra", "a", "");              // new section at the end
    // The new url goes after the comment, the section's last non-blank line, and before the blank
    // line; x=1, which had no line end, gains CR LF before [extra].
    EXPECT_EQ(ini.Text(),
              "; store settings\r\n"
              "[Other]\r\n"
              "key = kept as is \r\n"
              "\r\n"
              "[CLIENT]\r\n"
              "Token=new\r\n"
              "# a comment inside\r\n"
              "url=https://h\r\n"
              "\r\n"
              "[last]\r\n"
              "x=1\r\n"
              "[extra]\r\n"
              "a=\r\n");
}

// The first value tries to open a new section through CR LF, the second uses a bare LF; both throw
// before anything is written, so Text() is unchanged byte for byte.
TEST(IniFileTest, ValueWithLineBreakIsRefusedAndChangesNothing) {
    TIniFile ini("[client]\r\ntoken=a\r\n");
    EXPECT_THROW(ini.WriteString("client", "token", "x\r\n[evil]\r\nurl=y"), ERuveloError);
    EXPECT_THROW(ini.WriteString("client", "url", "x\ny"), ERuveloError);
    EXPECT_EQ(ini.Text(), "[client]\r\ntoken=a\r\n");
}

class SettingsStoreTest : public ::testing::Test {
protected:
    // Its starting values "unset" and -2 show whether the load touched the view at all.
    struct TView : ISettingsView {
        void SetTokenText(const std::string& token) override { Token = token; }
        void SelectUrl(int index) override { Selected = index; }
        std::string Token = "unset";
        int Selected = -2;
    };

    // TEnvironment is a single shared instance, so each test starts from known "before" values,
    // which the failure test checks are kept.
    void SetUp() override {
        TEnvironment::Instance().SetToken("before");
        TEnvironment::Instance().SetUrl("before");
    }
    // Runs LoadSettings with the fixture's view and returns every message passed to the log
    // callback, in order.
    std::vector<std::string> Load(const std::string& path) {
        std::vector<std::string> log;
        LoadSettings(path, View, [&](const std::string& m) { log.push_back(m); });
        return log;
    }

    TTempDir Dir;
    TView View;
    // Declared after Dir, so Dir is already constructed when File is called.
    const std::string Path = Dir.File("ruvelo.ini");
};

// The message list is compared whole, so the invalid message is the only one logged when the file
// is created.
TEST_F(SettingsStoreTest, MissingFileIsCreatedWithThreeLinesAndReportedInvalid) {
    EXPECT_EQ(Load(Path), std::vector<std::string>{"Url ou Token inválido"});
    EXPECT_EQ(ReadFileBytes(Path), "[client]\r\ntoken=\r\nurl=\r\n");
    EXPECT_EQ(TEnvironment::Instance().Token(), "");
    EXPECT_EQ(TEnvironment::Instance().Url(), "");
    EXPECT_EQ(View.Token, "");
    EXPECT_EQ(View.Selected, -1);
}

// Here an existing file is left as written, LF ends included, while the token still reaches the
// environment although the missing url makes the pair invalid.
TEST_F(SettingsStoreTest, SectionWithoutUrlIsInvalidAndFileIsNotTouched) {
    const std::string text = "[Client]\ntoken=abc\n";
    WriteFileBytes(Path, text);
    EXPECT_EQ(Load(Path), std::vector<std::string>{"Url ou Token inválido"});
    EXPECT_EQ(ReadFileBytes(Path), text);
    EXPECT_EQ(TEnvironment::Instance().Token(), "abc");
}

// The new section is appended after the existing lines, which stay byte for byte.
TEST_F(SettingsStoreTest, MissingClientSectionIsAddedBelowOtherContent) {
    WriteFileBytes(Path, "; note\r\n[other]\r\nk=v\r\n");
    Load(Path);
    EXPECT_EQ(ReadFileBytes(Path), "; note\r\n[other]\r\nk=v\r\n[client]\r\ntoken=\r\nurl=\r\n");
}

// Each case rewrites the file and reloads; in these cases the default-token message needs the
// token to equal kDefault in its letter case, after quote removal, and a url; a blank token or url
// gives the invalid message instead.
TEST_F(SettingsStoreTest, LoadMessagesFollowTokenAndUrl) {
    const std::string url = UrlChoices()[0];
    const std::string upper = "3F1C5E0B-7D2A-4C6E-9B8F-1E2D3C4B5A69";
    struct TCase {
        const char* Name;
        std::string Token, Url;
        std::vector<std::string> Log;
    } cases[] = {
        {"valid", "tok", url, {}},
        {"default token", kDefault, url, {"TOKEN PADRÃO EM USO, CONFIGURAÇÃO NECESSÁRIA"}},
        {"default token upper case", upper, url, {}},
        {"default token, no url", kDefault, "", {"Url ou Token inválido"}},
        {"blank token", "  \t ", url, {"Url ou Token inválido"}},
        {"blank url", "tok", "   ", {"Url ou Token inválido"}},
        {"quoted default token",
         std::string("\"") + kDefault + "\"",
         url,
         {"TOKEN PADRÃO EM USO, CONFIGURAÇÃO NECESSÁRIA"}},
    };
    for (const auto& c : cases) {
        WriteFileBytes(Path, "[client]\r\ntoken=" + c.Token + "\r\nurl=" + c.Url + "\r\n");
        EXPECT_EQ(Load(Path), c.Log) << c.Name;
    }
}

// The token is trimmed before it is shown and the url matches its choice whatever its letter case,
// yet the environment keeps the url exactly as written.
TEST_F(SettingsStoreTest, LoadShowsTokenAndSelectsUrlChoiceIgnoringLetterCase) {
    std::string shouted = UrlChoices()[1];
    for (char& ch : shouted) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
    WriteFileBytes(Path, "[client]\r\ntoken=  secret  \r\nurl=" + shouted + "\r\n");
    Load(Path);
    EXPECT_EQ(View.Token, "secret");
    EXPECT_EQ(View.Selected, 1);
    EXPECT_EQ(TEnvironment::Instance().Url(), shouted);

    // An unknown URL selects nothing but is still the URL in use.
    WriteFileBytes(Path, "[client]\r\ntoken=t\r\nurl=http://127.0.0.1:8080\r\n");
    EXPECT_TRUE(Load(Path).empty());
    EXPECT_EQ(View.Selected, -1);
    EXPECT_EQ(TEnvironment::Instance().Url(), "http://127.0.0.1:8080");
}

// Only the whole text matches: a trailing slash or an empty url finds no choice and gives -1.
TEST_F(SettingsStoreTest, IndexOfUrlMatchesWholeTextOnly) {
    EXPECT_EQ(IndexOfUrl(UrlChoices()[2]), 2);
    EXPECT_EQ(IndexOfUrl(UrlChoices()[0] + "/"), -1);
    EXPECT_EQ(IndexOfUrl(""), -1);
}

// Saving does not trim, so the blanks around the token stay, and the url key is added after the
// token line because it was missing.
TEST_F(SettingsStoreTest, SaveWritesBothKeysAndKeepsTheRest) {
    WriteFileBytes(Path, "[main]\r\nlang=pt\r\n[client]\r\n; token below\r\ntoken=old\r\n");
    SaveSettings(Path, " typed as is ", "");
    EXPECT_EQ(ReadFileBytes(Path),
              "[main]\r\nlang=pt\r\n[client]\r\n; token below\r\ntoken= typed as is \r\nurl=\r\n");
    // Nothing else is left beside it (the temporary file was renamed).
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(Dir.Path()),
                            std::filesystem::directory_iterator()),
              1);
}

// A path under a regular file cannot be created; the error text must name that path, and a failed
// load or save leaves the environment's earlier values.
TEST_F(SettingsStoreTest, UnwritableFolderRaisesAClearErrorAndKeepsTheValues) {
    WriteFileBytes(Dir.File("plain-file"), "x");
    const std::string bad = Dir.File("plain-file") + "/ruvelo.ini";  // fails for root too
    try {
        Load(bad);
        FAIL() << "no error";
    } catch (const ERuveloError& e) {
        EXPECT_NE(std::string(e.what()).find(bad), std::string::npos) << e.what();
    }
    EXPECT_EQ(TEnvironment::Instance().Token(), "before");
    EXPECT_THROW(SaveSettings(bad, "t", "u"), ERuveloError);
    EXPECT_EQ(TEnvironment::Instance().Url(), "before");
}

// The line break is refused before anything is written, so the file keeps its old text.
TEST_F(SettingsStoreTest, SaveWithLineBreakLeavesTheFileUnchanged) {
    const std::string text = "[client]\r\ntoken=a\r\nurl=b\r\n";
    WriteFileBytes(Path, text);
    EXPECT_THROW(SaveSettings(Path, "a\r\n[x]", "b"), ERuveloError);
    EXPECT_EQ(ReadFileBytes(Path), text);
}

// Every character but the last four becomes one asterisk, and with four or fewer all are masked;
// kDefault's 36 characters give 32 asterisks plus its last four, and UTF-8 characters count once,
// so "çãéõ" becomes four asterisks.
TEST(MaskTokenTest, KeepsOnlyTheLastFourCharacters) {
    const std::pair<std::string, std::string> cases[] = {
        {"", ""},
        {"abc", "***"},
        {"abcd", "****"},
        {"abcde", "*bcde"},
        {kDefault, std::string(32, '*') + "5a69"},
        {"çãéõ-ção", "****-ção"},  // multi-byte characters count as one
    };
    for (const auto& [token, masked] : cases) EXPECT_EQ(MaskToken(token), masked) << token;
}

// The stamp is zero-padded day, month, year and time, then " - ", 22 bytes in all; an empty
// message keeps the separator, and a line break is escaped as backslash n.
TEST(ActivityLogTest, LineIsStampPlusMessage) {
    using testing::MakeTime;
    EXPECT_EQ(FormatLogLine(MakeTime(2025, 2, 3, 9, 5, 7), "Verificando pedidos"),
              "03/02/2025 09:05:07 - Verificando pedidos");
    EXPECT_EQ(FormatLogLine(MakeTime(2025, 12, 31, 13, 0, 0), ""), "31/12/2025 13:00:00 - ");
    EXPECT_EQ(FormatLogLine(MakeTime(2026, 1, 1, 0, 0, 59), "a\nb"), "01/01/2026 00:00:59 - a\\nb");
}

// Text from outside can neither forge a line nor drive the terminal, and cannot flood the log.
TEST(ActivityLogTest, ControlCharactersAreEscapedAndLongTextIsCut) {
    // Control bytes, DEL, UTF-8-encoded C1 controls and bytes that are not valid UTF-8, overlong
    // forms included, become \r, \n, \t or \xHH with upper-case hex, while backslashes are not
    // doubled.
    const struct {
        const char* name;
        std::string in;
        std::string out;
    } cases[] = {
        {"plain Portuguese", "Impressão concluída", "Impressão concluída"},
        {"forged line", "x\r\n01/01/2026 00:00:00 - Serviço iniciado",
         "x\\r\\n01/01/2026 00:00:00 - Serviço iniciado"},
        {"tab", "a\tb", "a\\tb"},
        {"escape and bell", "\x1b[2J\x07", "\\x1B[2J\\x07"},
        {"NUL and DEL", std::string("a\0b\x7f", 4), "a\\x00b\\x7F"},
        {"C1 control",
         "a\xC2\x9B"
         "31m",
         "a\\xC2\\x9B31m"},
        {"not UTF-8", "caf\xE9 \xC3", "caf\\xE9 \\xC3"},
        {"overlong slash", "\xC0\xAF", "\\xC0\\xAF"},
        {"backslash kept", "RAW:\\\\srv\\fila", "RAW:\\\\srv\\fila"},
        {"exactly the limit", std::string(1000, 'a'), std::string(1000, 'a')},
        {"one over the limit", std::string(1001, 'a'), std::string(1000, 'a') + "…"},
        {"multi-byte characters count once",
         std::string(600, 'a') +
             [] {
                 // 500 two-byte "ç" after 600 "a" make 1100 characters, more than the
                 // 1000-character limit, so the limit counts characters, not bytes.
                 std::string s;
                 for (int i = 0; i < 500; ++i) s += "ç";
                 return s;
             }(),
         std::string(600, 'a') +
             [] {
                 // Only 400 of them fit: 600 + 400 = 1000, then the ellipsis.
                 std::string s;
                 for (int i = 0; i < 400; ++i) s += "ç";
                 return s;
             }() +
             "…"},
        {"an escape is not split by the cut", std::string(998, 'a') + "\x1b",
         std::string(998, 'a') + "…"},
    };
    // In the last case the escape of ESC would take 998 characters to 1002, so it is dropped whole
    // and the ellipsis follows the 998 "a".
    for (const auto& c : cases) {
        EXPECT_EQ(SafeLogText(c.in), c.out) << c.name;
    }
    // Escaping every CR would double a megabyte of input, so the size bound shows the cut also
    // holds the output small in this worst case.
    EXPECT_LT(SafeLogText(std::string(1 << 20, '\r')).size(), 4100u);
}

}  // namespace
}  // namespace ruvelo
