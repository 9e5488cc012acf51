!goto loop
insert-string skipped
*loopy
insert-string here
