!endwhile
