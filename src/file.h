// The file commands and the routines under them.
#pragma once

#include "orvane.h"

extern int ssave;  // save through a temporary file

int getfile(const char* fname, int lockfl);
int readin(const char* fname, int lockfl);
int ifile(const char* fname);
int writeout(const char* fn, const char* mode);
const char* makename(char* bname, const char* fname);
void unqname(char* name);
int resetkey();

int filefind(int f, int n);   // "find-file"
int viewfile(int f, int n);   // "view-file"
int fileread(int f, int n);   // "read-file"
int insfile(int f, int n);    // "insert-file"
int filewrite(int f, int n);  // "write-file"
int filesave(int f, int n);   // "save-file"
int fileapp(int f, int n);    // "append-file"
int filename(int f, int n);   // "change-file-name"
int showfiles(int f, int n);  // "show-files"
