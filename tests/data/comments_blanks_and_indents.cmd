; comment

   
	insert-string a
  ;indented comment
