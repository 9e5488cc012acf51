// Lock files guarding files between editor processes.
#pragma once

int lockchk(const char* fname);
int lockrel();
