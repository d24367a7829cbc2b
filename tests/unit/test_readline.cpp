// The line editor, the continuation rule, completion and the console's output
// rules, driven through the websocket endpoints of the console (defined here, so
// every key goes through the real input path and every byte the editor shows is
// captured after the multiplexer and the line-end conversion).
#include <string>

#include "objmodel_support.h"
#include "py/builtin.h"
#include "shared/readline/readline.h"
#include "shared/runtime/repl.h"
#include "supervisor/shared/console_sinks.h"
#include "supervisor/shared/console_stdio.h"

namespace {
std::string shown;
std::string keys;
size_t key_pos;
}  // namespace

void websocket_write(const char *text, size_t length) { shown.append(text, length); }
// Once the keys run out the console sends Ctrl-C, so readline() always returns.
bool websocket_available(void) { return true; }
char websocket_read_char(void) { return key_pos < keys.size() ? keys[key_pos++] : '\x03'; }
bool websocket_connected(void) { return true; }
// Only the websocket sink: the port console is not attached in unit tests.
bool usb_cdc_console_enabled(void) { return false; }

class ReadlineTest : public ObjModelTest {
protected:
    vstr_t line;
    void SetUp() override {
        ObjModelTest::SetUp();
        ks_init();
        readline_init0();
        vstr_init(&line, 32);
        shown.clear();
        keys.clear();
        key_pos = 0;
    }
    // Types the keys into readline(); returns its result. `shown` has the output.
    int type(const std::string &k, const char *prompt = ">>> ") {
        keys = k;
        key_pos = 0;
        shown.clear();
        return readline(&line, prompt);
    }
    std::string text() { return std::string(line.buf, line.len); }
};

TEST_F(ReadlineTest, EnterEchoesAndReturnsTheLine) {
    EXPECT_EQ(type("abc\r"), 0);
    EXPECT_EQ(text(), "abc");
    EXPECT_EQ(shown, ">>> abc\r\n");
}

TEST_F(ReadlineTest, ControlKeysOnAnEmptyLineAreReturned) {
    const struct {
        char key;
        int result;
    } cases[] = {{1, 1}, {2, 2}, {3, 3}, {4, 4}, {5, 5}};
    for (const auto &c : cases) {
        vstr_reset(&line);
        EXPECT_EQ(type(std::string(1, c.key)), c.result) << int(c.key);
    }
    // On a non-empty line Ctrl-B and Ctrl-D are ignored, Ctrl-C returns with the
    // text kept.
    vstr_reset(&line);
    EXPECT_EQ(type(std::string("ab\x02\x04\x03")), 3);
    EXPECT_EQ(text(), "ab");
    EXPECT_EQ(shown, ">>> ab");
}

TEST_F(ReadlineTest, CursorMovesUseBackspacesUpToFourColumnsElseOneSequence) {
    type("abcdefgh\x1b[D\x1b[D\x1b[D\x1b[D\x1b[H\x1b[F\r");
    EXPECT_EQ(shown, ">>> abcdefgh\b\b\b\b\b\b\b\babcdefgh\r\n");
    vstr_reset(&line);
    type("abcdefgh\x1b[D\x1b[H\x1b[C\r");
    EXPECT_EQ(shown, ">>> abcdefgh\b\x1b[7Da\r\n");
    EXPECT_EQ(text(), "abcdefgh");
}

TEST_F(ReadlineTest, InsertInTheMiddleRedrawsOnlyFromTheCursor) {
    type("ac\x1b[Db\r");
    EXPECT_EQ(shown, ">>> ac\bbc\b\r\n");
    EXPECT_EQ(text(), "abc");
}

TEST_F(ReadlineTest, BackspaceDeletesFourSpacesOfIndentOrOneCharacter) {
    type("        x\x7f\x7f\x7f\r");
    EXPECT_EQ(text(), "");
    EXPECT_EQ(shown, ">>>         x\b\x1b[K\b\b\b\b\x1b[K\b\b\b\b\x1b[K\r\n");
    vstr_reset(&line);
    type("   a \x7f\x7f\x7f\r");  // not all spaces, or fewer than four: one at a time
    EXPECT_EQ(text(), "  ");
}

TEST_F(ReadlineTest, Utf8CharacterIsShownWhenCompleteAndDeletedWhole) {
    EXPECT_EQ(type("a\xc3"), 3);
    EXPECT_EQ(shown, ">>> a");  // the lead byte alone shows nothing yet
    vstr_reset(&line);
    type("a\xc3\xa9" "b\x1b[D\x7f\r");
    EXPECT_EQ(shown, ">>> a\xc3\xa9" "b\b\b\x1b[Kb\b\r\n");
    EXPECT_EQ(text(), "ab");
}

