// The code generator against disassemblies written by hand from the bytecode
// format: golden programs in tests/compile (*.py with *.dis), jump operands at
// the one-byte/two-byte boundary, line-table entries, dead code, the range
// loop, the interactive form, constant sharing, and the SyntaxError messages.
#include "ks_compile_env.h"
#include <fstream>
#include <sstream>

// The golden programs sit beside this file's folder.
static std::string golden_dir() {
    // Cuts the path at the last "/unit/", so ".../tests/unit/test_compile.cpp" gives
    // ".../tests/compile/". The source path the compiler was given must therefore contain that
    // folder.
    std::string here = __FILE__;
    return here.substr(0, here.rfind("/unit/")) + "/compile/";
}

// A file that cannot be opened comes back as an empty string, not as an error; GoldenPrograms
// checks the source for emptiness so that a missing program is reported as such.
static std::string read_file(const std::string &path) {
    std::ifstream f(path);
    std::stringstream ss;
    ss << f.rdbuf();
    return ss.str();
}

// The instruction text ("bytes | MNEMONIC ...") at a bytecode offset of the
// first code block, or "" when there is none.
static std::string instr_at(const std::string &dis, unsigned offset) {
    // The leading space keeps offset 2 from matching inside "12: ": an instruction line reads
    // "<source line> <offset>: <bytes> | <mnemonic>", so a space always stands before the offset.
    std::string key = " " + std::to_string(offset) + ": ";
    std::istringstream in(dis);
    std::string line;
    while (std::getline(in, line)) {
        // Offsets start again at 0 in a nested function's block, so the search ends at the first
        // block that is not the module's.
        if (line.rfind("code ", 0) == 0 && line.find("<module>") == std::string::npos) {
            break;
        }
        size_t p = line.find(key);
        // The " | " test passes over header lines that happen to contain the key.
        if (p != std::string::npos && line.find(" | ") != std::string::npos) {
            return line.substr(p + key.size());
        }
    }
    return "";
}

static std::string header_field(const std::string &dis, const char *field) {
    // The newline before the field name ties the match to the start of a line, so a name inside an
    // instruction or on the very first line is not found.
    size_t p = dis.find(std::string("\n") + field);
    if (p == std::string::npos) {
        return "";
    }
    size_t e = dis.find('\n', p + 1);
    // When the field is on an unterminated last line, e is npos and the length is huge; substr
    // then stops at the end of the text.
    return dis.substr(p + 1, e - p - 1);
}

static std::string repeat(const std::string &s, size_t n) {
    std::string out;
    for (size_t i = 0; i < n; i++) {
        out += s;
    }
    return out;
}

TEST_F(CompileTest, GoldenPrograms) {
    const char *names[] = {"smallint", "names", "globals", "closure", "unwind", "except", "exprs", "blocks"};
    for (const char *name : names) {
        std::string base = golden_dir() + name;
        std::string src = read_file(base + ".py");
        std::string want = read_file(base + ".dis");
        // Without this check, a missing program would be compiled as empty input and show up only
        // as a confusing mismatch.
        ASSERT_FALSE(src.empty()) << base;
        EXPECT_EQ(want, disassemble(src)) << name;
    }
}

TEST_F(CompileTest, ForwardJumpOperandBoundary) {
    // A forward target comes from the previous pass, where the jump itself was
    // three bytes long: a 62-byte body still fits one operand byte, 63 do not.
    std::string one = disassemble("if x: y = 1; y = 1; " + repeat("y = 48; ", 13) + "y = 48\n");
    // The body is 2 * 3 + 14 * 4 = 62 bytes, since "y = 1" takes three bytes and "y = 48" four. A
    // one-byte operand is stored with 0x40 added: 0x7e - 0x40 = 62, counted from offset 4 after
    // the jump, gives 66.
    EXPECT_EQ("44 7e | POP_JUMP_IF_FALSE 66", instr_at(one, 2));
    std::string two = disassemble("if x: " + repeat("y = 1; ", 20) + "y = 1\n");
    // Twenty-one stores of three bytes make 63. The two-byte operand keeps its low seven bits in
    // the first byte: 0x3f + (0x80 << 7) - 0x4000 = 63, and 5 + 63 = 68.
    EXPECT_EQ("44 bf 80 | POP_JUMP_IF_FALSE 68", instr_at(two, 2));
    // the body follows the longer instruction directly
    EXPECT_EQ("81 | LOAD_CONST_SMALL_INT 1", instr_at(two, 5));
}

