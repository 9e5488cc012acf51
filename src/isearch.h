// Incremental search: the pattern grows as it is typed and the point
// follows its match.
#pragma once

constexpr int NCMDBUFF = 256;  // keys one search keeps, with the 0 after them

extern int cmd_buff[NCMDBUFF];  // the keys typed in this search, then 0
extern int cmd_offset;          // keys in cmd_buff
extern int cmd_reexecute;       // next key of cmd_buff to replay; -1: keys come from the keyboard

// The search loop, forward or in reverse (DIR_FORWARD, DIR_REVERSE): TRUE
// when accepted, by the terminator or by any other key, which is pushed
// back for the command loop; FALSE when aborted (the point back where it
// was) or when the pattern grew too long.
int isearch(int dir);

int fisearch(int f, int n);  // "incremental-search"
int risearch(int f, int n);  // "reverse-incremental-search"
