// Operating-system services: directory scanning, renaming, the time text.
#pragma once

const char* getffile(const char* fspec);
const char* getnfile();
// Rename by linking and unlinking; named so as not to hide the C library's.
int frename(const char* from, const char* to);
const char* timeset();