TEST_F(CompileTest, BackwardJumpOperandBoundary) {
    // while: JUMP to the test, body, test, POP_JUMP_IF_TRUE back to the body
    std::string one = disassemble("while x: " + repeat("y = 1; ", 19) + "y = 1\n");
    // The body is 60 bytes from offset 2, so the test sits at 62 and the operand is 0x40 + 60 =
    // 0x7c.
    EXPECT_EQ("42 7c | JUMP 62", instr_at(one, 0));
    // The jump ends at 66 and goes back to 2, a distance of -64. That is the lowest value one
    // operand byte holds, stored as 0x00.
    EXPECT_EQ("43 00 | POP_JUMP_IF_TRUE 2", instr_at(one, 64));
    std::string two = disassemble("while x: " + repeat("y = 1; ", 20) + "y = 1\n");
    // One more store moves the test to 3 + 63 = 66. The entry jump has also grown to three bytes,
    // which shifts the body's start from 2 to 3.
    EXPECT_EQ("42 bf 80 | JUMP 66", instr_at(two, 0));
    // From 71 back to 3 is -68, beyond the one-byte limit of -64; the stored value is 0x4000 - 68
    // = 0x3fbc, low seven bits first.
    EXPECT_EQ("43 bc 7f | POP_JUMP_IF_TRUE 3", instr_at(two, 68));
}

TEST_F(CompileTest, JumpBeyondFifteenBitsIsOverflow) {
    // The constant 100000 needs three varint bytes, so a store takes 1 + 3 + 2 = 6 bytes and the
    // body 16800. A signed two-byte operand reaches back only 16384.
    std::string body = "while x:\n" + repeat("  y = 100000\n", 2800);
    // The first 31 characters are the type and message; the cut drops the line number that
    // disassemble may append.
    EXPECT_EQ("RuntimeError: bytecode overflow", disassemble(body).substr(0, 31));
    // a long forward unsigned jump still fits
    // a forward-only signed jump over 24000 bytes does not fit either...
    std::string fwd_signed = "if x:\n" + repeat("  y = 100000\n", 4000);
    // The body is 4000 * 6 = 24000 bytes, while a signed operand reaches forward 16383 at most.
    EXPECT_EQ("RuntimeError: bytecode overflow", disassemble(fwd_signed).substr(0, 31));
    // ...but an unsigned one does (SETUP_EXCEPT over the body)
    std::string fwd = "try:\n" + repeat("  y = 100000\n", 4000) + "except: pass\n";
    std::string dis = disassemble(fwd);
    EXPECT_EQ("code <module>", dis.substr(0, 13));
    // The unsigned form has no bias, so its 15 bits reach 32767. Here 0x42 + (0xbb << 7) = 24002,
    // counted from offset 3, lands on the handler at 24005.
    EXPECT_EQ("48 c2 bb | SETUP_EXCEPT 24005", instr_at(dis, 0));
}

TEST_F(CompileTest, LineTableEntries) {
    struct {
        const char *src;
        const char *lines;
    } cases[] = {
        {"x = 1\ny = 2\n", "lines: 23"},
        // seven lines in three bytes: the two-byte form
        {"x = 1\n\n\n\n\n\n\ny = 2\n", "lines: 83 07"},
        // five lines: a one-byte entry of three lines, then two more
        {"x = 1\n\n\n\n\ny = 2\n", "lines: 63 40"},
        // 42 bytes on one line: all bytes before any line step
        {nullptr, "lines: 1f 2b"},
    };
    // Fourteen stores of three bytes give the 42 bytes. They are split as 0x1f (31 bytes, no line
    // step) and 0x2b (11 bytes, one line), because a one-byte entry has five bits for bytes and
    // two for lines. The string must outlive the loop, since the case keeps a pointer into it.
    std::string long_line = repeat("y = 1; ", 13) + "y = 1\nz = 2\n";
    cases[3].src = long_line.c_str();
    for (auto &c : cases) {
        std::string dis = disassemble(c.src);
        EXPECT_EQ(c.lines, header_field(dis, "lines:")) << c.src;
    }
    // an error's line comes from the table
    std::string dis = disassemble("x = 1\n\n\n\n\n\n\ny = 2\n");
    EXPECT_EQ("8 3: 82 | LOAD_CONST_SMALL_INT 2\n8 4: 16 03 | STORE_NAME y\n",
        dis.substr(dis.find("8 3:"), 59));
}

