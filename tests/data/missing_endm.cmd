store-procedure p
insert-string a