TEST_F(ReadlineTest, DeleteKeyRemovesTheCharacterAtTheCursor) {
    type("xyz\x1b[H\x1b[3~\r");
    EXPECT_EQ(text(), "yz");
    EXPECT_EQ(shown, ">>> xyz\b\b\b\x1b[Kyz\b\b\r\n");
}

TEST_F(ReadlineTest, HistoryKeepsEightNewestFirstWithoutRepeats) {
    for (int i = 0; i < 10; i++) {
        vstr_reset(&line);
        type("l" + std::to_string(i) + "\r");
    }
    vstr_reset(&line);
    type("l9\r");  // equal to the newest: not pushed again
    vstr_reset(&line);
    std::string up8;
    for (int i = 0; i < 9; i++) up8 += "\x1b[A";
    type(up8 + "\r");
    EXPECT_EQ(text(), "l2");  // browsing stops at the eighth entry
    vstr_reset(&line);
    type("\x1b[A\x1b[A\x1b[B\x1b[B\r");
    EXPECT_EQ(text(), "");  // down past the newest: an empty line
}

TEST_F(ReadlineTest, AutoIndentAfterColonAndSpaceOrTabRightAfterIt) {
    vstr_add_str(&line, "if 1:\n");
    keys = " \r";
    key_pos = 0;
    shown.clear();
    EXPECT_EQ(readline(&line, "... "), 0);
    // One space stays in place of the indentation step, for pasted text.
    EXPECT_EQ(shown, "...     \b\b\b\x1b[K\r\n");
    EXPECT_EQ(text(), "if 1:\n ");

    vstr_reset(&line);
    vstr_add_str(&line, "if 1:\n");
    type("\tx\r", "... ");
    EXPECT_EQ(text(), "if 1:\n    x");  // the Tab is swallowed

    // Two blank lines end the block: nothing is added after them.
    vstr_reset(&line);
    type("while 1:\r", ">>> ");
    vstr_add_str(&line, "\n    \n    \n");
    type("\r", "... ");
    EXPECT_EQ(shown, "... \r\n");
}

TEST_F(ReadlineTest, TabIndentsAfterWhitespaceAndCompletesNames) {
    type("x = \t\r");
    EXPECT_EQ(shown, ">>> x =     \r\n");
    vstr_reset(&line);
    type("impo\t\r");
    EXPECT_EQ(text(), "import ");
    ks_store_global(qstr_from_str("zebra_alpha"), KS_OBJ_NEW_SMALL_INT(1));
    ks_store_global(qstr_from_str("zebra_beta"), KS_OBJ_NEW_SMALL_INT(2));
    vstr_reset(&line);
    type("zeb\t\t\r");
    EXPECT_EQ(shown, ">>> zebra_\r\nzebra_alpha     zebra_beta\r\n>>> zebra_\r\n");
}

TEST(ContinueWithInput, TableOfStatements) {
    const struct {
        const char *text;
        bool more;
    } cases[] = {
        {"", false},
        {"x = 1", false},
        {"if 1:", true},
        {"if 1:\n    pass\n", false},
        {"iffy = 1", false},
        {"@deco", true},
        {"async def f():", true},
        {"x = (1,", true},
        {"x = [1, (2,", true},
        {"x = (1)", false},
        {"s = \"\"\"abc", true},
        {"s = \"\"\"abc\"\"\"", false},
        {"s = '(' ", false},
        {"s = '\\'('", false},
        {"x = 1 + \\", true},
        {"'''a\n'''", false},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(ks_repl_continue_with_input(c.text), c.more) << c.text;
    }
}

TEST_F(ReadlineTest, CookedOutputTurnsOnlyLoneLineFeedsIntoCrLf) {
    const struct {
        const char *in;
        const char *out;
    } cases[] = {
        {"a\nb", "a\r\nb"},
        {"a\r\nb", "a\r\nb"},
        {"\n\n", "\r\n\r\n"},
        {"\r\r\n", "\r\r\n"},
        {"x", "x"},
    };
    for (const auto &c : cases) {
        shown.clear();
        ks_hal_stdout_tx_strn_cooked(c.in, strlen(c.in));
        EXPECT_EQ(shown, c.out) << c.in;
    }
}

TEST_F(ReadlineTest, BootOutputCaptureStopsAtTheLimitWithAMarker) {
    vstr_t capture;
    vstr_init(&capture, 512);
    boot_output = &capture;
    std::string piece(100, 'z');
    for (int i = 0; i < 6; i++) ks_hal_stdout_tx_strn(piece.data(), piece.size());
    EXPECT_EQ(boot_output, nullptr);
    ASSERT_EQ(capture.len, 512u);
    EXPECT_EQ(std::string(capture.buf + 486, 26), "[truncated due to length]\n");
    EXPECT_EQ(std::string(capture.buf, 486), std::string(486, 'z'));
    EXPECT_EQ(shown.size(), 600u);  // the console still shows everything
}
