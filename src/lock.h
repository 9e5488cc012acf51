// Lock files guarding files between editor processes.
#pragma once

constexpr int NLOCKS = 256;  // files one process can hold locked

extern char* lname[NLOCKS];  // heap copies of the locked file names
extern int numlocks;         // entries of lname in use

// Before reading fname for editing: TRUE to go on, ABORT not to read.
int lockchk(const char* fname);
// Remove every lock this process holds: TRUE, or FALSE when one failed.
int lockrel();
// Take the lock: TRUE taken, FALSE held elsewhere and overridden, ABORT.
int xlock(const char* fname);
// Create the lock file: null when taken, else the holder or an error text
// beginning with "LOCK ERROR -- ".
const char* dolock(const char* fname);
// Remove the lock file: null, or "could not remove lock file".
const char* undolock(const char* fname);
// Show the text, " - " and the system's description of errno.
void lckerror(const char* errstr);
