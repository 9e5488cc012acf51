insert-string a
!return
insert-string b
