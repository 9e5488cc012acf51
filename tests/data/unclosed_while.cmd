insert-string a
!whatever
