// Variables and functions of the command language: the environment and
// user variables, the function table, the value conversions and the random
// generator.
#pragma once

#include <string>
#include <string_view>

#include "input.h"
#include "orvane.h"

// ---- state the variables stand for that no other module keeps
extern int seed;          // random generator state, 1 .. 2^31-2
extern int saveflag;      // lastflag as $target last read it
extern int deskcolor;     // colour of the desktop behind the screens
extern int mouse_move;    // mouse-move reports, 0 to 2 (kept for macros)
extern int flickcode;     // kept for macros
extern int hscrollbar;    // kept for macros
extern int vscrollbar;    // kept for macros
extern int mouseflag;     // $msflag: the terminal reports the mouse
extern char palstr[49];   // the palette text handed to the terminal

inline constexpr const char* truem = "TRUE";
inline constexpr const char* falsem = "FALSE";
inline constexpr const char* errorm = "ERROR";

// ---- conversions
// Leading blanks, '-', then '+', then digits; saturates at +-(2^31-1).
int asc_int(std::string_view s);
std::string int_asc(int i);
std::string long_asc(long n);
// 'F'... FALSE, 'T'... TRUE, else whether the number is not 0. Call it as
// ::stol, never unqualified beside a std::string (std::stol would win).
int stol(std::string_view s);
const char* ltos(int val);
int is_num(std::string_view s);
// Position from 1 of pattern in text, compared as the searches compare; 0.
int sindex(std::string_view text, std::string_view pattern);
std::string xlat(std::string_view source, std::string_view lookup, std::string_view trans);
void trimstr(std::string& s);
// The next value of the minimal standard generator; also the new seed.
int ernd();

// ---- variables
constexpr int NVSIZE = 9;  // characters of a user variable's name

struct VarRef {
  int type;   // TOK_USERVAR, TOK_ENVVAR, or -1: no such variable
  int index;  // into the user variables or the environment table
};

void varinit();
void varclean();
// The value of $name, or "ERROR" when there is no such variable.
std::string gtenv(std::string_view name);
// The value of %name (cut to 9 characters), or "ERROR" when it does not
// exist or has no value.
std::string gtusr(std::string_view name);
// Find a "$" or "%" variable, creating a "%" one; "&ind" takes the name from
// the value of the line's next token. name becomes the name resolved.
VarRef findvar(std::string& name);
int svar(VarRef var, const std::string& value);
const char* envval(int index);  // the i-th environment variable's name
extern const int nevars;        // environment variables
// User variables in creation order: its name, or null past the last one.
const char* uvname(int index);
// The current kill, whole.
std::string getkill();
// Variable names for name completion: "$" names, then "%" names.
extern const NameSource CMP_VARIABLE;

// ---- functions
// Apply &name to the arguments that follow on the running line.
std::string gtfun(std::string_view name);
const char* funval(int index);  // the i-th function's name
extern const int nfuncs;        // functions

int setvar(int f, int n);   // "set"
int dispvar(int f, int n);  // "display"
int desvars(int f, int n);  // "describe-variables"
