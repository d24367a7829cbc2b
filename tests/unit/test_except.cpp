// Exceptions: construction, printing of one exception, the report with its
// traceback selection and chaining, attributes of OSError, and messages.
#include "objmodel_support.h"

// Builds exception objects through the C interface and compares their rendered text, attributes
// and type matches with exact expectations. Two helpers do the rendering: one prints a single
// exception, the other prints a whole report with traceback and chain. Both write into a string
// buffer and return a copy. Several tests change one exception step by step and print it again
// after each change, so the statements inside a test depend on their order. The fixture adds
// nothing to its base class.
class ExceptTest : public ObjModelTest {};

static std::string printed(ks_obj_t o, ks_print_kind_t kind) {
    vstr_t v;
    ks_print_t print;
    // 16 is only the starting capacity; longer output makes the buffer grow. The result is built
    // from the pointer and length, so no terminator is needed.
    vstr_init_print(&v, 16, &print);
    ks_obj_print_helper(&print, o, kind);
    return std::string(v.buf, v.len);
}

static std::string report(ks_obj_t exc, ks_int_t limit) {
    vstr_t v;
    ks_print_t print;
    vstr_init_print(&v, 16, &print);
    ks_obj_print_exception_with_limit(&print, exc, limit);
    return std::string(v.buf, v.len);
}

TEST_F(ExceptTest, PrintKinds) {
    ks_obj_t e = ks_obj_new_exception(&ks_type_ValueError);
    // The colon and space are printed even when the exception has no arguments, hence the trailing
    // space.
    EXPECT_EQ(printed(e, PRINT_EXC), "ValueError: ");
    EXPECT_EQ(printed(e, PRINT_STR), "");
    ks_obj_t m = ks_obj_new_exception_msg_varg(&ks_type_TypeError, KS_ERROR_TEXT("bad %d"), 7);
    EXPECT_EQ(printed(m, PRINT_EXC), "TypeError: bad 7");
    EXPECT_EQ(printed(m, PRINT_STR), "bad 7");
}

TEST_F(ExceptTest, OSErrorMessageAndAttributes) {
    ks_obj_t two = ks_obj_new_exception_arg1(&ks_type_OSError, KS_OBJ_NEW_SMALL_INT(2));
    EXPECT_EQ(printed(two, PRINT_STR), "[Errno 2] No such file/directory");
    ks_obj_t unknown = ks_obj_new_exception_arg1(&ks_type_OSError, KS_OBJ_NEW_SMALL_INT(999));
    // 999 has no known error text, so the bare argument is printed without the "[Errno n]" prefix.
    EXPECT_EQ(printed(unknown, PRINT_STR), "999");
    // A null first slot asks for a load, and the result comes back in that same slot.
    ks_obj_t dest[2] = {KS_OBJ_NULL, KS_OBJ_NULL};
    ks_obj_exception_attr(two, KS_QSTR_errno, dest);
    EXPECT_EQ(dest[0], KS_OBJ_NEW_SMALL_INT(2));
    // The previous load left 2 here; without the reset the next call would not be seen as a load.
    dest[0] = KS_OBJ_NULL;
    ks_obj_exception_attr(two, KS_QSTR_filename, dest);
    EXPECT_EQ(dest[0], ks_const_none);
}

TEST_F(ExceptTest, TracebackLimitSelectsOutermostOrInnermost) {
    ks_obj_t e = ks_obj_new_exception(&ks_type_RuntimeError);
    // Added innermost first, as the bytecode loop leaves frames.
    ks_obj_exception_add_traceback(e, KS_QSTR_object, 30, KS_QSTR_append);
    // Block name 0 drops the ", in ..." part, and such an entry ends in a bare "\n" where named
    // ones end in "\r\n".
    ks_obj_exception_add_traceback(e, KS_QSTR_object, 20, 0);
    ks_obj_exception_add_traceback(e, KS_QSTR_object, 10, KS_QSTR__lt_module_gt_);
    std::string head = "Traceback (most recent call last):\r\n";
    std::string outer = "  File \"object\", line 10, in <module>\r\n";
    std::string middle = "  File \"object\", line 20\n";
    std::string inner = "  File \"object\", line 30, in append\r\n";
    std::string tail = "RuntimeError: \n";
    EXPECT_EQ(report(e, 0), head + outer + middle + inner + tail);
    EXPECT_EQ(report(e, 1), head + outer + tail);
    EXPECT_EQ(report(e, -1), head + inner + tail);
    EXPECT_EQ(report(e, 5), head + outer + middle + inner + tail);
}

