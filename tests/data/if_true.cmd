set %x 1
!if &equ %x 1
  insert-string one
!else
  insert-string two
!endif
