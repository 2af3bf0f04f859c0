/*
 * Supplies a fixed count of 3; including defs.h checks the definition against its prototype.
 */
#include "defs.h"
int count_items(void)
{
	return 3;
}
