!while #nosuch
!endwhile
insert-string a
