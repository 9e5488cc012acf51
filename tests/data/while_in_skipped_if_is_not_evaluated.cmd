!if FALSE
!while #nosuch
insert-string x
!endwhile
!endif
insert-string done
