// What every fuzzer of the interpreter shares: the libFuzzer entry point (with
// the sanitizer's view of non-local returns mended), the fault report, and for
// the standalone drivers a time limit per input, file reading, a repeatable
// random source and the timed random run. The including file defines
// FUZZ_NAME and `static void fuzz_one(const uint8_t *, size_t)`, which checks
// one input and aborts on a fault.
#pragma once

static void fuzz_one(const uint8_t *data, size_t size);

KS_NORETURN static void fail(const char *what) {
    fprintf(stderr, FUZZ_NAME ": %s\n", what);
    abort();
}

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

// xorshift: the same seed gives the same inputs on every machine.
static uint32_t rng_state;
static uint32_t rnd() {
    rng_state ^= rng_state << 13;
    rng_state ^= rng_state >> 17;
    rng_state ^= rng_state << 5;
    return rng_state;
}
static size_t rnd_below(size_t n) {
    return n ? rnd() % n : 0;
}

static double now_seconds() {
    struct timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return ts.tv_sec + ts.tv_nsec * 1e-9;
}

// Runs inputs from next_input() for budget seconds; with save_path, each input
// is written there before it runs, so a crash leaves its reproducer behind.
// Returns the number of inputs run; *elapsed is the time taken.
template <typename NextInput>
static size_t run_for(double budget, const std::string *save_path, NextInput next_input, double *elapsed) {
    double start = now_seconds();
    size_t execs = 0;
    while (now_seconds() - start < budget) {
        std::string input = next_input();
        if (save_path) {
            if (FILE *f = fopen(save_path->c_str(), "wb")) {
                fwrite(input.data(), 1, input.size(), f);
                fclose(f);
            }
        }
        run_guarded(input);
        execs++;
        if (execs % 100000 == 0) {
            printf(FUZZ_NAME ": %zu executions, %.0f s\n", execs, now_seconds() - start);
            fflush(stdout);
        }
    }
    *elapsed = now_seconds() - start;
    return execs;
}

#endif
