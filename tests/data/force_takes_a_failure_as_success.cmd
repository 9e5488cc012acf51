!force 5 forward-character
insert-string x
