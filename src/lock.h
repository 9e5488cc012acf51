// Lock files guarding files between editor processes.
#pragma once

#include <string>

constexpr int NLOCKS = 256;  // files one process can hold locked

extern char* lname[NLOCKS];  // heap copies of the locked file names
extern int numlocks;         // entries of lname in use

// lockchk and xlock: held by someone else, and the user chose not to take
// it over: the file is read in VIEW mode.
constexpr int LOCK_VIEW = 3;

// Why the last lockchk let the read go on without a lock: the system's
// reason, "Lock table full" or "Out of memory"; empty when it took the lock
// or the user overrode another's.
extern std::string lockwhy;

// Whose stale lock the last lockchk took over, "USER from TIME" as the lock
// file named them: the lock of an editor on this machine whose process is
// gone. Empty when it took none over.
extern std::string lockstale;

// Before reading fname for editing: TRUE to go on (locked, overridden, or
// not lockable: see lockwhy), LOCK_VIEW, or ABORT not to read.
int lockchk(const char* fname);
// Remove every lock this process holds: TRUE, or FALSE when one failed.
// Each failure is shown on the message line, or, given `failures`, added
// to it as a line of its own, for a message that must outlive the screen.
int lockrel(std::string* failures = nullptr);
// Take the lock: TRUE taken; FALSE not taken but go on (held elsewhere and
// overridden, or a lock error, see lockwhy); LOCK_VIEW; ABORT.
int xlock(const char* fname);
// Create the lock file: null when taken (a stale one taken over, see
// lockstale), else the holder or an error text beginning with
// "LOCK ERROR -- ". A lock file holds the user (USER, else the password
// database's name), the host (HOST, else the machine's name), the time and
// "pid N@HOSTNAME", the process and the machine's name.
const char* dolock(const char* fname);
// Remove the lock file: null, or "could not remove lock file".
const char* undolock(const char* fname);
// Show the text, " - " and the system's description of errno.
void lckerror(const char* errstr);
// The text lckerror shows: errstr, " - " and the system's reason.
std::string lockerrtext(const char* errstr);
