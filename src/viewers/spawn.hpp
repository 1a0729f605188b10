#pragma once
// Program execution with wait, as the DOS run-time library offered it.

// Runs the program file `path` exactly as named (no search along PATH, no shell) with
// argv (argv[0] its name, nullptr-terminated) and a copy of the environment, and waits
// for it. Returns its exit code, or -1 when it cannot be started: no such file, not
// executable, refused by the system, or a command line (the arguments after argv[0],
// each preceded by one space) longer than 126 characters. The terminal is handed to the
// program for the run and taken back afterwards.
int spawn_wait(const char* path, const char* const argv[]);

// The allocator's figure for free memory above the highest block in use.
unsigned long free_memory();
