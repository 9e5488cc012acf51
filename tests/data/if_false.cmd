set %x 2
!if &equ %x 1
  insert-string one
!else
  insert-string two
!endif
