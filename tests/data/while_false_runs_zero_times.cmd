!while FALSE
insert-string x
!endwhile
insert-string after
