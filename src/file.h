// The file commands and the routines under them.
#pragma once

#include <string>

#include "orvane.h"

extern int ssave;  // save through a temporary file

int getfile(const char* fname, int lockfl);
// Read fname into the current buffer (locking it when lockfl says so): TRUE
// when all of it was read. *reached, when given, tells whether the read
// reached the file (read it, or found it missing), so that the buffer is
// now the file's text.
int readin(const char* fname, int lockfl, bool* reached = nullptr);
// Read fname into the current buffer, which is empty, showing how it went:
// the status that ended the read (FIO_EOF when all of it was read,
// FIO_NOTFOUND, FIO_ERROR, FIO_NOMEM, FIO_LONG).
int readtext(const char* fname);
int ifile(const char* fname);
int writeout(const char* fn, const char* mode);
const char* makename(char* bname, const char* fname);
void unqname(char* name);
int resetkey();

// Write every changed visible buffer that has a file name to an emergency
// file beside it: the name with ".save", ".save.1", ... appended, made
// afresh; in the home directory when the file's own directory refuses it.
// A line per buffer is added to `report`. FALSE when one could not be saved.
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