TEST_F(CompileTest, DeadCodeAfterReturnIsDropped) {
    std::string dis = disassemble("def f():\n  return 1\n  x = 2\n  return x\n");
    size_t p = dis.find("code f:");
    // Stops the test here when the block is absent, because substr would throw on npos.
    ASSERT_NE(std::string::npos, p);
    std::string f = dis.substr(p);
    EXPECT_NE(std::string::npos, f.find("0: 81 | LOAD_CONST_SMALL_INT 1\n2 1: 63 | RETURN_VALUE\n"));
    // The assignment to x after the return must leave no instruction behind, though it still makes
    // x a local name of f.
    EXPECT_EQ(std::string::npos, f.find("STORE_FAST"));
}

TEST_F(CompileTest, LocalsFifteenAndSixteen) {
    std::string dis = disassemble("def f(a,b,c,d,e,g,h,i,j,k,l,m,n,o,p,q,r): return q + r\n");
    std::string f = dis.substr(dis.find("code f:"));
    // Parameter q is slot 15, the last that fits inside the opcode (0xb0 + 15 = 0xbf). Slot 16, r,
    // needs the form with a separate operand.
    EXPECT_NE(std::string::npos, f.find("0: bf | LOAD_FAST 15\n"));
    EXPECT_NE(std::string::npos, f.find("1: 24 10 | LOAD_FAST_N 16\n"));
    // The state of 19 is 17 locals plus two stack slots for the operands of the addition.
    EXPECT_NE(std::string::npos, f.find("state 19 exc 0 flags 0x00 args 17"));
}

TEST_F(CompileTest, ParameterSlotsAndFlags) {
    std::string dis = disassemble("def f(a, *args, b, **kw): pass\n");
    std::string f = dis.substr(dis.find("code f:"));
    // The names of *args and **kw appear only as flag bits; the argument list holds the positional
    // names followed by the keyword-only ones.
    EXPECT_NE(std::string::npos, f.find("flags 0x06 args 1 kwonly 1 defaults 0\nargs: a b\n"));
    std::string g = disassemble("async def g(): pass\n");
    EXPECT_NE(std::string::npos, g.find("code g: state 1 exc 0 flags 0x11"));
    std::string h = disassemble("def h(a, b=2, *, c, d=4): pass\n");
    // The defaults count covers positional parameters only: b adds one, while d=4 shows up as flag
    // 0x08.
    EXPECT_NE(std::string::npos, h.find("code h: state 5 exc 0 flags 0x08 args 2 kwonly 2 defaults 1"));
}

TEST_F(CompileTest, RangeLoopCountsWithoutIterator) {
    std::string dis = disassemble("for i in range(10, 0, -2): pass\n");
    // With constant bounds and step the loop is compiled to plain integer arithmetic, so the name
    // range is never looked up.
    EXPECT_EQ(std::string::npos, dis.find("GET_ITER"));
    EXPECT_EQ(std::string::npos, dis.find("LOAD_NAME range"));
    EXPECT_NE(std::string::npos, dis.find("| BINARY_OP 1\n"));  // more, for a negative step
    std::string general = disassemble("for i in range(n, m, k): pass\n");
    // The sign of the step k is not known at compile time, so the direction of the end test cannot
    // be chosen and the loop goes through a real iterator.
    EXPECT_NE(std::string::npos, general.find("GET_ITER_STACK"));
    std::string end_on_stack = disassemble("def f(n):\n for i in range(n): del i\n");
    // The end value n is not a constant, so it is held on the stack beside the counter and the
    // pair is duplicated for the test. The body may delete i because the loop does not count in
    // that variable.
    EXPECT_NE(std::string::npos, end_on_stack.find("| DUP_TOP_TWO\n"));
    EXPECT_NE(std::string::npos, end_on_stack.find("| DELETE_FAST 1\n"));
}

