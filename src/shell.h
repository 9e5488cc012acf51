// Shell commands and filters: the terminal handed to a command, a command's
// output shown in a buffer, and the current buffer run through a command;
// the terminal handed back to the shell the editor runs under while it is
// stopped.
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
int suspendit(int f, int n); // "suspend-orvane"

// How the editor's job is stopped: the system's own way; tests put theirs.
struct Jobs {
  bool (*controlled)();  // a shell would continue the job once it stopped
  void (*stop)();        // stop the job; returns once it is continued
};
extern Jobs jobs;

// Act on a stop (tstpflag) or a continuation (contflag) asked for from
// outside: the terminal handed back, the journal written out and the job
// stopped, or the terminal taken again. Called where the editor waits for
// a key (idle: everything is repainted at once, a prompt included) and by
// the poll of long work (repainted by the next update).
void jobsignals(bool idle);
