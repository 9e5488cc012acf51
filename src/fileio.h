// Files read and written a line at a time.
#pragma once

#include <cstdint>
#include <string>
#include <sys/stat.h>
#include <sys/types.h>

constexpr int FIO_OK = 0;
constexpr int FIO_NOTFOUND = 1;
constexpr int FIO_EOF = 2;
constexpr int FIO_ERROR = 3;
constexpr int FIO_NOMEM = 4;
constexpr int FIO_LONG = 5;      // a line longer than a Line can hold
constexpr int FIO_TEMPKEPT = 6;
constexpr int FIO_ABORT = 7;     // the read was stopped: the abort key or a hang-up

extern char* fline;       // the line buffer ffgetline fills
extern int flen;          // its capacity
extern int eofflag;       // the last line ended the file without a newline
extern int cryptflag;     // encipher and decipher lines
extern int crlfflag;      // lines are written with CR LF when lterm is empty
extern char lterm[128];   // terminator written after each line; empty = "\n"
extern int fferrno;       // the system error of the last failed open, read or write
extern int32_t fflinemax; // the longest line read: MAXLINE; tests lower it

// FIO_NOTFOUND only when the file does not exist; any other failure to open
// is FIO_ERROR after "Cannot read file: " and the reason. The open never
// waits: a FIFO is open at once, and its reads wait for a writer.
int ffropen(const char* fn);
// Read from the descriptor fd, already open (standard input for "-"), as
// from a file ffropen opened; ffclose closes it. FIO_OK, or FIO_ERROR after
// "Cannot read file: " and the reason.
int ffropenfd(int fd);
// The file open for reading as the open found it; null when none is open.
const struct stat* ffopened();
// Open for writing: mode "w" writes over the file from its start, "a" at
// its end. A file is made when there is none. An existing file is not cut
// at the open: its old text stays until ffclose cuts it to the new length,
// so that a write that fails early can leave it whole (see ffreserve).
// On failure "Cannot open file for writing: " + fn + ": " + reason. A FIFO
// is waited for until a reader opens it; the abort key or a hang-up ends
// the wait with "[Aborted]" and FIO_ABORT.
int ffwopen(const char* fn, const char* mode);
// Open a new file for writing: it must not exist yet (FIO_ERROR with
// fferrno EEXIST when it does; no message then). It gets the permission
// bits and, where allowed, the owner and group of `like`, or mode 0600.
int ffcreate(const char* fn, const struct stat* like);
// Give the file ffcreate has just made what the plain file `from` carries
// besides its text: owner and group, extended attributes (less those
// /etc/xattr.conf leaves out), ACL and permission bits, and the inode
// flags nodump, noatime, sync and nocow. True when all of it was given;
// false when something could not be (the new file may then hold part of
// it), and for a `from` that is append-only or immutable, since no new
// file could take its place. No message.
bool ffgiveattrs(const char* from);
// Before writing over a plain file that "w" opened (not made): claim the space
// for `size` bytes, so that the write cannot run out of room half way.
// FIO_OK (also for a file that is not plain); FIO_ERROR with fferrno when
// the room is not there (ENOSPC, EFBIG, EDQUOT: the file is as it was) or
// the file system cannot reserve (anything else). No message.
int ffreserve(long long size);
// Push what was written to the disk; "Write I/O error" on failure.
int ffsync();
// Close the file; a file being written gets its last bytes. When they
// cannot be written the write is taken back as ffabandon does.
int ffclose();
// Close a file being written after a failure, undoing what can be undone:
// a file the open made is removed, an appended one is cut back to its old
// length; a file written over keeps what it holds. No message.
void ffabandon();
// Copy the file `from` to `to`, which is made afresh (exclusive, with the
// bits of `from`) when `create` is set and written over otherwise; through
// the same write path as every file. FIO_OK or FIO_ERROR with fferrno.
int ffcopy(const char* from, const char* to, bool create);
// One line and its terminator: lterm, else CR LF under crlfflag, else LF;
// without `end`, no terminator.
int ffputline(const char* buf, int nbuf, bool end = true);
// The next line, copied into fline with a NUL after it: its bytes as the
// file holds them, a CR before the newline included. FIO_OK, FIO_EOF,
// FIO_ERROR, FIO_NOMEM; FIO_LONG after a line cut at fflinemax bytes and
// FIO_ABORT after a stop, both of which end the read once what was read
// of that line is handed out. Every read of a file answers the abort key
// and a hang-up; a stream (a FIFO, a device) is waited for with them.
int ffgetline(int* nbytes);
// The same without the copy: *text points at the line's bytes (followed by
// a NUL) where they were read, valid until the next call or ffclose.
// *ended, when given, says whether a newline ended the line.
int ffnextline(const char** text, int* nbytes, bool* ended = nullptr);
// TRUE when a file (not a directory) of that name can be opened for reading.
int fexist(const char* fname);

// ---- test seam: a full disk
// Files whose names begin with `dir` are written as on a file system with
// `room` bytes free: a write or a reservation that needs more fails with
// ENOSPC. With `reserve` false the file system cannot reserve at all (the
// reservation fails with EOPNOTSUPP). Off while `dir` is empty.
struct FullDisk {
  std::string dir;       // where the simulated file system is mounted
  long long room = 0;    // bytes still free on it
  bool reserve = true;   // it can reserve space
};
extern FullDisk fulldisk;

// ---- test seam: attributes that cannot be given
// New files whose names begin with `dir` refuse the extended attribute
// `xattr` and, with `owner` set, any other owner or group than they were
// made with: as for a user without the privilege. Off while `dir` is empty.
struct NoAttrs {
  std::string dir;     // where the files lie
  std::string xattr;   // the attribute refused; "" none
  bool owner = false;  // the owner and group are refused
};
extern NoAttrs noattrs;
