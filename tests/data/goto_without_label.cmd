!goto
*x
