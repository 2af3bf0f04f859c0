/* Prototype expected after the run; its name must match the definition in util.c. */
int num_items(void);
