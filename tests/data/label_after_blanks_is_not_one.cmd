!goto end
  *end
