// The file cipher, the key command, and the care of the keys buffers hold.
//
// The cipher is a light obfuscation for casual eyes, not protection against
// a determined reader: it turns printable characters into printable
// characters, so line structure, line lengths and every other byte stay in
// clear, and it uses no salt, so the same key and text always give the same
// file.
#pragma once

#include "orvane.h"

// The value every reset loads into both state words.
constexpr int CRYPTSEED = 678971;

// Null bptr: reset, both state words taking len (callers pass CRYPTSEED).
// Otherwise run the cipher over len bytes in place, going on from the state
// the last call left. The same routine enciphers and deciphers: feeding the
// result back from the same state gives the text back and the same state.
// Bytes outside space..tilde pass unchanged and leave the state alone.
void crypt(char* bptr, int len);

// "set-encryption-key": ask for a key with echo off and store it, in
// enciphered form, as the current buffer's key. Sets no mode, moves no file.
int setekey(int f, int n);

// The prompt of setekey: a key typed with echo off and kept out of keyboard
// macros, at most size - 1 characters; mlreply's status.
int askkey(char* reply, int size);

// Store text as bp's key, as the command does (for a key given on the
// command line). An empty text or one over NKEY - 1 characters is refused
// with a message (FALSE) and the old key stays.
int storekey(Buffer* bp, const char* text);

// Prime the cipher for a file of bp: reset, then run it over bp's key, so
// that the file's text goes on from the state the typed key leaves. False
// when bp holds no key.
bool primekey(const Buffer* bp);

// Overwrite bp's key (a buffer being deleted) or every buffer's key (at
// exit). Core dumps, turned off while any key is held, are allowed again
// once none is.
void wipekey(Buffer* bp);
void wipekeys();
