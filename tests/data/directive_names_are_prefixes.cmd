!ifdef TRUE
insert-string a
!endifx
