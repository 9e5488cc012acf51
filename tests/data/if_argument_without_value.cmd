!if #nosuch
insert-string a
!endif
