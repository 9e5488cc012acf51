insert-string a
!if TRUE
insert-string b