TEST_F(CompileTest, InteractiveInputPrintsValues) {
    std::string dis = disassemble("1 + 1\n", KS_PARSE_SINGLE_INPUT, true);
    // 1 + 1 is already folded to 2. The value goes to __repl_print__ as its single argument, and
    // the call's own result is popped.
    EXPECT_NE(std::string::npos, dis.find("LOAD_NAME __repl_print__\n1 2: 82 | LOAD_CONST_SMALL_INT 2\n"
                                          "1 3: 34 01 | CALL_FUNCTION 1 0\n1 5: 59 | POP_TOP\n"));
    // With file input the same kind of statement is evaluated and its value simply dropped.
    std::string file = disassemble("x\n");
    EXPECT_NE(std::string::npos, file.find("LOAD_NAME x\n1 2: 59 | POP_TOP\n"));
}

TEST_F(CompileTest, EqualConstantsShareOneEntry) {
    std::string dis = disassemble("a = 1.5\nb = 1.5\nc = 0.0\nd = -0.0\n");
    EXPECT_NE(std::string::npos, dis.find("| LOAD_CONST_OBJ 0 1.5\n2 "));
    EXPECT_EQ(std::string::npos, dis.find("LOAD_CONST_OBJ 1 1.5"));
    // 0.0 and -0.0 compare equal as numbers, so sharing decided by equality alone would lose the
    // sign; they need separate entries.
    EXPECT_NE(std::string::npos, dis.find("| LOAD_CONST_OBJ 1 0.0\n"));
    EXPECT_NE(std::string::npos, dis.find("| LOAD_CONST_OBJ 2 -0.0\n"));
    EXPECT_EQ(std::string::npos, dis.find("LOAD_CONST_OBJ 3"));
}

TEST_F(CompileTest, SuperMethodCallUsesThreeSlots) {
    std::string dis = disassemble("class A:\n def m(self): return super().m(1)\n");
    std::string m = dis.substr(dis.find("code m:"));
    // The implicit class cell takes slot 0 and pushes self to slot 1. The call loads super, the
    // class and self directly, without first building a super object.
    EXPECT_NE(std::string::npos, m.find("LOAD_GLOBAL super\n2 2: 25 00 | LOAD_DEREF 0\n2 4: b1 | LOAD_FAST 1\n"
                                        "2 5: 15 "));
    // Two arguments are counted though only self is declared, because the class cell is passed in
    // front of it. Two locals and three stack slots make the state of 5.
    EXPECT_NE(std::string::npos, m.find("code m: state 5 exc 0 flags 0x00 args 2"));
    std::string a = dis.substr(dis.find("code A:"));
    EXPECT_NE(std::string::npos, a.find("cells: 0\n"));
}

TEST_F(CompileTest, ComprehensionStoresIntoCollection) {
    std::string dis = disassemble("x = [y for y in r]\nz = {k: v for k in r}\n");
    // The first operand belongs to the list comprehension and the second to the dict
    // comprehension.
    EXPECT_NE(std::string::npos, dis.find("| STORE_COMP 20\n"));
    EXPECT_NE(std::string::npos, dis.find("| STORE_COMP 25\n"));
    // The comprehension is a scope of its own, yet := binds y in the enclosing function, so the
    // two must share a cell. It takes slot 1, after the parameter r.
    std::string walrus = disassemble("def f(r):\n return [y := i for i in r], y\n");
    std::string f = walrus.substr(walrus.find("code f:"));
    EXPECT_NE(std::string::npos, f.find("args: r\ncells: 1\n"));  // y lives in f, in a cell
}

