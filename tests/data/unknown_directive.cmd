insert-string a
!whatever
!endwhile
