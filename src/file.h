// The file commands and the routines under them.
#pragma once

#include <string>

#include "orvane.h"

extern int ssave;  // save through a temporary file

// Remember the buffer's file as it is now (its device, inode, size and
// modification time), as the buffer has just read or written it: every
// write that puts the buffer into its file calls this after it.
void stampfile(Buffer* bp);
// Whether another program has changed, replaced or removed the buffer's
// file since the buffer last read or wrote it (for a FIFO or a device:
// replaced it). False when nothing is known of it.
bool diskchanged(const Buffer* bp);
// A buffer is shown again: when its file has changed on disk,
// "[NAME changed on disk]" is said, once until it is read or written again.
void disknotice(Buffer* bp);
// The visible buffer holding the file fname names: by its name, or by the
// device and inode the name leads to (another path, a link). Null if none.
Buffer* filebuffer(const char* fname);

int getfile(const char* fname, int lockfl);
// Read fname into the current buffer (locking it when lockfl says so): TRUE
// when all of it was read. *reached, when given, tells whether the read
// reached the file (read it, or found it missing), so that the buffer is
// now the file's text.
int readin(const char* fname, int lockfl, bool* reached = nullptr);
// Read fname into the current buffer, which is empty, showing how it went:
// the status that ended the read (FIO_EOF when all of it was read,
// FIO_NOTFOUND, FIO_ERROR, FIO_NOMEM, FIO_LONG, FIO_ABORT). The line ends
// decide MD_CRLF: on when a CR stands before every LF of the file (and it
// has one), those CRs then taken off; off for any other file, in which a CR
// is text. A new file takes MD_CRLF from the global modes. BF_NOEOL tells
// that the whole file was read and its last line had no line end. The
// buffer's stamp is the file's as the read opened it.
int readtext(const char* fname);
// Read what the open descriptor fd gives, to its end, into bp, which has
// no file: standard input for "-". As readtext reads a stream: the abort
// key and a hang-up stop it, keeping what was read; fd is closed. The
// buffer is then active, its point at the start.
int readfd(Buffer* bp, int fd);
int ifile(const char* fname);
int writeout(const char* fn, const char* mode);
// save-file; `automatic` for the saves of ASAVE mode, which ask nothing
// about a file changed on disk and leave it alone.
int savefile(bool automatic);
const char* makename(char* bname, const char* fname);
void unqname(char* name);
int resetkey();

// Write every changed visible buffer that has a file name to an emergency
// file beside it: the name with ".save", ".save.1", ... appended, made
// afresh; in the home directory when the file's own directory refuses it.
// What standard input gave, without a file name, goes to the home
// directory as stdin.save. A line per buffer is added to `report`. FALSE
// when one could not be saved.
int emergency_save(std::string& report);

int filefind(int f, int n);   // "find-file"
int viewfile(int f, int n);   // "view-file"
int fileread(int f, int n);   // "read-file"
int insfile(int f, int n);    // "insert-file"
int filewrite(int f, int n);  // "write-file"
int filesave(int f, int n);   // "save-file"
int fileapp(int f, int n);    // "append-file"
int filename(int f, int n);   // "change-file-name"
int showfiles(int f, int n);  // "show-files"
