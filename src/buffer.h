// Buffers: the list, finding, clearing, deleting, switching and listing.
#pragma once

#include "orvane.h"

Buffer* bfind(const char* bname, int cflag, int bflag);
int bclear(Buffer* bp);
int zotbuf(Buffer* bp);
int swbuffer(Buffer* bp);
Buffer* getdefb();
int anycb();
int makelist(int iflag);
void flong_asc(char* buf, int width, long num);

int usebuffer(int f, int n);   // "select-buffer"
int nextbuffer(int f, int n);  // "next-buffer"
int killbuffer(int f, int n);  // "delete-buffer"
int namebuffer(int f, int n);  // "name-buffer"
int popbuffer(int f, int n);   // "pop-buffer"
int listbuffers(int f, int n); // "list-buffers"
int unmark(int f, int n);      // "unmark-buffer"