TEST_F(CompileTest, SyntaxErrorMessages) {
    struct {
        const char *src;
        const char *want;
    } cases[] = {
        {"x = [*a]\n", "SyntaxError: *x must be assignment target line 1"},
        {"*x = 1\n", "SyntaxError: can't assign to expression line 1"},
        {"f() = 1\n", "SyntaxError: can't assign to expression line 1"},
        {"*a, *b = c\n", "SyntaxError: multiple *x in assignment line 1"},
        {"del f()\n", "SyntaxError: can't delete expression line 1"},
        {"return 1\n", "SyntaxError: 'return' outside function line 1"},
        {"x = 1\nyield 2\n", "SyntaxError: 'yield' outside function line 2"},
        {"async def f():\n  yield from x\n", "SyntaxError: 'yield from' inside async function line 2"},
        {"await x\n", "SyntaxError: 'await' outside function line 1"},
        {"break\n", "SyntaxError: 'break'/'continue' outside loop line 1"},
        {"def f():\n  async for x in y: pass\n", "SyntaxError: async for/with outside async function line 2"},
        {"try: pass\nexcept: pass\nexcept E: pass\n", "SyntaxError: default 'except' must be last line 2"},
        {"def f(): from m import *\n", "SyntaxError: import * not at module level line 1"},
        {"@kestrow.native\ndef f(): pass\n", "SyntaxError: invalid kestrow decorator line 1"},
        {"def f(a=1, b): pass\n", "SyntaxError: non-default argument follows default argument line 1"},
        {"x = {1: 2, 3}\n", "SyntaxError: expecting key:value for dict line 1"},
        {"x = {1, 2: 3}\n", "SyntaxError: expecting just a value for set line 1"},
        {"f(a=1, b)\n", "SyntaxError: positional arg after keyword arg line 1"},
        {"f(**a, b)\n", "SyntaxError: positional arg after ** line 1"},
        {"f(**a, *b)\n", "SyntaxError: * arg after ** line 1"},
        {"f(1 + 1 = 2)\n", "SyntaxError: LHS of keyword arg must be an id line 1"},
        {"def f(): super()\n", "SyntaxError: super() can't find self line 1"},
        {"def f(a, a): pass\n", "SyntaxError: argument name reused line 1"},
        {"def f(*a, *b): pass\n", "SyntaxError: invalid syntax line 1"},
        {"nonlocal x\n", "SyntaxError: can't declare nonlocal in outer code line 1"},
        {"x = 1\nglobal x\n", "SyntaxError: identifier redefined as global line 2"},
        {"def f():\n  x = 1\n  nonlocal x\n", "SyntaxError: identifier redefined as nonlocal line 3"},
        {"def f():\n  nonlocal x\n", "SyntaxError: no binding for nonlocal found line 2"},
    };
    for (auto &c : cases) {
        EXPECT_EQ(c.want, disassemble(c.src)) << c.src;
    }
    // Thirty-one starred arguments in one call are more than the compiler accepts.
    std::string many = "f(" + repeat("*a, ", 30) + "*a)\n";
    EXPECT_EQ("SyntaxError: too many args line 1", disassemble(many));
}

TEST_F(CompileTest, FreeVariableThroughMiddleScope) {
    std::string dis = disassemble("def f():\n x = 1\n def g():\n  def h(): return x\n  return h\n return g\n");
    // The slices rely on the blocks being printed in the order f, g, h; a block ends where the
    // next begins.
    std::string f = dis.substr(dis.find("code f:"), dis.find("code g:") - dis.find("code f:"));
    std::string g = dis.substr(dis.find("code g:"), dis.find("code h:") - dis.find("code g:"));
    std::string h = dis.substr(dis.find("code h:"));
    EXPECT_NE(std::string::npos, f.find("cells: 1\n"));  // x: a cell of f, after the plain local g
    EXPECT_NE(std::string::npos, f.find("| MAKE_CLOSURE 0 1\n"));
    EXPECT_NE(std::string::npos, g.find("args 1 kwonly 0 defaults 0\nargs: *\n"));  // x passes through g
    EXPECT_NE(std::string::npos, g.find("b0 | LOAD_FAST 0\n"));   // g hands its cell on
    EXPECT_NE(std::string::npos, h.find("25 00 | LOAD_DEREF 0\n"));
    // a module-level name read in a function stays a global
    std::string m = disassemble("x = 1\ndef k(): return x\n");
    // The module's x is not captured in a cell: k finds it by name when it runs, so it also sees
    // later assignments.
    EXPECT_NE(std::string::npos, m.substr(m.find("code k:")).find("| LOAD_GLOBAL x\n"));
}
