// Named screens, each with its own windows, size and origin.
#pragma once

#include "orvane.h"

Screen* init_screen(const char* scr_name, Buffer* scr_buf);
Screen* lookup_screen(const char* scr_name);
int select_screen(Screen* sp, int announce);
void refresh_screen(Screen* sp);
void unlist_screen(Screen* sp);
void free_screen(Screen* sp);
int screenlist();
// Store the terminal's current size and origin in a screen's record.
void keepsize(Screen* sp);

int find_screen(int f, int n);    // "find-screen"
int cycle_screens(int f, int n);  // "cycle-screens"
int rename_screen(int f, int n);  // "rename-screen"
int delete_screen(int f, int n);  // "delete-screen"
int list_screens(int f, int n);   // "list-screens"
