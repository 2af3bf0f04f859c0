/*
 * Prints one greeting line to standard output, then returns status 0 for success.
 */
#include <stdio.h>

int main(void)
{
	printf("hello, world\n");
	return 0;
}
