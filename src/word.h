// Words and paragraphs.
#pragma once

extern int wlflag;                   // the user's word-character set is in force
extern unsigned char wordlist[256];  // non-zero for each byte of that set

// Whether the byte at the point is a word character; never at a line end.
int inword();
// Whether byte c is a word character.
int wordchar(int c);

// The user's word-character set (the $wchars variable). A non-empty text
// makes exactly its bytes word characters; an empty one restores the
// built-in rule (letters, digits and '_').
void setwlist(const char* wclist);
// The set's bytes in ascending order into buf (256 bytes), or "" when off.
char* getwlist(char* buf);

int forwword(int f, int n);   // "next-word"
int backword(int f, int n);   // "previous-word"
int endword(int f, int n);    // "end-of-word"
int upperword(int f, int n);  // "case-word-upper"
int lowerword(int f, int n);  // "case-word-lower"
int capword(int f, int n);    // "case-word-capitalize"
int delfword(int f, int n);   // "delete-next-word"
int delbword(int f, int n);   // "delete-previous-word"
int wrapword(int f, int n);   // "wrap-word", the default wrap hook
int fillpara(int f, int n);   // "fill-paragraph"
int killpara(int f, int n);   // "kill-paragraph"
int wordcount(int f, int n);  // "count-words"
