// Operating-system services: directory scanning, renaming, user home
// directories, the time text.
#pragma once

#include <string>
#include <sys/types.h>

// The first full name in the directory part of fspec (up to its last '/',
// the current directory when there is none), or null; directories end in '/'.
const char* getffile(const char* fspec);
// The next full name of the scan, or null at its end.
const char* getnfile();
// The directory that holds a file: its name up to the last '/' ("/" for a
// file directly under the root), "." when there is none. Only '/'
// separates: a ':' is an ordinary character of a file name.
std::string dirpart(const std::string& fname);
// Put `from` in the place of `to` in one step; named so as not to hide
// the C library's rename. 0, or -1 with errno set.
int frename(const char* from, const char* to);
// The home directory the user database gives for user name, or null when
// it knows no such user or gives an empty directory.
const char* userhome(const char* user);
const char* timeset();
// The running binary's full name, links resolved; "" when the system does
// not tell.
std::string exepath();
// Whether a file (its stat) may be written by others than its owner: its
// mode lets everyone write, or its group, unless the group is the owner's
// own group with no other members.
bool othwritable(uid_t uid, gid_t gid, mode_t mode);
// Whether a shell of this session has job control over the editor's
// process group: a stop would end when it continues the job. An orphaned
// group (a session leader's, or one whose parents have left the session)
// has none; the system ignores the terminal's stop signals there.
bool jobcontrol();
