set %i 0
!while &less %i 3
  insert-string %i
  set %i &add %i 1
!endwhile
