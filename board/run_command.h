// `ombrix run ...`: runs Python programs on the host without booting the board.
#pragma once

int ombrix_run_main(int argc, char **argv);
