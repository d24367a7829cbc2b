"""The friendly REPL on the console, byte for byte: banner and prompt, auto-indent
of blocks, history, tab completion with the 16-column listing, Backspace over
indentation, paste mode, Ctrl-C interrupting running code, Ctrl-D soft reboot."""

import time

from board_harness import Board, run_tests

PRESS_ANY_KEY = b"Press any key to enter the REPL. Use CTRL-D to reload.\r\n"
BANNER = b"\r\nCorvane Ombrix 10.3.0-alpha.3 on 2026-06-24; FRDM-RW612 with rw612\r\n"
PROMPT = b">>> "


def repl_board():
    board = Board(exe_path)
    board.expect_bytes(PRESS_ANY_KEY)
    board.send(b" ")  # any key enters the REPL and is not passed to it
    board.expect_exactly(BANNER + PROMPT)
    return board


def exchange(board, steps):
    """Each step sends bytes and expects exactly these bytes back."""
    for sent, shown in steps:
        board.send(sent)
        board.expect_exactly(shown)


def with_repl(test):
    def run(exe):
        global exe_path
        exe_path = exe
        board = repl_board()
        try:
            test(board)
        finally:
            assert board.stop() == 0

    run.__name__ = test.__name__
    return run


@with_repl
def test_banner_prompt_and_expression_value(board):
    exchange(board, [
        (b"1+2\r", b"1+2\r\n3\r\n" + PROMPT),
        (b"\r", b"\r\n" + PROMPT),  # an empty line runs nothing
        (b"print('a\\nb')\r", b"print('a\\nb')\r\na\r\nb\r\n" + PROMPT),  # lone LF goes out as CR LF
    ])


@with_repl
def test_if_block_with_auto_indent_ends_on_empty_line(board):
    exchange(board, [
        (b"if 1:\r", b"if 1:\r\n...     "),
        (b"print('yes')\r", b"print('yes')\r\n...     "),
        # Lines of only auto-inserted spaces continue the block; after two of
        # them no indentation is added, and the empty line runs the statement.
        (b"\r", b"\r\n...     "),
        (b"\r", b"\r\n... "),
        (b"\r", b"\r\nyes\r\n" + PROMPT),
        (b"x = (1,\r", b"x = (1,\r\n... "),  # open bracket: continuation, no indent
        (b"2)\r", b"2)\r\n" + PROMPT),
        (b"x\r", b"x\r\n(1, 2)\r\n" + PROMPT),
    ])


@with_repl
def test_backspace_over_indentation(board):
    exchange(board, [
        (b"if 1:\r", b"if 1:\r\n...     "),
        (b"if 1:\r", b"if 1:\r\n...         "),
        (b"print(6)\r", b"print(6)\r\n...         "),
        (b"\x7f", b"\b\b\b\b\x1b[K"),  # four auto-inserted spaces at a time
        (b"a \x08", b"a \b\x1b[K"),  # after text, one character
        (b"\x08", b"\b\x1b[K"),
        (b"print(7)\r", b"print(7)\r\n...     "),
        (b"\r\r\r", b"\r\n...     \r\n... \r\n6\r\n7\r\n" + PROMPT),
    ])


@with_repl
def test_history_recall_with_arrows(board):
    exchange(board, [
        (b"1+1\r", b"1+1\r\n2\r\n" + PROMPT),
        (b"20+2\r", b"20+2\r\n22\r\n" + PROMPT),
        (b"\x1b[A", b"20+2"),
        (b"\x1b[A", b"\b\b\b\b\x1b[K1+1"),  # shorter: the old text is cleared
        (b"\x1b[A", b""),  # no older entry
        (b"\x1b[B", b"\b\b\b20+2"),
        (b"\x1b[B", b"\b\b\b\b\x1b[K"),  # past the newest: empty line
        (b"\x1b[A\r", b"20+2\r\n22\r\n" + PROMPT),
    ])
    board.expect_quiet()


@with_repl
def test_cursor_keys_edit_inside_the_line(board):
    exchange(board, [
        (b"12+4", b"12+4"),
        (b"\x1b[D\x1b[D", b"\b\b"),
        (b"3", b"3+4\b\b"),
        (b"\x1b[3~", b"\x1b[K4\b"),  # delete at the cursor
        (b"\x05", b"4"),  # Ctrl-E on a non-empty line: end of line
        (b"\x01", b"\b\b\b\b"),  # Ctrl-A: start of line
        (b"\x1b[F\r", b"1234\r\n1234\r\n" + PROMPT),
        (b"x = 'a long line of text'", b"x = 'a long line of text'"),
        (b"\x1b[H", b"\x1b[25D"),  # five or more columns: one escape sequence
        (b"\r", b"\r\n" + PROMPT),
    ])


@with_repl
def test_tab_completion_of_import_and_attributes(board):
    exchange(board, [
        (b"impo\t", b"impo" + b"rt "),
        (b"gc\r", b"gc\r\n" + PROMPT),
        (b"gc.isen\t", b"gc.isenabled"),
        (b"()\r", b"()\r\nTrue\r\n" + PROMPT),
        (b"class T: pass\r", b"class T: pass\r\n... "),
        (b"\r", b"\r\n" + PROMPT),
    ])
    for name in (b"alpha_one", b"alpha_two", b"alpha_three", b"alpha_four", b"alpha_five"):
        exchange(board, [(b"T." + name + b" = 1\r", b"T." + name + b" = 1\r\n" + PROMPT)])
    exchange(board, [
        (b"T.al\t", b"T.alpha_"),  # the common prefix first
        (b"\t", b"\r\nalpha_one       alpha_two       alpha_three     alpha_four\r\n"
                b"alpha_five\r\n>>> T.alpha_"),
        (b"th\t", b"three"),
        (b"\r", b"\r\n1\r\n" + PROMPT),
        (b"zzq\t", b"zzq"),  # no candidate: nothing happens
        (b"\x03", b"\r\n" + PROMPT),
    ])


