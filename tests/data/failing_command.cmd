insert-string a
9 forward-character
insert-string b
