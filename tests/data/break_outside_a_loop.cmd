insert-string a
!break
