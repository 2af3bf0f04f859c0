/* Declares the item counter defined in util.c; `(void)` makes compilers reject arguments. */
int count_items(void);
