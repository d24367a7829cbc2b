// `ombrix drive ...`: lists and changes the files on the board's drive.
#pragma once

int ombrix_drive_main(int argc, char **argv);
