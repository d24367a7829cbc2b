// Placeholder for `ombrix run` until program running on the host exists.
#include <stdio.h>

#include "board/run_command.h"

int ombrix_run_main(int, char **) {
    fputs("ombrix run: not available yet\n", stderr);
    return 2;
}
