// The command line: --help and --version, the options, a buffer for every
// file named, the start-up command files, and the go-to or search asked for.
#pragma once

// --help or --version among the arguments: its text is printed on standard
// output and the exit status returned (0, or 1 when the text could not be
// written); -1 when neither is there. Needs no terminal: called first.
int infoopts(int argc, char** argv);

// "-" among the arguments while standard input is no terminal: standard
// input is kept for the read (stdinfd) and the terminal, /dev/tty, takes
// its place. FALSE, after a message on standard output, when there is no
// terminal to open. Called before the terminal is opened.
int takestdin(int argc, char** argv);
// The descriptor "-" reads, until it is read; -1 when there is none, as
// when standard input is the terminal. A test may set it first.
extern int stdinfd;

// Process the command line and run the start-up files, once, before the
// first key is read; the terminal is open and "main" is current.
void dcline(int argc, char** argv);
