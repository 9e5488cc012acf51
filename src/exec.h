// Command lines: the reply reader under every prompt.
#pragma once

extern int clexec;  // a command line is running

int nextarg(const char* prompt, char* buf, int size, int terminator);
