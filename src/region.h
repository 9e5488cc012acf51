// The region between the point and mark 0, and narrowing.
#pragma once

#include <string>

#include "orvane.h"

int getregion(Region* rp);
long reglines();
char* regtostr(char* buf, const Region* rp);
// The region's text, whole, line breaks as '\r'; "ERROR" without a mark.
std::string getreg();

int killregion(int f, int n);     // "kill-region"
int copyregion(int f, int n);     // "copy-region"
int lowerregion(int f, int n);    // "case-region-lower"
int upperregion(int f, int n);    // "case-region-upper"
int indent_region(int f, int n);  // "indent-region"
int undent_region(int f, int n);  // "undent-region"
int narrow(int f, int n);         // "narrow-to-region"
int widen(int f, int n);          // "widen-from-region"
