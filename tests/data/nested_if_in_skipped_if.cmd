!if FALSE
!if TRUE
insert-string x
!endif
insert-string y
!endif
insert-string z
