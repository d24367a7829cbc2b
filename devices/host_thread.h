// Host threads of the device models: started with every signal blocked, so signals
// reach only the board's own signal thread.
#pragma once

#include <pthread.h>
#include <signal.h>

namespace world {
inline void start_host_thread(void *(*fn)(void *), void *arg) {
    sigset_t block, old;
    sigfillset(&block);
    pthread_sigmask(SIG_BLOCK, &block, &old);
    pthread_t t;
    if (pthread_create(&t, nullptr, fn, arg) == 0) pthread_detach(t);
    pthread_sigmask(SIG_SETMASK, &old, nullptr);
}
}  // namespace world
