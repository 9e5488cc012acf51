// Shell commands and filters: the terminal handed to a command, a command's
// output shown in a buffer, and the current buffer run through a command.
#pragma once

// Run a command line with /bin/sh, the terminal handed over while it runs
// and taken back afterwards; the next update repaints everything. TRUE when
// the command exits with status 0.
int callout(const char* cmd);

int spawncli(int f, int n);  // "i-shell"
int spawn(int f, int n);     // "shell-command"
int execprg(int f, int n);   // "execute-program"
int pipecmd(int f, int n);   // "pipe-command"
int filter(int f, int n);    // "filter-buffer"
