set %i 0
!while &less %i 2
  set %j 0
  !while TRUE
    !if &equ %j 2
      !break
    !endif
    insert-string %j
    set %j &add %j 1
  !endwhile
  insert-string |
  set %i &add %i 1
!endwhile
