/*
 * Exits with the call's result less 3, so 3 gives status 0.
 */
#include "defs.h"
int main(void)
{
	return Count_Items() - 3;
}
