!if FALSE
insert-string a
!else
insert-string b
!else
insert-string c
!endif