@with_repl
def test_paste_mode_runs_on_ctrl_d_and_ctrl_c_cancels(board):
    paste_banner = b"\r\npaste mode; Ctrl-C to cancel, Ctrl-D to finish\r\n=== "
    exchange(board, [
        (b"\x05", paste_banner),
        (b"for i in range(2):\r", b"for i in range(2):\r\n=== "),
        (b"    print(i)\r", b"    print(i)\r\n=== "),
        (b"\x04", b"\r\n0\r\n1\r\n" + PROMPT),
        (b"\x05", paste_banner),
        (b"print(99)\r", b"print(99)\r\n=== "),
        (b"\x03", b"\r\n" + PROMPT),
    ])
    board.expect_quiet()


@with_repl
def test_ctrl_c_interrupts_running_code(board):
    exchange(board, [
        (b"while True: pass\r", b"while True: pass\r\n... "),
        (b"\r", b"\r\n"),
    ])
    board.expect_quiet(0.5)  # it runs
    exchange(board, [
        (b"\x03", b'Traceback (most recent call last):\r\n  File "<stdin>", line 1, in <module>\r\n'
                  b"KeyboardInterrupt: \r\n" + PROMPT),
        # At the prompt Ctrl-C is a key: it drops the line.
        (b"abc\x03", b"abc\r\n" + PROMPT),
        (b"1/0\r", b'1/0\r\nTraceback (most recent call last):\r\n  File "<stdin>", line 1, in <module>\r\n'
                   b"ZeroDivisionError: division by zero\r\n" + PROMPT),
    ])


@with_repl
def test_ctrl_d_soft_reboots_with_fresh_state(board):
    exchange(board, [
        (b"x = 5\r", b"x = 5\r\n" + PROMPT),
        (b"ab\x04", b"ab"),  # Ctrl-D on a non-empty line does nothing
        (b"\x03", b"\r\n" + PROMPT),
        (b"\x04", b"\r\nsoft reboot\r\n"),
    ])
    board.expect_bytes(PRESS_ANY_KEY)
    exchange(board, [
        (b"\r", BANNER + PROMPT),
        (b"\x1b[A", b""),  # the history is empty after a soft reboot
        (b"x\r", b'x\r\nTraceback (most recent call last):\r\n  File "<stdin>", line 1, in <module>\r\n'
                 b"NameError: name 'x' isn't defined\r\n" + PROMPT),
        (b"import sys\r", b"import sys\r\n" + PROMPT),
        (b"sys.exit()\r", b"sys.exit()\r\nsoft reboot\r\n"),  # SystemExit ends the REPL too
    ])
    board.expect_bytes(PRESS_ANY_KEY)


@with_repl
def test_input_getpass_and_console_streams(board):
    traceback = b'Traceback (most recent call last):\r\n  File "<stdin>", line 1, in <module>\r\n'
    exchange(board, [
        (b"input('name? ')\r", b"input('name? ')\r\nname? "),
        (b"bob\r", b"bob\r\n'bob'\r\n" + PROMPT),
        (b"import getpass\r", b"import getpass\r\n" + PROMPT),
        (b"getpass.getpass()\r", b"getpass.getpass()\r\nPassword: "),
        (b"ax\x7fb\r", b"\r\n'ab'\r\n" + PROMPT),  # nothing echoed
        (b"getpass.getpass('pin:')\r", b"getpass.getpass('pin:')\r\npin:"),
        (b"\x04", traceback + b"EOFError: \r\n" + PROMPT),
        (b"import sys\r", b"import sys\r\n" + PROMPT),
        (b"sys.stdin.read(3)\r", b"sys.stdin.read(3)\r\n"),
        (b"a\rb", b"'a\\nb'\r\n" + PROMPT),  # CR arrives as LF
        (b"sys.stdout.write('hi\\n')\r", b"sys.stdout.write('hi\\n')\r\nhi\r\n3\r\n" + PROMPT),
        (b"sys.stderr\r", b"sys.stderr\r\n<io.TextIOWrapper 2>\r\n" + PROMPT),
        (b"sys.stdin.write('x')\r", b"sys.stdin.write('x')\r\n" + traceback
         + b"OSError: [Errno 1] Operation not permitted\r\n" + PROMPT),
    ])


exe_path = None

if __name__ == "__main__":
    run_tests([
        test_banner_prompt_and_expression_value,
        test_if_block_with_auto_indent_ends_on_empty_line,
        test_backspace_over_indentation,
        test_history_recall_with_arrows,
        test_cursor_keys_edit_inside_the_line,
        test_tab_completion_of_import_and_attributes,
        test_paste_mode_runs_on_ctrl_d_and_ctrl_c_cancels,
        test_ctrl_c_interrupts_running_code,
        test_ctrl_d_soft_reboots_with_fresh_state,
        test_input_getpass_and_console_streams,
    ])