TEST_F(ExceptTest, ChainedReportsAndCycles) {
    ks_obj_t first = ks_obj_new_exception(&ks_type_KeyError);
    ks_obj_t second = ks_obj_new_exception(&ks_type_ValueError);
    ks_obj_exception_get_native(second)->context = ks_obj_exception_get_native(first);
    // The older exception comes first, and one without traceback entries gets no "Traceback"
    // heading.
    EXPECT_EQ(report(second, 0),
        "KeyError: \n\nDuring handling of the above exception, another exception occurred:\n\nValueError: \n");
    // A sentinel in the first slot with a value in the second asks for a store; the first slot
    // turning null reports that it was accepted.
    ks_obj_t dest[2] = {KS_OBJ_SENTINEL, first};
    ks_obj_exception_attr(second, KS_QSTR___cause__, dest);
    EXPECT_EQ(dest[0], KS_OBJ_NULL);
    EXPECT_TRUE(ks_obj_exception_get_native(second)->suppress_context);
    EXPECT_EQ(report(second, 0),
        "KeyError: \n\nThe above exception was the direct cause of the following exception:\n\nValueError: \n");
    // A loop of contexts is printed once.
    ks_obj_exception_get_native(first)->context = ks_obj_exception_get_native(second);
    // The cause stored above is still set, so clearing this flag is what brings the context link
    // and its wording back.
    ks_obj_exception_get_native(second)->suppress_context = false;
    std::string r = report(second, 0);
    // The walk goes ValueError, KeyError, ValueError and stops before KeyError comes round again.
    // Printing deepest first puts ValueError at both ends.
    EXPECT_EQ(r, "ValueError: \n\nDuring handling of the above exception, another exception occurred:\n\n"
                 "KeyError: \n\nDuring handling of the above exception, another exception occurred:\n\nValueError: \n");
}

TEST_F(ExceptTest, TracebackStoreRejectsOtherTypes) {
    ks_obj_t e = ks_obj_new_exception(&ks_type_ValueError);
    ks_obj_t exc = raised_by([&] {
        ks_obj_t dest[2] = {KS_OBJ_SENTINEL, KS_OBJ_NEW_SMALL_INT(1)};
        ks_obj_exception_attr(e, KS_QSTR___traceback__, dest);
    });
    EXPECT_EQ(raised_type(exc), &ks_type_TypeError);
    EXPECT_EQ(exc_message(exc), "__traceback__ must be of type traceback or None, not int");
}

TEST_F(ExceptTest, ConstructionSurvivesExhaustedHeap) {
    gc_lock();  // no allocation possible
    ks_obj_t e = ks_obj_new_exception_msg(&ks_type_RuntimeError, KS_ERROR_TEXT("out of luck"));
    ks_obj_exception_add_traceback(e, KS_QSTR_object, 1, 0);
    gc_unlock();
    // Only the type is checked, because the message and traceback may be lost when nothing can be
    // allocated.
    EXPECT_EQ(ks_obj_get_type(e), &ks_type_RuntimeError);
}

TEST_F(ExceptTest, HierarchyMatches) {
    ks_obj_t e = ks_obj_new_exception(&ks_type_BrokenPipeError);
    EXPECT_TRUE(ks_obj_exception_match(e, &ks_type_OSError));
    EXPECT_TRUE(ks_obj_exception_match(e, &ks_type_BaseException));
    EXPECT_FALSE(ks_obj_exception_match(e, &ks_type_ValueError));
    EXPECT_TRUE(ks_obj_is_exception_type(KS_OBJ_FROM_PTR(&ks_type_FutureWarning)));
    EXPECT_FALSE(ks_obj_is_exception_instance(ks_const_none));
    // An object that cannot be raised is answered with a returned TypeError instance, not with a
    // raise.
    ks_obj_t not_exc = ks_make_raise_obj(KS_OBJ_NEW_SMALL_INT(3));
    EXPECT_EQ(ks_obj_get_type(not_exc), &ks_type_TypeError);
    EXPECT_EQ(exc_message(not_exc), "exceptions must derive from BaseException");
}
