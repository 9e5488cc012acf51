set %i 0
*again
insert-string %i
set %i &add %i 1
!if &less %i 3
!goto again
!endif
