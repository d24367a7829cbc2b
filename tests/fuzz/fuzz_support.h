// What every fuzzer of the interpreter shares: the libFuzzer entry point (with
// the sanitizer's view of non-local returns mended), a time limit per input
// for the standalone drivers, and file reading. The including file defines
// FUZZ_NAME and `static void fuzz_one(const uint8_t *, size_t)`, which checks
// one input and aborts on a fault.
#pragma once

static void fuzz_one(const uint8_t *data, size_t size);

// An exception from one input must be of an accepted kind; anything else is a fault.
inline void fuzz_expect_accepted(ks_obj_t exc, const ks_obj_type_t *const *accepted, size_t n_accepted) {
    if (exc == KS_OBJ_NULL) {
        return;
    }
    for (size_t i = 0; i < n_accepted; i++) {
        if (ks_obj_exception_match(exc, KS_OBJ_FROM_PTR(accepted[i]))) {
            return;
        }
    }
    fprintf(stderr, FUZZ_NAME ": unexpected %s\n", ks_obj_get_type_str(exc));
    abort();
}

#ifdef OMBRIX_LIBFUZZER
// A raise unwinds with __builtin_longjmp, which AddressSanitizer does not see:
// the dead frames' stack poisoning must be cleared before each jump, or later
// frames trip over it. Linked with --wrap for nlr_jump (mangled name below).
extern "C" void __asan_handle_no_return(void);
extern "C" KS_NORETURN void __real__Z8nlr_jumpPv(void *val);
extern "C" KS_NORETURN void __wrap__Z8nlr_jumpPv(void *val) {
    __asan_handle_no_return();
    __real__Z8nlr_jumpPv(val);
}
#endif

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    fuzz_one(data, size);
    return 0;
}

#ifndef OMBRIX_LIBFUZZER

// ---- pieces of the standalone drivers

static void on_alarm(int) {
    static const char msg[] = FUZZ_NAME ": one input took too long\n";
    (void)!write(2, msg, sizeof(msg) - 1);
    abort();
}

static void run_guarded(const std::string &input) {
    alarm(10);
    fuzz_one((const uint8_t *)input.data(), input.size());
    alarm(0);
}

static bool read_file(const std::string &path, std::string &out) {
    FILE *f = fopen(path.c_str(), "rb");
    if (!f) {
        return false;
    }
    out.clear();
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof(buf), f)) > 0) {
        out.append(buf, n);
    }
    fclose(f);
    return true;
}

#endif
